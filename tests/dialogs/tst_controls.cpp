/*
 * Drives the program's custom controls with simulated mouse input and direct calls, and checks
 * what they report and paint. RBitmapButton groups are class-wide state read through the static
 * GroupSize and GroupCount, so each test uses its own group names and counts are compared with a
 * baseline. CSortHeaderCtrl's arrow is checked first as plain line geometry, then as painted
 * pixels. CSplitterControl drags are checked through its moved signal and its drag line's
 * geometry. CMyHyperLink clicks go to a test URL opener swapped in and out with
 * GuiUtils::SetUrlOpener.
 */
#include "TestApp.h"
#include "TestEnv.h"

#include "dialogs/CMyHyperLink.h"
#include "dialogs/CSortHeaderCtrl.h"
#include "dialogs/CSplitterControl.h"
#include "dialogs/GuiUtils.h"
#include "dialogs/RBitmapButton.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <memory>

class TestControls : public QObject
{
    Q_OBJECT
private slots:
    void groupChecksExclusively();
    void buttonWithoutGroupChecksAlone();
    void sameGroupTwiceKeepsOneEntry();
    void destroyedButtonLeavesGroup();
    void lastOfGroupLeavesNoGroup();
    void releaseSendsUserValue();
    void arrowLines_data();
    void arrowLines();
    void sortColumnPaintsArrowSection();
    void splitterClampsToRange();
    void splitterStartsWithoutRoom();
    void splitterChangeHeight();
    void splitterShowsItsLineWhileDragged_data();
    void splitterShowsItsLineWhileDragged();
    void notifyParentLinkNeverOpens();
    void plainLinkOpensItsUrl();
};

void TestControls::groupChecksExclusively()
{
    QWidget parent;
    RBitmapButton a(&parent), b(&parent), c(&parent);
    // SetGroup returns true for a non-empty name; an empty name is refused, as the next test
    // shows.
    for (RBitmapButton *button : {&a, &b, &c})
        QVERIFY(button->SetGroup("market"));
    parent.show();
    QTest::mouseClick(&a, Qt::LeftButton);
    QVERIFY(a.IsChecked());
    QTest::mouseClick(&b, Qt::LeftButton);
    QVERIFY(b.IsChecked());
    QVERIFY(!a.IsChecked());
    QVERIFY(!c.IsChecked());
    // A second click on the checked button keeps it checked.
    QTest::mouseClick(&b, Qt::LeftButton);
    QVERIFY(b.IsChecked());
    // Checking in code keeps the group exclusive too. Unlike a click, SetChecked(false) can leave
    // no button of the group checked.
    c.SetChecked(true);
    QVERIFY(!b.IsChecked());
    c.SetChecked(false);
    QVERIFY(!c.IsChecked());
}

void TestControls::buttonWithoutGroupChecksAlone()
{
    RBitmapButton lone, grouped;
    // The empty name is refused, so lone stays outside every group and checking it leaves grouped
    // checked.
    QVERIFY(!lone.SetGroup(QString()));
    QVERIFY(grouped.SetGroup("g"));
    grouped.SetChecked(true);
    lone.SetChecked(true);
    QVERIFY(lone.IsChecked());
    QVERIFY(grouped.IsChecked());
}

void TestControls::sameGroupTwiceKeepsOneEntry()
{
    RBitmapButton a;
    QVERIFY(a.SetGroup("twice"));
    QVERIFY(a.SetGroup("twice"));
    QCOMPARE(RBitmapButton::GroupSize("twice"), 1);
    // Moving to another group removes the button from the first one, so twice drops to 0.
    QVERIFY(a.SetGroup("other"));
    QCOMPARE(RBitmapButton::GroupSize("twice"), 0);
    QCOMPARE(RBitmapButton::GroupSize("other"), 1);
}

void TestControls::destroyedButtonLeavesGroup()
{
    TestApp env({.commandLine = QStringLiteral("-level 5")});
    auto a = std::make_unique<RBitmapButton>();
    RBitmapButton b;
    a->SetGroup("gone");
    b.SetGroup("gone");
    a->SetChecked(true);
    // Destroying the checked button must take it out of the group, leaving b alone in it.
    a.reset();
    QCOMPARE(RBitmapButton::GroupSize("gone"), 1);
    b.SetChecked(true);  // no dangling member to uncheck
    QVERIFY(b.IsChecked());
    QVERIFY(!env.LogText().contains("Clear DIB objects"));
}

// The last button of a group takes the group with it; the others stay.
void TestControls::lastOfGroupLeavesNoGroup()
{
    RBitmapButton other;
    QVERIFY(other.SetGroup("kept"));
    // The baseline already counts the kept group and any other group still alive, so the checks
    // below are relative to it.
    const int groups = RBitmapButton::GroupCount();
    {
        RBitmapButton last;
        QVERIFY(last.SetGroup("last"));
        QCOMPARE(RBitmapButton::GroupCount(), groups + 1);
    }
    QCOMPARE(RBitmapButton::GroupCount(), groups);
    QCOMPARE(RBitmapButton::GroupSize("kept"), 1);
}

void TestControls::releaseSendsUserValue()
{
    RBitmapButton button;
    // The value set here is what ctxButtonClicked carries: 1 in, 1 out.
    button.SetUserValue(1);
    button.resize(60, 60);
    button.show();
    QSignalSpy spy(&button, &RBitmapButton::ctxButtonClicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 1);
    QVERIFY(button.IsChecked());
}

void TestControls::arrowLines_data()
{
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QList<QLine>>("lines");
    QTest::addColumn<int>("shadowFrom");
    // Section 0,0 100x20: q = 5, r = 99, b = 19.
    QTest::newRow("ascending") << true
                               << QList<QLine>{QLine(89, 5, 94, 13), QLine(82, 13, 94, 13), QLine(89, 5, 82, 13)} << 2;
    // Read from the points: the ascending arrow has its tip at (89, 5) over a base on y = 13, and
    // the descending one has its base on y = 5 and its tip at (88, 14). Both lie near the right
    // edge of the 100-wide section, between x 82 and 94.
    QTest::newRow("descending") << false
                                << QList<QLine>{QLine(93, 5, 88, 14), QLine(83, 5, 88, 14), QLine(83, 5, 93, 5)} << 1;
}

void TestControls::arrowLines()
{
    QFETCH(bool, ascending);
    QFETCH(QList<QLine>, lines);
    QFETCH(int, shadowFrom);
    // ArrowLines is static and takes only the section rectangle and the direction, so the geometry
    // is checked without painting a header.
    const auto arrow = CSortHeaderCtrl::ArrowLines(QRect(0, 0, 100, 20), ascending);
    QCOMPARE(arrow.lines, lines);
    QCOMPARE(arrow.shadowFrom, shadowFrom);
}

void TestControls::sortColumnPaintsArrowSection()
{
    QStandardItemModel model(1, 3);
    model.setHorizontalHeaderLabels({"Make", "Model", "Year"});
    CSortHeaderCtrl header;
    header.setModel(&model);
    header.resize(300, 20);
    QCOMPARE(header.SortColumn(), -1);
    const QImage before = header.grab().toImage();
    header.SetSortArrow(2, false);
    QCOMPARE(header.SortColumn(), 2);
    QVERIFY(!header.SortAscending());
    const QImage after = header.grab().toImage();
    // Only the sort column's section changes.
    const int firstX = header.sectionViewportPosition(2);
    QCOMPARE(before.copy(0, 0, firstX, 20), after.copy(0, 0, firstX, 20));
    QVERIFY(before != after);
}

void TestControls::splitterClampsToRange()
{
    QWidget dialog;
    dialog.resize(400, 300);
    // A rectangle wider than tall makes the splitter horizontal, and its height is set to 5
    // whatever the rectangle's height.
    CSplitterControl splitter(QRect(10, 100, 300, 20), &dialog);
    QCOMPARE(splitter.GetOrientation(), CSplitterControl::Horizontal);
    QCOMPARE(splitter.height(), 5);
    // From the numbers below, the bar may move 40 px up and 60 px down from where it starts, so a
    // 500 px drag down reports 60.
    splitter.SetRange(40, 60);
    dialog.show();
    QSignalSpy moved(&splitter, &CSplitterControl::moved);
    const QPoint at(50, 2);
    QTest::mousePress(&splitter, Qt::LeftButton, {}, at);
    QTest::mouseMove(&splitter, at + QPoint(0, 500));
    QTest::mouseRelease(&splitter, Qt::LeftButton, {}, at + QPoint(0, 500));
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.at(0).at(0).toInt(), 60);
    // A release where the drag began moves nothing.
    QTest::mousePress(&splitter, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&splitter, Qt::LeftButton, {}, at);
    // So moved is emitted on each release, not only when the bar moves; this second emission sits
    // at index 1.
    QCOMPARE(moved.at(1).at(0).toInt(), 0);
}

void TestControls::splitterStartsWithoutRoom()
{
    QWidget dialog;
    // 4 x 200 is taller than wide, so the bar is vertical. With no SetRange call, a 78 px drag to
    // the right reports 0.
    CSplitterControl splitter(QRect(100, 10, 4, 200), &dialog);
    QCOMPARE(splitter.GetOrientation(), CSplitterControl::Vertical);
    dialog.show();
    QSignalSpy moved(&splitter, &CSplitterControl::moved);
    QTest::mousePress(&splitter, Qt::LeftButton, {}, QPoint(2, 50));
    QTest::mouseMove(&splitter, QPoint(80, 50));
    QTest::mouseRelease(&splitter, Qt::LeftButton, {}, QPoint(80, 50));
    QCOMPARE(moved.at(0).at(0).toInt(), 0);
}

void TestControls::splitterChangeHeight()
{
    QWidget parent;
    QWidget top(&parent), bottom(&parent);
    top.setGeometry(0, 0, 100, 50);
    bottom.setGeometry(0, 60, 100, 50);
    // AlignTop keeps the top edge and grows the height to 50 + 20 = 70. AlignBottom keeps the
    // bottom edge at 60 + 50 = 110 and moves the top down by 20, leaving a height of 30.
    CSplitterControl::ChangeHeight(&top, 20, CSplitterControl::AlignTop);
    CSplitterControl::ChangeHeight(&bottom, 20, CSplitterControl::AlignBottom);
    QCOMPARE(top.geometry(), QRect(0, 0, 100, 70));
    QCOMPARE(bottom.geometry(), QRect(0, 80, 100, 30));
}

void TestControls::splitterShowsItsLineWhileDragged_data()
{
    QTest::addColumn<QRect>("bar");
    QTest::addColumn<QPoint>("drag");
    // The line is 3 px thick and centred on the dragged position: 142 gives rows 141 to 143. The
    // vertical drag to 102 + 300 is clamped to 162, giving x 161.
    QTest::addColumn<QRect>("line");
    // Horizontal: centre y 102, range 62..162, dragged to 142.
    QTest::newRow("horizontal") << QRect(10, 100, 300, 20) << QPoint(0, 40) << QRect(10, 141, 300, 3);
    // Vertical: centre x 102, dragged past the range's upper limit 162.
    QTest::newRow("vertical") << QRect(100, 10, 4, 200) << QPoint(300, 0) << QRect(161, 10, 3, 200);
}

void TestControls::splitterShowsItsLineWhileDragged()
{
    QFETCH(QRect, bar);
    QFETCH(QPoint, drag);
    QFETCH(QRect, line);
    QWidget dialog;
    dialog.resize(400, 300);
    CSplitterControl splitter(bar, &dialog);
    splitter.SetRange(40, 60);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The drag line is a separate child of the dialog, hidden until a press on the bar.
    QWidget *dragLine = dialog.findChild<QWidget *>("splitterDragLine");
    QVERIFY(dragLine);
    QVERIFY(!dragLine->isVisible());
    const QPoint at(2, 2);
    QTest::mousePress(&splitter, Qt::LeftButton, {}, at);
    QVERIFY(dragLine->isVisible());
    QTest::mouseMove(&splitter, at + drag);
    QCOMPARE(dragLine->geometry(), line);
    const QImage shot = dialog.grab().toImage();
    // A point on the first of the two lines.
    const QPoint onLine = line.topLeft() + QPoint(line.width() > 3 ? 5 : 0, line.height() > 3 ? 5 : 0);
    // For the horizontal row the line is 300 x 3, so the point is (15, 141); for the vertical row
    // it is 3 x 200, so the point is (161, 15).
    QCOMPARE(shot.pixelColor(onLine), QColor(200, 200, 200));
    QTest::mouseRelease(&splitter, Qt::LeftButton, {}, at + drag);
    QVERIFY(!dragLine->isVisible());
}

void TestControls::notifyParentLinkNeverOpens()
{
    QStringList opened;
    // SetUrlOpener returns the opener it replaces. It is put back before the checks, because a
    // failing QCOMPARE returns from the test at once and would leave the capturing lambda
    // installed after the test has ended.
    auto previous = GuiUtils::SetUrlOpener([&](const QUrl &url) {
        opened << url.toString();
        return true;
    });
    // In notify-parent mode a click emits linkClicked with the id given here, 194, and never calls
    // the opener.
    CMyHyperLink link(nullptr, 194);
    link.SetLinkText("Contact Us");
    link.SetLinkUrl("https://www.korvant.example/contact");
    link.SetNotifyParent(true);
    link.show();
    QSignalSpy clicked(&link, &CMyHyperLink::linkClicked);
    QTest::mouseClick(&link, Qt::LeftButton);
    GuiUtils::SetUrlOpener(previous);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), 194);
    QVERIFY(opened.isEmpty());
}

void TestControls::plainLinkOpensItsUrl()
{
    QStringList opened;
    auto previous = GuiUtils::SetUrlOpener([&](const QUrl &url) {
        opened << url.toString();
        return true;
    });
    CMyHyperLink link;
    link.SetLinkText("Release notes");
    link.SetLinkUrl("https://www.korvant.example/notes");
    link.SetUseToolTip(true);
    link.SetToolTipText("Read them");
    link.show();
    QSignalSpy clicked(&link, &CMyHyperLink::linkClicked);
    QTest::mouseClick(&link, Qt::LeftButton);
    GuiUtils::SetUrlOpener(previous);
    // A plain link hands its URL to the opener once and emits no linkClicked.
    QCOMPARE(opened, QStringList{"https://www.korvant.example/notes"});
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(link.toolTip(), QStringLiteral("Read them"));
}

KORVANT_TEST_MAIN(TestControls)
#include "tst_controls.moc"
