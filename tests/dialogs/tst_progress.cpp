/*
 * Checks the progress dialog used by long runs: percent text and position arithmetic, cancel
 * reporting, key and close handling, disabling of the owner window, and the ForegroundRun busy
 * guard. Most tests create the dialog directly with Create and read its cancel state through
 * CheckCancelButton, which also clears it. The last test drives WidgetDialogs' IProgress from a
 * worker thread while the main thread processes events, then inspects the adapter's dialog.
 */
#include "ModalHelper.h"

#include "TestApp.h"
#include "TestEnv.h"

#include "dialogs/ProgressDlg.h"
#include "dialogs/WidgetDialogs.h"

#include <QLabel>
#include <QMainWindow>

#include <atomic>
#include <thread>

class TestProgress : public QObject
{
    Q_OBJECT
private slots:
    void tenStepsShowTenPercents();
    void cancelReportedOnce();
    void escapeAndCloseOnlyRaiseCancel();
    void enterDoesNothing();
    void percentText_data();
    void percentText();
    void emptyRangeShowsZero();
    void stepPastTheEndStartsOver();
    void ownerDisabledWhileUp();
    void ownerAlreadyDisabledStaysDisabled();
    void defaultCaption();
    void busyGuard();
    void adapterFromWorkerThread();
};

void TestProgress::tenStepsShowTenPercents()
{
    CProgressDlg dlg;
    QVERIFY(dlg.Create());
    // Before any step the text is ' 0 %' with spaces, which differs from the FormatPercent form
    // '0%'.
    QCOMPARE(dlg.PercentText(), QStringLiteral(" 0 %"));
    QStringList shown;
    for (int i = 0; i < 10; ++i) {
        // StepIt returns the position before the step. With a range of 0..100 and step 10, the
        // i-th call returns i*10 and the label then shows (i+1)*10%.
        QCOMPARE(dlg.StepIt(), i * 10);
        shown << dlg.findChild<QLabel *>(QStringLiteral("percentText"))->text();
    }
    QCOMPARE(shown, QStringList({"10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "100%"}));
}

void TestProgress::cancelReportedOnce()
{
    CProgressDlg dlg;
    dlg.Create();
    dlg.SetStatus(QStringLiteral("Importing inventory"));
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(!dlg.CheckCancelButton());
    QTest::mouseClick(dlg.findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    QVERIFY(dlg.isVisible());  // the working loop ends the dialog, not the button
    // True once after the click, then false: reading the flag clears it.
    QVERIFY(dlg.CheckCancelButton());
    QVERIFY(!dlg.CheckCancelButton());
}

void TestProgress::escapeAndCloseOnlyRaiseCancel()
{
    CProgressDlg dlg;
    dlg.Create();
    // Escape and close each set the cancel flag without hiding the dialog, and each one is read
    // and cleared separately.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QVERIFY(dlg.isVisible());
    QVERIFY(dlg.CheckCancelButton());
    dlg.close();
    QVERIFY(dlg.isVisible());
    QVERIFY(dlg.CheckCancelButton());
    QVERIFY(!dlg.CheckCancelButton());
}

void TestProgress::enterDoesNothing()
{
    CProgressDlg dlg;
    dlg.Create();
    dlg.findChild<QPushButton *>(QStringLiteral("cancelButton"))->setFocus();
    // Neither Return nor Enter triggers the focused Cancel button or closes the dialog.
    QTest::keyClick(&dlg, Qt::Key_Return);
    QTest::keyClick(&dlg, Qt::Key_Enter);
    QVERIFY(dlg.isVisible());
    QVERIFY(!dlg.CheckCancelButton());
}

void TestProgress::percentText_data()
{
    QTest::addColumn<qint64>("pos");
    QTest::addColumn<qint64>("lower");
    QTest::addColumn<qint64>("upper");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << qint64(0) << qint64(0) << qint64(100) << "0%";
    QTest::newRow("end") << qint64(100) << qint64(0) << qint64(100) << "100%";
    // Expected values follow (pos-lower)*100/(upper-lower), truncated: 1 of 3 gives 33, and 15 in
    // 10..20 gives 50.
    QTest::newRow("one of three") << qint64(1) << qint64(0) << qint64(3) << "33%";
    QTest::newRow("offset bounds") << qint64(15) << qint64(10) << qint64(20) << "50%";
    QTest::newRow("empty range") << qint64(5) << qint64(5) << qint64(5) << "0%";
    // 2000000000*100 does not fit in 32 bits, hence qint64. 2e11/2147483647 is about 93.1, shown
    // as 93%.
    QTest::newRow("large range") << qint64(2000000000) << qint64(0) << qint64(2147483647) << "93%";
}

void TestProgress::percentText()
{
    QFETCH(qint64, pos);
    QFETCH(qint64, lower);
    QFETCH(qint64, upper);
    QFETCH(QString, text);
    QCOMPARE(CProgressDlg::FormatPercent(pos, lower, upper), text);
}

// An import of an empty file sets the range 0..0: no division by zero.
void TestProgress::emptyRangeShowsZero()
{
    CProgressDlg dlg;
    dlg.Create();
    // Range 0..0 with step 1: both steps leave the position at 0 and the text at 0%.
    dlg.SetRange(0, 0);
    dlg.SetStep(1);
    dlg.StepIt();
    dlg.StepIt();
    QCOMPARE(dlg.PercentText(), QStringLiteral("0%"));
    QCOMPARE(dlg.Position(), 0);
}

void TestProgress::stepPastTheEndStartsOver()
{
    CProgressDlg dlg;
    dlg.Create();
    // Eleven steps of 10 on 0..100: the tenth reaches 100 and the eleventh starts over at 10.
    for (int i = 0; i < 11; ++i)
        dlg.StepIt();
    QCOMPARE(dlg.Position(), 10);
    QCOMPARE(dlg.PercentText(), QStringLiteral("10%"));
    // SetPos returns the old position, 10. The value 500 lies above the range and shows as 100%.
    QCOMPARE(dlg.SetPos(500), 10);
    QCOMPARE(dlg.PercentText(), QStringLiteral("100%"));
    // OffsetPos also returns the old position, 100, and 100-30 shows as 70%.
    QCOMPARE(dlg.OffsetPos(-30), 100);
    QCOMPARE(dlg.PercentText(), QStringLiteral("70%"));
}

void TestProgress::ownerDisabledWhileUp()
{
    QMainWindow main;
    main.show();
    {
        CProgressDlg dlg;
        QVERIFY(dlg.Create());  // no parent: the main window is the owner
        QVERIFY(!main.isEnabled());
        QVERIFY(dlg.isEnabled());
        // DestroyWindow re-enables the owner and hides the dialog.
        dlg.DestroyWindow();
        QVERIFY(main.isEnabled());
        QVERIFY(!dlg.isVisible());
    }
    {
        CProgressDlg dlg;
        dlg.Create(&main);
        QVERIFY(!main.isEnabled());
    }  // destroyed without DestroyWindow
    // The destructor alone also re-enables the owner.
    QVERIFY(main.isEnabled());
    // Hidden in the tray when the run begins (the size check's compaction):
    // shown from the tray meanwhile, the window takes no input either.
    main.hide();
    {
        CProgressDlg dlg;
        // Created while the main window is hidden, it still takes that window as owner, so showing
        // the window leaves it disabled until DestroyWindow.
        QVERIFY(dlg.Create());
        main.show();
        QVERIFY(!main.isEnabled());
        dlg.DestroyWindow();
        QVERIFY(main.isEnabled());
    }
}

void TestProgress::ownerAlreadyDisabledStaysDisabled()
{
    QMainWindow main;
    main.show();
    main.setEnabled(false);
    {
        CProgressDlg dlg;
        dlg.Create(&main);
    }
    // The owner's earlier disabled state is restored; it is not forced to enabled.
    QVERIFY(!main.isEnabled());
}

void TestProgress::defaultCaption()
{
    CProgressDlg dflt;
    QCOMPARE(dflt.windowTitle(), QStringLiteral("Inventory Import In Process"));
    // A caption passed to the constructor replaces the default.
    CProgressDlg named(QStringLiteral("Restoring data"));
    QCOMPARE(named.windowTitle(), QStringLiteral("Restoring data"));
}

void TestProgress::busyGuard()
{
    QVERIFY(!ForegroundRun::IsBusy());
    {
        // ForegroundRun holds a named run for its lifetime. A second guard with the same name
        // tests false, one with a different name is granted, and all are released at scope end.
        ForegroundRun first(QStringLiteral("import"));
        QVERIFY(first.Acquired());
        QVERIFY(ForegroundRun::IsBusy());
        QVERIFY(ForegroundRun::IsRunning(QStringLiteral("import")));
        // Pumped events start the same command again: refused.
        ForegroundRun second(QStringLiteral("import"));
        QVERIFY(!second);
        ForegroundRun other(QStringLiteral("backup"));
        QVERIFY(other);
    }
    QVERIFY(!ForegroundRun::IsBusy());
    {
        CProgressDlg dlg;
        dlg.Create();
        // A created progress dialog also marks the app busy until it is destroyed.
        QVERIFY(ForegroundRun::IsBusy());
    }
    QVERIFY(!ForegroundRun::IsBusy());
}

// The core's interface used from a worker: every call runs on the main thread.
void TestProgress::adapterFromWorkerThread()
{
    TestApp t;
    WidgetDialogs dialogs;
    // CreateProgress returns the IProgress interface, and the cast reaches the ProgressAdapter so
    // its dialog can be inspected afterwards.
    std::unique_ptr<IProgress> progress = dialogs.CreateProgress();
    auto *adapter = static_cast<ProgressAdapter *>(progress.get());
    std::atomic<bool> done{false};
    std::atomic<int> cancels{0};
    std::atomic<bool> created{false};
    std::thread worker([&] {
        progress->Create(QStringLiteral("Backup"));
        created = progress->IsCreated();
        progress->SetStatus(QStringLiteral("Packing"));
        progress->SetRange(0, 4);
        progress->SetStep(1);
        for (int i = 0; i < 4; ++i) {
            progress->StepIt();
            if (progress->CheckCancelButton())
                ++cancels;
        }
        done = true;
    });
    // Waits up to 10 seconds while processing main-thread events, so the worker's calls can run
    // there. The thread is joined only after done is set.
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
    worker.join();
    QVERIFY(created.load());
    QCOMPARE(cancels.load(), 0);
    // Four steps of 1 on 0..4 end at 100%, and the caption given to Create becomes the window
    // title.
    QCOMPARE(adapter->Dialog()->PercentText(), QStringLiteral("100%"));
    QCOMPARE(adapter->Dialog()->windowTitle(), QStringLiteral("Backup"));
}

KORVANT_TEST_MAIN(TestProgress)
#include "tst_progress.moc"
