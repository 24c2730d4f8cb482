// One poll against the fake server and a temporary database.

#include "SyncFixture.h"
#include "TestEnv.h"

#include "db/XOrderSet.h"
#include "db/XQuerySet.h"
#include "net/XRequest.h"
#include "sync/RowsReadAhead.h"

#include <QElapsedTimer>

// Qt Test cases for one poll: each slot gets a fresh SyncFixture with its fake server, scripts one
// answer and checks what the database, poller and frame log show afterwards.
class TestPoll : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void emptyAnswer();
    void listsStoredAndCounted();
    void quoteKeptWhenMarkingFails();
    void messageUndoneWhenItsRecordRefuses();
    void messagesOldestFirst();
    void largeMessageListOldestFirst();
    void rowsReadAheadComeInOrder_data();
    void rowsReadAheadComeInOrder();
    void dealAndOrderCountThreadsOfTheSameAnswer();
    void eachKindAloneRefreshes_data();
    void eachKindAloneRefreshes();
    void failedRequestKeepsFrameCounts();
    void exitWhileWaitingForLockSendsNothing();
    void exitCutsAStoringPollBetweenRecords();
    void notLoggedInAndLoginFails();

private:
    // The current test's fixture, built in init and destroyed in cleanup.
    std::unique_ptr<SyncFixture> f;
};

namespace {

// An incoming query XML by owner B1 on the given market, one Door, live time 30.
QByteArray Query(const QByteArray &id, const QByteArray &market = "Sell Here")
{
    return "<query><query_id>" + id + "</query_id><owner_id>B1</owner_id><create_time>2024-03-01 10:00:00</create_time>"
           "<live_time>30</live_time><market_info><name>" + market + "</name></market_info>"
           "<part_info><name>Door</name><quantity>1</quantity></part_info></query>";
}

// A quote XML by owner S1 answering queryId.
QByteArray Quote(const QByteArray &id, const QByteArray &queryId)
{
    return "<quote><quote_id>" + id + "</quote_id><query_id>" + queryId + "</query_id><owner_id>S1</owner_id>"
           "<create_time>2024-03-02 10:00:00</create_time><part_info><name>Door</name><price>10</price></part_info>"
           "</quote>";
}

// A message XML from B1 on a context type and id, stamped with the given time so tests can control
// message order.
QByteArray Message(const QByteArray &id, const QByteArray &contextType, const QByteArray &contextId,
                   const QByteArray &time = "2024-03-05 10:00:00")
{
    return "<message><message_id>" + id + "</message_id><context_type>" + contextType + "</context_type><context_id>" +
           contextId + "</context_id><owner_id>B1</owner_id><subject>s</subject><body>b</body><create_time>" + time +
           "</create_time><contact_info><name>Buyer</name></contact_info></message>";
}

// Stores an outgoing query with code 0, as a target for quotes and messages that arrive in the
// poll.
void StoreOwnQuery(const QString &id)
{
    XQuerySet q;
    q.AddNew();
    q.SetText("ID", id);
    q.SetBool("IS_INCOMING", false);
    q.SetText("STATUS", "New");
    q.SetInt("STATUS_CODE", 0);
    q.Update();
}

// Stores an order with only its id, so an order update in a poll has something to change.
void StoreOrder(const QString &id)
{
    XOrderSet o;
    o.AddNew();
    o.SetText("ID", id);
    o.Update();
}

} // namespace

void TestPoll::init()
{
    f = std::make_unique<SyncFixture>();
}

void TestPoll::cleanup()
{
    f.reset();
}

void TestPoll::emptyAnswer()
{
    // An Ok answer with no lists at all.
    f->server.Script("poll", Ok());
    thePoller().Poll();
    QCOMPARE(f->server.RequestsFor("poll").size(), 1);
    QCOMPARE(f->t.frame.Counts(), NewCounts{});
    // Even an empty poll passes its zero counts to the frame once and writes the zero status line.
    QCOMPARE(f->t.frame.log.Count("SetNewCounts"), 1);
    QCOMPARE(f->t.frame.log.Count("SetStatusText|Queries: 0, Car Queries: 0, Quotes: 0, Car Quotes: 0, Messages: 0, "
                                  "Car Messages: 0, Hot deals: 0, Purchase Orders: 0"),
             1);
    QCOMPARE(f->t.frame.log.Count("ShowTrayMessage"), 0);
    QCOMPARE(f->t.frame.log.Count("RefreshListAfterRequest"), 0);
    // The poll still starts the auto-reply once; waiting lets that run finish before cleanup tears
    // the fixture down.
    QCOMPARE(thePoller().AutoReplyStarts(), 1);
    QVERIFY(thePoller().WaitForAutoReply(5000));
}

void TestPoll::listsStoredAndCounted()
{
    StoreOwnQuery("MINE");
    // Q2 is already stored, so the Q2 in the answer cannot be inserted and gives the one Queries
    // DB error.
    XQuerySet dup;
    dup.AddNew();
    dup.SetText("ID", "Q2");
    dup.Update();
    // Q1 and Q3 are new; QT1 answers MINE and QT2 a query not stored; M1 is about a car query, M2
    // a deal, M3 a query; one deal, one order, and an update for order NOPE that does not exist.
    f->server.Script("poll", Ok("<query_list>" + Query("Q1") + Query("Q2") + Query("Q3") + "</query_list>"
                                "<quote_list>" + Quote("QT1", "MINE") + Quote("QT2", "GONE") + "</quote_list>"
                                "<message_list>" + Message("M1", "query_cars", "CQ9") + Message("M2", "deal", "D1") +
                                Message("M3", "query", "Q1") + "</message_list>"
                                "<deal_list><deal><deal_id>D1</deal_id></deal></deal_list>"
                                "<order_list><order><order_id>PO1</order_id></order></order_list>"
                                "<order_update_list><order_update><order_id>NOPE</order_id><status>x</status>"
                                "</order_update></order_update_list>"));
    thePoller().Poll();
    NewCounts expected;
    expected.value[NewCounts::Queries] = 2;
    expected.value[NewCounts::Quotes] = 2;
    expected.value[NewCounts::Messages] = 2;
    expected.value[NewCounts::CarMessages] = 1;
    expected.value[NewCounts::HotDeals] = 1;
    expected.value[NewCounts::Orders] = 1;
    NewCounts got = f->t.frame.Counts();
    got.value[NewCounts::AutoReplied] = 0;  // whatever the auto-reply counted meanwhile
    // Slot by slot, so a failure names the index and value that differ.
    for (int i = 0; i < NewCounts::Size; ++i)
        QVERIFY2(got.value[i] == expected.value[i], qPrintable(QString("%1: %2").arg(i).arg(got.value[i])));
    QCOMPARE(f->t.LogText().count("Polling Queries DB Error"), 1);
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Queries WHERE ID IN ('Q1','Q3') AND IS_INCOMING = 1"), 2);
    // QT1 marks MINE 'Replied' with code 2.
    QCOMPARE(f->Count("SELECT STATUS_CODE FROM Queries WHERE ID = 'MINE' AND STATUS = 'Replied'"), 2);
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Quotes WHERE ID = 'QT2'"), 1);  // its query is not here
    // An update for an unknown order creates no order.
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Orders WHERE ID = 'NOPE'"), 0);
    QCOMPARE(f->t.frame.log.Count("SetStatusText|Processing queries ..."), 1);
    QCOMPARE(f->t.frame.log.Count("SetStatusText|Processing order updates ..."), 1);
    QCOMPARE(f->t.frame.log.Count("SetStatusText|Queries: 2, Car Queries: 0, Quotes: 2, Car Quotes: 0, Messages: 2, "
                                  "Car Messages: 1, Hot deals: 1, Purchase Orders: 1"),
             1);
    QCOMPARE(f->t.frame.log.Count("RefreshListAfterRequest"), 1);
    // The tray message is shown asynchronously, hence the retrying compare.
    QTRY_COMPARE(f->t.frame.log.Count("ShowTrayMessage|You have new queries : 2.\nClick here to see.|0"), 1);
    QCOMPARE(theAlertText(), QStringLiteral("You have new queries : 2.\nClick here to see."));
    QCOMPARE(thePoller().GetNewQueries(), 2);
    QCOMPARE(thePoller().GetNewCarMessages(), 1);
}

void TestPoll::quoteKeptWhenMarkingFails()
{
    StoreOwnQuery("MINE");
    // The query's marking is refused, not the quote counts its query keeps.
    theDatabase().Execute(
        "CREATE TRIGGER no_mark BEFORE UPDATE OF STATUS, STATUS_CODE ON Queries BEGIN SELECT RAISE(ABORT, 'refused'); END");
    f->server.Script("poll", Ok("<quote_list>" + Quote("QT1", "MINE") + "</quote_list>"));
    thePoller().Poll();
    QCOMPARE(thePoller().GetNewQuotes(), 1);
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Quotes WHERE ID = 'QT1'"), 1);
    // The quote is stored and counted while MINE keeps code 0, and the error is logged under
    // Quotes.
    QCOMPARE(f->Count("SELECT STATUS_CODE FROM Queries WHERE ID = 'MINE'"), 0);
    QCOMPARE(f->t.LogText().count("Polling Quotes DB Error"), 1);
}

// A list has no savepoint per item: a message's own scope must take back its
// row when its record cannot be counted, and the next message still goes in.
void TestPoll::messageUndoneWhenItsRecordRefuses()
{
    StoreOwnQuery("MINE");
    // Unlike the trigger above, this one refuses every update of Queries, including the message
    // counts on MINE.
    theDatabase().Execute("CREATE TRIGGER no_count BEFORE UPDATE ON Queries BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // M1 is on MINE and must update it; M2 is on a deal and touches no query.
    f->server.Script("poll", Ok("<message_list>" + Message("M1", "query", "MINE") + Message("M2", "deal", "D1") +
                                "</message_list>"));
    thePoller().Poll();
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Messages WHERE ID = 'M1'"), 0);
    // M1's row is taken back with its record, M2 still goes in, and only one message counts as
    // new.
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Messages WHERE ID = 'M2'"), 1);
    QCOMPARE(thePoller().GetNewMessages(), 1);
    QCOMPARE(f->t.LogText().count("Polling Messages DB Error"), 1);
}

void TestPoll::messagesOldestFirst()
{
    StoreOwnQuery("MINE");
    // The answer lists the newer M2 before the older M1.
    f->server.Script("poll", Ok("<message_list>" + Message("M2", "query", "MINE", "2024-03-06 10:00:00") +
                                Message("M1", "query", "MINE", "2024-03-05 10:00:00") + "</message_list>"));
    thePoller().Poll();
    QCOMPARE(thePoller().GetNewMessages(), 2);
    // The older message opens the thread and counts the newer one.
    QCOMPARE(f->Count("SELECT INCOMING_COUNT FROM Messages WHERE ID = 'M1' AND IS_PARENT = 1 AND "
                      "LATEST_POST_DATE = '2024-03-06 10:00:00'"),
             2);
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Messages WHERE ID = 'M2' AND IS_PARENT = 0"), 1);
}

// A list large enough to be read one item at a time keeps the same order.
void TestPoll::largeMessageListOldestFirst()
{
    StoreOwnQuery("MINE");
    // Newest M3 first, 400 broadcast fillers, then M2 and the oldest M1 last.
    QByteArray list = Message("M3", "query", "MINE", "2024-03-07 10:00:00");
    for (int i = 0; i < 400; ++i)
        list += Message("F" + QByteArray::number(i), "broadcast", "B" + QByteArray::number(i));
    list += Message("M2", "query", "MINE", "2024-03-06 10:00:00") + Message("M1", "query", "MINE", "2024-03-01 10:00:00");
    // The message list alone exceeds OnDemandListBytes, so it is read item by item.
    QVERIFY(list.size() > XRequest::OnDemandListBytes);
    // A smaller answer is parsed whole.
    const QByteArray padding = "<notes>" + QByteArray(XRequest::WholeAnswerBytes, 'n') + "</notes>";
    f->server.Script("poll", Ok("<message_list>" + list + "</message_list>" + padding));
    thePoller().Poll();
    // 400 fillers plus M1, M2 and M3 = 403.
    QCOMPARE(thePoller().GetNewMessages(), 403);
    // M1 still heads the thread with all three counted and M3's date as its latest, as in the
    // whole-answer case.
    QCOMPARE(f->Count("SELECT INCOMING_COUNT FROM Messages WHERE ID = 'M1' AND IS_PARENT = 1 AND "
                      "LATEST_POST_DATE = '2024-03-07 10:00:00'"),
             3);
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Messages WHERE ID IN ('M2', 'M3') AND IS_PARENT = 0"), 2);
    // One thread on MINE, and MINE is marked 'Replied'.
    QCOMPARE(f->Count("SELECT MESS_TOTAL_COUNT FROM Queries WHERE ID = 'MINE' AND STATUS = 'Replied'"), 1);
}

void TestPoll::rowsReadAheadComeInOrder_data()
{
    QTest::addColumn<bool>("large");
    QTest::addColumn<int>("readFailsAt");
    QTest::addColumn<int>("takerStopsAt");
    // Rows: item failure at 77 of 200, at 1500 of 3000, and a taker that stops after 900 rows.
    QTest::newRow("whole answer") << false << -1 << -1;
    QTest::newRow("large answer") << true << -1 << -1;
    QTest::newRow("whole answer, an item fails") << false << 77 << -1;
    QTest::newRow("large answer, an item fails") << true << 1500 << -1;
    QTest::newRow("large answer, the taker stops") << true << -1 << 900;
}

// The rows read on their own thread come whole and in the list's order; what
// the reading throws comes after the rows before it, and a taker that stops
// midway stops the reader.
void TestPoll::rowsReadAheadComeInOrder()
{
    QFETCH(bool, large);
    QFETCH(int, readFailsAt);
    QFETCH(int, takerStopsAt);
    // 3000 items plus padding past WholeAnswerBytes take the large path; 200 with no padding are
    // parsed whole.
    const int items = large ? 3000 : 200;
    QByteArray list;
    for (int i = 0; i < items; ++i)
        list += Query("L" + QByteArray::number(i));
    const QByteArray padding = large ? "<notes>" + QByteArray(XRequest::WholeAnswerBytes, 'n') + "</notes>" : "";
    f->server.Script("poll", Ok("<query_list>" + list + "</query_list>" + padding));
    XRequest request("poll");
    // The request is used directly so RowsReadAhead can be driven without the poller.
    request.SetListsParsedOnDemand(true);
    QVERIFY(request.Send());

    // Atomic because the reading callback runs on the reader's own thread while the check below
    // reads it here.
    std::atomic<int> read {0};
    XQuerySet set;
    QStringList ids;
    QString error;
    try {
        RowsReadAhead<XQuerySet> ahead(request, "query_list", "query", [&](XQuerySet &s, const XmlNode &node) {
            // The reader throws at item readFailsAt, after the rows before it have been read.
            if (read++ == readFailsAt)
                throw std::runtime_error("unreadable");
            s.ReadQueryXml(node);
        });
        ahead.ForEach([&](XBaseSet::NewRow &row) {
            // The taker runs on this thread and throws after takerStopsAt rows.
            if (ids.size() == takerStopsAt)
                throw std::runtime_error("stopped");
            set.AddNewRow(row);
            ids << set.GetText("ID");
        });
    } catch (const std::runtime_error &e) {
        error = e.what();
    }
    // readFailsAt 77 expects exactly L0 to L76, in order, then the "unreadable" error.
    const int expected = readFailsAt >= 0 ? readFailsAt : takerStopsAt >= 0 ? takerStopsAt : items;
    QCOMPARE(ids.size(), expected);
    for (int i = 0; i < ids.size(); ++i)
        QCOMPARE(ids[i], "L" + QString::number(i));
    QCOMPARE(error, readFailsAt >= 0 ? "unreadable" : takerStopsAt >= 0 ? "stopped" : "");
    // A taker stopping at 900 must stop the reader before all 3000 items are read.
    if (takerStopsAt >= 0)
        QVERIFY(read.load() < items);
}

void TestPoll::dealAndOrderCountThreadsOfTheSameAnswer()
{
    // Messages are stored before the deals and orders they are about.
    f->server.Script("poll", Ok("<message_list>" + Message("M1", "deal", "D1") + Message("M2", "order", "PO1") +
                                "</message_list><deal_list><deal><deal_id>D1</deal_id></deal></deal_list>"
                                "<order_list><order><order_id>PO1</order_id></order></order_list>"));
    thePoller().Poll();
    // D1 and PO1 arrive after their messages in the same answer, yet each counts its one message.
    QCOMPARE(f->Count("SELECT MESS_TOTAL_COUNT FROM HotDeals WHERE ID = 'D1'"), 1);
    QCOMPARE(f->Count("SELECT MESS_NEW_COUNT FROM HotDeals WHERE ID = 'D1'"), 1);
    QCOMPARE(f->Count("SELECT MESS_TOTAL_COUNT FROM Orders WHERE ID = 'PO1'"), 1);
}

void TestPoll::eachKindAloneRefreshes_data()
{
    QTest::addColumn<QByteArray>("lists");
    QTest::addColumn<int>("kind");
    // Each row is one list alone and the count slot it must raise to 1.
    QTest::newRow("queries") << "<query_list>" + Query("Q1") + "</query_list>" << int(NewCounts::Queries);
    QTest::newRow("car queries") << QByteArray("<car_query_list><car_query><car_query_id>CQ1</car_query_id>"
                                               "</car_query></car_query_list>")
                                 << int(NewCounts::CarQueries);
    QTest::newRow("quotes") << "<quote_list>" + Quote("QT1", "MINE") + "</quote_list>" << int(NewCounts::Quotes);
    QTest::newRow("car quotes") << QByteArray("<car_quote_list><car_quote><car_quote_id>CQT1</car_quote_id>"
                                              "<car_query_id>CQ9</car_query_id></car_quote></car_quote_list>")
                                << int(NewCounts::CarQuotes);
    QTest::newRow("messages") << "<message_list>" + Message("M1", "query", "MINE") + "</message_list>"
                              << int(NewCounts::Messages);
    QTest::newRow("hot deals") << QByteArray("<deal_list><deal><deal_id>D1</deal_id></deal></deal_list>")
                               << int(NewCounts::HotDeals);
    QTest::newRow("orders") << QByteArray("<order_list><order><order_id>PO1</order_id></order></order_list>")
                            << int(NewCounts::Orders);
    QTest::newRow("order updates") << QByteArray("<order_update_list><order_update><order_id>PO7</order_id>"
                                                 "<status>Shipped</status></order_update></order_update_list>")
                                   << int(NewCounts::OrderUpdates);
}

// A poll that stored records of any one kind has the window refresh and
// recount: each kind moves records between the navigator's pages.
void TestPoll::eachKindAloneRefreshes()
{
    QFETCH(QByteArray, lists);
    QFETCH(int, kind);
    // MINE gives the quote and the message a query to attach to; PO7 is the order the update
    // changes.
    StoreOwnQuery("MINE");
    StoreOrder("PO7");
    f->server.Script("poll", Ok(lists));
    thePoller().Poll();
    QCOMPARE(f->t.frame.Counts().value[size_t(kind)], 1);
    // Whichever kind arrived, one refresh of the list follows.
    QCOMPARE(f->t.frame.log.Count("RefreshListAfterRequest"), 1);
    if (kind == NewCounts::OrderUpdates) {
        QCOMPARE(thePoller().GetNewOrderUpdates(), 1);
        // Order updates also raise their own tray message.
        QTRY_COMPARE(f->t.frame.log.Count("ShowTrayMessage|You have new order updates : 1.\n Click to see.|0"), 1);
    }
}

void TestPoll::failedRequestKeepsFrameCounts()
{
    f->server.Script("poll", Ok("<deal_list><deal><deal_id>D1</deal_id></deal></deal_list>"));
    thePoller().Poll();
    // The first poll leaves one hot deal in the frame's counts.
    QCOMPARE(f->t.frame.Counts().value[NewCounts::HotDeals], 1);
    FakeServer::Answer refused;
    refused.body = FakeServer::Response(7, {}, "Server is busy");
    // A refused response with its error text for the second poll.
    f->server.Script("poll", refused);
    thePoller().Poll();
    // The failed poll sends no new counts: the frame keeps its hot deal while the poller's own
    // count drops to 0.
    QCOMPARE(f->t.frame.log.Count("SetNewCounts"), 1);
    QCOMPARE(f->t.frame.Counts().value[NewCounts::HotDeals], 1);
    QCOMPARE(thePoller().GetNewHotDeals(), 0);
    QCOMPARE(f->t.frame.log.Count("SetStatusText|Polling request error: "), 1);
    // The failed poll does not start the auto-reply again; the one start is from the first poll.
    QCOMPARE(thePoller().AutoReplyStarts(), 1);
}

void TestPoll::exitWhileWaitingForLockSendsNothing()
{
    FakeServer::Answer slow = Ok();
    // The slow answer keeps the background poll running while the second Poll waits.
    slow.delayMs = 400;
    f->server.Script("poll", slow);
    thePoller().RequestBackground();
    QTRY_COMPARE(f->server.RequestsFor("poll").size(), 1);
    // This Poll waits behind the background one; Exit comes 50 ms later while it still waits.
    std::thread second([] { thePoller().Poll(); });
    QThread::msleep(50);
    thePoller().Exit();
    // join makes sure the second Poll has returned before counting requests.
    second.join();
    // Only the background poll's request reached the server; the waiting one sent nothing and
    // showed no tray message.
    QCOMPARE(f->server.RequestsFor("poll").size(), 1);
    QCOMPARE(f->t.frame.log.Count("ShowTrayMessage"), 0);
}

// The program's end while a large answer is stored: the poll stops at its
// next record within Exit's bound, commits what it stored and says so.
void TestPoll::exitCutsAStoringPollBetweenRecords()
{
    // 40000 queries make the storing last well beyond the moment Exit is called.
    constexpr int Leads = 40000;
    QByteArray queries;
    for (int i = 0; i < Leads; ++i)
        queries += Query("L" + QByteArray::number(i));
    f->server.Script("poll", Ok("<query_list>" + queries + "</query_list>"));
    thePoller().RequestBackground();
    // Waits up to 20 s until the poll is storing queries, so Exit cuts it between records.
    QTRY_VERIFY_WITH_TIMEOUT(f->t.frame.log.Count("SetStatusText|Processing queries ...") == 1, 20000);
    QElapsedTimer exit;
    exit.start();
    thePoller().Exit();
    // Exit returns within its bound and the one-shot poll thread is gone.
    QVERIFY2(exit.elapsed() < XPoller::ExitWaitMs, qPrintable(QString::number(exit.elapsed())));
    QVERIFY(!thePoller().IsThreadRunning(XPoller::OneShotSlot));
    const int stored = thePoller().GetNewQueries();
    QVERIFY2(stored < Leads, qPrintable(QString::number(stored)));
    // Every query counted is in the database, and fewer than all were stored.
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Queries WHERE ID LIKE 'L%'"), stored);
    const QString log = f->t.LogText();
    // The log names the cut and the same count, with no DB error, and the database passes
    // quick_check.
    QVERIFY2(log.contains(QStringLiteral("the poll was cut by the program's end after %1 stored record(s)").arg(stored)),
             qPrintable(log.right(1000)));
    QVERIFY(!log.contains("Polling Queries DB Error"));
    QCOMPARE(theDatabase().Connection().Scalar("PRAGMA quick_check").toString(), QString("ok"));
    // A cut poll asks for no refresh.
    QCOMPARE(f->t.frame.log.Count("RefreshListAfterRequest"), 0);
}

void TestPoll::notLoggedInAndLoginFails()
{
    // Logged out, with the login stub set to fail.
    theApp().GetSession().SetLoggedIn(false);
    f->t.login.result = false;
    f->server.Script("poll", Ok());
    thePoller().Poll();
    // One login attempt, then the poll gives up without a request and without new counts.
    QCOMPARE(f->t.login.calls.load(), 1);
    QCOMPARE(f->server.RequestsFor("poll").size(), 0);
    QCOMPARE(f->t.frame.log.Count("SetNewCounts"), 0);
}

KORVANT_TEST_MAIN(TestPoll)
#include "tst_poll.moc"
