/*
 * Carries out the main window's page and link commands by forwarding each one to CMainFrame. A
 * command either runs one of the frame's own command ids, opens a dialog through Dialogs(), or
 * acts on the list the window currently shows. That list is found through ListRegistry or by
 * casting the frame's current pane to the expected list class. When the shown list is not of the
 * kind a command needs, the command does nothing. The market mode, cars or any other value,
 * chooses between the cars and parts dialogs and lists.
 */
#include "FrameCommands.h"

#include "CMainFrame.h"
#include "FrameTables.h"
#include "IFrameDialogs.h"

#include "app/AppCore.h"
#include "app/Constants.h"
#include "forms/CSelectPartImage.h"
#include "net/XMarketPlaces.h"
#include "views/ListRegistry.h"
#include "views/XBaseListCtrl.h"
#include "views/XHotDealListCtrl.h"
#include "views/XMessageListCtrl.h"
#include "views/XOrderListCtrl.h"
#include "views/XQueryListCtrl.h"

// The query list of the market shown, when it is the list shown.
static XQueryListCtrl *ShownQueries(int marketMode)
{
    // The cars market looks up the CarQueries kind and every other mode looks up Queries.
    // qobject_cast yields null when the registry shows nothing of that kind or the object is not
    // an XQueryListCtrl.
    return qobject_cast<XQueryListCtrl *>(ListRegistry::Instance().Shown(
        marketMode == Korvant::MarketCars ? IRecordViews::ListKind::CarQueries : IRecordViews::ListKind::Queries));
}

// The list the window shows, when it is of that kind.
template <class List>
static List *ShownAs(CMainFrame &frame)
{
    // qobject_cast gives null when the current pane's list is of another class, so callers can try
    // one list class after another until one matches.
    return qobject_cast<List *>(XBaseListCtrl::FromPane(frame.CurrentList()));
}

int FrameCommands::GetMarketMode() const
{
    return m_frame.GetMarketMode();
}

int FrameCommands::GetShownNode() const
{
    return m_frame.CurrentNode();
}

void FrameCommands::SelectNavigatorItem(int nodeId)
{
    m_frame.SelectNavigatorItem(nodeId);
}

void FrameCommands::ComposeMessageForSelection()
{
    m_frame.RunCommand(FrameTables::CmdSendMessage);
}

void FrameCommands::OpenMessageContext(MessageContext context)
{
    // Only the registered messages list is used; when none is shown, no context is opened.
    auto *list = qobject_cast<XMessageListCtrl *>(ListRegistry::Instance().Shown(IRecordViews::ListKind::Messages));
    if (!list)
        return;
    switch (context) {
    case MessageContext::Query: list->OpenQuery(); break;
    case MessageContext::Quote: list->OpenQuote(); break;
    case MessageContext::HotDeal: list->OpenHotDeal(); break;
    case MessageContext::Order: list->OpenOrder(); break;
    }
}

void FrameCommands::ShowOwnerProfile()
{
    // The checks run in this order: hot deals, then orders, then queries. A shown order list ends
    // the command with no action, so the query list registered for the market is never reached
    // while orders are on screen.
    if (auto *deals = ShownAs<XHotDealListCtrl>(m_frame))
        deals->ShowOwnerProfile();
    else if (ShownAs<XOrderListCtrl>(m_frame))
        return;
    else if (XQueryListCtrl *list = ShownQueries(GetMarketMode()))
        list->ShowOwnerProfile();
}

void FrameCommands::ShowRecordMessages()
{
    // The checks run in the same order as ShowOwnerProfile, but here an order list shows its own
    // messages.
    if (auto *deals = ShownAs<XHotDealListCtrl>(m_frame))
        deals->ShowMessages();
    else if (auto *orders = ShownAs<XOrderListCtrl>(m_frame))
        orders->ShowMessages();
    else if (XQueryListCtrl *list = ShownQueries(GetMarketMode()))
        list->ShowMessages();
}

void FrameCommands::WriteComment()
{
    m_frame.Dialogs().AddCommentsDlg();
}

void FrameCommands::SendQuote()
{
    // Any exception thrown by either dialog is caught and written to the log, so the command
    // returns normally.
    try {
        if (m_frame.GetMarketMode() == Korvant::MarketCars) {
            // The sheet's title is the market mode name followed by " - Send Quote".
            m_frame.Dialogs().NewInventoryCarsPropSheet(m_frame.GetMarketModeName() + QStringLiteral(" - Send Quote"),
                                                         true, 0);
        } else {
            theApp().WriteLog(QStringLiteral("NewQuoteDlg dlg(this)"), QStringLiteral("CMainFrame"), 5);
            m_frame.Dialogs().NewQuoteDlg();
        }
    } catch (...) {
        // A link click must not end the program; the log keeps the trace.
        theApp().WriteLog(QStringLiteral("unknown error"), QStringLiteral("Unknown Error"), 1);
    }
}

void FrameCommands::PrintCurrentRecord()
{
    m_frame.RunCommand(FrameTables::CmdPrint);
}

void FrameCommands::MarkReadIncoming()
{
    // MarkRead runs only on the incoming-leads node of either market. On any other node, the
    // current list is left unchanged.
    const int node = m_frame.CurrentNode();
    if (node != NodeIncomingLeads && node != NodeCarsIncomingLeads)
        return;
    if (XBaseListCtrl *list = XBaseListCtrl::FromPane(m_frame.CurrentList()))
        list->MarkRead();
}

void FrameCommands::RequestQueryContact()
{
    if (XQueryListCtrl *list = ShownQueries(GetMarketMode()))
        list->RequestContactInfo(true);
}

void FrameCommands::CheckMarketPlaces()
{
    // When no XMarketPlaces object is registered in the global slot, nothing is checked. Otherwise
    // the check uses the frame's current mode.
    if (auto *markets = Globals::As<XMarketPlaces>(GlobalSlot::MarketPlaces))
        markets->CheckVersion(m_frame.GetMarketMode());
}

void FrameCommands::ShowDealDetail()
{
    // The page's link opens the deal as a double-click does: read, counted.
    if (auto *deals = ShownAs<XHotDealListCtrl>(m_frame))
        deals->ShowDealDetail();
}

void FrameCommands::EditSpecialty(bool cars)
{
    // The navigator moves to the specialty node of the chosen market only when the dialog was
    // answered OK; a cancel leaves the current node in place.
    if (RunSpecialtyDialog(cars))
        m_frame.SelectNavigatorItem(cars ? NodeCarsSpecialty : NodeSpecialty);
}

bool FrameCommands::RunSpecialtyDialog(bool cars)
{
    // Cars uses FilterCarsDlg and parts uses CWizardScopeDlg. Only MsgBox::IdOk counts as
    // acceptance.
    const int answer = cars ? m_frame.Dialogs().FilterCarsDlg() : m_frame.Dialogs().CWizardScopeDlg();
    return answer == MsgBox::IdOk;
}

QString FrameCommands::GetMarketModeName() const
{
    return m_frame.GetMarketModeName();
}

void FrameCommands::NewQuery(const QString &title, const AppParams &fields)
{
    // Both branches receive the same title and prefilled fields; only the dialog class depends on
    // the market mode.
    if (m_frame.GetMarketMode() == Korvant::MarketCars) {
        m_frame.Dialogs().NewQueryCarsPropSheet(title, fields);
        return;
    }
    m_frame.Dialogs().NewQueryDlg(title, fields);
}

void FrameCommands::NewCatalogRecord(bool cars)
{
    // For cars, the frame's own command does the work. For parts, the catalog node is selected
    // before the inventory dialog opens.
    if (cars) {
        m_frame.RunCommand(FrameTables::CmdNewCarCatalogRecord);
        return;
    }
    m_frame.SelectNavigatorItem(NodePartsCatalog);
    m_frame.Dialogs().NewInventoryDlg(0);
}

void FrameCommands::EditMyProfile()
{
    m_frame.RunCommand(FrameTables::CmdMyProfile);
}

void FrameCommands::EditProfile()
{
    const bool cars = m_frame.GetMarketMode() == Korvant::MarketCars;
    // The third argument is 1 in the cars market and 2 otherwise.
    m_frame.Dialogs().ProfilePropertySheet(QStringLiteral("Edit Profile"), 1, cars ? 1 : 2);
}

void FrameCommands::ShowInventoryImport()
{
    m_frame.RunCommand(FrameTables::CmdImportInventory);
}

void FrameCommands::ExportInventory()
{
    m_frame.ExportInventory();
}

void FrameCommands::MemberLookup()
{
    m_frame.RunCommand(FrameTables::CmdMemberLookup);
}

void FrameCommands::NewHotDeal()
{
    m_frame.Dialogs().HotDealEditorDlg();
}

void FrameCommands::ShowQuotePicture(const QString &, const QString &quoteId, const QString &pictureId)
{
    // The picture number comes from toInt, which gives 0 for text that is not a number. qMax then
    // raises it to at least 1: "" becomes 1, "-2" becomes 1, "3" stays 3. The first argument is
    // ignored.
    m_frame.Dialogs().CarQuoteDetail(QStringLiteral("Quote Detail"), quoteId, false, qMax(1, pictureId.toInt()));
}

void FrameCommands::ShowQuotePartPicture(const QString &, const QString &quoteId, const QString &pictureId)
{
    // This is the same as ShowQuotePartPicture above, except that it passes true, where the
    // quote-picture variant passes false.
    m_frame.Dialogs().CarQuoteDetail(QStringLiteral("Quote Detail"), quoteId, true, qMax(1, pictureId.toInt()));
}

QString FrameCommands::SelectPartImage(const QString &currentFile)
{
    // The picker starts from the current file. DoModal's result is not examined, so the function
    // returns whatever file the picker holds once it closes.
    CSelectPartImage picture(&m_frame);
    picture.SetPictureFile(currentFile);
    picture.DoModal();
    return picture.PictureFile();
}

void FrameCommands::ShowCarQuoteDetail()
{
    // This always uses the cars query list, whatever the current market. A missing list or an
    // empty quote id opens no dialog.
    const XQueryListCtrl *list = ShownQueries(Korvant::MarketCars);
    const QString quoteId = list ? list->SelectedQuoteId() : QString();
    if (!quoteId.isEmpty())
        m_frame.Dialogs().CarQuoteDetail(QStringLiteral("Quote Detail"), quoteId, false, 0);
}

void FrameCommands::ContactUs()
{
    m_frame.RunCommand(FrameTables::CmdContactUs);
}

void FrameCommands::SubmitQuoteFromParams(const AppParams &params, const QString &pictureFile)
{
    m_frame.Dialogs().SubmitQuickQuote(params, pictureFile);
}

void FrameCommands::NewOrder()
{
    // An order is made only while the active list type is part queries. It is then created from
    // the parts query list's selection.
    if (m_frame.GetActiveListType() == ListPartQueries)
        if (XQueryListCtrl *list = ShownQueries(Korvant::MarketParts))
            list->NewOrderForSelection();
}

void FrameCommands::MarkReadPendingSales()
{
    // MarkRead runs only while the pending-sales node is shown.
    if (m_frame.CurrentNode() != NodePendingSales)
        return;
    if (XBaseListCtrl *list = XBaseListCtrl::FromPane(m_frame.CurrentList()))
        list->MarkRead();
}

void FrameCommands::FetchPaymentInfo()
{
    // The page shows what was fetched, as the contact information does: the
    // Details bar's browser has nobody refreshing it on its own.
    if (auto *orders = ShownAs<XOrderListCtrl>(m_frame))
        orders->FetchPaymentInfo(true);
}

void FrameCommands::GoToOrderQuote()
{
    // This works only when the shown list is an order list; any other list leaves the command
    // without effect.
    if (auto *orders = ShownAs<XOrderListCtrl>(m_frame))
        orders->GoToOrderQuote();
}

void FrameCommands::ShowQuoteOrder()
{
    // The query list used is the one for the current market mode; when none is shown, nothing
    // happens.
    if (XQueryListCtrl *list = ShownQueries(GetMarketMode()))
        list->ShowOrder();
}

void FrameCommands::UpdateSelectedOrder()
{
    m_frame.UpdateSelectedOrder();
}
