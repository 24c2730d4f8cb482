/*
 * Provides the table view that the record lists build on. RecordListModel answers the view cell by
 * cell through the list, which reads through its RecordCursor. RecordListDelegate paints each row
 * with its sign, indent, icon, tint and fitted text, and a CellTextCache keeps the text layouts.
 * The list sets the cursor's filter and sort from the folder, header clicks and search, and fills
 * it either at once or from ids read on the database's background thread. ResetModelAndRestore
 * then hands the rows to the view, a large list one slice per turn, and puts back the selection
 * remembered in ListStateMap. Selection changes save that state and render the details once per
 * loop turn.
 */
#include "XBaseListCtrl.h"

#include "IListHost.h"

#include "app/AppCore.h"
#include "app/WaitCursor.h"
#include "app/XLayoutSettings.h"
#include "app/ThreadWait.h"
#include "db/KVDatabase.h"
#include "db/RecordActions.h"
#include "dialogs/CSortHeaderCtrl.h"
#include "dialogs/LayoutAdapters.h"
#include "dialogs/PaneInterfaces.h"
#include "forms/RecordComments.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <list>
#include <optional>
#include <unordered_map>
#include <atomic>
#include <memory>

// The rows as the view asks for them, read through the list's cursor: only
// the rows drawn are read. A row deleted since the snapshot draws empty.
class RecordListModel : public QAbstractTableModel
{
public:
    // The model is a child of the list, so it lives no longer than the list and m_list is never
    // null.
    explicit RecordListModel(XBaseListCtrl *list) : QAbstractTableModel(list), m_list(list) {}

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // The count is ShownRowCount, not RowCount. While a large list grows, or while held rows
        // are kept, the view knows only that many rows.
        return parent.isValid() ? 0 : m_list->ShownRowCount();
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_list->m_columns.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const int row = index.row();
        const int col = index.column();
        try {
            // Checked first, so a row deleted since the snapshot returns nothing for every role.
            if (m_list->IsRowGone(row))
                return {};
            switch (role) {
            case Qt::DisplayRole:
                return m_list->CellText(row, col);
            case Qt::FontRole:
                // The bold font is derived from the list's current font on each call, so it
                // follows any font change.
                if (m_list->IsRowBold(row)) {
                    QFont bold = m_list->font();
                    bold.setWeight(QFont::Bold);
                    return bold;
                }
                return {};
            case Qt::DecorationRole:
                // Only the first column carries the row icon.
                if (col == 0)
                    if (QIcon icon = m_list->RowIcon(row); !icon.isNull())
                        return icon;
                return {};
            case XBaseListCtrl::IndentRole:
                // The indent and the sign belong to the first column; every other column answers
                // 0.
                return col == 0 ? m_list->RowIndent(row) : 0;
            case XBaseListCtrl::SignRole:
                return col == 0 ? m_list->RowSign(row) : 0;
            case XBaseListCtrl::TintRole:
                return m_list->IsRowTinted(row);
            case XBaseListCtrl::CellImageRole:
                if (QIcon icon = m_list->CellImage(row, col); !icon.isNull())
                    return icon;
                return {};
            case Qt::TextAlignmentRole:
                // The column's own horizontal alignment, always centred vertically.
                return QVariant::fromValue(m_list->m_columns[col].align | Qt::AlignVCenter);
            default:
                return {};
            }
        } catch (const std::exception &) {
            // A row that cannot be read draws empty; the next refill reports the failure.
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < m_list->m_columns.size())
            return m_list->m_columns[section].header;
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // Begin and end with nothing between them. It is used around changes of m_columns and of the
    // rows, so the view drops everything it knew and asks again.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
    void HeaderChanged(int column) { emit headerDataChanged(Qt::Horizontal, column, column); }
    void BeginInsert(int first, int last) { beginInsertRows({}, first, last); }
    void EndInsert() { endInsertRows(); }
    void BeginRemove(int first, int last) { beginRemoveRows({}, first, last); }
    void EndRemove() { endRemoveRows(); }
    // Repaints every column of one row.
    void RowChanged(int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); }
    // Every row held may show another record now: a repaint, nothing moved
    // (a layout change costs the view's header a pass over every row).
    void AllRowsChanged()
    {
        // Guarded because an empty model would give a range ending at row or column -1.
        if (rowCount() > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
    // Used when rows may have moved. Nothing changes persistent indexes between the two signals;
    // the view only repaints and asks again.
    void LayoutChanged()
    {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }

private:
    XBaseListCtrl *m_list;
};

namespace {

// The background of a tinted row that is not selected.
constexpr QRgb TintColour = qRgb(204, 236, 255);

// Draws a row as the lists always have: highlight or window colour, the row
// icon, bold when the list says so, cell images in place of text, and text
// fitted with "..." inside its margins.
class RecordListDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A boxed plus or minus, centred in its rectangle.
    static void DrawSign(QPainter *painter, const QRect &area, bool plus, const QColor &colour)
    {
        // The box is 9 pixels: drawRect with a one-pixel pen covers one pixel more than the
        // rectangle, hence size - 1. In a 20-pixel-high area the box starts (20 - 9) / 2 = 5
        // pixels down. The bars stop 2 pixels inside the box, and antialiasing is off so the
        // one-pixel lines stay sharp.
        const int size = 9;
        const QRect box(area.left() + (area.width() - size) / 2, area.top() + (area.height() - size) / 2, size - 1,
                        size - 1);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(colour);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(box);
        const QPoint c = box.center();
        painter->drawLine(box.left() + 2, c.y(), box.right() - 2, c.y());
        if (plus)
            painter->drawLine(c.x(), box.top() + 2, c.x(), box.bottom() - 2);
        painter->restore();
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view's state, palette and rectangle only: the cell's own roles
        // are read below, each once (initStyleOption would read the text, the
        // font and the icon a second time on every paint).
        const QStyleOptionViewItem &opt = option;
        // Null when the option carries no widget; the sign check and the focus frame then do
        // nothing.
        const auto *view = qobject_cast<const QAbstractItemView *>(opt.widget);
        // The lists show their selection also without the focus, in the
        // colours the view's state asks for (muted where the style greys an
        // unfocused selection).
        const bool highlighted = opt.state & QStyle::State_Selected;
        painter->save();
        QPalette pal = opt.palette;
        // The colour group follows the Active state, so a window in the background gets the
        // style's inactive selection colours.
        pal.setCurrentColorGroup(opt.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive);
        // Selection wins over the tint, and the tint wins over the base colour.
        if (highlighted)
            painter->fillRect(opt.rect, pal.brush(QPalette::Highlight));
        else if (index.data(XBaseListCtrl::TintRole).toBool())
            painter->fillRect(opt.rect, QColor(TintColour));
        else
            painter->fillRect(opt.rect, pal.brush(QPalette::Base));
        painter->setPen(highlighted ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        // The font is changed only when the model returns one, that is, for bold rows.
        if (QVariant f = index.data(Qt::FontRole); f.isValid())
            painter->setFont(f.value<QFont>());
        QRect rect = opt.rect;
        const bool first = index.column() == 0;
        if (first) {
            // The sign column of a two-level list, then one indent per level.
            const int sign = index.data(XBaseListCtrl::SignRole).toInt();
            const int indent = index.data(XBaseListCtrl::IndentRole).toInt();
            const auto *list = qobject_cast<const XBaseListCtrl *>(view);
            // The sign's width is reserved on every row while the list shows signs, including rows
            // with sign 0, so the levels line up. Sign 1 draws a plus and any other positive value
            // a minus.
            if (list && list->ShowsSigns()) {
                if (sign > 0)
                    DrawSign(painter, QRect(rect.left(), rect.top(), XBaseListCtrl::SignWidth, rect.height()), sign == 1,
                             highlighted ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
                rect.setLeft(rect.left() + XBaseListCtrl::SignWidth);
            }
            // One IndentWidth per level: an indent of 2 moves the icon and the text 2 *
            // IndentWidth to the right.
            rect.setLeft(rect.left() + indent * XBaseListCtrl::IndentWidth);
            const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
            if (!icon.isNull()) {
                // A 16-pixel icon, centred vertically and 2 pixels from the left; the text starts
                // 2 pixels after it.
                const QRect iconRect(rect.left() + 2, rect.top() + (rect.height() - 16) / 2, 16, 16);
                icon.paint(painter, iconRect, Qt::AlignCenter, highlighted ? QIcon::Selected : QIcon::Normal);
                rect.setLeft(iconRect.right() + 2);
            }
        }
        const QIcon cellImage = index.data(XBaseListCtrl::CellImageRole).value<QIcon>();
        // A cell image replaces the text entirely.
        if (!cellImage.isNull()) {
            cellImage.paint(painter, QRect(rect.left(), rect.top() + (rect.height() - 16) / 2, 16, 16), Qt::AlignCenter);
        } else {
            // The margin is twice the inset. A 100-pixel cell outside the first column is drawn in
            // 88 pixels, and a text fits when its advance plus 12 is at most 100, so an advance of
            // 88 fits exactly.
            const int margin = first ? 4 : 12;
            const int inset = first ? 2 : 6;
            XBaseListCtrl::DrawCellText(painter, rect.adjusted(inset, 0, -inset, 0),
                                        Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()),
                                        index.data(Qt::DisplayRole).toString(), rect.width(), margin, m_lines.get());
        }
        painter->restore();

        // Drawn after restore, on the first cell only and only for the current row while the view
        // has the focus.
        if (first && view && view->hasFocus() && view->currentIndex().row() == index.row()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(view);
            focus.rect = opt.rect;
            focus.backgroundColor = highlighted ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base);
            view->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, view);
        }
    }

private:
    // Each delegate keeps its own cache, so layouts are not shared between lists.
    std::shared_ptr<CellTextCache> m_lines = XBaseListCtrl::MakeCellTextCache();
};

} // namespace

// The cursor reads the given table and columns. The model and the delegate are children of the
// list.
XBaseListCtrl::XBaseListCtrl(const char *table, const QStringList &cursorColumns, IListHost *host, QWidget *parent)
    : QTableView(parent), m_host(host), m_cursor(std::make_unique<RecordCursor>(table, cursorColumns)),
      m_model(new RecordListModel(this))
{
    setModel(m_model);
    setItemDelegate(new RecordListDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setHorizontalHeader(new CSortHeaderCtrl(this));
    verticalHeader()->hide();
    // Rows have a fixed height of at least 18 pixels or the font's height plus 4, so the view
    // never measures rows for their content.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(qMax(18, fontMetrics().height() + 4));
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
    // Header clicks go to OnHeaderClicked, which changes the cursor's order.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &XBaseListCtrl::OnHeaderClicked);
    // A zero-interval single shot: ShowNextSlice runs on the next turn of the loop and starts the
    // timer again until every row is shown.
    m_growTimer = new QTimer(this);
    m_growTimer->setSingleShot(true);
    m_growTimer->setInterval(0);
    connect(m_growTimer, &QTimer::timeout, this, &XBaseListCtrl::ShowNextSlice);
    // Both the selection and the current row drive OnSelectionChanged, so moving the current row
    // alone also updates the details.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &XBaseListCtrl::OnSelectionChanged);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { OnSelectionChanged(); });
    // Every road that changes the rows or the selection passes the model or
    // the selection model: the commands' state follows from there alone.
    m_stateTimer = new QTimer(this);
    m_stateTimer->setSingleShot(true);
    m_stateTimer->setInterval(0);
    connect(m_stateTimer, &QTimer::timeout, this, [this] {
        if (m_stateHandler)
            m_stateHandler();
    });
    // Many signals in one turn restart the same zero timer, so the state handler runs once after
    // all of them.
    const auto stateChanged = [this] { m_stateTimer->start(); };
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, stateChanged);
    connect(model(), &QAbstractItemModel::modelReset, this, stateChanged);
    connect(model(), &QAbstractItemModel::layoutChanged, this, stateChanged);
    connect(model(), &QAbstractItemModel::rowsInserted, this, stateChanged);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, stateChanged);
    connect(model(), &QAbstractItemModel::dataChanged, this, stateChanged);
}

XBaseListCtrl::~XBaseListCtrl()
{
    // Removed from the registry so it does not keep a pointer to a deleted list.
    ListRegistry::Instance().Remove(this);
}

// --- columns and sort ------------------------------------------------------------------

void XBaseListCtrl::SetColumns(const QList<ColumnDef> &columns, const QString &layoutName)
{
    // columnCount reads m_columns, so the reset after the assignment is the one that makes the
    // view take the new columns.
    m_model->Reset();
    m_columns = columns;
    m_model->Reset();
    // The widths suit a small dialog font: a wider font widens them alike, and a
    // header is never cut.
    const QFontMetrics metrics(font());
    // An average character width of 5 gives a scale of 1 and 10 gives 2, never below 1. With a
    // scale of 1.4, a column of width 60 becomes 84 pixels unless its header plus 20 needs more.
    const double scale = qMax(1.0, metrics.averageCharWidth() / 5.0);
    for (int i = 0; i < m_columns.size(); ++i) {
        const int width = qMax(int(m_columns[i].width * scale), metrics.horizontalAdvance(m_columns[i].header) + 20);
        horizontalHeader()->resizeSection(i, width);
    }
    // The old layout is dropped; without a layout name the widths are not stored.
    m_layout.reset();
    if (!layoutName.isEmpty()) {
        m_layout = std::make_unique<XLayoutSettings>(layoutName, int(m_columns.size()));
        m_layout->Load();
        // Restored after the default widths are set, so stored widths win.
        LayoutAdapters::RestoreColumns(*m_layout, horizontalHeader());
        // Every resize of any column stores all the widths.
        connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
            if (m_layout)
                LayoutAdapters::StoreColumns(*m_layout, horizontalHeader());
        });
    }
}

void XBaseListCtrl::SetHeaderText(int column, const QString &text)
{
    // The same text does nothing, so the header is not repainted.
    if (column < 0 || column >= m_columns.size() || m_columns[column].header == text)
        return;
    m_columns[column].header = text;
    m_model->HeaderChanged(column);
}

void XBaseListCtrl::SetSortField(int column, const QString &field)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].sortField = field;
    // The order is rebuilt only when the changed field is part of the current order. The rows are
    // not read again here.
    if (column == m_sortColumn || column == m_secondarySort)
        SetSort(m_sortColumn, m_sortAscending);
}

void XBaseListCtrl::SetSort(int column, bool ascending)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_sortColumn = column;
    m_sortAscending = ascending;
    const QString dir = ascending ? QStringLiteral("ASC") : QStringLiteral("DESC");
    QString order = QStringLiteral("%1 %2").arg(m_columns[column].sortField, dir);
    // The secondary column always sorts descending and is left out when it is the primary one.
    // With primary "a" ascending and secondary "b", the order reads "a ASC, b DESC".
    if (m_secondarySort >= 0 && m_secondarySort != column && m_secondarySort < m_columns.size())
        order += QStringLiteral(", %1 DESC").arg(m_columns[m_secondarySort].sortField);
    // Only the cursor's order changes; the callers read the rows.
    m_cursor->SetSort(order);
    horizontalHeader()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    // The static_cast holds because the constructor installs a CSortHeaderCtrl as the horizontal
    // header.
    static_cast<CSortHeaderCtrl *>(horizontalHeader())->SetSortArrow(column, ascending);
}

void XBaseListCtrl::OnHeaderClicked(int column)
{
    // Another column starts ascending, and a second click on the same column flips its direction.
    const bool ascending = column != m_sortColumn || !m_sortAscending;
    SetSort(column, ascending);
    // An empty list that waits for no rows only changes its arrow.
    if (RowCount() > 0 || RowsPending())
        ReloadAside();
}

// --- folder, filter, refill -------------------------------------------------------------------

void XBaseListCtrl::SetFolder(int nodeId)
{
    m_folder = nodeId;
    // Without a set the filter is an empty SqlExpr. The rows are not read here; a refill does
    // that.
    SetFilter(m_set ? m_set->GetFolderFilter(nodeId) : SqlExpr());
}

void XBaseListCtrl::SetFilter(const SqlExpr &filter)
{
    m_filter = filter;
    ApplyFilter();
}

void XBaseListCtrl::ApplyFilter()
{
    // The cursor and the set are kept on the same filter.
    m_cursor->SetFilter(m_filter);
    if (m_set)
        m_set->SetFilter(m_filter);
}

int XBaseListCtrl::RowCount() const
{
    // The cursor's count, which can exceed the rows the view shows.
    return m_cursor->Count();
}

void XBaseListCtrl::ReportDbError(const QString &operation, const std::exception &e) const
{
    // A database exception gets the database's error box; any other exception shows its what()
    // text, and only when the application object exists.
    if (const auto *db = dynamic_cast<const DbException *>(&e))
        KVDatabase::ShowError(operation, *db);
    else if (AppCore *app = theAppIfAny())
        app->ShowMessageBox(QString::fromUtf8(e.what()), QStringLiteral("Error"), MsgBox::IconError);
}

void XBaseListCtrl::Refill()
{
    // Pending background reads are dropped first, so an older result cannot replace these rows.
    DropReadsAside();
    m_switchingFolder = m_host && m_host->CurrentNode() != m_folder;
    // The guard clears the flag on every way out, the exception path included.
    const auto switched = qScopeGuard([this] { m_switchingFolder = false; });
    try {
        if (m_switchingFolder) {
            // Another folder than the one shown last: its own sort, a fresh selection.
            ForgetSelection();
            // The folder's stored sort when ListStateMap has one, otherwise the default column,
            // descending.
            if (const auto state = ListStateMap::Instance().Lookup(GetStateKey()))
                SetSort(state->sortColumn, state->sortAscending);
            else
                SetSort(GetDefaultSortColumn(), false);
        }
        ScrollToLeft();
        ReadRows();
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not read the list"), e);
        return;
    }
    ResetModelAndRestore();
}

void XBaseListCtrl::ReloadAside()
{
    bool aside = false;
    // A count below MinHintedRows still goes aside when LastRowId reaches it, since a filter taken
    // off may bring in that many rows.
    try {
        // A few thousand rows sort in a few milliseconds: only a table that
        // may hold more (a filter taken off brings them) is worth the wait.
        aside = (!m_host || m_host->CurrentNode() == m_folder) &&
                (m_cursor->Count() >= RecordCursor::MinHintedRows ||
                 m_cursor->LastRowId() >= RecordCursor::MinHintedRows) &&
                m_cursor->SortsEveryRow();
    } catch (const std::exception &) {
        // An exception here makes the list refill at once.
        aside = false;  // the refill says what failed
    }
    if (!aside) {
        Refill();
        return;
    }
    // Copied by value: the worker must not touch the cursor, which belongs to the main thread.
    const SqlExpr filter = m_cursor->Filter();
    const QString sort = m_cursor->Sort();
    const char *table = m_cursor->Table().name;
    KVDatabase *db = &theDatabase();
    ReadAside(
        QStringLiteral("ids of ") + QLatin1String(table), [this, db, table, filter, sort]() -> std::function<void()> {
            // Runs on the background thread and only reads ids; the closure it returns runs on the
            // main thread.
            auto ids =
                std::make_shared<std::vector<qint64>>(RecordCursor::SnapshotIds(db->Connection(), table, filter, sort));
            return [this, filter, sort, ids] {
                // Shown only as read for: the same filter and order.
                if (m_cursor->Filter() != filter || m_cursor->Sort() != sort)
                    return;
                // The snapshot is taken first, then RowsReadAside, then the model is reset, so the
                // view asks only after the new ids are in place.
                m_cursor->TakeSnapshot(std::move(*ids));
                RowsReadAside();
                ResetModelAndRestore();
            };
        });
}

void XBaseListCtrl::ReadAside(const QString &kind, std::function<std::function<void()>()> read)
{
    // Each read gets a new sequence number and m_awaitedAside marks it as pending; a later read
    // raises m_asideSeq, so this one's result is then dropped.
    const quint64 seq = ++m_asideSeq;
    m_awaitedAside = seq;
    theDatabase().Background().Post<std::function<void()>>(
        kind, this, std::move(read), [this, seq](std::function<void()> show) {
            // After any wait or box, and only when no refill or other read came since.
            WhenNotWaiting(this, [this, seq, show = std::move(show)] {
                // A result from an older read is dropped unshown.
                if (seq != m_asideSeq)
                    return;
                // Cleared before show() runs, so show() may start another read.
                m_awaitedAside = 0;
                if (show)
                    show();
            });
        });
}

void XBaseListCtrl::FillOnReader(const QString &kind, const QString &keepKey, int keptRow, int keptOf,
                                 const QString &failure, std::function<void()> arrived, std::function<void()> adopted)
{
    // Captured by value for the worker. The fill returns its own filter and sort, which are
    // compared with the cursor's when it comes back.
    const SqlExpr filter = m_cursor->Filter();
    const QString sort = m_cursor->Sort();
    const char *table = m_cursor->Table().name;
    const QString keyColumn = m_cursor->KeyColumn();
    KVDatabase *db = &theDatabase();
    m_keptRowToldAside = keptRow;
    // The rows shown are replaced when the fill comes back: growing the
    // view's record of them meanwhile only competes with the fill.
    m_growTimer->stop();
    ReadAside(kind, [=, this]() -> std::function<void()> {
        auto filled = std::make_shared<RecordCursor::Filled>();
        try {
            *filled = RecordCursor::FillElsewhere(db, table, keyColumn, filter, sort, keepKey, keptRow, keptOf);
        } catch (const DbException &) {
            // read again at once, where the error is shown
            return [this] { EnsureRows(); };
        }
        return [this, filled, failure, arrived, adopted] {
            // If the filter or the sort changed meanwhile, the fill is dropped and the rows for
            // the current ones are made ready.
            if (m_cursor->Filter() != filled->filter || m_cursor->Sort() != filled->sort) {
                EnsureRows();
                return;
            }
            // arrived runs before the adopt, and adopted after it; both run on the main thread.
            arrived();
            // The adopt runs inside ReadAndShow, so a throw is reported under the failure text and
            // the model is left as it was.
            ReadAndShow(failure, [this, filled, adopted] {
                m_cursor->Adopt(std::move(*filled));
                adopted();
            });
        };
    });
}

int XBaseListCtrl::CurrentRowOfKey(const QString &key) const
{
    try {
        const int current = CurrentRow();
        // Returns -1 when the key is empty, no row is current, the current row holds another key,
        // or the read fails.
        if (!key.isEmpty() && current >= 0 && current < RowCount() && GetRowKey(current) == key)
            return current;
    } catch (const DbException &) {
        // not known then
    }
    return -1;
}

void XBaseListCtrl::ReadAndShow(const QString &failure, const std::function<void()> &read)
{
    try {
        // If read throws, the error is reported and the view keeps its rows; otherwise the model
        // is reset and the selection restored.
        read();
    } catch (const std::exception &e) {
        ReportDbError(failure, e);
        return;
    }
    ResetModelAndRestore();
}

QIcon XBaseListCtrl::RowIcon(int) const
{
    // The host gives one icon per list type, the same for every row.
    return m_host ? m_host->RowIcon(ListType()) : QIcon();
}

void XBaseListCtrl::BeginInsertRows(int first, int last)
{
    // Every row is made shown first, so the first and last given refer to the full count the model
    // reports. The same holds for BeginRemoveRows.
    ShowAllRows();
    m_model->BeginInsert(first, last);
}

void XBaseListCtrl::EndInsertRows()
{
    m_model->EndInsert();
}

void XBaseListCtrl::BeginRemoveRows(int first, int last)
{
    ShowAllRows();
    m_model->BeginRemove(first, last);
}

void XBaseListCtrl::EndRemoveRows()
{
    m_model->EndRemove();
}

void XBaseListCtrl::RowChanged(int row)
{
    // Rows beyond those shown are not in the view yet, so no signal is sent for them.
    if (row < ShownRowCount())
        m_model->RowChanged(row);
}

void XBaseListCtrl::RowsChanged()
{
    m_model->LayoutChanged();
    viewport()->update();
}

int XBaseListCtrl::ShownRowCount() const
{
    // m_heldRows is set only inside ResetModelAndRestore, so that the view sees the count it held
    // while the model's signals go out.
    if (m_heldRows >= 0)
        return m_heldRows;
    const int all = RowCount();
    // A m_shownRows of -1 means all rows. With 1,000,000 rows and 5,000 shown, the view is told
    // 5,000.
    return m_shownRows < 0 ? all : std::min(m_shownRows, all);
}

void XBaseListCtrl::ShowRowsUpTo(int row)
{
    // Nothing to do when all rows are shown or the row is already among them.
    if (m_shownRows < 0 || row < m_shownRows)
        return;
    const int all = RowCount();
    // Grows by at least one RowSlice, or further to take in the row, never past the count. With
    // RowSlice shown rows and row 3 * RowSlice, the view grows to 3 * RowSlice + 1.
    const int shown = std::min(all, std::max(row + 1, m_shownRows + RowSlice));
    if (shown > m_shownRows) {
        m_model->BeginInsert(m_shownRows, shown - 1);
        m_shownRows = shown;
        m_model->EndInsert();
    }
    // Once everything is shown, the value goes back to -1 so later calls return at once.
    if (m_shownRows >= all)
        m_shownRows = -1;
}

void XBaseListCtrl::ShowAllRows()
{
    if (m_shownRows >= 0)
        ShowRowsUpTo(RowCount() - 1);
    // Also covers an empty list, where ShowRowsUpTo(-1) returns without touching the count.
    m_shownRows = -1;
}

void XBaseListCtrl::ShowNextSlice()
{
    if (m_shownRows < 0)
        return;
    // Passing m_shownRows itself makes the list grow by exactly one slice.
    ShowRowsUpTo(m_shownRows);
    if (m_shownRows >= 0)
        m_growTimer->start();
}

void XBaseListCtrl::ResetModelAndRestore()
{
    m_restoring = true;
    // The view keeps a record of every row: a million rows' of fresh memory
    // held the loop for tens of milliseconds, so a large list takes its
    // rows a slice a turn after the first.
    m_growTimer->stop();
    // The number of rows the view holds now.
    const int held = verticalHeader()->count();
    if (held >= RowSlice && RowCount() > RowSlice && m_cursor->Filter() == m_viewFilter &&
        m_cursor->Sort() == m_viewSort) {
        // Rows of the same filter and order: the view keeps its record of
        // as many as it held, which a million rows deep was a quarter of the
        // refill to make again; only the difference in their number comes
        // or goes at the end (a poll adds a few rows each time), the rows
        // it never held still coming a slice a turn.
        m_heldRows = held;
        // Sent while m_heldRows still holds the old count, so the range matches the rows the view
        // knows.
        m_model->AllRowsChanged();
        const int all = RowCount();
        const bool growing = m_shownRows >= 0;
        // Fewer rows than held: the tail goes. With 5,000 held and 4,990 rows, rows 4,990 to 4,999
        // are removed.
        if (all < held) {
            m_model->BeginRemove(all, held - 1);
            m_heldRows = -1;
            m_shownRows = -1;
            m_model->EndRemove();
        } else if (growing) {
            m_heldRows = -1;
            // Growing was under way, so the rows beyond those held keep coming one slice per turn,
            // starting from the held count.
            m_shownRows = all > held ? held : -1;
            if (m_shownRows >= 0)
                m_growTimer->start();
        } else if (all > held) {
            // More rows and not growing: the tail comes at once. With 5,000 held and 5,003 rows,
            // rows 5,000 to 5,002 are inserted.
            m_model->BeginInsert(held, all - 1);
            m_heldRows = -1;
            m_model->EndInsert();
        }
        // Cleared on every branch, so ShownRowCount goes back to m_shownRows and the count.
        m_heldRows = -1;
    } else {
        // The filter and the sort of the rows the view now holds; the next call compares against
        // them.
        m_viewFilter = m_cursor->Filter();
        m_viewSort = m_cursor->Sort();
        // A list longer than one slice starts with one slice shown.
        m_shownRows = RowCount() > RowSlice ? RowSlice : -1;
        m_model->Reset();
        if (m_shownRows >= 0)
            m_growTimer->start();
    }
    m_restoring = false;
    // While the rows are pending, restoring would find nothing.
    if (RowsPending()) {
        // The selection comes back with the rows; the details pane empties meanwhile.
        ShowDetailsSoon();
        return;
    }
    RestoreSelection();
}

int XBaseListCtrl::Search(const QString &text)
{
    // Without a set, search changes nothing and returns the current count.
    if (!m_set)
        return RowCount();
    // given counts the words split from the trimmed text. If the set keeps fewer words after
    // SetSearchText, m_searchDroppedWords tells the caller.
    QString words = text;
    m_set->SplitWords(words.trimmed());
    const qsizetype given = m_set->SearchWords().size();
    m_set->SetSearchText(words);
    m_searchDroppedWords = m_set->SearchWords().size() < given;
    m_filter = m_set->GetFilter();
    m_cursor->SetFilter(m_filter);
    DropReadsAside();
    try {
        ReadRows();
    } catch (const std::exception &e) {
        // On failure the set's filter is reset and read again; if that fails too, the cursor and
        // the rows are cleared. In every case the model is reset and the count returned.
        ReportDbError(QStringLiteral("Search"), e);
        m_set->ResetFilter();
        m_filter = m_set->GetFilter();
        m_cursor->SetFilter(m_filter);
        try {
            ReadRows();
        } catch (const std::exception &) {
            m_cursor->Clear();
            ClearRows();
        }
    }
    ResetModelAndRestore();
    return RowCount();
}

void XBaseListCtrl::ScrollToLeft()
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
}

// --- selection -------------------------------------------------------------------------------

QList<int> XBaseListCtrl::SelectedRows() const
{
    QList<int> rows;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows << r;
    // Sorted and made unique, so each row appears once, in ascending order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int XBaseListCtrl::SelectedCount() const
{
    // Sums the heights of the ranges without reading keys or sorting.
    int n = 0;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        n += range.height();
    return n;
}

QStringList XBaseListCtrl::SelectedKeys() const
{
    QStringList keys;
    for (int row : SelectedRows()) {
        // Rows whose key reads empty are left out.
        const QString key = GetRowKey(row);
        if (!key.isEmpty())
            keys << key;
    }
    return keys;
}

int XBaseListCtrl::CurrentRow() const
{
    // The row chosen last is preferred while it is still selected; otherwise the topmost selected
    // row, or -1 when nothing is selected.
    if (m_selectedRow >= 0 && m_selectedRow < RowCount() &&
        selectionModel()->isRowSelected(m_selectedRow, QModelIndex()))
        return m_selectedRow;
    const QItemSelection sel = selectionModel()->selection();
    int first = -1;
    for (const QItemSelectionRange &range : sel)
        first = first < 0 ? range.top() : qMin(first, range.top());
    return first;
}

void XBaseListCtrl::SelectItem(int row, bool clearOthers)
{
    EnsureRows();
    if (RowCount() == 0 || row < 0 || row >= RowCount())
        return;
    // The row is made part of the view first; beyond the rows shown the model has no index for it.
    ShowRowsUpTo(row);
    if (clearOthers) {
        // clearOthers also forgets the remembered keys, so a later restore does not bring the old
        // rows back.
        ForgetSelection();
        selectionModel()->clearSelection();
    }
    const QModelIndex index = m_model->index(row, 0);
    // Selects the whole row and makes it current, which runs OnSelectionChanged and saves the
    // state.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_selectedRow = row;
    scrollTo(index);
}

void XBaseListCtrl::DeselectAll()
{
    selectionModel()->clearSelection();
}

void XBaseListCtrl::SelectAll()
{
    EnsureRows();
    if (RowCount() == 0)
        return;
    ShowAllRows();
    // The flag mutes OnSelectionChanged during the select, so a large list does not store every
    // key; m_allSelected stands for them instead.
    m_selectingAll = true;
    const QItemSelection all(m_model->index(0, 0), m_model->index(RowCount() - 1, m_model->columnCount() - 1));
    selectionModel()->select(all, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_selectingAll = false;
    m_allSelected = true;
    m_memory.clear();
}

void XBaseListCtrl::ForgetSelection()
{
    m_memory.clear();
    m_allSelected = false;
}

void XBaseListCtrl::OnSelectionChanged()
{
    // Skipped during a restore or a select-all, so their intermediate states are not stored.
    if (m_restoring || m_selectingAll)
        return;
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectionModel()->isRowSelected(current.row(), QModelIndex()))
        m_selectedRow = current.row();
    SaveSelection();
    ShowDetailsSoon();
}

void XBaseListCtrl::SaveSelection()
{
    // The memory is the member's selection as it stands, never more.
    m_allSelected = false;
    // Rebuilt from the rows now selected, with empty keys left out.
    m_memory.clear();
    const QList<int> rows = SelectedRows();
    for (int row : rows) {
        const QString key = GetRowKey(row);
        if (!key.isEmpty())
            m_memory.insert(key);
    }
    ListState state;
    // The focused record is remembered wherever it stands, the top row too:
    // a refill that puts a new record on top must not take the member there.
    const int focus = currentIndex().isValid() ? currentIndex().row() : -1;
    if (focus >= 0)
        state.focusKey = GetRowKey(focus);
    // The row above the first selected one, used when the focused record has left the list; a
    // selection starting on row 0 has no neighbour.
    const int firstSelected = rows.isEmpty() ? -1 : *std::min_element(rows.cbegin(), rows.cend());
    if (firstSelected >= 1)
        state.neighbourKey = GetRowKey(firstSelected - 1);
    state.sortColumn = m_sortColumn;
    state.sortAscending = m_sortAscending;
    // Stored under the list's state key together with the sort, which Refill and RestoreSelection
    // read back.
    ListStateMap::Instance().Store(GetStateKey(), state);
}

bool XBaseListCtrl::LocateByKey(const QString &key, bool clearOthers, bool selectFirstIfMissing)
{
    EnsureRows();
    if (RowCount() == 0)
        return false;
    int row = -1;
    try {
        // A failed lookup is reported and the row stays -1.
        row = FindKeyRow(key);
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not read the list"), e);
    }
    if (row >= 0) {
        SelectItem(row, clearOthers);
        return true;
    }
    // The first row is selected in the key's place, yet false is still returned.
    if (selectFirstIfMissing)
        SelectItem(0, clearOthers);
    return false;
}

QString XBaseListCtrl::GetComments() const
{
    const int row = CurrentRow();
    try {
        // Only the current row's comments are read; with no row, the text is empty.
        return row < 0 ? QString() : RecordComments::Read(ListType(), GetRowKey(row));
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not read the comments"), e);
        return {};
    }
}

bool XBaseListCtrl::SetComments(const QString &text)
{
    const int row = CurrentRow();
    if (row < 0)
        return false;
    try {
        if (!RecordComments::Write(ListType(), GetRowKey(row), text))
            return false;
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not store the comments"), e);
        return false;
    }
    // The cursor's cache is dropped and the rows repainted, so any cell that shows the comments
    // reads them again; the details pane shows the new text.
    m_cursor->DropCache();
    RowsChanged();
    ShowDetails(row);
    return true;
}

QString XBaseListCtrl::KeptFocusKey() const
{
    const auto state = ListStateMap::Instance().Lookup(GetStateKey());
    return state ? state->focusKey : QString();
}

void XBaseListCtrl::RestoreSelection()
{
    m_restoring = true;
    // m_restoring mutes OnSelectionChanged through every step; the SaveSelection at the end
    // records the outcome once.
    selectionModel()->clearSelection();
    m_selectedRow = -1;
    const auto state = ListStateMap::Instance().Lookup(GetStateKey());
    bool located = false;
    if (state && !state->focusKey.isEmpty()) {
        // The other remembered rows come back with the focused one.
        QItemSelection again;
        try {
            for (const QString &key : std::as_const(m_memory)) {
                const int row = FindKeyRow(key);
                // Each found row is made part of the view before its index is used.
                ShowRowsUpTo(row);
                if (row >= 0)
                    again.select(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
            }
        } catch (const std::exception &e) {
            ReportDbError(QStringLiteral("Can not read the list"), e);
        }
        selectionModel()->select(again, QItemSelectionModel::Select);
        // If the focused key is gone, the other rows are dropped with it.
        located = LocateByKey(state->focusKey, false, false);
        if (!located)
            selectionModel()->clearSelection();
    }
    if (!located) {
        // Falls back to the neighbour key, then to the first row if that key is missing too;
        // without a neighbour, the first row.
        if (state && !state->neighbourKey.isEmpty())
            LocateByKey(state->neighbourKey, true, true);
        else
            SelectItem(0, true);
    }
    m_restoring = false;
    SaveSelection();
    ShowDetailsSoon();
}

// --- details -------------------------------------------------------------------------------------

void XBaseListCtrl::ShowDetailsSoon()
{
    // Many selection changes in one turn of the loop render once.
    if (m_detailsPending)
        return;
    // Marked pending until ShowDetailsNow runs, so further calls in the same turn add nothing.
    m_detailsPending = true;
    QTimer::singleShot(0, this, &XBaseListCtrl::ShowDetailsNow);
}

void XBaseListCtrl::ShowDetailsNow()
{
    m_detailsPending = false;
    // The Details bar is shared by the frame's lists: one refilled out of
    // view (after a message sent from elsewhere) must not show its record there.
    if (!m_dialogMode && HiddenInItsWindow()) {
        m_detailsOwed = true;
        return;
    }
    m_detailsOwed = false;
    const int row = CurrentRow();
    AppCore *app = theAppIfAny();
    // No current row or an empty selection clears the pane.
    if (row < 0 || SelectedCount() == 0) {
        // The record shown before may have left the list; its links must not stay.
        if (IBrowserPane *pane = DetailsBrowser()) {
            pane->Clear();
            if (app)
                app->WriteLog(QStringLiteral("none"), QStringLiteral("Details bar"), 5);
        }
        return;
    }
    // With several rows selected, the pane keeps what it shows.
    if (SelectedCount() != 1)
        return;
    try {
        if (app && DetailsBrowser())
            app->WriteLog(GetRowKey(row), QStringLiteral("Details bar"), 5);
        ShowDetails(row);
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not show the details"), e);
    }
}

// --- actions ---------------------------------------------------------------------------------------

bool XBaseListCtrl::CanDo(int operation) const
{
    // The base list allows only OpAny.
    return operation == OpAny;
}

bool XBaseListCtrl::DeleteRecords(const QStringList &keys)
{
    if (keys.isEmpty())
        return false;
    try {
        // Deleted by id in the cursor's table, then AfterRecordsChanged refills the list and
        // refreshes the host's counters.
        RecordActions::DeleteByIds(m_cursor->Table().name, keys);
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not delete the records"), e);
        return false;
    }
    AfterRecordsChanged();
    return true;
}

void XBaseListCtrl::AfterRecordsChanged()
{
    Refill();
    if (m_host)
        m_host->RefreshCounters(ListType(), m_folder);
}

void XBaseListCtrl::ToggleMarkAndAdvance()
{
    // The wait cursor stays until the method returns.
    WaitCursor wait;
    const int row = CurrentRow();
    // Read before the toggle, because the refill replaces the selection.
    const bool single = SelectedCount() < 2;
    bool changed = false;
    try {
        changed = ToggleMark();
    } catch (const std::exception &e) {
        ReportDbError(QStringLiteral("Can not change the status"), e);
    }
    if (changed) {
        Refill();
        if (single && RowCount() > 0) {
            // Advances one row and wraps to the top: from the last of 10 rows, row 0 is selected.
            const int next = row + 1 < RowCount() ? row + 1 : 0;
            SelectItem(next, true);
        }
    }
    // Called whether or not anything changed; the counters refresh only on a change.
    AfterToggle(changed);
}

void XBaseListCtrl::AfterToggle(bool changed)
{
    if (changed && m_host)
        m_host->RefreshCounters(ListType(), m_folder);
}

bool XBaseListCtrl::InDialog() const
{
    return qobject_cast<const QDialog *>(window()) != nullptr;
}

bool XBaseListCtrl::HiddenInItsWindow() const
{
    // Only a hide() counts: a window not shown yet keeps its lists in view.
    for (const QWidget *w = this; w && !w->isWindow(); w = w->parentWidget()) {
        // Qt sets ExplicitShowHide only once show() or hide() has been called, so a widget never
        // shown does not count as hidden.
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return true;
    }
    return false;
}

// --- events ----------------------------------------------------------------------------------------

void XBaseListCtrl::keyPressEvent(QKeyEvent *event)
{
    // The rows are made ready and all shown before any key, so End, Page Down or a selection can
    // reach the last row.
    EnsureRows();
    // End, Page Down or Select All reach the last row.
    ShowAllRows();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (SelectedCount() > 0)
            OpenSelected();
        event->accept();
        return;
    case Qt::Key_Space:
        // Space with any modifier goes to the table view.
        if (event->modifiers() == Qt::NoModifier) {
            ToggleMarkAndAdvance();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

void XBaseListCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base handles the click first, so the selection already includes the clicked row.
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid() && SelectedCount() > 0)
        OpenSelected();
}

void XBaseListCtrl::contextMenuEvent(QContextMenuEvent *event)
{
    // A menu from the keyboard always counts as being on a row; from the mouse it counts only when
    // the mouse is over a row.
    const bool onRow = event->reason() != QContextMenuEvent::Mouse || indexAt(event->pos()).isValid();
    if (onRow && !m_dialogMode && m_host)
        m_host->ShowActionMenu(event->globalPos());
    event->accept();
}

void XBaseListCtrl::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // Lists in a dialog never become the active list type.
    if (!m_dialogMode && !InDialog())
        SetActiveListType(ListType());
}

void XBaseListCtrl::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    // The registry is told this list is the shown one of its kind.
    if (!m_dialogMode && !InDialog())
        ListRegistry::Instance().SetShown(RegistryKind(), this);
    // Details held back by ShowDetailsNow while hidden are shown now.
    if (m_detailsOwed)
        ShowDetailsSoon();
}

namespace {

// Counts layouts and measurements actually made, not cache hits; TextLayouts reads it.
std::atomic<qint64> textLayouts{0};

int Advance(const QFontMetrics &metrics, const QString &text)
{
    ++textLayouts;
    return metrics.horizontalAdvance(text);
}

// One line of text laid out as QPainter::drawText lays out a single line.
struct CellLine
{
    // The layout is made once here and reused by Advance and Draw.
    CellLine(QPainter *painter, const QString &text) : layout(SingleLine(text), painter->font(), painter->device())
    {
        ++textLayouts;
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::NoWrap);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        option.setTextDirection(painter->layoutDirection());
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        line = layout.createLine();
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
    }
    // Its width as QFontMetrics::horizontalAdvance gives it.
    int Advance() const { return qRound(line.horizontalAdvance()); }
    void Draw(QPainter *painter, const QRect &area, Qt::Alignment h) const
    {
        // The natural width decides the bounds and the advance decides the place. A right-aligned
        // "ab " ends its trailing space at the right edge, so the visible text sits one space's
        // width inside it.
        const qreal width = line.naturalTextWidth(), height = line.ascent() + line.descent();
        const qreal yoff = (area.height() - height) / 2;
        // The bounds by the text's width, the place by its advance (trailing spaces included).
        qreal boundsX = 0, xoff = 0;
        if (h & Qt::AlignRight) {
            boundsX = area.width() - width;
            xoff = area.width() - line.horizontalAdvance();
        } else if (h & Qt::AlignHCenter) {
            boundsX = (area.width() - width) / 2;
            xoff = (area.width() - line.horizontalAdvance()) / 2;
        }
        // The clip is set only when the text's box leaves the area, which saves a save and restore
        // for most cells.
        const bool clip = !QRectF(area).contains(QRectF(area.x() + boundsX, area.y() + yoff, width, height));
        if (clip) {
            painter->save();
            painter->setClipRect(area, Qt::IntersectClip);
        }
        line.draw(painter, QPointF(area.x() + xoff, area.y() + yoff));
        if (clip)
            painter->restore();
    }
    // What drawText shows of a text on one line: breaks and tabs as spaces,
    // the first of several length variants.
    static QString SingleLine(const QString &text)
    {
        // When the character is absent, indexOf gives -1 and left returns the whole text.
        QString out = text.left(text.indexOf(QChar(0x9c)));
        for (QChar &c : out)
            if (c == u'\n' || c == u'\r' || c == u'\t')
                c = u' ';
        return out;
    }

    QTextLayout layout;
    QTextLine line;
};

} // namespace

// The texts a list draws come back paint after paint (a refill, a row's
// scroll, the selection moved): each is laid out once while it stays among
// the last ones drawn. A layout depends on the text, the font, the device's
// resolution and the direction only (its line is as wide as any text).
class CellTextCache
{
public:
    const CellLine &Get(QPainter *painter, const QString &text)
    {
        QPaintDevice *device = painter->device();
        // The font and resolution are part of the key, so the same text in another font is laid
        // out separately.
        Key key {text, painter->font(), device ? device->logicalDpiX() : 0, device ? device->logicalDpiY() : 0,
                 painter->layoutDirection()};
        if (const auto it = m_lines.find(key); it != m_lines.end()) {
            // A hit moves its key to the end of the order. splice keeps the list iterator valid,
            // so the one stored in the map stays good.
            m_order.splice(m_order.end(), m_order, it->second.second);
            return *it->second.first;
        }
        // When the cache is full, the least recently drawn text is dropped from both the map and
        // the order.
        if (m_lines.size() >= Kept) {
            m_lines.erase(m_order.front());
            m_order.pop_front();
        }
        auto line = std::make_unique<CellLine>(painter, text);
        // The reference is taken before the unique_ptr moves; the object keeps its address in the
        // map.
        const CellLine &out = *line;
        m_order.push_back(key);
        m_lines.emplace(std::move(key), std::make_pair(std::move(line), std::prev(m_order.end())));
        return out;
    }

private:
    // About two screens of cells.
    static constexpr size_t Kept = 1024;
    struct Key
    {
        QString text;
        QFont font;
        int dpiX, dpiY;
        Qt::LayoutDirection direction;
        bool operator==(const Key &o) const
        {
            return text == o.text && dpiX == o.dpiX && dpiY == o.dpiY && direction == o.direction && font == o.font;
        }
    };
    struct Hash
    {
        // The hash mixes the text, the font, dpiY and the direction; dpiX is checked by operator==
        // only.
        size_t operator()(const Key &k) const { return qHash(k.text, qHash(k.font, size_t(k.dpiY) * 31 + k.direction)); }
    };
    std::list<Key> m_order; // the least recently drawn first
    std::unordered_map<Key, std::pair<std::unique_ptr<CellLine>, std::list<Key>::iterator>, Hash> m_lines;
};

std::shared_ptr<CellTextCache> XBaseListCtrl::MakeCellTextCache()
{
    return std::make_shared<CellTextCache>();
}

qint64 XBaseListCtrl::TextLayouts()
{
    return textLayouts;
}

bool XBaseListCtrl::DrawCellText(QPainter *painter, const QRect &area, Qt::Alignment align, const QString &text,
                                 int width, int margin, CellTextCache *cache)
{
    if (text.isEmpty())
        return false;
    const Qt::Alignment right = align & Qt::AlignRight;
    {
        std::optional<CellLine> own;
        // Without a cache, the layout lives in a local optional for this call only.
        const CellLine &whole = cache ? cache->Get(painter, text) : own.emplace(painter, text);
        // The whole text fits when its advance plus the margin is at most the width.
        if (whole.Advance() + margin <= width) {
            // A fitting text is drawn right-aligned when asked, otherwise centred when asked,
            // otherwise left.
            whole.Draw(painter, area, right ? right : align & Qt::AlignHCenter);
            return false;
        }
    }
    // The shortened text is laid out fresh, outside the cache, because its cut depends on the
    // width; true tells the caller the text was cut.
    const QString cut = FitText(QFontMetrics(painter->font()), text, width, margin);
    CellLine(painter, cut).Draw(painter, area, right);
    return true;
}

QString XBaseListCtrl::FitText(const QFontMetrics &metrics, const QString &text, int width, int margin,
                               bool *shortened)
{
    if (shortened)
        *shortened = false;
    // An empty or fitting text comes back unchanged, with shortened left false.
    if (text.isEmpty() || Advance(metrics, text) + margin <= width)
        return text;
    if (shortened)
        *shortened = true;
    const QString dots = QStringLiteral("...");
    QString rest = text;
    // Halving first, then one character at a time: long texts in narrow columns stay cheap.
    while (!rest.isEmpty() && Advance(metrics, rest.left(rest.size() / 2) + dots) + margin > width)
        rest.truncate(rest.size() / 2);
    while (!rest.isEmpty() && Advance(metrics, rest + dots) + margin > width)
        rest.chop(1);
    // If nothing fits, the result is the dots alone.
    return rest + dots;
}
