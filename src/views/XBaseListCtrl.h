#pragma once

// The base of every record list: a table view over a record cursor that
// never holds rows, sorts in SQL by a header click, remembers the selection
// by record key per folder, and shows the selected record's details. A
// subclass names its table, columns and cell texts and adds its commands.

#include "ListRegistry.h"
#include "ListState.h"

#include "db/RecordCursor.h"
#include "dialogs/PaneInterfaces.h"
#include "forms/MessageAddress.h"

#include <QIcon>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <memory>

class CellTextCache;
class IListHost;
class QFontMetrics;
class QTimer;
class RecordListModel;
class XLayoutSettings;

class XBaseListCtrl : public QTableView, public IRecordList
{
    Q_OBJECT

public:
    // What the main window's commands ask CanDo about.
    enum Operation : int {
        OpAny = 1, OpDetails = 2, OpDelete = 3, OpArchive = 4, OpRestore = 5, OpMarkNew = 7, OpMarkRead = 8,
        OpCompleted = 11, OpCancelled = 12, OpComment = 13, OpContact = 14, OpPrint = 15,
    };
    // A cell drawn as an image in place of its text.
    static constexpr int CellImageRole = Qt::UserRole + 1;
    // Two-level lists: the row's indent in levels, its plus (1) or minus (2)
    // sign, and the tint of an expanded parent row.
    static constexpr int IndentRole = Qt::UserRole + 2;
    static constexpr int SignRole = Qt::UserRole + 3;
    static constexpr int TintRole = Qt::UserRole + 4;
    static constexpr int SignWidth = 14;
    static constexpr int IndentWidth = 16;
    // A large list's rows reach the view this many a turn of the loop.
    static constexpr int RowSlice = 131072;

    struct ColumnDef
    {
        QString header;
        int width = 80;
        Qt::Alignment align = Qt::AlignLeft;
        QString sortField;
    };

    // `cursorColumns`: the columns the cells and the commands read.
    XBaseListCtrl(const char *table, const QStringList &cursorColumns, IListHost *host, QWidget *parent);
    ~XBaseListCtrl() override;

    // --- IRecordList ---------------------------------------------------------------
    QWidget *Widget() override { return this; }
    // Stores the folder and its filter; no refill.
    void SetFolder(int nodeId) override;
    int GetFolder() const override { return m_folder; }
    // The list's own filter, ANDed with the folder's; applied at the next refill.
    void SetFilter(const SqlExpr &filter) override;
    void Reload() override { Refill(); }
    // A list of thousands of rows whose refill sorts every row reads its ids
    // on the database's reader and shows them when read (the old rows stay
    // till then; a refill since wins); any other reload, or one for another
    // folder, is a Refill.
    void ReloadAside() override;
    int RowCount() const override;
    bool CanDo(int operation) const override;
    int GetSelectedStatus() const override { return -1; }
    void SelectAll() override;
    void SetDetailsBrowser(IBrowserPane *browser) override { m_details = browser; }
    void SetStateHandler(std::function<void()> handler) override { m_stateHandler = std::move(handler); }

    // --- what the main window's commands call besides ------------------------------------
    // Deletes the records of these keys in one transaction (the confirmation
    // is the caller's) and refills; false when nothing was deleted. A command
    // that asks first takes the keys (SelectedKeys) before its box: a refill
    // while the box stands moves the selection.
    virtual bool DeleteRecords(const QStringList &keys);
    bool DeleteSelected() { return DeleteRecords(SelectedKeys()); }
    // Set Status New / Read on the selection; the list refills itself.
    virtual void MarkNew() {}
    virtual void MarkRead() {}
    // Archive (or restore) the records of these keys (the query lists); the list refills itself.
    virtual void ArchiveRecords(const QStringList &keys, bool archive) { (void)keys, (void)archive; }
    void Archive() { ArchiveRecords(SelectedKeys(), true); }
    void Restore() { ArchiveRecords(SelectedKeys(), false); }
    // Selects the row of a record key; else row 0 when asked. False when not found.
    bool LocateByKey(const QString &key, bool clearOthers, bool selectFirstIfMissing);
    // Send-a-message and the other record-set questions (IRecordViews).
    virtual bool IsOperationEnabled(int operation) const { return CanDo(operation); }
    // The member's own note on the selected record, for the lists that keep
    // one; SetComments stores it and shows it (false when nothing was stored).
    virtual QString GetComments() const;
    virtual bool SetComments(const QString &text);
    // Whom a new message about the selected record goes to, and its subject;
    // false when the list has no such record (the message is then a broadcast).
    // `kind`: 1 a quote's query, 2 a question on a hot deal, 3 a purchase; 0 plain.
    virtual bool GetMessageAddress(int kind, MessageAddress *address) const
    {
        (void)kind, (void)address;
        return false;
    }

    // --- the list itself ------------------------------------------------------------------
    // The list behind a pane the factory made (its commands beyond IRecordList); null for others.
    static XBaseListCtrl *FromPane(IRecordList *pane)
    {
        return pane ? qobject_cast<XBaseListCtrl *>(pane->Widget()) : nullptr;
    }
    void SetDialogMode(bool on) { m_dialogMode = on; }
    bool IsDialogMode() const { return m_dialogMode; }
    IListHost *Host() const { return m_host; }
    ListStateMap::Key GetStateKey() const { return {m_folder, m_dialogMode}; }
    QString GetSortOrder() const { return m_cursor->Sort(); }
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_sortAscending; }
    void SetSort(int column, bool ascending);
    virtual void Refill();
    // Word search over the folder's records; the number of rows.
    int Search(const QString &text);
    // Whether the last Search dropped words the database could not take.
    bool SearchDroppedWords() const { return m_searchDroppedWords; }
    // Selects and focuses the row, scrolled into view; with clearOthers alone.
    void SelectItem(int row, bool clearOthers);
    // Rows of a folder switch still being read aside: read them now (a
    // command or a key needs them). Every call that places rows makes it.
    virtual void EnsureRows() {}
    virtual bool RowsPending() const { return false; }
    // A read aside is under way whose answer the list will show (tests and
    // benchmarks: the list may keep its old rows meanwhile).
    bool AwaitsReadAside() const { return m_awaitedAside != 0 && m_awaitedAside == m_asideSeq; }
    // Where the last fill read aside was told its kept row stood (tests).
    int KeptRowToldAside() const { return m_keptRowToldAside; }
    void DeselectAll();
    // The row that last became selected, -1 before any.
    int GetSelectedItem() const { return m_selectedRow; }
    QList<int> SelectedRows() const;
    int SelectedCount() const;
    QStringList SelectedKeys() const;
    // The keys remembered as selected (equal to the member's selection).
    QSet<QString> SelectionMemory() const { return m_memory; }
    RecordCursor &Cursor() const { return *m_cursor; }
    // Column 0 keeps room for the plus and minus signs (two-level lists in tree mode).
    bool ShowsSigns() const { return m_showSigns; }
    virtual ActiveListType ListType() const = 0;

    // The text cut at its end so that it and the margin fit the width, "..." appended.
    static QString FitText(const QFontMetrics &metrics, const QString &text, int width, int margin,
                           bool *shortened = nullptr);
    // A cell's text on one line in `area`, drawn as QPainter::drawText draws
    // it with the alignment (and vertically centred), or cut by FitText
    // against `width` and `margin` (left aligned then, unless right) where it
    // does not fit. A text that fits is laid out once, to measure and to draw
    // it. Returns whether it was cut.
    // With a cache, a text drawn lately is not laid out again.
    static bool DrawCellText(QPainter *painter, const QRect &area, Qt::Alignment align, const QString &text, int width,
                             int margin, CellTextCache *cache = nullptr);
    // The texts a list's rows drew last, laid out (each list keeps its own).
    static std::shared_ptr<CellTextCache> MakeCellTextCache();
    // Texts laid out by FitText and DrawCellText so far (for tests).
    static qint64 TextLayouts();

signals:
    // A row was opened (double click or Enter) in a list hosted by a dialog.
    void recordOpened();

protected:
    friend class RecordListModel;

    void SetColumns(const QList<ColumnDef> &columns, const QString &layoutName);
    void SetHeaderText(int column, const QString &text);
    void SetSortField(int column, const QString &field);
    void SetSecondarySortColumn(int column) { m_secondarySort = column; }
    // The table set that knows the folder filters and the word search.
    void SetRecordSet(XBaseSet *set) { m_set = set; }
    IBrowserPane *DetailsBrowser() const { return m_details; }

    virtual QString CellText(int row, int column) const = 0;
    virtual bool IsRowBold(int) const { return false; }
    virtual QIcon CellImage(int, int) const { return {}; }
    virtual QString GetRowKey(int row) const { return m_cursor->Key(row); }
    // The row of a key as GetRowKey gives it, -1 when it is not shown.
    virtual int FindKeyRow(const QString &key) const { return m_cursor->FindKey(key); }
    // The rows as the list shows them: a row deleted since the refill draws empty.
    virtual bool IsRowGone(int row) const { return m_cursor->Read(row).deleted; }
    // The icon in front of the row (the window's icon of the list by default).
    virtual QIcon RowIcon(int row) const;
    virtual int RowIndent(int) const { return 0; }
    virtual int RowSign(int) const { return 0; }
    virtual bool IsRowTinted(int) const { return false; }
    // A refill's reading: the cursor's snapshot (a two-level list builds its rows too).
    virtual void ReadRows() { m_cursor->Refill(KeptFocusKey()); }
    // Within ReadRows: the refill shows another folder than the host showed.
    bool SwitchingFolder() const { return m_switchingFolder; }
    int Folder() const { return m_folder; }
    // `read` runs on the database's reader; the call it gives back runs on the
    // list's thread after any wait or box, unless a refill or another read
    // aside came since (then it is dropped).
    void ReadAside(const QString &kind, std::function<std::function<void()>()> read);
    // A read aside still under way comes to nothing.
    void DropReadsAside() { ++m_asideSeq; }
    // The cursor's rows for its filter and order read on the database's
    // reader, the row of `keepKey` placed (`keptRow` of `keptOf`: where it
    // stands now, -1 when not known). When they come, `arrived` runs, then the
    // cursor adopts them and `adopted` runs, under ReadAndShow(`failure`);
    // rows read for another filter or order, or a read that failed, are read
    // at once instead (EnsureRows).
    void FillOnReader(const QString &kind, const QString &keepKey, int keptRow, int keptOf, const QString &failure,
                      std::function<void()> arrived, std::function<void()> adopted);
    // The row of `key` among the rows shown, when it is the current row;
    // -1 else. What a fill read aside is told of where its kept row stood.
    int CurrentRowOfKey(const QString &key) const;
    // `read` fills the rows at once (the cursor, a layout) and they are
    // shown; a failure is shown under `failure` instead.
    void ReadAndShow(const QString &failure, const std::function<void()> &read);
    // The key of the record the selection comes back to after a refill.
    QString KeptFocusKey() const;
    // After a read failed: the list shows no rows.
    virtual void ClearRows() {}
    // The cursor took a snapshot read aside: rows kept beside it are stale.
    virtual void RowsReadAside() {}
    void SetShowsSigns(bool on) { m_showSigns = on; }
    virtual int GetDefaultSortColumn() const { return 0; }
    virtual IRecordViews::ListKind RegistryKind() const = 0;
    virtual void ShowDetails(int) {}
    // Double click or Enter on a row.
    virtual void OpenSelected() {}
    // The Space key's New/Read toggle; true when a record changed.
    virtual bool ToggleMark() { return false; }
    // After the Space key, whether or not it changed anything.
    virtual void AfterToggle(bool changed);

    // The selected row the commands act on: the last selected one while it is
    // selected, else the first selected; -1 without a selection.
    int CurrentRow() const;
    bool InDialog() const;
    // Put out of view in its window (another page of the frame is shown).
    bool HiddenInItsWindow() const;
    void ScrollToLeft();
    // Refill's steps after the cursor was read: count, selection, details.
    void ResetModelAndRestore();
    void ReportDbError(const QString &operation, const std::exception &e) const;
    void SaveSelection();
    void RestoreSelection();
    void ForgetSelection();
    // The rows the view holds, a slice more each turn after a refill;
    // whatever places a row shows it (and those before it) at once.
    int ShownRowCount() const;
    void ShowRowsUpTo(int row);
    void ShowAllRows();
    // Rows inserted or removed outside a refill (expand, collapse): the
    // selection moves with its rows.
    void BeginInsertRows(int first, int last);
    void EndInsertRows();
    void BeginRemoveRows(int first, int last);
    void EndRemoveRows();
    void RowChanged(int row);
    void RowsChanged();
    void ShowDetailsSoon();
    // Selected records' keys, then the list refilled after the action.
    void AfterRecordsChanged();
    int Column(const char *name) const { return m_cursor->Column(name); }

    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void OnHeaderClicked(int column);
    void OnSelectionChanged();
    void ShowDetailsNow();
    void ToggleMarkAndAdvance();
    void ApplyFilter();
    void ShowNextSlice();

    IListHost *m_host;
    std::unique_ptr<RecordCursor> m_cursor;
    RecordListModel *m_model;
    XBaseSet *m_set = nullptr;
    bool m_searchDroppedWords = false;
    IBrowserPane *m_details = nullptr;
    QList<ColumnDef> m_columns;
    std::unique_ptr<XLayoutSettings> m_layout;
    QSet<QString> m_memory;
    bool m_allSelected = false;
    int m_secondarySort = -1;
    int m_selectedRow = -1;
    SqlExpr m_filter;
    int m_folder = 0;
    bool m_dialogMode = false;
    int m_sortColumn = 0;
    bool m_sortAscending = true;
    bool m_selectingAll = false;
    bool m_restoring = false;
    bool m_detailsPending = false;
    // Details asked for while out of view: shown when the list is shown again.
    bool m_detailsOwed = false;
    bool m_showSigns = false;
    bool m_switchingFolder = false;
    int m_shownRows = -1; // -1: all of RowCount()
    // While the view's rows are kept through a refill: as many as it held.
    int m_heldRows = -1;
    // The filter and order the view's rows were last made for.
    SqlExpr m_viewFilter;
    QString m_viewSort;
    QTimer *m_growTimer = nullptr;
    // Coalesces the changes of rows and selection into one call of the handler.
    QTimer *m_stateTimer = nullptr;
    std::function<void()> m_stateHandler;
    quint64 m_asideSeq = 0; // the latest refill, or read aside: what a read aside is checked against
    quint64 m_awaitedAside = 0; // the read aside not come back yet, 0 when none
    int m_keptRowToldAside = -1;
};
