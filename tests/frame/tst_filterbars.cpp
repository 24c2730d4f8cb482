// The filter bars as the member uses them, offscreen: choices by mouse and
// keys, what reaches the query list, Show All, Enter and Escape, and the
// bars installed into the main window's client view.

#include "FilterFixture.h"
#include "TestEnv.h"

#include "dialogs/PaneInterfaces.h"
#include "frame/CChildView.h"
#include "frame/CRestrictionBar.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

namespace {

class RecordingList : public IRecordList
{
public:
    // The record list here is never shown, so no widget is given back.
    QWidget *Widget() override { return nullptr; }
    void SetFolder(int nodeId) override { folder = nodeId; }
    int GetFolder() const override { return folder; }
    void SetFilter(const SqlExpr &filter) override
    {
        last = filter;
        // The log entry is the call name and the filter text joined by '|', e.g. "SetFilter|V_MAKE
        // = ? AND …". Bound values are not logged; only last keeps them.
        log.Add("SetFilter|" + filter.text);
    }
    void Reload() override { log.Add("Reload"); }
    int RowCount() const override { return 0; }
    bool CanDo(int) const override { return false; }
    int GetSelectedStatus() const override { return -1; }
    void SelectAll() override {}
    void SetDetailsBrowser(IBrowserPane *) override {}

    int folder = 0;
    SqlExpr last;
    CallLog log;
};

// Opens the drop-down with a click, walks to the entry with the arrow keys
// and takes it with Enter.
void Choose(QComboBox *box, const QString &text)
{
    // A disabled box ignores the click, so its popup would never open for the walk below.
    QVERIFY(box->isEnabled());
    // The match is exact, so " Any" with its leading blank is told apart from any entry that
    // merely contains it.
    const int entry = box->findText(text, Qt::MatchExactly);
    QVERIFY2(entry >= 0, qPrintable(text));
    QTest::mouseClick(box, Qt::LeftButton);
    QAbstractItemView *view = box->view();
    // The popup shows only once events have run, so this polls until it is up.
    QTRY_VERIFY(view->isVisible());
    // Steps one key at a time from the popup's highlighted row toward the target. From row 0 to
    // entry 3 that is three Downs; from row 4 to entry 1 it is three Ups.
    for (int at = view->currentIndex().row(); at != entry; at += at < entry ? 1 : -1)
        QTest::keyClick(view, at < entry ? Qt::Key_Down : Qt::Key_Up);
    // Return takes the highlighted row and closes the popup, as a member's choice does.
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(box->currentText(), text);
    // The lists the choice refills come back from the background reader.
    if (auto *bar = qobject_cast<CRestrictionBar *>(box->parentWidget()))
        QTRY_VERIFY(!bar->IsFilling());
}

// Item texts in list order, compared whole so that both order and placeholders are checked.
QStringList Entries(QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// The lists of a fill come back from the database's background reader.
void Filled(CRestrictionBar &bar)
{
    // The fill's results are applied by the event loop, so this polls until the bar reports it is
    // no longer filling.
    QTRY_VERIFY(!bar.IsFilling());
}

// The bar over the list, shown, its lists filled.
void ShowFilled(CRestrictionBar &bar, RecordingList &list)
{
    // The list is attached before the fill so that a test can check the fill itself sends nothing
    // to it.
    bar.SetQueryList(&list);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    bar.FillLists();
    Filled(bar);
}

// A snapshot of each box's current text and enabled flag, compared whole with the defaulted
// equality.
struct BarState
{
    QStringList texts;
    QList<bool> enabled;
    bool operator==(const BarState &) const = default;
};

BarState StateOf(CRestrictionBar &bar)
{
    BarState s;
    // Both snapshots come from the same bar's children, so the two lists line up box by box.
    for (QComboBox *box : bar.findChildren<QComboBox *>()) {
        s.texts << box->currentText();
        s.enabled << box->isEnabled();
    }
    return s;
}

} // namespace

class TestFilterBars : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void layoutOfBothBars_data();
    void layoutOfBothBars();
    void eachChoiceSendsOneFilter();
    void makeAnyAfterModel();
    void showAllResetsEveryList();
    void enterAndEscapeChangeNothing();
    void fillFromAnotherThreadRunsOnTheBarsThread();
    void fillReadsOffTheWindowsThreadLatestWins();
    void aChoicesListsComeFromTheReaderLatestWins();
    void installedBarsReachThePlaceholderList();

private:
    // Rebuilt by init and dropped by cleanup, so no test sees another's database rows.
    std::unique_ptr<TestApp> m_app;
};

void TestFilterBars::init()
{
    m_app = std::make_unique<TestApp>(FilterOptions());
    QVERIFY(theDatabase().init());
    // Gives every test the same rows that the expected entries and matching ids below rely on.
    AddSampleQueries();
}

void TestFilterBars::cleanup()
{
    m_app.reset();
}

void TestFilterBars::layoutOfBothBars_data()
{
    QTest::addColumn<bool>("cars");
    QTest::addColumn<QStringList>("labels");
    // Labels in left-to-right order. The parts bar has one Year list and a Part list; the cars bar
    // has Min Year and Max Year and no Part list.
    QTest::newRow("parts") << false
                           << QStringList{"Date", "Rating", "Year", "Make", "Model", "Category", "Part", "State"};
    QTest::newRow("cars") << true
                          << QStringList{"Date", "Rating", "Min Year", "Max Year", "Make", "Model", "Category", "State"};
}

void TestFilterBars::layoutOfBothBars()
{
    QFETCH(bool, cars);
    QFETCH(QStringList, labels);
    std::unique_ptr<CRestrictionBar> bar(cars ? new CRestrictionBarCars : new CRestrictionBar);
    // The width leaves room for every list to sit beside the last, which the x checks below need.
    bar->resize(1000, bar->sizeHint().height());
    bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(bar.get()));
    // Empty until the frame fills them.
    for (QComboBox *box : bar->findChildren<QComboBox *>())
        QCOMPARE(box->count(), 0);
    bar->FillLists();
    Filled(*bar);
    int lastX = -1;
    for (const QString &label : labels) {
        // Each box is found by its object name, which must equal its caption's text.
        auto *box = bar->findChild<QComboBox *>(label);
        QVERIFY2(box, qPrintable(label));
        QVERIFY(!box->isEditable());
        // A strictly rising x proves the lists stand in the order of the labels.
        QVERIFY(box->x() > lastX);
        lastX = box->x();
        // The label stands above its list.
        QLabel *caption = nullptr;
        // The caption is the label whose buddy is this box.
        for (QLabel *l : bar->findChildren<QLabel *>())
            if (l->buddy() == box)
                caption = l;
        QVERIFY(caption);
        QCOMPARE(caption->text(), label);
        QVERIFY(caption->geometry().bottom() < box->geometry().top());
    }
    QCOMPARE(bar->ShowAllButton()->text(), QStringLiteral("Show &All"));
    QVERIFY(bar->ShowAllButton()->x() > lastX);
    // Model starts disabled, holding only its placeholder, until a make is chosen.
    QVERIFY(!bar->List(FilterBars::IdModel)->isEnabled());
    QCOMPARE(Entries(bar->List(FilterBars::IdModel)), QStringList{"Select Make"});
}

void TestFilterBars::eachChoiceSendsOneFilter()
{
    RecordingList list;
    CRestrictionBar bar;
    ShowFilled(bar, list);
    // Filling the lists sends no filter and no reload.
    QCOMPARE(list.log.Calls(), QStringList{});

    Choose(bar.List(FilterBars::IdDate), "2008-05-17");
    // A day is the range from its start up to the start of the next day, so one chosen date gives
    // two bound values, then the base condition; each SetFilter is followed by one Reload.
    QCOMPARE(list.log.Calls(), (QStringList{"SetFilter|POST_DATE >= ? AND POST_DATE < date(?, '+1 day') AND " +
                                                FilterBars::BaseCondition,
                                            "Reload"}));
    Choose(bar.List(FilterBars::IdMake), "Ford");
    Choose(bar.List(FilterBars::IdRating), "3 Stars");
    // Three choices give three SetFilter and Reload pairs, each filter built from every current
    // choice.
    QCOMPARE(list.log.Count("SetFilter"), 3);
    QCOMPARE(list.log.Count("Reload"), 3);
    // Values follow the order of the conditions, not of the choices: the date twice (lower and
    // upper bound), the rating "3" from "3 Stars", then the make.
    QCOMPARE(list.last.args, (QVariantList{"2008-05-17", "2008-05-17", "3", "Ford"}));
    // Of the sample queries, only Q1 meets all three conditions.
    QCOMPARE(MatchingIds("Queries", list.last), QStringList{"Q1"});

    // By key on the focused list: one step down, one filter.
    QComboBox *state = bar.List(FilterBars::IdState);
    state->setFocus();
    // A Down key on the closed, focused box moves one entry without a popup and still sends
    // exactly one filter: " Any" at 0 becomes "CA" at 1.
    QTest::keyClick(state, Qt::Key_Down);
    QCOMPARE(state->currentText(), QStringLiteral("CA"));
    QCOMPARE(list.log.Count("SetFilter"), 4);
    QCOMPARE(list.log.Count("Reload"), 4);
    QCOMPARE(list.last.args.last(), QVariant("CA"));
}

void TestFilterBars::makeAnyAfterModel()
{
    RecordingList list;
    CRestrictionBar bar;
    ShowFilled(bar, list);

    QComboBox *make = bar.List(FilterBars::IdMake);
    QComboBox *model = bar.List(FilterBars::IdModel);
    // The quote goes in as a bound value, so the filter text holds only a placeholder.
    Choose(make, "O'Neil");
    QVERIFY(model->isEnabled());
    QCOMPARE(Entries(model), (QStringList{" Any", "Roadster"}));
    QCOMPARE(list.last, SqlExpr("V_MAKE = ? AND " + FilterBars::BaseCondition, {"O'Neil"}));
    Choose(model, "Roadster");
    QCOMPARE(list.last.args, (QVariantList{"O'Neil", "Roadster"}));

    // Going back to " Any" in Make disables Model and restores its placeholder. The count of three
    // (make, model, make) shows the Model reset sends no filter of its own.
    Choose(make, " Any");
    QVERIFY(!model->isEnabled());
    QCOMPARE(Entries(model), QStringList{"Select Make"});
    QCOMPARE(list.last, SqlExpr(FilterBars::BaseCondition));
    QCOMPARE(list.log.Count("SetFilter"), 3);
}

void TestFilterBars::showAllResetsEveryList()
{
    RecordingList list;
    CRestrictionBarCars bar;
    ShowFilled(bar, list);
    Choose(bar.List(FilterBars::IdDate), "2008-05-17");
    Choose(bar.List(FilterBars::IdMaxYear), "2005");
    Choose(bar.List(FilterBars::IdMake), "Ford");
    Choose(bar.List(FilterBars::IdModel), "Mustang");
    Choose(bar.List(FilterBars::IdCategory), "Coupe");
    // After five choices, only C1 of the car queries matches.
    QCOMPARE(MatchingIds("Queries_Cars", list.last), QStringList{"C1"});
    // Cleared so that the checks below see only what Show All sends.
    list.log.Clear();

    QTest::mouseClick(bar.ShowAllButton(), Qt::LeftButton);
    for (QComboBox *box : bar.findChildren<QComboBox *>())
        QCOMPARE(box->currentIndex(), 0);
    // Show All moves each list back to its first entry but keeps what it holds: Date still has its
    // 4 entries.
    QCOMPARE(bar.List(FilterBars::IdDate)->count(), 4);
    QVERIFY(!bar.List(FilterBars::IdModel)->isEnabled());
    QCOMPARE(Entries(bar.List(FilterBars::IdModel)), QStringList{"Select Make"});
    // A single base filter and a single reload for the whole reset, not one per list.
    QCOMPARE(list.log.Calls(), (QStringList{"SetFilter|" + FilterBars::BaseCondition, "Reload"}));
    QCOMPARE(list.last.args, QVariantList{});

    // Alt+A does the same.
    Choose(bar.List(FilterBars::IdState), "TX");
    // Offscreen, a drop-down closed after events ran stays the focus window.
    bar.windowHandle()->requestActivate();
    // Alt+A reaches the button's mnemonic only once the bar's window holds the focus.
    QTRY_COMPARE(QGuiApplication::focusWindow(), bar.windowHandle());
    // The '&' in "Show &All" makes Alt+A the button's shortcut.
    QTest::keyClick(bar.List(FilterBars::IdState), Qt::Key_A, Qt::AltModifier);
    // The mnemonic animates a click.
    QTRY_COMPARE(bar.List(FilterBars::IdState)->currentIndex(), 0);
    QCOMPARE(list.last, SqlExpr(FilterBars::BaseCondition));
}

void TestFilterBars::enterAndEscapeChangeNothing()
{
    RecordingList list;
    QDialog host;
    // In a QDialog, Escape rejects it and Enter presses the default or auto-default button, which
    // could be Show All. The bar is placed in one to check that none of this happens.
    auto *bar = new CRestrictionBar(&host);
    new QVBoxLayout(&host);
    host.layout()->addWidget(bar);
    bar->SetQueryList(&list);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    bar->FillLists();
    Filled(*bar);
    Choose(bar->List(FilterBars::IdMake), "Ford");
    Choose(bar->List(FilterBars::IdModel), "Focus");
    list.log.Clear();
    const BarState before = StateOf(*bar);

    // A list with a dependent, a plain list, the button and the bar itself, each given all three
    // keys.
    QWidget *targets[] = {bar->List(FilterBars::IdMake), bar->List(FilterBars::IdState), bar->ShowAllButton(), bar};
    for (QWidget *target : targets) {
        target->setFocus();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(target, key);
    }
    QVERIFY(host.isVisible());
    // Zero is QDialog::Rejected, and together with the visible check it shows the dialog was never
    // closed or accepted.
    QCOMPARE(host.result(), 0);
    QVERIFY(bar->isVisible());
    QVERIFY(StateOf(*bar) == before);
    // No filter and no reload, so Show All was not pressed by Enter.
    QCOMPARE(list.log.Calls(), QStringList{});
}

void TestFilterBars::fillFromAnotherThreadRunsOnTheBarsThread()
{
    CRestrictionBar bar;
    // The fill is asked for from a thread other than the one that owns the bar.
    QThread *worker = QThread::create([&bar] { bar.FillLists(); });
    worker->start();
    QVERIFY(worker->wait(5000));
    delete worker;
    // The worker has finished, but the lists are changed only on the bar's thread once its events
    // run, so they are still empty here.
    QCOMPARE(bar.List(FilterBars::IdMake)->count(), 0);
    // After events run, Make holds " Any" and the four sample makes.
    QTRY_COMPARE(bar.List(FilterBars::IdMake)->count(), 5);
}

// The window's thread only asks: while the background reader is held, the
// lists stay as they were and the thread goes on; the latest fill asked is
// the one shown.
void TestFilterBars::fillReadsOffTheWindowsThreadLatestWins()
{
    CRestrictionBar bar;
    QComboBox *make = bar.List(FilterBars::IdMake);
    {
        // The hold keeps the background reader from running reads until the end of this scope.
        const BackgroundReads::Hold hold(&theDatabase().Background());
        bar.FillLists();
        QVERIFY(bar.IsFilling());
        // The fill has returned, yet after 50 ms nothing has run or changed, so the window's
        // thread did not wait on the read.
        QTest::qWait(50);
        QCOMPARE(make->count(), 0);
        QCOMPARE(theDatabase().Background().ReadsRun(), 0);
        // Kia is added between the two fills, so its entry shows which fill's result reached the
        // list.
        AddPartQuery({"Q9", "2008-05-18 10:00:00", "2010", "Kia", "Rio", "Body", "Door", "NY", "2"});
        // A second fill is asked for while the first is still waiting behind the hold.
        bar.FillLists();
    }
    // The hold ends with the scope above, and the reader runs.
    Filled(bar);
    // Kia is present, so the entries come from the second fill.
    QCOMPARE(Entries(make), (QStringList{" Any", "Ford", "Honda", "Kia", "O'Neil", "Toyota"}));
    QCOMPARE(theDatabase().Background().ReadsRun(), 1);  // the first fill never ran
    // Waiting longer brings no late result that grows or replaces the list.
    QTest::qWait(50);
    QCOMPARE(Entries(make).size(), 6);
}

// A make chosen filters the list at once; its models are read aside, and
// only those of the member's last choice are shown.
void TestFilterBars::aChoicesListsComeFromTheReaderLatestWins()
{
    RecordingList list;
    CRestrictionBar bar;
    ShowFilled(bar, list);
    QComboBox *make = bar.List(FilterBars::IdMake);
    QComboBox *model = bar.List(FilterBars::IdModel);
    make->setFocus();
    {
        const BackgroundReads::Hold hold(&theDatabase().Background());
        // " Any" at 0 becomes "Ford" at 1, and the filter is sent at once even though the reader
        // is held.
        QTest::keyClick(make, Qt::Key_Down);
        QCOMPARE(make->currentText(), QStringLiteral("Ford"));
        QCOMPARE(list.last, SqlExpr("V_MAKE = ? AND " + FilterBars::BaseCondition, {"Ford"}));
        QVERIFY(bar.IsFilling());
        // Model keeps its placeholder until Ford's models come back from the reader.
        QVERIFY(!model->isEnabled());
        QCOMPARE(Entries(model), QStringList{"Select Make"});
        // A second Down moves to Honda, and its filter replaces Ford's.
        QTest::keyClick(make, Qt::Key_Down);
        QCOMPARE(list.last.args, QVariantList{"Honda"});
    }
    Filled(bar);
    QVERIFY(model->isEnabled());
    // Only Honda's models are shown; the read asked for Ford did not replace them.
    QCOMPARE(Entries(model), (QStringList{" Any", "Civic"}));
    QTest::qWait(50);
    QCOMPARE(Entries(model), (QStringList{" Any", "Civic"}));

    // Show All while a choice's lists are read: the placeholder stays.
    {
        const BackgroundReads::Hold hold(&theDatabase().Background());
        // Up goes back to Ford and asks for Ford's models; Show All then resets Make before that
        // read can run.
        QTest::keyClick(make, Qt::Key_Up);
        QTest::mouseClick(bar.ShowAllButton(), Qt::LeftButton);
    }
    // Drains the reader, then lets queued results arrive; Ford's models must not land on a bar
    // that has been reset.
    QVERIFY(theDatabase().Background().WaitIdle(5000));
    QTest::qWait(50);
    QVERIFY(!bar.IsFilling());
    QCOMPARE(Entries(model), QStringList{"Select Make"});
}

void TestFilterBars::installedBarsReachThePlaceholderList()
{
    CChildView view;
    PlaceholderPaneFactory factory;
    // Both lists are built with the view as parent; the cars list is added as a pane and the parts
    // list is shown.
    auto parts = factory.CreateRecordList(IPaneFactory::ListKind::PartQueries, &view);
    auto cars = factory.CreateRecordList(IPaneFactory::ListKind::CarQueries, &view);
    view.AddPane(cars->Widget());
    view.ShowPaneWidget(parts->Widget());
    // Creates both bars, puts them in the view and ties each to its list.
    const InstalledFilterBars bars = InstallFilterBars(view, parts.get(), cars.get());
    QCOMPARE(view.FilterBar(CChildView::PartsFilter), bars.parts);
    QCOMPARE(view.FilterBar(CChildView::CarsFilter), bars.cars);
    QCOMPARE(bars.parts->parentWidget(), &view);
    QCOMPARE(bars.parts->QueryList(), parts.get());
    QCOMPARE(bars.cars->QueryList(), cars.get());
    // Both bars start hidden until the frame turns the search bar on.
    QVERIFY(!view.IsFilterBarShown(CChildView::PartsFilter));
    QVERIFY(!view.IsFilterBarShown(CChildView::CarsFilter));

    // As the frame shows "Incoming Leads" with the search bar on.
    view.resize(1000, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    bars.parts->FillLists();
    Filled(*bars.parts);
    bars.parts->ApplyFilter(true);
    view.ShowFilterBar(CChildView::PartsFilter, true);
    QTRY_VERIFY(bars.parts->isVisible());
    // The bar sits above the list in the view.
    QVERIFY(bars.parts->geometry().bottom() < parts->Widget()->mapTo(&view, QPoint(0, 0)).y());

    Choose(bars.parts->List(FilterBars::IdMake), "O'Neil");
    // The placeholder list is a label whose text shows the filter and values it was given.
    auto *label = qobject_cast<QLabel *>(parts->Widget());
    QVERIFY(label);
    QVERIFY2(label->text().contains("Filter: V_MAKE = ? AND " + FilterBars::BaseCondition), qPrintable(label->text()));
    QVERIFY2(label->text().contains("Values: \"O'Neil\""), qPrintable(label->text()));
    QTest::mouseClick(bars.parts->ShowAllButton(), Qt::LeftButton);
    // After Show All, the base filter carries no values.
    QVERIFY(label->text().contains("Values: none"));
}

KORVANT_TEST_MAIN(TestFilterBars)
#include "tst_filterbars.moc"
