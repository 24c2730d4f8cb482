/*
 * Shows stored purchase orders as a flat list, naming the other party in column 2 by folder, and
 * runs the order commands on the selection. The constructor binds `m_set` as the record set and
 * declares the database fields that the cursor reads. `CellText` turns those fields into display
 * text through the `Col` indexes. New, Read and Completed marks all go through `RunMark`, which
 * calls `SetStatus` or `SetUserNew`, drops the cursor cache and then refills the list.
 * `GetOrderXml`, `FetchPaymentInfo` and `GetMessageAddress` look the order up again by its id, so
 * a list refilled meanwhile does not redirect them.
 */
#include "XOrderListCtrl.h"

#include "app/ThreadWait.h"
#include "dialogs/ProgressDlg.h"

#include "DetailsView.h"
#include "IListHost.h"
#include "XMessageListCtrl.h"
#include "XQueryListCtrl.h"

#include "app/AppCore.h"
#include "app/PaymentVault.h"
#include "app/Utils.h"
#include "db/KVDatabase.h"
#include "db/RecordActions.h"
#include "dialogs/NodeIds.h"
#include "net/AnswerId.h"
#include "net/XRequest.h"

namespace {

// Each value is a position in the field list given to the base constructor, in the same order:
// ColId is 0 for "ID" and ColUpdated is 15 for "IS_UPDATED". A field added there needs its enum
// value at the same position, or every later `Cursor()` read shifts to the wrong field.
enum Col { ColId, ColDate, ColMessages, ColBuyer, ColSeller, ColTotal, ColName, ColQty, ColPrice, ColShipping,
           ColCore, ColStatus, ColCode, ColIncoming, ColUserNew, ColUpdated };

// The same sheet renders the detail pane in `ShowDetails` and the HTML from `GetOrderHtml`.
const QString OrderSheet = QStringLiteral("order.xsl");

// An order's amounts are what was agreed: a shipping of 0 is free, not "Any".
QString Money(double value)
{
    // Always two decimals, and zero is formatted like any other amount: 12.5 goes to
    // `FormatMoney(12.5, 2)`, and 0 goes through the same call rather than becoming a word.
    return Utils::FormatMoney(value, 2);
}

} // namespace

// The field list fixes what the cursor fetches per row. The display columns set below are a
// separate list that reads from it.
XOrderListCtrl::XOrderListCtrl(IListHost *host, QWidget *parent)
    : XBaseListCtrl("Orders",
                    {"ID", "POST_DATE", "MESS_TOTAL_COUNT", "C_NAME", "RCP_NAME", "TOTAL_PRICE", "P_NAME", "QUANTITY",
                     "PRICE", "SHIPPING", "CORE_DEPOSIT", "STATUS", "STATUS_CODE", "IS_INCOMING", "IS_U_NEW",
                     "IS_UPDATED"},
                    host, parent)
{
    // `m_set` is a member, so the record set handed to the base lives exactly as long as the
    // control.
    SetRecordSet(&m_set);
    // Eleven display columns. Their order is the `column` argument of `CellText` (0 Date … 10 P.O.
    // #). Column 2's header and sort field are replaced by `SetFolder`.
    SetColumns({{QStringLiteral("Date"), 95, Qt::AlignLeft, QStringLiteral("POST_DATE")},
                {QStringLiteral("MSG"), 40, Qt::AlignLeft, QStringLiteral("MESS_TOTAL_COUNT")},
                {QStringLiteral("Buyer"), 100, Qt::AlignLeft, QStringLiteral("C_NAME")},
                {QStringLiteral("Total"), 75, Qt::AlignLeft, QStringLiteral("TOTAL_PRICE")},
                {QStringLiteral("Part Name"), 150, Qt::AlignLeft, QStringLiteral("P_NAME")},
                {QStringLiteral("Qty"), 40, Qt::AlignLeft, QStringLiteral("QUANTITY")},
                {QStringLiteral("Price"), 75, Qt::AlignLeft, QStringLiteral("PRICE")},
                {QStringLiteral("Shipping"), 75, Qt::AlignLeft, QStringLiteral("SHIPPING")},
                {QStringLiteral("Core Deposit"), 75, Qt::AlignLeft, QStringLiteral("CORE_DEPOSIT")},
                {QStringLiteral("Status"), 80, Qt::AlignLeft, QStringLiteral("STATUS")},
                {QStringLiteral("P.O. #"), 90, Qt::AlignLeft, QStringLiteral("ID")}},
               QStringLiteral("OrdersList"));
    // The list starts sorted on display column 0, the date.
    SetSort(0, false);
}

bool XOrderListCtrl::BuyerSide() const
{
    // Only these two folders count as the buyer's side. Every other folder, including the sales
    // folders, shows the buyer in column 2.
    return GetFolder() == NodePurchaseOrders || GetFolder() == NodeConfirmedOrders;
}

void XOrderListCtrl::SetFolder(int nodeId)
{
    // The base runs first so that `GetFolder()` already returns the new node when `BuyerSide()`
    // reads it below.
    XBaseListCtrl::SetFolder(nodeId);
    // The header and the sort field of column 2 are switched together, so sorting always follows
    // the name that is shown.
    SetHeaderText(2, BuyerSide() ? QStringLiteral("Seller") : QStringLiteral("Buyer"));
    SetSortField(2, BuyerSide() ? QStringLiteral("RCP_NAME") : QStringLiteral("C_NAME"));
}

QString XOrderListCtrl::CellText(int row, int column) const
{
    // `column` is the display column, not a `Col` value. Each case maps it to the field it shows.
    RecordCursor &c = Cursor();
    switch (column) {
    case 0: {
        // An unparsable or empty date leaves the cell blank instead of showing an invalid time.
        const QDateTime when = SqlValue::ParseDateTime(c.Text(row, ColDate));
        return when.isValid() ? when.toString(QStringLiteral("MM-dd HH:mm")) : QString();
    }
    case 1: return QString::number(c.Int(row, ColMessages));
    // Follows the same folder rule as the header set in `SetFolder`: RCP_NAME on the buyer's
    // folders, C_NAME elsewhere.
    case 2: return c.Text(row, BuyerSide() ? ColSeller : ColBuyer);
    case 3: return Money(c.Double(row, ColTotal));
    case 4: return c.Text(row, ColName);
    case 5: return QString::number(c.Int(row, ColQty));
    case 6: return Money(c.Double(row, ColPrice));
    case 7: return Money(c.Double(row, ColShipping));
    case 8: return Money(c.Double(row, ColCore));
    case 9: return c.Text(row, ColStatus);
    case 10: return c.Text(row, ColId);
    default: return {};
    }
}

bool XOrderListCtrl::IsRowBold(int row) const
{
    // Bold when the order's status code is 0 (set as "New" by `MarkByNode`) or when the member's
    // own new flag IS_U_NEW is set.
    return Cursor().Int(row, ColCode) == 0 || Cursor().Int(row, ColUserNew) != 0;
}

bool XOrderListCtrl::CanDo(int operation) const
{
    const int row = CurrentRow();
    // With no current row or a deleted record, every operation is refused.
    if (row < 0 || Cursor().Read(row).deleted)
        return false;
    const qint64 status = Cursor().Int(row, ColCode);
    switch (operation) {
    case OpDelete:
    case OpCompleted:
    case OpContact:
    case OpPrint:  // the order's purchase order or receipt
        return true;
    // Mark New is offered only if the order is not already at status 0 and IS_U_NEW is still
    // clear. Mark Read is offered at any status other than 1.
    case OpMarkNew: return status != 0 && Cursor().Int(row, ColUserNew) == 0;
    case OpMarkRead: return status != 1;
    default: return false;
    }
}

int XOrderListCtrl::GetSelectedStatus() const
{
    const int row = CurrentRow();
    // -1 stands for "no usable selection", which keeps it apart from every real status code.
    return row < 0 || Cursor().Read(row).deleted ? -1 : int(Cursor().Int(row, ColCode));
}

QString XOrderListCtrl::GetSelectedProperty(const QString &name) const
{
    const int row = CurrentRow();
    // Any other property name, or no selection, gives an empty string, so callers comparing with
    // "1" see false.
    if (row < 0 || name != QLatin1String("is_incoming"))
        return {};
    return Cursor().Int(row, ColIncoming) ? QStringLiteral("1") : QStringLiteral("0");
}

bool XOrderListCtrl::SetStatus(int code, const QString &text)
{
    // Acts on every selected key, not only on the current row.
    const QStringList keys = SelectedKeys();
    if (keys.isEmpty())
        return false;
    RecordActions::UpdateStatusByIds("Orders", keys, code, text);
    // The cache is dropped so the next cell read sees the new status. The refill is left to
    // `RunMark`.
    Cursor().DropCache();
    return true;
}

bool XOrderListCtrl::SetUserNew(bool on)
{
    const QStringList keys = SelectedKeys();
    if (keys.isEmpty())
        return false;
    RecordActions::UpdateColumnByIds("Orders", keys, "IS_U_NEW", on ? 1 : 0);
    Cursor().DropCache();
    return true;
}

bool XOrderListCtrl::MarkByNode(bool asNew)
{
    // Pending Sales changes the order status itself (0 "New", 1 "Read"). Confirmed Orders changes
    // only IS_U_NEW. Any other folder changes nothing and returns false, so `RunMark` skips the
    // refill.
    if (GetFolder() == NodePendingSales)
        return asNew ? SetStatus(0, QStringLiteral("New")) : SetStatus(1, QStringLiteral("Read"));
    if (GetFolder() == NodeConfirmedOrders)
        return SetUserNew(asNew);
    return false;
}

void XOrderListCtrl::RunMark(const std::function<bool()> &mark)
{
    // The refill runs only when the mark reports a change. A database exception is reported and
    // the list is left as it was.
    try {
        if (mark())
            AfterRecordsChanged();
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not change the status"), e);
    }
}

void XOrderListCtrl::MarkNew()
{
    RunMark([this] { return MarkByNode(true); });
}

void XOrderListCtrl::MarkRead()
{
    RunMark([this] { return MarkByNode(false); });
}

void XOrderListCtrl::MarkCompleted()
{
    // Completed is status 5 in every folder, unlike New and Read, which depend on the node.
    RunMark([this] { return SetStatus(5, QStringLiteral("Completed")); });
}

bool XOrderListCtrl::ToggleMark()
{
    // Two independent toggles whose results are combined. A completed order with updates flips
    // IS_U_NEW. An order at status 0 or 1 flips through `MarkByNode`. For example, status 1 on
    // Pending Sales with Mark New allowed calls `SetStatus(0, "New")` and returns true.
    const int row = CurrentRow();
    if (row < 0 || Cursor().Read(row).deleted)
        return false;
    const qint64 status = Cursor().Int(row, ColCode);
    bool changed = false;
    // A completed order's updates are new or seen for the member.
    if (status == 5 && Cursor().Int(row, ColUpdated) != 0) {
        // At status 5, `CanDo(OpMarkRead)` holds because 5 is not 1, so a set flag is always
        // cleared. Setting the flag needs `CanDo(OpMarkNew)`, which requires the flag to be clear.
        if (Cursor().Int(row, ColUserNew) != 0 && CanDo(OpMarkRead))
            changed = SetUserNew(false);
        else if (CanDo(OpMarkNew))
            changed = SetUserNew(true);
    }
    if (status == 1 && CanDo(OpMarkNew))
        changed = MarkByNode(true) || changed;
    else if (status == 0 && CanDo(OpMarkRead))
        changed = MarkByNode(false) || changed;
    return changed;
}

// The counters refresh whether or not the toggle changed anything. Without a host nothing happens.
void XOrderListCtrl::AfterToggle(bool)
{
    // The node's counter whatever happened.
    if (Host())
        Host()->RefreshCounters(ListType(), GetFolder());
}

QByteArray XOrderListCtrl::GetOrderXml(int mode) const
{
    const int row = CurrentRow();
    // Positions `m_set` on the current row's record by its key. If the record is gone, empty XML
    // is returned and nothing renders.
    if (row < 0 || !m_set.SelectById(GetRowKey(row)))
        return {};
    // Out-of-range modes are clamped rather than refused: mode 7 becomes 2, "details-print-rcp",
    // and mode -1 becomes 0. `BuildDetailXml` gets the same clamped value.
    static const char *roots[] = {"order-details", "details-print", "details-print-rcp"};
    XmlDoc doc = XmlDoc::Create(QLatin1String(roots[qBound(0, mode, 2)]));
    m_set.BuildDetailXml(doc.Root(), qBound(0, mode, 2));
    return doc.ToXml();
}

QString XOrderListCtrl::GetOrderHtml(int mode) const
{
    const QByteArray xml = GetOrderXml(mode);
    // With no XML, an empty string is returned and the sheet is never applied.
    return xml.isEmpty() ? QString() : DetailsView::Render(xml, OrderSheet);
}

void XOrderListCtrl::ShowDetails(int)
{
    // The row argument is ignored. `GetOrderXml(0)` reads the current row instead.
    if (DetailsBrowser())
        DetailsView::Show(DetailsBrowser(), GetOrderXml(0), OrderSheet);
}

void XOrderListCtrl::OpenSelected()
{
    // Only incoming orders open. An outgoing order, or a control with no host, does nothing.
    if (GetSelectedProperty(QStringLiteral("is_incoming")) == QLatin1String("1") && Host())
        Host()->UpdateSelectedOrder();
}

// The order of steps is: hold the id, claim a foreground run, check that the vault can seal, send
// "getOrder", check the answer, then store the billing under the same id. Each failure shows its
// own message and returns false, except a cancelled wait, which stays silent.
bool XOrderListCtrl::FetchPaymentInfo(bool refresh)
{
    const int row = CurrentRow();
    if (row < 0)
        return false;
    // Held by id: the rows may be refilled while the server answers.
    const QString id = GetRowKey(row);
    // If the run cannot start, nothing is sent and false is returned without a message.
    const ForegroundRun run(QStringLiteral("getOrder"));
    if (id.isEmpty() || !run)
        return false;
    // The keyring's wait and the server's share one bound.
    const CommandBound bound;
    // The server may give the block once: it is fetched only when it can be kept.
    try {
        // The check comes before the request, so a block the server may hand out once is never
        // fetched when it could not be sealed.
        PaymentVault::CheckCanSeal();
    } catch (const PaymentVault::VaultError &e) {
        theApp().ShowMessageBox(QString::fromUtf8(e.what()), QStringLiteral("Cannot get the payment information"),
                                MsgBox::IconError);
        return false;
    }
    XRequest request(QStringLiteral("getOrder"));
    request.AddParam(QStringLiteral("order_id"), id);
    if (!request.SendWithRelogin() || !request.IsSuccess()) {
        // Exit or a signal cancelled it: nothing more is said.
        if (request.IsCancelled() && ForegroundWaitsCancelled())
            return false;
        // The server's error message is preferred. The status text is used only when that message
        // is empty.
        const QString why = request.GetErrorMessage().isEmpty() ? request.GetStatusText() : request.GetErrorMessage();
        theApp().ShowMessageBox(why, QStringLiteral("Cannot get the payment information"), MsgBox::IconError);
        return false;
    }
    const XmlNode order = request.GetResponseNode(QStringLiteral("order"));
    // The answer's order_id must match the id that was asked for. `Another` picks the "another
    // record" text below, and any other fault picks the "missing payment" text.
    AnswerFault fault = CheckAnswerFor(order, QStringLiteral("order_id"), id, request.GetOperation());
    // The block is fetched once: an answer without it must leave the fetch offered.
    if (fault == AnswerFault::None && order.Select(QStringLiteral("billing_info")).IsNull()) {
        theApp().WriteLog(QStringLiteral("the answer holds no billing_info for \"%1\"; refused").arg(id),
                          request.GetOperation(), 1);
        fault = AnswerFault::Missing;
    }
    if (fault != AnswerFault::None) {
        theApp().ShowMessageBox(fault == AnswerFault::Another ? AnotherRecordText(QStringLiteral("order"))
                                                              : MissingRecordText(QStringLiteral("payment")),
                                QStringLiteral("Cannot get the payment information"), MsgBox::IconError);
        return false;
    }
    // The block may not be given again: kept, or the member is told plainly why not.
    QString lost;
    try {
        // The record is selected again by id rather than by row, since a refill during the request
        // may have moved or removed it.
        if (!m_set.SelectById(id)) {
            lost = QStringLiteral("The order is no longer stored on this computer (it was removed while the server "
                                  "answered).");
        } else {
            // `ReadBillingInfoXml` works on the record in edit mode. If `Update` returns false, a
            // reason is set in `lost` and no exception is raised.
            m_set.Edit();
            m_set.ReadBillingInfoXml(order);
            if (!m_set.Update())
                lost = QStringLiteral("The database did not take the change.");
        }
    } catch (const PaymentVault::VaultError &e) {
        // A vault error's text is read as UTF-8. Any other exception's text is read as local 8-bit
        // and given a prefix.
        lost = QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        lost = QStringLiteral("The database refused it: ") + QString::fromLocal8Bit(e.what());
    }
    // Any reason at all is both written to the log and shown, with the order id as %1 and the
    // reason as %2 of `PaymentNotKeptText`.
    if (!lost.isEmpty()) {
        theApp().WriteLog(QStringLiteral("the payment information of \"%1\" could not be kept: %2").arg(id, lost),
                          request.GetOperation(), 1);
        theApp().ShowMessageBox(QLatin1String(PaymentNotKeptText).arg(id, lost),
                                QStringLiteral("Cannot keep the payment information"), MsgBox::IconError);
        return false;
    }
    // The details are redrawn only if the caller asked and the current row still holds the same
    // order. Otherwise the pane keeps whatever the list now shows.
    if (refresh && DetailsBrowser() && CurrentRow() >= 0 && GetRowKey(CurrentRow()) == id)
        ShowDetails(CurrentRow());
    return true;
}

bool XOrderListCtrl::SetComments(const QString &text)
{
    // Focus comes back to the list only when the base stored the note.
    if (!XBaseListCtrl::SetComments(text))
        return false;
    setFocus();
    return true;
}

// Reads the order's CONTEXT_ID and CONTEXT_TYPE. Only "quote" and "quote_cars" contexts lead to a
// quote, and `ShowQuote` picks the parts or cars lists from the type.
void XOrderListCtrl::GoToOrderQuote()
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    bool located = false;
    try {
        SqlStatement &st = theDatabase().Connection().Prepare(
            QStringLiteral("SELECT CONTEXT_ID, CONTEXT_TYPE FROM Orders WHERE ID = ?"));
        st.Bind(1, GetRowKey(row));
        QString quoteId, type;
        if (st.Step()) {
            quoteId = st.Text(0);
            type = st.Text(1);
        }
        // The statement is reset on both the found and the not-found paths, before any other query
        // can run.
        st.Reset();
        const bool cars = type == QLatin1String("quote_cars");
        if (!quoteId.isEmpty() && (cars || type == QLatin1String("quote")))
            located = XQueryListCtrl::ShowQuote(Host(), quoteId, cars);
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not open the quote"), e);
        return;
    }
    // Shown also when the order has no quote context or an unknown type, since `located` stays
    // false.
    if (!located)
        theApp().ShowMessageBox(QStringLiteral("Quote not found"), QStringLiteral("Korvant"), MsgBox::IconInformation);
}

void XOrderListCtrl::ShowMessages()
{
    const int row = CurrentRow();
    if (row < 0 || !Host())
        return;
    QStringList threads;
    try {
        // Only the first thread is opened. With no threads, nothing happens.
        threads = XMessageListCtrl::ThreadsOf(GetRowKey(row), QStringLiteral("order"));
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not read the messages"), e);
        return;
    }
    if (!threads.isEmpty())
        XMessageListCtrl::ShowThread(Host(), threads.first());
}

// The `kind` argument is not used. The address always comes from the current order.
bool XOrderListCtrl::GetMessageAddress(int, MessageAddress *address) const
{
    const int row = CurrentRow();
    if (row < 0 || Cursor().Read(row).deleted)
        return false;
    const QString id = GetRowKey(row);
    try {
        SqlConnection &c = theDatabase().Connection();
        SqlStatement &st = c.Prepare(QStringLiteral(
            "SELECT IS_INCOMING, C_ID, C_NAME, RCP_ID, RCP_NAME, CONTEXT_ID, CONTEXT_TYPE, P_NAME FROM Orders "
            "WHERE ID = ?"));
        st.Bind(1, id);
        // No stored row means no address. The statement is reset before returning.
        if (!st.Step()) {
            st.Reset();
            return false;
        }
        // The buyer placed it (C_*); the seller received it (RCP_*): write to the other one.
        const bool incoming = st.Int64(0) != 0;
        // Columns 1 and 2 are C_ID and C_NAME, and columns 3 and 4 are RCP_ID and RCP_NAME. An
        // incoming order addresses C_*, an outgoing one RCP_*.
        address->recipientId = st.Text(incoming ? 1 : 3);
        address->recipientName = st.Text(incoming ? 2 : 4);
        const QString quoteId = st.Text(5);
        const QString quoteTable =
            st.Text(6) == QLatin1String("quote_cars") ? QStringLiteral("Quotes_Cars") : QStringLiteral("Quotes");
        const QString partName = st.Text(7);
        st.Reset();
        // The quote is consulted only when the order names no recipient and has a quote id. If the
        // quote row is missing, the recipient stays empty.
        if (address->recipientId.isEmpty() && !quoteId.isEmpty()) {
            SqlStatement &quote =
                c.Prepare(QStringLiteral("SELECT C_ID, C_NAME FROM [%1] WHERE ID = ?").arg(quoteTable));
            quote.Bind(1, quoteId);
            if (quote.Step()) {
                address->recipientId = quote.Text(0);
                address->recipientName = quote.Text(1);
            }
            quote.Reset();
        }
        address->contextId = id;
        address->contextType = QStringLiteral("order");
        // For an id "A1" and part "Pump", the subject is "Purchase Order #A1 - Pump".
        address->subject = QStringLiteral("Purchase Order #%1 - %2").arg(id, partName);
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not read the order"), e);
        return false;
    }
    return true;
}
