/*
 * A keyset record set over one table of the schema. Open reads the rowids that match the filter
 * and sort into m_keys, and FetchCurrent reads the current row's columns into m_values by its
 * rowid. m_pos runs from -1 (before the first row) to the key count (past the end). AddNew or Edit
 * starts a write, the setters mark m_dirty, and Update binds only the marked columns into an
 * INSERT or an UPDATE. SetSearchText builds m_filter from the words it is given through
 * AddFieldSearch. Moves, Edit and Delete need Open or SelectRowid first, or they throw
 * DbException.
 */
#include "XBaseSet.h"

#include "RecordXml.h"

#include "KVDatabase.h"

#include "app/AppCore.h"

#include <QThread>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include <sqlite3.h>

namespace {

// A real as a 64-bit integer, saturated at the ends: a server's or member's
// "99999999999999999999" must not wrap round to a negative quantity.
qint64 SaturatedInt64(double value)
{
    // NaN has no integer value, so it reads as 0.
    if (std::isnan(value))
        return 0;
    // 2^63 is exact as a double; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // For example 1e20 gives the largest qint64. Every double below 2^63 converts exactly, since
    // the largest of them is 2^63 - 1024.
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value <= -limit)
        return std::numeric_limits<qint64>::min();
    // The cast cuts toward zero: -3.9 gives -3.
    return qint64(value);
}

// Text as an integer: a plain integer exactly, else its leading real cut
// toward zero and saturated, else 0.
qint64 TextToInt64(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    // "  42 " gives exactly 42. "12.7" fails here, then reads as 12.7 and gives 12. "1e30" gives
    // the largest qint64, and "abc" gives 0.
    const qint64 n = t.toLongLong(&ok);
    if (ok)
        return n;
    const double d = t.toDouble(&ok);
    return ok ? SaturatedInt64(d) : 0;
}

// A search word is numeric when it is all digits (no sign, no blanks).
bool IsAllDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar ch : text) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
    }
    return true;
}

// FNV-1a over the name with ASCII letters folded to upper case.
uint32_t FoldedHash(const char *name)
{
    // Folding makes "name" and "NAME" hash alike, as qstricmp in FindField compares them alike.
    uint32_t h = 2166136261u;
    for (const char *p = name; *p; ++p) {
        char ch = *p;
        if (ch >= 'a' && ch <= 'z')
            ch = char(ch - 'a' + 'A');
        h = (h ^ uint8_t(ch)) * 16777619u;
    }
    return h;
}

SqlExpr Group(const SqlExpr &conditions)
{
    // A table with nothing to search in matches nothing (never "()").
    if (conditions.isEmpty())
        return SqlExpr(QStringLiteral("(0)"));
    // The parentheses keep an OR list from joining the AND or OR placed around it.
    return SqlExpr(QStringLiteral("(")) + conditions + SqlExpr(QStringLiteral(")"));
}

} // namespace

// A null database means theDatabase(). With no columns named, the set holds every column in schema
// order, otherwise the named ones in the given order, and an unknown name throws. The position in
// m_cols is the field index that every getter and setter takes.
XBaseSet::XBaseSet(KVDatabase *database, const char *table, const QStringList &columns)
    : m_pDatabase(database ? database : &theDatabase()), m_table(&Schema::Require(QLatin1String(table)))
{
    if (columns.isEmpty()) {
        for (const ColumnDef &c : m_table->columns)
            m_cols.push_back(&c);
    } else {
        for (const QString &name : columns) {
            const ColumnDef *c = m_table->Column(name);
            if (!c)
                throw std::logic_error("no such column: " + name.toStdString());
            m_cols.push_back(c);
        }
    }
    // m_nameHash runs parallel to m_cols, so FindField compares hashes before names.
    for (const ColumnDef *c : m_cols)
        m_nameHash.push_back(FoldedHash(c->name));
    m_values.resize(m_cols.size());
    m_original.resize(m_cols.size());
    m_dirty.assign(m_cols.size(), 0);
    // The columns are fixed from here on, so the fetch text is built once. For columns ID and NAME
    // of table T it is "SELECT [ID], [NAME] FROM [T] WHERE rowid = ?".
    BuildFetchSql();
}

XBaseSet::~XBaseSet() = default;

QString XBaseSet::GetDefaultSQL() const
{
    // This is the bracketed table name, used both as the FROM target and in error reports.
    return QStringLiteral("[%1]").arg(QLatin1String(m_table->name));
}

void XBaseSet::BuildFetchSql()
{
    QByteArray sql = "SELECT ";
    for (size_t i = 0; i < m_cols.size(); ++i) {
        if (i)
            sql += ", ";
        sql += "[" + QByteArray(m_cols[i]->name) + "]";
    }
    m_fetchSql = sql + " FROM [" + QByteArray(m_table->name) + "] WHERE rowid = ?";
}

SqlConnection &XBaseSet::Conn()
{
    // A set follows its user's thread; each thread has its own connection.
    const Qt::HANDLE thread = QThread::currentThreadId();
    // The connection is kept until it closes or the set is used from another thread.
    if (!m_conn || !m_conn->IsOpen() || m_connThread != thread) {
        m_conn = m_pDatabase->ConnectionPtr();
        m_connThread = thread;
    }
    return *m_conn;
}

void XBaseSet::EnsureOpen() const
{
    // Code 21 is the one every misuse of the set reports.
    if (!m_open)
        throw DbException(21, QStringLiteral("Record set is not open"), GetDefaultSQL(),
                          QStringLiteral("the record set is not open"));
}

// --- open, requery, moves -------------------------------------------------------------------

bool XBaseSet::Open()
{
    // Any pending AddNew or Edit is dropped without being written.
    m_mode = Mode::None;
    QString sql = QStringLiteral("SELECT rowid FROM ") + GetDefaultSQL();
    if (!m_filter.isEmpty())
        sql += QStringLiteral(" WHERE ") + m_filter.text;
    if (!m_sort.trimmed().isEmpty())
        sql += QStringLiteral(" ORDER BY ") + m_sort;
    SqlStatement &st = Conn().Prepare(sql);
    st.BindAll(m_filter.args);
    std::vector<qint64> keys;
    // The whole keyset is read at once. Later moves never rerun the query, rows that others add
    // stay unseen until Requery, and rows that others remove read as deleted.
    while (st.Step())
        keys.push_back(st.Int64(0));
    // The reset frees the prepared statement for its next use.
    st.Reset();
    m_keys.swap(keys);
    m_open = true;
    // An empty result leaves no row, so IsBOF and IsEOF are both true.
    m_pos = m_keys.empty() ? -1 : 0;
    FetchCurrent();
    return true;
}

void XBaseSet::Close()
{
    m_open = false;
    m_mode = Mode::None;
    m_keys.clear();
    m_pos = -1;
    m_deleted = false;
    ClearValues();
}

bool XBaseSet::Requery()
{
    // Requery reruns the query with the current filter and sort and returns to the first row.
    return Open();
}

bool XBaseSet::Select(const SqlExpr &filter)
{
    m_filter = filter;
    // Only the filter is replaced; the sort set earlier still applies.
    return m_open ? Requery() : Open();
}

bool XBaseSet::Select(const SqlExpr &filter, const QString &sort)
{
    m_sort = sort;
    return Select(filter);
}

bool XBaseSet::SelectRowid(qint64 rowid)
{
    // The filter is stored so that a later Requery finds the row again by its rowid, while this
    // call builds the one-key keyset without a query.
    m_filter = SqlExpr(QStringLiteral("rowid = ?"), {rowid});
    m_mode = Mode::None;
    m_keys.assign(1, rowid);
    m_open = true;
    m_pos = 0;
    FetchCurrent();
    // A rowid with no row gives an empty set, and the call still returns true.
    if (m_deleted) {
        m_deleted = false;
        m_keys.clear();
        m_pos = -1;
    }
    return true;
}

bool XBaseSet::IsBOF() const
{
    return m_keys.empty() || m_pos < 0;
}

bool XBaseSet::IsEOF() const
{
    return m_keys.empty() || m_pos >= int(m_keys.size());
}

// Clearing the dirty flags as well leaves nothing to write.
void XBaseSet::ClearValues()
{
    for (QVariant &v : m_values) {
        if (v.isValid())
            v.clear();
    }
    std::fill(m_dirty.begin(), m_dirty.end(), 0);
}

void XBaseSet::FetchCurrent()
{
    m_deleted = false;
    // An off-row position (BOF or EOF) leaves every value invalid.
    if (m_pos < 0 || m_pos >= int(m_keys.size())) {
        ClearValues();
        return;
    }
    SqlStatement &st = Conn().Prepare(m_fetchSql);
    st.Bind(1, m_keys[size_t(m_pos)]);
    if (!st.Step()) {
        // Gone since the keyset was read: it reads as deleted, never as garbage.
        st.Reset();
        ClearValues();
        m_deleted = true;
        return;
    }
    for (size_t i = 0; i < m_cols.size(); ++i) {
        const int col = int(i);
        QVariant &v = m_values[i];
        // SQL NULL becomes an invalid QVariant, which GetText reads as empty and the number
        // getters read as 0.
        if (st.IsNull(col)) {
            v = QVariant();
            continue;
        }
        // Integer kinds are held as qint64 and currency and float as double. Every other kind,
        // dates included, is held as text.
        switch (m_cols[i]->type) {
        case ColumnType::Integer:
        case ColumnType::Logical:
        case ColumnType::Identity:
            v = QVariant(st.Int64(col));
            break;
        case ColumnType::Currency:
        case ColumnType::Float:
            v = QVariant(st.Double(col));
            break;
        default:
            v = QVariant(st.Text(col));
            break;
        }
    }
    st.Reset();
    // A row just read has nothing to write.
    std::fill(m_dirty.begin(), m_dirty.end(), 0);
}

void XBaseSet::LeaveEditMode()
{
    m_mode = Mode::None;
}

void XBaseSet::SetAbsolutePosition(int position)
{
    EnsureOpen();
    // Moving drops a pending add or edit without writing it.
    LeaveEditMode();
    // Positions count from 1. With 3 keys, position 2 gives m_pos 1, position 5 gives 3 (EOF), and
    // 0 gives -1 (BOF).
    if (position < 1)
        m_pos = -1;
    else if (position > int(m_keys.size()))
        m_pos = int(m_keys.size());
    else
        m_pos = position - 1;
    FetchCurrent();
}

void XBaseSet::MoveFirst()
{
    SetAbsolutePosition(1);
}

void XBaseSet::MoveLast()
{
    // On an empty set this asks for position 0, which is BOF.
    SetAbsolutePosition(int(m_keys.size()));
}

void XBaseSet::MoveNext()
{
    Move(1);
}

void XBaseSet::MovePrev()
{
    Move(-1);
}

void XBaseSet::Move(int rows)
{
    EnsureOpen();
    // The target is clamped: at m_pos 2 of 3 keys, Move(5) gives 3 (EOF) and Move(-10) gives -1.
    const int target = qBound(-1, m_pos + rows, int(m_keys.size()));
    LeaveEditMode();
    m_pos = target;
    FetchCurrent();
}

void XBaseSet::MoveToRecord(int position)
{
    // Already on that row with no pending write, so the values are not read again. Any other case
    // reads the row afresh.
    if (m_open && !IsEOF() && m_pos >= 0 && m_pos + 1 == position && m_mode == Mode::None)
        return;
    SetAbsolutePosition(position);
}

qint64 XBaseSet::GetBookmark() const
{
    // The bookmark is the rowid; off the keyset it is 0.
    if (m_pos < 0 || m_pos >= int(m_keys.size()))
        return 0;
    return m_keys[size_t(m_pos)];
}

bool XBaseSet::SetBookmark(qint64 bookmark)
{
    EnsureOpen();
    // A linear search over the keyset. A rowid not in it returns false and leaves the position and
    // values as they were.
    for (size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i] == bookmark) {
            LeaveEditMode();
            m_pos = int(i);
            FetchCurrent();
            return true;
        }
    }
    return false;
}

// --- writes ------------------------------------------------------------------------------------

void XBaseSet::AddNew()
{
    // AddNew needs no open set. With m_rowKept false, Update on a closed set clears the values
    // afterwards.
    m_mode = Mode::Adding;
    m_rowKept = false;
    ClearValues();
}

void XBaseSet::TakeNewRow(NewRow &row)
{
    if (m_mode != Mode::Adding)
        throw std::logic_error("no new row to take");
    // The prepared values and flags pass to `row` unwritten. The set takes row's former vectors,
    // sized to the column count, and leaves add mode.
    std::swap(m_values, row.values);
    std::swap(m_dirty, row.dirty);
    m_values.resize(m_cols.size());
    m_dirty.resize(m_cols.size());
    m_mode = Mode::None;
}

void XBaseSet::AddNewRow(NewRow &row)
{
    // Only a row taken from a set of the same columns fits.
    if (row.values.size() != m_cols.size() || row.dirty.size() != m_cols.size())
        throw std::logic_error("a new row of other columns");
    std::swap(m_values, row.values);
    std::swap(m_dirty, row.dirty);
    m_mode = Mode::Adding;
    // m_rowKept makes Update on a closed set leave these values in place instead of clearing them.
    m_rowKept = true;
}

void XBaseSet::Edit()
{
    EnsureOpen();
    if (m_pos < 0 || m_pos >= int(m_keys.size()) || m_deleted)
        throw DbException(21, QStringLiteral("No current record"), GetDefaultSQL(),
                          QStringLiteral("there is no current record to edit"));
    // The copy lets Update write only the columns that differ from what was read.
    m_original = m_values;
    std::fill(m_dirty.begin(), m_dirty.end(), 0);
    m_mode = Mode::Editing;
}

void XBaseSet::CancelUpdate()
{
    if (m_mode == Mode::None)
        return;
    m_mode = Mode::None;
    // Reading the row again discards the unsaved values; a closed set just clears them.
    if (m_open)
        FetchCurrent();
    else
        ClearValues();
}

SqlStatement &XBaseSet::InsertStatement(SqlConnection &c, const std::vector<int> &changed)
{
    // Rows read from one kind of item write the same columns, row after row:
    // the last row's statement serves without its text being looked up.
    if (m_lastInsert && m_lastInsertCache == c.CacheId() && changed == m_lastInsertColumns)
        return m_lastInsert->Reset();
    // The statement is cached again only while the connection's CacheId stays the same.
    m_lastInsert = &c.Prepare(InsertSqlOf(changed));
    m_lastInsertCache = c.CacheId();
    m_lastInsertColumns = changed;
    return *m_lastInsert;
}

QByteArray XBaseSet::InsertSqlOf(const std::vector<int> &changed)
{
    // The mask is one character per column and keys the SQL cache: with 4 columns and changed {0,
    // 2} it is "1010".
    QByteArray mask(int(m_cols.size()), '0');
    for (int i : changed)
        mask[i] = '1';
    auto it = m_insertSql.find(mask);
    if (it != m_insertSql.end())
        return it.value();
    QByteArray sql = "INSERT INTO [" + QByteArray(m_table->name) + "] ";
    if (changed.empty()) {
        // With no column set, the row takes the table's defaults.
        sql += "DEFAULT VALUES";
    } else {
        QByteArray names;
        QByteArray marks;
        for (size_t k = 0; k < changed.size(); ++k) {
            if (k) {
                names += ", ";
                marks += ", ";
            }
            names += "[" + QByteArray(m_cols[size_t(changed[k])]->name) + "]";
            marks += "?";
        }
        // For example "INSERT INTO [T] ([A], [C]) VALUES (?, ?)".
        sql += "(" + names + ") VALUES (" + marks + ")";
    }
    return m_insertSql.insert(mask, sql).value();
}

namespace {

bool IsTextColumn(ColumnType type)
{
    switch (type) {
    case ColumnType::Integer:
    case ColumnType::Logical:
    case ColumnType::Identity:
    case ColumnType::Currency:
    case ColumnType::Float:
        return false;
    default:
        return true;
    }
}

const QString *StringIn(const QVariant &value)
{
    // This points into the variant's own string, so no copy is made; it is null for any other held
    // type.
    return value.typeId() == QMetaType::QString ? static_cast<const QString *>(value.constData()) : nullptr;
}

} // namespace

// The columns' values bound from `first` on. Texts are bound without a copy
// of their own: their UTF-8 is written into one buffer the set keeps from
// row to row, with room for all of them made first so that nothing moves
// while the statement points into it.
void XBaseSet::BindColumns(SqlStatement &st, const std::vector<int> &columns, int first)
{
    // The first pass adds up the encoder's worst-case room for each non-empty text. A value that
    // is not a string is converted once just to get its size.
    qsizetype room = 0;
    for (int i : columns) {
        // A value held here is null only when invalid (isValid is inline, isNull is not).
        const QVariant &value = m_values[size_t(i)];
        if (value.isValid() && IsTextColumn(m_cols[size_t(i)]->type)) {
            const QString *text = StringIn(value);
            const qsizetype size = text ? text->size() : value.toString().size();
            if (size > 0)
                room += m_encoder.requiredSpace(size);
        }
    }
    // The buffer is resized only here, so texts bound below stay valid until the next BindColumns.
    // The statement must run before then, as Update does.
    m_texts.resize(room);
    char *at = m_texts.data();
    int index = first;
    for (int i : columns) {
        const QVariant &value = m_values[size_t(i)];
        if (!value.isValid()) {
            st.BindNull(index++);
            continue;
        }
        switch (m_cols[size_t(i)]->type) {
        case ColumnType::Integer:
        case ColumnType::Logical:
        case ColumnType::Identity:
            st.Bind(index++, value.toLongLong());
            continue;
        case ColumnType::Currency:
        case ColumnType::Float:
            st.Bind(index++, value.toDouble());
            continue;
        default:
            break;
        }
        const QString *held = StringIn(value);
        if (held && held->isEmpty()) {
            // Most of a received row's texts are empty: no encoder for them.
            st.BindUtf8Kept(index++, "", 0);
            continue;
        }
        // A non-string value in a text column is bound through a temporary string.
        const QString other = held ? QString() : value.toString();
        const QString &text = held ? *held : other;
        char *const start = at;
        at = m_encoder.appendToBuffer(at, text);
        if (m_encoder.hasError()) {
            // What toUtf8 writes for a lone surrogate ('?'), not the encoder's U+FFFD.
            m_encoder.resetState();
            const QByteArray utf8 = text.toUtf8();
            std::memcpy(start, utf8.constData(), size_t(utf8.size()));
            at = start + utf8.size();
        }
        // The bound length is what the encoder or the toUtf8 copy wrote.
        st.BindUtf8Kept(index++, start, at - start);
    }
}

bool XBaseSet::Update()
{
    if (m_mode == Mode::None)
        throw DbException(21, QStringLiteral("Update without AddNew or Edit"), GetDefaultSQL(),
                          QStringLiteral("the record set is not in add or edit mode"));
    // A read-only set writes nothing and keeps its mode.
    if (m_readOnly)
        return false;
    SqlConnection &c = Conn();
    // Kept between rows with their room: a poll writes thousands.
    std::vector<int> &changed = m_changed;
    changed.clear();
    changed.reserve(m_cols.size());
    if (m_mode == Mode::Adding) {
        for (size_t i = 0; i < m_cols.size(); ++i) {
            // Adding writes only the marked columns; the rest take the table's defaults.
            if (m_dirty[i])
                changed.push_back(int(i));
        }
        SqlStatement &st = InsertStatement(c, changed);
        BindColumns(st, changed, 1);
        st.Exec();
        m_lastInsertId = c.LastInsertId();
        m_mode = Mode::None;
        if (m_open) {
            // Rows added through the set show at its end.
            m_keys.push_back(m_lastInsertId);
            if (m_pos >= int(m_keys.size()) - 1)
                m_pos = int(m_keys.size());
        }
        if (m_open)
            FetchCurrent();
        else if (!std::exchange(m_rowKept, false))
            ClearValues();
        return true;
    }

    // Only what this set changed, so another writer's columns stay as they are.
    for (size_t i = 0; i < m_cols.size(); ++i) {
        // A marked column set back to the value it had when read is not written.
        if (m_dirty[i] && m_values[i] != m_original[i])
            changed.push_back(int(i));
    }
    m_mode = Mode::None;
    // Nothing differs, so the call succeeds without touching the database.
    if (changed.empty())
        return true;
    QByteArray sql = "UPDATE [" + QByteArray(m_table->name) + "] SET ";
    for (size_t k = 0; k < changed.size(); ++k) {
        if (k)
            sql += ", ";
        sql += "[" + QByteArray(m_cols[size_t(changed[k])]->name) + "] = ?";
    }
    sql += " WHERE rowid = ?";
    SqlStatement &st = c.Prepare(sql);
    BindColumns(st, changed, 1);
    // The rowid takes the mark after the columns: with 2 changed columns it is bound to ?3.
    st.Bind(int(changed.size()) + 1, m_keys[size_t(m_pos)]);
    st.Exec();
    // False when no row was changed, as when the row has gone.
    const bool written = c.Changes() > 0;
    // Reading the row again shows what the database holds, or marks the row deleted.
    FetchCurrent();
    return written;
}

void XBaseSet::Delete()
{
    EnsureOpen();
    if (m_pos < 0 || m_pos >= int(m_keys.size()) || m_deleted)
        throw DbException(21, QStringLiteral("No current record"), GetDefaultSQL(),
                          QStringLiteral("there is no current record to delete"));
    if (m_readOnly)
        return;
    m_mode = Mode::None;
    // The key stays in the keyset. The position stays put and reads as deleted until a move, and
    // coming back to it later reads it as deleted again.
    Conn().Exec(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(GetDefaultSQL()), {m_keys[size_t(m_pos)]});
    ClearValues();
    m_deleted = true;
}

// --- fields ------------------------------------------------------------------------------------

QString XBaseSet::GetFieldName(int index) const
{
    return QLatin1String(m_cols[size_t(index)]->name);
}

int XBaseSet::FindField(const char *name) const
{
    // Names are mostly literals of the readers' tables, at the same address
    // every time: the position found for an address is tried first (and
    // checked, since a caller's buffer may hold another name next time).
    // Literals lie a few bytes apart: the address is mixed before it picks a slot.
    // Two slots per address: a reader's sixty names would otherwise meet in
    // a few slots and push each other out at every row.
    static_assert(std::tuple_size_v<decltype(m_byAddress)> == 128);
    // The top 7 bits of the product pick one of the 128 slots, so nearby addresses spread out.
    const size_t at = size_t((quint64(quintptr(name)) * 0x9E3779B97F4A7C15ull) >> (64 - 7));
    AddressSlot &first = m_byAddress[at];
    AddressSlot &second = m_byAddress[(at + 1) % 128];
    for (const AddressSlot *s : {&first, &second}) {
        // A matching address is trusted only once its column name compares equal.
        if (s->name == name && std::strcmp(m_cols[size_t(s->index)]->name, name) == 0)
            return s->index;
    }
    // The same address is refreshed in place, then an empty slot is filled, else the older entry
    // moves to the second slot and the first takes this name.
    auto remember = [&](int index) {
        if (!first.name || first.name == name) {
            first = {name, index};
        } else if (!second.name || second.name == name) {
            second = {name, index};
        } else {
            second = first;
            first = {name, index};
        }
    };
    const size_t n = m_cols.size();
    // m_lastFound is one past the last column found, so columns read in order match on the first,
    // case-sensitive compare.
    const size_t start = m_lastFound < n ? m_lastFound : 0;
    // Readers name fields as the schema writes them, mostly in column order.
    if (start < n && std::strcmp(m_cols[start]->name, name) == 0) {
        m_lastFound = start + 1;
        remember(int(start));
        return int(start);
    }
    // Otherwise the search ignores case: equal hashes pick the candidates that qstricmp confirms.
    const uint32_t h = FoldedHash(name);
    auto scan = [&](size_t from, size_t to) -> int {
        for (size_t i = from; i < to; ++i) {
            if (m_nameHash[i] == h && qstricmp(m_cols[i]->name, name) == 0) {
                m_lastFound = i + 1;
                return int(i);
            }
        }
        return -1;
    };
    int found = scan(start, n);
    // The scan wraps round from `start` to the first column. An unknown name returns -1 and is not
    // remembered.
    if (found < 0)
        found = scan(0, start);
    if (found >= 0)
        remember(found);
    return found;
}

int XBaseSet::FieldIndex(const char *name) const
{
    const int i = FindField(name);
    // FieldIndex is FindField for names that must exist: an unknown one throws.
    if (i < 0)
        throw std::logic_error(std::string("record set of ") + m_table->name + " has no column " + name);
    return i;
}

const std::vector<int> &XBaseSet::FieldIndexes(std::span<const RecordXml::Field> fields) const
{
    // A table at the same address holds the same names, unless it lives on
    // a caller's stack: the names are checked, by address.
    auto same = [&](const TableColumns &t) {
        // Tables are told apart by the address of their array, and their names by pointer
        // equality, not content.
        if (t.fields != fields.data() || t.names.size() != fields.size())
            return false;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (t.names[i] != fields[i].column)
                return false;
        }
        return true;
    };
    for (const TableColumns &t : m_tableColumns) {
        if (same(t))
            return t.indexes;
    }
    TableColumns found {fields.data(), {}, {}};
    for (const RecordXml::Field &f : fields) {
        found.names.push_back(f.column);
        found.indexes.push_back(FieldIndex(f.column));
    }
    // A reader uses a few tables: a set that meets many starts over.
    if (m_tableColumns.size() >= 16)
        m_tableColumns.clear();
    m_tableColumns.push_back(std::move(found));
    return m_tableColumns.back().indexes;
}

QString XBaseSet::GetText(int index) const
{
    const QVariant &v = m_values[size_t(index)];
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

qint64 XBaseSet::GetInt64(int index) const
{
    const QVariant &v = m_values[size_t(index)];
    if (v.isNull())
        return 0;
    // Text in the row converts like TextToInt64 ("12.7" gives 12), and doubles saturate.
    if (v.typeId() == QMetaType::QString)
        return TextToInt64(v.toString());
    if (v.typeId() == QMetaType::Double)
        return SaturatedInt64(v.toDouble());
    return v.toLongLong();
}

double XBaseSet::GetDouble(int index) const
{
    const QVariant &v = m_values[size_t(index)];
    return v.isNull() ? 0.0 : v.toDouble();
}

QDateTime XBaseSet::GetDate(int index) const
{
    const QVariant &v = m_values[size_t(index)];
    // Dates are held as text and parsed on each read.
    return v.isNull() ? QDateTime() : SqlValue::ParseDateTime(v.toString());
}

void XBaseSet::SetDate(int index, const QDateTime &value)
{
    // An invalid date stores NULL.
    SetFieldValue(index, value.isValid() ? QVariant(SqlValue::FormatDateTime(value)) : QVariant());
}

void XBaseSet::SetNow(const char *name)
{
    // Without QDateTime's local time, which checks the zone file on every call.
    SetText(name, SqlValue::FormatSeconds(QDateTime::currentSecsSinceEpoch()));
}

// Readers set tens of values per row: a number in an integer column and a
// text in a text column are taken without the conversions of SetFieldValue.
void XBaseSet::SetInt(int index, qint64 value)
{
    const size_t i = size_t(index);
    // at() throws for an index outside the columns.
    switch (m_cols.at(i)->type) {
    case ColumnType::Integer:
    case ColumnType::Identity:
        m_values[i] = QVariant(value);
        break;
    case ColumnType::Logical:
        // Logical columns hold only 0 or 1: 5 stores 1.
        m_values[i] = QVariant(qint64(value != 0 ? 1 : 0));
        break;
    default:
        // Any other column kind takes the conversions of SetFieldValue.
        SetFieldValue(index, QVariant(value));
        return;
    }
    m_dirty[i] = 1;
}

void XBaseSet::SetText(int index, const QString &value)
{
    const size_t i = size_t(index);
    if (!IsTextColumn(m_cols.at(i)->type)) {
        SetFieldValue(index, QVariant(value));
        return;
    }
    // A null text is held as an empty one, as SetFieldValue holds it.
    m_values[i] = QVariant(value);
    m_dirty[i] = 1;
}

void XBaseSet::SetFieldValue(int index, const QVariant &value)
{
    const size_t i = size_t(index);
    QVariant &slot = m_values.at(i);
    // Storing NULL marks the column too, so Update writes the NULL.
    m_dirty[i] = 1;
    if (value.isNull() || !value.isValid()) {
        slot = QVariant();
        return;
    }
    switch (m_cols[i]->type) {
    case ColumnType::Integer:
    case ColumnType::Identity:
        // Text goes through TextToInt64 and reals saturate: "12.7" and 12.7 both store 12.
        if (value.typeId() == QMetaType::QString)
            slot = QVariant(TextToInt64(value.toString()));
        else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            slot = QVariant(SaturatedInt64(value.toDouble()));
        else
            slot = QVariant(value.toLongLong());
        break;
    case ColumnType::Logical:
        // Either truth reading sets the flag.
        slot = QVariant(qint64(value.toBool() || value.toLongLong() != 0 ? 1 : 0));
        break;
    case ColumnType::Currency:
        slot = QVariant(SqlValue::RoundCurrency(value.toDouble()));
        break;
    case ColumnType::Float:
        slot = QVariant(value.toDouble());
        break;
    case ColumnType::DateTime:
        // A QDateTime is stored as formatted text; any other value is kept as its text.
        if (value.typeId() == QMetaType::QDateTime)
            slot = QVariant(SqlValue::FormatDateTime(value.toDateTime()));
        else
            slot = QVariant(value.toString());
        break;
    default:
        // Any other kind stores text, converting values that are not strings.
        slot = value.typeId() == QMetaType::QString ? value : QVariant(value.toString());
        break;
    }
}

// --- folder filter and search -------------------------------------------------------------------

SqlExpr XBaseSet::GetFolderFilter(int)
{
    // An empty expression means no folder condition.
    return {};
}

QString XBaseSet::GetIdText() const
{
    return {};
}

void XBaseSet::SplitWords(const QString &text)
{
    // Only spaces split: "a  b" gives two words, while a tab stays inside a word.
    m_words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

void XBaseSet::SetSearchText(QString &text)
{
    // The caller's text is trimmed in place.
    text = text.trimmed();
    m_searchText = text;
    ResetFilter();
    // An empty search leaves the filter as ResetFilter made it.
    if (m_searchText.isEmpty()) {
        m_words.clear();
        return;
    }
    SplitWords(m_searchText);
    BuildSearchFilter();
    // One word, or a filter SQLite accepts, needs no trimming.
    if (m_words.size() <= 1 || SearchFitsLimits())
        return;
    // A text of many words makes more terms than SQLite takes (expression
    // depth, bound values): keep the most leading words that fit.
    const QStringList all = m_words;
    // A binary search on the word count: `fits` is taken to fit and `tooMany` fails. With 10 words
    // it tries 5, then 7, then 6, until the two meet.
    int fits = 1, tooMany = int(all.size());
    while (tooMany - fits > 1) {
        const int n = fits + (tooMany - fits) / 2;
        m_words = all.mid(0, n);
        ResetFilter();
        BuildSearchFilter();
        (SearchFitsLimits() ? fits : tooMany) = n;
    }
    m_words = all.mid(0, fits);
    ResetFilter();
    BuildSearchFilter();
    // The log is written only when an application object exists.
    if (AppCore *app = theAppIfAny())
        app->WriteLog(QStringLiteral("The search keeps its first %1 words and drops %2.").arg(fits).arg(all.size() - fits),
                      QStringLiteral("Search"), 3);
}

bool XBaseSet::SearchFitsLimits() const
{
    const QByteArray sql = (QStringLiteral("SELECT 1 FROM ") + GetDefaultSQL() + QStringLiteral(" WHERE (") +
                            m_filter.text + QStringLiteral(")"))
                               .toUtf8();
    sqlite3_stmt *stmt = nullptr;
    // The statement is only prepared, never run. Any failure to prepare counts as not fitting.
    const int rc = sqlite3_prepare_v2(m_pDatabase->Connection().Handle(), sql.constData(), int(sql.size()), &stmt,
                                      nullptr);
    sqlite3_finalize(stmt);
    return rc == SQLITE_OK;
}

void XBaseSet::BuildSearchFilter()
{
    // "red car" matches the whole text in some field, or each word in some field: (whole) OR
    // ((red) AND (car)).
    SqlExpr whole;
    AddFieldSearch(whole, m_searchText);
    SqlExpr search = Group(whole);
    if (m_words.size() > 1) {
        search += SqlExpr(QStringLiteral(" OR ("));
        for (int i = 0; i < m_words.size(); ++i) {
            if (i)
                search += SqlExpr(QStringLiteral(" AND "));
            SqlExpr word;
            AddFieldSearch(word, m_words[i]);
            search += Group(word);
        }
        search += SqlExpr(QStringLiteral(")"));
    }
    // The folder's filter holds around every alternative of the search.
    if (m_filter.isEmpty())
        m_filter = search;
    else
        m_filter = SqlExpr(QStringLiteral("(")) + m_filter + SqlExpr(QStringLiteral(") AND (")) + search +
                   SqlExpr(QStringLiteral(")"));
}

SqlExpr XBaseSet::FormatNumberCondition(const QString &column, const QString &op, qint64 value) const
{
    // The column and operator go into the SQL text, and only the value is bound.
    return SqlExpr(QStringLiteral("%1 %2 ?").arg(column, op), {value});
}

SqlExpr XBaseSet::FormatTextCondition(const QString &column, const QString &op, const QString &value) const
{
    // Column and value each pass through TRIM and then UCASE before they are compared.
    return SqlExpr(QStringLiteral("UCASE(TRIM(%1)) %2 UCASE(TRIM(?))").arg(column, op), {value});
}

QString XBaseSet::FormatLikePattern(const QString &value) const
{
    // "abc" becomes "%abc%".
    return QLatin1Char('%') + value + QLatin1Char('%');
}

void XBaseSet::AddOrCondition(const QString &column, const QString &op, const QString &value, SqlExpr &list,
                              bool numeric) const
{
    SqlExpr cond;
    if (numeric) {
        // A number beyond 64 bits matches no integer column: no condition, no overflow.
        bool ok = false;
        // "123" gives a condition. "-5" and "12a" are not all digits, and "99999999999999999999"
        // fails toLongLong, so none of these adds one.
        const qint64 n = IsAllDigits(value) ? value.toLongLong(&ok) : 0;
        if (!ok)
            return;
        cond = FormatNumberCondition(column, op, n);
    } else {
        cond = FormatTextCondition(column, op, value);
    }
    // Conditions are joined by OR.
    if (!list.isEmpty())
        list += SqlExpr(QStringLiteral(" OR "));
    list += cond;
}

void XBaseSet::AddFieldSearch(SqlExpr &, const QString &) const
{
}

int XBaseSet::CountRecords(const SqlExpr &extraIn)
{
    SqlExpr extra = extraIn;
    // A leading "AND " (any case) is dropped, so " and x = 1" becomes "x = 1".
    extra.text = extra.text.trimmed();
    if (extra.text.startsWith(QLatin1String("AND "), Qt::CaseInsensitive))
        extra.text = extra.text.mid(4);
    SqlExpr where;
    if (!m_filter.isEmpty()) {
        where = SqlExpr(QStringLiteral(" WHERE (")) + m_filter + SqlExpr(QStringLiteral(")"));
        if (!extra.isEmpty())
            where += SqlExpr(QStringLiteral(" AND ")) + extra;
    } else if (!extra.isEmpty()) {
        where = SqlExpr(QStringLiteral(" WHERE ")) + extra;
    }
    // The count runs in the database, so it reflects rows added or removed since the keyset was
    // read.
    return m_pDatabase->ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ") + GetDefaultSQL() + where.text,
                                      where.args);
}
