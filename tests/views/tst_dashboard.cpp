/*
 * Tests the dashboard browser: the XML it builds for the parts page (mode 0) and the cars page
 * (mode 1), how it routes commands, how posted search ids become query-form values, its speciality
 * summary text and counter numbers, and its pages as loaded in the web engine. One WebHost serves
 * the whole run, wired to a RecordingCommands that logs each frame command the dashboard issues as
 * a "Name|args" string for the tests to compare. The web-engine tests build a TestApp with the
 * real globals, copy the metadata fixtures in, load a page, then query it through Eval, retrying
 * with QTRY_ where the page updates later.
 */
#include "../browser/RecordingCommands.h"
#include "../browser/WebTestUtil.h"
#include "TestApp.h"
#include "TestEnv.h"

#include "app/XSLTransformer.h"
#include "browser/WebHost.h"
#include "net/XMetaData.h"
#include "net/XProfile.h"
#include "views/DashboardBrowser.h"

#include <QApplication>
#include <QFile>

using WebTest::Eval;
using WebTest::WaitLoaded;

namespace {

// Lists with fixed ids that the tests check against. Subaru has id "4", so filterXml can find "4"
// as the second make's value attribute.
DashboardBrowser::Lists SampleLists()
{
    DashboardBrowser::Lists lists;
    lists.categories = {{"New", "1"}, {"Pre-Owned", "2"}, {"Salvage", "3"}};
    lists.makes = {{"Ford", "1"}, {"Subaru", "4"}};
    lists.prices = {{"$1,000", "1"}, {"$2,000", "2"}};
    return lists;
}

// Returns the text of each child in document order, so a years list reads like {"2027", ...,
// "1950"}.
QStringList Texts(const XmlNode &list)
{
    QStringList out;
    for (const XmlNode &item : list.Children())
        out << item.Text();
    return out;
}

// Returns the texts of only those children whose default attribute is "1". An empty result means
// no item is preselected.
QStringList Defaults(const XmlNode &list)
{
    QStringList out;
    for (const XmlNode &item : list.Children()) {
        if (item.Attr("default") == "1")
            out << item.Text();
    }
    return out;
}

// The globals a real dashboard reads: profile, both metadata from the sample
// answers' files, the style sheets as they ship.
TestApp::Options DashboardOptions()
{
    TestApp::Options o;
    // Each global slot gets a factory that the TestApp calls to make that global, so the dashboard
    // finds a profile, both metadata stores and the style-sheet transformer.
    o.extra = {{GlobalSlot::Profile, [] { return std::make_unique<XProfile>(); }},
               {GlobalSlot::Meta, [] { return std::make_unique<XMetaData>(); }},
               {GlobalSlot::MetaCars, [] { return std::make_unique<XMetaDataCars>(); }},
               {GlobalSlot::XslTransformer, [] { return std::make_unique<XSLTransformer>(); }}};
    return o;
}

void PrepareDashboard(TestApp &t)
{
    // The source tree is located through the KORVANT_SOURCE_DIR environment variable. The page's
    // resources are read from its res folder.
    const QString source = qEnvironmentVariable("KORVANT_SOURCE_DIR");
    t.App().SetModuleFolder(source + "/res/");
    // The fixtures are copied under the names the metadata stores read, and before init runs, so
    // that init loads them. QFile::copy does not overwrite an existing file, and QVERIFY reports
    // that as a failure.
    QVERIFY(QFile::copy(source + "/tests/fixtures/net/getMetaInfo.xml", t.DataFolder() + "meta.xml"));
    QVERIFY(QFile::copy(source + "/tests/fixtures/net/getCarMetaInfo.xml", t.DataFolder() + "meta_car.xml"));
    theMeta().init();
    theMetaCars().init();
}

} // namespace

// One QtTest object whose private slots run in declaration order. Each slot ending in _data
// supplies the rows for the slot of the same name.
class TestDashboard : public QObject
{
    Q_OBJECT

    std::unique_ptr<WebHost> m_host;
    // Logs the commands it receives. Its marketMode field is set to match the mode under test, and
    // its specialtyAnswer field decides what the specialty dialog returns.
    RecordingCommands m_frame;

private slots:
    void initTestCase()
    {
        // One host is made for the whole run and given the recorder, so every dashboard's commands
        // land in m_frame.
        m_host = std::make_unique<WebHost>();
        m_host->SetFrameCommands(&m_frame);
    }
    // The host is released here, while the recorder it points to still exists.
    void cleanupTestCase() { m_host.reset(); }
    // Runs before every test, so that no log entries, mode or dialog answer carry over from the
    // test before. Each test starts in parts mode with the dialog answering false.
    void init()
    {
        m_frame.log.Clear();
        m_frame.marketMode = 0;
        m_frame.specialtyAnswer = false;
    }

    // year is passed to BuildXml, first is the top entry expected in each years list, and shown is
    // the entry expected as default. For example, 2026 lists 2027 first and preselects 2026, while
    // 2003 and 0 both list 2006 first and preselect 2005.
    void filterXml_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("shown");
        QTest::newRow("2026") << 2026 << 2027 << 2026;
        QTest::newRow("clock before 2005") << 2003 << 2006 << 2005;
        QTest::newRow("no clock") << 0 << 2006 << 2005;
    }
    void filterXml()
    {
        QFETCH(int, year);
        QFETCH(int, first);
        QFETCH(int, shown);
        ProfileData profile;
        profile.carFilter = "@vi_make,,Ford,,#EQ";
        profile.filter = "A,,B,,#EQ";

        // Mode 1 builds the cars page, which reads profile.carFilter.
        const XmlDoc cars = DashboardBrowser::BuildXml(1, year, SampleLists(), profile);
        QCOMPARE(cars.Root().Name(), QString("dashboard-cars"));
        const XmlNode filter = cars.Root().Select("filter");
        QStringList names;
        for (const XmlNode &n : filter.Children())
            names << n.Name();
        // The fixed lists come first, in this order. They are followed by "vi_make", taken from
        // the carFilter term, and then "price".
        QCOMPARE(names, (QStringList{"category", "makes", "models", "years_fr", "years_to", "price_fr", "price_to",
                                     "vi_make", "price"}));
        QCOMPARE(Defaults(filter.Select("category")), QStringList{"Pre-Owned"});
        QCOMPARE(filter.Select("makes/item[2]").Attr("value"), QString("4"));
        for (const char *list : {"years_fr", "years_to"}) {
            const QStringList years = Texts(filter.Select(list));
            QCOMPARE(years.first(), QString::number(first));
            QCOMPARE(years.last(), QString("1950"));
            // Each years list counts down one year at a time to 1950, so a list starting at 2027
            // holds 2027 - 1950 + 1 = 78 entries.
            QCOMPARE(years.size(), first - 1950 + 1);
            QCOMPARE(Defaults(filter.Select(list)), QStringList{QString::number(shown)});
        }
        // Only price_fr gets a leading "$0" entry. price_to holds just the given prices.
        QCOMPARE(Texts(filter.Select("price_fr")), (QStringList{"$0", "$1,000", "$2,000"}));
        QCOMPARE(Texts(filter.Select("price_to")), (QStringList{"$1,000", "$2,000"}));

        // Mode 0 builds the parts page from the same lists and profile.
        const XmlDoc parts = DashboardBrowser::BuildXml(0, year, SampleLists(), profile);
        QCOMPARE(parts.Root().Name(), QString("dashboard-parts"));
        const XmlNode partFilter = parts.Root().Select("filter");
        QCOMPARE(partFilter.Children().at(0).Name(), QString("years"));
        QCOMPARE(Texts(partFilter.Select("makes")), (QStringList{"Ford", "Subaru"}));
        QCOMPARE(partFilter.Select("years/item[1]").Text(), QString::number(first));
        // The parts page reads profile.filter, whose only term is on field A, so vi_make shows
        // "None".
        QCOMPARE(partFilter.Select("vi_make").Text(), QString("None"));
    }

    void commands_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("dialogOk");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("refreshed");

        // In each row, calls is the expected recorder log, known is what RunCommand returns, and
        // refreshed says whether the refresh callback ran. The numbers after "Select|" are
        // compared exactly as written.
        QTest::newRow("parts messages") << 0 << "messages" << false << QStringList{"Select|118"} << true << false;
        QTest::newRow("cars messages") << 1 << "messages" << false << QStringList{"Select|118"} << true << false;
        // In cars mode, bg3 is recognised but issues no command.
        QTest::newRow("cars bg3 only cancels") << 1 << "bg3" << false << QStringList{} << true << false;
        QTest::newRow("parts bg3") << 0 << "bg3" << false << QStringList{"Select|32836"} << true << false;
        QTest::newRow("parts help") << 0 << "b_help" << false << QStringList{"Select|20000"} << true << false;
        QTest::newRow("cars help") << 1 << "b_help" << false << QStringList{"Select|167"} << true << false;
        // The new-query title changes with the mode, and bg1 passes no params, unlike
        // continue_query, which passes the posted make=4.
        QTest::newRow("parts bg1") << 0 << "bg1" << false << QStringList{"NewQuery|Parts - New Query|"} << true << false;
        QTest::newRow("parts continue")
            << 0 << "continue_query" << false << QStringList{"NewQuery|New Query|make=4"} << true << false;
        QTest::newRow("cars continue")
            << 1 << "continue_query" << false << QStringList{"NewQuery|Cars - New Query|make=4"} << true << false;
        // change_filter opens the specialty dialog for the current mode. Refresh runs only when
        // the dialog returns true.
        QTest::newRow("parts filter changed")
            << 0 << "change_filter" << true << QStringList{"RunSpecialtyDialog|0"} << true << true;
        QTest::newRow("cars filter cancelled")
            << 1 << "change_filter" << false << QStringList{"RunSpecialtyDialog|1"} << true << false;
        QTest::newRow("cars add") << 1 << "add_inv" << false << QStringList{"NewCatalogRecord|1"} << true << false;
        QTest::newRow("parts add") << 0 << "add_inv" << false << QStringList{"NewCatalogRecord|0"} << true << false;
        QTest::newRow("export") << 1 << "inv_export" << false << QStringList{"ExportInventory"} << true << false;
        QTest::newRow("import") << 0 << "inv_import" << false << QStringList{"ShowInventoryImport"} << true << false;
        QTest::newRow("profile") << 1 << "edit_profile" << false << QStringList{"EditMyProfile"} << true << false;
        QTest::newRow("lookup") << 0 << "member_lookup" << false << QStringList{"MemberLookup"} << true << false;
        QTest::newRow("deal") << 1 << "new_deal" << false << QStringList{"NewHotDeal"} << true << false;
        // A command recognised in parts mode is rejected in cars mode, so RunCommand's answer
        // depends on the mode as well as the name.
        QTest::newRow("parts-only command in cars") << 1 << "purchase_orders" << false << QStringList{} << false << false;
        QTest::newRow("unknown") << 0 << "format_disk" << false << QStringList{} << false << false;
        QTest::newRow("case matters") << 0 << "Messages" << false << QStringList{} << false << false;
    }
    // Home's search form posts the metadata's ids; the query forms open with the names.
    void continueParams_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<AppParams>("posted");
        QTest::addColumn<AppParams>("given");
        // Parts mode keeps the keys as posted and replaces the make id with its name from
        // lists.makes. Model and year pass through unchanged.
        QTest::newRow("parts make and model")
            << 0 << AppParams{{"make", "1"}, {"model", "Focus"}, {"year", "2005"}}
            << AppParams{{"make", "Ford"}, {"model", "Focus"}, {"year", "2005"}};
        // An empty id stays empty instead of being looked up.
        QTest::newRow("parts, no make chosen") << 0 << AppParams{{"make", ""}, {"model", ""}}
                                               << AppParams{{"make", ""}, {"model", ""}};
        // Cars mode renames keys (category to categ, year_from to year_fr, price_from to price_fr)
        // and maps category, make and price ids to their names. Years pass through as posted.
        QTest::newRow("cars")
            << 1 << AppParams{{"category", "7"}, {"make", "2"}, {"year_from", "2008"}, {"year_to", "2012"}}
            << AppParams{{"categ", "Pre-Owned"}, {"make", "Subaru"}, {"year_fr", "2008"}, {"year_to", "2012"}};
        // Every value the search hands the form is the one the member chose.
        QTest::newRow("cars up to $1,000")
            << 1
            << AppParams{{"category", "7"}, {"make", "1"}, {"model", "Focus"}, {"year_from", "1999"},
                         {"year_to", "2004"}, {"price_from", "0"}, {"price_to", "1"}}
            << AppParams{{"categ", "Pre-Owned"}, {"make", "Ford"}, {"model", "Focus"}, {"year_fr", "1999"},
                         {"year_to", "2004"}, {"price_fr", ""}, {"price_to", "$1,000"}};
        // Price ids map through lists.prices, so "1" becomes "$1,000" and "4" becomes
        // "$1,000,000". In the row above, price_from "0" matches no entry and yields "".
        QTest::newRow("cars $1,000 to $1,000,000")
            << 1 << AppParams{{"make", "2"}, {"model", "Outback"}, {"price_from", "1"}, {"price_to", "4"}}
            << AppParams{{"make", "Subaru"}, {"model", "Outback"}, {"price_fr", "$1,000"}, {"price_to", "$1,000,000"}};
        QTest::newRow("cars $20,000 up")
            << 1 << AppParams{{"price_from", "3"}, {"price_to", "4"}}
            << AppParams{{"price_fr", "$20,000"}, {"price_to", "$1,000,000"}};
        QTest::newRow("parts Subaru Outback 2011")
            << 0 << AppParams{{"make", "2"}, {"model", "Outback"}, {"year", "2011"}}
            << AppParams{{"make", "Subaru"}, {"model", "Outback"}, {"year", "2011"}};
    }
    void continueParams()
    {
        QFETCH(int, mode);
        QFETCH(AppParams, posted);
        QFETCH(AppParams, given);
        DashboardBrowser::Lists lists;
        // These lists differ from SampleLists: Subaru is id 2 and there are four prices, which the
        // rows above rely on.
        lists.makes = {{"Ford", "1"}, {"Subaru", "2"}};
        lists.categories = {{"Pre-Owned", "7"}};
        lists.prices = {{"$1,000", "1"}, {"$5,000", "2"}, {"$20,000", "3"}, {"$1,000,000", "4"}};
        QCOMPARE(DashboardBrowser::ContinueParams(mode, lists, posted), given);
    }

    void commands()
    {
        QFETCH(int, mode);
        QFETCH(QString, command);
        QFETCH(bool, dialogOk);
        QFETCH(QStringList, calls);
        QFETCH(bool, known);
        QFETCH(bool, refreshed);
        // The recorder reports the same mode that RunCommand is given, and answers the dialog as
        // the row says.
        m_frame.marketMode = mode;
        m_frame.specialtyAnswer = dialogOk;
        bool refresh = false;
        // Every command gets the same params, which is why both continue rows log "make=4".
        QCOMPARE(DashboardBrowser::RunCommand(mode, command, AppParams{{"make", "4"}}, m_frame,
                                              [&refresh] { refresh = true; }),
                 known);
        QCOMPARE(m_frame.log.Calls(), calls);
        QCOMPARE(refresh, refreshed);
    }

    void specialityText_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("text");
        // The suffix that follows the first five values once there are more than five: an ellipsis
        // and a "more" link to the change_filter command.
        const QString more = ", ...&#160;&#160;<a href='app:change_filter'>more</a>";
        QTest::newRow("none") << QStringList{} << "Any";
        QTest::newRow("one") << QStringList{"Ford"} << "Ford";
        QTest::newRow("five") << QStringList{"a", "b", "c", "d", "e"} << "a, b, c, d, e";
        QTest::newRow("six") << QStringList{"a", "b", "c", "d", "e", "f"} << "a, b, c, d, e" + more;
        // Markup and quotes in values come out as entities (&lt;, &gt;, &amp;, &quot;). Only five
        // values are shown, so the sixth, which holds a link, is dropped entirely.
        QTest::newRow("hostile")
            << QStringList{"<img src=x onerror=alert(1)>", "A&B \"q\"", "c", "d", "e", "<a href='javascript:x()'>"}
            << "&lt;img src=x onerror=alert(1)&gt;, A&amp;B &quot;q&quot;, c, d, e" + more;
    }
    void specialityText()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, text);
        QCOMPARE(DashboardBrowser::SpecialityText(values), text);
    }

    void counterNumbers()
    {
        // Counter ids map to the numbers in the page's counterN element ids. 185 maps to 0, which
        // carsPage uses as an id with no counter on the page.
        QCOMPARE(DashboardBrowser::CounterNumber(20002), 1);
        QCOMPARE(DashboardBrowser::CounterNumber(118), 13);
        QCOMPARE(DashboardBrowser::CounterNumber(168), 24);
        QCOMPARE(DashboardBrowser::CounterNumber(185), 0);
        // ListYear is never below 2005, the same floor filterXml shows for an early or missing
        // clock.
        QVERIFY(DashboardBrowser::ListYear() >= 2005);
    }

    // The cars page in the web engine: counters, the models of a chosen make,
    // the speciality box and a link.
    void carsPage()
    {
        TestApp t(DashboardOptions());
        PrepareDashboard(t);
        m_frame.marketMode = 1;
        DashboardBrowser browser(nullptr);
        // counter18 is checked below, so id 159 must map to it. The value is held until the page
        // exists.
        browser.SetCounter(159, 3, 0, false);  // before the page: shown once it is up
        QVERIFY(WaitLoaded(browser, [&] { browser.ShowDashboard(1); }));
        QVERIFY2(t.dialogs.log.Calls().isEmpty(), qPrintable(t.dialogs.log.Calls().join('\n')));
        QTRY_COMPARE(Eval(browser, "document.getElementById('counter18').textContent").toString(), QString("(3)"));

        browser.SetCounter(158, 5, 2, true);
        // This call must change nothing on the page and must not break the update above.
        browser.SetCounter(185, 9, 9, true);  // no counter on the page
        // New over total, as the navigator's caption reads.
        QTRY_COMPARE(Eval(browser, "document.getElementById('counter17').textContent").toString(), QString("(2/5)"));
        QCOMPARE(Eval(browser, "document.getElementById('counter17').style.fontWeight").toString(), QString("bold"));

        // The real page gets the same leading "$0" price entry as the XML in filterXml.
        QCOMPARE(Eval(browser, "document.getElementById('price_from').options[0].text").toString(), QString("$0"));
        QCOMPARE(Eval(browser, "document.getElementById('year_from').value").toString(),
                 QString::number(DashboardBrowser::ListYear()));
        // The make shown first has its models ready, before any change.
        QCOMPARE(Eval(browser, "document.getElementById('make').selectedOptions[0].text").toString(), QString("Ford"));
        // The first make's models come from the car metadata fixture.
        QCOMPARE(Eval(browser, "Array.from(document.getElementById('model').options).map(o=>o.text).join('|')")
                     .toString(),
                 QString("--Please Select Model --|Focus"));

        // A member's choice, in the page's own world.
        Eval(browser, "var m=document.getElementById('make');m.value='4';m.dispatchEvent(new Event('change'));",
             QWebEngineScript::MainWorld);
        QTRY_COMPARE(Eval(browser, "Array.from(document.getElementById('model').options).map(o=>o.text).join('|')")
                         .toString(),
                     QString("--Please Select Model --|Impreza|Outback"));

        // Builds seven category terms joined by #OR. The first holds markup, so the text shows
        // both truncation and escaping.
        theProfile().Update([](ProfileData &d) {
            d.carFilter = "@vi_category,,<img id='bad' src=x>,,#EQ";
            for (int i = 0; i < 6; ++i)
                d.carFilter += QStringLiteral(",,@vi_category,,C%1,,#EQ,,#OR").arg(i);
        });
        browser.UpdateSpecialities();
        // textContent shows the markup literally. The list stops after five values and continues
        // with the "more" link.
        QTRY_VERIFY(Eval(browser, "document.getElementById('vi_category').textContent").toString().startsWith(
            "<img id='bad' src=x>, C0, C1, C2, C3, ..."));
        // No element was parsed out of the value.
        QCOMPARE(Eval(browser, "document.getElementById('bad') === null").toBool(), true);
        QCOMPARE(Eval(browser, "document.querySelector('#vi_category a').getAttribute('href')").toString(),
                 QString("app:change_filter"));

        // An app: link must reach the frame as a command and leave the page where it is. The URL
        // is captured first so the two can be compared.
        const QUrl page = browser.Page()->url();
        Eval(browser, "document.querySelector('a[href=\"app:messages\"]').click()");
        QTRY_COMPARE(m_frame.log.Calls(), QStringList{"Select|118"});
        QCOMPARE(browser.Page()->url(), page);
    }

    // Made later, the page is built when its view is made, from the profile as
    // it is then, with the counters kept meanwhile; the make list still
    // reaches the program.
    void pageMadeLater()
    {
        TestApp t(DashboardOptions());
        PrepareDashboard(t);
        theProfile().Update([](ProfileData &d) { d.filter = "@vi_make,,Ford,,#EQ"; });
        // With ViewCreation::Later no view exists yet. Every call below has to be kept and applied
        // once the page is built.
        DashboardBrowser browser(nullptr, CWebBrowser2::ViewCreation::Later);
        browser.ShowDashboard(0);
        browser.SetCounter(20002, 7, 0, false);
        theProfile().Update([](ProfileData &d) { d.filter = "@vi_make,,Subaru,,#EQ"; });
        browser.UpdateSpecialities();
        // None of the calls above made the view.
        QVERIFY(!browser.ViewMade());
        // Nothing is done inside the wait. The page loads on its own once the view is made.
        QVERIFY(WaitLoaded(browser, [] {}));
        // The page shows the profile as it was last updated (Subaru), not the filter it had when
        // ShowDashboard was called (Ford).
        QCOMPARE(Eval(browser, "document.getElementById('vi_make').textContent").toString(), QString("Subaru"));
        QTRY_COMPARE(Eval(browser, "document.getElementById('counter1').textContent").toString(), QString("(7)"));
        Eval(browser, "var m=document.getElementById('make');m.value='1';m.dispatchEvent(new Event('change'));",
             QWebEngineScript::MainWorld);
        // Three options here means the prompt plus the parts models of make 1, so the make list
        // reached the program even though the page was made late.
        QTRY_COMPARE(Eval(browser, "document.getElementById('model').options.length").toInt(), 3);
    }

    // The specialty the profile brings while the page still loads (at start)
    // is the one the page shows.
    void specialityComingWhileThePageLoads()
    {
        TestApp t(DashboardOptions());
        PrepareDashboard(t);
        m_frame.marketMode = 1;
        DashboardBrowser browser(nullptr);
        // The profile changes while the load runs, inside the same action, so the update lands
        // before the page is ready.
        QVERIFY(WaitLoaded(browser, [&] {
            browser.ShowDashboard(1);
            theProfile().Update([](ProfileData &d) { d.carFilter = "@vi_category,,Pre-Owned,,#EQ"; });
            browser.UpdateSpecialities();
        }));
        QTRY_COMPARE(Eval(browser, "document.getElementById('vi_category').textContent").toString(),
                     QString("Pre-Owned"));
    }

    void partsPage()
    {
        TestApp t(DashboardOptions());
        PrepareDashboard(t);
        // The filter "vi_year > 2000" is shown as "from 2001", and only the make term appears
        // under vi_make.
        theProfile().Update([](ProfileData &d) { d.filter = "@vi_make,,Ford,,#EQ,,@vi_year,,2000,,#GT,,#AND"; });
        DashboardBrowser browser(nullptr);
        QVERIFY(WaitLoaded(browser, [&] { browser.ShowDashboard(0); }));
        QCOMPARE(Eval(browser, "document.getElementById('vi_make').textContent").toString(), QString("Ford"));
        QCOMPARE(Eval(browser, "document.getElementById('years').textContent").toString(), QString("from 2001"));
        // The parts page has no category box at all.
        QCOMPARE(Eval(browser, "document.getElementById('category') === null").toBool(), true);
        // Labels in the member's words, not the filter's codes.
        QCOMPARE(Eval(browser, "document.getElementById('pi_type').previousElementSibling.textContent").toString(),
                 QString("Part condition"));
        // Counter id 20002 maps to counter1, as counterNumbers checks.
        browser.SetCounter(20002, 7, 0, false);
        QTRY_COMPARE(Eval(browser, "document.getElementById('counter1').textContent").toString(), QString("(7)"));
        Eval(browser, "var m=document.getElementById('make');m.value='1';m.dispatchEvent(new Event('change'));",
             QWebEngineScript::MainWorld);
        QTRY_COMPARE(Eval(browser, "document.getElementById('model').options.length").toInt(), 3);
    }
};

int main(int argc, char *argv[])
{
    // Both process-wide setups run before the QApplication is made, and the test object is made
    // after it.
    WebHost::PrepareProcess();
    TestEnv::PrepareProcess();
    QApplication app(argc, argv);
    TestDashboard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dashboard.moc"
