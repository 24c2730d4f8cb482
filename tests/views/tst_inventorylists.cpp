#include "TestEnv.h"
#include "ViewsFixture.h"

#include "db/BackgroundReads.h"
#include "sync/CRateSystem.h"
#include "views/XInventoryListCtrl.h"

#include <QDialog>
#include <QHeaderView>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <functional>
#include <utility>
#include <vector>

namespace {

void AddPart(const QString &stock, const QString &name, double price, const QString &make)
{
    theDatabase().Execute("INSERT INTO Inventory (P_STOCK_NUMBER, P_NAME, P_QUANTITY, P_PRICE, V_MAKE) "
                          "VALUES (?, ?, 2, ?, ?)",
                          {stock, name, price, make});
}

// IDs 1-3; 1 rated 90, 3 rated 50.
std::unique_ptr<CRateSystem> RatedFixture()
{
    AddPart("S1", "Door", 10, "Ford");
    AddPart("S2", "Axle", 0, "Audi");
    AddPart("S3", "Bumper", 1234.5, "BMW");
    auto rating = std::make_unique<CRateSystem>();
    rating->Params().addContextInventory("3", 50);
    rating->Params().addContextInventory("1", 90);
    return rating;
}

// Parts S0000001 to S<n>, in their stock numbers' order.
void FillParts(int n)
{
    theDatabase().Execute("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ?) "
                          "INSERT INTO Inventory (P_STOCK_NUMBER, P_NAME) SELECT printf('S%07d', i), 'Part' FROM k",
                          {n});
}

} // namespace

class TestInventoryLists : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_app = std::make_unique<TestApp>(ViewsOptions());
        QVERIFY(theDatabase().init());
        m_host.node = 20105;
        m_host.log.Clear();
    }
    void cleanup() { m_app.reset(); }

    void plainListColumns()
    {
        AddPart("S2", "Axle", 0, "Audi");
        AddPart("S1", "Door", 1234.5, "Ford");
        XInventoryListCtrl list(&m_host, nullptr);
        list.SetFolder(20105);
        list.Refill();
        QCOMPARE(list.GetSortOrder(), QString("P_STOCK_NUMBER ASC"));
        QCOMPARE(list.model()->headerData(0, Qt::Horizontal).toString(), QString("Part #"));
        QCOMPARE(ColumnTexts(list, 0), (QStringList{"S1", "S2"}));
        QCOMPARE(ColumnTexts(list, 3), (QStringList{"$1,234.50", "0"}));
        QCOMPARE(ColumnTexts(list, 2), (QStringList{"2", "2"}));
        QVERIFY(list.CanDo(XBaseListCtrl::OpDelete));
        QVERIFY(!list.CanDo(XBaseListCtrl::OpMarkNew));
        list.DeselectAll();
        QVERIFY(!list.CanDo(XBaseListCtrl::OpDetails));
        QVERIFY(list.CanDo(XBaseListCtrl::OpAny));
    }

    void ratedListShowsBestFirst()
    {
        XInventoryListCtrl list(&m_host, nullptr, RatedFixture());
        list.SetDialogMode(false);
        list.Refill();
        ShowList(&list);
        QCOMPARE(list.model()->headerData(0, Qt::Horizontal).toString(), QString("Rating %"));
        QCOMPARE(ColumnTexts(list, 1), (QStringList{"S1", "S3", "S2"}));
        QCOMPARE(ColumnTexts(list, 0), (QStringList{"90", "50", "0"}));
        ClickHeader(list, 0);  // the reverse
        QCOMPARE(ColumnTexts(list, 1), (QStringList{"S2", "S3", "S1"}));
        ClickHeader(list, 0);
        QCOMPARE(ColumnTexts(list, 1), (QStringList{"S1", "S3", "S2"}));
        ClickHeader(list, 2);  // Part Name: its own order
        QCOMPARE(ColumnTexts(list, 2), (QStringList{"Axle", "Bumper", "Door"}));
        QCOMPARE(ColumnTexts(list, 0), (QStringList{"0", "50", "90"}));
        ClickRow(list, 1);
        QCOMPARE(list.GetSelectedId(), 3);
    }

    void enterInADialogOnlyEmitsRecordOpened()
    {
        QDialog dialog;
        auto *layout = new QVBoxLayout(&dialog);
        auto *list = new XInventoryListCtrl(&m_host, &dialog, RatedFixture());
        layout->addWidget(list);
        list->Refill();
        ShowList(&dialog);
        QSignalSpy opened(list, &XBaseListCtrl::recordOpened);
        ClickRow(*list, 1);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(m_host.log.Calls(), QStringList());
        dialog.close();
        QVERIFY(dialog.isHidden());
    }

    void enterInTheCatalogOpensTheForm()
    {
        AddPart("S1", "Door", 1, "Ford");
        XInventoryListCtrl list(&m_host, nullptr);
        OpenFolder(list, 20105);
        QSignalSpy opened(&list, &XBaseListCtrl::recordOpened);
        ClickRow(list, 0);
        QTest::keyClick(&list, Qt::Key_Enter);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(0, 1)).center());
        QCOMPARE(opened.count(), 0);
        QCOMPARE(m_host.log.Count("OpenDetails"), 2);
    }

    void carListColumns()
    {
        theDatabase().Execute("INSERT INTO Inventory_Cars (STOCK_NUMBER, YEAR, MAKE, MODEL, SUBMODEL, ASKING_PRICE) "
                              "VALUES ('C1', '2010', 'Ford', 'Focus', 'SE', '9000')");
        XInventoryCarsListCtrl list(&m_host, nullptr);
        list.SetFolder(155);
        list.Refill();
        QCOMPARE(list.GetSortOrder(), QString("STOCK_NUMBER ASC"));
        QCOMPARE(list.model()->columnCount(), 10);
        QCOMPARE(ColumnTexts(list, 3), QStringList{"Focus/SE"});
        QCOMPARE(ColumnTexts(list, 4), QStringList{"$9,000.00"});
    }

    // A large list reaches the view a slice a turn of the loop (the view's
    // record of each row is fresh memory, slow to make at once) when that
    // record is made anew (the first rows, another order); whatever places a
    // row beyond the slice shows it at once.
    void aLargeListReachesTheViewASliceATurn()
    {
        int all = XBaseListCtrl::RowSlice + 1000;
        FillParts(all);
        XInventoryListCtrl list(&m_host, nullptr);
        list.SetFolder(20105);
        ShowList(&list);
        const auto remade = [&] {
            // A row more than the view holds, in another order, and no row to
            // come back to (a kept row's place shows the rows up to it).
            AddPart(QString("T%1").arg(all), "Part", 1, "Kia");
            ++all;
            ListStateMap::Instance().Remove(list.GetStateKey());
            if (list.RowCount() > 0)
                list.SetSort(0, !list.SortAscending());
            list.Refill();
            QCOMPARE(list.RowCount(), all);
            QCOMPARE(list.model()->rowCount(), XBaseListCtrl::RowSlice);
            QCOMPARE(list.verticalHeader()->count(), XBaseListCtrl::RowSlice);
        };
        remade();
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(list.model()->rowCount(), all);
        QCOMPARE(list.verticalHeader()->count(), all);

        // A refill to as many rows as the view holds keeps its record of
        // each: no row made again, none removed.
        QSignalSpy resets(list.model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
        list.SelectItem(all - 2, true);
        list.Refill();
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(list.model()->rowCount(), all);
        QCOMPARE(list.currentIndex().row(), all - 2);
        QCOMPARE(list.SelectedRows(), QList<int> {all - 2});
        QCOMPARE(list.model()->index(all - 2, 0).data().toString(), QString("S%1").arg(all - 1, 7, 10, QLatin1Char('0')));
        ClickHeader(list, 0);  // another order: its rows made anew
        QCOMPARE(resets.count(), 1);
        QCOMPARE(list.model()->index(0, 0).data().toString(), QString("T%1").arg(all - 1));

        remade();
        if (QTest::currentTestFailed())
            return;
        list.SelectItem(all - 1, true);
        QCOMPARE(list.model()->rowCount(), all);
        QCOMPARE(list.currentIndex().row(), all - 1);

        remade();
        if (QTest::currentTestFailed())
            return;
        QTest::keyClick(&list, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(list.currentIndex().row(), all - 1);

        remade();
        if (QTest::currentTestFailed())
            return;
        list.SelectAll();
        QCOMPARE(list.model()->rowCount(), all);
        QVERIFY(list.selectionModel()->isRowSelected(all - 1, {}));
    }

    // A refill of the same filter and order whose rows were added or
    // deleted before and after the kept one (a poll, a delete) keeps the view's record of the
    // rows it held, whole or still growing: only the difference in their
    // number comes or goes at the end, and every row shows its record.
    void aRefillKeepsTheViewsRecordOfTheRowsItHeld_data()
    {
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<bool>("growing");
        for (const bool growing : {false, true}) {
            for (const auto &[added, deleted] : std::vector<std::pair<int, int>> {
                     {1, 0}, {0, 1}, {700, 0}, {0, 700}, {3, 2}, {2, 3}, {5, 5}}) {
                QTest::addRow("%s, %d added, %d deleted", growing ? "growing" : "whole", added, deleted)
                    << added << deleted << growing;
            }
        }
    }
    void aRefillKeepsTheViewsRecordOfTheRowsItHeld()
    {
        QFETCH(int, added);
        QFETCH(int, deleted);
        QFETCH(bool, growing);
        int all = XBaseListCtrl::RowSlice + 1000;
        FillParts(all);
        XInventoryListCtrl list(&m_host, nullptr);
        OpenFolder(list, 20105);
        QTRY_COMPARE(list.model()->rowCount(), all);
        if (growing) {
            // Another order and back: the view's record made anew, a slice of it so far.
            list.SetSort(0, false);
            list.Refill();
            list.SetSort(0, true);
            list.Refill();
        }
        // A record on the first screen, not its first.
        list.SelectItem(5, true);
        const QString kept = list.SelectedKeys().value(0);
        const int held = list.verticalHeader()->count();
        QCOMPARE(held, growing ? XBaseListCtrl::RowSlice : all);

        QSignalSpy resets(list.model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(list.model(), &QAbstractItemModel::rowsRemoved);
        // New rows before the kept one and at the end; deleted ones before it and after.
        for (int i = 0; i < added; ++i)
            AddPart(QString(i % 2 ? "T%1" : "A%1").arg(i, 7, 10, QLatin1Char('0')), "New", 1, "Kia");
        if (deleted > 0)
            theDatabase().Execute("DELETE FROM Inventory WHERE rowid IN (SELECT rowid FROM Inventory "
                                  "WHERE rowid % 2 = ? AND ID <> ? LIMIT ?)",
                                  {deleted % 2, kept, deleted});
        all += added - deleted;
        list.Refill();

        QCOMPARE(resets.count(), 0);
        QCOMPARE(list.RowCount(), all);
        const int shown = growing ? qMin(held, all) : all;
        QCOMPARE(list.model()->rowCount(), shown);
        QCOMPARE(list.verticalHeader()->count(), shown);
        QCOMPARE(inserted.count(), !growing && all > held ? 1 : 0);
        QCOMPARE(removed.count(), all < held ? 1 : 0);
        if (!inserted.isEmpty()) {
            QCOMPARE(inserted.first().at(1).toInt(), held);
            QCOMPARE(inserted.first().at(2).toInt(), all - 1);
        }
        if (!removed.isEmpty()) {
            QCOMPARE(removed.first().at(1).toInt(), all);
            QCOMPARE(removed.first().at(2).toInt(), held - 1);
        }
        QCOMPARE(list.SelectedKeys(), QStringList {kept});
        QCOMPARE(list.currentIndex().row(), list.GetSelectedItem());
        // The rows the view holds are the new ones, first and last.
        QTRY_COMPARE(list.model()->rowCount(), all);
        QCOMPARE(list.verticalHeader()->count(), all);
        const auto stock = [](const QString &where) {
            return Scalar("SELECT P_STOCK_NUMBER FROM Inventory ORDER BY P_STOCK_NUMBER " + where);
        };
        QCOMPARE(list.model()->index(0, 0).data().toString(), stock("ASC LIMIT 1"));
        QCOMPARE(list.model()->index(7, 0).data().toString(), stock("ASC LIMIT 1 OFFSET 7"));
        QCOMPARE(list.model()->index(all - 1, 0).data().toString(), stock("DESC LIMIT 1"));
    }

    // A switch to a large inventory counts it on the reader: the rows show
    // once counted, and whatever needs them first reads them at once.
    void aSwitchToALargeInventoryCountsItAside()
    {
        AddPart("S2", "Axle", 0, "Audi");
        AddPart("S1", "Door", 10, "Ford");
        theDatabase().Execute("INSERT INTO Inventory (ID, P_STOCK_NUMBER, P_NAME) VALUES (?, 'S3', 'Bumper')",
                              {XInventoryListBase::CountAsideRows});
        XInventoryListCtrl list(&m_host, nullptr);
        const auto switchTo = [&] {
            // The first visit: no row of the folder to come back to.
            ListStateMap::Instance().Remove(list.GetStateKey());
            m_host.node = 20101; // the page shown before
            list.SetFolder(20105);
            list.Refill();
            m_host.node = 20105;
        };
        {
            // Showing the list runs its events: the count waits, however
            // fast the machine, until the list was seen without its rows.
            const BackgroundReads::Hold hold(&theDatabase().Background());
            switchTo();
            ShowList(&list);
            QVERIFY(list.RowsPending());
            QCOMPARE(list.RowCount(), 0);
        }
        QTRY_COMPARE(ColumnTexts(list, 0), (QStringList {"S1", "S2", "S3"}));
        QVERIFY(!list.RowsPending());

        // A key reads them at once; the count read aside for the switch
        // comes to nothing after.
        {
            const BackgroundReads::Hold hold(&theDatabase().Background());
            switchTo();
            QVERIFY(list.RowsPending());
            QTest::keyClick(&list, Qt::Key_End, Qt::ControlModifier);
            QVERIFY(!list.RowsPending());
            QCOMPARE(list.RowCount(), 3);
            QCOMPARE(list.currentIndex().row(), 2);
            AddPart("S4", "Hood", 1, "Kia");
        }
        QVERIFY(theDatabase().Background().WaitIdle(5000));
        QTest::qWait(50);
        QCOMPARE(list.RowCount(), 3);
        QCOMPARE(list.currentIndex().row(), 2);

        // A refill of the folder shown (after an edit) and a return to a
        // remembered row keep the rows and the row shown meanwhile.
        list.SelectItem(1, true);
        list.Refill();
        QVERIFY(!list.RowsPending());
        m_host.node = 20101;
        list.Refill();
        QVERIFY(!list.RowsPending());
        QCOMPARE(list.SelectedRows(), QList<int> {1});
    }

    // A refill of a large inventory that keeps a row (after an import, a
    // sort) counts the rows and places that row on the reader: the rows
    // shown stay till then, the row comes back in its new place, and
    // whatever needs the new rows first reads them at once.
    void aRefillKeepingARowOfALargeInventoryReadsAside()
    {
        AddPart("S2", "Door", 1, "Ford");
        AddPart("S4", "Axle", 1, "Audi");
        theDatabase().Execute("INSERT INTO Inventory (ID, P_STOCK_NUMBER, P_NAME) VALUES (?, 'S6', 'Bumper')",
                              {XInventoryListBase::CountAsideRows});
        XInventoryListCtrl list(&m_host, nullptr);
        OpenFolder(list, 20105);
        QCOMPARE(ColumnTexts(list, 0), (QStringList {"S2", "S4", "S6"}));
        ClickRow(list, 1);
        QCOMPARE(list.GetSelectedId(), 2);

        const struct
        {
            const char *step;
            std::function<void()> run;
            QStringList shown, after;
            int keptRow;
        } steps[] = {
            {"import",
             [&] {
                 AddPart("S1", "Hood", 1, "Kia");
                 AddPart("S3", "Grille", 1, "Kia");
                 list.Refill();
             },
             {"S2", "S4", "S6"}, {"S1", "S2", "S3", "S4", "S6"}, 3},
            {"sort by name", [&] { ClickHeader(list, 1); },
             {"S1", "S2", "S3", "S4", "S6"}, {"S4", "S6", "S2", "S3", "S1"}, 0},
        };
        for (const auto &step : steps) {
            {
                // No count on the window's thread: the rows shown stay until the reader's answer.
                const BackgroundReads::Hold hold(&theDatabase().Background());
                step.run();
                QVERIFY2(ColumnTexts(list, 0) == step.shown, step.step);
                QVERIFY(!list.RowsPending());
                QVERIFY(list.AwaitsReadAside());
                QCOMPARE(list.GetSelectedId(), 2);
            }
            QTRY_VERIFY2(ColumnTexts(list, 0) == step.after, step.step);
            QVERIFY(!list.AwaitsReadAside());
            QCOMPARE(list.GetSelectedItem(), step.keptRow);
            QCOMPARE(list.GetSelectedId(), 2);
        }

        // A key reads them at once; the rows read aside come to nothing after.
        {
            const BackgroundReads::Hold hold(&theDatabase().Background());
            AddPart("S5", "Mirror", 1, "Kia");
            list.Refill();
            QCOMPARE(list.RowCount(), 5);
            QTest::keyClick(&list, Qt::Key_End, Qt::ControlModifier);
            QCOMPARE(list.RowCount(), 6);
            QCOMPARE(list.currentIndex().row(), 5);
            AddPart("S7", "Wheel", 1, "Kia");
        }
        QVERIFY(theDatabase().Background().WaitIdle(5000));
        QTest::qWait(50);
        QCOMPARE(list.RowCount(), 6);
        QCOMPARE(list.currentIndex().row(), 5);

        // What the reader could not read is read again at once, and its error shown.
        {
            const BackgroundReads::Hold hold(&theDatabase().Background());
            list.Refill();
            theDatabase().Execute("ALTER TABLE Inventory RENAME TO InventoryGone");
        }
        QTRY_COMPARE(m_app->dialogs.log.Count("MessageBox|"), 1);
        QVERIFY(m_app->dialogs.log.Calls().filter("MessageBox|").constFirst().startsWith(
            "MessageBox|Can not read the inventory.\nSource : "));
        QVERIFY(!list.RowsPending());
        theDatabase().Execute("ALTER TABLE InventoryGone RENAME TO Inventory");
    }

    // Widths survive the list (and the program): the layout is saved and read back.
    void columnWidthsSurvive()
    {
        int untouched = 0;
        {
            XInventoryListCtrl list(&m_host, nullptr);
            untouched = list.horizontalHeader()->sectionSize(2);
            list.horizontalHeader()->resizeSection(1, 233);
        }
        XInventoryListCtrl again(&m_host, nullptr);
        QCOMPARE(again.horizontalHeader()->sectionSize(1), 233);
        QCOMPARE(again.horizontalHeader()->sectionSize(2), untouched);
    }

private:
    std::unique_ptr<TestApp> m_app;
    FakeListHost m_host;
};

KORVANT_TEST_MAIN(TestInventoryLists)
#include "tst_inventorylists.moc"
