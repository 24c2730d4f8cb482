#pragma once

// What a record list reads its rows through. When an index gives the list's
// order, a refill counts the matching rows and takes the ids of the first
// page; every other page's ids are read when first needed, by a keyset query
// from a neighbouring page's row, else by LIMIT/OFFSET along that index (from
// the far end for the back half), so memory does not grow with the rows. A
// row's place is the count of the rows on its nearer side, by index ranges;
// for the row a refill keeps, on a second connection beside the total's
// count, or in the total's own pass when that scans the table anyway and the
// index would look up many rows. Without such an index a refill takes one
// snapshot of every matching id, as does SetSnapshot. Either way a page's ids, once read,
// stay until the next refill; the rows are read by id, a page at a time with
// one bound statement, into a small cache.

#include "XBaseSet.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <list>
#include <utility>
#include <unordered_map>
#include <vector>

class KVDatabase;

class RecordCursor
{
public:
    // One row as read: the columns in the order given to the cursor. A row
    // outside the snapshot or deleted since reads as empty (`deleted`).
    struct Record
    {
        std::vector<QVariant> values;
        bool deleted = true;
    };

    static constexpr int PageSize = 64;
    static constexpr int MaxPages = 32;

    // `keyColumn` names the column whose text is a row's key (kept
    // selections, actions by id); it is read even when not listed.
    RecordCursor(const char *table, const QStringList &columns, KVDatabase *database = nullptr,
                 const char *keyColumn = "ID");
    RecordCursor(const RecordCursor &) = delete;
    RecordCursor &operator=(const RecordCursor &) = delete;

    const TableDef &Table() const { return *m_table; }
    void SetFilter(const SqlExpr &filter) { m_filter = filter; }
    const SqlExpr &Filter() const { return m_filter; }
    // ORDER BY text of the list's own sort fields (never outside text).
    void SetSort(const QString &sort) { m_sort = sort; }
    QString Sort() const { return m_sort; }

    // A new count and first page (or snapshot) for the filter and sort.
    // The place of the row whose key is `keepKey`, when given, is counted
    // beside the total, so looking for it after costs nothing more.
    // Throws DbException (the old rows are kept then).
    void Refill(const QString &keepKey = QString());
    // A refill whose count was read elsewhere (on the database's reader) for
    // the same filter: only the first page is read here. Throws DbException.
    void RefillCounted(qint64 count);
    // A refill read on another thread's connection (the database's reader)
    // for a filter, a sort and a row to keep: the count, and the ids of the
    // kept row's page (or of the first), or the snapshot where no index
    // gives the order. `Adopt` installs it on the cursor's own thread.
    struct Filled
    {
        SqlExpr filter;
        QString sort;
        qint64 count = 0;
        bool paged = false;
        std::vector<qint64> snapshot;
        std::unordered_map<int, std::vector<qint64>> idPages;
    };
    // On any thread; `keyColumn` as KeyColumn() names it. `keptRow` of
    // `keptOf` is where the kept row stood before (-1: not known): the
    // cheaper side of it is counted. Throws DbException.
    static Filled FillElsewhere(KVDatabase *database, const char *table, const QString &keyColumn,
                                const SqlExpr &filter, const QString &sort, const QString &keepKey,
                                int keptRow = -1, int keptOf = 0);
    QString KeyColumn() const { return m_columns[m_keyColumn]; }
    // Reads only what the fill's order needs to be checked (its plan).
    // Throws DbException (the old rows are kept then).
    void Adopt(Filled filled);
    // The count a refill reads, on any thread's connection. Throws DbException.
    static qint64 CountRows(SqlConnection &c, const char *table, const SqlExpr &filter);
    // These rows, in this order, become the snapshot (a rated list's order).
    void SetSnapshot(std::vector<qint64> rowIds);
    // Whether a refill sorts every matching row (no index gives the order),
    // and so takes a snapshot. Throws DbException.
    bool SortsEveryRow();
    // The ids such a snapshot takes, in the cursor's order, read on any
    // thread's connection. Throws DbException.
    static std::vector<qint64> SnapshotIds(SqlConnection &c, const char *table, const SqlExpr &filter,
                                           const QString &sort);
    // Ids read so (elsewhere) become the snapshot.
    void TakeSnapshot(std::vector<qint64> ids);
    // The table's greatest rowid (about its size, at no cost). Throws DbException.
    qint64 LastRowId();
    void Clear();
    // Forgets the rows read, keeping the snapshot (after a mark).
    void DropCache();

    int Count() const { return m_count; }
    // Throws DbException when the page's ids cannot be read.
    qint64 RowId(int row);

    // Throws DbException when the page cannot be read.
    const Record &Read(int row);
    // Column position in the cursor's list; -1 when not read.
    int Column(const char *name) const;
    QVariant Value(int row, int column);
    QString Text(int row, int column);
    qint64 Int(int row, int column);
    double Double(int row, int column);
    QString Key(int row) { return Text(row, m_keyColumn); }
    // Keys of these rows, in the order given (empty text for a deleted row).
    QStringList Keys(const QList<int> &rows);

    // -1 when the row is not in the snapshot.
    int FindRowId(qint64 rowId);
    int FindKey(const QString &key);

    // For tests and benchmarks.
    qint64 RowsRead() const { return m_rowsRead; }
    // Ids stepped over one by one while looking for a row's place or a page.
    qint64 IdsWalked() const { return m_idsWalked; }
    int SnapshotsTaken() const { return m_snapshots; }
    // Snapshot ids put in the map of rows by id (FindRowId).
    qint64 IdsMapped() const { return m_idsMapped; }
    // Lookups by id in a new snapshot that scan it, before its ids are mapped:
    // a refill's kept rows are found without mapping a million ids.
    static constexpr int ScannedLookups = 16;
    // Places of kept rows counted beside a refill's total.
    int PlacesCountedBeside() const { return m_countedBeside; }
    // Whether the last refill pages along an index instead of a snapshot.
    bool Paged() const { return m_paged; }
    // Fewer matching rows than this are sorted by a snapshot when the
    // planner would not take the sort index by itself (and a list sorts
    // them at once, never aside).
    static constexpr int MinHintedRows = 4096;
    // Pages whose ids are kept in the paged mode.
    static constexpr int MaxIdPages = 1024;

private:
    struct Page
    {
        std::vector<Record> rows;
    };
    const Page &LoadPage(int page);
    const std::vector<qint64> &PageIds(int page);
    std::vector<qint64> ReadIds(int first, int n);
    void KeepIdPage(int page, std::vector<qint64> ids);
    int WalkTo(qint64 rowId, bool fromEnd);
    // The row of an id on these pages of ids; -1 when on none.
    static int RowOnPages(const std::unordered_map<int, std::vector<qint64>> &pages, qint64 rowId);
    // A term of the order made total: a plain field (the rowid last) and
    // its direction.
    struct Term
    {
        QString field;
        bool desc = false;
    };
    // One stretch of the rows on a side of a row, as a condition an index
    // range serves; the stretches of a side are disjoint, the nearest first.
    struct Stretch
    {
        QString where;
        QVariantList args;
    };
    bool SortValues(qint64 rowId, QVariantList &values);
    std::vector<Stretch> Side(const QVariantList &values, bool after) const;
    std::pair<QByteArray, QVariantList> SideCountSql(const QVariantList &values, bool after);
    std::pair<QByteArray, QVariantList> SideCountSqlWith(const QVariantList &values, bool after, const QString &hint) const;
    qint64 CountSide(const QVariantList &values, bool after);
    bool CountFromEnd(int oldRow, int oldCount) const;
    // Whether the side of a row kept through a refill, at `oldRow` of
    // `oldCount` before (-1: not known), is cheaper counted in the total's
    // pass over the table.
    bool SideWithTotal(const QVariantList &values, int oldRow, int oldCount, bool fromEnd);
    QStringList PlanOf(const QByteArray &sql);
    // A row to keep through a refill, its place being counted beside.
    struct Kept
    {
        qint64 rowId = 0;
        QVariantList values;
        bool fromEnd = false;
        bool counting = false;
        // Counted in the total's pass instead: the rows of its side, as one condition.
        bool withTotal = false;
        SqlExpr side;
        // Counted at once on this thread's connection (a cursor filled elsewhere).
        qint64 counted = -1;
    };
    // `givenCount`, when not negative, is the count RefillCounted was given;
    // `given`, when not null, the fill read elsewhere.
    void Refill(const QString &keepKey, qint64 givenCount, Filled *given = nullptr);
    Kept StartPlaceCount(const QString &key);
    // The rowids of a key, bound values first (the filter's, when `filtered`), the key last.
    QString KeySql(bool filtered) const;
    int PlacePage(qint64 rowId, const QVariantList &values, qint64 beyond, bool fromEnd);
    std::vector<qint64> IdsBeside(const QVariantList &values, bool after, int n);
    static QString OrderText(const std::vector<Term> &order, bool reversed);
    int PlaceOf(qint64 rowId, bool fromEnd);
    bool IndexGivesOrder(const QString &where, const QString &order);
    // " INDEXED BY [...]" for an index led by the order's first field; empty when none.
    QString SortIndexHint(const QString &order) const;
    KVDatabase &Db() const;

    KVDatabase *m_database;
    const TableDef *m_table;
    QStringList m_columns;
    int m_keyColumn = -1;
    QByteArray m_pageSql;
    SqlExpr m_filter;
    QString m_sort;
    std::vector<qint64> m_rowIds;  // the snapshot
    int m_count = 0;
    bool m_paged = false;
    QString m_idSql;  // the ordered ids, without LIMIT
    QString m_reverseIdSql;  // the same from the far end; empty when the sort cannot be turned
    SqlExpr m_filled;  // the filter of the last paged refill
    std::vector<Term> m_terms;  // empty when a term is not a plain field
    QString m_hint;  // the sort index named for the ordered reads, when the planner would not take it
    QString m_planFor;  // what the last plan check was about, and its answer
    bool m_planPaged = false;
    QString m_withTotalFor;  // what the last such check for a kept row's side was about, and its answer
    bool m_sideWithTotal = false;
    QString m_countHintFor;  // likewise, whether a side's count takes the sort index
    bool m_countHinted = true;
    std::unordered_map<int, std::vector<qint64>> m_idPages;  // paged mode
    std::list<int> m_idPageOrder;  // oldest first
    // The pages of ids and the count of the refill before: where a row was
    // then says from which end to look for it now.
    std::unordered_map<int, std::vector<qint64>> m_oldIdPages;
    int m_oldCount = 0;
    std::unordered_map<int, Page> m_pages;
    std::list<int> m_pageOrder;  // oldest first
    std::unordered_map<qint64, int> m_rowOf;  // built once a snapshot is looked up in often
    int m_lookups = 0;  // by id in the snapshot, since it was taken
    qint64 m_idsMapped = 0;
    Record m_empty;
    qint64 m_rowsRead = 0;
    qint64 m_idsWalked = 0;
    int m_snapshots = 0;
    int m_countedBeside = 0;
    // A kept row's place is counted on a second connection (ReadBeside),
    // one for the window's thread and one for the background reader; a
    // cursor filled on any other thread counts it on its own.
    bool m_countBeside = true;
    // Where a cursor filled elsewhere had its kept row before, and of how many.
    int m_keptBefore = -1;
    int m_keptBeforeOf = 0;
};
