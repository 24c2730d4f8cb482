// bench/list_refills [N...]: the refills of two lists over N records (default
// 100,000 and 1,000,000), a fresh database each size:
// - the part query list on Incoming Leads (20102) over N part queries: about
//   62% incoming (most new or read, some replied or archived), the rest the
//   member's own (some archived, a few with quotes), dates spread with ties;
// - the message list on Messages (118) over N threads, a fifth of them the car
//   market's (hidden in the parts mode), and N/4 further messages.
//
// For each list: a refill up to the screen of texts with the first, the middle
// and the last row selected (median of five, warm), by turns with the bare
// work that screen needs at the least through the SQLite C API on its own
// connection: COUNT(*) with the folder's own filter and, in the same pass, the
// selected row's place (the rows before it in the list's order), then the
// 64-row page holding the selected row (the last 64 rows where its page is
// short of a screen) by one keyset query with the same filter and the list's
// order, rowid tiebreak included ("(date, rowid) <= (?, ?) ORDER BY
// date DESC, rowid DESC LIMIT 64"), from the page's first key as a bare grid
// keeps it, reading the same columns the list's rows read, and the visible
// rows' texts drawn once each in the list's cells (the list's refill is timed
// until its own paint). Where the list counts on the database's reader (the
// message list and the query list over a large table), the bare count and
// place run on that thread too, asked to back (bench/asked_to_back.h). The
// bare page walks the date index even where the planner would sort (INDEXED
// BY), since that is the least the screen needs. Then the resident memory
// the list holds a row (as bench/lists measures it), which must stay flat
// from the smallest size to the largest. Each list is measured in a process
// of its own over the filled folder.

#include "TestApp.h"
#include "TestEnv.h"
#include "asked_to_back.h"
#include "list_bench.h"

#include "db/KVDatabase.h"
#include "db/RecordCursor.h"
#include "db/Schema.h"
#include "db/XMessageSet.h"
#include "db/XQuerySet.h"
#include "views/QueryListRules.h"
#include "views/XMessageListCtrl.h"
#include "views/XQueryListCtrl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr int IncomingLeads = 20102;
constexpr int MessagesFolder = 118;

void Bind(sqlite3_stmt *st, int i, const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        sqlite3_bind_int64(st, i, v.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(st, i, v.toDouble());
        break;
    default:
        if (v.isNull()) {
            sqlite3_bind_null(st, i);
        } else {
            const QByteArray text = v.toString().toUtf8();
            sqlite3_bind_text(st, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
    }
}

// What a list's screen needs, bare: its table, the folder's filter, its
// date field (descending, the rowid last) and the columns its rows read.
struct Bare
{
    const char *table;
    SqlExpr filter;
    QString field;
    QString index;
    QStringList columns;
};

// The sort key of a page's first row: its date and rowid.
struct Key
{
    QVariant value;
    sqlite3_int64 rowid = 0;
};

sqlite3_stmt *Prepare(sqlite3 *db, const QString &sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        std::printf("warning: %s: %s\n", sqlite3_errmsg(db), qPrintable(sql));
    return st;
}

// COUNT(*) and, in the same pass, the kept row's place: the rows before it
// in the list's order (a later date, or the same date and a higher rowid).
QString CountSql(const Bare &b)
{
    return QStringLiteral("SELECT COUNT(*), COUNT(CASE WHEN (%1, rowid) > (?, ?) THEN 1 END) FROM [%2] WHERE %3")
        .arg(b.field, QLatin1String(b.table), b.filter.text);
}

QString PageSql(const Bare &b)
{
    return QStringLiteral("SELECT rowid, %1 FROM [%2] INDEXED BY [%3] WHERE (%4) AND (%5, rowid) <= (?, ?) "
                          "ORDER BY %5 DESC, rowid DESC LIMIT %6")
        .arg(b.columns.join(QStringLiteral(", ")), QLatin1String(b.table), b.index, b.filter.text, b.field)
        .arg(RecordCursor::PageSize);
}

// COUNT(*), the kept row's place, the page starting at this key with its
// values, and the screen of them drawn. Where the list counts on the
// database's reader, the bare count and place run there too (asked to back),
// the page and the drawing here, as the list's.
double BareScreen(sqlite3 *db, const Bare &b, const Key &start, const Key &kept, const Screen &screen, bool countAside)
{
    sqlite3_int64 count = 0, place = -1;
    const auto countRows = [db, &b, &kept, &count, &place] {
        sqlite3_stmt *st = Prepare(db, CountSql(b));
        Bind(st, 1, kept.value);
        sqlite3_bind_int64(st, 2, kept.rowid);
        int i = 3;
        for (const QVariant &v : b.filter.args)
            Bind(st, i++, v);
        if (sqlite3_step(st) == SQLITE_ROW) {
            count = sqlite3_column_int64(st, 0);
            place = sqlite3_column_int64(st, 1);
        }
        sqlite3_finalize(st);
    };
    const double asideMs = countAside ? AskedToBackMs(countRows) : 0;
    QElapsedTimer bt;
    bt.start();
    if (!countAside)
        countRows();
    sqlite3_stmt *st = Prepare(db, PageSql(b));
    int i = 1;
    for (const QVariant &v : b.filter.args)
        Bind(st, i++, v);
    Bind(st, i++, start.value);
    sqlite3_bind_int64(st, i, start.rowid);
    int rows = 0;
    const int columns = int(b.columns.size()) + 1;
    std::vector<QStringList> shown;
    const int visible = screen.size.height() / screen.rowHeight + 1;
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList texts;
        for (int c = 0; c < columns; ++c) {
            const char *text = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
            if (rows < visible && c > 0)
                texts << QString::fromUtf8(text);
        }
        if (rows < visible)
            shown.push_back(std::move(texts));
        ++rows;
    }
    sqlite3_finalize(st);
    DrawBare(screen, shown);
    if (count == 0 || rows == 0)
        std::printf("warning: the bare screen is empty\n");
    if (place < 0)
        std::printf("warning: the bare list found no place for the kept row\n");
    return asideMs + bt.nsecsElapsed() / 1e6;
}

// The key of the row at this place in the list's order (untimed).
Key KeyAt(sqlite3 *db, const Bare &b, int row)
{
    sqlite3_stmt *st = Prepare(db, QStringLiteral("SELECT %1, rowid FROM [%2] WHERE %3 ORDER BY %1 DESC, rowid DESC "
                                                  "LIMIT 1 OFFSET ?")
                                       .arg(b.field, QLatin1String(b.table), b.filter.text));
    int i = 1;
    for (const QVariant &v : b.filter.args)
        Bind(st, i++, v);
    sqlite3_bind_int(st, i, row);
    Key key;
    if (sqlite3_step(st) == SQLITE_ROW) {
        key.value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        key.rowid = sqlite3_column_int64(st, 1);
    }
    sqlite3_finalize(st);
    if (key.value.isNull())
        std::printf("warning: no key at row %d\n", row);
    return key;
}

void PrintPlan(sqlite3 *db, const QString &sql)
{
    sqlite3_stmt *st = Prepare(db, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    while (sqlite3_step(st) == SQLITE_ROW)
        std::printf("    %s\n", reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
}

struct Measured
{
    int size;
    double residentPerRow;
};

// The refills of one list with the first, middle and last row selected, and
// the resident memory it holds a row.
template<class List>
Measured MeasureList(const char *name, int size, int node, sqlite3 *db, const Bare &bare,
                     std::vector<std::string> &goals)
{
    BenchHost host(node);
    const qint64 residentBefore = Resident();
    List list(&host, nullptr);
    list.resize(1000, 700);
    list.show();
    list.SetFolder(node);
    int cells = 0;
    double windowMs = 0;
    RefillShown(list, &cells, &windowMs);
    const int rows = list.RowCount();
    std::printf("%s: %d rows shown of %d; the bare statements' plans:\n", name, rows, size);
    PrintPlan(db, CountSql(bare));
    PrintPlan(db, PageSql(bare));
    // Whether the planner itself walks the date index for the list's order
    // (a sort here makes RecordCursor take a snapshot of every id).
    std::printf("  the ids in the list's order, as the planner would read them:\n");
    PrintPlan(db, QStringLiteral("SELECT rowid FROM [%1] WHERE %2 ORDER BY %3 DESC, rowid DESC")
                      .arg(QLatin1String(bare.table), bare.filter.text, bare.field));
    const Screen screen = ScreenOf(list);
    bool countAside = false;
    if constexpr (std::is_same_v<List, XMessageListCtrl>)
        countAside = list.Cursor().LastRowId() >= XMessageListCtrl::ReadAsideRows;
    else
        countAside = list.Cursor().LastRowId() >= XTreeListCtrl::ReadAsideRows;
    std::printf("  the count %s\n", countAside ? "on the database's reader, the bare count too" : "on this thread");
    const Key firstKey = KeyAt(db, bare, 0);
    BareScreen(db, bare, firstKey, firstKey, screen, countAside);  // warms the cache

    const struct
    {
        const char *name;
        int row;
    } places[] = {{"first", 0}, {"middle", rows / 2}, {"last", rows - 1}};
    for (const auto &place : places) {
        const Key pageStart = KeyAt(db, bare, BarePageStart(place.row, rows));
        const Key keptKey = KeyAt(db, bare, place.row);
        const RefillBesideBare m =
            MeasureRefill(list, place.row, [&] { return BareScreen(db, bare, pageStart, keptKey, screen, countAside); });
        const double refillMs = m.refillMs, bareMs = m.bareMs, ratio = refillMs / bareMs;
        const bool kept = m.kept;
        std::printf("%s refill with the %s row selected (median of 5): %.2f ms until shown, %.2f ms of it on the "
                    "window's thread, the row kept: %s; bare COUNT(*), place and keyset page: %.2f ms\n",
                    name, place.name, refillMs, m.windowMs, kept ? "yes" : "no", bareMs);
        // The ratio is the refill's whole time; the window's thread must
        // also stay under what a member feels, whatever the ratio.
        char line[400];
        std::snprintf(line, sizeof line,
                      "goal %s refill with the %s row selected over %d rows: %.2f x bare COUNT(*) + place + keyset page "
                      "(target 1.5; %.1f ms on the window's thread, target under %.0f ms): %s",
                      name, place.name, size, ratio, m.windowMs, FeltMs,
                      ratio <= 1.5 && kept && m.windowMs < FeltMs ? "met" : "missed");
        goals.push_back(line);
    }
    const double resident = double(std::max<qint64>(0, Resident() - residentBefore));
    std::printf("%s holds %.1f MB resident (%.2f bytes a row shown)\n", name, resident / 1e6,
                resident / std::max(1, rows));
    return {size, resident / std::max(1, rows)};
}

// The columns a part query row reads, as the query list takes them from its rules.
QStringList QueryColumns()
{
    const QueryListRules &r = QueryListRules::Parts();
    QStringList wanted = {"ID", "STATUS_CODE", "IS_INCOMING", "C_ID", "C_NAME", "MARKET_ID", "MARKET_NAME",
                          "MESS_TOTAL_COUNT", "COMMENTS", "QFY_LEVEL", "MIN_YEAR", "MAX_YEAR", "SUBMODEL",
                          "MAX_PRICE", "MAX_MILEAGE", "REFERER_ID"};
    for (const auto &c : r.columns)
        wanted << QLatin1String(c.queryField);
    for (const auto &n : r.contextNames)
        wanted << QLatin1String(n.queryField);
    for (const char *f : r.captionFields)
        wanted << QLatin1String(f);
    const TableDef &t = Schema::Require(QLatin1String(r.queryTable));
    QStringList out;
    for (const QString &name : wanted)
        if (!name.isEmpty() && t.Column(name) && !out.contains(name, Qt::CaseInsensitive))
            out << QLatin1String(t.Column(name)->name);
    return out;
}

void Fill(int n)
{
    // Queries: b = i % 100 < 50 incoming new or read (the leads), < 58
    // incoming replied, < 62 incoming archived; the rest the member's own,
    // 95 and up archived. Dates spread over the rows, two rows a minute.
    theDatabase().Execute(
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ?1), "
        "q(i, b, code) AS (SELECT i, i % 100, CASE WHEN i % 100 < 50 THEN (i / 100) % 2 WHEN i % 100 < 58 "
        "THEN 2 + (i / 100) % 2 ELSE (i / 100) % 4 END FROM k) "
        "INSERT INTO Queries (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, STATUS, POST_DATE, MARKET_ID, MARKET_NAME, "
        "QFY_LEVEL, V_YEAR, V_MAKE, V_MODEL, P_NAME, C_ID, C_NAME, C_STATE, C_ZIP, P_MAX_PRICE, MESS_TOTAL_COUNT) "
        "SELECT printf('%08d', i), b < 62, b BETWEEN 58 AND 61 OR b >= 95, code, "
        "CASE code WHEN 0 THEN 'New' WHEN 1 THEN 'Read' ELSE 'Replied' END, "
        "datetime('2024-01-01', '+' || ((i * 7919) % ?2) || ' minutes'), "
        "CASE WHEN i % 9 = 0 THEN 'PERSONAL' ELSE 'PARTS' END, 'Parts market', 'A' || (i % 5), "
        "CAST(1990 + i % 30 AS TEXT), CASE i % 4 WHEN 0 THEN 'Ford' WHEN 1 THEN 'Toyota' WHEN 2 THEN 'Honda' "
        "ELSE 'Chevrolet' END, 'Model ' || (i % 40), 'Door panel ' || (i % 500), printf('P%06d', i % 5000), "
        "'Buyer ' || (i % 5000), 'TX', printf('%05d', i % 99999), (i % 300) * 1.5, i % 3 FROM q",
        {n, n / 2 + 1});
    // A few quotes under some of the member's own replied queries.
    theDatabase().Execute(
        "WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < ?1) "
        "INSERT INTO Quotes (ID, QUERY_ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, STATUS, POST_DATE, V_MAKE, "
        "V_MODEL, V_YEAR, P_NAME, C_NAME, P_PRICE) SELECT printf('T%08d', j), "
        "printf('%08d', 100 * ((j * 37) % ?2) + 62 + j % 18), 1, 0, j % 2, 'New', "
        "datetime('2024-03-01', '+' || j || ' minutes'), 'Ford', 'Focus', '2005', 'Starter', 'Seller', j % 90 "
        "FROM k",
        {qMax(1, n / 20), qMax(1, n / 100)});
    // Threads as a stored message writes them; a fifth about the car market.
    theDatabase().Execute(
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ?1), "
        "m(i, posted) AS (SELECT i, datetime('2024-01-01', '+' || ((i * 7919) % ?2) || ' minutes') FROM k) "
        "INSERT INTO Messages (ID, CONTEXT_ID, CONTEXT_TYPE, MARKET_ID, MARKET_NAME, OWNER_ID, OWNER_NAME, POST_DATE, "
        "LATEST_POST_DATE, IS_PARENT, IS_INCOMING, INCOMING_COUNT, OUTCOMING_COUNT, MESSAGE_SUBJ, MESSAGE_BODY, "
        "STATUS, STATUS_CODE) SELECT printf('%08d', i), printf('%08d', (i * 7) % ?1 + 1), "
        "CASE WHEN i % 20 < 6 THEN 'query' WHEN i % 20 < 12 THEN 'quote' WHEN i % 20 < 14 THEN 'query_cars' "
        "WHEN i % 20 < 16 THEN 'quote_cars' WHEN i % 20 < 18 THEN 'order' WHEN i % 20 = 18 THEN 'broadcast' "
        "ELSE 'deal' END, CASE WHEN i % 20 < 16 THEN 'PARTS' END, CASE WHEN i % 20 < 16 THEN 'Parts market' END, "
        "printf('P%06d', i % 5000), 'Owner ' || (i % 5000), posted, "
        "datetime(posted, '+' || (i % 4000) || ' minutes'), 1, i % 2, 1 + i % 3, i % 2, 'About part ' || i, "
        "'Is the door panel you listed still there, and can you ship it this week? ' || i, "
        "CASE i % 3 WHEN 0 THEN 'New' ELSE 'Read' END, CASE i % 3 WHEN 0 THEN 0 ELSE 1 END FROM m",
        {n, n / 2 + 1});
    // Further messages of the threads: not rows of the list.
    theDatabase().Execute(
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ?1) "
        "INSERT INTO Messages (ID, CONTEXT_ID, CONTEXT_TYPE, OWNER_ID, OWNER_NAME, POST_DATE, IS_PARENT, "
        "IS_INCOMING, MESSAGE_SUBJ, MESSAGE_BODY, STATUS, STATUS_CODE) SELECT printf('F%08d', i), "
        "printf('%08d', (i * 28) % ?2 + 1), 'query', printf('P%06d', (i * 4) % 5000), 'Owner', "
        "datetime('2024-06-01', '+' || i || ' minutes'), 0, 1, 'Re: about part', 'Yes, it ships tomorrow.', "
        "'New', 0 FROM k",
        {qMax(1, n / 4), n});
}

// One list measured over the filled folder, in a process of its own: a list
// measured after the other one, in the same process, found the heap the first
// one freed still resident and seemed to hold less than a header entry a row.
// Its lines go to the output, its memory a row on the last one.
int MeasureChild(const QString &which, int n, const QString &folder)
{
    TestApp::Options options = BenchOptions();
    options.commandLine = QStringLiteral("-dbpath ") + folder;
    TestApp t(options);
    if (!theDatabase().init())
        return 1;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(theDatabase().DatabasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<std::string> goals;
    Measured m {};
    if (which == QLatin1String("query")) {
        const Bare bare {"Queries", XQuerySet().GetFolderFilter(IncomingLeads), QStringLiteral("POST_DATE"),
                         QString::fromLatin1(TableDef::IndexName("Queries", "POST_DATE")), QueryColumns()};
        m = MeasureList<XQueryListCtrl>("query list", n, IncomingLeads, db, bare, goals);
    } else {
        const Bare bare {"Messages",
                         XMessageSet().GetFolderFilter(MessagesFolder),
                         QStringLiteral("LATEST_POST_DATE"),
                         QString::fromLatin1(TableDef::IndexName("Messages", "LATEST_POST_DATE")),
                         {"ID", "OWNER_NAME", "MARKET_ID", "MARKET_NAME", "MESSAGE_SUBJ", "POST_DATE",
                          "LATEST_POST_DATE", "OUTCOMING_COUNT", "INCOMING_COUNT", "STATUS", "STATUS_CODE",
                          "CONTEXT_ID", "CONTEXT_TYPE", "OWNER_ID"}};
        m = MeasureList<XMessageListCtrl>("message list", n, MessagesFolder, db, bare, goals);
    }
    sqlite3_close(db);
    for (const std::string &g : goals)
        std::printf("%s\n", g.c_str());
    std::printf("%.4f\n", m.residentPerRow);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    PrepareBenchProcess();
    QApplication qapp(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--list"))
        return MeasureChild(args[2], args[3].toInt(), args[4]);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1000, atoi(argv[i])));
    if (sizes.empty())
        sizes = {100000, 1000000};

    std::vector<std::string> goals;
    std::vector<Measured> queries, messages;
    for (const int n : sizes) {
        TestApp t(BenchOptions());
        if (!theDatabase().init())
            return 1;
        QElapsedTimer clock;
        clock.start();
        Fill(n);
        std::printf("size %d: %d part queries, %d quotes, %d threads and %d further messages (filled in %lld ms)\n",
                    n, n, qMax(1, n / 20), n, qMax(1, n / 4), static_cast<long long>(clock.elapsed()));
        std::fflush(stdout);
        for (const auto &[which, measured] : {std::pair {"query", &queries}, std::pair {"message", &messages}}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--list"), QLatin1String(which), QString::number(n), theApp().GetDataFolder()});
            if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
                std::printf("the %s list's process failed\n", which);
                return 1;
            }
            QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
            measured->push_back({n, lines.takeLast().toDouble()});
            for (const QByteArray &line : lines) {
                if (line.startsWith("goal "))
                    goals.push_back(line.toStdString());
                else
                    std::printf("%s\n", line.constData());
            }
        }
    }
    for (const auto &[name, measured] : {std::pair{"query list", &queries}, std::pair{"message list", &messages}}) {
        if (measured->size() < 2)
            continue;
        const Measured &small = measured->front(), &large = measured->back();
        const double ratio = large.residentPerRow / std::max(0.01, small.residentPerRow);
        char line[300];
        std::snprintf(line, sizeof line,
                      "goal %s resident memory a row from %d to %d rows: %.2f -> %.2f bytes, %.2fx (target at most "
                      "1.2x): %s",
                      name, small.size, large.size, small.residentPerRow, large.residentPerRow, ratio,
                      ratio <= 1.2 ? "met" : "missed");
        goals.push_back(line);
    }
    for (const std::string &g : goals)
        std::printf("%s\n", g.c_str());
    return 0;
}
