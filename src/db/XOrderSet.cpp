/*
 * Stores orders as rows of the Orders table and moves them between that table and XML. The
 * server's order and order-update elements are read into the current row through the field tables
 * below, request elements are written from it, and the detail view's XML is built from the row
 * together with the quote and query it came from. Payment values of received orders are sealed
 * through PaymentVault, either as the billing block is read or later in bulk by SealStored.
 * SealStored seals incoming rows, reduces sent rows to masked values, then rewrites the file. Two
 * process-wide flags tie a locked keyring to a deferred sealing that QueueSeal posts once the
 * keyring reads again.
 */
#include "XOrderSet.h"

#include "KVDatabase.h"
#include "RecordXml.h"
#include "XMessageSet.h"

#include "app/AppCore.h"
#include "app/ForegroundRun.h"
#include "app/Interfaces.h"
#include "app/Keyring.h"
#include "app/PaymentVault.h"
#include "app/ThreadWait.h"
#include "app/TsanSync.h"
#include "app/Utils.h"
#include "net/XProfile.h"
#include "net/XRequest.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <vector>

using RecordXml::Field;

namespace {

// The bound columns, in the order of the row's field exchange (the table's
// MESS_NEW_COUNT is written by the message set's SQL only).
const QStringList &OrderColumns()
{
    // A function-local static, so the list is built once on first use and every constructor gets
    // the same list, with the caller's extra columns appended after it.
    static const QStringList columns = {
        "ID", "CONTEXT_ID", "CONTEXT_TYPE", "RCP_ID", "RCP_NAME", "POST_DATE", "LIVE_TIME", "STATUS", "STATUS_CODE",
        "IS_INCOMING", "C_ID", "C_NAME", "C_PHONE", "C_MOBILE", "C_FAX", "C_WEBSITE", "C_STREET", "C_CITY",
        "C_EMAIL", "C_ZIP", "C_STATE", "C_COUNTRY", "C_COMPANY", "C_SIGNATURE", "BUSINESS_TYPE", "QFY_LEVEL",
        "STOCK_NUMBER", "P_NAME", "QUANTITY", "PRICE", "SHIPPING", "CORE_DEPOSIT", "TOTAL_PRICE", "PAYMENT_METHOD",
        "PAYMENT_ACCOUNT", "CC_NUMBER", "CC_MONTH", "CC_YEAR", "CC_V_NUMBER", "B_NAME", "B_PHONE", "B_EMAIL",
        "B_STREET", "B_CITY", "B_STATE", "B_ZIP", "B_COUNTRY", "NOTES", "COMMENTS", "MESS_TOTAL_COUNT",
        "IS_UPDATED", "IS_U_NEW", "U_UPDATE_TIME", "U_INVOICE_NUM", "U_STATUS", "U_SHIP_DATE", "U_SHIPPER",
        "U_TRACK_NUM", "U_ADJUSTMENT", "U_TOTAL_PRICE", "U_COMMENTS", "IS_BILLING_FULL",
    };
    return columns;
}

// --- the server's "order" element ---------------------------------------------------------------

const Field kOrderRead[] = {
    {"order_id", "ID"},
    {"context_id", "CONTEXT_ID"},
    {"context_type", "CONTEXT_TYPE"},
    {"create_time", "POST_DATE", RecordXml::Date},
    {"live_time", "LIVE_TIME", RecordXml::Int},
    {"owner_id", "C_ID"},
};

// No company is read from the server's shipping block, while kShippingWrite sends C_COMPANY; the
// website is read with the Url type but sent as plain text.
const Field kShippingRead[] = {
    {"name", "C_NAME"},       {"phone", "C_PHONE"},   {"mobile", "C_MOBILE"},
    {"fax", "C_FAX"},         {"website", "C_WEBSITE", RecordXml::Url},
    {"street", "C_STREET"},   {"city", "C_CITY"},     {"state", "C_STATE"},
    {"zip", "C_ZIP"},         {"country", "C_COUNTRY"}, {"email", "C_EMAIL"},
};

// Amounts are read as Real and the quantity as Int; the detail view later formats the same columns
// as Money.
const Field kProductRead[] = {
    {"stock_number", "STOCK_NUMBER"},
    {"part_name", "P_NAME"},
    {"quantity", "QUANTITY", RecordXml::Int},
    {"price", "PRICE", RecordXml::Real},
    {"core_deposit", "CORE_DEPOSIT", RecordXml::Real},
    {"shipping", "SHIPPING", RecordXml::Real},
    {"total_price", "TOTAL_PRICE", RecordXml::Real},
    {"notes", "NOTES", RecordXml::Text, 1024},
};

// Read by ReadOrderUpdateXml, which also moves the order to Completed; kUpdateWrite sends the same
// columns plus the order id, recipient and live time.
const Field kUpdateRead[] = {
    {"invoice_number", "U_INVOICE_NUM"},
    {"status", "U_STATUS"},
    {"date_shipped", "U_SHIP_DATE", RecordXml::Date},
    {"shipper", "U_SHIPPER"},
    {"track_number", "U_TRACK_NUM"},
    {"adjustment", "U_ADJUSTMENT", RecordXml::Real},
    {"total", "U_TOTAL_PRICE", RecordXml::Real},
    {"comment", "U_COMMENTS"},
};

// "billing_info": the payment block and the billing address (read and sent alike).
const Field kBilling[] = {
    {"payment_method", "PAYMENT_METHOD"},
    {"payment_account", "PAYMENT_ACCOUNT"},
    {"cc_number", "CC_NUMBER"},
    {"cc_month", "CC_MONTH"},
    {"cc_year", "CC_YEAR"},
    {"cc_v_number", "CC_V_NUMBER"},
    {"name", "B_NAME"},
    {"phone", "B_PHONE"},
    {"email", "B_EMAIL"},
    {"street", "B_STREET"},
    {"city", "B_CITY"},
    {"state", "B_STATE"},
    {"zip", "B_ZIP"},
    {"country", "B_COUNTRY"},
};

// --- the request elements "order" and "order_update" -----------------------------------------------

const Field kOrderWrite[] = {
    {"context_type", "CONTEXT_TYPE"},
    {"context_id", "CONTEXT_ID"},
    {"recipient_id", "RCP_ID"},
    {"post_date", "POST_DATE", RecordXml::Date},
    {"live_time", "LIVE_TIME", RecordXml::Int},
};

const Field kShippingWrite[] = {
    {"name", "C_NAME"},     {"phone", "C_PHONE"},     {"mobile", "C_MOBILE"},   {"fax", "C_FAX"},
    {"website", "C_WEBSITE"}, {"street", "C_STREET"}, {"city", "C_CITY"},       {"state", "C_STATE"},
    {"zip", "C_ZIP"},       {"country", "C_COUNTRY"}, {"company", "C_COMPANY"}, {"email", "C_EMAIL"},
};

const Field kProductWrite[] = {
    {"stock_number", "STOCK_NUMBER"},
    {"part_name", "P_NAME"},
    {"quantity", "QUANTITY", RecordXml::Int},
    {"price", "PRICE", RecordXml::Real},
    {"shipping", "SHIPPING", RecordXml::Real},
    {"core_deposit", "CORE_DEPOSIT", RecordXml::Real},
    {"total_price", "TOTAL_PRICE", RecordXml::Real},
    {"notes", "NOTES"},
};

// The recipient is taken from C_ID, which ReadOrderXml fills from the order's owner_id, so the
// update goes to the member stored as the order's owner.
const Field kUpdateWrite[] = {
    {"order_id", "ID"},
    {"recipient_id", "C_ID"},
    {"live_time", "LIVE_TIME", RecordXml::Int},
    {"invoice_number", "U_INVOICE_NUM"},
    {"status", "U_STATUS"},
    {"date_shipped", "U_SHIP_DATE", RecordXml::Date},
    {"shipper", "U_SHIPPER"},
    {"track_number", "U_TRACK_NUM"},
    {"adjustment", "U_ADJUSTMENT", RecordXml::Real},
    {"total", "U_TOTAL_PRICE", RecordXml::Real},
    {"comment", "U_COMMENTS"},
};

// --- the detail XML ---------------------------------------------------------------------------------

const Field kQuoteInfo[] = {
    {"id", "ID"},
    {"stock_number", "P_NUMBER"},
    {"condition", "P_TYPE"},
    {"quantity", "P_QUANTITY", RecordXml::Int},
    {"price", "P_PRICE", RecordXml::Money},
    {"shipping", "P_SHIPPING", RecordXml::Money},
    {"core", "P_CORE_DEPOSIT", RecordXml::Money},
    {"notes", "P_NOTES"},
    {"comments", "COMMENTS"},
};

// Written only when BuildDetailXml found the query that the order's quote answered.
const Field kQueryInfo[] = {
    {"id", "ID"},
    {"make", "V_MAKE"},
    {"model", "V_MODEL"},
    {"year", "V_YEAR"},
    {"number", "P_NUMBER"},
    {"part_name", "P_NAME"},
    {"condition", "P_TYPE"},
    {"transmission", "V_TRANSMISSION"},
    {"engine_type", "V_ENGINE"},
    {"engine_size", "V_ENGINE_SIZE"},
    {"engine_size_unit", "V_ENGINE_SIZE_UNIT"},
    {"aspiration", "V_ASPIRATION"},
    {"color", "P_COLOR"},
    {"side", "P_SIDE"},
    {"notes", "P_NOTES"},
};

// These columns come from the quote set, not the order row, so they depend on BuildDetailXml
// having found the quote.
const Field kProductOfQuote[] = {
    {"make", "V_MAKE"},
    {"model", "V_MODEL"},
    {"year", "V_YEAR"},
    {"condition", "P_TYPE"},
    {"engine_type", "V_ENGINE"},
    {"engine_size", "V_ENGINE_SIZE"},
    {"engine_size_unit", "V_ENGINE_SIZE_UNIT"},
    {"transmission", "V_TRANSMISSION"},
};

// The order's own amounts, formatted as Money for display, whereas the request tables send them as
// Real.
const Field kProductOfOrder[] = {
    {"part_name", "P_NAME"},
    {"quantity", "QUANTITY", RecordXml::Int},
    {"price", "PRICE", RecordXml::Money},
    {"shipping", "SHIPPING", RecordXml::Money},
    {"core_deposit", "CORE_DEPOSIT", RecordXml::Money},
    {"total_price", "TOTAL_PRICE", RecordXml::Money},
};

// The billing address only; BuildDetailXml writes the payment block itself so it can open sealed
// values.
const Field kBillingAddress[] = {
    {"b_name", "B_NAME"},     {"b_phone", "B_PHONE"},   {"b_email", "B_EMAIL"}, {"b_street", "B_STREET"},
    {"b_city", "B_CITY"},     {"b_state", "B_STATE"},   {"b_zip", "B_ZIP"},     {"b_country", "B_COUNTRY"},
};

const Field kShippingDetail[] = {
    {"name", "C_NAME"},     {"phone", "C_PHONE"},   {"mobile", "C_MOBILE"},
    {"fax", "C_FAX"},       {"email", "C_EMAIL"},   {"website", "C_WEBSITE", RecordXml::Url},
    {"street", "C_STREET"}, {"city", "C_CITY"},     {"state", "C_STATE"},
    {"zip", "C_ZIP"},       {"country", "C_COUNTRY"}, {"company", "C_COMPANY"},
};

// The status section is split around the originator element, which BuildDetailXml inserts from the
// quote between this head and kStatusTail.
const Field kStatusHead[] = {
    {"update_time", "U_UPDATE_TIME", RecordXml::ShortDate},
    {"invoice_num", "U_INVOICE_NUM"},
    {"order_status", "U_STATUS"},
};

const Field kStatusTail[] = {
    {"adjustment", "U_ADJUSTMENT", RecordXml::Money},
    {"total_price", "U_TOTAL_PRICE", RecordXml::Money},
    {"shipper", "U_SHIPPER"},
    {"ship_date", "U_SHIP_DATE", RecordXml::ShortDate},
    {"track_num", "U_TRACK_NUM"},
    {"notes", "U_COMMENTS"},
};

// "01".."12" as the month's short name; anything else shows nothing.
QString MonthName(const QString &month)
{
    static const char *const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // "03" passes both checks, toInt gives 3 and names[2] is "Mar"; "3" fails the size check and
    // "13" the range check, both giving an empty string.
    if (month.size() != 2 || !month[0].isDigit() || !month[1].isDigit())
        return {};
    const int n = month.toInt();
    return n >= 1 && n <= 12 ? QLatin1String(names[n - 1]) : QString();
}

// The billing element a sealed column is read from.
const char *BillingElementOf(const char *column)
{
    // Compares the column names as text with qstrcmp, not as pointers.
    for (const Field &f : kBilling) {
        if (qstrcmp(f.column, column) == 0)
            return f.element;
    }
    // An unknown column gives an empty element name rather than null, so the result can still be
    // wrapped in QLatin1String or passed to ChildText.
    return "";
}

// What a server sends in place of a value it no longer gives.
bool IsEmptyOrMasked(const QString &value)
{
    // Matches a value made only of X or x, digits, spaces, dots, slashes and hyphens that holds at
    // least one X. For example, "XXXX-XXXX-XXXX-1234" and "xx/xx" count as masked, but "1234" does
    // not.
    static const QRegularExpression crossedOut(QStringLiteral("^[Xx0-9 ./-]*[Xx][Xx0-9 ./-]*$"));
    const QString v = value.trimmed();
    // Any asterisk also counts as masked, so "****1234" is masked; a value of only whitespace
    // counts as empty.
    return v.isEmpty() || v.contains(u'*') || crossedOut.match(v).hasMatch();
}

void Log(const QString &text, const QString &context, int level)
{
    // Writes only while the application object exists; otherwise the log line is dropped.
    if (AppCore *app = theAppIfAny())
        app->WriteLog(text, context, level);
}

bool SendMessageEnabled()
{
    const AppCore *app = theAppIfAny();
    const IRecordViews *views = app ? app->Views() : nullptr;
    // False when there is no application or views object; otherwise the Orders list decides
    // whether sending a message is enabled.
    return views && views->IsOperationEnabled(IRecordViews::ListKind::Orders, IRecordViews::OpSendMessage);
}

} // namespace

XOrderSet::XOrderSet(KVDatabase *database, const QStringList &extraColumns)
    : XBaseSet(database, "Orders", OrderColumns() + extraColumns)
{
}

QString XOrderSet::GetIdText() const
{
    return GetText("ID");
}

// A known folder replaces m_baseFilter and resets the filter. An unknown id leaves both as they
// were and returns the current base filter.
SqlExpr XOrderSet::GetFolderFilter(int folderId)
{
    SqlExpr filter;
    switch (folderId) {
    case SalesInProgress:
        // Sales in progress takes incoming orders with status codes 0 to 2, while purchases in
        // progress take 0 or 1 only. The completed folders match code 5, which ReadOrderUpdateXml
        // sets.
        filter = SqlExpr(QStringLiteral("IS_INCOMING = 1 AND             (STATUS_CODE = 0 OR STATUS_CODE = 1 OR STATUS_CODE = 2)"));
        break;
    case PurchasesInProgress:
        filter = SqlExpr(QStringLiteral("IS_INCOMING = 0 AND             (STATUS_CODE = 0 OR STATUS_CODE = 1)"));
        break;
    case SalesCompleted:
        filter = SqlExpr(QStringLiteral("IS_INCOMING = 1 AND STATUS_CODE = 5"));
        break;
    case PurchasesCompleted:
        filter = SqlExpr(QStringLiteral("IS_INCOMING = 0 AND STATUS_CODE = 5"));
        break;
    default:
        return m_baseFilter;
    }
    m_baseFilter = filter;
    ResetFilter();
    return filter;
}

int XOrderSet::CountByContext(const QString &contextId, const QString &contextType, KVDatabase *database)
{
    // Counts on a temporary set, so the caller's set keeps its position and filter.
    XOrderSet set(database);
    return set.CountRecords(SqlExpr(QStringLiteral("CONTEXT_ID = ? AND CONTEXT_TYPE = ?"), {contextId, contextType}));
}

bool XOrderSet::SelectById(const QString &id)
{
    Select(SqlExpr(QStringLiteral("ID = ?"), {id}));
    // True when at least one row has that id; the set is left on the first match.
    return !IsEOF();
}

// --- readers -------------------------------------------------------------------------------------------

void XOrderSet::ReadOrderXml(const XRequest *, const XmlNode &orderNode)
{
    const XmlNode shipping = RecordXml::Child(orderNode, "shipping_info");
    const XmlNode product = RecordXml::Child(orderNode, "product_info");

    // A received order always starts as incoming, "New" and status code 0, which places it in
    // Sales In Progress.
    SetBool("IS_INCOMING", true);
    SetText("STATUS", QStringLiteral("New"));
    SetInt("STATUS_CODE", 0);
    RecordXml::Read(*this, orderNode, kOrderRead);
    RecordXml::Read(*this, shipping, kShippingRead);
    // The order element carries no billing. IS_BILLING_FULL stays false until ReadBillingInfoXml
    // fetches it, and the detail view uses it to offer get_billing_info.
    SetBool("IS_BILLING_FULL", false);
    RecordXml::Read(*this, product, kProductRead);
}

void XOrderSet::ReadOrderUpdateXml(const XRequest *, const XmlNode &updateNode)
{
    // An update marks the order as updated and not yet seen and sets status code 5, moving it from
    // the in-progress folders to the completed ones.
    SetBool("IS_UPDATED", true);
    SetBool("IS_U_NEW", true);
    SetText("STATUS", QStringLiteral("Completed"));
    SetInt("STATUS_CODE", 5);
    RecordXml::Read(*this, updateNode, kUpdateRead);
}

bool XOrderSet::StoreOrderUpdateXml(const XRequest *request, const XmlNode &updateNode)
{
    // An update for an order not stored here is dropped and reported as false.
    if (!SelectById(RecordXml::ChildText(updateNode, "order_id")))
        return false;
    // Edit must come before the reader so the sets land in an edit of the found row; Update's
    // result is what the caller gets.
    Edit();
    ReadOrderUpdateXml(request, updateNode);
    return Update();
}

bool XOrderSet::ReadBillingInfoXml(const XmlNode &orderNode)
{
    const XmlNode billing = RecordXml::Child(orderNode, "billing_info");
    // Returns false without touching the row when the order element has no billing_info.
    if (billing.IsNull())
        return false;
    // A block fetched again (a server that gives the card once) may hold the
    // payment empty or masked: what the row holds is kept then.
    std::vector<std::pair<const char *, QString>> kept;
    // Example: the row holds a card number and the new block has "XXXX-XXXX-XXXX-1234". That
    // column is recorded as kept and restored after the read, so the stored value survives.
    for (const Field &f : kBilling) {
        const QString stored = GetText(f.column);
        if (!stored.isEmpty() && IsEmptyOrMasked(RecordXml::ChildText(billing, f.element)))
            kept.emplace_back(f.column, stored);
    }
    // Looks a column up by name in the short kept list.
    const auto isKept = [&](const char *column) {
        return std::any_of(kept.begin(), kept.end(), [&](const auto &k) { return qstrcmp(k.first, column) == 0; });
    };
    // Sealed before the row holds them: no clear value reaches the file.
    std::vector<QString> sealed;
    // Seal values are computed from the block's clear text in SealedPaymentColumns order, before
    // the row is written. A kept column gets an empty placeholder. If Seal throws, the row has not
    // been touched yet.
    for (const char *column : SealedPaymentColumns)
        sealed.push_back(isKept(column) ? QString()
                                        : PaymentVault::Seal(RecordXml::ChildText(billing, BillingElementOf(column))));
    // This read puts clear text into every kBilling column, including the payment ones; the two
    // loops below replace those values before this function returns.
    RecordXml::Read(*this, billing, kBilling);
    // sealed is indexed in step with SealedPaymentColumns, so both loops must walk the same array.
    for (size_t i = 0; i < std::size(SealedPaymentColumns); ++i)
        SetText(SealedPaymentColumns[i], sealed[i]);
    // Kept values are set last, so they win over both the clear read and the empty placeholder.
    for (const auto &[column, stored] : kept)
        SetText(column, stored);
    // From here the detail view offers the fetch again only when a sealed column fails to open
    // here.
    SetBool("IS_BILLING_FULL", true);
    return true;
}

std::optional<QString> XOrderSet::OpenPayment(const char *column) const
{
    // An empty optional means the stored value does not open here; the detail view then shows
    // NotAvailableText.
    return PaymentVault::Open(GetText(column));
}

bool XOrderSet::PaymentOpensHere() const
{
    // One column that fails to open is enough to return false.
    for (const char *column : SealedPaymentColumns) {
        if (!OpenPayment(column))
            return false;
    }
    return true;
}

PaymentVault::Stored XOrderSet::StoredSealed(KVDatabase *database)
{
    KVDatabase *db = database ? database : theDatabaseIfAny();
    PaymentVault::Stored stored;
    // With no database at all, the default-constructed Stored is returned as it is.
    if (!db)
        return stored;
    try {
        SqlConnection &c = db->Connection();
        // Stacks the five payment columns of all rows into one column v, shared by both queries
        // below.
        const QString values = QStringLiteral(
            "(SELECT PAYMENT_ACCOUNT AS v FROM Orders UNION ALL SELECT CC_NUMBER FROM Orders UNION ALL "
            "SELECT CC_MONTH FROM Orders UNION ALL SELECT CC_YEAR FROM Orders UNION ALL SELECT CC_V_NUMBER FROM Orders)");
        // In LIKE, the underscore matches any single character, so this pattern accepts any value
        // starting with "kvs", one more character and a colon. The query below looks only at
        // values starting with "kvs2:".
        stored.any = c.Scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM ") + values +
                              QStringLiteral(" WHERE v LIKE 'kvs_:%')"))
                         .toInt() != 0;
        if (!stored.any)
            return stored;
        // Only the first 40 characters of each match are read, and duplicates are dropped in SQL.
        // Each non-empty key id is then added once, in the order the rows come back.
        SqlStatement &st = c.Prepare(QStringLiteral("SELECT DISTINCT v FROM (SELECT substr(v, 1, 40) AS v FROM ") +
                                     values + QStringLiteral(" WHERE v LIKE 'kvs2:%')"));
        while (st.Step()) {
            const QString id = PaymentVault::KeyIdOf(st.Text(0));
            if (!id.isEmpty() && !stored.keyIds.contains(id))
                stored.keyIds << id;
        }
        st.Reset();
    } catch (const std::exception &e) {
        // Not knowing, the values are taken to be there: no key is made while the keyring is locked.
        stored.any = true;
        Log(QStringLiteral("the sealed payment information could not be looked up: ") + QString::fromLocal8Bit(e.what()),
            QString(), 1);
    }
    return stored;
}

namespace {

// Received rows wait for a key (a keyring locked when they were to be sealed).
std::atomic<bool> g_sealWaits{false};
// A sealing is queued for the window's thread and has not run yet.
std::atomic<bool> g_sealQueued{false};

bool SealStops()
{
    // Stops on a requested end of the program, a cancelled wait or a wait bound that has run out.
    return ForegroundRun::EndRequested() || IsWaitCancelled() || WaitRemainingMs() == 0;
}

// At the program's end the end was asked already: only the wait's own
// Cancel and bound stop the sealing there.
bool SealAtEndStops()
{
    return IsWaitCancelled() || WaitRemainingMs() == 0;
}

void LogSealFailure(const std::exception &e)
{
    Log(QStringLiteral("SealStoredPayments: ") + QString::fromLocal8Bit(e.what()), QString(), 1);
}

// Runs the waiting sealing on the window's thread once no wait or box holds
// it, at most once however many readable keyring calls asked for it.
void QueueSeal()
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object there is nothing to post to. exchange returns the old flag, so
    // while one sealing is pending, every further call returns here.
    if (!app || g_sealQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(
        app,
        HandedOver([app] {
            WhenNotWaiting(app, [] {
                // Cleared before the work, so a request arriving during this sealing can queue
                // another run.
                g_sealQueued = false;
                // If a sealing has run since the queueing (SealStored clears g_sealWaits) or there
                // is no database, the queued run does nothing.
                if (!g_sealWaits.load() || !theDatabaseIfAny())
                    return;
                try {
                    XOrderSet::SealStoredPayments();
                } catch (const std::exception &e) {
                    LogSealFailure(e);
                }
            });
        }),
        Qt::QueuedConnection);
}

// A keyring locked now: the received rows are sealed once it reads again
// (the next readable keyring call, or the poll's look at its lock state).
void SealWhenReadable()
{
    // Set before registering, so a callback that fires at once still finds the flag set.
    g_sealWaits = true;
    Keyring::WhenReadable(QueueSeal);
}

} // namespace

int XOrderSet::SealStoredPayments(KVDatabase *database)
{
    // Uses the application's database when none is given, with the standard file-work bound and
    // SealStops as the early end.
    return SealStored(database ? *database : theDatabase(), &SealStops, KVDatabase::FileWorkBoundMs);
}

bool XOrderSet::SealingWaits()
{
    return g_sealWaits.load();
}

void XOrderSet::SealBeforeEnd(int boundMs)
{
    KVDatabase *db = theDatabaseIfAny();
    // Returns at once with no database, with no sealing waiting, or with a bound that is not
    // positive.
    if (!db || !g_sealWaits.load() || boundMs <= 0)
        return;
    // The keyring gets up to boundMs to open. If it is still locked, the rows stay unsealed and
    // only a log line records it.
    if (!Keyring::IsOpen(boundMs)) {
        Log(QStringLiteral("received orders' payment information stays as it is: the keyring is still locked at the "
                           "program's end"),
            QString(), 2);
        return;
    }
    try {
        // At the end, errors are logged rather than thrown.
        SealStored(*db, &SealAtEndStops, boundMs);
    } catch (const std::exception &e) {
        LogSealFailure(e);
    }
}

// Off the window's thread on a connection of its own, under the one wait:
// the rewrite of a large file takes seconds, and Exit, a signal or Cancel
// reach it meanwhile.
int XOrderSet::SealStored(KVDatabase &db, bool (*stop)(), int boundMs)
{
    // Cleared first; if SealRows reports rows left for later, SealWhenReadable sets it again
    // below.
    g_sealWaits = false;
    const QString path = db.DatabasePath();
    int sealed = 0;
    int reduced = 0;
    bool later = false;
    bool rewriteCut = false;
    KVDatabase::RunFileWork(
        QStringLiteral("Sealing the stored payment information..."), nullptr,
        [&] {
            SqlConnection c(path);
            // Cells freed by the updates are overwritten, so the replaced
            // clear values leave no copy in free space even when the rewrite
            // below is cut.
            c.Scalar(QStringLiteral("PRAGMA secure_delete = ON"));
            SealRows(c, &sealed, &reduced, &later);
            // Nothing sealed or reduced means no clear value was replaced, so the file is not
            // rewritten.
            if (sealed == 0 && reduced == 0)
                return;
            // Pages freed before (deleted orders) and the write-ahead log may
            // still hold clear values: the file is rewritten once.
            if (stop()) {
                rewriteCut = true;
                return;
            }
            // The connection is interrupted once stop turns true, so VACUUM can be cut midway. A
            // DbException after a stop counts as a cut rewrite; any other is rethrown.
            c.InterruptWhen(stop);
            try {
                c.ExecScript("VACUUM;");
                // TRUNCATE checkpoints the write-ahead log and empties its file after the vacuum.
                c.Scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            } catch (const DbException &) {
                if (!stop())
                    throw;
                rewriteCut = true;
            }
        },
        boundMs);
    if (sealed > 0)
        Log(QStringLiteral("%1 orders' payment information was sealed").arg(sealed), QString(), 3);
    if (reduced > 0)
        Log(QStringLiteral("%1 sent orders' payment information was reduced to its last digits").arg(reduced), QString(),
            3);
    if (rewriteCut)
        Log(QStringLiteral("the rewrite of the database file after the sealing was stopped: its free space may keep "
                           "values replaced before"),
            QString(), 2);
    // Incoming rows left clear because no key could be kept are retried once the keyring reads
    // again.
    if (later)
        SealWhenReadable();
    // Only sealed rows are returned; reduced sent rows are reported in the log alone.
    return sealed;
}

void XOrderSet::SealRows(SqlConnection &c, int *sealedCount, int *reducedCount, bool *later)
{
    struct Row
    {
        qint64 rowId;
        bool incoming;
        QStringList values;
    };
    // All rows are read into memory first, so the updates below never run while this SELECT is
    // still stepping over the same table.
    std::vector<Row> rows;
    {
        SqlStatement &st = c.Prepare(QStringLiteral(
            "SELECT rowid, IS_INCOMING, PAYMENT_ACCOUNT, CC_NUMBER, CC_MONTH, CC_YEAR, CC_V_NUMBER FROM Orders"));
        while (st.Step()) {
            Row r{st.Int64(0), st.Int64(1) != 0, {}};
            // values[i] is later treated as belonging to SealedPaymentColumns[i], so this column
            // order must match that array.
            for (int i = 2; i <= 6; ++i)
                r.values << st.Text(i);
            rows.push_back(r);
        }
        st.Reset();
    }
    // Whether a sealed value opens here is decided when it is shown: a
    // keyring locked at this start must not take the fetch back for good.
    const auto store = [&c](const Row &r, const QStringList &values) {
        // All five columns are written together by rowid, including the values that did not
        // change.
        c.Exec(QStringLiteral("UPDATE Orders SET PAYMENT_ACCOUNT = ?, CC_NUMBER = ?, CC_MONTH = ?, CC_YEAR = ?, "
                              "CC_V_NUMBER = ? WHERE rowid = ?"),
               {values[0], values[1], values[2], values[3], values[4], r.rowId});
    };
    // The member's own card went to the seller: the copy kept is only for
    // recognising the order (the order form keeps no more). No key is needed,
    // so a locked keyring does not hold this back.
    int reduced = 0;
    {
        SqlTransaction transaction(c);
        for (const Row &r : rows) {
            // Sent orders only. Empty and already sealed values are skipped, and a row is written
            // only when masking changed at least one value.
            if (r.incoming)
                continue;
            QStringList values = r.values;
            bool changed = false;
            for (int i = 0; i < values.size(); ++i) {
                QString &v = values[i];
                if (v.isEmpty() || PaymentVault::IsSealed(v))
                    continue;
                const QString now = XRequest::MaskedValue(QLatin1String(BillingElementOf(SealedPaymentColumns[i])), v);
                // One column that differs after masking is enough to write the row.
                changed = changed || now != v;
                v = now;
            }
            if (changed) {
                store(r, values);
                ++reduced;
            }
        }
        // Committed on its own, so the reductions stand even when the sealing below fails.
        transaction.Commit();
    }
    *reducedCount = reduced;
    int sealed = 0;
    try {
        // A VaultError thrown anywhere in the loop skips Commit, reports zero sealed and sets
        // later, so the incoming rows are retried as a whole.
        SqlTransaction transaction(c);
        for (const Row &r : rows) {
            if (!r.incoming)
                continue;
            QStringList values = r.values;
            bool changed = false;
            for (QString &v : values) {
                // Each non-empty value that is not yet sealed is sealed on its own.
                if (v.isEmpty() || PaymentVault::IsSealed(v))
                    continue;
                v = PaymentVault::Seal(v);
                changed = true;
            }
            if (changed) {
                store(r, values);
                ++sealed;
            }
        }
        transaction.Commit();
    } catch (const PaymentVault::VaultError &e) {
        sealed = 0;
        *later = true;
        Log(QStringLiteral("received orders' payment information stays as it is until a key can be kept: ") +
                QString::fromUtf8(e.what()),
            QString(), 2);
    }
    *sealedCount = sealed;
}

// --- request builders ----------------------------------------------------------------------------------

void XOrderSet::BuildOrderXml(XRequest &request)
{
    // The three children are added before any is filled, which fixes their order in the request as
    // shipping, billing, product.
    XmlNode order = request.AddParam(QStringLiteral("order"));
    XmlNode shipping = order.AddChild(QStringLiteral("shipping_info"));
    XmlNode billing = order.AddChild(QStringLiteral("billing_info"));
    XmlNode product = order.AddChild(QStringLiteral("product_info"));

    // An order always travels with this live time, and the stored row says so too.
    SetInt("LIVE_TIME", OrderLiveTime);
    RecordXml::Write(*this, order, kOrderWrite);
    RecordXml::Write(*this, shipping, kShippingWrite);
    RecordXml::Write(*this, product, kProductWrite);
    // The billing goes out through kBilling, the same table ReadBillingInfoXml reads it with.
    RecordXml::Write(*this, billing, kBilling);
}

void XOrderSet::BuildOrderUpdateXml(XRequest &request) const
{
    // One order_update element, filled entirely from kUpdateWrite.
    RecordXml::Write(*this, request.AddParam(QStringLiteral("order_update")), kUpdateWrite);
}

// --- detail XML ----------------------------------------------------------------------------------------

void XOrderSet::BuildDetailXml(XmlNode root, int mode, bool searchView)
{
    // The quote the order was placed from, and the query that quote answered.
    // A car quote's id names no row of the parts tables.
    XBaseSet quote(m_pDatabase, "Quotes");
    XBaseSet query(m_pDatabase, "Queries");
    bool quoteFound = false;
    bool queryFound = false;
    // For a car quote both lookups are skipped and both found flags stay false.
    if (GetText("CONTEXT_TYPE") != QLatin1String("quote_cars")) {
        quote.Select(SqlExpr(QStringLiteral("ID = ?"), {GetText("CONTEXT_ID")}));
        quoteFound = !quote.IsEOF();
        if (quoteFound) {
            // The query is looked up only through a found quote's QUERY_ID.
            query.Select(SqlExpr(QStringLiteral("ID = ?"), {quote.GetText("QUERY_ID")}));
            queryFound = !query.IsEOF();
        }
    }
    const QString id = GetText("ID");
    const bool incoming = GetBool("IS_INCOMING");

    // These elements and the id attribute are written for every mode.
    root.AddChild(QStringLiteral("status"), GetText("STATUS"));
    RecordXml::WriteField(*this, root, {"post_date", "POST_DATE", RecordXml::ShortDate});
    root.AddChild(QStringLiteral("comments"), GetText("COMMENTS"));
    RecordXml::SetFlag(root, "incoming", incoming);
    root.SetAttr(QStringLiteral("id"), id);

    switch (mode) {
    case DetailPrint: {
        // The seller name and quote-info are written from the quote set even when no quote was
        // found.
        root.AddChild(QStringLiteral("seller_name"), quote.GetText("C_NAME"));
        RecordXml::Write(quote, root.AddChild(QStringLiteral("quote-info")), kQuoteInfo);
        AddContextMessagesXml(QStringLiteral("order"), id, QString(), root.AddChild(QStringLiteral("po-messages")),
                              m_pDatabase);
        // Quote and query messages are added only when both rows exist. The query's messages are
        // filtered by owner: the query's C_ID when the query was incoming, otherwise the quote's
        // C_ID.
        if (quoteFound && queryFound) {
            AddContextMessagesXml(QStringLiteral("quote"), quote.GetText("ID"), QString(),
                                  root.AddChild(QStringLiteral("qt-messages")), m_pDatabase);
            const QString owner = query.GetBool("IS_INCOMING") ? query.GetText("C_ID") : quote.GetText("C_ID");
            AddContextMessagesXml(QStringLiteral("query"), query.GetText("ID"), owner,
                                  root.AddChild(QStringLiteral("qr-messages")), m_pDatabase);
        }
        break;
    }
    case DetailPrintRecipient: {
        // The recipient's print shows this member's own profile as the seller.
        const ProfileData me = theProfile().Get();
        XmlNode seller = root.AddChild(QStringLiteral("seller-info"));
        seller.AddChild(QStringLiteral("name"), me.name);
        seller.AddChild(QStringLiteral("company"), me.company);
        seller.AddChild(QStringLiteral("address"), me.street);
        seller.AddChild(QStringLiteral("city"), me.city);
        seller.AddChild(QStringLiteral("state"), me.state);
        seller.AddChild(QStringLiteral("zip"), me.zip);
        seller.AddChild(QStringLiteral("phone"), me.phone);
        seller.AddChild(QStringLiteral("email"), me.email);
        break;
    }
    case DetailView:
        RecordXml::SetFlag(root, "search", searchView);
        RecordXml::SetFlag(root, "sendmessage", SendMessageEnabled());
        // Set when at least one message thread about this order exists.
        RecordXml::SetFlag(root, "messages", XMessageSet::CountByContext(id, QStringLiteral("order"), m_pDatabase) >= 1);
        // Payment sealed on another computer is offered again too.
        RecordXml::SetFlag(root, "get_billing_info",
                           incoming && (!GetBool("IS_BILLING_FULL") || !PaymentOpensHere()) && !searchView);
        // An order placed from a hot deal, or whose quote is gone, has no
        // quote to go to.
        if (GetText("CONTEXT_TYPE") == QLatin1String("quote_cars")) {
            XBaseSet carQuote(m_pDatabase, "Quotes_Cars");
            carQuote.Select(SqlExpr(QStringLiteral("ID = ?"), {GetText("CONTEXT_ID")}));
            RecordXml::SetFlag(root, "quote", !carQuote.IsEOF());
        } else {
            // On this path the flag needs a found quote and a context type of exactly "quote".
            RecordXml::SetFlag(root, "quote", quoteFound && GetText("CONTEXT_TYPE") == QLatin1String("quote"));
        }
        break;
    default:
        break;
    }

    // Added in every mode, after that mode's elements, whenever the query was found.
    if (queryFound)
        RecordXml::Write(query, root.AddChild(QStringLiteral("query-info")), kQueryInfo);

    XmlNode product = RecordXml::AddSection(root, QStringLiteral("product_info"), QStringLiteral("Product/Quote"),
                                            QStringLiteral("product-fields"));
    product.AddChild(QStringLiteral("stock_number"), GetText("STOCK_NUMBER"));
    RecordXml::Write(quote, product, kProductOfQuote);
    RecordXml::Write(*this, product, kProductOfOrder);
    // Computed here rather than stored: a quantity of 3 at a price of 12.5 gives 37.5, formatted
    // with 2 decimals.
    product.AddChild(QStringLiteral("qty_price"), Utils::FormatMoney(GetInt("QUANTITY") * GetDouble("PRICE"), 2));
    product.AddChild(QStringLiteral("notes"), GetText("NOTES"));

    XmlNode payment = RecordXml::AddSection(root, QStringLiteral("payment_info"),
                                            QStringLiteral("Billing/Payment Information"),
                                            QStringLiteral("payment-fields"));
    // The seller fetched the payment to read it: the page shows it in clear,
    // or says it cannot be read here.
    const QString notHere = QLatin1String(PaymentVault::NotAvailableText);
    // Each payment column opens on its own and falls back to notHere.
    const auto opened = [&](const char *column) { return OpenPayment(column).value_or(notHere); };
    // The month is opened separately because its clear value becomes a name. An opened "07" shows
    // as Jul, an opened value that is not two digits shows as empty, and one that does not open
    // shows notHere.
    const std::optional<QString> month = OpenPayment("CC_MONTH");
    payment.AddChild(QStringLiteral("payment_method"), GetText("PAYMENT_METHOD"));
    payment.AddChild(QStringLiteral("payment_account"), opened("PAYMENT_ACCOUNT"));
    payment.AddChild(QStringLiteral("cc_number"), opened("CC_NUMBER"));
    payment.AddChild(QStringLiteral("cc_month"), month ? MonthName(*month) : notHere);
    payment.AddChild(QStringLiteral("cc_year"), opened("CC_YEAR"));
    payment.AddChild(QStringLiteral("cc_v_number"), opened("CC_V_NUMBER"));
    RecordXml::Write(*this, payment, kBillingAddress);

    RecordXml::Write(*this,
                     RecordXml::AddSection(root, QStringLiteral("shipping_info"), QStringLiteral("Shipping Information"),
                                           QStringLiteral("contact-fields")),
                     kShippingDetail);

    // Only updated orders get a status section; its originator is the quote's C_NAME.
    if (GetBool("IS_UPDATED")) {
        XmlNode section = root.AddChild(QStringLiteral("section"));
        section.SetAttr(QStringLiteral("caption"), QStringLiteral("Order Status"));
        XmlNode status = section.AddChild(QStringLiteral("status-fields"));
        RecordXml::Write(*this, status, kStatusHead);
        status.AddChild(QStringLiteral("originator"), quote.GetText("C_NAME"));
        RecordXml::Write(*this, status, kStatusTail);
    }
}

void XOrderSet::AddContextMessagesXml(const QString &contextType, const QString &contextId, const QString &ownerId,
                                      XmlNode parent, KVDatabase *database)
{
    // An empty ownerId filters by context alone; otherwise the owner must match too, as the print
    // mode's query messages need.
    SqlExpr filter = ownerId.isEmpty()
                         ? SqlExpr(QStringLiteral("CONTEXT_ID = ? AND CONTEXT_TYPE = ?"), {contextId, contextType})
                         : SqlExpr(QStringLiteral("CONTEXT_ID = ? AND CONTEXT_TYPE = ? AND OWNER_ID = ?"),
                                   {contextId, contextType, ownerId});
    XMessageSet::AppendMessagesXml(parent, filter, database);
}
