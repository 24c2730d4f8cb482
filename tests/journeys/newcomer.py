"""A newcomer's first hour against the bundled marketplace, as docs/TOUR.md
leads it: the first start with the navigator and a part and a car lead to
answer, both answered, the buyer's order with the quote's money and its
total, the order updated with that total, a member found by Member Lookup
added to the address book, and a restart that keeps the counters."""

import os
import time

from harness import JourneyFailed
from steps import FIRST_ROW, cars_mode, first_poll, log_lines, lookup, parts_mode

# Points of the car quote sheet on the screen, as it first opens.
CAR_PRICE = (811, 243)
CAR_MILEAGE = (811, 269)
CAR_CONDITION = (528, 322)
CAR_SUBMIT = (809, 726)


def open_leads(run, table):
    return [r[0] for r in run.db("SELECT ID FROM %s WHERE IS_INCOMING = 1 AND STATUS_CODE IN (0, 1) "
                                 "ORDER BY ID" % table)]


def open_first_row(run):
    """The list's first row opened with Return, once its page is in the
    Details bar: the page may hold the focus for a moment while it loads."""
    run.click(run.main, *FIRST_ROW)
    run.wait(lambda: log_lines(run, "Details bar")[-1:] not in ([], ["none"]), "the row's page")
    time.sleep(1)
    run.click(run.main, *FIRST_ROW)
    run.key("Return")


def first_start(run):
    run.start_server("--state", os.path.join(run.home, "server.state"))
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
    quote = run.wait(lambda: run.db("SELECT MAKE, MODEL, ASKING_PRICE FROM Quotes_Cars WHERE QUERY_ID = 'CQ-2002' "
                                    "AND IS_INCOMING = 0"), "the car quote stored")
    if quote[0][:2] != ("Ford", "Focus"):
        raise JourneyFailed("the stored car quote is %r" % (quote,))
    body = run.requests("newCarQuote")[0][1]
    if "CQ-2002" not in body or "4200" not in body:
        raise JourneyFailed("the server got %s" % body[:2000])
    run.shot("car-lead-answered")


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


def add_to_address_book(run):
    dialog = lookup(run, "10000318")
    run.shot("member-found")
    run.key("alt+a")  # Add to Address Book
    run.wait(lambda: run.window("^Information$"), "\"User added to Address Book\"")
    run.key("Return")
    run.wait_gone("^Information$", then=dialog)
    run.wait(lambda: run.db("SELECT PASSPORT_ID FROM ABookUsers") == [("10000318",)], "the member in the book")
    run.key("alt+c")
    run.wait_gone("Member Lookup")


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


def newcomer(run):
    first_start(run)
    quote = answer_part_lead(run)
    answer_car_lead(run)
    order = order_with_totals(run, quote)
    update_order(run, order)
    add_to_address_book(run)
    restart(run)
