/*
 * Qt Test cases for navigation in the main frame. They cover how the navigator model and tree are
 * built for each market mode and role, how item counters change captions, and which pane, section,
 * title and address each node selects. They also check which commands are enabled or checked in a
 * given state. FrameEnv builds a CMainFrame over RecordingPanes inside a TestApp with profile and
 * database globals, so a test can drive selection, commands and market buttons and then read what
 * the panes recorded. The model, CarsTwin and CommandRules cases run without any frame.
 */
#include "RecordingPanes.h"
#include "TestApp.h"
#include "TestEnv.h"

#include "app/Constants.h"
#include "app/Globals.h"
#include "app/TasksDispatcher.h"
#include "app/XSettings.h"
#include "db/KVDatabase.h"
#include "dialogs/RBitmapButton.h"
#include "frame/CMainFrame.h"
#include "frame/CNavigatorTree.h"
#include "frame/CommandRules.h"
#include "frame/FrameTables.h"
#include "frame/NavigatorModel.h"
#include "frame/VMContextChanger.h"
#include "net/XProfile.h"
#include "net/XRequest.h"

#include <QMenuBar>
#include <QScrollBar>
#include <QTest>

using namespace FrameTables;

namespace {

// A window over recording panes, with the globals its pages read.
struct FrameEnv
{
    // The TestApp gets profile and database factories through its extra slots. The market, server
    // URL and role are written before the frame exists, so they are already set when OnCreate
    // runs; the URL is the base the page table expects in built addresses.
    explicit FrameEnv(int defaultMarket = 0, const QString &role = QStringLiteral("Both"))
        : app({.extra = {{GlobalSlot::Profile, [] { return std::make_unique<XProfile>(); }},
                         {GlobalSlot::Database, [] { return std::make_unique<KVDatabase>(); }}}})
    {
        theSettings().SetInt(Setting::DefaultMarket, defaultMarket);
        theSettings().SetString(Setting::ServerURL, QStringLiteral("https://server.example"));
        SetRole(role);
        // The frame is given the recording panes, so the calls it makes on them can be read back
        // through panes.log and panes.doc.
        frame = std::make_unique<CMainFrame>(panes);
        // The frame is registered with the app before OnCreate, so lookups through the app during
        // creation reach this frame rather than the app's own.
        app.App().SetMainFrame(frame.get());
        // A failed creation aborts the whole run through qFatal instead of failing a single case.
        if (!frame->OnCreate())
            qFatal("the frame was not created");
        frame->resize(1000, 700);
    }
    ~FrameEnv()
    {
        // The app's own frame is put back before the test frame is destroyed, so the app is not
        // left pointing at a deleted frame.
        app.App().SetMainFrame(&app.frame);
        frame.reset();
    }
    // Writes one role to both the parts and the cars role fields. It only touches the profile
    // global, so it is static and tests can call it on a live environment.
    static void SetRole(const QString &role)
    {
        // Read, modify, write back: the rest of the profile is kept as it was.
        ProfileData p = theProfile().Get();
        p.role = role;
        p.carRole = role;
        theProfile().Set(p);
    }
    // Replaces the login hook. When it runs, the session is marked with the given result and the
    // same value is returned, so ok=false models a refused login.
    void LogIn(bool ok)
    {
        app.login.onLogin = [ok] {
            theApp().GetSession().SetLoggedIn(ok);
            return ok;
        };
    }
    // Returns the top-level menu texts in bar order, mnemonics included, so tests check both which
    // role menus exist and where they sit.
    QStringList MenuTitles() const
    {
        QStringList titles;
        for (QAction *a : frame->menuBar()->actions())
            titles << a->text();
        return titles;
    }

    // Members are built in declaration order, so app exists before panes and frame. The destructor
    // releases the frame before app is torn down.
    TestApp app;
    RecordingPanes panes;
    std::unique_ptr<CMainFrame> frame;
};

// Builds a QList from a braced list so the data tables can join groups with +.
QList<int> Ids(std::initializer_list<int> ids)
{
    return QList<int>(ids);
}

} // namespace

class TestNavigator : public QObject
{
    Q_OBJECT
private slots:
    void treeBuild_data();
    void treeBuild();
    void captions_data();
    void captions();
    void groupRemovalLeavesNoEntry();
    void captionsShowWhole_data();
    void captionsShowWhole();
    void counterOutsideTreeReachesDashboard();
    void pageTable_data();
    void pageTable();
    void trialPaymentNeverInClear_data();
    void trialPaymentNeverInClear();
    void catalogDuringImport();
    void failedLoginKeepsPage();
    void enableRules_data();
    void enableRules();
    void twins_data();
    void twins();
    void quoteListId();
    void marketButtons();
    void currentMarketClickShowsHomeOnly();
    void roleMenusKeepTheirPlaces();
    void backAndHistory();
    void carsModeMenuItems();
    void deleteConfirmation();
    void exportTexts();
    void importNotifyInCarsMode();
    void catalogChangedElsewhereChangesNothing();
    void placeholderCommandsShowOneBox();
};

// Parts mode (0) starts with 185 and cars mode (1) with 188, followed by sell, buy and common
// groups. In parts, the affiliate group appears only when selling is allowed, and an empty role
// builds the same tree as Both. Example: Seller in parts gives 185, 11 sell ids, 9 common ids and
// 6 affiliate ids, 27 in all.
void TestNavigator::treeBuild_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QList<int>>("ids");
    const QList<int> sell = Ids({20100, 20102, 20101, 195, 198, 151, 20106, 122, 20105, 20104, 20109});
    const QList<int> buy = Ids({20000, 20002, 20003, 196, 199, 20004, 20005});
    const QList<int> common = Ids({152, 130, 131, 20200, 118, 207, 124, 121, 192});
    const QList<int> affiliate = Ids({134, 137, 136, 138, 125, 126});
    // For parts Both this is 1 + 11 + 7 + 9 + 6 = 34 ids.
    const QList<int> all = QList<int>{185} + sell + buy + common + affiliate;
    QTest::newRow("parts Both") << 0 << "Both" << all;
    QTest::newRow("parts empty") << 0 << "" << all;
    QTest::newRow("parts Seller") << 0 << "Seller" << QList<int>{185} + sell + common + affiliate;
    QTest::newRow("parts Buyer") << 0 << "Buyer" << QList<int>{185} + buy + common;
    const QList<int> carSell = Ids({166, 161, 162, 170, 169, 155, 163});
    const QList<int> carBuy = Ids({167, 158, 159, 160});
    const QList<int> carCommon = Ids({20200, 118, 168, 182, 192});
    // For cars Both this is 1 + 7 + 4 + 5 = 17 ids; 20200, 118 and 192 are common to both modes.
    QTest::newRow("cars Both") << 1 << "Both" << QList<int>{188} + carSell + carBuy + carCommon;
    QTest::newRow("cars Seller") << 1 << "Seller" << QList<int>{188} + carSell + carCommon;
    QTest::newRow("cars Buyer") << 1 << "Buyer" << QList<int>{188} + carBuy + carCommon;
    QTest::newRow("cars empty") << 1 << "" << QList<int>{188} + carSell + carBuy + carCommon;
}

void TestNavigator::treeBuild()
{
    QFETCH(int, mode);
    QFETCH(QString, role);
    QFETCH(QList<int>, ids);
    // Only the model is built, with no widget, and ItemIds is compared in tree order.
    NavigatorModel model(mode);
    model.Build(role);
    QCOMPARE(model.ItemIds(), ids);
    // The cars map knows two captions without items.
    QCOMPARE(model.HasEntry(NodeForSale), true);
    // Contains reflects what was built, so NodeForSale counts as an item only in parts mode, while
    // HasEntry holds in both modes.
    QCOMPARE(model.Contains(NodeForSale), mode == 0);
}

// A caption gets two spaces, then (total) when nothing is fresh or (fresh/total) otherwise. Bold
// needs both a nonzero fresh count and the flag. Example: 7 total, 2 fresh, flag set gives
// "Incoming Leads  (2/7)" in bold, while the flag with 0 fresh stays plain.
void TestNavigator::captions_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("fresh");
    QTest::addColumn<bool>("boldFlag");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("bold");
    QTest::newRow("total only") << 7 << 0 << true << "Incoming Leads  (7)" << false;
    QTest::newRow("new and total") << 7 << 2 << true << "Incoming Leads  (2/7)" << true;
    QTest::newRow("new without the flag") << 7 << 2 << false << "Incoming Leads  (2/7)" << false;
    // Large counts are written out in full, with no grouping or shortening.
    QTest::newRow("big counts") << 100000 << 70000 << true << "Incoming Leads  (70000/100000)" << true;
}

void TestNavigator::captions()
{
    QFETCH(int, total);
    QFETCH(int, fresh);
    QFETCH(bool, boldFlag);
    QFETCH(QString, caption);
    QFETCH(bool, bold);
    TestApp env;
    CNavigatorTree tree(0);
    tree.RebuildTree("Both");
    // Before any counter is set, the caption is the bare title with no brackets.
    QCOMPARE(tree.GetItemCaption(NodeIncomingLeads), QStringLiteral("Incoming Leads"));
    tree.SetItemCounter(NodeIncomingLeads, total, fresh, boldFlag);
    QCOMPARE(tree.GetItemCaption(NodeIncomingLeads), caption);
    // Boldness is read from the item's font in column 0.
    QCOMPARE(tree.FindItemById(NodeIncomingLeads)->font(0).bold(), bold);
}

void TestNavigator::captionsShowWhole_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("node");
    QTest::newRow("parts") << 0 << int(NodePendingSales);
    QTest::newRow("cars") << 1 << int(NodeCarsRepliedQuotes);
}

// At the width the tree asks for, every caption shows whole, counters and
// bold included; a narrower bar scrolls instead of cutting them.
void TestNavigator::captionsShowWhole()
{
    QFETCH(int, mode);
    QFETCH(int, node);
    TestApp env;
    CNavigatorTree tree(mode);
    tree.RebuildTree("Both");
    // Four- and three-digit counts in bold make a wide form of this caption.
    tree.SetItemCounter(node, 1234, 567, true);
    // The width comes from sizeHint, so the check covers the tree's own width estimate for a
    // counted, bold caption.
    tree.resize(tree.sizeHint().width(), 700);
    tree.show();
    // Item geometry is only meaningful once the window has been exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    QTreeWidgetItem *item = tree.FindItemById(node);
    QVERIFY(item);
    tree.scrollToItem(item);
    const QRect cell = tree.visualItemRect(item);
    // The text is measured with the item's own font, so the bold weight is counted.
    const int text = QFontMetrics(item->font(0)).horizontalAdvance(item->text(0));
    QVERIFY2(cell.right() <= tree.viewport()->width(), qPrintable(QString::number(cell.right())));
    QVERIFY2(cell.width() >= text + 16, qPrintable(QStringLiteral("%1 < %2").arg(cell.width()).arg(text)));

    // At 120 pixels the caption cannot fit. QTRY waits until the horizontal scroll bar gains a
    // range, and the cell must still keep its full width.
    tree.resize(120, tree.height());
    QTRY_VERIFY(tree.horizontalScrollBar()->maximum() > 0);
    QVERIFY(tree.visualItemRect(item).width() >= text + 16);
}

// Removing a group drops both the built item and the map entry of each child, and other groups
// stay. After the sell group goes the affiliate node remains; after the buy group goes the home
// node remains.
void TestNavigator::groupRemovalLeavesNoEntry()
{
    NavigatorModel model(0);
    model.Build("Both");
    model.RemoveGroup(NodeSell);
    for (int id : {20100, 20102, 20101, 195, 198, 151, 20106, 122, 20105, 20104, 20109}) {
        // The id is printed so a failure names the child that survived.
        QVERIFY2(!model.HasEntry(id), qPrintable(QString::number(id)));
        QVERIFY(!model.Contains(id));
    }
    QVERIFY(model.Contains(NodeAffiliate));
    model.RemoveGroup(NodeBuy);
    for (int id : {20000, 20002, 20003, 196, 199, 20004, 20005})
        QVERIFY(!model.HasEntry(id));
    QVERIFY(model.Contains(NodeHome));
}

// With the Buyer role the sell branch is never built, yet its counters still reach the dashboard
// pane. Log entries read SetCounter|node|total|fresh|bold with bold as 1 or 0. 20102 is the parts
// incoming leads node and 161 the cars one.
void TestNavigator::counterOutsideTreeReachesDashboard()
{
    FrameEnv env(0, "Buyer");
    // Clears what the frame logged while it was being created, so only these two calls are
    // compared.
    env.panes.log.clear();
    env.frame->SetItemCounter(NodeIncomingLeads, 5, 1, true);  // the Sell branch is not built
    env.frame->SetItemCounter(NodeCarsIncomingLeads, 3, 0, false);
    QCOMPARE(env.panes.log, (QStringList{"SetCounter|20102|5|1|1", "SetCounter|161|3|0|0"}));
    // The tree has no item for the node, so it reports an empty caption.
    QVERIFY(env.frame->PartsTree()->GetItemCaption(NodeIncomingLeads).isEmpty());
    // From a worker the call is queued and never waits.
    std::thread([&] { env.frame->SetItemCounter(NodeMessages, 9, 4, true); }).join();
    // The queued call runs here, when the main thread handles its pending events. The result is
    // Messages with 9 total and 4 fresh.
    QCoreApplication::processEvents();
    QCOMPARE(env.frame->PartsTree()->GetItemCaption(NodeMessages), QStringLiteral("Messages  (4/9)"));
}

// Server addresses are built from the base set in FrameEnv and the session id S-9. For
// marketplaces, kind 1 appends the subscribe path with market MP-1, and kind 2 appends the trial
// payment function plus role_buyer=1. That last parameter comes from passing true to
// SetSubscribeRequest.
void TestNavigator::pageTable_data()
{
    QTest::addColumn<int>("node");
    QTest::addColumn<int>("kind");  // subscribe request kind
    QTest::addColumn<int>("pane");
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("address");  // "" for none; "doc:" + file for local pages
    QTest::newRow("home") << 185 << 0 << 184 << 0 << "Home" << "";
    QTest::newRow("buy welcome") << 20000 << 0 << 1 << 1 << "Buyer's Help" << "doc:b-welcome.html";
    QTest::newRow("incoming leads") << 20102 << 0 << 2 << 2 << "Incoming Leads" << "";
    QTest::newRow("pending sales") << 195 << 0 << 9 << 2 << "Pending Sales" << "";
    QTest::newRow("hot deals") << 130 << 0 << 6 << 5 << "Hot Deals" << "";
    QTest::newRow("messages") << 118 << 0 << 5 << 3 << "Messages" << "";
    QTest::newRow("catalog") << 20105 << 0 << 3 << 2 << "Catalog/Inventory" << "";
    QTest::newRow("specialty") << 20106 << 0 << 4 << 2 << "Specialty/Filter" << "";
    QTest::newRow("online shops") << 121 << 0 << 1 << 3 << "Online Shops" << "https://server.example/onlineshops.html";
    QTest::newRow("sponsors") << 192 << 0 << 1 << 3 << "Sponsors & Partners" << "https://server.example/sponsors.html";
    QTest::newRow("extended profile") << 122 << 0 << 1 << 2 << "My Extended Profile"
                                      << "https://server.example/topic_my/?session_id=S-9";
    QTest::newRow("marketplaces") << 124 << 0 << 1 << 3 << "Marketplaces"
                                  << "https://server.example/market_places/S-9/";
    QTest::newRow("marketplaces subscribe") << 124 << 1 << 1 << 3 << "Marketplaces"
                                            << "https://server.example/market_places/S-9/subsc_market?market_id=MP-1";
    QTest::newRow("marketplaces trial") << 124 << 2 << 1 << 3 << "Marketplaces"
                                        << "https://server.example/market_places/S-9/"
                                           "subsc_market?Function=payTrialMarketPlace&market_id=MP-1&role_buyer=1";
    QTest::newRow("subscription") << 207 << 0 << 1 << 3 << "Subscription"
                                  << "https://server.example/market_places/S-9/quick_seller_subscription/";
    QTest::newRow("refer a friend") << 125 << 0 << 1 << 3 << "Refer a Friend"
                                    << "https://server.example/referafriend/S-9/?market=parts";
    // Node 126 is reached after 125 is selected, and it keeps 125's title while loading its own
    // local page.
    QTest::newRow("earn money keeps title") << 126 << 0 << 1 << 3 << "Refer a Friend" << "doc:earn-money.html";
}

// Each row logs in, sets the session and a subscribe request of the row's kind, selects the node,
// and then checks the pane, section, title, current node and loaded address.
void TestNavigator::pageTable()
{
    QFETCH(int, node);
    QFETCH(int, kind);
    QFETCH(int, pane);
    QFETCH(int, section);
    QFETCH(QString, title);
    QFETCH(QString, address);
    FrameEnv env(0);
    env.LogIn(true);
    theApp().GetSession().SetSessionId("S-9");
    env.frame->SetSubscribeRequest("MP-1", kind, true);
    // Node 125 is selected first so the frame holds the title that the 126 row expects.
    if (node == 126)
        env.frame->OnNavigatorSelect(125);
    // Clears addresses left by earlier selections, so the address compared belongs to this one.
    env.panes.doc->last.clear();
    // An address is built without complaint from Qt (a value for a missing placeholder).
    static QStringList warnings;
    warnings.clear();
    // The previous handler is restored right after the selection, so only messages raised while
    // this page is built are collected.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        warnings << m;
    });
    env.frame->OnNavigatorSelect(node);
    qInstallMessageHandler(previous);
    // Any QString::arg message fails the row, and the failure prints every collected message.
    QVERIFY2(warnings.filter("QString::arg").isEmpty(), qPrintable(warnings.join('\n')));
    QCOMPARE(env.frame->GetPaneKind(), pane);
    QCOMPARE(env.frame->GetPageSection(), section);
    QCOMPARE(env.frame->GetPageTitle(), title);
    QCOMPARE(env.frame->CurrentNode(), node);
    // Local pages are matched by their suffix only; the part before "://doc/" is not checked.
    if (address.startsWith("doc:"))
        QVERIFY2(env.panes.doc->last.endsWith("://doc/" + address.mid(4)), qPrintable(env.panes.doc->last));
    else if (!address.isEmpty())
        QCOMPARE(env.panes.doc->last, address);
    // On the part queries pane, the current list must use the selected node as its folder.
    if (pane == CMainFrame::PanePartQueries)
        QCOMPARE(env.frame->CurrentList()->GetFolder(), node);
}

// The trial's payment page takes card data: over plain http beyond this
// machine it is not loaded, even with the member's say for the session there;
// the marketplace's other pages are, and on this machine the payment page too.
void TestNavigator::trialPaymentNeverInClear_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("address");
    QTest::newRow("trial, elsewhere") << "http://m.example:8080" << 2 << "";
    QTest::newRow("trial, elsewhere by address") << "http://192.0.2.7" << 2 << "";
    QTest::newRow("subscribe, elsewhere") << "http://m.example:8080" << 1
                                          << "http://m.example:8080/market_places/S-9/subsc_market?market_id=MP-1";
    QTest::newRow("trial, this machine") << "http://127.0.0.1:8080" << 2
                                         << "http://127.0.0.1:8080/market_places/S-9/"
                                            "subsc_market?Function=payTrialMarketPlace&market_id=MP-1";
}

// Plain http is allowed for the server, and the request passes false, so no role_buyer parameter
// appears in the loaded address.
void TestNavigator::trialPaymentNeverInClear()
{
    QFETCH(QString, server);
    QFETCH(int, kind);
    QFETCH(QString, address);
    FrameEnv env(0);
    env.LogIn(true);
    theSettings().SetString(Setting::ServerURL, server);
    XRequest::AllowInClear(server);
    theApp().GetSession().SetSessionId("S-9");
    env.frame->SetSubscribeRequest("MP-1", kind, false);
    env.panes.doc->last.clear();
    env.frame->OnNavigatorSelect(124);
    QCOMPARE(env.frame->GetPaneKind(), int(CMainFrame::PaneDocument));
    QCOMPARE(env.panes.doc->last, address);
    // Exactly one outcome happens: either an address is loaded and no HTML is set, or HTML is set
    // and nothing is loaded.
    QCOMPARE(env.panes.doc->html.isEmpty(), !address.isEmpty());
    if (address.isEmpty())
        QVERIFY2(env.panes.doc->html.contains(QUrl(server).host() + ") is not encrypted"), qPrintable(env.panes.doc->html));
}

// While an import task runs, the catalog node shows a local stub page in the document pane. After
// the task ends, the same node opens the inventory pane with its New Record button.
void TestNavigator::catalogDuringImport()
{
    FrameEnv env(0);
    QVERIFY(theTasksDispatcher().TryBeginTask(Korvant::TaskImport, 1000));
    env.frame->OnNavigatorSelect(NodePartsCatalog);
    // The task is ended before the checks, so they read the page that was chosen while the import
    // was running.
    theTasksDispatcher().EndTask(Korvant::TaskImport);
    QCOMPARE(env.frame->GetPaneKind(), int(CMainFrame::PaneDocument));
    QVERIFY2(env.panes.doc->last.endsWith("://doc/catalog_stub.html"), qPrintable(env.panes.doc->log.join(";")));
    env.frame->OnNavigatorSelect(NodePartsCatalog);
    QCOMPARE(env.frame->GetPaneKind(), int(CMainFrame::PanePartInventory));
    QCOMPARE(env.frame->GetNewButtonText(), QStringLiteral("New Record"));
}

// With the login refused, picking the affiliate node leaves the frame on Messages. The current
// node, the pane kind and the tree's highlighted item all stay there.
void TestNavigator::failedLoginKeepsPage()
{
    FrameEnv env(0);
    env.LogIn(false);
    env.frame->PartsTree()->SelectItemById(NodeMessages);
    QCOMPARE(env.frame->CurrentNode(), int(NodeMessages));
    env.frame->PartsTree()->SelectItemById(NodeAffiliate);
    QCOMPARE(env.frame->CurrentNode(), int(NodeMessages));
    QCOMPARE(env.frame->GetPaneKind(), int(CMainFrame::PaneMessages));
    // The node id is read from the item's Qt::UserRole data in column 0, which shows the tree's
    // selection was rolled back too.
    QCOMPARE(env.frame->PartsTree()->currentItem()->data(0, Qt::UserRole).toInt(), int(NodeMessages));
}

// Each row holds a command id, a state string that enableRules parses, and the expected enabled
// and checked results. The keys are history, node, mode, list, can (repeatable), rows and status,
// plus the bare flags searchbar, import, login and navigator.
void TestNavigator::enableRules_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checked");
    // Back needs at least two history entries; backAndHistory shows that history holds just the
    // home node after ShowHome.
    QTest::newRow("back with one") << int(CmdBack) << "history=1" << false << false;
    QTest::newRow("back with two") << int(CmdBack) << "history=2" << true << false;
    QTest::newRow("new on home") << int(CmdNew) << "node=185" << false << false;
    QTest::newRow("new on a page") << int(CmdNew) << "node=118" << true << false;
    QTest::newRow("home on home cars") << int(CmdHome) << "mode=1,node=188" << false << false;
    QTest::newRow("delete without list") << int(CmdDelete) << "" << false << false;
    QTest::newRow("delete allowed") << int(CmdDelete) << "list=7,can=3" << true << false;
    QTest::newRow("search on hot deals") << int(CmdSearch) << "list=7,rows=3" << false << false;
    QTest::newRow("search on queries") << int(CmdSearch) << "list=1,rows=3" << true << false;
    QTest::newRow("search on empty list") << int(CmdSearch) << "list=1,rows=0" << false << false;
    QTest::newRow("searchbar on queries") << int(CmdSearchBar) << "list=2,searchbar" << true << true;
    QTest::newRow("searchbar on orders") << int(CmdSearchBar) << "list=8" << false << false;
    QTest::newRow("status new checked") << int(CmdStatusNew) << "list=1,can=7,status=0" << true << true;
    QTest::newRow("status read unchecked") << int(CmdStatusRead) << "list=1,can=8,status=0" << true << false;
    QTest::newRow("status without selection") << int(CmdStatusNew) << "list=1,can=7" << false << false;
    // Enabled and checked are separate. A status 5 selection checks Completed on both lists, but
    // only list 8 enables it.
    QTest::newRow("completed on queries") << int(CmdStatusCompleted) << "list=1,can=11,status=5" << false << true;
    QTest::newRow("completed on orders") << int(CmdStatusCompleted) << "list=8,can=11,status=5" << true << true;
    // Replied is checked for status 2 but stays disabled even with can=7.
    QTest::newRow("replied never") << int(CmdStatusReplied) << "list=1,can=7,status=2" << false << true;
    QTest::newRow("status on inventory") << int(CmdStatusNew) << "list=3,can=7,status=0" << false << false;
    // Node ids also serve as command ids: 195 is disabled in cars mode and 199 is enabled in parts
    // mode.
    QTest::newRow("orders page in cars") << 195 << "mode=1" << false << false;
    QTest::newRow("orders page in parts") << 199 << "mode=0" << true << false;
    QTest::newRow("import while running") << int(CmdImportInventory) << "import" << false << false;
    QTest::newRow("relogin logged out") << int(CmdRelogin) << "" << false << false;
    QTest::newRow("relogin logged in") << int(CmdRelogin) << "login" << true << false;
    // Print setup stays disabled even when logged in.
    QTest::newRow("print setup") << int(CmdPrintSetup) << "login" << false << false;
    QTest::newRow("navigator shown") << int(CmdNavigator) << "navigator" << true << true;
    QTest::newRow("select all without list") << int(CmdSelectAll) << "" << false << false;
}

// Builds a CommandState from the row's string and asks CommandRules directly, with no frame.
// Example: "list=1,can=7,status=0" sets hasList, sets listType to 1, adds 7 to actions and sets
// selectedStatus to 0.
void TestNavigator::enableRules()
{
    QFETCH(int, id);
    QFETCH(QString, state);
    QFETCH(bool, enabled);
    QFETCH(bool, checked);
    CommandState s;
    // Parts mode is the default, and a mode key in the row overrides it.
    s.mode = 0;
    // Empty pieces are skipped, so an empty string leaves the default state.
    for (const QString &part : state.split(',', Qt::SkipEmptyParts)) {
        const QString key = part.section('=', 0, 0);
        // A key without '=' yields an empty value, which toInt reads as 0; the flag keys ignore
        // it.
        const int value = part.section('=', 1).toInt();
        if (key == "history") s.historyLength = value;
        else if (key == "node") s.node = value;
        else if (key == "mode") s.mode = value;
        else if (key == "list") { s.hasList = true; s.listType = value; }
        else if (key == "can") s.actions.insert(value);
        else if (key == "rows") s.rows = value;
        else if (key == "status") s.selectedStatus = value;
        else if (key == "searchbar") s.searchBar = true;
        else if (key == "import") s.importRunning = true;
        else if (key == "login") s.loggedIn = true;
        else if (key == "navigator") s.navigatorVisible = true;
    }
    QCOMPARE(CommandRules::IsEnabled(id, s), enabled);
    QCOMPARE(CommandRules::IsChecked(id, s), checked);
}

// Each row pairs a parts node with the cars node CarsTwin returns. The map is not one-to-one:
// 20101 and 195 both give 162, 20003 and 196 both give 159, and 118 maps to itself.
void TestNavigator::twins_data()
{
    QTest::addColumn<int>("parts");
    QTest::addColumn<int>("cars");
    for (auto [p, c] : QList<std::pair<int, int>>{{20002, 158}, {20003, 159}, {20004, 160}, {20101, 162}, {20102, 161},
                                                  {20104, 163}, {20105, 155}, {20106, 169}, {124, 168}, {185, 188},
                                                  {195, 162}, {196, 159}, {118, 118}})
        QTest::addRow("%d", p) << p << c;
}

void TestNavigator::twins()
{
    QFETCH(int, parts);
    QFETCH(int, cars);
    QCOMPARE(CarsTwin(parts), cars);
}

// Seeds Quotes with rows that differ in incoming, archive and status, then checks the list node
// each ID resolves to. IDs with no row, including one built from quotes and OR, give -1. An ID
// containing an apostrophe is found like any other.
void TestNavigator::quoteListId()
{
    // Only the database global is needed, since the lookups are static and run without a frame.
    TestApp env({.extra = {{GlobalSlot::Database, [] { return std::make_unique<KVDatabase>(); }}}});
    QVERIFY(theDatabase().init());
    SqlConnection &c = theDatabase().Connection();
    const QString insert = "INSERT INTO Quotes (ID, QUERY_ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE) VALUES (?, 'Q', ?, ?, ?)";
    // The values after the ID fill IS_INCOMING, IS_ARCHIVE and STATUS_CODE; QUERY_ID is fixed in
    // the statement.
    const QList<QVariantList> rows = {{"A", 1, 1, 0}, {"B", 0, 1, 0}, {"C", 1, 0, 5}, {"D", 0, 0, 5},
                                      {"E", 1, 0, 0}, {"F", 0, 0, 1}, {"it's", 1, 0, 0}};
    for (const QVariantList &row : rows)
        c.Prepare(insert).Reset().BindAll(row).Exec();
    QCOMPARE(CMainFrame::GetQuoteListId("A"), 20004);
    QCOMPARE(CMainFrame::GetQuoteListId("B"), 20104);
    QCOMPARE(CMainFrame::GetQuoteListId("C"), 32837);
    QCOMPARE(CMainFrame::GetQuoteListId("D"), 105);
    QCOMPARE(CMainFrame::GetQuoteListId("E"), 20003);
    QCOMPARE(CMainFrame::GetQuoteListId("F"), 20101);
    QCOMPARE(CMainFrame::GetQuoteListId("it's"), 20003);
    QCOMPARE(CMainFrame::GetQuoteListId("' OR '1'='1"), -1);
    QCOMPARE(CMainFrame::GetQuoteListId("unknown"), -1);
    // The cars rows set only incoming and archive: incoming archived gives 160, incoming active
    // 159, outgoing archived 163 and outgoing active 162.
    const QString car = "INSERT INTO Quotes_Cars (ID, QUERY_ID, IS_INCOMING, IS_ARCHIVE) VALUES (?, 'Q', ?, ?)";
    for (const QVariantList &row : QList<QVariantList>{{"a", 1, 1}, {"b", 1, 0}, {"c", 0, 1}, {"d", 0, 0}})
        c.Prepare(car).Reset().BindAll(row).Exec();
    QCOMPARE(CMainFrame::GetCarQuoteListId("a"), 160);
    QCOMPARE(CMainFrame::GetCarQuoteListId("b"), 159);
    QCOMPARE(CMainFrame::GetCarQuoteListId("c"), 163);
    QCOMPARE(CMainFrame::GetCarQuoteListId("d"), 162);
    QCOMPARE(CMainFrame::GetCarQuoteListId("x"), -1);
}

// For each starting market, the frame opens on that market's tree and home node, with the matching
// button checked and the matching New text. A click on the other button switches the mode, the
// home node and the mode name.
void TestNavigator::marketButtons()
{
    for (int market : {0, 1}) {
        FrameEnv env(market);
        env.frame->show();
        QCOMPARE(env.frame->GetMarketMode(), market);
        QVERIFY(env.frame->MarketControl()->CarsButton()->IsChecked() == (market == 1));
        QVERIFY(env.frame->MarketControl()->PartsButton()->IsChecked() == (market == 0));
        // CurrentTree is compared by pointer with the tree of the current market.
        QCOMPARE(env.frame->CurrentTree(), market == 1 ? env.frame->CarsTree() : env.frame->PartsTree());
        QCOMPARE(env.frame->CurrentNode(), HomeNode(market));
        QCOMPARE(env.frame->GetNewButtonText(), market == 1 ? QStringLiteral("Buy a Car") : QStringLiteral("Buy a Part"));
        // A click on the other market switches; the other tree keeps its state.
        QTest::mouseClick(market == 1 ? env.frame->MarketControl()->PartsButton()
                                      : env.frame->MarketControl()->CarsButton(),
                          Qt::LeftButton);
        QCOMPARE(env.frame->GetMarketMode(), 1 - market);
        QCOMPARE(env.frame->CurrentNode(), HomeNode(1 - market));
        // The name reported is the name of the market switched to.
        QCOMPARE(env.frame->GetMarketModeName(), market == 1 ? QStringLiteral("Parts") : QStringLiteral("Cars"));
    }
}

// Clicking the button of the market already shown goes back to the home node and the dashboard
// pane, and the button stays checked.
void TestNavigator::currentMarketClickShowsHomeOnly()
{
    FrameEnv env(0);
    env.frame->show();
    env.frame->PartsTree()->SelectItemById(NodeMessages);
    QCOMPARE(env.frame->GetPaneKind(), int(CMainFrame::PaneMessages));
    QTest::mouseClick(env.frame->MarketControl()->PartsButton(), Qt::LeftButton);
    QCOMPARE(env.frame->GetMarketMode(), 0);
    QCOMPARE(env.frame->CurrentNode(), int(NodeHome));
    QCOMPARE(env.frame->GetPaneKind(), int(CMainFrame::PaneDashboard));
    QVERIFY(env.frame->MarketControl()->PartsButton()->IsChecked());
}

// The role menus come and go in their own slot between Action and Tools. Seller drops Buy, Buyer
// drops Sell, and going back to Both restores the first order.
void TestNavigator::roleMenusKeepTheirPlaces()
{
    FrameEnv env(0);
    const QStringList all{"&File", "&View", "&Action", "&Sell", "&Buy", "&Tools", "&Help"};
    QCOMPARE(env.MenuTitles(), all);
    FrameEnv::SetRole("Seller");
    // UpdateRoleMenus is called after each profile change to apply the new role to the menu bar.
    env.frame->UpdateRoleMenus();
    QCOMPARE(env.MenuTitles(), (QStringList{"&File", "&View", "&Action", "&Sell", "&Tools", "&Help"}));
    FrameEnv::SetRole("Buyer");
    env.frame->UpdateRoleMenus();
    QCOMPARE(env.MenuTitles(), (QStringList{"&File", "&View", "&Action", "&Buy", "&Tools", "&Help"}));
    FrameEnv::SetRole("Both");
    env.frame->UpdateRoleMenus();
    QCOMPARE(env.MenuTitles(), all);
}

// ShowHome starts history at the home node, each selection appends to it, and Back removes the
// last entry and shows the one before. Example: 185, 118, 130 becomes 185, 118, and the next Back
// lands on home and disables the action.
void TestNavigator::backAndHistory()
{
    FrameEnv env(0);
    env.frame->show();
    env.frame->ShowHome();
    QCOMPARE(env.frame->History(), QList<int>{185});
    QVERIFY(!env.frame->Action(CmdBack)->isEnabled());
    env.frame->PartsTree()->SelectItemById(NodeMessages);
    env.frame->PartsTree()->SelectItemById(NodeHotDeals);
    QCOMPARE(env.frame->History(), (QList<int>{185, 118, 130}));
    QVERIFY(env.frame->Action(CmdBack)->isEnabled());
    env.frame->RunCommand(CmdBack);
    QCOMPARE(env.frame->CurrentNode(), int(NodeMessages));
    QCOMPARE(env.frame->History(), (QList<int>{185, 118}));
    env.frame->RunCommand(CmdBack);
    QCOMPARE(env.frame->CurrentNode(), int(NodeHome));
    QVERIFY(!env.frame->Action(CmdBack)->isEnabled());
}

// In cars mode, parts menu commands go to their cars counterparts. Pending sales and confirmed
// orders stay disabled until the frame switches to parts.
void TestNavigator::carsModeMenuItems()
{
    FrameEnv env(1);
    env.frame->show();
    env.frame->RunCommand(NodeIncomingLeads);
    QCOMPARE(env.frame->CurrentNode(), int(NodeCarsIncomingLeads));
    QCOMPARE(env.frame->GetPaneKind(), int(CMainFrame::PaneCarQueries));
    env.frame->RunCommand(NodeOpenRequests);
    QCOMPARE(env.frame->CurrentNode(), int(NodeCarsOpenRequests));
    // Command states are recomputed explicitly before they are read.
    env.frame->UpdateCommandStates();
    QVERIFY(!env.frame->Action(NodePendingSales)->isEnabled());
    QVERIFY(!env.frame->Action(NodeConfirmedOrders)->isEnabled());
    env.frame->SwitchToParts();
    env.frame->UpdateCommandStates();
    QVERIFY(env.frame->Action(NodePendingSales)->isEnabled());
}

// With DeleteConfirm at 0, hot deals still ask their own question, but Messages shows no generic
// dialog. With 1, the permanent-delete question appears. Every question is answered No.
void TestNavigator::deleteConfirmation()
{
    FrameEnv env(0);
    env.frame->show();
    theSettings().SetInt(Setting::DeleteConfirm, 0);
    env.app.dialogs.defaultAnswer = MsgBox::IdNo;
    env.frame->PartsTree()->SelectItemById(NodeMyHotDeals);
    env.frame->OnDelete();
    QCOMPARE(env.app.dialogs.log.Count("MessageBox|Your Hot Deal(s) will be deleted"), 1);
    env.frame->PartsTree()->SelectItemById(NodeMessages);
    env.frame->OnDelete();
    QCOMPARE(env.app.dialogs.log.Count("MessageDlg|"), 0);
    theSettings().SetInt(Setting::DeleteConfirm, 1);
    env.frame->OnDelete();
    QCOMPARE(env.app.dialogs.log.Count("MessageDlg||The record(s) will be permanently deleted. Are you sure?"), 1);
}

// Exports two inventory rows, first to a writable file and then into a folder that does not exist.
// The first run reports the count and file in a message box, the second a database export error.
// File names are taken from the dialog queue in order.
void TestNavigator::exportTexts()
{
    FrameEnv env(0);
    QVERIFY(theDatabase().init());
    theDatabase().Connection().Exec("INSERT INTO Inventory (P_STOCK_NUMBER, P_NAME) VALUES ('A-1', 'Door'), ('A-2', 'Hood')");
    const QString good = env.app.DataFolder() + "export.csv";
    env.app.dialogs.QueueFileName(good);
    env.frame->RunCommand(CmdExportInventory);
    QCOMPARE(env.app.dialogs.log.Count(QStringLiteral("MessageBox|You have sucessully exported 2 records from your parts "
                                                      "inventory<%1>.")
                                           .arg(good)),
             1);
    // No such folder is created under DataFolder, so this export cannot write its file.
    env.app.dialogs.QueueFileName(env.app.DataFolder() + "no/such/folder/export.csv");
    env.frame->RunCommand(CmdExportInventory);
    QCOMPARE(env.app.dialogs.log.Count("MessageBox|Error of database exporting|Error"), 1);
}

// An import notification while in cars mode switches the frame to parts and opens the parts
// catalog in the inventory pane.
void TestNavigator::importNotifyInCarsMode()
{
    FrameEnv env(1);
    env.frame->show();
    emit theApp().Signals().ImportNotify();
    // Pending events are processed before the checks, in case the handler's work is queued.
    QCoreApplication::processEvents();
    QCOMPARE(env.frame->GetMarketMode(), 0);
    QCOMPARE(env.frame->CurrentNode(), int(NodePartsCatalog));
    QCOMPARE(env.frame->GetPaneKind(), int(CMainFrame::PanePartInventory));
}

// A catalog change while another page is open leaves both the page and the history alone. While
// the catalog is open, the change reloads it and adds a second catalog entry to history.
void TestNavigator::catalogChangedElsewhereChangesNothing()
{
    FrameEnv env(0);
    env.frame->PartsTree()->SelectItemById(NodeMessages);
    const QList<int> history = env.frame->History();
    env.frame->NotifyCatalogChanged();
    QCOMPARE(env.frame->CurrentNode(), int(NodeMessages));
    QCOMPARE(env.frame->History(), history);
    env.frame->PartsTree()->SelectItemById(NodePartsCatalog);
    env.frame->NotifyCatalogChanged();
    QCOMPARE(env.frame->History().count(int(NodePartsCatalog)), 2);
}

// Each placeholder command, run from the Messages page, shows exactly one message box saying the
// feature is not yet available.
void TestNavigator::placeholderCommandsShowOneBox()
{
    FrameEnv env(0);
    env.frame->show();
    env.frame->PartsTree()->SelectItemById(NodeMessages);
    for (int id : {int(CmdOptions), int(CmdMemberLookup), int(CmdImportInventory), int(CmdContactUs), int(CmdNew),
                   int(CmdWriteComment), int(CmdNewHotDeal)}) {
        // The log is cleared for each command, so every count covers a single run.
        env.app.dialogs.log.Clear();
        env.frame->RunCommand(id);
        QVERIFY2(env.app.dialogs.log.Count("MessageBox|") == 1, qPrintable(QString::number(id)));
        QVERIFY(env.app.dialogs.log.Calls().first().contains("is not yet available."));
    }
}

// The generated moc file is included below because the Q_OBJECT class is declared in this source
// file.
KORVANT_TEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
