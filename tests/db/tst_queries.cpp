/*
 * Tests the parts-query and car-query record sets against a database set up fresh for each test.
 * Each test builds a record with AddNew and fills it from a sample XML item through the set's
 * reader. It then stores and reloads the record, turns it into a request item or a detail page, or
 * asks for folder filters, search results and caption text. Request items and detail pages are
 * compared with golden files, so any change to their output shows up there. The test class owns
 * the application object, which init creates before the database is opened and before the sample
 * profile is set.
 */
#include "tst_queries_support.h"

#include "db/RecordXml.h"
#include "db/XQueryCarsSet.h"
#include "db/XQuerySet.h"
#include "net/XRequest.h"

// A full parts query with every block the reader takes; its contact block carries an email address
// that the reload test expects not to be stored.
static const QByteArray kQuery =
    "<query><query_id>Q1</query_id><owner_id>B7</owner_id><create_time>2024-05-01 10:00:00</create_time>"
    "<live_time>30</live_time><market_id>M1</market_id><referer_id>P100</referer_id>"
    "<market_info><name>Main Market</name></market_info>"
    "<contact_info><name>Bob</name><email>bob@example.com</email><phone>1</phone><website>bob.example</website>"
    "<state>TX</state><signature>Bob sig</signature><business_type>Body Shop</business_type></contact_info>"
    "<vehicle_info><make>Ford</make><model>Focus</model><year>2004</year><engine_type>V6</engine_type>"
    "<engine_size_units>L</engine_size_units><fuel_delivery>MPI</fuel_delivery></vehicle_info>"
    "<part_info><category>Engine</category><type>Used</type><name>Alternator</name><quantity>2</quantity>"
    "<max_price>1234.5</max_price><side>LEFT FRONT</side><other>Needs it soon</other></part_info>"
    "<business_info><originating_state>TX</originating_state><qualification>3</qualification></business_info>"
    "</query>";

// A car query with an options list, a purchase block and a contact block with no email; later
// tests change its trade-in, notes and extra options on the row.
static const QByteArray kCarQuery =
    "<car_query><car_query_id>CQ1</car_query_id><owner_id>B8</owner_id><create_time>2024-05-01 10:00</create_time>"
    "<live_time>7</live_time><market_id>PERSONAL</market_id>"
    "<contact_info><name>Cat</name><city>Austin</city><business_type>Consumer</business_type></contact_info>"
    "<vehicle_info><options>ac_front,alarm,zzz</options><make>Honda</make><model>Civic</model>"
    "<submodel>LX</submodel><from_year>2001</from_year><to_year>2004</to_year><exterior_color>Silver</exterior_color>"
    "<engine_size>1.7</engine_size><engine_size_units>L</engine_size_units></vehicle_info>"
    "<business_info><qualification>2</qualification></business_info>"
    "<purchase_info><min_price>1000</min_price><max_mileage>90000</max_mileage><zip>73301</zip>"
    "<notes>Clean title</notes></purchase_info></car_query>";

// The parsed document is kept in a static so it still exists after the function returns and the
// returned root node has something to point into; each call reassigns it, replacing the previous
// document.
static XmlNode Parse(const QByteArray &xml)
{
    static XmlDoc keep;
    keep = XmlDoc::Parse(xml);
    return keep.Root();
}

// Parts and car queries: readers, request items, detail pages, folders.
class TestQueries : public QObject
{
    Q_OBJECT
private slots:
    // QTest runs this once before all tests, and runs init and cleanup around each test.
    void initTestCase() { PinTimeZone(); }
    void init()
    {
        // A new application per test, so no state from an earlier test reaches the next; the
        // database is initialised only after the application exists, and the profile is set last.
        m_app = std::make_unique<TestApp>(WithTradeGlobals());
        QVERIFY(theDatabase().init());
        SetSampleProfile();
    }
    void cleanup() { m_app.reset(); }

    void readQueryStoresAndReloads()
    {
        XQuerySet set;
        set.AddNew();
        set.ReadQueryXml(Parse(kQuery));
        // Update writes the new record and the bound Select reads it back, so each check below
        // goes through the database rather than the in-memory row.
        QVERIFY(set.Update());
        QVERIFY(set.Select(SqlExpr("ID = ?", {"Q1"})));
        QVERIFY(!set.IsEOF());
        QCOMPARE(set.GetText("C_ID"), QString("B7"));
        QCOMPARE(set.GetText("C_EMAIL"), QString());  // the buyer's address is never stored
        QCOMPARE(set.GetText("C_WEBSITE"), QString("bob.example"));
        QCOMPARE(set.GetText("BUSINESS_TYPE"), QString("Body Shop"));
        QCOMPARE(set.GetText("MARKET_NAME"), QString("Main Market"));
        QCOMPARE(set.GetText("V_ENGINE"), QString("V6"));
        QCOMPARE(set.GetText("V_DELIVERY"), QString("MPI"));
        QCOMPARE(set.GetDouble("P_MAX_PRICE"), 1234.5);
        QCOMPARE(set.GetInt("P_QUANTITY"), 2);
        QCOMPARE(set.GetInt("IS_INCOMING"), 1);
        // IS_CONTACT_FULL stays 0 even though this item has a name, a phone and an email.
        QCOMPARE(set.GetInt("IS_CONTACT_FULL"), 0);
        QCOMPARE(set.GetText("STATUS"), QString("New"));
        QCOMPARE(set.GetText("POST_DATE"), QString("2024-05-01 10:00:00"));
        // RECIVE_DATE is not in the XML, so the test only expects the reader to fill it with some
        // valid date.
        QVERIFY(set.GetDate("RECIVE_DATE").isValid());
        QCOMPARE(set.GetText("QFY_LEVEL"), QString("3"));
    }

    void readerEdges_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        // 2000 copies of a non-ASCII character, 4000 bytes in UTF-8; the expected value is 1024
        // characters, so the cut is counted in characters, not bytes.
        const QString longOther = QString(2000, QChar(0x00e9));
        // Rows with a missing block or a bad value: a missing or non-numeric field is expected to
        // give an empty text or zero rather than a failure.
        QTest::newRow("no contact block") << QByteArray("<query><query_id>Q2</query_id></query>") << "C_NAME" << "";
        QTest::newRow("no contact, not full") << QByteArray("<query/>") << "IS_CONTACT_FULL" << "0";
        QTest::newRow("live_time not a number") << QByteArray("<query><live_time>soon</live_time></query>")
                                                << "LIVE_TIME" << "0";
        QTest::newRow("bad date") << QByteArray("<query><create_time>never</create_time></query>") << "POST_DATE" << "";
        QTest::newRow("other cut to 1024 characters")
            << ("<query><part_info><other>" + longOther.toUtf8() + "</other></part_info></query>") << "P_NOTES"
            << QString(1024, QChar(0x00e9));
    }
    void readerEdges()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, column);
        QFETCH(QString, value);
        XQuerySet set;
        set.AddNew();
        set.ReadQueryXml(Parse(xml));
        // GetText takes a plain char pointer, so the column name goes through Latin-1.
        QCOMPARE(set.GetText(column.toLatin1().constData()), value);
    }

    void buildQueryItem()
    {
        XQuerySet set;
        set.AddNew();
        set.ReadQueryXml(Parse(kQuery));
        set.SetText("C_STATE", "");  // sent as a single blank
        set.SetText("C_SIGNATURE", "row signature, not sent");
        XRequest request("newQuery");
        // BuildQueryXml adds a query item to the request; RequestItem takes it out by its tag so
        // it can be compared with the golden file.
        set.BuildQueryXml(request);
        const XmlDoc doc = RequestItem(request, "query");
        QCOMPARE_GOLDEN(doc, "queries_request_query.xml");
    }

    void mapBusinessType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("word");
        // The mapping matches the type text exactly: "Auto Recycler " with a trailing blank and a
        // name in lower case map differently from the spelled names, and unknown and empty types
        // fall back to the same default word.
        QTest::newRow("recycler with blank") << "Auto Recycler " << "Retailer";
        QTest::newRow("recycler without blank") << "Auto Recycler" << "Tradewick";
        QTest::newRow("lower case") << "retailer" << "Tradewick";
        QTest::newRow("mechanic") << "Mechanic" << "Retailer";
        QTest::newRow("insurance") << "Titling Company" << "Insurance";
        QTest::newRow("consumer") << "Do-It-Yourselfer" << "Consumer";
        QTest::newRow("distributor") << "Jobber" << "Distributor";
        QTest::newRow("importer") << "Importer/Exporter" << "Wholesaler";
        QTest::newRow("surplus") << "Surplus Store" << "Wholesaler";
        QTest::newRow("manufacturer") << "Remanufacturer" << "Manufacturer";
        QTest::newRow("empty") << "" << "Tradewick";
    }
    void mapBusinessType()
    {
        QFETCH(QString, type);
        QFETCH(QString, word);
        QCOMPARE(XQuerySet::MapBusinessType(type), word);
    }

    void detail_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("search");
        QTest::addColumn<QString>("golden");
        QTest::newRow("incoming") << true << false << "queries_detail_incoming.xml";
        QTest::newRow("incoming in search") << true << true << "queries_detail_search.xml";
        QTest::newRow("own") << false << false << "queries_detail_own.xml";
    }
    void detail()
    {
        QFETCH(bool, incoming);
        QFETCH(bool, search);
        QFETCH(QString, golden);
        // The page section and the views flag on the test application are set before building, so
        // each golden is made with them in place.
        m_app->frame.pageSection = 2;
        m_app->views.enabled = true;
        XQuerySet set;
        set.AddNew();
        set.ReadQueryXml(Parse(kQuery));
        // IS_INCOMING chooses between an incoming query and the user's own; together with the
        // search flag this gives the three goldens.
        set.SetBool("IS_INCOMING", incoming);
        set.SetText("COMMENTS", "my note");
        XmlDoc doc = XmlDoc::Create("query");
        set.BuildDetailXml(doc.Root(), search);
        QCOMPARE_GOLDEN(doc, golden);
    }

    void zeroPriceShowsAny()
    {
        XQuerySet set;
        set.AddNew();
        XmlDoc doc = XmlDoc::Create("query");
        set.BuildDetailXml(doc.Root(), false);
        // A brand-new record has a maximum price of zero, which the page shows as "Any".
        QCOMPARE(doc.Root().ChildText("section/part-fields/max_price"), QString("Any"));
        QCOMPARE(doc.Root().ChildText("post_date"), QString());  // no date, no 1970
        QCOMPARE(doc.Root().ChildText("expiration_date"), QString());
        // With no incoming data, neither the send-message nor the send-quote attribute is put on
        // the root.
        QVERIFY(!doc.Root().HasAttr("sendmessage"));
        QVERIFY(!doc.Root().HasAttr("sendquote"));
    }

    void folderFilters()
    {
        // "P100" appears twice so folder 137 can be checked against a count of two; each id gets a
        // suffix from qrand so the two rows do not collide.
        for (const char *referer : {"P100", "O'Brien", "P100"}) {
            XQuerySet set;
            set.AddNew();
            set.SetText("ID", QString("Q-%1").arg(referer) + QString::number(qrand()));
            set.SetBool("IS_INCOMING", true);
            set.SetText("REFERER_ID", referer);
            QVERIFY(set.Update());
        }
        XQuerySet set;
        // Folder 137 follows the session's passport id: with the sample profile two rows match,
        // and after the id is set to the quoted value one does, as many rows as carry each
        // referer.
        set.GetFolderFilter(137);
        QVERIFY(set.Open());
        QCOMPARE(set.GetRecordCount(), 2);
        theApp().GetSession().SetPassportId("O'Brien");  // a quote in the id stays a value
        set.GetFolderFilter(137);
        QVERIFY(set.Requery());
        QCOMPARE(set.GetRecordCount(), 1);
        // The expected texts, including their runs of blanks, must match character for character.
        QCOMPARE(set.GetFolderFilter(20002).text,
                 QString("IS_INCOMING = 0 AND IS_ARCHIVE = 0 AND             (STATUS_CODE = 0 OR STATUS_CODE = 1)"));
        // The call just above already chose folder 20002, so whichever argument is evaluated
        // first, the folder kept is 20002.
        QCOMPARE(set.GetFolderFilter(999).text, set.GetFolderFilter(20002).text);  // unknown id keeps the folder
        QCOMPARE(set.GetFolderFilter(105).text,
                 QString("IS_INCOMING = 1 AND IS_ARCHIVE = 0 AND             STATUS_CODE = 5"));
        XQueryCarsSet cars;
        // The car set has its own folder numbers; 163 gives incoming rows in the archive.
        QCOMPARE(cars.GetFolderFilter(163).text, QString("IS_INCOMING = 1 AND IS_ARCHIVE = 1"));
    }

    void wordSearchFindsPartsAndNumbers()
    {
        XQuerySet set;
        set.AddNew();
        set.ReadQueryXml(Parse(kQuery));
        QVERIFY(set.Update());
        // The blanks around the word are expected not to stop the match.
        QString text = "  alternator ";
        set.SetSearchText(text);
        QVERIFY(set.Open());
        QCOMPARE(set.GetRecordCount(), 1);
        text = "2";  // the quantity, a numeric column
        set.SetSearchText(text);
        QVERIFY(set.Requery());
        QCOMPARE(set.GetRecordCount(), 1);
        // A quote and SQL words in the search text are taken as text to look for, so no row
        // matches.
        text = "ford' OR 1=1 --";
        set.SetSearchText(text);
        QVERIFY(set.Requery());
        QCOMPARE(set.GetRecordCount(), 0);
    }

    // --- cars -----------------------------------------------------------------------

    void readCarQuery()
    {
        XQueryCarsSet set;
        set.AddNew();
        set.ReadCarQueryXml(Parse(kCarQuery));
        QVERIFY(set.Update());
        QVERIFY(set.Select(SqlExpr("ID = ?", {"CQ1"})));
        // MIN_YEAR comes from from_year, and the qualification becomes QFY_LEVEL.
        QCOMPARE(set.GetText("MIN_YEAR"), QString("2001"));
        QCOMPARE(set.GetText("BUSINESS_TYPE"), QString("Consumer"));
        QCOMPARE(set.GetText("QFY_LEVEL"), QString("2"));
        QCOMPARE(set.GetText("CAR_OPTIONS"), QString("ac_front,alarm,zzz"));

        XQueryCarsSet cut;
        cut.AddNew();
        // 4000 single-byte characters in the notes; the reader is expected to cut them to 3072.
        cut.ReadCarQueryXml(Parse("<car_query><purchase_info><notes>" + QByteArray(4000, 'n') +
                                  "</notes></purchase_info></car_query>"));
        QCOMPARE(cut.GetText("NOTES").size(), 3072);
    }

    void buildCarQueryItem()
    {
        XQueryCarsSet set;
        set.AddNew();
        set.ReadCarQueryXml(Parse(kCarQuery));
        // CAR_ADDOPTIONS is set on the row; the golden shows which of the set's columns reach the
        // request.
        set.SetText("CAR_ADDOPTIONS", "not sent");
        XRequest request("newCarQuery");
        set.BuildCarQueryXml(request);
        const XmlDoc doc = RequestItem(request, "car_query");
        QCOMPARE_GOLDEN(doc, "queries_request_car_query.xml");
    }

    void carDetail_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<QString>("golden");
        QTest::newRow("incoming") << true << "queries_detail_car_incoming.xml";
        QTest::newRow("own") << false << "queries_detail_car_own.xml";
    }
    void carDetail()
    {
        QFETCH(bool, incoming);
        QFETCH(QString, golden);
        XQueryCarsSet set;
        set.AddNew();
        set.ReadCarQueryXml(Parse(kCarQuery));
        set.SetBool("IS_INCOMING", incoming);
        // Extra options are set so both goldens show how they appear beside the parsed options
        // list.
        set.SetText("CAR_ADDOPTIONS", "Roof rack");
        XmlDoc doc = XmlDoc::Create("car_query");
        set.BuildDetailXml(doc.Root(), false);
        QCOMPARE_GOLDEN(doc, golden);
    }

    // The trade-in question: "No" leaves no text, and the page still shows the answer.
    void carTradeInAnswer_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no") << "" << "No";
        // Blanks alone count as no answer and show "No", like an empty text.
        QTest::newRow("blanks") << "  " << "No";
        QTest::newRow("yes, its summary") << "2001 Ford Focus , Mileage: 90000" << "2001 Ford Focus , Mileage: 90000";
    }
    void carTradeInAnswer()
    {
        QFETCH(QString, stored);
        XQueryCarsSet set;
        set.AddNew();
        set.ReadCarQueryXml(Parse(kCarQuery));
        set.SetText("TRADE_IN", stored);
        XmlDoc doc = XmlDoc::Create("car_query");
        set.BuildDetailXml(doc.Root(), false);
        // QTEST compares against the "shown" column of the current data row.
        QTEST(RecordXml::ChildText(doc.Root(), "section/car-purchase-fields/trade_in"), "shown");
    }

    void carCaptions_data()
    {
        QTest::addColumn<QString>("minPrice");
        QTest::addColumn<QString>("maxPrice");
        QTest::addColumn<QString>("minMileage");
        QTest::addColumn<QString>("maxMileage");
        QTest::addColumn<QString>("priceRange");
        QTest::addColumn<QString>("priceSpan");
        QTest::addColumn<QString>("mileageRange");
        QTest::addColumn<QString>("mileageSpan");
        // Each row gives the range caption (a sign after one bound, the maximum when both are set)
        // and the span caption (From, To, or both joined by a dash); with neither bound both read
        // "Any". For example, only a minimum price of 1500 gives "$1,500+" and "From $1,500".
        QTest::newRow("min price only") << "1500" << "" << "" << "" << "$1,500+" << "From $1,500" << "Any" << "Any";
        // A maximum price already written with a dollar sign and a comma comes back unchanged.
        QTest::newRow("max price only") << "" << "$20,000" << "" << "90000" << "$20,000-" << "To $20,000"
                                        << "90000-" << "To 90000";
        QTest::newRow("both") << "1000" << "2000" << "10" << "20" << "$2,000-" << "$1,000 - $2,000" << "20-"
                              << "10 - 20";
        QTest::newRow("none") << "" << "" << "5" << "" << "Any" << "Any" << "5+" << "From 5";
    }
    void carCaptions()
    {
        QFETCH(QString, minPrice);
        QFETCH(QString, maxPrice);
        QFETCH(QString, minMileage);
        QFETCH(QString, maxMileage);
        XQueryCarsSet set;
        set.AddNew();
        set.SetText("MIN_PRICE", minPrice);
        set.SetText("MAX_PRICE", maxPrice);
        set.SetText("MIN_MILEAGE", minMileage);
        set.SetText("MAX_MILEAGE", maxMileage);
        // A colour with a non-ASCII character; the caption is expected to keep only its first five
        // characters.
        set.SetText("EXT_COLOR", QString::fromUtf8("Bl\xc3\xa4ulich"));
        QTEST(set.GetPriceRangeText(), "priceRange");
        QTEST(set.GetPriceSpanText(), "priceSpan");
        QTEST(set.GetMileageRangeText(), "mileageRange");
        // The mileage span is built by the free FormatRangeText from the raw texts, so it has no
        // dollar sign.
        QTEST(FormatRangeText(minMileage, maxMileage), "mileageSpan");
        QCOMPARE(set.GetColorText(), QString::fromUtf8("Bl\xc3\xa4ul"));
    }

    void modelWithoutModelIsEmpty()
    {
        XQueryCarsSet set;
        set.AddNew();
        // Only a submodel is set; with no model, the page's model field stays empty rather than
        // showing the submodel alone.
        set.SetText("SUBMODEL", "LX");
        XmlDoc doc = XmlDoc::Create("car_query");
        set.BuildDetailXml(doc.Root(), false);
        QCOMPARE(doc.Root().ChildText("section/car-vehicle-fields/model"), QString());
        QCOMPARE(doc.Root().SelectAll("section/car-vehicle-fields/options/option").size(), 0);
    }

private:
    // Counts up from 1 across the whole run, giving unique id suffixes within and across tests.
    static int qrand()
    {
        static int n = 0;
        return ++n;
    }
    std::unique_ptr<TestApp> m_app;
};

// Runs the test class through the project's test main.
KORVANT_TEST_MAIN(TestQueries)
#include "tst_queries.moc"
