/*
 * Tests the navigator's per-node counters against a real KVDatabase. Each test starts a TestApp
 * whose database slot holds a fresh KVDatabase, calls init() on it, inserts rows with the small
 * insert helpers, and then compares the NodeCounters results with expected strings or with counts
 * taken straight from the quote tables. Several tests put an sqlite3 trace on the connection to
 * capture every statement a counter runs. They then pass each statement through EXPLAIN QUERY PLAN
 * to check that it reads an index rather than walking a table. The quote tests also check two
 * things about the QUOTE_TOTAL_COUNT and QUOTE_NEW_COUNT columns: they stay equal to what the
 * quotes say after any write, and a file without them gets them when it is opened.
 */
#include "RecordingWaits.h"
#include "TestApp.h"
#include "TestEnv.h"

#include "app/ThreadWait.h"
#include "db/KVDatabase.h"
#include "db/Schema.h"
#include "db/XInventorySet.h"
#include "db/XOrderSet.h"
#include "db/XQueryCarsSet.h"
#include "db/XQuerySet.h"
#include "frame/NodeCounters.h"

#include <QRegularExpression>
#include <QTest>

#include <functional>

#include <sqlite3.h>

namespace {

// Builds app options whose extra slots fill GlobalSlot::Database with a factory that makes a new
// KVDatabase, so each TestApp owns its own database. Every test still calls init() on it before
// inserting anything.
TestApp::Options WithDatabase()
{
    TestApp::Options o;
    o.extra = {{GlobalSlot::Database, [] { return std::make_unique<KVDatabase>(); }}};
    return o;
}

// Inserts one query row with bound values. Only the table name is spliced into the SQL text, so an
// id holding a quote, such as Q'1, reaches the database unchanged. archive defaults to 0, meaning
// not archived.
void AddQuery(const char *table, const QString &id, int incoming, int status, int archive = 0)
{
    theDatabase().Execute(QStringLiteral("INSERT INTO %1 (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE) VALUES (?, ?, ?, ?)")
                              .arg(QLatin1String(table)),
                          {id, incoming, archive, status});
}

// Inserts one quote that points at queryId, with IS_INCOMING always 1. As in AddQuery, only the
// table name enters the SQL text and every value is bound.
void AddQuote(const char *table, const QString &id, const QString &queryId, int status)
{
    theDatabase().Execute(QStringLiteral("INSERT INTO %1 (ID, QUERY_ID, STATUS_CODE, IS_INCOMING) VALUES (?, ?, ?, 1)")
                              .arg(QLatin1String(table)),
                          {id, queryId, status});
}

// Statements the connection runs while it is installed.
class StatementCounter
{
public:
    // Installs a statement trace with this object as its context, so each statement sqlite starts
    // adds one to count. A connection holds one trace callback at a time, so this replaces any
    // trace set before.
    explicit StatementCounter(sqlite3 *db) : m_db(db)
    {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &StatementCounter::OnTrace, this);
    }
    // Clears the trace with a zero mask and a null callback. The hook holds a pointer to this
    // object, so the object must stay in scope for as long as statements are to be counted.
    ~StatementCounter() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    int count = 0;

private:
    // The second argument is the context given at install, cast back to the counter. sqlite
    // ignores the callback's return value for this event.
    static int OnTrace(unsigned, void *self, void *, void *)
    {
        ++static_cast<StatementCounter *>(self)->count;
        return 0;
    }
    sqlite3 *m_db;
};

// A quote page's total and new quotes counted from the quotes themselves,
// query by query.
std::pair<int, int> CountedFromQuotes(KVDatabase &db, int node)
{
    // Only nodes 159 and 162 are counted against the car tables; every other node uses the parts
    // queries and quotes.
    const bool cars = node == 159 || node == 162;
    XQuerySet parts(&db);
    XQueryCarsSet carQueries(&db);
    // The folder's own filter, a SQL fragment with its bound arguments, picks the same queries the
    // page lists, so the sums below cover exactly that page.
    const SqlExpr filter = cars ? carQueries.GetFolderFilter(node) : parts.GetFolderFilter(node);
    // For each query, n counts its quotes and f counts those with status 0. MAX(n, 1) lets a query
    // with no quote count as one row, and COALESCE turns an empty folder's NULL sums into 0.
    // Example: a query with A1 and A2 at status 0 and A3 at status 1 adds 3 and 2; a query with no
    // quote adds 1 and 0.
    SqlStatement &st = db.Connection().Prepare(
        QStringLiteral("SELECT COALESCE(SUM(MAX(n, 1)), 0), COALESCE(SUM(f), 0) FROM (SELECT "
                       "(SELECT COUNT(*) FROM %1 WHERE QUERY_ID = q.ID) AS n, "
                       "(SELECT COUNT(*) FROM %1 WHERE QUERY_ID = q.ID AND STATUS_CODE = 0) AS f FROM %2 AS q WHERE %3)")
            .arg(cars ? "Quotes_Cars" : "Quotes", cars ? "Queries_Cars" : "Queries", filter.text));
    // The outer SQL adds no placeholders of its own, so the filter's arguments line up with the
    // filter's placeholders.
    st.BindAll(filter.args);
    st.Step();
    const std::pair<int, int> counted{st.Int(0), st.Int(1)};
    // Reset after reading leaves the prepared statement, which Prepare hands back by reference,
    // ready for its next use.
    st.Reset();
    return counted;
}

// Every quote page counted as the navigator counts it, and from the quotes.
QStringList QuotePages(KVDatabase &db)
{
    XQuerySet parts(&db);
    XQueryCarsSet cars(&db);
    QStringList out;
    // These are the four quote pages. Ids above 1000 are counted through the parts query set, the
    // rest through the car set.
    for (int node : {20003, 20101, 159, 162}) {
        const auto [total, fresh] = NodeCounters::CountQuotes(node > 1000 ? static_cast<XBaseSet &>(parts) : cars, node);
        const auto [quotesTotal, quotesFresh] = CountedFromQuotes(db, node);
        // Each line reads "node total/new from the quotes total/new", so its second and last words
        // match whenever the kept counts agree with the quotes.
        out << QStringLiteral("%1 %2/%3 from the quotes %4/%5").arg(node).arg(total).arg(fresh).arg(quotesTotal).arg(quotesFresh);
    }
    return out;
}

// Runs run() with a trace that records each statement's SQL with its bound values written in, then
// removes the trace and returns the list. The list is static because only a capture-less lambda
// converts to the C callback, and such a lambda cannot reach a local. Calls must therefore not
// nest, and any trace already set on db is replaced.
QStringList Statements(sqlite3 *db, const std::function<void()> &run)
{
    static QStringList statements;
    statements.clear();
    const auto capture = [](unsigned, void *, void *stmt, void *) {
        // sqlite3_expanded_sql allocates its result, so it is copied into a QString and then freed
        // with sqlite3_free.
        char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(stmt));
        statements << QString::fromUtf8(sql);
        sqlite3_free(sql);
        return 0;
    };
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, capture, nullptr);
    run();
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    return statements;
}

// Joins the detail column (index 3) of each plan row, one per line, so tests can search the text
// for SCAN or an index name. Captured SQL already has its values written in, so it prepares with
// nothing to bind.
QString PlanOf(const QString &sql)
{
    QString plan;
    SqlStatement &st = theDatabase().Connection().Prepare("EXPLAIN QUERY PLAN " + sql);
    while (st.Step())
        plan += st.Text(3) + '\n';
    st.Reset();
    return plan;
}

} // namespace

// Each slot is a QTest case; a _data slot feeds rows to the slot of the same name without that
// suffix.
class TestNodeCounters : public QObject
{
    Q_OBJECT
private slots:
    void quoteTotalsOfQueryPages();
    void carQuoteTotals();
    void queryWithoutQuoteCountsAsItsRow();
    void quotesOfEveryShape();
    void referredLeadsCountInAnIndex();
    void quotePagesCountInAnIndex();
    void countsReadNoTableWhole();
    void quoteCountsFollowEveryWrite_data();
    void quoteCountsFollowEveryWrite();
    void fileOfThePreviousSchemaIsCounted_data();
    void fileOfThePreviousSchemaIsCounted();
    void confirmedOrdersCountByUnreadUpdate();
    void catalogHasNoNewCount();
    void quoteTotalsAreOneStatementWhateverTheQueries();
    void countersOfEachMode();
    void reloadByRole_data();
    void reloadByRole();
};

void TestNodeCounters::quoteTotalsOfQueryPages()
{
    TestApp t(WithDatabase());
    QVERIFY(theDatabase().init());
    // Buyer's pending quotes (outgoing, status 2 or 3); a quote in ' keeps out of SQL text.
    AddQuery("Queries", "Q'1", 0, 2);
    AddQuery("Queries", "Q2", 0, 3);
    AddQuery("Queries", "Q3", 0, 0);        // open request: its quotes are not pending
    AddQuery("Queries", "Q4", 1, 2);        // replied quote of the seller
    AddQuery("Queries", "Q5", 0, 2, 1);     // archived
    AddQuote("Quotes", "A1", "Q'1", 0);
    AddQuote("Quotes", "A2", "Q'1", 0);
    AddQuote("Quotes", "A3", "Q'1", 1);
    AddQuote("Quotes", "A4", "q2", 0);      // ids compare without case, like the column
    AddQuote("Quotes", "A5", "Q3", 0);
    AddQuote("Quotes", "A6", "Q4", 0);
    AddQuote("Quotes", "A7", "Q4", 2);
    AddQuote("Quotes", "A8", "Q5", 0);

    XQuerySet queries;
    // Node 20003 takes Q'1 and Q2. Q'1 has A1, A2 and A3, and Q2 has A4 through 'q2', so the total
    // is 3 + 1 = 4 and the new count is 2 + 1 = 3. Q3, Q4 and Q5 are left out.
    QCOMPARE(NodeCounters::CountNodeRecords(queries, 20003, false), 4);
    QCOMPARE(NodeCounters::CountNodeRecords(queries, 20003, true), 3);
    // Node 20101 takes Q4 alone: A6 at status 0 and A7 at status 2 give 2 in all, 1 new.
    QCOMPARE(NodeCounters::CountNodeRecords(queries, 20101, false), 2);
    QCOMPARE(NodeCounters::CountNodeRecords(queries, 20101, true), 1);
    // Plain pages count their queries.
    QCOMPARE(NodeCounters::CountNodeRecords(queries, 20002, false), 1);
    QCOMPARE(NodeCounters::CountNodeRecords(queries, 20002, true), 1);

    NodeCounters counters;
    // The navigator string shows total/new and its style; for 20003 it agrees with
    // CountNodeRecords' 4/3.
    QCOMPARE(counters.Count(20003).ToString(), QStringLiteral("20003 4/3 bold parts"));
    // 20101 has a total only.
    QCOMPARE(counters.Count(20101).ToString(), QStringLiteral("20101 2/0 bold parts"));
}

void TestNodeCounters::carQuoteTotals()
{
    TestApp t(WithDatabase());
    QVERIFY(theDatabase().init());
    AddQuery("Queries_Cars", "C1", 0, 2);
    AddQuery("Queries_Cars", "C2", 1, 3);
    AddQuery("Queries_Cars", "C3", 1, 0);
    AddQuote("Quotes_Cars", "K1", "C1", 0);
    AddQuote("Quotes_Cars", "K2", "C1", 1);
    AddQuote("Quotes_Cars", "K3", "C2", 0);
    // A parts quote of the same id is not a car quote.
    AddQuote("Quotes", "K4", "C1", 0);

    NodeCounters counters;
    // Node 159 takes C1: K1 and K2 give 2 in all, 1 new. K4 sits in Quotes and does not count
    // here.
    QCOMPARE(counters.Count(159).ToString(), QStringLiteral("159 2/1 bold cars"));
    // Node 162 takes C2's one quote, K3, shown with no new count, as 20101 is.
    QCOMPARE(counters.Count(162).ToString(), QStringLiteral("162 1/0 bold cars"));
    QCOMPARE(counters.Count(161).ToString(), QStringLiteral("161 1/1 bold cars"));
}

// A lead marked replied by a message, with no quote of its own, is a row of
// Replied Quotes as well: the counter counts it with the quoted ones.
void TestNodeCounters::queryWithoutQuoteCountsAsItsRow()
{
    TestApp t(WithDatabase());
    QVERIFY(theDatabase().init());
    AddQuery("Queries", "Q1", 1, 2);
    AddQuery("Queries", "Q2", 1, 2);
    AddQuote("Quotes", "A1", "Q2", 0);
    AddQuote("Quotes", "A2", "Q2", 1);
    AddQuery("Queries_Cars", "C1", 1, 2);
    NodeCounters counters;
    // Q1 has no quote and counts as 1, and Q2 has two quotes, so 1 + 2 = 3. C1 lives in the car
    // table and does not reach this parts page.
    QCOMPARE(counters.Count(20101).ToString(), QStringLiteral("20101 3/0 bold parts"));
    // C1 has no quote, so it counts as its own single row.
    QCOMPARE(counters.Count(162).ToString(), QStringLiteral("162 1/0 bold cars"));
    AddQuote("Quotes", "A3", "Q1", 0);
    // Q1's first quote takes the place of its one-row count, so the total stays at 3.
    QCOMPARE(counters.Count(20101).ToString(), QStringLiteral("20101 3/0 bold parts"));
}

// Quotes whose query ids differ in case, quotes of no query, a folder whose
// queries have no quote at all, and an empty folder.
void TestNodeCounters::quotesOfEveryShape()
{
    TestApp t(WithDatabase());
    QVERIFY(theDatabase().init());
    NodeCounters counters;
    // For an empty folder the sums fall back to 0 rather than nothing.
    QCOMPARE(counters.Count(20101).ToString(), QStringLiteral("20101 0/0 bold parts"));
    AddQuery("Queries", "Q1", 1, 2);
    AddQuery("Queries", "Q2", 1, 3);
    AddQuery("Queries", "q3", 0, 2);
    // Before any quote exists, the incoming queries Q1 and Q2 each count as one row.
    QCOMPARE(counters.Count(20101).ToString(), QStringLiteral("20101 2/0 bold parts"));
    QCOMPARE(counters.Count(20003).ToString(), QStringLiteral("20003 1/0 bold parts"));
    AddQuote("Quotes", "A1", "q1", 0);
    AddQuote("Quotes", "A2", "Q1", 1);
    AddQuote("Quotes", "A3", "q1", 0);
    AddQuote("Quotes", "A4", "Q3", 0);
    AddQuote("Quotes", "A5", "Q9", 0);
    theDatabase().Execute("INSERT INTO Quotes (ID, STATUS_CODE) VALUES ('A6', 0)");
    // Q1 gets A1, A2 and A3 through either case of its id (3), and Q2 still has none (1), so the
    // total is 4. A5 and A6 reach no query.
    QCOMPARE(counters.Count(20101).ToString(), QStringLiteral("20101 4/0 bold parts"));
    // A1 and A3 are Q1's two quotes at status 0, yet the navigator string above still shows no new
    // count for 20101.
    QCOMPARE(NodeCounters::CountNodeRecords(*std::make_unique<XQuerySet>(), 20101, true), 2);
    // A4's 'Q3' matches q3 despite the case, giving the buyer's page 1/1.
    QCOMPARE(counters.Count(20003).ToString(), QStringLiteral("20003 1/1 bold parts"));
}

// The referred leads' folder is counted in an index alone, not by reading
// every incoming lead's row.
void TestNodeCounters::referredLeadsCountInAnIndex()
{
    TestApp t(WithDatabase());
    QVERIFY(theDatabase().init());
    sqlite3 *db = theDatabase().Connection().Handle();
    // This list is static for the same reason as in Statements: a capture-less callback can only
    // reach a static.
    static QStringList statements;
    statements.clear();
    const auto capture = [](unsigned, void *, void *stmt, void *) {
        char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(stmt));
        statements << QString::fromUtf8(sql);
        sqlite3_free(sql);
        return 0;
    };
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, capture, nullptr);
    NodeCounters counters;
    counters.Count(137);
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    // Counting node 137 runs exactly two statements.
    QCOMPARE(statements.size(), 2);
    for (const QString &sql : statements) {
        QString plan;
        SqlStatement &st = theDatabase().Connection().Prepare("EXPLAIN QUERY PLAN " + sql);
        while (st.Step())
            plan += st.Text(3) + '\n';
        st.Reset();
        // Any SCAN fails here, even a scan of an index, so each read must be a search by key.
        QVERIFY2(!plan.contains("SCAN"), qPrintable(sql + '\n' + plan));
        // The statement on REFERER_ID without STATUS_CODE must be answered from the covering index
        // alone, with no table row read.
        if (sql.contains("REFERER_ID") && !sql.contains("STATUS_CODE"))
            QVERIFY2(plan.contains("COVERING INDEX index_Queries_REFERER_ID_IS_INCOMING_IS_ARCHIVE"), qPrintable(plan));
    }
}

// A quote page sums the counts its queries keep, in the index of the
// folder's filter and the counts: no quote is read, nor any query's row.
void TestNodeCounters::quotePagesCountInAnIndex()
{
    TestApp t(WithDatabase());
    QVERIFY(theDatabase().init());
    NodeCounters counters;
    for (int node : {20003, 20101, 159, 162}) {
        const QStringList statements =
            Statements(theDatabase().Connection().Handle(), [&counters, node] { counters.Count(node); });
        // Each quote page costs exactly one statement.
        QCOMPARE(statements.size(), 1);
        const QString plan = PlanOf(statements[0]);
        const QString table = node > 1000 ? "Queries" : "Queries_Cars";
        // This index holds the filter's columns and both counts, so the page's sums come from the
        // index with no query row read.
        QVERIFY2(plan.contains("COVERING INDEX index_" + table +
                               "_IS_INCOMING_IS_ARCHIVE_STATUS_CODE_QUOTE_TOTAL_COUNT_QUOTE_NEW_COUNT"),
                 qPrintable(statements[0] + '\n' + plan));
        // No quote table may appear in the plan, so the page relies on the counts kept on the
        // queries.
        QVERIFY2(!plan.contains("Quotes") && !plan.contains("SCAN"), qPrintable(plan));
    }
}

// No counter reads a folder's rows one by one through its whole table: each
// is read in an index of its filter (a catalog's count of all rows in any).
// Messages aside: an index covering its folder's filter would make the
// message list count its kept thread's place in a pass of its own.
void TestNodeCounters::countsReadNoTableWhole()
{
    TestApp t(WithDatabase());
    QVERIFY(theDatabase().init());
    // The second argument returns empty Markets for any mode, so the test depends on no market
    // figures.
    NodeCounters counters(nullptr, [](int) { return NodeCounters::Markets{}; });
    const QStringList statements = Statements(theDatabase().Connection().Handle(), [&counters] {
        counters.UpdatePartsCounters();
        counters.UpdateCarsCounters();
    });
    // Requiring more than 20 statements guards against a trace that caught nothing, which would
    // let the loop pass with no checks.
    QVERIFY(statements.size() > 20);
    // A bare scan is a plan line holding only "SCAN" and a name, meaning a whole-table read. "SCAN
    // t USING COVERING INDEX" does not match, so index scans are allowed.
    static const QRegularExpression bareScan(QStringLiteral("^SCAN \\w+$"), QRegularExpression::MultilineOption);
    for (const QString &sql : statements) {
        const QString plan = PlanOf(sql);
        // A statement whose plan scans Messages is skipped as a whole, including its other reads.
        if (plan.contains(QStringLiteral("SCAN Messages")))
            continue;
        QVERIFY2(!plan.contains(bareScan), qPrintable(sql + '\n' + plan));
    }
}

void TestNodeCounters::quoteCountsFollowEveryWrite_data()
{
    // %1 the query table, %2 its quotes; statements apart by ';'.
    QTest::addColumn<QString>("writes");
    // This row writes nothing, so the fixture's own counts are checked against fixed strings.
    QTest::newRow("nothing written") << "";
    QTest::newRow("quotes inserted")
        << "INSERT INTO %2 (ID, QUERY_ID, STATUS_CODE) VALUES ('N1', 'q4', 0), ('N2', 'Q4', 1), ('N3', 'Q1', 0)";
    QTest::newRow("quotes deleted") << "DELETE FROM %2 WHERE ID IN ('A1', 'A4')";
    QTest::newRow("all quotes deleted") << "DELETE FROM %2";
    QTest::newRow("moved to another query") << "UPDATE %2 SET QUERY_ID = 'Q4' WHERE ID = 'A1'";
    QTest::newRow("moved to a query of no quote page") << "UPDATE %2 SET QUERY_ID = 'Q5' WHERE ID = 'A3'";
    // A NULL QUERY_ID matches no query, so Q2 loses its quote.
    QTest::newRow("moved to no query") << "UPDATE %2 SET QUERY_ID = NULL WHERE ID = 'A3'";
    QTest::newRow("status changed")
        << "UPDATE %2 SET STATUS_CODE = 1 WHERE ID = 'A1'; UPDATE %2 SET STATUS_CODE = 0 WHERE ID = 'A5'";
    // A NULL status is not 0, so A1 must leave Q1's new count.
    QTest::newRow("status made empty") << "UPDATE %2 SET STATUS_CODE = NULL WHERE ID = 'A1'";
    QTest::newRow("query and status at once") << "UPDATE %2 SET QUERY_ID = 'Q2', STATUS_CODE = 0 WHERE ID = 'A5'";
    // REPLACE removes the existing A1 before the new row goes in, and the counts must end as one
    // quote at status 2.
    QTest::newRow("quote written again whole")
        << "INSERT OR REPLACE INTO %2 (ID, QUERY_ID, STATUS_CODE) VALUES ('A1', 'Q1', 2)";
    // N1 arrives while no Q1 exists, and then Q1 is inserted. The new query row must start with
    // the counts of the quotes already waiting for it.
    QTest::newRow("query stored after its quotes")
        << "DELETE FROM %1 WHERE ID = 'Q1'; INSERT INTO %2 (ID, QUERY_ID, STATUS_CODE) VALUES ('N1', 'Q1', 0);"
           "INSERT INTO %1 (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE) VALUES ('Q1', 0, 0, 2)";
    // Q5 moves from status 0 to 3, which brings it and its quote A6 into the buyer's quote page.
    QTest::newRow("query moved to a quote page") << "UPDATE %1 SET STATUS_CODE = 3 WHERE ID = 'Q5'";
    // Archiving Q3 removes it from the incoming page.
    QTest::newRow("query archived") << "UPDATE %1 SET IS_ARCHIVE = 1 WHERE ID = 'Q3'";
}

// Whatever writes the quotes, each query's counts stay what its quotes say,
// and a page counts as the quotes counted one by one would.
void TestNodeCounters::quoteCountsFollowEveryWrite()
{
    QFETCH(QString, writes);
    TestApp t(WithDatabase());
    QVERIFY(theDatabase().init());
    // The same fixture and the same writes go to the parts tables and to the car tables in turn.
    for (const auto &[queries, quotes] : {std::pair{"Queries", "Quotes"}, std::pair{"Queries_Cars", "Quotes_Cars"}}) {
        AddQuery(queries, "Q1", 0, 2);
        AddQuery(queries, "Q2", 0, 3);
        AddQuery(queries, "Q3", 1, 2);
        AddQuery(queries, "Q4", 1, 3);
        AddQuery(queries, "Q5", 0, 0);
        AddQuote(quotes, "A1", "Q1", 0);
        AddQuote(quotes, "A2", "q1", 1);
        AddQuote(quotes, "A3", "Q2", 0);
        AddQuote(quotes, "A4", "Q3", 0);
        AddQuote(quotes, "A5", "Q3", 2);
        AddQuote(quotes, "A6", "Q5", 0);
        // Statements are split on ';', empty pieces are dropped, and %1 and %2 become the pair's
        // tables before each one runs.
        for (const QString &sql : writes.split(';', Qt::SkipEmptyParts))
            theDatabase().Execute(QString(sql).replace("%1", QLatin1String(queries)).replace("%2", QLatin1String(quotes)));
        // Counts the queries whose kept counts differ from a direct count of their quotes. IS NOT
        // also catches a NULL count, where != would give NULL and miss the row.
        QCOMPARE(theDatabase().ExecuteScalar(
                     QStringLiteral("SELECT COUNT(*) FROM %1 AS q WHERE QUOTE_TOTAL_COUNT IS NOT (SELECT COUNT(*) FROM %2 "
                                    "WHERE QUERY_ID = q.ID) OR QUOTE_NEW_COUNT IS NOT (SELECT COUNT(*) FROM %2 WHERE "
                                    "QUERY_ID = q.ID AND STATUS_CODE = 0)")
                         .arg(QLatin1String(queries), QLatin1String(quotes))),
                 0);
    }
    const QStringList pages = QuotePages(theDatabase());
    for (const QString &page : pages) {
        const QStringList words = page.split(' ');
        // Word 1 is the navigator's total/new and the last word is the count from the quotes.
        QCOMPARE(words[1], words.last());
    }
    // The fixture has quotes in every page.
    if (writes.isEmpty())
        QCOMPARE(pages, (QStringList{"20003 3/2 from the quotes 3/2", "20101 3/1 from the quotes 3/1",
                                     "159 3/2 from the quotes 3/2", "162 3/1 from the quotes 3/1"}));
}

// A file of the schema before the counts gets them when it is opened: the
// columns, their values from the quotes stored, and the triggers that keep them.
void TestNodeCounters::fileOfThePreviousSchemaIsCounted_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("counts made on the wait's worker") << false;
    QTest::newRow("cancelled: counted quote by quote, made at the next start") << true;
}

// A file made before the counts gets them under the window's one wait, on its
// worker; stopped, the pages still count right and the next start makes them.
void TestNodeCounters::fileOfThePreviousSchemaIsCounted()
{
    QFETCH(bool, cancelled);
    TestApp t(WithDatabase());
    QVERIFY(theDatabase().init());
    {
        // A second connection on the same file removes the triggers, the counts' index and both
        // columns, then closes at the end of the block. The index goes first because sqlite
        // refuses to drop a column that an index uses.
        SqlConnection c(theDatabase().DatabasePath());
        for (const QString &trigger : Schema::QuoteCountTriggers())
            c.Exec(QStringLiteral("DROP TRIGGER [%1]").arg(trigger));
        for (const char *table : {"Queries", "Queries_Cars"}) {
            c.Exec(QStringLiteral("DROP INDEX [index_%1_IS_INCOMING_IS_ARCHIVE_STATUS_CODE_QUOTE_TOTAL_COUNT_QUOTE_NEW_COUNT]")
                       .arg(QLatin1String(table)));
            for (const char *column : {"QUOTE_TOTAL_COUNT", "QUOTE_NEW_COUNT"})
                c.Exec(QStringLiteral("ALTER TABLE [%1] DROP COLUMN [%2]").arg(QLatin1String(table), QLatin1String(column)));
        }
        // These rows are written with no trigger in place, so no count is kept for them.
        c.Exec("INSERT INTO Queries (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE) VALUES ('Q1', 0, 0, 2), ('Q2', 1, 0, 3), "
               "('Q3', 1, 0, 2)");
        // Q1 gets A1, A3 and, through 'q1', A2; A5 points at no query.
        c.Exec("INSERT INTO Quotes (ID, QUERY_ID, STATUS_CODE) VALUES ('A1', 'Q1', 0), ('A2', 'q1', 0), ('A3', 'Q1', 1), "
               "('A4', 'Q2', 0), ('A5', 'Q9', 0)");
        c.Exec("INSERT INTO Queries_Cars (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE) VALUES ('C1', 0, 0, 3)");
        c.Exec("INSERT INTO Quotes_Cars (ID, QUERY_ID, STATUS_CODE) VALUES ('K1', 'C1', 1), ('K2', 'C1', 0)");
        // Confirms that no QUOTE_ column is left before the reopen.
        QCOMPARE(c.Scalar("SELECT COUNT(*) FROM pragma_table_info('Queries') WHERE name LIKE 'QUOTE_%'").toInt(), 0);
    }
    // The cancelled value starts the cancel field that the test clears later, letting a later open
    // finish.
    RecordingWaits waits(cancelled);
    const QString triggers = QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'");
    KVDatabase reopened;
    QVERIFY(reopened.init());
    // Opening the old file must begin a wait with this title.
    QVERIFY2(waits.begun.contains("Counting the quotes of each query..."), qPrintable(waits.begun.join('|')));
    // When cancelled, no trigger is created; otherwise every trigger the schema lists is created.
    QCOMPARE(reopened.Connection().Scalar(triggers).toInt(), cancelled ? 0 : Schema::QuoteCountTriggers().size());
    if (cancelled) {
        const QStringList byQuote{"20003 3/2 from the quotes 3/2", "20101 2/1 from the quotes 2/1",
                                  "159 2/1 from the quotes 2/1", "162 0/0 from the quotes 0/0"};
        // Even without kept counts, the pages' figures must match those counted from the quotes.
        QCOMPARE(QuotePages(reopened), byQuote);
        waits.cancel = false;
        // A second init with cancelling off completes the upgrade.
        QVERIFY(reopened.init());
        QCOMPARE(reopened.Connection().Scalar(triggers).toInt(), Schema::QuoteCountTriggers().size());
    }
    // Node 20003 takes Q1, whose three quotes give 3 in all, 2 new. Node 20101 takes Q2's quote A4
    // plus Q3's own row, giving 2 and 1. Node 159 takes C1's two quotes, giving 2 and 1. Node 162
    // has no query.
    const QStringList expected{"20003 3/2 from the quotes 3/2", "20101 2/1 from the quotes 2/1",
                               "159 2/1 from the quotes 2/1", "162 0/0 from the quotes 0/0"};
    QCOMPARE(QuotePages(reopened), expected);
    SqlConnection &c = reopened.Connection();
    // The file must hold exactly the schema's count of explicit indexes, so the counts' index is
    // back and none is doubled. Automatic indexes have NULL sql and are left out.
    QCOMPARE(c.Scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL").toInt(),
             Schema::IndexCount());
    // Kept from now on, and opened again nothing changes.
    c.Exec("INSERT INTO Quotes (ID, QUERY_ID, STATUS_CODE) VALUES ('A6', 'Q3', 0)");
    KVDatabase again;
    QVERIFY(again.init());
    // Q3's one-row count becomes its one new quote, so 20101 goes from 2/1 to 2/2 and stays so
    // after another open.
    QCOMPARE(QuotePages(again)[1], QStringLiteral("20101 2/2 from the quotes 2/2"));
}

void TestNodeCounters::confirmedOrdersCountByUnreadUpdate()
{
    TestApp t(WithDatabase());
    QVERIFY(theDatabase().init());
    const auto order = [](const QString &id, int incoming, int status, int unread) {
        theDatabase().Execute("INSERT INTO Orders (ID, IS_INCOMING, STATUS_CODE, IS_U_NEW) VALUES (?, ?, ?, ?)",
                              {id, incoming, status, unread});
    };
    order("O1", 0, 5, 1);
    order("O2", 0, 5, 0);
    order("O3", 1, 0, 1);
    order("O4", 1, 1, 0);
    XOrderSet orders;
    // CountNodeRecords gives node 199 two of these orders, one of them counted as new.
    QCOMPARE(NodeCounters::CountNodeRecords(orders, 199, false), 2);
    QCOMPARE(NodeCounters::CountNodeRecords(orders, 199, true), 1);
    NodeCounters counters;
    QCOMPARE(counters.Count(199).ToString(), QStringLiteral("199 2/1 bold parts"));
    // Node 195 shows the same 2/1, and 198 matches none of these orders.
    QCOMPARE(counters.Count(195).ToString(), QStringLiteral("195 2/1 bold parts"));
    QCOMPARE(counters.Count(198).ToString(), QStringLiteral("198 0/0 bold parts"));
}

void TestNodeCounters::catalogHasNoNewCount()
{
    TestApp t(WithDatabase());
    QVERIFY(theDatabase().init());
    for (int i = 0; i < 3; ++i)
        theDatabase().Execute("INSERT INTO Inventory (P_STOCK_NUMBER) VALUES (?)", {QStringLiteral("S%1").arg(i)});
    XInventorySet inventory;
    QCOMPARE(NodeCounters::CountNodeRecords(inventory, 20105, false), 3);
    // Asked for new rows, the catalog still counts every row, 3.
    QCOMPARE(NodeCounters::CountNodeRecords(inventory, 20105, true), 3);
    NodeCounters counters;
    // The counter shows 0 new anyway, so a catalog page carries a total only.
    QCOMPARE(counters.Count(20105).ToString(), QStringLiteral("20105 3/0 bold current"));
}

void TestNodeCounters::quoteTotalsAreOneStatementWhateverTheQueries()
{
    TestApp t(WithDatabase());
    QVERIFY(theDatabase().init());
    // Refills Queries with n outgoing queries at status 2, each with one quote at status 0. It
    // returns the number of statements one Count(20003) runs, or -1 if the result is not n/n.
    const auto statementsFor = [](int queries) {
        theDatabase().Execute("DELETE FROM Queries");
        theDatabase().Execute("DELETE FROM Quotes");
        // The recursive CTE yields 1 to n, so the ids run Q1 to Qn.
        theDatabase().Execute("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ?) "
                              "INSERT INTO Queries (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE) "
                              "SELECT 'Q' || i, 0, 0, 2 FROM k",
                              {queries});
        // 'A' || ID gives each query one quote, for example AQ7 for Q7.
        theDatabase().Execute("INSERT INTO Quotes (ID, QUERY_ID, STATUS_CODE) SELECT 'A' || ID, ID, 0 FROM Queries");
        NodeCounters counters;
        counters.Count(20003);  // statements prepared once
        // Counting starts after the warm-up Count, so preparing the statements is not counted.
        StatementCounter trace(theDatabase().Connection().Handle());
        const NodeCounter c = counters.Count(20003);
        if (c.total != queries || c.fresh != queries)
            return -1;
        return trace.count;
    };
    const int ten = statementsFor(10);
    QVERIFY(ten > 0);
    QCOMPARE(ten, 1);
    // Ten queries and a thousand cost the same single statement, so the cost does not grow with
    // the number of queries.
    QCOMPARE(statementsFor(1000), ten);
}

void TestNodeCounters::countersOfEachMode()
{
    TestApp t(WithDatabase());
    QVERIFY(theDatabase().init());
    AddQuery("Queries", "Q1", 1, 0);
    // The member's own deal, sent from either market.
    theDatabase().Execute(QStringLiteral("INSERT INTO HotDeals (ID, IS_INCOMING, STATUS_CODE) VALUES ('HD1', 0, 0)"));
    // Mode 0 gets Markets{12, 3, false} and any other mode gets Markets{5, 1, true}. They show up
    // as 124 12/3 in the parts list and 168 5/1 in the cars list, and the third field set to true
    // shows as bold.
    NodeCounters counters(nullptr, [](int mode) {
        return mode == 0 ? NodeCounters::Markets{12, 3, false} : NodeCounters::Markets{5, 1, true};
    });
    QStringList parts;
    // The expected list fixes both the order of the counters and their values.
    for (const NodeCounter &c : counters.UpdatePartsCounters())
        parts << c.ToString();
    QCOMPARE(parts, (QStringList{
                        "20002 0/0 bold parts",   "20003 0/0 bold parts",  "32836 0/0 bold parts",
                        "32837 0/0 bold parts",   "20004 0/0 bold parts",  "20102 1/1 bold parts",
                        "20101 0/0 bold parts",   "104 0/0 bold parts",    "105 0/0 bold parts",
                        "20104 0/0 bold parts",   "137 0/0 bold parts",    "20105 0/0 bold current",
                        "118 0/0 bold current",   "130 0/0 bold parts",    "131 1/0 bold parts",
                        "195 0/0 bold parts",     "196 0/0 bold parts",    "198 0/0 bold parts",
                        "199 0/0 bold parts",     "124 12/3 current",
                    }));
    QStringList cars;
    for (const NodeCounter &c : counters.UpdateCarsCounters())
        cars << c.ToString();
    // The cars list repeats 118, 130 and 131 from the parts list, so HD1's 1/0 appears in both, as
    // its insert's comment expects.
    QCOMPARE(cars, (QStringList{"158 0/0 bold cars", "159 0/0 bold cars", "160 0/0 bold cars", "161 0/0 bold cars",
                                "162 0/0 bold cars", "163 0/0 bold cars", "155 0/0 bold current",
                                "118 0/0 bold current", "130 0/0 bold parts", "131 1/0 bold parts",
                                "168 5/1 bold current"}));
}

void TestNodeCounters::reloadByRole_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QList<int>>("nodes");
    // Each row lists the nodes reloaded for a mode and role, in the order they are returned.
    QTest::newRow("parts seller") << 0 << "Seller" << QList<int>{20102, 20101, 104, 105, 20104, 137};
    QTest::newRow("cars seller") << 1 << "Seller" << QList<int>{161, 162, 163};
    QTest::newRow("cars buyer") << 1 << "Buyer"
                                << QList<int>{158, 159, 160, 161, 162, 163, 155, 118, 130, 131, 168};
    // In cars mode, Both reloads the same nodes as Buyer, which are the full cars list of
    // countersOfEachMode.
    QTest::newRow("cars both") << 1 << "Both" << QList<int>{158, 159, 160, 161, 162, 163, 155, 118, 130, 131, 168};
    // The parts buyer reloads the whole parts list, in the same order as UpdatePartsCounters in
    // countersOfEachMode.
    QTest::newRow("parts buyer first")
        << 0 << "Buyer"
        << QList<int>{20002, 20003, 32836, 32837, 20004, 20102, 20101, 104, 105, 20104,
                      137,   20105, 118,   130,   131,   195,   196,   198, 199, 124};
}

void TestNodeCounters::reloadByRole()
{
    QFETCH(int, mode);
    QFETCH(QString, role);
    QFETCH(QList<int>, nodes);
    TestApp t(WithDatabase());
    QVERIFY(theDatabase().init());
    NodeCounters counters(nullptr, [](int) { return NodeCounters::Markets{}; });
    QList<int> got;
    // Only the node ids are compared, so the counts' values play no part here.
    for (const NodeCounter &c : counters.ReloadNavigatorCounters(mode, role))
        got << c.node;
    QCOMPARE(got, nodes);
}

KORVANT_TEST_MAIN(TestNodeCounters)
#include "tst_nodecounters.moc"
