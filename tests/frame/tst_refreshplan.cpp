/*
 * Tests RefreshPlanner, which turns an event into a RefreshPlan. The events are a poll's
 * new-record counts, a seller's reply, a purge, a catalog change or a sent record. The plan is an
 * ordered list of actions (Reload, Count, FilterBar, Select, ReloadPartQueries) plus an alert
 * flag; for a click on the poll's pop-up it is a market switch, a page and a reload-only flag
 * instead. Helpers build NewCounts from "Name=n" text and AlertSettings with all five kinds on or
 * off. The tests compare ToStrings() against expected lists, so the order of the actions is
 * checked as well as their set.
 */
#include "TestEnv.h"

#include "dialogs/PaneInterfaces.h"
#include "frame/RefreshPlanner.h"

#include <QTest>

namespace {

// "Queries=2 AutoReplied=1" -> counts.
NewCounts Counts(const QString &text)
{
    // Each name's position in this list is the index it sets in c.value. For example, "Queries=2
    // AutoReplied=1" sets value[0] to 2 and value[4] to 1. Empty text splits into no pairs and
    // leaves the counts as default-built.
    static const QStringList names{"Queries", "CarQueries", "Quotes", "CarQuotes", "AutoReplied",
                                   "Messages", "CarMessages", "HotDeals", "Orders", "OrderUpdates"};
    NewCounts c;
    for (const QString &pair : text.split(' ', Qt::SkipEmptyParts)) {
        const QStringList kv = pair.split('=');
        const int index = names.indexOf(kv[0]);
        Q_ASSERT(index >= 0);
        c.value[size_t(index)] = kv[1].toInt();
    }
    return c;
}

// Sets all five alert kinds off. The counterpart below sets them all on.
AlertSettings AllOff()
{
    AlertSettings s;
    s.queries = s.quotes = s.messages = s.deals = s.orders = false;
    return s;
}

AlertSettings AllOn()
{
    AlertSettings s;
    s.queries = s.quotes = s.messages = s.deals = s.orders = true;
    return s;
}

} // namespace

class TestRefreshPlan : public QObject
{
    Q_OBJECT
private slots:
    void afterPoll_data();
    void afterPoll();
    void alertFollowsTheKindsSettings_data();
    void alertFollowsTheKindsSettings();
    void sellerReplies_data();
    void sellerReplies();
    void sentAndCatalog();
    void afterPurge_data();
    void afterPurge();
    void pollNotify_data();
    void pollNotify();
};

// Each row gives the counts, the shown node, the active list and the expected actions. Across the
// rows, the shown node is reloaded and the other affected nodes are counted.
void TestRefreshPlan::afterPoll_data()
{
    QTest::addColumn<QString>("counts");
    QTest::addColumn<int>("node");
    QTest::addColumn<int>("activeList");
    QTest::addColumn<QStringList>("actions");

    QTest::newRow("nothing new") << "" << 20102 << 1 << QStringList{};
    QTest::newRow("only car queries while parts shown")
        << "CarQueries=3" << 20102 << int(ListPartQueries) << QStringList{"FilterBar 1", "Count 161"};
    QTest::newRow("car queries on 161") << "CarQueries=1" << 161 << int(ListCarQueries)
                                        << QStringList{"FilterBar 1", "Reload 161", "Count 137"};
    QTest::newRow("queries on incoming leads")
        << "Queries=2" << 20102 << 1 << QStringList{"Reload 20102", "Count 137", "FilterBar 0"};
    // Replied counts decide the page on 20101: with AutoReplied at 0 it is only counted elsewhere,
    // and with AutoReplied at 1 it is reloaded.
    QTest::newRow("queries on replied, none replied")
        << "Queries=2" << 20101 << 1 << QStringList{"Count 20102", "Count 137", "FilterBar 0"};
    QTest::newRow("queries on replied, some replied")
        << "Queries=2 AutoReplied=1" << 20101 << 1 << QStringList{"Reload 20101", "Count 137", "FilterBar 0"};
    QTest::newRow("queries on my site queries") << "Queries=1" << 137 << 1 << QStringList{"Reload 137", "FilterBar 0"};
    QTest::newRow("queries elsewhere, some replied")
        << "Queries=1 AutoReplied=2" << 185 << 0
        << QStringList{"Count 20102", "Count 137", "Count 20101", "FilterBar 0"};
    QTest::newRow("quotes on open requests")
        << "Quotes=4" << 20002 << 1 << QStringList{"Reload 20002", "Count 20003"};
    QTest::newRow("quotes on pending quotes")
        << "Quotes=4" << 20003 << 1 << QStringList{"Reload 20003", "Count 20002"};
    QTest::newRow("quotes elsewhere") << "Quotes=4" << 118 << 6 << QStringList{"Count 20002", "Count 20003"};
    QTest::newRow("car quotes on 159") << "CarQuotes=1" << 159 << 2 << QStringList{"Reload 159", "Count 158"};
    QTest::newRow("car quotes elsewhere") << "CarQuotes=1" << 20002 << 1 << QStringList{"Count 158", "Count 159"};
    QTest::newRow("messages on 118") << "Messages=1" << 118 << 6 << QStringList{"Reload 118", "Count 118"};
    // The messages rows differ by list: the part query list shown adds ReloadPartQueries, while
    // the hot deals list with car messages gets only the count.
    QTest::newRow("messages with the part query list shown")
        << "Messages=1" << 20002 << int(ListPartQueries) << QStringList{"Count 118", "ReloadPartQueries"};
    QTest::newRow("car messages with the hot deals shown")
        << "CarMessages=1" << 130 << int(ListHotDeals) << QStringList{"Count 118"};
    QTest::newRow("hot deals on 130") << "HotDeals=2" << 130 << 7 << QStringList{"Reload 130"};
    QTest::newRow("hot deals elsewhere") << "HotDeals=2" << 185 << 0 << QStringList{"Count 130", "Count 131"};
    QTest::newRow("orders and updates on 195")
        << "Orders=1 OrderUpdates=1" << 195 << 8 << QStringList{"Reload 195", "Count 199", "Count 196"};
    QTest::newRow("order updates on 199") << "OrderUpdates=1" << 199 << 8 << QStringList{"Reload 199", "Count 196"};
    // The updated order leaves the page shown.
    QTest::newRow("order updates on 196") << "OrderUpdates=1" << 196 << 8 << QStringList{"Reload 196", "Count 199"};
    // With all kinds new on node 185, every action is a Count or FilterBar, and this row fixes
    // their order across the kinds.
    QTest::newRow("everything, in order")
        << "Queries=1 CarQueries=1 Quotes=1 CarQuotes=1 Messages=1 HotDeals=1 Orders=1 OrderUpdates=1" << 185 << 0
        << QStringList{"Count 20102", "Count 137", "FilterBar 0", "FilterBar 1", "Count 161",
                       "Count 20002", "Count 20003", "Count 158", "Count 159", "Count 118",
                       "Count 130",   "Count 131", "Count 195",   "Count 199", "Count 196"};
}

void TestRefreshPlan::afterPoll()
{
    QFETCH(QString, counts);
    QFETCH(int, node);
    QFETCH(int, activeList);
    QFETCH(QStringList, actions);
    const RefreshPlan plan = RefreshPlanner::AfterPoll(Counts(counts), {node, activeList}, AllOn());
    QCOMPARE(plan.ToStrings(), actions);
    // Every kind's alert is on here, so the plan alerts exactly when it holds some action; the
    // empty row expects no alert.
    QCOMPARE(plan.alert, !actions.isEmpty());
}

// Each row turns on a single kind, and the rows show which counts belong to it: car queries under
// queries, car quotes under quotes, car messages under messages, order updates under orders. An
// empty onlySetting leaves every kind off.
void TestRefreshPlan::alertFollowsTheKindsSettings_data()
{
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QString>("onlySetting");
    QTest::addColumn<bool>("alert");

    QTest::newRow("all off, everything new")
        << "Queries=1 CarQueries=1 Quotes=1 CarQuotes=1 Messages=1 HotDeals=1 Orders=1 OrderUpdates=1" << ""
        << false;
    QTest::newRow("car queries, queries on") << "CarQueries=1" << "queries" << true;
    QTest::newRow("car queries, quotes on") << "CarQueries=1" << "quotes" << false;
    QTest::newRow("car quotes, quotes on") << "CarQuotes=1" << "quotes" << true;
    QTest::newRow("car messages, messages on") << "CarMessages=1" << "messages" << true;
    QTest::newRow("deals, deals on") << "HotDeals=1" << "deals" << true;
    QTest::newRow("deals, orders on") << "HotDeals=1" << "orders" << false;
    QTest::newRow("order updates, orders on") << "OrderUpdates=1" << "orders" << true;
}

void TestRefreshPlan::alertFollowsTheKindsSettings()
{
    QFETCH(QString, counts);
    QFETCH(QString, onlySetting);
    QFETCH(bool, alert);
    AlertSettings s = AllOff();
    s.queries = onlySetting == "queries";
    s.quotes = onlySetting == "quotes";
    s.messages = onlySetting == "messages";
    s.deals = onlySetting == "deals";
    s.orders = onlySetting == "orders";
    // The node 185 with list 0 is the one the "elsewhere" rows use, where nothing is reloaded.
    const RefreshPlan plan = RefreshPlanner::AfterPoll(Counts(counts), {185, 0}, s);
    QCOMPARE(plan.alert, alert);
    // The counters follow the news whatever the member wants to hear of.
    QVERIFY(!plan.actions.isEmpty());
    // Settings change only the alert: the actions are the same as with every kind on.
    QCOMPARE(plan.ToStrings(), RefreshPlanner::AfterPoll(Counts(counts), {185, 0}, AllOn()).ToStrings());
}

// The shown node is reloaded and the other reply pages counted; on a page outside them all are
// counted, three for parts and two for cars.
void TestRefreshPlan::sellerReplies_data()
{
    QTest::addColumn<bool>("cars");
    QTest::addColumn<int>("node");
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("parts on 20101") << false << 20101 << QStringList{"Reload 20101", "Count 20102", "Count 137"};
    QTest::newRow("parts on 20102") << false << 20102 << QStringList{"Reload 20102", "Count 20101", "Count 137"};
    QTest::newRow("parts on 137") << false << 137 << QStringList{"Reload 137", "Count 20101", "Count 20102"};
    QTest::newRow("parts elsewhere") << false << 185 << QStringList{"Count 20102", "Count 20101", "Count 137"};
    QTest::newRow("cars on 161") << true << 161 << QStringList{"Reload 161", "Count 162"};
    QTest::newRow("cars on 162") << true << 162 << QStringList{"Reload 162", "Count 161"};
    QTest::newRow("cars elsewhere") << true << 188 << QStringList{"Count 161", "Count 162"};
}

void TestRefreshPlan::sellerReplies()
{
    QFETCH(bool, cars);
    QFETCH(int, node);
    QFETCH(QStringList, actions);
    const RefreshPlan plan = cars ? RefreshPlanner::AfterSellerCarReply(node) : RefreshPlanner::AfterSellerReply(node);
    QCOMPARE(plan.ToStrings(), actions);
    QVERIFY(!plan.alert);
}

void TestRefreshPlan::afterPurge_data()
{
    QTest::addColumn<bool>("parts");
    QTest::addColumn<bool>("cars");
    QTest::addColumn<int>("node");
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("parts on 20102") << true << false << 20102 << QStringList{"Reload 20102", "Count 137", "FilterBar 0"};
    QTest::newRow("cars on 161") << false << true << 161 << QStringList{"FilterBar 1", "Reload 161", "Count 137"};
    QTest::newRow("both elsewhere") << true << true << 185
                                    << QStringList{"Count 20102", "Count 137", "FilterBar 0", "FilterBar 1",
                                                   "Count 161"};
}

// Deleted queries move no member to look: the lists catch up, no alert.
void TestRefreshPlan::afterPurge()
{
    QFETCH(bool, parts);
    QFETCH(bool, cars);
    QFETCH(int, node);
    QFETCH(QStringList, actions);
    // The two flags pick which query lists catch up; when both are set, the parts actions come
    // before the cars actions.
    const RefreshPlan plan = RefreshPlanner::AfterPurge(parts, cars, {node, 0});
    QCOMPARE(plan.ToStrings(), actions);
    QVERIFY(!plan.alert);
}

void TestRefreshPlan::sentAndCatalog()
{
    QCOMPARE(RefreshPlanner::AfterCatalogChange(20105).ToStrings(), QStringList{"Reload 20105"});
    QCOMPARE(RefreshPlanner::AfterCatalogChange(185).ToStrings(), QStringList{"Count 20105"});
    // When the first two arguments are the same node, it is reloaded. When they differ, a true
    // third argument selects the first node, and false only counts it.
    QCOMPARE(RefreshPlanner::AfterSent(20002, 20002, true).ToStrings(), QStringList{"Reload 20002"});
    QCOMPARE(RefreshPlanner::AfterSent(158, 185, true).ToStrings(), QStringList{"Select 158"});
    QCOMPARE(RefreshPlanner::AfterSent(131, 185, false).ToStrings(), QStringList{"Count 131"});
}

// switchTo and page are -1 when the plan neither changes market nor picks a page. The rows named
// "in parts" use mode 0 and "in cars" use mode 1. The market changes only when all the news
// belongs to the other one. reloadOnly is true only when the chosen page is already the shown
// node.
void TestRefreshPlan::pollNotify_data()
{
    QTest::addColumn<QString>("counts");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("node");
    QTest::addColumn<QString>("settingOff");
    QTest::addColumn<int>("switchTo");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("reloadOnly");

    QTest::newRow("queries in parts") << "Queries=1 CarQueries=1" << 0 << 185 << "" << -1 << 20102 << false;
    QTest::newRow("only car queries in parts") << "CarQueries=1" << 0 << 185 << "" << 1 << 161 << false;
    QTest::newRow("car queries in cars, shown") << "CarQueries=1" << 1 << 161 << "" << -1 << 161 << true;
    QTest::newRow("only queries in cars") << "Queries=2" << 1 << 161 << "" << 0 << 20102 << false;
    // With queries off the quotes decide the page. Deals off leaves no page at all, while order
    // updates still pick 199 with orders off.
    QTest::newRow("queries off: quotes") << "Queries=1 Quotes=1" << 0 << 185 << "queries" << -1 << 20003 << false;
    QTest::newRow("only car quotes in parts") << "CarQuotes=1" << 0 << 185 << "" << 1 << 159 << false;
    QTest::newRow("only car messages in parts") << "CarMessages=1" << 0 << 118 << "" << 1 << 118 << false;
    QTest::newRow("only messages in cars") << "Messages=1" << 1 << 118 << "" << 0 << 118 << false;
    QTest::newRow("both messages, 118 shown") << "Messages=1 CarMessages=1" << 1 << 118 << "" << -1 << 118 << true;
    QTest::newRow("deals, deals off") << "HotDeals=1" << 0 << 185 << "deals" << -1 << -1 << false;
    QTest::newRow("deals") << "HotDeals=1" << 0 << 185 << "" << -1 << 130 << false;
    QTest::newRow("orders") << "Orders=1 OrderUpdates=1" << 0 << 195 << "" << -1 << 195 << true;
    QTest::newRow("order updates, orders off") << "OrderUpdates=1" << 0 << 185 << "orders" << -1 << 199 << false;
    QTest::newRow("deals in cars") << "HotDeals=1" << 1 << 188 << "" << 0 << 130 << false;
    QTest::newRow("orders in cars") << "Orders=1" << 1 << 188 << "" << 0 << 195 << false;
    QTest::newRow("order updates in cars") << "OrderUpdates=1" << 1 << 161 << "" << 0 << 199 << false;
    QTest::newRow("nothing") << "" << 0 << 185 << "" << -1 << -1 << false;
}

void TestRefreshPlan::pollNotify()
{
    QFETCH(QString, counts);
    QFETCH(int, mode);
    QFETCH(int, node);
    QFETCH(QString, settingOff);
    QFETCH(int, switchTo);
    QFETCH(int, page);
    QFETCH(bool, reloadOnly);
    // Each row turns off at most one kind; any other text leaves all on.
    AlertSettings s = AllOn();
    if (settingOff == "queries")
        s.queries = false;
    if (settingOff == "deals")
        s.deals = false;
    if (settingOff == "orders")
        s.orders = false;
    const auto plan = RefreshPlanner::AfterPollNotify(Counts(counts), mode, node, s);
    QCOMPARE(plan.switchToMode, switchTo);
    QCOMPARE(plan.node, page);
    QCOMPARE(plan.reloadOnly, reloadOnly);
}

KORVANT_TEST_MAIN(TestRefreshPlan)
#include "tst_refreshplan.moc"
