/*
 * Gives forms and dialogs a narrow view of the main window: refreshing lists and counters after a
 * record changes, navigating, reading and writing the selection's comments, and walking the shown
 * query list. m_frame may be null; nearly every method checks it first and then does nothing or
 * returns an empty value. The refresh methods share one pattern: reload the shown list when its
 * node is the one affected, otherwise select that node only if asked, then recount. SellerQueries
 * wraps the shown tree list in ShownQueryList, which rereads the query ids from the top-level rows
 * on every call.
 */
#include "FrameFormHost.h"

#include "NewInfoModel.h"

#include "CMainFrame.h"
#include "IFrameDialogs.h"

#include "dialogs/NodeIds.h"
#include "net/XMarketPlaces.h"
#include "forms/SellerQueries.h"
#include "views/InventoryPickers.h"
#include "views/XBaseListCtrl.h"
#include "views/XQueryListCtrl.h"

#include "app/Constants.h"

QWidget *FrameFormHost::DialogParent() const
{
    // The frame pointer is returned as it stands, so dialogs get a null parent when no frame is
    // set.
    return m_frame;
}

void FrameFormHost::RefreshOpenQueries(bool select)
{
    // The parts pairing is node NodeOpenRequests with list type ListPartQueries. The cars variant
    // below passes the cars node and list type.
    RefreshOpenList(NodeOpenRequests, ListPartQueries, select);
}

void FrameFormHost::RefreshCarOpenRequests(bool select)
{
    RefreshOpenList(NodeCarsOpenRequests, ListCarQueries, select);
}

void FrameFormHost::RefreshOpenList(int node, int listType, bool select)
{
    if (!m_frame)
        return;
    // There are three outcomes. If the node is shown, its list reloads. If it is not shown and
    // select is true, the navigator moves there. If it is not shown and select is false, only the
    // counters change.
    if (m_frame->CurrentNode() == node) {
        if (IRecordList *list = m_frame->CurrentList())
            list->Reload();
    } else if (select) {
        m_frame->SelectNavigatorItem(node);
    }
    // Whatever is shown, the new record counts in its node and its neighbours.
    m_frame->RefreshCounters(listType, node);
}

void FrameFormHost::ShowMarketSubscription(const SubscribeRequest &request)
{
    if (!m_frame)
        return;
    // The Marketplaces page reads the request while it opens; it lasts that long only.
    m_frame->SetSubscribeRequest(request.market, request.kind, request.flag != 0);
    // The page opened belongs to the frame's current market mode, not to the request's market.
    m_frame->SelectNavigatorItem(m_frame->GetMarketMode() == Korvant::MarketCars ? XMarketPlaces::CarsNodeId
                                                                                   : XMarketPlaces::PartsNodeId);
    m_frame->SetSubscribeRequest(QString(), 0, false);
}

int FrameFormHost::GetActiveListType() const
{
    // Without a frame, the active list type is reported as ListNone.
    return m_frame ? m_frame->GetActiveListType() : ListNone;
}

bool FrameFormHost::ShowsIncomingQueries() const
{
    // When no frame is set, node 0 is used, which matches neither incoming-leads node, so the
    // answer is false.
    const int node = m_frame ? m_frame->CurrentNode() : 0;
    return node == NodeIncomingLeads || node == NodeCarsIncomingLeads;
}

void FrameFormHost::MarkSelectionRead()
{
    if (XBaseListCtrl *list = m_frame ? XBaseListCtrl::FromPane(m_frame->CurrentList()) : nullptr)
        list->MarkRead();
}

QString FrameFormHost::GetSelectedComments() const
{
    XBaseListCtrl *list = m_frame ? XBaseListCtrl::FromPane(m_frame->CurrentList()) : nullptr;
    return list ? list->GetComments() : QString();
}

void FrameFormHost::SetSelectedComments(const QString &text)
{
    if (XBaseListCtrl *list = m_frame ? XBaseListCtrl::FromPane(m_frame->CurrentList()) : nullptr)
        list->SetComments(text);
}

void FrameFormHost::SwitchToParts()
{
    if (m_frame)
        m_frame->SwitchToParts();
}

void FrameFormHost::SwitchToCars()
{
    if (m_frame)
        m_frame->SwitchToCars();
}

void FrameFormHost::SelectNavigatorItem(int nodeId)
{
    if (m_frame)
        m_frame->SelectNavigatorItem(nodeId);
}

int FrameFormHost::OptionsPropSheet(int page)
{
    return m_frame ? m_frame->Dialogs().OptionsPropSheet(page) : 0;
}

QList<NewInfoItem> FrameFormHost::NewInfoItems() const
{
    // With no frame or no NewInfo model, the list is empty. Otherwise the list is rebuilt from the
    // current alert settings on every call before its items are read.
    if (!m_frame || !m_frame->NewInfo())
        return {};
    m_frame->NewInfo()->RebuildNewInfoList(AlertSettings::FromSettings());
    return m_frame->NewInfo()->Items();
}

void FrameFormHost::RebuildNavigator()
{
    if (m_frame)
        m_frame->RebuildNavigator();
}

void FrameFormHost::ApplyProfileMarketMode()
{
    if (m_frame)
        m_frame->ApplyProfileMarketMode();
}

void FrameFormHost::ReloadNavigator()
{
    if (m_frame)
        m_frame->ReloadNavigator();
}

void FrameFormHost::UpdateRoleMenus()
{
    if (m_frame)
        m_frame->UpdateRoleMenus();
}

namespace {

// The frame's shown query list as the quote forms walk it: its queries (top
// rows) in the list's order.
class ShownQueryList : public ISellerQueries
{
public:
    // The walker holds references to the frame and the list, so it must not be used after either
    // is gone.
    ShownQueryList(CMainFrame &frame, XTreeListCtrl &list, int node) : m_frame(frame), m_list(list), m_node(node) {}
    int NodeId() const override { return m_node; }
    // Each call rebuilds the id list by scanning every row.
    int Count() const override { return int(Ids().size()); }
    int CurrentIndex() const override
    {
        // The first selected row is used, or -1 when nothing is selected. A child row is replaced
        // by its parent, so a selected quote maps to its query. With no selection, the index is 0;
        // an id that is not among the top rows gives indexOf's -1.
        int row = m_list.SelectedRows().value(0, -1);
        if (row >= 0 && !m_list.IsTopLevelRow(row))
            row = m_list.GetParentItem(row);
        return row < 0 ? 0 : int(Ids().indexOf(m_list.QueryIdOf(row)));
    }
    // value() returns an empty string for an index out of range.
    QString IdAt(int index) const override { return Ids().value(index); }
    void Select(int index) override
    {
        // An empty id, for example from a bad index, leaves the selection unchanged.
        const QString id = IdAt(index);
        if (!id.isEmpty())
            m_list.LocateQuery(XTreeListCtrl::MakeKey(true, id), true, false);
    }
    void Reload() override { m_list.Refill(); }
    bool DeleteSelected() override
    {
        // Success is judged by the query count falling. For example, 5 before and 4 after gives
        // true, while a cancelled delete leaves 5 and gives false.
        const int before = Count();
        m_frame.OnDelete();
        return Count() < before;
    }
    bool RequestContactInfo(const QString &queryId) override
    {
        // Contact info can be requested only when the wrapped list is really an XQueryListCtrl;
        // for any other tree list the answer is false.
        auto *queries = dynamic_cast<XQueryListCtrl *>(&m_list);
        return queries && queries->RequestContactInfo(queryId, true);
    }

private:
    QStringList Ids() const
    {
        QStringList ids;
        // EnsureRows runs before RowCount is read. Only top-level rows are kept, in the list's
        // order.
        m_list.EnsureRows();
        for (int row = 0; row < m_list.RowCount(); ++row) {
            if (m_list.IsTopLevelRow(row))
                ids.append(m_list.QueryIdOf(row));
        }
        return ids;
    }
    CMainFrame &m_frame;
    XTreeListCtrl &m_list;
    int m_node;
};

} // namespace

std::unique_ptr<ISellerQueries> FrameFormHost::SellerQueries(int marketMode)
{
    if (!m_frame)
        return nullptr;
    // A walker is returned only when the shown list is a tree list whose type matches the
    // requested market. Otherwise the result is null.
    const int wanted = marketMode == Korvant::MarketCars ? ListCarQueries : ListPartQueries;
    auto *list = dynamic_cast<XTreeListCtrl *>(XBaseListCtrl::FromPane(m_frame->CurrentList()));
    if (!list || m_frame->GetActiveListType() != wanted)
        return nullptr;
    return std::make_unique<ShownQueryList>(*m_frame, *list, m_frame->CurrentNode());
}

qint64 FrameFormHost::SelectFromInventory(const XBaseSet &query, int marketMode)
{
    // Cars uses InventorySelDlg and parts uses CSelectPartFromInv. Both return the picker's
    // SelectedId once the modal picker closes.
    if (marketMode == Korvant::MarketCars) {
        InventorySelDlg picker(query, m_frame);
        picker.DoModal();
        return picker.SelectedId();
    }
    CSelectPartFromInv picker(query, m_frame);
    picker.DoModal();
    return picker.SelectedId();
}

void FrameFormHost::OpenInventoryList(int marketMode)
{
    if (!m_frame)
        return;
    const int node = marketMode == Korvant::MarketCars ? NodeCarsCatalog : NodePartsCatalog;
    // If the catalog is already shown, it reloads and its counters refresh. Otherwise the catalog
    // node is selected and no counters are refreshed here.
    if (m_frame->CurrentNode() == node) {
        if (IRecordList *list = m_frame->CurrentList())
            list->Reload();
        m_frame->RefreshCounters(marketMode == Korvant::MarketCars ? ListCarInventory : ListPartInventory, node);
    } else {
        m_frame->SelectNavigatorItem(node);
    }
}

void FrameFormHost::QuoteSent(int marketMode, int nodeId)
{
    if (!m_frame)
        return;
    const bool cars = marketMode == Korvant::MarketCars;
    // The list reloads only when nodeId is shown. Both the query counters at nodeId and the
    // market's catalog counters are refreshed every time.
    if (m_frame->CurrentNode() == nodeId) {
        if (IRecordList *list = m_frame->CurrentList())
            list->Reload();
    }
    m_frame->RefreshCounters(cars ? ListCarQueries : ListPartQueries, nodeId);
    m_frame->RefreshCounters(cars ? ListCarInventory : ListPartInventory, cars ? NodeCarsCatalog : NodePartsCatalog);
}

void FrameFormHost::ComposeMessageForSelection()
{
    if (m_frame)
        m_frame->ComposeMessageForSelection();
}

QString FrameFormHost::SelectedOrderId() const
{
    // Only an orders list yields an id: the first selected key, or an empty string when nothing is
    // selected.
    if (GetActiveListType() != ListOrders)
        return QString();
    XBaseListCtrl *list = m_frame ? XBaseListCtrl::FromPane(m_frame->CurrentList()) : nullptr;
    return list ? list->SelectedKeys().value(0) : QString();
}

void FrameFormHost::RefreshOrders()
{
    if (!m_frame)
        return;
    // The quote list an order was placed from changes too: its quote is ordered.
    if (IRecordList *list = m_frame->CurrentList())
        list->Reload();
    m_frame->RefreshCounters(ListOrders, m_frame->CurrentNode());
}

void FrameFormHost::RefreshAfterMessage()
{
    if (m_frame)
        m_frame->RefreshAfterMessage();
}

void FrameFormHost::RefreshMyHotDeals(bool select)
{
    if (!m_frame)
        return;
    // This follows the same pattern as RefreshOpenList, fixed to the my-hot-deals node and the
    // hot-deals list type.
    if (m_frame->CurrentNode() == NodeMyHotDeals) {
        if (IRecordList *list = m_frame->CurrentList())
            list->Reload();
    } else if (select) {
        m_frame->SelectNavigatorItem(NodeMyHotDeals);
    }
    m_frame->RefreshCounters(ListHotDeals, NodeMyHotDeals);
}
