#include "InventoryWriter.h"

#include "db/Schema.h"
#include "db/SqlDb.h"

#include <QDateTime>

#include <sqlite3.h>

#include <cstring>
#include <stdexcept>

namespace Inv {

namespace {
constexpr const char *Names[ColumnCount] = {
    "ID", "P_STOCK_NUMBER", "P_OEM_NUMBER", "P_AAIA_NUMBER", "P_INTERCHANGE_NUMBER", "P_TYPE", "P_CATEGORY",
    "P_NAME", "P_QUANTITY", "P_BRAND", "P_PRICE", "P_CORE_DEPOSIT", "P_SHIPPING_GROUP", "P_COLOR", "P_SIDE",
    "P_HANDLING", "P_WEIGHT", "P_BUY_URL", "P_PICTURE_URL", "P_NOTES", "V_MAKE", "V_MODEL", "V_YEAR",
    "V_END_YEAR", "V_TRANSMISSION", "V_AXLE", "V_BODY_STYLE", "V_ENGINE", "V_ENGINE_SIZE", "V_ENGINE_SIZE_UNIT",
    "V_DELIVERY", "V_FUEL", "V_ASPIRATION", "V_VIN", "WHEEL_WIDTH", "WHEEL_HEIGHT", "SOURCE",
};

// The table's description and this list must agree, or every row would land in the wrong column.
bool CheckAgainstSchema()
{
    const TableDef &t = Schema::Require(QStringLiteral("Inventory"));
    for (int i = 0; i < ColumnCount; ++i) {
        if (t.ColumnIndex(QLatin1String(Names[i])) != i)
            throw std::logic_error(std::string("Inventory column out of place: ") + Names[i]);
    }
    return true;
}
} // namespace

const char *Name(int column)
{
    return column >= 0 && column < ColumnCount ? Names[column] : "";
}

int Find(std::string_view upperName)
{
    for (int i = 0; i < ColumnCount; ++i) {
        if (upperName == Names[i])
            return i;
    }
    return -1;
}

bool IsCurrency(int column)
{
    return column == P_PRICE || column == P_CORE_DEPOSIT || column == P_HANDLING;
}

bool IsInteger(int column)
{
    return column == ID || column == P_QUANTITY;
}

bool IsNumber(int column)
{
    return IsCurrency(column) || IsInteger(column) || column == P_WEIGHT;
}

} // namespace Inv

// --- InvRow -----------------------------------------------------------------------------------

void InvRow::SetText(int column, std::string_view value)
{
    m_text[column] = value;
    m_mask |= uint64_t(1) << column;
    m_ownedMask &= ~(uint64_t(1) << column);
}

std::string &InvRow::OwnText(int column)
{
    std::string &s = m_owned[column];
    s.clear();
    m_mask |= uint64_t(1) << column;
    m_ownedMask |= uint64_t(1) << column;
    return s;
}

void InvRow::SetDouble(int column, double value)
{
    m_number[column] = value;
    m_mask |= uint64_t(1) << column;
}

void InvRow::SetInt(int column, int64_t value)
{
    m_integer[column] = value;
    m_mask |= uint64_t(1) << column;
}

// --- KeyFilter --------------------------------------------------------------------------------

namespace {
// FNV-1a, then mixed: the four probes are taken from its two halves.
uint64_t HashKey(std::string_view key)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}
// The key's bits all lie in one 64-bit word: one memory read a key.
constexpr int Probes = 4;

uint64_t KeyBits(uint64_t h)
{
    uint64_t bits = 0;
    for (int i = 0; i < Probes; ++i)
        bits |= uint64_t(1) << ((h >> (40 + 6 * i)) & 63);
    return bits;
}
} // namespace

void KeyFilter::Add(std::string_view key)
{
    if (m_words.empty())
        m_words.assign(Bits / 64, 0);
    const uint64_t h = HashKey(key);
    m_words[h & (Bits / 64 - 1)] |= KeyBits(h);
}

bool KeyFilter::MayContain(std::string_view key) const
{
    if (m_words.empty())
        return false;
    const uint64_t h = HashKey(key);
    const uint64_t bits = KeyBits(h);
    return (m_words[h & (Bits / 64 - 1)] & bits) == bits;
}

// --- InventoryWriter ----------------------------------------------------------------------------

InventoryWriter::InventoryWriter(SqlConnection &connection) : m_connection(connection)
{
    static const bool checked = Inv::CheckAgainstSchema();
    (void)checked;
    const QByteArray keyIndex = TableDef::IndexName("Inventory", "SOURCE");
    for (const char *columns : Schema::Require(QStringLiteral("Inventory")).indexes) {
        if (TableDef::IndexName("Inventory", columns) == keyIndex)
            continue;
        for (const QByteArray &name : QByteArray(columns).split(',')) {
            const int c = Inv::Find(name.trimmed().toStdString());
            if (c >= 0)
                m_indexedColumns |= uint64_t(1) << c;
        }
    }
}

InventoryWriter::~InventoryWriter()
{
    if (m_transaction && m_transaction->IsActive()) {
        try {
            m_transaction->Rollback();
        } catch (...) {
        }
    }
}

void InventoryWriter::EnsureSourceIndex(SqlConnection &connection)
{
    connection.ExecScript("CREATE INDEX IF NOT EXISTS [" + TableDef::IndexName("Inventory", "SOURCE") +
                          "] ON [Inventory] ([SOURCE])");
}

const std::string &InventoryWriter::Fold(std::string_view key) const
{
    // The column compares without ASCII case; the set must agree with it.
    m_fold.assign(key);
    for (char &c : m_fold) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return m_fold;
}

namespace {
// The bounds of the keys that begin with `prefix`, in the column's case-blind order.
std::pair<std::string, std::string> PrefixRange(std::string_view prefix)
{
    std::string low(prefix);
    for (char &c : low) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    std::string high = low;
    while (!high.empty() && static_cast<unsigned char>(high.back()) == 0xFF)
        high.pop_back();
    if (!high.empty()) {
        char next = char(high.back() + 1);
        if (next >= 'A' && next <= 'Z')
            next = '[';  // upper-case letters sort as lower case
        high.back() = next;
    }
    return {low, high};
}

void BindText(SqlStatement &st, int index, std::string_view text)
{
    // A view of nothing still binds an empty text, not NULL.
    const char *data = text.data() ? text.data() : "";
    const int rc = sqlite3_bind_text(st.Handle(), index, data, int(text.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK)
        throw DbException(rc, QStringLiteral("Can not bind a value"), QString(), QString::fromUtf8(sqlite3_errstr(rc)));
}
} // namespace

int InventoryWriter::LoadKeys(std::string_view prefix)
{
    m_filter.Clear();
    m_probedKey.clear();
    const auto [low, high] = PrefixRange(prefix);
    SqlStatement &st = m_connection.Prepare(
        high.empty() ? QByteArray("SELECT [SOURCE] FROM [Inventory] WHERE [SOURCE] >= ?")
                     : QByteArray("SELECT [SOURCE] FROM [Inventory] WHERE [SOURCE] >= ? AND [SOURCE] < ?"));
    BindText(st, 1, low);
    if (!high.empty())
        BindText(st, 2, high);
    int n = 0;
    while (st.Step()) {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st.Handle(), 0));
        if (p) {
            m_filter.Add(Fold(std::string_view(p, size_t(sqlite3_column_bytes(st.Handle(), 0)))));
            ++n;
        }
    }
    st.Reset();
    return n;
}

bool InventoryWriter::IsKnown(std::string_view key)
{
    m_probedKey.assign(key);
    m_probedRows = 0;
    m_probedRowid = 0;
    if (!m_filter.MayContain(Fold(key)))
        return false;
    SqlStatement &st = m_connection.Prepare(QByteArray("SELECT [rowid] FROM [Inventory] WHERE [SOURCE] = ? LIMIT 2"));
    BindKey(st, 1, key);
    while (st.Step()) {
        if (m_probedRows++ == 0)
            m_probedRowid = sqlite3_column_int64(st.Handle(), 0);
    }
    st.Reset();
    return m_probedRows > 0;
}

void InventoryWriter::Begin(bool whole, int64_t expectedRows)
{
    m_whole = whole;
    m_expectedRows = expectedRows;
    m_rowsNoted = 0;
    m_windowRows = m_windowMoved = 0;
    m_tableRows = -1;
    m_dropIndexes = false;
    m_pending = {};
    m_transaction = std::make_unique<SqlTransaction>(m_connection);
    m_batchStart = std::chrono::steady_clock::now();
    m_stamp = SqlValue::FormatDateTime(QDateTime::currentDateTime()).toStdString();
    m_rowsSinceCheck = 0;
}

bool InventoryWriter::InTransaction() const
{
    return m_transaction && m_transaction->IsActive();
}

SqlStatement &InventoryWriter::InsertStatement(uint64_t mask)
{
    auto it = m_inserts.find(mask);
    if (it != m_inserts.end())
        return *it->second;
    QByteArray columns, values;
    for (int c = 0; c < Inv::SOURCE; ++c) {
        if (!((mask >> c) & 1u))
            continue;
        columns += '[' + QByteArray(Inv::Name(c)) + "], ";
        values += "?, ";
    }
    SqlStatement &st = m_connection.Prepare("INSERT INTO [Inventory] (" + columns + "[SOURCE], [LAST_UPDATED]) VALUES (" +
                                            values + "?, ?)");
    m_inserts.emplace(mask, &st);
    return st;
}

namespace {

// "[A] = ?, [B] = ?" for the columns the mask names.
QByteArray SetClause(uint64_t mask)
{
    QByteArray set;
    for (int c = 0; c < Inv::SOURCE; ++c) {
        if (!((mask >> c) & 1u))
            continue;
        if (!set.isEmpty())
            set += ", ";
        set += '[' + QByteArray(Inv::Name(c)) + "] = ?";
    }
    return set;
}

} // namespace

SqlStatement &InventoryWriter::UpdateStatement(uint64_t mask)
{
    auto it = m_updates.find(mask);
    if (it != m_updates.end())
        return *it->second;
    SqlStatement &st = m_connection.Prepare("UPDATE [Inventory] SET " + SetClause(mask) + " WHERE [SOURCE] = ?");
    m_updates.emplace(mask, &st);
    return st;
}

void InventoryWriter::BindRow(SqlStatement &st, const InvRow &row, int *next, uint64_t only)
{
    sqlite3_stmt *h = st.Handle();
    for (int c = 0; c < Inv::SOURCE; ++c) {
        if (!row.Has(c) || !((only >> c) & 1u))
            continue;
        const int index = (*next)++;
        int rc = SQLITE_OK;
        if (Inv::IsInteger(c))
            rc = sqlite3_bind_int64(h, index, row.Int(c));
        else if (Inv::IsCurrency(c))
            rc = sqlite3_bind_double(h, index, SqlValue::RoundCurrency(row.Double(c)));
        else if (c == Inv::P_WEIGHT)
            rc = sqlite3_bind_double(h, index, row.Double(c));
        else
            BindText(st, index, row.Text(c));
        if (rc != SQLITE_OK)
            throw DbException(rc, QStringLiteral("Can not bind a value"), QString(),
                              QString::fromUtf8(sqlite3_errstr(rc)));
    }
}

void InventoryWriter::BindKey(SqlStatement &st, int index, std::string_view key)
{
    BindText(st, index, key);
}

void InventoryWriter::Insert(std::string_view key, const InvRow &row)
{
    const uint64_t mask = row.Mask() & ~(uint64_t(1) << Inv::ID) & ~(uint64_t(1) << Inv::SOURCE);
    SqlStatement &st = InsertStatement(mask);
    int next = 1;
    BindRow(st, row, &next);
    BindKey(st, next, key);
    // One time for the batch, as the column's default would give it.
    BindText(st, next + 1, m_stamp);
    st.Exec();
    m_filter.Add(Fold(key));
    if (m_probedKey == key)
        m_probedKey.clear();
    ++m_pending.inserted;
    NoteRow(true);
}

uint64_t InventoryWriter::ChangedColumns(int64_t rowid, const InvRow &row, uint64_t mask)
{
    // Only the indexed columns are read: those are the ones a write would
    // move in their index whether or not their value changes.
    if (!m_indexedRead) {
        QByteArray columns;
        for (int c = Inv::P_STOCK_NUMBER; c < Inv::SOURCE; ++c) {
            if ((m_indexedColumns >> c) & 1u)
                columns += QByteArray(columns.isEmpty() ? "[" : ", [") + Inv::Name(c) + ']';
        }
        m_indexedRead = &m_connection.Prepare("SELECT " + columns + " FROM [Inventory] WHERE [rowid] = ?");
    }
    SqlStatement &st = *m_indexedRead;
    sqlite3_stmt *h = st.Handle();
    sqlite3_bind_int64(h, 1, rowid);
    if (!st.Step()) {
        st.Reset();
        return mask;
    }
    uint64_t changed = 0;
    int i = 0;
    for (int c = Inv::P_STOCK_NUMBER; c < Inv::SOURCE; ++c) {
        if (!((m_indexedColumns >> c) & 1u))
            continue;
        const int column = i++;
        if (!((mask >> c) & 1u))
            continue;
        // Compared as the update's own test compares: type and all, byte
        // for byte, an empty text the same as none.
        const int type = sqlite3_column_type(h, column);
        bool same = false;
        if (Inv::IsInteger(c)) {
            same = type == SQLITE_INTEGER && sqlite3_column_int64(h, column) == row.Int(c);
        } else if (Inv::IsNumber(c)) {
            const double v = Inv::IsCurrency(c) ? SqlValue::RoundCurrency(row.Double(c)) : row.Double(c);
            same = type == SQLITE_FLOAT && sqlite3_column_double(h, column) == v;
        } else if (type == SQLITE_NULL) {
            same = row.Text(c).empty();
        } else if (type == SQLITE_TEXT) {
            const std::string_view v = row.Text(c);
            const int bytes = sqlite3_column_bytes(h, column);
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(h, column));
            same = size_t(bytes) == v.size() && (v.empty() || std::memcmp(p, v.data(), v.size()) == 0);
        }
        if (!same)
            changed |= uint64_t(1) << c;
    }
    st.Reset();
    return changed;
}

SqlStatement &InventoryWriter::UpdateByRowidStatement(uint64_t mask)
{
    auto it = m_rowidUpdates.find(mask);
    if (it != m_rowidUpdates.end())
        return *it->second;
    // The values bound once, numbered: the row is written only when one of
    // them differs from what it holds, tested in the same step that writes
    // it. A text is compared byte for byte (the column compares without
    // case), and none is the same as an empty one: a text no importer gave
    // reads as empty everywhere, and an export writes it as one.
    QByteArray set, differs;
    int n = 0;
    for (int c = Inv::P_STOCK_NUMBER; c < Inv::SOURCE; ++c) {
        if (!((mask >> c) & 1u))
            continue;
        const QByteArray param = '?' + QByteArray::number(++n);
        const QByteArray column = '[' + QByteArray(Inv::Name(c)) + ']';
        if (!set.isEmpty()) {
            set += ", ";
            differs += " OR ";
        }
        set += column + " = " + param;
        differs += Inv::IsNumber(c) ? column + " IS NOT " + param
                                    : "IFNULL(" + column + ", '') IS NOT " + param + " COLLATE BINARY";
    }
    SqlStatement &st = m_connection.Prepare("UPDATE [Inventory] SET " + set + " WHERE [rowid] = ?" +
                                            QByteArray::number(n + 1) + " AND (" + differs + ")");
    m_rowidUpdates.emplace(mask, &st);
    return st;
}

bool InventoryWriter::Update(std::string_view key, const InvRow &row)
{
    const uint64_t mask = row.Mask() & ~(uint64_t(1) << Inv::ID) & ~(uint64_t(1) << Inv::SOURCE);
    if (!mask)
        return false;
    if (m_probedRows == 1 && m_probedKey == key) {
        // One row holds the key. Every column is written but the indexed ones
        // that keep their value (setting one moves its entries whatever the
        // value), and the row is not written at all when it already holds
        // every value: a row the file repeats as it stands costs a read.
        // Without the indexes there is nothing to move.
        uint64_t moved = mask & m_indexedColumns;
        if (moved && !m_indexesDeferred)
            moved = ChangedColumns(m_probedRowid, row, moved);
        uint64_t set = (mask & ~m_indexedColumns) | moved;
        if (!set) {
            ++m_pending.unchanged;
            NoteRow(false);
            return true;
        }
        // A statement for each set of columns, up to a bound; past it the line's own set.
        if (m_rowidUpdates.size() >= 64 && !m_rowidUpdates.count(set))
            set = mask;
        SqlStatement &st = UpdateByRowidStatement(set);
        int next = 1;
        BindRow(st, row, &next, set);
        sqlite3_bind_int64(st.Handle(), next, m_probedRowid);
        st.Exec();
        if (m_connection.Changes() <= 0) {
            ++m_pending.unchanged;
            NoteRow(false);
            return true;
        }
        ++m_pending.updated;
        NoteRow(moved != 0);
        return true;
    }
    SqlStatement &st = UpdateStatement(mask);
    int next = 1;
    BindRow(st, row, &next);
    BindKey(st, next, key);
    st.Exec();
    if (m_connection.Changes() <= 0)
        return false;
    ++m_pending.updated;
    NoteRow(mask & m_indexedColumns);
    return true;
}

bool InventoryWriter::Delete(std::string_view key)
{
    SqlStatement &st = m_connection.Prepare(QByteArray("DELETE FROM [Inventory] WHERE [SOURCE] = ?"));
    BindKey(st, 1, key);
    st.Exec();
    const int n = m_connection.Changes();
    if (m_probedKey == key)
        m_probedKey.clear();
    m_pending.deleted += n;
    if (n > 0)
        NoteRow(true);
    return n > 0;
}

int InventoryWriter::DeletePrefix(std::string_view prefix)
{
    const auto [low, high] = PrefixRange(prefix);
    SqlStatement &st = m_connection.Prepare(QByteArray("DELETE FROM [Inventory] WHERE [SOURCE] >= ? AND [SOURCE] < ?"));
    BindText(st, 1, low);
    BindText(st, 2, high);
    st.Exec();
    const int n = m_connection.Changes();
    m_filter.Clear();
    m_probedKey.clear();
    m_pending.deleted += n;
    return n;
}

bool InventoryWriter::DeferIndexes()
{
    if (m_connection.Scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM [Inventory])")).toInt() != 0)
        return false;
    DropIndexes();
    return true;
}

void InventoryWriter::DropIndexes()
{
    // Made again at the end (or at the next opening) even when a drop fails midway.
    m_indexesDeferred = true;
    // Updates and deletes of keys the file repeats still find their row by the key's index.
    const QByteArray keyIndex = TableDef::IndexName("Inventory", "SOURCE");
    for (const char *columns : Schema::Require(QStringLiteral("Inventory")).indexes) {
        const QByteArray name = TableDef::IndexName("Inventory", columns);
        if (name != keyIndex)
            m_connection.ExecScript("DROP INDEX IF EXISTS [" + name + "]");
    }
}

void InventoryWriter::NoteRow(bool moved)
{
    ++m_rowsNoted;
    m_windowMoved += moved ? 1 : 0;
    if (++m_windowRows < ShareWindow)
        return;
    const int windowMoved = m_windowMoved;
    m_windowRows = m_windowMoved = 0;
    const int64_t left = m_expectedRows - m_rowsNoted;
    // One transaction for the run writes each page once whatever the order.
    if (m_whole || m_indexesDeferred || m_dropIndexes || windowMoved == 0 || left < DeferRowsLeft)
        return;
    // Making the indexes anew, a sort of the whole table each, costs about
    // what moving the entries of an eighth of its rows in batches does at a
    // hundred thousand rows, and far less at a million, where every batch
    // writes most of the indexes' pages.
    const int64_t moving = left * windowMoved / ShareWindow;
    if (m_tableRows < 0)
        m_tableRows = m_connection.Scalar(QStringLiteral("SELECT COUNT(*) FROM [Inventory]")).toLongLong();
    if (moving * MovedShareOfTable >= m_tableRows)
        m_dropIndexes = true;  // at the next Step
}

void InventoryWriter::RestoreIndexes(const std::function<bool()> &stop)
{
    // Each index's sort spills past the cache's size to a temporary file
    // rather than to memory, so the keys of millions of rows add no more
    // than that to the import's memory.
    QByteArray tempStore;
    try {
        tempStore = m_connection.Scalar(QStringLiteral("PRAGMA temp_store")).toByteArray();
        m_connection.ExecScript("PRAGMA temp_store = FILE");
    } catch (const DbException &) {
        tempStore.clear();  // in use: the sort stays where it is
    }
    // A sort keeps as much in memory as the page cache may hold, beside the
    // cache itself; the index is written in its order and the table read in
    // its own, which need no large cache.
    QByteArray cacheSize;
    try {
        cacheSize = m_connection.Scalar(QStringLiteral("PRAGMA cache_size")).toByteArray();
        m_connection.ExecScript("PRAGMA cache_size = -" + QByteArray::number(IndexCacheKiB));
    } catch (const DbException &) {
        cacheSize.clear();
    }
    // A sort of a million rows takes seconds: a stop is read as it goes.
    struct Handler
    {
        sqlite3 *db;
        ~Handler() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
    } handler{m_connection.Handle()};
    if (stop) {
        sqlite3_progress_handler(
            handler.db, 10000, [](void *f) { return (*static_cast<const std::function<bool()> *>(f))() ? 1 : 0; },
            const_cast<std::function<bool()> *>(&stop));
    }
    auto restoreSettings = [&] {
        try {
            if (!tempStore.isEmpty())
                m_connection.ExecScript("PRAGMA temp_store = " + QByteArray::number(tempStore.toInt()));
            if (!cacheSize.isEmpty())
                m_connection.ExecScript("PRAGMA cache_size = " + QByteArray::number(cacheSize.toLongLong()));
        } catch (const DbException &) {
        }
    };
    try {
        for (const QByteArray &sql : Schema::Require(QStringLiteral("Inventory")).CreateIndexSql(true))
            m_connection.ExecScript(sql);
    } catch (const DbException &) {
        // Not tried again in this run: the next opening of the database makes what is missing.
        m_indexesDeferred = false;
        sqlite3_progress_handler(handler.db, 0, nullptr, nullptr);
        restoreSettings();
        throw;
    }
    m_indexesDeferred = false;
    sqlite3_progress_handler(handler.db, 0, nullptr, nullptr);
    restoreSettings();
}

InventoryWriter::Counts InventoryWriter::TakePending()
{
    const Counts c = m_pending;
    m_pending = {};
    return c;
}

InventoryWriter::Counts InventoryWriter::Step()
{
    if (m_dropIndexes && m_transaction) {
        m_dropIndexes = false;
        // Each drop in a transaction of its own: inside a longer one every
        // page it frees is kept in the statement journal, in memory.
        m_transaction->Commit();
        try {
            DropIndexes();
        } catch (const DbException &) {
            // Only slower: the run goes on with what is left of them, and all are made at its end.
        }
        m_transaction = std::make_unique<SqlTransaction>(m_connection);
        m_rowsSinceCheck = 0;
        m_batchStart = std::chrono::steady_clock::now();
        m_stamp = SqlValue::FormatDateTime(QDateTime::currentDateTime()).toStdString();
        return TakePending();
    }
    if (m_whole || !m_transaction || ++m_rowsSinceCheck < 64)
        return {};
    m_rowsSinceCheck = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_batchStart < m_batch)
        return {};
    m_transaction->CommitAndContinue();
    m_batchStart = now;
    m_stamp = SqlValue::FormatDateTime(QDateTime::currentDateTime()).toStdString();
    return TakePending();
}

InventoryWriter::Counts InventoryWriter::Commit()
{
    if (m_transaction)
        m_transaction->Commit();
    m_transaction.reset();
    return TakePending();
}

void InventoryWriter::Rollback()
{
    if (m_transaction)
        m_transaction->Rollback();
    m_transaction.reset();
    m_pending = {};
}
