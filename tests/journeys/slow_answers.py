"""A marketplace that answers, but late, while the member goes on clicking:
the quick quote on the third of several leads goes to the lead its page
shows, though Ctrl+A in its price field selected every lead; a double-click
on a lead's "Send quote" while the server takes its time sends one quote;
three own hot deals removed one slow answer after the other while the
member clicks another page and presses keys: the server is asked for
exactly those three, each once, nobody else's deal goes, and the window
holds the member back with its waiting box meanwhile.

The server's first poll carries copies of a sample lead under new ids (its
samples folder is the journey's own); the own hot deals are in the database
before the program starts."""

import os
import re
import shutil
import sqlite3
import time

from harness import JourneyFailed
from bad_days import control
from steps import FIRST_ROW, first_poll, log_lines, parts_mode

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# Copies of the first sample lead the first poll brings besides the samples.
LEAD_COPIES = 4
OWN_DEALS = (("Starter, rebuilt", "Ford", "Focus", "2005", "80.00", "3"),
             ("Hood, silver", "Honda", "Civic", "2008", "150.00", "1"),
             ("Mirror, left", "Toyota", "Camry", "2009", "35.00", "6"))
# How late the server answers a removal and a quote.
SLOW_SECONDS = 4
THIRD_ROW = (FIRST_ROW[0], FIRST_ROW[1] + 32)
# The quick quote form of a lead's page in the Details bar, from the main window's top left.
QUICK_PRICE = (185, 485)
SEND_QUOTE = (118, 628)
# The navigator's items: the span of their captions, the first row's top, a
# row's height, the first row's middle (Home).
NAVIGATOR_LEFT, NAVIGATOR_RIGHT = 20, 200
NAVIGATOR_TOP = 95
NAVIGATOR_BOTTOM = 365  # the Details bar below
NAVIGATOR_ROW = 18
NAVIGATOR_HOME = (60, 100)


def samples_with_leads(run):
    """The bundled samples, their first lead copied under new ids; the ids."""
    folder = os.path.join(run.home, "samples")
    shutil.copytree(os.path.join(SOURCE, "tools", "samples"), folder)
    path = os.path.join(folder, "poll.xml")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    lead = re.search(r"<query>.*?</query>", text, re.S)
    first = re.search(r"<query_id>(.*?)</query_id>", lead.group(0)).group(1)
    prefix = re.match(r"(.*?)\d*$", first).group(1)
    ids = [i for i in ("%s%d" % (prefix, 7700 + n) for n in range(1, 30)) if i not in text][:LEAD_COPIES]
    # Each copy's buyer has a name of its own: the confirmation names the lead it answered.
    copies = "".join(re.sub(r"(<contact_info>\s*<name>)([^<]*)", r"\g<1>\g<2> %d" % n,
                            lead.group(0).replace("<query_id>%s</query_id>" % first, "<query_id>%s</query_id>" % i))
                     for n, i in enumerate(ids, 2))
    with open(path, "w", encoding="utf-8") as f:
        f.write(text[:lead.end()] + copies + text[lead.end():])
    return ids


def seed_own_deals(run):
    """Three hot deals the member published earlier, stored as the program
    stores its own; their ids."""
    member = re.search(r"^PassportId=(.*)$", run.settings(), re.M).group(1).strip()
    ids = ["HD-71%02d" % n for n in range(1, len(OWN_DEALS) + 1)]
    con = sqlite3.connect(os.path.join(run.data, "kvc.mdb"))
    try:
        with con:
            for deal_id, (title, make, model, year, price, quantity) in zip(ids, OWN_DEALS):
                con.execute("INSERT INTO HotDeals (ID, TITLE, POST_DATE, IS_INCOMING, LIVE_TIME, C_ID, C_NAME, MAKE, "
                            "MODEL, YEAR, PRICE, QUANTITY, STATUS, STATUS_CODE) "
                            "VALUES (?, ?, datetime('now', 'localtime'), 0, 90, ?, 'Sample Member', ?, ?, ?, ?, ?, "
                            "'New', 0)", (deal_id, title, member, make, model, year, price, quantity))
    finally:
        con.close()
    return ids


def shown_lead(run):
    """The lead the Details bar shows, once it has settled on one."""
    def settled():
        last = log_lines(run, "Details bar")[-1:]
        if not last or last == ["none"]:
            return None
        time.sleep(1.5)
        return last[0] if log_lines(run, "Details bar")[-1:] == last else None
    return run.wait(settled, "the lead's page").split("|")[-1]


def quick_quote(run, price):
    """The price typed into the page's quick quote over what the field holds.
    Ctrl+A first, as a member selects a field's text: the field's own, the
    list's selection left as it is."""
    run.click(run.main, *QUICK_PRICE)
    run.key("ctrl+a", "End", "shift+Home")
    run.type(price)


def waiting_box(run, title, shown, what):
    """The waiting box is up while the server takes its time: a window of
    the program's title with no box traced since `shown` boxes titled
    `title` (the answer's boxes share the waiting box's title)."""
    def up():
        return run.window("^Korvant$") and len(run.boxes(title)) == shown
    run.wait(up, "the waiting box for %s" % what, timeout=SLOW_SECONDS)
    run.shot("waiting-for-" + what.split()[-1])
    if not up():
        raise JourneyFailed("the server answered %s before the waiting box was seen" % what)


def buyer(run, lead):
    # Read before the quote: the buyer's contact the program fetches after it
    # replaces the lead's.
    return run.db_value("SELECT C_NAME FROM Queries WHERE ID = ?", lead)


def confirmed(run, shown, lead, buyer):
    """The quote's confirmation, the first box since `shown` boxes, names
    the lead's buyer; closed. The waiting box before it has the same title:
    the program's trace of its boxes tells them apart."""
    said = run.wait(lambda: run.boxes("")[shown:], "the quote's confirmation")
    run.wait(lambda: run.window("^Korvant$"), "the quote's confirmation shown")
    run.shot("quote-sent")
    if len(said) != 1 or not said[0].startswith("Your quote of ") or "sent to %s." % buyer not in said[0]:
        raise JourneyFailed("the quote to %s's lead %s was confirmed by %r" % (buyer, lead, said))
    run.key("Return")
    run.wait(lambda: not run.window("^Korvant$") or len(run.boxes("")) > shown + 1, "the confirmation to close")
    if len(run.boxes("")) > shown + 1:
        raise JourneyFailed("one quote was confirmed twice: %r" % (run.boxes("")[shown:],))
    run.focus_main()


def quote_on_third_lead(run, copies):
    """Several leads under Sell > Pending Queries; the third row's page, its
    quick quote sent: the request and the stored quote name that lead."""
    parts_mode(run)
    run.key("alt+s", "p")  # Sell > Pending Queries
    run.wait_title("Incoming Leads")
    leads = run.db("SELECT ID FROM Queries WHERE IS_INCOMING = 1")
    if len(leads) < 3 or not set(copies) <= {i for i, in leads}:
        raise JourneyFailed("the leads are %r" % (leads,))
    run.click(run.main, *FIRST_ROW)
    first = shown_lead(run)
    run.click(run.main, *THIRD_ROW)
    run.wait(lambda: shown_lead(run) != first, "the third lead's page")
    lead = shown_lead(run)
    run.shot("third-lead")
    quick_quote(run, "22.00")
    run.shot("third-lead-priced")
    if shown_lead(run) != lead:
        raise JourneyFailed("the page left %s for %s" % (lead, shown_lead(run)))
    shown, name = len(run.boxes("")), buyer(run, lead)
    run.click(run.main, *SEND_QUOTE)
    run.wait(lambda: run.requests("newQuote"), "the quote sent")
    confirmed(run, shown, lead, name)
    body = run.requests("newQuote")[0][1]
    asked = re.search(r"<query_id>(.*?)</query_id>", body).group(1)
    if asked != lead or "<price>22" not in body:
        raise JourneyFailed("the page showed %s, the quote went to %s: %s" % (lead, asked, body[:1500]))
    stored = run.wait(lambda: run.db("SELECT QUERY_ID, P_PRICE FROM Quotes WHERE IS_INCOMING = 0"), "the quote stored")
    if stored != [(lead, 22)]:
        raise JourneyFailed("the stored quotes are %r" % (stored,))
    return lead


def double_click_send(run):
    """A lead's page, its "Send quote" double-clicked while the server takes
    its time: one quote."""
    control(run, "newQuote=slow-%d" % SLOW_SECONDS)
    quoted = {q for q, in run.db("SELECT QUERY_ID FROM Quotes WHERE IS_INCOMING = 0")}
    run.focus_main()
    run.click(run.main, *FIRST_ROW)
    lead = shown_lead(run)
    if lead in quoted:
        raise JourneyFailed("the first row shows the lead already quoted (%s)" % lead)
    quick_quote(run, "31.50")
    run.xdotool("mousemove", "--window", run.main, str(SEND_QUOTE[0]), str(SEND_QUOTE[1]))
    time.sleep(0.2)
    sent = len(run.requests("newQuote"))
    shown, name = len(run.boxes("")), buyer(run, lead)
    run.xdotool("click", "--repeat", "2", "--delay", "80", "1")
    run.wait(lambda: len(run.requests("newQuote")) > sent, "the quote sent")
    waiting_box(run, "", shown, "the quote")
    confirmed(run, shown, lead, name)
    time.sleep(2)
    quotes = run.requests("newQuote")[sent:]
    if len(quotes) != 1 or "<query_id>%s</query_id>" % lead not in quotes[0][1]:
        raise JourneyFailed("a double-click sent %d quotes: %r" % (len(quotes), [b[:300] for _, b in quotes]))
    stored = run.db("SELECT COUNT(*) FROM Quotes WHERE IS_INCOMING = 0 AND QUERY_ID = ?", lead)[0][0]
    if stored != 1:
        raise JourneyFailed("%d quotes stored for one double-click" % stored)
    control(run, "newQuote=ok")


def received_deals(run):
    return [i for i, in run.db("SELECT ID FROM HotDeals WHERE IS_INCOMING = 1 ORDER BY ID")]


def removals(run):
    """The deals the server was asked to remove, in the order asked."""
    return [re.search(r"<deal_id>(.*?)</deal_id>", b).group(1) for _, b in run.requests("removeDeal")]


def navigator_current(run):
    """The middle of the navigator's highlighted row (the page shown), on the
    screen, or None. The highlight is as wide as its caption."""
    from PIL import ImageGrab
    image = ImageGrab.grab(bbox=(NAVIGATOR_LEFT, 0, NAVIGATOR_RIGHT, NAVIGATOR_BOTTOM),
                           xdisplay=run.display).convert("RGB")
    width = NAVIGATOR_RIGHT - NAVIGATOR_LEFT

    def highlighted(y):
        return sum(1 for x in range(width) if (lambda p: p[2] > 150 and p[0] < 100)(image.getpixel((x, y)))) > 60
    rows = [y for y in range(NAVIGATOR_TOP, NAVIGATOR_BOTTOM) if highlighted(y)]
    return (rows[0] + rows[-1]) // 2 if rows and rows[-1] - rows[0] < 2 * NAVIGATOR_ROW else None


def my_hot_deals(run):
    """In the navigator (parts mode: hot deals are parts; it shows from the
    first start), by keys: from its top, Hot Deals is the next node whose
    name starts with H; opened, My Hot Deals below it."""
    run.focus_main()
    parts_mode(run)
    run.click(run.main, *NAVIGATOR_HOME)
    run.key("Home")
    run.wait(lambda: (navigator_current(run) or NAVIGATOR_BOTTOM) < NAVIGATOR_TOP + NAVIGATOR_ROW,
             "the navigator's top")
    # One letter: letters typed apart under load would each search anew.
    run.key("h")
    run.wait_title("> Hot Deals")
    run.key("Right", "Down")
    run.wait_title("My Hot Deals")


def remove_own_deals(run, own):
    """My Hot Deals, all three selected, Del: each removal answered late while
    the member clicks Hot Deals and presses keys."""
    control(run, "removeDeal=slow-%d" % SLOW_SECONDS)
    my_hot_deals(run)
    # The received deals: the node above. Read while the navigator has the
    # keyboard: without it, its selection is greyed.
    hot_deals = run.wait(lambda: navigator_current(run), "My Hot Deals highlighted") - NAVIGATOR_ROW
    received = received_deals(run)
    if not received:
        raise JourneyFailed("no deal of another member to keep")
    run.click(run.main, *FIRST_ROW)
    run.key("ctrl+a")
    time.sleep(0.5)
    run.shot("own-deals-selected")
    shown = len(run.boxes("Korvant"))
    run.key("Delete")
    run.wait_window("^Korvant$")
    run.shot("delete-confirm")
    said = run.boxes("Korvant")[shown:]
    if len(said) != 1 or "Your Hot Deal(s) will be deleted" not in said[0]:
        raise JourneyFailed("Delete asked %r" % (said,))
    run.xdotool("mousemove", "--window", run.main, str(NAVIGATOR_HOME[0]), str(hot_deals))
    run.key("Return")
    # The member goes elsewhere at once, before the waiting box shows: the
    # received deals, another menu's page, Delete again; and once more
    # while the box shows.
    run.xdotool("click", "1")
    run.key("alt+b", "p", "Delete")  # Buy > Pending Quotes
    run.wait(lambda: run.requests("removeDeal"), "the first removal")
    waiting_box(run, "Korvant", shown + 1, "the removal")
    run.click(run.main, NAVIGATOR_HOME[0], hot_deals)
    if len(run.requests("removeDeal")) == len(own):
        raise JourneyFailed("the member's clicks came after the last removal was asked for")
    try:
        run.wait(lambda: len(run.requests("removeDeal")) >= len(own), "the three removals",
                 timeout=6 * SLOW_SECONDS + 30)
    except JourneyFailed:
        raise JourneyFailed("the server was asked to remove %r of %r" % (removals(run), own))
    run.wait(lambda: not run.db("SELECT ID FROM HotDeals WHERE IS_INCOMING = 0"), "the own deals gone")
    time.sleep(SLOW_SECONDS + 1)
    run.shot("own-deals-removed")
    asked = sorted(removals(run))
    if asked != sorted(own):
        raise JourneyFailed("the server was asked to remove %r, not %r" % (asked, sorted(own)))
    kept = received_deals(run)
    if not set(received) <= set(kept):
        raise JourneyFailed("the received deals were %r, now %r" % (received, kept))
    title = run.xdotool("getwindowname", run.main)
    if "My Hot Deals" not in title:
        raise JourneyFailed("the member's clicks and keys reached the window while it waited: %s" % title)
    control(run, "removeDeal=ok")


def slow_answers(run):
    copies = samples_with_leads(run)
    run.start_server("--samples", os.path.join(run.home, "samples"), "--control", os.path.join(run.home, "control"))
    run.seed()
    own = seed_own_deals(run)
    first_poll(run)
    quote_on_third_lead(run, copies)
    double_click_send(run)
    remove_own_deals(run, own)
