"""SIGTERM ends the program within 5 s whatever state the member left it in:
the sign-up sheet of a first start, the login dialog, the update prompt, a
form, a box over it, a send the server never answers, a poll it never
answers, an import (and the tray's Exit during one) and the backup question
before a compaction. Each state is a start of its own; the signal comes once the state
shows. The program must end with 0 through its own shutdown (never through
its last-resort guard), send its logout where it was logged in, and leave
the database whole."""

import contextlib
import os
import shutil
import signal
import subprocess
import time

from harness import JourneyFailed
from bad_days import control
from first_start import WELCOME
from steps import parts_mode

LIMIT = 5.0
# What the program logs when its last-resort guard ends it.
GUARD = "did not end in time after the signal"
IMPORT_ROWS = 1000000
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "net")


def terminate(run, state, logged_in, end=None, how="SIGTERM"):
    """Ends the program (SIGTERM, or `end`) and checks how it ended."""
    logouts = len(run.requests("logout"))
    run.shot(state.replace(" ", "-"))
    clock = time.monotonic()
    if end:
        end()
    else:
        run.client.send_signal(signal.SIGTERM)
    try:
        code = run.client.wait(timeout=30)
    except subprocess.TimeoutExpired:
        run.client.kill()
        raise JourneyFailed("%s: the program did not end within 30 s of %s" % (state, how))
    took = time.monotonic() - clock
    run.client = None  # ended as it should: waits no longer watch it
    print("%s: ended %.1f s after %s" % (state, took, how))
    if took > LIMIT * run.slow:
        raise JourneyFailed("%s: the program took %.1f s to end after %s" % (state, took, how))
    if code != 0:
        raise JourneyFailed("%s: the program ended with %d" % (state, code))
    if run.log_has(GUARD):
        raise JourneyFailed("%s: the program was ended by its guard, not by its shutdown" % state)
    if logged_in and len(run.requests("logout")) <= logouts:
        raise JourneyFailed("%s: no logout was sent" % state)
    if run.db_value("PRAGMA quick_check") not in (None, "ok"):
        raise JourneyFailed("%s: the database is damaged" % state)


def set_setting(run, name, value):
    path = os.path.join(run.config, "Korvant", "Korvant.ini")
    with open(path, encoding="utf-8") as f:
        lines = [line for line in f.read().splitlines() if not line.startswith(name + "=")]
    lines.insert(lines.index("[Settings]") + 1, "%s=%s" % (name, value))
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def logged_in_start(run):
    """The seeded member, logged in by itself, after the start-up poll."""
    polls = run.poll_lines()
    run.start_client()
    run.wait_polls(polls + 1)
    time.sleep(1)
    if run.popup():
        run.wait_popup_gone()
    run.focus_main()


def new_query(run):
    parts_mode(run)
    run.key("alt+b", "o")  # Buy > Open Queries
    run.wait_title("Open Requests")
    run.key("ctrl+n")
    return run.wait_window("New Query")


def start_import(run):
    """File > Import... > Inventory of the long sample file, running."""
    run.key("alt+f", "Down", "Down", "Down", "Down", "Right", "Return")  # File > Import... > Inventory
    run.wait_window("^Inventory Import$")
    run.key("Return")
    run.wait(lambda: not run.window("^Inventory Import$"), "the import to start")
    time.sleep(0.3)
    if run.window("^Inventory Import Completed$"):
        raise JourneyFailed("the import ended before the program was ended")


@contextlib.contextmanager
def tray(run):
    """A tray on the desktop (trayer, the older protocol: the icon is a small
    window of the program's own)."""
    panel_process = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                                      "48", "--heighttype", "pixel", "--height", "48", "--expand", "false",
                                      "--SetDockType", "true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        yield run.wait(lambda: run.xdotool("search", "--onlyvisible", "--class", "trayer").split(), "the tray")[0]
    finally:
        panel_process.terminate()
        panel_process.wait(timeout=10)


def tray_icon(run):
    """The program's icon in the tray: its own small window titled as the program."""
    icon = run.wait(lambda: [w for w in run.windows("^Korvant$") if run.geometry(w)[2] <= 48 and
                             run.geometry(w)[3] <= 48], "the tray icon")[0]
    return run.geometry(icon)


def tray_menu_exit(run, panel, where, check=None):
    """The tray's menu opened with a right click on the icon, and its last
    entry, Exit, chosen with the keys."""
    x, y, w, h = where
    # No window manager keeps the dock above the maximised window.
    run.xdotool("windowraise", panel)
    time.sleep(0.3)
    run.xdotool("mousemove", str(x + w // 2), str(y + h // 2), "click", "3")
    time.sleep(0.5)
    run.shot("tray-menu")
    if check:
        check()
    run.key("Up", "Return")


def tray_exit_during_import(run, samples):
    """With a tray on the desktop, the tray's Exit while an import from
    File > Import... runs: the run is cancelled, the program ends by itself
    within 5 s (no crash, no guard), the database whole, the cut logged."""
    with tray(run) as panel:
        logged_in_start(run)
        # The start after the signal's cut tells the member of it.
        if not run.log_has("The inventory import from %s was stopped when the program ended" % samples):
            raise JourneyFailed("the start after the cut import does not tell of it")
        # Found before the import starts, which runs for seconds only.
        where = tray_icon(run)
        start_import(run)

        def still_running():
            # Over the completion box the keys below would answer the box:
            # the state meant is gone.
            if run.window("^Inventory Import Completed$"):
                raise JourneyFailed("the import ended before the tray's Exit was chosen")

        terminate(run, "the tray's Exit during an import", True,
                  lambda: tray_menu_exit(run, panel, where, still_running), "the tray's Exit")
        if not run.log_has("Import from %s stopped before its end" % samples):
            raise JourneyFailed("the log does not say which import Exit cut")


def tray_exit_under_waits_and_boxes(run):
    """The tray's menu opens during a wait and under a box, and its Exit ends
    the program within 5 s: the wait of a send the server never answers, and
    the box over a form."""
    with tray(run) as panel:
        control(run, "newQuery=silent")
        logged_in_start(run)
        where = tray_icon(run)
        fill_and_send_query(run)
        time.sleep(1.5)  # the wait's box shows after half a second
        terminate(run, "the tray's Exit during a send without an answer", True,
                  lambda: tray_menu_exit(run, panel, where), "the tray's Exit")
        control(run, "newQuery=ok")

        logged_in_start(run)
        where = tray_icon(run)
        new_query(run)
        run.key("alt+y", "Return")
        run.wait_window("^Submission Error$")
        terminate(run, "the tray's Exit under a box over a form", True,
                  lambda: tray_menu_exit(run, panel, where), "the tray's Exit")


def fill_and_send_query(run):
    """A new query filled in and sent; returns once the server has it."""
    new_query(run)
    for mnemonic, text in (("alt+k", "Ford"), ("alt+d", "Focus"), ("alt+y", "2005"), ("alt+n shift+Tab", "Engine"),
                           ("alt+n", "Starter")):
        run.key(*mnemonic.split())
        run.type(text)
    sent = len(run.requests("newQuery"))
    run.key("alt+y", "Return")
    run.wait(lambda: len(run.requests("newQuery")) > sent, "the query sent")


def ends_on_signal(run):
    run.start_server("--control", os.path.join(run.home, "control"))
    seeded = run.data

    # A first start on an empty folder: the sign-up sheet is up.
    run.data = os.path.join(run.home, "fresh")
    run.start_client(wait_main=False)
    run.wait(lambda: run.window(WELCOME), "the sign-up sheet")
    terminate(run, "sign-up sheet", False)

    run.data = seeded
    run.seed()
    set_setting(run, "AutoLogin", "0")
    run.start_client(wait_main=False)
    run.wait(lambda: run.window("Login$"), "the login dialog")
    terminate(run, "login dialog", False)
    set_setting(run, "AutoLogin", "1")

    logged_in_start(run)
    new_query(run)
    terminate(run, "a form", True)

    logged_in_start(run)
    new_query(run)
    run.key("alt+y", "Return")  # Return in a text field submits: nothing is filled in
    run.wait_window("^Submission Error$")
    terminate(run, "a box over a form", True)

    # The server takes the query and never answers.
    control(run, "newQuery=silent")
    logged_in_start(run)
    fill_and_send_query(run)
    time.sleep(2)
    terminate(run, "a send without an answer", True)
    control(run, "newQuery=ok")

    logged_in_start(run)
    control(run, "poll=silent")
    polls = len(run.requests("poll"))
    run.key("F5")
    run.wait(lambda: len(run.requests("poll")) > polls, "the poll that hangs")
    time.sleep(1)
    terminate(run, "a poll without an answer", True)
    control(run, "poll=ok")

    # An import of a long inventory file runs. The own format keys a row by
    # its ID: each line is a record of its own, short, and there are enough
    # for seconds of a release build's 100,000 and more a second, which the
    # tray's Exit needs to be chosen while the run is still up.
    samples = os.path.join(run.data, "samples", "inventory.csv")
    with open(samples, encoding="utf-8") as f:
        head = f.readline()
    with open(samples, "w", encoding="utf-8") as f:
        f.write(head)
        f.write("ID,P_STOCK_NUMBER,P_NAME,P_PRICE,V_MAKE,V_MODEL,V_YEAR\n")
        for i in range(1, IMPORT_ROWS + 1):
            f.write("%d,S-%d,Front door,120,Ford,Focus,2004\n" % (i, i))
    logged_in_start(run)
    start_import(run)
    terminate(run, "an import", True)
    if not run.log_has("Import from %s stopped before its end" % samples):
        raise JourneyFailed("the log does not say which import the signal cut")
    tray_exit_during_import(run, samples)
    tray_exit_under_waits_and_boxes(run)

    # Tools > Compact Database: the signal finds "backup before compacting?"
    # open. Its closing is no answer: no compaction, and no new start.
    run.adopt_restarts()
    logged_in_start(run)
    database = os.path.join(run.data, "kvc.mdb")
    inode = os.stat(database).st_ino
    pid = run.client.pid
    run.key("alt+t", "Down", "Down", "Return")  # Tools > Compact Database
    run.wait(lambda: run.window("^Korvant$"), "\"Do you want to make a backup copy of your data before compacting?\"")
    terminate(run, "the backup question before compacting", True)
    time.sleep(2)
    if run.restarted_pid(pid):
        raise JourneyFailed("the program started anew after the signal")
    if os.stat(database).st_ino != inode:
        raise JourneyFailed("the database was compacted after the signal, without the backup asked about")

    # The server offers a newer version: the start-up prompt is up.
    fixtures = os.path.join(run.home, "fixtures")
    shutil.copytree(FIXTURES, fixtures)
    info = os.path.join(fixtures, "getMainInfo.xml")
    with open(info, encoding="utf-8") as f:
        text = f.read()
    with open(info, "w", encoding="utf-8") as f:
        f.write(text.replace("<client_version>3.1.52</client_version>", "<client_version>9.9.99</client_version>"))
    run.server.terminate()
    run.server.wait(timeout=10)
    run.start_server("--fixtures", fixtures)
    run.start_client(wait_main=False)
    # The splash bears the program's name too: the prompt is the second one.
    run.wait(lambda: len([w for w in run.windows("^Korvant$") if not run.is_popup(w)]) >= 2 or
             (run.main and run.window("^Korvant$")), "the update prompt")
    terminate(run, "the update prompt", False)
