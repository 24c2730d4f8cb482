// One poll: the "poll" request and the answer's lists stored in the local database.

#include "XPoller.h"

#include "RowsReadAhead.h"

#include "app/AppCore.h"
#include "app/XSettings.h"
#include "db/KVDatabase.h"
#include "db/XHotDealSet.h"
#include "db/XMessageSet.h"
#include "db/XOrderSet.h"
#include "db/XQueryCarsSet.h"
#include "db/XQuerySet.h"
#include "db/XQuoteCarsSet.h"
#include "db/XQuoteSet.h"
#include "net/XRequest.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// Another writer (the auto-reply) never waits longer than this for a list.
constexpr int CommitIntervalMs = 250;

void Status(const QString &text)
{
    theApp().SetStatusText(text);
}

void Log(const QString &text, const char *source)
{
    theApp().WriteLog(text, QLatin1String(source), 3);
}

QString ErrorText(const DbException &e)
{
    return e.Description().isEmpty() ? e.Message() : e.Description();
}

// Marks the query a stored quote answers: one statement, so a failure undoes
// only itself. Bound: the id comes from the server. A query replied before
// (many quotes answer one query) is not written again: its state is indexed.
void MarkQueryReplied(const QByteArray &sql, const QString &queryId)
{
    SqlStatement &st = theDatabase().Connection().Prepare(sql);
    st.Bind(1, queryId);
    st.Exec();
}

} // namespace

// Publishes the poll request while it is in flight.
class PollRequestScope
{
public:
    PollRequestScope(XPoller &poller, XRequest &request) : m_poller(poller)
    {
        QMutexLocker lock(&poller.m_requestMutex);
        poller.m_pollRequest = &request;
        // StopPolling may have come before the request existed.
        if (poller.m_stop && poller.m_threads[XPoller::LoopSlot].get() == QThread::currentThread())
            request.Cancel();
    }
    ~PollRequestScope()
    {
        QMutexLocker lock(&m_poller.m_requestMutex);
        m_poller.m_pollRequest = nullptr;
    }
    PollRequestScope(const PollRequestScope &) = delete;
    PollRequestScope &operator=(const PollRequestScope &) = delete;

private:
    XPoller &m_poller;
};

namespace {

using ItemFunction = std::function<void(const XmlNode &)>;

// Thrown between two records once the program's end cuts the poll: no
// handler of a list takes it for an error of its own.
struct PollCut
{
};

// The writes of one poll: its lists share one transaction, committed at
// bounded intervals and when the poll asks (after the queries, at the end).
// A commit writes every page changed since the last one, and the lists touch
// the same pages (a quote or message marks its query): one commit per list
// was a tenth of a small poll.
class PollWrites
{
public:
    PollWrites() : m_outer(t_current) { t_current = this; }
    ~PollWrites() { t_current = m_outer; }
    PollWrites(const PollWrites &) = delete;
    PollWrites &operator=(const PollWrites &) = delete;

    static PollWrites *Current() { return t_current; }

    // What says the poll is to stop at its next record.
    void SetCut(std::function<bool()> cut) { m_cut = std::move(cut); }
    bool IsCut() const { return m_cut && m_cut(); }

    // Before each item.
    void Begin()
    {
        if (!m_transaction) {
            m_transaction.emplace(theDatabase().Connection());
            m_sinceCommit.start();
        }
    }
    // After each item: so no other writer waits past the busy time-out.
    void Pace()
    {
        if (m_transaction && m_sinceCommit.elapsed() >= CommitIntervalMs) {
            m_transaction->CommitAndContinue();
            m_sinceCommit.restart();
        }
    }
    void Commit()
    {
        if (!m_transaction)
            return;
        // Whatever the commit does, the next item starts a new transaction.
        struct Reset
        {
            std::optional<SqlTransaction> &t;
            ~Reset() { t.reset(); }
        } reset{m_transaction};
        m_transaction->Commit();
    }

private:
    static thread_local PollWrites *t_current;
    PollWrites *m_outer;
    std::optional<SqlTransaction> m_transaction;
    QElapsedTimer m_sinceCommit;
    std::function<bool()> m_cut;
};

thread_local PollWrites *PollWrites::t_current = nullptr;

// Stores the items `forEach` hands over, in its order, in the poll's
// transaction (a list read outside a poll commits its own); a database error
// skips the item, any other error ends the list (what was stored stays).
template<class Item>
void StoreItems(const std::function<void(const std::function<void(Item)> &)> &forEach, const char *logSource,
                const std::function<void(Item)> &store)
{
    std::optional<PollWrites> own;
    if (!PollWrites::Current())
        own.emplace();
    PollWrites &writes = *PollWrites::Current();
    try {
        forEach([&](Item item) {
            if (writes.IsCut())
                throw PollCut{};
            writes.Begin();
            // No savepoint per item: each store is one statement or its own
            // scope, so a failure undoes only itself, and a savepoint would
            // copy every page the item touches (a row and each of its indexes).
            try {
                store(item);
            } catch (const DbException &e) {
                Log(ErrorText(e), logSource);
            }
            writes.Pace();
        });
    } catch (const std::exception &e) {
        // The rest of the list is skipped; what was stored stays.
        Log(QString::fromUtf8(e.what()), logSource);
    } catch (const PollCut &) {
        if (own)
            own->Commit();
        throw;
    }
    if (own)
        own->Commit();
}

// Stores the list's items as the answer holds them. A large list comes one
// item at a time: its whole tree is never held.
void StoreListItems(const XRequest &request, const char *list, const char *item, const char *logSource,
                    const ItemFunction &store)
{
    StoreItems<const XmlNode &>(
        [&](const ItemFunction &each) { request.ForEachResponseItem(QLatin1String(list), QLatin1String(item), each); },
        logSource, store);
}

// A list whose items are read ahead into rows of `Set` and stored by
// `store` (the set holds the row). Where no thread can be started, the
// items are read where they are stored.
template<class Set>
void ReadRows(const XRequest &request, const char *list, const char *item, const char *logSource,
              const std::function<void(Set &, const XmlNode &)> &read, const std::function<void(Set &)> &store)
{
    if (!request.HasResponseList(QLatin1String(list)))
        return;
    Set set;
    std::optional<RowsReadAhead<Set>> ahead;
    try {
        ahead.emplace(request, list, item, read);
    } catch (const std::system_error &) {
    }
    if (!ahead) {
        StoreListItems(request, list, item, logSource, [&](const XmlNode &node) {
            set.AddNew();
            read(set, node);
            store(set);
        });
        return;
    }
    StoreItems<XBaseSet::NewRow &>([&](const std::function<void(XBaseSet::NewRow &)> &each) { ahead->ForEach(each); },
                                   logSource,
                                   [&](XBaseSet::NewRow &row) {
                                       set.AddNewRow(row);
                                       store(set);
                                   });
}

} // namespace

void XPoller::ReadList(const XRequest &request, const char *list, const char *item, const char *logSource,
                       const std::function<void(const XmlNode &)> &store)
{
    StoreListItems(request, list, item, logSource, store);
}

namespace {

// A list of new records, each stored as read and counted.
template<class Set>
void ReadNewRows(const XRequest &request, const char *list, const char *item, const char *logSource,
                 void (Set::*read)(const XmlNode &), const std::function<void()> &counted)
{
    ReadRows<Set>(
        request, list, item, logSource, [read](Set &set, const XmlNode &node) { (set.*read)(node); },
        [&](Set &set) {
            set.Update();
            counted();
        });
}

} // namespace

void XPoller::ReadQueries(const XRequest &request)
{
    ReadNewRows<XQuerySet>(request, "query_list", "query", "Polling Queries DB Error", &XQuerySet::ReadQueryXml,
                           [this] { AddCount(NewCounts::Queries); });
}

void XPoller::ReadCarQueries(const XRequest &request)
{
    ReadNewRows<XQueryCarsSet>(request, "car_query_list", "car_query", "Polling Car Queries DB Error",
                               &XQueryCarsSet::ReadCarQueryXml, [this] { AddCount(NewCounts::CarQueries); });
}

namespace {

// A quote is stored first and counted; marking its query (`markSql`) is a
// separate step, so a failure there never loses the quote (the server sends
// it only once). Its pictures are saved as it is read.
template<class Set>
void ReadQuoteRows(const XRequest &request, const char *list, const char *item, const char *logSource,
                   void (Set::*read)(const XmlNode &), const QByteArray &markSql, const std::function<void()> &counted)
{
    ReadRows<Set>(
        request, list, item, logSource, [read](Set &set, const XmlNode &node) { (set.*read)(node); },
        [&](Set &set) {
            const QString queryId = set.GetText("QUERY_ID");
            set.Update();
            counted();
            try {
                MarkQueryReplied(markSql, queryId);
            } catch (const DbException &e) {
                Log(ErrorText(e), logSource);
            }
        });
}

} // namespace

void XPoller::ReadQuotes(const XRequest &request)
{
    ReadQuoteRows<XQuoteSet>(request, "quote_list", "quote", "Polling Quotes DB Error", &XQuoteSet::ReadQuoteXml,
                             QByteArrayLiteral("UPDATE [Queries] SET STATUS = 'Replied', STATUS_CODE = 2 WHERE ID = ? "
                                               "AND (STATUS IS NOT 'Replied' COLLATE BINARY OR STATUS_CODE IS NOT 2)"),
                             [this] { AddCount(NewCounts::Quotes); });
}

void XPoller::ReadCarQuotes(const XRequest &request)
{
    ReadQuoteRows<XQuoteCarsSet>(
        request, "car_quote_list", "car_quote", "Polling Car Quotes DB Error", &XQuoteCarsSet::ReadCarQuoteXml,
        QByteArrayLiteral("UPDATE [Queries_Cars] SET STATUS = 'Replied', STATUS_CODE = 2 WHERE ID = ? AND (STATUS IS "
                          "NOT 'Replied' COLLATE BINARY OR STATUS_CODE IS NOT 2)"),
        [this] { AddCount(NewCounts::CarQuotes); });
}

void XPoller::ReadMessages(const XRequest &request)
{
    // A thread's first stored message becomes its parent and the later ones
    // are counted on it, so messages go in oldest first (ties in document
    // order). Only the dates are held while sorting: each item's tree lives
    // until it is stored.
    auto oldestFirst = [&](const ItemFunction &each) {
        request.ForEachResponseItemByDate(QStringLiteral("message_list"), QStringLiteral("message"), "create_time",
                                          each);
    };
    XMessageSet set;
    StoreItems<const XmlNode &>(oldestFirst, "Polling Messages DB Error", [&](const XmlNode &node) {
        set.AddNew();
        set.ReadMessageXml(&request, node);
        // Read before storing: a stored new row leaves the set's fields empty.
        const bool cars = set.IsCarsContext();
        set.Update();
        AddCount(cars ? NewCounts::CarMessages : NewCounts::Messages);
    });
}

namespace {

// The thread counts a new deal or order gets: messages are read first, so
// threads about it may already be here. They go in with the row, which is
// then written once instead of being rewritten with them; counted before the
// row exists, as the row changes no message. Counts that cannot be read are
// written after the row, as before, so a failure there keeps the row.
template <class Set>
void StoreWithThreadCounts(Set &set, const QString &contextType, const std::function<void()> &stored)
{
    const QString id = set.GetText("ID");
    std::optional<std::pair<int, int>> counts;
    try {
        counts = XMessageSet::ContextThreadCounts(id, contextType);
    } catch (const DbException &) {
    }
    if (counts) {
        set.SetInt("MESS_TOTAL_COUNT", counts->first);
        set.SetInt("MESS_NEW_COUNT", counts->second);
    }
    set.Update();
    stored();
    if (!counts)
        XMessageSet::RefreshContextCounters(id, contextType);
}

const QStringList kThreadCountColumns = {QStringLiteral("MESS_TOTAL_COUNT"), QStringLiteral("MESS_NEW_COUNT")};

} // namespace

void XPoller::ReadHotDeals(const XRequest &request)
{
    XHotDealSet set(nullptr, kThreadCountColumns);
    ReadList(request, "deal_list", "deal", "Polling HotDeals DB Error", [&](const XmlNode &node) {
        set.AddNew();
        set.ReadDealXml(&request, node);
        StoreWithThreadCounts(set, QStringLiteral("deal"), [&] { AddCount(NewCounts::HotDeals); });
    });
}

void XPoller::ReadOrders(const XRequest &request)
{
    // The order's own columns hold MESS_TOTAL_COUNT already.
    XOrderSet set(nullptr, {QStringLiteral("MESS_NEW_COUNT")});
    ReadList(request, "order_list", "order", "Polling Orders DB Error", [&](const XmlNode &node) {
        set.AddNew();
        set.ReadOrderXml(&request, node);
        StoreWithThreadCounts(set, QStringLiteral("order"), [&] { AddCount(NewCounts::Orders); });
    });
}

void XPoller::ReadOrderUpdates(const XRequest &request)
{
    XOrderSet set;
    ReadList(request, "order_update_list", "order_update", "Polling Order Update DB Error",
             [&](const XmlNode &node) {
                 // An update of an order not stored here changes nothing.
                 if (set.StoreOrderUpdateXml(&request, node))
                     AddCount(NewCounts::OrderUpdates);
             });
}

void XPoller::RunPoll()
{
    AppCore &app = theApp();
    if (!app.EnsureLoggedIn())
        return;
    if (m_exit)
        return;

    XRequest request(QStringLiteral("poll"));
    request.SetListsParsedOnDemand(true);
    // Sent again on a new connection when a kept one was closed under it:
    // the server answers a poll it never answered as it would the next one.
    request.SetRepeatable(true);
    {
        PollRequestScope inFlight(*this, request);
        request.SendWithRelogin();
    }
    if (!request.IsSuccess()) {
        Status(QStringLiteral("Polling request error: %1").arg(request.GetStatusText()));
        return;
    }

    // Room in the page cache for the lists' index pages while they are stored:
    // as much as the answer's text, at most the bulk default, so a small poll
    // does not fill a cache many times its size. (Twice the text was no
    // faster at 10,000 items and held a third of the answer more.) The
    // connection is held so the scope never outlives it.
    const std::shared_ptr<SqlConnection> connection = theDatabase().ConnectionPtr();
    std::optional<SqlBulkWriteScope> bulk;
    try {
        const qsizetype answerKiB = request.GetResponseBody().size() / 1024;
        // The lists commit as they go so the window sees them; the log is
        // copied back once, at the end, not at each commit past a bound.
        bulk.emplace(*connection, int(qMin<qsizetype>(answerKiB, SqlBulkWriteScope::DefaultCacheKiB)),
                     SqlBulkWriteScope::Checkpoints::AtEnd);
    } catch (const DbException &e) {
        Log(ErrorText(e), "Poll");
    }

    // Each list under its own guard: a failure ends that list only. The
    // program's end stops the poll between two records: what was stored is
    // committed, and the log says the rest of the answer was not.
    PollWrites writes;
    writes.SetCut([this] { return m_cut.load(); });
    bool cut = false;
    auto step = [&](const char *status, void (XPoller::*read)(const XRequest &), bool startAutoReply = false) {
        if (cut)
            return;
        if (status)
            Status(QLatin1String(status));
        try {
            (this->*read)(request);
            // The queries committed first, so the auto-reply sees them; a
            // commit it would not read is a page write more per poll.
            if (startAutoReply) {
                if (IsAutoReplyOn(false) || IsAutoReplyOn(true))
                    writes.Commit();
                StartAutoReply();
            }
        } catch (const std::exception &e) {
            app.WriteLog(QString::fromUtf8(e.what()), QStringLiteral("Poll"), 3);
        } catch (const PollCut &) {
            cut = true;
        }
    };
    step("Processing queries ...", &XPoller::ReadQueries, true);
    step("Processing car queries ...", &XPoller::ReadCarQueries);
    step("Processing quotes ...", &XPoller::ReadQuotes);
    step("Processing car quotes ...", &XPoller::ReadCarQuotes);
    step("Processing messages ...", &XPoller::ReadMessages);
    step("Processing hot deals ...", &XPoller::ReadHotDeals);
    step(nullptr, &XPoller::ReadOrders);
    step("Processing order updates ...", &XPoller::ReadOrderUpdates);
    try {
        writes.Commit();
    } catch (const std::exception &e) {
        app.WriteLog(QString::fromUtf8(e.what()), QStringLiteral("Poll"), 3);
    }

    if (cut) {
        const NewCounts stored = Counts();
        int n = 0;
        for (int v : stored.value)
            n += v;
        app.WriteLog(QStringLiteral("the poll was cut by the program's end after %1 stored record(s); the rest of "
                                    "its answer was not stored")
                         .arg(n),
                     QStringLiteral("Poll"), 3);
        return;
    }

    const NewCounts counts = Counts();
    const auto &c = counts.value;
    const QString summary =
        QStringLiteral("Queries: %1, Car Queries: %2, Quotes: %3, Car Quotes: %4, Messages: %5, Car Messages: %6, "
                       "Hot deals: %7, Purchase Orders: %8")
            .arg(c[NewCounts::Queries])
            .arg(c[NewCounts::CarQueries])
            .arg(c[NewCounts::Quotes])
            .arg(c[NewCounts::CarQuotes])
            .arg(c[NewCounts::Messages])
            .arg(c[NewCounts::CarMessages])
            .arg(c[NewCounts::HotDeals])
            .arg(c[NewCounts::Orders]);
    Status(summary);
    app.WriteLog(summary, QStringLiteral("Poll"), 4);

    IMainFrame *frame = app.Frame();
    if (frame)
        frame->SetNewCounts(counts);

    const AlertSettings alertSettings = AlertSettings::FromSettings();
    const std::optional<QString> alert = ChooseAlertText(counts, frame ? frame->GetMarketMode() : -1, alertSettings);
    if (alert)
        SetAlertText(*alert);
    if (m_exit)
        return;
    if (alert)
        RaiseAlert(*alert, alertSettings.playSound);
    if (m_exit)
        return;

    // Whatever the poll stored, of any kind, moves records between pages: the
    // window recounts them (an order update alone moves its order too).
    const bool news = std::any_of(c.begin(), c.end(), [](int n) { return n > 0; });
    if (news && frame) {
        // The window applies the refresh queued on its own thread.
        try {
            frame->RefreshListAfterRequest();
        } catch (...) {
            ShowFailure(QStringLiteral("RefreshListAfterRequest Error!!!"));
        }
    }
}
