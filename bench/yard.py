#!/usr/bin/env python3
"""bench/yard: the window's thread on a big yard's data folder.

    xvfb-run -a -s "-screen 0 1280x800x24 -noreset" /usr/bin/python3 bench/yard.py BUILD_DIR [RUNS] [QUERIES] [PARTS] [THREADS]

The real program under X against the test server, on a data folder of
QUERIES part queries (100,000; five in eight incoming leads, the rest the
member's own with quotes), a tenth as many car queries, THREADS message
threads (1,000,000; the parts market's Messages shows seven in eight, the
cars market's three in eight) and PARTS inventory rows (1,000,000). A member
starts the program, switches mode, opens every list page of both markets
from the Sell and Buy menus and Messages from the navigator, sorts by
clicking headers, filters the incoming leads with the filter bar and takes a
poll of 1,000 items (the server's first answer is held back until then).
Each page is checked by the window's title, which names it: a page that does
not open fails the run.

The program's stall probe (KORVANT_STALL_LOG, every gap of 20 ms or more
kept, read after each step so none is dropped) gives each stall with the time
it ended; a stall is booked to the step during which it began. Start-up runs
from the launch (the splash's stalls, the database's start-up work among them,
included) until the main window, logged in, has run its loop for 1.5 s.

The yard's database is filled once and copied for each walk before the
program opens it; KORVANT_YARD_KEEP names a folder that keeps it across
invocations (else a temporary one, removed at the end).

The web engine's first start holds any window's thread longer than 50 ms, so
the start-up is judged against a bare web window built as the program builds
its own (bin/startup_webstall: the view made after the first expose, one
local page), run after each walk on the same display: the worst of the runs
against the bare window's worst, at most 1.25x.

Prints each stall of 50 ms or more with its step, each run's five
longest-stalling steps and every step stalling 30 ms or more, and a goal
line for each run's steps after the start-up, then goal lines over the runs
for start-up, Messages and every step after the start-up:
goal the window's thread's longest stall ...: N ms (M ms its own) at <step> (target under 50 ms): met|missed"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "journeys"))
from harness import JourneyFailed, Run  # noqa: E402
from steps import CARS_BUTTON  # noqa: E402

STALL_TARGET_MS = 50
LISTED_MS = 30  # every step whose longest stall reaches it is listed, beside the five longest
STALL_RECORD_MS = 20  # stalls kept by the probe: the longest is known below the target too
POLL_ITEMS = 1000
# Points of the main window on the 1270x790 screen the harness gives it.
PARTS_BUTTON = (85, 46)
HEADERS = [(740, 112), (450, 112), (640, 112)]  # Make, Date, Rating with the filter bar hidden
# The navigator's Home, scrolled into view, and its Messages while Home shows:
# the navigator then has the window's height (under a list the Details bar
# takes half of it), and every group the walk went through is open (a page
# shown opens its group: Replied Quotes, My Store, Pending Quotes).
NAVIGATOR_HOME = (63, 100)
NAVIGATOR_MESSAGES = {"Parts": (115, 496), "Cars": (115, 334)}
# Menu keys and the pages they open, as the window's title names them. Pending
# and Completed Sales, Purchase Orders and Confirmed Orders are items of the
# parts market only (disabled in cars mode).
SELL_PAGES = [("p", "Incoming Leads"), ("r", "Replied Quotes"), ("e", "Pending Sales"), ("o", "Completed Sales"),
              ("a", "Archive"), ("c", "Catalog/Inventory")]
BUY_PAGES = [("o", "Open Requests"), ("p", "Pending Quotes"), ("u", "Purchase Orders"), ("c", "Confirmed Orders"),
             ("a", "Archive")]
CARS_SELL_PAGES = [("p", "Incoming Leads"), ("r", "Replied Quotes"), ("a", "Archive"), ("c", "Catalog/Inventory")]
CARS_BUY_PAGES = [("o", "Open Requests"), ("p", "Pending Quotes"), ("a", "Archive")]
START_UP = "start-up"
MESSAGES = "Messages"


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


def fill(run, queries, parts, threads):
    """The yard's records, written into the seeded database before the start
    in one transaction."""
    import sqlite3
    con = sqlite3.connect(os.path.join(run.data, "kvc.mdb"))
    # The seeding's own connection: nothing of it stays in the file.
    con.execute("PRAGMA synchronous = OFF")
    con.execute("PRAGMA cache_size = -262144")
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
    # Threads about the yard's queries and quotes of both markets, personal
    # ones, broadcasts, deals and orders: a market's Messages hides the other
    # market's query and quote threads.
    con.execute(
        k + "INSERT INTO Messages (ID, CONTEXT_ID, CONTEXT_TYPE, MARKET_ID, MARKET_NAME, OWNER_ID, OWNER_NAME, "
        "IS_PARENT, IS_INCOMING, LIVE_TIME, INCOMING_COUNT, OUTCOMING_COUNT, STATUS_CODE, STATUS, MESSAGE_SUBJ, "
        "MESSAGE_BODY, POST_DATE, LATEST_POST_DATE) SELECT 'YM-' || i, "
        "CASE i % 8 WHEN 4 THEN 'YQ-' || (1 + i % ?2) WHEN 5 THEN 'YC-' || (1 + i % ?3) "
        "ELSE 'Y-' || (1 + i % ?2) END, "
        "CASE i % 8 WHEN 4 THEN 'quote' WHEN 5 THEN 'query_cars' WHEN 6 THEN 'personal' WHEN 7 THEN "
        "CASE i % 3 WHEN 0 THEN 'broadcast' WHEN 1 THEN 'deal' ELSE 'order' END ELSE 'query' END, "
        "CASE i % 8 WHEN 6 THEN 'PERSONAL' WHEN 7 THEN NULL ELSE 'MP-100' END, "
        "CASE i % 8 WHEN 6 THEN NULL WHEN 7 THEN NULL ELSE 'National Parts Exchange' END, "
        "'2000' || (i % 997), 'Buyer ' || (i % 997), 1, i % 4 <> 0, 30, 1 + i % 3, i % 2, i % 2, "
        "CASE i % 2 WHEN 0 THEN 'New' ELSE 'Read' END, 'About part ' || i, 'Is part ' || i || ' still there?', "
        + day + ", " + day.replace("(i % 86400)", "(i % 86400 / 2)") + " FROM k",
        (threads, max(1, queries), max(1, queries // 10)))
    con.execute(
        k + "INSERT INTO Inventory (P_STOCK_NUMBER, P_CATEGORY, P_NAME, P_QUANTITY, P_PRICE, V_MAKE, V_MODEL, V_YEAR, "
        "SOURCE, LAST_UPDATED) SELECT 'STK-' || i, 'Category ' || (i % 30), 'Part ' || (i % 300), 1 + i % 5, "
        "5 + i % 500, 'Make ' || (i % 40), 'Model ' || (i % 400), 1980 + i % 30, 'yard', " + day + " FROM k",
        (parts,))
    con.commit()
    con.close()


class Journey:
    """Steps with their start and end on the probe's clock (CLOCK_MONOTONIC),
    and the probe's stalls gathered as they come: the probe keeps its last 256
    only."""

    def __init__(self, run):
        self.run = run
        self.marks = []
        self.stalls = {}

    def begin(self):
        return time.monotonic() * 1000

    def end(self, name, start):
        self.marks.append((name, start, time.monotonic() * 1000))
        self.gather()

    def step(self, name, action):
        start = self.begin()
        action()
        # What the step set off (refills, counts, a fill of the bar) has come back.
        self.run.wait_idle()
        time.sleep(0.6)
        self.end(name, start)

    def gather(self):
        for end, gap, own in self.run.probe_report()[1]:
            self.stalls[(end, gap)] = own

    def finish(self):
        """Every stall up to the last step's end, once the probe has written
        it (once a second, from the loop itself)."""
        last = self.marks[-1][2]
        self.run.wait(lambda: self.run.probe_report()[0].get("last_tick_ms", 0) >= last, "the probe's last figures")
        self.gather()

    def where(self, end_ms, gap_ms):
        """The step during which a stall began."""
        began = end_ms - gap_ms
        after = "the launch"
        for name, start, end in self.marks:
            if start <= began < end:
                return name
            if began >= end:
                after = name
        return "between the steps, after " + after

    def booked(self):
        """[(end_ms, gap_ms, own_ms, step)] of the stalls that began during
        the journey; {step: (gap_ms, own_ms)} of each step's longest; the
        journey's longest (gap_ms, own_ms, step)."""
        first, last = self.marks[0][1], self.marks[-1][2]
        stalls, per_step, worst = [], {}, (0, 0, "none")
        for (end, gap), own in sorted(self.stalls.items()):
            if not first <= end - gap < last:
                continue
            name = self.where(end, gap)
            stalls.append((end, gap, own, name))
            if gap > per_step.get(name, (0, 0))[0]:
                per_step[name] = (gap, own)
            if gap > worst[0]:
                worst = (gap, own, name)
        return stalls, per_step, worst


def title(run):
    return run.xdotool("getwindowname", run.main or "")


def mode(run, button, market):
    """A tool-bar button, clicked again while the window has not yet taken it."""
    shown = "> %s >" % market

    def switched():
        if shown in title(run):
            return True
        run.focus_main()
        run.click(run.main, *button)
        time.sleep(1)
        return shown in title(run)
    run.wait(switched, "the main window on " + shown)


def opened(run, market, page, act):
    """`act` opens the market's page: the window's title names it. Asked once
    more when the title has not changed in 15 s (a key lost under load, the
    menu left open); a page that does not open then fails the run."""
    want = "Korvant > %s > %s - " % (market, page)
    if title(run).startswith(want):
        raise JourneyFailed("the window already shows %s: its opening would prove nothing" % want)
    for attempt in (1, 2):
        run.focus_main()
        act()
        try:
            run.wait(lambda: title(run).startswith(want), "the page \"%s\"" % want, timeout=15)
            return
        except JourneyFailed:
            if attempt == 2:
                raise
            print("  \"%s\" asked again: the window shows \"%s\"" % (want, title(run)))
            run.key("Escape")


def menu_page(run, market, menu, key, page):
    opened(run, market, page, lambda: run.key("alt+" + menu, key))


def home(run, market):
    """The navigator's Home: its list scrolled to the top with the wheel, as a
    member brings it into view, then clicked."""
    def act():
        x, y = NAVIGATOR_HOME
        run.xdotool("mousemove", "--window", run.main, str(x), str(y + 100))
        for _ in range(10):
            run.xdotool("click", "4")
        time.sleep(0.3)
        run.click(run.main, x, y)
    opened(run, market, "Home", act)


def messages(run, market):
    opened(run, market, MESSAGES, lambda: run.click(run.main, *NAVIGATOR_MESSAGES[market]))


def filled(run, queries, parts, threads, kept):
    """The yard's database: filled once into the folder `kept`, then copied
    for each walk before the program first opens it, so every walk starts
    from the same file."""
    db = os.path.join(run.data, "kvc.mdb")
    copy = os.path.join(kept, "kvc-%d-%d-%d.mdb" % (queries, parts, threads))
    if os.path.exists(copy):
        for side in ("-wal", "-shm"):
            if os.path.exists(db + side):
                os.remove(db + side)
        shutil.copyfile(copy, db)
        return "copied"
    fill(run, queries, parts, threads)
    shutil.copyfile(db, copy + ".part")
    os.replace(copy + ".part", copy)
    return "filled"


def journey(build, queries, parts, threads, kept):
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
        made = filled(run, queries, parts, threads, kept)
        print("  data folder: %d part queries, %d inventory rows, %d message threads (%.1f s, %s)"
              % (queries, parts, threads, time.monotonic() - started, made))
        j = Journey(run)
        launch = j.begin()
        run.start_client(maximize=False, wait_main=False)
        run.wait(lambda: run.main, "the main window", interval=0.02)
        shown = j.begin()
        run.maximize()
        # Logged in, on the page it starts with: the title names the member.
        run.wait(lambda: re.match(r"^Korvant > (Cars|Parts) > Home - .+ \[\d+\]$", title(run)),
                 "the main window logged in, on Home")
        run.wait_idle()
        run.past_start_up()
        j.end(START_UP, launch)
        print("  start-up: the main window %.1f s after the launch, past start-up at %.1f s"
              % ((shown - launch) / 1000, (j.marks[-1][2] - launch) / 1000))
        run.focus_main()
        j.step("parts mode", lambda: mode(run, PARTS_BUTTON, "Parts"))
        for key, page in SELL_PAGES:
            j.step("Sell > " + page, lambda key=key, page=page: menu_page(run, "Parts", "s", key, page))
        for key, page in BUY_PAGES:
            j.step("Buy > " + page, lambda key=key, page=page: menu_page(run, "Parts", "b", key, page))
        j.step("Home", lambda: home(run, "Parts"))
        j.step(MESSAGES, lambda: messages(run, "Parts"))
        run.shot("messages")
        j.step("Sell > Incoming Leads again", lambda: menu_page(run, "Parts", "s", "p", "Incoming Leads"))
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
        j.step("cars mode", lambda: mode(run, CARS_BUTTON, "Cars"))
        for key, page in CARS_SELL_PAGES:
            j.step("cars Sell > " + page, lambda key=key, page=page: menu_page(run, "Cars", "s", key, page))
        for key, page in CARS_BUY_PAGES:
            j.step("cars Buy > " + page, lambda key=key, page=page: menu_page(run, "Cars", "b", key, page))
        j.step("cars sort", lambda: run.click(run.main, *HEADERS[1]))
        j.step("cars Home", lambda: home(run, "Cars"))
        j.step("cars " + MESSAGES, lambda: messages(run, "Cars"))
        run.shot("cars-messages")
        j.step("parts mode again", lambda: mode(run, PARTS_BUTTON, "Parts"))
        run.shot("end")
        j.finish()
        run.stop_client()
        ok = True
        return j
    finally:
        run.close(keep=not ok)


# The filter bar's lists, from the main window's top left corner (the bar above the list).
FILTER_MAKE = (712, 130)
FILTER_STATE = (1127, 130)
SHOW_ALL = (1223, 130)


def figure(stall):
    gap, own = stall[0], stall[1]
    if gap == 0:
        return "under %d ms" % STALL_RECORD_MS
    return "%d ms (%d ms its own)" % (gap, own)


def verdict(gap):
    return "met" if gap < STALL_TARGET_MS else "missed"


BARE_PAGE = """<html><head><title>Home</title></head><body><h1>Parts</h1>
<h2>Buy</h2><p><a href="#">Post a query</a> <a href="#">Open queries</a> (0)</p>
<h2>Sell</h2><p><a href="#">Pending queries</a> (1/1) <a href="#">Inventory</a> (0)</p></body></html>"""


def bare_web_stall(build):
    """The longest stall of a bare web window built as the program builds its
    own, after its first expose (ms); -1 when it did not report."""
    folder = tempfile.mkdtemp(prefix="korvant-yard-bare-")
    try:
        page = os.path.join(folder, "page.html")
        with open(page, "w") as out:
            out.write(BARE_PAGE)
        stall = os.path.join(folder, "stall")
        env = dict(os.environ, QTWEBENGINE_DISABLE_SANDBOX="1", QT_QPA_PLATFORM="xcb",
                   HOME=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"))
        subprocess.run([os.path.join(build, "bin", "startup_webstall"), stall, page], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        with open(stall) as f:
            return int(f.read().strip())
    except (OSError, ValueError, subprocess.SubprocessError):
        return -1
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main(argv):
    build = argv[1] if len(argv) > 1 else "build"
    runs = int(argv[2]) if len(argv) > 2 else 3
    queries = int(argv[3]) if len(argv) > 3 else 100000
    parts = int(argv[4]) if len(argv) > 4 else 1000000
    threads = int(argv[5]) if len(argv) > 5 else 1000000
    # KORVANT_YARD_KEEP names a folder that keeps the filled database across
    # invocations; else it is kept for this one's walks only.
    kept = os.environ.get("KORVANT_YARD_KEEP") or tempfile.mkdtemp(prefix="korvant-yard-")
    try:
        return walks(build, runs, queries, parts, threads, kept)
    finally:
        if not os.environ.get("KORVANT_YARD_KEEP"):
            shutil.rmtree(kept, ignore_errors=True)


def walks(build, runs, queries, parts, threads, kept):
    size = "%d queries, %d parts and %d threads" % (queries, parts, threads)
    # Per run: start-up's, the Messages pages' and the journey's longest stall.
    starts, messages_pages, journeys, after_start, bare_starts = [], [], [], [], []
    for i in range(runs):
        j = journey(build, queries, parts, threads, kept)
        bare_starts.append(bare_web_stall(build))
        stalls, per_step, worst = j.booked()
        launch = j.marks[0][1]
        for end, gap, own, name in stalls:
            if gap >= STALL_TARGET_MS:
                print("  run %d: a stall of %d ms (%d ms its own) from %.2f s after the launch, during %s"
                      % (i + 1, gap, own, (end - gap - launch) / 1000, name))
        for rank, (name, stall) in enumerate(sorted(per_step.items(), key=lambda kv: -kv[1][0])):
            if rank >= 5 and stall[0] < LISTED_MS:
                break
            print("  run %d: %-36s longest stall %s" % (i + 1, name, figure(stall)))
        starts.append(per_step.get(START_UP, (0, 0)) + (i + 1,))
        messages_pages.append(max((per_step.get(n, (0, 0)) for n in (MESSAGES, "cars " + MESSAGES)),
                                  key=lambda s: s[0]) + (i + 1,))
        journeys.append(worst + (i + 1,))
        after = max(((gap, own, name) for name, (gap, own) in per_step.items() if name != START_UP),
                    default=(0, 0, "none"))
        after_start.append(after + (i + 1,))
        print("goal the window's thread's longest stall after the start-up on %s, run %d: %s at %s "
              "(target under %d ms): %s" % (size, i + 1, figure(after), after[2], STALL_TARGET_MS, verdict(after[0])))
        print("  run %d: start-up's longest stall %s; the bare web window's %d ms"
              % (i + 1, figure(per_step.get(START_UP, (0, 0))), bare_starts[-1]))
    start = max(starts, key=lambda s: s[0])
    bare = max(bare_starts)
    if min(bare_starts) <= 0:
        print("goal the window's thread's longest stall during start-up on %s: the bare web window did not report: "
              "missed" % size)
    else:
        # The probes keep stalls from 20 ms (ours) and 10 ms ticks (the bare's).
        ratio = max(start[0], STALL_RECORD_MS) / bare
        print("goal the window's thread's longest stall during start-up on %s, the worst of %d runs: %s, run %d, "
              "against the bare web window built the same way, the worst of %d runs: %d ms: %.2fx "
              "(target at most 1.25x): %s" % (size, runs, figure(start), start[2], runs, bare, ratio,
                                              "met" if ratio <= 1.25 else "missed"))
    page = max(messages_pages, key=lambda s: s[0])
    print("goal the window's thread's longest stall opening Messages on %s, the worst of %d runs: %s, run %d "
          "(target under %d ms): %s" % (size, runs, figure(page), page[2], STALL_TARGET_MS, verdict(page[0])))
    later = max(after_start, key=lambda s: s[0])
    print("goal the window's thread's longest stall after the start-up on %s, the worst of %d runs: %s at %s, run %d "
          "(target under %d ms): %s"
          % (size, runs, figure(later), later[2], later[3], STALL_TARGET_MS, verdict(later[0])))
    worst = max(journeys, key=lambda s: s[0])
    print("the window's thread's longest stall over the journey on %s, start-up included, the worst of %d runs: "
          "%s at %s, run %d" % (size, runs, figure(worst), worst[2], worst[3]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
