/*
 * Makes the views' panes. Each list kind that has a case gets its list control wrapped in
 * ListPane, and every other kind is passed on to m_fallback. The dashboard and speciality browsers
 * are created with their views made later, and each of the two creators keeps a raw pointer to its
 * pane and installs the speciality filter hook again. The hook captures whichever of the two
 * pointers exist at that moment and, from any thread, queues a refresh of both pages onto the main
 * thread.
 */
#include "ViewsPaneFactory.h"

#include "DashboardBrowser.h"
#include "ListRegistry.h"
#include "SpecialityBrowser.h"
#include "XHotDealListCtrl.h"
#include "XInventoryListCtrl.h"
#include "XMessageListCtrl.h"
#include "XOrderListCtrl.h"
#include "XQueryListCtrl.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// The pane owns its list widget: a list destroyed with its parent first is
// not deleted twice.
template<class List>
class ListPane : public IRecordList
{
public:
    // The list is made with the given parent, which also owns it. If the parent deletes it first,
    // the QPointer becomes null, and the destructor's delete is then a delete of nullptr.
    ListPane(IListHost *host, QWidget *parent) : m_list(new List(host, parent)) {}
    ~ListPane() override { delete m_list.data(); }
    QWidget *Widget() override { return m_list; }
    // Every forward checks m_list, because the widget may already be gone with its parent. In that
    // case setters do nothing and getters answer 0, -1 or false.
    void SetFolder(int nodeId) override { if (m_list) m_list->SetFolder(nodeId); }
    int GetFolder() const override { return m_list ? m_list->GetFolder() : 0; }
    void SetFilter(const SqlExpr &filter) override { if (m_list) m_list->SetFilter(filter); }
    void Reload() override { if (m_list) m_list->Reload(); }
    void ReloadAside() override { if (m_list) m_list->ReloadAside(); }
    int RowCount() const override { return m_list ? m_list->RowCount() : 0; }
    bool CanDo(int operation) const override { return m_list && m_list->CanDo(operation); }
    int GetSelectedStatus() const override { return m_list ? m_list->GetSelectedStatus() : -1; }
    void SelectAll() override { if (m_list) m_list->SelectAll(); }
    void SetDetailsBrowser(IBrowserPane *browser) override { if (m_list) m_list->SetDetailsBrowser(browser); }
    void SetStateHandler(std::function<void()> handler) override
    {
        if (m_list)
            m_list->SetStateHandler(std::move(handler));
    }

private:
    QPointer<List> m_list;
};

} // namespace

std::unique_ptr<IRecordList> ViewsPaneFactory::CreateRecordList(ListKind kind, QWidget *parent)
{
    switch (kind) {
    case ListKind::PartInventory: return std::make_unique<ListPane<XInventoryListCtrl>>(m_host, parent);
    case ListKind::CarInventory: return std::make_unique<ListPane<XInventoryCarsListCtrl>>(m_host, parent);
    case ListKind::HotDeals: return std::make_unique<ListPane<XHotDealListCtrl>>(m_host, parent);
    case ListKind::Orders: return std::make_unique<ListPane<XOrderListCtrl>>(m_host, parent);
    case ListKind::PartQueries: return std::make_unique<ListPane<XQueryListCtrl>>(m_host, parent);
    case ListKind::CarQueries: return std::make_unique<ListPane<XQueryCarsListCtrl>>(m_host, parent);
    case ListKind::Messages: return std::make_unique<ListPane<XMessageListCtrl>>(m_host, parent);
    // Kinds without a case here come from the fallback factory.
    default: return m_fallback.CreateRecordList(kind, parent);
    }
}

std::unique_ptr<IDashboardPane> ViewsPaneFactory::CreateDashboard(QWidget *parent)
{
    // The main window's panes: their views are made once it is on screen.
    auto pane = std::make_unique<DashboardBrowser>(parent, CWebBrowser2::ViewCreation::Later);
    // The caller owns the pane through the unique_ptr; the factory keeps only this pointer for the
    // hook.
    m_dashboard = pane.get();
    // Both creators install the hook, so the one called second installs a hook that holds both
    // pointers, while the first one's hook holds null for the other pane.
    HookSpecialities();
    return pane;
}

std::unique_ptr<ISpecialityPane> ViewsPaneFactory::CreateSpeciality(QWidget *parent)
{
    auto pane = std::make_unique<SpecialityBrowser>(parent, CWebBrowser2::ViewCreation::Later);
    m_speciality = pane.get();
    HookSpecialities();
    return pane;
}

void ViewsPaneFactory::HookSpecialities()
{
    // The pointers are copied when the hook is set, and a null one is skipped when the hook runs.
    ListRegistry::Instance().SetSpecialityFilterHook([dashboard = m_dashboard, speciality = m_speciality] {
        // Without an application object there is no event loop to queue onto, so the hook does
        // nothing.
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        // The profile is read on worker threads; the pages change on the main one.
        QMetaObject::invokeMethod(
            app,
            [dashboard, speciality] {
                // Each pane is refreshed only if it had been created when the hook was set.
                if (speciality)
                    speciality->Refresh();
                if (dashboard)
                    dashboard->UpdateSpecialities();
            },
            Qt::QueuedConnection);
    });
}
