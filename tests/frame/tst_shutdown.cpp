/*
 * Checks the application's exit sequence, the window-close rules and the frame timers.
 * FrameShutdown takes step callbacks, and Recording makes each one append to one shared list, so
 * the order of the calls and of the log lines is compared together. Run must return true once and
 * false afterwards, and a throwing step is logged without stopping the steps after it.
 * CloseRules::Run chooses between hiding to the tray and minimising, and may show a notice that
 * turns the confirmation setting off. FrameTimers runs the version check on a worker thread,
 * reports through versionChecked and must stop within a bound even when the check never answers.
 */
#include "TestApp.h"
#include "TestEnv.h"

#include "app/TasksDispatcher.h"
#include "app/ThreadWait.h"
#include "app/XSettings.h"
#include "db/KVDatabase.h"
#include "frame/FrameShutdown.h"
#include "frame/FrameTimers.h"
#include "import/ImportArray.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <stdexcept>

namespace {

// Every step records itself; the log lines too, in one trace.
FrameShutdown::Steps Recording(QStringList &trace, bool importRunning, bool autoImport, bool autoReply,
                               QList<bool> importers)
{
    // The flags and the importer list are captured by value and the trace by reference, so the
    // list passed in must outlive the FrameShutdown built from these steps.
    FrameShutdown::Steps s;
    s.importRunning = [=] { return importRunning; };
    s.autoImport = [=] { return autoImport; };
    s.cancelImport = [&trace] { trace << "cancel import"; };
    s.autoReplyRunning = [=] { return autoReply; };
    s.stopAutoReply = [&trace] { trace << "stop auto-reply"; };
    s.importerCount = [=] { return int(importers.size()); };
    // An empty importer slot returns false and records nothing. The expected traces show that a
    // false return also writes no log line: {true, false, true} gives delete lines only for 0 and
    // 2.
    s.deleteImporter = [&trace, importers](int i) {
        if (!importers[i])
            return false;
        trace << QStringLiteral("delete %1").arg(i);
        return true;
    };
    s.storePlacement = [&trace] { trace << "store placement"; };
    s.clearMainWindowFlag = [&trace] { trace << "main window flag off"; };
    s.pollerExit = [&trace] { trace << "poller exit"; };
    s.closeFrame = [&trace] { trace << "close frame"; };
    s.log = [&trace](const QString &line) { trace << line; };
    return s;
}

} // namespace

class TestShutdown : public QObject
{
    Q_OBJECT
private slots:
    void exitSteps_data();
    void exitSteps();
    void exitRunsOnceAndPastAFailingStep();
    void exitFromTheApplication();
    void close_data();
    void close();
    void secondCloseAfterTheTick();
    void versionCheck_data();
    void versionCheck();
    void silentServerNeverHoldsTheWindow();
    void stopKeepsToTheExitsBound();
    void otherTimers();
};

void TestShutdown::exitSteps_data()
{
    QTest::addColumn<bool>("importRunning");
    QTest::addColumn<bool>("autoImport");
    QTest::addColumn<bool>("autoReply");
    QTest::addColumn<QStringList>("trace");

    // Common to every row. Storing the placement and clearing the flag write no log line, while
    // the poller exit and the frame close each write one after they run.
    const QStringList tail{"store placement", "main window flag off", "poller exit", "OnAppExit: [thePoller.Exit()]",
                           "close frame", "OnAppExit: [OK]"};
    const QStringList importers{"delete 0", "OnAppExit: [delete theImportArray[i]]", "delete 2",
                                "OnAppExit: [delete theImportArray[i]]"};
    // The cancel runs when an import is running or when automatic import is on; the second row has
    // no import running and still cancels. Auto-reply is stopped only when it is running.
    QTest::newRow("an import running")
        << true << false << false
        << QStringList{"OnAppExit: [Start]", "cancel import", "OnAppExit: [theImpSheduler.CancelImport()]"} + importers + tail;
    QTest::newRow("automatic import on, auto-reply running")
        << false << true << true
        << QStringList{"OnAppExit: [Start]", "cancel import", "OnAppExit: [theImpSheduler.CancelImport()]",
                       "stop auto-reply", "OnAppExit: [thePoller.StopAutoReply()]"} +
               importers + tail;
    QTest::newRow("nothing running") << false << false << false
                                     << QStringList{"OnAppExit: [Start]"} + importers + tail;
}

void TestShutdown::exitSteps()
{
    QFETCH(bool, importRunning);
    QFETCH(bool, autoImport);
    QFETCH(bool, autoReply);
    QFETCH(QStringList, trace);
    QStringList got;
    // The middle importer's entry is empty already.
    FrameShutdown exit(Recording(got, importRunning, autoImport, autoReply, {true, false, true}));
    QVERIFY(!exit.HasBegun());
    QVERIFY(exit.Run());
    QVERIFY(exit.HasBegun());
    QCOMPARE(got, trace);
}

void TestShutdown::exitRunsOnceAndPastAFailingStep()
{
    QStringList got;
    FrameShutdown::Steps s = Recording(got, true, false, false, {});
    // The cancel step throws. Run still returns true, logs the exception's message and goes on
    // through the poller exit to the final OK line.
    s.cancelImport = [] { throw std::runtime_error("disk gone"); };
    FrameShutdown exit(s);
    QVERIFY(exit.Run());
    QVERIFY(got.contains("OnAppExit: CancelImport failed: disk gone"));
    QVERIFY(got.contains("poller exit"));
    QCOMPARE(got.last(), QStringLiteral("OnAppExit: [OK]"));
    const int lines = got.size();
    // A second Run returns false and adds nothing to the trace, so the steps run at most once per
    // FrameShutdown.
    QVERIFY(!exit.Run());
    QCOMPARE(got.size(), lines);
}

void TestShutdown::exitFromTheApplication()
{
    TestApp::Options o;
    o.commandLine = "-level 5";
    // The real steps run against a test application with a database and an import array. Only
    // storing the placement and closing the frame are replaced by recorders, so their order can be
    // checked.
    o.extra = {{GlobalSlot::Database, [] { return std::make_unique<KVDatabase>(); }},
               {GlobalSlot::ImportArray, [] { return std::make_unique<CImportArray>(); }}};
    TestApp t(o);
    ImportService().CreateImporters();
    QCOMPARE(theImportArray().GetSize(), 3);
    theApp().SetMainWindowFlag(true);
    // Task 1 is begun before Run and ended only after it returns, so Run meets a task still in
    // progress.
    QVERIFY(theTasksDispatcher().TryBeginTask(1, 0));

    FrameShutdown::Steps steps = FrameShutdown::Steps::FromApplication();
    QStringList order;
    steps.storePlacement = [&] { order << "placement"; };
    steps.closeFrame = [&] { order << "close"; };
    FrameShutdown exit(steps);
    QVERIFY(exit.Run());
    theTasksDispatcher().EndTask(1);

    // The import service's only recorded call is CancelAndWait, and every one of the three
    // importer slots ends empty.
    QCOMPARE(t.import.log.Calls(), QStringList{"CancelAndWait"});
    for (int i = 0; i < 3; ++i)
        QVERIFY(theImportArray().GetAt(i) == nullptr);
    QVERIFY(!theApp().MainWindowFlag());
    QCOMPARE(order, (QStringList{"placement", "close"}));
    // The log shows the import cancelled before the importers went.
    QStringList lines;
    // Only this component's exit lines are kept, each cut to start at its OnAppExit text, so
    // whatever precedes it on the line does not matter.
    for (const QString &line : t.LogText().split('\n'))
        if (line.contains(" CMainFrame OnAppExit"))
            lines << line.mid(line.indexOf("OnAppExit")).trimmed();
    // There are three delete lines, one per importer, and no auto-reply line.
    QCOMPARE(lines, (QStringList{"OnAppExit: [Start]", "OnAppExit: [theImpSheduler.CancelImport()]",
                                 "OnAppExit: [delete theImportArray[i]]", "OnAppExit: [delete theImportArray[i]]",
                                 "OnAppExit: [delete theImportArray[i]]", "OnAppExit: [thePoller.Exit()]",
                                 "OnAppExit: [OK]"}));
}

void TestShutdown::close_data()
{
    // confirm is the stored CloseConfirm setting, tray is whether a tray is available and tick is
    // whether the notice's do-not-show box gets ticked. The other columns are what the run should
    // do and the setting afterwards.
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("noticeShown");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("confirmAfter");

    // The notice shows only with confirmation on and a tray. Ticking its box turns confirmation
    // off. Without a tray the window is minimised and the setting is left as it was.
    QTest::newRow("confirm on, tray") << true << true << false << true << "hide" << true;
    QTest::newRow("confirm on, tray, do-not-show ticked") << true << true << true << true << "hide" << false;
    QTest::newRow("confirm off, tray: silently hidden") << false << true << false << false << "hide" << false;
    QTest::newRow("confirm on, no tray: minimised") << true << false << false << false << "minimise" << true;
    QTest::newRow("confirm off, no tray: minimised") << false << false << false << false << "minimise" << false;
}

void TestShutdown::close()
{
    QFETCH(bool, confirm);
    QFETCH(bool, tray);
    QFETCH(bool, tick);
    QFETCH(bool, noticeShown);
    QFETCH(QString, action);
    QFETCH(bool, confirmAfter);
    XSettings settings(TestEnv::NewFolder() + "/s.ini");
    settings.SetInt(Setting::CloseConfirm, confirm);
    QStringList trace;
    CloseRules::Ops ops;
    // The notice gets a pointer to a flag, and writing 0 to it is how the ticked box reaches
    // CloseRules.
    ops.notice = [&](int *flag) {
        trace << "notice";
        if (tick)
            *flag = 0;
        return 1;
    };
    ops.storePlacement = [&] { trace << "placement"; };
    ops.hideToTray = [&] { trace << "hide"; };
    ops.minimise = [&] { trace << "minimise"; };
    CloseRules::Run(settings, tray, ops);
    QStringList expected;
    if (noticeShown)
        expected << "notice";
    expected << "placement" << action;
    // Any notice comes first, then the placement is stored, then the window is hidden or
    // minimised.
    QCOMPARE(trace, expected);
    QCOMPARE(settings.IsOn(Setting::CloseConfirm), confirmAfter);
}

void TestShutdown::secondCloseAfterTheTick()
{
    const QString file = TestEnv::NewFolder() + "/s.ini";
    XSettings settings(file);
    // A fresh settings file starts with confirmation on.
    QVERIFY(settings.IsOn(Setting::CloseConfirm));
    int notices = 0;
    CloseRules::Ops ops;
    ops.notice = [&](int *flag) {
        ++notices;
        *flag = 0;  // "Do not show this message again."
        return 1;
    };
    // The Decision's first field is true only on the run that showed the notice. The tick in the
    // first run makes the second run skip it, while the action stays hiding to the tray.
    QCOMPARE(CloseRules::Run(settings, true, ops), (CloseRules::Decision{true, CloseRules::Action::HideToTray}));
    QCOMPARE(CloseRules::Run(settings, true, ops), (CloseRules::Decision{false, CloseRules::Action::HideToTray}));
    QCOMPARE(notices, 1);
    // Kept for the next run.
    XSettings again(file);
    again.init();
    QVERIFY(!again.IsOn(Setting::CloseConfirm));
}

void TestShutdown::versionCheck_data()
{
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("noUpdate");
    QTest::addColumn<QStringList>("trace");
    QTest::addColumn<bool>("timerKept");
    // An update that is found replaces the data refresh with the updater on the main thread, or
    // with nothing when the update is put off. In both cases the version timer is stopped, while
    // an up-to-date answer keeps it running.
    QTest::newRow("up to date") << false << false << QStringList{"check on worker", "refresh on worker"} << true;
    QTest::newRow("update") << true << false << QStringList{"check on worker", "updater on main"} << false;
    QTest::newRow("update put off") << true << true << QStringList{"check on worker"} << false;
}

void TestShutdown::versionCheck()
{
    QFETCH(bool, update);
    QFETCH(bool, noUpdate);
    QFETCH(QStringList, trace);
    QFETCH(bool, timerKept);
    TestApp t;
    QMutex mutex;
    QStringList got;
    QThread *main = QThread::currentThread();
    // Callbacks run on the worker as well as on the main thread, so the list is guarded by a mutex
    // and each entry records which thread ran it.
    const auto where = [&](const QString &what) {
        QMutexLocker l(&mutex);
        got << what + (QThread::currentThread() == main ? " on main" : " on worker");
    };
    FrameTimers::Callbacks c;
    c.checkVersion = [&] {
        where("check");
        return update;
    };
    c.refreshServerData = [&] { where("refresh"); };
    c.noUpdate = [&] { return noUpdate; };
    c.runUpdaterAndExit = [&] { where("updater"); };
    FrameTimers timers(c);
    // The timer is started, with 7200000 ms, only so that IsActive can show whether the check
    // stopped it. The tick itself is fired by hand below.
    timers.Start(FrameTimers::VersionCheck, 7200000);
    // The spy is made before the tick so the emission cannot be missed, and the wait allows up to
    // 5 s because the check runs on another thread.
    QSignalSpy checked(&timers, &FrameTimers::versionChecked);
    timers.OnTimer(FrameTimers::VersionCheck);
    QVERIFY(checked.wait(5000));
    // The signal's argument is the check's own return value.
    QCOMPARE(checked.first().first().toBool(), update);
    QCOMPARE(got, trace);
    QCOMPARE(timers.IsActive(FrameTimers::VersionCheck), timerKept);
}

void TestShutdown::silentServerNeverHoldsTheWindow()
{
    TestApp t;
    QSemaphore answer;
    std::atomic<int> checks{0};
    bool updaterRan = false;
    FrameTimers::Callbacks c;
    c.checkVersion = [&] {
        ++checks;
        answer.acquire();  // the server says nothing until told to
        return true;
    };
    c.runUpdaterAndExit = [&] { updaterRan = true; };
    {
        FrameTimers timers(c);
        timers.OnTimer(FrameTimers::VersionCheck);
        // QTRY_COMPARE spins the event loop until the worker has entered the blocked check.
        QTRY_COMPARE(checks.load(), 1);
        // The window goes on meanwhile, and a second tick does not ask again.
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(100);
        // qWait(100) returning well under 1 s shows that the hanging check does not block the main
        // thread's event loop.
        QVERIFY(clock.elapsed() < 1000);
        timers.OnTimer(FrameTimers::VersionCheck);
        // The timers are still checking, and checks stays at 1 through the end, so the second tick
        // started no new check.
        QVERIFY(timers.IsChecking());
        // Exit: the timers stop without waiting long for the silent check.
        clock.restart();
        // Stop(100) must return within 1 s although the check is still blocked. The semaphore is
        // released only afterwards, so the worker can finish.
        timers.Stop(100);
        QVERIFY(clock.elapsed() < 1000);
        answer.release();
    }
    // The answer that came after the stop was dropped.
    QCoreApplication::processEvents();
    // Pending events were processed first, so a queued late result had its chance to start the
    // updater.
    QVERIFY(!updaterRan);
    QCOMPARE(checks.load(), 1);
}

// Once the end is asked, the timers' stop waits for a silent check only for
// what is left of the exit's bound, not its own 3 s.
void TestShutdown::stopKeepsToTheExitsBound()
{
    TestApp t;
    QSemaphore answer;
    std::atomic<int> checks{0};
    FrameTimers::Callbacks c;
    c.checkVersion = [&] {
        ++checks;
        answer.acquire();
        return false;
    };
    {
        FrameTimers timers(c);
        timers.OnTimer(FrameTimers::VersionCheck);
        QTRY_COMPARE(checks.load(), 1);
        // The exit is noted before Stop() is called without an argument and timed.
        NoteExitAsked(200);
        QElapsedTimer clock;
        clock.start();
        timers.Stop();
        const qint64 waited = clock.elapsed();
        answer.release();
        // This is cleared before the assertion, so a failing check still leaves no noted exit
        // behind for the tests after it.
        ClearForegroundWaitsCancelled();
        QVERIFY2(waited < 2000, qPrintable(QString::number(waited)));
    }
}

void TestShutdown::otherTimers()
{
    TestApp t;
    int compactions = 0;
    FrameTimers::Callbacks c;
    c.compactDatabase = [&] { ++compactions; };
    FrameTimers timers(c);
    timers.Start(FrameTimers::DataSync, 60000);
    timers.Start(FrameTimers::CompactDb, 7200000);
    QCOMPARE(timers.Interval(FrameTimers::DataSync), 60000);
    // A DataSync tick does not reach the compaction callback, the only callback set here. Only the
    // CompactDb tick calls it.
    timers.OnTimer(FrameTimers::DataSync);
    QCOMPARE(compactions, 0);
    timers.OnTimer(FrameTimers::CompactDb);
    QCOMPARE(compactions, 1);
    // Both timers stay active after firing, so each keeps repeating.
    QVERIFY(timers.IsActive(FrameTimers::DataSync));
    QVERIFY(timers.IsActive(FrameTimers::CompactDb));
    timers.Stop();
    QVERIFY(!timers.IsActive(FrameTimers::DataSync));
    // After Stop, a CompactDb tick no longer compacts.
    timers.OnTimer(FrameTimers::CompactDb);
    QCOMPARE(compactions, 1);
}

KORVANT_TEST_MAIN(TestShutdown)
#include "tst_shutdown.moc"
