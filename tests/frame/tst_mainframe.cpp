/*
 * Qt Test cases for the main window. Most cases build a CMainFrame over RecordingPanes, a pane
 * factory that records which lists and browsers it makes and what is called on them, inside a
 * TestApp or ClientEnv environment. They then drive the frame through OnCreate, ShowPane,
 * SelectNode, market switches, key clicks and calls from worker threads, and check what the
 * window, its docks, its info panel and the recorded logs show. The start-up cases instead run the
 * application's InitInstance with a GuiFrameFactory against the FakeServer that initTestCase
 * starts once. OnCreate is needed before most frame calls, and cleanup resets the process-wide
 * foreground-run state after every case.
 */
#include "../application/ClientEnv.h"
#include "RecordingPanes.h"
#include "FakeServer.h"
#include "SampleAnswers.h"
#include "TestApp.h"
#include "TestEnv.h"

#include "app/ForegroundRun.h"
#include "app/ThreadWait.h"
#include "app/XSettings.h"
#include "db/KVDatabase.h"
#include "db/SqlDb.h"
#include "frame/CChildView.h"
#include "frame/CInfoPanelCtrl.h"
#include "frame/CLogo.h"
#include "frame/CMainFrame.h"
#include "frame/CProgStatusBar.h"
#include "frame/CSizingControlBar.h"
#include "frame/GuiFrameFactory.h"
#include "frame/CNavigatorTree.h"
#include "frame/CTrayIcon.h"
#include "frame/CTrayPopupWnd.h"
#include "dialogs/NodeIds.h"
#include "dialogs/CMyHyperLink.h"
#include "application/SingleInstance.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <QToolBar>

#include <memory>
#include <thread>

namespace {

using K = IPaneFactory::ListKind;

// A member who has logged in before, with automatic login.
void PrepareMember(ClientEnv &env)
{
    // Stores the automatic-login settings and a password that the start-up cases rely on before
    // InitInstance runs.
    env.StoreSettings([](XSettings &s) {
        s.SetInt(Setting::AutoPool, 0);
        s.SetInt(Setting::AutoLogin, 1);
        s.SetString(Setting::Password, "sample");
    });
    // QVERIFY inside this void helper only returns from the helper on failure, so the passport and
    // close steps are skipped but the calling case goes on.
    QVERIFY(theDatabase().init());
    theDatabase().SetPassportId("P1001");
    // Closing every connection leaves the database for the application's own start-up to open
    // again.
    theDatabase().CloseAll();
}

} // namespace

// Each private slot is one Qt Test case, run in declaration order; a slot whose name ends in _data
// supplies the rows for the slot of the same name without it.
class TestMainFrame : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void createsInOrder();
    void showPane_data();
    void showPane();
    void browserAfterListLeavesNoCurrentList();
    void unknownKindOnlyHidesFilterBars();
    void defaultMarket_data();
    void defaultMarket();
    void breadcrumb_data();
    void breadcrumb();
    void pageTitleJoinsBreadcrumbAfterLoad();
    void newButtonFollowsPage();
    void marketSwitchMakesNoIconAnew();
    void f6WalksThePanes();
    void layoutFirstStartAndKept();
    void navigatorShownAtFirstStartThenAsLeft();
    void noticeClickClearsBlinkAndSaves();
    void contactUsShowsOneBox();
    void logoUnderDockWidgetHidesAndReturns();
    void panesRealizedAfterFirstExpose();
    void workerCallsNeverWaitAndKeepOrder();
    void progressFromWorkerCrossesOncePerPercent();
    void failingPaneFactoryEndsStartup();
    void listThatCannotBeMadeIsToldAndTriedAgain();
    void databaseErrorAtStep6ShowsBoxAndFrame();
    void closeWithoutTrayMinimises();
    void pollNewsRaisesNoticeAndCounters();
    void countersCountedAsideLatestWins();
    void catalogRecountedAfterEachImport();
    void exitDropsQueuedRefresh();
    void secondStartBringsFrameForward_data();
    void secondStartBringsFrameForward();
    void rowIconsKeptAcrossPaints();
    void synchronizeMetaKeepsToOneBound();

private:
    // Started once for the whole run and shared by the start-up cases, which point the client at
    // its Url.
    FakeServer m_server;
};

void TestMainFrame::initTestCase()
{
    m_server.Start();
    // Every operation gets its sample answer first; poll is scripted after that, so its answer is
    // the one set here.
    SampleAnswers::ScriptAll(m_server);
    m_server.Script("poll", {FakeServer::Response(0)});
}

// An Exit a test ran stays asked for the process: the next test starts anew.
void TestMainFrame::cleanup()
{
    // Qt Test calls cleanup after every case, failed ones included, so these resets always run
    // before the next case.
    ClearForegroundWaitsCancelled();
    ForegroundRun::ResetEnd();
}

void TestMainFrame::createsInOrder()
{
    // The higher log level makes the log hold the numbered "OnCreate N:" lines checked below.
    TestApp env({.commandLine = QStringLiteral("-level 5")});
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    const QString log = env.LogText();
    int last = -1;
    for (int step = 1; step <= 10; ++step) {
        // The colon keeps "OnCreate 1:" from matching step 10's line. A missing step gives -1,
        // which fails because last starts at -1 and only grows. Each step must therefore be logged
        // after the one before it, 1 through 10.
        const int at = log.indexOf(QStringLiteral("OnCreate %1:").arg(step));
        QVERIFY2(at > last, qPrintable(QString::number(step)));
        last = at;
    }
    // isVisibleTo checks the navigator's own shown state relative to the frame, so it is
    // meaningful even though the frame itself is never shown here.
    QVERIFY(!frame.NavigatorBar()->isVisibleTo(&frame));
    QCOMPARE(frame.DetailsBar()->windowTitle(), QStringLiteral("Details"));
    QCOMPARE(frame.NavigatorBar()->windowTitle(), QStringLiteral("Navigator"));
    QCOMPARE(frame.dockWidgetArea(frame.NavigatorBar()), Qt::LeftDockWidgetArea);
    QCOMPARE(frame.dockWidgetArea(frame.DetailsBar()), Qt::BottomDockWidgetArea);
    // No list is made before it is first shown; then, those that show
    // details are told where, the inventory lists are not.
    QVERIFY(panes.lists.empty());
    // Asking List() for a kind is what makes that list, so after this loop panes.lists holds these
    // three.
    for (K kind : {K::PartQueries, K::Orders, K::PartInventory})
        QVERIFY(frame.List(kind));
    QCOMPARE(panes.lists[K::PartQueries]->details, panes.det);
    QCOMPARE(panes.lists[K::Orders]->details, panes.det);
    // Inventory lists are given no details pane, so their pointer stays null.
    QVERIFY(panes.lists[K::PartInventory]->details == nullptr);
    QCOMPARE(frame.ChildView()->InfoPanel()->height(), CChildView::InfoPanelHeight);
}

void TestMainFrame::showPane_data()
{
    // kind is passed to ShowPane; listType is what GetActiveListType then reports, 0 for panes
    // that are not lists; list is the recorded list expected as current; pane is the shown
    // widget's objectName; details is whether the Details dock is visible.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("listType");
    QTest::addColumn<int>("list");  // -1 none, else ListKind
    QTest::addColumn<QString>("pane");
    QTest::addColumn<bool>("details");
    QTest::newRow("1 document") << 1 << 0 << -1 << "DocBrowser" << false;
    QTest::newRow("2 part queries") << 2 << 1 << int(K::PartQueries) << "Part queries" << true;
    QTest::newRow("3 parts inventory") << 3 << 3 << int(K::PartInventory) << "Parts inventory" << false;
    QTest::newRow("4 speciality") << 4 << 0 << -1 << "Speciality" << false;
    QTest::newRow("5 messages") << 5 << 6 << int(K::Messages) << "Messages" << true;
    QTest::newRow("6 hot deals") << 6 << 7 << int(K::HotDeals) << "Hot deals" << true;
    QTest::newRow("7 car queries") << 7 << 2 << int(K::CarQueries) << "Car queries" << true;
    QTest::newRow("8 car inventory") << 8 << 4 << int(K::CarInventory) << "Car inventory" << false;
    QTest::newRow("9 orders") << 9 << 8 << int(K::Orders) << "Purchase orders" << true;
    QTest::newRow("184 dashboard") << 184 << 0 << -1 << "Dashboard" << false;
}

void TestMainFrame::showPane()
{
    QFETCH(int, kind);
    QFETCH(int, listType);
    QFETCH(int, list);
    QFETCH(QString, pane);
    QFETCH(bool, details);
    TestApp env;
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    // The frame is shown so that isVisible on the Details dock reports real visibility.
    frame.show();
    // A filter bar is opened first so the case can check that ShowPane hides it for every kind.
    frame.ChildView()->ShowFilterBar(CChildView::PartsFilter, true);
    // Clearing the details log leaves only what ShowPane does. Every row expects exactly one
    // Clear, including those where the Details dock stays hidden.
    panes.det->log.clear();
    frame.ShowPane(kind);
    QCOMPARE(frame.GetPaneKind(), kind);
    QCOMPARE(frame.GetActiveListType(), listType);
    // panes.lists is only indexed when list is not negative, because the ternary evaluates one
    // branch.
    QCOMPARE(frame.CurrentList(), list < 0 ? nullptr : static_cast<IRecordList *>(panes.lists[K(list)]));
    QCOMPARE(frame.ChildView()->ShownPane()->objectName(), pane);
    QCOMPARE(frame.DetailsBar()->isVisible(), details);
    QCOMPARE(panes.det->log, QStringList{"Clear"});
    QVERIFY(!frame.ChildView()->IsFilterBarShown(CChildView::PartsFilter));
    // The one pane shown fills the view below the info panel.
    QCOMPARE(frame.ChildView()->Panes()->geometry().bottom(), frame.ChildView()->rect().bottom());
}

void TestMainFrame::browserAfterListLeavesNoCurrentList()
{
    TestApp env;
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    // A list pane first, then a browser pane: the browser leaves no current list and resets the
    // list type to 0, as the document row of showPane_data does.
    frame.ShowPane(CMainFrame::PaneHotDeals);
    QVERIFY(frame.CurrentList());
    frame.ShowPane(CMainFrame::PaneDocument);
    QVERIFY(!frame.CurrentList());
    QCOMPARE(frame.GetActiveListType(), 0);
}

void TestMainFrame::unknownKindOnlyHidesFilterBars()
{
    TestApp env;
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    frame.ShowPane(CMainFrame::PaneOrders);
    frame.ChildView()->ShowFilterBar(CChildView::CarsFilter, true);
    // 77 matches no pane. GetPaneKind still reports it, but the list type and the shown pane stay
    // those of the orders pane; only the filter bar goes.
    frame.ShowPane(77);
    QCOMPARE(frame.GetPaneKind(), 77);
    QCOMPARE(frame.GetActiveListType(), int(ListOrders));
    QCOMPARE(frame.ChildView()->ShownPane()->objectName(), QStringLiteral("Purchase orders"));
    QVERIFY(!frame.ChildView()->IsFilterBarShown(CChildView::CarsFilter));
}

void TestMainFrame::defaultMarket_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("newButton");
    QTest::newRow("cars") << 1 << 1 << "Cars" << "Buy a Car";
    QTest::newRow("parts") << 0 << 0 << "Parts" << "Buy a Part";
}

void TestMainFrame::defaultMarket()
{
    QFETCH(int, setting);
    QFETCH(int, mode);
    QFETCH(QString, name);
    QFETCH(QString, newButton);
    TestApp env;
    // Set before the frame is built, so that OnCreate reads it. In the rows, 1 gives the car
    // market and 0 the parts market.
    theSettings().SetInt(Setting::DefaultMarket, setting);
    RecordingPanes panes;
    CMainFrame frame(panes);
    // -1 before OnCreate shows that the market is chosen during creation, not in the constructor.
    QCOMPARE(frame.GetMarketMode(), -1);
    QVERIFY(frame.OnCreate());
    QCOMPARE(frame.GetMarketMode(), mode);
    QCOMPARE(frame.GetMarketModeName(), name);
    QCOMPARE(frame.GetNewButtonText(), newButton);
    QCOMPARE(frame.GetPaneKind(), int(CMainFrame::PaneDashboard));
    // The new tree selects its Home and the switch shows Home again: only this market's dashboard.
    QVERIFY(!panes.log.isEmpty());
    // filter matches by substring. The count of entries naming this mode's dashboard equals the
    // whole log size only if every recorded call was that one, with none for the other market.
    QCOMPARE(panes.log.filter(QStringLiteral("ShowDashboard|%1").arg(mode)).size(), panes.log.size());
    QCOMPARE(frame.GetPageSection(), 0);
}

void TestMainFrame::breadcrumb_data()
{
    // Sections 1 to 5 give a leading word; 0 and the unknown 9 give none, which leaves the space
    // before the market name, as in " Parts > My Catalog". A title is appended after " > " only
    // when showTitle is set and the title is not empty.
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("showTitle");
    QTest::addColumn<QString>("expected");
    QTest::newRow("home") << 0 << "" << false << " Parts > My Catalog";
    QTest::newRow("buy") << 1 << "" << false << "Buy Parts > My Catalog";
    QTest::newRow("sell") << 2 << "" << false << "Sell Parts > My Catalog";
    QTest::newRow("general") << 3 << "" << false << "General Parts > My Catalog";
    QTest::newRow("affiliate") << 4 << "" << false << "Affiliate Parts > My Catalog";
    QTest::newRow("sale") << 5 << "" << false << "Sale Parts > My Catalog";
    QTest::newRow("unknown section") << 9 << "" << false << " Parts > My Catalog";
    QTest::newRow("title shown") << 2 << "Nuts & Bolts" << true << "Sell Parts > My Catalog > Nuts & Bolts";
    QTest::newRow("title not shown") << 2 << "Nuts & Bolts" << false << "Sell Parts > My Catalog";
    QTest::newRow("empty title") << 2 << "" << true << "Sell Parts > My Catalog";
}

void TestMainFrame::breadcrumb()
{
    QFETCH(int, section);
    QFETCH(QString, title);
    QFETCH(bool, showTitle);
    QFETCH(QString, expected);
    CInfoPanelCtrl panel;
    // The panel asks this callable for its context when it builds the breadcrumb; section is
    // captured by value.
    panel.SetContextSource([section] { return CInfoPanelCtrl::Context{section, "Parts", "My Catalog"}; });
    panel.SetTitle(title);
    panel.SetShowTitle(showTitle);
    QCOMPARE(panel.GetBreadcrumb(), expected);
}

void TestMainFrame::pageTitleJoinsBreadcrumbAfterLoad()
{
    TestApp env;
    theSettings().SetInt(Setting::DefaultMarket, 0);
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    // In the parts market the General node gives section General and page name General, so the
    // breadcrumb has two parts until a title arrives.
    frame.SelectNode(NodeGeneral);
    QCOMPARE(frame.InfoPanel()->GetBreadcrumb(), QStringLiteral("General Parts > General"));
    // titleLoaded is the callback the frame handed to the document browser; it has to be set
    // before it is called below.
    QVERIFY(panes.doc->titleLoaded);
    panes.doc->titleLoaded(QStringLiteral("Fees & terms"));
    QCOMPARE(frame.InfoPanel()->GetBreadcrumb(), QStringLiteral("General Parts > General > Fees & terms"));
    // The next page's breadcrumb waits for that page's own title.
    frame.SelectNode(NodeMessages);
    QCOMPARE(frame.InfoPanel()->GetBreadcrumb(), QStringLiteral("General Parts > Messages"));
    // An empty title from the details browser adds nothing, so the messages breadcrumb keeps its
    // two parts.
    panes.det->titleLoaded(QString());
    QCOMPARE(frame.InfoPanel()->GetBreadcrumb(), QStringLiteral("General Parts > Messages"));
}

void TestMainFrame::newButtonFollowsPage()
{
    TestApp env;
    theSettings().SetInt(Setting::DefaultMarket, 0);
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    // The button the member sees: the one on the bar.
    auto newButton = [&] {
        // An empty string comes back when no action has this object name, which then fails every
        // comparison below.
        for (QAction *a : frame.ToolBar()->actions())
            if (a->objectName() == QLatin1String("tool32820"))
                return a->text();
        return QString();
    };
    // Only the catalog page gives "New Record"; the other parts pages tried give "Buy a Part".
    const QList<std::pair<int, QString>> pages = {{NodeGeneral, "Buy a Part"}, {NodePartsCatalog, "New Record"},
                                                  {NodeMessages, "Buy a Part"}};
    for (const auto &[node, text] : pages) {
        frame.SelectNode(node);
        QCOMPARE(newButton(), text);
    }
    frame.SwitchToCars();
    QCOMPARE(newButton(), QStringLiteral("Buy a Car"));
    // Home after a switch is a page like any other.
    frame.SwitchToParts();
    QCOMPARE(newButton(), QStringLiteral("Buy a Part"));
    // Leaving the cars market from a page other than Home must still give the parts button after
    // the switch back.
    frame.SwitchToCars();
    frame.SelectNode(NodeMessages);
    frame.SwitchToParts();
    QCOMPARE(newButton(), QStringLiteral("Buy a Part"));
}

void TestMainFrame::marketSwitchMakesNoIconAnew()
{
    TestApp env;
    theSettings().SetInt(Setting::DefaultMarket, 0);
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    // An icon made anew has a key of its own (and decodes its pictures again).
    const auto iconKeys = [&] {
        // cacheKey identifies an icon's shared data: copies of one icon keep its key, while an
        // icon built anew gets a key of its own.
        QSet<qint64> keys;
        for (QAction *a : frame.ToolBar()->actions())
            if (!a->isSeparator() && !a->icon().isNull())
                keys.insert(a->icon().cacheKey());
        for (QTreeWidgetItemIterator it(frame.PartsTree()); *it; ++it)
            keys.insert((*it)->icon(0).cacheKey());
        return keys;
    };
    // One round trip happens first, so the baseline holds the keys after a switch rather than
    // those made at creation.
    frame.SwitchToCars();
    frame.SwitchToParts();
    const QSet<qint64> first = iconKeys();
    QVERIFY(!first.isEmpty());
    for (int i = 0; i < 3; ++i) {
        frame.SwitchToCars();
        frame.SwitchToParts();
        const QSet<qint64> again = iconKeys();
        // again may hold fewer keys than first but none outside it; any key not in first means
        // some icon was built again.
        QVERIFY2(again.size() <= first.size() && QSet<qint64>(again).subtract(first).isEmpty(),
                 "a market switch made an icon anew");
    }
}

void TestMainFrame::f6WalksThePanes()
{
    TestApp env;
    theSettings().SetInt(Setting::DefaultMarket, 0);
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    frame.show();
    frame.activateWindow();
    // The focus checks below read QApplication::focusWidget, which needs this window to be the
    // active one.
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    // The navigator is not visible right after OnCreate, so it is shown here to take part in the
    // F6 cycle.
    frame.NavigatorBar()->show();
    // The messages page shows the messages list and the Details dock, giving three panes to walk.
    frame.SelectNode(NodeMessages);
    QWidget *list = panes.lists[K::Messages]->Widget();
    QWidget *details = panes.det->Widget();
    QVERIFY(details->isVisible());
    // F6 goes from the tree to the list, then to the details, then wraps back to the tree.
    const QList<QWidget *> forward = {frame.PartsTree(), list, details, frame.PartsTree()};
    // Each pane shows that it has the keyboard: the navigator's selection in
    // the highlight colour with it, greyed without.
    CNavigatorTree *tree = frame.PartsTree();
    const auto selection = [tree] {
        const QRect item = tree->visualItemRect(tree->currentItem());
        // Samples a pixel 3 px inside the current row's right edge and 2 px below its top, where
        // the selection colour is painted.
        return tree->viewport()->grab().toImage().pixelColor(item.right() - 3, item.top() + 2);
    };
    QList<QColor> shown;
    for (QWidget *expected : forward) {
        QTest::keyClick(&frame, Qt::Key_F6);
        QCOMPARE(QApplication::focusWidget(), expected);
        shown << selection();
    }
    // A colour counts as grey when its red and blue parts differ by less than 30.
    const auto grey = [](const QColor &c) { return std::abs(c.red() - c.blue()) < 30; };
    // The tree has focus at the first and last presses, so those samples match and are not grey.
    // With focus on the list or the details, the selection is greyed the same way both times.
    QVERIFY2(!grey(shown[0]), qPrintable(shown[0].name()));
    QVERIFY2(grey(shown[1]), qPrintable(shown[1].name()));
    QCOMPARE(shown[2], shown[1]);
    QCOMPARE(shown[3], shown[0]);
    // Focus ended on the tree, so Shift+F6 walks back to the details, then the list, then the
    // tree.
    for (QWidget *expected : {details, list, static_cast<QWidget *>(frame.PartsTree())}) {
        QTest::keyClick(&frame, Qt::Key_F6, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), expected);
    }
    // A hidden bar is skipped.
    frame.DetailsBar()->hide();
    // Starting from the tree, the first press goes to the list and the second wraps past the
    // hidden details to the tree.
    QTest::keyClick(&frame, Qt::Key_F6);
    QTest::keyClick(&frame, Qt::Key_F6);
    QCOMPARE(QApplication::focusWidget(), frame.PartsTree());
}

void TestMainFrame::layoutFirstStartAndKept()
{
    TestApp env;
    theSettings().SetInt(Setting::DefaultMarket, 0);
    RecordingPanes panes;
    // Keeps the first frame's size, to compare with the second frame built from the stored layout.
    QSize size;
    {
        CMainFrame frame(panes);
        QVERIFY(frame.OnCreate());
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // Most of the screen, not the widgets' least size.
        const QRect room = frame.screen()->availableGeometry();
        // Both width and height must be at least three quarters of the screen's available area.
        QVERIFY2(frame.width() >= room.width() * 3 / 4 && frame.height() >= room.height() * 3 / 4,
                 qPrintable(QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height())));
        // The Details bar opens with room for a page.
        frame.SelectNode(NodeMessages);
        // QTRY_ retries because the dock's height settles only after layout events have been
        // processed.
        QTRY_VERIFY(frame.DetailsBar()->height() >= frame.height() / 4);
        frame.NavigatorBar()->show();
        // Sets the navigator to 300 px wide and the details to 200 px high, then shrinks the
        // window, before close stores the layout.
        frame.resizeDocks({frame.NavigatorBar()}, {300}, Qt::Horizontal);
        frame.resizeDocks({frame.DetailsBar()}, {200}, Qt::Vertical);
        frame.resize(700, 500);
        QTRY_COMPARE(frame.NavigatorBar()->width(), 300);
        size = frame.size();
        frame.close();  // stores the layout
    }
    // A new frame over the same panes: the size and dock sizes it shows come from what the first
    // frame's close stored.
    CMainFrame again(panes);
    QVERIFY(again.OnCreate());
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.size(), size);
    QVERIFY(again.NavigatorBar()->isVisible());
    QTRY_COMPARE(again.NavigatorBar()->width(), 300);
    again.SelectNode(NodeMessages);
    QTRY_COMPARE(again.DetailsBar()->height(), 200);
}

// The first start shows the navigator; after it the member's choice stands.
void TestMainFrame::navigatorShownAtFirstStartThenAsLeft()
{
    TestApp env;
    theSettings().SetInt(Setting::DefaultMarket, 0);
    RecordingPanes panes;
    {
        CMainFrame frame(panes);
        QVERIFY(frame.OnCreate());
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // Visible here once shown, unlike the navigator's state straight after OnCreate on an
        // unshown frame in createsInOrder.
        QVERIFY(frame.NavigatorBar()->isVisible());
        frame.NavigatorBar()->hide();
        frame.close();
    }
    CMainFrame again(panes);
    QVERIFY(again.OnCreate());
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QVERIFY(!again.NavigatorBar()->isVisible());
}

void TestMainFrame::noticeClickClearsBlinkAndSaves()
{
    TestApp env;
    // The setting that allows blinking is set before the panel is made.
    theSettings().SetInt(Setting::BlinkNewInfo, 1);
    CInfoPanelCtrl panel;
    panel.resize(600, 25);
    panel.show();
    // The notice is shown before the blink is asked for; the end of this case tries the other
    // order.
    panel.ShowNotice(true);
    panel.SetNoticeBlink(true);
    QVERIFY(panel.Notice()->isVisible());
    QVERIFY(panel.Notice()->IsBlinking());
    QSignalSpy clicked(&panel, &CInfoPanelCtrl::noticeClicked);
    QTest::mouseClick(panel.Notice(), Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(!panel.Notice()->IsBlinking());
    // A new XSettings read from the settings file shows that the click's 0 was written out, not
    // only held in memory.
    XSettings stored(env.SettingsFile());
    stored.init();
    QCOMPARE(stored.GetInt(Setting::BlinkNewInfo), 0);
    // Hiding the notice also stops a blink started while hidden.
    panel.ShowNotice(false);
    panel.SetNoticeBlink(true);
    QVERIFY(!panel.Notice()->IsBlinking());
}

void TestMainFrame::contactUsShowsOneBox()
{
    TestApp env;
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    frame.resize(900, 600);
    frame.show();
    QTest::mouseClick(frame.InfoPanel()->Link(), Qt::LeftButton);
    // Count matches entries starting with this prefix, so exactly one message box is logged for
    // the click.
    QCOMPARE(env.dialogs.log.Count("MessageBox|"), 1);
    // The box is expected to be the first dialog call logged, with text saying the feature is not
    // yet available.
    QVERIFY(env.dialogs.log.Calls().first().contains("not yet available"));
}

void TestMainFrame::logoUnderDockWidgetHidesAndReturns()
{
    TestApp env;
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    // A fixed size leaves room for both logos side by side.
    frame.resize(1000, 700);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    CLogo *logo = frame.Logo(CMainFrame::SponsorLogo);
    // QTRY_ retries because the sponsor logo may appear only after the first layout.
    QTRY_VERIFY(logo->isVisible());
    QVERIFY(frame.Logo(CMainFrame::MakerLogo)->isVisible());
    // The maker logo lies wholly to the left of the sponsor logo.
    QVERIFY(frame.Logo(CMainFrame::MakerLogo)->geometry().right() < logo->geometry().left());

    // A floating bar moved over the logo hides it; moved away, it returns.
    CSizingControlBarCF *bar = frame.NavigatorBar();
    bar->show();
    bar->setFloating(true);
    // The rectangle is in global coordinates, starting 10 px inside the logo, so the floating bar
    // overlaps it.
    bar->setGeometry(QRect(logo->mapToGlobal(QPoint(10, 10)), QSize(200, 150)));
    QTRY_VERIFY(!logo->isVisible());
    // The bar is moved to a point of the frame away from the logo, and the logo must show again.
    bar->move(frame.mapToGlobal(QPoint(20, 400)));
    QTRY_VERIFY(logo->isVisible());
}

void TestMainFrame::workerCallsNeverWaitAndKeepOrder()
{
    TestApp env;
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    QStringList seen;
    // The receiver lives in the main thread, so texts only arrive here when the main thread runs
    // its event loop.
    connect(frame.statusBar(), &QStatusBar::messageChanged, this, [&](const QString &text) { seen << text; });
    // The main thread does not run its loop while the worker calls: a call
    // that waited for it would never return.
    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i)
            frame.SetStatusText(QString::number(i));
    });
    worker.join();
    // Nothing is seen before processEvents: every worker call was queued for the main thread, not
    // applied directly.
    QVERIFY(seen.isEmpty());
    QCoreApplication::processEvents();
    QStringList expected;
    for (int i = 0; i < 1000; ++i)
        expected << QString::number(i);
    // All 1000 texts arrive in the order they were sent, none merged or dropped.
    QCOMPARE(seen, expected);
}

void TestMainFrame::progressFromWorkerCrossesOncePerPercent()
{
    TestApp env;
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    frame.show();
    std::thread worker([&] {
        // 10000 steps in all and 5000 taken, so the bar stands at 50 percent.
        frame.ProgressStart("Autorepliing", 10000);
        for (int i = 0; i < 5000; ++i)
            frame.ProgressStep();
    });
    worker.join();
    // Redraws are counted before the queued progress work is processed, so the difference measures
    // only that work.
    const int before = frame.ProgStatusBar()->Pane()->RedrawCount();
    QCoreApplication::processEvents();
    QCOMPARE(frame.ProgStatusBar()->Model().Percent(), 50);
    // At most 55 redraws for 50 percent crossed allows about one per percent plus a small margin,
    // far below one redraw for each of the 5000 steps.
    QVERIFY(frame.ProgStatusBar()->Pane()->RedrawCount() - before <= 55);
    // ProgressEnd also comes from another thread and takes effect only once events are processed.
    std::thread([&] { frame.ProgressEnd(); }).join();
    QCoreApplication::processEvents();
    QVERIFY(!frame.ProgStatusBar()->Model().IsVisible());
    QCOMPARE(frame.ProgStatusBar()->PaneWidth(), CProgStatusBar::IdleWidth);
}

void TestMainFrame::failingPaneFactoryEndsStartup()
{
    // The log level makes the failure lines appear in the log, and -url points the client at the
    // shared FakeServer.
    ClientEnv env({.commandLine = "-level 5 -url " + m_server.Url()});
    RecordingPanes panes;
    // With browsersFail set, the factory fails when asked for the browsers, which the frame
    // reports as creation step 3.
    panes.browsersFail = true;
    GuiFrameFactory gui(&panes, false);
    env.app().SetFrameFactory(&gui);
    PrepareMember(env);
    // InitInstance returns false, and the log shows that the frame's ShowWindow was never reached.
    QVERIFY(!env.app().InitInstance());
    const QString log = env.LogText();
    QVERIFY(log.contains("creation step 3 failed: the browsers could not be made"));
    QVERIFY(log.contains("Start-up ends: the main window could not be loaded: creation step 3 failed"));
    QVERIFY(!log.contains("theFrame->ShowWindow"));
    // ExitInstance and DestroyFrame still run after the failed start, and no frame is left on the
    // application.
    env.app().ExitInstance();
    gui.DestroyFrame();
    QVERIFY(!env.app().Frame());
}

// A list is made when first shown: one that cannot be is logged and told,
// the page shown stays, and it is tried again at the next ask.
void TestMainFrame::listThatCannotBeMadeIsToldAndTriedAgain()
{
    TestApp env({.commandLine = QStringLiteral("-level 5")});
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    // A document pane is shown first so the case can check that it stays shown when the list
    // cannot be made.
    frame.ShowPane(CMainFrame::PaneDocument);
    panes.listsFail = true;
    frame.ShowPane(CMainFrame::PaneOrders);
    QCOMPARE(frame.ChildView()->ShownPane(), panes.doc->Widget());
    QVERIFY(!frame.CurrentList());
    QVERIFY(env.LogText().contains("the record list could not be made: the lists could not be made"));
    // The status message is queued, so it only appears after events are processed.
    QCoreApplication::processEvents();
    QCOMPARE(frame.statusBar()->currentMessage(), QStringLiteral("The list could not be shown: the lists could not be made"));
    panes.listsFail = false;
    // With listsFail cleared, the same ask makes the list and shows its pane.
    frame.ShowPane(CMainFrame::PaneOrders);
    QCOMPARE(frame.ChildView()->ShownPane()->objectName(), QStringLiteral("Purchase orders"));
    QCOMPARE(frame.CurrentList(), static_cast<IRecordList *>(panes.lists[IPaneFactory::ListKind::Orders]));
}

// What the panes put off (the web views, which start the engine) is made
// once the window is on screen, the page shown first, and only once.
void TestMainFrame::panesRealizedAfterFirstExpose()
{
    TestApp env;
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    // Nothing is realized after OnCreate, and nothing after show until the window is exposed.
    QVERIFY(panes.realized.isEmpty());
    frame.resize(900, 600);
    frame.show();
    QVERIFY(panes.realized.isEmpty());
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // The dashboard, the page shown first, is realized first, then the three other browsers.
    const QStringList all{"Dashboard", "DocBrowser", "DetBrowser", "Speciality"};
    QTRY_COMPARE(panes.realized, all);
    // A hide and a second show expose the window again; after a short wait the list is unchanged,
    // so realizing happens only once.
    frame.hide();
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QTest::qWait(50);
    QCOMPARE(panes.realized, all);
}

void TestMainFrame::databaseErrorAtStep6ShowsBoxAndFrame()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    RecordingPanes panes;
    // dashboardFails makes the dashboard pane fail, yet unlike browsersFail the start-up still
    // succeeds and the frame is shown.
    panes.dashboardFails = true;
    GuiFrameFactory gui(&panes, false);
    env.app().SetFrameFactory(&gui);
    PrepareMember(env);
    QVERIFY(env.app().InitInstance());
    QVERIFY(gui.Frame()->isVisible());
    const QStringList calls = env.dialogs.log.Calls();
    // Exactly one dialog call names the counters error; on failure the whole call log is printed.
    QVERIFY2(calls.filter("Cannot read the counters").size() == 1, qPrintable(calls.join('\n')));
    // The logged call has to carry the Error field, so the box is shown as an error.
    QVERIFY(calls.filter("Cannot read the counters").first().contains("|Error|"));
    env.app().ExitInstance();
    gui.DestroyFrame();
}

void TestMainFrame::closeWithoutTrayMinimises()
{
    TestApp env;
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QVERIFY(!frame.TrayIcon()->IsShown());  // no tray offscreen
    // Close confirmation is turned on, yet without a tray the close only minimises and asks
    // nothing.
    theSettings().SetInt(Setting::CloseConfirm, 1);
    frame.close();
    QVERIFY(!frame.IsExiting());
    QTRY_VERIFY(frame.isMinimized());
    // Without a tray there is no notice pointing at one.
    QCOMPARE(env.dialogs.log.Count("MessageDlg|"), 0);
}

void TestMainFrame::pollNewsRaisesNoticeAndCounters()
{
    // extra puts a KVDatabase in the Database slot, so the rows inserted below are what the
    // counters read.
    TestApp env({.extra = {{GlobalSlot::Database, [] { return std::make_unique<KVDatabase>(); }}}});
    QVERIFY(theDatabase().init());
    // Two incoming, non-archived queries, one New and one Read; the caption expected below, (1/2),
    // counts one new out of two.
    theDatabase().Connection().Exec("INSERT INTO Queries (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, STATUS) "
                                    "VALUES ('Q1', 1, 0, 0, 'New'), ('Q2', 1, 0, 1, 'Read')");
    theSettings().SetInt(Setting::DefaultMarket, 0);
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    frame.show();
    NewCounts counts;
    counts.value[NewCounts::Queries] = 1;
    // From the poll thread: the calls return at once, the window applies them later.
    std::thread([&] {
        frame.SetNewCounts(counts);
        frame.RefreshListAfterRequest();
    }).join();
    // Still hidden right after the join: both calls from the thread were queued for the window.
    QVERIFY(!frame.InfoPanel()->IsNoticeShown());
    QCoreApplication::processEvents();
    // Counted on the background reader, applied when it comes back.
    QTRY_COMPARE(frame.PartsTree()->GetItemCaption(NodeIncomingLeads), QStringLiteral("Incoming Leads  (1/2)"));
    QVERIFY(frame.InfoPanel()->IsNoticeShown());
    QVERIFY(frame.InfoPanel()->Notice()->IsBlinking());
    QCOMPARE(theSettings().GetInt(Setting::BlinkNewInfo), 1);
}

// The window's thread asks for the counts and goes on; a count that comes
// back after a later one was asked is dropped.
void TestMainFrame::countersCountedAsideLatestWins()
{
    TestApp env({.extra = {{GlobalSlot::Database, [] { return std::make_unique<KVDatabase>(); }}}});
    QVERIFY(theDatabase().init());
    theDatabase().Connection().Exec("INSERT INTO Queries (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, STATUS) "
                                    "VALUES ('Q1', 1, 0, 0, 'New')");
    theSettings().SetInt(Setting::DefaultMarket, 0);
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    // WaitIdle lets the counting started by OnCreate finish and processEvents applies it, so the
    // log cleared next holds only what follows.
    BackgroundReads &reads = theDatabase().Background();
    QVERIFY(reads.WaitIdle(5000));
    QCoreApplication::processEvents();
    // Every entry recorded for the incoming leads counter starts with this prefix.
    const QString leads = QStringLiteral("SetCounter|%1|").arg(NodeIncomingLeads);
    panes.log.clear();
    {
        // While the hold is in place, no leads counter entry is recorded, even after a 50 ms wait.
        const BackgroundReads::Hold hold(&reads);
        frame.UpdatePartsCounters();
        QTest::qWait(50);
        QCOMPARE(panes.log.filter(leads), QStringList{});
    }
    QVERIFY(reads.WaitIdle(5000));  // counted: 1 lead; not yet applied
    theDatabase().Connection().Exec("INSERT INTO Queries (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, STATUS) "
                                    "VALUES ('Q2', 1, 0, 0, 'New')");
    // A second ask, made after a second lead is added; the first result, counted with one lead,
    // must be dropped.
    frame.UpdatePartsCounters();
    QVERIFY(reads.WaitIdle(5000));
    QTRY_VERIFY(!panes.log.filter(leads).isEmpty());
    // A short further wait gives a stale result time to arrive, so the single-entry check below
    // would catch it.
    QTest::qWait(20);
    QCOMPARE(panes.log.filter(leads), QStringList{leads + "2|2|1"});
    QCOMPARE(frame.PartsTree()->GetItemCaption(NodeIncomingLeads), QStringLiteral("Incoming Leads  (2/2)"));
}

// Each import's end recounts the catalog, its page shown or not.
void TestMainFrame::catalogRecountedAfterEachImport()
{
    TestApp env({.extra = {{GlobalSlot::Database, [] { return std::make_unique<KVDatabase>(); }}}});
    QVERIFY(theDatabase().init());
    theSettings().SetInt(Setting::DefaultMarket, 0);
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    frame.show();
    // Each import inserts the given number of rows and then tells the frame. The caption shows the
    // running total: 4 after the first import, then 4 + 2 = 6.
    const auto import = [&frame](int rows) {
        for (int i = 0; i < rows; ++i)
            theDatabase().Execute("INSERT INTO Inventory (P_STOCK_NUMBER) VALUES (?)", {QStringLiteral("S%1").arg(i)});
        frame.NotifyCatalogChanged();
    };
    import(4);
    QTRY_COMPARE(frame.PartsTree()->GetItemCaption(NodePartsCatalog), QStringLiteral("Catalog/Inventory  (4)"));
    // The second import runs with the catalog page shown, the first one without.
    frame.SelectNode(NodePartsCatalog);
    import(2);
    QTRY_COMPARE(frame.PartsTree()->GetItemCaption(NodePartsCatalog), QStringLiteral("Catalog/Inventory  (6)"));
}

void TestMainFrame::exitDropsQueuedRefresh()
{
    TestApp env({.extra = {{GlobalSlot::Database, [] { return std::make_unique<KVDatabase>(); }}}});
    QVERIFY(theDatabase().init());
    theSettings().SetInt(Setting::DefaultMarket, 0);
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    NewCounts counts;
    counts.value[NewCounts::Messages] = 3;
    // The counts are set from the GUI thread; the refresh and the tray message are then queued
    // from another thread.
    frame.SetNewCounts(counts);
    std::thread([&] {
        frame.RefreshListAfterRequest();
        frame.ShowTrayMessage("You have new messages : 3.", 0);
    }).join();
    // OnAppExit runs before the queued calls are processed. After processEvents neither has taken
    // effect: the messages caption has no count and no tray popup is open.
    frame.OnAppExit();
    QCoreApplication::processEvents();
    QCOMPARE(frame.PartsTree()->GetItemCaption(NodeMessages), QStringLiteral("Messages"));
    QCOMPARE(CTrayPopupWnd::OpenCount(), 0);
    QVERIFY(frame.IsExiting());
}

void TestMainFrame::secondStartBringsFrameForward_data()
{
    QTest::addColumn<bool>("minimise");
    QTest::newRow("hidden") << false;
    QTest::newRow("minimised") << true;
}

void TestMainFrame::secondStartBringsFrameForward()
{
    QFETCH(bool, minimise);
    // The process id in the name keeps separate test runs from sharing one instance guard.
    const QString name = QStringLiteral("korvant-frame-test-%1").arg(QCoreApplication::applicationPid());
    // Without -url and -dbpath the single-instance guard runs.
    ClientEnv env({.noDbPath = true, .instanceName = name});
    RecordingPanes panes;
    GuiFrameFactory gui(&panes, false);
    env.app().SetFrameFactory(&gui);
    PrepareMember(env);
    // The server URL goes into the stored settings, since no -url is given on the command line.
    env.StoreSettings([this](XSettings &s) { s.SetString(Setting::ServerURL, m_server.Url()); });
    // Checked false so that the second SingleInstance below meets the guard the first start set
    // up.
    QVERIFY(!env.app().OverrideFlag());
    QVERIFY(env.app().InitInstance());
    CMainFrame *frame = gui.Frame();
    // Another program's window has the focus meanwhile: the offscreen platform
    // keeps a hidden window focused, which a desktop never does.
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    if (minimise) {
        frame->showMinimized();
        QTRY_VERIFY(frame->isMinimized());
    } else {
        frame->hide();
    }
    QVERIFY(!frame->isActiveWindow());
    SingleInstance second(name);
    // Acquire fails because the running instance holds the name; the running frame is then
    // expected to become visible, restored and active.
    QVERIFY(!second.Acquire());
    QTRY_VERIFY(frame->isVisible());
    QTRY_VERIFY(!frame->isMinimized());
    QTRY_VERIFY(frame->isActiveWindow());
    env.app().ExitInstance();
    gui.DestroyFrame();
}

// Every row asks for its icon on each repaint; a style icon made anew each
// time reads and decodes its image files again on the GUI thread.
void TestMainFrame::rowIconsKeptAcrossPaints()
{
    TestApp env;
    // Declared before the frame, so it is destroyed after it; the frame uses this style from
    // setStyle below until the frame goes.
    const std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    RecordingPanes panes;
    CMainFrame frame(panes);
    // No OnCreate is called: RowIcon is asked of a bare frame.
    const qint64 parts = frame.RowIcon(ListPartQueries).cacheKey();
    QCOMPARE(frame.RowIcon(ListPartQueries).cacheKey(), parts);
    // Car queries share the part queries icon, messages have one of their own, and orders have
    // none.
    QCOMPARE(frame.RowIcon(ListCarQueries).cacheKey(), parts);
    QCOMPARE(frame.RowIcon(ListMessages).cacheKey(), frame.RowIcon(ListMessages).cacheKey());
    QVERIFY(frame.RowIcon(ListMessages).cacheKey() != parts);
    QVERIFY(frame.RowIcon(ListOrders).isNull());
    // A new style gives new icons.
    frame.setStyle(windows.get());
    QVERIFY(frame.RowIcon(ListPartQueries).cacheKey() != parts);
}

// Tools > Synchronize Meta (Ctrl+F5) is one command with one bound: with the
// server silent, the marketplaces' and the metadata's checks end together at
// that bound, not one after the other at each request's own time-out.
void TestMainFrame::synchronizeMetaKeepsToOneBound()
{
    // A server of its own, so the silent answers scripted here leave the shared one untouched.
    FakeServer silent;
    silent.Start();
    SampleAnswers::ScriptAll(silent);
    // These four operations send their headers and then go silent.
    for (const char *operation : {"getMainInfo", "getMarketPlaces", "getMetaInfo", "getCarMetaInfo"})
        silent.Script(operation, FakeServer::FaultAnswer(FakeServer::Fault::SilentAfterHeaders));
    ClientEnv env;
    theSettings().SetString(Setting::ServerURL, silent.Url());
    env.app().GetSession().LoggedIn(QStringLiteral("S-1"));
    // The bound is set to 1.5 s and the request time-outs to 2 and 2.5 s. The guard puts back 120
    // s and 30 and 120 s and stops the server, even when a check fails.
    CommandBound::SetDefaultBoundMs(1500);
    XRequest::SetDefaultTimeouts(2000, 2500);
    const auto restore = qScopeGuard([&] {
        CommandBound::SetDefaultBoundMs(120000);
        XRequest::SetDefaultTimeouts(30000, 120000);
        silent.Stop();
    });
    RecordingPanes panes;
    CMainFrame frame(panes);
    QVERIFY(frame.OnCreate());
    frame.show();
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));

    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(&frame, Qt::Key_F5, Qt::ControlModifier);
    // Read right after the key click; the check below relies on the click returning only when the
    // command has ended.
    const qint64 took = clock.elapsed();
    QVERIFY(!silent.Requests().isEmpty());
    // Each check alone would take its 2.5 s time-out.
    QVERIFY2(took >= 1400 && took < 2300, qPrintable(QString::number(took)));
}

// The .moc file included after this line is needed because TestMainFrame declares Q_OBJECT in this
// source file.
KORVANT_TEST_MAIN(TestMainFrame)
#include "tst_mainframe.moc"
