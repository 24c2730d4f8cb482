// The car quote and car inventory rules: the missing-field list, the query
// copied into the quote, "newCarQuote" against the fake server (102 stores
// nothing), the inventory copy, and a car saved by its own ID.

#include "FormsFixture.h"

#include "app/XPhotoSet.h"
#include "dialogs/NodeIds.h"
#include "forms/CarForms.h"

#include <QImage>

namespace {

// Inserts an incoming, non-archived car query that Leads() picks up while status stays 0 or 1;
// MODEL is 'Any', ENGINE_TYPE 'V6' and AXLE 'AWD', which the quote tests expect copied.
void AddCarQuery(const QString &id, const QString &make = "Toyota", int status = 0)
{
    theDatabase().Execute("INSERT INTO Queries_Cars (ID, IS_INCOMING, IS_ARCHIVE, STATUS, STATUS_CODE, C_NAME, "
                          "MARKET_ID, MARKET_NAME, MAKE, MODEL, CATEGORY, BODY_STYLE, ENGINE_TYPE, AXLE) "
                          "VALUES (?, 1, 0, 'New', ?, 'Robin Dealer', 'MP-200', 'Whole Cars Market', ?, 'Any', "
                          "'Used', 'Sedan', 'V6', 'AWD')",
                          {id, status, make});
}

// Lists the incoming car leads: rows of Queries_Cars with IS_INCOMING = 1 and STATUS_CODE 0 or 1,
// keyed by ID, under the node NodeCarsIncomingLeads.
std::unique_ptr<ISellerQueries> Leads()
{
    return std::make_unique<QueryIdList>("Queries_Cars", SqlExpr("IS_INCOMING = 1 AND STATUS_CODE IN (0, 1)"), "ID",
                                         NodeCarsIncomingLeads, 0);
}

// Fills every column MissingFields checks; the "complete" row shows that a car filled this way
// gets an empty list.
void Complete(XBaseSet &car)
{
    const std::pair<const char *, const char *> values[] = {
        {"YEAR", "2011"},       {"MAKE", "Toyota"},         {"MODEL", "Corolla"},     {"BODY_STYLE", "Sedan"},
        {"ASKING_PRICE", "5000"}, {"MILEAGE", "90000"},     {"CONDITION", "Good"},    {"EXT_COLOR", "Blue"},
        {"TRANSMISSION", "Automatic"}, {"CATEGORY", "Used"}, {"LOCATION_ADDRESS", "1 Main St"},
        {"LOCATION_CITY", "Salem"}};
    for (const auto &[column, value] : values)
        car.SetText(column, value);
}

// Writes a 300x200 blue JPEG into dir and returns its path, or an empty string when saving fails,
// so the caller sees a slot with no file.
QString Picture(const QString &dir, const char *name)
{
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(Qt::blue);
    const QString path = dir + "/" + name;
    return img.save(path, "JPG") ? path : QString();
}

} // namespace

class TestCarForms : public QObject
{
    Q_OBJECT
private slots:
    // Each test gets a fresh fixture, and saving to the car inventory is switched off so
    // sentQuoteWithCopyToInventory can show that sending with the copy turns it on.
    void init()
    {
        f = std::make_unique<FormsFixture>();
        theSettings().SetInt(Setting::SaveToInventoryCars, 0);
    }
    void cleanup() { f.reset(); }

    // Each row overwrites one column of a completed car and gives the single line expected; an
    // empty price and a zero price give the same line, and a city of one space counts as missing.
    void missingFields_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("line");
        QTest::newRow("complete") << "NOTES" << "" << "";
        QTest::newRow("price 0") << "ASKING_PRICE" << "0" << "- Price (must be greater than zero)\n";
        QTest::newRow("price empty") << "ASKING_PRICE" << "" << "- Price (must be greater than zero)\n";
        QTest::newRow("mileage 0") << "MILEAGE" << "0" << "- Mileage (must be greater than zero)\n";
        QTest::newRow("model placeholder") << "MODEL" << "-- Please Select Model --" << "- Model\n";
        QTest::newRow("no city") << "LOCATION_CITY" << " " << "- City\n";
    }
    void missingFields()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, line);
        XInventoryCarsSet car;
        car.AddNew();
        Complete(car);
        // SetText takes a char pointer, hence the Latin-1 conversion of the fetched column name.
        car.SetText(column.toLatin1().constData(), value);
        QCOMPARE(CarForms::MissingFields(car), line);
    }

    // A lead asking for 'Any' make and model leaves both empty in the quote, ENGINE_TYPE lands in
    // ENGINE_CYL, AXLE in DRIVE_TRAIN, and with no year bounds the year is 2000.
    void queryCopiedAnyBecomesEmpty()
    {
        AddCarQuery("CQ1", "Any");
        CarQuoteForm form(&f->host, Leads());
        QVERIFY(form.HasQuery());
        const XQuoteCarsSet &q = form.Quote();
        QVERIFY(q.GetText("MAKE").isEmpty() && q.GetText("MODEL").isEmpty());
        QCOMPARE(q.GetText("ENGINE_CYL"), QString("V6"));
        QCOMPARE(q.GetText("DRIVE_TRAIN"), QString("AWD"));
        QCOMPARE(q.GetText("YEAR"), QString("2000"));
    }

    // The quote offers a car of a year the lead asked for.
    void yearFromTheLead_data()
    {
        QTest::addColumn<QString>("minYear");
        QTest::addColumn<QString>("maxYear");
        QTest::addColumn<QString>("year");
        QTest::newRow("range") << "2004" << "2008" << "2008";
        QTest::newRow("from only") << "2004" << "" << "2004";
        QTest::newRow("to only") << "" << "2011" << "2011";
        QTest::newRow("none") << "" << "" << "2000";
    }
    // The quote year is MAX_YEAR when set, else MIN_YEAR, else 2000: 2004 to 2008 gives 2008, 2004
    // alone gives 2004.
    void yearFromTheLead()
    {
        QFETCH(QString, minYear);
        QFETCH(QString, maxYear);
        QFETCH(QString, year);
        AddCarQuery("CQ1");
        theDatabase().Execute("UPDATE Queries_Cars SET MIN_YEAR = ?, MAX_YEAR = ? WHERE ID = 'CQ1'",
                              {minYear, maxYear});
        CarQuoteForm form(&f->host, Leads());
        QVERIFY(form.HasQuery());
        QCOMPARE(form.Quote().GetText("YEAR"), year);
    }

    // The server answers code 102 with the text "gone": Submit reports FormCode, the last dialog
    // shows ObsoleteText, no quote row is stored and the lead keeps status code 0.
    void obsoleteQueryStoresNothing()
    {
        AddCarQuery("CQ1");
        f->server.Enqueue("newCarQuote", Answer(102, {}, "gone"));
        CarQuoteForm form(&f->host, Leads());
        Complete(form.Quote());
        SubmitPipeline pipeline(&f->host);
        QCOMPARE(form.Submit(pipeline), FormOutcome::FormCode);
        QVERIFY(f->t.dialogs.log.Calls().last().contains(CarQuoteForm::ObsoleteText));
        QCOMPARE(f->Count("SELECT COUNT(*) FROM Quotes_Cars"), 0);
        QCOMPARE(f->Count("SELECT STATUS_CODE FROM Queries_Cars WHERE ID = 'CQ1'"), 0);
    }

    // Pictures 2 and 5 keep their numbers in the request and in the inventory copy.
    void sentQuoteWithCopyToInventory()
    {
        AddCarQuery("CQ1");
        AddCarQuery("CQ2");
        // An unrelated inventory row exists first, so the copy's ID has to be read back by its
        // stock number rather than assumed.
        theDatabase().Execute("INSERT INTO Inventory_Cars (STOCK_NUMBER, MAKE) VALUES ('ZZZ', 'Saab')");
        f->server.Enqueue("newCarQuote",
                          Answer(0, "<car_quote_id>CQT-1</car_quote_id><create_time>2009-03-04 05:06:07</create_time>"));
        const QString dir = TestEnv::NewFolder();
        CarQuoteForm form(&f->host, Leads());
        Complete(form.Quote());
        form.Quote().SetText("STOCK_NUMBER", "AAA");
        QList<InvPicture> pictures;
        // Six slots; only slot 2 (a.jpg) and slot 5 (b.JPG, titled Engine) have files, and the
        // rest have an empty path and title.
        for (int n = 1; n <= 6; ++n)
            pictures.append({n == 2 ? Picture(dir, "a.jpg") : n == 5 ? Picture(dir, "b.JPG") : QString(),
                             n == 5 ? "Engine" : "", QString::number(n)});
        form.SetPictures(pictures);
        form.SetStoreToInventory(true);
        SubmitPipeline pipeline(&f->host);
        QCOMPARE(form.Submit(pipeline), FormOutcome::Sent);
        const QByteArray body = f->LastBody("newCarQuote");
        QVERIFY(body.contains("<image_2_small>") && body.contains("<image_5_title>Engine</image_5_title>"));
        QVERIFY(!body.contains("<image_1_"));
        // Only the lead the form quoted, CQ1, moves to status code 2; CQ2 stays at 0.
        QCOMPARE(f->Count("SELECT STATUS_CODE FROM Queries_Cars WHERE ID = 'CQ1'"), 2);
        QCOMPARE(f->Count("SELECT STATUS_CODE FROM Queries_Cars WHERE ID = 'CQ2'"), 0);
        const QString id = f->Text("SELECT ID FROM Inventory_Cars WHERE STOCK_NUMBER = 'AAA'");
        QCOMPARE(form.InventoryCopyId(), id.toLongLong());
        QCOMPARE(f->Text("SELECT IMG5_TITLE FROM Inventory_Cars WHERE ID = ?", {id}), QString("Engine"));
        // Each slot that had a file gets a photo file under the copy's ID, numbered by its slot.
        for (const char *n : {"2", "5"})
            QVERIFY(QFile::exists(XPhotoSet::GetPhotoFileName("images", id, n, true)));
        QVERIFY(!QFile::exists(XPhotoSet::GetPhotoFileName("images", id, "1", true)));
        // The host is told the quote was sent, with 1 and the incoming-leads node.
        QVERIFY(f->host.log.Calls().contains(QStringLiteral("QuoteSent|1|%1").arg(NodeCarsIncomingLeads)));
        // Sending with the copy switched on stores that choice in the settings that init cleared.
        QVERIFY(theSettings().IsOn(Setting::SaveToInventoryCars));
    }

    // Three Saab rows are inserted in the order B, A, C, and C is opened by its ID; saving returns
    // that same ID, C's row alone becomes Toyota, and the other two stay Saab.
    void carSavedUnderItsOwnId()
    {
        for (const char *stock : {"B", "A", "C"})
            theDatabase().Execute("INSERT INTO Inventory_Cars (STOCK_NUMBER, MAKE) VALUES (?, 'Saab')",
                                  {QString::fromLatin1(stock)});
        const qint64 id = f->Text("SELECT ID FROM Inventory_Cars WHERE STOCK_NUMBER = 'C'").toLongLong();
        CarInventoryForm form;
        QVERIFY(form.Open(id));
        QCOMPARE(form.Record().GetText("STOCK_NUMBER"), QString("C"));
        Complete(form.Record());
        QCOMPARE(form.Save({}), id);
        QCOMPARE(f->Text("SELECT STOCK_NUMBER || MAKE FROM Inventory_Cars WHERE ID = ?", {id}), QString("CToyota"));
        QCOMPARE(f->Count("SELECT COUNT(*) FROM Inventory_Cars WHERE MAKE = 'Saab'"), 2);
    }

private:
    std::unique_ptr<FormsFixture> f;
};

KORVANT_TEST_MAIN(TestCarForms)
#include "tst_carforms.moc"
