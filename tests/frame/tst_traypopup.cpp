/*
 * Checks the tray pop-up window and the geometry helpers it uses. PopupPlacement computes where a
 * pop-up of a given size sits beside the panel, the one-pixel line it grows from and how its
 * picture is offset while it slides. CTrayPopupWnd::Show opens a pop-up whose display and hover
 * timers are mostly fired here by calling OnTimer directly, with a cursor position the test moves
 * at will. A QPointer to the pop-up turns null once the window has deleted itself after closing.
 * Clicks become application signals, and the window must show without taking focus and must fit
 * its text.
 */
#include "TestApp.h"
#include "TestEnv.h"

#include "frame/CTrayPopupWnd.h"
#include "frame/PopupPlacement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using PopupPlacement::Edge;

// Lets Edge be a column of the test data tables.
Q_DECLARE_METATYPE(PopupPlacement::Edge)

namespace {

// The whole screen; every placement below is worked out from it.
const QRect Screen(0, 0, 1280, 800);

// Zero display and animation times keep the runs short. The cursor is read through the pointer at
// each look, so the caller's QPoint must outlive the pop-up, and changing it moves the mouse as
// the pop-up sees it. The available area leaves a 40-pixel strip at the bottom of the 800-pixel
// screen, so these pop-ups land on the bottom edge.
CTrayPopupWnd::Options Quick(QPoint *cursor)
{
    CTrayPopupWnd::Options o;
    o.displayMs = 0;
    o.animationMs = 0;
    o.cursor = [cursor] { return *cursor; };
    o.screen = Screen;
    o.available = QRect(0, 0, 1280, 760);
    return o;
}

} // namespace

class TestTrayPopup : public QObject
{
    Q_OBJECT
private slots:
    // Any pop-up a test leaves open, such as one still closing, is shut before the next test.
    void cleanup() { CTrayPopupWnd::CloseAll(); }
    void placement_data();
    void placement();
    void slideFollowsTheEdge_data();
    void slideFollowsTheEdge();
    void staysWhileHovered();
    void closesSoonAfterTheMouseLeaves();
    void displayTimeEndsItUnhovered();
    void clicks_data();
    void clicks();
    void toolWindowWithoutFocus();
    void slidesInAndBack();
    void closeAllAtExit();
    void textFits_data();
    void textFits();
};

void TestTrayPopup::placement_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<int>("height");
    QTest::addColumn<Edge>("edge");
    QTest::addColumn<QRect>("rect");

    // Each pop-up is 120 wide and sits in the far corner on the panel's side. A bottom panel gives
    // x = 1280 - 120 = 1160 and y = 760 - 110 = 650. A left panel moves x to the area's left edge,
    // 48, and y to 800 - 110 = 690.
    QTest::newRow("panel at the bottom") << QRect(0, 0, 1280, 760) << 110 << Edge::Bottom << QRect(1160, 650, 120, 110);
    QTest::newRow("panel at the top") << QRect(0, 30, 1280, 770) << 110 << Edge::Top << QRect(1160, 30, 120, 110);
    QTest::newRow("panel on the left") << QRect(48, 0, 1232, 800) << 110 << Edge::Left << QRect(48, 690, 120, 110);
    QTest::newRow("panel on the right") << QRect(0, 0, 1232, 800) << 110 << Edge::Right << QRect(1112, 690, 120, 110);
    QTest::newRow("no panel: bottom-right of the area")
        << QRect(0, 0, 1280, 800) << 110 << Edge::None << QRect(1160, 690, 120, 110);
    // An area only 90 high cuts the 110 height to 90, placed at the area's top, y 0. With a
    // 24-pixel top bar and a 56-pixel bottom panel (800 - 744), the bottom panel wins, giving y =
    // 744 - 110 = 634.
    QTest::newRow("height cut to the area") << QRect(0, 0, 1280, 90) << 110 << Edge::Bottom << QRect(1160, 0, 120, 90);
    // Two panels: the wider one decides.
    QTest::newRow("top bar and bottom panel") << QRect(0, 24, 1280, 720) << 110 << Edge::Bottom
                                              << QRect(1160, 634, 120, 110);
}

void TestTrayPopup::placement()
{
    QFETCH(QRect, available);
    QFETCH(int, height);
    QFETCH(Edge, edge);
    QFETCH(QRect, rect);
    const PopupPlacement::Placement p = PopupPlacement::Place(QSize(120, height), Screen, available);
    QCOMPARE(p.edge, edge);
    QCOMPARE(p.rect, rect);
}

void TestTrayPopup::slideFollowsTheEdge_data()
{
    QTest::addColumn<Edge>("edge");
    QTest::addColumn<QRect>("collapsed");
    QTest::addColumn<QPoint>("halfwayOffset");
    // Of the pop-up at (100, 200, 120, 110). Bottom: grows upwards, the top of the picture leads.
    QTest::newRow("bottom") << Edge::Bottom << QRect(100, 309, 120, 1) << QPoint(0, 0);
    // The collapsed line is the row or column on the panel's side: bottom gives y = 200 + 110 - 1
    // = 309, and right gives x = 100 + 120 - 1 = 219. For top and left the picture is shifted back
    // by the hidden part, for example 55 - 110 = -55, so its lower or right part shows first.
    // Bottom and right need no shift.
    QTest::newRow("top") << Edge::Top << QRect(100, 200, 120, 1) << QPoint(0, -55);
    QTest::newRow("left") << Edge::Left << QRect(100, 200, 1, 110) << QPoint(-60, 0);
    QTest::newRow("right") << Edge::Right << QRect(219, 200, 1, 110) << QPoint(0, 0);
}

void TestTrayPopup::slideFollowsTheEdge()
{
    QFETCH(Edge, edge);
    QFETCH(QRect, collapsed);
    QFETCH(QPoint, halfwayOffset);
    const QRect full(100, 200, 120, 110);
    QCOMPARE(PopupPlacement::Collapsed(full, edge), collapsed);
    // Half the full size along the growing axis: 60 of 120 for side panels, 55 of 110 otherwise.
    const QSize half = (edge == Edge::Left || edge == Edge::Right) ? QSize(60, 110) : QSize(120, 55);
    QCOMPARE(PopupPlacement::ContentOffset(full.size(), half, edge), halfwayOffset);
    // At full size no edge shifts the picture.
    QCOMPARE(PopupPlacement::ContentOffset(full.size(), full.size(), edge), QPoint(0, 0));
}

void TestTrayPopup::staysWhileHovered()
{
    TestApp t;
    // The point (1200, 700) lies inside the placed rect (1160, 650, 120, 110).
    QPoint cursor(1200, 700);  // on the pop-up
    QPointer<CTrayPopupWnd> popup = CTrayPopupWnd::Show("You have new queries : 2.\nClick here to see.", 0, Quick(&cursor));
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    QSignalSpy closing(popup.data(), &CTrayPopupWnd::closing);
    // The display time is over while the mouse rests on it: it stays and looks every 50 ms.
    popup->OnTimer(CTrayPopupWnd::DisplayTimer);
    QVERIFY(!popup->IsClosing());
    // The end of the display time hands over to the hover timer and stops the display timer.
    QVERIFY(popup->IsTimerActive(CTrayPopupWnd::HoverTimer));
    QVERIFY(!popup->IsTimerActive(CTrayPopupWnd::DisplayTimer));
    // Two hundred looks with the mouse still on the pop-up never close it.
    for (int i = 0; i < 200; ++i)
        popup->OnTimer(CTrayPopupWnd::HoverTimer);
    QVERIFY(!popup->IsClosing());
    QCOMPARE(closing.count(), 0);
    // The first look after the mouse left closes it.
    cursor = QPoint(10, 10);
    popup->OnTimer(CTrayPopupWnd::HoverTimer);
    // closing is emitted once, and then the window deletes itself, which the QPointer shows after
    // the event loop has run.
    QCOMPARE(closing.count(), 1);
    QTRY_VERIFY(popup.isNull());
}

void TestTrayPopup::closesSoonAfterTheMouseLeaves()
{
    TestApp t;
    QPoint cursor(1200, 700);
    CTrayPopupWnd::Options o = Quick(&cursor);
    // Real timers this time, with a 100 ms display time.
    o.displayMs = 100;
    QPointer<CTrayPopupWnd> popup = CTrayPopupWnd::Show("Import finished", 1, o);
    QSignalSpy closing(popup.data(), &CTrayPopupWnd::closing);
    // Waiting 400 ms, well past the display time, leaves the pop-up open because the cursor is on
    // it.
    QTest::qWait(400);
    QVERIFY(popup);
    QCOMPARE(closing.count(), 0);
    QElapsedTimer clock;
    cursor = QPoint(0, 0);
    clock.start();
    QVERIFY(closing.wait(2000));
    // One hover period, plus what a loaded machine adds to a timer.
    QVERIFY2(clock.elapsed() < CTrayPopupWnd::HoverPollMs + 150, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY(popup.isNull());
}

void TestTrayPopup::displayTimeEndsItUnhovered()
{
    TestApp t;
    QPoint cursor(0, 0);
    // With the cursor at the screen corner, away from the pop-up, the end of the display time
    // starts the close at once.
    QPointer<CTrayPopupWnd> popup = CTrayPopupWnd::Show("x", 0, Quick(&cursor));
    popup->OnTimer(CTrayPopupWnd::DisplayTimer);
    QVERIFY(popup->IsClosing());
    QTRY_VERIFY(popup.isNull());

    // Hovered, but the pop-up does not stay when told not to.
    cursor = QPoint(1200, 700);
    CTrayPopupWnd::Options o = Quick(&cursor);
    // With stayWhileHovered off, the pop-up closes even with the cursor on it. The cleanup slot
    // finishes the close.
    o.stayWhileHovered = false;
    popup = CTrayPopupWnd::Show("x", 0, o);
    popup->OnTimer(CTrayPopupWnd::DisplayTimer);
    QVERIFY(popup->IsClosing());
}

void TestTrayPopup::clicks_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("onOptions");
    QTest::addColumn<QString>("signal");
    // Action 0 is the poll notice and 1 the import notice. A click on the options rectangle gives
    // PoolNotifyOpt for either.
    QTest::newRow("poll news") << 0 << false << "PoolNotify";
    QTest::newRow("import news") << 1 << false << "ImportNotify";
    QTest::newRow("options of poll news") << 0 << true << "PoolNotifyOpt";
    QTest::newRow("options of import news") << 1 << true << "PoolNotifyOpt";
}

void TestTrayPopup::clicks()
{
    QFETCH(int, action);
    QFETCH(bool, onOptions);
    QFETCH(QString, signal);
    TestApp t;
    QStringList got;
    AppSignals &s = t.App().Signals();
    connect(&s, &AppSignals::PoolNotify, this, [&] { got << "PoolNotify"; });
    connect(&s, &AppSignals::PoolNotifyOpt, this, [&] { got << "PoolNotifyOpt"; });
    connect(&s, &AppSignals::ImportNotify, this, [&] { got << "ImportNotify"; });
    QPoint cursor(0, 0);
    QPointer<CTrayPopupWnd> popup = CTrayPopupWnd::Show("You have new messages : 1.\n Click to see.", action, Quick(&cursor));
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    QVERIFY(popup->OptionsRect().width() > 10);
    // (60, 80) is widget-relative, in the body of the 120x110 pop-up and away from the options
    // rectangle.
    const QPoint at = onOptions ? popup->OptionsRect().center() : QPoint(60, 80);
    QTest::mouseClick(popup, Qt::LeftButton, {}, at);
    // Exactly one signal, and then the pop-up closes itself.
    QTRY_COMPARE(got, QStringList{signal});
    QTRY_VERIFY(popup.isNull());
}

void TestTrayPopup::toolWindowWithoutFocus()
{
    TestApp t;
    QPoint cursor(0, 0);
    // The text carries markup, and Text() must return it exactly as given.
    QPointer<CTrayPopupWnd> popup = CTrayPopupWnd::Show("<b>not bold</b>", 0, Quick(&cursor));
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    const Qt::WindowFlags f = popup->windowFlags();
    QVERIFY(f.testFlag(Qt::Tool));
    QVERIFY(f.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(f.testFlag(Qt::FramelessWindowHint));
    // Shown without taking the focus (the screenshot under a real X server checks the effect).
    QVERIFY(popup->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(f.testFlag(Qt::WindowDoesNotAcceptFocus));
    // A short alert takes the usual client size.
    QCOMPARE(popup->size(), QSize(CTrayPopupWnd::ClientWidth, CTrayPopupWnd::ClientHeight));
    QCOMPARE(popup->Text(), QStringLiteral("<b>not bold</b>"));
    popup->CloseAnimated();
}

void TestTrayPopup::slidesInAndBack()
{
    TestApp t;
    QPoint cursor(0, 0);
    CTrayPopupWnd::Options o = Quick(&cursor);
    o.animationMs = 150;
    QPointer<CTrayPopupWnd> popup = CTrayPopupWnd::Show("x", 0, o);
    // It starts as a line on the panel's edge and grows up to its place.
    QCOMPARE(popup->Placement().edge, Edge::Bottom);
    // At the start the pop-up is a short strip whose bottom is the area's last row, 759 = 760 - 1.
    // It then grows to the full placed rect.
    QVERIFY(popup->height() < 20);
    QCOMPARE(popup->geometry().bottom(), 759);
    QTRY_COMPARE(popup->geometry(), QRect(1160, 650, 120, 110));
    // CloseAnimated keeps the window alive while it slides back, and it is deleted only
    // afterwards.
    popup->CloseAnimated();
    QVERIFY(popup);  // still sliding back
    QTRY_VERIFY(popup.isNull());
}

void TestTrayPopup::closeAllAtExit()
{
    TestApp t;
    QPoint cursor(0, 0);
    QPointer<CTrayPopupWnd> a = CTrayPopupWnd::Show("a", 0, Quick(&cursor));
    QPointer<CTrayPopupWnd> b = CTrayPopupWnd::Show("b", 1, Quick(&cursor));
    QCOMPARE(CTrayPopupWnd::OpenCount(), 2);
    // CloseAll deletes at once: both QPointers are null with no event loop in between, and the
    // count is back to zero.
    CTrayPopupWnd::CloseAll();
    QVERIFY(a.isNull());
    QVERIFY(b.isNull());
    QCOMPARE(CTrayPopupWnd::OpenCount(), 0);
}

// Every word of the text can be read: the pop-up grows to hold it, and a
// short alert keeps the usual size.
void TestTrayPopup::textFits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("usualSize");
    QTest::newRow("poll") << "You have new queries : 3.\nClick here to see." << true;
    // Rows marked false are not held to the usual size, only to the width cap and to fitting their
    // text.
    QTest::newRow("import") << "Inventory data import completed.\nClick here to see new 1000000 records." << false;
    QTest::newRow("import cut by Exit")
        << "Inventory data import was stopped when the program ended.\n1000000 records were loaded." << false;
    QTest::newRow("unfinished import") << "Inventory data import did not finish when the program last ran." << false;
}

void TestTrayPopup::textFits()
{
    QFETCH(QString, text);
    QFETCH(bool, usualSize);
    TestApp t;
    QPoint cursor(0, 0);
    QPointer<CTrayPopupWnd> popup = CTrayPopupWnd::Show(text, 1, Quick(&cursor));
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    const QSize size = popup->size();
    // The window's geometry is the placement's rect, whatever size the text made it.
    QCOMPARE(popup->geometry(), popup->Placement().rect);
    if (usualSize)
        QCOMPARE(size, QSize(CTrayPopupWnd::ClientWidth, CTrayPopupWnd::ClientHeight));
    QVERIFY(size.width() <= CTrayPopupWnd::MaxClientWidth);
    const QRect area = CTrayPopupWnd::TextArea(size);
    QVERIFY(QRect(QPoint(0, 0), size).contains(area));
    // The text is laid out as the check expects the pop-up to show it: word-wrapped, centred, in
    // the link font, within the text area's width and an unlimited 10000 height. The resulting box
    // must fit inside the area.
    const QRect needed = QFontMetrics(popup->LinkFont(false))
                             .boundingRect(QRect(area.topLeft(), QSize(area.width(), 10000)),
                                           Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
    QVERIFY2(area.contains(needed), qPrintable(QStringLiteral("%1x%2 needed, %3x%4 given")
                                                   .arg(needed.width())
                                                   .arg(needed.height())
                                                   .arg(area.width())
                                                   .arg(area.height())));
    popup->CloseAnimated();
}

KORVANT_TEST_MAIN(TestTrayPopup)
#include "tst_traypopup.moc"
