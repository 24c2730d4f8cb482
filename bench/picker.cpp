// bench/picker [N]: the parts inventory picker over N (default 20,000) rated
// rows, from construction to the first screen of texts, beside a bare picker
// doing the same plainly: every row's id and texts read through the SQLite C
// API, ordered by its rating, the rows put in a QTableWidget shown in a
// dialog and its first screen painted and read.

#include "list_bench.h"

#include "sync/CRateSystem.h"
#include "views/InventoryPickers.h"
#include "views/XInventoryListCtrl.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>

#include <sqlite3.h>

int main(int argc, char **argv)
{
    PrepareBenchProcess();
    QApplication qapp(argc, argv);
    // A missing argument gives 20,000 rows; atoi turns text that is not a number into 0, and max
    // lifts that or any negative count to 1.
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 20000;
    TestApp t(BenchOptions());
    if (!theDatabase().init())
        return 1;
    // The recursive CTE counts i from 1 to the bound n and inserts one row per i, so n = 3 gives
    // stock numbers S00000001 to S00000003.
    theDatabase().Execute("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ?) "
                          "INSERT INTO Inventory (P_STOCK_NUMBER, P_NAME, P_QUANTITY, P_PRICE, V_YEAR, V_MAKE, V_MODEL) "
                          "SELECT printf('S%08d', i), 'Starter ' || i, 1, 10, '2004', 'Ford', 'Focus' FROM k",
                          {n});

    std::vector<double> runs;
    // Four runs, the first dropped below, leave the three that the printed median covers.
    for (int run = 0; run < 4; ++run) {
        auto rating = std::make_unique<CRateSystem>();
        // Ratings cycle with the id: id 1 gets 99, id 99 gets 1, id 100 gets 100.
        for (int id = 1; id <= n; ++id)
            rating->Params().addContextInventory(QString::number(id), 100 - id % 100);
        // The timer starts after the ratings are filled, so only construction, show and reading
        // the first screen count.
        QElapsedTimer timer;
        timer.start();
        CSelectPartFromInv picker(std::move(rating));
        picker.show();
        ReadScreen(*picker.List());
        if (run > 0)  // the first one warms the cache
            runs.push_back(timer.nsecsElapsed() / 1e6);
        picker.hide();
    }

    sqlite3 *db = nullptr;
    sqlite3_open_v2(theDatabase().DatabasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::unordered_map<sqlite3_int64, double> ratings;
    // The same ratings as the picker's, keyed by ID, so both sides order alike.
    for (int id = 1; id <= n; ++id)
        ratings[id] = 100 - id % 100;
    std::vector<double> bare;
    for (int i = 0; i < 4; ++i) {
        QElapsedTimer bt;
        bt.start();
        struct Row
        {
            sqlite3_int64 id;
            double rating;
            QStringList texts;
        };
        std::vector<Row> rows;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT ID, P_STOCK_NUMBER, P_NAME, P_QUANTITY, P_PRICE, V_YEAR, V_MAKE, V_MODEL "
                               "FROM Inventory", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Column 0 is the ID; the rating stays 0 until the lookup below.
            Row row{sqlite3_column_int64(st, 0), 0, {}};
            for (int c = 1; c < 8; ++c)
                row.texts << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
            auto r = ratings.find(row.id);
            // An ID without a rating sorts as 0, after every rated row.
            row.rating = r == ratings.end() ? 0 : r->second;
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        // Descending by rating; stable_sort keeps the read order among ties, which are many: at
        // 20,000 rows each rating is shared by 200 of them.
        std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.rating > b.rating; });
        QDialog dlg;
        auto *layout = new QVBoxLayout(&dlg);
        // Parented to the dialog, the table and its items go when dlg leaves scope at the end of
        // each run.
        auto *table = new QTableWidget(int(rows.size()), 7, &dlg);
        for (int r = 0; r < int(rows.size()); ++r)
            for (int c = 0; c < 7; ++c)
                table->setItem(r, c, new QTableWidgetItem(rows[size_t(r)].texts[c]));
        layout->addWidget(table);
        dlg.resize(700, 450);
        dlg.show();
        ReadScreen(*table);
        if (i > 0)
            bare.push_back(bt.nsecsElapsed() / 1e6);
    }
    sqlite3_close(db);
    const double ours = Median(runs), base = Median(bare);
    std::printf("rows: %d rated\n", n);
    std::printf("picker open to the first screen, median of 3: %.1f ms; bare picker %.1f ms\n", ours, base);
    // Met only when the picker takes no longer than the bare table.
    std::printf("goal inventory picker over %d rated rows, open to the first screen: %.2fx a bare table of the same rows "
                "(target at most 1x): %s\n", n, ours / base, ours <= base ? "met" : "missed");
    return 0;
}
