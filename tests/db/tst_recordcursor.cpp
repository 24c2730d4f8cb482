/*
 * Tests RecordCursor, which holds the ordered rows of a table under a filter and sort and reads
 * them by position, and RecordActions, which change rows chosen by key. Refill either takes a
 * snapshot of all matching ids or, when an index gives the sort, pages along that index. The tests
 * compare both ways against one plain ordered query with the rowid breaking ties. Counters such as
 * RowsRead, IdsWalked, IdsMapped, PlacesCountedBeside and SnapshotsTaken show how much work a read
 * or lookup took, so the tests bound that work as well as the results. FillElsewhere builds a fill
 * on a given database, also from the background reader, and Adopt hands it to a cursor.
 */
#include "DbFixture.h"
#include "TestEnv.h"

#include "db/BackgroundReads.h"
#include "db/KVDatabase.h"
#include "db/RecordActions.h"
#include "db/RecordCursor.h"

#include <sqlite3.h>

// The cursor under every record list and the actions on selected records,
// against a real database file.
class TestRecordCursor : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // A new application per test gives each test an empty database; init must succeed before
        // any helper inserts rows.
        m_app = std::make_unique<TestApp>(WithDatabase());
        QVERIFY(theDatabase().init());
    }
    void cleanup() { m_app.reset(); }

    void snapshotFollowsFilterAndSort()
    {
        // D2 is not incoming, so the filter leaves three rows; sorted by title descending, "d",
        // "c", "b" give D4, D3, D1.
        AddDeals({{"D1", "b", 1}, {"D2", "a", 0}, {"D3", "c", 1}, {"D4", "d", 1}});
        RecordCursor cur("HotDeals", {"ID", "TITLE"});
        cur.SetFilter(SqlExpr("IS_INCOMING = ?", {1}));
        cur.SetSort("TITLE DESC");
        cur.Refill();
        QCOMPARE(cur.Count(), 3);
        QCOMPARE(cur.Keys({0, 1, 2}), (QStringList{"D4", "D3", "D1"}));
        // Column maps a name to its index among the cursor's columns, here 1.
        QCOMPARE(cur.Text(1, cur.Column("TITLE")), QString("c"));
        QCOMPARE(cur.FindKey("D1"), 2);
        QCOMPARE(cur.FindKey("d1"), 2);  // keys compare without case, as the table does
        QCOMPARE(cur.FindKey("D2"), -1);  // outside the filter
        // A key with a quote is matched as a value and finds no row.
        QCOMPARE(cur.FindKey("x' OR '1'='1"), -1);
        // RowId and FindRowId undo each other for a row inside the snapshot.
        QCOMPARE(cur.FindRowId(cur.RowId(1)), 1);
        // Positions past the end or below zero are reported as deleted rows rather than failing.
        QVERIFY(cur.Read(3).deleted);
        QVERIFY(cur.Read(-1).deleted);
    }

    // Another connection deletes a row after the snapshot: it reads as
    // empty, the others stay where they were.
    void rowDeletedElsewhereReadsEmpty()
    {
        AddDeals({{"D1", "a", 1}, {"D2", "b", 1}, {"D3", "c", 1}});
        RecordCursor cur("HotDeals", {"ID", "TITLE"});
        cur.SetSort("TITLE ASC");
        cur.Refill();
        // A second connection to the same file, so the delete happens outside the cursor's
        // connection, after its snapshot was taken.
        SqlConnection other(theDatabase().DatabasePath());
        other.Exec("DELETE FROM HotDeals WHERE ID = 'D2'");
        // The count is that of the snapshot, so the deleted row keeps its place and reads as
        // deleted with an empty key until the next Refill.
        QCOMPARE(cur.Count(), 3);
        QVERIFY(!cur.Read(0).deleted);
        QVERIFY(cur.Read(1).deleted);
        QCOMPARE(cur.Key(1), QString());
        QCOMPARE(cur.Key(2), QString("D3"));
        cur.Refill();
        QCOMPARE(cur.Keys({0, 1}), (QStringList{"D1", "D3"}));
    }

    // Cached rows stay as read until a mark drops the cache; a refill takes a new snapshot.
    void cacheAndSnapshotLifetimes()
    {
        AddDeals({{"D1", "a", 1}});
        RecordCursor cur("HotDeals", {"ID", "TITLE"});
        cur.Refill();
        QCOMPARE(cur.Text(0, 1), QString("a"));
        // Both the update and the new row come after the first read, so the cached text stays "a".
        theDatabase().Execute("UPDATE HotDeals SET TITLE = 'z'");
        AddDeals({{"D2", "b", 1}});
        QCOMPARE(cur.Text(0, 1), QString("a"));
        // Dropping the cache rereads the row and sees "z", but the count still comes from the
        // snapshot; the new row appears only after Refill, and each of the two refills takes one
        // snapshot.
        cur.DropCache();
        QCOMPARE(cur.Text(0, 1), QString("z"));
        QCOMPARE(cur.Count(), 1);
        cur.Refill();
        QCOMPARE(cur.Count(), 2);
        QCOMPARE(cur.SnapshotsTaken(), 2);
    }

    // The end of a long list reads only the pages asked for.
    void readsPagesNotTheTable()
    {
        // Stock numbers run from S000001 to S100000, so sorted descending the last row holds
        // S000001.
        FillInventory(100000);
        RecordCursor cur("Inventory", {"ID", "P_STOCK_NUMBER"});
        cur.SetSort("P_STOCK_NUMBER DESC");
        cur.Refill();
        QCOMPARE(cur.Count(), 100000);
        // Thirty rows at the end can cross at most one page border, so at most two pages are read,
        // however long the table.
        for (int row = cur.Count() - 30; row < cur.Count(); ++row)
            QVERIFY(!cur.Read(row).deleted);
        QCOMPARE(cur.Text(cur.Count() - 1, 1), QString("S000001"));
        QVERIFY2(cur.RowsRead() <= 2 * RecordCursor::PageSize, qPrintable(QString::number(cur.RowsRead())));
        // Row 1 holds the second-highest stock number, from the 99,999th row inserted; the test
        // expects that row's ID to be "99999".
        QCOMPARE(cur.FindKey("99999"), 1);
        // The sort column has an index, so the cursor pages instead of taking a snapshot.
        QVERIFY(cur.Paged());
    }

    // Paged along the sort index, every row comes where one ordered query puts
    // it, across page borders, from either end, with ties and a filter; keys
    // far from the first page are found.
    void pagesAlongTheIndexKeepTheOrder_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("filter");
        QTest::newRow("ascending") << "P_STOCK_NUMBER ASC" << "";
        QTest::newRow("descending") << "P_STOCK_NUMBER DESC" << "";
        // The no-sort row orders by rowid alone; the filtered rows leave out the third of the rows
        // whose quantity is 2.
        QTest::newRow("filtered") << "P_STOCK_NUMBER DESC" << "P_QUANTITY <> 2";
        QTest::newRow("no sort") << "" << "P_QUANTITY = 1";
    }
    void pagesAlongTheIndexKeepTheOrder()
    {
        QFETCH(QString, sort);
        QFETCH(QString, filter);
        // 1,000 rows, 250 stock numbers (ties), some without one.
        theDatabase().Execute("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1000) "
                              "INSERT INTO Inventory (P_STOCK_NUMBER, P_QUANTITY) "
                              "SELECT CASE WHEN i % 97 = 0 THEN NULL ELSE printf('S%03d', (i * 37) % 250) END, i % 3 "
                              "FROM k");
        // (i*37)%250 takes every value from 0 to 249 four times over the 1,000 rows; the ten
        // multiples of 97 get NULL instead, so some stock numbers have only three rows.
        RecordCursor cur("Inventory", {"ID"});
        cur.SetSort(sort);
        if (!filter.isEmpty())
            cur.SetFilter(SqlExpr(filter));
        cur.Refill();
        QVERIFY(cur.Paged());
        // Ties are broken by rowid in the direction of the sort, ascending when there is none; the
        // cursor is expected to break them the same way.
        const QString tie = sort.endsWith("DESC") ? "rowid DESC" : "rowid ASC";
        const QString order = sort.isEmpty() ? tie : sort + ", " + tie;
        QStringList expected;
        // The filter here has no bound values, so it is pasted into the SQL text.
        SqlStatement &st = theDatabase().Connection().Prepare(
            QStringLiteral("SELECT ID FROM Inventory%1 ORDER BY %2")
                .arg(filter.isEmpty() ? QString() : " WHERE " + filter, order));
        while (st.Step())
            expected << st.Text(0);
        // Reset ends the statement's run, so it holds no read open while the cursor works.
        st.Reset();
        QCOMPARE(cur.Count(), int(expected.size()));
        QList<int> rows;
        // The last rows first, then the rest: both ends give the same places.
        for (int row = cur.Count() - 1; row >= cur.Count() - 100; --row)
            rows << row;
        for (int row = 0; row < cur.Count() - 100; ++row)
            rows << row;
        const QStringList keys = cur.Keys(rows);
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(keys[i], expected[rows[i]]);
        // A fresh cursor with the same filter looks keys up before anything has been read.
        RecordCursor fresh("Inventory", {"ID"});
        fresh.SetSort(sort);
        fresh.SetFilter(cur.Filter());
        fresh.Refill();
        QCOMPARE(fresh.FindKey(expected.last()), cur.Count() - 1);
        QCOMPARE(fresh.FindKey(expected[expected.size() / 2]), int(expected.size() / 2));
        QCOMPARE(fresh.FindKey("100000"), -1);

        // After a refill a row read near either end is looked for from that
        // end, and the ids of its page come with the walk.
        for (const int row : {cur.Count() - 70, 70}) {
            cur.Refill();
            const qint64 walked = cur.IdsWalked();
            QCOMPARE(cur.FindKey(expected[row]), row);
            QVERIFY2(cur.IdsWalked() - walked <= 2 * RecordCursor::PageSize,
                     qPrintable(QString::number(cur.IdsWalked() - walked)));
            // The row rounded down to the start of its page; with a page size of 64, row 70 would
            // give 64.
            const int first = row / RecordCursor::PageSize * RecordCursor::PageSize;
            QList<int> page;
            for (int r = first; r < qMin(first + RecordCursor::PageSize, cur.Count()); ++r)
                page << r;
            QCOMPARE(cur.Keys(page), expected.mid(first, page.size()));
        }
    }

    // A row's place is counted along the index, not walked: with ties broken
    // by the rowid, NULLs first ascending and last descending, a filter with
    // bound values and two sort terms, from the start or from the end it was
    // nearer to; its page and the pages beside it come by keyset queries. A
    // row outside the filter or deleted since has no place.
    void placeOfARowIsCounted_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("index");
        const QString two = "CREATE INDEX two_terms ON Inventory (P_STOCK_NUMBER, P_QUANTITY)";
        QTest::newRow("ascending") << "P_STOCK_NUMBER ASC" << "" << QVariantList() << "";
        QTest::newRow("descending") << "P_STOCK_NUMBER DESC" << "" << QVariantList() << "";
        // Filters with placeholders check that the bound values travel with the filter into every
        // query the cursor runs.
        QTest::newRow("filtered ascending") << "P_STOCK_NUMBER ASC" << "P_QUANTITY <> ?" << QVariantList{2} << "";
        QTest::newRow("filtered descending") << "P_STOCK_NUMBER DESC" << "P_QUANTITY IS NOT ? OR P_QUANTITY IS NULL"
                                             << QVariantList{1} << "";
        // The two-term rows add an index over both sort columns so the sort still has an index to
        // page along.
        QTest::newRow("two terms ascending") << "P_STOCK_NUMBER ASC, P_QUANTITY ASC" << "" << QVariantList() << two;
        QTest::newRow("two terms descending, filtered")
            << "P_STOCK_NUMBER DESC, P_QUANTITY DESC" << "P_QUANTITY IS NOT ?" << QVariantList{0} << two;
    }
    void placeOfARowIsCounted()
    {
        QFETCH(QString, sort);
        QFETCH(QString, filter);
        QFETCH(QVariantList, args);
        QFETCH(QString, index);
        // 1,000 rows, 250 stock numbers (ties), some without a stock number
        // or a quantity.
        theDatabase().Execute("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1000) "
                              "INSERT INTO Inventory (P_STOCK_NUMBER, P_QUANTITY) "
                              "SELECT CASE WHEN i % 97 = 0 THEN NULL ELSE printf('S%03d', (i * 37) % 250) END, "
                              "CASE WHEN i % 89 = 0 THEN NULL ELSE i % 3 END FROM k");
        // The index, when a row names one, is created after the rows are in.
        if (!index.isEmpty())
            theDatabase().Execute(index);
        // Quantity is NULL at the eleven multiples of 89 and the stock number at the ten multiples
        // of 97, so both sort columns hold NULLs; the filter and its bound values stay one
        // expression for every cursor below.
        const SqlExpr where(filter, args);
        const QString tie = sort.endsWith("DESC") ? "rowid DESC" : "rowid ASC";
        std::vector<qint64> expected;
        QList<int> probes;
        {
            // The expected order comes from one query with the same filter, sort and rowid
            // tie-break; its second column marks rows with a NULL in a sort column.
            SqlStatement &st = theDatabase().Connection().Prepare(
                QStringLiteral("SELECT rowid, P_STOCK_NUMBER IS NULL OR P_QUANTITY IS NULL FROM Inventory%1 "
                               "ORDER BY %2, %3")
                    .arg(filter.isEmpty() ? QString() : " WHERE " + filter, sort, tie));
            st.BindAll(args);
            while (st.Step()) {
                // The probes are every row with a NULL sort value and every 37th row; the last row
                // is added after the loop, so places at both ends and around NULLs are checked.
                if (st.Int(1) || expected.size() % 37 == 0)
                    probes << int(expected.size());
                expected.push_back(st.Int64(0));
            }
            st.Reset();
        }
        const int count = int(expected.size());
        probes << count - 1;

        RecordCursor again("Inventory", {"ID"});
        again.SetSort(sort);
        again.SetFilter(where);
        for (const int row : std::as_const(probes)) {
            RecordCursor fresh("Inventory", {"ID"});
            fresh.SetSort(sort);
            fresh.SetFilter(where);
            // A fresh cursor has read nothing, so FindRowId must count the row's place with no ids
            // walked, and the rows from one before its page through the first of the next page
            // must come in order.
            fresh.Refill();
            QVERIFY(fresh.Paged());
            QCOMPARE(fresh.Count(), count);
            QCOMPARE(fresh.FindRowId(expected[size_t(row)]), row);
            const int first = row / RecordCursor::PageSize * RecordCursor::PageSize;
            for (int r = qMax(0, first - 1); r <= qMin(first + RecordCursor::PageSize, count - 1); ++r)
                QCOMPARE(fresh.RowId(r), expected[size_t(r)]);
            QCOMPARE(fresh.IdsWalked(), 0);

            // Read before the refill: counted from the end it was nearer to.
            again.Refill();
            QCOMPARE(again.RowId(row), expected[size_t(row)]);
            again.Refill();
            // IdsWalked is read after the second refill, so the check below covers only the
            // lookup.
            const qint64 walked = again.IdsWalked();
            QCOMPARE(again.FindRowId(expected[size_t(row)]), row);
            QCOMPARE(again.IdsWalked(), walked);

            // Kept through the refill: its place counted beside the total.
            const QString key = Column(qPrintable(
                QStringLiteral("SELECT ID FROM Inventory WHERE rowid = %1").arg(expected[size_t(row)])));
            // Refill with a key keeps that row: its place is counted beside the total once during
            // the refill, and the reads after it neither count again nor walk ids.
            const int beside = again.PlacesCountedBeside();
            again.Refill(key);
            QCOMPARE(again.PlacesCountedBeside(), beside + 1);
            QCOMPARE(again.Count(), count);
            QCOMPARE(again.FindKey(key), row);
            for (int r = qMax(0, first - 1); r <= qMin(first + RecordCursor::PageSize, count - 1); ++r)
                QCOMPARE(again.RowId(r), expected[size_t(r)]);
            QCOMPARE(again.PlacesCountedBeside(), beside + 1);
            QCOMPARE(again.IdsWalked(), walked);
        }

        // A sorted copy of the expected rowids lets binary_search find the first rowid the filter
        // leaves out; without a filter every rowid is present, no lookup is made and the loop just
        // ends.
        std::vector<qint64> sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        for (qint64 id = 1; id <= 1000; ++id) {
            if (!std::binary_search(sorted.begin(), sorted.end(), id)) {
                QCOMPARE(again.FindRowId(id), -1);
                break;
            }
        }
        if (!filter.isEmpty()) {
            // A kept key the filter leaves out is not counted, and not found.
            SqlStatement &st = theDatabase().Connection().Prepare(
                QStringLiteral("SELECT ID FROM Inventory WHERE NOT (%1)").arg(filter));
            st.BindAll(args);
            QVERIFY(st.Step());
            const QString outside = st.Text(0);
            st.Reset();
            const int beside = again.PlacesCountedBeside();
            again.Refill(outside);
            QCOMPARE(again.PlacesCountedBeside(), beside);
            QCOMPARE(again.FindKey(outside), -1);
        }
        const qint64 gone = expected[size_t(count / 2)];
        // The key is fetched before the delete, since afterwards the row has no ID to read.
        const QString goneKey = Column(qPrintable(QStringLiteral("SELECT ID FROM Inventory WHERE rowid = %1").arg(gone)));
        again.Refill();
        SqlConnection other(theDatabase().DatabasePath());
        other.Exec("DELETE FROM Inventory WHERE rowid = ?", {gone});
        QCOMPARE(again.FindRowId(gone), -1);
        QCOMPARE(again.FindKey(goneKey), -1);
    }

    // A filter on an indexed column makes the planner sort every match; the
    // sort index is then named, and pages when many rows match (a snapshot
    // when few do), in the order one ordered query gives.
    void filterOnIndexedColumnStillPages_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("paged");
        // Odd rows are incoming and multiples of 100 are archived, which are all even, so 4,500
        // rows match the first filter and 90 match the second.
        QTest::newRow("many match") << "IS_INCOMING = 1 AND IS_ARCHIVE = 0" << true;
        QTest::newRow("few match") << "IS_ARCHIVE = 1" << false;
    }
    void filterOnIndexedColumnStillPages()
    {
        QFETCH(QString, filter);
        QFETCH(bool, paged);
        // POST_DATE is (i*7919)%3000 minutes past a fixed start, so the 9,000 rows fall on 3,000
        // times, three each, and the rowid must break the ties.
        theDatabase().Execute("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 9000) "
                              "INSERT INTO Queries (ID, IS_INCOMING, IS_ARCHIVE, POST_DATE) SELECT printf('Q%05d', i), "
                              "i % 2, i % 100 = 0, datetime('2024-01-01', '+' || ((i * 7919) % 3000) || ' minutes') "
                              "FROM k");
        RecordCursor cur("Queries", {"ID"});
        cur.SetSort("POST_DATE DESC");
        cur.SetFilter(SqlExpr(filter));
        cur.Refill();
        QCOMPARE(cur.Paged(), paged);
        QStringList expected;
        SqlStatement &st = theDatabase().Connection().Prepare(
            "SELECT ID FROM Queries WHERE " + filter + " ORDER BY POST_DATE DESC, rowid DESC");
        while (st.Step())
            expected << st.Text(0);
        st.Reset();
        QCOMPARE(cur.Count(), int(expected.size()));
        // Probes at both ends, the middle, and two neighbouring rows near the start.
        for (const int row : {0, 63, 64, int(expected.size()) / 2, int(expected.size()) - 1})
            QCOMPARE(cur.Key(row), expected[row]);
        RecordCursor fresh("Queries", {"ID"});
        fresh.SetSort("POST_DATE DESC");
        fresh.SetFilter(SqlExpr(filter));
        // Refill keeping a key two thirds down the list; FindKey must give its place, and when the
        // cursor pages, the reads of both cursors together stay within eight pages.
        fresh.Refill(expected[expected.size() * 2 / 3]);
        QCOMPARE(fresh.FindKey(expected[expected.size() * 2 / 3]), int(expected.size() * 2 / 3));
        if (paged)
            QVERIFY2(fresh.RowsRead() + cur.RowsRead() <= 8 * RecordCursor::PageSize,
                     qPrintable(QString::number(fresh.RowsRead())));
    }

    // A fill read elsewhere counts the side of the kept row that is the
    // shorter where it stood before: near the end, the rows after it.
    void fillElsewhereCountsTheShorterSide()
    {
        // POST_DATE grows with i, so sorted descending Q20000 is row 0 and Qi is row 20000 - i;
        // Q00003 is row 19,997, three from the end.
        theDatabase().Execute("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 20000) "
                              "INSERT INTO Queries (ID, IS_INCOMING, IS_ARCHIVE, POST_DATE) SELECT printf('Q%05d', i), "
                              "1, 0, datetime('2024-01-01', '+' || i || ' minutes') FROM k");
        const SqlExpr filter("IS_INCOMING = 1 AND IS_ARCHIVE = 0");
        const QString sort = "POST_DATE DESC";
        const int n = 20000, kept = n - 3;
        const QString key = "Q00003";  // the oldest but two
        sqlite3 *db = theDatabase().Connection().Handle();
        // Counts how often SQLite calls the progress handler, once per 100 virtual machine
        // instructions, while FillElsewhere runs; returning 0 lets the statement go on, and the
        // handler is removed afterwards so later statements are not counted.
        const auto stepsOf = [&](int keptRow) {
            qint64 steps = 0;
            sqlite3_progress_handler(db, 100, [](void *count) { return ++*static_cast<qint64 *>(count), 0; }, &steps);
            // keptRow -1 means the kept row's earlier place is unknown; given that place, the fill
            // must take fewer than two thirds of the steps.
            RecordCursor::Filled filled =
                RecordCursor::FillElsewhere(&theDatabase(), "Queries", "ID", filter, sort, key, keptRow, n);
            sqlite3_progress_handler(db, 0, nullptr, nullptr);
            RecordCursor cur("Queries", {"ID"});
            cur.Adopt(std::move(filled));
            // QCOMPARE returns from the function it is in, which must return void; wrapping the
            // checks in a lambda lets stepsOf still return its count.
            [&] { QCOMPARE(cur.Count(), n); QCOMPARE(cur.Key(kept), key); }();
            return steps;
        };
        const qint64 unknown = stepsOf(-1), known = stepsOf(kept);
        QVERIFY2(known * 3 < unknown * 2, qPrintable(QString("%1 against %2").arg(known).arg(unknown)));
    }

    // A fill on the background reader counts the kept row's side on the
    // reader's own second connection while its connection counts the total:
    // a row in the middle costs that connection no more than no row kept.
    void fillOnTheReaderCountsTheSideBeside()
    {
        // The kept row sits in the middle at row 10,000, whose key is Q10000, since row n - i
        // holds Qi.
        const int n = 20000, kept = n / 2;
        theDatabase().Execute("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ?) "
                              "INSERT INTO Queries (ID, IS_INCOMING, IS_ARCHIVE, POST_DATE) SELECT printf('Q%05d', i), "
                              "1, 0, datetime('2024-01-01', '+' || i || ' minutes') FROM k",
                              {n});
        const SqlExpr filter("IS_INCOMING = 1 AND IS_ARCHIVE = 0");
        const QString sort = "POST_DATE DESC";
        const QString key = QStringLiteral("Q%1").arg(n - kept, 5, 10, QLatin1Char('0'));
        BackgroundReads &reader = theDatabase().Background();
        QObject receiver;
        const auto fillOnReader = [&](const QString &keep) {
            // The job runs on the reader, so its results go through a shared pointer the job holds
            // a copy of; the caller reads them only after WaitIdle.
            auto out = std::make_shared<std::pair<RecordCursor::Filled, qint64>>();
            reader.Post<bool>(
                "fill", &receiver,
                [out, filter, sort, keep, n, kept] {
                    // The handler is set inside the job so it counts on the connection the job
                    // uses, and it is cleared before the job returns.
                    sqlite3 *db = theDatabase().Connection().Handle();
                    sqlite3_progress_handler(db, 100, [](void *c) { return ++*static_cast<qint64 *>(c), 0; },
                                             &out->second);
                    out->first = RecordCursor::FillElsewhere(&theDatabase(), "Queries", "ID", filter, sort, keep,
                                                             keep.isEmpty() ? -1 : kept, n);
                    sqlite3_progress_handler(db, 0, nullptr, nullptr);
                    return true;
                },
                [](bool) {});
            // Waits up to 60 seconds for the posted job; the lambda is needed for the same reason
            // as with QCOMPARE above.
            [&] { QVERIFY(reader.WaitIdle(60000)); }();
            return out;
        };
        const auto none = fillOnReader(QString());
        const auto middle = fillOnReader(key);
        RecordCursor cur("Queries", {"ID"});
        cur.Adopt(std::move(middle->first));
        QCOMPARE(cur.Count(), n);
        QCOMPARE(cur.Key(kept), key);
        // The middle fill may cost the counted connection at most 20% more than a fill with no row
        // kept.
        QVERIFY2(middle->second * 10 < none->second * 12,
                 qPrintable(QString("%1 against %2").arg(middle->second).arg(none->second)));
    }

    // A sort no index gives keeps one snapshot of the ids, as before.
    void sortWithoutIndexTakesSnapshot()
    {
        FillInventory(10);
        RecordCursor cur("Inventory", {"ID", "P_NAME"});
        cur.SetSort("P_NAME DESC");
        cur.Refill();
        QVERIFY(!cur.Paged());
        QCOMPARE(cur.Count(), 10);
    }

    // A new snapshot finds a refill's few kept rows by scanning its ids;
    // only many lookups map every id to its row.
    void snapshotLookupsScanBeforeMapping()
    {
        FillInventory(5000);
        RecordCursor cur("Inventory", {"ID", "P_NAME"});
        cur.SetSort("P_NAME DESC");
        cur.Refill();
        QVERIFY(!cur.Paged());
        // The first lookups, including one for a rowid no row has, scan the snapshot, so no ids
        // are mapped yet.
        for (const int row : {4999, 0, 2500})
            QCOMPARE(cur.FindRowId(cur.RowId(row)), row);
        QCOMPARE(cur.FindRowId(-7), -1);
        QCOMPARE(cur.IdsMapped(), qint64(0));
        // After ScannedLookups more lookups the cursor maps all 5,000 ids once, and later lookups
        // use that map.
        for (int i = 0; i < RecordCursor::ScannedLookups; ++i)
            QCOMPARE(cur.FindRowId(cur.RowId(i * 100)), i * 100);
        QCOMPARE(cur.IdsMapped(), qint64(5000));
        QCOMPARE(cur.FindRowId(cur.RowId(4321)), 4321);
        // After Refill one lookup maps nothing more.
        cur.Refill();
        QCOMPARE(cur.FindRowId(cur.RowId(17)), 17);
        QCOMPARE(cur.IdsMapped(), qint64(5000));
    }

    void actionsWorkByBoundKeysInOneTransaction()
    {
        AddDeals({{"D1", "a", 1}, {"D2", "b", 1}, {"D3", "c", 1}, {"D4", "d", 1}});
        // The quoted third key is bound as a value and matches no row, so the returned count of
        // changed rows is 2.
        QCOMPARE(RecordActions::UpdateStatusByIds("HotDeals", {"D1", "D3", "x' OR '1'='1"}, 1, "Read"), 2);
        QCOMPARE(Column("SELECT GROUP_CONCAT(ID) FROM (SELECT ID FROM HotDeals WHERE STATUS = 'Read' ORDER BY ID)"),
                 QString("D1,D3"));
        QCOMPARE(RecordActions::UpdateColumnByIds("HotDeals", {"D2"}, "MESS_NEW_COUNT", 7), 1);
        QCOMPARE(Column("SELECT MESS_NEW_COUNT FROM HotDeals WHERE ID = 'D2'"), QString("7"));
        // Keys may come in any order; an empty list changes nothing and returns 0.
        QCOMPARE(RecordActions::DeleteByIds("HotDeals", {"D4", "D1"}), 2);
        QCOMPARE(Column("SELECT GROUP_CONCAT(ID) FROM (SELECT ID FROM HotDeals ORDER BY ID)"), QString("D2,D3"));
        QCOMPARE(RecordActions::DeleteByIds("HotDeals", {}), 0);
    }

    void failureMidwayChangesNothing()
    {
        AddDeals({{"D1", "a", 1}, {"D2", "b", 1}, {"D3", "c", 1}});
        // The trigger aborts the delete of D2, after D1 may already have been deleted in the same
        // call.
        theDatabase().Execute("CREATE TRIGGER keep BEFORE DELETE ON HotDeals WHEN old.ID = 'D2' "
                              "BEGIN SELECT RAISE(ABORT, 'kept'); END");
        // The deletes run in one transaction, so the abort rolls back D1's delete as well and
        // leaves no transaction open.
        QVERIFY_THROWS_EXCEPTION(DbException, RecordActions::DeleteByIds("HotDeals", {"D1", "D2", "D3"}));
        QCOMPARE(Column("SELECT COUNT(*) FROM HotDeals"), QString("3"));
        QVERIFY(!theDatabase().Connection().InTransaction());
    }

    void missingIndexIsAddedOnOpen()
    {
        // Dropping the stock-number index and reopening makes init create it again, with nothing
        // written to the dialog log.
        theDatabase().Execute("DROP INDEX index_Inventory_P_STOCK_NUMBER");
        theDatabase().CloseAll();
        QVERIFY(theDatabase().init());
        QCOMPARE(Column("SELECT COUNT(*) FROM sqlite_master WHERE name = 'index_Inventory_P_STOCK_NUMBER'"),
                 QString("1"));
        QCOMPARE(m_app->dialogs.log.Calls(), QStringList());
    }

private:
    // One HotDeals row: its id, title and IS_INCOMING flag.
    struct Deal
    {
        const char *id;
        const char *title;
        int incoming;
    };
    static void AddDeals(std::initializer_list<Deal> deals)
    {
        // Each row is inserted with bound values.
        for (const Deal &d : deals)
            theDatabase().Execute("INSERT INTO HotDeals (ID, TITLE, IS_INCOMING) VALUES (?, ?, ?)",
                                  {QString(d.id), QString(d.title), d.incoming});
    }
    static void FillInventory(int n)
    {
        // Stock numbers are S plus i padded to six digits; every name is the same, so a sort on
        // P_NAME is all ties.
        theDatabase().Execute("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ?) "
                              "INSERT INTO Inventory (P_STOCK_NUMBER, P_NAME) SELECT printf('S%06d', i), 'part' FROM k",
                              {n});
    }
    // Runs a query for a single value and returns it as text.
    static QString Column(const char *sql) { return theDatabase().Connection().Scalar(sql).toString(); }

    std::unique_ptr<TestApp> m_app;
};

// Runs the test class through the project's test main.
KORVANT_TEST_MAIN(TestRecordCursor)
#include "tst_recordcursor.moc"
