/*
 * Provides the parts and cars inventory lists over one base that adds an optional rating. When a
 * rating system is given, the base builds a ranked list of rowids, prepends a "Rating %" column,
 * and shifts the subclass cell columns by one. Refill picks one of four paths: a ranked snapshot,
 * a background count for large tables, a background fill that keeps the focused row, or a direct
 * refill. The m_countPending and m_fillPending flags mark rows still being read aside. EnsureRows
 * turns any pending work into an immediate read. Each subclass supplies only the table, its cursor
 * columns, the display columns and InventoryCell.
 */
#include "XInventoryListCtrl.h"

#include "IListHost.h"

#include "app/Utils.h"
#include "db/KVDatabase.h"
#include "sync/CRateSystem.h"

XInventoryListBase::XInventoryListBase(const char *table, QStringList cursorColumns, IListHost *host,
                                       QWidget *parent, std::unique_ptr<CRateSystem> rating, bool cars)
    : XBaseListCtrl(table, cursorColumns, host, parent), m_rating(std::move(rating)), m_rated(m_rating != nullptr)
{
    // Without a rating system there is nothing to rank and no ratings to look up.
    if (!m_rated)
        return;
    try {
        // The table is built for cars or parts, as the constructor's last argument says.
        m_rating->BuildRankTable(cars);
        // The rank table names rows of the "ID DESC" order; the list keeps their rowids.
        std::vector<qint64> byIdDesc;
        SqlStatement &st = theDatabase().Connection().Prepare(
            QStringLiteral("SELECT rowid FROM [%1] ORDER BY ID DESC").arg(QLatin1String(table)));
        while (st.Step())
            byIdDesc.push_back(st.Int64(0));
        // Returns the prepared statement to its start once every rowid has been read.
        st.Reset();
        for (int row : m_rating->RankTable()) {
            // Rank entries outside the ID DESC range are skipped. For example, ranks {2, 0} over
            // rowids {9, 7, 5} give m_ratedRows {5, 9}.
            if (row >= 0 && row < int(byIdDesc.size()))
                m_ratedRows.push_back(byIdDesc[size_t(row)]);
        }
        for (const CParamCmd::Rating &r : m_rating->Params().Ratings()) {
            bool ok = false;
            const qint64 id = r.first.trimmed().toLongLong(&ok);
            // Ids are parsed after trimming. A non-numeric id is skipped, and for a repeated id
            // the first rating wins.
            if (ok && !m_ratings.contains(id))
                m_ratings.insert(id, r.second);
        }
    } catch (const std::exception &e) {
        // On error the list stays rated with whatever ranks and ratings were gathered before the
        // failure.
        ReportDbError(QStringLiteral("Can not rate the inventory"), e);
    }
}

XInventoryListBase::~XInventoryListBase() = default;

void XInventoryListBase::InitColumns(QList<ColumnDef> columns, const QString &layout, const QString &ratedLayout)
{
    // The rating column is bound to the ID field; its text comes from RatingOf in CellText.
    if (m_rated)
        columns.prepend({QStringLiteral("Rating %"), 70, Qt::AlignLeft, QStringLiteral("ID")});
    SetColumns(columns, m_rated ? ratedLayout : layout);
    // The plain lists by their first column ascending, the rated ones best first.
    SetSort(0, !m_rated);
}

bool XInventoryListBase::SortedByRating() const
{
    // Rating order applies only while the rating column is the sort column.
    return m_rated && SortColumn() == 0;
}

void XInventoryListBase::Refill()
{
    // Any count or fill still running aside is dropped before a new refill, and its pending flags
    // with it.
    DropReadsAside();
    m_countPending = false;
    m_fillPending = false;
    // The inventory keeps one sort whatever the folder.
    ScrollToLeft();
    try {
        // The last rowid stands in for the table size. Rating order and dialog mode never take the
        // aside paths.
        const bool large = !SortedByRating() && !IsDialogMode() && Cursor().LastRowId() >= CountAsideRows;
        if (SortedByRating()) {
            std::vector<qint64> rows = m_ratedRows;
            // m_ratedRows runs best first, so ascending order reverses it.
            if (SortAscending())
                std::reverse(rows.begin(), rows.end());
            Cursor().SetSnapshot(std::move(rows));
        } else if (large && KeptFocusKey().isEmpty() && Host() && Host()->CurrentNode() != Folder()) {
            // A switch to a large inventory: its count is a third of the switch,
            // so the rows show once the reader has counted them; whatever
            // needs them first reads them at once (EnsureRows).
            Cursor().Clear();
            m_countPending = true;
            // The cursor stays empty until the count arrives, or until EnsureRows reads at once.
            CountAside();
        } else if (large && !KeptFocusKey().isEmpty()) {
            // Counting millions of rows and placing the kept one among them
            // holds the window for a frame or more. The rows shown stay as
            // they are till then: the view and its selection need nothing.
            if (FillAside())
                return;
        } else {
            // Small tables, or large ones in dialog mode, are read directly, keeping the focused
            // key.
            Cursor().Refill(KeptFocusKey());
            m_shownFilter = Cursor().Filter();
        }
    } catch (const std::exception &e) {
        // The model is not reset after an error, so the previous rows remain in view.
        ReportDbError(QStringLiteral("Can not read the inventory"), e);
        return;
    }
    ResetModelAndRestore();
}

void XInventoryListBase::ReadRows()
{
    m_countPending = false;
    m_fillPending = false;
    // A full read supersedes any pending aside work, so both flags are cleared first.
    XBaseListCtrl::ReadRows();
    m_shownFilter = Cursor().Filter();
}

bool XInventoryListBase::FillAside()
{
    // Rows shown under a different filter would be wrong for the new one, so they are cleared
    // rather than kept on screen.
    const bool keep = m_shownFilter == Cursor().Filter();
    if (!keep)
        Cursor().Clear();
    m_fillPending = true;
    const QString key = KeptFocusKey();
    // Where the kept row stands now says which side of it is the shorter to count.
    const int keptRow = CurrentRowOfKey(key);
    const int keptOf = Cursor().Count();
    // The kept row's current position and the current count are passed so the reader can count
    // from the shorter side. The two callbacks clear the pending flag and record the filter shown.
    FillOnReader(QStringLiteral("rows of ") + QLatin1String(Cursor().Table().name), key, keptRow, keptOf,
                 QStringLiteral("Can not read the inventory"), [this] { m_fillPending = false; },
                 [this] { m_shownFilter = Cursor().Filter(); });
    return keep;
}

void XInventoryListBase::CountAside()
{
    const SqlExpr filter = Cursor().Filter();
    const QString sort = Cursor().Sort();
    const char *table = Cursor().Table().name;
    KVDatabase *db = &theDatabase();
    ReadAside(QStringLiteral("count of ") + QLatin1String(table),
              [this, db, table, filter, sort]() -> std::function<void()> {
                  qint64 count = -1;
                  try {
                      count = RecordCursor::CountRows(db->Connection(), table, filter);
                  } catch (const DbException &) {
                      // counted again at once, where the error is shown
                  }
                  // The returned closure runs once the count is done, back against the live
                  // cursor.
                  return [this, filter, sort, count] {
                      // Shown only as counted for: the same filter and order.
                      if (count < 0 || Cursor().Filter() != filter || Cursor().Sort() != sort) {
                          // A failed count, or a filter or order that changed meanwhile, falls
                          // back to an immediate read. m_countPending is still set here, so
                          // EnsureRows does read.
                          EnsureRows();
                          return;
                      }
                      m_countPending = false;
                      ReadAndShow(QStringLiteral("Can not read the inventory"), [this, count] {
                          Cursor().RefillCounted(count);
                          m_shownFilter = Cursor().Filter();
                      });
                  };
              });
}

void XInventoryListBase::EnsureRows()
{
    // With nothing pending the rows are already current, and this does nothing.
    if (!m_countPending && !m_fillPending)
        return;
    m_countPending = false;
    m_fillPending = false;
    DropReadsAside();
    // Reads directly, dropping the aside work, so a caller that needs rows gets them now.
    ReadAndShow(QStringLiteral("Can not read the inventory"), [this] {
        Cursor().Refill(KeptFocusKey());
        m_shownFilter = Cursor().Filter();
    });
}

bool XInventoryListBase::CanDo(int operation) const
{
    switch (operation) {
    case OpAny:
        return true;
    case OpDetails:
    case OpDelete:
        // Details and delete need at least one selected row; every other operation is refused.
        return SelectedCount() > 0;
    default:
        return false;
    }
}

qint64 XInventoryListBase::GetSelectedId() const
{
    const int row = CurrentRow();
    // 0 when no row is current.
    return row < 0 ? 0 : Cursor().Int(row, Column("ID"));
}

QString XInventoryListBase::CellText(int row, int column) const
{
    if (!m_rated)
        return InventoryCell(row, column);
    // With a rating, display column 0 is the rating and column n maps to subclass column n - 1;
    // for example display column 3 reads InventoryCell column 2.
    if (column == 0)
        return QString::number(RatingOf(Cursor().Int(row, Column("ID"))));
    return InventoryCell(row, column - 1);
}

void XInventoryListBase::OpenSelected()
{
    // In dialog mode, or with nothing selected, opening does nothing.
    if (IsDialogMode() || SelectedCount() == 0)
        return;
    // A picker dialog takes the record itself; the catalog opens its form.
    if (InDialog())
        emit recordOpened();
    else if (Host())
        Host()->OpenDetails();
}

// --- parts ------------------------------------------------------------------------------------------

XInventoryListCtrl::XInventoryListCtrl(IListHost *host, QWidget *parent, std::unique_ptr<CRateSystem> rating)
    : XInventoryListBase("Inventory",
                         {"ID", "P_STOCK_NUMBER", "P_NAME", "P_QUANTITY", "P_PRICE", "V_YEAR", "V_END_YEAR", "V_MAKE",
                          "V_MODEL"},
                         host, parent, std::move(rating), false)
{
    SetRecordSet(&m_set);
    // The two layout names hold the saved column layouts for the plain and rated lists.
    InitColumns({{QStringLiteral("Part #"), 70, Qt::AlignLeft, QStringLiteral("P_STOCK_NUMBER")},
                 {QStringLiteral("Part Name"), 150, Qt::AlignLeft, QStringLiteral("P_NAME")},
                 {QStringLiteral("Qty"), 40, Qt::AlignRight, QStringLiteral("P_QUANTITY")},
                 {QStringLiteral("Price"), 80, Qt::AlignRight, QStringLiteral("P_PRICE")},
                 {QStringLiteral("Year"), 100, Qt::AlignLeft, QStringLiteral("V_YEAR")},
                 {QStringLiteral("End Year"), 100, Qt::AlignLeft, QStringLiteral("V_END_YEAR")},
                 {QStringLiteral("Make"), 100, Qt::AlignLeft, QStringLiteral("V_MAKE")},
                 {QStringLiteral("Model"), 100, Qt::AlignLeft, QStringLiteral("V_MODEL")}},
                QStringLiteral("InventoryList"), QStringLiteral("InventoryListRate"));
}

QString XInventoryListCtrl::InventoryCell(int row, int column) const
{
    RecordCursor &c = Cursor();
    switch (column) {
    // Display column n reads cursor column n + 1, skipping ID at cursor column 0.
    case 0: return c.Text(row, 1);
    case 1: return c.Text(row, 2);
    // Quantity shows as a plain integer.
    case 2: return QString::number(c.Int(row, 3));
    case 3: {
        const double price = c.Double(row, 4);
        // A zero price shows as a bare "0" rather than formatted money.
        return price == 0.0 ? QStringLiteral("0") : Utils::FormatMoney(price, 2);
    }
    case 4: return c.Text(row, 5);
    case 5: return c.Text(row, 6);
    case 6: return c.Text(row, 7);
    case 7: return c.Text(row, 8);
    default: return {};
    }
}

// --- cars --------------------------------------------------------------------------------------------

XInventoryCarsListCtrl::XInventoryCarsListCtrl(IListHost *host, QWidget *parent, std::unique_ptr<CRateSystem> rating)
    : XInventoryListBase("Inventory_Cars",
                         {"ID", "STOCK_NUMBER", "YEAR", "MAKE", "MODEL", "SUBMODEL", "ASKING_PRICE", "MILEAGE",
                          "BODY_STYLE", "EXT_COLOR", "CATEGORY", "VIN"},
                         host, parent, std::move(rating), true)
{
    SetRecordSet(&m_set);
    InitColumns({{QStringLiteral("Stock #"), 80, Qt::AlignLeft, QStringLiteral("STOCK_NUMBER")},
                 {QStringLiteral("Year"), 50, Qt::AlignLeft, QStringLiteral("YEAR")},
                 {QStringLiteral("Make"), 100, Qt::AlignLeft, QStringLiteral("MAKE")},
                 {QStringLiteral("Model/Sub-Model"), 100, Qt::AlignLeft, QStringLiteral("MODEL")},
                 {QStringLiteral("Price"), 70, Qt::AlignLeft, QStringLiteral("ASKING_PRICE")},
                 {QStringLiteral("Mileage"), 70, Qt::AlignLeft, QStringLiteral("MILEAGE")},
                 {QStringLiteral("Body"), 80, Qt::AlignLeft, QStringLiteral("BODY_STYLE")},
                 {QStringLiteral("Color"), 70, Qt::AlignLeft, QStringLiteral("EXT_COLOR")},
                 {QStringLiteral("Category"), 100, Qt::AlignLeft, QStringLiteral("CATEGORY")},
                 {QStringLiteral("VIN"), 80, Qt::AlignLeft, QStringLiteral("VIN")}},
                QStringLiteral("InventoryCars"), QStringLiteral("InventoryCarsRate"));
}

QString XInventoryCarsListCtrl::InventoryCell(int row, int column) const
{
    RecordCursor &c = Cursor();
    switch (column) {
    case 0: return c.Text(row, 1);
    case 1: return c.Text(row, 2);
    case 2: return c.Text(row, 3);
    case 3: {
        const QString sub = c.Text(row, 5);
        // Model and sub-model share one column: "Civic/EX" when there is a sub-model, otherwise
        // just "Civic".
        return sub.isEmpty() ? c.Text(row, 4) : c.Text(row, 4) + u'/' + sub;
    }
    case 4: {
        // Money reads as in the parts catalog.
        const double price = c.Double(row, 6);
        return price == 0.0 ? QStringLiteral("0") : Utils::FormatMoney(price, 2);
    }
    default:
        // Display columns 5 to 9 read cursor columns 7 to 11, from MILEAGE through VIN; anything
        // past 9 is empty.
        return column >= 4 && column <= 9 ? c.Text(row, column + 2) : QString();
    }
}
