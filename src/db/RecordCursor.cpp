#include "RecordCursor.h"

#include "KVDatabase.h"
#include "ReadBeside.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

RecordCursor::RecordCursor(const char *table, const QStringList &columns, KVDatabase *database,
                           const char *keyColumn)
    : m_database(database), m_table(&Schema::Require(QLatin1String(table)))
{
    for (const QString &name : columns) {
        const ColumnDef *c = m_table->Column(name);
        if (!c)
            throw std::logic_error("no such column: " + name.toStdString());
        m_columns << QLatin1String(c->name);
    }
    m_keyColumn = Column(keyColumn);
    if (m_keyColumn < 0) {
        const ColumnDef *c = m_table->Column(QLatin1String(keyColumn));
        if (!c)
            throw std::logic_error(std::string("no such key column: ") + keyColumn);
        m_columns << QLatin1String(c->name);
        m_keyColumn = int(m_columns.size()) - 1;
    }
    QByteArray sql = "SELECT rowid";
    for (const QString &c : m_columns)
        sql += ", [" + c.toLatin1() + "]";
    sql += " FROM [" + QByteArray(m_table->name) + "] WHERE rowid IN (?";
    for (int i = 1; i < PageSize; ++i)
        sql += ", ?";
    m_pageSql = sql + ")";
}

KVDatabase &RecordCursor::Db() const
{
    return m_database ? *m_database : theDatabase();
}

int RecordCursor::Column(const char *name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

namespace {

// The list's order made total: the rowid breaks ties in the direction of the
// last term, so an index on the sort column (which ends in the rowid) still
// gives the order.
QString TotalOrder(const QString &sort)
{
    const QString trimmed = sort.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("rowid ASC");
    const bool desc = trimmed.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive);
    return trimmed + (desc ? QStringLiteral(", rowid DESC") : QStringLiteral(", rowid ASC"));
}

// The fields of an order and whether each is descending; empty when a term
// is not a plain "field [ASC|DESC]".
std::vector<std::pair<QString, bool>> OrderTerms(const QString &order)
{
    std::vector<std::pair<QString, bool>> terms;
    for (const QString &term : order.split(QLatin1Char(','))) {
        QStringList words = term.simplified().split(QLatin1Char(' '));
        if (words.size() > 2 || words.first().isEmpty() || words.first().contains(QLatin1Char('(')))
            return {};
        const bool desc = words.size() == 2 && words[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
        if (words.size() == 2 && !desc && words[1].compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0)
            return {};
        terms.emplace_back(words.first(), desc);
    }
    return terms;
}

} // namespace

bool RecordCursor::IndexGivesOrder(const QString &where, const QString &order)
{
    const QString sql = QStringLiteral("SELECT rowid FROM [%1]%2 ORDER BY %3")
                            .arg(QLatin1String(m_table->name), where, order);
    if (sql == m_planFor)
        return m_planPaged;
    SqlStatement &st = Db().Connection().Prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    bool sorts = false;
    {
        const StatementRun run(st);
        while (st.Step())
            sorts = sorts || st.Text(3).contains(QLatin1String("TEMP B-TREE"));
    }
    m_planFor = sql;
    m_planPaged = !sorts;
    return m_planPaged;
}

std::vector<qint64> RecordCursor::SnapshotIds(SqlConnection &c, const char *table, const SqlExpr &filter,
                                              const QString &sort)
{
    // Ties fall as in the paged mode.
    QString sql = QStringLiteral("SELECT rowid FROM [%1]").arg(QLatin1String(table));
    if (!filter.isEmpty())
        sql += QStringLiteral(" WHERE ") + filter.text;
    sql += QStringLiteral(" ORDER BY ") + TotalOrder(sort);
    SqlStatement &st = c.Prepare(sql);
    std::vector<qint64> ids;
    const StatementRun run(st);
    st.BindAll(filter.args);
    while (st.Step())
        ids.push_back(st.Int64(0));
    return ids;
}

void RecordCursor::TakeSnapshot(std::vector<qint64> ids)
{
    ++m_snapshots;
    SetSnapshot(std::move(ids));
}

qint64 RecordCursor::LastRowId()
{
    return Db().Connection().Scalar(QStringLiteral("SELECT MAX(rowid) FROM [%1]").arg(QLatin1String(m_table->name)))
        .toLongLong();
}

bool RecordCursor::SortsEveryRow()
{
    const QString where = m_filter.isEmpty() ? QString() : QStringLiteral(" WHERE ") + m_filter.text;
    const QString order = TotalOrder(m_sort);
    if (IndexGivesOrder(where, order))
        return false;
    const QString hint = SortIndexHint(order);
    return hint.isEmpty() || !IndexGivesOrder(hint + where, order);
}

QString RecordCursor::SortIndexHint(const QString &order) const
{
    const auto terms = OrderTerms(order);
    if (terms.empty())
        return {};
    for (const char *columns : m_table->indexes) {
        const QString first = QString::fromLatin1(columns).section(QLatin1Char(','), 0, 0);
        if (first.compare(terms.front().first, Qt::CaseInsensitive) == 0)
            return QStringLiteral(" INDEXED BY [%1]").arg(QLatin1String(TableDef::IndexName(m_table->name, columns)));
    }
    return {};
}

void RecordCursor::Refill(const QString &keepKey)
{
    Refill(keepKey, -1);
}

void RecordCursor::RefillCounted(qint64 count)
{
    Refill(QString(), count);
}

RecordCursor::Filled RecordCursor::FillElsewhere(KVDatabase *database, const char *table, const QString &keyColumn,
                                                 const SqlExpr &filter, const QString &sort, const QString &keepKey,
                                                 int keptRow, int keptOf)
{
    const QByteArray key = keyColumn.toLatin1();
    RecordCursor aside(table, {keyColumn}, database, key.constData());
    // On the background reader the kept row's side is counted beside the
    // total, as on the window's thread; on any other thread after it.
    aside.m_countBeside = database->OnBackgroundReader();
    aside.m_keptBefore = keptRow;
    aside.m_keptBeforeOf = keptOf;
    aside.SetFilter(filter);
    aside.SetSort(sort);
    aside.Refill(keepKey);
    Filled filled;
    filled.filter = filter;
    filled.sort = sort;
    filled.count = aside.m_count;
    filled.paged = aside.m_paged;
    filled.snapshot = std::move(aside.m_rowIds);
    filled.idPages = std::move(aside.m_idPages);
    return filled;
}

void RecordCursor::Adopt(Filled filled)
{
    m_filter = filled.filter;
    m_sort = filled.sort;
    Refill(QString(), filled.count, &filled);
}

void RecordCursor::Refill(const QString &keepKey, qint64 givenCount, Filled *given)
{
    const QString where = m_filter.isEmpty() ? QString() : QStringLiteral(" WHERE ") + m_filter.text;
    const QString order = TotalOrder(m_sort);
    // The planner takes an index on a filter's column over the one on the
    // sort column, and then sorts every matching row; the sort index is named
    // for the ordered reads when it alone gives the order.
    QString hint;
    bool indexed = IndexGivesOrder(where, order);
    if (!indexed) {
        hint = SortIndexHint(order);
        indexed = !hint.isEmpty() && IndexGivesOrder(hint + where, order);
    }
    const auto takeSnapshot = [&] {
        // Sorting means reading every row anyway: keep their ids.
        if (given && !given->paged)
            TakeSnapshot(std::move(given->snapshot));
        else
            TakeSnapshot(SnapshotIds(Db().Connection(), m_table->name, m_filter, m_sort));
    };
    if (!indexed) {
        takeSnapshot();
        return;
    }

    const QString from = QStringLiteral(" FROM [%1]").arg(QLatin1String(m_table->name)) + where;
    const QString ordered = QStringLiteral(" FROM [%1]").arg(QLatin1String(m_table->name)) + hint + where;
    std::vector<Term> terms;
    for (const auto &[field, desc] : OrderTerms(order))
        terms.push_back({field, desc});
    const SqlExpr oldFilled = m_filled;
    std::vector<Term> oldTerms = m_terms;
    const QString oldHint = m_hint;
    m_filled = m_filter;
    m_terms = terms;
    m_hint = hint;
    // The place of the row to keep is counted on the second connection
    // while this one counts the whole, or in the same pass as the whole: the
    // refill costs about the total's count.
    Kept kept;
    if (!keepKey.isEmpty() && !m_terms.empty()) {
        try {
            kept = StartPlaceCount(keepKey);
        } catch (const DbException &) {
            // Looked for again once the rows are there.
        }
    }
    qint64 counted = kept.counted;  // the kept row's side, counted with the total or at once
    const auto takeCount = [&]() -> qint64 {
        if (!kept.counting)
            return counted;
        kept.counting = false;
        try {
            return Db().Beside().Result();
        } catch (const DbException &) {
            return -1;
        }
    };
    const auto undo = [&] {
        takeCount();
        m_filled = oldFilled;
        m_terms = std::move(oldTerms);
        m_hint = oldHint;
    };

    int n = 0;
    try {
        if (kept.withTotal) {
            SqlStatement &count = Db().Connection().Prepare(QStringLiteral("SELECT COUNT(*), COUNT(CASE WHEN ") +
                                                            kept.side.text + QStringLiteral(" THEN 1 END)") + from);
            const StatementRun run(count);
            count.BindAll(kept.side.args + m_filter.args);
            if (count.Step()) {
                n = count.Int(0);
                counted = count.Int64(1);
            }
        } else {
            n = int(givenCount >= 0 ? givenCount : CountRows(Db().Connection(), m_table->name, m_filter));
        }
    } catch (...) {
        undo();
        throw;
    }
    // A few rows found through the filter's index sort faster than the sort
    // index is scanned past the rows the filter leaves out.
    if (!hint.isEmpty() && n < MinHintedRows) {
        undo();
        takeSnapshot();
        return;
    }

    const QString oldIdSql = m_idSql, oldReverse = m_reverseIdSql;
    const int oldCount = m_count;
    m_idSql = QStringLiteral("SELECT rowid") + ordered + QStringLiteral(" ORDER BY ") + order;
    // The same order from the other end, where every term is plain.
    const QString reverse = OrderText(terms, true);
    m_reverseIdSql = reverse.isEmpty() ? QString() : QStringLiteral("SELECT rowid") + ordered + QStringLiteral(" ORDER BY ") + reverse;
    m_count = n;
    // The first screen's ids are taken now, with the count; when a kept row
    // is placed, its page is read in their place (the first when drawn).
    const bool placing = kept.counting || kept.withTotal || kept.counted >= 0;
    const bool givenPages = given && given->paged && !given->idPages.empty();
    std::vector<qint64> first;
    try {
        if (!placing && !givenPages)
            first = ReadIds(0, qMin(PageSize, n));
    } catch (...) {
        m_idSql = oldIdSql;
        m_reverseIdSql = oldReverse;
        m_count = oldCount;
        undo();
        throw;
    }
    ++m_snapshots;
    if (m_paged) {
        m_oldIdPages = std::move(m_idPages);
        m_oldCount = oldCount;
    } else {
        m_oldIdPages.clear();
    }
    m_paged = true;
    m_rowIds.clear();
    m_rowIds.shrink_to_fit();
    m_rowOf.clear();
    m_lookups = 0;
    m_idPages.clear();
    m_idPageOrder.clear();
    if (givenPages) {
        for (auto &[page, ids] : given->idPages) {
            m_idPageOrder.push_back(page);
            m_idPages.emplace(page, std::move(ids));
        }
    } else if (!placing) {
        m_idPages.emplace(0, std::move(first));
        m_idPageOrder.push_back(0);
    }
    DropCache();
    const qint64 beyond = takeCount();
    if (beyond >= 0) {
        try {
            if (PlacePage(kept.rowId, kept.values, beyond, kept.fromEnd) >= 0)
                ++m_countedBeside;
        } catch (const DbException &) {
            // Its page is read when the row is looked for.
        }
    }
}

qint64 RecordCursor::CountRows(SqlConnection &c, const char *table, const SqlExpr &filter)
{
    // The same statement a refill counts with, so the same plan.
    QString sql = QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(QLatin1String(table));
    if (!filter.isEmpty())
        sql += QStringLiteral(" WHERE ") + filter.text;
    const StatementRun st(c.Prepare(sql));
    st->BindAll(filter.args);
    return st->Step() ? st->Int64(0) : 0;
}

RecordCursor::Kept RecordCursor::StartPlaceCount(const QString &key)
{
    Kept kept;
    SqlStatement &st = Db().Connection().Prepare(KeySql(true) + QStringLiteral(" LIMIT 1"));
    {
        const StatementRun run(st);
        st.BindAll(m_filter.args);
        st.Bind(sqlite3_bind_parameter_count(st.Handle()), key);
        if (!st.Step())
            return kept;
        kept.rowId = st.Int64(0);
    }
    if (!SortValues(kept.rowId, kept.values))
        return kept;
    // Where it stood before says which side is the cheaper to count.
    int oldRow = m_paged ? RowOnPages(m_idPages, kept.rowId) : -1;
    int oldCount = m_count;
    if (!m_paged && m_keptBefore >= 0) {
        oldRow = m_keptBefore;
        oldCount = m_keptBeforeOf;
    }
    kept.fromEnd = oldRow >= 0 && CountFromEnd(oldRow, oldCount);
    if (SideWithTotal(kept.values, oldRow, oldCount, kept.fromEnd)) {
        QStringList stretches;
        for (const Stretch &s : Side(kept.values, kept.fromEnd)) {
            stretches << QStringLiteral("(") + s.where + QStringLiteral(")");
            kept.side.args += s.args;
        }
        kept.side.text = stretches.isEmpty() ? QStringLiteral("0") : stretches.join(QStringLiteral(" OR "));
        kept.withTotal = true;
        return kept;
    }
    if (!m_countBeside) {
        kept.counted = CountSide(kept.values, kept.fromEnd);
        return kept;
    }
    const auto [countSql, args] = SideCountSql(kept.values, kept.fromEnd);
    Db().Beside().Start(countSql, args);
    kept.counting = true;
    return kept;
}

bool RecordCursor::CountFromEnd(int oldRow, int oldCount) const
{
    // The side that runs to the far end of the index is counted with no
    // bound to test on each row, at about half the cost a row of the other.
    if (oldRow < 0 || m_terms.empty())
        return false;
    const double before = double(oldRow) / qMax(1, oldCount);
    const bool openAfter = !m_terms.front().desc;
    return (1 - before) * (openAfter ? 1 : 2) < before * (openAfter ? 2 : 1);
}

std::vector<qint64> RecordCursor::ReadIds(int first, int n)
{
    std::vector<qint64> ids;
    if (n <= 0)
        return ids;
    // The back half is nearer from the other end.
    const bool fromEnd = !m_reverseIdSql.isEmpty() && first + n / 2 > m_count / 2;
    SqlStatement &st = Db().Connection().Prepare((fromEnd ? m_reverseIdSql : m_idSql) +
                                                 QStringLiteral(" LIMIT ? OFFSET ?"));
    ids.reserve(size_t(n));
    {
        const StatementRun run(st);
        st.BindAll(m_filter.args);
        const int limit = sqlite3_bind_parameter_count(st.Handle()) - 1;
        st.Bind(limit, n);
        const int offset = fromEnd ? m_count - first - n : first;
        st.Bind(limit + 1, offset);
        m_idsWalked += offset;
        while (st.Step())
            ids.push_back(st.Int64(0));
    }
    if (fromEnd)
        std::reverse(ids.begin(), ids.end());
    // Rows gone since the count read as deleted (id 0) in their places.
    ids.resize(size_t(n), 0);
    return ids;
}

const std::vector<qint64> &RecordCursor::PageIds(int page)
{
    if (!m_paged) {
        static const std::vector<qint64> none;
        return none;
    }
    auto it = m_idPages.find(page);
    if (it != m_idPages.end())
        return it->second;
    const int first = page * PageSize;
    const int n = qMin(PageSize, m_count - first);
    // Beside a page held, the ids come by a keyset query from its border
    // row: no OFFSET steps over the rows before.
    std::vector<qint64> ids;
    bool read = false;
    QVariantList values;
    const auto prev = m_idPages.find(page - 1);
    const auto next = m_idPages.find(page + 1);
    if (!m_terms.empty() && prev != m_idPages.end() && !prev->second.empty() && prev->second.back() != 0 &&
        SortValues(prev->second.back(), values)) {
        ids = IdsBeside(values, true, n);
        read = true;
    } else if (!m_terms.empty() && next != m_idPages.end() && !next->second.empty() && next->second.front() != 0 &&
               SortValues(next->second.front(), values)) {
        ids = IdsBeside(values, false, n);
        std::reverse(ids.begin(), ids.end());
        ids.insert(ids.begin(), size_t(n) - ids.size(), 0);
        read = true;
    }
    if (!read)
        ids = ReadIds(first, n);
    ids.resize(size_t(n), 0);
    KeepIdPage(page, std::move(ids));
    return m_idPages.find(page)->second;
}

void RecordCursor::KeepIdPage(int page, std::vector<qint64> ids)
{
    if (int(m_idPageOrder.size()) >= MaxIdPages) {
        m_idPages.erase(m_idPageOrder.front());
        m_idPageOrder.pop_front();
    }
    m_idPageOrder.push_back(page);
    m_idPages[page] = std::move(ids);
}

void RecordCursor::SetSnapshot(std::vector<qint64> rowIds)
{
    m_rowIds = std::move(rowIds);
    m_count = int(m_rowIds.size());
    m_paged = false;
    m_idPages.clear();
    m_idPageOrder.clear();
    m_oldIdPages.clear();
    m_rowOf.clear();
    m_lookups = 0;
    DropCache();
}

void RecordCursor::Clear()
{
    SetSnapshot({});
}

void RecordCursor::DropCache()
{
    m_pages.clear();
    m_pageOrder.clear();
}

qint64 RecordCursor::RowId(int row)
{
    if (row < 0 || row >= Count())
        return 0;
    if (!m_paged)
        return m_rowIds[size_t(row)];
    return PageIds(row / PageSize)[size_t(row % PageSize)];
}

const RecordCursor::Page &RecordCursor::LoadPage(int page)
{
    auto it = m_pages.find(page);
    if (it != m_pages.end())
        return it->second;

    const int first = page * PageSize;
    const int n = qMin(PageSize, Count() - first);
    const qint64 *ids = m_paged ? PageIds(page).data() : m_rowIds.data() + first;
    Page p;
    p.rows.resize(size_t(n));
    std::unordered_map<qint64, int> slot;
    slot.reserve(size_t(n));
    SqlStatement &st = Db().Connection().Prepare(m_pageSql);
    {
        const StatementRun run(st);
        for (int i = 0; i < PageSize; ++i) {
            if (i < n) {
                st.Bind(i + 1, ids[i]);
                slot.emplace(ids[i], i);
            } else {
                st.BindNull(i + 1);
            }
        }
        const int cols = int(m_columns.size());
        while (st.Step()) {
            auto s = slot.find(st.Int64(0));
            if (s == slot.end())
                continue;
            Record &r = p.rows[size_t(s->second)];
            r.values.resize(size_t(cols));
            for (int c = 0; c < cols; ++c)
                r.values[size_t(c)] = st.Value(c + 1);
            r.deleted = false;
            ++m_rowsRead;
        }
    }
    // A snapshot id read twice (a rated order names a row once per rating) gets the same record.
    for (int i = 0; i < n; ++i) {
        Record &r = p.rows[size_t(i)];
        if (r.deleted) {
            const int s = slot[ids[i]];
            if (s != i)
                r = p.rows[size_t(s)];
        }
    }

    if (int(m_pageOrder.size()) >= MaxPages) {
        m_pages.erase(m_pageOrder.front());
        m_pageOrder.pop_front();
    }
    m_pageOrder.push_back(page);
    return m_pages.emplace(page, std::move(p)).first->second;
}

const RecordCursor::Record &RecordCursor::Read(int row)
{
    if (row < 0 || row >= Count())
        return m_empty;
    return LoadPage(row / PageSize).rows[size_t(row % PageSize)];
}

QVariant RecordCursor::Value(int row, int column)
{
    const Record &r = Read(row);
    if (r.deleted || column < 0 || column >= int(r.values.size()))
        return {};
    return r.values[size_t(column)];
}

QString RecordCursor::Text(int row, int column)
{
    const QVariant v = Value(row, column);
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

qint64 RecordCursor::Int(int row, int column)
{
    const QVariant v = Value(row, column);
    if (v.typeId() == QMetaType::Double)
        return qint64(v.toDouble());
    return v.isNull() ? 0 : v.toString().trimmed().toLongLong();
}

double RecordCursor::Double(int row, int column)
{
    const QVariant v = Value(row, column);
    return v.isNull() ? 0.0 : v.toString().trimmed().toDouble();
}

QStringList RecordCursor::Keys(const QList<int> &rows)
{
    QStringList keys;
    keys.reserve(rows.size());
    for (int row : rows)
        keys << Key(row);
    return keys;
}

int RecordCursor::RowOnPages(const std::unordered_map<int, std::vector<qint64>> &pages, qint64 rowId)
{
    for (const auto &[page, ids] : pages) {
        auto it = std::find(ids.begin(), ids.end(), rowId);
        if (it != ids.end())
            return page * PageSize + int(it - ids.begin());
    }
    return -1;
}

int RecordCursor::FindRowId(qint64 rowId)
{
    if (m_paged) {
        if (const int row = RowOnPages(m_idPages, rowId); row >= 0)
            return row;
        // Not on a page read yet: where it was before the refill (else the
        // start) says from which end to look for it.
        const int oldRow = RowOnPages(m_oldIdPages, rowId);
        if (m_terms.empty())
            return WalkTo(rowId, oldRow >= m_oldCount / 2 && !m_reverseIdSql.isEmpty());
        // Its place is the count of the rows on one side.
        return PlaceOf(rowId, CountFromEnd(oldRow, m_oldCount));
    }
    if (m_rowOf.empty() && ++m_lookups <= ScannedLookups) {
        const auto it = std::find(m_rowIds.begin(), m_rowIds.end(), rowId);
        return it == m_rowIds.end() ? -1 : int(it - m_rowIds.begin());
    }
    if (m_rowOf.empty() && !m_rowIds.empty()) {
        m_idsMapped += qint64(m_rowIds.size());
        m_rowOf.reserve(m_rowIds.size());
        // The first row of an id wins (a rated order may repeat one).
        for (size_t i = m_rowIds.size(); i-- > 0;)
            m_rowOf[m_rowIds[i]] = int(i);
    }
    auto it = m_rowOf.find(rowId);
    return it == m_rowOf.end() ? -1 : it->second;
}

int RecordCursor::WalkTo(qint64 rowId, bool fromEnd)
{
    // The ids walked last are kept, so the page of the row found is taken
    // from the same walk and not read again along the index.
    std::vector<qint64> recent(size_t(PageSize), 0);
    SqlStatement &st = Db().Connection().Prepare(fromEnd ? m_reverseIdSql : m_idSql);
    int row = -1, first = 0, end = 0;
    int steps = 0;
    {
        const StatementRun run(st);
        st.BindAll(m_filter.args);
        // A step's row counted from the start.
        auto rowOf = [&](int step) { return fromEnd ? m_count - 1 - step : step; };
        int lastStep = m_count - 1;
        while (steps <= lastStep && st.Step()) {
            const qint64 id = st.Int64(0);
            recent[size_t(steps % PageSize)] = id;
            if (row < 0 && id == rowId) {
                row = rowOf(steps);
                first = row / PageSize * PageSize;
                end = qMin(first + PageSize, m_count);
                lastStep = fromEnd ? m_count - 1 - first : end - 1;
            }
            ++steps;
        }
        m_idsWalked += steps;
        if (row < 0)
            return -1;
        if (m_idPages.find(first / PageSize) == m_idPages.end()) {
            std::vector<qint64> ids(size_t(end - first), 0);
            for (int r = first; r < end; ++r) {
                const int step = fromEnd ? m_count - 1 - r : r;
                if (step < steps && step >= steps - PageSize)
                    ids[size_t(r - first)] = recent[size_t(step % PageSize)];
            }
            KeepIdPage(first / PageSize, std::move(ids));
        }
    }
    return row;
}

bool RecordCursor::SortValues(qint64 rowId, QVariantList &values)
{
    QString sql = QStringLiteral("SELECT 1");
    for (size_t i = 0; i + 1 < m_terms.size(); ++i)
        sql += QStringLiteral(", ") + m_terms[i].field;
    sql += QStringLiteral(" FROM [%1] WHERE ").arg(QLatin1String(m_table->name));
    if (!m_filled.isEmpty())
        sql += QStringLiteral("(") + m_filled.text + QStringLiteral(") AND ");
    sql += QStringLiteral("rowid = ?");
    SqlStatement &st = Db().Connection().Prepare(sql);
    const StatementRun run(st);
    st.BindAll(m_filled.args);
    st.Bind(int(m_filled.args.size()) + 1, rowId);
    if (!st.Step())
        return false;
    values.clear();
    for (size_t i = 0; i + 1 < m_terms.size(); ++i)
        values << st.Value(int(i) + 1);
    values << rowId;
    return true;
}

std::vector<RecordCursor::Stretch> RecordCursor::Side(const QVariantList &values, bool after) const
{
    // Rows that share the leading terms with the row and differ at a later
    // one are nearer to it, so the deepest term comes first. NULL is the
    // least value: first in an ascending order, last in a descending one.
    std::vector<Stretch> side;
    for (int i = int(m_terms.size()) - 1; i >= 0; --i) {
        Stretch same;
        for (int j = 0; j < i; ++j) {
            if (values[j].isNull()) {
                same.where += m_terms[size_t(j)].field + QStringLiteral(" IS NULL AND ");
            } else {
                same.where += m_terms[size_t(j)].field + QStringLiteral(" = ? AND ");
                same.args << values[j];
            }
        }
        const QString &field = m_terms[size_t(i)].field;
        const QVariant &value = values[i];
        const auto add = [&](const QString &condition, bool bound) {
            Stretch s = same;
            s.where += field + condition;
            if (bound)
                s.args << value;
            side.push_back(std::move(s));
        };
        if (after != m_terms[size_t(i)].desc) {
            add(value.isNull() ? QStringLiteral(" IS NOT NULL") : QStringLiteral(" > ?"), !value.isNull());
        } else if (!value.isNull()) {
            add(QStringLiteral(" < ?"), true);
            add(QStringLiteral(" IS NULL"), false);
        }
    }
    return side;
}

QString RecordCursor::OrderText(const std::vector<Term> &order, bool reversed)
{
    QStringList terms;
    for (const Term &t : order)
        terms << t.field + (t.desc != reversed ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    return terms.join(QStringLiteral(", "));
}

bool RecordCursor::SideWithTotal(const QVariantList &values, int oldRow, int oldCount, bool fromEnd)
{
    // Along the sort index each row of a side is looked up in the table when
    // the filter reads columns the index lacks, at many times the cost of a
    // row passed in a scan of the table. When the total's count reads the
    // matching rows anyway, a side of more than a small share of the rows is
    // counted in that same pass.
    if (m_filled.isEmpty() || m_terms.empty())
        return false;
    if (oldRow >= 0 && (fromEnd ? qint64(oldCount) - 1 - oldRow : qint64(oldRow)) * 16 <= oldCount)
        return false;
    const QString about = m_filled.text + QLatin1Char('|') + OrderText(m_terms, fromEnd);
    if (about != m_withTotalFor) {
        const QString table = QLatin1String(m_table->name);
        // The total reads every matching row unless an index covers the filter.
        bool totalScans = true, sideLooksUp = false;
        for (const QString &line :
             PlanOf((QStringLiteral("SELECT COUNT(*) FROM [%1] WHERE ").arg(table) + m_filled.text).toUtf8()))
            totalScans = totalScans && !line.contains(QLatin1String("COVERING INDEX"));
        for (const QString &line : PlanOf(SideCountSql(values, fromEnd).first))
            sideLooksUp = sideLooksUp || line.contains(QLatin1String(" USING INDEX "));
        m_withTotalFor = about;
        m_sideWithTotal = totalScans && sideLooksUp;
    }
    return m_sideWithTotal;
}

QStringList RecordCursor::PlanOf(const QByteArray &sql)
{
    QStringList lines;
    SqlStatement &st = Db().Connection().Prepare("EXPLAIN QUERY PLAN " + sql);
    const StatementRun run(st);
    while (st.Step())
        lines << st.Text(3);
    return lines;
}

std::pair<QByteArray, QVariantList> RecordCursor::SideCountSql(const QVariantList &values, bool after)
{
    if (m_hint.isEmpty())
        return SideCountSqlWith(values, after, {});
    // A count needs no order: where an index holds the filter's and the
    // side's columns, the side is counted in it without a row looked up.
    const QString about = m_filled.text + QLatin1Char('|') + OrderText(m_terms, after);
    if (about != m_countHintFor) {
        bool covered = true;
        for (const QString &line : PlanOf(SideCountSqlWith(values, after, {}).first)) {
            const bool reads = line.startsWith(QLatin1String("SEARCH ")) || line.startsWith(QLatin1String("SCAN "));
            if (reads && !line.contains(QLatin1String("CONSTANT ROW")) && !line.contains(QLatin1String("COVERING INDEX")))
                covered = false;
        }
        m_countHintFor = about;
        m_countHinted = !covered;
    }
    return SideCountSqlWith(values, after, m_countHinted ? m_hint : QString());
}

std::pair<QByteArray, QVariantList> RecordCursor::SideCountSqlWith(const QVariantList &values, bool after,
                                                                   const QString &hint) const
{
    // One statement; each stretch is one range of an index, counted
    // inside SQLite without a row coming out.
    const QString from = QStringLiteral(" + (SELECT COUNT(*) FROM [%1]%2 WHERE ").arg(QLatin1String(m_table->name), hint) +
                         (m_filled.isEmpty() ? QString() : QStringLiteral("(") + m_filled.text + QStringLiteral(") AND "));
    QString sql = QStringLiteral("SELECT 0");
    QVariantList args;
    for (const Stretch &s : Side(values, after)) {
        sql += from + s.where + QStringLiteral(")");
        args += m_filled.args;
        args += s.args;
    }
    return {sql.toUtf8(), args};
}

qint64 RecordCursor::CountSide(const QVariantList &values, bool after)
{
    const auto [sql, args] = SideCountSql(values, after);
    SqlStatement &st = Db().Connection().Prepare(sql);
    const StatementRun run(st);
    st.BindAll(args);
    return st.Step() ? st.Int64(0) : 0;
}

std::vector<qint64> RecordCursor::IdsBeside(const QVariantList &values, bool after, int n)
{
    std::vector<qint64> ids;
    const QString head = QStringLiteral("SELECT rowid FROM [%1]%2 WHERE ").arg(QLatin1String(m_table->name), m_hint) +
                         (m_filled.isEmpty() ? QString() : QStringLiteral("(") + m_filled.text + QStringLiteral(") AND "));
    const QString tail = QStringLiteral(" ORDER BY ") + OrderText(m_terms, !after) + QStringLiteral(" LIMIT ?");
    for (const Stretch &s : Side(values, after)) {
        if (int(ids.size()) >= n)
            break;
        SqlStatement &st = Db().Connection().Prepare(head + s.where + tail);
        const StatementRun run(st);
        st.BindAll(m_filled.args + s.args);
        st.Bind(int(m_filled.args.size() + s.args.size()) + 1, n - int(ids.size()));
        while (st.Step())
            ids.push_back(st.Int64(0));
    }
    return ids;
}

int RecordCursor::PlaceOf(qint64 rowId, bool fromEnd)
{
    QVariantList values;
    if (!SortValues(rowId, values))
        return -1;
    return PlacePage(rowId, values, CountSide(values, fromEnd), fromEnd);
}

int RecordCursor::PlacePage(qint64 rowId, const QVariantList &values, qint64 beyond, bool fromEnd)
{
    const qint64 row = fromEnd ? m_count - 1 - beyond : beyond;
    // Rows written elsewhere since the count can put it outside the rows counted.
    if (row < 0 || row >= m_count)
        return -1;
    const int at = int(row);
    const int first = at / PageSize * PageSize;
    if (m_idPages.find(first / PageSize) == m_idPages.end()) {
        const int end = qMin(first + PageSize, m_count);
        std::vector<qint64> ids(size_t(end - first), 0);
        const std::vector<qint64> before = IdsBeside(values, false, at - first);
        for (size_t k = 0; k < before.size(); ++k)
            ids[size_t(at - first) - 1 - k] = before[k];
        ids[size_t(at - first)] = rowId;
        const std::vector<qint64> later = IdsBeside(values, true, end - at - 1);
        for (size_t k = 0; k < later.size(); ++k)
            ids[size_t(at - first) + 1 + k] = later[k];
        KeepIdPage(first / PageSize, std::move(ids));
    }
    return at;
}

QString RecordCursor::KeySql(bool filtered) const
{
    QString sql = QStringLiteral("SELECT rowid FROM [%1] WHERE ").arg(QLatin1String(m_table->name));
    if (filtered && !m_filter.isEmpty())
        sql += QStringLiteral("(") + m_filter.text + QStringLiteral(") AND ");
    return sql + QStringLiteral("[%1] = ?").arg(m_columns[m_keyColumn]);
}

int RecordCursor::FindKey(const QString &key)
{
    if (key.isEmpty() || Count() == 0)
        return -1;
    // In the paged mode only a row inside the filter is worth a walk.
    SqlStatement &st = Db().Connection().Prepare(KeySql(m_paged));
    std::vector<qint64> candidates;
    {
        const StatementRun run(st);
        if (m_paged)
            st.BindAll(m_filter.args);
        st.Bind(sqlite3_bind_parameter_count(st.Handle()), key);
        while (st.Step())
            candidates.push_back(st.Int64(0));
    }
    for (qint64 id : candidates) {
        const int row = FindRowId(id);
        if (row >= 0)
            return row;
    }
    return -1;
}
