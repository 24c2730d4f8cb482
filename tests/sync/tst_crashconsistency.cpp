// A kill at any moment leaves a consistent database. A child process (this
// executable, started with KORVANT_CRASH_CHILD) stores a large poll answer,
// or compacts or restores the database; the parent kills it with SIGKILL at a
// random moment and then checks the file and that a new poll works.

#include "SyncFixture.h"
#include "TestEnv.h"

#include "app/ZipArchiveHelper.h"
#include "db/XMessageSet.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>

#include <csignal>
#include <unistd.h>

namespace {

// Random kill moments tried per mode after the one full run.
constexpr int Kills = 20;
// Size of the large poll: 2000 queries each with one quote, and 600 messages.
constexpr int Queries = 2000;
constexpr int Messages = 600;

// Queries Q0 to Q1999 owned by B0 to B49, quote Ti on query Qi, and messages spread over Q0 to
// Q199 with owners B0 to B6; message 205 is on Q5 from B2 (205 % 200 = 5, 205 % 7 = 2).
QByteArray LargePoll()
{
    QByteArray queries, quotes, messages;
    for (int i = 0; i < Queries; ++i) {
        const QByteArray id = "Q" + QByteArray::number(i);
        queries += "<query><query_id>" + id + "</query_id><owner_id>B" + QByteArray::number(i % 50) +
                   "</owner_id><create_time>2024-03-01 10:00:00</create_time><live_time>30</live_time>"
                   "<part_info><name>Door</name><quantity>1</quantity></part_info></query>";
        quotes += "<quote><quote_id>T" + QByteArray::number(i) + "</quote_id><query_id>" + id +
                  "</query_id><owner_id>S1</owner_id><create_time>2024-03-02 10:00:00</create_time>"
                  "<part_info><name>Door</name><price>10</price></part_info></quote>";
    }
    for (int i = 0; i < Messages; ++i) {
        messages += "<message><message_id>M" + QByteArray::number(i) + "</message_id><context_type>query"
                    "</context_type><context_id>Q" + QByteArray::number(i % 200) + "</context_id><owner_id>B" +
                    QByteArray::number(i % 7) + "</owner_id><subject>s</subject><body>b</body><create_time>"
                    "2024-03-05 10:00:00</create_time></message>";
    }
    return "<query_list>" + queries + "</query_list><quote_list>" + quotes + "</quote_list><message_list>" +
           messages + "</message_list>";
}

TestApp::Options OptionsFor(const QString &folder)
{
    TestApp::Options o = SyncOptions();
    // The database folder is passed on the command line, with a slash appended after it.
    o.commandLine = QStringLiteral("-dbpath ") + folder + u'/';
    return o;
}

int Scalar(const QString &sql)
{
    return theDatabase().ExecuteScalar(sql);
}

// The child's work; never returns.
[[noreturn]] void RunChild(const QString &mode, const QString &folder)
{
    // 0 when the mode's work succeeded, 3 when it reported failure; the parent checks this only
    // after a full run.
    int code = 0;
    {
        SyncFixture f(OptionsFor(folder));
        // Auto-reply and incoming alerts are off, so the poll is the only writer during the timed
        // work.
        theSettings().SetInt(Setting::AutoReply, 0);
        theSettings().SetInt(Setting::DispAlertsOnInc, 0);
        f.server.Script("poll", Ok(LargePoll()));
        // "go" is printed once the fixture is up, so the parent times kills from the start of the
        // work itself.
        std::printf("go\n");
        std::fflush(stdout);
        if (mode == u"poll") {
            thePoller().Poll();
            // A complete poll must count all 2000 queries as new.
            code = thePoller().GetNewQueries() == Queries ? 0 : 3;
        } else if (mode == u"compact") {
            code = theDatabase().CompactDatabase() ? 0 : 3;
        } else if (mode == u"restore") {
            code = theDatabase().RestoreDatabase(folder + QStringLiteral("/backup.kvz")) ? 0 : 3;
        } else if (mode == u"backup") {
            code = theDatabase().BackupDatabase(folder + QStringLiteral("/new.kvz")) ? 0 : 3;
        }
    }
    // _exit skips the stdio flush at exit, so output is flushed here by hand; the fixture's scope
    // has already closed.
    std::fflush(stdout);
    ::_exit(code);
}

// Sentinels for killAfterMs: run to the end and require exit code 0, or kill 20 to 399 ms after
// start, before "go", while the first database is being built.
constexpr int RunToTheEnd = -1;
constexpr int KillWhileStarting = -2;

// Starts the child and kills it `killAfterMs` after its "go" (or as said above);
// returns how long it ran after "go".
qint64 RunAndKill(const QString &mode, const QString &folder, int killAfterMs)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child finds "mode|folder" in this variable and runs RunChild from initTestCase.
    env.insert(QStringLiteral("KORVANT_CRASH_CHILD"), mode + u'|' + folder);
    child.setProcessEnvironment(env);
    // Standard error goes to the parent's console; standard output stays readable here for the
    // "go" line.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!child.waitForStarted(10000))
        qFatal("child did not start");
    if (killAfterMs == KillWhileStarting) {
        QThread::msleep(QRandomGenerator::global()->bounded(20, 400));
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(120000);
        return 0;
    }
    // Qt Test prints its header first; the child's own sign is "go".
    for (;;) {
        // Waits up to a minute for each line; a child that never prints "go" aborts the test.
        while (!child.canReadLine()) {
            if (!child.waitForReadyRead(60000))
                qFatal("child gave no sign");
        }
        if (child.readLine().trimmed() == "go")
            break;
    }
    QElapsedTimer timer;
    timer.start();
    if (killAfterMs != RunToTheEnd) {
        QThread::msleep(killAfterMs);
        ::kill(pid_t(child.processId()), SIGKILL);
    }
    child.waitForFinished(120000);
    // Only a full run's exit is checked; a killed child always ends abnormally.
    if (killAfterMs == RunToTheEnd && (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0))
        qFatal("child failed: %d", child.exitCode());
    // Time from "go" to the end; after a full run it bounds the random kill moments.
    return timer.elapsed();
}

// What must hold after any kill.
void CheckInvariants(int queriesAtMost)
{
    // SQLite's full integrity check must report exactly "ok".
    QCOMPARE(theDatabase().Connection().Scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QString("ok"));
    // The single UserInfo row survives every kill.
    QCOMPARE(Scalar("SELECT COUNT(*) FROM UserInfo"), 1);
    QVERIFY(Scalar("SELECT COUNT(*) FROM Queries") <= queriesAtMost);
    // No query holds a stored quote without STATUS_CODE 2, so a quote and its query's marking are
    // stored together or not at all.
    QCOMPARE(Scalar("SELECT COUNT(*) FROM Queries q WHERE q.STATUS_CODE <> 2 AND EXISTS "
                    "(SELECT 1 FROM Quotes t WHERE t.QUERY_ID = q.ID)"),
             0);
    // Each thread head's INCOMING_COUNT equals the messages sharing its context id, context type
    // and owner; IS makes two NULL owners match.
    QCOMPARE(Scalar("SELECT COUNT(*) FROM Messages p WHERE p.IS_PARENT = 1 AND COALESCE(p.INCOMING_COUNT, 0) <> "
                    "(SELECT COUNT(*) FROM Messages m WHERE m.CONTEXT_ID = p.CONTEXT_ID AND "
                    "m.CONTEXT_TYPE = p.CONTEXT_TYPE AND m.OWNER_ID IS p.OWNER_ID)"),
             0);
    // Each query's MESS_TOTAL_COUNT equals the thread heads whose context is that query.
    QCOMPARE(Scalar("SELECT COUNT(*) FROM Queries c WHERE COALESCE(c.MESS_TOTAL_COUNT, 0) <> (SELECT COUNT(*) "
                    "FROM Messages p WHERE p.IS_PARENT = 1 AND p.CONTEXT_ID = c.ID AND p.CONTEXT_TYPE = 'query')"),
             0);
}

// Opens the folder's database as the next start does, checks it, and polls once more.
void CheckAfterKill(const QString &folder, int queriesAtMost, const std::function<void()> &more = {})
try {
    SyncFixture f(OptionsFor(folder));
    theSettings().SetInt(Setting::AutoReply, 0);
    CheckInvariants(queriesAtMost);
    // A failed QCOMPARE returns only from CheckInvariants, so the failure is checked here before
    // polling a damaged database.
    if (QTest::currentTestFailed())
        return;
    if (more)
        more();
    // A one-query answer; storing NEXT shows the database still takes a normal poll.
    f.server.Script("poll", Ok("<query_list><query><query_id>NEXT</query_id><owner_id>B1</owner_id>"
                               "<part_info><name>Door</name></part_info></query></query_list>"));
    thePoller().Poll();
    QCOMPARE(Scalar("SELECT COUNT(*) FROM Queries WHERE ID = 'NEXT'"), 1);
    QCOMPARE(theDatabase().Connection().Scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QString("ok"));
} catch (const DbException &e) {
    // A database error while opening or polling becomes a test failure with its message and
    // description instead of leaving the function.
    QFAIL(qPrintable(e.Message() + u' ' + e.Description()));
}

// A database of `queries` stored queries in a new folder.
QString PreparedFolder(int queries)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("crash"));
    SyncFixture f(OptionsFor(folder));
    // Queries P0 onward with code 0; the fixture closes the database when it goes out of scope,
    // before the folder is handed back.
    for (int i = 0; i < queries; ++i)
        theDatabase().Execute("INSERT INTO Queries (ID, STATUS_CODE) VALUES (?, 0)", {QString("P%1").arg(i)});
    return folder;
}

// Whether the file is a whole backup: every byte of its entry read back
// against its CRC, and the database inside sound.
bool IsWholeBackup(const QString &archive)
{
    // Each check unzips into a folder of its own, as kvc.mdb.
    const QString back = TestEnv::NewFolder(QStringLiteral("unzipped")) + QStringLiteral("/kvc.mdb");
    try {
        if (!ZipArchiveHelper().UnzipFile(archive, back))
            return false;
        SqlConnection::Options o;
        o.create = false;
        SqlConnection c(back, o);
        // Whole only when the unzipped database passes quick_check; an unzip failure or any
        // exception counts as not whole.
        return c.Scalar(QStringLiteral("PRAGMA quick_check")).toString() == QLatin1String("ok");
    } catch (const std::exception &) {
        return false;
    }
}

QStringList Entries(const QString &folder)
{
    // Hidden names are listed too, so dot-prefixed leftovers such as ".new.kvz.*" are seen.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// Crash tests run in two roles of this one executable: the parent runs the slots, and a child
// selected by KORVANT_CRASH_CHILD runs one mode and exits.
class TestCrashConsistency : public QObject
{
    Q_OBJECT
private slots:
    // In the child the variable is set and RunChild never returns, so no slot runs there; the text
    // before the first '|' is the mode and all after it the folder.
    void initTestCase()
    {
        const QString child = qEnvironmentVariable("KORVANT_CRASH_CHILD");
        if (!child.isEmpty())
            RunChild(child.section(u'|', 0, 0), child.section(u'|', 1));
    }

    void killDuringPoll()
    {
        const QString first = TestEnv::NewFolder(QStringLiteral("crash"));
        // A full run first, to check a complete poll and to learn how long one takes.
        const qint64 whole = RunAndKill(QStringLiteral("poll"), first, RunToTheEnd);
        CheckAfterKill(first, Queries + 1);
        // A kill while the very first database is built.
        const QString creating = TestEnv::NewFolder(QStringLiteral("crash"));
        RunAndKill(QStringLiteral("poll"), creating, KillWhileStarting);
        CheckAfterKill(creating, Queries + 1);
        // Stops early once a check has failed, so one fault does not repeat twenty times.
        for (int i = 0; i < Kills && !QTest::currentTestFailed(); ++i) {
            const QString folder = TestEnv::NewFolder(QStringLiteral("crash"));
            // bounded(whole + 1) picks a kill moment from 0 to whole ms after "go".
            RunAndKill(QStringLiteral("poll"), folder, int(QRandomGenerator::global()->bounded(whole + 1)));
            CheckAfterKill(folder, Queries + 1);
        }
    }

    // A backup killed at any moment leaves, under the name chosen for it,
    // the older file of that name or nothing, never an archive cut short;
    // the next start removes what the cut run left.
    void killDuringBackupLeavesTheOlderFileOrNone()
    {
        // Pages of noise: the zip takes most of the backup's time.
        const QString model = PreparedFolder(100);
        {
            // 2000 random 4 KB blobs, about 8 MB, make the zip the longest part of the backup.
            SyncFixture f(OptionsFor(model));
            theDatabase().Connection().ExecScript(
                "CREATE TABLE Filler (b BLOB);"
                "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 2000) "
                "INSERT INTO Filler SELECT randomblob(4096) FROM k;");
        }
        // These bytes are no archive; finding them under new.kvz after a kill means the older file
        // was kept.
        const QByteArray older = "an older backup of the member's";
        // Copies the model database into a new folder and, when asked, puts the older file under
        // the backup's name.
        const auto prepare = [&](bool withOlder) {
            const QString folder = TestEnv::NewFolder(QStringLiteral("crash"));
            for (const QFileInfo &file : QDir(model).entryInfoList(QDir::Files))
                QFile::copy(file.filePath(), folder + u'/' + file.fileName());
            if (withOlder) {
                QFile f(folder + QStringLiteral("/new.kvz"));
                if (!f.open(QIODevice::WriteOnly) || f.write(older) != older.size())
                    qFatal("cannot write the older file");
            }
            return folder;
        };
        QString folder = prepare(true);
        const qint64 whole = RunAndKill(QStringLiteral("backup"), folder, RunToTheEnd);
        // A full run replaces the older file with a whole archive.
        QVERIFY(IsWholeBackup(folder + QStringLiteral("/new.kvz")));

        // Moments spread over the whole run, one in each of as many slices.
        constexpr int Moments = 16;
        // Counts runs that left a ".new.kvz." temporary, i.e. were killed while the archive was
        // written.
        int cutMidWrite = 0;
        for (int i = 0; i < Moments && !QTest::currentTestFailed(); ++i) {
            // Even moments have an older file, odd ones start with none.
            const bool withOlder = i % 2 == 0;
            folder = prepare(withOlder);
            // Slice i with a random point inside it: i = 3, r = 0.5 gives 3.5 / 16 ≈ 0.22 of the
            // full run.
            const double at = (i + QRandomGenerator::global()->generateDouble()) / Moments;
            RunAndKill(QStringLiteral("backup"), folder, int(at * double(whole)));
            const QString chosen = folder + QStringLiteral("/new.kvz");
            const QString moment = QStringLiteral("killed %1 ms into %2 ms").arg(int(at * double(whole))).arg(whole);
            if (QFile::exists(chosen)) {
                QFile f(chosen);
                QVERIFY(f.open(QIODevice::ReadOnly));
                const QByteArray bytes = f.readAll();
                // What sits under the chosen name is the older bytes, and only if they were
                // written, or else a whole archive.
                QVERIFY2((withOlder && bytes == older) || IsWholeBackup(chosen), qPrintable(moment));
            }
            for (const QString &name : Entries(folder)) {
                if (name.startsWith(QStringLiteral(".new.kvz.")))
                    ++cutMidWrite;
            }
            // 100 prepared queries plus NEXT; after the next start no temporary, ".backup-" file
            // or "files.unfinished" may remain.
            CheckAfterKill(folder, 101, [&] {
                for (const QString &name : Entries(folder)) {
                    QVERIFY2(!name.startsWith(QStringLiteral(".new.kvz.")) && !name.startsWith(QStringLiteral(".backup-")) &&
                                 name != QStringLiteral("files.unfinished"),
                             qPrintable(name + u' ' + moment));
                }
            });
        }
        // The moments reached the archive's writing.
        QVERIFY(cutMidWrite > 0);
    }

    // One row per operation that swaps database files.
    void killDuringFileSwaps_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("compaction") << "compact";
        QTest::newRow("restore") << "restore";
        QTest::newRow("backup") << "backup";
    }
    void killDuringFileSwaps()
    {
        QFETCH(QString, mode);
        // The archive holds 300 queries, the live file 200: after a kill the
        // live file is the one or the other, whole.
        const int before = 200, restored = 300;
        // Builds 300 queries, backs them up into backup.kvz, then deletes down to 200 rows, so
        // restore and the live file differ in count.
        const auto prepare = [&] {
            const QString folder = PreparedFolder(restored);
            SyncFixture f(OptionsFor(folder));
            if (!theDatabase().BackupDatabase(folder + "/backup.kvz"))
                qFatal("backup failed");
            theDatabase().Execute(QStringLiteral("DELETE FROM Queries WHERE rowid > %1").arg(before));
            return folder;
        };
        QString folder = prepare();
        // The full run times the operation; kills then land anywhere in 0 to whole ms.
        const qint64 whole = RunAndKill(mode, folder, RunToTheEnd);
        for (int i = 0; i < Kills && !QTest::currentTestFailed(); ++i) {
            folder = prepare();
            RunAndKill(mode, folder, int(QRandomGenerator::global()->bounded(whole + 1)));
            CheckAfterKill(folder, restored + 1, [&] {
                const int n = Scalar("SELECT COUNT(*) FROM Queries");
                // Only restore may leave the archive's 300; every mode may leave the live 200, and
                // nothing else is allowed.
                QVERIFY2(n == before || (mode == "restore" && n == restored), qPrintable(QString::number(n)));
                // No kvc.mdb.old~ copy is left behind after the next start.
                QVERIFY(!QFileInfo::exists(folder + "/kvc.mdb.old~"));
            });
        }
    }
};

KORVANT_TEST_MAIN(TestCrashConsistency)
#include "tst_crashconsistency.moc"
