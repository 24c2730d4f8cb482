/*
 * Tests the run frame that importers share, driven through KVInvImport on generated own-format
 * files and through small importers that throw or are stopped. It covers the log summary and
 * record counters, the cancel question answered No or Yes, background runs and the notices they
 * send the frame, and a run that waits while another task is held. It also covers a cancel that
 * ends that wait, exceptions inside a run or a monitor, and a stop from outside followed by the
 * next start. init gives each test a fresh TestApp, database and folder, and cleanup drops the
 * app, so nothing added to the import array carries over.
 */
#include "ImportFixture.h"

#include "import/KVInvImport.h"

#include "app/TasksDispatcher.h"
#include "app/XSettings.h"

#include <QElapsedTimer>

namespace {
// An importer whose run fails with an exception.
class ThrowingImport : public CBaseImport
{
public:
    // Every run throws a std::runtime_error; taskEndsAfterException expects it to be counted as
    // one error, with the import task released.
    int ImportData() override { throw std::runtime_error("broken"); }
};

// Stopped from outside, as Exit or a signal stops a run, once it has read `stopAt` lines.
class StoppedImport : public KVInvImport
{
public:
    explicit StoppedImport(int stopAt) : KVInvImport(0), m_stopAt(stopAt) {}
    // The base step runs first, then the count. A stop is requested only when the count reaches
    // stopAt exactly, so a stopAt of 0 or less never stops the run.
    void ProgressStep() override
    {
        KVInvImport::ProgressStep();
        if (++m_steps == m_stopAt)
            RequestStop();
    }

private:
    int m_stopAt;
    int m_steps = 0;
};

// A monitoring importer whose folder cannot even be named.
class BrokenMonitor : public CBaseImport
{
public:
    // Declares itself able to monitor, so SetMonitoring(true) is expected to succeed and start the
    // run that asks for the folder.
    explicit BrokenMonitor(bool standard) : m_standard(standard) { m_canMonitor = true; }
    // Throws a standard exception or, for the other data row, a plain int, so both kinds of
    // failure are covered.
    QString GetMonitorFolder() const override
    {
        if (m_standard)
            throw std::runtime_error("no folder");
        throw 1;
    }

private:
    bool m_standard;
};
} // namespace

// The run frame: cancel questions, background runs and the task registry.
class TestFramework : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestApp> m_app;
    QString m_dir;

    // An own-format file of `rows` short rows (a header names the columns).
    QString SmallFile(int rows, const QString &name = QStringLiteral("rows.csv"))
    {
        // Two header lines come first, then rows numbered from 1, so SmallFile(3) is a five-line
        // file. In the cancel and stop tests, step 1 is the column-name line, so step k reads file
        // line k + 1.
        QByteArray bytes = "Korvant Inventory Format\nID,P_NAME,P_PRICE,V_MAKE,V_MODEL,V_YEAR\n";
        for (int i = 1; i <= rows; ++i)
            bytes += QByteArray::number(i) + ",Part,1,Ford,Ka,2000\n";
        const QString path = m_dir + u'/' + name;
        WriteBytes(path, bytes);
        return path;
    }

    KVInvImport &Importer(const QString &path)
    {
        // The global import array owns the importer. The reference returned is to the element just
        // added, the last one, and the static_cast holds because that element was made a
        // KVInvImport here.
        theImportArray().Add(std::make_unique<KVInvImport>(0));
        auto *imp = static_cast<KVInvImport *>(theImportArray().GetAt(theImportArray().GetSize() - 1));
        imp->SetSourcePath(path);
        return *imp;
    }

private slots:
    void init()
    {
        // Each test starts from a fresh TestApp with the import globals, an initialised database
        // and a new folder for its files.
        m_app = std::make_unique<TestApp>(WithImportGlobals());
        QVERIFY(theDatabase().init());
        m_dir = TestEnv::NewFolder(QStringLiteral("fw"));
    }
    void cleanup() { m_app.reset(); }

    void summaryAndCounters()
    {
        KVInvImport &imp = Importer(SmallFile(4));
        // The total is 0 before a run and the number of data rows after it; the two header lines
        // are not counted.
        QCOMPARE(imp.GetTotalRecords(), 0);
        QCOMPARE(imp.RunImport(), 4);
        QCOMPARE(imp.GetTotalRecords(), 4);
        QVERIFY(ImportLog().contains("Start loading data..."));
        QVERIFY(ImportLog().contains("     Records inserted: 4\n"));
        QVERIFY(ImportLog().contains("End loading data."));
        QVERIFY(!theTasksDispatcher().IsTaskRunning(CBaseImport::ImportTask));
    }

    void cancelNoContinues()
    {
        KVInvImport &imp = Importer(SmallFile(10));
        imp.SetProgressInterval(0);
        // The recorded dialogs ask the cancel question at step 3 and answer No, so all 10 rows
        // still load and no cancellation message appears.
        m_app->dialogs.cancelAtStep = 3;
        m_app->dialogs.QueueAnswer(MsgBox::IdNo);
        QCOMPARE(imp.RunImport(), 10);
        QCOMPARE(CountRows(), 10);
        QCOMPARE(m_app->dialogs.log.Count("MessageBox|Are you sure you want to Cancel?"), 1);
        QCOMPARE(m_app->dialogs.log.Count("MessageBox|Import cancelled by user."), 0);
    }

    void cancelYesCommitsRowsSoFar()
    {
        KVInvImport &imp = Importer(SmallFile(10));
        imp.SetProgressInterval(0);
        m_app->dialogs.cancelAtStep = 4;  // the header line and three rows
        m_app->dialogs.QueueAnswer(MsgBox::IdYes);
        // Answering Yes at step 4 keeps the three rows already read: the value returned, the rows
        // stored and the inserted count all agree on 3.
        QCOMPARE(imp.RunImport(), 3);
        QCOMPARE(CountRows(), 3);
        QCOMPARE(imp.GetInsertedCount(), 3);
        QCOMPARE(m_app->dialogs.log.Count("MessageBox|Import cancelled by user."), 1);
        QVERIFY(ImportLog().contains("Import cancelled by user."));
        QVERIFY(!theTasksDispatcher().IsTaskRunning(CBaseImport::ImportTask));
    }

    void backgroundRunSendsNotices()
    {
        KVInvImport &imp = Importer(SmallFile(5));
        QVERIFY(imp.StartBackgroundImport());
        QVERIFY(imp.WaitForRun(10000));
        QCOMPARE(CountRows(), 5);
        // A finished background run sends two catalog notices, one progress start and a tray
        // message that gives the count of new records.
        QCOMPARE(m_app->frame.log.Count("NotifyCatalogChanged"), 2);
        QCOMPARE(m_app->frame.log.Count("ShowTrayMessage|Inventory data import completed.\nClick here to see new 5 records.|1"), 1);
        QVERIFY(m_app->frame.log.Count("ProgressStart|Importing:") == 1);
    }

    void backgroundWaitsForTaskAndStopEndsWait()
    {
        KVInvImport &imp = Importer(SmallFile(5));
        TasksDispatcher &tasks = theTasksDispatcher();
        // While task 3 is held, the background run waits: after 300 ms it is still running, no row
        // is stored and the import task is not yet taken.
        QVERIFY(tasks.BeginTask(3));
        QVERIFY(imp.StartBackgroundImport());
        QTest::qWait(300);
        QVERIFY(imp.IsRunning());
        QCOMPARE(CountRows(), 0);
        QVERIFY(!tasks.IsTaskRunning(CBaseImport::ImportTask));
        QElapsedTimer t;
        t.start();
        // CancelAndWait must end that waiting run within 2 seconds, leaving no rows and sending no
        // catalog notice.
        ImportService().CancelAndWait();
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!imp.IsRunning());
        QCOMPARE(CountRows(), 0);
        QCOMPARE(m_app->frame.log.Count("NotifyCatalogChanged"), 0);
        tasks.EndTask(3);

        // Once the auto-reply ends, a new run goes ahead.
        QVERIFY(tasks.BeginTask(3));
        // A new run started while task 3 is held again stores nothing until EndTask releases the
        // task, and then it loads all 5 rows.
        QVERIFY(imp.StartBackgroundImport());
        QTest::qWait(200);
        QCOMPARE(CountRows(), 0);
        tasks.EndTask(3);
        QVERIFY(imp.WaitForRun(10000));
        QCOMPARE(CountRows(), 5);
    }

    void taskEndsAfterException()
    {
        theImportArray().Add(std::make_unique<ThrowingImport>());
        CBaseImport *imp = theImportArray().GetAt(0);
        // An exception in the run is counted once and logged, and the import task is not left
        // taken: a new TaskScope can still begin on the dispatcher.
        QVERIFY(imp->StartBackgroundImport());
        QVERIFY(imp->WaitForRun(10000));
        QCOMPARE(imp->GetErrorCount(), 1);
        QVERIFY(ImportLog().contains("RunCallback: Unknown error."));
        QVERIFY(!theTasksDispatcher().IsTaskRunning(CBaseImport::ImportTask));
        TaskScope next(theTasksDispatcher(), 3, 100);
        QVERIFY(next.Begun());
    }

    void monitorThatThrowsNoLongerMonitors_data()
    {
        QTest::addColumn<bool>("standard");
        QTest::newRow("exception") << true;
        QTest::newRow("anything else") << false;
    }
    void monitorThatThrowsNoLongerMonitors()
    {
        QFETCH(bool, standard);
        theImportArray().Add(std::make_unique<BrokenMonitor>(standard));
        CBaseImport *imp = theImportArray().GetAt(0);
        // Monitoring starts, the first request for the folder throws, and monitoring is switched
        // off with one error logged under the callback's name.
        QVERIFY(imp->SetMonitoring(true));
        QVERIFY(imp->WaitForRun(10000));
        QVERIFY(!imp->IsMonitoring());
        QCOMPARE(imp->GetErrorCount(), 1);
        QVERIFY(ImportLog().contains("UpdatMonitoringCallback: "));
    }

    // Stopped from outside during a large import into an empty table: the
    // rows read so far are kept, the program's end does not wait for the
    // indexes (the next opening of the database makes them), the log says
    // where the run stopped, and the next start tells the member, once.
    void stopFromOutsideKeepsRowsAndTellsNextStart()
    {
        // Counts the table's indexes that have SQL text; SQLite stores NULL sql for its automatic
        // indexes, so only declared indexes are counted.
        const QString countIndexes =
            "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Inventory' AND sql IS NOT NULL";
        const int indexes = Column(countIndexes).toInt();
        // The file holds three times DeferIndexLines rows. A run stopped after stopAt steps keeps
        // stopAt - 1 rows and has read to file line stopAt + 1, because the format line is read
        // before step 1.
        const int rows = int(CKeyedImport::DeferIndexLines) * 3;
        const int stopAt = rows / 2;  // the header line is the first step
        const QString path = SmallFile(rows);
        {
            StoppedImport imp(stopAt);
            imp.SetSourcePath(path);
            imp.RunImport();
            QCOMPARE(imp.GetInsertedCount(), stopAt - 1);
        }
        QCOMPARE(CountRows(), stopAt - 1);
        const QString log = ImportLog();
        QVERIFY2(log.contains(QStringLiteral("Import from %1 stopped before its end: %2 records loaded, the file read to "
                                             "line %3")
                                  .arg(path)
                                  .arg(stopAt - 1)
                                  .arg(stopAt + 1)),
                 qPrintable(log));
        QVERIFY2(log.contains("they are made at its next start"), qPrintable(log));
        // After the stop, fewer declared indexes remain, and no tray message is shown at the stop
        // itself.
        QVERIFY(Column(countIndexes).toInt() < indexes);
        QCOMPARE(m_app->frame.log.Count("ShowTrayMessage"), 0);

        // The next start.
        theDatabase().CloseAll();
        QVERIFY(theDatabase().init());
        QCOMPARE(Column(countIndexes).toInt(), indexes);
        // Called twice, it reports the stopped run only once: one tray message with the count and
        // one log line with the path and the count.
        CBaseImport::ReportUnfinishedRun();
        CBaseImport::ReportUnfinishedRun();
        QCOMPARE(m_app->frame.log.Count(QStringLiteral("ShowTrayMessage|Inventory data import was stopped when the "
                                                       "program ended.\n%1 records were loaded.|1")
                                            .arg(stopAt - 1)),
                 1);
        QVERIFY(m_app->LogText().contains(
            QStringLiteral("The inventory import from %1 was stopped when the program ended: %2 records were loaded.")
                .arg(path)
                .arg(stopAt - 1)));
        QCOMPARE(m_app->frame.log.Count("ShowTrayMessage"), 1);

        // A run that ends leaves nothing to tell.
        KVInvImport whole(0);
        whole.SetSourcePath(path);
        whole.RunImport();
        QCOMPARE(CountRows(), rows);
        CBaseImport::ReportUnfinishedRun();
        QCOMPARE(m_app->frame.log.Count("ShowTrayMessage"), 1);
    }

    void cancelAndWaitMidRun()
    {
        // 300000 rows keep the background run busy long enough for it to be cancelled once its
        // progress has started.
        const int rows = 300000;
        KVInvImport &imp = Importer(SmallFile(rows));
        QVERIFY(imp.StartBackgroundImport());
        QTRY_VERIFY_WITH_TIMEOUT(m_app->frame.log.Count("ProgressStart|Importing:") == 1, 20000);
        QElapsedTimer t;
        t.start();
        ImportService().CancelAndWait();
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!imp.IsRunning());
        // Whatever was committed is counted, and nothing else.
        QCOMPARE(CountRows(), imp.GetInsertedCount());
        QVERIFY(CountRows() < rows);
        QCOMPARE(m_app->frame.log.Count("ShowTrayMessage"), 0);
        QCOMPARE(m_app->frame.log.Count("NotifyCatalogChanged"), 1);
    }
};

KORVANT_TEST_MAIN(TestFramework)
#include "tst_framework.moc"
