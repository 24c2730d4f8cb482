// Backup, restore and compaction as the member runs them, with the poller running.

#include "ClientEnv.h"
#include "FakeServer.h"
#include "SampleAnswers.h"

#include "app/ForegroundRun.h"
#include "app/ThreadWait.h"
#include "db/SqlDb.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {
// Opens a connection of its own on the given path, apart from theDatabase(), so a test can read
// which passport the file at that path holds after a swap or a failed one.
QString StoredPassport(const QString &dbPath)
{
    SqlConnection::Options o;
    // Creation is turned off: the check reads a file that already exists and does not ask for a
    // new one at that path.
    o.create = false;
    SqlConnection c(dbPath, o);
    return c.Scalar("SELECT [PASSPORT_ID] FROM [UserInfo]").toString();
}
} // namespace

// Each test builds a ClientEnv, brings a logged-in member to the polling state through Running,
// then drives backup, restore or compaction and checks the poller's threads, the import log, the
// dialog and frame logs and the pending restart.
class TestDataFile : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this before every test function: a started fake server with all sample answers
    // scripted, and a launcher that records launches instead of starting processes.
    void init();
    // Runs after each test function; the empty launcher undoes the recorder installed in init.
    void cleanup() { CClientApp::SetProcessLauncher({}); }
    void backupAndCancelledBackup();
    void restoreSwapsOnlyAVerifiedFile();
    void restoreOfDamagedArchiveKeepsEverythingRunning();
    void restoreFailingAfterStopResumesPolling();
    void compactionRestarts();
    void failedBackupStopsCompaction();
    void failedCompactionResumesPolling();
    void sizeCheck();
    void noRestartAfterASignal();
    void noCompactionAfterASignalAtTheBackupsEnd();
    void swapWhileAPollStores_data();
    void swapWhileAPollStores();
    void cancelledStopResumesEveryWorker_data();
    void cancelledStopResumesEveryWorker();

private:
    void Running(ClientEnv &env);
    FakeServer m_server;
    // Program and arguments of each launch the recorder in init saw; cleared before every test so
    // a count belongs to one test.
    QList<QPair<QString, QStringList>> m_launched;
};

void TestDataFile::init()
{
    m_server.Start();
    SampleAnswers::ScriptAll(m_server);
    m_launched.clear();
    // Returning true lets StartDetached report success while nothing is started.
    CClientApp::SetProcessLauncher([this](const QString &p, const QStringList &a) {
        m_launched.append({p, a});
        return true;
    });
}

// A logged-in member with the poll loop running.
void TestDataFile::Running(ClientEnv &env)
{
    // The setting is stored before theSettings().init() reads the settings, and "P-1" is the
    // passport the tests later compare StoredPassport against.
    env.StoreSettings([](XSettings &s) { s.SetInt(Setting::AutoPool, 1); });
    theSettings().init();
    QVERIFY(theDatabase().init());
    theDatabase().SetPassportId("P-1");
    env.app().SetMainFrame(&env.frame);
    env.app().SetMainWindowFlag(true);
    env.app().GetSession().SetPassportId("P-1");
    env.app().GetSession().LoggedIn("S-1");
    thePoller().StartPolling();
    QVERIFY(thePoller().IsThreadRunning(XPoller::LoopSlot));
}

void TestDataFile::backupAndCancelledBackup()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Running(env);
    // No file name is queued, so the save dialog yields none: BackupData returns false and logs
    // the error box.
    QVERIFY(!env.app().BackupData());
    QVERIFY(env.dialogs.log.Calls().contains(QString("MessageBox|Cannot backup database file...|Error|16")));

    const QString archive = env.folder + "/mine.kvz";
    env.dialogs.QueueFileName(archive);
    QVERIFY(env.app().BackupData());
    QVERIFY(QFile::exists(archive));
    QCOMPARE(theSettings().GetString(Setting::LastBackupFile), archive);
    QVERIFY(env.frame.log.Calls().contains("SetStatusText|Data successfully backed up to " + archive));
    // The name first proposed in the save dialog carries "kvc_", today's date in ISO form and
    // ".kvz".
    const QString proposed = env.dialogs.log.Calls().filter("GetSaveFileName|").first();
    QVERIFY(proposed.contains(QString("kvc_%1.kvz").arg(QDate::currentDate().toString(Qt::ISODate))));
    // A backup leaves the poll loop running.
    QVERIFY(thePoller().IsThreadRunning(XPoller::LoopSlot));
}

void TestDataFile::restoreSwapsOnlyAVerifiedFile()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url() + " -features payment"});
    Running(env);
    const QString archive = env.folder + "/before.kvz";
    env.dialogs.QueueFileName(archive);
    QVERIFY(env.app().BackupData());
    // After the backup holds "P-1", the live file is changed to "P-2", so a successful restore
    // shows as the passport turning back to "P-1".
    theDatabase().SetPassportId("P-2");
    QCOMPARE(StoredPassport(theDatabase().DatabasePath()), QString("P-2"));

    env.dialogs.QueueFileName(archive);
    env.app().RestoreData();
    QCOMPARE(StoredPassport(theDatabase().DatabasePath()), QString("P-1"));
    // A restore that swaps the file stops the import (CancelAndWait) and the poller, and posts the
    // program's exit.
    QVERIFY(env.import.log.Calls().contains("CancelAndWait"));
    QVERIFY(thePoller().IsExiting());
    QVERIFY(!thePoller().IsThreadRunning(XPoller::LoopSlot));
    QVERIFY(env.frame.log.Calls().contains("SelectNavigatorItem|20100"));
    QVERIFY(env.frame.log.Calls().contains("SetStatusText|Data restored successfully from " + archive));
    QVERIFY(env.frame.log.Calls().contains("PostExit"));
    // The new run starts only when this one has ended.
    QVERIFY(m_launched.isEmpty());
    // The restart is held as pending and taken here, with the module folder plus "korvant" and the
    // same raw arguments; launching it goes through the recorder, which then counts one.
    const CClientApp::RestartCommand restart = env.app().TakePendingRestart();
    QVERIFY(restart.pending);
    QCOMPARE(restart.program, env.app().GetModuleFolder() + "korvant");
    QCOMPARE(restart.arguments, env.app().RawArguments());
    QVERIFY(CClientApp::StartDetached(restart.program, restart.arguments));
    QCOMPARE(m_launched.size(), 1);
}

void TestDataFile::restoreOfDamagedArchiveKeepsEverythingRunning()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Running(env);
    const QString junk = env.folder + "/junk.kvz";
    QFile f(junk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file looks like the start of an archive but holds no whole archive, so the restore must
    // reject it.
    f.write("PK\x03\x04 this is not a whole archive");
    f.close();
    env.dialogs.QueueFileName(junk);
    env.app().RestoreData();
    QCOMPARE(StoredPassport(theDatabase().DatabasePath()), QString("P-1"));
    QVERIFY(env.frame.log.Calls().contains("SetStatusText|No data restored."));
    // The archive is rejected before anything stops: no CancelAndWait, no exit, no restart.
    QVERIFY(!env.import.log.Calls().contains("CancelAndWait"));
    QVERIFY(!thePoller().IsExiting());
    QVERIFY(thePoller().IsThreadRunning(XPoller::LoopSlot));
    QVERIFY(!env.app().RestartPending());
    // A database file without a member row is not a backup either.
    const QString empty = env.folder + "/empty.mdb";
    {
        // The scoped connection is closed before the restore reads the file; the table exists but
        // holds no row.
        SqlConnection c(empty);
        c.Exec("CREATE TABLE [UserInfo] ([PASSPORT_ID] TEXT)");
    }
    env.dialogs.QueueFileName(empty);
    env.app().RestoreData();
    QCOMPARE(StoredPassport(theDatabase().DatabasePath()), QString("P-1"));
    QVERIFY(thePoller().IsThreadRunning(XPoller::LoopSlot));
}

// The archive is sound but the file swap fails, after the workers stopped:
// the old data stay and polling goes on.
void TestDataFile::restoreFailingAfterStopResumesPolling()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Running(env);
    const QString archive = env.folder + "/before.kvz";
    env.dialogs.QueueFileName(archive);
    QVERIFY(env.app().BackupData());
    theDatabase().SetPassportId("P-2");
    const QString path = theDatabase().DatabasePath();
    // The predicate picks the renames that fail: those onto the live path from any name not ending
    // in ".old~", so the restored file cannot take the live name while a rename back from ".old~"
    // still passes.
    KVDatabase::SetRenameFault([&](const QString &from, const QString &to) {
        return to == path && !from.endsWith(".old~");
    });
    env.dialogs.QueueFileName(archive);
    env.app().RestoreData();
    // The fault is cleared at once, before the checks below open files and before another test
    // runs.
    KVDatabase::SetRenameFault({});
    // CancelAndWait was called, so the failure came after the workers stopped; the old data, no
    // restart and a resumed loop are what must follow.
    QVERIFY(env.import.log.Calls().contains("CancelAndWait"));
    QCOMPARE(StoredPassport(path), QString("P-2"));
    QVERIFY(env.frame.log.Calls().contains("SetStatusText|No data restored."));
    QVERIFY(!env.app().RestartPending());
    QVERIFY(!thePoller().IsExiting());
    QVERIFY(thePoller().IsThreadRunning(XPoller::LoopSlot));
}

void TestDataFile::compactionRestarts()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Running(env);
    env.dialogs.QueueAnswer(MsgBox::IdNo);  // no backup first
    env.app().CompactDatabase(false);
    const QStringList boxes = env.dialogs.log.Calls().filter("MessageBox|");
    // Only the backup question is asked; no box follows the answer "no".
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].startsWith("MessageBox|Do you want to make a backup copy of your data before compacting?"));
    // A compaction that ran ends the run like a restore does: poller exiting, import cancelled,
    // restart pending, the member's data kept.
    QVERIFY(thePoller().IsExiting());
    QVERIFY(env.import.log.Calls().contains("CancelAndWait"));
    QVERIFY(env.app().RestartPending());
    QCOMPARE(StoredPassport(theDatabase().DatabasePath()), QString("P-1"));
}

void TestDataFile::failedBackupStopsCompaction()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Running(env);
    // Nothing is queued for the save dialog, so the backup fails and the compaction must not stop
    // the poller.
    env.dialogs.QueueAnswer(MsgBox::IdYes);  // backup first; its file dialog is cancelled
    env.app().CompactDatabase(false);
    QVERIFY(!thePoller().IsExiting());
    QVERIFY(thePoller().IsThreadRunning(XPoller::LoopSlot));
    QVERIFY(!env.app().RestartPending());
}

void TestDataFile::failedCompactionResumesPolling()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Running(env);
    // The work file cannot be created: a folder stands in its place.
    QVERIFY(QDir().mkpath(env.app().GetDataFolder() + "kvc-temp.mdb/x"));
    env.dialogs.QueueAnswer(MsgBox::IdNo);
    env.app().CompactDatabase(false);
    // After the failed compaction no restart waits, the poller is not exiting, the loop still runs
    // and the data are unchanged.
    QVERIFY(!env.app().RestartPending());
    QVERIFY(!thePoller().IsExiting());
    QVERIFY(thePoller().IsThreadRunning(XPoller::LoopSlot));
    QCOMPARE(StoredPassport(theDatabase().DatabasePath()), QString("P-1"));
}

void TestDataFile::sizeCheck()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Running(env);
    env.app().CompactDatabase(true);  // a small database is left alone
    // Not even the backup question is asked for a small database.
    QVERIFY(env.dialogs.log.Calls().isEmpty());
    QVERIFY(!thePoller().IsExiting());
}

// A signal came while the restore or compaction ran to its end: the program
// ends, and nothing starts it again.
void TestDataFile::noRestartAfterASignal()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Running(env);
    // Marks that a signal arrived before RestartProgram, which then neither queues a restart nor
    // posts an exit and logs why.
    ForegroundRun::NoteSignal();
    env.app().RestartProgram();
    // The mark is cleared so the second RestartProgram below shows the restart is refused only
    // while it stands.
    ForegroundRun::ResetEnd();
    QVERIFY(!env.app().RestartPending());
    QVERIFY(!env.frame.log.Calls().contains("PostExit"));
    QVERIFY(env.LogText().contains("no restart: the program is ending"));
    env.app().RestartProgram();
    QVERIFY(env.app().RestartPending());
}

// "Yes" to the backup before compacting, and a signal just as the backup
// completes: the compaction does not begin (the workers are not even stopped).
void TestDataFile::noCompactionAfterASignalAtTheBackupsEnd()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Running(env);
    const QString archive = env.folder + "/before-compacting.kvz";
    env.dialogs.QueueAnswer(MsgBox::IdYes);
    env.dialogs.QueueFileName(archive);
    // The hook raises the signal just when the backup's success text is shown, that is between the
    // backup and the compaction.
    env.frame.onStatusText = [](const QString &text) {
        if (text.startsWith("Data successfully backed up"))
            ForegroundRun::NoteSignal();
    };
    env.app().CompactDatabase(false);
    // Hook and signal mark are reset before the checks, so a failing check leaves neither behind.
    env.frame.onStatusText = {};
    ForegroundRun::ResetEnd();
    QVERIFY(QFile::exists(archive));
    QVERIFY(!thePoller().IsExiting());
    QVERIFY(!env.import.log.Calls().contains("CancelAndWait"));
    QVERIFY(!env.app().RestartPending());
    // On failure the last 1000 characters of the log are printed.
    QVERIFY2(!env.LogText().contains("Compaction"), qPrintable(env.LogText().right(1000)));
}

void TestDataFile::swapWhileAPollStores_data()
{
    QTest::addColumn<bool>("restore");
    QTest::newRow("Tools > Compact Database") << false;
    QTest::newRow("File > Restore Data") << true;
}

// The file is replaced only once the poll storing a large answer has ended:
// its thread's connection is never closed under it, and what it brought is
// stored whole (the server sends it once).
void TestDataFile::swapWhileAPollStores()
{
    QFETCH(bool, restore);
    // Forty thousand queries make one poll answer large enough that storing it is still under way
    // when the swap begins; owners cycle over i % 50, e.g. B0 to B49.
    constexpr int Leads = 40000;
    QByteArray queries;
    for (int i = 0; i < Leads; ++i)
        queries += "<query><query_id>L" + QByteArray::number(i) + "</query_id><owner_id>B" + QByteArray::number(i % 50) +
                   "</owner_id><create_time>2024-03-01 10:00:00</create_time><live_time>30</live_time>"
                   "<part_info><name>Door</name><quantity>1</quantity></part_info></query>";
    FakeServer::Answer poll;
    poll.body = FakeServer::Response(0, "<query_list>" + queries + "</query_list>");
    m_server.Script("poll", poll);

    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Running(env);
    const QString path = theDatabase().DatabasePath();
    const QString archive = env.folder + "/before.kvz";
    if (restore) {
        // The backup holds "P-0" and the live file then "P-1", so the restored file is told apart
        // from the replaced one.
        theDatabase().SetPassportId("P-0");
        env.dialogs.QueueFileName(archive);
        QVERIFY(env.app().BackupData());
        theDatabase().SetPassportId("P-1");
    }
    thePoller().SetPollBody({});
    // Asks for a poll outside the loop; the check below finds it on the one-shot slot.
    thePoller().RequestBackground();
    // The status text shows the poll has reached storing, so the swap below starts while it
    // stores; the wait is bounded at 20 s.
    QTRY_VERIFY_WITH_TIMEOUT(env.frame.log.Calls().contains("SetStatusText|Processing queries ..."), 20000);
    QVERIFY(thePoller().IsThreadRunning(XPoller::OneShotSlot));
    QElapsedTimer storing;
    storing.start();
    if (restore) {
        env.dialogs.QueueFileName(archive);
        env.app().RestoreData();
    } else {
        env.dialogs.QueueAnswer(MsgBox::IdNo);  // no backup first
        env.app().CompactDatabase(false);
    }
    // The elapsed time is only reported, not checked.
    qInfo("the swap waited %lld ms for the poll", storing.elapsed());
    QVERIFY(env.app().RestartPending());
    QVERIFY(!thePoller().IsThreadRunning(XPoller::OneShotSlot));
    // Every lead the poll delivered was stored, none lost to a closed connection.
    QCOMPARE(thePoller().GetNewQueries(), Leads);
    const QString log = env.LogText();
    QVERIFY2(!log.contains("Polling Queries DB Error"), qPrintable(log.right(1000)));
    SqlConnection::Options o;
    o.create = false;
    // A read-only connection on the path checks the file now in place; quick_check must answer
    // "ok".
    o.readOnly = true;
    SqlConnection c(path, o);
    QCOMPARE(c.Scalar("PRAGMA quick_check").toString(), QString("ok"));
    if (restore) {
        // The restored file holds "P-0", the passport of the backup; a compacted one keeps all
        // leads.
        QCOMPARE(c.Scalar("SELECT [PASSPORT_ID] FROM [UserInfo]").toString(), QString("P-0"));
    } else {
        QCOMPARE(c.Scalar("SELECT COUNT(*) FROM [Queries] WHERE ID LIKE 'L%'").toInt(), Leads);
    }
}

void TestDataFile::cancelledStopResumesEveryWorker_data()
{
    QTest::addColumn<bool>("restore");
    QTest::addColumn<bool>("byF5");
    // Four rows: compaction or restore, each with the blocked poll started by F5 or by the loop.
    for (const bool restore : {false, true})
        for (const bool byF5 : {false, true})
            QTest::addRow("%s, %s storing", restore ? "restore" : "compaction", byF5 ? "a poll by F5" : "the loop's poll")
                << restore << byF5;
}

namespace {
// Cancels the wait for the workers as the member would, once it stands.
class CancelWorkersWait : public IWaitUi
{
public:
    // Constructor and destructor tie the installed wait UI to the object's scope.
    CancelWorkersWait() { SetWaitUi(this); }
    ~CancelWorkersWait() override { SetWaitUi(nullptr); }
    void Begin(const QString &operation, std::function<void()> cancel) override
    {
        // Only the named wait keeps its cancel; other waits push nullptr so each End still pops
        // the entry of its own Begin.
        m_cancels.push_back(operation == QLatin1String("Waiting for the synchronization to end...") ? cancel : nullptr);
        if (m_cancels.back())
            QTimer::singleShot(100, [this] {
                if (!m_cancels.empty() && m_cancels.back()) {
                    ++cancelled;
                    m_cancels.back()();
                }
            });
    }
    void End() override { m_cancels.pop_back(); }
    // Counts the cancels made, so the test can require exactly one.
    int cancelled = 0;

private:
    std::vector<std::function<void()>> m_cancels;
};
} // namespace

// The member cancels the wait for the workers while a poll stores (the
// loop's, or one F5 started): the file stays, the member reads why, and every
// worker that ran goes on: the poll loop polls again, the folder's monitor
// is resumed.
void TestDataFile::cancelledStopResumesEveryWorker()
{
    QFETCH(bool, restore);
    QFETCH(bool, byF5);
    // Outlive the poller's threads, which the environment ends.
    std::atomic<int> polls{0};
    // The loop's wait sleeps 20 ms and returns the negation of this flag; in the F5 rows it starts
    // false, and the test sets it true after the cancel.
    std::atomic<bool> loopPolls{!byF5};
    QSemaphore storing;
    QSemaphore stored;
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    // Declared after env, so it is destroyed before env ends the poller's threads, releasing any
    // poll still blocked on stored even when a check returns early.
    const struct Release
    {
        QSemaphore &gate;
        ~Release() { gate.release(1000); }
    } release{stored};
    thePoller().SetPollBody([&](XPoller &) {
        // Only the first poll signals that it stores and then blocks until the test releases it;
        // later polls just count.
        if (++polls == 1) {
            storing.release();
            stored.acquire();
        }
    });
    thePoller().SetLoopWait([&](int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return !loopPolls.load();
    });
    Running(env);
    const QString archive = env.folder + "/before.kvz";
    if (restore) {
        env.dialogs.QueueFileName(archive);
        QVERIFY(env.app().BackupData());
    }
    if (byF5)
        thePoller().RequestBackground();
    // Waits up to 10 s for the first poll to be blocked while storing.
    QVERIFY(storing.tryAcquire(1, 10000));
    {
        CancelWorkersWait ui;
        if (restore) {
            env.dialogs.QueueFileName(archive);
            env.app().RestoreData();
        } else {
            env.dialogs.QueueAnswer(MsgBox::IdNo);  // no backup first
            env.app().CompactDatabase(false);
        }
        // Exactly one wait was cancelled: the one for the synchronization to end.
        QCOMPARE(ui.cancelled, 1);
    }
    QVERIFY(!env.app().RestartPending());
    const QString box = QStringLiteral("MessageBox|The database was not %1: the synchronization did not stop.")
                            .arg(restore ? "restored" : "compacted");
    // On failure every logged dialog call is printed.
    QVERIFY2(!env.dialogs.log.Calls().filter(box).isEmpty(), qPrintable(env.dialogs.log.Calls().join("\n")));
    // The folder monitor is resumed after the cancelled stop.
    QVERIFY(env.import.log.Calls().contains("ResumeMonitor"));
    stored.release();
    loopPolls = true;
    // The first poll plus two more prove the loop polls again after its poll was released.
    QTRY_VERIFY_WITH_TIMEOUT(polls.load() >= 3, 10000);
    QVERIFY(thePoller().IsThreadRunning(XPoller::LoopSlot));
    QVERIFY(!thePoller().IsStopped());
    // The cancelled stop left the file in place with its passport.
    QCOMPARE(StoredPassport(theDatabase().DatabasePath()), QString("P-1"));
}

KORVANT_TEST_MAIN(TestDataFile)
#include "tst_datafile.moc"
