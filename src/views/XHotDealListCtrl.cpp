/*
 * Shows the hot deals table as a list. Each row carries an incoming flag, a status code and an
 * owner id, and these decide bold rows, which operations are allowed and how deletion works.
 * Marking New or Read writes the status for every selected key, then drops the cursor cache so
 * rows are read again. Deleting removes incoming deals locally at once. Each own deal is withdrawn
 * from the server one at a time under a shared time bound. Details come from the record set as
 * XML, rendered through an XSL sheet; the deal viewer steps through this list via a local cursor
 * adapter.
 */
#include "XHotDealListCtrl.h"

#include "app/ThreadWait.h"
#include "dialogs/ProgressDlg.h"

#include "DetailsView.h"
#include "IListHost.h"
#include "XMessageListCtrl.h"

#include "app/AppCore.h"
#include "app/Utils.h"
#include "browser/BrowserDlg.h"
#include "db/KVDatabase.h"
#include "db/RecordActions.h"
#include "forms/HotDealPrevDlg.h"
#include "net/XRequest.h"

namespace {

// Indices into the cursor column list given to the base constructor, so the order must match that
// list exactly; display columns are mapped onto these in CellText.
enum Col { ColId, ColDate, ColTitle, ColYear, ColMake, ColModel, ColPrice, ColQty, ColName, ColStatus, ColCode,
           ColIncoming, ColOwner };

// XSL sheet applied to the detail XML by both GetDetailsHtml and ShowDetails.
const QString DetailSheet = QStringLiteral("hotdeal-detail.xsl");

} // namespace

XHotDealListCtrl::XHotDealListCtrl(IListHost *host, QWidget *parent)
    : XBaseListCtrl("HotDeals",
                    {"ID", "POST_DATE", "TITLE", "YEAR", "MAKE", "MODEL", "PRICE", "QUANTITY", "C_NAME", "STATUS",
                     "STATUS_CODE", "IS_INCOMING", "C_ID"},
                    host, parent)
{
    // The cursor columns above follow the Col order, while the display columns below have their
    // own order: Date first, ID last at display column 9.
    SetRecordSet(&m_set);
    SetColumns({{QStringLiteral("Date"), 95, Qt::AlignLeft, QStringLiteral("POST_DATE")},
                {QStringLiteral("Product"), 150, Qt::AlignLeft, QStringLiteral("TITLE")},
                {QStringLiteral("Year"), 50, Qt::AlignLeft, QStringLiteral("YEAR")},
                {QStringLiteral("Make"), 110, Qt::AlignLeft, QStringLiteral("MAKE")},
                {QStringLiteral("Model"), 80, Qt::AlignLeft, QStringLiteral("MODEL")},
                {QStringLiteral("Price"), 80, Qt::AlignLeft, QStringLiteral("PRICE")},
                {QStringLiteral("Qty"), 50, Qt::AlignLeft, QStringLiteral("QUANTITY")},
                {QStringLiteral("Originator"), 100, Qt::AlignLeft, QStringLiteral("C_NAME")},
                {QStringLiteral("Status"), 100, Qt::AlignLeft, QStringLiteral("STATUS")},
                {QStringLiteral("ID"), 80, Qt::AlignLeft, QStringLiteral("ID")}},
               QStringLiteral("HotDealList"));
    // Second argument false: the first display column, the date, sorts descending.
    SetSort(0, false);
}

QString XHotDealListCtrl::CellText(int row, int column) const
{
    RecordCursor &c = Cursor();
    switch (column) {
    case 0: {
        const QDateTime when = SqlValue::ParseDateTime(c.Text(row, ColDate));
        // Shown as month-day and time without the year; a date that does not parse gives an empty
        // cell rather than raw text.
        return when.isValid() ? when.toString(QStringLiteral("MM-dd HH:mm")) : QString();
    }
    case 5: {
        // A price shows as money, as in the other lists; a text that is no amount as it stands.
        const QString text = c.Text(row, ColPrice);
        bool ok = false;
        // For example "$1,250.00" strips to "1250.00" and formats as money, while "Call" fails to
        // parse and is shown unchanged.
        const double value = QString(text).remove(u'$').remove(u',').trimmed().toDouble(&ok);
        return ok ? Utils::FormatMoney(value, 2) : text;
    }
    case 9: return c.Text(row, ColId);
    // Display columns 1 to 8 read cursor column ColDate + column: 1 gives ColTitle, 8 gives
    // ColStatus. Column 5 is caught above for the price format.
    default: return column >= 1 && column <= 8 ? c.Text(row, ColDate + column) : QString();
    }
}

bool XHotDealListCtrl::Incoming(int row) const
{
    return Cursor().Int(row, ColIncoming) != 0;
}

bool XHotDealListCtrl::IsRowBold(int row) const
{
    // Bold marks an incoming deal whose status code is 0, i.e. still New.
    return Incoming(row) && Cursor().Int(row, ColCode) == 0;
}

bool XHotDealListCtrl::CanDo(int operation) const
{
    const int row = CurrentRow();
    // No row, or a row the cursor reports deleted, allows no operation at all.
    if (row < 0 || Cursor().Read(row).deleted)
        return false;
    const bool incoming = Incoming(row);
    const qint64 status = Cursor().Int(row, ColCode);
    switch (operation) {
    case OpDelete: return true;
    // New and Read apply only to other members' deals, and only when the status actually changes;
    // contacting also needs an owner id.
    case OpMarkNew: return incoming && status != 0;
    case OpMarkRead: return incoming && status != 1;
    case OpContact: return incoming && !Cursor().Text(row, ColOwner).isEmpty();
    default: return false;
    }
}

int XHotDealListCtrl::GetSelectedStatus() const
{
    const int row = CurrentRow();
    // -1 when nothing live is selected; otherwise the row's status code.
    return row < 0 || Cursor().Read(row).deleted ? -1 : int(Cursor().Int(row, ColCode));
}

void XHotDealListCtrl::SetStatus(int code, const QString &text)
{
    const QStringList keys = SelectedKeys();
    if (keys.isEmpty())
        return;
    try {
        // Applies to all selected keys, not just the current row. On failure the error is reported
        // and the cache is kept as it was.
        RecordActions::UpdateStatusByIds("HotDeals", keys, code, text);
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not change the status"), e);
        return;
    }
    Cursor().DropCache();
    AfterRecordsChanged();
}

bool XHotDealListCtrl::ToggleMark()
{
    QStringList keys = SelectedKeys();
    if (keys.isEmpty())
        return false;
    int code = -1;
    // The current row decides the direction for the whole selection: a row not yet New becomes New
    // (0), otherwise one not yet Read becomes Read (1).
    if (CanDo(OpMarkNew))
        code = 0;
    else if (CanDo(OpMarkRead))
        code = 1;
    if (code < 0)
        return false;
    RecordActions::UpdateStatusByIds("HotDeals", keys, code, code == 0 ? QStringLiteral("New") : QStringLiteral("Read"));
    Cursor().DropCache();
    return true;
}

bool XHotDealListCtrl::DeleteRecords(const QStringList &keys)
{
    // One removal at a time; what it removes is fixed by id by its caller,
    // and each deal is read by id, as the rows may be refilled meanwhile.
    const ForegroundRun run(QStringLiteral("removeDeal"));
    if (!run)
        return false;
    struct Deal
    {
        QString id;
        bool incoming;
    };
    QList<Deal> deals;
    try {
        for (const QString &id : keys) {
            const QVariant incoming = theDatabase().Connection().Scalar(
                QStringLiteral("SELECT IS_INCOMING FROM HotDeals WHERE ID = ?"), {id});
            // Ids with no row in the table are dropped silently, so keys that no longer exist
            // never reach the server or the delete.
            if (incoming.isValid() && !incoming.isNull())
                deals.append({id, incoming.toInt() != 0});
        }
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not read the hot deals"), e);
        return false;
    }
    if (deals.isEmpty())
        return false;
    // One bound covers all the withdrawals below, so a long run of own deals stops once it
    // expires.
    const CommandBound bound;
    QStringList gone;
    // Of the own deals the server did not answer for: those it may have
    // removed (the request went out whole), and those it did not get.
    QStringList mayBeGone, kept;
    QString why;
    // Rows whose state changed, and rows that went.
    bool changed = false;
    bool removed = false;
    for (qsizetype i = 0; i < deals.size(); ++i) {
        const Deal &deal = deals.at(i);
        // Incoming deals are only collected here and deleted locally after the loop.
        if (deal.incoming) {
            gone << deal.id;
            continue;
        }
        // The own deal's row changes state whatever the answer.
        changed = true;
        const XHotDealSet::Withdrawal w = XHotDealSet::Withdraw(deal.id);
        if (w.outcome == XHotDealSet::Withdrawal::Removed) {
            removed = true;
            continue;
        }
        // Ended stops the loop without a message for this deal or for those after it.
        if (w.outcome == XHotDealSet::Withdrawal::Ended)
            break;
        if (w.outcome == XHotDealSet::Withdrawal::Refused) {
            // The server answered: its words say why this one stays.
            theApp().ShowMessageBox(w.why, QStringLiteral("Cannot remove the hot deal"), MsgBox::IconError);
            continue;
        }
        // Only the last failure's reason is kept, and it becomes the body of the summary message.
        why = w.why;
        (w.mayHaveReached ? mayBeGone : kept) << deal.id;
        // Cancelled, or the command's time is up: the rest are not asked for.
        if (w.cancelled || bound.HasExpired()) {
            // Every later deal goes to kept, incoming ones included, so they are neither withdrawn
            // nor deleted this time.
            for (qsizetype rest = i + 1; rest < deals.size(); ++rest)
                kept << deals.at(rest).id;
            break;
        }
    }
    // The program may be ending: then nothing more is said.
    if (!why.isEmpty() && !ForegroundWaitsCancelled()) {
        // Example: mayBeGone {"12"} and kept {"15", "16"} append the single-deal note for 12 and
        // "The hot deals 15, 16 were not removed.".
        const auto ids = [](const QStringList &list) { return list.join(QStringLiteral(", ")); };
        if (mayBeGone.size() == 1)
            why += QStringLiteral("\n\nThe server may have removed the hot deal %1 before the connection ended. It "
                                  "stays in the list as \"Not withdrawn\": delete it again to be sure.")
                       .arg(mayBeGone.first());
        else if (mayBeGone.size() > 1)
            why += QStringLiteral("\n\nThe server may have removed the hot deals %1 before the connection ended. "
                                  "They stay in the list as \"Not withdrawn\": delete them again to be sure.")
                       .arg(ids(mayBeGone));
        if (kept.size() == 1)
            why += QStringLiteral("\n\nThe hot deal %1 was not removed.").arg(kept.first());
        else if (kept.size() > 1)
            why += QStringLiteral("\n\nThe hot deals %1 were not removed.").arg(ids(kept));
        theApp().ShowMessageBox(why, QStringLiteral("Cannot remove the hot deal"), MsgBox::IconError);
    }
    if (!gone.isEmpty()) {
        try {
            RecordActions::DeleteByIds("HotDeals", gone);
            // A successful local delete counts as both a change and a removal.
            changed = removed = true;
        } catch (const std::exception &e) {
            ReportDbError(QStringLiteral("Can not delete the records"), e);
        }
    }
    // An own deal that was attempted sets changed even when refused. The list then refreshes but
    // false is returned unless something was removed.
    if (!changed)
        return false;
    Cursor().DropCache();
    AfterRecordsChanged();
    return removed;
}

QByteArray XHotDealListCtrl::GetDetailsXml() const
{
    const int row = CurrentRow();
    // The mutable record set is positioned on the current row's key; an unknown key yields empty
    // XML.
    if (row < 0 || !m_set.SelectById(GetRowKey(row)))
        return {};
    XmlDoc doc = XmlDoc::Create(QStringLiteral("details"));
    m_set.BuildDetailXml(doc.Root());
    return doc.ToXml();
}

QString XHotDealListCtrl::GetDetailsHtml() const
{
    const QByteArray xml = GetDetailsXml();
    return xml.isEmpty() ? QString() : DetailsView::Render(xml, DetailSheet);
}

void XHotDealListCtrl::ShowDetails(int)
{
    // The row argument is ignored; details are always those of the current row.
    if (DetailsBrowser())
        DetailsView::Show(DetailsBrowser(), GetDetailsXml(), DetailSheet);
}

void XHotDealListCtrl::ShowDealDetail()
{
    if (CurrentRow() < 0)
        return;
    // Marked read before the preview opens, so the list and preview agree on the status.
    if (CanDo(OpMarkRead))
        MarkRead();
    if (Host())
        Host()->ShowHotDealPreview();
}

void XHotDealListCtrl::GoToItem(int row)
{
    // Selection first, because CanDo and MarkRead act on the current row and selected keys.
    SelectItem(row, true);
    if (CanDo(OpMarkRead))
        MarkRead();
}

void XHotDealListCtrl::ShowOwnerProfile()
{
    const int row = CurrentRow();
    if (row < 0 || Cursor().Read(row).deleted)
        return;
    BrowserDlg::ShowExtendedProfile(this, Cursor().Text(row, ColOwner), Cursor().Text(row, ColName));
}

void XHotDealListCtrl::ShowMessages()
{
    const int row = CurrentRow();
    if (row < 0 || !Host())
        return;
    QStringList threads;
    try {
        // Looks up threads whose context is this deal, by its row key and the type "deal"; only
        // the first one returned is shown.
        threads = XMessageListCtrl::ThreadsOf(GetRowKey(row), QStringLiteral("deal"));
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not read the messages"), e);
        return;
    }
    if (!threads.isEmpty())
        XMessageListCtrl::ShowThread(Host(), threads.first());
}

bool XHotDealListCtrl::LocateById(const QString &id, bool show)
{
    // The current row's details show with show set even when the id was not found.
    const bool found = LocateByKey(id, true, true);
    if (show && CurrentRow() >= 0)
        ShowDetails(CurrentRow());
    return found;
}

bool XHotDealListCtrl::GetMessageAddress(int kind, MessageAddress *address) const
{
    const int row = CurrentRow();
    if (row < 0 || Cursor().Read(row).deleted)
        return false;
    const QString id = Cursor().Text(row, ColId);
    const QString reference = QStringLiteral("Hot Deal #%1").arg(id);
    const QString title = Cursor().Text(row, ColTitle);
    address->contextId = id;
    address->contextType = QStringLiteral("deal");
    address->recipientId = Cursor().Text(row, ColOwner);
    address->recipientName = Cursor().Text(row, ColName);
    // Kind 2 asks a question and kind 3 offers to buy. For id 42 titled "Brake pads", kind 2 gives
    // "Hot Deal #42 (Question) - Brake pads".
    if (kind == 2)
        address->subject = QStringLiteral("%1 (Question) - %2").arg(reference, title);
    else if (kind == 3)
        address->subject = QStringLiteral("%1 (Buy) - %2").arg(reference, title);
    else
        address->subject = QStringLiteral("%1 - %2").arg(reference, title);
    return true;
}

void XHotDealListCtrl::OpenDealViewer()
{
    if (CurrentRow() < 0)
        return;
    // The viewer steps through this list; its selection follows.
    class Cursor : public IHotDealCursor
    {
    public:
        // This local class hides the member function Cursor() inside this method; its members
        // reach the list only through m_list.
        explicit Cursor(XHotDealListCtrl &list) : m_list(list) {}
        int Count() const override { return m_list.RowCount(); }
        int Current() const override { return m_list.GetSelectedItem(); }
        // Stepping goes through GoToItem, so each incoming New deal the viewer reaches is marked
        // read.
        void Select(int row) override { m_list.GoToItem(row); }
        // An empty string when nothing is selected.
        QString CurrentId() const override { return m_list.SelectedKeys().value(0); }
        void ComposeMessage(int kind) override
        {
            if (IListHost *host = m_list.Host())
                host->ComposeMessage(kind);
        }

    private:
        XHotDealListCtrl &m_list;
    } cursor(*this);
    // The adapter lives on the stack, and DoModal blocks until the dialog closes, so the reference
    // the dialog holds stays valid.
    HotDealPrevDlg dlg(cursor, window());
    dlg.DoModal();
}
