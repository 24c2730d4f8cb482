"""A seller's day: the inventory imported from a file, the specialty set,
the leads it brings answered by the auto-reply and by hand with a picture,
the buyer's order updated and printed to PDF, its payment information
fetched and a backup made (no card, security code or password in clear in
any file the program wrote), a hot deal published."""

import os
import re
import sqlite3
import struct
import time
import zipfile
import zlib

from harness import JourneyFailed
from housekeeping import choose_file
from steps import FIRST_ROW, first_poll, options_sheet, page_text, parts_mode

# Points of windows, from their top left corners.
SPECIALTY_EDIT = (59, 293)          # "Edit my specialty" on My Specialty
WIZARD_NEXT = (416, 397)
WIZARD_FINISH = (502, 397)
WIZARD_TOYOTA = (45, 115)           # the makes list on the Vehicle Specialty page
AUTO_REPLY_PAGE = (62, 74)          # the options sheet's "Auto Reply Parts"
AUTO_REPLY_CHECK = (183, 29)
PRINT_OUTPUT_FILE = (189, 118)      # the print dialog's "Output file"
PRINT_BUTTON = (202, 159)
# The navigator's "Hot Deals" expander, below My Store opened with the
# catalog the import showed.
HOT_DEALS_EXPAND = (51, 424)
MY_HOT_DEALS = (130, 442)
DEAL_PICTURE = (218, 417)           # the hot deal editor's "Picture 1"
DEAL_SUBMIT = (502, 597)
PAY_NOW = (52, 112)                 # the payment page's "Pay now"
QUOTE_PICTURE = (63, 521)           # the quote form's "Select ..."
PICTURE_BROWSE = (293, 207)         # "..." of the part image
PICTURE_OK = (218, 236)
GET_PAYMENT_LINK = (125, 265, 380, 480)  # "Get payment information" on the order's page

# The buyer's card as the test server's "getOrder" answers it, and the
# sample member's password (tools/korvant-seedrun).
CARD = "4012 8888 8888 1881"
SECURITY_CODE = "9173"
PASSWORD = "sample-Pw-4729"


def png(path, width=64, height=48):
    """A small picture of the part, as a camera would leave it in a folder."""
    raw = b"".join(b"\0" + b"".join(bytes((x * 4 % 256, y * 5 % 256, 90)) for x in range(width))
                   for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def started(run):
    """The sample member's first poll, on a day that starts with the
    auto-reply off (the seller turns it on once the inventory is in)."""
    run.start_server()
    run.seed()
    path = os.path.join(run.config, "Korvant", "Korvant.ini")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    with open(path, "w", encoding="utf-8") as f:
        f.write(re.sub(r"^AutoReply=1$", "AutoReply=0", text, flags=re.M))
    first_poll(run)


def synchronize(run):
    """Tools > Synchronize from the menu: on a web page F5 may not reach the
    window's shortcut."""
    before = run.poll_lines()
    run.focus_main()
    run.key("alt+t", "y")
    run.wait(lambda: run.poll_lines() > before, "the poll that Tools > Synchronize asks for")


def import_inventory(run):
    """File > Import... > Inventory: the seeded settings name the sample file."""
    run.focus_main()
    run.key("alt+f", "Down", "Down", "Down", "Down", "Right", "Return")
    run.wait_window("^Inventory Import$")
    run.shot("import-dialog")
    run.key("Return")
    run.wait_window("^Inventory Import Completed$")
    run.shot("import-completed")
    run.key("Return")
    run.wait_gone("^Inventory Import Completed$")
    run.wait_title("Catalog/Inventory")
    run.shot("catalog")
    rows = run.db("SELECT P_STOCK_NUMBER, P_NAME, V_MAKE FROM Inventory ORDER BY P_STOCK_NUMBER")
    if len(rows) != 4 or rows[1] != ("K-1002", "Alternator", "Toyota"):
        raise JourneyFailed("the imported inventory is %r" % (rows,))


def set_specialty(run):
    """My Specialty's "Edit my specialty": the wizard, Toyota only; the page
    on the whole width, the navigator hidden (View > Navigator) until the hot
    deal needs it."""
    run.key("alt+v", "n")
    run.key("alt+s", "m")
    run.wait_title("Specialty")
    time.sleep(2)  # the page renders
    run.click(run.main, *SPECIALTY_EDIT)
    wizard = run.wait_window("^Specialty Wizard$")
    run.click(wizard, *WIZARD_NEXT)
    time.sleep(0.5)
    run.click(wizard, *WIZARD_TOYOTA)
    run.shot("specialty-toyota")
    run.click(wizard, *WIZARD_FINISH)
    run.wait(lambda: run.requests("changeProfile"), "the specialty sent")
    run.wait_gone("^Specialty Wizard$")
    time.sleep(1)
    run.shot("specialty-set")
    body = run.requests("changeProfile")[0][1]
    if "<filter>@vi_make,,Toyota,,#EQ</filter>" not in body:
        raise JourneyFailed("the server got %s" % body)


def auto_reply_on(run):
    """Tools > Options, "Auto Reply Parts": the box checked."""
    sheet = options_sheet(run)
    run.click(sheet, *AUTO_REPLY_PAGE)
    time.sleep(0.5)
    run.click(sheet, *AUTO_REPLY_CHECK)
    run.shot("auto-reply-on")
    run.key("Return")
    run.wait_gone("^Options$")
    run.wait(lambda: re.search(r"^AutoReply=1$", run.settings(), re.M), "the auto-reply saved")


def leads_answered(run):
    """The poll brings the leads; the one the inventory holds is answered."""
    synchronize(run)
    leads = run.wait(lambda: run.db("SELECT ID, P_NAME FROM Queries WHERE V_MAKE = 'Toyota' ORDER BY ID"),
                     "the leads")
    if leads != [("Q-8001", "Alternator"), ("Q-8002", "Hood")]:
        raise JourneyFailed("the leads are %r" % (leads,))
    run.wait(lambda: run.db("SELECT STATUS FROM Queries WHERE ID = 'Q-8001'") == [("Auto Replied",)],
             "the auto-reply")
    quote = run.db("SELECT QUERY_ID, P_NAME, P_PRICE FROM Quotes WHERE IS_INCOMING = 0")
    if quote != [("Q-8001", "Alternator", 65)]:
        raise JourneyFailed("the auto-replied quote is %r" % (quote,))
    body = run.requests("newQuote")[0][1]
    if "<query_id>Q-8001</query_id>" not in body or "<name>Alternator</name>" not in body:
        raise JourneyFailed("the server got %s" % body[:2000])
    if run.db_value("SELECT STATUS FROM Queries WHERE ID = 'Q-8002'") != "New":
        raise JourneyFailed("the hood lead was answered")
    run.wait_popup()
    run.shot("leads-pop-up")
    run.wait_popup_gone()


def quote_by_hand(run):
    """Send Quote on Incoming Leads, with a picture chosen in the file dialog."""
    picture = os.path.join(run.home, "hood.png")
    png(picture)
    run.key("alt+s", "p")  # Sell > Pending Queries
    run.wait_title("Incoming Leads")
    run.shot("incoming-leads")
    run.click(run.main, *FIRST_ROW)
    run.key("Return")
    form = run.wait_window(r"New Quote - QueryID \[Q-8002\]")
    time.sleep(1)
    run.key("alt+p", "ctrl+a")
    run.type("180")
    run.click(form, *QUOTE_PICTURE)
    image = run.wait_window("^Part image$")
    run.click(image, *PICTURE_BROWSE)
    run.wait_window("^Open$")
    run.type(picture)
    run.shot("file-dialog")
    run.key("Return")
    run.wait_gone("^Open$", then=image)
    time.sleep(0.5)
    run.shot("picture-chosen")
    run.click(image, *PICTURE_OK)
    run.wait_gone("^Part image$", then=form)
    run.shot("quote-filled")
    run.key("alt+s")
    run.wait(lambda: len(run.requests("newQuote")) == 2, "the quote sent")
    run.wait(lambda: run.window("^Korvant$"), "the quote's confirmation")
    run.shot("quote-sent")
    run.key("Return")
    run.wait(lambda: not run.window("^Korvant$"), "the confirmation to close")
    # The form goes on to the next lead; the seller is done.
    other = run.window("New Quote - QueryID")
    if other:
        run.focus(other)
        run.key("alt+c")
    run.wait_gone("New Quote - QueryID")
    sent = run.wait(lambda: run.db("SELECT ID, P_PRICE FROM Quotes WHERE QUERY_ID = 'Q-8002' AND IS_INCOMING = 0"),
                    "the quote stored")
    if sent[0][1] != 180:
        raise JourneyFailed("the stored quote is %r" % (sent,))
    body = run.requests("newQuote")[1][1]
    if "<query_id>Q-8002</query_id>" not in body or "<image_1_full>" not in body:
        raise JourneyFailed("the quote went without its picture: %s" % body[:2000])
    return sent[0][0]


def update_order(run, quote):
    """The buyer's order comes at the next poll; the seller ships it."""
    synchronize(run)
    order = run.wait(lambda: run.db("SELECT ID FROM Orders WHERE CONTEXT_ID = ? AND IS_INCOMING = 1", quote),
                     "the buyer's order")[0][0]
    run.wait_popup_gone()
    run.key("alt+s", "e")  # Sell > Pending Sales
    run.wait_title("Pending Sales")
    run.shot("order-under-pending-sales")
    run.click(run.main, *FIRST_ROW)
    run.key("Return")
    run.wait_window("Purchase Order # %s - Order Update" % order)
    time.sleep(1)
    run.key("alt+h")
    run.type("UPS")
    run.key("alt+t")
    run.type("1Z999AA10123456784")
    run.shot("order-update")
    run.key("alt+u")
    run.wait(lambda: run.requests("newOrderUpdate"), "the update sent")
    run.wait(lambda: run.window("^Korvant$"), "the update's confirmation")
    run.shot("order-updated")
    run.key("Return")
    run.wait_gone("Order Update")
    stored = run.db("SELECT STATUS_CODE, U_STATUS, U_SHIPPER, U_TRACK_NUM FROM Orders WHERE ID = ?", order)
    if stored != [(5, "Shipped", "UPS", "1Z999AA10123456784")]:
        raise JourneyFailed("the updated order is %r" % (stored,))
    body = run.requests("newOrderUpdate")[0][1]
    if "<order_id>%s</order_id>" % order not in body or "<shipper>UPS</shipper>" not in body:
        raise JourneyFailed("the server got %s" % body)
    return order


def print_order(run, order):
    """Completed Sales, File > Print (Ctrl+P), the purchase order to a PDF file."""
    run.key("alt+s", "o")  # Sell > Completed Sales
    run.wait_title("Completed Sales")
    run.click(run.main, *FIRST_ROW)
    run.key("ctrl+p")
    run.wait_window("^Print PO$")
    run.shot("print-po")
    run.key("alt+p")
    # The order's page first, in a preview: its Print goes on to the print dialog.
    preview = run.wait(lambda: next((w for w in run.windows("^Print PO$") if run.geometry(w)[2] > 400), None),
                       "the preview")
    run.focus(preview)
    time.sleep(2)
    run.shot("preview")
    run.key("alt+p")
    dialog = run.wait_window("^Print$")
    pdf = os.path.join(run.home, "%s.pdf" % order)
    run.click(dialog, *PRINT_OUTPUT_FILE)
    run.key("ctrl+a")
    run.type(pdf)
    run.shot("print-dialog")
    run.click(dialog, *PRINT_BUTTON)

    def printed():
        try:
            with open(pdf, "rb") as f:
                return f.read(5) == b"%PDF-" and os.path.getsize(pdf) > 1000
        except FileNotFoundError:
            return False
    run.wait(printed, "the order's PDF")
    run.wait_gone("^Print PO$")
    run.shot("printed")


def payment_information(run, order):
    """The order's page offers "Get payment information": the buyer's card
    comes, sealed in the database, in clear on the page."""
    link = run.wait(lambda: run.link_at(*GET_PAYMENT_LINK), "the link \"Get payment information\"")
    run.shot("payment-offered")
    run.click(run.main, *link)
    run.wait(lambda: run.requests("getOrder"), "the payment information asked for")
    run.wait(lambda: run.db("SELECT IS_BILLING_FULL FROM Orders WHERE ID = ?", order) == [(1,)],
             "the payment information stored")
    stored = run.db("SELECT CC_NUMBER, CC_V_NUMBER, B_NAME FROM Orders WHERE ID = ?", order)[0]
    if not (stored[0].startswith("kvs2:") and stored[1].startswith("kvs2:")) or not stored[2]:
        raise JourneyFailed("the payment information is stored as %r" % (stored,))
    text = run.wait(lambda: (lambda t: t if CARD in t else None)(page_text(run, hold=6)), "the card on the order's page")
    if SECURITY_CODE not in text or "Nov" not in text:
        raise JourneyFailed("the order's page shows %r" % text[:2000])
    if "Get payment information" in text:
        raise JourneyFailed("the order's page still offers the payment information")
    run.shot("payment-shown")
    run.click(run.main, *FIRST_ROW)  # the keys go to the window again


def nothing_in_clear(run):
    """A backup, then every file of the data and settings folders and the
    backup's database: no card, security code or password in clear."""
    backup = os.path.join(run.home, "with-payment.kvz")
    run.key("alt+f", "b")  # File > Backup Data
    choose_file(run, "Please select file to backup database to", backup)
    run.wait_gone("Please select file to backup database to")
    run.wait(lambda: "LastBackupFile=%s" % backup in run.settings(), "the backup noted in the settings")
    # A bare four-digit code may come by chance in a picture or a date: its
    # written forms are looked for, and the databases are asked.
    secrets = [CARD.encode(), CARD.replace(" ", "").encode()] + [
        (form % SECURITY_CODE).encode() for form in (">%s<", "%s</", "=%s", "\"%s\"", "'%s'")]
    # Where no Secret Service answers the password stays in the settings file.
    keyring = bool(os.environ.get("KORVANT_IN_KEYRING_SESSION"))
    if keyring:
        secrets.append(PASSWORD.encode())
    elif not run.log_has("No Secret Service answers"):
        raise JourneyFailed("no keyring answered and the log does not say so")
    files = {}
    for top in (run.data, run.config):
        for folder, _, names in os.walk(top):
            for name in names:
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    files[path] = f.read()
    with zipfile.ZipFile(backup) as archive:
        for name in archive.namelist():
            files["%s:%s" % (backup, name)] = archive.read(name)
    copy = os.path.join(run.home, "backup-kvc.mdb")
    with open(copy, "wb") as f:
        f.write(files.get("%s:kvc.mdb" % backup, b""))
    for path in (os.path.join(run.data, "kvc.mdb"), copy):
        con = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=10)
        try:
            rows = con.execute("SELECT ID FROM Orders WHERE CC_V_NUMBER = ? OR CC_NUMBER LIKE '%1881%'",
                               (SECURITY_CODE,)).fetchall()
        finally:
            con.close()
        if rows:
            raise JourneyFailed("%s holds the card of %r in clear" % (path, rows))
    found = ["%s in %s" % (secret.decode(), path) for path, data in files.items() for secret in secrets
             if secret in data]
    if found:
        raise JourneyFailed("in clear: %s" % "; ".join(found))
    if keyring and "Password=" in run.settings().replace("Password=\n", ""):
        raise JourneyFailed("the settings hold a password: %s" % run.settings())
    run.shot("backed-up")


def publish_hot_deal(run):
    """New on My Hot Deals: the editor, then the payment page."""
    run.key("alt+v", "n")  # View > Navigator
    time.sleep(1)
    # The Details bar (half the window) folded down: the navigator's lower nodes in view.
    run.drag_edge(run.main, (635, 370), (635, 717))
    time.sleep(1)
    run.click(run.main, *HOT_DEALS_EXPAND)
    time.sleep(0.5)
    run.click(run.main, *MY_HOT_DEALS)
    run.wait_title("My Hot Deals")
    run.shot("my-hot-deals")
    run.key("ctrl+n")
    editor = run.wait_window("^New Hot Deal$")
    time.sleep(1)
    for mnemonic, text in (("alt+p", "Alternator, tested"), ("alt+u", "60"), ("alt+q", "2")):
        run.key(mnemonic)
        run.type(text)
    run.click(editor, *DEAL_PICTURE)
    run.type(os.path.join(run.home, "hood.png"))
    run.shot("hot-deal-filled")
    run.click(editor, *DEAL_SUBMIT)
    run.wait(lambda: run.requests("newDeal"), "the deal sent")
    payment = run.wait_window("^Hot Deal Payment$")
    time.sleep(3)  # the page loads
    run.shot("payment-page")
    run.click(payment, *PAY_NOW)
    run.wait(lambda: run.window("^Korvant$"), "\"Your Hot Deal has been sent successfully\"")
    run.shot("hot-deal-paid")
    run.key("Return")
    run.wait_gone("New Hot Deal")
    deal = run.wait(lambda: run.db("SELECT ID, TITLE, PRICE FROM HotDeals WHERE TITLE = 'Alternator, tested'"),
                    "the deal stored")
    if [d[:2] for d in deal] != [("HD-7001", "Alternator, tested")]:
        raise JourneyFailed("the stored deals are %r" % (deal,))
    body = run.requests("newDeal")[0][1]
    if "Alternator, tested" not in body:
        raise JourneyFailed("the server got %s" % body[:2000])
    if run.requests("removeDeal"):
        raise JourneyFailed("the paid deal was withdrawn")
    time.sleep(1)
    run.shot("deal-under-my-hot-deals")


def unpaid_hot_deal(run):
    """Another deal whose payment page is closed unpaid: it is withdrawn from
    the marketplace and the member reads that it went for want of payment."""
    sent = len(run.requests("newDeal"))
    removed = len(run.requests("removeDeal"))
    shown = len(run.boxes("Korvant"))
    run.focus_main()
    run.key("ctrl+n")
    editor = run.wait_window("^New Hot Deal$")
    time.sleep(1)
    run.key("alt+p")
    run.type("Starter, rebuilt")
    run.click(editor, *DEAL_SUBMIT)
    run.wait(lambda: len(run.requests("newDeal")) > sent, "the deal sent")
    run.wait_window("^Hot Deal Payment$")
    time.sleep(3)  # the page loads
    run.key("Escape")
    run.wait(lambda: len(run.requests("removeDeal")) > removed, "the unpaid deal withdrawn")
    run.told("Korvant", shown, "The hot deal was not paid, so it was withdrawn from the marketplace.")
    run.wait_gone("New Hot Deal")
    if run.db_value("SELECT COUNT(*) FROM HotDeals WHERE TITLE = 'Starter, rebuilt'"):
        raise JourneyFailed("the unpaid deal stayed in My Hot Deals")


def seller_day(run):
    started(run)
    parts_mode(run)
    import_inventory(run)
    set_specialty(run)
    auto_reply_on(run)
    leads_answered(run)
    quote = quote_by_hand(run)
    order = update_order(run, quote)
    print_order(run, order)
    payment_information(run, order)
    nothing_in_clear(run)
    publish_hot_deal(run)
    unpaid_hot_deal(run)
