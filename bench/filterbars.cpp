// bench/filterbars [N...]: the two filter bars over N incoming queries of each
// market (default 10,000 and 100,000): the lists' fill read on the calling
// thread (FilterListFiller::FillLists, median of seven, warm, by turns),
// beside the same distinct selects run bare on the connection in the same run
// (values read, nothing sorted or shown), and beside a hand-written bare pass
// through the SQLite C API that reads every top list's column in one scan and
// keeps the distinct values; with the ratios. Then the bar's FillLists as the
// window runs it (read on the database's background reader, shown when back)
// while a 5 ms timer ticks on the window's thread, by turns with the
// one-scan pass asked of the same reader. Goals: the window's thread's
// longest stall during a fill at most 50 ms at every size; from 100,000 on
// the fill, asked to shown, at most 1.2x the one-scan pass asked to back.

#include "../tests/frame/FilterFixture.h"
#include "TestEnv.h"
#include "asked_to_back.h"

#include "frame/CRestrictionBar.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The medians of several runs, taken by turns so that each sees the same
// machine (warm runs first).
std::vector<double> MedianMs(const std::vector<std::function<void()>> &runs)
{
    for (const auto &run : runs)
        run();
    std::vector<std::vector<double>> times(runs.size());
    for (int i = 0; i < 7; ++i) {
        for (size_t k = 0; k < runs.size(); ++k) {
            QElapsedTimer t;
            t.start();
            runs[k]();
            times[k].push_back(t.nsecsElapsed() / 1e6);
        }
    }
    std::vector<double> medians;
    for (const auto &v : times)
        medians.push_back(Median(v));
    return medians;
}

// Incoming leads spread as a busy seller sees them: a year of dates, 40 makes
// with 10 models each, 30 categories with 10 parts each, 50 states, ratings
// 0-5 and some NULL; one in eight archived, answered or outgoing.
void AddQueries(int n)
{
    const char *common = "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ?) ";
    theDatabase().Execute(
        QString(common) +
            "INSERT INTO Queries (ID, POST_DATE, V_YEAR, V_MAKE, V_MODEL, P_CATEGORY, P_NAME, C_STATE, QFY_LEVEL, "
            "IS_INCOMING, IS_ARCHIVE, STATUS_CODE) "
            "SELECT 'Q' || i, datetime('2008-01-01', '+' || (i * 37 % 366) || ' days', '+' || (i % 86400) || ' seconds'), "
            "1980 + i % 30, 'Make ' || (i % 40), 'Model ' || (i % 400), 'Category ' || (i % 30), "
            "'Part ' || (i % 300), 'S' || (i % 50), CASE WHEN i % 7 = 0 THEN NULL ELSE i % 6 END, "
            "CASE WHEN i % 8 = 1 THEN 0 ELSE 1 END, CASE WHEN i % 8 = 2 THEN 1 ELSE 0 END, "
            "CASE WHEN i % 8 = 3 THEN 2 ELSE i % 2 END FROM k",
        {n});
    theDatabase().Execute(
        QString(common) +
            "INSERT INTO Queries_Cars (ID, POST_DATE, MIN_YEAR, MAX_YEAR, MAKE, MODEL, CATEGORY, C_STATE, QFY_LEVEL, "
            "IS_INCOMING, IS_ARCHIVE, STATUS_CODE) "
            "SELECT 'C' || i, datetime('2008-01-01', '+' || (i * 37 % 366) || ' days', '+' || (i % 86400) || ' seconds'), "
            "1980 + i % 25, 1985 + i % 25, 'Make ' || (i % 40), 'Model ' || (i % 400), 'Category ' || (i % 12), "
            "'S' || (i % 50), CASE WHEN i % 7 = 0 THEN NULL ELSE i % 6 END, "
            "CASE WHEN i % 8 = 1 THEN 0 ELSE 1 END, CASE WHEN i % 8 = 2 THEN 1 ELSE 0 END, "
            "CASE WHEN i % 8 = 3 THEN 2 ELSE i % 2 END FROM k",
        {n});
}

// The bar's own list queries, each run to its end on the connection.
void RunBare(const FilterBarSpec &spec)
{
    const FilterClauseBuilder builder(spec);
    for (size_t i = 0; i < spec.controls.size(); ++i)
        if (!spec.controls[i].parentId)
            FilterListFiller::RunOnConnection(builder.ListQuery(int(i)));
}

// By hand: one scan of the table's rows under the bars' base condition,
// every top list's column read, its distinct values kept.
size_t HandWritten(const FilterBarSpec &spec)
{
    QStringList columns;
    for (const FilterControlSpec &c : spec.controls)
        if (!c.parentId)
            columns << (c.kind == FilterListKind::Date ? "substr(" + c.column + ", 1, 10)" : c.column);
    const QByteArray sql =
        ("SELECT " + columns.join(", ") + " FROM " + spec.table + " WHERE " + FilterBars::BaseCondition).toUtf8();
    sqlite3 *db = theDatabase().Connection().Handle();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    std::vector<std::unordered_set<std::string>> distinct(size_t(columns.size()));
    std::string value;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < int(columns.size()); ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_NULL)
                continue;
            // A value seen before costs a look-up, no allocation.
            value.assign(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                         size_t(sqlite3_column_bytes(st, c)));
            auto &set = distinct[size_t(c)];
            if (set.find(value) == set.end())
                set.insert(value);
        }
    }
    sqlite3_finalize(st);
    size_t values = 0;
    for (const auto &d : distinct)
        values += d.size();
    return values;
}

// The bar's fill as the window runs it, the event loop running meanwhile:
// the longest gap between the ticks of a 5 ms timer on this thread, and the
// time from asking to the lists shown.
struct Aside
{
    double worstGapMs = 0;
    double totalMs = 0;
};

Aside FillAside(CRestrictionBar &bar)
{
    Aside out;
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
    const QMetaObject::Connection filled = QObject::connect(&bar, &CRestrictionBar::listsFilled, [&] {
        out.totalMs = clock.nsecsElapsed() / 1e6;
        QCoreApplication::quit();
    });
    clock.start();
    tick.start();
    bar.FillLists();
    QCoreApplication::exec();
    QObject::disconnect(filled);
    const qint64 now = clock.nsecsElapsed();
    out.worstGapMs = std::max(out.worstGapMs, (now - last) / 1e6);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    TestEnv::PrepareProcess();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1, atoi(argv[i])));
    if (sizes.empty())
        sizes = {10000, 100000};

    struct Goal
    {
        const char *bar;
        int queries;
        double ms, scanMs, gapMs, asideMs;
    };
    std::vector<Goal> goals;
    for (int n : sizes) {
        TestApp t(FilterOptions());
        if (!theDatabase().init())
            return 1;
        QElapsedTimer clock;
        clock.start();
        AddQueries(n);
        std::printf("queries: %d of each market (filled in %lld ms)\n", n, static_cast<long long>(clock.elapsed()));

        CRestrictionBar parts;
        CRestrictionBarCars cars;
        const struct
        {
            const char *name;
            CRestrictionBar *bar;
            const FilterBarSpec &spec;
        } bars[] = {{"parts", &parts, FilterBars::Parts()}, {"cars", &cars, FilterBars::Cars()}};
        for (const auto &b : bars) {
            FilterListFiller filler(b.spec);
            const std::vector<double> ms = MedianMs({[&] { filler.FillLists(); }, [&] { RunBare(b.spec); },
                                                     [&] { HandWritten(b.spec); }});
            const double fillMs = ms[0], bareMs = ms[1], handMs = ms[2];
            std::printf("  %-5s fill read here %.1f ms; its distinct selects bare %.1f ms (ratio %.2f); hand-written "
                        "one-scan bare %.1f ms (ratio %.2f)\n",
                        b.name, fillMs, bareMs, fillMs / bareMs, handMs, fillMs / handMs);
            FillAside(*b.bar);  // warm: the worker's connection and cache
            const FilterBarSpec &spec = b.spec;
            AskedToBackMs([&spec] { HandWritten(spec); });
            std::vector<double> gaps, totals, scans;
            // By turns with the one-scan pass on the same thread, so both see
            // the same machine and the same core.
            for (int i = 0; i < 7; ++i) {
                const Aside a = FillAside(*b.bar);
                gaps.push_back(a.worstGapMs);
                totals.push_back(a.totalMs);
                scans.push_back(AskedToBackMs([&spec] { HandWritten(spec); }));
            }
            const double gapMs = *std::max_element(gaps.begin(), gaps.end()), asideMs = Median(totals);
            const double scanMs = Median(scans);
            std::printf("  %-5s FillLists on the background reader: shown after %.1f ms (median of 7; the one-scan "
                        "pass asked of the same reader by turns %.1f ms, ratio %.2f); the window's thread's longest "
                        "gap %.1f ms (worst of 7)\n",
                        b.name, asideMs, scanMs, asideMs / scanMs, gapMs);
            if (b.bar->List(FilterBars::IdMake)->count() < 2)
                std::printf("warning: the %s bar's lists were not filled\n", b.name);
            goals.push_back({b.name, n, fillMs, scanMs, gapMs, asideMs});
        }
    }
    for (const Goal &g : goals) {
        std::printf("goal %s filter bar FillLists over %d queries, the window's thread's longest stall: %.1f ms "
                    "(target 50 ms): %s\n",
                    g.bar, g.queries, g.gapMs, g.gapMs <= 50 ? "met" : "missed");
    }
    for (const Goal &g : goals) {
        if (g.queries < 100000)
            continue;
        const double ratio = g.asideMs / g.scanMs;
        std::printf("goal %s filter bar FillLists over %d queries, asked to shown: %.2fx one bare scan of the same "
                    "columns asked to back (target 1.2x; %.1f ms against %.1f ms): %s\n",
                    g.bar, g.queries, ratio, g.asideMs, g.scanMs, ratio <= 1.2 ? "met" : "missed");
    }
    return 0;
}
