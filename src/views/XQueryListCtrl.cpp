/*
 * Shows queries as top-level rows with their quotes as child rows, all shaped by one
 * `QueryListRules` value: tables, columns, folders and market mode. The constructor derives both
 * column lists from the rules, and `MakeCell` builds every cell from a name-to-value reader, so
 * query rows and quote items share one formatter. Commands are gated by `CanDo` on the row's flags
 * and folder. Status, archive and delete changes write the query and quote tables in one
 * transaction and refill the list only when rows changed. Details, contact requests and navigation
 * to orders, quotes and message threads each look the record up again by id.
 */
#include "XQueryListCtrl.h"

#include "app/ThreadWait.h"
#include "dialogs/ProgressDlg.h"

#include "DetailsView.h"
#include "IListHost.h"
#include "ListImages.h"
#include "ListRegistry.h"
#include "MessSelDlg.h"
#include "XMessageListCtrl.h"

#include "app/AppCore.h"
#include "app/Utils.h"
#include "app/XSLTransformer.h"
#include "browser/BrowserDlg.h"
#include "db/KVDatabase.h"
#include "db/XMessageSet.h"
#include "db/XOrderSet.h"
#include "db/XQueryCarsSet.h"
#include "db/XQuerySet.h"
#include "db/XQuoteCarsSet.h"
#include "db/XQuoteSet.h"
#include "db/TradeXml.h"
#include "net/AnswerId.h"
#include "net/XRequest.h"

#include <QHelpEvent>
#include <QToolTip>

namespace {

using Cell = QueryListRules::Cell;

// Null becomes empty text. A double uses up to 15 significant digits, so 12.5 gives "12.5" and
// 1e20 gives "1e+20". Everything else uses `QVariant::toString`.
QString ValueText(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// One cell from the record's values, read through `value(column name)`.
template<class Value>
QString MakeCell(Cell kind, const char *field, const Value &value)
{
    // `value` maps a column name to its QVariant. That lets one formatter serve the cursor's query
    // rows and the quote items.
    switch (kind) {
    case Cell::Empty: return {};
    case Cell::Text: return ValueText(value(field));
    case Cell::Date: {
        const QDateTime when = SqlValue::ParseDateTime(ValueText(value(field)));
        return when.isValid() ? when.toString(QStringLiteral("MM-dd HH:mm")) : QString();
    }
    // Zero, empty or unparsable text all read as 0.0 and show "Any". For example, "" gives "Any"
    // and "12.5" gives `FormatMoney(12.5, 2)`.
    case Cell::MoneyAny: {
        const double v = ValueText(value(field)).trimmed().toDouble();
        return v == 0.0 ? QStringLiteral("Any") : Utils::FormatMoney(v, 2);
    }
    // Unlike MoneyAny, only empty text stays blank. "0" is formatted as a zero amount.
    case Cell::Money: {
        const QString text = ValueText(value(field)).trimmed();
        return text.isEmpty() ? QString() : Utils::FormatMoney(text.toDouble(), 2);
    }
    // The code always comes from STATUS_CODE, whatever `field` names. The field's own text goes
    // along as the second argument.
    case Cell::Status:
        return TradeXml::StatusText(ValueText(value("STATUS_CODE")).trimmed().toInt(), ValueText(value(field)));
    // Only counts from 1 to 65535 are shown: 0 or 70000 give a blank cell, and 3 gives "3".
    case Cell::Count: {
        const qint64 n = ValueText(value(field)).trimmed().toLongLong();
        return n >= 1 && n <= 65535 ? QString::number(n) : QString();
    }
    // Any non-blank value, even "0", shows "yes".
    case Cell::YesNo: return ValueText(value(field)).trimmed().isEmpty() ? QStringLiteral("no") : QStringLiteral("yes");
    case Cell::YearRange: return FormatRangeText(ValueText(value("MIN_YEAR")), ValueText(value("MAX_YEAR")));
    // MODEL "X" with SUBMODEL "Y" gives "X Y". With only one of them present, that one is shown
    // alone.
    case Cell::ModelSub: {
        const QString model = ValueText(value("MODEL")), sub = ValueText(value("SUBMODEL"));
        if (!model.isEmpty() && !sub.isEmpty())
            return model + u' ' + sub;
        return model.isEmpty() ? sub : model;
    }
    case Cell::PriceRange:
        return XQueryCarsSet::PriceRangeText(ValueText(value("MIN_PRICE")), ValueText(value("MAX_PRICE")));
    case Cell::MileageRange:
        return XQueryCarsSet::MileageRangeText(ValueText(value("MIN_MILEAGE")), ValueText(value("MAX_MILEAGE")));
    case Cell::Colour: return XQueryCarsSet::ColorText(ValueText(value("EXT_COLOR")));
    }
    // Reached only by a `kind` outside the listed values, which then gives an empty cell.
    return {};
}

// The columns a table has of the names wanted, each once.
QStringList ColumnsOf(const char *table, const QStringList &wanted)
{
    // Empty names, names the table lacks and case-insensitive repeats are dropped. The schema's
    // own spelling of each kept name is what is returned.
    const TableDef &t = Schema::Require(QLatin1String(table));
    QStringList out;
    for (const QString &name : wanted)
        if (!name.isEmpty() && t.Column(name) && !out.contains(name, Qt::CaseInsensitive))
            out << QLatin1String(t.Column(name)->name);
    return out;
}

QStringList QueryColumnsOf(const QueryListRules &r)
{
    // These fixed fields are requested for every rule set. The ones a table lacks, such as year
    // fields on a table without them, are silently dropped by `ColumnsOf`.
    QStringList wanted = {"ID", "STATUS_CODE", "IS_INCOMING", "C_ID", "C_NAME", "MARKET_ID", "MARKET_NAME",
                          "MESS_TOTAL_COUNT", "COMMENTS", "QFY_LEVEL", "MIN_YEAR", "MAX_YEAR", "SUBMODEL",
                          "MAX_PRICE", "MAX_MILEAGE", "REFERER_ID"};
    for (const auto &c : r.columns)
        wanted << QLatin1String(c.queryField);
    for (const auto &n : r.contextNames)
        wanted << QLatin1String(n.queryField);
    for (const char *f : r.captionFields)
        wanted << QLatin1String(f);
    return ColumnsOf(r.queryTable, wanted);
}

QStringList QuoteColumnsOf(const QueryListRules &r)
{
    // The quote side's fixed fields plus each rule column's and context name's quote field,
    // filtered the same way.
    QStringList wanted = {"ID", "QUERY_ID", "STATUS_CODE", "IS_INCOMING", "C_ID", "C_NAME", "MARKET_ID",
                          "MESS_TOTAL_COUNT", "COMMENTS", "SUBMODEL"};
    for (const auto &c : r.columns)
        wanted << QLatin1String(c.quoteField);
    for (const auto &n : r.contextNames)
        wanted << QLatin1String(n.quoteField);
    return ColumnsOf(r.quoteTable, wanted);
}

// The detail XML of one record of a table set, or empty when it is gone.
template<class Set>
QByteArray DetailXml(const QString &id, const QString &root, bool search)
{
    // A fresh set is used on each call, so the list's own record set is never repositioned.
    Set set;
    set.Select(SqlExpr(QStringLiteral("ID = ?"), {id}));
    if (set.IsEOF())
        return {};
    XmlDoc doc = XmlDoc::Create(root);
    set.BuildDetailXml(doc.Root(), search);
    return doc.ToXml();
}

// Stores the buyer's contact of a "getQuery"/"getCarQuery" answer.
template<class Set>
bool StoreContact(const QString &id, const XmlNode &answer)
{
    // Returns false when the query row no longer exists or the update is not taken.
    Set set;
    set.Select(SqlExpr(QStringLiteral("ID = ?"), {id}));
    if (set.IsEOF())
        return false;
    set.Edit();
    set.ReadContactInfoXml(answer);
    return set.Update();
}

// Each statement's `Changes()` count is added to the running total, and the callers use that total
// to decide whether to refill.
void Exec(SqlConnection &c, const QString &sql, const QVariantList &args, int *changed)
{
    c.Exec(sql, args);
    *changed += c.Changes();
}

} // namespace

// The base receives both tables with their derived column lists. `m_rules` is copied and used for
// the control's lifetime.
XQueryListCtrl::XQueryListCtrl(const QueryListRules &rules, IListHost *host, QWidget *parent)
    : XTreeListCtrl(rules.queryTable, QueryColumnsOf(rules), rules.quoteTable, QuoteColumnsOf(rules), host, parent),
      m_rules(rules)
{
    // Market mode 1 means the cars sets. Any other value uses the parts sets.
    if (rules.marketMode == 1)
        m_querySet = std::make_unique<XQueryCarsSet>();
    else
        m_querySet = std::make_unique<XQuerySet>();
    // The base gets a raw pointer. The `unique_ptr` member keeps the set alive as long as the
    // control.
    SetRecordSet(m_querySet.get());
    QList<ColumnDef> columns;
    // Display columns follow the order of `rules.columns`, so a column index here is the same
    // index `QueryCellText` and `QuoteTexts` use.
    for (const auto &c : rules.columns)
        columns.append({QLatin1String(c.header), c.width, Qt::AlignLeft, QLatin1String(c.sortField)});
    SetColumns(columns, QLatin1String(rules.layoutName));
    // One rules column serves as the date column, the secondary sort column and the initial sort
    // column.
    SetDateColumn(rules.dateColumn);
    SetSecondarySortColumn(rules.dateColumn);
    SetSort(rules.dateColumn, false);
}

XQueryListCtrl::~XQueryListCtrl() = default;

// --- cells --------------------------------------------------------------------------------------

QVariant XQueryListCtrl::QueryValue(int queryRow, const char *column) const
{
    // Resolves the column by name on every call.
    return Cursor().Value(queryRow, Cursor().Column(column));
}

QString XQueryListCtrl::QueryText(int queryRow, const char *column) const
{
    return ValueText(QueryValue(queryRow, column));
}

QString XQueryListCtrl::QueryCellText(int queryRow, int column) const
{
    // A column beyond the rules gives an empty cell, and so does a deleted record.
    if (column < 0 || column >= int(m_rules.columns.size()))
        return {};
    const auto &c = m_rules.columns[size_t(column)];
    if (Cursor().Read(queryRow).deleted)
        return {};
    return MakeCell(c.queryCell, c.queryField, [&](const char *f) { return QueryValue(queryRow, f); });
}

// One text per rules column. When a message column exists, one more entry follows at index
// `columns.size()`: "1" if COMMENTS is set, otherwise empty. With five columns, the comment flag
// sits at index 5, which `CellImage` reads back.
QStringList XQueryListCtrl::QuoteTexts(const ItemInfo &quote) const
{
    QStringList texts;
    for (const auto &c : m_rules.columns)
        texts << MakeCell(c.quoteCell, c.quoteField, [&](const char *f) { return QuoteValue(quote, f); });
    if (m_rules.messageColumn >= 0)
        texts << (ValueText(QuoteValue(quote, "COMMENTS")).isEmpty() ? QString() : QStringLiteral("1"));
    return texts;
}

bool XQueryListCtrl::IsQueryBold(int flags, int childCount, bool anyNewQuote) const
{
    // Never-bold folders override everything else. An incoming query is bold only at status 0. An
    // outgoing one is bold when it has quotes and one of them is new.
    if (QueryListRules::In(m_rules.neverBoldFolders, GetFolder()))
        return false;
    if (flags & FlagIncoming)
        return (flags & StatusMask) == 0;
    return childCount > 0 && anyNewQuote;
}

QIcon XQueryListCtrl::QuoteImage() const
{
    // Quote rows in the replied folder get image 2. Everywhere else they get image 1.
    return ListImages::Row(GetFolder() == m_rules.repliedFolder ? 2 : 1);
}

QIcon XQueryListCtrl::CellImage(int row, int column) const
{
    const ItemInfo &item = Item(row);
    const int queryRow = QueryRowOf(row);
    // A query reads its QFY_LEVEL. A quote reads the text already built for the rating column.
    if (column == m_rules.ratingColumn) {
        const QString rating =
            item.topLevel ? QueryText(queryRow, "QFY_LEVEL") : QuoteRowTexts(row).value(m_rules.ratingColumn);
        return ListImages::Rating(Utils::StrToRating(rating));
    }
    if (column == m_rules.marketColumn) {
        if (!item.topLevel)
            return {};
        const QString market = QueryText(queryRow, "MARKET_ID");
        // "PERSONAL" is matched ignoring case and gets the personal mark. Quote rows never show a
        // market icon.
        if (market.compare(QLatin1String("PERSONAL"), Qt::CaseInsensitive) == 0)
            return ListImages::PersonalMark(0);
        return market.isEmpty() ? QIcon() : ListImages::MarketIcon(market, m_rules.marketMode);
    }
    if (column == m_rules.messageColumn) {
        // A quote's message flag is its message-column text, and its comment flag is the extra
        // entry after the rules columns. Both give mark 2, comments alone 1, messages alone 0, and
        // neither gives no icon.
        bool messages = false, comments = false;
        if (item.topLevel) {
            messages = QueryText(queryRow, "MESS_TOTAL_COUNT").toLongLong() > 0;
            comments = !QueryText(queryRow, "COMMENTS").isEmpty();
        } else {
            messages = !QuoteRowTexts(row).value(m_rules.messageColumn).isEmpty();
            comments = !QuoteRowTexts(row).value(int(m_rules.columns.size())).isEmpty();
        }
        if (!messages && !comments)
            return {};
        return ListImages::MessageMark(messages && comments ? 2 : comments ? 1 : 0);
    }
    return {};
}

QString XQueryListCtrl::ToolTipAt(int row, int column) const
{
    const ItemInfo &item = Item(row);
    const int queryRow = QueryRowOf(row);
    if (column == m_rules.marketColumn) {
        const QString market = QueryText(queryRow, "MARKET_ID");
        const QString name = QueryText(queryRow, "MARKET_NAME");
        // A personal market with name "Shop" gives "Personal to Shop". Without a name, the tip is
        // just "Personal".
        if (market.compare(QLatin1String("PERSONAL"), Qt::CaseInsensitive) == 0)
            return name.isEmpty() ? QStringLiteral("Personal") : QStringLiteral("Personal to %1").arg(name);
        return name;
    }
    if (column == m_rules.messageColumn) {
        const bool messages = item.topLevel ? QueryText(queryRow, "MESS_TOTAL_COUNT").toLongLong() > 0
                                            : !QuoteRowTexts(row).value(m_rules.messageColumn).isEmpty();
        return messages ? QStringLiteral("External Message") : QString();
    }
    return {};
}

bool XQueryListCtrl::viewportEvent(QEvent *event)
{
    // Tooltip events are fully handled here and return true, so the base never shows its own. An
    // exception while reading the tip hides the tip.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        QString text;
        if (index.isValid()) {
            try {
                text = ToolTipAt(index.row(), index.column());
            } catch (const std::exception &) {
                text.clear();
            }
        }
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport(), visualRect(index));
        return true;
    }
    return XTreeListCtrl::viewportEvent(event);
}

// --- what the commands may do ---------------------------------------------------------------------

int XQueryListCtrl::ShownNode() const
{
    // With a host, its current node is used. Without one, the list's folder is used.
    return Host() ? Host()->CurrentNode() : GetFolder();
}

bool XQueryListCtrl::RowCounts(int row) const
{
    const ItemInfo &item = Item(row);
    if (item.topLevel)
        return true;
    // Query rows always count. A quote row counts only if it is incoming and the rules count quote
    // rows on the shown node.
    return (item.flags & FlagIncoming) && m_rules.CountsQuoteRows(ShownNode());
}

bool XQueryListCtrl::CanDo(int operation) const
{
    const int row = CurrentRow();
    if (row < 0 || row >= RowCount())
        return false;
    const ItemInfo &item = Item(row);
    const bool archive = m_rules.IsArchive(GetFolder());
    // The low bits of the row's flags under `StatusMask` hold the status code compared below.
    const int status = item.flags & StatusMask;
    const bool query = item.topLevel;
    switch (operation) {
    case OpDelete:
    case OpComment:
    case OpPrint: return true;
    case OpArchive: return !archive && query;
    case OpRestore: return archive && query;
    // Operation 6 depends only on whether the row's parent item is incoming.
    case 6: return (Item(GetParentItem(row)).flags & FlagIncoming) != 0;
    case OpMarkNew:
    case OpMarkRead:
        // Needs a non-archive folder and a counted row, and the row must be a quote or a query
        // without quotes. Mark New is refused at status 0 and Mark Read at 1. A query with two
        // quotes, for example, allows neither.
        return !archive && RowCounts(row) && (!query || item.childCount <= 0) &&
               status != (operation == OpMarkNew ? 0 : 1);
    // Operations 9 to Cancelled apply only to query rows outside the archive. Each is refused when
    // the query already has the matching status (2, 4, 5, 6). Operation 9 also requires an
    // incoming query.
    case 9: return !archive && query && (item.flags & FlagIncoming) && status != 2;
    case 10: return !archive && query && status != 4;
    case OpCompleted: return !archive && query && status != 5;
    case OpCancelled: return !archive && query && status != 6;
    case OpContact: {
        // Contact needs an incoming row whose C_NAME is not blank. The name comes from the cursor
        // for a query and from the item for a quote.
        if (!(item.flags & FlagIncoming))
            return false;
        const QString contact =
            query ? QueryText(QueryRowOf(row), "C_NAME") : ValueText(QuoteValue(item, "C_NAME"));
        return !contact.trimmed().isEmpty();
    }
    default: return false;
    }
}

// --- status, archive, delete -------------------------------------------------------------------------

int XQueryListCtrl::SetStatus(int code, const QString &text)
{
    // In the replied folder, setting code 1 is refused outright and reports 0 changes.
    if (GetFolder() == m_rules.repliedFolder && code == 1)
        return 0;
    const QStringList keys = SelectedRowKeys();
    if (keys.isEmpty())
        return 0;
    const QString queries = QueryTable(), quotes = QuoteTable();
    SqlConnection &c = theDatabase().Connection();
    // Every key is written inside one transaction. `Commit` runs only after the loop, so an
    // exception on any key leaves it uncommitted.
    SqlTransaction tr(c);
    int changed = 0;
    for (const QString &key : keys) {
        bool top = true;
        QString id;
        // Keys that `SplitKey` cannot split are skipped.
        if (!SplitKey(key, &top, &id))
            continue;
        // A quote key changes only that quote.
        if (!top) {
            Exec(c, QStringLiteral("UPDATE [%1] SET STATUS_CODE = ?, STATUS = ? WHERE ID = ?").arg(quotes),
                 {code, text, id}, &changed);
            continue;
        }
        // In the pending folder, queries do not take New or Read. Quotes in the same selection
        // still change.
        if (GetFolder() == m_rules.pendingFolder && (code == 0 || code == 1))
            continue;
        // The query is changed first. Then, unless the code is 2, its quotes take the same code
        // and text.
        Exec(c, QStringLiteral("UPDATE [%1] SET STATUS_CODE = ?, STATUS = ? WHERE ID = ?").arg(queries),
             {code, text, id}, &changed);
        // A query marked Replied keeps its quotes as they are.
        if (code != 2)
            Exec(c, QStringLiteral("UPDATE [%1] SET STATUS_CODE = ?, STATUS = ? WHERE QUERY_ID = ?").arg(quotes),
                 {code, text, id}, &changed);
    }
    tr.Commit();
    // The sum of rows touched in both tables. 0 tells `RunStatus` not to refill.
    return changed;
}

// Only query keys are acted on, and each query's quotes follow it. Quote keys in the selection are
// skipped.
int XQueryListCtrl::SetArchived(const QStringList &keys, bool archived)
{
    SqlConnection &c = theDatabase().Connection();
    SqlTransaction tr(c);
    int changed = 0;
    // Code and text change together: both read the row as it was.
    const QString set = QStringLiteral("SET IS_ARCHIVE = ?, STATUS_CODE = CASE WHEN STATUS_CODE = 0 THEN 1 ELSE "
                                       "STATUS_CODE END, STATUS = CASE WHEN STATUS_CODE = 0 THEN 'Read' ELSE STATUS END");
    for (const QString &key : keys) {
        bool top = true;
        QString id;
        if (!SplitKey(key, &top, &id) || !top)
            continue;
        // The same SET serves archive (1) and restore (0). A row at code 0 "New" becomes 1 "Read",
        // and a row at code 5 keeps its code and text.
        Exec(c, QStringLiteral("UPDATE [%1] %2 WHERE ID = ?").arg(QueryTable(), set), {archived ? 1 : 0, id}, &changed);
        Exec(c, QStringLiteral("UPDATE [%1] %2 WHERE QUERY_ID = ?").arg(QuoteTable(), set), {archived ? 1 : 0, id},
             &changed);
    }
    tr.Commit();
    return changed;
}

// A query key removes the query and all its quotes. A quote key removes that quote and may reset
// its query.
int XQueryListCtrl::DeleteRows(const QStringList &keys)
{
    SqlConnection &c = theDatabase().Connection();
    SqlTransaction tr(c);
    int changed = 0;
    for (const QString &key : keys) {
        bool top = true;
        QString id;
        if (!SplitKey(key, &top, &id))
            continue;
        if (top) {
            Exec(c, QStringLiteral("DELETE FROM [%1] WHERE ID = ?").arg(QueryTable()), {id}, &changed);
            Exec(c, QStringLiteral("DELETE FROM [%1] WHERE QUERY_ID = ?").arg(QuoteTable()), {id}, &changed);
            continue;
        }
        // The parent's id is read before the delete, because afterwards the quote row is gone. A
        // null result means the quote no longer exists and the key is skipped.
        const QVariant queryId = c.Scalar(QStringLiteral("SELECT QUERY_ID FROM [%1] WHERE ID = ?").arg(QuoteTable()), {id});
        if (queryId.isNull())
            continue;
        Exec(c, QStringLiteral("DELETE FROM [%1] WHERE ID = ?").arg(QuoteTable()), {id}, &changed);
        // A replied or auto-replied query without quotes is Read again.
        Exec(c,
             QStringLiteral("UPDATE [%1] SET STATUS_CODE = CASE WHEN STATUS_CODE IN (2, 3) THEN 1 ELSE STATUS_CODE END, "
                            "STATUS = CASE WHEN STATUS_CODE IN (2, 3) THEN 'Read' ELSE STATUS END "
                            "WHERE ID = ? AND NOT EXISTS (SELECT 1 FROM [%2] WHERE QUERY_ID = ?)")
                 .arg(QueryTable(), QuoteTable()),
             {queryId, queryId}, &changed);
    }
    tr.Commit();
    return changed;
}

// Refills only when at least one row changed. Database errors are reported instead of thrown.
void XQueryListCtrl::RunStatus(int code, const QString &text)
{
    try {
        if (SetStatus(code, text) > 0)
            AfterRecordsChanged();
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not change the status"), e);
    }
}

void XQueryListCtrl::RunArchived(const QStringList &keys, bool archived)
{
    try {
        if (SetArchived(keys, archived) > 0)
            AfterRecordsChanged();
    } catch (const std::exception &e) {
        ReportDbError(archived ? QStringLiteral("Can not archive the records")
                               : QStringLiteral("Can not restore the records"),
                      e);
    }
}

bool XQueryListCtrl::DeleteRecords(const QStringList &keys)
{
    // An empty selection changes nothing and returns false.
    if (keys.isEmpty())
        return false;
    try {
        DeleteRows(keys);
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not delete the records"), e);
        return false;
    }
    // Refills after any delete that did not throw, even one that touched no rows.
    AfterRecordsChanged();
    return true;
}

bool XQueryListCtrl::ToggleMark()
{
    // Dialog mode never toggles. Outside it, the whole selection takes the new status through
    // `SetStatus`.
    if (IsDialogMode())
        return false;
    const int row = CurrentRow();
    if (row < 0)
        return false;
    const int status = Item(row).flags & StatusMask;
    if (status == 1 && CanDo(OpMarkNew))
        return SetStatus(0, QStringLiteral("New")) > 0;
    if (status == 0 && CanDo(OpMarkRead))
        return SetStatus(1, QStringLiteral("Read")) > 0;
    return false;
}

// --- details and the record's neighbours ------------------------------------------------------------------

QByteArray XQueryListCtrl::GetDetailsXml(int row, bool print, bool further) const
{
    // An out-of-range row gives empty XML. `further` changes the root only in car mode, and dialog
    // mode is passed to the set as the search flag.
    if (row < 0 || row >= RowCount())
        return {};
    const bool query = Item(row).topLevel;
    const QString id = RowId(row);
    if (m_rules.marketMode == 1) {
        const QString root = print ? QStringLiteral("details-print-car")
                             : further ? QStringLiteral("details-car-det")
                                       : QStringLiteral("details-car");
        return query ? DetailXml<XQueryCarsSet>(id, root, IsDialogMode())
                     : DetailXml<XQuoteCarsSet>(id, root, IsDialogMode());
    }
    const QString root = print ? QStringLiteral("details-print") : QStringLiteral("details");
    return query ? DetailXml<XQuerySet>(id, root, IsDialogMode()) : DetailXml<XQuoteSet>(id, root, IsDialogMode());
}

QString XQueryListCtrl::GetDetailsHtml(bool print, bool further) const
{
    const int row = CurrentRow();
    const QByteArray xml = GetDetailsXml(row, print, further);
    if (xml.isEmpty())
        return {};
    // The sheet follows the row kind: query detail for top-level rows, quote detail for quotes.
    const int kind = Item(row).topLevel ? XSLTransformer::QueryDetail : XSLTransformer::QuoteDetail;
    return DetailsView::Render(xml, XSLTransformer::SheetFile(kind));
}

void XQueryListCtrl::ShowDetails(int row)
{
    if (!DetailsBrowser())
        return;
    const int kind = Item(row).topLevel ? XSLTransformer::QueryDetail : XSLTransformer::QuoteDetail;
    // Empty XML, for example for a deleted record, still goes to the view.
    DetailsView::Show(DetailsBrowser(), GetDetailsXml(row, false), XSLTransformer::SheetFile(kind));
}

QString XQueryListCtrl::GetContextData(int row, const QString &name) const
{
    if (row < 0 || row >= RowCount())
        return {};
    const ItemInfo &item = Item(row);
    // The first entry with a matching name decides. An unknown name gives empty text.
    for (const auto &n : m_rules.contextNames) {
        if (name != QLatin1String(n.name))
            continue;
        const char *field = item.topLevel ? n.queryField : n.quoteField;
        // An empty field means this row kind has no such value.
        if (!*field)
            return {};
        if (item.topLevel)
            return QueryText(QueryRowOf(row), field);
        // A quote field starting with '^' reads the rest of the name from the parent query row:
        // "^X" reads the query's X.
        if (*field == '^')
            return QueryText(QueryRowOf(row), field + 1);
        return ValueText(QuoteValue(item, field));
    }
    return {};
}

void XQueryListCtrl::OpenSelected()
{
    // Nothing opens in dialog mode or without a host.
    if (IsDialogMode() || !Host())
        return;
    const int row = CurrentRow();
    if (row < 0)
        return;
    const ItemInfo &item = Item(row);
    const bool incoming = item.flags & FlagIncoming;
    if (item.topLevel) {
        // For a query: an outgoing one gets a comment, an answered one shows the member's own
        // quote, and an unanswered one starts a car quote or a new parts quote depending on the
        // mode.
        if (!incoming) {
            Host()->WriteComment();
        } else if (IsAnswered(row)) {
            // As on the lead's page: no second quote. The member's own shows instead.
            ShowOwnQuote(row);
        } else if (m_rules.marketMode == 1) {
            Host()->SendCarQuote();
        } else {
            // Log entry written before the host opens the parts quote form.
            theApp().WriteLog(QStringLiteral("NewQuoteDlg dlg(this)"), QStringLiteral("XQueryList"), 5);
            Host()->NewQuoteForSelection();
        }
        return;
    }
    // An opened quote has been seen: marked before the order form opens, so the
    // order's own status for the quote is the one that stays.
    const bool unseen = (item.flags & StatusMask) == 0 && incoming;
    const QString quoteId = item.id;
    // For a quote: car mode shows its detail and then marks it read below. An incoming parts quote
    // shows its order or starts a new one. An outgoing quote gets a comment.
    if (m_rules.marketMode == 1) {
        Host()->ShowCarQuoteDetail(QStringLiteral("Quote Detail"), quoteId);
    } else if (incoming) {
        if (IsOrdered(row)) {
            // As on the quote's page: no second order. The order shows instead.
            ShowOrder();
            return;
        }
        const QString queryId = QueryIdOf(row);
        if (unseen)
            RunStatus(1, QStringLiteral("Read"));
        Host()->NewOrderForQuote(queryId, quoteId);
        return;
    } else {
        Host()->WriteComment();
        return;
    }
    // Reached only from the car-mode branch, after the detail has been shown.
    if (unseen)
        RunStatus(1, QStringLiteral("Read"));
}

// Read from the database, not the row: a send may have answered it since the list was filled.
bool XQueryListCtrl::IsAnswered(int row) const
{
    try {
        const QVariant status = theDatabase().Connection().Scalar(
            QStringLiteral("SELECT STATUS_CODE FROM [%1] WHERE ID = ?").arg(QueryTable()), {RowId(row)});
        // Status 2 or higher counts as answered. A missing row gives an invalid value and reads as
        // not answered.
        return status.isValid() && status.toInt() >= 2;
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not read the queries"), e);
        return true;  // nothing opens on a record that cannot be read
    }
}

bool XQueryListCtrl::IsOrdered(int row) const
{
    const QString quoteId = RowId(row);
    try {
        const QVariant status = theDatabase().Connection().Scalar(
            QStringLiteral("SELECT STATUS_CODE FROM [%1] WHERE ID = ?").arg(QuoteTable()), {quoteId});
        // Ordered when the quote's status is 4 or when any stored order has this quote as its
        // context.
        return (status.isValid() && status.toInt() == 4) ||
               XOrderSet::CountByContext(quoteId, QLatin1String(m_rules.quoteContextType)) > 0;
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not read the quotes"), e);
        return true;
    }
}

void XQueryListCtrl::ShowOwnQuote(int row)
{
    // Works only in tree mode. A collapsed query is expanded first, and if expanding fails nothing
    // is shown.
    if (!IsTreeMode() || (Item(row).collapsed && !Expand(row)))
        return;
    // Quotes come newest first under their query.
    if (row + 1 < RowCount() && !Item(row + 1).topLevel)
        LocateQuote(Item(row + 1).id, true, false);
}

bool XQueryListCtrl::RequestContactInfo(bool show)
{
    const int row = CurrentRow();
    if (row < 0)
        return false;
    // Resolves the current row, whether query or quote, to its query id.
    return RequestContactInfo(QueryIdOf(row), show);
}

bool XQueryListCtrl::RequestContactInfo(const QString &queryId, bool show)
{
    // The market id and name are read first, because the subscription notice below needs them
    // after the request.
    if (queryId.isEmpty())
        return false;
    // The rows may be refilled while the server answers: what the command
    // acts on is held by the query's id, its row found again afterwards.
    QString marketId;
    QString marketName;
    try {
        const StatementRun st(theDatabase().Connection().Prepare(
            QStringLiteral("SELECT MARKET_ID, MARKET_NAME FROM [%1] WHERE ID = ?").arg(QueryTable())));
        st->Bind(1, queryId);
        if (st->Step()) {
            marketId = st->Text(0);
            marketName = st->Text(1);
        }
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not read the queries"), e);
        return false;
    }
    // If the foreground run cannot start, nothing is sent and false is returned without a message.
    const ForegroundRun run(QLatin1String(m_rules.contactOperation));
    if (!run)
        return false;
    XRequest request(QLatin1String(m_rules.contactOperation));
    request.AddParam(QLatin1String(m_rules.contactParam), queryId);
    const bool sent = request.SendWithRelogin();
    if (sent && request.IsSuccess()) {
        // The reminder only informs. Storing the contact continues after it.
        if (m_rules.spendingReminder && request.GetWarningCode() == 600)
            theApp().ShowMessageBox(
                QStringLiteral("Great news! You have processed a large amount of transactions!\n\nThis is a friendly "
                               "reminder that you have reached your estimated spending. In the future we recommend "
                               "you select the most suitable subscription plan for future billing cycles."),
                QStringLiteral("Subscription Plan Reminder"), MsgBox::IconInformation);
        try {
            const XmlNode answer = request.GetResponseNode(QLatin1String(m_rules.contactAnswer));
            // The answer's id must match the query asked for. Any fault is shown and nothing is
            // stored.
            const AnswerFault fault =
                CheckAnswerFor(answer, QLatin1String(m_rules.contactParam), queryId, request.GetOperation());
            if (fault != AnswerFault::None) {
                theApp().ShowMessageBox(AnswerFaultText(fault, QStringLiteral("query")),
                                        QStringLiteral("Cannot get the contact information"), MsgBox::IconError);
                return false;
            }
            if (m_rules.marketMode == 1)
                StoreContact<XQueryCarsSet>(queryId, answer);
            else
                StoreContact<XQuerySet>(queryId, answer);
        } catch (const std::exception &e) {
            ReportDbError(QStringLiteral("Can not store the contact information"), e);
            return false;
        }
        // The Details bar shows the query only while it is still the one the
        // list points at; otherwise the list's own record stays shown.
        const int now = CurrentRow();
        // The details are redrawn only if asked and the current row still belongs to the same
        // query.
        if (show && DetailsBrowser() && now >= 0 && QueryIdOf(now) == queryId)
            ShowDetails(now);
        return true;
    }
    // A cancelled request with cancelled foreground waits ends silently.
    if (request.IsCancelled() && ForegroundWaitsCancelled())
        return false;
    const int code = request.GetResultCode();
    // Codes 110 and 112 show the subscription dialog, with 112 passed as its flag. Choice 0 opens
    // the market's subscription page with 1, choice 1 with 2, and any other choice does nothing.
    if (code == 110 || code == 112) {
        const QString notice =
            QStringLiteral("Your current subscription with the \"%1\" does not permit you to view complete contact "
                           "information. To continue the transaction, you must first subscribe as a \"Seller\" to "
                           "this marketplace. You also have the option to purchase Tradewick Passes to access the "
                           "buyers' leads as needed.")
                .arg(marketName);
        const int choice = theApp().ShowSubscribeMsgDlg(notice, code == 112);
        if ((choice == 0 || choice == 1) && Host())
            Host()->ShowMarketSubscription(marketId, choice == 0 ? 1 : 2);
        return false;
    }
    // Any other failure shows the server's message, or the status text when the message is empty.
    const QString why = request.GetErrorMessage().isEmpty() ? request.GetStatusText() : request.GetErrorMessage();
    theApp().ShowMessageBox(why, QStringLiteral("Cannot get the contact information"), MsgBox::IconError);
    return false;
}

// "%1".."%9" in one pass: a text holding "%2" stays as it is.
static QString FillPattern(const QString &pattern, const QStringList &texts)
{
    QString out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1].isDigit()) {
            // Only one digit is read: "%1 for %2" with texts ["Query #7 ", "Pump"] gives "Query #7
            // for Pump". "%10" gives the first text followed by "0", and "%0" or a missing index
            // gives empty text.
            out += texts.value(pattern[i + 1].digitValue() - 1);
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

void XQueryListCtrl::ShowMessages()
{
    const int row = CurrentRow();
    if (row < 0 || !Host())
        return;
    const QString id = RowId(row);
    // Query rows look for threads under the query context type, and quote rows under the quote
    // context type.
    const QString type = QLatin1String(Item(row).topLevel ? m_rules.queryContextType : m_rules.quoteContextType);
    QStringList threads;
    try {
        threads = XMessageListCtrl::ThreadsOf(id, type);
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not read the messages"), e);
        return;
    }
    if (threads.isEmpty())
        return;
    QString thread = threads.first();
    // A single thread opens directly. With several, the member picks one.
    if (threads.size() > 1) {
        const int queryRow = QueryRowOf(row);
        // The first text is "Query #id " or "Quote #id ". The rules' caption fields of the row's
        // query follow it, filling %2 onward.
        QStringList texts{(Item(row).topLevel ? QStringLiteral("Query #%1 ") : QStringLiteral("Quote #%1 ")).arg(id)};
        for (const char *field : m_rules.captionFields)
            texts << QueryText(queryRow, field);
        MessSelDlg pick(id, type, Host(), this);
        pick.SetTitle(FillPattern(QLatin1String(m_rules.messagesCaption), texts));
        // A cancelled pick or an empty selection opens nothing.
        if (pick.DoModal() != MsgBox::IdOk || pick.GetSelectedId().isEmpty())
            return;
        thread = pick.GetSelectedId();
    }
    XMessageListCtrl::ShowThread(Host(), thread);
}

void XQueryListCtrl::ShowOrder()
{
    const int row = CurrentRow();
    // Only quote rows have orders.
    if (row < 0 || Item(row).topLevel || !Host())
        return;
    const QString quoteId = Item(row).id;
    const QString type = QLatin1String(m_rules.quoteContextType);
    QString orderId;
    int status = -1;
    try {
        if (XOrderSet::CountByContext(quoteId, type) <= 0)
            return;
        SqlStatement &st = theDatabase().Connection().Prepare(
            QStringLiteral("SELECT ID, STATUS_CODE FROM Orders WHERE CONTEXT_ID = ? AND CONTEXT_TYPE = ?"));
        st.Bind(1, quoteId).Bind(2, type);
        // Only the first matching order is used.
        if (st.Step()) {
            orderId = st.Text(0);
            status = st.Int(1);
        }
        st.Reset();
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not read the orders"), e);
        return;
    }
    if (orderId.isEmpty())
        return;
    const IMainFrame *frame = theAppIfAny() ? theApp().Frame() : nullptr;
    // With no application or frame, the sell-side nodes are chosen.
    const bool buySide = frame && frame->GetPageSection() == 1;
    // Status 5 selects 199 on the buy side or 198 on the sell side. Any other status selects 196
    // or 195.
    Host()->SelectNode(buySide ? (status == 5 ? 199 : 196) : (status == 5 ? 198 : 195));
    // The order is then located in whichever Orders list the registry reports as shown. If none is
    // shown, only the node changes.
    if (XBaseListCtrl *orders = ListRegistry::Instance().Shown(IRecordViews::ListKind::Orders))
        orders->LocateByKey(orderId, true, true);
}

bool XQueryListCtrl::ShowQuote(IListHost *host, const QString &quoteId, bool cars)
{
    // The rules find the folder holding the quote. A negative folder or no host gives false before
    // any node changes.
    const int folder = (cars ? QueryListRules::Cars() : QueryListRules::Parts()).QuoteFolder(quoteId);
    if (folder < 0 || !host)
        return false;
    host->SelectNode(folder);
    auto *list = qobject_cast<XTreeListCtrl *>(
        ListRegistry::Instance().Shown(cars ? IRecordViews::ListKind::CarQueries : IRecordViews::ListKind::Queries));
    // False when no matching list is shown or the quote is not located in it.
    return list && list->LocateQuote(quoteId, true, true);
}

void XQueryListCtrl::ShowOwnerProfile()
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    // Empty owner data is passed on as is.
    BrowserDlg::ShowExtendedProfile(this, GetContextData(row, QStringLiteral("owner_id")),
                                    GetContextData(row, QStringLiteral("owner_name")));
}

bool XQueryListCtrl::GetMessageAddress(int kind, MessageAddress *address) const
{
    int row = CurrentRow();
    // A row without an id gives no address.
    if (row < 0 || RowId(row).isEmpty())
        return false;
    // A quote row's query is the nearest query row above it.
    if (kind == 1)
        while (row > 0 && !Item(row).topLevel)
            --row;
    const bool query = Item(row).topLevel;
    const auto data = [&](const char *name) { return GetContextData(row, QLatin1String(name)); };
    const QString id = data(query ? "query_id" : "quote_id");
    const QString reference = (query ? QStringLiteral("Query #%1") : QStringLiteral("Quote #%1")).arg(id);
    address->contextId = id;
    address->contextType = QLatin1String(query ? m_rules.queryContextType : m_rules.quoteContextType);
    address->recipientId = data("owner_id");
    address->recipientName = data("owner_name");
    // In car mode the subject reads "category year make model - Message (Query #id)". In parts
    // mode it reads "Query #id, year make model part_name".
    if (m_rules.marketMode == 1)
        address->subject = QStringLiteral("%1 %2 %3 %4 - Message (%5)")
                               .arg(data("category"), data("year"), data("make"), data("model"), reference);
    else
        address->subject = QStringLiteral("%1, %2 %3 %4 %5")
                               .arg(reference, data("year"), data("make"), data("model"), data("part_name"));
    return true;
}

bool XQueryListCtrl::NewOrderForSelection()
{
    const int row = CurrentRow();
    // Parts mode only, and only incoming quote rows: query rows and outgoing quotes give false.
    if (row < 0 || m_rules.marketMode == 1 || !Host())
        return false;
    const ItemInfo &item = Item(row);
    if (item.topLevel || !(item.flags & FlagIncoming))
        return false;
    Host()->NewOrderForQuote(QueryIdOf(row), item.id);
    return true;
}

QString XQueryListCtrl::SelectedQuoteId() const
{
    const int row = CurrentRow();
    // Empty text for no selection or a query row.
    return row < 0 || Item(row).topLevel ? QString() : Item(row).id;
}
