/*
 * Renders the shipped XSL sheets over hand-built XML and checks the HTML that comes out. Render
 * parses the fixture and transforms it either with the sheet the XSLTransformer picks for a kind,
 * or with a named sheet file. Html reparses the output with libxml's HTML parser and walks its
 * elements depth-first, so tests can read hrefs and ids. Each test builds a TestApp holding an
 * XSLTransformer and points the module folder at the source tree's res/ before it renders
 * anything.
 */
#include "TestApp.h"
#include "TestEnv.h"

#include "app/MhtCreator.h"
#include "app/Utils.h"
#include "app/XSLTransformer.h"
#include "browser/AppUrl.h"

#include <QFile>
#include <QRegularExpression>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

namespace {

// Hostile text in every field (XML-escaped here): markup, quotes, a script
// address, "&" and "%".
const QByteArray kEvil = "&lt;script&gt;alert(1)&lt;/script&gt;&lt;evil onclick=&quot;alert(2)&quot;&gt;&quot;'&amp;%25%"
                         "&amp;x=1 javascript:alert(3)";
// Kept unescaped so it reaches the sheets as a literal link value. hostileDataStaysText then
// checks that no href, src or action starts with "javascript:".
const QByteArray kEvilLink = "javascript:alert(4)";

// Splits names on blanks and emits one element per name, each holding kEvil. A repeated name, such
// as vi_make six times, gives repeated elements.
QByteArray Fields(const QByteArray &names)
{
    QByteArray out;
    for (const QByteArray &name : names.split(' '))
        out += "<" + name + ">" + kEvil + "</" + name + ">";
    return out;
}

// One record carries the fields of every sheet's roots: detail, order, hot deal, dashboard filter
// and pictures. Any root therefore finds hostile text both in element text and in attributes such
// as id, caption, title, small and big. flags is inserted raw between the id and context-type
// attributes.
QByteArray HostileRecord(const QByteArray &root, const QByteArray &flags)
{
    return "<" + root + " id=\"" + kEvil + "\" " + flags + " context-type=\"quote\">" + Fields("status post_date comments")
           + "<part-types><item>" + kEvil + "</item></part-types>"
           + "<section name=\"part_info\" caption=\"" + kEvil + "\"><part-fields>" + Fields("name notes")
           + "<website>" + kEvilLink + "</website><buy_url>http://ok.test/?a=\"&amp;b</buy_url>"
           + "<pictures><picture id=\"" + kEvil + "\" title=\"" + kEvil + "\" small=\"/d/" + kEvil + ".jpg\" big=\""
           + kEvil + "\"/></pictures></part-fields></section>"
           + "<seller-info>" + Fields("name phone") + "</seller-info>"
           + "<message><sender-name>" + kEvil + "</sender-name><message-body>" + kEvil + "</message-body></message>"
           + "<quote_info id=\"" + kEvil + "\">" + Fields("price notes") + "</quote_info>"
           + "<quote_contact>" + Fields("name website") + "</quote_contact>"
           + "<b_contact>" + Fields("name street") + "</b_contact><shipping>" + Fields("name zip") + "</shipping>"
           + "<pay_method>" + kEvil + "</pay_method>"
           + "<filter><makes><item value=\"" + kEvil + "\" default=\"1\">" + kEvil + "</item></makes>"
           + Fields("vi_make vi_make vi_make vi_make vi_make vi_make years") + "</filter>"
           + Fields("title owner originate_state vi_make years location")
           + "<pictures><picture name=\"C:/x/" + kEvil + ".jpg\">" + kEvil + "</picture></pictures>"
           + "</" + root + ">";
}

// Owns the parsed HTML document and frees it once. Copying is deleted so two wrappers can never
// free the same doc. doc stays null when parsing fails, which tests check before walking.
struct Html
{
    explicit Html(const QString &text)
    {
        const QByteArray bytes = text.toUtf8();
        // Suppresses parser errors and warnings, and HTML_PARSE_NONET keeps the parser off the
        // network.
        doc = htmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, "UTF-8",
                             HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    }
    ~Html() { xmlFreeDoc(doc); }
    Html(const Html &) = delete;
    Html &operator=(const Html &) = delete;

    // Visits element nodes only, in document order: a node first, then its children. With no node
    // given, it starts at the root element and also covers the root's siblings.
    template<class F>
    void Walk(F f, xmlNodePtr node = nullptr) const
    {
        for (xmlNodePtr n = node ? node->children : xmlDocGetRootElement(doc); n; n = n->next) {
            if (n->type == XML_ELEMENT_NODE) {
                f(n);
                Walk(f, n);
            }
        }
    }
    // Every href of every element in document order, including ordinary links, so callers filter
    // for "app:" themselves.
    QStringList Hrefs() const
    {
        QStringList out;
        Walk([&](xmlNodePtr n) {
            if (xmlChar *v = xmlGetProp(n, BAD_CAST "href")) {
                out << QString::fromUtf8(reinterpret_cast<const char *>(v));
                xmlFree(v);
            }
        });
        return out;
    }
    // Because the walk does not stop, the last element with the id wins. The result is empty when
    // no element has the id or the attribute.
    QString AttrById(const QString &id, const char *name) const
    {
        QString out;
        Walk([&](xmlNodePtr n) {
            xmlChar *v = xmlGetProp(n, BAD_CAST "id");
            if (v && QString::fromUtf8(reinterpret_cast<const char *>(v)) == id) {
                if (xmlChar *a = xmlGetProp(n, BAD_CAST name)) {
                    out = QString::fromUtf8(reinterpret_cast<const char *>(a));
                    xmlFree(a);
                }
            }
            xmlFree(v);
        });
        return out;
    }
    bool HasId(const QString &id) const
    {
        bool found = false;
        Walk([&](xmlNodePtr n) {
            xmlChar *v = xmlGetProp(n, BAD_CAST "id");
            found = found || (v && QString::fromUtf8(reinterpret_cast<const char *>(v)) == id);
            xmlFree(v);
        });
        return found;
    }

    xmlDocPtr doc = nullptr;
};

// A non-empty sheet selects that file and ignores kind. Otherwise the transformer picks the sheet
// for kind. Unparseable XML gives "unparsed fixture", which then fails any "<html" check.
QString Render(int kind, const QByteArray &xml, const QString &sheet = QString())
{
    xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (!doc)
        return QStringLiteral("unparsed fixture");
    QString html = sheet.isEmpty() ? theXSLTransformer().Transform(kind, doc) : Utils::TransformXml(doc, sheet);
    xmlFreeDoc(doc);
    return html;
}

TestApp::Options WithTransformer()
{
    TestApp::Options o;
    // Registers a factory so that theXSLTransformer() has a real transformer inside this TestApp.
    o.extra[GlobalSlot::XslTransformer] = [] { return std::make_unique<XSLTransformer>(); };
    return o;
}

// The sheets as they ship.
void UseShippedSheets(TestApp &t)
{
    // Reads KORVANT_SOURCE_DIR, so the sheets come from the source tree's res/ rather than an
    // installed copy.
    t.App().SetModuleFolder(qEnvironmentVariable("KORVANT_SOURCE_DIR") + "/res/");
}

} // namespace

class TestSheets : public QObject
{
    Q_OBJECT
private slots:
    // Every root of every sheet, with hostile text in every field: data never
    // becomes an element, an attribute, a handler or a script address.
    void hostileDataStaysText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QByteArray>("root");
        auto rows = [](int kind, const QString &sheet, const QList<QByteArray> &roots) {
            for (const QByteArray &root : roots)
                QTest::newRow(qPrintable((sheet.isEmpty() ? XSLTransformer::SheetFile(kind) : sheet) + ' ' + root))
                    << kind << sheet << root;
        };
        const QList<QByteArray> detailRoots = {"details", "details-print", "details-car", "details-car-det", "details-print-car"};
        rows(XSLTransformer::QueryDetail, {}, detailRoots);
        rows(XSLTransformer::QuoteDetail, {}, detailRoots);
        rows(XSLTransformer::MessageDetail, {}, {"messages"});
        rows(XSLTransformer::HotDeal, {}, {"hotdeal"});
        rows(XSLTransformer::HotDealDetail, {}, {"details", "details-preview"});
        rows(XSLTransformer::Dashboard, {}, {"dashboard-parts", "dashboard-cars"});
        rows(XSLTransformer::Order, {}, {"order-details", "details-print", "details-print-rcp", "order-form-details", "new-order"});
        rows(-1, QStringLiteral("specialities.xsl"), {"specialities", "specialities_cars"});
    }
    void hostileDataStaysText()
    {
        QFETCH(int, kind);
        QFETCH(QString, sheet);
        QFETCH(QByteArray, root);
        TestApp t(WithTransformer());
        UseShippedSheets(t);
        // Every flag is on, so each optional block and link of a sheet renders and gets hostile
        // text.
        const QByteArray flags = "sendmessage=\"1\" messages=\"1\" profile=\"1\" getcontact=\"1\" sendquote=\"1\" "
                                 "incoming=\"1\" orders=\"1\" get_billing_info=\"1\" reply=\"1\"";
        const QString out = Render(kind, HostileRecord(root, flags), sheet);
        // Rendering must not open a dialog, such as an error report from the transformer.
        QVERIFY2(t.dialogs.log.Calls().isEmpty(), qPrintable(t.dialogs.log.Calls().join('\n')));
        QVERIFY2(out.contains(QLatin1String("<html")), qPrintable(out.left(300)));
        QVERIFY2(!out.contains(QLatin1String("<script>alert(1)")), "raw markup from data");
        Html html(out);
        QVERIFY(html.doc);
        // Rules checked on every element: no element named "evil", no "alert(" in a script body,
        // no on* attribute carrying "alert", no style attribute at all, and no href, src or action
        // starting with javascript:, data: or file:.
        html.Walk([&](xmlNodePtr n) {
            const QByteArray name = reinterpret_cast<const char *>(n->name);
            QVERIFY2(name != "evil", "an element from data");
            if (name == "script") {
                xmlChar *text = xmlNodeGetContent(n);
                const QByteArray body = reinterpret_cast<const char *>(text);
                xmlFree(text);
                QVERIFY2(!body.contains("alert("), "data inside a script");
            }
            for (xmlAttrPtr a = n->properties; a; a = a->next) {
                const QByteArray attr = QByteArray(reinterpret_cast<const char *>(a->name)).toLower();
                xmlChar *v = xmlGetProp(n, a->name);
                const QByteArray value = reinterpret_cast<const char *>(v);
                xmlFree(v);
                QVERIFY2(!attr.startsWith("on") || !value.contains("alert"), "data in a handler: " + value);
                QVERIFY2(attr != "style", "a style attribute");
                if (attr == "href" || attr == "src" || attr == "action") {
                    const QByteArray lower = value.trimmed().toLower();
                    QVERIFY2(!lower.startsWith("javascript:"), "a script address: " + value);
                    QVERIFY2(!lower.startsWith("data:") && !lower.startsWith("file:"), value);
                }
            }
        });
        // Command parameters are encoded: every "app:" link parses back without stray pairs.
        for (const QString &href : html.Hrefs()) {
            // kEvil holds "&amp;x=1", which becomes "&x=1" in the data. If a sheet wrote it into
            // an app: link unencoded, the parser would find a stray key "x".
            if (!href.startsWith(QLatin1String("app:")))
                continue;
            QString command;
            AppParams params;
            QVERIFY(AppUrl::ParseAppUrl(href, &command, &params));
            QVERIFY2(!params.contains(QStringLiteral("x")), qPrintable(href));
        }
    }

    // Links to the record's commands follow its flags.
    void commandsFollowFlags_data()
    {
        // "all" sets every flag and "none" sets none. app:print shows either way.
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("all") << QByteArray("sendmessage=\"1\" messages=\"1\" profile=\"1\" getcontact=\"1\" sendquote=\"1\" incoming=\"1\"")
                             << QStringList{"app:send-message", "app:show-messages", "app:extended-profile",
                                            "app:get-contact", "app:selectpartimage", "app:print"}
                             << QStringList{};
        QTest::newRow("none") << QByteArray()
                              << QStringList{"app:print"}
                              << QStringList{"app:send-message", "app:show-messages", "app:get-contact",
                                             "app:selectpartimage", "app:extended-profile"};
    }
    void commandsFollowFlags()
    {
        QFETCH(QByteArray, flags);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        TestApp t(WithTransformer());
        UseShippedSheets(t);
        Html html(Render(XSLTransformer::QueryDetail, HostileRecord("details", flags)));
        const QStringList hrefs = html.Hrefs();
        for (const QString &c : present)
            QVERIFY2(hrefs.contains(c), qPrintable(c));
        for (const QString &c : absent)
            QVERIFY2(!hrefs.contains(c), qPrintable(c));
        // The quote form's inputs appear exactly when the flags name sendquote.
        const bool form = flags.contains("sendquote");
        for (const char *id : {"price", "shipping", "notes", "cond"})
            QCOMPARE(html.HasId(QLatin1String(id)), form);
    }

    // A picture link decodes to the record's own values.
    void pictureLinkCarriesValues()
    {
        TestApp t(WithTransformer());
        UseShippedSheets(t);
        // The id holds "&" and "=", small holds a blank and "%", and big holds a query. All of
        // them must survive the link's encoding and decode back unchanged.
        const QByteArray xml = "<details-car id=\"Q&amp;1=2\"><section name=\"p\" caption=\"P\"><f><pictures>"
                               "<picture id=\"3\" title=\"t\" small=\"/d/a b%.jpg\" big=\"http://s/x?a=1&amp;b=2\"/>"
                               "</pictures></f></section></details-car>";
        Html html(Render(XSLTransformer::QuoteDetail, xml));
        QString link;
        // If several show-picture links exist, the last one is checked. If none exists, link stays
        // empty and the parse check fails.
        for (const QString &href : html.Hrefs())
            if (href.startsWith(QLatin1String("app:show-picture")))
                link = href;
        QString command;
        AppParams params;
        QVERIFY2(AppUrl::ParseAppUrl(link, &command, &params), qPrintable(link));
        QCOMPARE(command, QStringLiteral("show-picture"));
        QCOMPARE(params.value("url"), QStringLiteral("http://s/x?a=1&b=2"));
        QCOMPARE(params.value("quote_id"), QStringLiteral("Q&1=2"));
        QCOMPARE(params.value("pic_id"), QStringLiteral("3"));
    }

    // The hot deal page addresses its pictures as the MIME HTML writer attaches them.
    void hotDealPicturesMatchTheMessage()
    {
        TestApp t(WithTransformer());
        UseShippedSheets(t);
        // Non-ASCII, blanks, parentheses, an apostrophe and "#" in one path. The src must equal
        // MhtCreator::PageUrl's form exactly.
        const QString path = QStringLiteral("C:/My Pictures/d\u00e9al (1)'s #2.jpg");
        const QByteArray xml = "<hotdeal><title>T</title><pictures><picture name=\"" + path.toUtf8()
                               + "\">front</picture></pictures></hotdeal>";
        const QString out = Render(XSLTransformer::HotDeal, xml);
        QVERIFY2(out.contains("src=\"" + MhtCreator::PageUrl(path) + "\""), qPrintable(out));
    }

    // The printed order names its message blocks in words.
    void printedOrderNamesItsMessages()
    {
        TestApp t(WithTransformer());
        UseShippedSheets(t);
        // The fixture is read from the source tree via KORVANT_SOURCE_DIR.
        QFile fixture(qEnvironmentVariable("KORVANT_SOURCE_DIR") + "/tests/fixtures/db/orders_detail_print.xml");
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        const QString out = Render(XSLTransformer::Order, fixture.readAll());
        for (const char *label : {"Purchase Order messages", "Quote messages", "Query messages"})
            QVERIFY2(out.contains(QLatin1String(label)), label);
        // The short label must not appear beside the spelled-out ones.
        QVERIFY(!out.contains(QLatin1String("Po messages")));
    }

    // A car's ticked options and its own words show on every car page,
    // the member's own as a lead's.
    void carPagesShowTheOptions_data()
    {
        // Each row pairs a sheet kind and root with the element name that page reads the car
        // fields from.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("root");
        QTest::addColumn<QByteArray>("fields");
        QTest::newRow("own car query") << int(XSLTransformer::QueryDetail) << QByteArray("details-car")
                                       << QByteArray("car-vehicle-fields");
        QTest::newRow("own car quote") << int(XSLTransformer::QuoteDetail) << QByteArray("details-car")
                                       << QByteArray("car-fields");
        QTest::newRow("printed car quote") << int(XSLTransformer::QuoteDetail) << QByteArray("details-print-car")
                                           << QByteArray("car-fields");
    }
    void carPagesShowTheOptions()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, root);
        QFETCH(QByteArray, fields);
        TestApp t(WithTransformer());
        UseShippedSheets(t);
        const QString out = Render(kind, "<" + root + " id=\"C1\"><section name=\"car_info\" caption=\"Car\"><"
                                             + fields + "><make>Honda</make><options><option>CD Player</option>"
                                             "<option>Roof rack &amp; tow bar</option></options></" + fields
                                             + "></section></" + root + ">");
        // The ticked options are joined with ", " in the value cell, and the "&" stays escaped as
        // &amp; in the output.
        QVERIFY2(out.contains(QRegularExpression("Options</td>\\s*<td class=\"value\">\\s*CD Player, "
                                                 "Roof rack &amp; tow bar\\s*</td>")),
                 qPrintable(out));
    }

    // Amounts read as money on every page, however the record keeps them.
    void amountsReadAsMoney_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("shown");
        // Prices gain "$", two decimals and thousands commas: 4200 becomes $4,200.00 and "1,500.5"
        // becomes $1,500.50. Quantity and mileage stay bare numbers. A value that is already
        // money, or is words such as "Any", is shown as given.
        QTest::newRow("hot deal page") << int(XSLTransformer::HotDealDetail)
                                       << QByteArray("<details id=\"H1\"><section name=\"meta_info\" caption=\"D\">"
                                                     "<meta-fields><price>80.00</price><quantity>25</quantity>"
                                                     "</meta-fields></section></details>")
                                       << QStringList{"$80.00", ">25<"};
        QTest::newRow("new hot deal") << int(XSLTransformer::HotDeal)
                                      << QByteArray("<hotdeal><title>T</title><price>25</price></hotdeal>")
                                      << QStringList{"$25.00"};
        QTest::newRow("car quote") << int(XSLTransformer::QuoteDetail)
                                   << QByteArray("<details-car id=\"C1\"><section name=\"car_info\" caption=\"C\">"
                                                 "<car-fields><asking_price>4200</asking_price><acv>1,500.5</acv>"
                                                 "<mileage>90000</mileage></car-fields></section></details-car>")
                                   << QStringList{"$4,200.00", "$1,500.50", ">90000<"};
        QTest::newRow("already money or words") << int(XSLTransformer::QueryDetail)
                                                << QByteArray("<details id=\"Q1\"><section name=\"p\" caption=\"P\">"
                                                              "<part-fields><max_price>$1,234.50</max_price>"
                                                              "<price>Any</price></part-fields></section></details>")
                                                << QStringList{">$1,234.50<", ">Any<"};
    }
    void amountsReadAsMoney()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, shown);
        TestApp t(WithTransformer());
        UseShippedSheets(t);
        const QString out = Render(kind, xml);
        for (const QString &text : shown)
            QVERIFY2(out.contains(text), qPrintable(text + " in " + out));
    }

    // On Home a counter stands by its own link, not by the next one.
    void dashboardCounterByItsLink()
    {
        TestApp t(WithTransformer());
        UseShippedSheets(t);
        const QString out = Render(XSLTransformer::Dashboard, "<dashboard-parts><filter/></dashboard-parts>");
        // The counter span must sit inside the same .link span as its own link, right after it.
        // The CSS checks below pin the spacing to the group rather than to the link.
        QVERIFY2(out.contains(QRegularExpression("<span class=\"link\">\\s*<a class=\"command\" "
                                                 "href=\"app:open_queries\">Open queries</a>\\s*"
                                                 "<span class=\"counter\" id=\"counter1\"></span>\\s*</span>")),
                 qPrintable(out));
        QVERIFY(out.contains(QLatin1String(".commands .link { margin-right: 12px;")));
        QVERIFY(out.contains(QLatin1String(".commands .link a { margin-right: 0; }")));
    }

    // Home's search shows the models of the make it shows first.
    void dashboardModelsOfTheFirstMake()
    {
        TestApp t(WithTransformer());
        UseShippedSheets(t);
        const QString out = Render(XSLTransformer::Dashboard,
                                   "<dashboard-parts><filter><makes><item value=\"1\">Ford</item></makes><models>"
                                   "<item value=\"Focus\">Focus</item><item value=\"Mustang\">Mustang</item>"
                                   "</models></filter></dashboard-parts>");
        // The model list opens with an empty-valued first option and then the models in their
        // given order.
        QVERIFY2(out.contains(QRegularExpression("<select id=\"model\"[^>]*>\\s*<option value=\"\">[^<]*</option>"
                                                 "\\s*<option value=\"Focus\">Focus</option>\\s*"
                                                 "<option value=\"Mustang\">Mustang</option>")),
                 qPrintable(out));
    }

    void dashboardScriptsAndIds()
    {
        TestApp t(WithTransformer());
        UseShippedSheets(t);
        // Both dashboard roots share the setCounter script and the search ids. counter17 exists
        // only for cars, and originate_state only for parts.
        for (const QByteArray &root : {QByteArray("dashboard-parts"), QByteArray("dashboard-cars")}) {
            const QString out = Render(XSLTransformer::Dashboard, "<" + root + "><filter/></" + root + ">");
            Html html(out);
            QVERIFY(out.contains(QLatin1String("function setCounter(")));
            // Links act only as the member's own clicks: none goes through a script.
            QVERIFY(!out.contains(QLatin1String("javascript:")));
            QVERIFY(html.HasId("make") && html.HasId("model") && html.HasId("vi_make") && html.HasId("years"));
            QVERIFY(html.HasId("counter13"));
            QCOMPARE(html.HasId("counter17"), root == "dashboard-cars");
            QCOMPARE(html.HasId("originate_state"), root == "dashboard-parts");
        }
    }
};

KORVANT_TEST_MAIN(TestSheets)
#include "tst_sheets.moc"
