// bench/counters [N] [M]: N part queries with M quotes and as many car queries
// with car quotes (default 100,000 and 500,000), plus orders, messages, deals
// and inventory: UpdatePartsCounters and UpdateCarsCounters (median of five,
// warm), beside the very statements they ran, replayed bare through the SQLite
// C API, and beside hand-written bare queries that count the same folders
// plainly. Then each recount as the window asks for it, on the database's
// background reader, while a 5 ms timer ticks on the window's thread: the
// longest gap between ticks (goal: at most 50 ms) and the time from asking to
// the values back, beside the same folders counted by hand-written
// queries bare, asked of the same reader by turns (goal: at most 1.2x; our
// own statements replayed bare are shown beside), the values back within
// 0.5 s, and
// the reader's own processor time for the count against the same run on a
// tenth of the rows (in a process of its own): no worse than linear, at most
// 10x. Processor time, as the two sizes run at other moments: the wall time
// of either measured the machine's load as much as the count. The slowest statement of each
// update is printed with its plan; with COUNTERS_EACH set, every statement.
//
//   counters [N] [M]

#include "TestApp.h"
#include "TestEnv.h"
#include "asked_to_back.h"

#include "db/KVDatabase.h"
#include "frame/NodeCounters.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QTimer>

#include <sqlite3.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The statements a connection runs, with their values in place.
std::vector<std::string> *g_captured = nullptr;

int Capture(unsigned, void *, void *stmt, void *)
{
    if (g_captured) {
        char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(stmt));
        if (sql)
            g_captured->push_back(sql);
        sqlite3_free(sql);
    }
    return 0;
}

// How SQLite reads a statement, its plan's lines joined.
std::string PlanOf(sqlite3 *db, const std::string &sql)
{
    std::string plan;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        plan += (plan.empty() ? "" : "; ") + std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
    return plan;
}

double Bare(sqlite3 *db, const std::vector<std::string> &statements)
{
    QElapsedTimer t;
    t.start();
    for (const std::string &sql : statements) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
        }
        sqlite3_finalize(st);
    }
    return t.nsecsElapsed() / 1e6;
}

void Fill(int queries, int quotes)
{
    // Each quote recounts its query's quotes (a trigger): with the queries
    // and the quotes' index in the cache, not read back from the log each time.
    const SqlBulkWriteScope bulk(theDatabase().Connection(), 1 << 20);
    const auto run = [](const char *sql, const QVariantList &args) { theDatabase().Execute(QLatin1String(sql), args); };
    const char *queryFill = "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ?) "
                            "INSERT INTO %1 (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, POST_DATE) "
                            "SELECT '%2' || i, i % 2, CASE WHEN i % 10 = 0 THEN 1 ELSE 0 END, i % 6, "
                            "'2024-01-01 10:00:00' FROM k";
    const char *quoteFill = "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ?) "
                            "INSERT INTO %1 (ID, QUERY_ID, STATUS_CODE, IS_INCOMING) "
                            "SELECT 'A' || i, '%2' || (1 + (i * 7919) % ?), i % 3, 1 FROM k";
    for (const auto &[queryTable, quoteTable, prefix] :
         {std::tuple{"Queries", "Quotes", "Q"}, std::tuple{"Queries_Cars", "Quotes_Cars", "C"}}) {
        run(QString::fromLatin1(queryFill).arg(queryTable, prefix).toLatin1().constData(), {queries});
        run(QString::fromLatin1(quoteFill).arg(quoteTable, prefix).toLatin1().constData(), {quotes, queries});
    }
    run("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 2000) "
        "INSERT INTO Messages (ID, CONTEXT_ID, CONTEXT_TYPE, IS_PARENT, IS_INCOMING, STATUS_CODE) "
        "SELECT 'M' || i, 'Q' || i, CASE WHEN i % 2 THEN 'query' ELSE 'query_cars' END, i % 3 = 0, 1, i % 2 FROM k",
        {});
    run("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1000) "
        "INSERT INTO Orders (ID, IS_INCOMING, STATUS_CODE, IS_U_NEW) SELECT 'O' || i, i % 2, i % 6, i % 4 = 0 FROM k",
        {});
    run("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 500) "
        "INSERT INTO HotDeals (ID, IS_INCOMING, STATUS_CODE) SELECT 'D' || i, i % 2, i % 2 FROM k",
        {});
    run("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 5000) "
        "INSERT INTO Inventory (P_STOCK_NUMBER) SELECT 'S' || i FROM k",
        {});
    run("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1000) "
        "INSERT INTO Inventory_Cars (STOCK_NUMBER) SELECT 'S' || i FROM k",
        {});
}

// One recount asked of the background reader as the window asks it, the
// event loop running meanwhile: the longest gap between the ticks of a 5 ms
// timer on this thread, and the time until the values are back.
struct Aside
{
    double worstGapMs = 0;
    double totalMs = 0;
    double cpuMs = 0;  // the reader's own processor time for the count
};

double ThreadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

Aside CountAside(const std::shared_ptr<NodeCounters> &counters, const QList<int> &nodes)
{
    Aside out;
    QObject receiver;
    QElapsedTimer clock;
    qint64 last = 0;
    QTimer tick;
    tick.setInterval(5);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        out.worstGapMs = std::max(out.worstGapMs, (now - last) / 1e6);
        last = now;
    });
    clock.start();
    tick.start();
    theDatabase().Background().Post<QList<NodeCounter>>(
        QStringLiteral("counters"), &receiver,
        [counters, nodes, cpu = &out.cpuMs] {
            const double from = ThreadCpuMs();
            QList<NodeCounter> got = counters->Count(nodes);
            *cpu = ThreadCpuMs() - from;
            return got;
        },
        [&](QList<NodeCounter> got) {
            out.totalMs = clock.nsecsElapsed() / 1e6;
            const qint64 now = clock.nsecsElapsed();
            out.worstGapMs = std::max(out.worstGapMs, (now - last) / 1e6);
            if (got.isEmpty())
                std::printf("warning: no counters\n");
            QCoreApplication::quit();
        });
    QCoreApplication::exec();
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    TestEnv::PrepareProcess();
    QCoreApplication qapp(argc, argv);
    const int queries = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int quotes = argc > 2 ? std::max(1, atoi(argv[2])) : 500000;
    // The run on a tenth of the rows prints its times back and ends there.
    const bool tenth = argc > 3 && QByteArray(argv[3]) == "--tenth";

    TestApp::Options options;
    options.extra = {{GlobalSlot::Database, [] { return std::make_unique<KVDatabase>(); }}};
    TestApp t(options);
    if (!theDatabase().init())
        return 1;
    Fill(queries, quotes);
    std::printf("%d part and %d car queries, %d quotes each\n", queries, queries, quotes);

    NodeCounters counters(nullptr, [](int) { return NodeCounters::Markets{40, 3, false}; });
    sqlite3 *handle = theDatabase().Connection().Handle();
    struct Run
    {
        const char *name;
        QList<NodeCounter> (NodeCounters::*update)();
        std::vector<std::string> statements;
        double ms = 0;
        double bareMs = 0;
    };
    Run runs[] = {{"UpdatePartsCounters", &NodeCounters::UpdatePartsCounters, {}},
                  {"UpdateCarsCounters", &NodeCounters::UpdateCarsCounters, {}}};
    for (Run &r : runs) {
        (counters.*r.update)();  // warm: statements prepared, pages cached
        g_captured = &r.statements;
        sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &Capture, nullptr);
        (counters.*r.update)();
        sqlite3_trace_v2(handle, 0, nullptr, nullptr);
        g_captured = nullptr;
        std::vector<double> times;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            const QList<NodeCounter> got = (counters.*r.update)();
            times.push_back(timer.nsecsElapsed() / 1e6);
            if (got.isEmpty())
                std::printf("warning: no counters\n");
        }
        r.ms = Median(times);
    }

    sqlite3 *db = nullptr;
    sqlite3_open_v2(theDatabase().DatabasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (Run &r : runs) {
        Bare(db, r.statements);  // warm
        std::vector<double> bare;
        for (int i = 0; i < 5; ++i)
            bare.push_back(Bare(db, r.statements));
        r.bareMs = Median(bare);
    }
    // Where the time goes: the slowest statement of each run.
    for (const Run &r : runs) {
        double worst = 0;
        std::string which;
        for (const std::string &sql : r.statements) {
            const double ms = Bare(db, {sql});
            if (ms > worst) {
                worst = ms;
                which = sql;
            }
        }
        std::printf("%s, slowest statement: %.2f ms: %.900s\n", r.name, worst, which.c_str());
        std::printf("  plan: %s\n", PlanOf(db, which).c_str());
        // Every statement with its time and plan: which folder costs what, and why.
        if (qEnvironmentVariableIsSet("COUNTERS_EACH")) {
            for (const std::string &sql : r.statements)
                std::printf("  %7.2f ms  %.300s\n             plan: %s\n", Bare(db, {sql}), sql.c_str(),
                            PlanOf(db, sql).c_str());
        }
    }
    // What one would write by hand for the same counts, plainly: one count
    // per folder over the folder columns' index, the quote pages summed from
    // each query's kept quote counts; no statement of ours.
    std::vector<std::string> handParts, handCars;
    for (const char *table : {"Queries", "Queries_Cars"}) {
        std::vector<std::string> &out = std::string(table) == "Queries" ? handParts : handCars;
        const std::string t = table;
        for (const char *in : {"0", "1"}) {
            const std::string side = "FROM " + t + " WHERE IS_INCOMING = " + in + " AND IS_ARCHIVE = 0 AND STATUS_CODE ";
            out.push_back("SELECT COUNT(*), SUM(STATUS_CODE = 0) " + side + "IN (0, 1)");
            out.push_back("SELECT SUM(MAX(QUOTE_TOTAL_COUNT, 1)), SUM(QUOTE_NEW_COUNT) " + side + "IN (2, 3)");
            out.push_back("SELECT COUNT(*) " + side + "= 4");
            out.push_back("SELECT COUNT(*) " + side + "= 5");
            out.push_back("SELECT COUNT(*) FROM " + t + " WHERE IS_INCOMING = " + in + " AND IS_ARCHIVE = 1");
        }
        const std::string messages = "SELECT COUNT(*), SUM(STATUS_CODE = 0) FROM Messages WHERE IS_PARENT = 1 AND "
                                     "CONTEXT_TYPE NOT IN ('query_cars', 'quote_cars')";
        out.push_back(messages);
        out.push_back("SELECT COUNT(*), SUM(STATUS_CODE = 0) FROM HotDeals WHERE IS_INCOMING = 1");
        out.push_back("SELECT COUNT(*) FROM HotDeals WHERE IS_INCOMING = 0");
        out.push_back(t == "Queries" ? "SELECT COUNT(*) FROM Inventory" : "SELECT COUNT(*) FROM Inventory_Cars");
    }
    handParts.push_back("SELECT COUNT(*), SUM(STATUS_CODE = 0) FROM Queries WHERE IS_INCOMING = 1 AND IS_ARCHIVE = 0 "
                        "AND STATUS_CODE IN (0, 1) AND REFERER_ID = ''");
    for (const char *order : {"SELECT COUNT(*), SUM(STATUS_CODE = 0) FROM Orders WHERE IS_INCOMING = 1 AND STATUS_CODE "
                              "IN (0, 1, 2)",
                              "SELECT COUNT(*) FROM Orders WHERE IS_INCOMING = 0 AND STATUS_CODE IN (0, 1)",
                              "SELECT COUNT(*) FROM Orders WHERE IS_INCOMING = 1 AND STATUS_CODE = 5",
                              "SELECT COUNT(*), SUM(IS_U_NEW = 1) FROM Orders WHERE IS_INCOMING = 0 AND STATUS_CODE = 5"})
        handParts.push_back(order);
    double hand[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const std::vector<std::string> &statements = k == 0 ? handParts : handCars;
        Bare(db, statements);  // warm
        std::vector<double> times;
        for (int i = 0; i < 5; ++i)
            times.push_back(Bare(db, statements));
        hand[k] = Median(times);
    }
    // As the window counts: on the background reader, the loop running.
    auto aside = std::make_shared<NodeCounters>(&theDatabase(), [](int) { return NodeCounters::Markets{40, 3, false}; });
    const QList<int> asideNodes[2] = {NodeCounters::PartsCounterNodes(), NodeCounters::CarsCounterNodes()};
    Aside asideRuns[2];
    double asideBare[2] = {0, 0};
    double asideHand[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        CountAside(aside, asideNodes[k]);  // warm: the worker's statements prepared
        const std::vector<std::string> &statements = runs[k].statements;
        const std::vector<std::string> &handStatements = k == 0 ? handParts : handCars;
        AskedToBackMs([db, &statements] { Bare(db, statements); });
        AskedToBackMs([db, &handStatements] { Bare(db, handStatements); });
        std::vector<double> gaps, totals, cpus, bare, handBare;
        // By turns with the bare counts on the same thread, so all see the
        // same machine and the same core.
        for (int i = 0; i < 5; ++i) {
            const Aside a = CountAside(aside, asideNodes[k]);
            gaps.push_back(a.worstGapMs);
            totals.push_back(a.totalMs);
            cpus.push_back(a.cpuMs);
            bare.push_back(AskedToBackMs([db, &statements] { Bare(db, statements); }));
            handBare.push_back(AskedToBackMs([db, &handStatements] { Bare(db, handStatements); }));
        }
        asideRuns[k] = {*std::max_element(gaps.begin(), gaps.end()), Median(totals), Median(cpus)};
        asideBare[k] = Median(bare);
        asideHand[k] = Median(handBare);
        std::printf("%s on the background reader: the values back in %.2f ms (median of 5); the window's thread's "
                    "longest gap %.2f ms (worst of 5)\n",
                    runs[k].name, asideRuns[k].totalMs, asideRuns[k].worstGapMs);
    }

    sqlite3_close(db);
    if (tenth) {
        std::printf("reader cpu %.3f %.3f\n", asideRuns[0].cpuMs, asideRuns[1].cpuMs);
        return 0;
    }
    // The same counts on a tenth of the rows, in a fresh process.
    double tenthMs[2] = {-1, -1};
    if (queries >= 10000) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::number(queries / 10), QString::number(quotes / 10), "--tenth"});
        child.waitForFinished(-1);
        const QRegularExpressionMatch m =
            QRegularExpression("reader cpu ([0-9.]+) ([0-9.]+)").match(QString::fromUtf8(child.readAllStandardOutput()));
        if (m.hasMatch()) {
            tenthMs[0] = m.captured(1).toDouble();
            tenthMs[1] = m.captured(2).toDouble();
        }
    }

    for (int k = 0; k < 2; ++k) {
        const Run &r = runs[k];
        std::printf("%s (median of 5): %.2f ms over %zu statements; the same statements bare: %.2f ms (ratio %.2f); "
                    "hand-written counts bare: %.2f ms (ratio %.2f)\n",
                    r.name, r.ms, r.statements.size(), r.bareMs, r.ms / r.bareMs, hand[k], r.ms / hand[k]);
    }
    for (int k = 0; k < 2; ++k) {
        const char *what = k == 0 ? "parts" : "cars";
        std::printf("goal %s counters over %d queries and %d quotes, the window's thread's longest stall while "
                    "they are counted: %.1f ms (target 50 ms): %s\n",
                    what, queries, quotes, asideRuns[k].worstGapMs, asideRuns[k].worstGapMs <= 50 ? "met" : "missed");
        const double ratio = asideRuns[k].totalMs / asideBare[k];
        std::printf("goal %s counters over %d queries and %d quotes, the values back on the background reader: "
                    "%.1f ms (target 500 ms): %s\n",
                    what, queries, quotes, asideRuns[k].totalMs, asideRuns[k].totalMs <= 500 ? "met" : "missed");
        if (tenthMs[k] > 0) {
            const double growth = asideRuns[k].cpuMs / tenthMs[k];
            std::printf("goal %s counters, the reader's processor time over %d queries against %d: %.1fx (%.1f ms "
                        "against %.1f ms; target 10x, linear): %s\n",
                        what, queries, queries / 10, growth, asideRuns[k].cpuMs, tenthMs[k],
                        growth <= 10 ? "met" : "missed");
        }
        // Our own statements replayed bare measure only the wrapper around
        // them; the goal's baseline is the same folders counted plainly, by
        // hand-written queries over the same indexes.
        std::printf("%s counters over %d queries, asked to back on the background reader: %.2fx the same statements "
                    "bare asked to back by turns (%.1f ms against %.1f ms; the wrapper's cost, not a goal)\n",
                    what, queries, ratio, asideRuns[k].totalMs, asideBare[k]);
        const double handRatio = asideRuns[k].totalMs / asideHand[k];
        std::printf("goal %s counters over %d queries, asked to back on the background reader: %.2fx the same folders "
                    "counted by hand-written queries bare, asked to back by turns (%.1f ms against %.1f ms; "
                    "target 1.2x): %s\n",
                    what, queries, handRatio, asideRuns[k].totalMs, asideHand[k], handRatio <= 1.2 ? "met" : "missed");
    }
    return 0;
}
