// The filter bars' lists filled from a real database file: order, " Any"
// first, placeholders, and a list whose query fails.

#include "FilterFixture.h"
#include "TestEnv.h"

#include "frame/FilterListFiller.h"

#include <QTest>

namespace {

// The filler addresses its lists by position in the spec; this maps a control id to that position.
int IndexOf(const FilterListFiller &f, int id)
{
    return f.Spec().IndexOf(id);
}

QStringList Entries(const FilterListFiller &f, int id)
{
    return f.List(IndexOf(f, id)).entries;
}

// Chooses by entry text, calling Select directly with no widgets involved.
void Choose(FilterListFiller &f, int id, const QString &text)
{
    const int index = IndexOf(f, id);
    const int entry = f.List(index).entries.indexOf(text);
    QVERIFY2(entry >= 0, qPrintable(text));
    f.Select(index, entry);
}

} // namespace

class TestFilterFiller : public QObject
{
    Q_OBJECT
private slots:
    void emptyDatabase_data();
    void emptyDatabase();
    void partsLists();
    void yearsGreatestFirst();
    void ratingsOfNullAndEmpty();
    void leadingBlankSortsAfterAny();
    void carNullMakeAddsNothing();
    void midnightBelongsToItsDay();
    void quoteInMakeFindsItsRow();
    void dependentListsFollowTheirParent();
    void showAllResets();
    void failingListIsLoggedAndSkipped();
    void oneScanGivesEachListsOwnEntries_data();
    void oneScanGivesEachListsOwnEntries();
    void failingDateListShowsItsBox();
};

void TestFilterFiller::emptyDatabase_data()
{
    QTest::addColumn<bool>("cars");
    QTest::newRow("parts") << false;
    QTest::newRow("cars") << true;
}

void TestFilterFiller::emptyDatabase()
{
    QFETCH(bool, cars);
    TestApp t(FilterOptions());
    QVERIFY(theDatabase().init());
    FilterListFiller f(cars ? FilterBars::Cars() : FilterBars::Parts());
    f.FillLists();
    for (int i = 0; i < f.Count(); ++i) {
        const FilterControlSpec &c = f.Spec().controls[size_t(i)];
        const FilterListState &list = f.List(i);
        QCOMPARE(list.current, 0);
        // A list with a parent (nonzero parentId) holds only its placeholder and is disabled. A
        // top list holds only " Any" and is enabled, even with no rows.
        if (c.parentId) {
            QCOMPARE(list.entries, QStringList{c.placeholder});
            QVERIFY(!list.enabled);
        } else {
            QCOMPARE(list.entries, QStringList{" Any"});
            QVERIFY(list.enabled);
        }
    }
    // With nothing chosen, only the base condition remains.
    QCOMPARE(f.Filter(false), SqlExpr(FilterBars::BaseCondition));
    if (!cars)
        QCOMPARE(f.Texts(), (QStringList{" Any", " Any", " Any", " Any", "Select Make", " Any", "Select Category", " Any"}));
}

void TestFilterFiller::partsLists()
{
    TestApp t(FilterOptions());
    QVERIFY(theDatabase().init());
    AddSampleQueries();
    FilterListFiller f(FilterBars::Parts());
    f.FillLists();
    using namespace FilterBars;
    // Dates are newest first, one per day; ratings read "N Stars" in rising order; years are
    // greatest first; makes, categories and states are in alphabetical order.
    QCOMPARE(Entries(f, IdDate), (QStringList{" Any", "2008-05-17", "2008-05-10", "2008-05-03", "2008-04-28"}));
    QCOMPARE(Entries(f, IdRating), (QStringList{" Any", "0 Stars", "3 Stars", "5 Stars"}));
    QCOMPARE(Entries(f, IdYear), (QStringList{" Any", "2009", "2006", "2004", "2001", "1998"}));
    QCOMPARE(Entries(f, IdMake), (QStringList{" Any", "Ford", "Honda", "O'Neil", "Toyota"}));
    QCOMPARE(Entries(f, IdCategory), (QStringList{" Any", "Body", "Engine", "Lighting"}));
    QCOMPARE(Entries(f, IdState), (QStringList{" Any", "CA", "OH", "TX", "WA"}));
    // Dependent lists keep their placeholder after a fill.
    QCOMPARE(Entries(f, IdModel), QStringList{"Select Make"});
    QCOMPARE(Entries(f, IdPart), QStringList{"Select Category"});
}

void TestFilterFiller::yearsGreatestFirst()
{
    TestApp t(FilterOptions());
    QVERIFY(theDatabase().init());
    AddPartQuery({"Q1", "2008-05-01 10:00:00", "2004"});
    AddPartQuery({"Q2", "2008-05-01 10:00:00", "2009"});
    AddPartQuery({"Q3", "2008-05-01 10:00:00", "2006"});
    // Q4 has a NULL year, so it adds no entry.
    AddPartQuery({"Q4", "2008-05-01 10:00:00", QVariant()});
    FilterListFiller f(FilterBars::Parts());
    f.FillLists();
    QCOMPARE(Entries(f, FilterBars::IdYear), (QStringList{" Any", "2009", "2006", "2004"}));
}

void TestFilterFiller::ratingsOfNullAndEmpty()
{
    TestApp t(FilterOptions());
    QVERIFY(theDatabase().init());
    // The ninth field is the rating: NULL here and an empty text in Q2.
    AddPartQuery({"Q1", "2008-05-01 10:00:00", {}, {}, {}, {}, {}, {}, QVariant()});
    AddPartQuery({"Q2", "2008-05-01 10:00:00", {}, {}, {}, {}, {}, {}, ""});
    AddPartQuery({"Q3", "2008-05-01 10:00:00", {}, {}, {}, {}, {}, {}, "0"});
    AddPartQuery({"Q4", "2008-05-01 10:00:00", {}, {}, {}, {}, {}, {}, "3"});
    FilterListFiller f(FilterBars::Parts());
    f.FillLists();
    // NULL and empty ratings add no entries of their own; "0 Stars" comes from Q3.
    QCOMPARE(Entries(f, FilterBars::IdRating), (QStringList{" Any", "0 Stars", "3 Stars"}));
    Choose(f, FilterBars::IdRating, "0 Stars");
    // "0 Stars" also matches the NULL and empty ratings, so Q1, Q2 and Q3 are all found.
    QCOMPARE(MatchingIds("Queries", f.Filter(false)), (QStringList{"Q1", "Q2", "Q3"}));
    Choose(f, FilterBars::IdRating, "3 Stars");
    QCOMPARE(MatchingIds("Queries", f.Filter(false)), QStringList{"Q4"});
}

void TestFilterFiller::leadingBlankSortsAfterAny()
{
    TestApp t(FilterOptions());
    QVERIFY(theDatabase().init());
    AddPartQuery({"Q1", "2008-05-01 10:00:00", {}, "Ford"});
    AddPartQuery({"Q2", "2008-05-01 10:00:00", {}, " Aardvark"});
    AddPartQuery({"Q3", "2008-05-01 10:00:00", {}, "aston"});
    FilterListFiller f(FilterBars::Parts());
    f.FillLists();
    // " Any" stays first even though " Aardvark" would come before it alphabetically ("aa" before
    // "an"). The order ignores case, so "aston" comes before "Ford".
    QCOMPARE(Entries(f, FilterBars::IdMake), (QStringList{" Any", " Aardvark", "aston", "Ford"}));
}

void TestFilterFiller::carNullMakeAddsNothing()
{
    TestApp t(FilterOptions());
    QVERIFY(theDatabase().init());
    AddSampleQueries();
    FilterListFiller f(FilterBars::Cars());
    f.FillLists();
    using namespace FilterBars;
    // Only Ford and Honda appear; the sample car row with a NULL make adds nothing.
    QCOMPARE(Entries(f, IdMake), (QStringList{" Any", "Ford", "Honda"}));
    QCOMPARE(Entries(f, IdYear), (QStringList{" Any", "2003", "2001", "1999"}));
    // Min Year (IdYear) and Max Year are read as separate lists, each greatest first.
    QCOMPARE(Entries(f, IdMaxYear), (QStringList{" Any", "2008", "2005"}));
    QCOMPARE(Entries(f, IdRating), (QStringList{" Any", "0 Stars", "2 Stars", "4 Stars"}));
    QCOMPARE(Entries(f, IdCategory), (QStringList{" Any", "Coupe", "Sedan", "SUV"}));
    // Of the car queries, only C1 has 2001 as its minimum year.
    Choose(f, IdYear, "2001");
    QCOMPARE(MatchingIds("Queries_Cars", f.Filter(false)), QStringList{"C1"});
}

void TestFilterFiller::midnightBelongsToItsDay()
{
    TestApp t(FilterOptions());
    QVERIFY(theDatabase().init());
    AddSampleQueries();
    // Q9 is posted exactly at midnight, the first moment of the 18th.
    AddPartQuery({"Q9", "2008-05-18 00:00:00", "2004"});
    FilterListFiller f(FilterBars::Parts());
    f.FillLists();
    Choose(f, FilterBars::IdDate, "2008-05-17");
    // The 17th's range stops below the next day's start, so Q9 is not counted on the 17th.
    QCOMPARE(MatchingIds("Queries", f.Filter(false)), (QStringList{"Q1", "Q2"}));
    Choose(f, FilterBars::IdDate, "2008-05-18");
    // The 18th's range begins at its midnight, so Q9 is its only match.
    QCOMPARE(MatchingIds("Queries", f.Filter(false)), QStringList{"Q9"});
}

void TestFilterFiller::quoteInMakeFindsItsRow()
{
    TestApp t(FilterOptions());
    QVERIFY(theDatabase().init());
    AddSampleQueries();
    FilterListFiller f(FilterBars::Parts());
    f.FillLists();
    Choose(f, FilterBars::IdMake, "O'Neil");
    // The quoted make still finds its models, which shows it is matched as a bound value.
    QCOMPARE(Entries(f, FilterBars::IdModel), (QStringList{" Any", "Roadster"}));
    QCOMPARE(MatchingIds("Queries", f.Filter(false)), QStringList{"Q3"});
}

void TestFilterFiller::dependentListsFollowTheirParent()
{
    TestApp t(FilterOptions());
    QVERIFY(theDatabase().init());
    AddSampleQueries();
    FilterListFiller f(FilterBars::Parts());
    f.FillLists();
    using namespace FilterBars;
    Choose(f, IdMake, "Ford");
    QCOMPARE(Entries(f, IdModel), (QStringList{" Any", "Focus", "Fusion"}));
    QVERIFY(f.List(IndexOf(f, IdModel)).enabled);
    Choose(f, IdModel, "Fusion");
    Choose(f, IdCategory, "Body");
    QCOMPARE(Entries(f, IdPart), (QStringList{" Any", "Door", "Fender", "Hood"}));
    // No sample query is both a Fusion and in Body.
    QCOMPARE(MatchingIds("Queries", f.Filter(false)), QStringList{});
    // Resetting Make resets and disables Model but keeps the Category choice, so the filter
    // narrows to category alone.
    Choose(f, IdMake, " Any");
    QCOMPARE(Entries(f, IdModel), QStringList{"Select Make"});
    QVERIFY(!f.List(IndexOf(f, IdModel)).enabled);
    QCOMPARE(f.Filter(false).text, "P_CATEGORY = ? AND " + BaseCondition);
    QCOMPARE(MatchingIds("Queries", f.Filter(false)), (QStringList{"Q1", "Q3", "Q5"}));
}

void TestFilterFiller::showAllResets()
{
    TestApp t(FilterOptions());
    QVERIFY(theDatabase().init());
    AddSampleQueries();
    FilterListFiller f(FilterBars::Parts());
    f.FillLists();
    using namespace FilterBars;
    Choose(f, IdDate, "2008-05-03");
    Choose(f, IdMake, "O'Neil");
    Choose(f, IdModel, "Roadster");
    Choose(f, IdCategory, "Body");
    Choose(f, IdState, "OH");
    f.OnShowAll();
    QCOMPARE(f.Texts(), (QStringList{" Any", " Any", " Any", " Any", "Select Make", " Any", "Select Category", " Any"}));
    QVERIFY(!f.List(IndexOf(f, IdModel)).enabled);
    QVERIFY(!f.List(IndexOf(f, IdPart)).enabled);
    QCOMPARE(f.Filter(false), SqlExpr(BaseCondition));
    QCOMPARE(f.Filter(true), SqlExpr(BaseCondition));
    // The lists keep their entries.
    QCOMPARE(Entries(f, IdMake).size(), 5);
}

void TestFilterFiller::failingListIsLoggedAndSkipped()
{
    TestApp t(FilterOptions());
    QVERIFY(theDatabase().init());
    AddSampleQueries();
    int runs = 0;
    // Each list query goes through this runner; the one for makes throws.
    FilterListFiller f(FilterBars::Parts(), [&runs](const SqlExpr &q) {
        ++runs;
        if (q.text.startsWith("SELECT DISTINCT V_MAKE"))
            throw DbException(1, "Can not execute the statement", "SQLite test", "no such column: V_MAKE");
        return FilterListFiller::RunOnConnection(q);
    });
    f.FillLists();
    // With a runner given, each of the six top lists runs its own query; Model and Part run none
    // while their parents are on " Any".
    QCOMPARE(runs, 6);
    using namespace FilterBars;
    // The failed list keeps only " Any" while the others fill as usual.
    QCOMPARE(Entries(f, IdMake), QStringList{" Any"});
    QCOMPARE(Entries(f, IdState), (QStringList{" Any", "CA", "OH", "TX", "WA"}));
    QCOMPARE(Entries(f, IdCategory).size(), 4);
    QCOMPARE(Entries(f, IdModel), QStringList{"Select Make"});
    const QString log = t.LogText();
    // One log line names the bar and the list with the database message, and no message box is
    // shown.
    QCOMPARE(log.count("DB Error"), 1);
    QVERIFY2(log.contains("PartsFilterBar Make list: no such column: V_MAKE"), qPrintable(log));
    QCOMPARE(t.dialogs.log.Count("MessageBox"), 0);
}

void TestFilterFiller::failingDateListShowsItsBox()
{
    TestApp t(FilterOptions());
    QVERIFY(theDatabase().init());
    AddSampleQueries();
    // Fails only the query that reads days from POST_DATE.
    auto failingDate = [](const SqlExpr &q) -> QVariantList {
        if (q.text.contains("substr(POST_DATE"))
            throw DbException(11, "Can not execute the statement", "SQLite test", "database disk image is malformed");
        return FilterListFiller::RunOnConnection(q);
    };
    FilterListFiller parts(FilterBars::Parts(), failingDate);
    parts.FillLists();
    QCOMPARE(Entries(parts, FilterBars::IdDate), QStringList{" Any"});
    QCOMPARE(Entries(parts, FilterBars::IdState).size(), 5);
    // For the parts bar, a failed date list shows one error box with the database message,
    // captioned Error.
    QCOMPARE(t.dialogs.log.Calls(),
             QStringList{QStringLiteral("MessageBox|database disk image is malformed|Error|%1").arg(MsgBox::IconError)});
    // The cars bar only logs.
    FilterListFiller cars(FilterBars::Cars(), failingDate);
    cars.FillLists();
    QCOMPARE(t.dialogs.log.Count("MessageBox"), 1);
    // The cars bar adds a second log line but no box.
    QCOMPARE(t.LogText().count("DB Error"), 2);

    // Anything else in the parts date list: the unknown-error box, and the fill goes on.
    FilterListFiller odd(FilterBars::Parts(), [](const SqlExpr &q) -> QVariantList {
        if (q.text.contains("substr(POST_DATE"))
            throw 42;
        return FilterListFiller::RunOnConnection(q);
    });
    odd.FillLists();
    // That gives the bar's own unknown-error box, and the Make list below still fills.
    QCOMPARE(t.dialogs.log.Calls().last(),
             QStringLiteral("MessageBox|CRestrictionBar::GetDateList unknown error|Error|%1").arg(MsgBox::IconError));
    QCOMPARE(Entries(odd, FilterBars::IdMake).size(), 5);
}

void TestFilterFiller::oneScanGivesEachListsOwnEntries_data()
{
    QTest::addColumn<bool>("cars");
    QTest::newRow("parts") << false;
    QTest::newRow("cars") << true;
}

// The top lists read in one scan hold what each list's own query gives:
// NULLs, empty texts, ratings, days and quotes alike.
void TestFilterFiller::oneScanGivesEachListsOwnEntries()
{
    QFETCH(bool, cars);
    TestApp t(FilterOptions());
    QVERIFY(theDatabase().init());
    AddSampleQueries();
    // Adds a lowercase make, an empty category, an empty state and a rating of "0", posted one
    // second before midnight.
    AddPartQuery({"Q9", "2008-05-17 23:59:59", "2004", "ford", "Ka", "", "Door", "", "0"});
    // Adds a car with an empty make and an empty rating.
    AddCarQuery({"C4", "2008-05-11 00:00:00", "2003", "2003", "", "Accord", "Sedan", "TX", ""});
    const FilterBarSpec &spec = cars ? FilterBars::Cars() : FilterBars::Parts();
    FilterListFiller scan(spec);
    int runs = 0;
    // A runner makes the filler query list by list; the other filler, given none, reads the top
    // lists in one scan.
    FilterListFiller each(spec, [&runs](const SqlExpr &q) {
        ++runs;
        return FilterListFiller::RunOnConnection(q);
    });
    scan.FillLists();
    each.FillLists();
    // More than one run confirms the second filler really queried per list.
    QVERIFY(runs > 1);
    for (int i = 0; i < scan.Count(); ++i) {
        QCOMPARE(scan.List(i).entries, each.List(i).entries);
        // The whole list state must match, not only its entries.
        QCOMPARE(scan.List(i), each.List(i));
    }
}

KORVANT_TEST_MAIN(TestFilterFiller)
#include "tst_filterfiller.moc"
