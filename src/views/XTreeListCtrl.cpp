/*
 * Shows queries as top-level rows read through the list's RecordCursor, with the quotes of each
 * opened query as child rows read from a second table. Rows are numbered as one flat sequence:
 * m_open, kept sorted by query index and by row, records each opened query's row, quote count and
 * quotes, and m_quoteRows totals those child rows, so PlaceOf and RowOfQuery convert between row
 * numbers and query indexes by binary search. Query rows are built a page at a time into a small
 * least-recently-used cache, each with its quote count and bold flag, while quotes of opened
 * queries are loaded per page on first use. ReadRows picks a synchronous refill, a fill on a
 * reader, or (when every query is opened) one layout statement giving row ids and quote counts
 * together; EnsureRows forces any read still pending. Expand and Collapse insert or remove one
 * m_open entry and shift the rows of later entries, and keys take the form "1|id" for a query and
 * "0|id" for a quote.
 */
#include "XTreeListCtrl.h"

#include "IListHost.h"

#include "app/AppCore.h"
#include "browser/CWebBrowser2.h"
#include "db/KVDatabase.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// The ids compare as their columns do (NOCASE folds ASCII only).
QString FoldId(const QString &id)
{
    // Only code units below 128 are lowered, so "AB12" and "ab12" fold alike while a non-ASCII
    // letter keeps its case; cursor keys and QUERY_ID values are always compared in this folded
    // form.
    QString folded = id;
    for (QChar &c : folded)
        if (c.unicode() < 128)
            c = c.toLower();
    return folded;
}

// Refill, SetFolder and ReloadAside test this and, on another thread, post themselves queued to
// the widget's own thread instead of running.
bool OnOwnThread(const QObject *object)
{
    return QThread::currentThread() == object->thread();
}

} // namespace

// The base list gets the query columns plus STATUS_CODE and IS_INCOMING, which HeadPage reads by
// name to build each query's flags; both table names are taken in the schema's own spelling.
XTreeListCtrl::XTreeListCtrl(const char *queryTable, const QStringList &queryColumns, const char *quoteTable,
                             const QStringList &quoteColumns, IListHost *host, QWidget *parent)
    : XBaseListCtrl(queryTable, QStringList(queryColumns) << QStringLiteral("STATUS_CODE") << QStringLiteral("IS_INCOMING"),
                    host, parent),
      m_queryTable(QLatin1String(Schema::Require(QLatin1String(queryTable)).name)),
      m_quoteTable(QLatin1String(Schema::Require(QLatin1String(quoteTable)).name))
{
    const TableDef &quotes = Schema::Require(m_quoteTable);
    // The first four quote columns are fixed: ID at 0, QUERY_ID at 1, STATUS_CODE at 2,
    // IS_INCOMING at 3. MakeQuoteRow and LoadQuotes read those positions, so this order must hold;
    // extra columns follow in schema spelling, duplicates are skipped regardless of case, and an
    // unknown name throws logic_error.
    m_quoteColumns << QStringLiteral("ID") << QStringLiteral("QUERY_ID") << QStringLiteral("STATUS_CODE")
                   << QStringLiteral("IS_INCOMING");
    for (const QString &c : quoteColumns) {
        if (!quotes.Column(c))
            throw std::logic_error("no such column: " + c.toStdString());
        if (!m_quoteColumns.contains(c, Qt::CaseInsensitive))
            m_quoteColumns << QLatin1String(quotes.Column(c)->name);
    }
}

// For example MakeKey(false, "Q7") gives "0|Q7" and MakeKey(true, "Q7") gives "1|Q7".
QString XTreeListCtrl::MakeKey(bool topLevel, const QString &id)
{
    return (topLevel ? QStringLiteral("1|") : QStringLiteral("0|")) + id;
}

bool XTreeListCtrl::SplitKey(const QString &key, bool *topLevel, QString *id)
{
    // Anything not starting with a 0 or 1 digit and a bar is refused and leaves both outputs
    // untouched; "1|" passes with an empty id, which callers treat as not found.
    if (key.size() < 2 || key[1] != u'|' || (key[0] != u'0' && key[0] != u'1'))
        return false;
    *topLevel = key[0] == u'1';
    *id = key.mid(2);
    return true;
}

// --- reading the rows ------------------------------------------------------------------------

QString XTreeListCtrl::QuoteSelect() const
{
    QString cols;
    for (const QString &c : m_quoteColumns)
        cols += (cols.isEmpty() ? QString() : QStringLiteral(", ")) + u'[' + c + u']';
    return QStringLiteral("SELECT %1 FROM [%2]").arg(cols, m_quoteTable);
}

XTreeListCtrl::ItemInfo XTreeListCtrl::MakeQuoteRow(const SqlStatement &st, int place) const
{
    ItemInfo item;
    // The position is the quote's 1-based place among its query's quotes, as counted by the
    // caller.
    item.position = place;
    item.topLevel = false;
    item.childCount = 0;
    item.collapsed = false;
    item.values.reserve(size_t(m_quoteColumns.size()));
    for (int i = 0; i < m_quoteColumns.size(); ++i)
        item.values.push_back(st.Value(i));
    item.id = st.Text(0);
    // Only the StatusMask bits of STATUS_CODE are kept, and FlagIncoming is set when IS_INCOMING
    // is non-zero.
    item.flags = (int(st.Int64(2)) & StatusMask) | (st.Int64(3) != 0 ? FlagIncoming : 0);
    return item;
}

const QStringList &XTreeListCtrl::QuoteRowTexts(int row) const
{
    const ItemInfo &item = Item(row);
    // Texts are built once per item through the QuoteTexts hook and kept in it, so they are
    // rebuilt only after the rows are read again.
    if (!item.textsMade) {
        item.texts = QuoteTexts(item);
        item.textsMade = true;
    }
    return item.texts;
}

QVariant XTreeListCtrl::QuoteValue(const ItemInfo &quote, const char *column) const
{
    // Names match regardless of case; a column not in the list, or an item with fewer values such
    // as an empty placeholder, gives a null QVariant.
    for (int i = 0; i < m_quoteColumns.size(); ++i)
        if (m_quoteColumns[i].compare(QLatin1String(column), Qt::CaseInsensitive) == 0)
            return i < int(quote.values.size()) ? quote.values[size_t(i)] : QVariant();
    return {};
}

// --- where a row stands ------------------------------------------------------------------------

int XTreeListCtrl::RowCount() const
{
    // Every query counts one row, plus one row for each quote of an opened query.
    return Cursor().Count() + m_quoteRows;
}

XTreeListCtrl::Place XTreeListCtrl::PlaceOf(int row) const
{
    // Out of range gives an empty Place, which Item turns into its placeholder row.
    if (row < 0 || row >= RowCount())
        return {};
    // The last opened query at or above the row.
    auto it = std::upper_bound(m_open.begin(), m_open.end(), row,
                               [](int r, const OpenQuery &o) { return r < o.row; });
    if (it == m_open.begin())
        return {row, -1, nullptr};
    --it;
    const int below = row - it->row;
    if (below <= it->count)
        return {it->query, below - 1, below > 0 ? &*it : nullptr};
    return {it->query + below - it->count, -1, nullptr};
}

int XTreeListCtrl::RowOfQuery(int query) const
{
    // The inverse of PlaceOf: the last opened query before this one fixes the offset, so with the
    // entry {3, 3, 2} query 4 lands on 3 + 2 + 1 = 6.
    if (query < 0 || query >= Cursor().Count())
        return -1;
    auto it = std::lower_bound(m_open.begin(), m_open.end(), query,
                               [](const OpenQuery &o, int q) { return o.query < q; });
    if (it == m_open.begin())
        return query;
    --it;
    return it->row + it->count + (query - it->query);
}

std::vector<XTreeListCtrl::OpenQuery>::const_iterator XTreeListCtrl::OpenAt(int query) const
{
    // Exact lookup by query index; end when that query is not open.
    auto it = std::lower_bound(m_open.begin(), m_open.end(), query,
                               [](const OpenQuery &o, int q) { return o.query < q; });
    return it != m_open.end() && it->query == query ? it : m_open.end();
}

const XTreeListCtrl::ItemInfo &XTreeListCtrl::Item(int row) const
{
    // A shared placeholder stands for rows out of range or that fail to read; its texts count as
    // made, so they stay empty.
    static const ItemInfo none{0, false, 0, 0, true, {}, {}, {}, true};
    const Place place = PlaceOf(row);
    if (place.query < 0)
        return none;
    try {
        if (place.open)
            return QuoteItem(place);
        return Head(place.query);
    } catch (const std::exception &e) {
        ReportCellError(row, e);
        return none;
    }
}

XTreeListCtrl::ItemInfo &XTreeListCtrl::Head(int query) const
{
    // The page index is query / HeadPageSize; the reference lives only until ForgetRows or a later
    // page read evicts that page.
    const int page = query / HeadPageSize;
    // HeadPage hands out its cached vector as const, and Expand and SetCollapsed write through
    // this reference.
    auto &items = const_cast<std::vector<ItemInfo> &>(HeadPage(page));
    return items[size_t(query - page * HeadPageSize)];
}

const std::vector<XTreeListCtrl::ItemInfo> &XTreeListCtrl::HeadPage(int page) const
{
    // A hit moves the page to the back of m_headOrder, so the front is always the least recently
    // used page.
    if (auto it = m_headPages.find(page); it != m_headPages.end()) {
        if (m_headOrder.back() != page) {
            m_headOrder.remove(page);
            m_headOrder.push_back(page);
        }
        return it->second;
    }
    RecordCursor &cursor = Cursor();
    const int first = page * HeadPageSize;
    const int last = qMin(cursor.Count(), first + HeadPageSize);
    const int statusColumn = cursor.Column("STATUS_CODE"), incomingColumn = cursor.Column("IS_INCOMING");
    std::vector<ItemInfo> items;
    items.reserve(size_t(qMax(0, last - first)));
    QStringList ids;
    for (int q = first; q < last; ++q) {
        ItemInfo item;
        item.position = q + 1;
        const RecordCursor::Record &record = cursor.Read(q);
        // A deleted record keeps its slot with flags 0 and an empty id, so items[i] and ids[i]
        // stay aligned with the cursor positions.
        if (!record.deleted) {
            item.flags = (int(record.values[size_t(statusColumn)].toLongLong()) & StatusMask) |
                         (record.values[size_t(incomingColumn)].toLongLong() != 0 ? FlagIncoming : 0);
            ids << cursor.Key(q);
        } else {
            item.flags = 0;
            ids << QString();
        }
        items.push_back(std::move(item));
    }

    // The quote counts: from the opened queries with expand-all, else one
    // grouped statement for the page's queries.
    QHash<QString, std::pair<int, bool>> counts;
    // Counts are read here only in tree mode without expand-all; with expand-all they come from
    // m_open, and flat mode needs none.
    if (m_treeMode && !m_allOpen && !items.empty()) {
        QString marks;
        QVariantList args;
        for (const QString &id : std::as_const(ids)) {
            if (id.isEmpty())
                continue;
            marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
            args << id;
        }
        if (!args.isEmpty()) {
            // MAX(STATUS_CODE = 0) is 1 when any quote of the query has status 0; the unary plus
            // in SQLite keeps the IS_ARCHIVE term from choosing an index.
            QString sql = QStringLiteral("SELECT QUERY_ID, COUNT(*), MAX(STATUS_CODE = 0) FROM [%1] WHERE QUERY_ID IN (%2)")
                              .arg(m_quoteTable, marks);
            if (!QuotesIncludeArchived())
                sql += QStringLiteral(" AND +IS_ARCHIVE = 0");
            sql += QStringLiteral(" GROUP BY QUERY_ID");
            StatementRun st(theDatabase().Connection().Prepare(sql));
            st->BindAll(args);
            while (st->Step()) {
                // QUERY_ID may differ in case from the cursor key, so results are keyed by folded
                // id and spellings that fold alike add into one count.
                auto &c = counts[FoldId(st->Text(0))];
                c.first += int(st->Int64(1));
                c.second = c.second || st->Int64(2) != 0;
            }
            // At most 64 statements are kept in m_statements between refills; later ones are not
            // recorded.
            if (m_statements.size() < 64)
                m_statements << sql;
        }
    }
    for (size_t i = 0; i < items.size(); ++i) {
        ItemInfo &item = items[i];
        int count = 0;
        bool anyNew = false;
        // In expand-all mode a query without an m_open entry has no quotes and so keeps count 0.
        if (m_treeMode && m_allOpen) {
            if (auto open = OpenAt(item.position - 1); open != m_open.end()) {
                count = open->count;
                anyNew = open->anyNew;
            }
        } else if (m_treeMode) {
            const auto c = counts.value(FoldId(ids[int(i)]));
            count = c.first;
            anyNew = c.second;
        }
        item.flags = item.flags | (IsQueryBold(item.flags, count, anyNew) ? FlagBold : 0);
        // An opened query keeps the count its quotes were read with.
        const auto open = OpenAt(item.position - 1);
        item.childCount = open != m_open.end() ? open->count : count;
        item.collapsed = open == m_open.end();
    }

    // Evicting before inserting keeps at most MaxHeadPages pages cached.
    if (int(m_headPages.size()) >= MaxHeadPages) {
        m_headPages.erase(m_headOrder.front());
        m_headOrder.pop_front();
    }
    m_headOrder.push_back(page);
    return m_headPages.emplace(page, std::move(items)).first->second;
}

// --- reading the rows ------------------------------------------------------------------------

void XTreeListCtrl::ForgetRows()
{
    // Resetting the error marks lets the next read report cell errors and show its box again.
    m_open.clear();
    m_quoteRows = 0;
    m_headPages.clear();
    m_headOrder.clear();
    m_cellErrorShown = false;
    m_cellErrorRows.clear();
}

void XTreeListCtrl::ReadRows()
{
    // The layout path reads synchronously unless switching to a folder whose LastRowId reaches
    // MinHintedRows; then the list shows empty and m_layoutPending stays set until the layout read
    // aside lands or EnsureRows reads it.
    m_layoutPending = false;
    const bool treeMode = UsesTreeMode();
    RecordCursor &cursor = Cursor();
    if (treeMode && m_expandAll) {
        // Another folder of thousands of queries shows its rows when read;
        // whatever needs them first reads them at once (EnsureRows).
        if (SwitchingFolder() && cursor.LastRowId() >= RecordCursor::MinHintedRows) {
            ApplyLayout({});
            m_statements.clear();
            m_layoutPending = true;
            ReadLayoutAside();
        } else {
            ApplyLayout(ReadLayout(theDatabase().Connection(), LayoutAsk()));
        }
    } else if (!IsDialogMode() && cursor.LastRowId() >= ReadAsideRows) {
        // A hundred thousand queries take tens of milliseconds to count.
        if (m_allOpen || m_shownFilter != cursor.Filter()) {
            cursor.Clear();
            ForgetRows();
        }
        FillAside();
    } else {
        RefillQueries();
    }
    // Both modes are set only after the read, so every branch above sees the mode of the rows
    // shown so far.
    m_allOpen = treeMode && m_expandAll;
    m_treeMode = treeMode;
    SetShowsSigns(treeMode);
}

void XTreeListCtrl::RefillQueries()
{
    m_fillPending = false;
    // The query kept selected is placed beside the count; a quote's
    // query is closed after a refill, so the quote is not looked for.
    bool top = true;
    QString id;
    // A quote's key, or a key that does not split, leaves the id empty.
    if (!SplitKey(KeptFocusKey(), &top, &id) || !top)
        id.clear();
    Cursor().Refill(id);
    ForgetRows();
    m_statements.clear();
    m_shownFilter = Cursor().Filter();
}

void XTreeListCtrl::FillAside()
{
    // m_fillPending stays set until the reader's callback clears it; EnsureRows meanwhile reads
    // synchronously instead of waiting.
    m_fillPending = true;
    bool top = true;
    QString id;
    if (!SplitKey(KeptFocusKey(), &top, &id) || !top)
        id.clear();
    // Where the kept query stands now says which side of it is the shorter to count.
    int keptRow = -1;
    const int keptOf = Cursor().Count();
    try {
        const int current = QueryRowOf(CurrentRow());
        // The current row counts as the kept row only when its query key folds to the kept id; if
        // reading the key throws DbException, keptRow stays -1.
        if (!id.isEmpty() && current >= 0 && FoldId(Cursor().Key(current)) == FoldId(id))
            keptRow = current;
    } catch (const DbException &) {
        // counted from the start then
    }
    // keptOf is the count before the fill; the callbacks clear the pending mark and drop the
    // cached rows and statements.
    FillOnReader(QStringLiteral("rows of ") + m_queryTable, id, keptRow, keptOf, QStringLiteral("Can not read the list"),
                 [this] { m_fillPending = false; },
                 [this] {
                     ForgetRows();
                     m_statements.clear();
                     m_shownFilter = Cursor().Filter();
                 });
}

XTreeListCtrl::LayoutQuestion XTreeListCtrl::LayoutAsk() const
{
    // Everything a layout depends on; the apply step compares its filter and sort with the current
    // ones to decide whether a layout read aside still fits.
    return {m_queryTable, m_quoteTable, QuotesIncludeArchived(), Cursor().Filter(), Cursor().Sort()};
}

XTreeListCtrl::Layout XTreeListCtrl::ReadLayout(SqlConnection &c, const LayoutQuestion &ask)
{
    // The queries in the list's order with their quote counts, in one
    // statement; the quotes themselves are read a page of queries at a time.
    const QString quotes =
        QStringLiteral("FROM [%1] AS t WHERE t.QUERY_ID = q.ID%2")
            .arg(ask.quoteTable, ask.archivedQuotes ? QString() : QStringLiteral(" AND +t.IS_ARCHIVE = 0"));
    // The subquery packs count * 2 plus one when any quote is new: three quotes with one new give
    // 7, so count 3 and anyNew true; IFNULL turns a query without quotes into 0.
    QString sql = QStringLiteral("SELECT q.rowid, (SELECT COUNT(*) * 2 + IFNULL(MAX(t.STATUS_CODE = 0), 0) %1) "
                                 "FROM [%2] AS q")
                      .arg(quotes, ask.queryTable);
    // The filter text goes in as it stands, with its arguments bound below; a blank sort adds no
    // ORDER BY.
    if (!ask.filter.isEmpty())
        sql += QStringLiteral(" WHERE ") + ask.filter.text;
    if (!ask.sort.trimmed().isEmpty())
        sql += QStringLiteral(" ORDER BY ") + ask.sort;
    Layout layout;
    StatementRun st(c.Prepare(sql));
    st->BindAll(ask.filter.args);
    while (st->Step()) {
        const qint64 counted = st->Int64(1);
        // Only queries with at least one quote get an entry, unloaded and empty until LoadQuotes;
        // its row is the query index plus all quote rows above it.
        if (counted >= 2) {
            const int query = int(layout.rowIds.size());
            layout.open.push_back({query, query + layout.quoteRows, int(counted / 2), (counted & 1) != 0, false, {}});
            layout.quoteRows += int(counted / 2);
        }
        layout.rowIds.push_back(st->Int64(0));
    }
    layout.sql = sql;
    return layout;
}

void XTreeListCtrl::ApplyLayout(Layout layout)
{
    // ForgetRows clears m_open, so it must run before the layout's entries and quote rows are
    // moved in.
    Cursor().SetSnapshot(std::move(layout.rowIds));
    ForgetRows();
    m_fillPending = false;
    m_shownFilter = Cursor().Filter();
    m_open = std::move(layout.open);
    m_quoteRows = layout.quoteRows;
    m_statements = QStringList{layout.sql};
}

void XTreeListCtrl::ReloadAside()
{
    // Neither now nor before with expand-all: the base reload. Mode or folder changed: a full
    // Refill. Otherwise the layout is read again aside.
    if (!OnOwnThread(this)) {
        QMetaObject::invokeMethod(this, [this] { ReloadAside(); }, Qt::QueuedConnection);
        return;
    }
    // Only a list with every query opened reads all its queries at a refill;
    // another folder's rows are read at once, as at any switch.
    const bool sameFolder = !Host() || Host()->CurrentNode() == GetFolder();
    const bool allOpen = m_expandAll && UsesTreeMode();
    if (!allOpen && !m_allOpen) {
        XBaseListCtrl::ReloadAside();
        return;
    }
    if (!allOpen || !m_allOpen || !sameFolder) {
        Refill();
        return;
    }
    ReadLayoutAside();
}

void XTreeListCtrl::ReadLayoutAside()
{
    const LayoutQuestion ask = LayoutAsk();
    KVDatabase *db = &theDatabase();
    // The outer function builds the layout from the captured database and question and returns the
    // step that applies it; a DbException leaves the layout null, and that step then calls
    // EnsureRows.
    ReadAside(QStringLiteral("rows of ") + m_queryTable, [this, db, ask]() -> std::function<void()> {
        std::shared_ptr<Layout> layout;
        try {
            layout = std::make_shared<Layout>(ReadLayout(db->Connection(), ask));
        } catch (const DbException &) {
            // read again at once, where the error is shown
        }
        return [this, ask, layout] {
            // Shown only as read for: every query open, the same filter and order.
            if (!m_allOpen)
                return;
            const LayoutQuestion now = LayoutAsk();
            if (now.filter != ask.filter || now.sort != ask.sort) {
                if (m_layoutPending)
                    ReadLayoutAside();
                return;
            }
            if (!layout) {
                EnsureRows();
                return;
            }
            m_layoutPending = false;
            ApplyLayout(std::move(*layout));
            ResetModelAndRestore();
        };
    });
}

void XTreeListCtrl::EnsureRows()
{
    // m_refilling is set during the base Refill, and then no synchronous refill is started from
    // here; outside it a pending fill aside is dropped and the queries are refilled at once.
    if (m_fillPending && !m_refilling) {
        DropReadsAside();
        ReadAndShow(QStringLiteral("Can not read the list"), [this] { RefillQueries(); });
        return;
    }
    if (!m_layoutPending)
        return;
    // The pending mark is cleared before reading, so a failing read is reported once and not
    // repeated on the next call.
    m_layoutPending = false;
    DropReadsAside();
    ReadAndShow(QStringLiteral("Can not read the list"),
                [this] { ApplyLayout(ReadLayout(theDatabase().Connection(), LayoutAsk())); });
}

const XTreeListCtrl::ItemInfo &XTreeListCtrl::QuoteItem(const Place &place) const
{
    // The first quote touched loads every unloaded open query of its head page in one statement.
    if (!place.open->loaded)
        LoadQuotes(place.query / HeadPageSize);
    return place.open->quotes[size_t(place.quote)];
}

void XTreeListCtrl::LoadQuotes(int page) const
{
    RecordCursor &cursor = Cursor();
    const int first = page * HeadPageSize;
    const int end = qMin(cursor.Count(), first + HeadPageSize);
    auto open = std::lower_bound(m_open.begin(), m_open.end(), first,
                                 [](const OpenQuery &o, int q) { return o.query < q; });
    std::vector<OpenQuery *> waiting;
    QHash<QString, OpenQuery *> byId;
    QString marks;
    QVariantList args;
    // Queries whose key is empty still go to waiting, so they get placeholder rows without being
    // asked for.
    for (; open != m_open.end() && open->query < end; ++open) {
        if (open->loaded)
            continue;
        waiting.push_back(&*open);
        const QString id = cursor.Key(open->query);
        if (id.isEmpty())
            continue;
        byId.insert(FoldId(id), &*open);
        marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
        args << id;
    }
    std::unordered_map<OpenQuery *, std::vector<ItemInfo>> read;
    if (!args.isEmpty()) {
        QString sql = QuoteSelect() + QStringLiteral(" WHERE QUERY_ID IN (%1)").arg(marks);
        if (!QuotesIncludeArchived())
            sql += QStringLiteral(" AND +IS_ARCHIVE = 0");
        // Ordering by QUERY_ID, then newest first, gives each query's quotes their 1-based
        // positions newest first, as Expand does.
        sql += QStringLiteral(" ORDER BY QUERY_ID, POST_DATE DESC, rowid DESC");
        StatementRun st(theDatabase().Connection().Prepare(sql));
        st->BindAll(args);
        while (st->Step()) {
            if (OpenQuery *o = byId.value(FoldId(st->Text(1)))) {
                std::vector<ItemInfo> &quotes = read[o];
                quotes.push_back(MakeQuoteRow(*st, int(quotes.size()) + 1));
            }
        }
        if (m_statements.size() < 64)
            m_statements << sql;
    }
    for (OpenQuery *o : waiting) {
        // The rows were counted at the refill: a quote stored since waits for
        // the next one, a quote gone since draws empty.
        std::vector<ItemInfo> &quotes = read[o];
        ItemInfo gone;
        gone.topLevel = false;
        gone.childCount = 0;
        gone.collapsed = false;
        gone.flags = 0;
        gone.textsMade = true;
        // Resizing to the counted size drops extra quotes and fills missing ones with empty-id
        // placeholders: counted 3 with 2 read now, the third row draws empty and IsRowGone reports
        // it gone.
        quotes.resize(size_t(o->count), gone);
        o->quotes = std::move(quotes);
        o->loaded = true;
    }
}

void XTreeListCtrl::RowsReadAside()
{
    // Rows and statements cached before a read aside no longer match the cursor and are dropped.
    ForgetRows();
    m_statements.clear();
}

void XTreeListCtrl::ClearRows()
{
    ForgetRows();
}

void XTreeListCtrl::Refill()
{
    if (!OnOwnThread(this)) {
        QMetaObject::invokeMethod(this, [this] { Refill(); }, Qt::QueuedConnection);
        return;
    }
    // The mark tells EnsureRows not to start its own synchronous refill while the base Refill
    // runs.
    m_refilling = true;
    XBaseListCtrl::Refill();
    m_refilling = false;
    // The widths suit a small dialog font; whatever the font, a reply's date
    // shows whole after the sign, its indent and its icon.
    const QFontMetrics metrics(font());
    // An average character width of 7 gives scale 1.4, so a tree list asks for 122 * 1.4 = 170
    // pixels unless the measured date with its lead needs more; narrow fonts never shrink below
    // 122 or 95.
    const double scale = qMax(1.0, metrics.averageCharWidth() / 5.0);
    const int lead = (m_treeMode ? SignWidth + IndentWidth : 0) + 20;
    const int whole = lead + metrics.horizontalAdvance(QStringLiteral("00-00 00:00")) + 12;
    horizontalHeader()->resizeSection(m_dateColumn, qMax(int((m_treeMode ? 122 : 95) * scale), whole));
}

void XTreeListCtrl::SetFolder(int nodeId)
{
    if (!OnOwnThread(this)) {
        QMetaObject::invokeMethod(this, [this, nodeId] { SetFolder(nodeId); }, Qt::QueuedConnection);
        return;
    }
    XBaseListCtrl::SetFolder(nodeId);
    // The expand-all choice follows the host for the new folder; without a host it is off.
    SetExpandAll(Host() && Host()->ExpandsAllQuotes(nodeId));
}

// --- expand and collapse -------------------------------------------------------------------------

bool XTreeListCtrl::Expand(int row)
{
    // Only a collapsed query row in tree mode with counted quotes opens; the quotes are read
    // directly rather than through LoadQuotes.
    if (!m_treeMode || !IsTopLevelRow(row) || !Item(row).collapsed || Item(row).childCount <= 0)
        return false;
    const int query = PlaceOf(row).query;
    const QString queryId = RowId(row);
    QString sql = QuoteSelect() + QStringLiteral(" WHERE QUERY_ID = ?");
    if (!QuotesIncludeArchived())
        sql += QStringLiteral(" AND +IS_ARCHIVE = 0");
    sql += QStringLiteral(" ORDER BY POST_DATE DESC, rowid DESC");
    std::vector<ItemInfo> quotes;
    try {
        StatementRun st(theDatabase().Connection().Prepare(sql));
        st->Bind(1, queryId);
        while (st->Step())
            quotes.push_back(MakeQuoteRow(*st, int(quotes.size()) + 1));
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not read the quotes"), e);
        return false;
    }
    try {
        // The head's count is corrected to the quotes actually read; with none, the row is redrawn
        // without a sign and nothing is inserted.
        Head(query).childCount = int(quotes.size());
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not read the list"), e);
        return false;
    }
    if (quotes.empty()) {
        RowChanged(row);
        return false;
    }
    const int n = int(quotes.size());
    bool anyNew = false;
    for (const ItemInfo &quote : quotes)
        anyNew = anyNew || (quote.flags & StatusMask) == 0;
    // The insert is announced before m_open changes and closed after. With entries {3, 3, 2} and
    // one at query 10 on row 12, opening query 7 on row 9 with four quotes adds {7, 9, 4} and
    // moves the later entry to row 16.
    BeginInsertRows(row + 1, row + n);
    auto at = std::lower_bound(m_open.begin(), m_open.end(), query,
                               [](const OpenQuery &o, int q) { return o.query < q; });
    at = m_open.insert(at, OpenQuery{query, row, n, anyNew, true, std::move(quotes)});
    for (auto later = at + 1; later != m_open.end(); ++later)
        later->row += n;
    m_quoteRows += n;
    EndInsertRows();
    SetCollapsed(query, false);
    RowChanged(row);
    return true;
}

void XTreeListCtrl::Collapse(int row)
{
    if (!IsTopLevelRow(row) || Item(row).collapsed)
        return;
    const int query = PlaceOf(row).query;
    const auto open = OpenAt(query);
    // The head may say open while m_open has no entry; then n is 0 and no removal is announced.
    const int n = open == m_open.end() ? 0 : open->count;
    if (n > 0)
        BeginRemoveRows(row + 1, row + n);
    if (open != m_open.end()) {
        const auto at = m_open.erase(open);
        // Every later entry moves up by the removed count, undoing the shift Expand made.
        for (auto later = at; later != m_open.end(); ++later)
            later->row -= n;
        m_quoteRows -= n;
    }
    if (n > 0)
        EndRemoveRows();
    SetCollapsed(query, true);
    RowChanged(row);
}

void XTreeListCtrl::SetCollapsed(int query, bool collapsed)
{
    try {
        Head(query).collapsed = collapsed;
    } catch (const std::exception &) {
        // Read again with its page; it is drawn from m_open then.
    }
}

// --- rows and keys ---------------------------------------------------------------------------------

int XTreeListCtrl::GetParentItem(int row) const
{
    // A quote row gives its query's row; a query row gives itself.
    return RowOfQuery(PlaceOf(row).query);
}

int XTreeListCtrl::QueryRowOf(int row) const
{
    return PlaceOf(row).query;
}

QString XTreeListCtrl::QueryIdOf(int row) const
{
    const int q = QueryRowOf(row);
    if (q < 0)
        return {};
    try {
        return Cursor().Key(q);
    } catch (const std::exception &e) {
        ReportCellError(row, e);
        return {};
    }
}

QString XTreeListCtrl::RowId(int row) const
{
    const Place place = PlaceOf(row);
    // A quote's id comes from its loaded item, a query's from the cursor key; an out-of-range row
    // gives an empty id.
    if (place.open)
        return Item(row).id;
    return place.query < 0 ? QString() : QueryIdOf(row);
}

QString XTreeListCtrl::GetRowKey(int row) const
{
    const QString id = RowId(row);
    // The level follows whether the row sits under an open query, so a quote row gives "0|id".
    return id.isEmpty() ? QString() : MakeKey(!PlaceOf(row).open, id);
}

int XTreeListCtrl::FindKeyRow(const QString &key) const
{
    // Only rows shown: a quote under a closed query is not opened to find it.
    bool top = true;
    QString id;
    if (!SplitKey(key, &top, &id) || id.isEmpty())
        return -1;
    if (top)
        return RowOfQuery(Cursor().FindKey(id));
    // A quote is looked for under its query, when that is open.
    const int row = RowOfQuery(Cursor().FindKey(QuoteQueryId(id)));
    const auto open = OpenAt(PlaceOf(row).query);
    if (row < 0 || open == m_open.end())
        return -1;
    const QString wanted = FoldId(id);
    for (int r = row + 1; r <= row + open->count; ++r)
        if (FoldId(Item(r).id) == wanted)
            return r;
    return -1;
}

QStringList XTreeListCtrl::SelectedRowKeys() const
{
    QStringList keys;
    // Rows with an empty id, such as gone placeholders, give no key.
    for (int row : SelectedRows())
        if (const QString key = GetRowKey(row); !key.isEmpty())
            keys << key;
    return keys;
}

bool XTreeListCtrl::LocateQuery(const QString &key, bool clearOthers, bool selectFirstIfMissing)
{
    // Pending fills and layouts are read first, so the key is looked for among the rows actually
    // shown.
    EnsureRows();
    if (RowCount() == 0)
        return false;
    int row = -1;
    try {
        // A read error is reported and leaves row -1, so the call falls back like a missing key.
        row = key.isEmpty() ? -1 : RowOfQuery(Cursor().FindKey(key));
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not read the list"), e);
    }
    if (row >= 0) {
        SelectItem(row, clearOthers);
        return true;
    }
    if (selectFirstIfMissing)
        SelectItem(0, clearOthers);
    return false;
}

QString XTreeListCtrl::QuoteQueryId(const QString &quoteId) const
{
    StatementRun st(theDatabase().Connection().Prepare(
        QStringLiteral("SELECT QUERY_ID FROM [%1] WHERE ID = ?").arg(m_quoteTable)));
    st->Bind(1, quoteId);
    // Empty when no quote has that id.
    return st->Step() ? st->Text(0) : QString();
}

bool XTreeListCtrl::LocateQuote(const QString &key, bool clearOthers, bool selectFirstIfMissing)
{
    const auto fallBack = [&] {
        if (selectFirstIfMissing)
            SelectItem(0, clearOthers);
        return false;
    };
    EnsureRows();
    if (RowCount() == 0 || key.isEmpty())
        return fallBack();
    int row = -1;
    try {
        const QString queryId = QuoteQueryId(key);
        if (!queryId.isEmpty())
            row = RowOfQuery(Cursor().FindKey(queryId));
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not read the quotes"), e);
        return fallBack();
    }
    if (row < 0)
        return fallBack();
    // The query is opened first so its quote has a row; when Expand finds no quotes the scan finds
    // nothing and falls back.
    if (Item(row).collapsed)
        Expand(row);
    const QString wanted = FoldId(key);
    // The scan stops at the next top-level row, the end of this query's quotes.
    for (int r = row + 1; r < RowCount() && !Item(r).topLevel; ++r) {
        if (FoldId(Item(r).id) == wanted) {
            SelectItem(r, clearOthers);
            return true;
        }
    }
    return fallBack();
}

int XTreeListCtrl::GetSelectedStatus() const
{
    const int row = CurrentRow();
    // -1 without a current row; otherwise the status bits of a query or of a quote.
    return row < 0 ? -1 : Item(row).flags & StatusMask;
}

// --- drawing -----------------------------------------------------------------------------------

bool XTreeListCtrl::IsRowGone(int row) const
{
    if (row < 0 || row >= RowCount())
        return true;
    const Place place = PlaceOf(row);
    if (place.open)
        return Item(row).id.isEmpty();
    try {
        // A query is gone when its cursor record is marked deleted; a read error also counts as
        // gone.
        return Cursor().Read(place.query).deleted;
    } catch (const std::exception &e) {
        ReportCellError(row, e);
        return true;
    }
}

QIcon XTreeListCtrl::RowIcon(int row) const
{
    // Quote rows take the QuoteImage hook only in tree mode; other rows use the base icon.
    if (m_treeMode && !Item(row).topLevel)
        return QuoteImage();
    return XBaseListCtrl::RowIcon(row);
}

int XTreeListCtrl::RowIndent(int row) const
{
    return Item(row).topLevel ? 0 : 1;
}

int XTreeListCtrl::RowSign(int row) const
{
    // 0 shows no sign, 1 a collapsed one, 2 an expanded one.
    if (!m_treeMode || !HasChildRows(row))
        return 0;
    return Item(row).collapsed ? 1 : 2;
}

bool XTreeListCtrl::IsRowTinted(int row) const
{
    return m_treeMode && HasChildRows(row) && !Item(row).collapsed;
}

QString XTreeListCtrl::CellText(int row, int column) const
{
    const ItemInfo &item = Item(row);
    if (!item.topLevel)
        return QuoteRowTexts(row).value(column);
    try {
        // Query cells come from the QueryCellText hook with the 0-based query index, position - 1.
        return QueryCellText(item.position - 1, column);
    } catch (const std::exception &e) {
        ReportCellError(row, e);
        return {};
    }
}

void XTreeListCtrl::ReportCellError(int row, const std::exception &e) const
{
    // Once per refill in a box (after the painting), each row once in the log.
    if (m_cellErrorRows.contains(row))
        return;
    m_cellErrorRows.insert(row);
    const QString text = QString::fromUtf8(e.what());
    if (AppCore *app = theAppIfAny())
        app->WriteLog(QStringLiteral("Cannot read row %1: %2").arg(row).arg(text), QStringLiteral("XTreeListCtrl"), 1);
    if (m_cellErrorShown)
        return;
    m_cellErrorShown = true;
    // The zero timer shows the box after the current painting, with the text copied into the call.
    QTimer::singleShot(0, this, [text] {
        if (AppCore *app = theAppIfAny())
            app->ShowMessageBox(text, QStringLiteral("Error"), MsgBox::IconError);
    });
}

bool XTreeListCtrl::IsRowBold(int row) const
{
    const ItemInfo &item = Item(row);
    // A query is bold by the FlagBold that HeadPage set; a quote is bold when incoming with status
    // 0.
    if (item.topLevel)
        return item.flags >= 0 && (item.flags & FlagBold);
    return (item.flags & FlagIncoming) && (item.flags & StatusMask) == 0;
}

// --- comments --------------------------------------------------------------------------------------

QString XTreeListCtrl::GetComments() const
{
    const int row = CurrentRow();
    if (row < 0)
        return {};
    // The table follows the row's level, and the id comes from RowId for either table.
    const QString table = Item(row).topLevel ? m_queryTable : m_quoteTable;
    try {
        return theDatabase()
            .Connection()
            .Scalar(QStringLiteral("SELECT COMMENTS FROM [%1] WHERE ID = ?").arg(table), {RowId(row)})
            .toString();
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not read the comments"), e);
        return {};
    }
}

bool XTreeListCtrl::SetComments(const QString &text)
{
    const int row = CurrentRow();
    if (row < 0)
        return false;
    const QString table = Item(row).topLevel ? m_queryTable : m_quoteTable;
    try {
        theDatabase().Connection().Exec(QStringLiteral("UPDATE [%1] SET COMMENTS = ? WHERE ID = ?").arg(table),
                                        {text, RowId(row)});
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not store the comments"), e);
        return false;
    }
    // After storing, the details of that row are shown again with the new comments.
    ShowDetails(row);
    return true;
}

// --- events ------------------------------------------------------------------------------------------

void XTreeListCtrl::mousePressEvent(QMouseEvent *event)
{
    // The base handles selection first; only left clicks on column 0 of a row with child rows can
    // toggle it.
    XBaseListCtrl::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !m_treeMode)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || index.column() != 0 || !HasChildRows(index.row()))
        return;
    // Left of the row's icon: the sign.
    const int x = event->position().toPoint().x() - columnViewportPosition(0);
    // Only clicks within SignWidth + 2 pixels of the column's left edge hit the sign.
    if (x >= SignWidth + 2)
        return;
    if (Item(index.row()).collapsed)
        Expand(index.row());
    else
        Collapse(index.row());
}

void XTreeListCtrl::keyPressEvent(QKeyEvent *event)
{
    // Tab or F2 with a details browser moves focus to its "price" element when that browser is a
    // CWebBrowser2; the key is consumed either way.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_F2) && DetailsBrowser()) {
        if (auto *browser = dynamic_cast<CWebBrowser2 *>(DetailsBrowser()))
            browser->FocusElement(QStringLiteral("price"));
        event->accept();
        return;
    }
    XBaseListCtrl::keyPressEvent(event);
}
