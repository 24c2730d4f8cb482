// bench/lists [N...]: the part inventory list ("P_STOCK_NUMBER ASC") over N
// inventory rows (default 1,000,000 and 5,000,000), a fresh database each.
//
// A refill up to the screen of texts with the first, the middle and the last
// row selected (median of five, warm), each beside the bare work that screen
// needs at the least, through the SQLite C API in the same run, by turns: the
// COUNT(*), the selected row's place (the rows before its stock number) and
// the page holding it (the last 64 rows where its page is short of a screen)
// by a keyset query (the page's first stock number known, as a bare grid
// keeps it). A row is added before each refill and each bare run, as a poll
// adds them, so the count changes every time. Then the jump to the end
// (time and rows read), and the memory the list holds per row: resident
// (what the machine gives it) and in the heap (what malloc reserved, the
// untouched tail of large blocks included); from the smallest size to the
// largest the resident bytes a row must stay flat.

#include "TestApp.h"
#include "TestEnv.h"
#include "asked_to_back.h"
#include "list_bench.h"

#include "db/KVDatabase.h"
#include "db/RecordCursor.h"
#include "views/ListState.h"
#include "views/XInventoryListCtrl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Heap in use, the large blocks malloc maps on their own included, less
// SQLite's own (its page caches are bounded by their size, not by the rows).
qint64 HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd) - qint64(sqlite3_memory_used());
}

const char *Columns = "rowid, ID, P_STOCK_NUMBER, P_NAME, P_QUANTITY, P_PRICE, V_YEAR, V_END_YEAR, V_MAKE, V_MODEL";

// What a plain grid does to refill keeping a row, as the list does it: on
// the database's reader (asked to back), COUNT(*) and the kept row's place
// (the rows before its stock number, over the same index); then here the
// page starting at this stock number with its values, and the screen of
// them drawn. `sqlOnlyMs`, when given, gets the statements' share.
double BareScreen(sqlite3 *db, const std::string &pageStart, const std::string &keptKey, const Screen &screen,
                  double *sqlOnlyMs = nullptr)
{
    sqlite3_int64 count = 0, place = -1;
    const double asideMs = AskedToBackMs([&] {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM Inventory", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            count = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM Inventory WHERE P_STOCK_NUMBER < ?", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, keptKey.c_str(), int(keptKey.size()), SQLITE_STATIC);
        if (sqlite3_step(st) == SQLITE_ROW)
            place = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    });
    if (place < 0)
        std::printf("warning: the bare grid found no place for the kept row\n");
    QElapsedTimer bt;
    bt.start();
    // The stock numbers are unique here, so the key alone gives the page.
    const std::string sql = std::string("SELECT ") + Columns +
                            " FROM Inventory WHERE P_STOCK_NUMBER >= ? ORDER BY P_STOCK_NUMBER ASC LIMIT 64";
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    sqlite3_bind_text(st, 1, pageStart.c_str(), int(pageStart.size()), SQLITE_STATIC);
    int rows = 0;
    const int visible = screen.size.height() / screen.rowHeight + 1;
    std::vector<QStringList> shown;
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList texts;
        for (int c = 0; c < 10; ++c) {
            const char *text = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
            if (rows < visible && c > 0)
                texts << QString::fromUtf8(text);
        }
        if (rows < visible)
            shown.push_back(std::move(texts));
        ++rows;
    }
    sqlite3_finalize(st);
    const double pageMs = bt.nsecsElapsed() / 1e6;
    DrawBare(screen, shown);
    if (count == 0 || rows == 0)
        std::printf("warning: the bare screen is empty\n");
    if (sqlOnlyMs)
        *sqlOnlyMs = asideMs + pageMs;
    return asideMs + bt.nsecsElapsed() / 1e6;
}

// The stock number of the row at this place in the order (untimed).
std::string StockAt(sqlite3 *db, int row)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT P_STOCK_NUMBER FROM Inventory ORDER BY P_STOCK_NUMBER ASC LIMIT 1 OFFSET ?", -1,
                       &st, nullptr);
    sqlite3_bind_int(st, 1, row);
    std::string text;
    if (sqlite3_step(st) == SQLITE_ROW)
        text = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return text;
}

struct Size
{
    int rows;
    double residentPerRow, heapPerRow;
};

} // namespace

int main(int argc, char **argv)
{
    PrepareBenchProcess();
    QApplication qapp(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1, atoi(argv[i])));
    if (sizes.empty())
        sizes = {1000000, 5000000};

    std::vector<std::string> goals;
    std::vector<Size> measured;
    for (const int n : sizes) {
        TestApp t(BenchOptions());
        if (!theDatabase().init())
            return 1;
        QElapsedTimer clock;
        clock.start();
        // Stock numbers in another order than the rows.
        theDatabase().Execute(
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ?) "
            "INSERT INTO Inventory (P_STOCK_NUMBER, P_NAME, P_QUANTITY, P_PRICE, V_YEAR, V_MAKE, V_MODEL) "
            "SELECT printf('S%08d', (i * 7919) % ?), 'Door panel ' || i, i % 7, (i % 500) * 1.25, "
            "'2004', 'Ford', 'Focus' FROM k",
            {n, n});
        std::printf("rows: %d (filled in %lld ms)\n", n, static_cast<long long>(clock.elapsed()));

        sqlite3 *db = nullptr;
        sqlite3_open_v2(theDatabase().DatabasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);

        double cursorKb = 0;
        {
            const qint64 before = HeapInUse();
            RecordCursor cursor("Inventory", {"ID", "P_STOCK_NUMBER", "P_NAME", "P_QUANTITY", "P_PRICE", "V_YEAR",
                                              "V_END_YEAR", "V_MAKE", "V_MODEL"});
            cursor.SetSort(QStringLiteral("P_STOCK_NUMBER ASC"));
            cursor.Refill();
            cursor.Read(0);
            const QString lastKey = cursor.Key(cursor.Count() - 1);
            if (cursor.FindKey(lastKey) != cursor.Count() - 1)
                std::printf("warning: the last row was not found by its key\n");
            cursorKb = double(std::max<qint64>(0, HeapInUse() - before)) / 1024;
        }

        BenchHost host(20105);
        const qint64 heapBefore = HeapInUse();
        const qint64 residentBefore = Resident();
        {
            XInventoryListCtrl list(&host, nullptr);
            list.resize(1000, 700);
            list.show();
            list.SetFolder(20105);
            list.Refill();
            ReadScreen(list);
            const Screen screen = ScreenOf(list);
            BareScreen(db, StockAt(db, 0), StockAt(db, 0), screen);  // warms the cache

            const struct
            {
                const char *name;
                int row;
            } places[] = {{"first", 0}, {"middle", n / 2}, {"last", n - 1}};
            int added = 0;
            for (const auto &place : places) {
                const std::string pageStart = StockAt(db, BarePageStart(place.row, n));
                const std::string keptKey = StockAt(db, place.row);
                // A row added before each refill, as a poll adds them: the
                // count changes, so no refill can keep the rows it had, and
                // the kept record is found wherever the new rows put it.
                const auto addRow = [&] {
                    theDatabase().Execute("INSERT INTO Inventory (P_STOCK_NUMBER, P_NAME, P_QUANTITY, P_PRICE) "
                                          "VALUES (?, 'Added', 1, 1.0)",
                                          {QStringLiteral("T%1").arg(++added, 8, 10, QLatin1Char('0'))});
                };
                std::vector<double> sqlOnly;
                const RefillBesideBare m = MeasureRefill(
                    list, place.row,
                    [&] {
                        double ms = 0;
                        const double all = BareScreen(db, pageStart, keptKey, screen, &ms);
                        sqlOnly.push_back(ms);
                        return all;
                    },
                    addRow);
                const double refillMs = m.refillMs, bareMs = m.bareMs, ratio = refillMs / bareMs;
                const bool kept = m.kept;
                std::printf("refill with the %s row selected (median of 5): %.2f ms, %.2f ms of it on the window's "
                            "thread, the row kept: %s; bare COUNT(*), place, keyset page and screen drawn: %.2f ms "
                            "(%.2f ms of it the statements')\n",
                            place.name, refillMs, m.windowMs, kept ? "yes" : "no", bareMs, Median(sqlOnly));
                char line[400];
                std::snprintf(line, sizeof line,
                              "goal refill with the %s row selected over %d rows: %.2f x bare COUNT(*) + place + keyset page + screen "
                              "(target 1.5; %.1f ms on the window's thread, target under %.0f ms): %s",
                              place.name, n, ratio, m.windowMs, FeltMs,
                              ratio <= 1.5 && kept && m.windowMs < FeltMs ? "met" : "missed");
                goals.push_back(line);
            }

            list.SelectItem(0, true);
            list.Refill();
            ReadScreen(list);
            const qint64 before = list.Cursor().RowsRead();
            QElapsedTimer timer;
            timer.start();
            list.SelectItem(list.RowCount() - 1, true);
            list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
            ReadScreen(list);
            const double endMs = timer.nsecsElapsed() / 1e6;
            std::printf("jump to the end: %.1f ms, %lld rows read\n", endMs,
                        static_cast<long long>(list.Cursor().RowsRead() - before));

            const double resident = double(std::max<qint64>(0, Resident() - residentBefore));
            const double heap = double(std::max<qint64>(0, HeapInUse() - heapBefore));
            measured.push_back({n, resident / n, heap / n});
            std::printf("memory the whole list holds: %.1f MB resident (%.2f bytes a row), %.1f MB in the heap "
                        "(%.2f bytes a row; the table view's header keeps an entry a row in a block rounded up to a "
                        "power of two, whose tail is never touched)\n",
                        resident / 1e6, resident / n, heap / 1e6, heap / n);
        }
        sqlite3_close(db);
        const double limitKb = 256;
        char line[300];
        std::snprintf(line, sizeof line, "goal heap the cursor holds over %d rows: %.0f KB (target under %.0f KB): %s",
                      n, cursorKb, limitKb, cursorKb < limitKb ? "met" : "missed");
        goals.push_back(line);
    }
    if (measured.size() > 1) {
        const Size &small = measured.front(), &large = measured.back();
        const double ratio = large.residentPerRow / small.residentPerRow;
        std::printf("goal the list's resident memory a row from %d to %d rows: %.2f -> %.2f bytes, %.2fx (target at "
                    "most 1.2x): %s\n",
                    small.rows, large.rows, small.residentPerRow, large.residentPerRow, ratio,
                    ratio <= 1.2 ? "met" : "missed");
        std::printf("(in the heap: %.2f -> %.2f bytes a row, %.2fx)\n", small.heapPerRow, large.heapPerRow,
                    large.heapPerRow / small.heapPerRow);
    }
    for (const std::string &g : goals)
        std::printf("%s\n", g.c_str());
    return 0;
}
