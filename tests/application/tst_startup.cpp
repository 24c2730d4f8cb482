// Start-up of the application object against fakes of the windows and the
// fake marketplace server; the single-instance guard between two processes;
// a crash in one run reported by the next.

#include "ClientEnv.h"
#include "FakeServer.h"
#include "SampleAnswers.h"

#include "app/ForegroundRun.h"
#include "app/ThreadWait.h"
#include "application/CrashHandler.h"
#include "application/CrashReport.h"
#include "db/QueryPurge.h"
#include "db/SqlDb.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <tuple>
#include <sys/mman.h>
#include <sys/stat.h>

namespace {

// Contexts of the level-5 start-up lines, in the order written.
QStringList StepLabels(const QString &log)
{
    // Collects the label of each line shaped "** <word> <word> <label> InitInstance " with a
    // trailing space, in log order. For example, "** a b theDatabase.OpenEx InitInstance " gives
    // "theDatabase.OpenEx"; lines of any other shape are skipped.
    QStringList labels;
    static const QRegularExpression line(QStringLiteral("^\\*\\* \\S+ \\S+ (.*) InitInstance $"));
    for (const QString &l : log.split(u'\n')) {
        const auto m = line.match(l);
        if (m.hasMatch())
            labels << m.captured(1);
    }
    return labels;
}

// Gives the label of the latest step line written so far, or an empty string before the first one.
// The probe factory uses it to see which step was logged when each call came.
QString LastLabel(ClientEnv &env)
{
    const QStringList labels = StepLabels(env.LogText());
    return labels.isEmpty() ? QString() : labels.last();
}

// Writes a minimal executable shell script at UpdaterPath so UpdateClient finds the file. init()
// has replaced the launcher, so the script is never run.
void MakeUpdater(ClientEnv &env)
{
    QDir().mkpath(env.app().GetModuleFolder());
    QFile f(CClientApp::UpdaterPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Copies the sample getMainInfo answer with another server version. If the sample does not hold
// exactly "<server_version>7.4</server_version>", the answer is left unchanged.
FakeServer::Answer MainInfo(const QByteArray &serverVersion)
{
    FakeServer::Answer a = SampleAnswers::Answer(QStringLiteral("getMainInfo.xml"));
    a.body.replace("<server_version>7.4</server_version>", "<server_version>" + serverVersion + "</server_version>");
    return a;
}

// Expired pending queries (the server's date is 2008-06-01) of both markets,
// and one of each still live.
void AddQueries(int expiredEach)
{
    SqlConnection &c = theDatabase().Connection();
    SqlTransaction tr(c);
    for (const char *table : {"Queries", "Queries_Cars"}) {
        for (int i = 0; i < expiredEach; ++i)
            c.Exec(QString("INSERT INTO %1 (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, POST_DATE, LIVE_TIME) "
                           "VALUES (?, 1, 0, ?, '2008-01-01 10:00:00', 5)").arg(table),
                   {QString("E%1").arg(i), i % 2});
        c.Exec(QString("INSERT INTO %1 (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, POST_DATE, LIVE_TIME) "
                       "VALUES ('live', 1, 0, 0, '2008-05-31 10:00:00', 30)").arg(table));
    }
    tr.Commit();
}

// Opens a connection of its own to the database file, so counts can be taken while the
// application's connection or the purge is in use.
int Rows(const char *table)
{
    SqlConnection c(theDatabase().DatabasePath());
    return c.Scalar(QString("SELECT COUNT(*) FROM %1").arg(table)).toInt();
}

// Runs of the purge started from here batch and pause so; back after.
struct PurgeOptions
{
    explicit PurgeOptions(QueryPurge::Options options) { QueryPurge::SetDefaultOptions(options); }
    ~PurgeOptions() { QueryPurge::SetDefaultOptions({}); }
};

} // namespace

// Each test starts the application object with fakes of the windows, the dialogs and the importer,
// all against m_server. Some tests also start this same program as a child process to see what one
// run leaves for the next.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void stepsLoggedBeforeEachStep();
    void defaultLevelWritesNoSteps();
    void schemaConversion_data();
    void schemaConversion();
    void updateLaterRunsOffline();
    void updateNowStartsUpdater();
    void missingUpdaterNamesTheFile();
    void exceptionWhileFrameLoads();
    void noFrameEndsCleanly();
    void afterTheFrame();
    void idleUpdatesCounters();
    void loopGuard();
    void secondProcessAsksFirstToShow();
    void crashReportedByNextStart();
    void stackOverflowOnWorkerLeavesDumpAndReport();
    void startupFailureRecordedAndReported();
    void openCrashFolderPutRightAndLogged();
    void pendingReportNotReplacedBySignal();
    void stalledLogoutEndsExitInTime();
    void logoutTakesWhatIsLeftOfTheExitsBound_data();
    void logoutTakesWhatIsLeftOfTheExitsBound();
    void exitDuringAStartUpRequestEndsStartUp_data();
    void exitDuringAStartUpRequestEndsStartUp();
    void endAskedAtTheUpdatePromptEndsStartUp_data();
    void endAskedAtTheUpdatePromptEndsStartUp();
    void signalDuringTheFilesWorkEndsStartUp_data();
    void signalDuringTheFilesWorkEndsStartUp();
    void purgeRunsAsideOnceTheWindowShows();
    void endStopsThePurgeKeepingWhatWent_data();
    void endStopsThePurgeKeepingWhatWent();
    void clearPaymentSealedAtStart();
    void unfinishedWithdrawalsToldAtStart();
    void runScratchFilesGoAtStartAndExit();
    void mainInfoBoxSaysWhatHappened();

private:
    void Prepare(ClientEnv &env, bool autoLogin);
    // Each program and argument list the application asked to launch, in order; the launcher set
    // in init() records them and reports success without starting anything.
    FakeServer m_server;
    QList<QPair<QString, QStringList>> m_launched;
};

// Answers poll and newCrashReport with a bare code-0 response, so start-ups that poll or send a
// pending report succeed without the sample set's bodies.
void TestStartup::init()
{
    m_server.Start();
    m_server.ClearRequests();
    SampleAnswers::ScriptAll(m_server);
    m_server.Script("poll", {FakeServer::Response(0)});
    m_server.Script("newCrashReport", {FakeServer::Response(0)});
    m_launched.clear();
    CClientApp::SetProcessLauncher([this](const QString &program, const QStringList &args) {
        m_launched.append({program, args});
        return true;
    });
}

// Removes the recording launcher and undoes the end and the cancelled waits that tests asking for
// the program's end leave behind. Without this, every later start-up would stop early.
void TestStartup::cleanup()
{
    CClientApp::SetProcessLauncher({});
    ClearForegroundWaitsCancelled();
    ForegroundRun::ResetEnd();
}

// Stores "secret" as the saved password, which stepsLoggedBeforeEachStep looks for in the log, and
// turns polling and the purge off. Tests that need those two turn them on after Prepare. The
// database is closed again so that InitInstance opens it itself.
void TestStartup::Prepare(ClientEnv &env, bool autoLogin)
{
    env.StoreSettings([&](XSettings &s) {
        s.SetInt(Setting::AutoLogin, autoLogin ? 1 : 0);
        s.SetString(Setting::Password, "secret");
        s.SetInt(Setting::AutoPool, 0);
        s.SetInt(Setting::PurgeExpired, 0);
    });
    // A member who has logged in before: the database knows the passport id.
    QVERIFY(theDatabase().init());
    theDatabase().SetPassportId("P-1");
    theDatabase().CloseAll();
}

// Level 5 writes a line before each start-up step, and PurgeExpired is turned on so that the
// purge's two steps appear in the list.
void TestStartup::stepsLoggedBeforeEachStep()
{
    ClientEnv env({.commandLine = "-level 5 -url " + m_server.Url()});
    Prepare(env, true);
    env.StoreSettings([](XSettings &s) { s.SetInt(Setting::PurgeExpired, 1); });
    QVERIFY(env.app().InitInstance());
    const QStringList labels = StepLabels(env.LogText());
    const QStringList expected = {"SplashScreen",
                                  "SetRegistryKey",
                                  "theDatabase.init",
                                  "theSettings.init",
                                  "theMeta.init",
                                  "theMetaCars.init",
                                  "theMarketPlaces.init",
                                  "theImpSheduler.init",
                                  "theDatabase.OpenEx",
                                  "XITrackInvImport",
                                  "KVInvImport",
                                  "CapInvImport",
                                  "new CMainFrame",
                                  "LoadFrame(IDR_MAINFRAME)",
                                  "theFrame->ShowWindow",
                                  "theFrame->StartVerSheduler",
                                  "theFrame->StartDataSyncSheduler",
                                  "theFrame->StartCompactDBSheduler",
                                  "PurgeQueries()",
                                  "thePurge.Start",
                                  "autologin",
                                  "theImpSheduler.InventoryImportStart",
                                  "thePoller.RequestBackground",
                                  "theFrame->RebuildNavigator"};
    QCOMPARE(labels, expected);
    const QString log = env.LogText();
    QVERIFY(log.contains("  Open database: [OK] \n"));
    QVERIFY(!log.contains("secret"));  // the password is never logged
    // The purge runs aside after start-up, so its result line may come later and is waited for.
    QTRY_VERIFY(env.LogText().contains("  Purge Queries: [OK] 0 expired queries deleted (0 part, 0 car) \n"));
    // The step line "theDatabase.OpenEx" comes before that step's own result line, which shows the
    // label is written before the step runs.
    QVERIFY(log.indexOf("theDatabase.OpenEx InitInstance") < log.indexOf("Open database: [OK]"));
    env.app().ExitInstance();
}

void TestStartup::defaultLevelWritesNoSteps()
{
    {
        // At the default level neither step lines nor the database's result line are written.
        ClientEnv env({.commandLine = "-url " + m_server.Url()});
        Prepare(env, true);
        QVERIFY(env.app().InitInstance());
        QVERIFY(StepLabels(env.LogText()).isEmpty());
        QVERIFY(!env.LogText().contains("Open database"));
        env.app().ExitInstance();
    }
    // Each service is called after its step's line is written.
    QStringList atCall;

    ClientEnv traced({.commandLine = "-level 5 -url " + m_server.Url()});
    Prepare(traced, true);
    // Each factory call records the latest step label at that moment. ShowSplash is expected to
    // find none yet; each later call finds its own step's label.
    class Probe : public FakeFrameFactory
    {
    public:
        Probe(ClientEnv &e, QStringList &out) : FakeFrameFactory(&e.frame), env(e), seen(out) {}
        void ShowSplash() override { seen << "ShowSplash:" + LastLabel(env); }
        IMainFrame *CreateMainFrame() override
        {
            seen << "CreateMainFrame:" + LastLabel(env);
            return &env.frame;
        }
        bool LoadFrame() override
        {
            seen << "LoadFrame:" + LastLabel(env);
            return true;
        }
        void ShowFrame() override { seen << "ShowFrame:" + LastLabel(env); }
        ClientEnv &env;
        QStringList &seen;
    } probe(traced, atCall);
    traced.app().SetFrameFactory(&probe);
    QVERIFY(traced.app().InitInstance());
    QCOMPARE(atCall, QStringList({"ShowSplash:", "CreateMainFrame:new CMainFrame",
                                  "LoadFrame:LoadFrame(IDR_MAINFRAME)", "ShowFrame:theFrame->ShowWindow"}));
    traced.app().ExitInstance();
}

// Any stored version other than "98", whether lower or higher, leads to a conversion; the test
// then expects the version to read "98" after start-up.
void TestStartup::schemaConversion_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("converted");
    QTest::newRow("older") << "97" << true;
    QTest::newRow("newer") << "99" << true;
    QTest::newRow("equal") << "98" << false;
}

// The first environment only writes DB_VER into the database and ends. The second reuses its
// folder, so start-up meets the changed version, and the passport id must survive the conversion.
void TestStartup::schemaConversion()
{
    QFETCH(QString, version);
    QFETCH(bool, converted);
    QString folder;
    {
        ClientEnv env({.commandLine = "-level 5 -url " + m_server.Url()});
        Prepare(env, true);
        folder = env.folder;
        SqlConnection c(theDatabase().DatabasePath());
        c.Exec("UPDATE [UserInfo] SET [DB_VER] = ?", {version});
    }
    ClientEnv again({.commandLine = "-level 5 -url " + m_server.Url(), .folder = folder});
    QVERIFY(again.app().InitInstance());
    const QStringList labels = StepLabels(again.LogText());
    QCOMPARE(labels.contains("theDatabase.ConvertDatabase"), converted);
    if (converted)
        QVERIFY(labels.indexOf("theDatabase.ConvertDatabase") < labels.indexOf("theDatabase.OpenEx"));
    QCOMPARE(theDatabase().GetDbVersion(), QString("98"));
    QCOMPARE(theDatabase().GetPassportId(), QString("P-1"));
    again.app().ExitInstance();
}

// Server version 8.0 makes the sample client obsolete. Choosing "Update Later" lets start-up
// finish offline, with no login, no import, no poller thread and no launch. Each later DoLogin
// then stops at the same prompt.
void TestStartup::updateLaterRunsOffline()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Prepare(env, true);
    env.StoreSettings([](XSettings &s) { s.SetInt(Setting::AutoPool, 1); });
    m_server.Script("getMainInfo", MainInfo("8.0"));
    env.dialogs.QueueAnswer(2);  // "Update Later"
    QVERIFY(env.app().InitInstance());
    QVERIFY(env.app().UpdateLater());
    const QStringList links = env.dialogs.log.Calls().filter("LinkMessageDlg|");
    QCOMPARE(links.size(), 1);
    QVERIFY(links[0].contains("The Current version of \"Korvant\" is obsolete and you have to update it."));
    QVERIFY(links[0].contains("|Update Now|Update Later"));
    QVERIFY(m_server.RequestsFor("login").isEmpty());
    QCOMPARE(env.import.log.Count("InventoryImportStart"), 0);
    QVERIFY(!thePoller().IsThreadRunning(XPoller::LoopSlot));
    QVERIFY(!thePoller().IsThreadRunning(XPoller::OneShotSlot));
    QCOMPARE(env.polls.load(), 0);
    QVERIFY(!env.app().GetSession().IsLoggedIn());
    QVERIFY(m_launched.isEmpty());
    // Every later login stops at the version check.
    env.dialogs.QueueAnswer(2);
    QVERIFY(!env.app().DoLogin());
    QVERIFY(m_server.RequestsFor("login").isEmpty());
    env.app().ExitInstance();
}

// "Update Now" launches the updater once through the recording launcher and makes InitInstance
// return false before any login or import. Destroying the splash is the factory's last call.
void TestStartup::updateNowStartsUpdater()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Prepare(env, true);
    MakeUpdater(env);
    m_server.Script("getMainInfo", MainInfo("8.0"));
    env.dialogs.QueueAnswer(1);  // "Update Now"
    QVERIFY(!env.app().InitInstance());
    QCOMPARE(m_launched.size(), 1);
    QCOMPARE(m_launched[0].first, CClientApp::UpdaterPath());
    QVERIFY(m_server.RequestsFor("login").isEmpty());
    QCOMPARE(env.import.log.Count("InventoryImportStart"), 0);
    QCOMPARE(env.factory.log.Calls().last(), QString("DestroySplash"));
    env.app().ExitInstance();
}

// No updater file exists in this fresh environment, so UpdateClient launches nothing and shows one
// box that names the path it looked for.
void TestStartup::missingUpdaterNamesTheFile()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    env.app().UpdateClient();
    QVERIFY(m_launched.isEmpty());
    const QStringList boxes = env.dialogs.log.Calls().filter("MessageBox|");
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].startsWith(QString("MessageBox|Can not find the file \"%1\"").arg(CClientApp::UpdaterPath())));
}

// The fake factory throws while the frame loads. The failure is logged twice and shown in one
// error box, and the splash is still destroyed. Start-up sends no login, and ExitInstance returns
// 0 and leaves the application not started.
void TestStartup::exceptionWhileFrameLoads()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Prepare(env, true);
    env.factory.throwOnLoad = true;
    QVERIFY(!env.app().InitInstance());
    QCOMPARE(env.dialogs.log.Calls().filter("MessageBox|").size(), 1);
    QCOMPARE(env.dialogs.log.Calls().filter("MessageBox|").first(),
             QString("MessageBox|the frame's window could not be built|Error|%1").arg(MsgBox::IconError));
    const QString log = env.LogText();
    QVERIFY(log.contains(" CException the frame's window could not be built \n"));
    QVERIFY(log.contains(" Error the frame's window could not be built \n"));
    QVERIFY(env.factory.log.Calls().contains("DestroySplash"));
    QVERIFY(m_server.RequestsFor("login").isEmpty());
    QCOMPARE(env.app().ExitInstance(), 0);
    QVERIFY(!env.app().IsStarted());
}

void TestStartup::noFrameEndsCleanly()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Prepare(env, true);
    // meta.xml is deleted first, so finding it afterwards shows start-up wrote it again before it
    // stopped for lack of a window.
    QFile::remove(env.app().GetDataFolder() + "meta.xml");
    env.factory.noFrame = true;
    QVERIFY(!env.app().InitInstance());
    QCOMPARE(env.app().StartupStopReason(), QString("no main window: no frame in this test"));
    QVERIFY(env.LogText().contains(" InitInstance Start-up ends: no main window: no frame in this test \n"));
    // What start-up does for real before the window: database, metadata, marketplaces.
    QVERIFY(QFile::exists(env.app().GetDataFolder() + "kvc.mdb"));
    QVERIFY(QFile::exists(env.app().GetDataFolder() + "meta.xml"));
    QVERIFY(QFile::exists(env.app().GetDataFolder() + "meta_car.xml"));
    QVERIFY(env.dialogs.log.Calls().filter("MessageBox|").isEmpty());
    env.app().ExitInstance();
    // Even though start-up stopped before the window, ExitInstance still sends one logout.
    QCOMPARE(m_server.RequestsFor("logout").size(), 1);
}

// A report saved beforehand must be sent once through newCrashReport and its file removed. Then
// the automatic login, the three imports, one poll and the schedulers with the intervals given
// here are checked.
void TestStartup::afterTheFrame()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Prepare(env, true);
    // A report left by an earlier run.
    {
        CrashReport r;
        r.Fill(true);
        r.SetErrorMessage("left over");
        QVERIFY(r.Save());
    }
    QVERIFY(env.app().InitInstance());
    QVERIFY(env.app().GetSession().IsLoggedIn());
    QCOMPARE(env.app().GetSession().SessionId(), QString("S-1001"));
    const auto logins = m_server.RequestsFor("login");
    QCOMPARE(logins.size(), 1);
    QVERIFY(logins[0].body.contains("P-1"));
    QCOMPARE(m_server.RequestsFor("newCrashReport").size(), 1);
    QVERIFY(!QFile::exists(CrashReport::GetErrorReportPath()));
    QCOMPARE(env.import.log.Calls(), QStringList({"SchedulerInit", "CreateImporters", "InventoryImportStart|1"}));
    QTRY_COMPARE(env.polls.load(), 1);
    QVERIFY(env.frame.log.Calls().contains("StartVerSheduler|7200000"));
    QVERIFY(env.frame.log.Calls().contains("StartDataSyncSheduler|60000"));
    QVERIFY(env.frame.log.Calls().contains("StartCompactDBSheduler|7200000"));
    QVERIFY(env.frame.log.Calls().contains("RebuildNavigator"));
    QVERIFY(env.app().GetWindowTitle().endsWith("[P-1]"));
    QVERIFY(env.app().MainWindowFlag());
    env.app().ExitInstance();
    QVERIFY(!env.app().MainWindowFlag());
    QVERIFY(!env.app().GetSession().IsLoggedIn());
    QCOMPARE(m_server.RequestsFor("logout").size(), 1);
}

// OnIdle(0) leaves the dirty counters alone, while OnIdle(1) updates them. marketMode chooses
// which counters: 0 gives UpdatePartsCounters and 1 gives UpdateCarsCounters, which is why the log
// holds those two calls in that order.
void TestStartup::idleUpdatesCounters()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    env.app().SetMainFrame(&env.frame);
    env.app().SetMainWindowFlag(true);
    env.frame.countersDirty = true;
    env.app().OnIdle(0);
    QVERIFY(env.frame.countersDirty);
    env.app().OnIdle(1);
    QVERIFY(!env.frame.countersDirty);
    env.frame.marketMode = 1;
    env.frame.countersDirty = true;
    env.app().OnIdle(2);
    QCOMPARE(env.frame.log.Calls(), QStringList({"UpdatePartsCounters", "UpdateCarsCounters"}));
}

// Run returns the function's own result. A std::exception gives 0 and one error box with its
// what() text. Any other thrown value also gives 0 but no box, and is logged as an unknown error.
// The crash log shows the first two recorded, then recording disabled and the unhandled path taken
// for the last.
void TestStartup::loopGuard()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    QCOMPARE(env.app().Run([] { return 7; }), 7);
    QCOMPARE(env.app().Run([]() -> int { throw std::runtime_error("list broke"); }), 0);
    QCOMPARE(env.dialogs.log.Calls(), QStringList({QString("MessageBox|list broke|Error|%1").arg(MsgBox::IconError)}));
    QCOMPARE(env.app().Run([]() -> int { throw 42; }), 0);
    // Each failure is recorded before it is shown, so the box or the prompt reports it.
    QCOMPARE(env.crash.log.Calls(), QStringList({"RecordException|e06d7363", "RecordException|e06d7363",
                                                 "DisableExceptionRecording", "OnUnhandledError"}));
    const QString log = env.LogText();
    QVERIFY(log.contains(" CException list broke \n"));
    QVERIFY(log.contains(" unknown error Unknown Error \n"));
}

void TestStartup::secondProcessAsksFirstToShow()
{
    // The instance name includes this process's id so that runs of the test at the same time do
    // not meet each other's guard.
    const QString name = QStringLiteral("korvant-two-%1").arg(QCoreApplication::applicationPid());
    ClientEnv first({.noDbPath = true, .instanceName = name});
    first.StoreSettings([&](XSettings &s) {
        s.SetString(Setting::ServerURL, m_server.Url());
        s.SetInt(Setting::AutoLogin, 0);
        s.SetInt(Setting::AutoPool, 0);
    });
    QVERIFY(!first.app().OverrideFlag());
    first.dialogs.defaultAnswer = 0;  // the login dialog is cancelled
    QVERIFY(first.app().InitInstance());

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KORVANT_TEST_CHILD", "second-instance");
    env.insert("KORVANT_TEST_INSTANCE", name);
    env.insert("KORVANT_TEST_FOLDER", TestEnv::NewFolder("second"));
    second.setProcessEnvironment(env);
    second.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(second.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 20000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    // The child returns 3 only when its start-up was refused with "another instance is running".
    // The first instance must then have been asked to activate exactly once.
    QCOMPARE(second.exitCode(), 3);
    QTRY_COMPARE(first.factory.activated.load(), 1);
    first.app().ExitInstance();
}

// The child writes into an inaccessible page and dies. Before the next start, the saved report
// must hold the code and the passport "P-9" the child set. That start sends it once and removes
// the file.
void TestStartup::crashReportedByNextStart()
{
    const QString folder = TestEnv::NewFolder("crashed");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KORVANT_TEST_CHILD", "segfault");
    env.insert("KORVANT_TEST_FOLDER", folder);
    env.insert("KORVANT_TEST_URL", m_server.Url());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    ClientEnv next({.commandLine = "-url " + m_server.Url(), .folder = folder});
    const QString report = CrashReport::GetErrorReportPath();
    {
        CrashReport pending;
        QVERIFY(pending.LoadSaved());
        QCOMPARE(pending.Code(), QString("C0000005"));
        QCOMPARE(pending.PassportId(), QString("P-9"));
    }
    Prepare(next, true);
    QVERIFY(next.app().InitInstance());
    const auto sent = m_server.RequestsFor("newCrashReport");
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent[0].body.contains("<code>C0000005</code>"));
    QVERIFY(!QFile::exists(report));
    next.app().ExitInstance();
}

namespace {
// Starts this same program in the given child mode, with folder and server URL passed in the
// environment. The caller owns the returned QProcess.
QProcess *StartChild(const QString &mode, const QString &folder, const QString &url)
{
    auto *child = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KORVANT_TEST_CHILD", mode);
    env.insert("KORVANT_TEST_FOLDER", folder);
    env.insert("KORVANT_TEST_URL", url);
    child->setProcessEnvironment(env);
    child->start(QCoreApplication::applicationFilePath(), {});
    return child;
}
} // namespace

void TestStartup::stackOverflowOnWorkerLeavesDumpAndReport()
{
    const QString folder = TestEnv::NewFolder("overflow");
    std::unique_ptr<QProcess> child(StartChild("worker-overflow", folder, m_server.Url()));
    QVERIFY(child->waitForStarted(20000));
    // Read before the process ends, because QProcess gives 0 once no process is running.
    const qint64 pid = child->processId();
    QVERIFY(child->waitForFinished(20000));
    QCOMPARE(child->exitStatus(), QProcess::CrashExit);

    ClientEnv next({.commandLine = "-url " + m_server.Url(), .folder = folder});
    CrashReport pending;
    QVERIFY(pending.LoadSaved());
    QCOMPARE(pending.Code(), QString("C00000FD"));
    QVERIFY(pending.ErrorMessage().contains("Stack Overflow"));
    QStringList dumps;
    const QString dumpFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/Korvant/crash";
    // Keeps only the dumps that name this child's process id, since the cache folder may hold
    // dumps of other runs.
    for (QDirIterator it(dumpFolder, {"*.dmp"}); it.hasNext();) {
        const QString path = it.next();
        QFile dump(path);
        if (dump.open(QIODevice::ReadOnly) && dump.readAll().contains(QByteArray("process: ") + QByteArray::number(pid) + '\n'))
            dumps << path;
    }
    QCOMPARE(dumps.size(), 1);
    // The dump is the worker's, not the main thread's.
    QVERIFY(!dumps.first().endsWith(QStringLiteral("-%1-%1.dmp").arg(pid)));
    // Removed so that later runs do not find this child's dump.
    QFile::remove(dumps.first());
}

// newCrashReport is made to fail, so the report stays saved where the test can read it. The
// unknown throw at the splash goes to the crash handler, which asks about a report once; the
// answer IdNo declines the dump.
void TestStartup::startupFailureRecordedAndReported()
{
    m_server.Script("newCrashReport", {FakeServer::Response(7, {}, "down"), 200, 0, false, false, "text/xml"});
    ClientEnv env({.commandLine = "-url " + m_server.Url(), .crashHandler = true});
    env.factory.throwUnknownOnSplash = true;
    env.dialogs.QueueAnswer(MsgBox::IdNo);  // no dump
    QVERIFY(!env.app().InitInstance());
    QVERIFY(env.LogText().contains(" unknown error Exception: Microsoft C++ Exception \n at address:  0"));
    const QStringList boxes = env.dialogs.log.Calls().filter(QRegularExpression("^MessageBox"));
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].startsWith("MessageBox|Microsoft C++ Exception\n"));
    QVERIFY(boxes[0].contains("Would you like to generate an exception report?"));
    CrashReport saved;
    QVERIFY(saved.LoadSaved());
    QCOMPARE(saved.Code(), QString("E06D7363"));
    QVERIFY(saved.ErrorMessage().startsWith("unexpected error Microsoft C++ Exception"));
    // Puts back the successful answer for newCrashReport.
    m_server.Script("newCrashReport", {FakeServer::Response(0), 200, 0, false, false, "text/xml"});
}

// A crash folder of the member's own left open to others (an older version):
// the start makes it private again and the log says what it found.
void TestStartup::openCrashFolderPutRightAndLogged()
{
    QString folder;
    QByteArray path;
    {
        // A first environment with the crash handler creates the dump folder and gives its path;
        // the folder is then opened to others with chmod before the second start.
        ClientEnv first({.commandLine = "-url " + m_server.Url(), .crashHandler = true});
        folder = CrashHandler::DumpFolder();
        QVERIFY(!folder.isEmpty());
        path = QFile::encodeName(folder);
    }
    QCOMPARE(chmod(path.constData(), 0755), 0);
    ClientEnv env({.commandLine = "-url " + m_server.Url(), .crashHandler = true});
    Prepare(env, true);
    QVERIFY(env.app().InitInstance());
    QVERIFY2(env.LogText().contains("the crash dump folder " + folder + " was open to others (0755): it was made "
                                    "private (0700)"),
             qPrintable(env.LogText().left(2000)));
    struct stat st = {};
    QCOMPARE(stat(path.constData(), &st), 0);
    // Only the permission bits are compared; start-up must have left the folder private.
    QCOMPARE(st.st_mode & 0777, mode_t(0700));
    env.app().ExitInstance();
}

// A report is already saved when the child crashes. The crash must not replace it: the earlier
// message stays, its code is now expected to end in 'U', and no ".tmp" file is left behind.
void TestStartup::pendingReportNotReplacedBySignal()
{
    const QString folder = TestEnv::NewFolder("pending");
    {
        ClientEnv first({.commandLine = "-url " + m_server.Url(), .folder = folder});
        CrashReport r;
        r.Fill(true);
        r.SetErrorMessage("the first failure");
        QVERIFY(r.Save());
    }
    std::unique_ptr<QProcess> child(StartChild("segfault", folder, m_server.Url()));
    QVERIFY(child->waitForFinished(20000));
    QCOMPARE(child->exitStatus(), QProcess::CrashExit);
    ClientEnv next({.commandLine = "-url " + m_server.Url(), .folder = folder});
    CrashReport pending;
    QVERIFY(pending.LoadSaved());
    QCOMPARE(pending.ErrorMessage(), QString("the first failure"));
    QVERIFY(pending.Code().endsWith(u'U'));
    QVERIFY(!QFile::exists(CrashReport::GetErrorReportPath() + ".tmp"));
}

// The server holds the logout sent at exit: the program ends in about 3 s
// all the same.
void TestStartup::stalledLogoutEndsExitInTime()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Prepare(env, true);
    env.factory.noFrame = true;
    QVERIFY(!env.app().InitInstance());
    // The logout answer is held for 7000 ms, and ExitInstance must still return within 5500 ms
    // after sending it once.
    m_server.Script("logout", {FakeServer::Response(0), 200, 7000, false, false, "text/xml"});
    QElapsedTimer timer;
    timer.start();
    env.app().ExitInstance();
    const qint64 ms = timer.elapsed();
    QCOMPARE(m_server.RequestsFor("logout").size(), 1);
    QVERIFY2(ms < 5500, qPrintable(QString::number(ms)));
}

// The steps before the logout (the workers' ends) spent most of the exit's
// bound: the logout gets only what is left, or is not sent at all.
void TestStartup::logoutTakesWhatIsLeftOfTheExitsBound_data()
{
    // leftMs is what NoteExitAsked leaves of the exit's bound. With 800 ms left the logout is sent
    // once; with 50 ms it is not sent and the log says so.
    QTest::addColumn<int>("leftMs");
    QTest::addColumn<int>("logouts");
    QTest::newRow("some left") << 800 << 1;
    QTest::newRow("nothing left") << 50 << 0;
}

void TestStartup::logoutTakesWhatIsLeftOfTheExitsBound()
{
    QFETCH(int, leftMs);
    QFETCH(int, logouts);
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Prepare(env, true);
    env.factory.noFrame = true;
    QVERIFY(!env.app().InitInstance());
    // The server sends the headers of the logout answer and then nothing, so only the bound can
    // end the wait.
    m_server.Script("logout", FakeServer::FaultAnswer(FakeServer::Fault::SilentAfterHeaders));
    NoteExitAsked(leftMs);
    QElapsedTimer timer;
    timer.start();
    env.app().ExitInstance();
    const qint64 ms = timer.elapsed();
    // The whole exit must fit within what was left, plus 600 ms.
    QVERIFY2(ms < leftMs + 600, qPrintable(QString::number(ms)));
    QCOMPARE(m_server.RequestsFor("logout").size(), logouts);
    if (logouts == 0)
        QVERIFY(env.LogText().contains("no time left for the logout"));
}

void TestStartup::exitDuringAStartUpRequestEndsStartUp_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("the purge's date") << "getMainInfo";
    QTest::newRow("the login") << "login";
}

// The window answers during the start-up's requests: Exit chosen while the
// server keeps one waiting cancels it, sends no second attempt and ends
// start-up there, with nothing to tell and nothing more asked of the server.
void TestStartup::exitDuringAStartUpRequestEndsStartUp()
{
    QFETCH(QString, operation);
    ClientEnv env({.commandLine = "-level 5 -url " + m_server.Url()});
    Prepare(env, true);
    env.StoreSettings([](XSettings &s) { s.SetInt(Setting::PurgeExpired, 1); });
    m_server.Script(operation, FakeServer::FaultAnswer(FakeServer::Fault::SilentAfterHeaders));
    // File > Exit's step that cancels, once the request is on the wire (a
    // fixed delay could fall before it on a loaded machine).
    QTimer exit;
    // Checks every 20 ms and calls thePoller().Exit() once the request is recorded, then stops, so
    // Exit is chosen exactly once and always while the server holds that request.
    exit.setInterval(20);
    QObject::connect(&exit, &QTimer::timeout, [&] {
        if (m_server.RequestsFor(operation).isEmpty())
            return;
        exit.stop();
        thePoller().Exit();
    });
    exit.start();
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!env.app().InitInstance());
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(env.app().StartupStopReason(), QString("Exit was chosen during start-up"));
    // One request and no retry. In the getMainInfo row the login is never reached and the purge
    // never starts.
    QCOMPARE(m_server.RequestsFor(operation).size(), 1);
    for (const char *op : {"getProfile", "getMarketPlaces", "poll"})
        QVERIFY2(m_server.RequestsFor(op).isEmpty(), op);
    if (operation == "getMainInfo") {
        QVERIFY(m_server.RequestsFor("login").isEmpty());
        QVERIFY(!StepLabels(env.LogText()).contains("thePurge.Start"));
    }
    QVERIFY2(env.dialogs.log.Calls().isEmpty(), qPrintable(env.dialogs.log.Calls().join('\n')));
    QCOMPARE(env.import.log.Count("InventoryImportStart"), 0);
    env.app().ExitInstance();
}

void TestStartup::signalDuringTheFilesWorkEndsStartUp_data()
{
    // Each value is the name of the wait in which a signal is simulated. In the first row the
    // dropped index makes start-up rebuild it under that wait, before the window.
    QTest::addColumn<QString>("operation");
    QTest::newRow("an index the file lacks") << "Building the database's indexes...";
    QTest::newRow("the purge's date") << "getMainInfo";
}

// A signal while start-up's work runs under its wait ends start-up there,
// before the login: the database's own work before the window too (the
// splash up), the purge's date once the window shows.
void TestStartup::signalDuringTheFilesWorkEndsStartUp()
{
    QFETCH(QString, operation);
    ClientEnv env({.commandLine = "-level 5 -url " + m_server.Url()});
    Prepare(env, true);
    env.StoreSettings([](XSettings &s) { s.SetInt(Setting::PurgeExpired, 1); });
    QVERIFY(theDatabase().init());
    if (operation.startsWith("Building"))
        theDatabase().Execute("DROP INDEX index_Queries_LIVE_TIME");
    theDatabase().CloseAll();
    // Serves as the wait UI while it exists. When the wait named in the row begins, it notes a
    // signal and runs the wait's cancel, if one is given. Its destructor removes it so that later
    // waits find no wait UI.
    struct Signalled : IWaitUi
    {
        explicit Signalled(QString operation) : operation(std::move(operation)) { SetWaitUi(this); }
        ~Signalled() override { SetWaitUi(nullptr); }
        void Begin(const QString &begun, std::function<void()> cancel) override
        {
            if (begun != operation)
                return;
            ForegroundRun::NoteSignal();
            if (cancel)
                cancel();
        }
        void End() override {}
        QString operation;
    } signalled(operation);
    QVERIFY(!env.app().InitInstance());
    QCOMPARE(env.app().StartupStopReason(), QString("the program's end was asked during start-up"));
    const QStringList labels = StepLabels(env.LogText());
    // The frame is built only in the getMainInfo row, because the index is rebuilt before the
    // window.
    QCOMPARE(labels.contains("new CMainFrame"), operation == "getMainInfo");
    QVERIFY(m_server.RequestsFor("login").isEmpty());
    // No purge began.
    QVERIFY(!labels.contains("thePurge.Start"));
    QVERIFY(!env.LogText().contains("Purge Queries"));
    env.app().ExitInstance();
}

void TestStartup::endAskedAtTheUpdatePromptEndsStartUp_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("reason");
    const QString endAsked = "the program's end was asked during start-up";
    QTest::newRow("SIGTERM") << "SIGTERM" << endAsked;
    QTest::newRow("a signal, its handler only") << "handler" << endAsked;
    QTest::newRow("Exit") << "Exit" << "Exit was chosen during start-up";
}

// The end asked while the update prompt stands (by any road) closes it as
// "No" and ends start-up there: no keyring, no login, no box, nothing more
// asked of the server.
void TestStartup::endAskedAtTheUpdatePromptEndsStartUp()
{
    // Each road asks for the end while the update prompt stands: "SIGTERM" repeats the signal's
    // shutdown steps, "handler" only notes a signal, and "Exit" exits the poller.
    QFETCH(QString, road);
    QFETCH(QString, reason);
    ClientEnv env({.commandLine = "-level 5 -url " + m_server.Url()});
    Prepare(env, true);
    FakeServer::Answer info = SampleAnswers::Answer(QStringLiteral("getMainInfo.xml"));
    // A higher client version in the answer makes start-up show the new-version prompt. onBox
    // reacts only to that box.
    info.body.replace("<client_version>3.1.52</client_version>", "<client_version>9.9.99</client_version>");
    m_server.Script("getMainInfo", info);
    env.dialogs.onBox = [&](const QString &text) {
        if (!text.startsWith("New version of Korvant"))
            return;
        if (road == "SIGTERM") {
            // What the signal's shutdown does before it closes the box.
            NoteExitAsked();
            ForegroundRun::NoteEndAsked();
            ForegroundRun::CancelAll();
            CancelForegroundWaits();
        } else if (road == "handler") {
            ForegroundRun::NoteSignal();
        } else {
            thePoller().Exit();
        }
    };
    env.dialogs.QueueAnswer(2);  // closed as "No"
    QVERIFY(!env.app().InitInstance());
    QCOMPARE(env.app().StartupStopReason(), reason);
    QCOMPARE(env.dialogs.log.Calls().filter("LinkMessageDlg|").size(), 1);
    // The prompt is the only dialog call, and no request after getMainInfo reaches the server.
    QCOMPARE(env.dialogs.log.Calls().size(), 1);
    QCOMPARE(m_server.RequestsFor("getMainInfo").size(), 1);
    for (const char *op : {"login", "getProfile", "getMarketPlaces", "poll"})
        QVERIFY2(m_server.RequestsFor(op).isEmpty(), op);
    QVERIFY(!StepLabels(env.LogText()).contains("autologin"));
    env.app().ExitInstance();
}

// Many expired queries hold neither the splash nor the window: the purge
// begins once the window shows, deletes aside in short transactions, and
// the lists and counters catch up as after a poll.
void TestStartup::purgeRunsAsideOnceTheWindowShows()
{
    // Batches of 100 rows with no pause between them. Counting the rows when the frame shows
    // (3002) proves nothing was deleted before the window. The 3000 expired rows then go, leaving
    // the one live row in each table.
    const PurgeOptions small({.batchRows = 100, .batchMs = 60000, .pauseMs = 0});
    ClientEnv env({.commandLine = "-level 5 -url " + m_server.Url()});
    Prepare(env, true);
    env.StoreSettings([](XSettings &s) { s.SetInt(Setting::PurgeExpired, 1); });
    QVERIFY(theDatabase().init());
    AddQueries(1500);
    theDatabase().CloseAll();
    struct Shown : FakeFrameFactory
    {
        using FakeFrameFactory::FakeFrameFactory;
        void ShowFrame() override { rows = Rows("Queries") + Rows("Queries_Cars"); }
        int rows = -1;
    } shown(&env.frame);
    env.app().SetFrameFactory(&shown);
    QVERIFY(env.app().InitInstance());
    QCOMPARE(shown.rows, 3002);
    QTRY_VERIFY_WITH_TIMEOUT(
        env.LogText().contains("Purge Queries: [OK] 3000 expired queries deleted (1500 part, 1500 car)"), 120000);
    QCOMPARE(Rows("Queries"), 1);
    QCOMPARE(Rows("Queries_Cars"), 1);
    // The status bar only, and the lists of both markets refreshed at the end.
    QVERIFY(env.frame.log.Calls().contains("SetStatusText|Deleting expired queries..."));
    // Both markets' lists are refreshed once the purge ends.
    QTRY_VERIFY(env.frame.log.Calls().contains("RefreshAfterPurge|1|1"));
    QVERIFY2(env.dialogs.log.Calls().isEmpty(), qPrintable(env.dialogs.log.Calls().join('\n')));
    env.app().ExitInstance();
}

void TestStartup::endStopsThePurgeKeepingWhatWent_data()
{
    QTest::addColumn<bool>("signal");
    QTest::newRow("Exit") << false;
    QTest::newRow("SIGTERM") << true;
}

// The program's end stops the purge at once (it pauses long here between
// batches): the batch committed stays deleted, and the next start deletes
// the rest.
void TestStartup::endStopsThePurgeKeepingWhatWent()
{
    // A pause of 600000 ms after each batch holds the purge after its first 100 rows. 1501 - 100 =
    // 1401 shows that the first batch came from Queries alone. In the SIGTERM row a signal stops
    // the purge before ExitInstance; in the Exit row ExitInstance stops it.
    QFETCH(bool, signal);
    QString folder;
    {
        const PurgeOptions slow({.batchRows = 100, .batchMs = 60000, .pauseMs = 600000});
        ClientEnv env({.commandLine = "-url " + m_server.Url()});
        folder = env.folder;
        Prepare(env, true);
        env.StoreSettings([](XSettings &s) { s.SetInt(Setting::PurgeExpired, 1); });
        QVERIFY(theDatabase().init());
        AddQueries(1500);
        theDatabase().CloseAll();
        QVERIFY(env.app().InitInstance());
        QTRY_COMPARE_WITH_TIMEOUT(Rows("Queries"), 1401, 60000);
        if (signal) {
            ForegroundRun::NoteSignal();
            QTRY_VERIFY(env.LogText().contains("Purge Queries: stopped"));
        }
        env.app().ExitInstance();
        QVERIFY2(env.LogText().contains("Purge Queries: stopped after 100 expired queries deleted (100 part, 0 car); "
                                        "the rest goes at the next start"),
                 qPrintable(env.LogText()));
        QCOMPARE(Rows("Queries"), 1401);
        QCOMPARE(Rows("Queries_Cars"), 1501);
    }
    // The signal row leaves the program's end noted. These two calls clear it so that the second
    // start runs in full, with default purge options now that slow is gone, and deletes the
    // remaining 1400 + 1500 = 2900 rows.
    ForegroundRun::ResetEnd();
    ClearForegroundWaitsCancelled();
    ClientEnv again({.commandLine = "-level 4 -url " + m_server.Url(), .folder = folder});
    QVERIFY(again.app().InitInstance());
    QTRY_VERIFY_WITH_TIMEOUT(
        again.LogText().contains("Purge Queries: [OK] 2900 expired queries deleted (1400 part, 1500 car)"), 120000);
    QCOMPARE(Rows("Queries"), 1);
    QCOMPARE(Rows("Queries_Cars"), 1);
    again.app().ExitInstance();
}

// A database of an earlier version holds a received order's card in clear:
// the start seals it before any page can show it.
void TestStartup::clearPaymentSealedAtStart()
{
    // A received order is stored with its card in clear. After start-up its CC_NUMBER must begin
    // with "kvs2:", and the log must count one sealed order.
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Prepare(env, true);
    QVERIFY(theDatabase().init());
    theDatabase().Execute("INSERT INTO Orders (ID, IS_INCOMING, IS_BILLING_FULL, CC_NUMBER, CC_V_NUMBER) "
                          "VALUES ('IN1', 1, 1, '4111111111111111', '737')");
    theDatabase().CloseAll();
    QVERIFY(env.app().InitInstance());
    const QString card = theDatabase().Connection().Scalar("SELECT CC_NUMBER FROM Orders").toString();
    QVERIFY2(card.startsWith("kvs2:"), qPrintable(card));
    QVERIFY(env.LogText().contains("1 orders' payment information was sealed"));
    env.app().ExitInstance();
}

// Own hot deals whose payment page or withdrawal the last run's end cut
// short are told once, then kept as not withdrawn.
void TestStartup::unfinishedWithdrawalsToldAtStart()
{
    // Only the outgoing deals with codes 3 and 4 (HD-1, HD-2) are named in one box and rewritten
    // to code 5, the code HD-3 already holds. HD-3, HD-4 with code 0 and the incoming HD-5 with
    // code 3 are left as they were.
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Prepare(env, true);
    QVERIFY(theDatabase().init());
    for (const auto &[id, incoming, code] : {std::tuple{"HD-1", 0, 3}, std::tuple{"HD-2", 0, 4},
                                             std::tuple{"HD-3", 0, 5}, std::tuple{"HD-4", 0, 0},
                                             std::tuple{"HD-5", 1, 3}})
        theDatabase().Execute("INSERT INTO HotDeals (ID, TITLE, POST_DATE, IS_INCOMING, STATUS, STATUS_CODE) "
                              "VALUES (?, 'Rims', '2024-05-01 10:00:00', ?, 'x', ?)",
                              {QString::fromLatin1(id), incoming, code});
    theDatabase().CloseAll();
    QVERIFY(env.app().InitInstance());
    QCOMPARE(env.dialogs.log.Calls().filter("withdraw"),
             QStringList{"MessageBox|The withdrawal of the hot deals HD-1, HD-2 did not finish before Korvant ended: "
                         "they may still be live on the marketplace. They stay in My Hot Deals as \"Not withdrawn\": "
                         "delete them there to withdraw them.|Cannot withdraw the hot deal|48"});
    QCOMPARE(theDatabase().Connection().Scalar("SELECT GROUP_CONCAT(ID || ':' || STATUS_CODE) FROM (SELECT * FROM "
                                               "HotDeals ORDER BY ID)").toString(),
             QString("HD-1:5,HD-2:5,HD-3:5,HD-4:0,HD-5:3"));
    env.app().ExitInstance();
}

// The hot deal's page and its request as sent belong to one run: those a
// hard exit left go at the next start, the run's own at its end; nothing
// else of the data folder goes with them.
void TestStartup::runScratchFilesGoAtStartAndExit()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Prepare(env, true);
    // notes.txt is written beside the two scratch files so the test can show that only those two
    // are deleted, both at start and at exit.
    const QString folder = env.app().GetDataFolder();
    const QStringList scratch = {"hotdealtmp.mht", "send.xml"};
    const auto write = [&folder](const QString &name) {
        QFile f(folder + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("left");
    };
    for (const QString &name : scratch + QStringList{"notes.txt"})
        write(name);
    QVERIFY(env.app().InitInstance());
    for (const QString &name : scratch) {
        QVERIFY2(!QFile::exists(folder + name), qPrintable(name + " stayed from the last run"));
        write(name);
    }
    env.app().ExitInstance();
    for (const QString &name : scratch)
        QVERIFY2(!QFile::exists(folder + name), qPrintable(name + " stayed after the run's end"));
    QVERIFY(QFile::exists(folder + "notes.txt"));
}

// Without the server's words (a Cancel, a connection that broke) the
// start-up's "Cannot retrieve main info" box says what happened.
void TestStartup::mainInfoBoxSaysWhatHappened()
{
    // The getMainInfo answer is dropped and the box is answered 2, and start-up still completes.
    // The box's text field, the third, must not be empty.
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Prepare(env, true);
    env.StoreSettings([](XSettings &s) { s.SetInt(Setting::PurgeExpired, 1); });
    FakeServer::Answer cut;
    cut.drop = true;
    m_server.Script("getMainInfo", cut);
    env.dialogs.defaultAnswer = 2;
    QVERIFY(env.app().InitInstance());
    const QStringList boxes = env.dialogs.log.Calls().filter("MessageDlg2|Cannot retrieve main info|");
    QVERIFY(!boxes.isEmpty());
    QVERIFY2(!boxes.first().startsWith("MessageDlg2|Cannot retrieve main info||"), qPrintable(boxes.first()));
    env.app().ExitInstance();
}

namespace {
// Volatile and never cleared here, so the recursion cannot be seen to end and keeps going until
// the stack runs out.
volatile bool g_deeper = true;

// Deep enough to use up any thread's stack; not a tail call.
int Recurse(int depth)
{
    // 4 KiB per call. Adding frame[0] after the recursive call keeps each frame alive across it.
    volatile char frame[4096];
    frame[0] = char(depth);
    if (!g_deeper)
        return frame[0];
    return Recurse(depth + 1) + frame[0];
}

// The other processes of the two-process tests: this same program started
// again with KORVANT_TEST_CHILD set.
int ChildMain(int argc, char **argv)
{
    ::umask(077);
    // Each mode builds its own environment in the folder the parent passed. An unknown mode
    // returns 2.
    QCoreApplication qapp(argc, argv);
    const QByteArray mode = qgetenv("KORVANT_TEST_CHILD");
    if (mode == "second-instance") {
        ClientEnv env({.noDbPath = true,
                       .instanceName = QString::fromLocal8Bit(qgetenv("KORVANT_TEST_INSTANCE")),
                       .folder = QString::fromLocal8Bit(qgetenv("KORVANT_TEST_FOLDER"))});
        const bool started = env.app().InitInstance();
        // Returns 3 only when start-up was refused because another instance holds the name, and 1
        // in every other case; the parent checks for 3.
        return !started && env.app().StartupStopReason() == "another instance is running" ? 3 : 1;
    }
    if (mode == "worker-overflow") {
        std::signal(SIGSEGV, SIG_DFL);
        ClientEnv env({.commandLine = "-url " + QString::fromLocal8Bit(qgetenv("KORVANT_TEST_URL")),
                       .crashHandler = true,
                       .folder = QString::fromLocal8Bit(qgetenv("KORVANT_TEST_FOLDER"))});
        CrashReport::UpdateSignalTemplate();
        // The recursion runs on the poller's loop thread, so the overflow happens off the main
        // thread. The sleep keeps the main thread alive meanwhile, and 1 is returned only if no
        // crash ended the process.
        thePoller().StartThread(XPoller::LoopSlot, [] { Recurse(0); }, QThread::NormalPriority);
        QThread::sleep(20);
        return 1;
    }
    if (mode == "segfault") {
        std::signal(SIGSEGV, SIG_DFL);
        ClientEnv env({.commandLine = "-url " + QString::fromLocal8Bit(qgetenv("KORVANT_TEST_URL")),
                       .crashHandler = true,
                       .folder = QString::fromLocal8Bit(qgetenv("KORVANT_TEST_FOLDER"))});
        env.app().GetSession().SetPassportId("P-9");
        CrashReport::UpdateSignalTemplate();
        // A page mapped with PROT_NONE, so the write below faults. The passport "P-9" set above is
        // what the parent finds in the saved report.
        void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int *>(page) = 1;
        return 1;
    }
    return 2;
}
} // namespace

int main(int argc, char **argv)
{
    // A child run skips PrepareProcess and the test runner and goes straight to ChildMain, which
    // makes its own QCoreApplication.
    if (qEnvironmentVariableIsSet("KORVANT_TEST_CHILD")) {
        // The parent's private home and folders are inherited as they are.
        return ChildMain(argc, argv);
    }
    TestEnv::PrepareProcess();
    QCoreApplication app(argc, argv);
    TestStartup t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_startup.moc"
