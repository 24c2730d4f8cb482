// The long runs of the window's thread (the import by hand, the export,
// backup, restore, compaction), each crossed with what may come while its
// progress window pumps events: File > Exit, the tray's Exit, SIGTERM and the
// same command again. A use of a freed importer or progress window fails the
// sanitized run; each row also asks for the end within 5 s, nothing deleted
// under the run, and the database whole.

#include "../application/ClientEnv.h"
#include "FakeServer.h"
#include "RecordingPanes.h"

#include "app/ForegroundRun.h"
#include "app/SignalGuard.h"
#include "app/ThreadWait.h"
#include "application/TerminationSignals.h"
#include "db/SqlDb.h"
#include "dialogs/NewInventoryImpDlg.h"
#include "dialogs/ProgressDlg.h"
#include "dialogs/WaitBox.h"
#include "frame/CMainFrame.h"
#include "frame/CTrayIcon.h"
#include "frame/FrameTables.h"
#include "frame/SignalShutdown.h"
#include "import/CapInvImport.h"
#include "import/ImportArray.h"
#include "import/KVInvImport.h"
#include "import/XITrackInvImport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

namespace {

// Boxes and file names come from the fakes; progress shows in the real
// window, which pumps events as the program's does.
class WindowProgressDialogs : public FakeDialogs
{
public:
    std::unique_ptr<IProgress> CreateProgress() override
    {
        ++created;
        return std::make_unique<ProgressAdapter>();
    }
    int created = 0;
};

QWidget *ShownProgress()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<CProgressDlg *>(w) && w->isVisible())
            return w;
    return nullptr;
}

bool ProgressShown()
{
    return ShownProgress() != nullptr;
}

// Calls `onBegin` as a wait of the window's thread begins, with what it names.
class WaitBegins : public IWaitUi
{
public:
    explicit WaitBegins(std::function<void(const QString &)> onBegin) : m_onBegin(std::move(onBegin))
    {
        SetWaitUi(this);
    }
    ~WaitBegins() override { SetWaitUi(nullptr); }
    void Begin(const QString &operation, std::function<void()>) override { m_onBegin(operation); }
    void End() override {}

private:
    std::function<void(const QString &)> m_onBegin;
};

// A box whose Cancel first stores something through a wait of the window's
// thread, as a box with "don't show again" saves the settings, which asks
// the keyring. Cancelled, that wait still takes a moment, as the keyring's does.
class BoxClosingThroughAWait : public QMessageBox
{
public:
    explicit BoxClosingThroughAWait(int waitMs)
        : QMessageBox(QMessageBox::Question, QStringLiteral("Korvant"), QStringLiteral("Are you sure?"),
                      QMessageBox::Yes | QMessageBox::No),
          m_waitMs(waitMs)
    {
    }
    void reject() override
    {
        ++rejects;
        if (m_waitMs <= 0) {
            QMessageBox::reject();
            return;
        }
        WaitSpec spec;
        spec.operation = QStringLiteral("Storing the answer...");
        RunOffMainThread(
            [this] {
                QElapsedTimer t;
                t.start();
                while (t.elapsed() < m_waitMs) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    if (IsWaitCancelled())
                        break;
                }
            },
            spec);
        QMessageBox::reject();
    }
    int rejects = 0;

private:
    int m_waitMs;
};

QVariant Scalar(const QString &dbPath, const QString &sql)
{
    SqlConnection::Options o;
    o.create = false;
    o.readOnly = true;
    SqlConnection c(dbPath, o);
    return c.Scalar(sql);
}

QString OwnFormatFile(const QString &path, int rows)
{
    QByteArray bytes = "Korvant Inventory Format\nID,P_NAME,P_PRICE,V_MAKE,V_MODEL,V_YEAR\n";
    for (int i = 1; i <= rows; ++i)
        bytes += QByteArray::number(i) + ",Part,1,Ford,Ka,2000\n";
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

} // namespace

class TestExitRuns : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void duringRun_data();
    void duringRun();
    void noRestartOnceTheEndIsAsked_data();
    void noRestartOnceTheEndIsAsked();
    void signalInTheTeardownStopsTheRestart_data();
    void signalInTheTeardownStopsTheRestart();
    void trayAndSignalUnderWaitsAndBoxes_data();
    void trayAndSignalUnderWaitsAndBoxes();
    void logoutWhileThePollAsks_data();
    void logoutWhileThePollAsks();
    void exitSharesItsBoundWithThePoller();
};

void TestExitRuns::cleanup()
{
    SignalShutdown::ResetAfterEnd();
    ForegroundRun::ResetEnd();
    ClearForegroundWaitsCancelled();
}

void TestExitRuns::duringRun_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("action");
    // Empty: the action comes at the run's progress (or question); else as
    // the wait of that name begins.
    QTest::addColumn<QString>("wait");
    // Where each runs: NewInventoryImpDlg::RunImportNow over CBaseImport::RunImportOnWorker,
    // CMainFrame::ExportInventory, CClientApp::BackupData, CClientApp::RestoreData,
    // CClientApp::CompactDatabase (its backup question open), and the same
    // with the backup asked for (its progress up).
    for (const char *command : {"import", "export", "backup", "restore", "compact", "compact after Yes"})
        for (const char *action : {"Exit", "tray Exit", "SIGTERM", "again"})
            QTest::addRow("%s, %s", command, action) << command << action << QString();
    // The file work that runs off the window's thread: the backup's
    // snapshot, the restore's check, the compaction's copy.
    const QList<QPair<const char *, const char *>> waits{{"backup", "Backing up data..."},
                                                         {"restore", "Checking the backup..."},
                                                         {"compact", "Compacting the database..."}};
    for (const auto &[command, wait] : waits)
        for (const char *action : {"Exit", "tray Exit", "SIGTERM"})
            QTest::addRow("%s, %s in \"%s\"", command, action, wait) << command << action << wait;
}

void TestExitRuns::duringRun()
{
    QFETCH(QString, command);
    QFETCH(QString, action);
    QFETCH(QString, wait);
    const bool ends = action != QLatin1String("again");

    ClientEnv env({.commandLine = "-level 5"});
    WindowProgressDialogs dialogs;
    env.app().SetDialogs(&dialogs);
    QVERIFY(theDatabase().init());
    theDatabase().SetPassportId("P-1");
    Globals::Install(GlobalSlot::ImportArray, std::make_unique<CImportArray>());
    theImportArray().Add(std::make_unique<XITrackInvImport>());
    theImportArray().Add(std::make_unique<KVInvImport>(0));
    theImportArray().Add(std::make_unique<CapInvImport>(0));
    const QString db = theDatabase().DatabasePath();
    {
        // Rows to export, and a file large enough for many progress steps.
        // Progress, and with it the window's pumping, comes at most every
        // 50 ms: an optimised build exports 30,000 rows in less, so the export
        // has ten times as many to run well past its first step in any build.
        SqlConnection &c = theDatabase().Connection();
        c.ExecScript("CREATE TABLE Filler (b BLOB);"
                     "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 3000) "
                     "INSERT INTO Filler SELECT randomblob(1024) FROM k;");
        if (command == QLatin1String("export"))
            c.ExecScript("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 300000) "
                         "INSERT INTO Inventory (P_STOCK_NUMBER, P_NAME) SELECT printf('S%06d', i), 'part' FROM k;");
    }
    const QString folder = env.folder;
    const QString archive = folder + QStringLiteral("/backup.kvz");
    if (command == QLatin1String("restore")) {
        // The archive holds another member; the file in use keeps P-1 unless the restore completes.
        theDatabase().SetPassportId("P-0");
        QVERIFY(theDatabase().BackupDatabase(archive));
        theDatabase().SetPassportId("P-1");
    }
    const bool compacts = command.startsWith(QLatin1String("compact"));
    if (compacts)
        theDatabase().Connection().ExecScript("DELETE FROM Filler;");  // a compaction would shrink the file
    theDatabase().CloseAll();
    const qint64 sizeBefore = QFileInfo(db).size();

    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    env.app().SetMainFrame(&frame);
    SignalShutdown shutdown([&frame] { return &frame; }, [] { return true; });
    TerminationSignals termination;
    QVERIFY(termination.IsActive());
    connect(&termination, &TerminationSignals::terminationRequested, &shutdown, [&shutdown](int n) { shutdown.Begin(n); });

    CBaseImport *importer = theImportArray().GetAt(CImportArray::OwnFormat);
    std::function<void()> start;
    if (command == QLatin1String("import")) {
        importer->SetSourcePath(OwnFormatFile(folder + QStringLiteral("/inventory.csv"), 30000));
        start = [importer] {
            NewInventoryImpDlg dlg;
            dlg.RunImportNow(importer);
        };
    } else if (command == QLatin1String("export")) {
        dialogs.QueueFileName(folder + QStringLiteral("/out.csv"));
        start = [&frame] { frame.ExportInventory(); };
    } else if (command == QLatin1String("backup")) {
        dialogs.QueueFileName(folder + QStringLiteral("/new.kvz"));
        start = [&env] { env.app().BackupData(); };
    } else if (command == QLatin1String("restore")) {
        dialogs.QueueFileName(archive);
        start = [&env] { env.app().RestoreData(); };
    } else {
        if (command == QLatin1String("compact after Yes"))
            dialogs.QueueFileName(folder + QStringLiteral("/before-compacting.kvz"));
        start = [&env] { env.app().CompactDatabase(false); };
    }

    QElapsedTimer sinceAction;
    bool acted = false;
    int windowsOfSecondStart = 0;
    QString progressTitle;
    const auto act = [&] {
        acted = true;
        sinceAction.start();
        if (QWidget *progress = ShownProgress())
            progressTitle = progress->windowTitle();
        if (action == QLatin1String("Exit"))
            frame.RunCommand(FrameTables::CmdExit);
        else if (action == QLatin1String("tray Exit"))
            frame.TrayIcon()->Action(CTrayIcon::Exit)->trigger();
        else if (action == QLatin1String("SIGTERM"))
            ::raise(SIGTERM);
        else {
            const int windows = dialogs.created;
            start();  // refused: returns at once
            windowsOfSecondStart = dialogs.created - windows;
        }
    };
    // The compaction acts while its backup question is open (answered No: the
    // answer that would compact without a backup); the others at their first
    // progress step, from inside the window's pumping (the compaction after
    // Yes: its backup's).
    QTimer trigger;
    std::optional<WaitBegins> waits;
    if (command == QLatin1String("compact after Yes"))
        dialogs.QueueAnswer(MsgBox::IdYes);
    if (!wait.isEmpty()) {
        // The tray's menu and the signal reach the window's thread during the work.
        if (compacts)
            dialogs.QueueAnswer(MsgBox::IdNo);
        waits.emplace([&](const QString &operation) {
            if (!acted && operation == wait)
                act();
        });
    } else if (command == QLatin1String("compact")) {
        dialogs.QueueAnswer(MsgBox::IdNo);
        dialogs.onMessageBox = [&](const QString &text) {
            if (!acted && text.startsWith(QLatin1String("Do you want to make a backup copy")))
                act();
        };
    } else {
        trigger.setInterval(0);
        connect(&trigger, &QTimer::timeout, [&] {
            if (!acted && ProgressShown() && !ForegroundRun::Running().isEmpty())
                act();
        });
        trigger.start();
    }
    // The import's completion dialog of an uncut run.
    QTimer completion;
    completion.setInterval(20);
    connect(&completion, &QTimer::timeout, [] {
        if (auto *done = qobject_cast<NewInvImpCompleteDlg *>(QApplication::activeModalWidget()))
            done->accept();
    });
    completion.start();

    start();
    trigger.stop();
    waits.reset();
    QVERIFY(acted);
    // Exit never ran under the run: nothing it uses was deleted meanwhile.
    QVERIFY(!frame.IsExiting());
    QVERIFY(!ForegroundRun::IsBusy());
    QCOMPARE(windowsOfSecondStart, 0);

    const bool restarts = !ends && (command == QLatin1String("restore") || compacts);
    if (ends || restarts) {
        QTRY_VERIFY_WITH_TIMEOUT(frame.IsExiting(), 5000);
        if (ends)
            QVERIFY2(sinceAction.elapsed() < 5000, qPrintable(QString::number(sinceAction.elapsed())));
        for (int i = 0; i < theImportArray().GetSize(); ++i)
            QVERIFY(!theImportArray().GetAt(i));
    }
    const QString log = env.LogText();
    QVERIFY(!log.contains(QLatin1String("did not end in time")));
    QCOMPARE(env.app().RestartPending(), restarts);
    QCOMPARE(Scalar(db, QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
    const QString passport = Scalar(db, QStringLiteral("SELECT [PASSPORT_ID] FROM [UserInfo]")).toString();
    QCOMPARE(passport, QLatin1String(command == QLatin1String("restore") && !ends ? "P-0" : "P-1"));

    if (wait.isEmpty() && (command == QLatin1String("import") || command == QLatin1String("export")))
        QCOMPARE(progressTitle, QLatin1String(command == QLatin1String("export") ? "Inventory Export In Process"
                                                                                 : "Inventory Import In Process"));
    if (command == QLatin1String("import")) {
        const int rows = Scalar(db, QStringLiteral("SELECT COUNT(*) FROM Inventory")).toInt();
        if (ends) {
            QVERIFY2(rows < 30000, qPrintable(QString::number(rows)));
            QVERIFY2(log.contains(QStringLiteral("Import from %1/inventory.csv stopped before its end").arg(folder)),
                     qPrintable(log.right(2000)));
        } else {
            QCOMPARE(rows, 30000);
        }
    } else if (command == QLatin1String("export")) {
        QCOMPARE(QFileInfo::exists(folder + QStringLiteral("/out.csv")), !ends);
    } else if (command == QLatin1String("backup")) {
        QCOMPARE(QFileInfo::exists(folder + QStringLiteral("/new.kvz")), !ends);
    } else if (compacts) {
        // The end asked at the question or during the backup: no compaction
        // starts (none without the backup), and no restart.
        if (ends) {
            // Cut in its copy, the old file stays.
            QCOMPARE(QFileInfo(db).size(), sizeBefore);
            QVERIFY(!QFileInfo::exists(QFileInfo(db).path() + QStringLiteral("/kvc-temp.mdb")));
            if (wait.isEmpty())
                QVERIFY2(!log.contains(QLatin1String("Compaction")), qPrintable(log.right(2000)));
        } else {
            QVERIFY(QFileInfo(db).size() < sizeBefore);
        }
    }
    if (!ends)
        QVERIFY(log.contains(QLatin1String("running already")) || log.contains(QLatin1String("refused while")) ||
                log.contains(QLatin1String("put off while")) || command == QLatin1String("export"));
}

void TestExitRuns::noRestartOnceTheEndIsAsked_data()
{
    QTest::addColumn<QString>("action");
    for (const char *action : {"Exit", "tray Exit", "SIGTERM"})
        QTest::newRow(action) << action;
}

// A compaction completed and recorded its restart; the member's end, asked
// before the restart's own exit ran, wins: the program does not start again.
void TestExitRuns::noRestartOnceTheEndIsAsked()
{
    QFETCH(QString, action);
    ClientEnv env({.commandLine = "-level 5"});
    QVERIFY(theDatabase().init());
    theDatabase().SetPassportId("P-1");
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    env.app().SetMainFrame(&frame);
    SignalShutdown shutdown([&frame] { return &frame; }, [] { return true; });
    TerminationSignals termination;
    QVERIFY(termination.IsActive());
    connect(&termination, &TerminationSignals::terminationRequested, &shutdown, [&shutdown](int n) { shutdown.Begin(n); });

    env.dialogs.QueueAnswer(MsgBox::IdNo);  // no backup first
    env.app().CompactDatabase(false);
    QVERIFY(env.app().RestartPending());
    if (action == QLatin1String("Exit"))
        frame.RunCommand(FrameTables::CmdExit);
    else if (action == QLatin1String("tray Exit"))
        frame.TrayIcon()->Action(CTrayIcon::Exit)->trigger();
    else
        ::raise(SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(frame.IsExiting(), 5000);
    QVERIFY(!env.app().TakePendingRestart().pending);
    QVERIFY2(env.LogText().contains(QLatin1String("no restart: the end was asked")), qPrintable(env.LogText().right(1500)));
}

void TestExitRuns::signalInTheTeardownStopsTheRestart_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("none") << 0;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

// The restart was taken and the windows are going (no event is served any
// more): a signal then still stops the new start, by its handler's own flag.
void TestExitRuns::signalInTheTeardownStopsTheRestart()
{
    QFETCH(int, signal);
    ClientEnv env({.commandLine = "-level 5"});
    QVERIFY(theDatabase().init());
    theDatabase().SetPassportId("P-1");
    QStringList started;
    CClientApp::SetProcessLauncher([&started](const QString &program, const QStringList &) {
        started << program;
        return true;
    });
    const auto launcher = qScopeGuard([] { CClientApp::SetProcessLauncher({}); });
    TerminationSignals termination;
    QVERIFY(termination.IsActive());

    env.dialogs.QueueAnswer(MsgBox::IdNo);  // no backup first
    env.app().CompactDatabase(false);
    const CClientApp::RestartCommand restart = env.app().TakePendingRestart();
    QVERIFY(restart.pending);
    if (signal)
        ::raise(signal);
    SignalGuard::StandDown();  // the guard the handler armed is not this test's subject
    QCOMPARE(CClientApp::StartRestart(restart), signal == 0);
    QCOMPARE(started.size(), signal == 0 ? 1 : 0);
}

void TestExitRuns::trayAndSignalUnderWaitsAndBoxes_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("action");
    // Of a box: how long its Cancel waits before it closes; 0: no wait.
    QTest::addColumn<int>("closeWaitMs");
    // A wait of the window's thread (its box shown), a command's confirmation
    // box, and a box a poll's thread asks through the dispatcher.
    for (const char *state : {"wait", "box", "worker's box"})
        for (const char *action : {"tray Exit", "tray Synchronize", "SIGTERM"})
            QTest::addRow("%s, %s", state, action) << state << action << 0;
    // A box whose Cancel waits, shorter and longer than the closer's round.
    for (int ms : {60, 250, 700})
        for (const char *action : {"tray Exit", "SIGTERM"})
            QTest::addRow("box closing through a wait of %d ms, %s", ms, action) << "box" << action << ms;
}

// The tray's menu takes input in every state: its Exit closes the box as
// Cancel or cancels the wait, and the program ends within 5 s, never from
// inside the box or wait; its Synchronize is dropped there, as a click on
// the window would be. SIGTERM ends every state the same way.
void TestExitRuns::trayAndSignalUnderWaitsAndBoxes()
{
    QFETCH(QString, state);
    QFETCH(QString, action);
    QFETCH(int, closeWaitMs);
    const bool ends = action != QLatin1String("tray Synchronize");

    ClientEnv env({.commandLine = "-level 5"});
    QVERIFY(theDatabase().init());
    env.app().GetSession().SetPassportId("P-1");
    env.app().GetSession().LoggedIn("S-1");
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    env.app().SetMainFrame(&frame);
    CWaitBox waitUi;
    SignalShutdown shutdown([&frame] { return &frame; }, [] { return true; });
    TerminationSignals termination;
    QVERIFY(termination.IsActive());
    connect(&termination, &TerminationSignals::terminationRequested, &shutdown, [&shutdown](int n) { shutdown.Begin(n); });
    QMenu *menu = frame.TrayIcon()->Menu();

    QElapsedTimer sinceAction;
    bool acted = false;
    const auto act = [&] {
        acted = true;
        sinceAction.start();
        if (action == QLatin1String("SIGTERM")) {
            ::raise(SIGTERM);
            return;
        }
        // As the member chooses it: the menu's last entry, or the one above.
        menu->popup(QPoint(10, 10));
        QTest::keyClick(menu, Qt::Key_Up);
        if (action == QLatin1String("tray Synchronize"))
            QTest::keyClick(menu, Qt::Key_Up);
        QTest::keyClick(menu, Qt::Key_Return);
    };
    // Acts once the state stands: the wait's box shown, or the box open.
    QTimer trigger;
    trigger.setInterval(20);
    connect(&trigger, &QTimer::timeout, [&] {
        const bool standing = state == QLatin1String("wait") ? CWaitBox::CurrentBox() != nullptr
                                                             : qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr;
        if (!acted && standing)
            act();
    });
    trigger.start();

    // A state the action does not end is ended here after a while; one that
    // should have ended and did not fails below.
    bool exitingInside = false;
    bool stateEnded = false;
    int rejects = -1;
    const auto openBox = [&] {
        BoxClosingThroughAWait box(closeWaitMs);
        QTimer guard;
        guard.setInterval(100);
        connect(&guard, &QTimer::timeout, &box, [&] {
            if (sinceAction.isValid() && sinceAction.elapsed() > (ends ? 6000 : 1000))
                box.done(QMessageBox::No);
        });
        guard.start();
        const int answer = box.exec();
        exitingInside = exitingInside || frame.IsExiting();
        rejects = box.rejects;
        return answer;
    };
    int answer = -2;
    if (state == QLatin1String("wait")) {
        WaitSpec spec;
        spec.operation = QStringLiteral("removeDeal");
        QElapsedTimer up;
        up.start();
        const bool done = WaitOnMain([&] { return acted && up.elapsed() > 1500 && !ends; }, spec);
        exitingInside = frame.IsExiting();
        stateEnded = true;
        QCOMPARE(done, !ends);
    } else if (state == QLatin1String("box")) {
        answer = openBox();
        stateEnded = true;
    } else {
        std::atomic<int> asked{0};
        thePoller().SetPollBody([&](XPoller &) {
            ++asked;
            answer = theApp().Dispatcher().Call<int>([&] { return openBox(); }, -1);
            stateEnded = true;
        });
        thePoller().RequestBackground();
        QTRY_VERIFY_WITH_TIMEOUT(stateEnded || frame.IsExiting(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!thePoller().IsThreadRunning(XPoller::OneShotSlot), 10000);
        QCOMPARE(asked.load(), 1);
    }
    trigger.stop();
    QVERIFY(acted);
    QVERIFY(stateEnded);
    // Nothing of the program's end ran while the box or wait stood.
    QVERIFY(!exitingInside);
    const QString log = env.LogText();
    if (ends) {
        QTRY_VERIFY_WITH_TIMEOUT(frame.IsExiting(), 5000);
        QVERIFY2(sinceAction.elapsed() < 5000, qPrintable(QString::number(sinceAction.elapsed())));
        // The box closed as Cancel: no answer that would act.
        if (state != QLatin1String("wait"))
            QVERIFY(answer != QMessageBox::Yes);
        // Closed once, however long its Cancel waited.
        if (closeWaitMs > 0)
            QCOMPARE(rejects, 1);
    } else {
        QTest::qWait(200);
        QVERIFY(!frame.IsExiting());
        QVERIFY2(log.contains(QLatin1String("the tray's Synchronize is refused")), qPrintable(log.right(1500)));
        // The poll is not asked for (a worker's poll is the one running).
        QCOMPARE(env.polls.load(), 0);
    }
    QVERIFY(!env.LogText().contains(QLatin1String("did not end in time")));
}


void TestExitRuns::logoutWhileThePollAsks_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("the member answers") << false;
    QTest::newRow("the member cancels the wait") << true;
}

// File > Logout while the poll loop asks the member (its session ended on
// the server): the question, held while "logout" is on the wire, is served
// by the wait for the loop's end, whose Cancel closes it as cancelled.
// Logout returns either way, the loop ended.
void TestExitRuns::logoutWhileThePollAsks()
{
    QFETCH(bool, cancel);
    FakeServer server;
    server.Start();
    FakeServer::Answer slow{FakeServer::Response(0)};
    slow.delayMs = 800;
    server.Script("logout", slow);
    ClientEnv env({.commandLine = "-level 5"});
    env.app().GetSession().SetPassportId("P-1");
    env.app().GetSession().LoggedIn("S-1");
    theSettings().SetString(Setting::ServerURL, server.Url());
    theSettings().SetInt(Setting::AutoPool, 1);
    CWaitBox waitUi;

    std::atomic<bool> go{false}, asked{false};
    thePoller().SetLoopWait([&](int) {
        while (!go || (asked && !thePoller().IsStopped()))
            QThread::msleep(5);
        return false;
    });
    QPointer<QMessageBox> question;
    std::atomic<int> answer{-2};
    bool loggedInWhenAsked = true;
    thePoller().SetPollBody([&](XPoller &) {
        if (asked.exchange(true))
            return;
        answer = theApp().Dispatcher().Call<int>(
            [&] {
                loggedInWhenAsked = theApp().GetSession().IsLoggedIn();
                QMessageBox box(QMessageBox::Question, QStringLiteral("Korvant"), QStringLiteral("Log in again?"),
                                QMessageBox::Yes | QMessageBox::No);
                question = &box;
                return box.exec();
            },
            -1);
    });
    thePoller().StartPolling();
    // The loop asks while "logout" is on the wire.
    QTimer::singleShot(200, [&] { go = true; });

    // The member answers the question, or cancels the wait from its box.
    bool cancelClicked = false;
    QTimer member;
    connect(&member, &QTimer::timeout, [&] {
        if (!question || !question->isVisible())
            return;
        if (!cancel) {
            member.stop();
            QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
            return;
        }
        QDialog *box = CWaitBox::CurrentBox();
        auto *button = box ? box->findChild<QPushButton *>("cancelWaitButton") : nullptr;
        if (!button || !box->isVisible())
            return;
        member.stop();
        cancelClicked = true;
        QTest::mouseClick(button, Qt::LeftButton);
    });
    member.start(50);
    // A Logout that would wait for good fails here instead.
    bool valveOpened = false;
    QTimer valve;
    valve.setSingleShot(true);
    connect(&valve, &QTimer::timeout, [&] {
        valveOpened = true;
        CancelForegroundWaits();
        if (question)
            question->done(QMessageBox::No);
    });
    valve.start(15000);

    env.app().Logout();
    valve.stop();
    QVERIFY(!valveOpened);
    QCOMPARE(server.RequestsFor("logout").size(), 1);
    QVERIFY(asked.load());
    QVERIFY(!loggedInWhenAsked);
    QCOMPARE(cancelClicked, cancel);
    // A cancelled wait does not wait for the loop: its thread takes the
    // answer a moment later.
    QTRY_VERIFY_WITH_TIMEOUT(answer.load() != -2, 5000);
    QCOMPARE(answer.load() == int(QMessageBox::Yes), !cancel);
    QVERIFY(!question);
    QTRY_VERIFY_WITH_TIMEOUT(!thePoller().IsThreadRunning(XPoller::LoopSlot), 5000);
    QVERIFY(!env.app().GetSession().IsLoggedIn());
    QVERIFY(!IsForegroundWaiting());
    member.stop();
}

// Exit's steps share one bound from the moment it is asked: after a wait
// that took long to unwind, a poll that will not end is given only what is
// left of it.
void TestExitRuns::exitSharesItsBoundWithThePoller()
{
    ClientEnv env({.commandLine = "-level 5"});
    QVERIFY(theDatabase().init());
    env.app().GetSession().SetPassportId("P-1");
    env.app().GetSession().LoggedIn("S-1");
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    env.app().SetMainFrame(&frame);
    CWaitBox waitUi;
    std::atomic<bool> polling{false}, letGo{false};
    const auto release = qScopeGuard([&] { letGo = true; });
    thePoller().SetPollBody([&](XPoller &) {
        polling = true;
        while (!letGo)
            QThread::msleep(5);
    });
    thePoller().RequestBackground();
    QTRY_VERIFY(polling.load());

    // The tray's Exit during a wait whose work reads its cancel late.
    constexpr int lateMs = 2500;
    QMenu *menu = frame.TrayIcon()->Menu();
    QTimer::singleShot(300, &frame, [menu] {
        menu->popup(QPoint(10, 10));
        QTest::keyClick(menu, Qt::Key_Up);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    WaitSpec spec;
    spec.operation = QStringLiteral("removeDeal");
    RunOffMainThread(
        [] {
            while (!IsWaitCancelled())
                QThread::msleep(5);
            QThread::msleep(lateMs);
        },
        spec);
    QTRY_VERIFY_WITH_TIMEOUT(frame.IsExiting(), 5000);
    letGo = true;
    const QString log = env.LogText();
    const QRegularExpressionMatch gaveUp = QRegularExpression("a poll thread did not end within (\\d+) ms").match(log);
    QVERIFY2(gaveUp.hasMatch(), qPrintable(log.right(1500)));
    QVERIFY2(gaveUp.captured(1).toInt() <= ExitBoundMs - lateMs, qPrintable(gaveUp.captured(0)));
    QVERIFY(!log.contains(QLatin1String("did not end in time")));
}

KORVANT_TEST_MAIN(TestExitRuns)
#include "tst_exitruns.moc"
