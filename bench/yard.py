#!/usr/bin/env python3
"""bench/yard: the window's thread on a big yard's data folder.

    xvfb-run -a -s "-screen 0 1280x800x24 -noreset" /usr/bin/python3 bench/yard.py BUILD_DIR [RUNS] [QUERIES] [PARTS]

The real program under X against the test server, on a data folder of
QUERIES part queries (100,000; five in eight incoming leads, the rest the
member's own with quotes), a tenth as many car queries, 2,000 message threads
and PARTS inventory rows (1,000,000). Once past start-up, a member switches
mode, opens every list page of both markets from the Sell and Buy menus,
sorts by clicking headers, filters the incoming leads with the filter bar and
takes a poll of 1,000 items (the server's first answer is held back until
then). The program's stall probe (KORVANT_STALL_LOG, every gap of 20 ms or
more kept) gives the window's longest stall; each step's start and end on the
same clock say where it happened.

Prints each step's longest stall, then per run and over the runs:
goal the window's thread's longest stall ...: N ms at <step> (target 50 ms): met|missed"""

import os
import re
import shutil
import statistics
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "journeys"))
from harness import Run  # noqa: E402
from steps import CARS_BUTTON  # noqa: E402

STALL_TARGET_MS = 50
STALL_RECORD_MS = 20  # stalls kept by the probe: the longest is known below the target too
POLL_ITEMS = 1000
# Points of the main window on the 1270x790 screen the harness gives it.
PARTS_BUTTON = (85, 46)
HEADERS = [(740, 112), (450, 112), (640, 112)]  # Make, Date, Rating with the filter bar hidden
SELL_PAGES = "preoac"   # Pending Queries, Replied Quotes, Pending Sales, Completed Sales, Archive, My Catalog
BUY_PAGES = "opuca"     # Open Queries, Pending Quotes, Purchase Orders, Confirmed Orders, Archive


def samples(run):
    """The test server's samples with a first poll of POLL_ITEMS items: the
    sample's own records and copies of its second query under new ids."""
    src = os.path.join(here, "..", "tools", "samples")
    dst = os.path.join(run.home, "samples")
    shutil.copytree(src, dst)
    path = os.path.join(dst, "poll.xml")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    queries = re.findall(r"<query>.*?</query>", text, re.S)
    items = len(re.findall(r"<(query|car_query|quote|car_quote|message|deal|order|order_update)>", text))
    clone = queries[-1]
    extra = []
    for i in range(POLL_ITEMS - items):
        extra.append(re.sub(r"<query_id>[^<]*</query_id>", "<query_id>Q-5%05d</query_id>" % i, clone))
    text = text.replace("</query_list>", "\n".join(extra) + "\n  </query_list>", 1)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return dst


def fill(run, queries, parts):
    """The yard's records, written into the seeded database before the start."""
    import sqlite3
    con = sqlite3.connect(os.path.join(run.data, "kvc.mdb"))
    k = "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ?) "
    day = "datetime('now', 'localtime', '-' || (i % 60) || ' days', '-' || (i % 86400) || ' seconds')"
    con.execute(
        k + "INSERT INTO Queries (ID, POST_DATE, LIVE_TIME, V_YEAR, V_MAKE, V_MODEL, P_CATEGORY, P_NAME, C_NAME, "
        "C_STATE, QFY_LEVEL, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, STATUS, MARKET_NAME) "
        "SELECT 'Y-' || i, " + day + ", 3650, 1980 + i % 30, 'Make ' || (i % 40), 'Model ' || (i % 400), "
        "'Category ' || (i % 30), 'Part ' || (i % 300), 'Buyer ' || (i % 997), 'S' || (i % 50), i % 6, "
        "CASE WHEN i % 8 < 5 THEN 1 ELSE 0 END, CASE WHEN i % 16 = 7 THEN 1 ELSE 0 END, i % 3, "
        "CASE i % 3 WHEN 0 THEN 'New' WHEN 1 THEN 'Read' ELSE 'Replied' END, 'National Parts Exchange' FROM k",
        (queries,))
    # The member's own queries (three in eight) get one or two quotes each.
    con.execute(
        k + "INSERT INTO Quotes (ID, QUERY_ID, POST_DATE, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, STATUS, C_NAME, "
        "P_NAME, P_PRICE, V_MAKE) SELECT 'YQ-' || i, 'Y-' || (8 * (i / 2) + 5 + i % 3), " + day + ", 1, 0, i % 3, "
        "'New', 'Seller ' || (i % 211), 'Part ' || (i % 300), 10 + i % 400, 'Make ' || (i % 40) FROM k",
        (queries * 3 // 8,))
    con.execute(
        k + "INSERT INTO Queries_Cars (ID, POST_DATE, LIVE_TIME, MIN_YEAR, MAX_YEAR, MAKE, MODEL, CATEGORY, C_STATE, "
        "QFY_LEVEL, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, STATUS) SELECT 'YC-' || i, " + day + ", 3650, "
        "1980 + i % 25, 1985 + i % 25, 'Make ' || (i % 40), 'Model ' || (i % 400), 'Category ' || (i % 12), "
        "'S' || (i % 50), i % 6, CASE WHEN i % 8 < 5 THEN 1 ELSE 0 END, 0, i % 3, 'New' FROM k",
        (queries // 10,))
    con.execute(
        k + "INSERT INTO Messages (ID, CONTEXT_ID, CONTEXT_TYPE, IS_PARENT, IS_INCOMING, STATUS_CODE, STATUS, "
        "OWNER_NAME, MESSAGE_SUBJ, POST_DATE, LATEST_POST_DATE) SELECT 'YM-' || i, 'Y-' || i, 'query', 1, 1, "
        "i % 2, 'New', 'Buyer ' || (i % 997), 'About part ' || i, " + day + ", " + day + " FROM k", (2000,))
    con.execute(
        k + "INSERT INTO Inventory (P_STOCK_NUMBER, P_CATEGORY, P_NAME, P_QUANTITY, P_PRICE, V_MAKE, V_MODEL, V_YEAR, "
        "SOURCE, LAST_UPDATED) SELECT 'STK-' || i, 'Category ' || (i % 30), 'Part ' || (i % 300), 1 + i % 5, "
        "5 + i % 500, 'Make ' || (i % 40), 'Model ' || (i % 400), 1980 + i % 30, 'yard', " + day + " FROM k",
        (parts,))
    con.commit()
    con.close()


class Journey:
    """Steps with their start and end on the probe's clock (CLOCK_MONOTONIC)."""

    def __init__(self, run):
        self.run = run
        self.marks = []

    def step(self, name, action):
        start = time.monotonic() * 1000
        action()
        # What the step set off (refills, counts, a fill of the bar) has come back.
        self.run.wait_idle()
        time.sleep(0.6)
        self.marks.append((name, start, time.monotonic() * 1000))

    def where(self, end_ms, gap_ms):
        for name, start, end in self.marks:
            if end_ms - gap_ms < end and end_ms > start:
                return name
        return "between the steps"


def mode(run, button, title):
    """A tool-bar button, clicked again while the window has not yet taken it."""
    def switched():
        if title in run.xdotool("getwindowname", run.main):
            return True
        run.focus_main()
        run.click(run.main, *button)
        time.sleep(1)
        return title in run.xdotool("getwindowname", run.main)
    run.wait(switched, "the main window on " + title)


def page(run, menu, key):
    before = run.xdotool("getwindowname", run.main)
    run.focus_main()
    run.key("alt+" + menu, key)
    try:
        run.wait(lambda: run.xdotool("getwindowname", run.main) != before, "the page", timeout=15)
    except Exception:
        # A page of the same title, or an item this market has not (the
        # menu stays open): the stall still counts.
        run.key("Escape")


def journey(build, queries, parts):
    run = Run(build, "bench-yard")
    ok = False
    try:
        stall_file = os.path.join(run.home, "stall.txt")
        run.env["KORVANT_STALL_LOG"] = stall_file
        run.env["KORVANT_STALL_RECORD_MS"] = str(STALL_RECORD_MS)
        run.stall_file = stall_file
        control = os.path.join(run.home, "control")
        # The first poll's answer is held back until the member asks for it.
        with open(control, "w") as f:
            f.write("poll=http500\n")
        run.start_server("--samples", samples(run), "--control", control)
        run.seed()
        started = time.monotonic()
        fill(run, queries, parts)
        print("  data folder: %d part queries, %d inventory rows (%.1f s)" % (queries, parts, time.monotonic() - started))
        run.start_client()
        run.past_start_up()
        j = Journey(run)
        run.focus_main()
        j.step("parts mode", lambda: mode(run, PARTS_BUTTON, "> Parts >"))
        for key in SELL_PAGES:
            j.step("Sell > " + key, lambda key=key: page(run, "s", key))
        for key in BUY_PAGES:
            j.step("Buy > " + key, lambda key=key: page(run, "b", key))
        j.step("Sell > Pending Queries", lambda: page(run, "s", "p"))
        for x, y in HEADERS:
            j.step("sort by the header at %d" % x, lambda x=x, y=y: run.click(run.main, x, y))
            j.step("sort back at %d" % x, lambda x=x, y=y: run.click(run.main, x, y))
        run.shot("sorted")
        j.step("the filter bar shown", lambda: (run.key("alt+v"), run.key("Down", "Down", "Return")))
        run.shot("filter-bar")
        j.step("filter by make", lambda: (run.click(run.main, *FILTER_MAKE), run.key("Down", "Down", "Return")))
        j.step("filter by state", lambda: (run.click(run.main, *FILTER_STATE), run.key("Down", "Return")))
        j.step("show all", lambda: run.click(run.main, *SHOW_ALL))
        run.shot("filtered")

        def poll():
            with open(control, "w") as f:
                f.write("poll=ok\n")
            run.wait(lambda: "CONTROL poll=ok" in open(os.path.join(run.home, "server.out")).read(),
                     "the server's poll back", timeout=15)
            run.synchronize()
            run.wait(lambda: run.db_value("SELECT COUNT(*) FROM Queries WHERE ID LIKE 'Q-5%'") or 0,
                     "the poll's items stored")
        j.step("a poll of %d items" % POLL_ITEMS, poll)
        j.step("cars mode", lambda: mode(run, CARS_BUTTON, "> Cars >"))
        for key in SELL_PAGES[:-1]:
            j.step("cars Sell > " + key, lambda key=key: page(run, "s", key))
        for key in BUY_PAGES:
            j.step("cars Buy > " + key, lambda key=key: page(run, "b", key))
        j.step("cars sort", lambda: run.click(run.main, *HEADERS[1]))
        j.step("parts mode again", lambda: mode(run, PARTS_BUTTON, "> Parts >"))
        run.shot("end")
        time.sleep(1.2)  # the probe writes its figures once a second
        figures, stalls = run.probe_report()
        first = j.marks[0][1]
        last = j.marks[-1][2]
        inside = [s for s in stalls if s[0] > first and s[0] - s[1] < last]
        per_step = {}
        for end, gap, own in inside:
            name = j.where(end, gap)
            if gap > per_step.get(name, (0, 0))[0]:
                per_step[name] = (gap, own)
        run.stop_client()
        ok = True
        return j, inside, per_step, len(stalls)
    finally:
        run.close(keep=not ok)


# The filter bar's lists, from the main window's top left corner (the bar above the list).
FILTER_MAKE = (712, 130)
FILTER_STATE = (1127, 130)
SHOW_ALL = (1223, 130)


def main(argv):
    build = argv[1] if len(argv) > 1 else "build"
    runs = int(argv[2]) if len(argv) > 2 else 3
    queries = int(argv[3]) if len(argv) > 3 else 100000
    parts = int(argv[4]) if len(argv) > 4 else 1000000
    worst = []
    for i in range(runs):
        j, inside, per_step, kept = journey(build, queries, parts)
        for name, (gap, own) in sorted(per_step.items(), key=lambda kv: -kv[1][0])[:5]:
            print("  run %d: %-28s longest stall %4d ms (%d ms its own)" % (i + 1, name, gap, own))
        if kept >= 256:
            print("  run %d: the probe kept its last 256 stalls only" % (i + 1))
        gap, own, where = 0, 0, "nowhere"
        for end, g, o in inside:
            if g > gap:
                gap, own, where = g, o, j.where(end, g)
        worst.append(gap)
        print("goal the window's thread's longest stall over the journey on %d queries and %d parts, run %d: %d ms "
              "at %s (%d ms its own; target %d ms): %s"
              % (queries, parts, i + 1, gap, where, own, STALL_TARGET_MS, "met" if gap <= STALL_TARGET_MS else "missed"))
    print("median of %d runs: %d ms" % (runs, statistics.median(worst)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
