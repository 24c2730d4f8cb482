/*
 * Builds and sends a quote that answers a buyer's parts query. The form holds two records:
 * m_query, the query being answered, and m_quote, the reply being filled in. TakeQuery seeds the
 * quote from the query, the overrides supply this kind's own steps to QuoteFormBase, and
 * BuildRequest stamps the sender's profile onto the quote just before it becomes XML. SubmitQuick
 * fills price, shipping, condition and notes from a page's form parameters. It then submits with
 * m_quick set, so MissingFields reports nothing for that one submit.
 */
#include "PartQuoteForm.h"

#include "FormRules.h"
#include "IFormHost.h"
#include "InventoryRecords.h"

#include "app/Constants.h"
#include "app/Utils.h"
#include "app/XSettings.h"
#include "db/TradeXml.h"
#include "db/XInventorySet.h"
#include "dialogs/NodeIds.h"
#include "net/XRequest.h"
#include "sync/XPoller.h"

#include <QScopeGuard>

// %1 is the quote's price formatted with two decimals and %2 is the buyer's name, both filled in
// by Spec.
const char PartQuoteForm::SuccessFormat[] =
    "Your quote of %1 was sent to %2. You can find the quote with its corresponding query under the \"Replied "
    "Quotes\" folder.";

namespace {

// Kind descriptor handed to QuoteFormBase at construction; this file never reads its fields.
const QuoteFormBase::Kind kPartQuote = {
    Korvant::MarketParts, NodeIncomingLeads, 1, "newQuote", "quote_id", "Queries", true, 0,
};

// Text fields that TakeQuery copies from the query to the quote unchanged; quantity is an int and
// is copied on its own.
const char *const kFromQuery[] = {"P_TYPE",         "P_CATEGORY",   "P_NAME",       "P_COLOR",      "P_SIDE",
                                  "WHEEL_WIDTH",    "WHEEL_HEIGHT", "V_MAKE",       "V_MODEL",      "V_YEAR",
                                  "V_TRANSMISSION", "V_AXLE",       "V_BODY_STYLE", "V_ENGINE",     "V_ENGINE_SIZE",
                                  "V_ENGINE_SIZE_UNIT", "V_DELIVERY", "V_FUEL",     "V_ASPIRATION", "V_VIN"};

} // namespace

PartQuoteForm::PartQuoteForm(IFormHost *host, std::unique_ptr<ISellerQueries> list)
    : QuoteFormBase(host, std::move(list), kPartQuote)
{
    // The form starts on whatever query the list currently has.
    LoadCurrentQuery();
}

// Money fields are reset to zero and box quantity to 1 on every take, so no amount carries over
// from a previously quoted query.
void PartQuoteForm::TakeQuery()
{
    for (const char *c : kFromQuery)
        m_quote.SetText(c, m_query.GetText(c));
    m_quote.SetInt("P_QUANTITY", m_query.GetInt("P_QUANTITY"));
    m_quote.SetDouble("P_PRICE", 0);
    m_quote.SetDouble("P_SHIPPING", 0);
    m_quote.SetDouble("P_CORE_DEPOSIT", 0);
    m_quote.SetInt("P_BOX_QUANTITY", 1);
}

bool PartQuoteForm::QueryConditionIsAny() const
{
    // The match ignores case, so "ANY" and "Any" both count; it is false whenever no query is
    // loaded.
    return HasQuery() && m_query.GetText("P_TYPE").toLower() == u"any";
}

// The first arg call fills %1 to %6 and the second fills %7, so the position lands inside the
// brackets: market "Parts", query 77, year 2004 and index 0 give "Parts - New Quote - QueryID [77]
// <2004 Make Model Part 1>".
QString PartQuoteForm::Caption(const QString &marketModeName) const
{
    // The place of the query in the list, counted from 1.
    return QStringLiteral("%1 - New Quote - QueryID [%2] <%3 %4 %5 %6 %7>")
        .arg(marketModeName, m_quote.GetText("QUERY_ID"), m_quote.GetText("V_YEAR"), m_quote.GetText("V_MAKE"),
             m_quote.GetText("V_MODEL"), m_quote.GetText("P_NAME"))
        .arg(Index() + 1);
}

bool PartQuoteForm::FillFromInventory(qint64 id)
{
    XInventorySet inventory;
    // A failed select or a missing row returns false and leaves m_quote untouched.
    if (!inventory.Select(SqlExpr(QStringLiteral("ID = ?"), {id})) || inventory.IsEOF())
        return false;
    inventory.FillPartQuote(m_quote);
    return true;
}

XmlDoc PartQuoteForm::QueryDetails() const
{
    // The query's details go under a fresh "form-details" root each time, so the result never
    // holds details from an earlier query.
    XmlDoc doc = XmlDoc::Create(QStringLiteral("form-details"));
    m_query.BuildDetailXml(doc.Root(), false);
    return doc;
}

SubmitSpec PartQuoteForm::Spec() const
{
    SubmitSpec spec = QuoteFormBase::Spec();
    spec.confirmSetting = Setting::SendQuoteConfirm;
    // For example, a price of 12.5 appears in the text with two decimals, next to the buyer's
    // C_NAME taken from the query.
    spec.successText = QString::fromLatin1(SuccessFormat)
                           .arg(Utils::FormatMoney(m_quote.GetDouble("P_PRICE"), 2), m_query.GetText("C_NAME"));
    return spec;
}

FormOutcome PartQuoteForm::SubmitQuick(SubmitPipeline &pipeline, const QMap<QString, QString> &params)
{
    // The page's form names the query it shows: the quote answers that one,
    // wherever the list's selection stands meanwhile.
    const QString queryId = params.value(QStringLiteral("query_id")).trimmed();
    // An empty or whitespace-only query_id keeps the query that is already loaded; a non-empty id
    // that fails to load rejects the submit.
    if (!queryId.isEmpty() && !LoadQuery(queryId))
        return FormOutcome::Invalid;
    if (!HasQuery())
        return FormOutcome::Invalid;
    m_quote.SetDouble("P_PRICE", params.value(QStringLiteral("price")).trimmed().toDouble());
    m_quote.SetDouble("P_SHIPPING", params.value(QStringLiteral("shipping")).trimmed().toDouble());
    const QString type = params.value(QStringLiteral("part_type")).trimmed();
    m_quote.SetText("P_TYPE", type.isEmpty() ? QStringLiteral("Used") : type);
    // Notes are cut to 1023 characters; they are not trimmed, unlike the other parameters.
    m_quote.SetText("P_NOTES", params.value(QStringLiteral("notes")).left(1023));
    m_quick = true;
    // The guard clears m_quick on every way out of Submit, so later submits from the full form are
    // validated again.
    const auto validateAgain = qScopeGuard([this] { m_quick = false; });
    return Submit(pipeline);
}

QString PartQuoteForm::MissingFields()
{
    if (m_quick)
        return {};
    using FormRules::IsUnchosen;
    // Each gap adds one "- " line; an empty result means nothing is missing. The stock number is
    // asked for only when the quote is also being saved to inventory.
    QString lines;
    if (IsUnchosen(m_quote.GetText("P_NAME")))
        lines += QStringLiteral("- Part name\n");
    if (IsUnchosen(m_quote.GetText("P_TYPE")))
        lines += QStringLiteral("- Part Condition\n");
    if (m_storeToInventory && m_quote.GetText("P_NUMBER").trimmed().isEmpty())
        lines += QStringLiteral("-Stock nubmer (to save quote to inventory)");
    return lines;
}

bool PartQuoteForm::Prepare()
{
    // The base's result is not consulted; this step returns true in every case, after copying the
    // query's market onto the quote.
    QuoteFormBase::Prepare();
    m_quote.SetText("MARKET_ID", m_query.GetText("MARKET_ID"));
    m_quote.SetText("MARKET_NAME", m_query.GetText("MARKET_NAME"));
    return true;
}

void PartQuoteForm::PrepareImages(const QString &quoteId)
{
    XPoller::PrepareQuoteImages(m_photos, quoteId, true, m_collected, m_quote);
}

void PartQuoteForm::BuildRequest(XRequest &request)
{
    // The sender fields are set at request time from the current profile, so a profile edited
    // while the form was open is what gets sent; the signature is sent empty.
    const ProfileData profile = TradeXml::Profile();
    m_quote.SetText("C_ID", TradeXml::PassportId());
    m_quote.SetText("C_NAME", profile.name);
    m_quote.FillOwnContact();
    m_quote.SetText("C_SIGNATURE", QString());
    m_quote.SetText("QFY_LEVEL", profile.qualification);
    m_quote.BuildQuoteXml(request, &m_photos);
}

qint64 PartQuoteForm::StoreInventoryCopy()
{
    return InventoryRecords::StorePartQuote(m_quote);
}

void PartQuoteForm::AfterStore()
{
    // A buyer quoted without the full contact: the seller gets it now, for
    // the query quoted (the list may show another by now: the success box
    // stood, and the quoted lead has left the pending page).
    if (List() && !m_query.GetBool("IS_CONTACT_FULL"))
        List()->RequestContactInfo(m_query.GetText("ID"));
    // The base step runs after the contact request, so it sees m_query still on the quoted lead.
    QuoteFormBase::AfterStore();
}
