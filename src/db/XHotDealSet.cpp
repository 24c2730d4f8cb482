/*
 * Keeps hot deals in the HotDeals table through the base record set, bound to the deal's columns
 * plus any extra ones a caller names. Tables of XML-name and column pairs drive the reading and
 * writing: a received deal is read from its "deal" element and its contact_info and meta_info
 * children, and requests and detail views are written from the current row. Static helpers track
 * an own deal's status code in the table. Withdraw marks a deal, asks the server and then deletes
 * or re-marks the row, while TakeUnfinishedWithdrawals reports deals left awaiting payment or
 * withdrawing.
 */
#include "XHotDealSet.h"

#include "KVDatabase.h"
#include "RecordActions.h"
#include "RecordXml.h"
#include "XMessageSet.h"

#include "app/AppCore.h"
#include "app/Interfaces.h"
#include "app/ThreadWait.h"
#include "net/XProfile.h"
#include "net/XRequest.h"

using RecordXml::Field;

namespace {

// Built on first use and shared by every set; the constructor appends the caller's extra columns
// after these.
const QStringList &DealColumns()
{
    static const QStringList columns = {
        "ID",       "POST_DATE",     "IS_INCOMING", "LIVE_TIME", "MAKE",         "C_ID",        "C_NAME",
        "C_PHONE",  "C_MOBILE",      "C_FAX",       "C_WEBSITE", "C_STREET",     "C_CITY",      "C_STATE",
        "C_ZIP",    "C_COUNTRY",     "C_COMPANY",   "C_SIGNATURE", "BUSINESS_TYPE", "MODEL",     "YEAR",
        "PRICE",    "QUANTITY",      "STOCK_NUMBER", "APPLICATION", "COMMENTS",   "NOTES",       "STATUS",
        "STATUS_CODE", "TITLE",
    };
    return columns;
}

// ReadDealXml applies this table to the deal element itself, and the contact and meta tables to
// its contact_info and meta_info children.
const Field kDealRead[] = {
    {"deal_id", "ID"},
    {"owner_id", "C_ID"},
    {"create_time", "POST_DATE", RecordXml::Date},
    {"live_time", "LIVE_TIME", RecordXml::Int},
};

const Field kContactRead[] = {
    {"name", "C_NAME"},         {"phone", "C_PHONE"},         {"mobile", "C_MOBILE"},
    {"fax", "C_FAX"},           {"website", "C_WEBSITE"},     {"street", "C_STREET"},
    {"city", "C_CITY"},         {"zip", "C_ZIP"},             {"state", "C_STATE"},
    {"country", "C_COUNTRY"},   {"company", "C_COMPANY"},     {"signature", "C_SIGNATURE"},
    {"business_type", "BUSINESS_TYPE"},
};

const Field kMetaRead[] = {
    {"title", "TITLE"},   {"make", "MAKE"},         {"model", "MODEL"},
    {"year", "YEAR"},     {"price", "PRICE"},       {"quantity", "QUANTITY"},
    {"stock_number", "STOCK_NUMBER"}, {"application", "APPLICATION"}, {"notes", "NOTES"},
};

// Holds the same columns as kMetaRead in another order; BuildDealXml writes it into the request's
// meta_info.
const Field kMetaWrite[] = {
    {"make", "MAKE"},     {"model", "MODEL"},       {"year", "YEAR"},
    {"title", "TITLE"},   {"price", "PRICE"},       {"quantity", "QUANTITY"},
    {"stock_number", "STOCK_NUMBER"}, {"application", "APPLICATION"}, {"notes", "NOTES"},
};

// The detail view names the TITLE column "product".
const Field kMetaDetail[] = {
    {"product", "TITLE"}, {"make", "MAKE"},         {"model", "MODEL"},
    {"year", "YEAR"},     {"price", "PRICE"},       {"quantity", "QUANTITY"},
    {"stock_number", "STOCK_NUMBER"}, {"application", "APPLICATION"}, {"notes", "NOTES"},
};

// The contact section is split in two so that BuildDetailXml can put an email element between the
// name and the phone of an incoming deal.
const Field kContactHead[] = {
    {"id", "C_ID"},
    {"name", "C_NAME"},
};

// Uses the hyphenated "business-type" of the detail view, not the underscored name that
// kContactRead reads.
const Field kContactTail[] = {
    {"phone", "C_PHONE"},       {"mobile", "C_MOBILE"},   {"fax", "C_FAX"},
    {"website", "C_WEBSITE", RecordXml::Url},             {"street", "C_STREET"},
    {"city", "C_CITY"},         {"state", "C_STATE"},     {"zip", "C_ZIP"},
    {"country", "C_COUNTRY"},   {"company", "C_COMPANY"}, {"business-type", "BUSINESS_TYPE"},
};

// Without an application or its views the flag stays off.
bool SendMessageEnabled()
{
    const AppCore *app = theAppIfAny();
    const IRecordViews *views = app ? app->Views() : nullptr;
    return views && views->IsOperationEnabled(IRecordViews::ListKind::HotDeals, IRecordViews::OpSendMessage);
}

} // namespace

XHotDealSet::XHotDealSet(KVDatabase *database, const QStringList &extraColumns)
    : XBaseSet(database, "HotDeals", DealColumns() + extraColumns)
{
    // Gives the set's initial fields the default live time, as AddNew does for every later new
    // row.
    SetInt("LIVE_TIME", DefaultLiveTime);
}

QString XHotDealSet::GetIdText() const
{
    return GetText("ID");
}

void XHotDealSet::AddNew()
{
    XBaseSet::AddNew();
    // The base AddNew resets every field, so the default has to be set after it.
    SetInt("LIVE_TIME", DefaultLiveTime);
}

// Only the two deal folders change the base filter, and for them the current filter is reset to
// it, which drops any search filter. Any other id returns the base filter unchanged and leaves the
// current filter as it is.
SqlExpr XHotDealSet::GetFolderFilter(int folderId)
{
    switch (folderId) {
    case Received:
        m_baseFilter = SqlExpr(QStringLiteral("IS_INCOMING = 1"));
        break;
    case Own:
        m_baseFilter = SqlExpr(QStringLiteral("IS_INCOMING = 0"));
        break;
    default:
        return m_baseFilter;
    }
    ResetFilter();
    return m_baseFilter;
}

bool XHotDealSet::SelectById(const QString &id)
{
    // The id is bound to the "?" mark; the result comes from IsEOF, not from Select's return
    // value.
    Select(SqlExpr(QStringLiteral("ID = ?"), {id}));
    return !IsEOF();
}

void XHotDealSet::ReadDealXml(const XRequest *, const XmlNode &dealNode)
{
    const XmlNode meta = RecordXml::Child(dealNode, "meta_info");
    const XmlNode contact = RecordXml::Child(dealNode, "contact_info");
    // None of the field tables holds these columns: a received deal is always incoming and starts
    // as "New" with code 0.
    SetBool("IS_INCOMING", true);
    SetText("STATUS", QStringLiteral("New"));
    SetInt("STATUS_CODE", 0);
    RecordXml::Read(*this, dealNode, kDealRead);
    RecordXml::Read(*this, contact, kContactRead);
    RecordXml::Read(*this, meta, kMetaRead);
}

void XHotDealSet::BuildDealXml(XRequest &request) const
{
    XmlNode deal = request.AddParam(QStringLiteral("deal"));
    // meta_info is added before live_time and market_id, so it is the deal's first child; its
    // fields are filled in afterwards.
    XmlNode meta = deal.AddChild(QStringLiteral("meta_info"));
    RecordXml::WriteField(*this, deal, {"live_time", "LIVE_TIME", RecordXml::Int});
    deal.AddChild(QStringLiteral("market_id"), QStringLiteral("_GLOBAL_"));
    RecordXml::Write(*this, meta, kMetaWrite);
}

void XHotDealSet::BuildDetailXml(XmlNode root, bool withMhtUrl, const QString &mhtUrl)
{
    // Whether the deal is incoming decides two things: whether the contact gets an email element,
    // and whether the signature is the stored C_SIGNATURE or the member's profile signature.
    const bool incoming = GetBool("IS_INCOMING");
    root.AddChild(QStringLiteral("comments"), GetText("COMMENTS"));
    root.SetAttr(QStringLiteral("id"), GetText("ID"));
    if (withMhtUrl)
        root.SetAttr(QStringLiteral("mht-url"), mhtUrl);
    root.SetAttr(QStringLiteral("profile"), QStringLiteral("1"));
    RecordXml::SetFlag(root, "sendmessage", SendMessageEnabled());
    // CountByContext counts thread parents and returns -1 when no row comes back, so only one or
    // more threads turns the flag on.
    RecordXml::SetFlag(root, "messages",
                       XMessageSet::CountByContext(GetText("ID"), QStringLiteral("deal"), m_pDatabase) > 0);

    RecordXml::Write(*this,
                     RecordXml::AddSection(root, QStringLiteral("meta_info"), QStringLiteral("Hot Deal Information"),
                                           QStringLiteral("meta-fields")),
                     kMetaDetail);

    XmlNode contact = RecordXml::AddSection(root, QStringLiteral("contact_info"), QStringLiteral("Contact Information"),
                                            QStringLiteral("contact-fields"));
    RecordXml::Write(*this, contact, kContactHead);
    if (incoming)
        contact.AddChild(QStringLiteral("email"), QStringLiteral("email"));
    RecordXml::Write(*this, contact, kContactTail);
    contact.AddChild(QStringLiteral("signature"), incoming ? GetText("C_SIGNATURE") : theProfile().Get().signature);
}

QString XHotDealSet::StatusText(int code)
{
    // Any other code, including 0 ("New"), gives empty text.
    switch (code) {
    case AwaitingPayment: return QStringLiteral("Awaiting payment");
    case Withdrawing: return QStringLiteral("Withdrawing");
    case NotWithdrawn: return QStringLiteral("Not withdrawn");
    case Withdrawn: return QStringLiteral("Withdrawn");
    default: return QString();
    }
}

QStringList XHotDealSet::TakeUnfinishedWithdrawals(KVDatabase *database)
{
    // With no database given, the application's database is used.
    KVDatabase &kv = database ? *database : theDatabase();
    try {
        // A failed delete is logged rather than thrown, so the unfinished deals are still
        // collected below.
        kv.Execute(QStringLiteral("DELETE FROM HotDeals WHERE IS_INCOMING = 0 AND STATUS_CODE = ?"), {Withdrawn});
    } catch (const std::exception &e) {
        // Gone from the server all the same: tried again at the next start.
        theApp().WriteLog(QStringLiteral("Withdrawn hot deals not removed here: ") + QString::fromUtf8(e.what()),
                          QStringLiteral("Hot deal"), 1);
    }
    SqlConnection &db = kv.Connection();
    QStringList ids;
    {
        // The statement's scope ends before the status update, so the select is finished before
        // those rows change.
        const StatementRun st(db.Prepare(QStringLiteral(
            "SELECT ID FROM HotDeals WHERE IS_INCOMING = 0 AND STATUS_CODE IN (?, ?) ORDER BY POST_DATE, ID")));
        st->BindAll({AwaitingPayment, Withdrawing});
        while (st->Step())
            ids << st->Text(0);
    }
    // The ids come ordered by post date and then id. They are all moved to NotWithdrawn at once,
    // and an empty list skips the update.
    if (!ids.isEmpty())
        RecordActions::UpdateStatusByIds("HotDeals", ids, NotWithdrawn, StatusText(NotWithdrawn), database);
    return ids;
}

namespace {

void MarkDeal(const QString &id, int code)
{
    // Errors are logged, not thrown, so a failed mark never stops the withdrawal that called it.
    try {
        RecordActions::UpdateStatusByIds("HotDeals", {id}, code, XHotDealSet::StatusText(code));
    } catch (const std::exception &e) {
        theApp().WriteLog(QStringLiteral("%1: %2").arg(id, QString::fromUtf8(e.what())), QStringLiteral("Hot deal"), 1);
    }
}

} // namespace

// When the request succeeds, the row is deleted. If that delete fails, the row is marked Withdrawn
// so that TakeUnfinishedWithdrawals removes it later.
XHotDealSet::Withdrawal XHotDealSet::Withdraw(const QString &id)
{
    // Marked first: a withdrawal the program's end cuts short is told at the next start.
    MarkDeal(id, Withdrawing);
    XRequest request(QStringLiteral("removeDeal"));
    request.AddParam(QStringLiteral("deal_id"), id);
    request.SendWithRelogin();
    Withdrawal w;
    if (request.IsSuccess()) {
        w.outcome = Withdrawal::Removed;
        try {
            RecordActions::DeleteByIds("HotDeals", {id});
        } catch (const std::exception &e) {
            theApp().WriteLog(QStringLiteral("%1 withdrawn, not removed here: %2").arg(id, QString::fromUtf8(e.what())),
                              QStringLiteral("Hot deal"), 1);
            MarkDeal(id, Withdrawn);
        }
        return w;
    }
    // A cancelled foreground wait returns Ended and leaves the row "Withdrawing".
    if (ForegroundWaitsCancelled()) {
        w.outcome = Withdrawal::Ended;
        return w;
    }
    // A positive result code means the server answered and refused; anything else counts as no
    // answer. For example, code 0 with an empty error message gives NoAnswer, with the transfer's
    // status text as the reason.
    w.outcome = request.GetResultCode() > 0 ? Withdrawal::Refused : Withdrawal::NoAnswer;
    w.why = request.GetErrorMessage().isEmpty() ? request.GetStatusText() : request.GetErrorMessage();
    w.mayHaveReached = request.MayHaveReachedServer();
    w.cancelled = request.IsCancelled();
    MarkDeal(id, NotWithdrawn);
    return w;
}
