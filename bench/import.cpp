// The own-format import against the sqlite3 tool's CSV import of the same
// file into the same table of the same empty database, both timed as whole
// processes: ours runs in a child that starts, imports and closes the
// database (the WAL checkpointed into the file), the tool runs with the
// connection settings our import uses. Three rounds a size, alternating, the
// median of each. Then the peak resident memory of an import with short notes
// and with 1,000-character notes at a tenth of the smallest size's rows and at
// all of them (a streamed import must not grow with the file).
//
//   import [rows...]   (default: 100000 500000 1000000)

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

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char *const Stamp = "2026-01-05 10:00:00";

// Every one of the table's 38 columns filled: the own format's 37 and
// LAST_UPDATED, which our import ignores and sets itself, so the tool reads
// the very same file and finds a value for every column.
bool WriteFile(const QString &path, int rows, int notesLength)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write("Korvant Inventory Format\r\n");
    const QByteArray notes = notesLength > 0 ? QByteArray(notesLength, 'n') : QByteArray("Fits the left side");
    QByteArray out;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 0; c < Inv::ColumnCount; ++c) {
            QByteArray v;
            if (c == Inv::ID)
                v = QByteArray::number(r);
            else if (c == Inv::P_QUANTITY)
                v = QByteArray::number(1 + r % 9);
            else if (Inv::IsNumber(c))
                v = QByteArray::number(10 + (r % 1000) * 0.25, 'f', 6);
            else if (c == Inv::P_NOTES)
                v = notes;
            else if (c == Inv::SOURCE)
                v = "KIF_" + QByteArray::number(r);
            else
                v = QByteArray(Inv::Name(c)).mid(2, 6) + ' ' + QByteArray::number(r % 5000);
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
};

// Our import as a whole process: start, open, import, close, into the
// database file in `folder`.
Run Ours(const QString &csv, int rows, const QString &folder)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), csv, QString::number(rows), folder});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "the import failed: %s\n", p.readAllStandardError().constData());
        return {};
    }
    Run r;
    r.seconds = t.nsecsElapsed() / 1e9;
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

// The tool's import of the same file into a copy of the same empty database,
// with the settings our import's connection has (WAL is the file's own).
double Tool(const QString &tool, const QString &csv, const QString &db, int rows)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(tool, {QStringLiteral("-bail"), db, QStringLiteral("PRAGMA synchronous = NORMAL"),
                   QStringLiteral("PRAGMA cache_size = -%1").arg(CKeyedImport::ImportCacheKiB),
                   QStringLiteral("PRAGMA temp_store = MEMORY"), QStringLiteral("PRAGMA wal_autocheckpoint = 8192"),
                   QStringLiteral(".import --csv --skip 1 ") + csv + QStringLiteral(" Inventory")});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed on %s\n", qPrintable(csv));
        return -1;
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    const QByteArray warnings = p.readAllStandardError();
    if (!warnings.isEmpty()) {
        std::fprintf(stderr, "sqlite3 warned: %s\n", warnings.left(300).constData());
        return -1;
    }
    const int stored = StoredRows(db);
    if (stored != rows) {
        std::fprintf(stderr, "sqlite3 stored %d of %d rows\n", stored, rows);
        return -1;
    }
    return seconds;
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
        sizes = {100000, 500000, 1000000};
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (tool.isEmpty()) {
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
    std::vector<Size> results;
    for (const int rows : sizes) {
        const QString csv = dir + QStringLiteral("/inventory.csv");
        if (!WriteFile(csv, rows, 0))
            return 1;
        // Both sides three times, alternating: the machine is shared.
        std::vector<double> ours, bare;
        std::vector<long> peaks;
        for (int round = 0; round < 3; ++round) {
            const QString oursFolder = dir + QStringLiteral("/ours");
            const QString oursDb = oursFolder + QStringLiteral("/") + QLatin1String(Korvant::DatabaseFileName);
            const QString bareDb = dir + QStringLiteral("/bare.db");
            if (!QDir().mkpath(oursFolder) || !CopyFresh(empty, oursDb) || !CopyFresh(empty, bareDb))
                return 1;
            double b = round % 2 ? Tool(tool, csv, bareDb, rows) : 0;
            const Run o = Ours(csv, rows, oursFolder);
            if (round % 2 == 0)
                b = Tool(tool, csv, bareDb, rows);
            RemoveDatabase(oursDb);
            RemoveDatabase(bareDb);
            if (o.seconds < 0 || b < 0)
                return 1;
            ours.push_back(o.seconds);
            bare.push_back(b);
            peaks.push_back(o.peakKiB);
        }
        QFile::remove(csv);
        std::sort(peaks.begin(), peaks.end());
        results.push_back({rows, Median(ours), Median(bare), peaks[1]});
        const Size &s = results.back();
        std::printf("%d rows, 38 columns: import %.3f s (%.2f us a row, peak %ld KiB), sqlite3 .import %.3f s "
                    "(%.2f us a row), both whole processes with the database closed\n",
                    rows, s.ours, s.ours * 1e6 / rows, s.peakKiB, s.bare, s.bare * 1e6 / rows);
        std::fflush(stdout);
    }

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

    for (const Size &s : results) {
        const double ratio = s.ours / s.bare;
        std::printf("goal import at %d rows: %.2fx sqlite3 .import (target at most 1.0x): %s\n", s.rows, ratio,
                    ratio <= 1.0 ? "met" : "missed");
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
    return 0;
}
