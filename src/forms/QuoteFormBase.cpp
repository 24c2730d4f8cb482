/*
 * Carries one quote form from a seller query to a stored quote. The walk supplies the query id,
 * LoadQuery opens a fresh quote row and has the subclass copy the query into it, and Submit passes
 * the form to the pipeline only once a query has loaded. Prepare, Store and AfterStore are the
 * SubmitForm hooks. Prepare gathers the pictures and stamps the outgoing row. Store stamps the
 * server's answer, names the images by the returned id, may copy the quote into the inventory,
 * saves the row and marks the query replied. Subclasses supply the rows, the column mapping, the
 * images and the inventory copy.
 */
#include "QuoteFormBase.h"

#include "FormRules.h"
#include "IFormHost.h"

#include "app/WaitCursor.h"
#include "db/KVDatabase.h"
#include "net/XMarketPlaces.h"
#include "net/XRequest.h"

QuoteFormBase::QuoteFormBase(IFormHost *host, std::unique_ptr<ISellerQueries> list, const Kind &kind)
    : m_host(host), m_collected(kind.pictureSlots), m_kind(kind), m_walk(std::move(list), kind.walkNode)
{
}

bool QuoteFormBase::LoadCurrentQuery()
{
    return LoadQuery(m_walk.CurrentId());
}

bool QuoteFormBase::LoadQuery(const QString &id)
{
    // Cleared first, so any early false return leaves Submit answering Invalid until a later load
    // succeeds.
    m_loaded = false;
    XBaseSet &quote = QuoteRow();
    // An add or edit left open by an earlier load is cancelled before AddNew, so only one new row
    // is pending.
    if (quote.IsAdding() || quote.IsEditing())
        quote.CancelUpdate();
    // Every load starts a row of its own: each sent quote is stored as its own record.
    quote.AddNew();
    XBaseSet &query = QueryRow();
    // An empty id, a failed select or no matching row all return false; the new quote row stays
    // open but m_loaded stays false.
    if (id.isEmpty() || !query.Select(SqlExpr(QStringLiteral("ID = ?"), {id})) || query.IsEOF())
        return false;
    quote.SetText("QUERY_ID", id);
    TakeQuery();
    m_loaded = true;
    return true;
}

bool QuoteFormBase::MoveTo(int index)
{
    return m_walk.Select(index) && LoadCurrentQuery();
}

int QuoteFormBase::NextPlace() const
{
    const int left = List() ? List()->Count() : 0;
    // Example: the list now holds 3 queries and the walk stood at 5, so the next place is min(5,
    // 2) = 2; at index 1 it stays 1; with 0 left it is -1.
    return Walks() && left > 0 ? qMin(Index(), left - 1) : -1;
}

qint64 QuoteFormBase::FillFromPicked()
{
    // Without a host there is no picker, so nothing is filled.
    if (!m_host)
        return -1;
    qint64 id;
    {
        WaitCursor wait;
        id = m_host->SelectFromInventory(QueryRow(), m_kind.marketMode);
    }
    // The id is returned only when the picker gave a positive id and the subclass could fill from
    // that record.
    return id > 0 && FillFromInventory(id) ? id : -1;
}

SubmitSpec QuoteFormBase::Spec() const
{
    SubmitSpec spec;
    spec.operation = QLatin1String(m_kind.operation);
    spec.failureCaption = QStringLiteral("Cannot send the quote");
    spec.recordWord = QStringLiteral("quote");
    spec.sender = RefusalSender::Quote;
    spec.marketMode = m_kind.marketMode;
    return spec;
}

FormOutcome QuoteFormBase::Submit(SubmitPipeline &pipeline)
{
    if (!m_loaded)
        return FormOutcome::Invalid;
    return pipeline.Run(*this, Spec());
}

bool QuoteFormBase::Prepare()
{
    // Each Prepare starts from an empty photo set, so a second send does not keep the photos of
    // the first.
    m_photos = XPhotoSet();
    for (int i = 0; i < m_kind.pictureSlots; ++i) {
        // Slots beyond the pictures set by SetPictures get a default InvPicture from value(),
        // which clears those slots.
        const InvPicture p = m_pictures.value(i);
        m_collected.SetPicture(i, p.file, p.text);
    }
    m_collected.CollectPictures();
    PrepareImages(QString());
    FormRules::StampOutgoing(QuoteRow(), m_kind.stampsReceived, m_kind.liveDays);
    return true;
}

void QuoteFormBase::Store(const XRequest &answer)
{
    XBaseSet &quote = QuoteRow();
    const QString id = FormRules::StampAnswer(quote, answer, QLatin1String(m_kind.idKey));
    // Files are named by the server's id only when it is safe (the preparers check).
    PrepareImages(id);
    // Reset on every store, so InventoryCopyId reports -1 whenever no copy was made this time.
    m_inventoryCopy = -1;
    if (m_storeToInventory)
        m_inventoryCopy = StoreInventoryCopy();
    quote.Update();
    // Only a new or read query becomes replied; a later status stays.
    theDatabase().Execute(QStringLiteral("UPDATE [%1] SET STATUS = 'Replied', STATUS_CODE = 2 "
                                         "WHERE ID = ? AND STATUS_CODE IN (0, 1)")
                              .arg(QLatin1String(m_kind.queryTable)),
                          {QueryRow().GetText("ID")});
}

void QuoteFormBase::AfterStore()
{
    if (List())
        List()->Reload();
    if (m_host)
        m_host->QuoteSent(m_kind.marketMode, List() ? List()->NodeId() : 0);
}

XMarketPlace QuoteFormBase::RefusingMarket() const
{
    XMarketPlace market;
    // Only the name comes from the query row; the other market fields keep their defaults.
    market.name = QueryRow().GetText("MARKET_NAME");
    return market;
}
