/*
 * Shows the Messages table as a sortable list over a record cursor, drawing each cell from a
 * cursor column picked by the Col positions. A large table is read on the database's reader:
 * m_rowsPending records that rows are awaited, and m_shownFilter records which filter the shown
 * rows belong to, while EnsureRows reads at once when rows are still awaited outside a refill.
 * Status marks and deletes cover all selected keys in one transaction and refresh each thread's
 * context counters, then the host's message counter is updated. The Open methods find the record
 * behind the selected thread's context and select the navigator node and list that show it.
 */
#include "XMessageListCtrl.h"

#include "DetailsView.h"
#include "IListHost.h"
#include "ListImages.h"
#include "ListRegistry.h"
#include "QueryListRules.h"
#include "XQueryListCtrl.h"
#include "XTreeListCtrl.h"

#include "app/AppCore.h"
#include "app/XSLTransformer.h"
#include "db/KVDatabase.h"
#include "dialogs/NodeIds.h"

#include <QHelpEvent>
#include <QThread>
#include <QToolTip>

namespace {

// Positions of the cursor columns, in the order of the column names the constructor passes to
// XBaseListCtrl; the two lists must change together or every cell reads the wrong column.
enum Col { ColId, ColOwner, ColMarket, ColMarketName, ColSubject, ColPosted, ColLatest, ColSent, ColReceived,
           ColStatus, ColCode, ColContextId, ColContextType, ColOwnerId };

// Month, day and time of a stored date; a posting on the 5th of March at 14:07 shows as 03-05
// 14:07, and a text that does not parse gives an empty cell.
QString ShortDate(const QString &text)
{
    const QDateTime when = SqlValue::ParseDateTime(text);
    return when.isValid() ? when.toString(QStringLiteral("MM-dd HH:mm")) : QString();
}

bool IsPersonal(const QString &market)
{
    // Case-insensitive, so "personal" matches as well as "PERSONAL".
    return market.compare(QLatin1String("PERSONAL"), Qt::CaseInsensitive) == 0;
}

} // namespace

XMessageListCtrl::XMessageListCtrl(IListHost *host, QWidget *parent)
    : XBaseListCtrl("Messages",
                    {"ID", "OWNER_NAME", "MARKET_ID", "MARKET_NAME", "MESSAGE_SUBJ", "POST_DATE", "LATEST_POST_DATE",
                     "OUTCOMING_COUNT", "INCOMING_COUNT", "STATUS", "STATUS_CODE", "CONTEXT_ID", "CONTEXT_TYPE",
                     "OWNER_ID"},
                    host, parent)
{
    SetRecordSet(&m_set);
    // Eight visible columns, each naming the cursor column it sorts by; their indexes are the
    // numbers CellText, CellImage and the tooltip switch on, and column 1 (MP) is the icon column.
    SetColumns({{QStringLiteral("Name"), 100, Qt::AlignLeft, QStringLiteral("OWNER_NAME")},
                {QStringLiteral("MP"), 35, Qt::AlignLeft, QStringLiteral("MARKET_NAME")},
                {QStringLiteral("Subject"), 300, Qt::AlignLeft, QStringLiteral("MESSAGE_SUBJ")},
                {QStringLiteral("Original Message"), 115, Qt::AlignLeft, QStringLiteral("POST_DATE")},
                {QStringLiteral("Last Message"), 115, Qt::AlignLeft, QStringLiteral("LATEST_POST_DATE")},
                {QStringLiteral("Sent"), 50, Qt::AlignRight, QStringLiteral("OUTCOMING_COUNT")},
                {QStringLiteral("Recv"), 50, Qt::AlignRight, QStringLiteral("INCOMING_COUNT")},
                {QStringLiteral("Status"), 70, Qt::AlignLeft, QStringLiteral("STATUS")}},
               QStringLiteral("MessagesList"));
    // Column 4 (Last Message) is both the tie-break sort and the initial sort column, matching
    // GetDefaultSortColumn.
    SetSecondarySortColumn(4);
    SetSort(4, false);
}

void XMessageListCtrl::Refill()
{
    // Called from another thread, the refill is queued to the list's own thread and this call
    // returns before it runs.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { Refill(); }, Qt::QueuedConnection);
        return;
    }
    // While set, EnsureRows does nothing, so the base refill keeps its rows and selection rather
    // than forcing a synchronous read.
    m_refilling = true;
    XBaseListCtrl::Refill();
    m_refilling = false;
}

void XMessageListCtrl::ReadRows()
{
    // Cleared first so a synchronous read leaves no stale pending flag behind.
    m_rowsPending = false;
    // Dialogs and tables whose last rowid is under ReadAsideRows (50000) are read here; a last
    // rowid of 12000 reads at once, one of 80000 goes to the reader.
    if (IsDialogMode() || Cursor().LastRowId() < ReadAsideRows) {
        XBaseListCtrl::ReadRows();
        // Recorded so the next read aside can tell whether the shown rows still belong to the
        // cursor's filter.
        m_shownFilter = Cursor().Filter();
        return;
    }
    // A million threads take a few hundred milliseconds to count: the
    // reader counts them and places the kept row, the window shows them
    // after. Where that row stands now says which side of it is the shorter
    // to count (not knowing it, the reader counted a side in the total's pass).
    const QString key = KeptFocusKey();
    int keptRow = -1, keptOf = 0;
    // A changed filter makes the shown rows wrong, so they are cleared and no position is passed
    // (keptRow -1, keptOf 0); with the same filter the kept row's current position and the current
    // row count go to the reader.
    if (m_shownFilter != Cursor().Filter()) {
        Cursor().Clear();
    } else {
        keptRow = CurrentRowOfKey(key);
        keptOf = RowCount();
    }
    // Set before FillOnReader so RowsPending reports the wait; the two callbacks clear the flag
    // and record the filter of the rows read.
    m_rowsPending = true;
    FillOnReader(QStringLiteral("rows of Messages"), key, keptRow, keptOf, QStringLiteral("Can not read the list"),
                 [this] { m_rowsPending = false; }, [this] { m_shownFilter = Cursor().Filter(); });
}

void XMessageListCtrl::EnsureRows()
{
    // Nothing to do when no read is awaited, or inside Refill, where the base refill handles the
    // kept rows.
    if (!m_rowsPending || m_refilling)
        return;
    m_rowsPending = false;
    // The read left on the reader is dropped and the rows are read here instead, keeping the
    // focused key.
    DropReadsAside();
    ReadAndShow(QStringLiteral("Can not read the list"), [this] {
        Cursor().Refill(KeptFocusKey());
        m_shownFilter = Cursor().Filter();
    });
}

void XMessageListCtrl::SetContext(const QString &contextId, const QString &contextType)
{
    // Only parent messages (thread heads) of the given context, with the context values bound as
    // parameters.
    SetFilter(SqlExpr(QStringLiteral("IS_PARENT = TRUE AND CONTEXT_ID = ? AND CONTEXT_TYPE = ?"),
                      {contextId, contextType}));
    Refill();
}

QString XMessageListCtrl::Field(int row, const char *column) const
{
    // Finds the column by its name rather than by the Col positions.
    return Cursor().Text(row, Column(column));
}

QString XMessageListCtrl::CellText(int row, int column) const
{
    RecordCursor &c = Cursor();
    switch (column) {
    // Column 1 (MP) has no text: CellImage gives its icon and viewportEvent its tooltip.
    case 0: return c.Text(row, ColOwner);
    case 2: return c.Text(row, ColSubject);
    case 3: return ShortDate(c.Text(row, ColPosted));
    case 4: return ShortDate(c.Text(row, ColLatest));
    case 5: return QString::number(c.Int(row, ColSent));
    case 6: return QString::number(c.Int(row, ColReceived));
    case 7: return c.Text(row, ColStatus);
    default: return {};
    }
}

bool XMessageListCtrl::IsRowBold(int row) const
{
    // Status code 0 is the code MarkNew sets, so threads marked New show bold.
    return Cursor().Int(row, ColCode) == 0;
}

QIcon XMessageListCtrl::CellImage(int row, int column) const
{
    if (column != 1)
        return {};
    const QString market = Cursor().Text(row, ColMarket);
    if (IsPersonal(market))
        return ListImages::PersonalMark(0);
    // With no market, the context type picks the mark; a type ending in "_cars" picks the second
    // market icon, so "query_cars" gives MarketIcon(market, 1).
    if (market.isEmpty()) {
        const QString type = Cursor().Text(row, ColContextType);
        if (type == QLatin1String("broadcast"))
            return ListImages::PersonalMark(0);
        if (type == QLatin1String("deal"))
            return ListImages::PersonalMark(1);
        if (type == QLatin1String("order"))
            return ListImages::PersonalMark(2);
        return {};
    }
    const bool cars = Cursor().Text(row, ColContextType).endsWith(QLatin1String("_cars"));
    return ListImages::MarketIcon(market, cars ? 1 : 0);
}

bool XMessageListCtrl::viewportEvent(QEvent *event)
{
    // Only tooltips are handled here; every other viewport event goes to the base class.
    if (event->type() != QEvent::ToolTip)
        return XBaseListCtrl::viewportEvent(event);
    auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = indexAt(help->pos());
    QString text;
    if (index.isValid() && index.column() == 1) {
        // A cursor read can throw; a failed read shows no tooltip instead of letting the exception
        // leave the event handler.
        try {
            const QString market = Cursor().Text(index.row(), ColMarket);
            const QString name = Cursor().Text(index.row(), ColMarketName);
            if (IsPersonal(market))
                text = name.isEmpty() ? QStringLiteral("Personal") : QStringLiteral("Personal to %1").arg(name);
            else
                text = name;
        } catch (const std::exception &) {
            text.clear();
        }
    }
    // An empty text hides any tooltip still showing from another cell.
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), text, viewport(), visualRect(index));
    // Returning true marks the tooltip event handled, so the base class shows no tooltip of its
    // own.
    return true;
}

int XMessageListCtrl::GetSelectedStatus() const
{
    const int row = CurrentRow();
    // -1 with no selection or on a deleted row; otherwise the row's STATUS_CODE.
    return row < 0 || Cursor().Read(row).deleted ? -1 : int(Cursor().Int(row, ColCode));
}

QString XMessageListCtrl::GetSelectedKey() const
{
    const int row = CurrentRow();
    return row < 0 ? QString() : GetRowKey(row);
}

bool XMessageListCtrl::CanDo(int operation) const
{
    const int row = CurrentRow();
    // No operation applies without a selection or on a deleted row.
    if (row < 0 || Cursor().Read(row).deleted)
        return false;
    const qint64 status = Cursor().Int(row, ColCode);
    switch (operation) {
    case OpDelete: return true;
    // New is offered only when the status is not already 0, and Read only when it is not already
    // 1, so a mark that changes nothing is never offered.
    case OpMarkNew: return status != 0;
    case OpMarkRead: return status != 1;
    // Contact is refused on the user's own threads: the row's owner id is compared with the
    // session's passport id.
    case OpContact: return Cursor().Text(row, ColOwnerId) != theApp().GetSession().PassportId();
    default: return false;
    }
}

// --- marks and delete ---------------------------------------------------------------------------------

int XMessageListCtrl::SetStatus(int code, const QString &text)
{
    // Every selected key is changed inside one transaction; the commit comes only after the loop,
    // so a throw skips it for all of them.
    const QStringList keys = SelectedKeys();
    if (keys.isEmpty())
        return 0;
    SqlConnection &c = theDatabase().Connection();
    SqlTransaction tr(c);
    int changed = 0;
    for (const QString &id : keys) {
        // The context is read before the update so that the counters of the record the thread is
        // about can be refreshed; keys no longer in the table are skipped.
        SqlStatement &st = c.Prepare(QStringLiteral("SELECT CONTEXT_ID, CONTEXT_TYPE FROM Messages WHERE ID = ?"));
        QString contextId, contextType;
        st.Bind(1, id);
        const bool found = st.Step();
        if (found) {
            contextId = st.Text(0);
            contextType = st.Text(1);
        }
        st.Reset();
        if (!found)
            continue;
        c.Exec(QStringLiteral("UPDATE Messages SET STATUS_CODE = ?, STATUS = ? WHERE ID = ?"), {code, text, id});
        // Changes() counts the rows the last update touched, so the total is 0 when every key was
        // gone.
        changed += c.Changes();
        // The record the thread is about keeps its status ("Completed", "Purchase Order").
        XMessageSet::RefreshContextCounters(contextId, contextType);
    }
    tr.Commit();
    return changed;
}

void XMessageListCtrl::RunMark(int code, const QString &text)
{
    try {
        // AfterRecordsChanged runs only when some row changed; errors are reported, not thrown,
        // and the host's counter is updated either way.
        if (SetStatus(code, text) > 0)
            AfterRecordsChanged();
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not change the status"), e);
    }
    if (Host())
        Host()->UpdateMessagesCounter();
}

void XMessageListCtrl::MarkNew()
{
    RunMark(0, QStringLiteral("New"));
}

void XMessageListCtrl::MarkRead()
{
    RunMark(1, QStringLiteral("Read"));
}

bool XMessageListCtrl::DeleteRecords(const QStringList &keys)
{
    if (keys.isEmpty())
        return false;
    try {
        SqlConnection &c = theDatabase().Connection();
        SqlTransaction tr(c);
        // Each found key deletes its row and then every message with the same context and owner,
        // so the whole thread goes; missing keys are skipped.
        for (const QString &id : keys) {
            SqlStatement &st =
                c.Prepare(QStringLiteral("SELECT CONTEXT_ID, CONTEXT_TYPE, OWNER_ID FROM Messages WHERE ID = ?"));
            st.Bind(1, id);
            const bool found = st.Step();
            const QString contextId = found ? st.Text(0) : QString();
            const QString contextType = found ? st.Text(1) : QString();
            const QString ownerId = found ? st.Text(2) : QString();
            st.Reset();
            if (!found)
                continue;
            c.Exec(QStringLiteral("DELETE FROM Messages WHERE ID = ?"), {id});
            c.Exec(QStringLiteral("DELETE FROM Messages WHERE CONTEXT_ID = ? AND CONTEXT_TYPE = ? AND OWNER_ID = ?"),
                   {contextId, contextType, ownerId});
            // Refreshed after the deletes so the context record's counters count only the messages
            // left.
            XMessageSet::RefreshContextCounters(contextId, contextType);
        }
        tr.Commit();
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not delete the records"), e);
        // On any error nothing after the transaction runs: no AfterRecordsChanged and no counter
        // update.
        return false;
    }
    AfterRecordsChanged();
    if (Host())
        Host()->UpdateMessagesCounter();
    return true;
}

bool XMessageListCtrl::ToggleMark()
{
    const int row = CurrentRow();
    if (row < 0 || Cursor().Read(row).deleted)
        return false;
    // The current row's status chooses the direction, 1 to New and 0 to Read; SetStatus then
    // applies it to all selected keys, and any other code leaves everything unchanged.
    const qint64 status = Cursor().Int(row, ColCode);
    if (status == 1 && CanDo(OpMarkNew))
        return SetStatus(0, QStringLiteral("New")) > 0;
    if (status == 0 && CanDo(OpMarkRead))
        return SetStatus(1, QStringLiteral("Read")) > 0;
    return false;
}

void XMessageListCtrl::AfterToggle(bool changed)
{
    // The host's messages counter follows once the base class has handled the toggle.
    XBaseListCtrl::AfterToggle(changed);
    if (Host())
        Host()->UpdateMessagesCounter();
}

// --- details and opening -----------------------------------------------------------------------------

void XMessageListCtrl::ShowDetails(int row)
{
    if (!DetailsBrowser())
        return;
    // A separate set reads the thread by its key, apart from the list's cursor; a key no longer in
    // the table clears the browser.
    XMessageSet set;
    set.Select(SqlExpr(QStringLiteral("ID = ?"), {GetRowKey(row)}));
    if (set.IsEOF()) {
        DetailsBrowser()->Clear();
        return;
    }
    XmlDoc doc = XmlDoc::Create(QStringLiteral("messages"));
    // The thread is built as XML under a "messages" root and rendered with the message-detail
    // stylesheet.
    set.BuildThreadXml(doc.Root());
    DetailsView::Show(DetailsBrowser(), doc.ToXml(), XSLTransformer::SheetFile(XSLTransformer::MessageDetail));
}

void XMessageListCtrl::OpenSelected()
{
    if (RowCount() == 0)
        return;
    // In a dialog the row is handed over through rowEntered; otherwise a message is composed only
    // when Contact is allowed.
    if (IsDialogMode() || InDialog()) {
        emit rowEntered();
        return;
    }
    if (CanDo(OpContact) && Host())
        Host()->ComposeMessageForSelection();
}

int XMessageListCtrl::GetQueryFolder(const QString &queryId)
{
    SqlStatement &st = theDatabase().Connection().Prepare(
        QStringLiteral("SELECT STATUS_CODE, IS_INCOMING, IS_ARCHIVE FROM Queries WHERE ID = ?"));
    st.Bind(1, queryId);
    // The query's status, incoming and archive flags give the folder through the parts rules; a
    // missing query gives -1.
    const int folder =
        st.Step() ? QueryListRules::Parts().QueryFolder(st.Int(0), st.Int64(1) != 0, st.Int64(2) != 0) : -1;
    st.Reset();
    return folder;
}

QStringList XMessageListCtrl::ThreadsOf(const QString &contextId, const QString &contextType)
{
    SqlStatement &st = theDatabase().Connection().Prepare(
        QStringLiteral("SELECT ID FROM Messages WHERE CONTEXT_ID = ? AND CONTEXT_TYPE = ? AND IS_PARENT = 1 "
                       "ORDER BY LATEST_POST_DATE DESC, rowid DESC"));
    st.Bind(1, contextId).Bind(2, contextType);
    QStringList ids;
    while (st.Step())
        ids << st.Text(0);
    st.Reset();
    return ids;
}

void XMessageListCtrl::ShowThread(IListHost *host, const QString &threadId)
{
    if (!host)
        return;
    // The Messages node is selected first; the thread is then located in the list registered as
    // shown for Messages, if there is one.
    host->SelectNode(NodeMessages);
    if (XBaseListCtrl *messages = ListRegistry::Instance().Shown(IRecordViews::ListKind::Messages))
        messages->LocateByKey(threadId, true, true);
}

int XMessageListCtrl::GetCarQueryFolder(const QString &queryId)
{
    SqlStatement &st = theDatabase().Connection().Prepare(
        QStringLiteral("SELECT STATUS_CODE, IS_INCOMING, IS_ARCHIVE FROM Queries_Cars WHERE ID = ?"));
    st.Bind(1, queryId);
    const int folder =
        st.Step() ? QueryListRules::Cars().QueryFolder(st.Int(0), st.Int64(1) != 0, st.Int64(2) != 0) : -1;
    st.Reset();
    return folder;
}

bool XMessageListCtrl::SelectedContext(const char *type, const char *carsType, QString *id, bool *cars) const
{
    const int row = CurrentRow();
    if (row < 0 || Cursor().Read(row).deleted)
        return false;
    const QString contextType = Cursor().Text(row, ColContextType);
    *id = Cursor().Text(row, ColContextId);
    *cars = carsType && contextType == QLatin1String(carsType);
    return contextType == QLatin1String(type) || *cars;
}

void XMessageListCtrl::NotFound(const QString &text) const
{
    theApp().ShowMessageBox(text, QStringLiteral("Korvant"), MsgBox::IconInformation);
}

void XMessageListCtrl::OpenQuery()
{
    QString id;
    bool cars = false;
    // A thread about something other than a query returns silently; a query in no folder, or not
    // located in the shown list, shows the not-found box.
    if (!SelectedContext("query", "query_cars", &id, &cars))
        return;
    bool located = false;
    try {
        const int folder = cars ? GetCarQueryFolder(id) : GetQueryFolder(id);
        if (folder >= 0 && Host()) {
            Host()->SelectNode(folder);
            auto *list = qobject_cast<XTreeListCtrl *>(ListRegistry::Instance().Shown(
                cars ? IRecordViews::ListKind::CarQueries : IRecordViews::ListKind::Queries));
            located = list && list->LocateQuery(id, true, true);
        }
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not open the query"), e);
        return;
    }
    if (!located)
        NotFound(QStringLiteral("Query not found"));
}

void XMessageListCtrl::OpenQuote()
{
    QString id;
    bool cars = false;
    // Here, unlike the other Open methods, a thread about something else also gets the not-found
    // box.
    if (!SelectedContext("quote", "quote_cars", &id, &cars)) {
        NotFound(QStringLiteral("Quote not found"));
        return;
    }
    bool located = false;
    try {
        located = XQueryListCtrl::ShowQuote(Host(), id, cars);
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not open the quote"), e);
        return;
    }
    if (!located)
        NotFound(QStringLiteral("Quote not found"));
}

void XMessageListCtrl::OpenHotDeal()
{
    QString id;
    bool cars = false;
    if (!SelectedContext("deal", nullptr, &id, &cars))
        return;
    bool located = false;
    try {
        const QVariant incoming =
            theDatabase().Connection().Scalar(QStringLiteral("SELECT IS_INCOMING FROM HotDeals WHERE ID = ?"), {id});
        // A missing deal gives a null scalar and leaves located false; the incoming flag picks one
        // of two navigator nodes.
        if (!incoming.isNull() && Host()) {
            Host()->SelectNode(incoming.toLongLong() != 0 ? 130 : 131);
            if (XBaseListCtrl *list = ListRegistry::Instance().Shown(IRecordViews::ListKind::HotDeals))
                located = list->LocateByKey(id, true, true);
        }
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not open the hot deal"), e);
        return;
    }
    if (!located)
        NotFound(QStringLiteral("Hot Deal not found"));
}

void XMessageListCtrl::OpenOrder()
{
    QString id;
    bool cars = false;
    if (!SelectedContext("order", nullptr, &id, &cars))
        return;
    bool located = false;
    try {
        const QVariant incoming =
            theDatabase().Connection().Scalar(QStringLiteral("SELECT IS_INCOMING FROM Orders WHERE ID = ?"), {id});
        // Same path as OpenHotDeal, over Orders and the orders list.
        if (!incoming.isNull() && Host()) {
            Host()->SelectNode(incoming.toLongLong() != 0 ? 195 : 196);
            if (XBaseListCtrl *list = ListRegistry::Instance().Shown(IRecordViews::ListKind::Orders))
                located = list->LocateByKey(id, true, true);
        }
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not open the order"), e);
        return;
    }
    if (!located)
        NotFound(QStringLiteral("Purchase Order not found"));
}

// The kind argument is unused: the reply always goes to the selected thread's context and owner,
// under its subject.
bool XMessageListCtrl::GetMessageAddress(int, MessageAddress *address) const
{
    const int row = CurrentRow();
    if (row < 0 || Cursor().Read(row).deleted)
        return false;
    address->contextId = Cursor().Text(row, ColContextId);
    address->contextType = Cursor().Text(row, ColContextType);
    address->recipientId = Cursor().Text(row, ColOwnerId);
    address->recipientName = Cursor().Text(row, ColOwner);
    address->subject = Cursor().Text(row, ColSubject);
    return true;
}
