// The auto-reply over 100 incoming queries against an inventory of N parts,
// rated by a script that restricts by make and part name and reads fields;
// beside it, in the same run, the bare selections the script asks for through
// the SQLite C API: each query's restricted ids, then the rating fields of
// every id, one prepared look-up each.
//
//   autoreply [N...]   (default: 10000 100000)

#include "poll_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <vector>

namespace {

// Rates each incoming query's matches. It restricts the inventory by the query's make and part
// name, then scores every returned id. Each id starts at 60, gains 20 when its P_PRICE is at most
// the query's P_MAX_PRICE, and gains 15 when its V_YEAR equals the query's. For example, a part
// priced 54 against a maximum of 120 with a different year scores 80.
const char *const Script = R"JS(
MyObject.addContextRestriction("V_MAKE", MyObject.getQueryField("V_MAKE"));
MyObject.addContextRestriction("P_NAME", MyObject.getQueryField("P_NAME"));
MyObject.getInventoryList();
if (MyObject.ContextArray !== undefined) {
    var ids = new VBArray(MyObject.ContextArray).toArray();
    var max = Number(MyObject.getQueryField("P_MAX_PRICE"));
    var year = MyObject.getQueryField("V_YEAR");
    for (var i = 0; i < ids.length; i++) {
        var rating = 60;
        if (Number(MyObject.getInventoryField(ids[i], "P_PRICE")) <= max) rating += 20;
        if (MyObject.getInventoryField(ids[i], "V_YEAR") == year) rating += 15;
        MyObject.addContextInventory(ids[i], rating);
    }
}
)JS";

// Both FillInventory and AddQueries index this table with i % 10, so every make a query asks for
// exists in the inventory.
const char *const Makes[] = {"Ford", "Opel", "Volvo", "Saab", "Fiat", "Audi", "Seat", "Mazda", "Honda", "Kia"};

// Replaces the whole inventory with n rows. Row i gets make i % 10, part name (i / 10) % 100, year
// 1995 + i % 20 and price 20 + i % 200. For example, i = 1234 gives Fiat, "Part 23", 2009 and 54.
// A (make, name) pair is fixed by i mod 1000, so each pair occurs n / 1000 times: 10 rows each for
// n = 10000.
void FillInventory(int n)
{
    SqlConnection &c = theDatabase().Connection();
    c.Exec(QStringLiteral("DELETE FROM Inventory"));
    // Puts all n inserts in a single transaction, so the inventory is committed once rather than
    // row by row.
    SqlTransaction tx(c);
    SqlStatement &st = c.Prepare(QByteArray(
        "INSERT INTO Inventory (P_STOCK_NUMBER, V_MAKE, P_NAME, V_YEAR, P_PRICE, P_QUANTITY) VALUES (?, ?, ?, ?, ?, 1)"));
    for (int i = 0; i < n; ++i) {
        // The one prepared statement is reused for every row, so it must be reset before it is
        // bound again.
        st.Reset();
        st.Bind(1, QStringLiteral("S%1").arg(i));
        st.Bind(2, QString::fromLatin1(Makes[i % 10]));
        st.Bind(3, QStringLiteral("Part %1").arg((i / 10) % 100));
        st.Bind(4, QString::number(1995 + i % 20));
        st.Bind(5, double(20 + i % 200));
        st.Exec();
    }
    tx.Commit();
}

// Adds 100 incoming queries whose ids carry the round, so no run repeats an earlier run's ids.
// Query i asks for make i % 10 and "Part i % 100", and row j = i % 10 + 10 * i of the inventory
// has exactly that pair. So each query matches n / 1000 parts, which is 100 × 10 = 1000 rated ids
// for n = 10000.
void AddQueries(int round)
{
    SqlConnection &c = theDatabase().Connection();
    SqlTransaction tx(c);
    for (int i = 0; i < 100; ++i)
        c.Exec(QStringLiteral("INSERT INTO Queries (ID, IS_INCOMING, IS_ARCHIVE, STATUS, STATUS_CODE, AUTOREPL_CHECKED, "
                              "MARKET_NAME, POST_DATE, V_MAKE, P_NAME, V_YEAR, P_MAX_PRICE) "
                              "VALUES (?, 1, 0, 'New', 0, 0, 'Sell Here', '2024-03-01 10:00:00', ?, ?, ?, 120)"),
               {QStringLiteral("R%1-%2").arg(round).arg(i), QString::fromLatin1(Makes[i % 10]),
                QStringLiteral("Part %1").arg(i % 100), QString::number(1995 + i % 20)});
    tx.Commit();
}

// Processor time of the whole process (the server's threads included).
double CpuSeconds()
{
    // Adds user and system time, seconds and microseconds separately, for every thread of the
    // process.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The same selections bare: for each query its ids by make and part name,
// then the fields the rating reads of every id.
double BareSelections()
{
    // Opens a read-only connection of its own on the same file. The timer starts after the open,
    // so the open's cost is not counted.
    sqlite3 *db = nullptr;
    sqlite3_open_v2(theDatabase().DatabasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt *ids = nullptr, *fields = nullptr;
    sqlite3_prepare_v2(db, "SELECT ID FROM Inventory WHERE V_MAKE = ? AND P_NAME = ?", -1, &ids, nullptr);
    sqlite3_prepare_v2(db,
                       "SELECT V_MAKE, V_MODEL, P_CATEGORY, P_TYPE, P_NAME, V_YEAR, V_END_YEAR, P_COLOR, P_NOTES, "
                       "V_TRANSMISSION, V_AXLE, V_BODY_STYLE, V_ENGINE, V_ENGINE_SIZE, V_ENGINE_SIZE_UNIT, V_DELIVERY, "
                       "V_FUEL, V_ASPIRATION, P_SIDE, WHEEL_WIDTH, WHEEL_HEIGHT, P_BRAND, P_PRICE, P_HANDLING, "
                       "P_WEIGHT, P_QUANTITY FROM Inventory WHERE ID = ?",
                       -1, &fields, nullptr);
    long long read = 0;
    for (int i = 0; i < 100; ++i) {
        const QByteArray make = Makes[i % 10];
        const QByteArray name = QByteArray("Part ") + QByteArray::number(i % 100);
        // SQLITE_TRANSIENT makes SQLite keep its own copy of the text.
        sqlite3_bind_text(ids, 1, make.constData(), int(make.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ids, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        // For each restricted id, steps the field look-up once. It then resets that look-up so it
        // can be bound to the next id.
        while (sqlite3_step(ids) == SQLITE_ROW) {
            sqlite3_bind_int64(fields, 1, sqlite3_column_int64(ids, 0));
            if (sqlite3_step(fields) == SQLITE_ROW) {
                // 26 matches the number of columns in the field look-up's select list. Each column
                // is read as text, as the script reads fields.
                for (int c = 0; c < 26; ++c)
                    sqlite3_column_text(fields, c);
                ++read;
            }
            sqlite3_reset(fields);
        }
        sqlite3_reset(ids);
    }
    // The time is taken before finalize and close, so only the selections are measured.
    const double seconds = timer.nsecsElapsed() / 1e9;
    sqlite3_finalize(ids);
    sqlite3_finalize(fields);
    sqlite3_close(db);
    // A time with no rows read would measure nothing, so this case is reported rather than passed
    // off as fast.
    if (read == 0)
        std::printf("warning: the bare selections read nothing\n");
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    TestEnv::PrepareProcess();
    QCoreApplication qapp(argc, argv);
    QList<int> sizes;
    // A non-numeric or non-positive argument becomes 1.
    for (int i = 1; i < argc; ++i)
        sizes << qMax(1, atoi(argv[i]));
    if (sizes.isEmpty())
        sizes = {10000, 100000};

    BenchEnv env;
    if (!env.ok)
        return 1;
    // The script goes in CDATA, so its quotes and operators need no escaping in the XML.
    BenchEnv::Write(QStringLiteral("meta.xml"), "<kv_response><meta_info version=\"1\"><script><![CDATA[" +
                                                    QByteArray(Script) + "]]></script></meta_info></kv_response>");
    // The one marketplace is named "Sell Here", the MARKET_NAME every query from AddQueries
    // carries.
    BenchEnv::Write(QStringLiteral("mplaces.xml"),
                    "<market_place_list version=\"1\"><market_place as_seller=\"1\" as_buyer=\"1\" subscribed=\"1\">"
                    "<market_id>M1</market_id><name>Sell Here</name><type>parts</type></market_place>"
                    "</market_place_list>");
    theMarketPlaces().init();
    theSettings().SetInt(Setting::AutoReply, 1);
    theSettings().SetInt(Setting::MaxRepliesOnQuery, 2);

    std::printf("%10s %10s %10s %12s %10s %10s %10s\n", "inventory", "queries", "quotes", "queries/s", "seconds",
                "cpu s", "bare s");
    // Five runs a size, each over 100 new queries, and the median of each
    // side: one sample is at the mercy of whatever else the machine does.
    constexpr int Runs = 5;
    // Counts across all sizes, so query ids and queued quote ids stay unique for the whole
    // process.
    int round = 0;
    QList<double> medians, bareMedians;
    for (int n : sizes) {
        FillInventory(n);
        std::vector<double> seconds, bare;
        for (int run = 0; run < Runs; ++run) {
            AddQueries(++round);
            // Queues 200 answers, one per quote id. That is 100 queries times the 2 replies per
            // query set above.
            for (int q = 0; q < 200; ++q)
                env.server.Enqueue(QStringLiteral("newQuote"),
                                   FakeServer::Answer{FakeServer::Response(
                                       0, "<quote_id>A" + QByteArray::number(round) + "x" + QByteArray::number(q) +
                                              "</quote_id>")});
            // Runs the bare selections once untimed, so both the timed auto-reply and the bare
            // selections find the pages already cached.
            BareSelections();  // warms the cache
            QElapsedTimer timer;
            timer.start();
            const double cpuBefore = CpuSeconds();
            thePoller().StartAutoReply();
            thePoller().WaitForAutoReply(-1);
            seconds.push_back(timer.nsecsElapsed() / 1e9);
            const double cpu = CpuSeconds() - cpuBefore;
            // The bare selections are timed straight after each auto-reply, so both sides of a run
            // see the same machine load.
            bare.push_back(BareSelections());
            // Throughput is 100 divided by the run's time; 0.25 s prints 400.0 queries/s.
            std::printf("%10d %10d %10d %12.1f %10.3f %10.3f %10.3f\n", n, 100,
                        thePoller().GetAutoReplied(), 100 / seconds.back(), seconds.back(), cpu,
                        bare.back());
        }
        // After sorting five samples, index Runs / 2 = 2 is the middle one, the median.
        std::sort(seconds.begin(), seconds.end());
        std::sort(bare.begin(), bare.end());
        medians << seconds[Runs / 2];
        bareMedians << bare[Runs / 2];
    }
    for (int i = 0; i < sizes.size(); ++i) {
        // The ratio is the auto-reply median over the bare median. Only the auto-reply median is
        // held to the 0.5 s target.
        std::printf("goal auto-reply of 100 queries over %d parts, median of %d: %.3f s, %.1fx the bare selections "
                    "(%.3f s) (target under 0.5 s): %s\n",
                    sizes[i], Runs, medians[i], medians[i] / bareMedians[i], bareMedians[i],
                    medians[i] < 0.5 ? "met" : "missed");
    }
    return 0;
}
