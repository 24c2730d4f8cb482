// The start-up with a yard's worth of expired queries to delete: one data
// folder (a yard's living queries with their quotes and message threads, old
// rows the purge keeps among them) with N expired incoming queries added,
// with their quotes and threads, against the same folder without them. The
// real program against the fake server, from process start to the main
// window's first expose (and on to the panes ready), the two folders in
// turns (each restored before its run, so every run purges afresh), median
// of the runs. Then one run kept
// going until the purge has ended: the window's thread's longest stall from
// the panes ready to the purge's end (the program's stall probe), and the
// longest wait of a small write made every 0.1 s meanwhile, as the window's
// thread makes one (a mark, a comment), each beside the same stretch of a run
// on the folder without them; and what is left in the file: no expired
// query, every other record.
//
//   purge [N] [runs]   (default 300000 and 5; run under xvfb-run or with
//                       QT_QPA_PLATFORM set)

#include "FakeServer.h"
#include "SampleAnswers.h"
#include "TestEnv.h"

#include "db/SqlDb.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <time.h>

namespace {

// The shortest stall the program's probe keeps here (a tick is 10 ms).
constexpr int StallRecordMs = 15;
constexpr double StallTargetMs = 50;
constexpr double StartTarget = 1.25;
// A yard's living part queries (a tenth as many car queries).
constexpr int LivingQueries = 100000;

qint64 NowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 ReadNumber(const QString &file)
{
    QFile in(file);
    bool ok = false;
    const qint64 v = in.open(QIODevice::ReadOnly) ? in.readAll().trimmed().toLongLong(&ok) : -1;
    return ok ? v : -1;
}

double Median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v[v.size() / 2];
}

// --- the data folders -------------------------------------------------------------------------

class Db
{
public:
    explicit Db(const QString &file)
    {
        if (sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            Fail("open");
    }
    ~Db() { sqlite3_close_v2(m_db); }
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;
    // As the program's own connections wait for the write lock.
    void SetBusyTimeout(int ms)
    {
        m_busy.timeoutMs = ms;
        SetBusyWait(m_db, &m_busy);
    }

    // One statement with its integer parameters ?1, ?2, ...
    void Exec(const char *sql, std::initializer_list<qint64> args = {})
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK)
            Fail(sql);
        int i = 0;
        for (const qint64 a : args)
            sqlite3_bind_int64(st, ++i, a);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            Fail(sql);
    }
    qint64 Count(const QString &sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            Fail(sql.toUtf8().constData());
        const qint64 n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    }

private:
    [[noreturn]] void Fail(const char *what)
    {
        std::fprintf(stderr, "purge: %s: %s\n", what, sqlite3_errmsg(m_db));
        std::exit(1);
    }
    sqlite3 *m_db = nullptr;
    BusyWait m_busy;
};

#define K "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ?1) "
// Within the last 60 days; and a year or two back.
#define RECENT "datetime('now', 'localtime', '-' || (i % 60) || ' days', '-' || (i % 86400) || ' seconds')"
#define OLD "datetime('now', 'localtime', '-' || (400 + i % 700) || ' days', '-' || (i % 86400) || ' seconds')"
// A living row that is old: outgoing, archived or replied, which the purge keeps.
#define KEPT_OLD "(i % 4 = 0 AND (i % 8 >= 5 OR i % 16 = 7 OR i % 3 = 2))"

// A yard: five in eight part queries incoming, the rest the member's own with
// one or two quotes each; a tenth as many car queries; a thread for each query.
void FillLiving(Db &db, int queries)
{
    db.Exec(K "INSERT INTO Queries (ID, POST_DATE, LIVE_TIME, V_YEAR, V_MAKE, V_MODEL, P_CATEGORY, P_NAME, C_NAME, "
              "C_STATE, QFY_LEVEL, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, STATUS, MARKET_NAME) "
              "SELECT 'Y-' || i, CASE WHEN " KEPT_OLD " THEN " OLD " ELSE " RECENT " END, "
              "CASE WHEN " KEPT_OLD " THEN 30 ELSE 3650 END, 1980 + i % 30, 'Make ' || (i % 40), "
              "'Model ' || (i % 400), 'Category ' || (i % 30), 'Part ' || (i % 300), 'Buyer ' || (i % 997), "
              "'S' || (i % 50), i % 6, CASE WHEN i % 8 < 5 THEN 1 ELSE 0 END, CASE WHEN i % 16 = 7 THEN 1 ELSE 0 END, "
              "i % 3, CASE i % 3 WHEN 0 THEN 'New' WHEN 1 THEN 'Read' ELSE 'Replied' END, 'National Parts Exchange' "
              "FROM k",
            {queries});
    db.Exec(K "INSERT INTO Quotes (ID, QUERY_ID, POST_DATE, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, STATUS, C_NAME, "
              "P_NAME, P_PRICE, V_MAKE) SELECT 'YQ-' || i, 'Y-' || (8 * (i / 2) + 5 + i % 3), " RECENT ", 1, 0, "
              "i % 3, 'New', 'Seller ' || (i % 211), 'Part ' || (i % 300), 10 + i % 400, 'Make ' || (i % 40) FROM k",
            {queries * 3 / 8});
    db.Exec(K "INSERT INTO Queries_Cars (ID, POST_DATE, LIVE_TIME, MIN_YEAR, MAX_YEAR, MAKE, MODEL, CATEGORY, C_STATE, "
              "QFY_LEVEL, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, STATUS) SELECT 'YC-' || i, " RECENT ", 3650, "
              "1980 + i % 25, 1985 + i % 25, 'Make ' || (i % 40), 'Model ' || (i % 400), 'Category ' || (i % 12), "
              "'S' || (i % 50), i % 6, CASE WHEN i % 8 < 5 THEN 1 ELSE 0 END, 0, i % 3, 'New' FROM k",
            {queries / 10});
    db.Exec(K "INSERT INTO Messages (ID, CONTEXT_ID, CONTEXT_TYPE, MARKET_ID, MARKET_NAME, OWNER_ID, OWNER_NAME, "
              "IS_PARENT, IS_INCOMING, LIVE_TIME, INCOMING_COUNT, OUTCOMING_COUNT, STATUS_CODE, STATUS, MESSAGE_SUBJ, "
              "MESSAGE_BODY, POST_DATE, LATEST_POST_DATE) SELECT 'YM-' || i, "
              "CASE i % 8 WHEN 5 THEN 'YC-' || (1 + i % ?2) ELSE 'Y-' || (1 + i % ?3) END, "
              "CASE i % 8 WHEN 5 THEN 'query_cars' ELSE 'query' END, 'MP-100', 'National Parts Exchange', "
              "'2000' || (i % 997), 'Buyer ' || (i % 997), 1, i % 4 <> 0, 30, 1 + i % 3, i % 2, i % 2, "
              "CASE i % 2 WHEN 0 THEN 'New' ELSE 'Read' END, 'About part ' || i, 'Is part ' || i || ' still there?', "
              RECENT ", " RECENT " FROM k",
            {queries, std::max(1, queries / 10), queries});
}

// Expired incoming leads, new or read, a year or two old with a life of one
// to four weeks: a tenth of them car queries; a quote of the member's on one
// in four, a buyer's thread about another one in four.
void FillExpired(Db &db, int n)
{
    const int cars = n / 10, parts = n - cars;
    db.Exec(K "INSERT INTO Queries (ID, POST_DATE, LIVE_TIME, V_YEAR, V_MAKE, V_MODEL, P_CATEGORY, P_NAME, C_NAME, "
              "C_STATE, QFY_LEVEL, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, STATUS, MARKET_NAME) "
              "SELECT 'X-' || i, " OLD ", 7 + i % 24, 1980 + i % 30, 'Make ' || (i % 40), 'Model ' || (i % 400), "
              "'Category ' || (i % 30), 'Part ' || (i % 300), 'Buyer ' || (i % 997), 'S' || (i % 50), i % 6, 1, 0, "
              "i % 2, CASE i % 2 WHEN 0 THEN 'New' ELSE 'Read' END, 'National Parts Exchange' FROM k",
            {parts});
    db.Exec(K "INSERT INTO Quotes (ID, QUERY_ID, POST_DATE, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, STATUS, C_NAME, "
              "P_NAME, P_PRICE, V_MAKE) SELECT 'XQ-' || i, 'X-' || (4 * i), " OLD ", 0, 0, 0, 'New', "
              "'Member', 'Part ' || (i % 300), 10 + i % 400, 'Make ' || (i % 40) FROM k",
            {parts / 4});
    db.Exec(K "INSERT INTO Queries_Cars (ID, POST_DATE, LIVE_TIME, MIN_YEAR, MAX_YEAR, MAKE, MODEL, CATEGORY, C_STATE, "
              "QFY_LEVEL, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, STATUS) SELECT 'XC-' || i, " OLD ", 7 + i % 24, "
              "1980 + i % 25, 1985 + i % 25, 'Make ' || (i % 40), 'Model ' || (i % 400), 'Category ' || (i % 12), "
              "'S' || (i % 50), i % 6, 1, 0, i % 2, CASE i % 2 WHEN 0 THEN 'New' ELSE 'Read' END FROM k",
            {cars});
    db.Exec(K "INSERT INTO Quotes_Cars (ID, QUERY_ID, POST_DATE, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, STATUS, C_NAME, "
              "MAKE, MODEL, ASKING_PRICE) SELECT 'XCQ-' || i, 'XC-' || (4 * i), " OLD ", 0, 0, 0, 'New', 'Member', "
              "'Make ' || (i % 40), 'Model ' || (i % 400), 1000 + i % 9000 FROM k",
            {cars / 4});
    db.Exec(K "INSERT INTO Messages (ID, CONTEXT_ID, CONTEXT_TYPE, MARKET_ID, MARKET_NAME, OWNER_ID, OWNER_NAME, "
              "IS_PARENT, IS_INCOMING, LIVE_TIME, INCOMING_COUNT, OUTCOMING_COUNT, STATUS_CODE, STATUS, MESSAGE_SUBJ, "
              "MESSAGE_BODY, POST_DATE, LATEST_POST_DATE) SELECT 'XM-' || i, "
              "CASE WHEN i % 10 = 0 THEN 'XC-' || (1 + 4 * (i / 10) % ?2) ELSE 'X-' || ((4 * i - 2) % ?3 + 1) END, "
              "CASE WHEN i % 10 = 0 THEN 'query_cars' ELSE 'query' END, 'MP-100', 'National Parts Exchange', "
              "'2000' || (i % 997), 'Buyer ' || (i % 997), 1, 1, 30, 1 + i % 3, 0, i % 2, "
              "CASE i % 2 WHEN 0 THEN 'New' ELSE 'Read' END, 'About part ' || i, 'Is part ' || i || ' still there?', "
              OLD ", " OLD " FROM k",
            {n / 4, std::max(1, cars), std::max(1, parts)});
}

// The records of each table of a folder, in the same order.
QList<qint64> Census(Db &db)
{
    QList<qint64> out;
    for (const char *table : {"Queries", "Queries_Cars", "Quotes", "Quotes_Cars", "Messages"})
        out << db.Count(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(QLatin1String(table)));
    return out;
}

// Rows the purge deletes on `day`, in both tables.
qint64 ExpiredCount(Db &db, const QString &day)
{
    qint64 n = 0;
    for (const char *table : {"Queries", "Queries_Cars"})
        n += db.Count(QStringLiteral("SELECT COUNT(*) FROM [%1] WHERE IS_INCOMING = 1 AND IS_ARCHIVE = 0 AND "
                                     "(STATUS_CODE = 0 OR STATUS_CODE = 1) AND julianday(date('%2')) > "
                                     "julianday(POST_DATE) + LIVE_TIME")
                          .arg(QLatin1String(table), day));
    return n;
}

bool Runs(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The copy on the disk before it returns: its write-back would otherwise
// fall into the run that follows, the larger folder's the more.
bool CopyFolder(const QString &from, const QString &to)
{
    QDir(to).removeRecursively();
    return Runs(QStringLiteral("cp"), {QStringLiteral("-a"), from, to}) &&
           Runs(QStringLiteral("sync"), {to + QStringLiteral("/kvc.mdb")});
}

qint64 FileMb(const QString &file)
{
    return QFileInfo(file).size() >> 20;
}

// --- the runs ---------------------------------------------------------------------------------

// One start to the panes ready: milliseconds from the process start to its
// first expose and to its panes ready (-1 when not reported), and the
// window's thread's longest stall between the two.
struct Start
{
    double exposeMs = -1, panesMs = -1, stallMs = -1;
};

// The stalls the probe kept, by their end (monotonic ms): it keeps its last
// ones only, so the file is read as the run goes.
using Stalls = std::map<qint64, std::pair<qint64, qint64>>;

void GatherStalls(const QString &file, Stalls &stalls)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : in.readAll().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 4 && f[0] == "stall")
            stalls[f[1].toLongLong()] = {f[2].toLongLong(), f[3].toLongLong()};
    }
}

Start TimeStart(const QString &program, const QStringList &args, QProcessEnvironment env, const QString &dir);

struct Watch
{
    double exposeMs = -1;  // from the process start
    double panesMs = -1;
    double endMs = -1;     // the purge's end seen in the log, or the stretch's end
    QString outcome;       // the log's line
    Stalls stalls;
    QList<double> writeMs;  // each small write's time, from asking for the lock to its commit
    QList<double> lockMs;   // and to holding the lock
    QList<double> writeAtMs;  // when each began, from the panes ready
    // The longest stall ending within (from, to] (monotonic ns), with its own part.
    std::pair<double, double> Worst(qint64 from, qint64 to) const
    {
        std::pair<double, double> worst{StallRecordMs, StallRecordMs};
        for (const auto &[endMs, gap] : stalls) {
            if (endMs * 1000000 > from && endMs * 1000000 <= to && double(gap.first) > worst.first)
                worst = {double(gap.first), double(gap.second)};
        }
        return worst;
    }
    qint64 start = 0, expose = 0, panes = 0, end = 0;  // monotonic ns
};

// The program's probe files in `dir`, named by `what`, removed and given to
// the environment of a run.
struct Probes
{
    Probes(const QString &dir, const QString &what, QProcessEnvironment &env)
        : expose(dir + '/' + what + QStringLiteral("-expose")), panes(dir + '/' + what + QStringLiteral("-panes")),
          stallLog(dir + '/' + what + QStringLiteral("-stalls")), m_env(env)
    {
        for (const QString &f : {expose, panes, stallLog})
            QFile::remove(f);
        m_env.insert("KORVANT_EXPOSE_PROBE", expose);
        m_env.insert("KORVANT_PANES_PROBE", panes);
        m_env.insert("KORVANT_STALL_LOG", stallLog);
        m_env.insert("KORVANT_STALL_RECORD_MS", QString::number(StallRecordMs));
    }
    // Starts the program with that environment; its start on the monotonic clock.
    qint64 Start(QProcess &p, const QString &program, const QStringList &args) const
    {
        p.setProcessEnvironment(m_env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setStandardOutputFile(QProcess::nullDevice());
        const qint64 start = NowNs();
        p.start(program, args);
        return start;
    }

    const QString expose, panes, stallLog;

private:
    QProcessEnvironment &m_env;
};

// A run kept going after the panes are ready: until the purge's outcome shows
// in the log, or for `forMs` past the panes when that is not -1; then ended
// as Exit ends it (SIGTERM).
Watch WatchRun(const QString &program, const QStringList &args, QProcessEnvironment env, const QString &dir,
               const QString &dataFile, const QString &logFile, qint64 forMs)
{
    Watch w;
    env.insert("KORVANT_PROBE_KEEP_RUNNING", "1");
    const Probes probes(dir, QStringLiteral("watch"), env);
    const QString &expose = probes.expose, &panes = probes.panes, &stallLog = probes.stallLog;
    QProcess p;
    w.start = probes.Start(p, program, args);
    const QRegularExpression outcome(QStringLiteral("Purge Queries: (\\[OK\\]|failed|stopped).*"));
    QElapsedTimer limit;
    limit.start();
    std::unique_ptr<Db> db;
    while (p.state() != QProcess::NotRunning && limit.elapsed() < 900000) {
        p.waitForFinished(100);
        GatherStalls(stallLog, w.stalls);
        if (w.panes <= 0) {
            w.panes = ReadNumber(panes);
            if (w.panes > 0) {
                db = std::make_unique<Db>(dataFile);
                db->SetBusyTimeout(10000);
                db->Exec("PRAGMA synchronous = NORMAL");
            }
            continue;
        }
        // A write as the window's thread makes one (a mark, a comment): it
        // waits for the lock as long as a writer holds it.
        w.writeAtMs << double(NowNs() - w.panes) / 1e6;
        QElapsedTimer write;
        write.start();
        db->Exec("BEGIN IMMEDIATE");
        w.lockMs << write.nsecsElapsed() / 1e6;
        db->Exec("UPDATE Messages SET STATUS_CODE = STATUS_CODE WHERE rowid = (SELECT MIN(rowid) FROM Messages)");
        db->Exec("COMMIT");
        w.writeMs << write.nsecsElapsed() / 1e6;
        if (forMs >= 0) {
            if (NowNs() - w.panes >= forMs * 1000000)
                break;
            continue;
        }
        QFile log(logFile);
        if (log.open(QIODevice::ReadOnly)) {
            const QRegularExpressionMatch m = outcome.match(QString::fromUtf8(log.readAll()));
            if (m.hasMatch()) {
                w.outcome = m.captured(0).trimmed();
                break;
            }
        }
    }
    w.end = NowNs();
    db.reset();
    // The probe writes once a second: the stalls up to here are in its next write.
    QThread::msleep(1100);
    GatherStalls(stallLog, w.stalls);
    p.terminate();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    GatherStalls(stallLog, w.stalls);
    w.expose = ReadNumber(expose);
    w.panes = ReadNumber(panes);
    if (w.expose > 0)
        w.exposeMs = double(w.expose - w.start) / 1e6;
    if (w.panes > 0) {
        w.panesMs = double(w.panes - w.start) / 1e6;
        w.endMs = double(w.end - w.start) / 1e6;
    }
    return w;
}

Start TimeStart(const QString &program, const QStringList &args, QProcessEnvironment env, const QString &dir)
{
    const Probes probes(dir, QStringLiteral("start"), env);
    const QString &expose = probes.expose, &panes = probes.panes, &stallLog = probes.stallLog;
    QProcess p;
    const qint64 start = probes.Start(p, program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    Start s;
    const qint64 e = ReadNumber(expose), r = ReadNumber(panes);
    if (e > 0)
        s.exposeMs = double(e - start) / 1e6;
    if (e > 0 && r > 0) {
        s.panesMs = double(r - start) / 1e6;
        Watch w;
        GatherStalls(stallLog, w.stalls);
        s.stallMs = w.Worst(e, r + 20000000).first;
    }
    return s;
}

} // namespace

int main(int argc, char *argv[])
{
    // Each line as it comes: the runs take minutes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    TestEnv::PrepareProcess();
    if (!qEnvironmentVariableIsSet("KORVANT_SOURCE_DIR"))
        qputenv("KORVANT_SOURCE_DIR", KORVANT_SOURCE_DIR);
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(10, QByteArray(argv[1]).toInt()) : 300000;
    const int runs = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 5;
    const QString bin = QCoreApplication::applicationDirPath();

    // The server's day is today: the living rows live, the expired ones are
    // a year or more past their end.
    const QString today = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    FakeServer server;
    if (server.Start() <= 0)
        return 1;
    SampleAnswers::ScriptAll(server);
    FakeServer::Answer mainInfo = SampleAnswers::Answer(QStringLiteral("getMainInfo.xml"));
    mainInfo.body = QString::fromUtf8(mainInfo.body)
                        .replace(QRegularExpression(QStringLiteral("<date>[^<]*</date>")),
                                 QStringLiteral("<date>%1</date>").arg(today))
                        .toUtf8();
    if (!mainInfo.body.contains(today.toUtf8())) {
        std::fprintf(stderr, "purge: the server's main info has no date to set\n");
        return 1;
    }
    server.Script(QStringLiteral("getMainInfo"), mainInfo);
    server.Script(QStringLiteral("poll"), {FakeServer::Response(0)});

    QTemporaryDir dir;
    const QString without0 = dir.filePath("without.kept"), with0 = dir.filePath("with.kept");
    const QString withoutRun = dir.filePath("without"), withRun = dir.filePath("with");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    // The program's own keyring switch: a keyring would otherwise ask for a
    // new keyring's password and wait.
    env.insert("KORVANT_KEYRING", "off");
    if (!env.contains("QT_QPA_PLATFORM") && !env.contains("DISPLAY"))
        env.insert("QT_QPA_PLATFORM", "offscreen");

    QElapsedTimer prepared;
    prepared.start();
    QProcess seed;
    seed.setProcessEnvironment(env);
    seed.start(bin + "/korvant-seedrun", {without0});
    if (!seed.waitForFinished(60000) || seed.exitCode() != 0) {
        std::fprintf(stderr, "purge: cannot prepare the run folder\n");
        return 1;
    }
    const QString file = QStringLiteral("/kvc.mdb");
    QList<qint64> living, full;
    {
        Db db(without0 + file);
        db.Exec("PRAGMA synchronous = OFF");
        db.Exec("PRAGMA cache_size = -262144");
        db.Exec("BEGIN");
        FillLiving(db, LivingQueries);
        db.Exec("COMMIT");
        living = Census(db);
        if (ExpiredCount(db, today) != 0) {
            std::fprintf(stderr, "purge: the living rows would expire\n");
            return 1;
        }
    }
    if (!CopyFolder(without0, with0)) {
        std::fprintf(stderr, "purge: cannot copy the run folder\n");
        return 1;
    }
    {
        Db db(with0 + file);
        db.Exec("PRAGMA synchronous = OFF");
        db.Exec("PRAGMA cache_size = -262144");
        db.Exec("BEGIN");
        FillExpired(db, n);
        db.Exec("COMMIT");
        full = Census(db);
        const qint64 expired = ExpiredCount(db, today);
        if (expired != n) {
            std::fprintf(stderr, "purge: %lld rows expire, not %d\n", expired, n);
            return 1;
        }
    }
    std::printf("data folders: %d expired queries (%d part, %d car) with %lld quotes and %lld message threads, beside "
                "%lld part and %lld car queries that live or are kept, with %lld quotes and %lld threads; %lld MB "
                "against %lld MB (prepared in %.1f s)\n",
                n, n - n / 10, n / 10, full[2] + full[3] - living[2] - living[3], full[4] - living[4], living[0],
                living[1], living[2] + living[3], living[4], FileMb(with0 + file), FileMb(without0 + file),
                prepared.elapsed() / 1000.0);

    struct Side
    {
        QString kept, run;
        QList<double> expose, panes, stall;
    };
    Side with{with0, withRun, {}, {}, {}}, without{without0, withoutRun, {}, {}, {}};
    QList<Side *> order{&with, &without};
    const auto once = [&](Side &s) {
        if (!CopyFolder(s.kept, s.run)) {
            std::fprintf(stderr, "purge: cannot restore the run folder\n");
            std::exit(1);
        }
        return TimeStart(bin + "/korvant", {"-dbpath", s.run, "-url", server.Url()}, env, dir.path());
    };
    // One run of each warms the caches; then each in turn, the order reversed
    // every other round.
    for (Side *s : order)
        once(*s);
    for (int i = 0; i < runs; ++i) {
        for (Side *s : order) {
            const Start t = once(*s);
            s->expose << t.exposeMs;
            s->panes << t.panesMs;
            s->stall << t.stallMs;
        }
        std::reverse(order.begin(), order.end());
    }
    const double a = Median(with.expose), b = Median(without.expose);
    const double pa = Median(with.panes), pb = Median(without.panes);
    const double sa = Median(with.stall), sb = Median(without.stall);
    if (a <= 0 || b <= 0 || pa <= 0 || pb <= 0 || sa <= 0 || sb <= 0) {
        std::fprintf(stderr, "purge: a run did not report its first expose or its panes ready (medians %.1f %.1f "
                             "%.1f %.1f ms)\n", a, b, pa, pb);
        return 1;
    }
    std::printf("start to first expose, median of %d: with the expired queries %.1f ms, the same folder without "
                "them %.1f ms\n", runs, a, b);
    std::printf("start to panes ready, median of %d: with the expired queries %.1f ms (%.2fx), without them %.1f ms\n",
                runs, pa, pa / pb, pb);
    std::printf("longest stall from the first expose to the panes ready (the web engine's first start, the purge "
                "begun), median of %d: with the expired queries %.0f ms (%.2fx), without them %.0f ms\n",
                runs, sa, sa / sb, sb);

    // The purge to its end, then the folder without them for as long.
    if (!CopyFolder(with.kept, with.run) || !CopyFolder(without.kept, without.run)) {
        std::fprintf(stderr, "purge: cannot restore the run folders\n");
        return 1;
    }
    const QStringList level{"-level", "4"};
    const Watch purged = WatchRun(bin + "/korvant", QStringList{"-dbpath", with.run, "-url", server.Url()} + level,
                                  env, dir.path(), with.run + file, with.run + QStringLiteral("/kvc.log"), -1);
    if (purged.panes <= 0 || purged.outcome.isEmpty()) {
        std::fprintf(stderr, "purge: the run with the expired queries did not report its panes ready or the "
                             "purge's end (%s)\n", qPrintable(purged.outcome));
        return 1;
    }
    const qint64 stretchMs = (purged.end - purged.panes) / 1000000;
    const Watch plain = WatchRun(bin + "/korvant", QStringList{"-dbpath", without.run, "-url", server.Url()} + level,
                                 env, dir.path(), without.run + file, without.run + QStringLiteral("/kvc.log"),
                                 stretchMs);
    if (plain.panes <= 0) {
        std::fprintf(stderr, "purge: the run without the expired queries did not report its panes ready\n");
        return 1;
    }
    const auto [during, duringOwn] = purged.Worst(purged.panes, purged.end);
    const auto [plainDuring, plainDuringOwn] = plain.Worst(plain.panes, plain.end);
    std::printf("the purge's run: first expose at %.0f ms, panes ready at %.0f ms, \"%s\" at %.1f s\n",
                purged.exposeMs, purged.panesMs, qPrintable(purged.outcome), purged.endMs / 1000);
    std::printf("longest stall from the panes ready for %.1f s: with the purge %.0f ms (%.0f ms its own), without "
                "the expired queries %.0f ms (%.0f ms its own)\n",
                stretchMs / 1000.0, during, duringOwn, plainDuring, plainDuringOwn);
    const qsizetype slowest = std::max_element(purged.writeMs.begin(), purged.writeMs.end()) - purged.writeMs.begin();
    const double slowestAt = slowest < purged.writeAtMs.size() ? purged.writeAtMs[slowest] / 1000 : -1;
    QList<double> writes = purged.writeMs, plainWrites = plain.writeMs, locks = purged.lockMs;
    std::sort(writes.begin(), writes.end());
    std::sort(plainWrites.begin(), plainWrites.end());
    std::sort(locks.begin(), locks.end());
    const auto pct = [](const QList<double> &v, double q) { return v.isEmpty() ? -1 : v[qsizetype(q * (v.size() - 1))]; };
    std::printf("a small write every 0.1 s meanwhile, from asking for the lock to its commit: with the purge %lld "
                "writes, median %.1f ms, 90th %.1f ms, 99th %.1f ms, longest %.1f ms at %.1f s (to the lock: 90th "
                "%.1f ms, longest %.1f ms); without %lld writes, median %.1f ms, longest %.1f ms\n",
                qint64(writes.size()), pct(writes, 0.5), pct(writes, 0.9), pct(writes, 0.99), pct(writes, 1),
                slowestAt, pct(locks, 0.9), pct(locks, 1), qint64(plainWrites.size()), pct(plainWrites, 0.5),
                pct(plainWrites, 1));

    qint64 left = -1;
    QList<qint64> after;
    {
        Db db(with.run + file);
        left = ExpiredCount(db, today);
        after = Census(db);
    }
    // Every record but the expired queries stays: their quotes and threads too.
    qint64 lost = 0;
    for (qsizetype i = 0; i < after.size(); ++i)
        lost += std::max<qint64>(0, (i < 2 ? living[i] : full[i]) - after[i]);
    std::printf("after the purge: %lld part and %lld car queries (%lld and %lld before, %lld and %lld living or "
                "kept), %lld quotes, %lld threads\n",
                after[0], after[1], full[0], full[1], living[0], living[1], after[2] + after[3], after[4]);

    const double ratio = a / b;
    std::printf("goal startup to the main window with %d expired queries against the same folder without them: "
                "%.2fx (target %.2fx): %s\n", n, ratio, StartTarget, ratio <= StartTarget ? "met" : "missed");
    std::printf("goal the window's thread's longest stall while the purge of %d expired queries runs, from the "
                "panes ready to its end: %.0f ms (target %.0f ms): %s\n",
                n, during, StallTargetMs, during <= StallTargetMs ? "met" : "missed");
    std::printf("goal a write as the window's thread makes one while the purge of %d expired queries runs, the "
                "longest of %lld from asking for the lock to its commit: %.1f ms (target %.0f ms): %s\n",
                n, qint64(writes.size()), pct(writes, 1), StallTargetMs,
                !writes.isEmpty() && pct(writes, 1) <= StallTargetMs ? "met" : "missed");
    std::printf("goal the expired queries gone by the purge's end, every other record kept: %lld left, %lld "
                "others lost (target 0): %s\n", left, lost, left == 0 && lost == 0 ? "met" : "missed");
    QDir(with.run).removeRecursively();
    QDir(without.run).removeRecursively();
    return 0;
}
