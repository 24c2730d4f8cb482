#pragma once

// Queries as top-level rows and, under an opened query, its quotes as
// indented child rows. The queries are the record cursor's rows, paged by
// keyset like any list's; only opened queries hold their quotes. A query
// row's flags and quote count are read a page of queries at a time (one
// grouped statement a page), when the page is first drawn. With expand-all
// a refill takes the queries' order with each one's quote count in one
// statement (a snapshot of ids, to place the quote rows), and the quotes of
// a page of queries are read in one statement when first drawn.

#include "XBaseListCtrl.h"

#include <QHash>
#include <QSet>

#include <list>
#include <unordered_map>
#include <vector>

class XTreeListCtrl : public XBaseListCtrl
{
    Q_OBJECT

public:
    enum Flags : int { StatusMask = 0xFF, FlagIncoming = 1 << 9, FlagBold = 1 << 10 };

    // One visible row.
    struct ItemInfo
    {
        // 1-based: the query's place in the query snapshot, or the quote's place under its query.
        int position = 0;
        bool topLevel = true;
        int childCount = -1;  // quotes of a query; -1 until counted
        int flags = -1;       // -1 until computed; bits 0-7 status, 9 incoming, 10 bold
        bool collapsed = true;
        // Quote rows: the record's id, its values as read when the rows were
        // made (m_quoteColumns order) and its cell texts, made from them when first drawn.
        QString id;
        std::vector<QVariant> values;
        mutable QStringList texts;
        mutable bool textsMade = false;
    };

    // Read the columns a query row's cells and commands need; the quote table and columns likewise.
    XTreeListCtrl(const char *queryTable, const QStringList &queryColumns, const char *quoteTable,
                  const QStringList &quoteColumns, IListHost *host, QWidget *parent);

    int RowCount() const override;
    // From any thread: a call from elsewhere is queued to the list's own.
    void Refill() override;
    // With every query opened the rows are read on the database's background
    // reader and shown when read (the old rows stay till then); else as Refill.
    void ReloadAside() override;
    // An expand-all folder of thousands of queries switched to reads its rows
    // aside; the list is empty till they come or till this reads them. So
    // does any refill over a table of ReadAsideRows queries or more (its
    // count and kept row's place), keeping the rows shown where the filter
    // stays.
    void EnsureRows() override;
    bool RowsPending() const override { return m_layoutPending || (m_fillPending && RowCount() == 0); }
    static constexpr qint64 ReadAsideRows = 50000;
    void SetFolder(int nodeId) override;
    int GetSelectedStatus() const override;

    void SetExpandAll(bool on) { m_expandAll = on; }
    bool ExpandAll() const { return m_expandAll; }
    bool IsTreeMode() const { return m_treeMode; }
    // A row past the rows (a list refilled under a caller) reads as an empty one.
    // A query row's item lives in a bounded cache: read its fields before
    // asking for a row a page of queries away.
    const ItemInfo &Item(int row) const;
    // A quote row's cached cell texts.
    const QStringList &QuoteRowTexts(int row) const;
    // The nearest query row at or above the row.
    int GetParentItem(int row) const;
    bool IsTopLevelRow(int row) const { return row >= 0 && row < RowCount() && Item(row).topLevel; }
    bool HasChildRows(int row) const { return IsTopLevelRow(row) && Item(row).childCount > 0; }
    bool IsSelectedTopLevel() const { return IsTopLevelRow(CurrentRow()); }
    // The record id of a row (query or quote), and the id of its query.
    QString RowId(int row) const;
    QString QueryIdOf(int row) const;

    // Inserts a collapsed query's quotes under it, newest first; false when it has none.
    bool Expand(int row);
    void Collapse(int row);
    bool LocateQuery(const QString &key, bool clearOthers, bool selectFirstIfMissing);
    // Opens the quote's query when it is collapsed.
    bool LocateQuote(const QString &key, bool clearOthers, bool selectFirstIfMissing);

    // The comments of the selected query or quote.
    QString GetComments() const override;
    bool SetComments(const QString &text) override;

    // Statements the last refill ran, and those run since for the pages drawn (the benchmark prints them).
    const QStringList &LastStatements() const { return m_statements; }

    // A remembered row: its level and its record id (a query and a quote with one id differ).
    static QString MakeKey(bool topLevel, const QString &id);
    static bool SplitKey(const QString &key, bool *topLevel, QString *id);

protected:
    // --- what the concrete list supplies -----------------------------------------------------
    virtual bool UsesTreeMode() const = 0;
    // Quotes of archived records count too (the archive folders).
    virtual bool QuotesIncludeArchived() const = 0;
    virtual bool IsQueryBold(int flags, int childCount, bool anyNewQuote) const = 0;
    virtual QStringList QuoteTexts(const ItemInfo &quote) const = 0;
    virtual QString QueryCellText(int queryRow, int column) const = 0;
    virtual QIcon QuoteImage() const = 0;

    // A value of a quote row by column name.
    QVariant QuoteValue(const ItemInfo &quote, const char *column) const;
    QString QueryTable() const { return m_queryTable; }
    QString QuoteTable() const { return m_quoteTable; }
    // The query snapshot row (cursor row) of a list row.
    int QueryRowOf(int row) const;
    // The selected rows as remembered keys (level and id), in row order.
    QStringList SelectedRowKeys() const;

    // --- XBaseListCtrl ---------------------------------------------------------------------------
    void ReadRows() override;
    void ClearRows() override;
    void RowsReadAside() override;
    QString GetRowKey(int row) const override;
    int FindKeyRow(const QString &key) const override;
    bool IsRowGone(int row) const override;
    QIcon RowIcon(int row) const override;
    int RowIndent(int row) const override;
    int RowSign(int row) const override;
    bool IsRowTinted(int row) const override;
    QString CellText(int row, int column) const override;
    bool IsRowBold(int row) const override;
    int GetDefaultSortColumn() const override { return m_dateColumn; }
    void SetDateColumn(int column) { m_dateColumn = column; }

    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // An opened query: its place in the cursor, its list row, its quotes'
    // count and whether one is New, and the quotes once read.
    struct OpenQuery
    {
        int query = 0;
        int row = 0;
        int count = 0;
        bool anyNew = false;
        bool loaded = false;
        std::vector<ItemInfo> quotes;
    };
    // Where a list row stands: the query's cursor row, and the quote's index
    // under it (-1 for the query's own row).
    struct Place
    {
        int query = -1;
        int quote = -1;
        const OpenQuery *open = nullptr;
    };
    // What an expand-all refill reads, and what it asks.
    struct Layout
    {
        std::vector<qint64> rowIds;
        std::vector<OpenQuery> open;
        int quoteRows = 0;
        QString sql;
    };
    struct LayoutQuestion
    {
        QString queryTable, quoteTable;
        bool archivedQuotes = false;
        SqlExpr filter;
        QString sort;
    };
    static constexpr int HeadPageSize = RecordCursor::PageSize;
    static constexpr int MaxHeadPages = 64;

    ItemInfo MakeQuoteRow(const SqlStatement &st, int place) const;
    QString QuoteSelect() const;
    LayoutQuestion LayoutAsk() const;
    // On any thread, on its connection. Throws DbException.
    static Layout ReadLayout(SqlConnection &c, const LayoutQuestion &ask);
    void ApplyLayout(Layout layout);
    // Reads the layout on the database's reader; shown when read, unless a refill came since.
    void ReadLayoutAside();
    // A quote row's item; the quotes of its page of queries are read when first asked for. Throws DbException.
    const ItemInfo &QuoteItem(const Place &place) const;
    void LoadQuotes(int page) const;
    // The query of a quote id; empty when there is none. Throws DbException.
    QString QuoteQueryId(const QString &quoteId) const;
    Place PlaceOf(int row) const;
    int RowOfQuery(int query) const;
    std::vector<OpenQuery>::const_iterator OpenAt(int query) const;
    void SetCollapsed(int query, bool collapsed);
    // The query row's item, its page read when first asked for. Throws DbException.
    ItemInfo &Head(int query) const;
    const std::vector<ItemInfo> &HeadPage(int page) const;
    void ReportCellError(int row, const std::exception &e) const;
    void ForgetRows();
    // The queries' count and first page (or the kept query's) at once; on the database's reader.
    void RefillQueries();
    void FillAside();

    QString m_queryTable;
    QString m_quoteTable;
    QStringList m_quoteColumns;
    mutable std::vector<OpenQuery> m_open;  // by cursor row
    int m_quoteRows = 0;
    mutable std::unordered_map<int, std::vector<ItemInfo>> m_headPages;
    mutable std::list<int> m_headOrder;  // oldest first
    mutable QStringList m_statements;
    int m_dateColumn = 0;
    bool m_expandAll = false;
    bool m_allOpen = false; // the rows were read with every query opened
    bool m_layoutPending = false;  // the rows of a folder switch, being read aside
    bool m_fillPending = false;  // the queries' count and page, being read aside
    bool m_refilling = false;
    SqlExpr m_shownFilter;  // the filter of the rows shown
    bool m_treeMode = false;
    mutable bool m_cellErrorShown = false;
    mutable QSet<int> m_cellErrorRows;
};
