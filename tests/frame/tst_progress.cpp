/*
 * Exercises the progress model on its own, its bar-geometry helper, and the status bar that wraps
 * it. A run goes Begin, SetRange, then Step or SetPos. Each step returns a Change that says
 * whether the bar needs a redraw or the run has just ended, and the model resets itself when it
 * ends. CProgStatusBar forwards the same calls, counts its pane's redraws and switches the pane
 * between IdleWidth and RunningWidth. The last test checks that a request's outcome text gives way
 * to "Ready" after OutcomeMs while other texts stay.
 */
#include "TestEnv.h"

#include "frame/CProgStatusBar.h"
#include "frame/ProgressModel.h"

#include <QProgressBar>
#include <QTest>

class TestProgress : public QObject
{
    Q_OBJECT
private slots:
    void fourSteps();
    void stepsOfAnEmptyRange_data();
    void stepsOfAnEmptyRange();
    void manyStepsDrawOncePerPercent();
    void barRect_data();
    void barRect();
    void statusBarRunAndEnd();
    void requestOutcomeGivesWayToReady_data();
    void requestOutcomeGivesWayToReady();
};

// Over 0..4 each Step moves one unit, so the percent goes 25, 50, 75 with a Redraw each. The
// fourth step reaches 100 and returns Ended instead of Redraw, which is why 100 never lands in
// drawn.
void TestProgress::fourSteps()
{
    ProgressModel m;
    m.Begin("Importing data:");
    m.SetRange(0, 4);
    QList<int> drawn;
    ProgressModel::Change last = ProgressModel::Change::None;
    for (int i = 0; i < 4; ++i) {
        last = m.Step();
        if (last == ProgressModel::Change::Redraw)
            drawn << m.Percent();
    }
    QCOMPARE(drawn, (QList<int>{25, 50, 75}));
    QCOMPARE(last, ProgressModel::Change::Ended);
    QVERIFY(!m.IsVisible());
    QVERIFY(!m.IsRunning());
    // The end gives the range back for a run that sets none.
    QCOMPARE(m.Lower(), 0);
    QCOMPARE(m.Upper(), 100);
    QCOMPARE(m.Position(), 0);
    QVERIFY(m.Text().isEmpty());
}

// Both rows give a span that is zero or negative: equal bounds, and an upper bound below the
// lower.
void TestProgress::stepsOfAnEmptyRange_data()
{
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::newRow("0..0") << 0 << 0;
    QTest::newRow("5..2") << 5 << 2;
}

// Without a positive span, no step or position change is ever reported, and the percent stays 0.
void TestProgress::stepsOfAnEmptyRange()
{
    QFETCH(int, lower);
    QFETCH(int, upper);
    ProgressModel m;
    m.Begin("x");
    m.SetRange(lower, upper);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m.Step(), ProgressModel::Change::None);
    QCOMPARE(m.Percent(), 0);
    QCOMPARE(m.SetPos(7), ProgressModel::Change::None);
}

// 10000 steps over 0..10000 cross a new percent every 100 steps, so the test allows at most one
// redraw per percent from 0 through 100, 101 in all. The last step ends the run without
// EndProgress, and the pane is back at IdleWidth.
void TestProgress::manyStepsDrawOncePerPercent()
{
    CProgStatusBar bar;
    bar.resize(600, 24);
    bar.show();
    bar.BeginProgress("Importing data:");
    bar.SetRange(0, 10000);
    const int before = bar.Pane()->RedrawCount();
    for (int i = 0; i < 10000; ++i)
        bar.StepProgress();
    QVERIFY(bar.Pane()->RedrawCount() - before <= 101);
    QVERIFY(!bar.Model().IsVisible());
    QCOMPARE(bar.PaneWidth(), CProgStatusBar::IdleWidth);
}

void TestProgress::barRect_data()
{
    QTest::addColumn<int>("textWidth");
    QTest::addColumn<QRect>("expected");
    // Pane 0,0 200x20, blank 4: an empty text starts at the left edge.
    QTest::newRow("no text") << 0 << QRect(QPoint(0, 2), QPoint(139, 17));
    // With text, the bar starts 16 pixels past the text: 84 gives left 100. A text of 400 gives
    // left 416 and right 415, an empty width rather than a negative one.
    QTest::newRow("text") << 84 << QRect(QPoint(100, 2), QPoint(169, 17));
    QTest::newRow("text wider than the pane") << 400 << QRect(QPoint(416, 2), QPoint(415, 17));
}

void TestProgress::barRect()
{
    QFETCH(int, textWidth);
    QFETCH(QRect, expected);
    QCOMPARE(ProgressModel::BarRect(QRect(0, 0, 200, 20), textWidth, 4), expected);
}

void TestProgress::statusBarRunAndEnd()
{
    CProgStatusBar bar;
    bar.resize(600, 24);
    bar.show();
    QCOMPARE(bar.PaneWidth(), CProgStatusBar::IdleWidth);
    QVERIFY(!bar.GetProgressCtrl()->isVisible());
    bar.BeginProgress("Synchronizing");
    bar.SetRange(0, 4);
    QCOMPARE(bar.PaneWidth(), CProgStatusBar::RunningWidth);
    QVERIFY(bar.GetProgressCtrl()->isVisible());
    bar.StepProgress();
    QCOMPARE(bar.GetProgressCtrl()->value(), 1);
    // Position 3 of the range 0..4 is 75 percent.
    bar.SetProgressPos(3);
    QCOMPARE(bar.Model().Percent(), 75);
    bar.EndProgress();
    // The control's maximum and value come back as 100 and 0 even though the run had set the range
    // 0..4.
    bar.EndProgress();  // a second end changes nothing
    QCOMPARE(bar.PaneWidth(), CProgStatusBar::IdleWidth);
    QVERIFY(!bar.GetProgressCtrl()->isVisible());
    QCOMPARE(bar.GetProgressCtrl()->maximum(), 100);
    QCOMPARE(bar.GetProgressCtrl()->value(), 0);
}

// A request's outcome stays a moment, then the bar reads "Ready"; a request
// on its way, or any other text, stays until the next.
void TestProgress::requestOutcomeGivesWayToReady_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("settled");
    QTest::newRow("error") << QStringList{"Sending request ...", "Request error"} << "Ready";
    QTest::newRow("complete") << QStringList{"Sending request ...", "Request complete"} << "Ready";
    QTest::newRow("sending again") << QStringList{"Request error", "Sending request ..."} << "Sending request ...";
    QTest::newRow("backup") << QStringList{"Request complete", "No data backed up."} << "No data backed up.";
}

void TestProgress::requestOutcomeGivesWayToReady()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, settled);
    CProgStatusBar bar;
    bar.show();
    for (const QString &text : texts)
        bar.ShowStatus(text);
    QCOMPARE(bar.currentMessage(), texts.last());
    // Before the wait the last text shows unchanged; the extra 500 ms lets the outcome timer fire
    // before the settled text is checked.
    QTest::qWait(CProgStatusBar::OutcomeMs + 500);
    QCOMPARE(bar.currentMessage(), settled);
}

KORVANT_TEST_MAIN(TestProgress)
#include "tst_progress.moc"
