/*
 * Carries out the message form's steps as the submit pipeline calls them: Spec picks the
 * "newMessage" operation and the cars or parts market, Prepare checks the recipient and fills a
 * new message row, and BuildRequest turns that row into the request. Store writes the row under
 * the server's id and date, and StoreUnconfirmed under a local id and the current time. Both go
 * through StoreRow, which makes the row a thread's parent or counts it on the existing parent,
 * then marks the context replied.
 */
#include "MessageForm.h"

#include "app/AppCore.h"
#include "app/Constants.h"
#include "app/Utils.h"
#include "db/KVDatabase.h"
#include "net/XMarketPlaces.h"
#include "net/XRequest.h"

#include <QDateTime>

SubmitSpec MessageForm::Spec(bool cars)
{
    SubmitSpec spec;
    spec.operation = QStringLiteral("newMessage");
    spec.failureCaption = QStringLiteral("Cannot send the message");
    spec.recordWord = QStringLiteral("message");
    spec.sender = RefusalSender::Message;
    spec.marketMode = cars ? Korvant::MarketCars : Korvant::MarketParts;
    return spec;
}

FormOutcome MessageForm::Submit(SubmitPipeline &pipeline)
{
    // The market follows the context type: any type containing "cars" in any case, such as "Cars",
    // gives MarketCars; "broadcast" and every other type give MarketParts.
    return pipeline.Run(*this, Spec(contextType.contains(QLatin1String("cars"), Qt::CaseInsensitive)));
}

bool MessageForm::Prepare()
{
    if (recipientId.isEmpty()) {
        theApp().ShowMessageBox(QStringLiteral("The recipient not defined."), QStringLiteral("Korvant"),
                                MsgBox::IconWarning);
        return false;
    }
    // A broadcast has no record to belong to, so it gets random digits as its context id, which
    // StoreRow's parent filter then uses; an id already set is kept.
    if (IsBroadcast() && contextId.isEmpty())
        contextId = Utils::GenerateRandomDigits();
    m_row.AddNew();
    m_row.SetText("CONTEXT_ID", contextId);
    m_row.SetText("CONTEXT_TYPE", contextType);
    m_row.SetText("OWNER_ID", recipientId);
    m_row.SetText("OWNER_NAME", recipientName);
    m_row.SetBool("IS_INCOMING", false);
    m_row.SetText("STATUS", QStringLiteral("Read"));
    m_row.SetInt("STATUS_CODE", 1);
    m_row.SetInt("LIVE_TIME", 7);
    // Subject and body are cut to 128 and 8191 characters here rather than refused.
    m_row.SetText("MESSAGE_SUBJ", subject.left(SubjectLimit));
    m_row.SetText("MESSAGE_BODY", body.left(BodyLimit));
    if (IsBroadcast()) {
        m_row.SetText("MARKET_ID", QStringLiteral("PERSONAL"));
        m_row.SetText("MARKET_NAME", recipientName);
    } else {
        m_row.SetMarketFromContext();
    }
    return true;
}

void MessageForm::BuildRequest(XRequest &request)
{
    m_row.BuildMessageXml(request);
}

void MessageForm::Store(const XRequest &answer)
{
    const XmlTime created = answer.GetResponseDate(QStringLiteral("create_time"));
    // A create_time of zero or below falls back to the current time.
    StoreRow(answer.GetResponseText(QStringLiteral("message_id")),
             QDateTime::fromSecsSinceEpoch(created > 0 ? created : QDateTime::currentSecsSinceEpoch()));
}

void MessageForm::StoreUnconfirmed()
{
    // Kept where the member looks for it, the text not lost; the other
    // member's reply, if the server had it, comes into the same thread.
    StoreRow(XMessageSet::NewUnconfirmedId(), QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch()));
}

void MessageForm::StoreRow(const QString &id, const QDateTime &posted)
{
    m_row.SetText("ID", id);
    m_row.SetDate("POST_DATE", posted);
    // Decided here, inside the store's transaction: a poll may have opened
    // the thread since the form was filled.
    const SqlExpr parent = XMessageSet::FormatParentFilter(contextId, contextType, recipientId);
    XMessageSet parents;
    // The message becomes its thread's parent only when no row yet matches the filter of context
    // id, context type and recipient.
    const bool threadExists = parents.CountRecords(parent) > 0;
    m_row.SetBool("IS_PARENT", !threadExists);
    if (threadExists) {
        // The existing parent adds one to OUTCOMING_COUNT (a null count taken as 0), takes this
        // message's POST_DATE as its latest and goes back to Read; the date comes before the
        // filter's arguments to match the placeholder order.
        theDatabase().Execute(QStringLiteral("UPDATE [Messages] SET OUTCOMING_COUNT = COALESCE(OUTCOMING_COUNT, 0) + 1, "
                                             "LATEST_POST_DATE = ?, STATUS_CODE = 1, STATUS = 'Read' WHERE ") +
                                  parent.text,
                              QVariantList{m_row.GetFieldValue("POST_DATE")} + parent.args);
    } else {
        // A new parent starts its own counts, one sent and none received, with its own post date
        // as the latest.
        m_row.SetInt("OUTCOMING_COUNT", 1);
        m_row.SetInt("INCOMING_COUNT", 0);
        m_row.SetFieldValue("LATEST_POST_DATE", m_row.GetFieldValue("POST_DATE"));
    }
    m_row.Update();
    XMessageSet::MarkContextReplied(contextId, contextType);
}

XMarketPlace MessageForm::RefusingMarket() const
{
    XMarketPlace market;
    // Only the market id is filled, read from the row, so it is empty until Prepare has set
    // MARKET_ID.
    market.marketId = m_row.GetText("MARKET_ID");
    return market;
}
