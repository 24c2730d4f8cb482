/*
 * Tests XOrderSet, the set over the Orders table. They cover reading orders and order updates from
 * XML into rows, building request and detail XML, and sealing payment columns through
 * PaymentVault. init() gives each test, and each data row, a fresh TestApp with profile and
 * database slots, a filled seller profile and a session passport id; cleanup() drops it. The
 * helpers in the anonymous namespace load fixtures from the source tree, compare built XML with
 * golden files after normalising layout, insert raw rows, and dump the Orders table for "nothing
 * changed" checks. The sealing tests read the raw database file and its -wal file, and use
 * FakeKeyring to make the keyring locked or failing.
 */
#include "DbFixture.h"
#include "FakeKeyring.h"
#include "TestEnv.h"

#include "app/PaymentVault.h"
#include "app/ThreadWait.h"
#include "db/XMessageSet.h"
#include "db/XOrderSet.h"
#include "net/XProfile.h"
#include "net/XRequest.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Registers factories for the profile and database global slots, so that theProfile() and
// theDatabase() resolve to a fresh XProfile and KVDatabase made by these lambdas inside each
// TestApp.
TestApp::Options WithProfileAndDatabase()
{
    TestApp::Options o;
    o.extra = {{GlobalSlot::Profile, [] { return std::make_unique<XProfile>(); }},
               {GlobalSlot::Database, [] { return std::make_unique<KVDatabase>(); }}};
    return o;
}

QString Fixture(const QString &name)
{
    // Paths are rooted in the source directory, so fixtures are read from the source tree and
    // rewritten golden files land there too. For example, "orders_order.xml" becomes
    // <SourceDir>/tests/fixtures/db/orders_order.xml.
    return TestEnv::SourceDir() + QStringLiteral("/tests/fixtures/db/") + name;
}

XmlDoc LoadFixture(const QString &name)
{
    QString error;
    XmlDoc doc = XmlDoc::LoadFile(Fixture(name), &error);
    // qFatal ends the whole run on a missing or unreadable fixture, rather than letting every
    // later test fail on a null root.
    if (doc.IsNull())
        qFatal("fixture %s: %s", qPrintable(name), qPrintable(error));
    return doc;
}

// The same XML indented one way, so that golden files stay readable and
// compare without regard to layout.
QByteArray Pretty(const QByteArray &xml)
{
    // Copies the XML one token at a time into an auto-formatting writer. Layout differences
    // therefore vanish, and the output is the same whether the input was indented or written on
    // one line.
    QXmlStreamReader r(xml);
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    while (!r.atEnd()) {
        r.readNext();
        // Whitespace, comments and the document start and end are dropped. A golden file with or
        // without an XML declaration, or with comments, still compares equal.
        if (r.isWhitespace() || r.isStartDocument() || r.isEndDocument() || r.isComment())
            continue;
        w.writeCurrentToken(r);
    }
    // A parse error yields a "malformed" text that equals no well-formed output, so the comparison
    // fails and the warning shows the reader's error.
    if (r.hasError())
        return "malformed: " + r.errorString().toUtf8();
    // Trimming and adding one newline makes a file with or without a final newline compare equal.
    return out.trimmed() + '\n';
}

// Compares with a golden file; KORVANT_WRITE_GOLDEN=1 rewrites it instead.
bool MatchesGolden(const XmlNode &node, const QString &name)
{
    // Both sides go through Pretty, and in write mode the file receives the already formatted
    // text, so a rewritten golden file matches on the next run.
    const QByteArray actual = Pretty(node.ToXml());
    if (qEnvironmentVariableIntValue("KORVANT_WRITE_GOLDEN") == 1) {
        QFile f(Fixture(name));
        // Write mode reports success only if the file opened and every byte was written; no
        // comparison is made.
        return f.open(QIODevice::WriteOnly) && f.write(actual) == actual.size();
    }
    const QByteArray expected = Pretty(ReadAll(Fixture(name)));
    if (expected == actual)
        return true;
    // The built XML is printed in full, so a changed golden file can be checked by eye before the
    // test is rerun in write mode.
    qWarning().noquote() << name << "differs; built:\n" << actual;
    return false;
}

// Inserts one row into any table through XBaseSet, setting each value by its Latin-1 column name.
// A failed Update records a failure and returns from this helper only, so the calling test keeps
// running.
void AddRow(const char *table, const QVariantMap &values)
{
    XBaseSet set(nullptr, table);
    set.AddNew();
    for (auto it = values.begin(); it != values.end(); ++it)
        set.SetFieldValue(it.key().toLatin1().constData(), it.value());
    QVERIFY(set.Update());
}

// Every column of every order, for "nothing changed" checks.
QStringList DumpOrders()
{
    XBaseSet set(nullptr, "Orders");
    // Sorting by ID makes two dumps of the same table compare equal line by line. Each row is all
    // its columns joined by '|'.
    set.Select(SqlExpr(), "ID");
    QStringList rows;
    for (set.MoveFirst(); !set.IsEOF(); set.MoveNext()) {
        QStringList cells;
        for (int i = 0; i < set.GetFieldCount(); ++i)
            cells << set.GetText(i);
        rows << cells.join('|');
    }
    return rows;
}

QString Scalar(const QString &sql)
{
    // Reads the first value of a raw query as text. Tests use it to see columns as stored (sealed
    // or masked) rather than as XOrderSet opens them.
    return theDatabase().Connection().Scalar(sql).toString();
}

// The order of the fixture as the poll stores it.
void StoreFixtureOrder()
{
    // Stores the fixture order, with ID PO-1001, through the same ReadOrderXml and Update path the
    // poll uses. Most tests start from this row.
    const XmlDoc doc = LoadFixture("orders_order.xml");
    XOrderSet set;
    set.AddNew();
    set.ReadOrderXml(nullptr, doc.Root());
    QVERIFY(set.Update());
}

} // namespace

class TestOrders : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test and each data row. The app is made first so that theDatabase(),
    // theProfile() and theApp() have something to resolve to; the database is then initialised
    // empty, and the seller profile and passport id are set the same way every time.
    void init()
    {
        m_app = std::make_unique<TestApp>(WithProfileAndDatabase());
        QVERIFY(theDatabase().init());
        theProfile().Update([](ProfileData &d) {
            d.name = "Sam Seller";
            d.company = "Sam's Salvage";
            d.street = "4 Yard Ln";
            d.city = "Salem";
            d.state = "OR";
            d.zip = "97301";
            d.phone = "555-0300";
            d.email = "sam@example.com";
        });
        theApp().GetSession().SetPassportId("11112222");
    }
    // Dropping the app destroys the database and profile objects, so no row or cached state
    // reaches the next test.
    void cleanup() { m_app.reset(); }

    // One data row per column, named after the column, so a failure names the column that differs.
    // The amounts fit together: 2 × 1125.5 = 2251, plus 20 and 15.25, gives the 2286.25 total. The
    // billing columns are empty and IS_BILLING_FULL is 0 because the order block carries no
    // billing data.
    void readsAnOrder_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        const std::pair<const char *, const char *> rows[] = {
            {"ID", "PO-1001"},          {"CONTEXT_ID", "T1"},        {"CONTEXT_TYPE", "quote"},
            {"POST_DATE", "2024-03-05 14:30:00"}, {"LIVE_TIME", "14"}, {"C_ID", "22223333"},
            {"IS_INCOMING", "1"},       {"STATUS", "New"},           {"STATUS_CODE", "0"},
            {"C_NAME", "Dana Buyer"},   {"C_PHONE", "555-0100"},     {"C_MOBILE", "555-0101"},
            {"C_FAX", "555-0102"},      {"C_WEBSITE", "http://dana.example"}, {"C_STREET", "1 Main St"},
            {"C_CITY", "Springfield"},  {"C_STATE", "OR"},           {"C_ZIP", "97477"},
            {"C_COUNTRY", "USA"},       {"C_EMAIL", "dana@example.com"}, {"STOCK_NUMBER", "STK-9"},
            {"P_NAME", "Alternator"},   {"QUANTITY", "2"},           {"PRICE", "1125.5"},
            {"CORE_DEPOSIT", "20"},     {"SHIPPING", "15.25"},       {"TOTAL_PRICE", "2286.25"},
            {"NOTES", "Pack & ship well"}, {"IS_BILLING_FULL", "0"}, {"RCP_ID", ""},
            {"CC_NUMBER", ""},          {"B_NAME", ""},              {"IS_UPDATED", "0"},
        };
        for (const auto &[column, value] : rows)
            QTest::newRow(column) << column << value;
    }
    void readsAnOrder()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        // init() runs before each data row, so the fixture is stored into an empty table each time
        // and SelectById finds exactly that row.
        StoreFixtureOrder();
        XOrderSet set;
        QVERIFY(set.SelectById("PO-1001"));
        QCOMPARE(set.GetText(column.toLatin1().constData()), value);
    }

    void readsAnOrderWithoutSections()
    {
        // 2000 characters, so that the cut of NOTES to its first 1024 characters can be seen.
        const QString notes(2000, QLatin1Char('n'));
        // An order with only an id and a product block checks the defaults: incoming, status New,
        // empty contact fields and no billing.
        const XmlDoc doc = XmlDoc::Parse("<order><order_id>PO-2</order_id><product_info><notes>" + notes.toUtf8() +
                                         "</notes><quantity>x</quantity></product_info></order>");
        XOrderSet set;
        set.AddNew();
        set.ReadOrderXml(nullptr, doc.Root());
        QVERIFY(set.Update());
        QVERIFY(set.SelectById("PO-2"));
        QVERIFY(set.GetBool("IS_INCOMING"));
        QCOMPARE(set.GetText("STATUS"), QString("New"));
        QCOMPARE(set.GetText("C_NAME"), QString());
        QCOMPARE(set.GetText("C_WEBSITE"), QString());
        // The non-numeric quantity "x" is stored as 0.
        QCOMPARE(set.GetInt("QUANTITY"), 0);
        QVERIFY(!set.GetBool("IS_BILLING_FULL"));
        // With no post date in the XML, the stored date reads back as invalid.
        QVERIFY(!set.GetDate("POST_DATE").isValid());
        QCOMPARE(set.GetText("NOTES"), notes.left(1024));
    }

    // The seller needs the card to charge, so it is kept, but sealed: the
    // table, the file and its backups never hold it in clear.
    void readsTheBillingBlock()
    {
        StoreFixtureOrder();
        XOrderSet set;
        QVERIFY(set.SelectById("PO-1001"));
        // Before any billing block is read, the detail view carries get_billing_info="1" so that
        // the fetch is offered.
        XmlDoc detail = XmlDoc::Create("order-details");
        set.BuildDetailXml(detail.Root(), XOrderSet::DetailView);
        QCOMPARE(detail.Root().Attr("get_billing_info"), QString("1"));

        set.Edit();
        set.ReadBillingInfoXml(LoadFixture("orders_order.xml").Root());
        QVERIFY(set.Update());
        QVERIFY(set.SelectById("PO-1001"));
        QCOMPARE(set.GetText("PAYMENT_METHOD"), QString("Credit card"));
        // Each card column is stored with the vault prefix. OpenPayment gives the clear text back
        // through the key, as checked below.
        for (const char *column : {"CC_NUMBER", "CC_MONTH", "CC_YEAR", "CC_V_NUMBER"})
            QVERIFY2(set.GetText(column).startsWith(PaymentVault::Prefix), column);
        QCOMPARE(set.GetText("PAYMENT_ACCOUNT"), QString());  // nothing to seal
        QCOMPARE(set.OpenPayment("CC_NUMBER"), std::optional<QString>("4111 1111 1111 1111"));
        QCOMPARE(set.OpenPayment("CC_MONTH"), std::optional<QString>("07"));
        QCOMPARE(set.OpenPayment("CC_V_NUMBER"), std::optional<QString>("123"));
        // The billing name and country are stored in clear and read back as they came.
        QCOMPARE(set.GetText("B_NAME"), QString("Dana B. Buyer"));
        QCOMPARE(set.GetText("B_COUNTRY"), QString("USA"));
        QVERIFY(set.GetBool("IS_BILLING_FULL"));
        QCOMPARE(set.GetText("C_NAME"), QString("Dana Buyer"));  // the shipping contact stays

        detail = XmlDoc::Create("order-details");
        set.BuildDetailXml(detail.Root(), XOrderSet::DetailView);
        // Once billing is full the fetch offer goes away, and the detail shows the opened card
        // number.
        QVERIFY(!detail.Root().HasAttr("get_billing_info"));
        QCOMPARE(detail.Root().ChildText("section[@name='payment_info']/payment-fields/cc_number"),
                 QString("4111 1111 1111 1111"));
        QVERIFY(IsPrivate(theDatabase().DatabasePath()));
        // A TRUNCATE checkpoint moves the write-ahead log into the main file and empties the log,
        // so reading the main file alone covers every byte written so far.
        theDatabase().Connection().Scalar("PRAGMA wal_checkpoint(TRUNCATE)");
        QVERIFY(!ReadAll(theDatabase().DatabasePath()).contains("4111 1111"));
        // No keyring answers here: the key is in the settings folder, the user's alone, not among the data.
        QCOMPARE(QFileInfo(PaymentVault::KeyFilePath()).absolutePath(), QFileInfo(m_app->SettingsFile()).absolutePath());
        QVERIFY(IsPrivate(PaymentVault::KeyFilePath()));
        // The key file must not sit among the data files, where copies of the data would pick it
        // up.
        QVERIFY(!QDir(m_app->DataFolder()).entryList(QDir::Files).contains("payment.key"));
    }

    // An answer without the block changes nothing: the fetch stays offered.
    void billingWithoutTheBlockChangesNothing()
    {
        StoreFixtureOrder();
        XOrderSet set;
        QVERIFY(set.SelectById("PO-1001"));
        set.Edit();
        // Without a billing_info element ReadBillingInfoXml returns false. IS_BILLING_FULL is read
        // from the edit buffer, with no Update, and is still false.
        QVERIFY(!set.ReadBillingInfoXml(XmlDoc::Parse("<order><order_id>PO-1001</order_id></order>").Root()));
        QVERIFY(!set.GetBool("IS_BILLING_FULL"));
    }

    // A backup restored where the key is not: the page says so and offers the fetch again.
    void paymentSealedOnAnotherComputer()
    {
        StoreFixtureOrder();
        XOrderSet set;
        QVERIFY(set.SelectById("PO-1001"));
        set.Edit();
        QVERIFY(set.ReadBillingInfoXml(LoadFixture("orders_order.xml").Root()));
        QVERIFY(set.Update());
        // With no FakeKeyring installed, the key lives only in the key file. Removing it and
        // calling Forget to drop the cached key leaves nothing that opens the sealed values.
        QVERIFY(QFile::remove(PaymentVault::KeyFilePath()));
        PaymentVault::Forget();

        QVERIFY(set.SelectById("PO-1001"));
        // PaymentOpensHere is false once the stored values cannot be opened with any key at hand.
        // The detail then offers the fetch again even though IS_BILLING_FULL is still 1.
        QVERIFY(!set.PaymentOpensHere());
        XmlDoc detail = XmlDoc::Create("order-details");
        set.BuildDetailXml(detail.Root(), XOrderSet::DetailView);
        QCOMPARE(detail.Root().Attr("get_billing_info"), QString("1"));
        const XmlNode fields = detail.Root().Select("section[@name='payment_info']/payment-fields");
        for (const char *field : {"cc_number", "cc_month", "cc_year", "cc_v_number"})
            QCOMPARE(fields.ChildText(field), QString(PaymentVault::NotAvailableText));
        QCOMPARE(fields.ChildText("payment_account"), QString());
        QCOMPARE(fields.ChildText("b_name"), QString("Dana B. Buyer"));

        // Whether it opens is decided when it is shown, never written at
        // start: a keyring locked at one start must not take the fetch back.
        QCOMPARE(XOrderSet::SealStoredPayments(), 0);
        // The row itself still says billing is full; only the view decides to offer the fetch.
        QCOMPARE(Scalar("SELECT IS_BILLING_FULL FROM Orders"), QString("1"));
        // Fetched again here, it opens.
        QVERIFY(set.SelectById("PO-1001"));
        set.Edit();
        // The billing block read again is sealed with the key available now, so the stored values
        // open here.
        QVERIFY(set.ReadBillingInfoXml(LoadFixture("orders_order.xml").Root()));
        QVERIFY(set.Update());
        QVERIFY(set.SelectById("PO-1001"));
        QVERIFY(set.PaymentOpensHere());
    }

    // A server that gives the card once answers a second fetch with the
    // block empty or masked: the values stored stay as they are.
    void secondFetchKeepsThePayment_data()
    {
        QTest::addColumn<QString>("block");
        // Three shapes of a repeated block: empty elements, asterisk masks and X masks. The last
        // one has no name element at all.
        QTest::newRow("empty") << "<cc_number/><cc_month></cc_month><cc_year/><cc_v_number/><name/>";
        QTest::newRow("masked") << "<cc_number>************1111</cc_number><cc_month>**</cc_month>"
                                   "<cc_year>****</cc_year><cc_v_number>***</cc_v_number><name>D*** B****</name>";
        QTest::newRow("crossed out") << "<cc_number>XXXX-XXXX-XXXX-1111</cc_number><cc_month>XX</cc_month>"
                                        "<cc_year>XXXX</cc_year><cc_v_number>XXX</cc_v_number>";
    }
    void secondFetchKeepsThePayment()
    {
        QFETCH(QString, block);
        StoreFixtureOrder();
        XOrderSet set;
        QVERIFY(set.SelectById("PO-1001"));
        set.Edit();
        QVERIFY(set.ReadBillingInfoXml(LoadFixture("orders_order.xml").Root()));
        QVERIFY(set.Update());

        QVERIFY(set.SelectById("PO-1001"));
        set.Edit();
        // Only the payment method and the given block are sent. There is no city element, yet
        // B_CITY must keep its stored value.
        const XmlDoc again = XmlDoc::Parse(QString("<order><order_id>PO-1001</order_id><billing_info>"
                                           "<payment_method>Credit card</payment_method>" + block +
                                           "</billing_info></order>").toUtf8());
        // The block is present, so the read reports true, but no stored card value or billing
        // field is overwritten by an empty or masked one.
        QVERIFY(set.ReadBillingInfoXml(again.Root()));
        QVERIFY(set.Update());
        QVERIFY(set.SelectById("PO-1001"));
        QCOMPARE(set.OpenPayment("CC_NUMBER"), std::optional<QString>("4111 1111 1111 1111"));
        QCOMPARE(set.OpenPayment("CC_MONTH"), std::optional<QString>("07"));
        QCOMPARE(set.OpenPayment("CC_YEAR"), std::optional<QString>("2027"));
        QCOMPARE(set.OpenPayment("CC_V_NUMBER"), std::optional<QString>("123"));
        QCOMPARE(set.GetText("B_NAME"), QString("Dana B. Buyer"));
        QCOMPARE(set.GetText("B_CITY"), QString("Eugene"));
        QVERIFY(set.GetBool("IS_BILLING_FULL"));
    }

    // Orders the member sent with an earlier version keep the member's own
    // card in clear: the first start reduces them to what the order form
    // keeps now, and no clear value is left in the file or its free pages.
    void sentOrdersReducedAtStart()
    {
        // Three sent orders (IS_INCOMING 0) with clear card data. GONE is deleted at once, so its
        // values can survive only in the file's free pages; the rewrite must clear those too.
        theDatabase().Execute(
            "INSERT INTO Orders (ID, IS_INCOMING, PAYMENT_METHOD, PAYMENT_ACCOUNT, CC_NUMBER, CC_MONTH, CC_YEAR, "
            "CC_V_NUMBER, B_NAME) VALUES ('OUT1', 0, 'card', 'me-acct@pay.example', '5555 5555 5555 4444', '11', "
            "'2029', '4321', 'Me Buyer'), ('OUT2', 0, 'card', '', '4000056655665556', '03', '2030', '987', ''), "
            "('GONE', 0, 'card', '', '4012888888881881', '04', '2031', '246', '')");
        theDatabase().Execute("DELETE FROM Orders WHERE ID = 'GONE'");
        theDatabase().Connection().Scalar("PRAGMA wal_checkpoint(TRUNCATE)");
        // Checks that the clear number really is in the file before the call. Without this, the
        // absence checks below would prove nothing.
        QVERIFY(ReadAll(theDatabase().DatabasePath()).contains("5555 5555 5555 4444"));

        // The call returns 0 here because no received order was sealed; sent orders are masked,
        // not sealed, and they are not counted.
        QCOMPARE(XOrderSet::SealStoredPayments(), 0);
        const QByteArray file = ReadAll(theDatabase().DatabasePath()) + ReadAll(theDatabase().DatabasePath() + "-wal");
        for (const char *clear : {"5555 5555 5555 4444", "4000056655665556", "4012888888881881", "me-acct", "2029",
                                  "4321", "987", "246"})
            QVERIFY2(!file.contains(clear), clear);
        // The number keeps its spacing and its last four digits, with every other digit replaced
        // by '*': "… 4444" becomes "**** **** **** 4444", and a 16-digit run ending 5556 becomes
        // twelve '*' and 5556.
        QCOMPARE(Scalar("SELECT CC_NUMBER FROM Orders WHERE ID = 'OUT1'"), QString("**** **** **** 4444"));
        QCOMPARE(Scalar("SELECT CC_NUMBER FROM Orders WHERE ID = 'OUT2'"), QString("************5556"));
        // The code, month and account each become "*****" whatever their length, so the three
        // joined give 15 asterisks.
        QCOMPARE(Scalar("SELECT CC_V_NUMBER || CC_MONTH || PAYMENT_ACCOUNT FROM Orders WHERE ID = 'OUT1'"),
                 QString("*****").repeated(3));
        // The billing name and payment method of a sent order are kept as they were.
        QCOMPARE(Scalar("SELECT B_NAME || PAYMENT_METHOD FROM Orders WHERE ID = 'OUT1'"), QString("Me Buyercard"));
        // Once is enough: nothing is left to reduce.
        const QStringList before = DumpOrders();
        QCOMPARE(XOrderSet::SealStoredPayments(), 0);
        QCOMPARE(DumpOrders(), before);
    }

    // A database written before payments were sealed: its clear columns are
    // sealed at start, and the file keeps no trace of them.
    void clearPaymentSealedAtStart()
    {
        // IN1 is a received order with clear values to seal. OUT1 is a sent order already reduced
        // to masks, which must stay as it is.
        theDatabase().Execute(
            "INSERT INTO Orders (ID, IS_INCOMING, IS_BILLING_FULL, PAYMENT_METHOD, PAYMENT_ACCOUNT, CC_NUMBER, "
            "CC_MONTH, CC_YEAR, CC_V_NUMBER) VALUES ('IN1', 1, 1, 'card', 'pp-acct@pay.example', '4111111111111111', "
            "'09', '2031', '737'), ('OUT1', 0, 1, 'card', '', '************4444', '*****', '*****', '*****')");
        theDatabase().Connection().Scalar("PRAGMA wal_checkpoint(TRUNCATE)");
        QVERIFY(ReadAll(theDatabase().DatabasePath()).contains("4111111111111111"));

        // The first call seals IN1 and counts 1. The second finds no clear received order and
        // counts 0, so already sealed rows are not sealed again.
        QCOMPARE(XOrderSet::SealStoredPayments(), 1);
        QCOMPARE(XOrderSet::SealStoredPayments(), 0);
        const QByteArray file = ReadAll(theDatabase().DatabasePath()) + ReadAll(theDatabase().DatabasePath() + "-wal");
        for (const char *clear : {"4111111111111111", "pp-acct", "2031"})
            QVERIFY2(!file.contains(clear), clear);
        QCOMPARE(Scalar("SELECT CC_NUMBER FROM Orders WHERE ID = 'OUT1'"), QString("************4444"));
        // Only the payment columns change; the method and the billing flag keep their values.
        QCOMPARE(Scalar("SELECT PAYMENT_METHOD || IS_BILLING_FULL FROM Orders WHERE ID = 'IN1'"), QString("card1"));
        XOrderSet set;
        QVERIFY(set.SelectById("IN1"));
        XmlDoc detail = XmlDoc::Create("order-details");
        set.BuildDetailXml(detail.Root(), XOrderSet::DetailView);
        const XmlNode fields = detail.Root().Select("section[@name='payment_info']/payment-fields");
        QCOMPARE(fields.ChildText("cc_number"), QString("4111111111111111"));
        // The sealed month "09" opens and is shown by name, and the full flag means no fetch is
        // offered.
        QCOMPARE(fields.ChildText("cc_month"), QString("Sep"));
        QCOMPARE(fields.ChildText("payment_account"), QString("pp-acct@pay.example"));
        QVERIFY(!detail.Root().HasAttr("get_billing_info"));
    }

    // The sealing and the file's rewrite take seconds on a large file: they
    // run off the window's thread under its one wait, and its Cancel (or
    // Exit) stops the rewrite, never the sealing itself.
    void sealingRunsUnderTheOneWait_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("to its end") << false;
        QTest::newRow("cancelled") << true;
    }
    void sealingRunsUnderTheOneWait()
    {
        QFETCH(bool, cancel);
        struct Ui : IWaitUi
        {
            void Begin(const QString &operation, std::function<void()> cancelIt) override
            {
                operations << operation;
                if (cancelling && cancelIt)
                    cancelIt();
            }
            void End() override {}
            QStringList operations;
            bool cancelling = false;
        } ui;
        ui.cancelling = cancel;
        SetWaitUi(&ui);
        // The stub lives on this stack frame, so the guard removes it even when a QVERIFY returns
        // early, and no later test calls into a dead object.
        const auto uninstall = qScopeGuard([] { SetWaitUi(nullptr); });
        theDatabase().Execute(
            "INSERT INTO Orders (ID, IS_INCOMING, IS_BILLING_FULL, PAYMENT_METHOD, CC_NUMBER, CC_V_NUMBER) VALUES "
            "('IN1', 1, 1, 'card', '4111111111111111', '737'), ('OUT1', 0, 1, 'card', '5555555555554444', '987')");

        // Both data rows seal IN1 and mask OUT1. A cancel stops only the rewrite, which the log
        // line below shows.
        QCOMPARE(XOrderSet::SealStoredPayments(), 1);
        // filter().value(0) gives an empty string when no sealing wait was begun, so a missing
        // wait fails the comparison instead of indexing out of range.
        QCOMPARE(ui.operations.filter("Sealing").value(0), QString("Sealing the stored payment information..."));
        QVERIFY(Scalar("SELECT CC_NUMBER FROM Orders WHERE ID = 'IN1'").startsWith("kvs2:"));
        QCOMPARE(Scalar("SELECT CC_NUMBER FROM Orders WHERE ID = 'OUT1'"), QString("************4444"));
        QCOMPARE(m_app->LogText().contains("the rewrite of the database file after the sealing was stopped"), cancel);
        // The file is checked for leftovers only when the rewrite ran to its end.
        if (!cancel) {
            const QByteArray file =
                ReadAll(theDatabase().DatabasePath()) + ReadAll(theDatabase().DatabasePath() + "-wal");
            QVERIFY(!file.contains("4111111111111111"));
            QVERIFY(!file.contains("5555555555554444"));
        }
    }

    // A keyring locked at start holds back only what needs a key: the sent
    // orders are reduced at once and the file rewritten; the received ones
    // are sealed in the same run once a keyring call finds it readable.
    void lockedKeyringAtStartReducesSentOrders()
    {
        FakeKeyring keyring;
        // Reads and writes both answer locked, and Forget drops any cached key, so the vault has
        // to ask the keyring and cannot get a key.
        keyring.Set([](FakeKeyring::State &s) { s.readsLocked = s.writesLocked = true; });
        PaymentVault::Forget();
        theDatabase().Execute(
            "INSERT INTO Orders (ID, IS_INCOMING, IS_BILLING_FULL, PAYMENT_METHOD, CC_NUMBER, CC_V_NUMBER) VALUES "
            "('OUT1', 0, 1, 'card', '5555555555554444', '987'), ('IN1', 1, 1, 'card', '4111111111111111', '737')");
        const auto file = [] {
            return ReadAll(theDatabase().DatabasePath()) + ReadAll(theDatabase().DatabasePath() + "-wal");
        };
        // The sent order is masked and the file rewritten at once, while the received card stays
        // clear and a log line says why.
        QCOMPARE(XOrderSet::SealStoredPayments(), 0);
        QCOMPARE(Scalar("SELECT CC_NUMBER || '/' || CC_V_NUMBER FROM Orders WHERE ID = 'OUT1'"),
                 QString("************4444/*****"));
        QVERIFY(!file().contains("5555555555554444"));
        QCOMPARE(Scalar("SELECT CC_NUMBER FROM Orders WHERE ID = 'IN1'"), QString("4111111111111111"));
        QVERIFY(m_app->LogText().contains("stays as it is until a key can be kept"));

        // Still locked at the program's end: nothing is lost, the log says why.
        XOrderSet::SealBeforeEnd(30000);
        QCOMPARE(Scalar("SELECT CC_NUMBER FROM Orders WHERE ID = 'IN1'"), QString("4111111111111111"));
        QVERIFY(XOrderSet::SealingWaits());
        QVERIFY(m_app->LogText().contains("the keyring is still locked at the program's end"));

        // Unlocked: the next call that reads the keyring seals the rest.
        keyring.Set([](FakeKeyring::State &s) { s.readsLocked = s.writesLocked = false; });
        // Any keyring call that finds it readable starts the pending sealing. The probe entry does
        // not exist, so it answers NotFound.
        QCOMPARE(Keyring::Read(QStringLiteral("probe"), nullptr), Keyring::Result::NotFound);
        // The sealing may finish after the Read returns, so QTRY_VERIFY rechecks while processing
        // events until the column carries the sealed prefix.
        QTRY_VERIFY(Scalar("SELECT CC_NUMBER FROM Orders WHERE ID = 'IN1'").startsWith("kvs2:"));
        QVERIFY(Scalar("SELECT CC_V_NUMBER FROM Orders WHERE ID = 'IN1'").startsWith("kvs2:"));
        QVERIFY(!file().contains("4111111111111111"));
        XOrderSet set;
        QVERIFY(set.SelectById("IN1"));
        QCOMPARE(set.OpenPayment("CC_NUMBER"), std::optional<QString>("4111111111111111"));
    }

    // The keyring unlocked from outside, and no keyring call of the program
    // since: at its end the received cards are sealed before it goes.
    void waitingCardsSealedAtTheEnd()
    {
        FakeKeyring keyring;
        keyring.Set([](FakeKeyring::State &s) { s.readsLocked = s.writesLocked = true; });
        PaymentVault::Forget();
        theDatabase().Execute("INSERT INTO Orders (ID, IS_INCOMING, IS_BILLING_FULL, PAYMENT_METHOD, CC_NUMBER, "
                              "CC_V_NUMBER) VALUES ('IN1', 1, 1, 'card', '4111111111111111', '737')");
        // Locked at start: nothing is sealed and sealing waits. The keyring is then unlocked with
        // no keyring call from the program in between.
        QCOMPARE(XOrderSet::SealStoredPayments(), 0);
        QVERIFY(XOrderSet::SealingWaits());
        keyring.Set([](FakeKeyring::State &s) { s.readsLocked = s.writesLocked = false; });
        // SealBeforeEnd itself must try the keyring again and seal the waiting card, so that
        // nothing is left waiting afterwards.
        XOrderSet::SealBeforeEnd(30000);
        QVERIFY(!XOrderSet::SealingWaits());
        QVERIFY(Scalar("SELECT CC_NUMBER || CC_V_NUMBER FROM Orders WHERE ID = 'IN1'").startsWith("kvs2:"));
        const QByteArray file = ReadAll(theDatabase().DatabasePath()) + ReadAll(theDatabase().DatabasePath() + "-wal");
        QVERIFY(!file.contains("4111111111111111"));
    }

    // Where no keyring answers, a new key is added to the key file: a line
    // the file holds already, damaged or not, stays.
    void keyFileKeepsItsLines()
    {
        const QString path = PaymentVault::KeyFilePath();
        QVERIFY(!path.isEmpty());
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A line that is not a key must survive the append untouched.
        f.write("not-a-key\n");
        f.close();
        PaymentVault::Forget();
        // With no FakeKeyring installed, Seal makes a key and appends it to the file after the
        // existing line.
        const QString sealed = PaymentVault::Seal(QStringLiteral("737"));
        const QList<QByteArray> lines = ReadAll(path).split('\n');
        // Splitting "not-a-key\n<key>\n" on '\n' gives three parts: the old line, the new key as
        // base64 of 32 bytes, and an empty part after the final newline.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QByteArray("not-a-key"));
        QCOMPARE(QByteArray::fromBase64(lines[1]).size(), 32);
        QCOMPARE(lines[2], QByteArray());
        PaymentVault::Forget();
        // After Forget the key is read back from the file, and the damaged first line does not
        // stop the value sealed with the second line from opening.
        QCOMPARE(PaymentVault::Open(sealed), std::optional<QString>("737"));
    }

    // The key file goes only once each of its keys is in the keyring.
    void keyFileStaysWhenOneKeyIsNotKept()
    {
        FakeKeyring keyring;
        const QString path = PaymentVault::KeyFilePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Two 32-byte keys of repeated bytes, each on its own base64 line.
        const QByteArray keys = QByteArray(32, '\x11').toBase64() + '\n' + QByteArray(32, '\x22').toBase64() + '\n';
        const auto writeFile = [&] {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(keys);
        };
        // Each key into an entry of its own, the file gone.
        writeFile();
        PaymentVault::Forget();
        PaymentVault::Load();
        // Load put each key into its own keyring entry, recorded in writes, and removed the file
        // once both were kept. The entry names are reused below.
        const QStringList entries = keyring.Get<QStringList>([](FakeKeyring::State &s) { return s.writes; });
        QCOMPARE(entries.size(), 2);
        QVERIFY(!QFile::exists(path));

        // The second key's write fails: the file stays whole.
        writeFile();
        // Clears the keyring and makes the write of the second entry fail.
        keyring.Set([&](FakeKeyring::State &s) {
            s.entries.clear();
            s.writes.clear();
            s.failWrite.insert(entries[1], Keyring::Answer::Failed);
        });
        PaymentVault::Forget();
        PaymentVault::Load();
        // Both writes are still tried, in the same order, but the file is left byte for byte as it
        // was, so neither key is lost.
        QCOMPARE(keyring.Get<QStringList>([](FakeKeyring::State &s) { return s.writes; }), entries);
        QCOMPARE(ReadAll(path), keys);
    }

    // Values sealed before and a keyring whose reads answer locked: no other
    // key is made, though a write would go through.
    void noKeyMadeWhileReadsAreLocked()
    {
        FakeKeyring keyring;
        keyring.Set([](FakeKeyring::State &s) { s.readsLocked = true; });
        // The column carries the sealed prefix, so a key existed before; making a new one would
        // leave that value unopenable.
        theDatabase().Execute("INSERT INTO Orders (ID, IS_INCOMING, CC_NUMBER) VALUES "
                              "('IN1', 1, 'kvs2:0011223344556677:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA')");
        PaymentVault::Forget();
        // With reads locked, Seal throws VaultError. No keyring entry is written and no key file
        // appears, even though writes would succeed.
        QVERIFY_THROWS_EXCEPTION(PaymentVault::VaultError, PaymentVault::Seal(QStringLiteral("4111111111111111")));
        QCOMPARE(keyring.Get<QStringList>([](FakeKeyring::State &s) { return s.writes; }), QStringList());
        QVERIFY(!QFile::exists(PaymentVault::KeyFilePath()));
    }

    void storesAnOrderUpdate()
    {
        StoreFixtureOrder();
        XOrderSet set;
        // StoreOrderUpdateXml finds the stored order by the update's order_id and writes the
        // update in one call, with no Edit or Update from the caller.
        QVERIFY(set.StoreOrderUpdateXml(nullptr, LoadFixture("orders_update.xml").Root()));
        QVERIFY(set.SelectById("PO-1001"));
        QCOMPARE(set.GetText("STATUS"), QString("Completed"));
        QCOMPARE(set.GetInt("STATUS_CODE"), 5);
        QVERIFY(set.GetBool("IS_UPDATED"));
        QVERIFY(set.GetBool("IS_U_NEW"));
        QCOMPARE(set.GetText("U_INVOICE_NUM"), QString("INV-77"));
        QCOMPARE(set.GetText("U_STATUS"), QString("Shipped"));
        QCOMPARE(set.GetText("U_SHIP_DATE"), QString("2024-03-07 09:00:00"));
        QCOMPARE(set.GetText("U_SHIPPER"), QString("Ground Express"));
        QCOMPARE(set.GetText("U_TRACK_NUM"), QString("1Z999"));
        QCOMPARE(set.GetDouble("U_ADJUSTMENT"), -10.5);
        // The fixture's total fits the adjustment: 2286.25 − 10.5 = 2275.75.
        QCOMPARE(set.GetDouble("U_TOTAL_PRICE"), 2275.75);
        QCOMPARE(set.GetText("U_COMMENTS"), QString("Left at the back door"));
        // The update does not set U_UPDATE_TIME, and the buyer contact fields keep their stored
        // values.
        QVERIFY(set.IsFieldNull(set.FieldIndex("U_UPDATE_TIME")));
        QCOMPARE(set.GetText("C_NAME"), QString("Dana Buyer"));
    }

    void updateOfAnUnknownOrderChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("orderId");
        QTest::newRow("unknown") << QByteArray("PO-9");
        // An id holding a quote must match no row, just like an unknown id. The dump below proves
        // no row changed.
        QTest::newRow("quote in the id") << QByteArray("PO-1001' OR '1'='1");
        QTest::newRow("missing") << QByteArray();
    }
    void updateOfAnUnknownOrderChangesNothing()
    {
        QFETCH(QByteArray, orderId);
        StoreFixtureOrder();
        const QStringList before = DumpOrders();
        // toHtmlEscaped keeps the quotes well-formed inside the XML. The parser hands the raw
        // text, quotes included, back to StoreOrderUpdateXml.
        const XmlDoc doc = XmlDoc::Parse(orderId.isNull() ? QByteArray("<order_update><status>x</status></order_update>")
                                                          : "<order_update><order_id>" + QString::fromUtf8(orderId).toHtmlEscaped().toUtf8() +
                                                                "</order_id><status>x</status></order_update>");
        XOrderSet set;
        // All three cases return false: an unknown id, a quoted id and a missing order_id element.
        QVERIFY(!set.StoreOrderUpdateXml(nullptr, doc.Root()));
        QCOMPARE(DumpOrders(), before);
    }

    void buildsTheOrderRequest()
    {
        XOrderSet set;
        set.AddNew();
        // QVariantMap iterates in key order, so fields are set alphabetically, which does not
        // matter for one new row. The '&' and '<' values check escaping in the golden XML.
        const QVariantMap values = {
            {"CONTEXT_TYPE", "quote"},  {"CONTEXT_ID", "T1"},        {"RCP_ID", "33334444"},
            {"LIVE_TIME", 30},          {"C_NAME", "Dana & Co"},     {"C_PHONE", "555-0100"},
            {"C_MOBILE", "555-0101"},   {"C_FAX", "555-0102"},       {"C_WEBSITE", "dana.example"},
            {"C_STREET", "1 Main St"},  {"C_CITY", "Springfield"},   {"C_STATE", "OR"},
            {"C_ZIP", "97477"},         {"C_COUNTRY", "USA"},        {"C_COMPANY", "Dana Parts"},
            {"C_EMAIL", "dana@example.com"}, {"STOCK_NUMBER", "STK-9"}, {"P_NAME", "Alternator"},
            {"QUANTITY", 2},            {"PRICE", 1125.5},           {"SHIPPING", 15.25},
            {"CORE_DEPOSIT", 20.0},     {"TOTAL_PRICE", 2286.25},    {"NOTES", "<fragile>"},
            {"PAYMENT_METHOD", "Credit card"}, {"PAYMENT_ACCOUNT", ""}, {"CC_NUMBER", "4111111111111111"},
            {"CC_MONTH", "07"},         {"CC_YEAR", "2027"},         {"CC_V_NUMBER", "123"},
            {"B_NAME", "Dana Buyer"},   {"B_PHONE", "555-0200"},     {"B_EMAIL", "billing@example.com"},
            {"B_STREET", "9 Bank Rd"},  {"B_CITY", "Eugene"},        {"B_STATE", "OR"},
            {"B_ZIP", "97401"},         {"B_COUNTRY", "USA"},
        };
        for (auto it = values.begin(); it != values.end(); ++it)
            set.SetFieldValue(it.key().toLatin1().constData(), it.value());
        XRequest request("newOrder");
        set.BuildOrderXml(request);
        // Only the order element of the request is compared, so the golden file does not depend on
        // the rest of the request envelope.
        QVERIFY(MatchesGolden(request.GetRequestRoot().Select("order"), "orders_request_order.xml"));

        // The order form stores the sent order with the answer's id: the row says 14 too.
        set.SetText("ID", "PO-5");
        set.SetBool("IS_INCOMING", false);
        QVERIFY(set.Update());
        QVERIFY(set.SelectById("PO-5"));
        // LIVE_TIME was set to 30 above, yet the stored row holds XOrderSet::OrderLiveTime.
        QCOMPARE(set.GetInt("LIVE_TIME"), XOrderSet::OrderLiveTime);
    }

    void buildsTheOrderUpdateRequest()
    {
        StoreFixtureOrder();
        XOrderSet set;
        QVERIFY(set.SelectById("PO-1001"));
        set.Edit();
        set.SetText("U_INVOICE_NUM", "INV-77");
        set.SetText("U_STATUS", "Shipped");
        // The ship date has seconds, so the golden file shows how the update request formats that
        // time.
        set.SetDate("U_SHIP_DATE", QDateTime(QDate(2024, 3, 7), QTime(9, 5, 59)));
        set.SetText("U_SHIPPER", "Ground Express");
        set.SetText("U_TRACK_NUM", "1Z999");
        set.SetDouble("U_ADJUSTMENT", -10.5);
        set.SetDouble("U_TOTAL_PRICE", 2275.75);
        set.SetText("U_COMMENTS", "Left at the back door");
        XRequest request("newOrderUpdate");
        // The request is built from the edit buffer; no Update is needed first.
        set.BuildOrderUpdateXml(request);
        QVERIFY(MatchesGolden(request.GetRequestRoot().Select("order_update"), "orders_request_order_update.xml"));
    }

    void detailXml_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("rootName");
        QTest::addColumn<QString>("golden");
        // Each mode has its own root element and golden file. The same rows feed all three.
        QTest::newRow("view") << int(XOrderSet::DetailView) << "order-details" << "orders_detail_view.xml";
        QTest::newRow("print") << int(XOrderSet::DetailPrint) << "details-print" << "orders_detail_print.xml";
        QTest::newRow("print for the recipient")
            << int(XOrderSet::DetailPrintRecipient) << "details-print-rcp" << "orders_detail_print_rcp.xml";
    }
    void detailXml()
    {
        QFETCH(int, mode);
        QFETCH(QString, rootName);
        QFETCH(QString, golden);
        // A buyer's query, the member's quote that answered it, the order the buyer placed from it.
        AddRow("Queries", {{"ID", "Q1"}, {"IS_INCOMING", 1}, {"C_ID", "22223333"}, {"V_MAKE", "Ford"},
                           {"V_MODEL", "Focus"}, {"V_YEAR", "2012"}, {"P_NUMBER", "AL-55"}, {"P_NAME", "Alternator"},
                           {"P_TYPE", "Used"}, {"V_TRANSMISSION", "Manual"}, {"V_ENGINE", "I4"},
                           {"V_ENGINE_SIZE", "2.0"}, {"V_ENGINE_SIZE_UNIT", "L"}, {"V_ASPIRATION", "Natural"},
                           {"P_COLOR", "Black"}, {"P_SIDE", "Front"}, {"P_NOTES", "Any brand"}});
        AddRow("Quotes", {{"ID", "T1"}, {"QUERY_ID", "Q1"}, {"IS_INCOMING", 0}, {"C_ID", "22223333"},
                          {"C_NAME", "Dana Buyer"}, {"P_NUMBER", "STK-9"}, {"P_TYPE", "Used"}, {"P_QUANTITY", 2},
                          {"P_PRICE", 1125.5}, {"P_SHIPPING", 15.25}, {"P_CORE_DEPOSIT", 20.0},
                          {"P_NOTES", "Tested"}, {"COMMENTS", "Good one"}, {"V_MAKE", "Ford"}, {"V_MODEL", "Focus"},
                          {"V_YEAR", "2012"}, {"V_ENGINE", "I4"}, {"V_ENGINE_SIZE", "2.0"},
                          {"V_ENGINE_SIZE_UNIT", "L"}, {"V_TRANSMISSION", "Manual"}});
        // Each message is a parent message dated on one fixed day, so the golden files stay
        // stable.
        const auto message = [](const char *id, const char *type, const char *context, const char *owner,
                                bool incoming, const char *body, QTime time) {
            AddRow("Messages", {{"ID", id}, {"CONTEXT_TYPE", type}, {"CONTEXT_ID", context}, {"OWNER_ID", owner},
                                {"OWNER_NAME", "Dana Buyer"}, {"IS_INCOMING", incoming}, {"IS_PARENT", true},
                                {"MESSAGE_BODY", body},
                                {"POST_DATE", QDateTime(QDate(2024, 3, 6), time)}});
        };
        message("m1", "order", "PO-1001", "22223333", true, "When will it ship?", QTime(9, 0));
        message("m2", "order", "PO-1001", "22223333", false, "Tomorrow.", QTime(10, 0));
        message("m3", "quote", "T1", "22223333", true, "Is the price firm?", QTime(8, 0));
        message("m4", "query", "Q1", "22223333", true, "I have one.", QTime(7, 0));
        // A query message from a different owner than the order's buyer, included in the rows the
        // detail builder can see.
        message("m5", "query", "Q1", "44445555", true, "Another member's answer.", QTime(7, 30));

        StoreFixtureOrder();
        XOrderSet set;
        QVERIFY(set.SelectById("PO-1001"));
        set.Edit();
        set.ReadBillingInfoXml(LoadFixture("orders_order.xml").Root());
        // The billing block, the update and the comment are read into one edit buffer and saved by
        // a single Update.
        set.ReadOrderUpdateXml(nullptr, LoadFixture("orders_update.xml").Root());
        // A fixed update time, because the update XML leaves it unset and the golden files need a
        // stable value.
        set.SetDate("U_UPDATE_TIME", QDateTime(QDate(2024, 3, 7), QTime(9, 30)));
        set.SetText("COMMENTS", "Regular buyer");
        QVERIFY(set.Update());
        QVERIFY(set.SelectById("PO-1001"));

        m_app->views.enabled = true;
        XmlDoc doc = XmlDoc::Create(rootName);
        set.BuildDetailXml(doc.Root(), mode);
        QVERIFY(MatchesGolden(doc.Root(), golden));
    }

    void detailOfAnOrderWithoutItsQuote()
    {
        StoreFixtureOrder();
        XOrderSet set;
        QVERIFY(set.SelectById("PO-1001"));
        XmlDoc doc = XmlDoc::Create("order-details");
        // No query or quote row exists here: the query and quote-message parts are left out and
        // the quote id is empty, but the order's message part is still present.
        set.BuildDetailXml(doc.Root(), XOrderSet::DetailPrint);
        const XmlNode root = doc.Root();
        QVERIFY(root.Select("query-info").IsNull());
        QVERIFY(root.Select("qt-messages").IsNull());
        QVERIFY(!root.Select("po-messages").IsNull());
        QCOMPARE(root.ChildText("quote-info/id"), QString());
        QVERIFY(!root.HasAttr("sendmessage"));
        QVERIFY(!root.HasAttr("messages"));
        // The unnamed section holds the update, and this order has none yet.
        QVERIFY(root.Select("section[not(@name)]").IsNull());  // no update yet
        // Quantity times price, 2 × 1125.5 = 2251, shown as currency with thousands separator and
        // cents.
        QCOMPARE(root.ChildText("section[@name='product_info']/product-fields/qty_price"), QString("$2,251.00"));
    }

    void cardMonthShownByName_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("shown");
        // Only two-digit months 01 to 12 get a name: "07" gives Jul. One digit, 13, 00 and empty
        // all show nothing.
        QTest::newRow("01") << "01" << "Jan";
        QTest::newRow("07") << "07" << "Jul";
        QTest::newRow("12") << "12" << "Dec";
        QTest::newRow("one digit") << "7" << "";
        QTest::newRow("13") << "13" << "";
        QTest::newRow("00") << "00" << "";
        QTest::newRow("empty") << "" << "";
    }
    void cardMonthShownByName()
    {
        QFETCH(QString, month);
        QFETCH(QString, shown);
        XOrderSet set;
        set.AddNew();
        set.SetText("CC_MONTH", month);
        XmlDoc doc = XmlDoc::Create("order-details");
        set.BuildDetailXml(doc.Root(), XOrderSet::DetailView);
        // A new unsaved row is enough; the month is read from the edit buffer.
        QCOMPARE(doc.Root().ChildText("section[@name='payment_info']/payment-fields/cc_month"), shown);
    }

    void folders_data()
    {
        QTest::addColumn<int>("folder");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("sales in progress") << 195 << QStringList{"in-new", "in-read", "in-replied"};
        QTest::newRow("purchases in progress") << 196 << QStringList{"out-new", "out-read"};
        QTest::newRow("completed sales") << 198 << QStringList{"in-done"};
        QTest::newRow("completed purchases") << 199 << QStringList{"out-done"};
    }
    void folders()
    {
        QFETCH(int, folder);
        QFETCH(QStringList, ids);
        // Loads rows for every folder from a fixture script. Each folder id must show exactly its
        // listed ids.
        theDatabase().Connection().ExecScript(ReadAll(Fixture("orders_folders.sql")));
        XOrderSet set;
        const SqlExpr filter = set.GetFolderFilter(folder);
        // GetFolderFilter also becomes the set's base filter and its current filter, so Open shows
        // that folder.
        QCOMPARE(set.GetBaseFilter(), filter);
        QCOMPARE(set.GetFilter(), filter);
        set.SetSort("ID");
        set.Open();
        QStringList shown;
        for (set.MoveFirst(); !set.IsEOF(); set.MoveNext())
            shown << set.GetIdText();
        // The set is sorted by ID, so the expected ids are sorted before the comparison.
        ids.sort();
        QCOMPARE(shown, ids);

        // Another node keeps the folder.
        QCOMPARE(set.GetFolderFilter(130), filter);
        QCOMPARE(set.GetBaseFilter(), filter);
    }

    void countsOrdersOfAQuote()
    {
        // The doubled quote is SQL's escape, so the stored id is T'1. Rows a and b are quotes of
        // it, c has another context type, and d has another id.
        theDatabase().Connection().ExecScript(
            "INSERT INTO Orders (ID, CONTEXT_ID, CONTEXT_TYPE) VALUES ('a', 'T''1', 'quote'), ('b', 'T''1', 'quote'),"
            " ('c', 'T''1', 'quote_cars'), ('d', 'T2', 'quote');");
        // The count matches id and type exactly: T'1 as a quote gives 2, as quote_cars gives 1,
        // and an id with no rows gives 0.
        QCOMPARE(XOrderSet::CountByContext("T'1", "quote"), 2);
        QCOMPARE(XOrderSet::CountByContext("T'1", "quote_cars"), 1);
        QCOMPARE(XOrderSet::CountByContext("T3", "quote"), 0);
    }

private:
    // Owns the app for one test; made in init() and destroyed in cleanup().
    std::unique_ptr<TestApp> m_app;
};

KORVANT_TEST_MAIN(TestOrders)
#include "tst_orders.moc"
