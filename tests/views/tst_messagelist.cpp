/*
 * Tests for the message list control and its static folder lookups, each run against a fresh
 * application and database made in init. Rows come from the AddMessage helper or from recursive
 * SQL inserts that build hundreds or thousands of threads. BackgroundReads::Hold keeps the
 * database's reader from answering while a test looks at the rows still shown, then QTRY waits for
 * the answer once the hold ends. NavigatingHost stands in for the main window, so opening a query
 * can be checked through the query list it fills.
 */
#include "TestEnv.h"
#include "ViewsFixture.h"

#include "db/BackgroundReads.h"
#include "views/XMessageListCtrl.h"
#include "views/XQueryListCtrl.h"

#include <QDialog>
#include <QSignalSpy>

namespace {

// Fills each column from a few inputs: OWNER_NAME is "Name " plus the owner, STATUS is "New" for
// status 0 and "Read" otherwise, the subject is "About " plus the context id, and POST_DATE and
// LATEST_POST_DATE both take the given date. For example owner P3 shows as "Name P3", as
// deleteThread expects; the market is an empty QString unless given.
void AddMessage(const QString &id, const QString &contextId, const QString &contextType, const QString &owner,
                bool parent, int status, const QString &date, const QString &market = {})
{
    theDatabase().Execute("INSERT INTO Messages (ID, CONTEXT_ID, CONTEXT_TYPE, OWNER_ID, OWNER_NAME, IS_PARENT, "
                          "STATUS_CODE, STATUS, MESSAGE_SUBJ, POST_DATE, LATEST_POST_DATE, MARKET_ID) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                          {id, contextId, contextType, owner, "Name " + owner, parent ? 1 : 0, status,
                           status == 0 ? "New" : "Read", "About " + contextId, date, date, market});
}

// A host whose SelectNode shows the node's query list, as the main window does.
class NavigatingHost : public FakeListHost
{
public:
    // Logs and stores the node first, so a host without a query list still records the call; with
    // one, it moves that list to the node, refills it and shows it, and openQuery then reads the
    // selection made there.
    void SelectNode(int nodeId) override
    {
        log.Add(QStringLiteral("SelectNode|%1").arg(nodeId));
        node = nodeId;
        if (!queries)
            return;
        queries->SetFolder(nodeId);
        queries->Refill();
        queries->show();
    }
    // Not owned: openQuery points it at a list on its own stack, and init sets it back to null for
    // every test, since the host outlives each test.
    XQueryListCtrl *queries = nullptr;
};

} // namespace

class TestMessageList : public QObject
{
    Q_OBJECT
private slots:
    // The host is a member that lives across tests, so its log, query list and node are reset here
    // along with the new application and database.
    void init()
    {
        m_app = std::make_unique<TestApp>(ViewsOptions());
        QVERIFY(theDatabase().init());
        m_host.log.Clear();
        m_host.queries = nullptr;
        m_host.node = 118;
    }
    void cleanup() { m_app.reset(); }

    void marksAndOrder()
    {
        AddMessage("M1", "D1", "deal", "P2", true, 0, "2024-05-01 10:00:00");
        AddMessage("M2", "Q1", "query", "P3", true, 1, "2024-05-03 10:00:00");
        AddMessage("M3", "B1", "broadcast", "P4", true, 1, "2024-05-02 10:00:00", "PERSONAL");
        AddMessage("M4", "Q1", "query", "P3", false, 1, "2024-05-04 10:00:00");
        XMessageListCtrl list(&m_host, nullptr);
        OpenFolder(list, 118);
        // Only parent messages are listed, so M4 is left out, and the latest date comes first: M2,
        // then M3, then M1.
        QCOMPARE(ColumnTexts(list, 2), (QStringList{"About Q1", "About B1", "About D1"}));
        // Row 0 (M2) carries no cell image, while rows 1 (M3) and 2 (M1) do; the font checked on
        // row 2 belongs to M1, the only message with status 0.
        QVERIFY(list.model()->index(0, 1).data(XBaseListCtrl::CellImageRole).isNull());
        QVERIFY(!list.model()->index(1, 1).data(XBaseListCtrl::CellImageRole).isNull());
        QVERIFY(!list.model()->index(2, 1).data(XBaseListCtrl::CellImageRole).isNull());
        QVERIFY(!list.model()->index(2, 0).data(Qt::FontRole).isNull());
    }

    // Over more threads than a page, both directions of the latest date come
    // from an index: a refill counts and reads one page of ids, the kept
    // thread's place is counted, and the rows keep the order with its ties.
    void pagesAlongTheLatestDate()
    {
        // Ties on the date, further messages (not listed) and the car market's
        // threads (hidden in the parts mode) among the threads.
        theDatabase().Execute(
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 400) "
            "INSERT INTO Messages (ID, CONTEXT_ID, CONTEXT_TYPE, IS_PARENT, STATUS_CODE, LATEST_POST_DATE, "
            "MESSAGE_SUBJ) SELECT printf('M%03d', i), 'C' || i, CASE i % 3 WHEN 0 THEN 'query' WHEN 1 THEN "
            "'query_cars' ELSE 'deal' END, i % 5 <> 0, 1, datetime('2024-01-01', '+' || (i * 37 % 90) || ' hours'), "
            "'About ' || i FROM k");
        // Builds the expected subjects straight from SQL, with the same parent-only filter and car
        // context types left out as the parts list shows; the statement is reset once it has been
        // read.
        const auto expected = [](const char *order) {
            QStringList subjects;
            SqlStatement &st = theDatabase().Connection().Prepare(
                QStringLiteral("SELECT MESSAGE_SUBJ FROM Messages WHERE IS_PARENT = 1 AND CONTEXT_TYPE NOT IN "
                               "('query_cars', 'quote_cars') ORDER BY ") +
                QLatin1String(order));
            while (st.Step())
                subjects << st.Text(0);
            st.Reset();
            return subjects;
        };
        XMessageListCtrl list(&m_host, nullptr);
        OpenFolder(list, 118);
        // The list must page from an index rather than read every thread: two pages of ids are the
        // most a first fill may read.
        QVERIFY(list.Cursor().Paged());
        QVERIFY2(list.Cursor().RowsRead() <= 2 * RecordCursor::PageSize,
                 qPrintable(QString::number(list.Cursor().RowsRead())));
        const QStringList latestFirst = expected("LATEST_POST_DATE DESC, rowid DESC");
        // Of ids 1 to 400, those with i % 5 <> 0 are parents (320), and of these the ones with i %
        // 3 = 1 are car queries and hidden (107), which leaves 213.
        QCOMPARE(latestFirst.size(), 213);
        QCOMPARE(ColumnTexts(list, 2), latestFirst);

        // A kept row deep in the list, at 150: the refill must put it back in the same place with
        // the same key without walking more ids, so IdsWalked stays as it was.
        list.SelectItem(150, true);
        const QString key = list.GetSelectedKey();
        const qint64 walked = list.Cursor().IdsWalked();
        list.Refill();
        QVERIFY(list.Cursor().Paged());
        QCOMPARE(list.GetSelectedItem(), 150);
        QCOMPARE(list.GetSelectedKey(), key);
        QCOMPARE(list.Cursor().IdsWalked(), walked);

        // The ties on the date then come back in ascending rowid order, the mirror of the default
        // order.
        ClickHeader(list, 4);  // the reverse
        QVERIFY(list.Cursor().Paged());
        QCOMPARE(ColumnTexts(list, 2), expected("LATEST_POST_DATE ASC, rowid ASC"));
    }

    // A sort no index gives is read on the database's reader: a header click
    // keeps the old rows until the sorted ones come, the selected thread
    // comes back, and a refill in between wins over what was read.
    void sortedAsideWhenNoIndexGivesTheOrder()
    {
        // Dates rise with i, so the latest thread is M5000, while subjects use (i * 7) % 5001 and
        // so follow another order; i = 1 gives "About 0007". Since 7 and 5001 share no factor, no
        // two subjects are equal.
        theDatabase().Execute(
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 5000) "
            "INSERT INTO Messages (ID, CONTEXT_ID, CONTEXT_TYPE, IS_PARENT, STATUS_CODE, LATEST_POST_DATE, "
            "MESSAGE_SUBJ) SELECT printf('M%04d', i), 'C' || i, 'query', 1, 1, "
            "datetime('2024-01-01', '+' || i || ' minutes'), printf('About %04d', (i * 7) % 5001) FROM k");
        // The first eight subjects of the whole table in the given order; every row inserted here
        // is a parent query thread, so no filter is needed.
        const auto subjects = [](const char *order) {
            QStringList out;
            SqlStatement &st = theDatabase().Connection().Prepare(
                QStringLiteral("SELECT MESSAGE_SUBJ FROM Messages ORDER BY %1 LIMIT 8").arg(QLatin1String(order)));
            while (st.Step())
                out << st.Text(0);
            st.Reset();
            return out;
        };
        const auto top = [](XMessageListCtrl &list) {
            QStringList out;
            for (int r = 0; r < 8; ++r)
                out << list.model()->index(r, 2).data().toString();
            return out;
        };
        XMessageListCtrl list(&m_host, nullptr);
        OpenFolder(list, 118);
        const QStringList latestFirst = subjects("LATEST_POST_DATE DESC");
        QCOMPARE(top(list), latestFirst);
        list.SelectItem(5, true);
        const QString key = list.GetSelectedKey();
        ClickHeader(list, 2);  // Subject: no index gives it
        // Right after the click the top rows are still the latest-first ones; only once the reader
        // answers do they become the subject order, and the selected thread is still selected.
        QVERIFY(list.Cursor().SortsEveryRow());
        QCOMPARE(top(list), latestFirst);
        QTRY_COMPARE(top(list), subjects("MESSAGE_SUBJ ASC"));
        QCOMPARE(list.GetSelectedKey(), key);

        // The descending subject read is still on the reader when the date click gives its rows
        // from the index at once; after the reader goes idle and events run, the date order still
        // stands, so the late subject rows are dropped.
        ClickHeader(list, 2);  // descending, read aside
        ClickHeader(list, 4);  // the date ascending, from its index at once
        const QStringList oldestFirst = subjects("LATEST_POST_DATE ASC");
        QCOMPARE(top(list), oldestFirst);
        QVERIFY(theDatabase().Background().WaitIdle(5000));
        QTest::qWait(50);
        QCOMPARE(top(list), oldestFirst);
    }

    // Over a large table the threads are counted and the kept one placed on
    // the database's reader: a refill keeps the rows shown until then, the
    // selected thread comes back in its new place, and a key that needs the
    // rows reads them at once.
    void largeTableReadAside()
    {
        // Of 300 threads, those with i % 3 = 1 (100 of them) are car queries and hidden, so 200
        // are shown; thread 300 is the latest and a plain query, hence "About 300" on top.
        theDatabase().Execute(
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 300) "
            "INSERT INTO Messages (ID, CONTEXT_ID, CONTEXT_TYPE, IS_PARENT, STATUS_CODE, LATEST_POST_DATE, "
            "MESSAGE_SUBJ) SELECT printf('M%03d', i), 'C' || i, CASE i % 3 WHEN 0 THEN 'query' WHEN 1 THEN "
            "'query_cars' ELSE 'deal' END, 1, 1, datetime('2024-01-01', '+' || i || ' hours'), 'About ' || i FROM k");
        // A further message far up the rowids makes the table large.
        theDatabase().Execute("INSERT INTO Messages (rowid, ID, CONTEXT_ID, CONTEXT_TYPE, IS_PARENT) "
                              "VALUES (?, 'X1', 'C1', 'deal', 0)",
                              {XMessageListCtrl::ReadAsideRows});
        XMessageListCtrl list(&m_host, nullptr);
        {
            // While the reader is held, opening the folder shows no rows and leaves them pending,
            // since the count is done aside.
            const BackgroundReads::Hold hold(&theDatabase().Background());
            OpenFolder(list, 118);
            QVERIFY(list.RowsPending());
            QCOMPARE(list.RowCount(), 0);
        }
        QTRY_COMPARE(list.RowCount(), 200);
        QVERIFY(!list.RowsPending());
        QCOMPARE(list.model()->index(0, 2).data().toString(), QStringLiteral("About 300"));

        list.SelectItem(150, true);
        const QString key = list.GetSelectedKey();
        {
            // N1 is newer than every thread, so once the reader answers it goes on top: 201 rows,
            // and the kept thread moves from 150 to 151. Until then the old 200 rows and the
            // selection stay.
            const BackgroundReads::Hold hold(&theDatabase().Background());
            AddMessage("N1", "D9", "deal", "P2", true, 0, "2025-01-01 10:00:00");
            list.Refill();
            QCOMPARE(list.RowCount(), 200);
            QCOMPARE(list.GetSelectedKey(), key);
        }
        QTRY_COMPARE(list.RowCount(), 201);
        QCOMPARE(list.GetSelectedItem(), 151);
        QCOMPARE(list.GetSelectedKey(), key);
        QCOMPARE(list.model()->index(0, 2).data().toString(), QStringLiteral("About D9"));

        // A key reads the rows at once; what the reader counted comes to nothing after.
        {
            // Ctrl+End needs the rows, so it reads them on the window's thread (202, current row
            // 201). N3 is added while still held, yet after the reader goes idle the count stays
            // 202, so the aside result is not applied.
            const BackgroundReads::Hold hold(&theDatabase().Background());
            AddMessage("N2", "D8", "deal", "P2", true, 0, "2025-02-01 10:00:00");
            list.Refill();
            QCOMPARE(list.RowCount(), 201);
            QTest::keyClick(&list, Qt::Key_End, Qt::ControlModifier);
            QCOMPARE(list.RowCount(), 202);
            QCOMPARE(list.currentIndex().row(), 201);
            AddMessage("N3", "D7", "deal", "P2", true, 0, "2025-03-01 10:00:00");
        }
        QVERIFY(theDatabase().Background().WaitIdle(5000));
        QTest::qWait(50);
        QCOMPARE(list.RowCount(), 202);
    }

    // A refill read aside tells the reader where its kept thread stands
    // now, wherever that is, so the shorter side of it is counted; not
    // when the filter changed, the rows shown being another folder's.
    void aRefillAsideTellsWhereItsThreadStands_data()
    {
        // The first row, the second, one in the middle, 150, and the last of the 200 shown
        // threads.
        QTest::addColumn<int>("row");
        for (const int row : {0, 1, 99, 150, 199})
            QTest::addRow("row %d", row) << row;
    }
    void aRefillAsideTellsWhereItsThreadStands()
    {
        QFETCH(int, row);
        theDatabase().Execute(
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 300) "
            "INSERT INTO Messages (ID, CONTEXT_ID, CONTEXT_TYPE, IS_PARENT, STATUS_CODE, LATEST_POST_DATE, "
            "MESSAGE_SUBJ) SELECT printf('M%03d', i), 'C' || i, CASE i % 3 WHEN 0 THEN 'query' WHEN 1 THEN "
            "'query_cars' ELSE 'deal' END, 1, 1, datetime('2024-01-01', '+' || i || ' hours'), 'About ' || i FROM k");
        theDatabase().Execute("INSERT INTO Messages (rowid, ID, CONTEXT_ID, CONTEXT_TYPE, IS_PARENT) "
                              "VALUES (?, 'X1', 'C1', 'deal', 0)",
                              {XMessageListCtrl::ReadAsideRows});
        XMessageListCtrl list(&m_host, nullptr);
        OpenFolder(list, 118);
        QTRY_COMPARE(list.RowCount(), 200);
        list.SelectItem(row, true);
        const QString key = list.GetSelectedKey();
        AddMessage("N1", "D9", "deal", "P2", true, 0, "2025-01-01 10:00:00");
        // The reader is told the kept thread's row as it stood before the refill; N1 then lands
        // above it, so it comes back one row lower.
        list.Refill();
        QCOMPARE(list.KeptRowToldAside(), row);
        QTRY_COMPARE(list.RowCount(), 201);
        QCOMPARE(list.GetSelectedItem(), row + 1);
        QCOMPARE(list.GetSelectedKey(), key);

        // With a new filter the rows shown belong to the old folder, so no place is told (-1), and
        // the read still finishes.
        list.SetFilter(SqlExpr(QStringLiteral("IS_PARENT = 1 AND CONTEXT_TYPE = 'deal'")));
        list.Refill();
        QCOMPARE(list.KeptRowToldAside(), -1);
        QTRY_VERIFY(!list.RowsPending());
    }

    // Deleting a thread removes its context's messages from its owner; the
    // context keeps its status, its counters follow.
    void deleteThread()
    {
        // The query counts two messages; deleting a thread must lower that count but keep status 5
        // and "Completed".
        theDatabase().Execute("INSERT INTO Queries (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, STATUS, "
                              "MESS_TOTAL_COUNT) VALUES ('Q1', 0, 0, 5, 'Completed', 2)");
        AddMessage("M1", "Q1", "query", "P2", true, 0, "2024-05-01 10:00:00");
        AddMessage("M2", "Q1", "query", "P2", false, 0, "2024-05-02 10:00:00");
        AddMessage("M3", "Q1", "query", "P3", true, 1, "2024-05-03 10:00:00");
        XMessageListCtrl list(&m_host, nullptr);
        OpenFolder(list, 118);
        // M2 is not a parent and is not listed; M3 (owner P3) is newer than M1 (owner P2), so P3's
        // thread is row 0.
        QCOMPARE(ColumnTexts(list, 0), (QStringList{"Name P3", "Name P2"}));
        ClickRow(list, 1);
        // Row 1 is P2's thread: deleting it removes both M1 and M2, which leaves M3 alone and
        // MESS_TOTAL_COUNT at 1, and asks the host once to refresh the counters.
        QVERIFY(list.DeleteSelected());
        QCOMPARE(Scalar("SELECT GROUP_CONCAT(ID) FROM Messages"), QString("M3"));
        QCOMPARE(Scalar("SELECT STATUS_CODE || '/' || STATUS || '/' || MESS_TOTAL_COUNT FROM Queries"),
                 QString("5/Completed/1"));
        QCOMPARE(m_host.log.Count("RefreshCounters|6|118"), 1);

        // Space on the remaining thread sets M3's message status to "New", but the query's own
        // status does not change.
        ClickRow(list, 0);
        QTest::keyClick(&list, Qt::Key_Space);
        QCOMPARE(Scalar("SELECT STATUS FROM Messages WHERE ID = 'M3'"), QString("New"));
        QCOMPARE(Scalar("SELECT STATUS FROM Queries"), QString("Completed"));
    }

    // Each row gives a query's status code and its incoming and archive flags, and the folder
    // expected for it in the parts and in the car tables.
    void queryFolder_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("archived");
        QTest::addColumn<int>("parts");
        QTest::addColumn<int>("cars");
        QTest::newRow("new in") << 0 << true << false << 20102 << 161;
        QTest::newRow("read own") << 1 << false << false << 20002 << 158;
        QTest::newRow("replied in") << 2 << true << false << 20101 << 162;
        QTest::newRow("auto-replied own") << 3 << false << false << 20003 << 159;
        QTest::newRow("order in") << 4 << true << false << 104 << 161;
        QTest::newRow("order own") << 4 << false << false << 32836 << 158;
        QTest::newRow("completed in") << 5 << true << false << 105 << 161;
        QTest::newRow("completed own") << 5 << false << false << 32837 << 158;
        QTest::newRow("cancelled in") << 6 << true << false << 20102 << 161;
        QTest::newRow("archived in") << 3 << true << true << 20104 << 163;
        QTest::newRow("archived own") << 0 << false << true << 20004 << 160;
    }
    void queryFolder()
    {
        QFETCH(int, status);
        QFETCH(bool, incoming);
        QFETCH(bool, archived);
        QFETCH(int, parts);
        QFETCH(int, cars);
        // The same query goes into both tables with an id that holds a single quote (doubled in
        // the SQL literal), so both lookups must match that id; an unknown id gives -1.
        for (const char *table : {"Queries", "Queries_Cars"})
            theDatabase().Execute(QStringLiteral("INSERT INTO [%1] (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE) "
                                                 "VALUES ('Q''1', ?, ?, ?)")
                                      .arg(QLatin1String(table)),
                                  {incoming ? 1 : 0, archived ? 1 : 0, status});
        QCOMPARE(XMessageListCtrl::GetQueryFolder("Q'1"), parts);
        QCOMPARE(XMessageListCtrl::GetCarQueryFolder("Q'1"), cars);
        QCOMPARE(XMessageListCtrl::GetQueryFolder("none"), -1);
    }

    // The thread's query is shown on its page and selected; a missing one says so.
    void openQuery()
    {
        // Q1 exists but QX does not: M2 (the newer, row 0) points at the missing query and M1 (row
        // 1) at Q1.
        theDatabase().Execute("INSERT INTO Queries (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, POST_DATE) VALUES "
                              "('Q1', 1, 0, 3, '2024-05-01 10:00:00'), ('Q0', 1, 0, 2, '2024-05-02 10:00:00')");
        AddMessage("M1", "Q1", "query", "P2", true, 0, "2024-05-01 10:00:00");
        AddMessage("M2", "QX", "query", "P2", true, 0, "2024-05-02 10:00:00");
        XQueryListCtrl queries(&m_host, nullptr);
        m_host.queries = &queries;
        XMessageListCtrl list(&m_host, nullptr);
        OpenFolder(list, 118);
        // Opening M1's query selects the node logged here, where the query list the host fills
        // must have Q1 selected; opening M2's then only shows the message box.
        ClickRow(list, 1);
        list.OpenQuery();
        QVERIFY(m_host.log.Calls().contains("SelectNode|20101"));
        QCOMPARE(queries.RowId(queries.GetSelectedItem()), QString("Q1"));
        ClickRow(list, 0);
        list.OpenQuery();
        QCOMPARE(m_app->dialogs.log.Calls().filter("MessageBox|"), QStringList{"MessageBox|Query not found|Korvant|64"});
    }

    // Enter in a dialog-hosted list only reports the row; outside it answers the thread.
    void enterInDialog()
    {
        AddMessage("M1", "Q1", "query", "P2", true, 0, "2024-05-01 10:00:00");
        QDialog dialog;
        XMessageListCtrl list(&m_host, &dialog);
        // In dialog mode Return must only emit rowEntered, once, and must not start composing a
        // reply through the host.
        list.SetDialogMode(true);
        list.SetFolder(118);
        list.Refill();
        dialog.resize(600, 300);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QSignalSpy entered(&list, &XMessageListCtrl::rowEntered);
        list.setFocus();
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(entered.size(), 1);
        QVERIFY(m_host.log.Calls().filter("Compose").isEmpty());
    }

private:
    // Reset in cleanup, so each test ends with its own application gone before the next init makes
    // another.
    std::unique_ptr<TestApp> m_app;
    NavigatingHost m_host;
};

KORVANT_TEST_MAIN(TestMessageList)
#include "tst_messagelist.moc"
