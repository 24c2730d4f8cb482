/*
 * Turns app-scheme navigations from hosted pages into commands and runs them against a frame
 * (IFrameCommands) and its page host (IPageHost). Handle parses the navigation and applies the
 * gates in order: app URL, allowed page, member click for acting commands, no foreground wait. It
 * then merges the post body and hands the command to the caller's runner. Run looks the name up in
 * Table and invokes the stored action. Kinds sorts names into showing and acting, and any unlisted
 * name counts as acting. Both tables are function-local statics, built once on first use.
 */
#include "AppCommands.h"

#include "app/ThreadWait.h"

#include "app/AppCore.h"
#include "app/XSettings.h"
#include "net/XRequest.h"

#include <QHash>

namespace {

using Action = std::function<void(const AppParams &, IFrameCommands &, IPageHost &)>;

Action Select(int node)
{
    // Only the frame is used; params and host are ignored, so the navigator id is fixed when the
    // table is built.
    return [node](const AppParams &, IFrameCommands &f, IPageHost &) { f.SelectNavigatorItem(node); };
}

Action Call(void (IFrameCommands::*member)())
{
    // Wraps any parameterless IFrameCommands member so that a table entry can name it by pointer.
    return [member](const AppParams &, IFrameCommands &f, IPageHost &) { (f.*member)(); };
}

Action OpenFromMessage(IFrameCommands::MessageContext context)
{
    return [context](const AppParams &, IFrameCommands &f, IPageHost &) { f.OpenMessageContext(context); };
}

QString PictureUrl(const AppParams &p)
{
    // Only "%20" is turned into a space; other percent escapes stay as they are, so "a%20b%2Cc"
    // becomes "a b%2Cc". The replace acts on the returned string, not on the params.
    return p.value(QStringLiteral("url")).replace(QLatin1String("%20"), QLatin1String(" "));
}

QString ServerUrl()
{
    XSettings *settings = theSettingsIfAny();
    // Gives an empty string when no settings object exists.
    return settings ? settings->GetString(Setting::ServerURL) : QString();
}

void Relogin(IFrameCommands &f, IPageHost &host)
{
    AppCore *app = theAppIfAny();
    // Nothing is navigated when there is no app or when DoLogin reports failure.
    if (!app || !app->DoLogin())
        return;
    const QString server = ServerUrl();
    // The session id is looked up for the same server that the address is built on, and the
    // address depends on the node now shown.
    const QString address = AppCommands::ReloginAddress(f.GetShownNode(), server, XRequest::SessionIdFor(server));
    // An empty address (a node that ReloginAddress does not list) leaves the page where it is.
    if (!address.isEmpty())
        host.StopAndNavigate(address);
}

const QHash<QString, Action> &Table()
{
    using F = IFrameCommands;
    using MC = IFrameCommands::MessageContext;
    // Keys are the command names a page sends, and each value ignores whichever of params, frame
    // and host it does not need.
    static const QHash<QString, Action> table = {
        {"send-message", Call(&F::ComposeMessageForSelection)},
        {"goto-query", OpenFromMessage(MC::Query)},
        {"goto-quote", OpenFromMessage(MC::Quote)},
        {"goto-deal", OpenFromMessage(MC::HotDeal)},
        {"goto-order", OpenFromMessage(MC::Order)},
        {"extended-profile", Call(&F::ShowOwnerProfile)},
        {"show-messages", Call(&F::ShowRecordMessages)},
        {"edit_profile",
         [](const AppParams &, F &f, IPageHost &host) {
             f.EditProfile();
             host.Redraw();
         }},
        {"write-comment", Call(&F::WriteComment)},
        {"send-quote", Call(&F::SendQuote)},
        {"print", Call(&F::PrintCurrentRecord)},
        {"get-contact",
         [](const AppParams &, F &f, IPageHost &host) {
             // The contact is requested after the incoming record is marked read, and the host is
             // told only after the request call returns.
             f.MarkReadIncoming();
             f.RequestQueryContact();
             host.NotifyGetContact();
         }},
        {"market-change", Call(&F::CheckMarketPlaces)},
        {"relogin", [](const AppParams &, F &f, IPageHost &host) { Relogin(f, host); }},
        {"deal-pay-done", [](const AppParams &, F &, IPageHost &host) { host.AcceptOwnerDialog(); }},
        {"show-dealdetail", Call(&F::ShowDealDetail)},
        {"my_site_queries", Select(137)},
        {"referred_subscribers", Select(136)},
        {"payouts", Select(138)},
        {"edit-speciality",
         [](const AppParams &, F &f, IPageHost &) {
             // The navigator item is selected before the specialty editor opens; the flag tells
             // EditSpecialty whether this is the cars variant.
             f.SelectNavigatorItem(20106);
             f.EditSpecialty(false);
         }},
        {"edit-speciality-cars",
         [](const AppParams &, F &f, IPageHost &) {
             f.SelectNavigatorItem(169);
             f.EditSpecialty(true);
         }},
        {"my_profile", Select(122)},
        {"my_profile_cars", Select(178)},
        {"catalog", Select(20105)},
        {"catalog-cars", Select(155)},
        {"new_deal",
         [](const AppParams &, F &f, IPageHost &) {
             // The deals item is selected first, so the new deal starts from that page.
             f.SelectNavigatorItem(131);
             f.NewHotDeal();
         }},
        {"view_deals", Select(130)},
        {"part_query", Select(20002)},
        {"pending_quotes", Select(20003)},
        {"pending_queries", Select(20102)},
        {"replied_quotes", Select(20101)},
        {"messages", Select(118)},
        {"subscription", Select(207)},
        {"marketplaces", Select(124)},
        {"online_shops", Select(121)},
        {"show-picture",
         [](const AppParams &p, F &f, IPageHost &) {
             // The url has "%20" decoded; quote_id and pic_id are passed as the page sent them.
             f.ShowQuotePicture(PictureUrl(p), p.value(QStringLiteral("quote_id")), p.value(QStringLiteral("pic_id")));
         }},
        {"show-partpicture",
         [](const AppParams &p, F &f, IPageHost &) {
             f.ShowQuotePartPicture(PictureUrl(p), p.value(QStringLiteral("quote_id")),
                                    p.value(QStringLiteral("pic_id")));
         }},
        {"selectpartimage",
         [](const AppParams &, F &f, IPageHost &) {
             // The current picture file is offered as the starting choice, and an empty result
             // keeps the previous file.
             const QString chosen = f.SelectPartImage(f.Pending().pictureFile);
             if (!chosen.isEmpty())
                 f.Pending().pictureFile = chosen;
         }},
        {"car_quote_det", Call(&F::ShowCarQuoteDetail)},
        {"contactus", Call(&F::ContactUs)},
        {"tradewick-quote",
         [](const AppParams &p, F &f, IPageHost &) {
             // Submits with the kept picture, then clears price, shipping and notes and resets
             // partType to "0". pictureFile is not cleared, so the next quote starts with the same
             // picture.
             f.SubmitQuoteFromParams(p, f.Pending().pictureFile);
             PendingQuote &q = f.Pending();
             q.price.clear();
             q.shipping.clear();
             q.notes.clear();
             q.partType = QStringLiteral("0");
         }},
        {"new-order", Call(&F::NewOrder)},
        {"order-close", [](const AppParams &, F &, IPageHost &host) { host.RejectOwnerDialog(); }},
        {"submit-order",
         [](const AppParams &p, F &, IPageHost &host) {
             // With no owner order page the command does nothing, and Run still reports it as
             // handled.
             if (IOrderPage *page = host.OwnerOrderPage())
                 page->SubmitOrder(p);
         }},
        {"get-order-billing-info",
         [](const AppParams &, F &f, IPageHost &host) {
             f.MarkReadPendingSales();
             f.FetchPaymentInfo();
             host.NotifyGetContact();
         }},
        {"goto-order-quote", Call(&F::GoToOrderQuote)},
        {"show-orders", Call(&F::ShowQuoteOrder)},
        {"change-paymethod",
         [](const AppParams &p, F &, IPageHost &host) {
             if (IOrderPage *page = host.OwnerOrderPage())
                 page->ChangePayMethod(p.value(QStringLiteral("pay_method")));
         }},
        {"update-order", Call(&F::UpdateSelectedOrder)},
        {"tradewick-quote-change",
         [](const AppParams &p, F &f, IPageHost &) {
             // Keeps the quick quote's values between pages as strings; details-init reads them
             // back.
             PendingQuote &q = f.Pending();
             q.price = p.value(QStringLiteral("price"));
             q.shipping = p.value(QStringLiteral("shipping"));
             q.notes = p.value(QStringLiteral("notes"));
             q.partType = p.value(QStringLiteral("part_type"));
         }},
        {"details-init",
         [](const AppParams &, F &f, IPageHost &host) {
             const PendingQuote &q = f.Pending();
             // partType is trimmed and converted with toInt, so " 2 " gives 2 and a non-numeric or
             // empty value gives 0.
             host.FillQuoteInputs(q.price, q.shipping, q.notes, q.partType.trimmed().toInt());
         }},
    };
    return table;
}

using K = AppCommands::Kind;

// Showing: a navigator page, the record a message or an order is about, the
// page's own values. Every other command sends, fetches, opens a form or a
// dialog, or changes what is kept.
const QHash<QString, K> &Kinds()
{
    // Some names here have no entry in Table; this map only decides whether a member's click is
    // needed, not whether a command runs.
    static const QHash<QString, K> kinds = {
        // Navigator pages, of the detail pages and of Home.
        {"my_site_queries", K::Showing}, {"referred_subscribers", K::Showing}, {"payouts", K::Showing},
        {"my_profile", K::Showing}, {"my_profile_cars", K::Showing}, {"catalog", K::Showing},
        {"catalog-cars", K::Showing}, {"view_deals", K::Showing}, {"part_query", K::Showing},
        {"pending_quotes", K::Showing}, {"pending_queries", K::Showing}, {"replied_quotes", K::Showing},
        {"messages", K::Showing}, {"subscription", K::Showing}, {"marketplaces", K::Showing},
        {"online_shops", K::Showing}, {"b_help", K::Showing}, {"s_help", K::Showing}, {"b_guide", K::Showing},
        {"s_guide", K::Showing}, {"open_queries", K::Showing}, {"purchase_orders", K::Showing},
        {"confirmed_sales", K::Showing}, {"buy_archive", K::Showing}, {"pending_orders", K::Showing},
        {"completed_sales", K::Showing}, {"inventory", K::Showing}, {"sell_archive", K::Showing},
        {"speciality", K::Showing}, {"store_guide", K::Showing}, {"bg2", K::Showing}, {"bg3", K::Showing},
        {"referafriend", K::Showing}, {"hotdeals", K::Showing}, {"my_hotdeals", K::Showing},
        {"affiliate", K::Showing}, {"sponsors", K::Showing},
        // The record in its list.
        {"goto-query", K::Showing}, {"goto-quote", K::Showing}, {"goto-deal", K::Showing},
        {"goto-order", K::Showing}, {"goto-order-quote", K::Showing}, {"show-messages", K::Showing},
        // The quick quote's values kept between pages and put back at load.
        {"tradewick-quote-change", K::Showing}, {"details-init", K::Showing},

        {"send-message", K::Acting}, {"extended-profile", K::Acting}, {"edit_profile", K::Acting},
        {"write-comment", K::Acting}, {"send-quote", K::Acting}, {"print", K::Acting}, {"get-contact", K::Acting},
        {"market-change", K::Acting}, {"relogin", K::Acting}, {"deal-pay-done", K::Acting},
        {"show-dealdetail", K::Acting}, {"edit-speciality", K::Acting}, {"edit-speciality-cars", K::Acting},
        {"new_deal", K::Acting}, {"show-picture", K::Acting}, {"show-partpicture", K::Acting},
        {"selectpartimage", K::Acting}, {"car_quote_det", K::Acting}, {"contactus", K::Acting},
        {"tradewick-quote", K::Acting}, {"new-order", K::Acting}, {"order-close", K::Acting},
        {"submit-order", K::Acting}, {"get-order-billing-info", K::Acting}, {"show-orders", K::Acting},
        {"change-paymethod", K::Acting}, {"update-order", K::Acting}, {"continue_query", K::Acting},
        {"change_filter", K::Acting}, {"add_inv", K::Acting}, {"bg1", K::Acting}, {"inv_import", K::Acting},
        {"inv_export", K::Acting}, {"member_lookup", K::Acting},
    };
    return kinds;
}

void Log(const QString &text)
{
    if (AppCore *app = theAppIfAny())
        app->WriteLog(text, QStringLiteral("AppCommands"), 2);
}

} // namespace

AppCommands::Kind AppCommands::KindOf(const QString &command)
{
    // Unlisted names default to Acting, so a new command added only to Table still needs the
    // member's click.
    return Kinds().value(command, Kind::Acting);
}

QStringList AppCommands::ClassedNames()
{
    // QHash keys come in no set order.
    return Kinds().keys();
}

QStringList AppCommands::Names()
{
    return Table().keys();
}

bool AppCommands::Handle(const Navigation &navigation, IPageHost &host, const Runner &runner)
{
    QString command;
    AppParams params;
    // Returning false means this is not an app command, and the caller handles the navigation
    // itself. Every later path returns true, so the navigation is consumed.
    if (!AppUrl::ParseAppUrl(navigation.url, &command, &params))
        return false;
    // A command from a page that is not allowed is dropped silently but still reported as handled.
    if (!AppUrl::CommandsAllowed(navigation.pageUrl, navigation.mainFrame, QString::fromLatin1(kOwnScheme),
                                 ServerUrl()))
        return true;
    // A page's script may navigate or submit as it likes; what acts must be
    // the member's own doing. The name is a page's text: only a classed one is
    // written as it is.
    if (KindOf(command) == Kind::Acting && !navigation.byMember) {
        // A classed name is quoted; an unknown one is logged only by length, so a 12-character
        // unknown name is written as "[an unknown command, 12 characters]".
        Log(QStringLiteral("%1 refused: the page asked for it without the member's click")
                .arg(Kinds().contains(command) ? QLatin1Char('"') + command + QLatin1Char('"')
                                               : QStringLiteral("[an unknown command, %1 characters]")
                                                     .arg(command.size())));
        return true;
    }
    // A click the page took before the window's thread began to wait (the
    // second of a double-click) arrives during the wait: it must not start a
    // command inside the one that waits.
    if (IsForegroundWaiting()) {
        // The command is refused outright, not queued, so it does not run once the wait ends.
        if (AppCore *app = theAppIfAny())
            app->WriteLog(QStringLiteral("\"%1\" refused: another command waits for its answer").arg(command),
                          QStringLiteral("AppCommands"), 4);
        return true;
    }
    // The body is read only after every gate has passed, and its values go into the same params as
    // the URL's.
    AppUrl::ParsePostData(navigation.body, &params);
    // The host redraws when there is no runner or when the runner reports that it did not handle
    // the command, for example a name missing from Table.
    if (!runner || !runner(command, params))
        host.Redraw();
    return true;
}

bool AppCommands::Run(const QString &command, const AppParams &params, IFrameCommands &frame, IPageHost &host)
{
    // The lookup is done once, and the iterator it returns is the one dereferenced.
    const auto found = Table().constFind(command);
    if (found == Table().constEnd())
        return false;
    (*found)(params, frame, host);
    return true;
}

QString AppCommands::ReloginAddress(int nodeId, const QString &serverUrl, const QString &sessionId)
{
    // Only the session id is percent-encoded, so "a b" becomes "a%20b"; the server URL is inserted
    // as given.
    const QString session = QString::fromLatin1(QUrl::toPercentEncoding(sessionId));
    switch (nodeId) {
    // The two-argument arg fills %1 and %2 in one pass, so a "%" inside the server URL is not
    // substituted again. For example, server S with node 124 gives "S/market_places/<session>/".
    case 122: return QStringLiteral("%1/topic_my/?session_id=%2").arg(serverUrl, session);
    case 207: return QStringLiteral("%1/market_places/%2/quick_seller_subscription/").arg(serverUrl, session);
    case 124: return QStringLiteral("%1/market_places/%2/").arg(serverUrl, session);
    case 134: return QStringLiteral("%1/affiliate/%2/").arg(serverUrl, session);
    case 136: return QStringLiteral("%1/my_affiliates/%2/").arg(serverUrl, session);
    case 138: return QStringLiteral("%1/payouts/%2/").arg(serverUrl, session);
    // Any other node gives an empty string, which makes Relogin stay on the current page.
    default: return QString();
    }
}
