"""A newcomer's first hour against the bundled marketplace, as docs/TOUR.md
leads it: the first start with the navigator and a part and a car lead to
answer, both answered (the car quote's page gives its price as money), a
seller's quote ordered (stored "Po", shown "Purchase Order"), the buyer's
order with the quote's money and its total, the order updated with that
total, the order and a query printed through File > Print (the preview kept
when the print dialog is cancelled), F6 through the panes, a member found by
Member Lookup (whole on the screen) added to the address book, the input
back after a box closed by a click, a private message to him sent over My
Hot Deals (the Details bar keeps to the page shown), the hot deals read in
their viewer no longer new or bold (their page's prices as money), a
restart that keeps the counters, Home's search up to $1,000 posted as such
with an option ticked that the query's page shows, a specialty the
marketplace keeps across a restart (Home's counters by their own links),
a reply in the member's own thread typed into its body, and one whose send
was cancelled kept in the thread as not confirmed, there after F5 too; then
both inventory samples imported, exported, and the export imported again:
unchanged it changes nothing, with three prices edited exactly those rows."""

import os
import re
import time

from bad_days import control
from harness import JourneyFailed
from seller_day import PRINT_BUTTON, PRINT_OUTPUT_FILE
from steps import (FIRST_ROW, SECOND_ROW, SHEET_SUBMIT, TRADE_IN_NO, cars_mode, first_poll, log_lines, lookup,
                   page_text, parts_mode, place_order, post_part_query, whole_on_screen)

# Points of the screen: Home's search Continue (cars) and specialty Change
# (parts); the Specialty Wizard's state IL and Finish, as it first opens.
CARS_CONTINUE = (393, 524)
PARTS_CHANGE = (377, 631)
WIZARD_IL = (634, 414)
WIZARD_FINISH = (807, 542)
# The OK button of a box with one button from the box's bottom right corner.
BOX_OK = (50, 24)
# Parts Home's "Messages", "Hot deals" and "My hot deals": where their
# underlines lie (x from, x to, y from, y to) in the main window.
MESSAGES_LINK = (358, 410, 270, 300)
HOT_DEALS_LINK = (470, 515, 270, 300)
MY_HOT_DEALS_LINK = (580, 645, 270, 300)
# The hot deal viewer's Next, from its bottom left corner.
VIEWER_NEXT = (136, 23)
# Points of the car quote sheet on the screen, as it first opens.
CAR_PRICE = (811, 243)
CAR_MILEAGE = (811, 269)
CAR_CONDITION = (528, 322)
CAR_SUBMIT = (809, 726)
# The car query sheet's "Car Options" tab and its "Cruise Control", from the
# sheet's top left corner.
CAR_OPTIONS_TAB = (143, 21)
CRUISE_CONTROL = (39, 159)
# A bare amount on a page, where money is written with its "$".
BARE_PRICE = re.compile(r"(?i)price\s+\d")


def open_leads(run, table):
    return [r[0] for r in run.db("SELECT ID FROM %s WHERE IS_INCOMING = 1 AND STATUS_CODE IN (0, 1) "
                                 "ORDER BY ID" % table)]


def select_record(run, record, rows=6):
    """The list's row of `record` selected from the first row down with the
    arrow key, as its page comes into the Details bar (the program logs the
    row shown there; a two-level list keys it "<level>|<id>")."""
    def shown():
        lines = log_lines(run, "Details bar")
        return lines[-1].split("|")[-1] if lines else None
    run.click(run.main, *FIRST_ROW)  # already shown, it is not shown again
    run.wait(lambda: log_lines(run, "Details bar")[-1:] not in ([], ["none"]), "the first row's page")
    time.sleep(0.5)
    for _ in range(rows):
        if shown() == record:
            time.sleep(1)  # the page renders
            return
        before = len(log_lines(run, "Details bar"))
        run.key("Down")
        run.wait(lambda: len(log_lines(run, "Details bar")) > before, "the next row's page")
    raise JourneyFailed("%s is not among the list's first rows" % record)


def money_shown(run, what, amount):
    """The Details bar's page writes `amount` as money, no price bare."""
    text = page_text(run)
    if amount not in text or BARE_PRICE.search(text):
        raise JourneyFailed("%s shows %r" % (what, text[:2000]))


def open_first_row(run):
    """The list's first row opened with Return, once its page is in the
    Details bar: the page may hold the focus for a moment while it loads."""
    run.click(run.main, *FIRST_ROW)
    run.wait(lambda: log_lines(run, "Details bar")[-1:] not in ([], ["none"]), "the row's page")
    time.sleep(1)
    run.click(run.main, *FIRST_ROW)
    run.key("Return")


def first_start(run):
    run.start_server("--state", os.path.join(run.home, "server.state"), "--control", os.path.join(run.home, "control"))
    run.seed()
    first_poll(run)
    run.shot("navigator-at-first-start")
    if "Q-1002" not in open_leads(run, "Queries"):
        raise JourneyFailed("no part lead to answer: %r" % open_leads(run, "Queries"))
    if "CQ-2002" not in open_leads(run, "Queries_Cars"):
        raise JourneyFailed("no car lead to answer: %r" % open_leads(run, "Queries_Cars"))


def answer_part_lead(run):
    """Sell > Pending Queries, the Honda door: price and S&H typed, sent."""
    parts_mode(run)
    run.key("alt+s", "p")
    run.wait_title("Incoming Leads")
    open_first_row(run)
    run.wait_window(r"New Quote - QueryID \[Q-1002\]")
    time.sleep(1)
    run.key("alt+p", "ctrl+a")
    run.type("120")
    run.key("Tab", "ctrl+a")
    run.type("15")
    run.shot("part-quote-filled")
    run.key("alt+s")
    run.wait(lambda: run.requests("newQuote"), "the quote sent")
    run.wait(lambda: run.window("^Korvant$"), "the quote's confirmation")
    run.key("Return")
    if run.wait(lambda: run.window("New Quote - QueryID") or "closed", "the form after the send") != "closed":
        run.key("alt+c")
    run.wait_gone("New Quote - QueryID")
    quote = run.wait(lambda: run.db("SELECT ID, P_QUANTITY, P_PRICE, P_SHIPPING, P_CORE_DEPOSIT FROM Quotes "
                                    "WHERE QUERY_ID = 'Q-1002' AND IS_INCOMING = 0"), "the quote stored")
    if quote[0][:3] != ("QT-8001", 1, 120):
        raise JourneyFailed("the stored quote is %r" % (quote,))
    run.shot("part-lead-answered")
    return quote[0]


def answer_car_lead(run):
    """Cars > Sell > Pending Queries, the Ford Focus: the quote sheet comes
    filled from the lead; price, mileage and condition typed in, submitted."""
    cars_mode(run)
    run.key("alt+s", "p")
    run.wait_title("> Cars > Incoming Leads")
    open_first_row(run)
    sheet = run.wait_window("Quote")
    time.sleep(1)
    x, y, _, _ = run.geometry(sheet)
    for point, text in ((CAR_PRICE, "4200"), (CAR_MILEAGE, "98000")):
        run.click(sheet, point[0] - x, point[1] - y)
        run.type(text)
    run.click(sheet, CAR_CONDITION[0] - x, CAR_CONDITION[1] - y)
    run.key("Down", "Return")
    run.shot("car-quote-filled")
    run.click(sheet, CAR_SUBMIT[0] - x, CAR_SUBMIT[1] - y)
    run.wait(lambda: run.requests("newCarQuote"), "the car quote sent")
    # The sheet closes once the quote is sent.
    run.wait_gone("Quote")
    quote = run.wait(lambda: run.db("SELECT MAKE, MODEL, ID FROM Quotes_Cars WHERE QUERY_ID = 'CQ-2002' "
                                    "AND IS_INCOMING = 0"), "the car quote stored")
    quote_id = quote[0][2]
    if quote[0][:2] != ("Ford", "Focus"):
        raise JourneyFailed("the stored car quote is %r" % (quote,))
    body = run.requests("newCarQuote")[0][1]
    if "CQ-2002" not in body or "4200" not in body:
        raise JourneyFailed("the server got %s" % body[:2000])
    run.shot("car-lead-answered")
    # The quote's page under Replied Quotes: its asking price is money.
    run.key("alt+s", "r")
    run.wait_title("> Cars > Replied Quotes")
    select_record(run, quote_id)
    run.shot("car-quote-page")
    money_shown(run, "the car quote's page", "$4,200.00")


def order_a_quote(run):
    """A part query of the member's own, the seller's quote ordered from
    Pending Quotes: the quote is stored "Po" (4), as peers and older files
    read it, and its page shows "Purchase Order"."""
    parts_mode(run)
    post_part_query(run, "Q-8004", "QT-8005")
    run.key("alt+b", "p")  # Buy > Pending Quotes
    run.wait_title("Pending Quotes")
    run.click(run.main, *SECOND_ROW)  # the seller's quote under the query
    shown = len(log_lines(run, "Details bar"))
    place_order(run)
    run.wait(lambda: run.db("SELECT ID FROM Orders WHERE CONTEXT_ID = 'QT-8005' AND IS_INCOMING = 0"),
             "the order stored")
    quote = run.db("SELECT STATUS_CODE, STATUS FROM Quotes WHERE ID = 'QT-8005'")
    if quote != [(4, "Po")]:
        raise JourneyFailed("the ordered quote is stored %r" % (quote,))
    run.wait(lambda: log_lines(run, "Details bar")[shown:] and log_lines(run, "Details bar")[-1].endswith("QT-8005"),
             "the ordered quote's page")
    time.sleep(1)
    run.shot("ordered-quote-purchase-order")
    text = page_text(run)
    if "Purchase Order" not in text:
        raise JourneyFailed("the ordered quote's page shows %r" % text[:2000])
    run.click(run.main, *FIRST_ROW)


def order_with_totals(run, quote):
    """The buyer's order at the next poll carries the quote's money and its total."""
    run.synchronize()
    order = run.wait(lambda: run.db("SELECT ID, QUANTITY, PRICE, SHIPPING, CORE_DEPOSIT, TOTAL_PRICE FROM Orders "
                                    "WHERE CONTEXT_ID = ? AND IS_INCOMING = 1", quote[0]), "the buyer's order")[0]
    _, quantity, price, shipping, core = quote
    expected = (quantity, price, shipping, core, quantity * price + shipping + core)
    if tuple(order[1:]) != expected:
        raise JourneyFailed("the order %r, from the quote %r" % (order, quote))
    run.wait_popup_gone()
    return order


def update_order(run, order):
    """Pending Sales, the order updated: the dialog shows its total and sends it."""
    parts_mode(run)
    run.key("alt+s", "e")  # Sell > Pending Sales
    run.wait_title("Pending Sales")
    run.shot("order-with-totals")
    open_first_row(run)
    run.wait_window("Purchase Order # %s - Order Update" % order[0])
    time.sleep(1)
    run.key("alt+h")
    run.type("UPS")
    run.shot("order-update")
    run.key("alt+u")
    run.wait(lambda: run.requests("newOrderUpdate"), "the update sent")
    run.wait(lambda: run.window("^Korvant$"), "the update's confirmation")
    run.key("Return")
    run.wait_gone("Order Update")
    body = run.requests("newOrderUpdate")[0][1]
    if "<total>%.2f" % order[5] not in body and "<total>%g<" % order[5] not in body:
        raise JourneyFailed("the update's total is not the order's %s: %s" % (order[5], body))


def pdf_written(path):
    try:
        with open(path, "rb") as f:
            return f.read(5) == b"%PDF-" and os.path.getsize(path) > 1000
    except FileNotFoundError:
        return False


def print_to_pdf(run, pdf):
    """The print dialog: its output file typed, Print."""
    dialog = run.wait_window("^Print$")
    run.click(dialog, *PRINT_OUTPUT_FILE)
    run.key("ctrl+a")
    run.type(pdf)
    run.shot("print-dialog")
    run.click(dialog, *PRINT_BUTTON)
    run.wait(lambda: pdf_written(pdf), "the PDF %s" % pdf)


def file_print(run, what):
    """File > Print through the menu. "My Profile" shares its letter: the
    second P reaches "Print...", skipped when greyed."""
    run.focus_main()
    run.key("alt+f")
    time.sleep(0.7)
    run.key("p", "p")
    time.sleep(0.3)
    run.shot("file-menu-" + what)
    run.key("Return")


def print_order_and_query(run):
    """File > Print with the received order selected: its purchase order,
    previewed, then printed; with a query selected: its page."""
    parts_mode(run)
    run.key("alt+s", "o")  # Sell > Completed Sales
    run.wait_title("Completed Sales")
    run.click(run.main, *FIRST_ROW)
    file_print(run, "order")
    run.wait_window("^Print PO$")
    run.shot("print-po")
    run.key("alt+p")  # Print Purchase Order
    preview = run.wait(lambda: next((w for w in run.windows("^Print PO$") if run.geometry(w)[2] > 400), None),
                       "the preview")
    run.focus(preview)
    time.sleep(2)
    run.shot("preview-print-and-close")
    run.key("alt+p")  # the preview's Print
    run.wait_window("^Print$")
    run.key("Escape")  # the print dialog cancelled: the preview stays to print or close
    run.wait(lambda: not run.window("^Print$"), "the print dialog to close")
    time.sleep(1)
    if preview not in run.windows("^Print PO$"):
        raise JourneyFailed("the preview went with the print dialog")
    run.focus(preview)
    run.shot("preview-after-the-print-dialog-cancelled")
    run.key("alt+p")
    print_to_pdf(run, os.path.join(run.home, "order.pdf"))
    run.wait_gone("^Print PO$")

    run.key("alt+s", "r")  # Sell > Replied Quotes: the leads answered, a query on top
    run.wait_title("Replied Quotes")
    run.click(run.main, *FIRST_ROW)
    time.sleep(1)
    file_print(run, "query")
    print_to_pdf(run, os.path.join(run.home, "query.pdf"))
    run.wait_gone("^Print$")
    run.shot("printed")


def f6_walks_the_panes(run):
    """From the list, F6 goes to the Details bar, the navigator and back to
    the list, each showing it has the keyboard (the program traces where the
    focus is)."""
    run.focus_main()
    run.click(run.main, *FIRST_ROW)
    run.wait(lambda: log_lines(run, "Keyboard")[-1:] and log_lines(run, "Keyboard")[-1].startswith("page"), "the list's focus")
    time.sleep(1)
    for pane in ("details", "navigator", "page"):
        run.key("F6")
        run.wait(lambda: log_lines(run, "Keyboard")[-1].startswith(pane), "F6 to the %s" % pane)
        time.sleep(1)
        run.shot("f6-" + pane)
        if not log_lines(run, "Keyboard")[-1].startswith(pane):
            raise JourneyFailed("the focus left the %s by itself: %s" % (pane, log_lines(run, "Keyboard")[-1]))


def add_to_address_book(run):
    """The member found stays whole on the 1280x800 screen, lengthened by
    his row; the box saying he was added closes by a click on its OK, and the
    input comes back to the lookup by itself."""
    dialog = lookup(run, "10000318")
    whole_on_screen(run, dialog, "Member Lookup")
    run.shot("member-found")
    run.key("alt+a")  # Add to Address Book
    box = run.wait(lambda: run.window("^Information$"), "\"User added to Address Book\"")
    time.sleep(0.5)
    bx, by, bw, bh = run.geometry(box)
    run.click(box, bw - BOX_OK[0], bh - BOX_OK[1])
    run.wait(lambda: not run.window("^Information$"), "the box to close on the click")
    run.wait(lambda: run.focused_inside(dialog), "the input back on Member Lookup after the click", timeout=10)
    run.shot("input-back-after-a-click")
    run.wait(lambda: run.db("SELECT PASSPORT_ID FROM ABookUsers") == [("10000318",)], "the member in the book")
    run.key("alt+c")
    run.wait_gone("Member Lookup")


def home_link(run, link, title):
    """Parts Home (the "Car Parts" button again), one of its links (where its
    underline is: the page's layout decides), until the window shows `title`."""
    parts_mode(run)
    run.focus_main()
    run.click(run.main, 85, 46)
    run.wait_title("Parts > Home")
    time.sleep(2)  # the page renders
    # The window started again may lie lower on the screen.
    x, y, _, _ = run.geometry(run.main)
    x0, x1, y0, y1 = link
    point = run.wait(lambda: run.link_at(x0 + x, x1 + x, y0 + y, y1 + y), "the link to \"%s\" on Home" % title,
                     timeout=20)
    run.xdotool("mousemove", str(point[0]), str(point[1]), "click", "1")
    run.wait_title(title)
    time.sleep(1)


def private_message_over_my_hot_deals(run):
    """A thread read on Messages; My Hot Deals shown, Action > Member Lookup,
    a member, Private Message, Submit: the message stored refills the
    Messages list out of view, and
    the Details bar stays with the page shown (the program logs what it
    shows there: nothing of another list); the window still names My Hot
    Deals."""
    # Messages read first: its list, out of view, holds a thread selected.
    home_link(run, MESSAGES_LINK, "> Messages")
    run.click(run.main, *FIRST_ROW)
    run.wait(lambda: log_lines(run, "Details bar")[-1:] not in ([], ["none"]), "the thread in the Details bar")
    home_link(run, MY_HOT_DEALS_LINK, "> My Hot Deals")
    shown = len(log_lines(run, "Details bar"))
    sent = len(run.requests("newMessage"))
    dialog = lookup(run, "10000318")
    run.key("alt+p")  # Private Message
    run.wait_window("New Message")
    run.key("alt+s")
    run.type("Brake pads")
    run.key("Tab")
    run.type("Do you have brake pads for a 2006 Accord?")
    run.shot("message-over-my-hot-deals")
    run.key("alt+s", "Return")  # Submit is the default button
    run.wait(lambda: len(run.requests("newMessage")) > sent, "the message sent")
    run.wait_gone("New Message", then=dialog)
    run.key("alt+c")
    run.wait_gone("Member Lookup")
    run.wait(lambda: run.db_value("SELECT ID FROM Messages WHERE IS_PARENT = 1 AND IS_INCOMING = 0 "
                                  "AND OWNER_ID = '10000318'"), "the message stored")
    time.sleep(2)
    run.shot("details-bar-after-the-message")
    # The member has no hot deal of his own: My Hot Deals has no record to show.
    strays = [line for line in log_lines(run, "Details bar")[shown:] if line != "none"]
    if strays:
        raise JourneyFailed("the Details bar showed %r over My Hot Deals" % strays)
    if "> My Hot Deals" not in run.xdotool("getwindowname", run.main):
        raise JourneyFailed("the window went to %s" % run.xdotool("getwindowname", run.main))
    # His answer comes with the next poll, before the restart that counts.
    run.synchronize()
    run.wait(lambda: run.db("SELECT ID FROM Messages WHERE IS_INCOMING = 1 AND OWNER_ID = '10000318'"), "his answer")
    run.wait_popup()
    run.wait_popup_gone()


def deals_counted(run, line_before, fresh, what):
    """Until the navigator counts `fresh` new hot deals of the two (a recount
    logged after `line_before` counter lines)."""
    def counted():
        for line in log_lines(run, "Counters")[line_before:]:
            if counters(line).get(130) == (2, fresh):
                return True
        return False
    run.wait(counted, what, timeout=30)


def hot_deals_read(run):
    """Hot Deals, two new (bold, "(2/2)"); the first opened with Return, the
    second with the viewer's Next: each is read, and the navigator behind
    the viewer counts it at once; closed, no row is bold."""
    home_link(run, HOT_DEALS_LINK, "> Hot Deals")
    run.xdotool("mousemove", "150", "250", "click", "--repeat", "4", "5")  # the navigator down to Hot Deals
    if run.db("SELECT STATUS_CODE FROM HotDeals WHERE IS_INCOMING = 1") != [(0,), (0,)]:
        raise JourneyFailed("the hot deals before reading: %r" % run.db("SELECT ID, STATUS FROM HotDeals"))
    run.shot("hot-deals-new")
    lines = len(log_lines(run, "Counters"))
    run.click(run.main, *FIRST_ROW)
    time.sleep(1)
    run.key("Return")
    viewer = run.wait_window("^Hot Deal Preview")
    deals_counted(run, lines, 1, "the first deal counted read behind the viewer")
    time.sleep(1)
    run.shot("first-deal-read")
    lines = len(log_lines(run, "Counters"))
    _, _, _, h = run.geometry(viewer)
    run.click(viewer, VIEWER_NEXT[0], h - VIEWER_NEXT[1])
    deals_counted(run, lines, 0, "the second deal counted read behind the viewer")
    time.sleep(1)
    run.shot("second-deal-read")
    run.key("alt+c")
    run.wait_gone("^Hot Deal Preview")
    if run.db("SELECT STATUS_CODE, STATUS FROM HotDeals WHERE IS_INCOMING = 1") != [(1, "Read"), (1, "Read")]:
        raise JourneyFailed("the hot deals after reading: %r" % run.db("SELECT ID, STATUS FROM HotDeals"))
    time.sleep(1)
    run.shot("hot-deals-read")
    money_shown(run, "the hot deal's page", "$45.00")


def counters(line):
    """{node: (total, new)} of a "Counters" log line."""
    out = {}
    for entry in line.split("; "):
        node, counts = entry.split()[:2]
        total, new = counts.split("/")
        out[int(node)] = (int(total), int(new))
    return out


def completed_sales(run):
    """Sell > Completed Sales, its first row read in the Details bar."""
    parts_mode(run)
    shown = len(log_lines(run, "Details bar"))
    run.key("alt+s", "o")
    run.wait_title("Completed Sales")
    run.click(run.main, *FIRST_ROW)
    run.wait(lambda: log_lines(run, "Details bar")[shown:] and log_lines(run, "Details bar")[-1] != "none",
             "the sale's page in the Details bar")
    time.sleep(2)
    return log_lines(run, "Details bar")[-1]


def restart(run):
    """The navigator's counters of the parts market and the record read come
    back the same after a restart."""
    read = completed_sales(run)
    lines = log_lines(run, "Counters")
    kept = next((counters(line) for line in reversed(lines) if 20105 in counters(line)), None)
    if not kept:
        raise JourneyFailed("no recount of the parts market before the restart")
    run.shot("before-restart")
    polls = run.poll_lines()
    run.stop_client()
    run.start_client()
    run.wait_polls(polls + 1)
    parts_mode(run)

    def recounted():
        return next((counters(line) for line in log_lines(run, "Counters")[len(lines):]
                     if counters(line).keys() == kept.keys()), None)
    after = run.wait(recounted, "the parts market's counters after the restart")
    again = completed_sales(run)
    run.shot("after-restart")
    changed = {node: (kept[node], after[node]) for node in kept if after[node] != kept[node]}
    if changed:
        raise JourneyFailed("counters changed by the restart (before, after): %r" % (changed,))
    if again != read:
        raise JourneyFailed("the Details bar showed %s before the restart, %s after" % (read, again))


def search_up_to_1000(run):
    """Cars Home's search as it opens, To price "$1,000": Continue opens the
    car query form with that price, and the query asks for cars up to $1,000."""
    cars_mode(run)
    run.click(run.main, 63, 100)  # the navigator's Home
    run.wait_title("Cars > Home")
    time.sleep(2)  # the page renders
    run.shot("cars-home-search")
    sent = len(run.requests("newCarQuery"))
    run.click(run.main, *CARS_CONTINUE)
    sheet = run.wait_window("Cars - New Query")
    time.sleep(1)
    run.shot("search-in-the-form")
    run.key("alt+d")
    run.type("Focus")
    run.click(sheet, *TRADE_IN_NO)
    run.click(sheet, *CAR_OPTIONS_TAB)
    time.sleep(0.5)
    run.click(sheet, *CRUISE_CONTROL)
    run.shot("car-option-ticked")
    run.click(sheet, *SHEET_SUBMIT)
    run.wait(lambda: len(run.requests("newCarQuery")) > sent, "the car query sent")
    run.wait(lambda: run.window("^Korvant$"), "\"Your query was submitted successfully\"")
    run.key("Return")
    run.wait_gone("Cars - New Query")
    body = run.requests("newCarQuery")[sent][1]
    if "<max_price>1000</max_price>" not in body or "<make>Ford</make>" not in body:
        raise JourneyFailed("the search's query went out as %s" % body)
    if "cr_control" not in body:
        raise JourneyFailed("the query went out without its option: %s" % body)
    stored = run.db("SELECT MAKE, MODEL, MAX_PRICE, ID FROM Queries_Cars WHERE IS_INCOMING = 0 "
                    "ORDER BY ID DESC LIMIT 1")
    if [row[:3] for row in stored] != [("Ford", "Focus", "1000")]:
        raise JourneyFailed("the stored car query is %r" % (stored,))
    # Its page under Open Requests shows the option ticked.
    run.key("alt+b", "o")
    run.wait_title("> Cars > Open Requests")
    select_record(run, stored[0][3])
    text = page_text(run)
    run.key("Home", "Next", "Next")  # the options, two screens below the page's top
    time.sleep(0.5)
    run.shot("car-query-with-its-option")
    if "Cruise Control" not in text:
        raise JourneyFailed("the car query's page shows %r" % text[:2000])
    run.click(run.main, *FIRST_ROW)


def restart_with_server(run):
    """The program and the marketplace ended and started again on the same
    folder and state file."""
    polls = run.poll_lines()
    run.stop_client()
    run.client = None  # ended as it should: no longer watched
    run.server.terminate()
    run.server.wait(timeout=10)
    run.start_server("--state", os.path.join(run.home, "server.state"), "--control", os.path.join(run.home, "control"))
    run.start_client()
    run.wait_polls(polls + 1)


def specialty_kept(run):
    """Home's "Change", the Specialty Wizard, state IL, Finish: the
    marketplace keeps it, and Home shows it again after a restart of the
    program and of the marketplace."""
    parts_mode(run)
    run.click(run.main, 63, 100)  # the navigator's Home
    run.wait_title("Parts > Home")
    time.sleep(2)
    sent = len(run.requests("changeProfile"))
    run.click(run.main, *PARTS_CHANGE)
    run.wait_window("^Specialty Wizard$")
    time.sleep(1)
    run.click(run.main, *WIZARD_IL)
    run.shot("specialty-il")
    run.click(run.main, *WIZARD_FINISH)
    run.wait(lambda: len(run.requests("changeProfile")) > sent, "the specialty sent")
    run.wait_gone("^Specialty Wizard$")
    body = run.requests("changeProfile")[sent][1]
    if "@si_state,,IL,,#EQ" not in body:
        raise JourneyFailed("the specialty went out as %s" % body)
    time.sleep(1)
    run.shot("home-shows-il")
    with open(os.path.join(run.data, "kvc.log"), "rb") as f:
        before = len(f.read())
    asked = len(run.requests("getProfile"))
    restart_with_server(run)
    parts_mode(run)
    run.wait(lambda: len(run.requests("getProfile")) > asked, "the member's profile asked for")

    def kept():
        with open(os.path.join(run.data, "kvc.log"), "rb") as f:
            return b"<filter>@si_state,,IL,,#EQ</filter>" in f.read()[before:]
    run.wait(kept, "the marketplace's answer with the specialty", timeout=30)
    run.click(run.main, 63, 100)
    run.wait_title("Parts > Home")
    time.sleep(2)
    run.shot("home-after-restart")


def reply_in_own_thread(run):
    """Messages, the thread the member started, Return: a reply with the
    thread's subject, what the member types goes into its body and Submit
    sends it."""
    thread = run.db_value("SELECT ID FROM Messages WHERE IS_PARENT = 1 AND IS_INCOMING = 0 AND OWNER_ID = '10000318'")
    home_link(run, MESSAGES_LINK, "> Messages")
    select_record(run, thread)
    sent = len(run.requests("newMessage"))
    run.key("Return")
    run.wait_window("New Message")
    time.sleep(1)
    run.type("Front and rear, please.")
    run.shot("reply-typed")
    run.key("alt+s", "Return")  # Submit is the default button, greyed while the body is empty
    run.wait(lambda: len(run.requests("newMessage")) > sent, "the reply sent", timeout=20)
    run.wait_gone("New Message")
    body = run.requests("newMessage")[sent][1]
    if "<subject>Brake pads</subject>" not in body and "<subject>Re: Brake pads</subject>" not in body \
            or "<body>Front and rear, please.</body>" not in body:
        raise JourneyFailed("the reply went out as %s" % body)
    run.shot("reply-sent")


def cancelled_message_kept(run):
    """A reply in the member's own thread that the server takes and answers
    only after 10 s: Escape on the waiting box cancels it; the box says the
    message is kept in its thread, not confirmed, and there it is, the other
    member's answer beside it after F5."""
    thread = run.db_value("SELECT ID FROM Messages WHERE IS_PARENT = 1 AND IS_INCOMING = 0 AND OWNER_ID = '10000318'")
    answers = run.db_value("SELECT COUNT(*) FROM Messages WHERE IS_INCOMING = 1 AND OWNER_ID = '10000318'")
    control(run, "newMessage=slow-10")
    home_link(run, MESSAGES_LINK, "> Messages")
    select_record(run, thread)
    sent = len(run.requests("newMessage"))
    shown = len(run.boxes("Cannot send the message"))
    run.key("Return")
    run.wait_window("New Message")
    time.sleep(1)
    run.type("Are they in stock?")
    run.key("alt+s", "Return")
    run.wait(lambda: len(run.requests("newMessage")) > sent, "the message sent")
    run.wait_window("^Korvant$")
    run.key("Escape")
    run.told("Cannot send the message", shown, "The server may have received your message",
             "kept in its thread, marked \"not confirmed\"")
    run.wait_gone("New Message")
    kept = run.db("SELECT ID FROM Messages WHERE IS_INCOMING = 0 AND MESSAGE_BODY = 'Are they in stock?'")
    if len(kept) != 1 or not kept[0][0].startswith("NC-"):
        raise JourneyFailed("the cancelled message was kept as %r" % kept)
    control(run, "newMessage=ok")
    time.sleep(10)  # the server's late answer, and the reply it then has for the member
    run.synchronize()
    run.wait(lambda: run.db_value("SELECT COUNT(*) FROM Messages WHERE IS_INCOMING = 1 AND OWNER_ID = '10000318'")
             > answers, "the answer to the cancelled message")
    run.wait_popup()
    run.wait_popup_gone()
    if run.db_value("SELECT COUNT(*) FROM Messages WHERE ID = ?", kept[0][0]) != 1:
        raise JourneyFailed("the message not confirmed went at F5")
    home_link(run, MESSAGES_LINK, "> Messages")
    select_record(run, thread)
    run.shot("thread-with-a-message-not-confirmed")


def import_inventory(run, label, *keys):
    """File > Import... > Inventory: the importer chosen in the dialog's list
    with `keys`, its source as the dialog names it; the import's count box
    read and closed. Returns the import log's last block."""
    completed = len(run.windows("^Inventory Import Completed$"))
    run.focus_main()
    run.key("alt+f", "Down", "Down", "Down", "Down", "Right", "Return")  # File > Import... > Inventory
    run.wait_window("^Inventory Import$")
    time.sleep(0.5)
    if keys:
        run.key(*keys)
    run.key("Return")
    run.wait(lambda: len(run.windows("^Inventory Import Completed$")) > completed, "the import's counts (%s)" % label,
             timeout=30)
    run.shot("import-" + label)
    run.key("Return")
    run.wait_gone("^Inventory Import Completed$")
    with open(os.path.join(run.data, "import.log"), encoding="utf-8", errors="replace") as f:
        return f.read().split("New inventory data was loaded from")[-1]


def counted(block, what):
    found = re.search(r"Records %s:\s*(\d+)" % what, block)
    return int(found.group(1)) if found else None


def export_import_round_trip(run):
    """Both samples imported (own format, then ITrackPro), File > Export >
    Inventory over the own sample, and that file imported again as the own
    format: nothing inserted or updated, no record twice; three prices edited
    in it, one record of each importer among them: exactly those three rows
    updated, each to its new price."""
    samples = os.path.join(run.data, "samples", "inventory.csv")
    import_inventory(run, "own-sample")  # the own format is the list's choice at first
    import_inventory(run, "itrack-sample", "Up")  # ITrackPro stands above it
    before = run.db("SELECT SOURCE, P_PRICE FROM Inventory ORDER BY SOURCE")
    if not any(source.startswith("ITR_") for source, _ in before):
        raise JourneyFailed("the ITrackPro sample brought nothing: %r" % before)
    run.focus_main()
    run.key("alt+f", "Down", "Down", "Down", "Down", "Down", "Right", "Return")  # File > Export... > Inventory
    run.wait_window("^Export Data")
    run.key("ctrl+a")
    run.type(samples)
    run.key("Return")
    time.sleep(1.5)
    run.key("alt+y")  # "inventory.csv already exists. Do you want to replace it?"
    run.wait(lambda: run.window("^Korvant$"), "\"You have sucessully exported\"")
    run.shot("exported")
    run.key("Return")
    run.wait_gone("^Korvant$")
    block = import_inventory(run, "own-export", "Down")
    if counted(block, "inserted") != 0 or counted(block, "updated") != 0:
        raise JourneyFailed("the unchanged export imported again gave %s" % block)
    if run.db("SELECT SOURCE, P_PRICE FROM Inventory ORDER BY SOURCE") != before:
        raise JourneyFailed("the unchanged export changed the inventory to %r"
                            % run.db("SELECT SOURCE, P_PRICE FROM Inventory ORDER BY SOURCE"))
    with open(samples, encoding="utf-8", newline="") as f:
        lines = f.read().split("\r\n")
    edited = {}
    for i, line in enumerate(lines):
        fields = line.split('","')
        if len(fields) < 37:
            continue
        source = fields[-1].rstrip('"')
        if source.startswith("ITR_") and not any(s.startswith("ITR_") for s in edited) or \
                source.startswith("KIF_") and not any(s.startswith("KIF_") for s in edited) or \
                len(edited) == 2 and source not in edited:
            fields[10] = "%d.000000" % (700 + i)
            edited[source] = 700.0 + i
            lines[i] = '","'.join(fields)
        if len(edited) == 3:
            break
    with open(samples, "w", encoding="utf-8", newline="") as f:
        f.write("\r\n".join(lines))
    block = import_inventory(run, "own-export-edited", )
    if counted(block, "inserted") != 0 or counted(block, "updated") != 3:
        raise JourneyFailed("three prices edited in the export gave %s" % block)
    after = dict(run.db("SELECT SOURCE, P_PRICE FROM Inventory"))
    expected = dict(before)
    expected.update(edited)
    if after != expected:
        raise JourneyFailed("after three prices edited the inventory is %r, not %r" % (after, expected))


def newcomer(run):
    first_start(run)
    quote = answer_part_lead(run)
    answer_car_lead(run)
    order_a_quote(run)
    order = order_with_totals(run, quote)
    update_order(run, order)
    print_order_and_query(run)
    f6_walks_the_panes(run)
    add_to_address_book(run)
    private_message_over_my_hot_deals(run)
    hot_deals_read(run)
    restart(run)
    search_up_to_1000(run)
    specialty_kept(run)
    reply_in_own_thread(run)
    cancelled_message_kept(run)
    export_import_round_trip(run)
