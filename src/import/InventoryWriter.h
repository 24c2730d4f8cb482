#pragma once

// The writer every importer shares: rows of the Inventory table keyed by
// their SOURCE text, inserted, updated and deleted through prepared, bound
// statements on the importing thread's own connection, committed in batches.

#include <QByteArray>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class SqlConnection;
class SqlStatement;
class SqlTransaction;

namespace Inv {
// The Inventory columns in table order (the own format's 37 values).
enum Column : int {
    ID, P_STOCK_NUMBER, P_OEM_NUMBER, P_AAIA_NUMBER, P_INTERCHANGE_NUMBER, P_TYPE, P_CATEGORY, P_NAME,
    P_QUANTITY, P_BRAND, P_PRICE, P_CORE_DEPOSIT, P_SHIPPING_GROUP, P_COLOR, P_SIDE, P_HANDLING, P_WEIGHT,
    P_BUY_URL, P_PICTURE_URL, P_NOTES, V_MAKE, V_MODEL, V_YEAR, V_END_YEAR, V_TRANSMISSION, V_AXLE,
    V_BODY_STYLE, V_ENGINE, V_ENGINE_SIZE, V_ENGINE_SIZE_UNIT, V_DELIVERY, V_FUEL, V_ASPIRATION, V_VIN,
    WHEEL_WIDTH, WHEEL_HEIGHT, SOURCE, ColumnCount
};
const char *Name(int column);
// -1 when the name (upper case) is none of the 37.
int Find(std::string_view upperName);
bool IsCurrency(int column);
bool IsNumber(int column);
bool IsInteger(int column);
} // namespace Inv

// One row as an importer fills it: only the columns set are written.
class InvRow
{
public:
    void Clear() { m_mask = m_ownedMask = 0; }
    // The text must stay valid until the row is written.
    void SetText(int column, std::string_view value);
    // A text the row keeps itself.
    std::string &OwnText(int column);
    void SetDouble(int column, double value);
    void SetInt(int column, int64_t value);
    bool Has(int column) const { return (m_mask >> column) & 1u; }
    std::string_view Text(int column) const
    {
        if (!Has(column))
            return {};
        return (m_ownedMask >> column) & 1u ? std::string_view(m_owned[column]) : m_text[column];
    }
    double Double(int column) const { return Has(column) ? m_number[column] : 0.0; }
    int64_t Int(int column) const { return Has(column) ? m_integer[column] : 0; }
    uint64_t Mask() const { return m_mask; }

private:
    uint64_t m_mask = 0;
    uint64_t m_ownedMask = 0;  // columns whose text the row keeps
    std::array<std::string_view, Inv::ColumnCount> m_text{};
    std::array<std::string, Inv::ColumnCount> m_owned{};
    std::array<double, Inv::ColumnCount> m_number{};
    std::array<int64_t, Inv::ColumnCount> m_integer{};
};

// The keys the table may hold, in a fixed 8 MB whatever the file's length: a
// key it has never seen is mostly answered at once; every known one, and one
// in thousands of the new ones at millions of keys, is looked up in the table.
class KeyFilter
{
public:
    void Clear() { m_words.clear(); }
    // `key` folded to upper case, as the column compares.
    void Add(std::string_view key);
    bool MayContain(std::string_view key) const;

private:
    static constexpr uint64_t Bits = uint64_t(1) << 26;
    std::vector<uint64_t> m_words;
};

class InventoryWriter
{
public:
    struct Counts
    {
        int inserted = 0;
        int updated = 0;  // rows whose values changed
        int deleted = 0;
        int unchanged = 0;  // rows of a known key that already held every value
    };

    // The page cache while the indexes are made, in KiB (the sort takes as much again).
    static constexpr int IndexCacheKiB = 16 * 1024;

    explicit InventoryWriter(SqlConnection &connection);
    ~InventoryWriter();
    InventoryWriter(const InventoryWriter &) = delete;
    InventoryWriter &operator=(const InventoryWriter &) = delete;

    // The index the keyed statements need (older files lack it).
    static void EnsureSourceIndex(SqlConnection &connection);
    // Notes the SOURCE values that begin with `prefix`; returns how many.
    int LoadKeys(std::string_view prefix);
    // Looks the key up; an Update of the same key next uses what was found.
    bool IsKnown(std::string_view key);

    // Opens the transaction. `whole`: one transaction for the whole run, no
    // batch commits. `expectedRows`: the rows the run may write at most (its
    // file's lines), for the indexes' treatment.
    void Begin(bool whole = false, int64_t expectedRows = 0);
    void Insert(std::string_view key, const InvRow &row);
    // The rows with this key take the row's columns; false when there is none.
    // A row that already holds every value is left as it is (counted as unchanged).
    bool Update(std::string_view key, const InvRow &row);
    bool Delete(std::string_view key);
    // Deletes every row whose SOURCE begins with `prefix`; returns how many.
    int DeletePrefix(std::string_view prefix);
    // Commits the batch when it has been open long enough; returns the counts it committed.
    Counts Step();
    Counts Commit();
    void Rollback();
    bool InTransaction() const;

    // In the open transaction, on a table that holds no rows: drops every
    // index but the key's for the run; false when the table has rows.
    bool DeferIndexes();
    // A run that moves entries of those indexes in this many of the table's
    // rows, by the share of the rows it has written so far and the rows it
    // has left, drops them for the rest of the run too: each batch would
    // otherwise write most of their pages again, a batch every 250 ms.
    static constexpr int MovedShareOfTable = 8;  // one in 8
    // The rows a share is taken over, and the fewest rows left worth it.
    static constexpr int ShareWindow = 4096;
    static constexpr int64_t DeferRowsLeft = 10000;
    // Makes the indexes the table lacks (what DeferIndexes dropped). `stop`,
    // read while they are made, ends the work (a DbException); those not
    // made then are made when the database is next opened.
    void RestoreIndexes(const std::function<bool()> &stop = {});
    bool IndexesDeferred() const { return m_indexesDeferred; }

private:
    SqlStatement &InsertStatement(uint64_t mask);
    SqlStatement &UpdateStatement(uint64_t mask);
    static void BindRow(SqlStatement &st, const InvRow &row, int *next, uint64_t only = ~uint64_t(0));
    static void BindKey(SqlStatement &st, int index, std::string_view key);
    const std::string &Fold(std::string_view key) const;
    Counts TakePending();
    // The indexed columns of `mask` whose stored value in row `rowid` differs from the row's.
    uint64_t ChangedColumns(int64_t rowid, const InvRow &row, uint64_t mask);
    SqlStatement &UpdateByRowidStatement(uint64_t mask);
    void DropIndexes();
    // Counts a row written; `moved`: it moved an entry of an index but the key's.
    void NoteRow(bool moved);

    SqlConnection &m_connection;
    std::unique_ptr<SqlTransaction> m_transaction;
    bool m_whole = false;
    std::chrono::steady_clock::time_point m_batchStart{};
    std::chrono::milliseconds m_batch{250};
    int m_rowsSinceCheck = 0;
    bool m_indexesDeferred = false;
    // The columns of the indexes but the key's.
    uint64_t m_indexedColumns = 0;
    int64_t m_expectedRows = 0;
    int64_t m_rowsNoted = 0;
    int m_windowRows = 0;
    int m_windowMoved = 0;
    int64_t m_tableRows = -1;  // counted once, when first needed
    bool m_dropIndexes = false;  // decided, done at the next Step
    Counts m_pending;
    KeyFilter m_filter;
    // The last key IsKnown looked up: how many rows hold it (0, 1, 2 for more) and the first one's id.
    std::string m_probedKey;
    int m_probedRows = 0;
    int64_t m_probedRowid = 0;
    std::unordered_map<uint64_t, SqlStatement *> m_inserts;
    std::unordered_map<uint64_t, SqlStatement *> m_updates;
    std::unordered_map<uint64_t, SqlStatement *> m_rowidUpdates;
    SqlStatement *m_indexedRead = nullptr;  // the indexed columns of a row
    mutable std::string m_fold;
    std::string m_stamp;
};
