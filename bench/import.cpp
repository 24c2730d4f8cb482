// The own-format import against the sqlite3 tool's CSV import of the same
// file into the same table of the same empty database, both timed as whole
// processes: ours runs in a child that starts, imports and closes the
// database (the WAL checkpointed into the file); the tool runs with the
// connection settings our import uses and treats the indexes as ours does
// (every index but the key's dropped before, all made after with the same
// smaller cache, the sort in a temporary file). Three rounds a size, alternating, the median of each,
// with our peak resident memory at every size.
//
// Then re-imports into the table the first import filled (at 1,000,000 rows
// when that size is run, else the largest) of three files with its keys: the
// same file, every column of every row changed, and price and quantity
// changed. Each against the tool loading the file into a staging table and
// running one bare "UPDATE ... FROM" of the columns that file changes, in the
// rows where one differs (the indexes dropped before and made after when
// every row changes, as our import then treats them), with the bytes each
// side wrote beside its time.
// Last, the peak memory with 1,000-character notes at a tenth of the
// smallest size's rows and at all of them.
//
//   import [rows...]   (default: 100000 1000000 2000000)

#include "TestApp.h"
#include "TestEnv.h"

#include "app/Constants.h"
#include "db/KVDatabase.h"
#include "db/Schema.h"
#include "db/SqlDb.h"
#include "import/KVInvImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char *const Stamp = "2026-01-05 10:00:00";

// What a file holds against the first one, for a re-import.
enum class Change { None, Every, PriceQuantity };

// Every one of the table's 38 columns filled: the own format's 37 and
// LAST_UPDATED, which our import ignores and sets itself, so the tool reads
// the very same file and finds a value for every column. A changed file keeps
// the keys and gives the changed columns other values, the indexed texts
// among them a place elsewhere in their index.
bool WriteFile(const QString &path, int rows, int notesLength, Change change = Change::None)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write("Korvant Inventory Format\r\n");
    const bool every = change == Change::Every;
    const bool priced = change != Change::None;
    const QByteArray notes = notesLength > 0 ? QByteArray(notesLength, 'n')
                                             : QByteArray(every ? "Fits the right side" : "Fits the left side");
    QByteArray out;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 0; c < Inv::ColumnCount; ++c) {
            QByteArray v;
            if (c == Inv::ID)
                v = QByteArray::number(r);
            else if (c == Inv::P_QUANTITY)
                v = QByteArray::number(1 + (r + (priced ? 4 : 0)) % 9);
            else if (Inv::IsNumber(c))
                v = QByteArray::number((every || (priced && c == Inv::P_PRICE) ? 11 : 10) + (r % 1000) * 0.25, 'f', 6);
            else if (c == Inv::P_NOTES)
                v = notes;
            else if (c == Inv::SOURCE)
                v = "KIF_" + QByteArray::number(r);
            else
                v = QByteArray(Inv::Name(c)).mid(2, 6) + ' ' + QByteArray::number((r + (every ? 2500 : 0)) % 5000);
            out += KVInvImport::QuoteValue(v);
            out += ',';
        }
        out += KVInvImport::QuoteValue(Stamp);
        out += "\r\n";
        if (out.size() > (1 << 20)) {
            f.write(out);
            out.clear();
        }
    }
    f.write(out);
    return f.error() == QFileDevice::NoError;
}

bool CopyFresh(const QString &from, const QString &to)
{
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(to + QLatin1String(suffix));
    return QFile::copy(from, to);
}

void RemoveDatabase(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// The rows in the file, or -1 when its WAL was not checkpointed and removed
// on close (the process's time would then leave out work the other's has).
int StoredRows(const QString &db)
{
    if (QFile::exists(db + QStringLiteral("-wal")))
        return -1;
    SqlConnection c(db);
    return c.Scalar(QStringLiteral("SELECT COUNT(*) FROM Inventory")).toInt();
}

// The child: an import into the database in `folder` (or a fresh one), the
// database closed; prints its peak resident memory in KiB.
int Child(const QString &csv, int expected, const QString &folder)
{
    TestApp app([&] {
        TestApp::Options o;
        if (!folder.isEmpty())
            o.commandLine = QStringLiteral("-dbpath ") + folder;
        o.extra = {{GlobalSlot::Database, [] { return std::make_unique<KVDatabase>(); }}};
        return o;
    }());
    if (!theDatabase().init())
        return 1;
    KVInvImport imp;
    const int n = imp.ImportFromFile(csv);
    theDatabase().CloseAll();
    if (n != expected) {
        std::fprintf(stderr, "imported %d of %d rows\n", n, expected);
        return 1;
    }
    // VmHWM belongs to this program alone (ru_maxrss would carry the parent's peak across exec).
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            std::printf("%ld\n", line.mid(6).trimmed().split(' ').value(0).toLong());
    }
    return 0;
}

struct Run
{
    double seconds = -1;
    long peakKiB = -1;
    qint64 written = -1;  // bytes the disk was asked to write (a page rewritten while dirty counts once)
    qint64 wchar = -1;    // bytes passed to write() and its kin, every rewrite counted
};

// The bytes this process and the children it waited for have written (a
// child's count joins its parent's when the child is reaped): "write_bytes",
// what reached the disk's queue, and "wchar", every byte handed to write().
// A page written again and again before it reaches the disk counts once in
// the first and each time in the second, so only the second shows a writer
// that rewrites the same pages over and over.
struct IoBytes
{
    qint64 written = -1;
    qint64 wchar = -1;
};

IoBytes WrittenBytes()
{
    IoBytes b;
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return b;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("write_bytes:"))
            b.written = line.mid(12).trimmed().toLongLong();
        if (line.startsWith("wchar:"))
            b.wchar = line.mid(6).trimmed().toLongLong();
    }
    return b;
}

// Our import as a whole process: start, open, import, close, into the
// database file in `folder`.
Run Ours(const QString &csv, int rows, const QString &folder)
{
    QProcess p;
    const IoBytes written = WrittenBytes();
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), csv, QString::number(rows), folder});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "the import failed: %s\n", p.readAllStandardError().constData());
        return {};
    }
    Run r;
    r.seconds = t.nsecsElapsed() / 1e9;
    const IoBytes after = WrittenBytes();
    r.written = after.written - written.written;
    r.wchar = after.wchar - written.wchar;
    r.peakKiB = p.readAllStandardOutput().trimmed().toLong();
    if (!folder.isEmpty()) {
        const int stored = StoredRows(folder + QStringLiteral("/") + QLatin1String(Korvant::DatabaseFileName));
        if (stored != rows) {
            std::fprintf(stderr, "the import left %d of %d rows (or its WAL)\n", stored, rows);
            return {};
        }
    }
    return r;
}

// The statements that drop every index our import drops into an empty
// table, and those that make every index again (as our import does).
QStringList DropIndexes()
{
    QStringList out;
    const QByteArray key = TableDef::IndexName("Inventory", "SOURCE");
    for (const char *columns : Schema::Require(QStringLiteral("Inventory")).indexes) {
        const QByteArray name = TableDef::IndexName("Inventory", columns);
        if (name != key)
            out << QStringLiteral("DROP INDEX [%1]").arg(QString::fromLatin1(name));
    }
    return out;
}

QStringList MakeIndexes()
{
    QStringList out{QStringLiteral("PRAGMA temp_store = FILE"),
                    QStringLiteral("PRAGMA cache_size = -%1").arg(InventoryWriter::IndexCacheKiB)};
    for (const QByteArray &sql : Schema::Require(QStringLiteral("Inventory")).CreateIndexSql(true))
        out << QString::fromLatin1(sql);
    return out;
}

QStringList Pragmas()
{
    return {QStringLiteral("PRAGMA synchronous = NORMAL"),
            QStringLiteral("PRAGMA cache_size = -%1").arg(CKeyedImport::ImportCacheKiB),
            QStringLiteral("PRAGMA temp_store = MEMORY"), QStringLiteral("PRAGMA wal_autocheckpoint = 8192")};
}

// One run of the tool over `db` with these statements (no seconds when it failed).
Run RunTool(const QString &tool, const QString &db, const QStringList &statements, int rows)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    const IoBytes written = WrittenBytes();
    QElapsedTimer t;
    t.start();
    p.start(tool, QStringList{QStringLiteral("-bail"), db} + statements);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().left(300).constData());
        return {};
    }
    Run r;
    r.seconds = t.nsecsElapsed() / 1e9;
    const IoBytes after = WrittenBytes();
    r.written = after.written - written.written;
    r.wchar = after.wchar - written.wchar;
    const QByteArray warnings = p.readAllStandardError();
    if (!warnings.isEmpty()) {
        std::fprintf(stderr, "sqlite3 warned: %s\n", warnings.left(300).constData());
        return {};
    }
    const int stored = StoredRows(db);
    if (stored != rows) {
        std::fprintf(stderr, "sqlite3 left %d of %d rows\n", stored, rows);
        return {};
    }
    return r;
}

// The tool's import of the same file into a copy of the same empty
// database, the indexes treated as ours treats them.
double Tool(const QString &tool, const QString &csv, const QString &db, int rows)
{
    return RunTool(tool, db,
                   Pragmas() + DropIndexes() + QStringList{QStringLiteral(".import --csv --skip 1 ") + csv +
                                                           QStringLiteral(" Inventory")} +
                       MakeIndexes(),
                   rows)
        .seconds;
}

// The file loaded into a staging table and, by one UPDATE ... FROM, the
// columns the file changes set in the rows where any of them differs (none
// for an unchanged file), into a copy of the table our first import filled.
// `remakeIndexes`: every index but the key's dropped before and made after,
// as our import treats them when most rows change an indexed column.
Run ToolUpdate(const QString &tool, const QString &csv, const QString &db, int rows, Change change,
               bool remakeIndexes)
{
    QString set, differs;
    for (int c = Inv::P_STOCK_NUMBER; c < Inv::SOURCE; ++c) {
        if (change == Change::PriceQuantity && c != Inv::P_PRICE && c != Inv::P_QUANTITY)
            continue;
        const QString name = QString::fromLatin1(Inv::Name(c));
        set += (set.isEmpty() ? QString() : QStringLiteral(", ")) + name + QStringLiteral(" = s.") + name;
        differs += (differs.isEmpty() ? QString() : QStringLiteral(" OR ")) + QStringLiteral("Inventory.") + name +
                   QStringLiteral(" IS NOT s.") + name;
    }
    const QStringList update{
        QStringLiteral("CREATE TEMP TABLE staging AS SELECT * FROM Inventory WHERE 0"),
        QStringLiteral(".import --csv --skip 1 --schema temp ") + csv + QStringLiteral(" staging"),
        QStringLiteral("UPDATE Inventory SET ") + set +
            QStringLiteral(" FROM temp.staging AS s WHERE Inventory.SOURCE = s.SOURCE AND (") + differs +
            QStringLiteral(")")};
    return RunTool(tool, db, remakeIndexes ? Pragmas() + DropIndexes() + update + MakeIndexes() : Pragmas() + update,
                   rows);
}

// The program's empty database, made once and copied for every import.
QString MakeTemplate(const QString &dir)
{
    const QString path = dir + QStringLiteral("/template.db");
    TestApp app([] {
        TestApp::Options o;
        o.extra = {{GlobalSlot::Database, [] { return std::make_unique<KVDatabase>(); }}};
        return o;
    }());
    if (!theDatabase().init())
        return {};
    const QString made = theDatabase().DatabasePath();
    theDatabase().CloseAll();
    return QFile::copy(made, path) ? path : QString();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    TestEnv::PrepareProcess();
    QCoreApplication qapp(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("--child"))
        return Child(args[2], args[3].toInt(), args.value(4));
    std::vector<int> sizes;
    for (int i = 1; i < args.size(); ++i)
        sizes.push_back(qMax(10, args[i].toInt()));
    if (sizes.empty())
        sizes = {100000, 1000000, 2000000};
    const QString toolPath = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (toolPath.isEmpty()) {
        std::fprintf(stderr, "the sqlite3 tool is missing (scripts/setup.sh installs it)\n");
        return 1;
    }
    const QString dir = TestEnv::NewFolder(QStringLiteral("bench"));
    const QString empty = MakeTemplate(dir);
    if (empty.isEmpty())
        return 1;

    struct Size
    {
        int rows;
        double ours, bare;
        long peakKiB;
    };
    // The re-import's size: 1,000,000 rows when run, else the largest.
    const int reRows = std::find(sizes.begin(), sizes.end(), 1000000) != sizes.end()
                           ? 1000000
                           : *std::max_element(sizes.begin(), sizes.end());
    const QString csv = dir + QStringLiteral("/inventory.csv");
    const QString filled = dir + QStringLiteral("/filled.db");
    // The same keys again: every row as it stands, every column of every
    // row changed, and only what a stock update changes.
    struct Again
    {
        Change change;
        const char *what;
        double ours = -1, bare = -1;
        long peakKiB = -1;
        qint64 oursWchar = -1, bareWchar = -1;  // medians
    };
    Again reImports[] = {{Change::None, "unchanged"},
                         {Change::Every, "every row changed"},
                         {Change::PriceQuantity, "price and quantity changed"}};
    double reFirst = -1;
    std::vector<Size> results;
    for (const int rows : sizes) {
        if (!WriteFile(csv, rows, 0))
            return 1;
        // Both sides three times, alternating: the machine is shared.
        std::vector<double> ours, bare;
        std::vector<long> peaks;
        const QString oursFolder = dir + QStringLiteral("/ours");
        const QString oursDb = oursFolder + QStringLiteral("/") + QLatin1String(Korvant::DatabaseFileName);
        const QString bareDb = dir + QStringLiteral("/bare.db");
        for (int round = 0; round < 3; ++round) {
            if (!QDir().mkpath(oursFolder) || !CopyFresh(empty, oursDb) || !CopyFresh(empty, bareDb))
                return 1;
            // Each database goes as soon as it is checked: at millions of
            // rows they take gigabytes of a disk the machine shares.
            auto tool = [&] {
                const double seconds = Tool(toolPath, csv, bareDb, rows);
                RemoveDatabase(bareDb);
                return seconds;
            };
            double b = round % 2 ? tool() : 0;
            const Run o = Ours(csv, rows, oursFolder);
            // The table the first import filled, for the re-import.
            if (o.seconds >= 0 && rows == reRows && round == 0 && !CopyFresh(oursDb, filled))
                return 1;
            RemoveDatabase(oursDb);
            if (round % 2 == 0)
                b = tool();
            if (o.seconds < 0 || b < 0)
                return 1;
            ours.push_back(o.seconds);
            bare.push_back(b);
            peaks.push_back(o.peakKiB);
        }
        std::sort(peaks.begin(), peaks.end());
        results.push_back({rows, Median(ours), Median(bare), peaks.back()});
        const Size &s = results.back();
        std::printf("%d rows, 38 columns: import %.3f s (%.2f us a row, peak %ld KiB), sqlite3 .import with the same "
                    "index treatment %.3f s (%.2f us a row), both whole processes with the database closed\n",
                    rows, s.ours, s.ours * 1e6 / rows, s.peakKiB, s.bare, s.bare * 1e6 / rows);
        std::fflush(stdout);

        if (rows == reRows) {
            reFirst = s.ours;
            for (Again &a : reImports) {
                if (!WriteFile(csv, rows, 0, a.change))
                    return 1;
                std::vector<double> again, update;
                std::vector<qint64> againBytes, updateBytes, againWchar, updateWchar;
                for (int round = 0; round < 3; ++round) {
                    auto bareUpdate = [&] {
                        const Run r = CopyFresh(filled, bareDb)
                                          ? ToolUpdate(toolPath, csv, bareDb, rows, a.change, a.change == Change::Every)
                                          : Run{};
                        RemoveDatabase(bareDb);
                        return r;
                    };
                    Run b = round % 2 ? bareUpdate() : Run{0, 0, 0, 0};
                    if (!QDir().mkpath(oursFolder) || !CopyFresh(filled, oursDb))
                        return 1;
                    const Run o = Ours(csv, rows, oursFolder);
                    RemoveDatabase(oursDb);
                    if (round % 2 == 0)
                        b = bareUpdate();
                    if (o.seconds < 0 || b.seconds < 0)
                        return 1;
                    again.push_back(o.seconds);
                    update.push_back(b.seconds);
                    againBytes.push_back(o.written);
                    updateBytes.push_back(b.written);
                    againWchar.push_back(o.wchar);
                    updateWchar.push_back(b.wchar);
                    a.peakKiB = std::max(a.peakKiB, o.peakKiB);
                }
                a.ours = Median(again);
                a.bare = Median(update);
                std::sort(againBytes.begin(), againBytes.end());
                std::sort(updateBytes.begin(), updateBytes.end());
                std::sort(againWchar.begin(), againWchar.end());
                std::sort(updateWchar.begin(), updateWchar.end());
                a.oursWchar = againWchar[1];
                a.bareWchar = updateWchar[1];
                std::printf("%d rows again into the table they filled, %s: import %.3f s (peak %ld KiB, %.1f MB "
                            "written, %.1f MB handed to write()), sqlite3 .import into a staging table and UPDATE ... "
                            "FROM it%s %.3f s (%.1f MB written, %.1f MB handed to write())\n",
                            rows, a.what, a.ours, a.peakKiB, againBytes[1] / 1e6, a.oursWchar / 1e6,
                            a.change == Change::Every ? " with the same index treatment" : "", a.bare,
                            updateBytes[1] / 1e6, a.bareWchar / 1e6);
                std::fflush(stdout);
            }
            RemoveDatabase(filled);
        }
    }
    QFile::remove(csv);

    const int rows = results.front().rows;
    const QString notesSmall = dir + QStringLiteral("/notes-small.csv");
    const QString notesLarge = dir + QStringLiteral("/notes-large.csv");
    const int tenth = qMax(1, rows / 10);
    if (!WriteFile(notesSmall, tenth, 1000) || !WriteFile(notesLarge, rows, 1000))
        return 1;
    const Run small = Ours(notesSmall, tenth, QString());
    const Run large = Ours(notesLarge, rows, QString());
    std::printf("peak resident memory with 1,000-character notes: %ld KiB (%d rows), %ld KiB (%d rows)\n",
                small.peakKiB, tenth, large.peakKiB, rows);

    const long peakTarget = 150 * 1024;
    for (const Size &s : results) {
        const double ratio = s.ours / s.bare;
        std::printf("goal import at %d rows: %.2fx sqlite3 .import with the same index treatment (target at most "
                    "1.0x): %s\n",
                    s.rows, ratio, ratio <= 1.0 ? "met" : "missed");
    }
    if (results.size() > 1) {
        const Size &a = results.front();
        const Size &b = results.back();
        const double growth = (b.ours / b.rows) / (a.ours / a.rows);
        const double toolGrowth = (b.bare / b.rows) / (a.bare / a.rows);
        std::printf("goal import cost per row from %d to %d rows: %.2fx (sqlite3 .import %.2fx; target at most 1.5x): "
                    "%s\n",
                    a.rows, b.rows, growth, toolGrowth, growth <= 1.5 ? "met" : "missed");
    }
    for (const Again &a : reImports) {
        if (a.ours < 0)
            continue;
        const double toBare = a.ours / a.bare;
        const double toFirst = a.ours / reFirst;
        std::printf("goal re-import of %d rows, %s: %.2fx sqlite3 UPDATE ... FROM a staging table (target at most "
                    "1.2x): %s\n",
                    reRows, a.what, toBare, toBare <= 1.2 ? "met" : "missed");
        std::printf("goal re-import of %d rows, %s: %.2fx the first import (target at most 2x): %s\n", reRows, a.what,
                    toFirst, toFirst <= 2.0 ? "met" : "missed");
        // Bytes handed to write(), not those that reached the disk: a writer
        // rewriting dirty pages over and over shows only here.
        // Under a megabyte either way (an unchanged file) is no figure to judge.
        const double wcharRatio = double(a.oursWchar) / double(std::max<qint64>(a.bareWchar, 1000000));
        std::printf("goal re-import of %d rows, %s: %.2fx the bytes sqlite3 UPDATE ... FROM handed to write() "
                    "(%.1f MB against %.1f MB; target at most 1.5x): %s\n",
                    reRows, a.what, wcharRatio, a.oursWchar / 1e6, a.bareWchar / 1e6,
                    wcharRatio <= 1.5 ? "met" : "missed");
    }
    for (const Size &s : results) {
        std::printf("goal import peak memory at %d rows: %.1f MB (target at most 150 MB): %s\n", s.rows,
                    s.peakKiB / 1024.0, s.peakKiB <= peakTarget ? "met" : "missed");
    }
    long rePeakKiB = -1;
    for (const Again &a : reImports)
        rePeakKiB = std::max(rePeakKiB, a.peakKiB);
    if (rePeakKiB > 0) {
        std::printf("goal re-import peak memory at %d rows: %.1f MB (target at most 150 MB): %s\n", reRows,
                    rePeakKiB / 1024.0, rePeakKiB <= peakTarget ? "met" : "missed");
    }
    const long notesPeak = std::max(small.peakKiB, large.peakKiB);
    std::printf("goal import peak memory with 1,000-character notes at %d rows: %.1f MB (target at most 150 MB): %s\n",
                rows, notesPeak / 1024.0, notesPeak > 0 && notesPeak <= peakTarget ? "met" : "missed");
    return 0;
}
