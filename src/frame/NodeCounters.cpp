/*
 * Computes the total and new counts shown beside navigator nodes. Each node id maps to one record
 * set (queries, car queries, orders, messages, hot deals or inventory) or to the marketplace
 * counts. The sets are built on the first Count and reused afterwards. Quote pages sum quote
 * counts per query in one SQL statement; other pages filter their set by the folder filter and
 * count rows. Node lists per market and role give the batches, and a batch logs and skips any node
 * whose database read fails.
 */
#include "NodeCounters.h"

#include "app/AppCore.h"
#include "db/KVDatabase.h"
#include "db/XHotDealSet.h"
#include "db/XInventoryCarsSet.h"
#include "db/XInventorySet.h"
#include "db/XMessageSet.h"
#include "db/XOrderSet.h"
#include "db/XQueryCarsSet.h"
#include "db/XQuerySet.h"
#include "dialogs/NodeIds.h"
#include "net/XMarketPlaces.h"

namespace {

// These are node ids for the two marketplace pages; Count answers them from the market source
// instead of the database.
constexpr int PartsMarkets = 124, CarsMarkets = 168;

bool IsPartQueryNode(int node)
{
    switch (node) {
    // This is a fixed set of part-query node ids. NodeCounters::Count sends each of them to the
    // queries set.
    case 20002: case 20003: case 20004: case 20101: case 20102: case 20104:
    case 104: case 105: case 32836: case 32837: case 137:
        return true;
    default:
        return false;
    }
}

bool IsCarQueryNode(int node)
{
    // The range is inclusive, six nodes, and covers exactly the car buyer and car seller lists
    // below.
    return node >= 158 && node <= 163;
}

// Pages whose counters are the quotes of their queries.
bool IsQuotePage(int node)
{
    return node == 20003 || node == 20101 || node == 159 || node == 162;
}

} // namespace

QString NodeCounter::ToString() const
{
    // The tree value must be -1, 0 or 1, so that tree + 1 indexes these three names.
    static const char *const kTrees[] = {"current", "parts", "cars"};
    return QStringLiteral("%1 %2/%3%4 %5")
        .arg(node)
        .arg(total)
        .arg(fresh)
        .arg(bold ? QStringLiteral(" bold") : QString())
        .arg(QLatin1String(kTrees[tree + 1]));
}

struct NodeCounters::Sets
{
    // All seven sets are opened on the same database.
    explicit Sets(KVDatabase *db)
        : queries(db), carQueries(db), orders(db), messages(db), deals(db), inventory(db), carInventory(db)
    {
    }
    XQuerySet queries;
    XQueryCarsSet carQueries;
    XOrderSet orders;
    XMessageSet messages;
    XHotDealSet deals;
    XInventorySet inventory;
    XInventoryCarsSet carInventory;
};

NodeCounters::NodeCounters(KVDatabase *database, MarketSource markets)
    : m_database(database ? database : &theDatabase()), m_markets(std::move(markets))
{
    if (!m_markets) {
        // The default source reads the registered XMarketPlaces. When none is registered, it
        // returns a default-constructed Markets.
        m_markets = [](int mode) {
            Markets m;
            if (auto *places = Globals::As<XMarketPlaces>(GlobalSlot::MarketPlaces)) {
                m.total = places->GetMarketCount(mode);
                m.subscribed = places->GetSubscribedCount(mode);
                m.isNew = places->HasNewMarkets(mode);
            }
            return m;
        };
    }
}

NodeCounters::~NodeCounters() = default;

std::pair<int, int> NodeCounters::CountQuotes(XBaseSet &querySet, int node)
{
    // The folder filter's text goes into the SQL and its args are bound later, so placeholders
    // stay placeholders.
    const SqlExpr filter = querySet.GetFolderFilter(node);
    SqlConnection &c = querySet.Database()->Connection();
    // Each query keeps its quote counts (triggers on the quote tables), so the
    // page sums them over its queries in the index of the folder's filter and
    // the two counts, reading no row. A query without quotes still shows in
    // the list as one row (one replied to by a message). The folder's values
    // stay bound. A file whose counts are not made yet (their making was
    // stopped at start) is counted quote by quote, in the quotes' index.
    QString sql;
    if (querySet.Database()->QuoteCountsKept()) {
        // MAX(..., 1) counts a query with no quotes as one row. For example, queries with 0, 2 and
        // 3 quotes give a total of 1 + 2 + 3 = 6.
        sql = QStringLiteral("SELECT COALESCE(SUM(MAX(QUOTE_TOTAL_COUNT, 1)), 0), COALESCE(SUM(QUOTE_NEW_COUNT), 0) "
                             "FROM %1")
                  .arg(querySet.GetDefaultSQL());
        if (!filter.isEmpty())
            sql += QStringLiteral(" WHERE (") + filter.text + QStringLiteral(")");
    } else {
        // The quote table is chosen from the node: 159 and 162 use the cars quotes, every other
        // node the parts quotes.
        const bool cars = node == 159 || node == 162;
        const QString quotes = cars ? QStringLiteral("[Quotes_Cars]") : QStringLiteral("[Quotes]");
        sql = QStringLiteral("SELECT COALESCE(SUM(MAX(n, 1)), 0), COALESCE(SUM(f), 0) FROM (SELECT "
                             "(SELECT COUNT(*) FROM %1 WHERE QUERY_ID = q.ID) AS n, "
                             "(SELECT COUNT(*) FROM %1 WHERE QUERY_ID = q.ID AND STATUS_CODE = 0) AS f "
                             "FROM (SELECT ID FROM %2")
                  .arg(quotes, querySet.GetDefaultSQL());
        if (!filter.isEmpty())
            sql += QStringLiteral(" WHERE (") + filter.text + QStringLiteral(")");
        // This closes the inner ID selection and the derived table aliased q.
        sql += QStringLiteral(") AS q)");
    }
    SqlStatement &st = c.Prepare(sql);
    st.BindAll(filter.args);
    // No result row yields {0, 0}.
    if (!st.Step())
        return {0, 0};
    const std::pair<int, int> result{st.Int(0), st.Int(1)};
    // The statement is reset only after both values are copied out.
    st.Reset();
    return result;
}

int NodeCounters::CountNodeRecords(XBaseSet &set, int node, bool fresh)
{
    if (IsQuotePage(node)) {
        const auto [total, fresher] = CountQuotes(set, node);
        return fresh ? fresher : total;
    }
    // The filter stays set on the set after return, and the next count on it sets its own.
    set.SetFilter(set.GetFolderFilter(node));
    // The catalog nodes ignore fresh and always give the full count. Confirmed orders count
    // IS_U_NEW = 1, and the rest count STATUS_CODE 0.
    if (!fresh || node == NodeCarsCatalog || node == NodePartsCatalog)
        return set.CountRecords();
    if (node == NodeConfirmedOrders)
        return set.CountRecords(SqlExpr(QStringLiteral("IS_U_NEW = 1")));
    return set.CountRecords(SqlExpr(QStringLiteral("STATUS_CODE = ?"), {0}));
}

NodeCounter NodeCounters::Count(int node)
{
    // The sets are built on the first call and kept for later counts.
    if (!m_sets)
        m_sets = std::make_unique<Sets>(m_database);
    Sets &s = *m_sets;
    NodeCounter c;
    c.node = node;
    const auto both = [&c](XBaseSet &set, bool withNew) {
        // On quote pages, one statement gives both numbers. Elsewhere, the total and the new count
        // are two separate counts. When withNew is false, fresh stays 0.
        if (IsQuotePage(c.node)) {
            const auto [total, fresh] = CountQuotes(set, c.node);
            c.total = total;
            c.fresh = withNew ? fresh : 0;
        } else {
            c.total = CountNodeRecords(set, c.node, false);
            c.fresh = withNew ? CountNodeRecords(set, c.node, true) : 0;
        }
    };
    if (IsPartQueryNode(node)) {
        // Only nodes 137, 20003 and 20102 count new records among the part query nodes.
        both(s.queries, node == 137 || node == 20003 || node == 20102);
    } else if (IsCarQueryNode(node)) {
        c.tree = NodeCounter::CarsTree;
        both(s.carQueries, node == 159 || node == 161);
    } else if (node == NodePendingSales || node == NodePurchaseOrders || node == NodeCompletedSales ||
               node == NodeConfirmedOrders) {
        // Only pending sales and confirmed orders count new records.
        both(s.orders, node == NodePendingSales || node == NodeConfirmedOrders);
    } else if (node == NodeMessages) {
        c.tree = NodeCounter::CurrentTree;
        both(s.messages, true);
    } else if (node == NodeHotDeals || node == NodeMyHotDeals) {
        both(s.deals, node == NodeHotDeals);
    } else if (node == NodePartsCatalog || node == NodeCarsCatalog) {
        c.tree = NodeCounter::CurrentTree;
        both(node == NodePartsCatalog ? static_cast<XBaseSet &>(s.inventory) : s.carInventory, false);
    } else if (node == PartsMarkets || node == CarsMarkets) {
        c.tree = NodeCounter::CurrentTree;
        // Mode 1 is asked for cars and 0 for parts. The fresh slot carries the subscribed count
        // and bold marks new markets.
        const Markets m = m_markets(node == CarsMarkets ? 1 : 0);
        c.total = m.total;
        c.fresh = m.subscribed;
        c.bold = m.isNew;
    } else {
        // An unknown node returns with only node and tree set.
        c.tree = NodeCounter::CurrentTree;
    }
    return c;
}

QList<NodeCounter> NodeCounters::Count(const QList<int> &nodes)
{
    QList<NodeCounter> out;
    out.reserve(nodes.size());
    for (int node : nodes) {
        // A counter that cannot be read keeps its old value; the others still update.
        try {
            // A DbException leaves this node out of the result, so the output may be shorter than
            // the input. Other exceptions are not caught here.
            out.append(Count(node));
        } catch (const DbException &e) {
            if (AppCore *app = theAppIfAny())
                app->WriteLog(QStringLiteral("Counter %1: %2").arg(node).arg(QString::fromUtf8(e.what())),
                              QStringLiteral("DB Error"), 3);
        }
    }
    return out;
}

const QList<int> &NodeCounters::BuyerNodes()
{
    // The buyer pages for the parts market, in display order.
    static const QList<int> nodes{20002, 20003, 32836, 32837, 20004};
    return nodes;
}

const QList<int> &NodeCounters::SellerNodes()
{
    static const QList<int> nodes{20102, 20101, 104, 105, 20104};
    return nodes;
}

const QList<int> &NodeCounters::CarBuyerNodes()
{
    static const QList<int> nodes{158, 159, 160};
    return nodes;
}

const QList<int> &NodeCounters::CarSellerNodes()
{
    static const QList<int> nodes{161, 162, 163};
    return nodes;
}

QList<int> NodeCounters::PartsCounterNodes()
{
    // Each node appears once, which NavigatorNodes relies on when it moves the buyer nodes to the
    // front.
    return BuyerNodes() + SellerNodes() +
           QList<int>{137,           NodePartsCatalog,   NodeMessages,       NodeHotDeals,        NodeMyHotDeals,
                      NodePendingSales, NodePurchaseOrders, NodeCompletedSales, NodeConfirmedOrders, PartsMarkets};
}

QList<int> NodeCounters::CarsCounterNodes()
{
    // The cars Home shows the hot deals' counters too, though only the parts
    // navigator holds their pages.
    return CarBuyerNodes() + CarSellerNodes() +
           QList<int>{NodeCarsCatalog, NodeMessages, NodeHotDeals, NodeMyHotDeals, CarsMarkets};
}

QList<NodeCounter> NodeCounters::UpdatePartsCounters()
{
    return Count(PartsCounterNodes());
}

QList<NodeCounter> NodeCounters::UpdateCarsCounters()
{
    return Count(CarsCounterNodes());
}

QList<NodeCounter> NodeCounters::ReloadNavigatorCounters(int marketMode, const QString &role)
{
    return Count(NavigatorNodes(marketMode, role));
}

QList<int> NodeCounters::NavigatorNodes(int marketMode, const QString &role)
{
    // Here marketMode 1 selects the cars lists. For Seller, cars gets only its seller nodes and
    // parts gets its seller nodes plus 137. Any role other than Seller or Buyer gets the full list
    // unchanged.
    const bool cars = marketMode == 1;
    if (role == QLatin1String("Seller"))
        return cars ? CarSellerNodes() : SellerNodes() + QList<int>{137};
    QList<int> nodes = cars ? CarsCounterNodes() : PartsCounterNodes();
    if (role == QLatin1String("Buyer")) {
        // The buyer's own pages first; each node is still counted once.
        const QList<int> &buyer = cars ? CarBuyerNodes() : BuyerNodes();
        // removeOne drops the single occurrence of each buyer node. For parts, the result starts
        // 20002, 20003, 32836, 32837, 20004, followed by the rest in their original order.
        for (int node : buyer)
            nodes.removeOne(node);
        nodes = buyer + nodes;
    }
    return nodes;
}
