// Insert speed of the record-set engine against a bare prepared INSERT through
// the SQLite C API, and the time to open a list's keyset (filter + sort on
// POST_DATE) against the same query read bare. Goals: at least 0.8 of the bare rate; the keyset at
// most 1.2x the bare query.
//
//   db_insert [N = 100000] [M = 1000000]

#include "app/AppCore.h"
#include "db/KVDatabase.h"
#include "db/Schema.h"
#include "db/XBaseSet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Row = std::vector<QVariant>;

// Matches the two quote-count columns by exact name.
bool IsQuoteCount(const ColumnDef &col)
{
    return qstrcmp(col.name, "QUOTE_TOTAL_COUNT") == 0 || qstrcmp(col.name, "QUOTE_NEW_COUNT") == 0;
}

// A pool of filled rows (every column), cycled through by both paths.
std::vector<Row> MakePool(const TableDef &t, int size)
{
    // Fills one value per column by column type. Integers are r * 7 + c (r = 3, c = 2 gives 23)
    // and logicals are (r + c) % 2. Dates use month 1 + r % 12, day 1 + r % 28 and minute r % 60,
    // each zero-padded to two digits, so r = 13 gives "2024-02-14 10:13:00".
    std::vector<Row> pool;
    for (int r = 0; r < size; ++r) {
        Row row;
        for (size_t c = 0; c < t.columns.size(); ++c) {
            const ColumnDef &col = t.columns[c];
            switch (col.type) {
            case ColumnType::Integer:
            case ColumnType::Identity:
                // A query's quote counts are the database's own (its triggers
                // keep them); every writer leaves them at 0.
                row.emplace_back(IsQuoteCount(col) ? qint64(0) : qint64(r * 7 + int(c)));
                break;
            case ColumnType::Logical:
                row.emplace_back(qint64((r + int(c)) % 2));
                break;
            case ColumnType::Currency:
            case ColumnType::Float:
                row.emplace_back(SqlValue::RoundCurrency(r * 1.25 + double(c)));
                break;
            case ColumnType::DateTime:
                row.emplace_back(QStringLiteral("2024-%1-%2 10:%3:00")
                                     .arg(1 + r % 12, 2, 10, QLatin1Char('0'))
                                     .arg(1 + r % 28, 2, 10, QLatin1Char('0'))
                                     .arg(r % 60, 2, 10, QLatin1Char('0')));
                break;
            case ColumnType::LongText:
                row.emplace_back(QStringLiteral("Notes for row %1: ").arg(r) + QString(80, QLatin1Char('n')));
                break;
            case ColumnType::Text:
                row.emplace_back(QStringLiteral("%1 %2").arg(QLatin1String(col.name)).arg(r));
                break;
            }
        }
        pool.push_back(std::move(row));
    }
    return pool;
}

double Seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int m = argc > 2 ? std::max(1, atoi(argv[2])) : 1000000;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // The app is installed with -dbpath pointing into the temporary directory before the database
    // is created and initialised. QTemporaryDir deletes that directory and both database files
    // when main returns.
    GlobalsScope scope;
    auto app = std::make_unique<AppCore>();
    app->ParseCommandLine(QStringList{QStringLiteral("db_insert"), QStringLiteral("-dbpath"), dir.path()});
    Globals::Install(GlobalSlot::App, std::move(app));
    Globals::Install(GlobalSlot::Database, std::make_unique<KVDatabase>());
    KVDatabase &db = theDatabase();
    if (!db.init())
        return 1;

    const TableDef &table = Schema::Require(QStringLiteral("Queries"));
    // The 1000 rows are built before any timing, and both paths cycle through them with r % 1000.
    const std::vector<Row> pool = MakePool(table, 1000);
    const int idColumn = table.ColumnIndex(QStringLiteral("ID"));

    // Bare path: the SQLite C API alone, on its own file with the same
    // schema and settings (WAL, synchronous NORMAL), one prepared INSERT
    // and the pool's values bound as the native types of their columns.
    sqlite3 *bareDb = nullptr;
    // NOMUTEX drops SQLite's per-connection locking. Only this thread uses the bare connection.
    if (sqlite3_open_v2(dir.filePath(QStringLiteral("bare.db")).toUtf8().constData(), &bareDb,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return 1;
    // Any failing bare statement prints SQLite's message and ends the process, so a broken
    // baseline never produces a ratio.
    const auto bareExec = [bareDb](const QByteArray &script) {
        char *error = nullptr;
        if (sqlite3_exec(bareDb, script.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "bare: %s\n", error ? error : "?");
            sqlite3_free(error);
            std::exit(1);
        }
    };
    bareExec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    // Creates every table and index of the schema in the bare file. The bare insert then pays the
    // same index upkeep as the record set does.
    for (const TableDef &t : Schema::Tables()) {
        bareExec(t.CreateTableSql());
        for (const QByteArray &index : t.CreateIndexSql())
            bareExec(index);
    }
    // The same schema: the triggers that keep each query's quote counts.
    for (const QByteArray &trigger : Schema::QuoteCountTriggerSql(false))
        bareExec(trigger);
    // Builds a bracketed column list with one mark per column. For columns A and B this gives
    // "INSERT INTO [Queries] ([A], [B]) VALUES (?, ?)".
    QByteArray sql = "INSERT INTO [Queries] (";
    QByteArray marks;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        sql += (i ? ", [" : "[") + QByteArray(table.columns[i].name) + "]";
        marks += i ? ", ?" : "?";
    }
    sql += ") VALUES (" + marks + ")";
    // The pool as a bare program would hold it: integers, doubles and UTF-8.
    struct BareValue
    {
        enum { Int, Real, Text } kind;
        qint64 i = 0;
        double d = 0;
        QByteArray text;
    };
    // Converts the pool to native values once, outside the timing. Logical columns become
    // integers, and the date and text types become UTF-8.
    std::vector<std::vector<BareValue>> barePool;
    for (const Row &row : pool) {
        std::vector<BareValue> values;
        for (size_t i = 0; i < table.columns.size(); ++i) {
            switch (table.columns[i].type) {
            case ColumnType::Integer:
            case ColumnType::Identity:
            case ColumnType::Logical:
                values.push_back({BareValue::Int, row[i].toLongLong(), 0, {}});
                break;
            case ColumnType::Currency:
            case ColumnType::Float:
                values.push_back({BareValue::Real, 0, row[i].toDouble(), {}});
                break;
            default:
                values.push_back({BareValue::Text, 0, 0, row[i].toString().toUtf8()});
                break;
            }
        }
        barePool.push_back(std::move(values));
    }
    sqlite3_stmt *bareInsert = nullptr;
    // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be reused for every row.
    if (sqlite3_prepare_v3(bareDb, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &bareInsert,
                           nullptr) != SQLITE_OK)
        return 1;
    const auto bareRows = [&](int from, int to) {
        QElapsedTimer t;
        t.start();
        // Each round is one write transaction, matching the record set's single SqlTransaction per
        // round.
        bareExec("BEGIN IMMEDIATE");
        char id[32];
        for (int r = from; r < to; ++r) {
            const std::vector<BareValue> &row = barePool[size_t(r % int(barePool.size()))];
            for (size_t i = 0; i < row.size(); ++i) {
                const int index = int(i) + 1;
                // The ID column gets "B<r>", which is unique even though the pool repeats every
                // 1000 rows. It is bound TRANSIENT because the id buffer is rewritten for the next
                // row. The pool's text is bound STATIC because barePool outlives every step.
                if (int(i) == idColumn) {
                    const int length = std::snprintf(id, sizeof id, "B%d", r);
                    sqlite3_bind_text(bareInsert, index, id, length, SQLITE_TRANSIENT);
                    continue;
                }
                const BareValue &v = row[i];
                switch (v.kind) {
                case BareValue::Int: sqlite3_bind_int64(bareInsert, index, v.i); break;
                case BareValue::Real: sqlite3_bind_double(bareInsert, index, v.d); break;
                case BareValue::Text:
                    sqlite3_bind_text(bareInsert, index, v.text.constData(), int(v.text.size()), SQLITE_STATIC);
                    break;
                }
            }
            if (sqlite3_step(bareInsert) != SQLITE_DONE) {
                std::fprintf(stderr, "bare: %s\n", sqlite3_errmsg(bareDb));
                std::exit(1);
            }
            // Resetting lets the next row rebind the same statement.
            sqlite3_reset(bareInsert);
        }
        bareExec("COMMIT");
        return Seconds(t);
    };

    // Record-set path.
    XBaseSet set(&db, "Queries");
    const auto engineRows = [&](int from, int to) {
        QElapsedTimer t;
        t.start();
        SqlTransaction tr(db.Connection());
        for (int r = from; r < to; ++r) {
            const Row &row = pool[size_t(r % int(pool.size()))];
            set.AddNew();
            for (int i = 0; i < set.GetFieldCount(); ++i)
                set.SetFieldValue(i, i == idColumn ? QVariant(QStringLiteral("R%1").arg(r)) : row[size_t(i)]);
            set.Update();
        }
        tr.Commit();
        return Seconds(t);
    };

    // The rows in four rounds, the two paths alternating, each path's time
    // the sum of its rounds: the machine is shared, and what it does
    // meanwhile falls on both.
    double bare = 0, engine = 0;
    constexpr int Rounds = 4;
    for (int round = 0; round < Rounds; ++round) {
        // The product is computed in 64 bits so that n * round cannot overflow. For n = 100000 the
        // rounds cover 0–25000, 25000–50000, 50000–75000 and 75000–100000. Odd rounds run the
        // record set first, so neither path always goes first.
        const int from = int(qint64(n) * round / Rounds), to = int(qint64(n) * (round + 1) / Rounds);
        if (round % 2) {
            engine += engineRows(from, to);
            bare += bareRows(from, to);
        } else {
            bare += bareRows(from, to);
            engine += engineRows(from, to);
        }
    }

    sqlite3_finalize(bareInsert);
    sqlite3_close_v2(bareDb);
    std::printf("rows: %d, columns: %d\n", n, int(table.columns.size()));
    std::printf("record set : %10.0f rows/s (%.3f s)\n", n / engine, engine);
    std::printf("bare insert: %10.0f rows/s (%.3f s)\n", n / bare, bare);
    // The time ratio bare / engine equals the record set's rate over the bare rate. For example,
    // 1.0 s against 1.25 s gives 0.80.
    std::printf("ratio      : %10.2f (record set / bare)\n", bare / engine);

    // Keyset over M rows: the list of incoming, not archived queries, newest first.
    {
        SqlConnection &own = db.Connection();
        SqlTransaction tr(own);
        const QByteArray keysetSql = "INSERT INTO Queries (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, POST_DATE, P_NAME) "
                               "VALUES (?, ?, ?, ?, ?, ?)";
        // Adds rows n up to m; if m is not above n, nothing is added. A quarter of the rows are
        // outgoing (r % 4 == 0) and a tenth are archived. POST_DATE spreads over 2023 with month 1
        // + r % 12, day 1 + (r / 12) % 28 and hour r % 24.
        for (int r = n; r < m; ++r) {
            SqlStatement &st = own.Prepare(keysetSql);
            st.Bind(1, QStringLiteral("K%1").arg(r));
            st.Bind(2, qint64(r % 4 != 0));
            st.Bind(3, qint64(r % 10 == 0));
            st.Bind(4, qint64(r % 3));
            st.Bind(5, QStringLiteral("2023-%1-%2 %3:00:00")
                           .arg(1 + r % 12, 2, 10, QLatin1Char('0'))
                           .arg(1 + (r / 12) % 28, 2, 10, QLatin1Char('0'))
                           .arg(r % 24, 2, 10, QLatin1Char('0')));
            st.Bind(6, QStringLiteral("part %1").arg(r));
            st.Exec();
        }
        tr.Commit();
    }
    // Counts every row, including the n rows the record set inserted earlier.
    const int total = db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM Queries"));
    XBaseSet list(&db, "Queries");
    list.SetFilter(SqlExpr(QStringLiteral("IS_INCOMING = ? AND IS_ARCHIVE = ?"), {1, 0}));
    list.SetSort(QStringLiteral("POST_DATE DESC"));
    // Beside it the same keys read bare on a connection of its own; both
    // five times, alternating, the median of each.
    SqlConnection bareReader(db.DatabasePath());
    std::vector<qint64> bareKeys;
    // Steps the raw handle and resets it at the end, so each call starts the same statement from
    // the top.
    const auto bareKeyset = [&] {
        SqlStatement &st = bareReader.Prepare(QByteArray(
            "SELECT rowid FROM Queries WHERE IS_INCOMING = 1 AND IS_ARCHIVE = 0 ORDER BY POST_DATE DESC"));
        bareKeys.clear();
        while (sqlite3_step(st.Handle()) == SQLITE_ROW)
            bareKeys.push_back(sqlite3_column_int64(st.Handle(), 0));
        sqlite3_reset(st.Handle());
    };
    // One untimed pass of each, so the timed opens all start from a warm cache.
    bareKeyset();  // both find the pages in the cache
    list.Open();
    std::vector<double> opens, bareOpens;
    // Both are timed five times, alternating, so machine load falls on both.
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        list.Open();
        opens.push_back(Seconds(t));
        t.restart();
        bareKeyset();
        bareOpens.push_back(Seconds(t));
    }
    std::sort(opens.begin(), opens.end());
    std::sort(bareOpens.begin(), bareOpens.end());
    // Index 2 of the five sorted times is the median.
    const double open = opens[2];
    const double bareOpen = bareOpens[2];
    std::printf("keyset open: %10.1f ms over %d rows (%ld in the list), bare %.1f ms (%zu keys)\n", open * 1000.0,
                total, list.GetRecordCount(), bareOpen * 1000.0, bareKeys.size());
    const double rate = bare / engine;
    std::printf("goal record-set insert of %d rows: %.2f of the C API insert's rate (target at least 0.8): %s\n", n,
                rate, rate >= 0.8 ? "met" : "missed");
    const double keyset = open / bareOpen;
    // The goal also requires the list's record count to equal the number of bare keys, so a fast
    // open with the wrong rows does not count as met.
    std::printf("goal keyset open over %d rows: %.2fx the bare query of the same keys (target at most 1.2x): %s\n",
                total, keyset, keyset <= 1.2 && list.GetRecordCount() == long(bareKeys.size()) ? "met" : "missed");
    return 0;
}
