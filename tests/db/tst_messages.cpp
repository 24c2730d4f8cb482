/*
 * Tests how incoming and sent messages are stored as threads and how the records they are about
 * get their state and counters. Receive feeds server-style message XML through XMessageSet. The
 * first message for a context type, context id and owner becomes the thread's parent and later
 * ones become children. Fetch, Parent and Count read rows back so the tests can compare them. init
 * builds a new app and database before every test, and cleanup drops it. Other tests cover the
 * folder filter, the request and thread XML builders, unconfirmed ids and the welcome messages.
 */
#include "DbFixture.h"
#include "TestEnv.h"

#include "app/Constants.h"
#include "db/XMessageSet.h"
#include "net/XProfile.h"
#include "net/XRequest.h"

#include <algorithm>

namespace {

// The factories construct a new XProfile and KVDatabase for the Profile and Database slots, so
// theProfile() and theDatabase() have objects to return in each test's app.
TestApp::Options WithProfileAndDatabase()
{
    TestApp::Options o;
    o.extra = {{GlobalSlot::Profile, [] { return std::make_unique<XProfile>(); }},
               {GlobalSlot::Database, [] { return std::make_unique<KVDatabase>(); }}};
    return o;
}

// The subject and body are derived from the context id and message id, so message m2 gets the body
// "Body of m2", which the thread tests compare against. The contact name "Name of <owner>" is what
// later shows as OWNER_NAME and sender-name. Passing an empty time gives an undated message.
QByteArray MessageXml(const QString &id, const QString &contextType, const QString &contextId, const QString &owner,
                      const QString &time = QStringLiteral("2024-03-05 10:00:00"))
{
    XmlDoc doc = XmlDoc::Create(QStringLiteral("message"));
    XmlNode m = doc.Root();
    m.AddChild("message_id", id);
    m.AddChild("context_type", contextType);
    m.AddChild("context_id", contextId);
    m.AddChild("owner_id", owner);
    m.AddChild("live_time", "30");
    m.AddChild("subject", "About " + contextId);
    m.AddChild("body", "Body of " + id);
    m.AddChild("create_time", time);
    m.AddChild("contact_info").AddChild("name", "Name of " + owner);
    return doc.ToXml(false);
}

// Reads and stores one received message as the poll does.
void Receive(const QByteArray &xml)
{
    // The set is given a new row before ReadMessageXml fills it, and nothing is stored until
    // Update. Update throws DbException when the message id is already stored, as
    // redeliveredMessageChangesNothing shows.
    const XmlDoc doc = XmlDoc::Parse(xml);
    XMessageSet set;
    set.AddNew();
    set.ReadMessageXml(nullptr, doc.Root());
    set.Update();
}

// Lets tests name the fields instead of building the XML themselves.
void Receive(const QString &id, const QString &type, const QString &contextId, const QString &owner,
             const QString &time = QStringLiteral("2024-03-05 10:00:00"))
{
    Receive(MessageXml(id, type, contextId, owner, time));
}

// The member's own message on deal D1 of A, as a form stores it once sent.
bool StoreOwn(const QString &id, const QString &body, const QString &time)
{
    // Writes through a plain XBaseSet rather than XMessageSet, so the row is stored with exactly
    // the fields set here. Owner A ties it to the thread of A's messages on deal D1. The result of
    // Update is returned so callers can wrap the call in QVERIFY.
    XBaseSet sent(nullptr, "Messages");
    sent.AddNew();
    sent.SetText("ID", id);
    sent.SetText("CONTEXT_ID", "D1");
    sent.SetText("CONTEXT_TYPE", "deal");
    sent.SetText("OWNER_ID", "A");
    sent.SetBool("IS_INCOMING", false);
    sent.SetText("MESSAGE_BODY", body);
    sent.SetText("POST_DATE", time);
    return sent.Update();
}

// Creates a context record with a status text and code, then sets any extra columns from more by
// name. A failing QVERIFY here returns only from this helper, not from the calling test.
void AddRecord(const char *table, const QString &id, const QString &status, int code,
               const QVariantMap &more = {})
{
    XBaseSet set(nullptr, table);
    set.AddNew();
    set.SetText("ID", id);
    set.SetText("STATUS", status);
    set.SetInt("STATUS_CODE", code);
    for (auto it = more.begin(); it != more.end(); ++it)
        set.SetFieldValue(it.key().toLatin1().constData(), it.value());
    QVERIFY(set.Update());
}

// A snapshot of one row keyed by column name. s and i return an empty string and 0 for a missing
// column, so a Fetch that found no row reads as all zeros.
struct Row
{
    QVariantMap v;
    QString s(const char *c) const { return v.value(c).toString(); }
    int i(const char *c) const { return v.value(c).toInt(); }
};

// Only the first matching row is copied, with the arguments bound to the placeholders in where. No
// match gives an empty Row.
Row Fetch(const char *table, const QString &where, const QVariantList &args = {})
{
    XBaseSet set(nullptr, table);
    set.Select(SqlExpr(where, args));
    Row r;
    if (set.IsEOF())
        return r;
    for (int i = 0; i < set.GetFieldCount(); ++i)
        r.v.insert(set.GetFieldName(i), set.GetFieldValue(i));
    return r;
}

// Uses XMessageSet's own parent filter, so the tests find a thread's head the same way the code
// under test does.
Row Parent(const QString &type, const QString &contextId, const QString &owner)
{
    const SqlExpr f = XMessageSet::FormatParentFilter(contextId, type, owner);
    return Fetch("Messages", f.text, f.args);
}

int Count(const QString &sql, const QVariantList &args = {})
{
    return theDatabase().ExecuteScalar(sql, args);
}

// The record's counters are the counts of its threads.
void VerifyCounters(const char *table, const QString &type, const QString &id)
{
    // A parent whose STATUS_CODE is NULL or 1 is not counted as new; only code 0 is.
    const Row r = Fetch(table, "ID = ?", {id});
    QCOMPARE(r.i("MESS_TOTAL_COUNT"), XMessageSet::CountByContext(id, type));
    QCOMPARE(r.i("MESS_NEW_COUNT"),
             Count("SELECT COUNT(*) FROM Messages WHERE IS_PARENT = 1 AND STATUS_CODE = 0 AND CONTEXT_ID = ? AND "
                   "CONTEXT_TYPE = ?",
                   {id, type}));
}

} // namespace

class TestMessages : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The profile name is what BuildThreadXml shows as the sender of the member's own
        // messages. Passport "me" marks a thread whose owner is the member, which drops the reply
        // flag in threadXml.
        m_app = std::make_unique<TestApp>(WithProfileAndDatabase());
        QVERIFY(theDatabase().init());
        theProfile().Update([](ProfileData &d) {
            d.name = "Me Myself";
            d.signature = "My signature";
        });
        theApp().GetSession().SetPassportId("me");
    }
    // Destroys the app with its database, so the next init starts from empty tables.
    void cleanup() { m_app.reset(); }

    void threadsAndCounters()
    {
        // Q1 starts as Read (code 1). After one message it must read Replied (code 2) with one
        // thread.
        AddRecord("Queries", "Q1", "Read", 1);

        Receive("m1", "query", "Q1", "A", "2024-03-05 10:00:00");
        Row p = Parent("query", "Q1", "A");
        QCOMPARE(p.s("ID"), QString("m1"));
        QCOMPARE(p.i("INCOMING_COUNT"), 1);
        QCOMPARE(p.i("OUTCOMING_COUNT"), 0);
        QCOMPARE(p.s("LATEST_POST_DATE"), QString("2024-03-05 10:00:00"));
        QCOMPARE(p.s("OWNER_NAME"), QString("Name of A"));
        VerifyCounters("Queries", "query", "Q1");
        QCOMPARE(Fetch("Queries", "ID = 'Q1'").i("MESS_TOTAL_COUNT"), 1);
        QCOMPARE(Fetch("Queries", "ID = 'Q1'").s("STATUS"), QString("Replied"));
        QCOMPARE(Fetch("Queries", "ID = 'Q1'").i("STATUS_CODE"), 2);

        // The member reads the thread; the next message makes it new again.
        theDatabase().Execute("UPDATE Messages SET STATUS = 'Read', STATUS_CODE = 1 WHERE ID = 'm1'");
        // Marking the parent read outside XMessageSet leaves the counters stale until
        // RefreshContextCounters recounts them, which takes the new count to 0.
        XMessageSet::RefreshContextCounters("Q1", "query");
        QCOMPARE(Fetch("Queries", "ID = 'Q1'").i("MESS_NEW_COUNT"), 0);

        // A second message from the same owner joins m1's thread. The parent keeps id m1, counts 2
        // incoming, returns to New (code 0) and moves LATEST_POST_DATE to the later time. The
        // record still counts one thread.
        Receive("m2", "query", "Q1", "A", "2024-03-06 11:30:00");
        p = Parent("query", "Q1", "A");
        QCOMPARE(p.s("ID"), QString("m1"));
        QCOMPARE(p.i("INCOMING_COUNT"), 2);
        QCOMPARE(p.s("STATUS"), QString("New"));
        QCOMPARE(p.i("STATUS_CODE"), 0);
        QCOMPARE(p.s("LATEST_POST_DATE"), QString("2024-03-06 11:30:00"));
        const Row child = Fetch("Messages", "ID = 'm2'");
        QCOMPARE(child.i("IS_PARENT"), 0);
        QCOMPARE(child.i("IS_INCOMING"), 1);
        VerifyCounters("Queries", "query", "Q1");
        QCOMPARE(Fetch("Queries", "ID = 'Q1'").i("MESS_TOTAL_COUNT"), 1);

        // Another member about the same query: a second thread; threads are counted, not messages.
        Receive("m3", "query", "Q1", "B");
        // Owner B gives a second parent. With both parents at code 0 the record counts 2 threads
        // and 2 new, over 3 message rows.
        QCOMPARE(Parent("query", "Q1", "B").s("ID"), QString("m3"));
        VerifyCounters("Queries", "query", "Q1");
        QCOMPARE(Fetch("Queries", "ID = 'Q1'").i("MESS_TOTAL_COUNT"), 2);
        QCOMPARE(Fetch("Queries", "ID = 'Q1'").i("MESS_NEW_COUNT"), 2);
        QCOMPARE(XMessageSet::CountByContext("Q1", "query"), 2);
        QCOMPARE(Count("SELECT COUNT(*) FROM Messages"), 3);
    }

    // The counters a stored message writes are those a count afterwards finds,
    // whatever the threads held before: read, new, of no state, several
    // senders, a sender's name in another case.
    void countersMatchARecountAfterAnyMix()
    {
        // Q2 starts as New (code 0) so both starting states are mixed in. Sender "a" differs from
        // "A" only in case.
        AddRecord("Queries", "Q1", "Read", 1);
        AddRecord("Queries", "Q2", "New", 0);
        const char *const senders[] = {"A", "B", "a", "C"};
        // A fixed-seed linear congruential generator, so the choice of context, sender and action
        // repeats across runs. Which parent an update touches is chosen by random() in SQL and can
        // vary.
        quint32 seed = 7;
        auto next = [&seed](quint32 n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        // Each of the 60 rounds stores one message and checks that context's counters. Then, with
        // chance 1/4 each, it marks a random parent read or clears its status code. These updates
        // bypass the counters, so the next Receive must recount for the check to hold.
        for (int i = 0; i < 60; ++i) {
            const QString context = next(2) ? "Q1" : "Q2";
            Receive(QString("m%1").arg(i), "query", context, senders[next(4)]);
            VerifyCounters("Queries", "query", context);
            switch (next(4)) {
            case 0:  // the member reads a thread
                theDatabase().Execute("UPDATE Messages SET STATUS = 'Read', STATUS_CODE = 1 WHERE IS_PARENT = 1 AND "
                                      "ID = (SELECT ID FROM Messages WHERE IS_PARENT = 1 ORDER BY random() LIMIT 1)");
                break;
            case 1:  // a parent of no state
                theDatabase().Execute("UPDATE Messages SET STATUS_CODE = NULL WHERE IS_PARENT = 1 AND "
                                      "ID = (SELECT ID FROM Messages WHERE IS_PARENT = 1 ORDER BY random() LIMIT 1)");
                break;
            default:
                break;
            }
        }
        // Only confirms that Q1 got at least one thread under this seed; the per-round checks
        // carry the test.
        QVERIFY(Fetch("Queries", "ID = 'Q1'").i("MESS_TOTAL_COUNT") > 0);
    }

    void undatedMessageKeepsThreadDate()
    {
        AddRecord("Queries", "Q1", "Read", 1);
        Receive("m1", "query", "Q1", "A", "2024-03-05 10:00:00");
        // An empty create_time still counts as an incoming message but must not replace the
        // thread's latest date.
        Receive("m2", "query", "Q1", "A", "");
        const Row p = Parent("query", "Q1", "A");
        QCOMPARE(p.i("INCOMING_COUNT"), 2);
        QCOMPARE(p.s("LATEST_POST_DATE"), QString("2024-03-05 10:00:00"));
    }

    void everyContextTableIsCounted_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("statusAfter");
        // Each context type maps to its table. Every type except order expects the record to end
        // as Replied.
        QTest::newRow("quote") << "Quotes" << "quote" << "Replied";
        QTest::newRow("car query") << "Queries_Cars" << "query_cars" << "Replied";
        QTest::newRow("car quote") << "Quotes_Cars" << "quote_cars" << "Replied";
        QTest::newRow("deal") << "HotDeals" << "deal" << "Replied";
        QTest::newRow("order keeps its state") << "Orders" << "order" << "Completed";
    }
    void everyContextTableIsCounted()
    {
        QFETCH(QString, table);
        QFETCH(QString, type);
        QFETCH(QString, statusAfter);
        const QByteArray t = table.toLatin1();
        // Another member's deal: the member's own are told apart by their state.
        AddRecord(t.constData(), "R1", "Completed", 5,
                  table == "HotDeals" ? QVariantMap{{"IS_INCOMING", 1}} : QVariantMap{});
        Receive("m1", type, "R1", "A");
        Receive("m2", type, "R1", "A");
        Receive("m3", type, "R1", "B");
        const Row r = Fetch(t.constData(), "ID = 'R1'");
        QCOMPARE(r.s("STATUS"), statusAfter);
        // Replied must come with code 2. A record that keeps its state keeps the code 5 that
        // AddRecord stored.
        QCOMPARE(r.i("STATUS_CODE"), statusAfter == "Replied" ? 2 : 5);
        QCOMPARE(r.i("MESS_TOTAL_COUNT"), 2);
        VerifyCounters(t.constData(), type, "R1");
    }

    // The member's own deal awaiting its payment or its withdrawal keeps
    // that state when a message about it comes: the state says it is not live.
    void ownDealBeforeItIsLiveKeepsItsState_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("status");
        // Codes 3, 4 and 5 are the states of an own deal that is not yet live.
        QTest::newRow("awaiting payment") << 3 << "Awaiting payment";
        QTest::newRow("withdrawing") << 4 << "Withdrawing";
        QTest::newRow("not withdrawn") << 5 << "Not withdrawn";
    }
    void ownDealBeforeItIsLiveKeepsItsState()
    {
        QFETCH(int, code);
        QFETCH(QString, status);
        // IS_INCOMING 0 makes D1 the member's own deal. The state must survive while
        // MESS_TOTAL_COUNT still rises to 1, so counters update even when the state is kept.
        AddRecord("HotDeals", "D1", status, code, {{"IS_INCOMING", 0}});
        Receive("m1", "deal", "D1", "A");
        const Row r = Fetch("HotDeals", "ID = 'D1'");
        QCOMPARE(r.s("STATUS"), status);
        QCOMPARE(r.i("STATUS_CODE"), code);
        QCOMPARE(r.i("MESS_TOTAL_COUNT"), 1);
    }

    // A context record read as replied is not written again: only the exact
    // state counts as replied.
    void contextEndsRepliedFromAnyState_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("code");
        // Covers an exact Replied row, the same text in lower case with code 2, the right text
        // with code 0, and Read. Every row must end as exactly "Replied" with code 2.
        QTest::newRow("replied") << "Replied" << 2;
        QTest::newRow("other case") << "replied" << 2;
        QTest::newRow("other code") << "Replied" << 0;
        QTest::newRow("read") << "Read" << 1;
    }
    void contextEndsRepliedFromAnyState()
    {
        QFETCH(QString, status);
        QFETCH(int, code);
        AddRecord("Queries", "Q1", status, code);
        Receive("m1", "query", "Q1", "A");
        const Row r = Fetch("Queries", "ID = 'Q1'");
        QCOMPARE(r.s("STATUS"), QString("Replied"));
        QCOMPARE(r.i("STATUS_CODE"), 2);
        QCOMPARE(r.i("MESS_TOTAL_COUNT"), 1);
    }

    void contextIdWithAQuote()
    {
        // The id holds a quote, a semicolon and SQL text, and the owner holds a quote. Both must
        // be stored as plain data, with the two messages joining one thread and the record found
        // again through a bound parameter.
        const QString id = "Q'1; DROP TABLE Queries; --";
        AddRecord("Queries", id, "New", 0);
        Receive("m1", "query", id, "O'Brien");
        Receive("m2", "query", id, "O'Brien");
        QCOMPARE(Parent("query", id, "O'Brien").i("INCOMING_COUNT"), 2);
        QCOMPARE(Fetch("Queries", "ID = ?", {id}).i("MESS_TOTAL_COUNT"), 1);
        VerifyCounters("Queries", "query", id);
    }

    void unknownOrBroadcastContextTouchesNoRecord_data()
    {
        QTest::addColumn<QString>("type");
        // None of these types names a context table: a broadcast, a raw table name, SQL text and
        // the empty string.
        QTest::newRow("broadcast") << "broadcast";
        QTest::newRow("table name") << "Queries";
        QTest::newRow("hostile") << "query] SET STATUS = 'x' --";
        QTest::newRow("empty") << "";
    }
    void unknownOrBroadcastContextTouchesNoRecord()
    {
        QFETCH(QString, type);
        AddRecord("Queries", "Q1", "Read", 1);
        Receive("m1", type, "Q1", "A");
        // The message is still stored as a parent, but Q1 keeps its state and zero counters, and
        // ContextTable returns empty.
        QCOMPARE(Count("SELECT COUNT(*) FROM Messages WHERE ID = 'm1' AND IS_PARENT = 1"), 1);
        const Row q = Fetch("Queries", "ID = 'Q1'");
        QCOMPARE(q.s("STATUS"), QString("Read"));
        QCOMPARE(q.i("MESS_TOTAL_COUNT"), 0);
        QVERIFY(XMessageSet::ContextTable(type).isEmpty());
    }

    void redeliveredMessageChangesNothing()
    {
        AddRecord("Quotes", "T1", "New", 0);
        Receive("m1", "quote", "T1", "A");
        // The repeated id makes Update throw. No second row is stored, the parent's count stays 1
        // and the counters still match.
        QVERIFY_THROWS_EXCEPTION(DbException, Receive("m1", "quote", "T1", "A"));
        QCOMPARE(Parent("quote", "T1", "A").i("INCOMING_COUNT"), 1);
        QCOMPARE(Count("SELECT COUNT(*) FROM Messages"), 1);
        VerifyCounters("Quotes", "quote", "T1");
    }

    void storingNestsInTheCallersTransaction()
    {
        AddRecord("Queries", "Q1", "Read", 1);
        {
            // Receive's writes join the caller's transaction. Rolling it back removes both
            // messages and the Replied state, while committing keeps them.
            SqlTransaction poll(theDatabase().Connection());
            Receive("m1", "query", "Q1", "A");
            Receive("m2", "query", "Q1", "A");
            poll.Rollback();
        }
        QCOMPARE(Count("SELECT COUNT(*) FROM Messages"), 0);
        QCOMPARE(Fetch("Queries", "ID = 'Q1'").s("STATUS"), QString("Read"));
        {
            SqlTransaction poll(theDatabase().Connection());
            Receive("m1", "query", "Q1", "A");
            poll.Commit();
        }
        VerifyCounters("Queries", "query", "Q1");
        QCOMPARE(Fetch("Queries", "ID = 'Q1'").i("MESS_TOTAL_COUNT"), 1);
    }

    void counterRefreshKeepsTheRecordsState()
    {
        // The message first turns T1 into Replied, as in everyContextTableIsCounted. The test then
        // restores Completed (code 5) and deletes the message, so the refresh must bring both
        // counters to 0 without setting a state.
        AddRecord("Quotes", "T1", "Completed", 5);
        Receive("m1", "quote", "T1", "A");
        theDatabase().Execute("UPDATE Quotes SET STATUS = 'Completed', STATUS_CODE = 5 WHERE ID = 'T1'");
        theDatabase().Execute("DELETE FROM Messages WHERE ID = 'm1'");
        XMessageSet::RefreshContextCounters("T1", "quote");
        const Row r = Fetch("Quotes", "ID = 'T1'");
        QCOMPARE(r.s("STATUS"), QString("Completed"));
        QCOMPARE(r.i("STATUS_CODE"), 5);
        QCOMPARE(r.i("MESS_TOTAL_COUNT"), 0);
        QCOMPARE(r.i("MESS_NEW_COUNT"), 0);
    }

    void marketComesFromTheContextRecord_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("marketId");
        QTest::addColumn<QString>("marketName");
        QTest::addColumn<QString>("expectedName");
        // The market id is copied from the context record. The market name is copied as well,
        // except for id PERSONAL, where the record's C_NAME is shown instead.
        QTest::newRow("query in a market") << "query" << "M7" << "Parts West" << "Parts West";
        QTest::newRow("personal query") << "query" << "PERSONAL" << "ignored" << "Bob Seller";
        QTest::newRow("car quote") << "quote_cars" << "M9" << "Cars East" << "Cars East";
    }
    void marketComesFromTheContextRecord()
    {
        QFETCH(QString, type);
        QFETCH(QString, marketId);
        QFETCH(QString, marketName);
        QFETCH(QString, expectedName);
        // Looks up the table from the type so each data row writes the record where the code will
        // read it.
        const QString table = XMessageSet::ContextTable(type);
        AddRecord(table.toLatin1().constData(), "R1", "New", 0,
                  {{"MARKET_ID", marketId}, {"MARKET_NAME", marketName}, {"C_NAME", "Bob Seller"}});
        Receive("m1", type, "R1", "A");
        const Row m = Fetch("Messages", "ID = 'm1'");
        QCOMPARE(m.s("MARKET_ID"), marketId);
        QCOMPARE(m.s("MARKET_NAME"), expectedName);

        // With no context record, the message is stored with an empty MARKET_ID.
        Receive("m2", type, "missing", "A");  // no such record: no market
        QCOMPARE(Fetch("Messages", "ID = 'm2'").s("MARKET_ID"), QString());
    }

    void folderShowsTheMarketModesThreads_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("types");
        // Mode 0 shows the parts query and quote threads and mode 1 the cars ones. Broadcast, deal
        // and order threads show in both.
        QTest::newRow("parts") << 0 << QStringList{"broadcast", "deal", "order", "query", "quote"};
        QTest::newRow("cars") << 1 << QStringList{"broadcast", "deal", "order", "query_cars", "quote_cars"};
    }
    void folderShowsTheMarketModesThreads()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, types);
        // Two messages per type from the same owner. The second is a child, so each type can
        // appear at most once in the folder.
        int n = 0;
        for (const char *type : Korvant::ContextTypeNames) {
            Receive(QString("p%1").arg(n), type, "C1", "A");
            Receive(QString("c%1").arg(n++), type, "C1", "A");  // a child: never listed
        }
        // The mode is set after storing and before the filter is built, so only the folder query
        // depends on it.
        m_app->frame.marketMode = mode;
        XMessageSet set;
        set.GetFolderFilter(150);
        set.Open();
        QStringList shown;
        for (set.MoveFirst(); !set.IsEOF(); set.MoveNext())
            shown << set.GetText("CONTEXT_TYPE");
        // Sorted because the test checks which threads are listed, not their order.
        shown.sort();
        QCOMPARE(shown, types);
    }

    void carsContext()
    {
        XMessageSet set;
        set.AddNew();
        set.SetText("CONTEXT_TYPE", "quote_cars");
        // The result follows the current CONTEXT_TYPE field, so changing it on the same row flips
        // the answer.
        QVERIFY(set.IsCarsContext());
        set.SetText("CONTEXT_TYPE", "quote");
        QVERIFY(!set.IsCarsContext());
    }

    void messageRequest()
    {
        XMessageSet set;
        set.AddNew();
        set.SetText("CONTEXT_ID", "Q1");
        set.SetText("CONTEXT_TYPE", "query");
        set.SetInt("LIVE_TIME", 30);
        set.SetText("MESSAGE_SUBJ", "Price & delivery");
        set.SetText("MESSAGE_BODY", "<b>Is it still there?</b>");
        set.SetText("OWNER_ID", "12345678");
        XRequest request("newMessage");
        // OWNER_ID becomes the recipient's passport_id. The subject and body are escaped as text,
        // so the markup in the body arrives as literal characters. The children come in a fixed
        // order.
        set.BuildMessageXml(request);
        QCOMPARE(request.GetRequestRoot().Select("message").ToXml(),
                 QByteArray("<message><recipients><passport_id>12345678</passport_id></recipients>"
                            "<context_id>Q1</context_id><context_type>query</context_type><live_time>30</live_time>"
                            "<subject>Price &amp; delivery</subject>"
                            "<body>&lt;b&gt;Is it still there?&lt;/b&gt;</body></message>"));
    }

    void threadXml_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("reply");
        // A thread owned by another member gets reply="1". One owned by the session's passport
        // "me" gets no reply attribute.
        QTest::newRow("another member") << "A" << true;
        QTest::newRow("own passport") << "me" << false;
    }
    void threadXml()
    {
        QFETCH(QString, owner);
        QFETCH(bool, reply);
        Receive("m1", "deal", "D1", owner, "2024-03-05 10:00:00");
        Receive("m2", "deal", "D1", owner, "2024-03-07 09:15:00");
        // Owner "other" opens a separate thread, which must not appear in the listing.
        Receive("x", "deal", "D1", "other", "2024-03-08 09:15:00");  // another thread
        {
            // The member's own answer is dated between the two received messages, so the listing
            // must interleave it by time.
            XBaseSet sent(nullptr, "Messages");
            sent.AddNew();
            sent.SetText("ID", "s1");
            sent.SetText("CONTEXT_ID", "D1");
            sent.SetText("CONTEXT_TYPE", "deal");
            sent.SetText("OWNER_ID", owner);
            sent.SetBool("IS_INCOMING", false);
            sent.SetText("MESSAGE_BODY", "My answer");
            sent.SetDate("POST_DATE", QDateTime(QDate(2024, 3, 6), QTime(8, 0)));
            QVERIFY(sent.Update());
        }
        XMessageSet set;
        set.Select(XMessageSet::FormatParentFilter("D1", "deal", owner));
        QVERIFY(!set.IsEOF());
        XmlDoc doc = XmlDoc::Create("message-details");
        set.BuildThreadXml(doc.Root());
        const QString flag = reply ? " reply=\"1\"" : "";
        // Messages are listed newest first, with post dates cut to minutes. Only received messages
        // carry incoming="1", and the own answer shows the profile name as its sender.
        QCOMPARE(QString::fromUtf8(doc.Root().ToXml()),
                 "<message-details context-type=\"deal\"" + flag + ">"
                 "<message incoming=\"1\"><sender-name>Name of " + owner + "</sender-name>"
                 "<post-date>2024-03-07 09:15</post-date><message-body>Body of m2</message-body></message>"
                 "<message><sender-name>Me Myself</sender-name><post-date>2024-03-06 08:00</post-date>"
                 "<message-body>My answer</message-body></message>"
                 "<message incoming=\"1\"><sender-name>Name of " + owner + "</sender-name>"
                 "<post-date>2024-03-05 10:00</post-date><message-body>Body of m1</message-body></message>"
                 "</message-details>");
    }

    // A thread lists its messages newest first; those of the same second
    // (the server's stamp) in the order they came, whatever that order: every
    // order of three messages of one second is tried, one of them the
    // member's own, plus one of an earlier second stored last.
    void sameSecondKeepsTheOrderTheyCame_data()
    {
        QTest::addColumn<QStringList>("arrival");
        QStringList ids{"own", "r1", "r2"};
        // Sorting first matters because next_permutation stops after the last order; from the
        // lowest order the loop yields all 6.
        std::sort(ids.begin(), ids.end());
        do {
            QTest::newRow(qPrintable(ids.join(','))) << ids;
        } while (std::next_permutation(ids.begin(), ids.end()));
    }
    void sameSecondKeepsTheOrderTheyCame()
    {
        QFETCH(QStringList, arrival);
        const auto store = [](const QString &id, const QString &time) {
            if (id != "own") {
                Receive(id, "deal", "D1", "A", time);
                return;
            }
            QVERIFY(StoreOwn(id, "Body of own", time));
        };
        for (const QString &id : arrival)
            store(id, "2024-03-05 10:00:30");
        // Stored last but one second earlier, so it must be listed after all three.
        store("early", "2024-03-05 10:00:29");
        XMessageSet set;
        set.Select(XMessageSet::FormatParentFilter("D1", "deal", "A"));
        QVERIFY(!set.IsEOF());
        XmlDoc doc = XmlDoc::Create("message-details");
        set.BuildThreadXml(doc.Root());
        QStringList listed;
        for (const XmlNode &m : doc.Root().Children())
            listed << m.ChildText("message-body").mid(QStringLiteral("Body of ").size());
        // Within one second the latest arrival is listed first. For an arrival of own, r1, r2 the
        // expected list is r2, r1, own, early.
        QStringList expected(arrival.rbegin(), arrival.rend());
        expected << "early";
        QCOMPARE(listed, expected);
    }

    // The member's own message kept without the server's answer is shown as
    // not confirmed in its thread; one the server took is not.
    void unconfirmedMessageIsMarked()
    {
        Receive("m1", "deal", "D1", "A", "2024-03-05 10:00:00");
        const QString kept = XMessageSet::NewUnconfirmedId();
        QVERIFY(XMessageSet::IsUnconfirmedId(kept));
        // M-7 is stored a minute before the unconfirmed id, so the unconfirmed message is the
        // newest own message. Each body is its own id so the check can find it.
        for (const QString &id : {QString("M-7"), kept}) {
            QVERIFY(StoreOwn(id, id, id == kept ? "2024-03-05 10:02:00" : "2024-03-05 10:01:00"));
        }
        XMessageSet set;
        set.Select(XMessageSet::FormatParentFilter("D1", "deal", "A"));
        XmlDoc doc = XmlDoc::Create("message-details");
        set.BuildThreadXml(doc.Root());
        const QString xml = QString::fromUtf8(doc.Root().ToXml());
        QVERIFY2(xml.contains("<message unconfirmed=\"1\"><sender-name>Me Myself</sender-name><post-date>2024-03-05 "
                              "10:02</post-date><message-body>" + kept),
                 qPrintable(xml));
        // Exactly one occurrence, so the message with id M-7 must carry no unconfirmed mark.
        QCOMPARE(xml.count("unconfirmed"), 1);
    }

    void welcomeMessages()
    {
        XMessageSet set;
        // The two welcome messages are stored as new broadcast parents from owner 00000001, with
        // 8-digit ids and context ids, and bodies that start with the profile name.
        set.AddWelcomeMessages();
        set.SetSort("POST_DATE DESC");
        set.Requery();
        QCOMPARE(set.GetRecordCount(), 2);
        QStringList subjects;
        QDateTime first;
        for (set.MoveFirst(); !set.IsEOF(); set.MoveNext()) {
            QCOMPARE(set.GetText("CONTEXT_TYPE"), QString("broadcast"));
            QCOMPARE(set.GetText("OWNER_ID"), QString("00000001"));
            QVERIFY(set.GetBool("IS_PARENT"));
            QVERIFY(set.GetBool("IS_INCOMING"));
            QCOMPARE(set.GetInt("STATUS_CODE"), 0);
            QCOMPARE(set.GetText("STATUS"), QString("New"));
            QVERIFY(QRegularExpression("^\\d{8}$").match(set.GetText("ID")).hasMatch());
            QVERIFY(QRegularExpression("^\\d{8}$").match(set.GetText("CONTEXT_ID")).hasMatch());
            // With no replies, a welcome thread's latest date is its own post date.
            QCOMPARE(set.GetDate("LATEST_POST_DATE"), set.GetDate("POST_DATE"));
            QVERIFY(set.GetText("MESSAGE_BODY").startsWith("Me Myself,"));
            subjects << set.GetText("MESSAGE_SUBJ");
            if (!first.isValid())
                first = set.GetDate("POST_DATE");
            else
                QCOMPARE(set.GetDate("POST_DATE").secsTo(first), 1);
        }
        QCOMPARE(subjects, (QStringList{"Welcome to Korvant", "Selling on Korvant is FREE for you"}));
    }

private:
    // Owns the app and its database for one test, from init to cleanup.
    std::unique_ptr<TestApp> m_app;
};

// The moc include is needed because the Q_OBJECT test class is declared in this source file.
KORVANT_TEST_MAIN(TestMessages)
#include "tst_messages.moc"
