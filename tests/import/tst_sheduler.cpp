/*
 * Tests the import scheduler and the import service that drives it. The service covers the
 * start-up import, monitor mode and the bounded stop. The scheduler covers moving monitor mode,
 * saving and loading its settings, due-time checks, per-change scheduled runs and file times. Each
 * test gets a fresh TestApp and database from init, and cleanup stops any importers before the app
 * is reset. Importers are reached by index in theImportArray, so the order in which FillArray adds
 * them fixes what each data row's index means.
 */
#include "ITrackFolder.h"

#include "app/TasksDispatcher.h"
#include "app/ThreadWait.h"
#include "import/CapInvImport.h"
#include "import/CapInvImporter.h"
#include "import/ImportSheduler.h"
#include "import/KVInvImport.h"
#include "import/XITrackInvImport.h"

#include <QElapsedTimer>
#include <QSemaphore>

#include <thread>

namespace {
// A background run that reads no stop until it is let go.
class StuckImport : public CBaseImport
{
public:
    // Releases entered first, so the test knows the thread is inside the run, then blocks on gate
    // until the test or the watcher releases it.
    int ImportData() override
    {
        entered.release();
        gate.acquire();
        return 0;
    }
    // Counts one permit per run that has begun; the test waits on it with a time-out.
    QSemaphore entered;
    // Holds no permit at first, so the run stays stuck until a release.
    QSemaphore gate;
};
} // namespace

// The start-up import, monitor mode by the scheduler, the stop, and the schedule.
class TestSheduler : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestApp> m_app;

    // Index 0 is ITrackPro, 1 the own format and 2 CAP, matching the index column of startup_data;
    // 3 is past the end.
    static void FillArray()
    {
        theImportArray().Add(std::make_unique<XITrackInvImport>());
        theImportArray().Add(std::make_unique<KVInvImport>(0));
        theImportArray().Add(std::make_unique<CapInvImport>(0));
    }

private slots:
    void init()
    {
        // A fresh app and database per test function keep settings and importers from leaking
        // between tests.
        m_app = std::make_unique<TestApp>(WithImportGlobals());
        QVERIFY(theDatabase().init());
    }
    void cleanup()
    {
        // The array may not exist when a test made no importers, so it is checked for null before
        // StopAll.
        if (CImportArray *a = theImportArrayIfAny())
            a->StopAll();
        m_app.reset();
    }

    // Each row sets the two start-up settings and the default importer index; expect names the one
    // outcome that must follow. Index 3 and -1 fall outside the three filled importers and must
    // give none.
    void startup_data()
    {
        QTest::addColumn<int>("everyTime");
        QTest::addColumn<int>("monitor");
        QTest::addColumn<int>("index");
        // "background", "monitor", "box" (monitor refused) or "none"
        QTest::addColumn<QString>("expect");
        QTest::newRow("every start, ITrackPro") << 1 << 0 << 0 << "background";
        QTest::newRow("every start, own format") << 1 << 0 << 1 << "none";
        QTest::newRow("every start, CAP") << 1 << 0 << 2 << "none";
        QTest::newRow("monitor, ITrackPro") << 0 << 1 << 0 << "monitor";
        QTest::newRow("monitor and every start, ITrackPro") << 1 << 1 << 0 << "monitor";
        QTest::newRow("monitor, own format") << 0 << 1 << 1 << "box";
        QTest::newRow("monitor, CAP") << 0 << 1 << 2 << "box";
        QTest::newRow("both off") << 0 << 0 << 0 << "none";
        QTest::newRow("both off, own format") << 0 << 0 << 1 << "none";
        QTest::newRow("invalid index") << 1 << 0 << 3 << "none";
        QTest::newRow("negative index, monitor") << 0 << 1 << -1 << "none";
    }
    void startup()
    {
        QFETCH(int, everyTime);
        QFETCH(int, monitor);
        QFETCH(int, index);
        QFETCH(QString, expect);
        ITrackFolder folder;
        FillArray();
        theSettings().SetInt(Setting::ImportEveryTime, everyTime);
        theSettings().SetInt(Setting::MonitorChanges, monitor);
        theSettings().SetInt(Setting::DefaultImportType, index);
        // The log may already hold this line from earlier work, so only a rise in its count counts
        // as a start.
        const int before = ImportLog().count("background mode is started");
        ImportService service;
        service.SchedulerInit();
        service.InventoryImportStart(true);
        // For an out-of-range index this may be null, so every check below guards it with imp &&.
        CBaseImport *imp = theImportArray().GetAt(index);
        const bool background = ImportLog().count("background mode is started") > before;
        QCOMPARE(background, expect == "background");
        QCOMPARE(service.Sheduler().MonitoredImport() != nullptr, expect == "monitor");
        QCOMPARE(imp && imp->IsMonitoring(), expect == "monitor");
        // The refusal box must show exactly once for monitor mode on a format other than
        // ITrackPro, and never otherwise.
        QCOMPARE(m_app->dialogs.log.Count("MessageBox|Monitor mode don't set."), expect == "box" ? 1 : 0);
        // After the stop, no importer may be left running or monitoring, whatever was started.
        service.CancelAndWait();
        for (int i = 0; i < theImportArray().GetSize(); ++i) {
            QVERIFY(!theImportArray().GetAt(i)->IsRunning());
            QVERIFY(!theImportArray().GetAt(i)->IsMonitoring());
        }
        // A file swap that did not happen: the monitor that ran runs again.
        service.ResumeMonitor();
        // Only the row that monitored before must monitor again; the others must stay idle.
        QCOMPARE(imp && imp->IsMonitoring(), expect == "monitor");
        QCOMPARE(service.Sheduler().MonitoredImport() != nullptr, expect == "monitor");
        service.CancelAndWait();
    }

    // Once the end is asked, the stop waits for an import thread only for
    // what is left of the exit's bound.
    void cancelKeepsToTheExitsBound()
    {
        auto stuck = std::make_unique<StuckImport>();
        StuckImport *importer = stuck.get();
        theImportArray().Add(std::move(stuck));
        // The run starts on its own thread, apart from the service built below.
        QVERIFY(importer->StartBackgroundImport());
        // Waits up to 10000 ms for the thread to enter ImportData, so the stop below meets a truly
        // stuck import.
        QVERIFY(importer->entered.tryAcquire(1, 10000));
        ImportService service;
        NoteExitAsked(200);
        // A stop that keeps to no bound would wait for the stuck import for
        // ever: it is let go after 3 s, so the test fails then, not at the
        // runner's time-out.
        QSemaphore stopped;
        // A watchdog: if the stop has not returned within 3000 ms, it opens the gate itself so the
        // test can end.
        std::thread letGo([&] {
            if (!stopped.tryAcquire(1, 3000))
                importer->gate.release();
        });
        QElapsedTimer clock;
        clock.start();
        service.CancelAndWait();
        const qint64 waited = clock.elapsed();
        // Tells the watchdog the stop returned, so it leaves the gate alone.
        stopped.release();
        letGo.join();
        ClearForegroundWaitsCancelled();
        // Opens the gate in case the watchdog did not; an extra permit is harmless because
        // ImportData acquires only once.
        importer->gate.release();
        QVERIFY(importer->WaitForRun(10000));
        // The 2000 ms limit is under the watchdog's 3000 ms, so a stop that ended only because the
        // gate opened still fails here.
        QVERIFY2(waited < 2000, qPrintable(QString::number(waited)));
    }

    // Moving monitor mode to another importer stops the first.
    void monitoredImportMoves()
    {
        ITrackFolder folder;
        FillArray();
        // A second ITrackPro importer at index 3 gives monitor mode somewhere to move.
        theImportArray().Add(std::make_unique<XITrackInvImport>());
        ImportSheduler sheduler;
        auto *first = theImportArray().GetAt(0);
        auto *second = theImportArray().GetAt(3);
        sheduler.SetMonitoredImport(first);
        QVERIFY(first->IsMonitoring());
        sheduler.SetMonitoredImport(second);
        QVERIFY(!first->IsMonitoring());
        QVERIFY(!first->IsRunning());
        QVERIFY(second->IsMonitoring());
        QCOMPARE(sheduler.MonitoredImport(), second);
        // CancelImport must stop the monitored importer and clear the scheduler's pointer.
        sheduler.CancelImport();
        QVERIFY(!second->IsRunning());
        QCOMPARE(sheduler.MonitoredImport(), nullptr);
    }

    void roundTrip()
    {
        {
            ImportSheduler s;
            s.m_eventType = ImportSheduler::Weekly;
            s.m_startTime = 1700000000;
            s.m_startDate = 1700003600;
            s.m_sourceFile1 = QStringLiteral("/x/host.ini");
            s.m_sourceFile2 = QStringLiteral("/y/INVENT.CAP");
            s.m_srcFileLastUpdate1 = 11;
            s.m_srcFileLastUpdate2 = 22;
            s.Save();
        }
        // Reads the ini file directly to check the stored keys under the Sheduler group, not only
        // what init gets back.
        QSettings raw(theSettings().FileName(), QSettings::IniFormat);
        // Weekly is stored as the number 3.
        QCOMPARE(raw.value("Sheduler/EventType").toInt(), 3);
        QCOMPARE(raw.value("Sheduler/ImportSourceFile2").toString(), QStringLiteral("/y/INVENT.CAP"));
        ImportSheduler back;
        back.init();
        QCOMPARE(back.m_eventType, 3);
        QCOMPARE(back.m_startTime, 1700000000);
        QCOMPARE(back.m_startDate, 1700003600);
        QCOMPARE(back.m_sourceFile1, QStringLiteral("/x/host.ini"));
        QCOMPARE(back.m_sourceFile2, QStringLiteral("/y/INVENT.CAP"));
        QCOMPARE(back.m_srcFileLastUpdate1, 11);
        QCOMPARE(back.m_srcFileLastUpdate2, 22);
        // Nothing arms the timer.
        QVERIFY(!back.IsTimerActive());
    }

    // With nothing stored, Load must give type 0, a start time no earlier than the moment before
    // the call, no recorded file time, and no due run.
    void defaultsWhenEmpty()
    {
        ImportSheduler s;
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        s.Load();
        QCOMPARE(s.m_eventType, 0);
        QVERIFY(s.m_startTime >= before);
        QCOMPARE(s.m_srcFileLastUpdate1, 0);
        QVERIFY(!s.IsDue());
    }

    // Daily rows show the match is by minute: 40 s after the start minute is still due, 60 s is
    // the next minute and is not. A monthly start on the month's last day is due on a shorter
    // month's last day.
    void isDue_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("due");
        const QDateTime start(QDate(2026, 1, 15), QTime(9, 30));  // a Thursday
        QTest::newRow("none") << 0 << start << start << false;
        QTest::newRow("on request") << 5 << start << start << false;
        QTest::newRow("once, at the start") << 1 << start << start << true;
        QTest::newRow("once, next day") << 1 << start << start.addDays(1) << false;
        QTest::newRow("daily, next day") << 2 << start << start.addDays(1).addSecs(40) << true;
        QTest::newRow("daily, other minute") << 2 << start << start.addDays(1).addSecs(60) << false;
        QTest::newRow("daily, before the start date") << 2 << start << start.addDays(-1) << false;
        QTest::newRow("weekly, a week on") << 3 << start << start.addDays(7) << true;
        QTest::newRow("weekly, six days on") << 3 << start << start.addDays(6) << false;
        QTest::newRow("monthly, a month on") << 4 << start << start.addMonths(1) << true;
        QTest::newRow("monthly, other day") << 4 << start << start.addDays(20) << false;
        const QDateTime end(QDate(2026, 1, 31), QTime(9, 30));
        QTest::newRow("monthly, 31st in February") << 4 << end << QDateTime(QDate(2026, 2, 28), QTime(9, 30)) << true;
    }
    void isDue()
    {
        QFETCH(int, type);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, now);
        QFETCH(bool, due);
        ImportSheduler s;
        s.m_eventType = type;
        // Start time and date are set from the same moment, so each row tests one start.
        s.m_startTime = start.toSecsSinceEpoch();
        s.m_startDate = start.toSecsSinceEpoch();
        QCOMPARE(s.IsDue(now), due);
        // A second check in the same minute is never due.
        QVERIFY(!s.IsDue(now));
    }

    // A scheduled run imports a file once, and again only when it changed.
    void scheduledRunOncePerChange()
    {
        const QString dir = TestEnv::NewFolder(QStringLiteral("sch"));
        const QString file = dir + QStringLiteral("/INVENT.CAP");
        WriteBytes(file, "x\r\n");
        theSettings().SetInt(Setting::DefaultImportType, 1);
        theSettings().SetString(Setting::Import2SrcFile, file);
        // Each run of this file ends with the same refusal.
        auto runs = [this] { return m_app->dialogs.log.Count("MessageBox|"); };
        ImportSheduler s;
        s.RunScheduledImport();
        // The default type 1 with a source file set must make the scheduler use its own CAP
        // importer.
        QVERIFY(s.ScheduledCap());
        QVERIFY(s.ScheduledCap()->WaitForRun(10000));
        QCOMPARE(s.m_sourceFile2, file);
        QVERIFY(s.m_srcFileLastUpdate2 > 0);
        QCOMPARE(runs(), 1);
        s.RunScheduledImport();
        QVERIFY(s.ScheduledCap()->WaitForRun(10000));
        // The file is unchanged, so the second run must not import again.
        QCOMPARE(runs(), 1);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The file's time is moved an hour back. It then differs from the recorded time, and the
        // run below must count it as a change even though it is older.
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        f.close();
        s.RunScheduledImport();
        QVERIFY(s.ScheduledCap()->WaitForRun(10000));
        QCOMPARE(runs(), 2);
        s.CancelImport();
        QVERIFY(!s.ScheduledCap()->IsRunning());
    }

    // A scheduled CAP run waiting for its turn is stopped by CancelImport,
    // whatever importer the member has chosen since it started.
    void cancelStopsScheduledCap_data()
    {
        QTest::addColumn<int>("typeNow");
        QTest::newRow("ITrackPro") << 0;
        QTest::newRow("own format") << 1;
        QTest::newRow("CAP") << 2;
    }
    void cancelStopsScheduledCap()
    {
        QFETCH(int, typeNow);
        const QString file = TestEnv::NewFolder(QStringLiteral("sch")) + QStringLiteral("/INVENT.CAP");
        WriteBytes(file, "x\r\n");
        theSettings().SetInt(Setting::DefaultImportType, 1);
        theSettings().SetString(Setting::Import2SrcFile, file);
        // Holding the import task keeps the scheduled CAP run waiting for its turn.
        TaskScope held(theTasksDispatcher(), CBaseImport::ImportTask, 1000);
        QVERIFY(held.Begun());
        ImportSheduler s;
        s.RunScheduledImport();
        QVERIFY(s.ScheduledCap());
        // Gives the run time to start and block on the held task.
        QTest::qWait(150);
        QVERIFY(s.ScheduledCap()->IsRunning());
        // Changes the chosen importer after the start, so the cancel cannot rely on the current
        // setting to find the run.
        theSettings().SetInt(Setting::DefaultImportType, typeNow);
        s.CancelImport();
        QVERIFY(!s.ScheduledCap()->IsRunning());
    }

    void fileTimes()
    {
        qint64 t = 0;
        // An empty path gives no time, and a missing file is never updated.
        QVERIFY(!ImportSheduler::GetFileTime(QString(), t));
        QVERIFY(!ImportSheduler::IsFileUpdated(QStringLiteral("/no/such/file"), 0));
        const QString file = TestEnv::NewFolder(QStringLiteral("ft")) + QStringLiteral("/a.txt");
        WriteBytes(file, "a");
        QVERIFY(ImportSheduler::GetFileTime(file, t));
        // The file counts as updated only when its time differs from the stored one: the same time
        // is not, and a stored time 5 less is.
        QVERIFY(!ImportSheduler::IsFileUpdated(file, t));
        QVERIFY(ImportSheduler::IsFileUpdated(file, t - 5));
    }
};

KORVANT_TEST_MAIN(TestSheduler)
#include "tst_sheduler.moc"
