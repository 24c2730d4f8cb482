/*
 * Turns a marketplace's refusal of something the user sent into a subscribe prompt. NoticeText
 * gives each kind of sender its own wording, with a %s marker for the marketplace name. Handle
 * resolves the marketplace, fills in or drops that marker, and appends any message from the
 * server. It then shows the subscribe dialog and, when a host is given, opens the host's
 * subscription page for the user's choice.
 */
#include "ServerRefusal.h"

#include "app/AppCore.h"
#include "net/XMarketPlaces.h"

namespace ServerRefusal {

QString NoticeText(RefusalSender sender)
{
    // The switch has no default, so a value outside the listed senders falls through to the empty
    // string below.
    switch (sender) {
    case RefusalSender::Query:
        return QStringLiteral("The marketplace \"%s\" did not accept your query: your membership there does not "
                              "allow posting queries.\n\nSubscribe to the marketplace or buy Tradewick Passes to "
                              "send it, or remain a visitor.");
    case RefusalSender::Quote:
        return QStringLiteral("The marketplace \"%s\" did not accept your quote: your membership there does not "
                              "allow quoting its buyers.\n\nSubscribe to the marketplace or buy Tradewick Passes to "
                              "send it, or remain a visitor.");
    case RefusalSender::Message:
        return QStringLiteral("The marketplace \"%s\" did not accept your message: your membership there does not "
                              "allow writing to its members.\n\nSubscribe to the marketplace or buy Tradewick Passes "
                              "to send it, or remain a visitor.");
    case RefusalSender::ContactRequest:
        return QStringLiteral("The buyer's full contact information in the marketplace \"%s\" is open to its "
                              "subscribers only.\n\nSubscribe to the marketplace or buy Tradewick Passes to see it, "
                              "or remain a visitor.");
    case RefusalSender::Order:
        return QStringLiteral("The marketplace \"%s\" did not accept your purchase order: your membership there "
                              "does not allow ordering from its members.\n\nSubscribe to the marketplace or buy "
                              "Tradewick Passes to send it, or remain a visitor.");
    case RefusalSender::OrderUpdate:
        return QStringLiteral("The marketplace \"%s\" did not accept your order update: your membership there "
                              "does not allow it.\n\nSubscribe to the marketplace or buy Tradewick Passes to send "
                              "it, or remain a visitor.");
    case RefusalSender::Deal:
        return QStringLiteral("The marketplace \"%s\" did not accept your hot deal: your membership there does "
                              "not allow posting hot deals.\n\nSubscribe to the marketplace or buy Tradewick Passes "
                              "to send it, or remain a visitor.");
    }
    return QString();
}

int Handle(RefusalSender sender, int resultCode, const XMarketPlace &lookup, int marketMode, IFormHost *host,
           const QString &serverMessage)
{
    // The lookup is copied, so the caller's value stays untouched while the copy is resolved.
    XMarketPlace market = lookup;
    const XMarketPlaces *places = Globals::As<XMarketPlaces>(GlobalSlot::MarketPlaces);
    // Anything but exactly one match clears the market, so the notice is left unnamed and the
    // market id keeps its default.
    if (!places || places->FindMarketPlace(market, marketMode) != 1)
        market = XMarketPlace{};
    // The name goes in as text, never as a format; an unknown marketplace is
    // left unnamed rather than shown as empty quotes.
    QString notice = NoticeText(sender);
    // Example: "marketplace \"%s\" did" becomes "marketplace did"; the leading space goes too, so
    // no double space is left.
    if (market.name.isEmpty())
        notice.replace(QLatin1String(" \"%s\""), QString());
    else
        notice.replace(QLatin1String("%s"), market.name);
    if (!serverMessage.isEmpty())
        notice += QStringLiteral("\n\n") + serverMessage;
    const int choice = theApp().ShowSubscribeMsgDlg(notice, resultCode == 112);
    // Without a host the choice is only returned; no page opens.
    if (!host)
        return choice;
    // Subscribe and BuyPasses open the subscription page for the same market with different
    // arguments; the last argument is set only for refused queries. Any other choice opens
    // nothing.
    if (choice == Subscribe)
        host->ShowMarketSubscription({market.marketId, 1, 0});
    else if (choice == BuyPasses)
        host->ShowMarketSubscription({market.marketId, 2, sender == RefusalSender::Query ? 1 : 0});
    return choice;
}

} // namespace ServerRefusal
