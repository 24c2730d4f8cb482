"""First start on an empty folder: the member signs up through the profile
sheet, sets options, exits, and the next start logs in by itself."""

import os
import time

from harness import JourneyFailed
from steps import HOT_DEAL_ALERTS, OPTION_PAGES, POLL_MINUTES, options_page

WELCOME = "^WELCOME TO KORVANT! - Create New Profile$"
PASSWORD = "Gears-42"
NAME = "Morgan Reyes"
# The contact page's fields in their tab order, and what the member types
# into each (None: left as it is; the country is the United States).
CONTACT = [
    ("name", NAME),
    ("company", "Reyes Auto Parts"),
    ("street", "40 Mill Lane"),
    ("city", "Eugene"),
    ("state", "OR"),  # the list finds the state by the letters typed
    ("zip", "97401"),
    ("country", None),
    ("phone", "541-555-0142"),
    ("mobile", None),
    ("fax", None),
    ("email", "morgan@example.com"),
    ("website", None),
    ("referer_id", None),
    ("password", PASSWORD),
    ("confirm", PASSWORD),
]
# The name field, from the sheet's top left corner.
NAME_FIELD = (300, 40)


def place(run, wid):
    """The main window on the whole screen, its focus left alone (the sheet
    keeps it). Its size alone does not do: without a window manager the
    window restored from the last run's placement sits 20 pixels lower."""
    def full():
        if run.geometry(wid) == (0, 0, 1270, 790):
            return True
        run.xdotool("windowmove", wid, "0", "0")
        run.xdotool("windowsize", wid, "1270", "790")
        return False
    run.wait(full, "the main window on the whole screen")


def sign_up(run):
    """The welcome sheet a first start opens: the contact page filled with
    keys, the two market pages walked with Enter, Finish."""
    run.wait(lambda: run.main, "the main window")
    place(run, run.main)
    sheet = run.wait_window(WELCOME)
    # What the second start must not show, seen the way it looks there.
    if "WELCOME TO KORVANT! - Create New Profile" not in run.titles():
        raise JourneyFailed("the program's windows %s miss the sheet" % run.titles())
    run.shot("welcome-sheet")
    run.click(sheet, *NAME_FIELD)
    for i, (_, text) in enumerate(CONTACT):
        if i:
            run.key("Tab")
        if text:
            run.type(text)
    run.shot("contact-filled")
    # Enter walks the pages (Cars, then Parts); on the last it is Finish.
    run.key("Return")
    run.shot("cars-page")
    run.key("Return")
    run.shot("parts-page")
    before = set(run.windows("^Korvant$"))
    run.key("Return")
    run.wait(lambda: run.requests("newProfile"), "the sign-up sent")
    run.wait_gone(WELCOME, then=run.main)
    # "Do you want to learn how the system works?": not now.
    question = run.wait(lambda: next((w for w in run.windows("^Korvant$") if w not in before and not run.is_popup(w)),
                                     None), "the question after the sign-up")
    run.focus(question)
    run.shot("learn-how-it-works")
    run.key("Escape")
    run.wait(lambda: question not in run.windows("^Korvant$"), "the question to close")


def logged_in(run):
    """The member's name and new passport id in the main window's title."""
    return "- %s [40004001]" % NAME in run.xdotool("getwindowname", run.main or "")


def first_start(run):
    os.makedirs(run.data)
    run.start_server()
    run.start_client(maximize=False, wait_main=False)
    sign_up(run)
    run.wait(lambda: logged_in(run), "the new member logged in")
    sent = run.requests("newProfile")[0][1]
    for field, text in CONTACT:
        if text and field != "confirm" and "<%s>%s</%s>" % (field, text, field) not in sent:
            raise JourneyFailed("the sign-up carried no %s %r: %s" % (field, text, sent))
    if "<country>UNITED STATES</country>" not in sent:
        raise JourneyFailed("the sign-up's country: %s" % sent)
    # The start-up poll brings the marketplace's samples and their pop-up.
    run.wait_polls(1)
    run.wait_popup()
    run.maximize()
    run.shot("signed-up")
    run.wait_popup_gone()

    sheet = options_page(run, "Synchronization")
    run.click(sheet, *POLL_MINUTES)
    run.key("Up", "Up", "Up")
    run.shot("every-6-minutes")
    run.click(sheet, *OPTION_PAGES["Notifications"])
    run.click(sheet, *HOT_DEAL_ALERTS)
    run.shot("hot-deal-alerts-on")
    run.key("Return")
    run.wait_gone("^Options$")
    run.wait(lambda: "PollTimeout=360" in run.settings() and "DispAlertForDeals=1" in run.settings(),
             "the options saved")

    run.key("alt+f", "x")  # File > Exit
    run.wait_ended("File > Exit")
    if len(run.requests("login")) != 1:
        raise JourneyFailed("%d logins in the first run" % len(run.requests("login")))

    # The second start: no sheet, no login dialog, the member logged in.
    polls = run.poll_lines()
    run.start_client(maximize=False, wait_main=False)
    seen = set()
    # The main window stays the window it was first shown as: the pages' web
    # views, made once it is on screen, must not have it made anew (it would
    # flicker and lose the focus).
    mains = []

    def note_main():
        main = run.main
        if main and main not in mains:
            mains.append(main)

    def started():
        seen.update(run.titles())
        note_main()
        return logged_in(run)
    run.wait(started, "the automatic login", interval=0.02)
    others = sorted(t for t in seen if t != "Korvant" and not t.startswith("Korvant > "))
    if others:
        raise JourneyFailed("the second start showed %s" % others)
    settle = time.monotonic() + 2
    while time.monotonic() < settle:
        note_main()
    if len(mains) != 1:
        raise JourneyFailed("the main window was made anew after it showed: windows %s" % mains)
    run.wait_polls(polls + 1)
    place(run, run.main)
    run.focus_main()
    run.shot("logged-in-again")
    options_page(run, "Synchronization")
    run.shot("still-6-minutes")
    run.key("Escape")
    run.wait_gone("^Options$")

    settings = run.settings()
    for kept in ("PollTimeout=360", "DispAlertForDeals=1", "AutoLogin=1"):
        if kept not in settings:
            raise JourneyFailed("%s was not kept: %s" % (kept, settings))
    users = run.db("SELECT PASSPORT_ID FROM UserInfo")
    if users != [("40004001",)]:
        raise JourneyFailed("UserInfo holds %r" % (users,))
    welcome = run.db_value("SELECT COUNT(*) FROM Messages WHERE MESSAGE_SUBJ = 'Welcome to Korvant'")
    if welcome != 1:
        raise JourneyFailed("%r welcome messages" % welcome)
    operations = [op for op, _ in run.requests()]
    if operations.count("newProfile") != 1 or operations.index("newProfile") > operations.index("login"):
        raise JourneyFailed("the sign-up must come once, before the first login: %s" % operations)
    logins = run.requests("login")
    if len(logins) != 2:
        raise JourneyFailed("%d logins for two starts" % len(logins))
    for _, body in logins:
        if "<passport_id>40004001</passport_id>" not in body or "<password>%s</password>" % PASSWORD not in body:
            raise JourneyFailed("a login carried %s" % body)
