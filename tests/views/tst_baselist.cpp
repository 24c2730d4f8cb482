/*
 * Tests the record lists built on XBaseListCtrl, mostly the hot deal list: header sorting, money
 * and width formatting, selection kept across refills, deletion, cell drawing and text fitting,
 * paging through long inventory tables, the Details bar, menus, the registry and the pane factory.
 * Before each test, init builds a fresh TestApp with its database, and cleanup drops it, so no
 * test sees another's rows or remembered list states. m_host stands in as the lists' host: it
 * reports folder 130 as shown and logs what the lists ask of it, which the tests then compare. The
 * two small subclasses below reach protected behaviour: one adds a secondary sort column, the
 * other counts how often each cell's text is requested.
 */
#include "TestEnv.h"
#include "ViewsFixture.h"

#include "app/XBase64.h"
#include "db/RecordCursor.h"
#include "dialogs/CSortHeaderCtrl.h"
#include "net/XMarketPlaces.h"
#include "views/ListImages.h"
#include "views/ListRegistry.h"
#include "views/XHotDealListCtrl.h"
#include "views/ViewsPaneFactory.h"
#include "views/XInventoryListCtrl.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>

namespace {

// The hot deal list with a secondary sort column, as the query lists have.
class DealsWithSecondary : public XHotDealListCtrl
{
public:
    using XHotDealListCtrl::XHotDealListCtrl;
    // Sets the secondary column, then applies the current column and direction again, so the order
    // text is rebuilt with the secondary column in it.
    void UseSecondary(int column)
    {
        SetSecondarySortColumn(column);
        SetSort(SortColumn(), SortAscending());
    }
};

// The hot deal list counting the texts its cells are asked for.
class CountedDeals : public XHotDealListCtrl
{
public:
    using XHotDealListCtrl::XHotDealListCtrl;
    // Requests per (row, column); it is mutable because CellText is const, and the test clears it
    // before the paint it measures.
    mutable QHash<QPair<int, int>, int> asked;

protected:
    QString CellText(int row, int column) const override
    {
        // Counts first, then returns the base text, so what the list draws is unchanged.
        ++asked[{row, column}];
        return XHotDealListCtrl::CellText(row, column);
    }
};

// Six incoming deals "A".."F" (titles), newest first by date.
void AddSixDeals()
{
    // i = 0 gives D1 "A" dated 2024-05-09 and i = 5 gives D6 "F" dated 2024-05-04, so the default
    // POST_DATE DESC order reads A to F.
    const QString titles = "ABCDEF";
    for (int i = 0; i < titles.size(); ++i)
        AddDeal(QStringLiteral("D%1").arg(i + 1), titles.mid(i, 1), true, 1,
                QStringLiteral("2024-05-0%1 10:00:00").arg(9 - i));
}

} // namespace

// Each slot runs against the TestApp in m_app and the shared fake host m_host.
class TestBaseList : public QObject
{
    Q_OBJECT
    static void WriteDealSheet()
    {
        // The XSL folder may not exist in a fresh app, so it is created before the file is opened.
        QDir().mkpath(theApp().GetXslFolder());
        QFile sheet(theApp().GetXslFolder() + "/hotdeal-detail.xsl");
        QVERIFY(sheet.open(QIODevice::WriteOnly));
        // The sheet prints only the name of the source document's root element, so the exact HTML
        // the browser receives can be predicted.
        sheet.write("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                    "<xsl:template match=\"/\"><html><body><xsl:value-of select=\"name(/*)\"/></body></html>"
                    "</xsl:template></xsl:stylesheet>");
    }

private slots:
    // A marketplace's icon is decoded once per picture, not at every cell
    // paint; a refresh that writes another picture to its file shows it.
    void marketIconIsMadeOncePerPicture()
    {
        // Drops the app made by init, so the one built below, with XMarketPlaces registered in its
        // slots, is the only one the test runs against.
        m_app.reset();
        TestApp::Options options = ViewsOptions();
        options.extra.insert({GlobalSlot::MarketPlaces, [] { return std::make_unique<XMarketPlaces>(); }});
        TestApp t(options);
        // Writes a one-marketplace cache whose icon is a square BMP of the given colour and size,
        // base64-encoded, then has the marketplaces reload it.
        const auto writeMarkets = [&](const QColor &colour, int size) {
            QImage picture(size, size, QImage::Format_RGB32);
            picture.fill(colour);
            QByteArray bmp;
            QBuffer buffer(&bmp);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "BMP");
            QFile cache(theApp().GetDataFolder() + "mplaces.xml");
            QVERIFY(cache.open(QIODevice::WriteOnly | QIODevice::Truncate));
            cache.write("<market_place_list version=\"9\"><market_place subscribed=\"1\" allow_search=\"1\">"
                        "<market_id>M1</market_id><name>m</name><type>parts</type><icon content_type=\"image/bmp\">" +
                        XBase64::EncodeToText(bmp) + "</icon></market_place></market_place_list>");
            cache.close();
            theMarketPlaces().init();
        };
        // Samples the centre pixel of a 16-pixel pixmap, so the 24-pixel red picture reads red
        // after scaling as well.
        const auto colourOf = [](const QIcon &icon) { return icon.pixmap(16, 16).toImage().pixelColor(8, 8); };
        writeMarkets(Qt::green, 16);
        const QIcon first = ListImages::MarketIcon("M1", 0);
        QCOMPARE(colourOf(first), QColor(Qt::green));
        // An unchanged cacheKey shows the second request returned the icon already made, rather
        // than decoding the picture again.
        QCOMPARE(ListImages::MarketIcon("M1", 0).cacheKey(), first.cacheKey());
        writeMarkets(Qt::red, 24);
        const QIcon refreshed = ListImages::MarketIcon("M1", 0);
        // After the cache file is rewritten and reloaded, a new icon must be made: a new key and
        // the new colour.
        QVERIFY(refreshed.cacheKey() != first.cacheKey());
        QCOMPARE(colourOf(refreshed), QColor(Qt::red));
        QCOMPARE(ListImages::MarketIcon("M1", 0).cacheKey(), refreshed.cacheKey());
        // A marketplace without a picture of its own gets the drawn one.
        QCOMPARE(ListImages::MarketIcon("none", 0).cacheKey(), ListImages::Market().cacheKey());
    }
    void init()
    {
        // Node 130 is the folder the host reports as shown; the tests open lists on that folder,
        // so their states are kept under it.
        m_app = std::make_unique<TestApp>(ViewsOptions());
        QVERIFY(theDatabase().init());
        m_host.node = 130;
        m_host.log.Clear();
    }
    void cleanup() { m_app.reset(); }

    // clicks lists header columns in the order they are clicked, and secondary is the extra sort
    // column, or -1 for none.
    void sortText_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<int>("secondary");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("start") << QList<int>{} << -1 << "POST_DATE DESC" << QStringList{"A", "B", "C", "D", "E", "F"};
        QTest::newRow("new column") << QList<int>{1} << -1 << "TITLE ASC" << QStringList{"A", "B", "C", "D", "E", "F"};
        // A second click on the same column flips TITLE ASC to TITLE DESC, so F comes first.
        QTest::newRow("same column twice") << QList<int>{1, 1} << -1 << "TITLE DESC"
                                           << QStringList{"F", "E", "D", "C", "B", "A"};
        // Returning to column 0 sorts it ascending, which puts the oldest deal (F, 4 May) first.
        QTest::newRow("back to the first") << QList<int>{1, 0} << -1 << "POST_DATE ASC"
                                           << QStringList{"F", "E", "D", "C", "B", "A"};
        // The expected F to A order means the YEAR values tie across the six deals, so the
        // appended secondary TITLE DESC decides.
        QTest::newRow("secondary appended") << QList<int>{2} << 1 << "YEAR ASC, TITLE DESC"
                                            << QStringList{"F", "E", "D", "C", "B", "A"};
        // Sorting by the secondary column itself gives just that column, with no repeat after the
        // comma.
        QTest::newRow("secondary not repeated") << QList<int>{1} << 1 << "TITLE ASC"
                                                << QStringList{"A", "B", "C", "D", "E", "F"};
    }
    void sortText()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(int, secondary);
        QFETCH(QString, order);
        QFETCH(QStringList, titles);
        AddSixDeals();
        DealsWithSecondary list(&m_host, nullptr);
        if (secondary >= 0)
            list.UseSecondary(secondary);
        OpenFolder(list, 130);
        for (int c : clicks)
            ClickHeader(list, c);
        QCOMPARE(list.GetSortOrder(), order);
        QCOMPARE(ColumnTexts(list, 1), titles);
        // With no clicks, the arrow stays on column 0, the default POST_DATE sort.
        QCOMPARE(list.horizontalHeader()->sortIndicatorSection(), clicks.isEmpty() ? 0 : clicks.last());
    }

    // A hot deal's price reads as money, as in the other lists.
    void dealPricesShowAsMoney()
    {
        // Plain integer, two decimals, one decimal over a thousand, empty, and non-numeric text;
        // the expected column shows that the empty and the non-numeric values pass through
        // unchanged.
        const QStringList stored = {"60", "80.00", "1250.5", "", "Call us"};
        for (int i = 0; i < stored.size(); ++i) {
            const QString id = QStringLiteral("D%1").arg(i + 1);
            AddDeal(id, id, true, 1, QStringLiteral("2024-05-0%1 10:00:00").arg(9 - i));
            // Each price is written straight into the table, so the list receives it in exactly
            // the stored form.
            theDatabase().Execute("UPDATE HotDeals SET PRICE = ? WHERE ID = ?", {stored[i], id});
        }
        XHotDealListCtrl list(&m_host, nullptr);
        OpenFolder(list, 130);
        QCOMPARE(ColumnTexts(list, 5), (QStringList{"$60.00", "$80.00", "$1,250.50", "", "Call us"}));
    }

    // Columns open wide enough for their headers and their usual texts, whatever the font.
    void columnsFitTheirTexts()
    {
        // Only the list's construction runs under the 18-point font; the checks then measure
        // against that font.
        const QFont before = QApplication::font();
        QFont big = before;
        big.setPointSize(18);
        QApplication::setFont(big);
        XHotDealListCtrl list(&m_host, nullptr);
        QApplication::setFont(before);
        const QFontMetrics fm(big);
        QHeaderView *header = list.horizontalHeader();
        // Column 0 must fit a month-day time such as "12-31 23:59", and column 7 its header
        // "Originator", each with room to spare.
        QVERIFY(header->sectionSize(0) > fm.horizontalAdvance("12-31 23:59"));
        QVERIFY(header->sectionSize(7) > fm.horizontalAdvance("Originator"));
    }

    // An empty list takes the new order and arrow but reads nothing.
    void emptyListSortsWithoutReading()
    {
        XHotDealListCtrl list(&m_host, nullptr);
        OpenFolder(list, 130);
        // Counts taken after the open, so only the sort click is measured: it must take no new
        // snapshot and read no row.
        const int snapshots = list.Cursor().SnapshotsTaken();
        ClickHeader(list, 3);
        QCOMPARE(list.GetSortOrder(), QString("MAKE ASC"));
        QCOMPARE(list.horizontalHeader()->sortIndicatorSection(), 3);
        QCOMPARE(list.horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        // The list's own header draws the arrow.
        auto *header = qobject_cast<CSortHeaderCtrl *>(list.horizontalHeader());
        QVERIFY(header);
        QCOMPARE(header->SortColumn(), 3);
        QVERIFY(header->SortAscending());
        QCOMPARE(list.Cursor().SnapshotsTaken(), snapshots);
        QCOMPARE(list.Cursor().RowsRead(), 0);
    }

    // The selection is remembered by record, not by row number: D0 dated 10 May lands on top, so C
    // and E (rows 2, 4) come back as rows 3, 5, and the focus stays on E, the last clicked.
    void refillKeepsFocusedSelection()
    {
        AddSixDeals();
        XHotDealListCtrl list(&m_host, nullptr);
        OpenFolder(list, 130);
        QCOMPARE(Selected(list), QList<int>{0});  // nothing remembered yet: row 0
        ClickRow(list, 2);
        ClickRow(list, 4, Qt::ControlModifier);
        AddDeal("D0", "0", true, 1, "2024-05-10 10:00:00");  // a new row on top shifts the rows
        list.Refill();
        QCOMPARE(Selected(list), (QList<int>{3, 5}));
        QCOMPARE(list.currentIndex().row(), 5);
    }

    // The member reading the top row stays on it when a refill (a poll's
    // news) puts a newer record above it.
    void refillKeepsTheFocusedTopRow()
    {
        AddSixDeals();
        XHotDealListCtrl list(&m_host, nullptr);
        OpenFolder(list, 130);
        // Clicking row 1 and then row 0 leaves only the top row selected and focused; after D0
        // goes above it, the selection follows D1 down to row 1.
        ClickRow(list, 1);
        ClickRow(list, 0);
        AddDeal("D0", "0", true, 1, "2024-05-10 10:00:00");
        list.Refill();
        QCOMPARE(Selected(list), QList<int>{1});
        QCOMPARE(list.currentIndex().row(), 1);
        QCOMPARE(list.SelectionMemory(), QSet<QString>{"D1"});
    }

    // When the focused record is deleted, the whole selection falls to the row above the first
    // selected one; when that row is gone too, it falls to row 0.
    void refillFallsBackToNeighbourThenFirstRow()
    {
        AddSixDeals();
        XHotDealListCtrl list(&m_host, nullptr);
        OpenFolder(list, 130);
        ClickRow(list, 3);
        ClickRow(list, 4, Qt::ControlModifier);
        // A second connection deletes the rows outside the list's own database object, as a change
        // from elsewhere would.
        SqlConnection other(theDatabase().DatabasePath());
        other.Exec("DELETE FROM HotDeals WHERE ID = 'D5'");  // the focused row (E)
        list.Refill();
        // With E deleted the rows are A B C D F; D is still there, yet only C, above the first
        // selected row, is selected.
        QCOMPARE(Selected(list), QList<int>{2});  // C, above the first selected, alone
        QCOMPARE(list.SelectionMemory(), QSet<QString>{"D3"});

        ClickRow(list, 3);
        ClickRow(list, 4, Qt::ControlModifier);  // D and F: neighbour C, focus F
        // After the first refill, rows 3 and 4 are D and F; deleting F (the focus) and C (the
        // neighbour) leaves no fallback but row 0.
        other.Exec("DELETE FROM HotDeals WHERE ID IN ('D6', 'D3')");
        list.Refill();
        QCOMPARE(Selected(list), QList<int>{0});
    }

    // A list in a dialog and the frame's list keep their own states, also for
    // folders whose ids differ only in the lowest bit.
    void dialogAndFrameListsKeepSeparateStates()
    {
        AddSixDeals();
        AddDeal("M1", "mine", false, 0, "2024-05-01 10:00:00");
        AddDeal("M2", "mine too", false, 0, "2024-05-02 10:00:00");
        XHotDealListCtrl frameList(&m_host, nullptr);
        XHotDealListCtrl dialogList(&m_host, nullptr);
        XHotDealListCtrl ownList(&m_host, nullptr);
        // Dialog mode keeps this list's state apart from the frame list's, even though both show
        // folder 130.
        dialogList.SetDialogMode(true);
        for (XHotDealListCtrl *l : {&frameList, &dialogList})
            l->SetFolder(130);
        // Folder 131 differs from 130 only in the lowest bit, yet it must get a state of its own;
        // the check at the end expects three entries.
        ownList.SetFolder(131);
        for (XHotDealListCtrl *l : {&frameList, &dialogList, &ownList}) {
            l->Refill();
            ShowList(l);
        }
        ClickRow(frameList, 4);
        ClickRow(dialogList, 2);
        ClickRow(ownList, 1);
        for (XHotDealListCtrl *l : {&frameList, &dialogList, &ownList})
            l->Refill();
        QCOMPARE(Selected(frameList), QList<int>{4});
        QCOMPARE(Selected(dialogList), QList<int>{2});
        QCOMPARE(Selected(ownList), QList<int>{1});
        QCOMPARE(ListStateMap::Instance().Count(), 3);
    }

    // Another folder than the shown one: a fresh selection and that folder's sort.
    void refillForAnotherNodeTakesItsState()
    {
        AddSixDeals();
        XHotDealListCtrl list(&m_host, nullptr);
        OpenFolder(list, 130);
        ClickHeader(list, 1);
        ClickHeader(list, 1);  // TITLE DESC, remembered for 130
        ClickRow(list, 3);
        // The host now reports another folder, yet the list shown for 130 must take back 130's
        // remembered sort and selection.
        m_host.node = 131;  // the frame comes from My Hot Deals
        list.SetFolder(130);
        list.Refill();
        QCOMPARE(list.GetSortOrder(), QString("TITLE DESC"));
        QCOMPARE(Selected(list), QList<int>{3});
    }

    void deleteRemovesExactlyTheSelectedRecords()
    {
        AddSixDeals();
        XHotDealListCtrl list(&m_host, nullptr);
        OpenFolder(list, 130);
        // Rows 1, 3 and 5 are B, D and F, so A, C and E must remain.
        ClickRow(list, 1);
        ClickRow(list, 3, Qt::ControlModifier);
        ClickRow(list, 5, Qt::ControlModifier);
        QVERIFY(list.DeleteSelected());
        QCOMPARE(ColumnTexts(list, 1), (QStringList{"A", "C", "E"}));
        // After the delete, the only host call is one counter refresh for folder 130.
        QCOMPARE(m_host.log.Calls(), QStringList{"RefreshCounters|7|130"});
    }

    void ctrlClickDeselectSparesTheRow()
    {
        AddSixDeals();
        XHotDealListCtrl list(&m_host, nullptr);
        OpenFolder(list, 130);
        ClickRow(list, 1);
        ClickRow(list, 3, Qt::ControlModifier);
        ClickRow(list, 5, Qt::ControlModifier);
        // A Ctrl+click on a row that is already selected deselects it, so only D2 and D6 are
        // remembered and deleted.
        ClickRow(list, 3, Qt::ControlModifier);
        QCOMPARE(list.SelectionMemory(), (QSet<QString>{"D2", "D6"}));
        QVERIFY(list.DeleteSelected());
        QCOMPARE(ColumnTexts(list, 1), (QStringList{"A", "C", "D", "E"}));
    }

    void failedDeleteChangesNothing()
    {
        AddSixDeals();
        // The trigger aborts any delete of D4, so deleting rows 1, 3 and 5 (D2, D4, D6) fails
        // partway.
        theDatabase().Execute("CREATE TRIGGER keep BEFORE DELETE ON HotDeals WHEN old.ID = 'D4' "
                              "BEGIN SELECT RAISE(ABORT, 'kept'); END");
        XHotDealListCtrl list(&m_host, nullptr);
        OpenFolder(list, 130);
        ClickRow(list, 1);
        ClickRow(list, 3, Qt::ControlModifier);
        ClickRow(list, 5, Qt::ControlModifier);
        QVERIFY(!list.DeleteSelected());
        // A count still at six shows the delete was all or nothing: D2 and D6 were not removed
        // either.
        QCOMPARE(Scalar("SELECT COUNT(*) FROM HotDeals"), QString("6"));
        QCOMPARE(m_app->dialogs.log.Count("MessageBox|Can not delete the records"), 1);
        // After the failure, one message box is shown and the selection is left as it was.
        QCOMPARE(Selected(list), (QList<int>{1, 3, 5}));
    }

    // A row deleted by another connection after the refill draws empty.
    void rowDeletedElsewhereDrawsEmpty()
    {
        AddSixDeals();
        XHotDealListCtrl list(&m_host, nullptr);
        OpenFolder(list, 130);
        SqlConnection other(theDatabase().DatabasePath());
        other.Exec("DELETE FROM HotDeals WHERE ID = 'D2'");
        // The cache is dropped so the repaint reads the rows again and finds D2 missing, while the
        // row count stays six.
        list.Cursor().DropCache();
        list.viewport()->repaint();
        QCOMPARE(ColumnTexts(list, 1), (QStringList{"A", "", "C", "D", "E", "F"}));
        // Column 9 of the missing row returns no data at all, not even an empty string.
        QVERIFY(!list.model()->index(1, 9).data().isValid());
    }

    // A paint of the screen formats each cell's text once.
    void paintFormatsEachCellOnce()
    {
        AddSixDeals();
        CountedDeals list(&m_host, nullptr);
        OpenFolder(list, 130);
        // Counts are cleared after the open, so only the one repaint is measured.
        list.asked.clear();
        list.viewport()->repaint();
        // Row 5's title must be among the requests, which shows the repaint reached the last row.
        QVERIFY(list.asked.contains({5, 1}));
        for (auto it = list.asked.cbegin(); it != list.asked.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(QStringLiteral("row %1, column %2: %3 times")
                                                     .arg(it.key().first).arg(it.key().second).arg(it.value())));
    }

    // A paint lays out each text that fits its cell once, to measure and to
    // draw it, and a text drawn lately not again (a refill, a scroll by a
    // row, a selection paint the same texts).
    void paintLaysOutEachFittingTextOnce()
    {
        AddSixDeals();
        XHotDealListCtrl list(&m_host, nullptr);
        list.SetFolder(130);
        list.Refill();
        for (int c = 0; c < list.model()->columnCount(); ++c)
            list.horizontalHeader()->resizeSection(c, 600);
        QSet<QPair<QString, bool>> texts;
        for (int r = 0; r < list.model()->rowCount(); ++r)
            for (int c = 0; c < list.model()->columnCount(); ++c) {
                const QModelIndex cell = list.model()->index(r, c);
                // Cells that draw an icon are left out, and a text is told apart by whether its
                // cell sets a font, because the same text in another font needs a layout of its
                // own.
                if (!cell.data().toString().isEmpty() && cell.data(XBaseListCtrl::CellImageRole).value<QIcon>().isNull())
                    texts.insert({cell.data().toString(), cell.data(Qt::FontRole).isValid()});
            }
        QVERIFY(texts.size() >= 6);
        const qint64 before = XBaseListCtrl::TextLayouts();
        // The widget is made wide enough to show every column, so each distinct text is painted.
        list.resize(600 * list.model()->columnCount() + 40, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.viewport()->repaint();
        QCOMPARE(XBaseListCtrl::TextLayouts() - before, qint64(texts.size()));
        const qint64 shown = XBaseListCtrl::TextLayouts();
        list.Refill();
        list.viewport()->repaint();
        ClickRow(list, 2);
        list.viewport()->repaint();
        // A refill, a repaint and a selection click redraw the same texts, so no new layout may be
        // made.
        QCOMPARE(XBaseListCtrl::TextLayouts() - shown, qint64(0));
    }

    // A cell's text draws as drawText draws it: aligned, centred on the
    // line, breaks as spaces; a text cut draws as the cut text on the left.
    void cellTextDrawsAsDrawText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("align");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cut");
        QTest::newRow("left") << "Brake pads" << int(Qt::AlignLeft) << 200 << false;
        QTest::newRow("right") << "1,250.00" << int(Qt::AlignRight) << 200 << false;
        QTest::newRow("centre") << "yes" << int(Qt::AlignHCenter) << 200 << false;
        QTest::newRow("trailing space, right") << "Pads " << int(Qt::AlignRight) << 200 << false;
        QTest::newRow("line break") << "Front\nrear" << int(Qt::AlignLeft) << 200 << false;
        // At 80 pixels wide, with 12 pixels of padding, the long text must be cut.
        QTest::newRow("cut") << "Brake pads for the front axle" << int(Qt::AlignHCenter) << 80 << true;
        QTest::newRow("cut, right") << "Brake pads for the front axle" << int(Qt::AlignRight) << 80 << true;
    }
    void cellTextDrawsAsDrawText()
    {
        QFETCH(QString, text);
        QFETCH(int, align);
        QFETCH(int, width);
        QFETCH(bool, cut);
        // The text area is the cell inset 6 pixels on each side, matching the padding of 12 passed
        // to the draw and fit calls.
        const QRect area(6, 0, width - 12, 22);
        const auto draw = [&](const std::function<void(QPainter &)> &how) {
            QImage image(width, 22, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setFont(QApplication::font());
            painter.setPen(Qt::black);
            how(painter);
            return image;
        };
        bool wasCut = false;
        const QImage ours = draw([&](QPainter &p) {
            // DrawCellText reports whether it had to cut the text.
            wasCut = XBaseListCtrl::DrawCellText(&p, area, Qt::Alignment(align), text, width, 12);
        });
        const QImage theirs = draw([&](QPainter &p) {
            const QString shown = XBaseListCtrl::FitText(QFontMetrics(p.font()), text, width, 12);
            // A cut text keeps only the right-alignment bit: AlignHCenter masked with AlignRight
            // gives 0, so a centred cut text draws from the left, while a right-aligned one stays
            // right.
            const Qt::Alignment h = cut ? Qt::Alignment(align) & Qt::AlignRight : Qt::Alignment(align);
            // TextSingleLine makes drawText show "\n" as a space, which the "line break" row
            // relies on.
            p.drawText(area, int(h | Qt::AlignVCenter | Qt::TextSingleLine), shown);
        });
        QCOMPARE(wasCut, cut);
        // Guards against a comparison of two blank images, which would pass with nothing drawn.
        QVERIFY(ours != draw([](QPainter &) {}));
        QVERIFY(ours == theirs);
    }

    // Scrolling to the end of a long list reads the pages shown, not the table.
    void endOfLongListReadsOnlyShownPages()
    {
        // A recursive CTE inserts 100,000 parts numbered S000001 to S100000 in a single statement.
        theDatabase().Execute("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 100000) "
                              "INSERT INTO Inventory (P_STOCK_NUMBER, P_NAME) SELECT printf('S%06d', i), 'part' FROM k");
        XInventoryListCtrl list(&m_host, nullptr);
        OpenFolder(list, 20105);
        QCOMPARE(list.RowCount(), 100000);
        list.setFocus();
        // Ctrl+End moves the current row to the last record.
        QTest::keyClick(&list, Qt::Key_End, Qt::ControlModifier);
        list.viewport()->repaint();
        QCoreApplication::processEvents();
        QCOMPARE(list.currentIndex().row(), 99999);
        QCOMPARE(list.model()->index(99999, 0).data().toString(), QString("S100000"));
        // The list may read at most four cursor pages in getting there, not the whole table.
        QVERIFY2(list.Cursor().RowsRead() <= 4 * RecordCursor::PageSize,
                 qPrintable(QString::number(list.Cursor().RowsRead())));
    }

    // A row deep in a long list keeps its place over a refill, counted, not
    // walked to; once deleted elsewhere, the row above it is selected.
    void deepSelectionKeptOrFallsToNeighbour()
    {
        // Stock numbers repeat every 4,000 rows (i % 4000), so many rows share a sort value and a
        // row's place depends on more than that value.
        theDatabase().Execute("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 10000) "
                              "INSERT INTO Inventory (P_STOCK_NUMBER, P_NAME) "
                              "SELECT printf('S%04d', i % 4000), 'part' FROM k");
        XInventoryListCtrl list(&m_host, nullptr);
        OpenFolder(list, 20105);
        SqlConnection other(theDatabase().DatabasePath());
        for (const int row : {7000, 2000}) {
            list.SelectItem(row, true);
            // Cursor keys are record ids: the delete below uses the key as its ID.
            const QString key = list.Cursor().Key(row);
            const QString above = list.Cursor().Key(row - 1);
            list.Refill();
            // The first refill sets the baseline; the second must walk no further ids, which shows
            // the kept position is counted, not reached by stepping through ids.
            const qint64 walked = list.Cursor().IdsWalked();
            list.Refill();
            QCOMPARE(list.GetSelectedItem(), row);
            QCOMPARE(list.Cursor().Key(row), key);
            QCOMPARE(list.Cursor().IdsWalked(), walked);
            other.Exec("DELETE FROM Inventory WHERE ID = ?", {key});
            list.Refill();
            // Once the selected record is deleted elsewhere, the selection moves to the row above
            // it, holding the record that was there before.
            QCOMPARE(list.GetSelectedItem(), row - 1);
            QCOMPARE(list.Cursor().Key(row - 1), above);
        }
    }

    void detailsRenderOncePerTurn()
    {
        AddSixDeals();
        WriteDealSheet();
        FakeBrowser browser;
        XHotDealListCtrl list(&m_host, nullptr);
        list.SetDetailsBrowser(&browser);
        OpenFolder(list, 130);
        QTRY_COMPARE(browser.log.Count("SetHtml"), 1);
        browser.log.Clear();
        // Three selections in a row must not each render the details; nothing reaches the browser
        // before the event loop turns.
        list.SelectItem(1, true);
        list.SelectItem(2, true);
        list.SelectItem(3, true);
        QCOMPARE(browser.log.Calls(), QStringList());
        QCoreApplication::processEvents();
        // One render for the last selection; "details" is the root element name that the test
        // sheet prints.
        QCOMPARE(browser.log.Calls(), QStringList{"SetHtml|<html><body>details</body></html>"});
    }

    // The Details bar follows the list: a refill that leaves no record
    // clears it, rather than leave the last record with its links.
    void detailsClearedWhenTheListEmpties()
    {
        AddDeal("H1", "Brake pads", true, 0, "2024-05-02 10:00:00");
        WriteDealSheet();
        FakeBrowser browser;
        XHotDealListCtrl list(&m_host, nullptr);
        list.SetDetailsBrowser(&browser);
        OpenFolder(list, 130);
        QTRY_COMPARE(browser.log.Count("SetHtml"), 1);
        browser.log.Clear();
        theDatabase().Execute("DELETE FROM HotDeals");
        // A refill that leaves no rows must clear the browser rather than leave the last record
        // shown.
        list.Refill();
        QCOMPARE(list.RowCount(), 0);
        QTRY_COMPARE(browser.log.Calls(), QStringList{"Clear"});
    }

    // A list refilled while another page of the window is shown leaves the
    // shared Details bar to the shown page; it shows its record when shown again.
    void hiddenListLeavesTheDetailsBar()
    {
        AddDeal("H1", "Brake pads", true, 0, "2024-05-02 10:00:00");
        WriteDealSheet();
        FakeBrowser browser;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *list = new XHotDealListCtrl(&m_host, &window);
        layout->addWidget(list);
        list->SetDetailsBrowser(&browser);
        list->SetFolder(130);
        list->Refill();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(browser.log.Count("SetHtml"), 1);
        list->hide();
        browser.log.Clear();
        // While the list is hidden, its refill must leave the shared browser untouched; the 50 ms
        // wait gives a deferred render time to appear if it were queued.
        list->Refill();
        QTest::qWait(50);
        QCOMPARE(browser.log.Calls(), QStringList());
        list->show();
        // Showing the list again renders its current record.
        QTRY_COMPARE(browser.log.Count("SetHtml"), 1);
        list->SetDetailsBrowser(nullptr);
    }

    void actionMenuOnlyOutsideDialogMode()
    {
        AddSixDeals();
        XHotDealListCtrl list(&m_host, nullptr);
        OpenFolder(list, 130);
        RightClickRow(list, 1);
        // A right-click outside dialog mode asks the host for the action menu; in dialog mode the
        // count must stay at one.
        QCOMPARE(m_host.log.Count("ShowActionMenu"), 1);
        list.SetDialogMode(true);
        RightClickRow(list, 1);
        QCOMPARE(m_host.log.Count("ShowActionMenu"), 1);
    }

    void focusAndRegistryFollowTheShownList()
    {
        AddSixDeals();
        AddDeal("M1", "mine", false, 0, "2024-05-01 10:00:00");
        XHotDealListCtrl list(&m_host, nullptr);
        // With folder 0 the list shows the six incoming deals and the two own ones; by date, row 6
        // is M2.
        OpenFolder(list, 0);
        list.activateWindow();
        list.setFocus();
        // Focus on the list makes it the active list type, which the registry then consults.
        QTRY_COMPARE(GetActiveListType(), int(ListHotDeals));
        ClickRow(list, 0);
        // Operation 14 follows the selected row: enabled for A at row 0, disabled for M2 at row 6,
        // and never enabled for the orders kind.
        QVERIFY(ListRegistry::Instance().IsOperationEnabled(IRecordViews::ListKind::HotDeals, 14));
        ClickRow(list, 6);
        QVERIFY(!ListRegistry::Instance().IsOperationEnabled(IRecordViews::ListKind::HotDeals, 14));
        QVERIFY(!ListRegistry::Instance().IsOperationEnabled(IRecordViews::ListKind::Orders, 14));
    }

    void selectAllThenAction()
    {
        AddSixDeals();
        XHotDealListCtrl list(&m_host, nullptr);
        OpenFolder(list, 130);
        list.SelectAll();
        QCOMPARE(list.SelectedCount(), 6);
        list.MarkNew();
        // MarkNew acts on all six selected rows, not just the current one.
        QCOMPARE(Scalar("SELECT COUNT(*) FROM HotDeals WHERE STATUS_CODE = 0 AND STATUS = 'New'"), QString("6"));
    }

    void factoryMakesTheBuiltListsAndHandsOnTheRest()
    {
        PlaceholderPaneFactory placeholders;
        ViewsPaneFactory factory(placeholders, &m_host);
        auto parent = std::make_unique<QWidget>();
        auto deals = factory.CreateRecordList(IPaneFactory::ListKind::HotDeals, parent.get());
        auto orders = factory.CreateRecordList(IPaneFactory::ListKind::Orders, parent.get());
        auto parts = factory.CreateRecordList(IPaneFactory::ListKind::PartInventory, parent.get());
        auto cars = factory.CreateRecordList(IPaneFactory::ListKind::CarInventory, parent.get());
        auto messages = factory.CreateRecordList(IPaneFactory::ListKind::Messages, parent.get());
        QVERIFY(qobject_cast<XHotDealListCtrl *>(deals->Widget()));
        // Each kind must yield a list of the matching type, reached through FromPane.
        QCOMPARE(XBaseListCtrl::FromPane(orders.get())->ListType(), ListOrders);
        QCOMPARE(XBaseListCtrl::FromPane(parts.get())->ListType(), ListPartInventory);
        QCOMPARE(XBaseListCtrl::FromPane(cars.get())->ListType(), ListCarInventory);
        QCOMPARE(XBaseListCtrl::FromPane(messages.get())->ListType(), ListMessages);
        auto partQueries = factory.CreateRecordList(IPaneFactory::ListKind::PartQueries, parent.get());
        auto carQueries = factory.CreateRecordList(IPaneFactory::ListKind::CarQueries, parent.get());
        QCOMPARE(XBaseListCtrl::FromPane(partQueries.get())->ListType(), ListPartQueries);
        QCOMPARE(XBaseListCtrl::FromPane(carQueries.get())->ListType(), ListCarQueries);
        QCOMPARE(deals->Widget()->parentWidget(), parent.get());
        AddSixDeals();
        deals->SetFolder(130);
        deals->Reload();
        QCOMPARE(deals->RowCount(), 6);
        QCOMPARE(deals->GetSelectedStatus(), 1);
        parent.reset();  // the widgets go with their parent; the panes stay safe
        // Once the parent is destroyed, the pane reports no widget and no rows instead of reaching
        // the deleted list.
        QCOMPARE(deals->Widget(), nullptr);
        QCOMPARE(deals->RowCount(), 0);
    }

    void fitText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("shortened");
        QTest::newRow("fits") << "Brake pads" << 400 << false;
        QTest::newRow("cut") << "Brake pads for the front axle" << 80 << true;
        // Two pixels leave room for no characters of the text, so the result is cut down to the
        // dots alone.
        QTest::newRow("nothing left") << "Brake" << 2 << true;
        QTest::newRow("empty") << "" << 0 << false;
    }
    void fitText()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(bool, shortened);
        const QFontMetrics fm(QApplication::font());
        bool cut = false;
        const QString out = XBaseListCtrl::FitText(fm, text, width, 12, &cut);
        QCOMPARE(cut, shortened);
        if (!shortened) {
            QCOMPARE(out, text);
            return;
        }
        // A cut text is a prefix of the original followed by "..."; the width check applies only
        // when some of the text is left, because the dots alone can be wider than a 2-pixel cell.
        QVERIFY(out.endsWith("..."));
        QVERIFY(text.startsWith(out.chopped(3)));
        if (out.size() > 3)
            QVERIFY(fm.horizontalAdvance(out) + 12 <= width);
    }

private:
    // Rebuilt by init for each test; marketIconIsMadeOncePerPicture resets it and makes its own
    // app.
    std::unique_ptr<TestApp> m_app;
    // Shared by every list a test builds; init sets its node and clears its log.
    FakeListHost m_host;
};

KORVANT_TEST_MAIN(TestBaseList)
#include "tst_baselist.moc"
