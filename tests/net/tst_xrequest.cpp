/*
 * Runs XRequest against local servers: a FakeServer scripted per operation, a plain-http
 * Redirector on loopback and a TlsServer. XRequest builds an XML request envelope, posts it and
 * reads the answer. The tests check the envelope and headers, how secrets are masked in traces and
 * shown texts, and how HTTP errors, bad XML, timeouts, cancels and relogins end a request. They
 * also check lazy reading of large lists, connection reuse per thread, and refusals to send
 * passwords, sessions or card data in clear or across redirects. Most tests build a ServerFixture
 * that owns the fake server and the test app. cleanup() resets the global cancel flag and default
 * timeouts that single tests change.
 */
#include "NetTestUtil.h"
#include "TestEnv.h"
#include "TlsServer.h"

#include "app/Utils.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QXmlStreamReader>

#include <httplib.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace {

using Answers = QList<FakeServer::Answer>;

// Builds a scripted answer from a body and an HTTP status. The truncate, drop, delayMs and fault
// fields keep their defaults; tests that need a faulty answer set them on the result afterwards.
FakeServer::Answer Body(const QByteArray &body, int status = 200)
{
    FakeServer::Answer a;
    a.body = body;
    a.status = status;
    return a;
}

// A port on which nothing listens.
int ClosedPort()
{
    // Listening on port 0 lets the system pick a free port, and closing at once leaves a port
    // where connects are refused. The "refused" outcome and the never-reached-server checks use
    // it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// An answer whose query list of `count` items is read on demand: the list
// is over OnDemandListBytes, the answer over WholeAnswerBytes (a smaller
// one is parsed whole).
QByteArray LargeQueryAnswer(int count, const QByteArray &tail = {})
{
    // Each item is 90 bytes plus the digits of i (18 + 17 + 40 + 15 bytes of fixed text), so 2000
    // items come to roughly 187 KB. The assert stops a caller whose count is too small to push the
    // list past OnDemandListBytes.
    QByteArray items;
    for (int i = 0; i < count; ++i)
        items += "<query><query_id>Q" + QByteArray::number(i) + "</query_id><note>" + QByteArray(40, 'n') +
            "</note></query>";
    Q_ASSERT(items.size() > XRequest::OnDemandListBytes);
    // The padding alone holds WholeAnswerBytes characters, so the answer exceeds WholeAnswerBytes
    // whatever the count. `tail` goes after the padding, so a test can also read an element
    // outside the list, such as <total>.
    const QByteArray padding = "<notes>" + QByteArray(XRequest::WholeAnswerBytes, 'n') + "</notes>";
    // Result code 0 wraps the content as a successful answer, the way the outcome rows treat code
    // 0.
    return FakeServer::Response(0, "<query_list>" + items + "</query_list>" + padding + tail);
}

// A plain-http server on loopback that sends every POST to /kvp on to the
// address `to` gives for its port, and answers any other with a result.
class Redirector
{
public:
    explicit Redirector(std::function<std::string(int port)> to)
    {
        // The handler runs on the server thread and reads m_port. That is safe to rely on because
        // the port is set before the thread starts. Every POST is counted, redirected or not, so
        // Posts() shows whether the client followed the redirect to another path.
        m_server.Post(".*", [this, to](const httplib::Request &req, httplib::Response &res) {
            ++m_posts;
            if (req.path == "/kvp")
                res.set_redirect(to(m_port), 307);
            else
                res.set_content(FakeServer::Response(0, "<moved>1</moved>").toStdString(), "text/xml");
        });
        // bind_to_any_port returns the chosen port. It must be stored before listen_after_bind
        // starts serving, because the handler builds targets from it.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Without this wait a test could post before the server accepts connections and see a
        // refused connect instead of a redirect.
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop() makes listen_after_bind return on the worker thread. Joining before stopping would
    // block forever.
    ~Redirector()
    {
        m_server.stop();
        m_thread.join();
    }
    QString Url() const { return QString("http://127.0.0.1:%1/kvp").arg(m_port); }
    // Atomic because the handler increments it on the server thread while the test reads it on its
    // own thread.
    int Posts() const { return m_posts.load(); }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<int> m_posts{0};
};

} // namespace

// Lets FakeServer::Answer, and the Answers list built from it, be used as a QTest data column type
// in outcomes_data.
Q_DECLARE_METATYPE(FakeServer::Answer)

class TestXRequest : public QObject
{
    Q_OBJECT
private slots:
    // A function-local static is constructed on the first call and lives until program exit, so
    // the network setup spans every test.
    void initTestCase() { static NetInit net; }
    void cleanup()
    {
        // CancelAll() with no argument (cancelAbortsATransfer) stops all later sends. Calling it
        // with false here lets the next test send again. The timeouts go back to 30000 and 300000
        // after silentServerEndsWithinTheTimeouts lowers them.
        XRequest::CancelAll(false);
        XRequest::SetDefaultTimeouts(30000, 300000);
    }

    // Checks the exact wire form of one request: path, headers, the root's attributes in order,
    // the parameters in the order added, nested children and escaped text.
    void envelopeAndHeadersAsSent()
    {
        // The -features option on the command line is expected to come back as the envelope's
        // features attribute, "pay,ext".
        ServerFixture f(TestApp::Options{.commandLine = "-features pay,ext"});
        // The logged-in session becomes the session_id attribute, the last of the four attributes
        // checked below.
        theApp().GetSession().LoggedIn("S-42");
        XRequest r("newQuote");
        r.AddParam("first", "1");
        // AddParam without a value returns the new element so children can be added into it; here
        // it yields <quote><price>12.50</price></quote>.
        XmlNode quote = r.AddParam("quote");
        AddChildElement(quote, "price", "12.50");
        // The '<' must reach the server escaped as &lt;, checked at the end of the test.
        r.AddParam("last", "a<b");
        QVERIFY(r.Send());

        const QList<FakeServer::Request> sent = f.server.RequestsFor("newQuote");
        QCOMPARE(sent.size(), 1);
        const FakeServer::Request &req = sent[0];
        // The body begins directly with the root element, with no XML declaration before it.
        QVERIFY2(req.body.startsWith("<kv_request "), req.body.constData());  // no declaration
        QCOMPARE(req.path, QString("/kvp"));
        QCOMPARE(req.headers.value("content-type"), QString("text/kvp"));
        QCOMPARE(req.headers.value("user-client"), Utils::GetClientVersion());
        // No Expect header may be sent, so the body goes out with the headers rather than after a
        // 100-continue round trip.
        QVERIFY(!req.headers.contains("expect"));

        // The attribute list is compared as an ordered list, so both the values and their order
        // are part of what is expected.
        QXmlStreamReader xml(req.body);
        xml.readNextStartElement();
        QStringList attrs;
        for (const QXmlStreamAttribute &a : xml.attributes())
            attrs << a.name().toString() + "=" + a.value().toString();
        QCOMPARE(attrs, (QStringList{"version=2.5", "operation=newQuote", "features=pay,ext", "session_id=S-42"}));
        QStringList children;
        // readNextStartElement at the root's level plus skipCurrentElement collect only the direct
        // children; <price> inside <quote> is skipped.
        while (xml.readNextStartElement()) {
            children << xml.name().toString();
            xml.skipCurrentElement();
        }
        QCOMPARE(children, (QStringList{"first", "quote", "last"}));
        QVERIFY(req.body.contains("<quote><price>12.50</price></quote>"));
        QVERIFY(req.body.contains("<last>a&lt;b</last>"));
    }

    // Before any login the session_id attribute is present but empty. A URL given to the
    // constructor replaces the default path for that one request.
    void sessionIdPresentBeforeLoginAndUrlChoice()
    {
        ServerFixture f;
        XRequest login("login");
        QVERIFY(login.Send());
        QVERIFY(f.server.Requests().last().body.contains("session_id=\"\""));
        XRequest other("getMainInfo", f.server.Url("/secure/kvp"));
        QVERIFY(other.Send());
        QCOMPARE(f.server.Requests().last().path, QString("/secure/kvp"));
    }

    // One row per operation that carries a password; each must keep passwords out of the trace.
    void traceNeverWritesPasswords_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("login") << "login";
        QTest::newRow("newProfile") << "newProfile";
        QTest::newRow("changeProfile") << "changeProfile";
    }
    void traceNeverWritesPasswords()
    {
        QFETCH(QString, operation);
        ServerFixture f;
        // Level 5 is the level at which "Sending Request" with the body appears;
        // logLinesOnlyAtRaisedLevel shows that level 4 does not log it.
        theApp().SetLogLevel(5);
        XRequest r(operation);
        r.AddParam("passport_id", "P1000");
        // Both a top-level password and one nested in <profile> are checked; passport_id is not
        // secret and must appear in the log.
        r.AddParam("password", "top-secret-1");
        XmlNode profile = r.AddParam("profile");
        AddChildElement(profile, "password", "top-secret-2");
        QVERIFY(r.Send());
        const QString log = f.t.LogText();
        QVERIFY(log.contains("Sending Request"));
        QVERIFY(log.contains("P1000"));
        QVERIFY(!log.contains("top-secret"));
        // The server gets the real values.
        QVERIFY(f.server.Requests().last().body.contains("top-secret-2"));
    }

    // Each row pairs an input with its masked form. A card number keeps its separators and last
    // four digits, and every other digit becomes '*'. A secret element, attribute, pair or JSON
    // field has its whole value replaced by five stars. Empty values stay as they are.
    void maskSecrets_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("masked");
        // In a cc_number element holding only digits and blanks, the value is treated as a card:
        // 16 digits give 12 stars and the last four.
        QTest::newRow("card") << "<b><cc_number>4111 1111 1111 1234</cc_number></b>"
                              << "<b><cc_number>**** **** **** 1234</cc_number></b>";
        QTest::newRow("card, attributes") << "<cc_number t=\"v\">4111111111111234</cc_number >"
                                          << "<cc_number t=\"v\">************1234</cc_number >";
        // An entity or CDATA inside a secret element cannot be read as plain digits, so the whole
        // content becomes five stars.
        QTest::newRow("card, entity") << "<cc_number>4111&#32;1111&#32;1234</cc_number>" << "<cc_number>*****</cc_number>";
        QTest::newRow("card, CDATA") << "<cc_number><![CDATA[4111<1111]]>1234</cc_number>"
                                     << "<cc_number>*****</cc_number>";
        QTest::newRow("others") << "<cc_v_number>123</cc_v_number><cc_month>07</cc_month><cc_year>2031</cc_year>"
                                   "<payment_account>me@pay.example</payment_account><password>pw</password>"
                                << "<cc_v_number>*****</cc_v_number><cc_month>*****</cc_month><cc_year>*****</cc_year>"
                                   "<payment_account>*****</payment_account><password>*****</password>";
        // Attribute values are masked whatever their quote; the single-quoted value comes back in
        // double quotes, and blanks around '=' are kept.
        QTest::newRow("attribute") << "<login password=\"pw\" user='x'/><p password = 'q'/>"
                                   << "<login password=\"*****\" user='x'/><p password = \"*****\"/>";
        // An empty secret element stays empty. cc_numbers is not a secret name, and its digits are
        // not masked as a card because 4111111111111112 fails the Luhn check (4111111111111111
        // passes it).
        QTest::newRow("empty and alike") << "<cc_number/><cc_numbers>4111111111111112</cc_numbers><cc_year></cc_year>"
                                         << "<cc_number/><cc_numbers>4111111111111112</cc_numbers><cc_year></cc_year>";
        // A secret element without an end tag is masked to the end of the text.
        QTest::newRow("unclosed") << "<r><cc_v_number>123" << "<r><cc_v_number>*****";
        // Masking stops at the next end tag, even one that closes another element, so later
        // content stays readable.
        QTest::newRow("unclosed, then another end") << "<r><cc_month>07</r><ok>1</ok>"
                                                    << "<r><cc_month>*****</r><ok>1</ok>";
        // Markup nested in a secret element is hidden with its text.
        QTest::newRow("nested markup") << "<cc_v_number><v>737</v></cc_v_number><n>1</n>"
                                       << "<cc_v_number>*****</cc_v_number><n>1</n>";
        // Element names are matched without regard to case.
        QTest::newRow("upper case") << "<CC_NUMBER>5500000000000004</CC_NUMBER><Password>pw</Password>"
                                    << "<CC_NUMBER>************0004</CC_NUMBER><Password>*****</Password>";
        // A namespace prefix does not hide a secret name, in elements and in attributes.
        QTest::newRow("namespaced") << "<p:cc_v_number xmlns:p=\"u\">737</p:cc_v_number>"
                                    << "<p:cc_v_number xmlns:p=\"u\">*****</p:cc_v_number>";
        QTest::newRow("namespaced attribute") << "<b p:Payment_Account=\"me@pay.example\"/>"
                                              << "<b p:Payment_Account=\"*****\"/>";
        // Card numbers are found in free text as well, not only in named fields.
        QTest::newRow("inside an error text") << "Card 4111111111111111 was declined"
                                              << "Card ************1111 was declined";
        QTest::newRow("spaced") << "<notes>card 4111 1111 1111 1111.</notes>"
                                << "<notes>card **** **** **** 1111.</notes>";
        QTest::newRow("dashed") << "pay with 5500-0000-0000-0004 now" << "pay with ****-****-****-0004 now";
        // A four-digit group after the card, such as a year, is not joined to it.
        QTest::newRow("beside a year") << "4111 1111 1111 1111 2031" << "**** **** **** 1111 2031";
        // Sixteen digits that fail the Luhn check are taken for an id and left alone.
        QTest::newRow("order id failing Luhn") << "<order_id>1234567812345678</order_id>"
                                               << "<order_id>1234567812345678</order_id>";
        // Short digit groups joined by dashes are too short for a card.
        QTest::newRow("short numbers") << "phone 555-123-4567, zip 90210" << "phone 555-123-4567, zip 90210";
        // A bare password runs to the next pair or the line's end: it may hold ";".
        QTest::newRow("plain text pair") << "login failed for password=hunter2;" << "login failed for password=*****";
        // Cards as buyers type them into a message, beside other numbers.
        // "5555 4444 12/29 123" passes the check too, but is laid out as no card is.
        QTest::newRow("beside expiry and code") << "Use 5555 5555 5555 4444 12/29 123"
                                                << "Use **** **** **** 4444 12/29 123";
        // "cvv" followed by a blank and a value is a secret pair, while "12/29" and "exp" stay.
        // The card before them keeps its last four.
        QTest::newRow("beside expiry") << "4111 1111 1111 1111 exp 12/29 cvv 123"
                                       << "**** **** **** 1111 exp 12/29 cvv *****";
        // A fifth group after the card stays readable.
        QTest::newRow("dashed with a code") << "4012-8888-8888-1881-123" << "****-****-****-1881-123";
        QTest::newRow("double blanks") << "card no.  4000  0566  5566  5556" << "card no.  ****  ****  ****  5556";
        // A short number before the card is not counted as part of it.
        QTest::newRow("beside a quantity") << "qty 12 4242424242424242" << "qty 12 ************4242";
        // Tabs, dots and slashes count as card separators, like blanks and dashes.
        QTest::newRow("tabs, dots, slashes") << "a\t4111\t1111\t1111\t1111 b 4111.1111.1111.1111 c 4111/1111/1111/1111"
                                             << "a\t****\t****\t****\t1111 b ****.****.****.1111 c ****/****/****/1111";
        // A spaced sixteen-digit number that fails the Luhn check stays.
        QTest::newRow("order id, spaced, failing Luhn") << "order 1234 5678 1234 5678 qty 2"
                                                        << "order 1234 5678 1234 5678 qty 2";
        // Secret fields quoted by a server's error, in JSON and in name=value text.
        QTest::newRow("escaped element") << "bad request &lt;login&gt;&lt;password&gt;hunter2&lt;/password&gt;&lt;/login&gt;"
                                         << "bad request &lt;login&gt;&lt;password&gt;*****&lt;/password&gt;&lt;/login&gt;";
        // Markup escaped once or twice is still read as markup, so the secret element is found
        // through &lt; and &amp;lt;.
        QTest::newRow("escaped twice") << "&amp;lt;cc_v_number&amp;gt;737&amp;lt;/cc_v_number&amp;gt;"
                                       << "&amp;lt;cc_v_number&amp;gt;*****&amp;lt;/cc_v_number&amp;gt;";
        QTest::newRow("escaped, unclosed") << "&lt;cc_v_number&gt;737 &lt;/r&gt;" << "&lt;cc_v_number&gt;*****&lt;/r&gt;";
        QTest::newRow("escaped attribute") << "&lt;login password=&quot;pw&quot; user=&quot;u&quot;/&gt;"
                                           << "&lt;login password=&quot;*****&quot; user=&quot;u&quot;/&gt;";
        QTest::newRow("json") << "{\"cvv\":\"123\",\"name\":\"x\"}" << "{\"cvv\":\"*****\",\"name\":\"x\"}";
        // An escaped quote inside a JSON string does not end the value early, and a bare JSON
        // number is masked too.
        QTest::newRow("json, spaced and bare") << "{\"password\" : \"p\\\"w\", \"cc_number\": 4000056655665556}"
                                               << "{\"password\" : \"*****\", \"cc_number\": *****}";
        QTest::newRow("json, escaped") << "{&quot;cvv&quot;:&quot;123&quot;}" << "{&quot;cvv&quot;:&quot;*****&quot;}";
        // An empty JSON value stays empty, as with empty elements.
        QTest::newRow("json, empty") << "{\"password\":\"\"}" << "{\"password\":\"\"}";
        // Query-string pairs are masked by name; session_id counts as secret there as well.
        QTest::newRow("query string") << "/pay?cvv=737&session_id=S-9&x=1" << "/pay?cvv=*****&session_id=*****&x=1";
        QTest::newRow("session id") << "<kv_response result_code=\"0\"><session_id>S-2002</session_id></kv_response>"
                                    << "<kv_response result_code=\"0\"><session_id>*****</session_id></kv_response>";
        // A broken surrogate (never in a log line) does not make the patterns read past it.
        QTest::newRow("lone surrogate") << QChar(0xD800) + QString(" <cvv>737</cvv> 4111111111111111")
                                        << QChar(QChar::ReplacementCharacter) + QString(" <cvv>*****</cvv> ************1111");
        // Cards and secrets in the shapes a buyer's message or a raw answer line brings them.
        QTest::newRow("pair, spaced card") << "error: cc_number=5105 1051 0510 5100 rejected"
                                           << "error: cc_number=***** rejected";
        // Percent-encoded blanks (%20) count as separators and are kept.
        QTest::newRow("url-encoded blanks") << "/msg?text=4012%208888%208888%201881&x=1"
                                            << "/msg?text=****%20****%20****%201881&x=1";
        // '+' between groups, as in form encoding, counts as a separator.
        QTest::newRow("joined by plus") << "q=4012+8888+8888+1881" << "q=****+****+****+1881";
        // No-break space (U+00A0) and narrow no-break space (U+202F) count as separators and are
        // kept.
        QTest::newRow("no-break spaces") << QString("card 4111\u00A01111\u202F1111\u00A01111 ok")
                                         << QString("card ****\u00A0****\u202F****\u00A01111 ok");
        // A single line break, "\n" or "\r\n", joins groups into one card, so a card split over
        // lines is still masked.
        QTest::newRow("two lines") << "card 4111 1111\n1111 1111, thanks\r\n4012 8888 8888\r\n1881"
                                   << "card **** ****\n**** 1111, thanks\r\n**** **** ****\r\n1881";
        // "name: value" pairs are masked like "name=value", and a card after a secret name is
        // replaced whole, not kept to its last four.
        QTest::newRow("name: value") << "cvv: 123, password: hunter2; cc_number: 4917-6100-0000-0000"
                                     << "cvv: *****, password: *****; cc_number: *****";
        QTest::newRow("name: spaced card") << "cc_number : 4917 6100 0000 0000 declined"
                                           << "cc_number : ***** declined";
        // A dotted name is secret when its last part is a secret name.
        QTest::newRow("dotted names") << "login.password=hunter2 buyer.card.cvv = 737"
                                      << "login.password=***** buyer.card.cvv = *****";
        // pass and pwd count as password names too, in any case.
        QTest::newRow("pass and pwd") << "<pass>hunter2</pass><PWD>x</PWD>" << "<pass>*****</pass><PWD>*****</PWD>";
        // CDATA in a non-secret element is read through: its digits join the card, and the markup
        // is kept around the stars.
        QTest::newRow("CDATA in another element") << "<notes>4111 1111 <![CDATA[1111]]> 1111</notes>"
                                                     "<m><![CDATA[4111111111]]>111111</m>"
                                                  << "<notes>**** **** <![CDATA[****]]> 1111</notes>"
                                                     "<m><![CDATA[**********]]>**1111</m>";
        // Character references for blanks are kept as separators. A digit written as a reference,
        // escaped once or twice, counts as one digit and becomes a single star.
        QTest::newRow("character references") << "<notes>4111&#32;1111&#x20;1111&#160;1111</notes>"
                                                 "<m>&#52;111111111111111 &amp;#x34;012888888881881</m>"
                                              << "<notes>****&#32;****&#x20;****&#160;1111</notes>"
                                                 "<m>************1111 ************1881</m>";
        // Numbers the new separators join that are no card, and names that only look like secret ones.
        QTest::newRow("not joined: two line breaks") << "4111 1111\n\n1111 1111" << "4111 1111\n\n1111 1111";
        // Dates on two lines are not joined into a card, like the blank line in the row before.
        QTest::newRow("not a card: dates across lines") << "ordered 2024-05-03\n2024-06-01 shipped"
                                                        << "ordered 2024-05-03\n2024-06-01 shipped";
        // Phone numbers, prices and sums are not cards.
        QTest::newRow("not a card: phone, price") << "call +1 555 123 4567; 125.50 + 10.04 = 135.54%20total"
                                                  << "call +1 555 123 4567; 125.50 + 10.04 = 135.54%20total";
        // Names that merely begin like a secret name (passport_id, passengers, compass) are not
        // masked.
        QTest::newRow("not secret: alike names") << "passport_id: PP-1 passengers=2 compass: N time: 10:30"
                                                 << "passport_id: PP-1 passengers=2 compass: N time: 10:30";
        // A session_id attribute is masked, and an empty one is left empty.
        QTest::newRow("session id attribute") << "<kv_request session_id=\"S-2002\"/><kv_request session_id=\"\"/>"
                                              << "<kv_request session_id=\"*****\"/><kv_request session_id=\"\"/>";
    }
    void maskSecrets()
    {
        QFETCH(QString, xml);
        QFETCH(QString, masked);
        QCOMPARE(XRequest::MaskSecrets(xml), masked);
        // Masking twice changes nothing: the log masks what it is given again.
        QCOMPARE(XRequest::MaskSecrets(masked), masked);
    }

    // A parsed document hides a secret element's whole content, however its
    // name is spelled, and secret attributes; free text is described, an id
    // written as it is, whatever it looks like.
    void maskedDocument()
    {
        // The prefix spelled P: and the upper-case name must still be recognised, and the nested
        // <i> is hidden with the secret element's text.
        const XmlDoc doc = XmlDoc::Parse("<r xmlns:p=\"u\"><P:CC_V_NUMBER>7<i>3</i>7</P:CC_V_NUMBER>"
                                         "<b p:cvv=\"123\" ok=\"1\"/><cc_number>4111 1111 1111 1111</cc_number>"
                                         "<notes>4111-1111-1111-1111</notes><order_id>1234567812345678</order_id></r>");
        QVERIFY(!doc.IsNull());
        // Unlike MaskSecrets, the document masks a cc_number whole. Free text is replaced by its
        // length: "4111-1111-1111-1111" is 16 digits and 3 dashes, so 19 characters. order_id is
        // written as it is.
        QCOMPARE(XRequest::MaskedDocument(doc.Root()),
                 QString("<r xmlns:p=\"u\"><P:CC_V_NUMBER>*****</P:CC_V_NUMBER><b p:cvv=\"*****\" ok=\"1\"/>"
                         "<cc_number>*****</cc_number><notes>[note, 19 characters]</notes>"
                         "<order_id>1234567812345678</order_id></r>"));
    }

    // A refused request's error text goes into the log as what it is.
    void errorTextMasked()
    {
        // Response(9, {}, text) answers with result code 9 and an error text. The request fails,
        // and the log shows only a placeholder with the text's length.
        ServerFixture f;
        theApp().SetLogLevel(4);
        f.server.Script("newOrder", Body(FakeServer::Response(9, {}, "Card 4111 1111 1111 1111 (cvv=737) declined")));
        XRequest r("newOrder");
        QVERIFY(!r.Send());
        const QString log = f.t.LogText();
        // "Card 4111 1111 1111 1111 (cvv=737) declined" is 5 + 19 + 1 + 9 + 9 = 43 characters, the
        // length the placeholder must show.
        QVERIFY2(log.contains("[server's error text, 43 characters] [Code: 9]"), qPrintable(log));
        QVERIFY(!log.contains("4111"));
        QVERIFY(!log.contains("737"));
    }

    // An incoming order's answer carries the buyer's card: the trace keeps
    // neither the raw answer nor its parsed copy in clear.
    void traceNeverWritesCardData()
    {
        ServerFixture f;
        theApp().SetLogLevel(5);
        f.server.Script("getOrder", Body(FakeServer::Response(
                                        0, "<order><billing_info><cc_number>4111111111119876</cc_number>"
                                           "<cc_v_number>737</cc_v_number><cc_month>09</cc_month>"
                                           "<cc_year>2031</cc_year><payment_account>pp-acct@pay.example"
                                           "</payment_account></billing_info></order>")));
        XRequest r("getOrder");
        XmlNode billing = r.AddParam("billing_info");
        // A card is sent in the request as well, so the request side of the trace is checked along
        // with the answer.
        AddChildElement(billing, "cc_number", "5500 0000 0000 4444");
        QVERIFY(r.Send());
        // The caller still reads the clear value from the answer; only the trace is masked.
        QCOMPARE(r.GetResponseText("order/billing_info/cc_number"), QString("4111111111119876"));
        const QString log = f.t.LogText();
        // The payment block is hidden whole, the way out and the way back.
        QCOMPARE(log.count("<billing_info>*****</billing_info>"), 2);
        for (const char *clear : {"4111", "9876", "5500", "4444", ">737<", ">09<", "2031", "pp-acct"})
            QVERIFY2(!log.contains(clear), clear);
    }

    // The session id stands for the password while it lasts: neither the
    // login's answer nor a request sent again under it shows it in the trace.
    void traceNeverWritesSessionId()
    {
        ServerFixture f;
        theApp().SetLogLevel(5);
        f.server.Script("login", Body(FakeServer::Response(0, "<session_id>S-7f3a9c</session_id>")));
        // RealLogin runs the login against the scripted answer, and the session id is taken from
        // it.
        QVERIFY(RealLogin());
        QCOMPARE(theApp().GetSession().SessionId(), QString("S-7f3a9c"));
        XRequest r("getMainInfo");
        QVERIFY(r.Send());
        // A second send reuses the stored session, so the id would appear twice in the trace if it
        // were not masked.
        QVERIFY(r.Send());
        // The server still gets the real id in the attribute.
        QVERIFY(f.server.Requests().last().body.contains("session_id=\"S-7f3a9c\""));
        const QString log = f.t.LogText();
        QVERIFY(log.contains("<session_id>*****</session_id>"));
        QVERIFY(log.contains("session_id=\"*****\""));
        QVERIFY2(!log.contains("7f3a9c"), qPrintable(log));
    }

    // At the default log level no completion line is written. At level 4 the completion is logged
    // but the request body is not.
    void logLinesOnlyAtRaisedLevel()
    {
        ServerFixture f;
        XRequest r("getMainInfo");
        QVERIFY(r.Send());
        QVERIFY(!f.t.LogText().contains("Complete"));
        theApp().SetLogLevel(4);
        XRequest r2("getMainInfo");
        QVERIFY(r2.Send());
        QVERIFY(f.t.LogText().contains("Request Complete"));
        QVERIFY(!f.t.LogText().contains("Sending Request"));
    }

    // Each row scripts the poll answers and gives the expected return value, result code, status
    // text prefix, number of polls the server saw, and number of logins run.
    void outcomes_data()
    {
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<bool>("relogin");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("status");  // a prefix
        QTest::addColumn<int>("posts");
        QTest::addColumn<int>("logins");

        const QString network = "Korvant cannot connect to the network. ";
        // An HTTP error leaves no result code to read, so GetResultCode stays -1.
        QTest::newRow("http 500") << Answers{Body("oops", 500)} << false << false << false << -1
                                  << "HTTP Error: 500 Internal Server Error" << 1 << 0;
        // An HTTP 404 does not count as an expired session even with relogin, so no login runs.
        QTest::newRow("http 404 relogin") << Answers{Body("", 404)} << true << false << false << -1
                                          << "HTTP Error: 404 Not Found" << 1 << 0;
        // No answers are queued; the test points the request at a closed port, so nothing is
        // posted and the network advice is shown.
        QTest::newRow("refused") << Answers{} << false << true << false << -1 << network << 0 << 0;
        // A 4000-byte body cut short by the server. The server was reached, so a closed connection
        // is reported instead of network advice.
        FakeServer::Answer truncated = Body(FakeServer::Response(0, "<long>" + QByteArray(4000, 'x') + "</long>"));
        truncated.truncate = true;
        // The server was reached: no network advice, what happened instead.
        QTest::newRow("truncated") << Answers{truncated} << false << false << false << -1
                                   << "The connection was closed before the whole answer arrived." << 1 << 0;
        FakeServer::Answer dropped = Body("");
        dropped.drop = true;
        QTest::newRow("dropped") << Answers{dropped} << false << false << false << -1
                                 << "The connection was closed before the whole answer arrived." << 1 << 0;
        // The unclosed <a> makes the answer invalid XML although the root carries result_code 0.
        QTest::newRow("malformed") << Answers{Body("<kv_response result_code=\"0\"><a></kv_response>")} << false
                                   << false << false << -1 << "The server's answer is not valid XML" << 1 << 0;
        // A non-XML answer ends the request as well, and does not start a relogin.
        QTest::newRow("not xml") << Answers{Body("Service Unavailable")} << true << false << false << -1
                                 << "The server's answer is not valid XML" << 1 << 0;
        // An answer without result_code counts as success with code 0.
        QTest::newRow("no result_code") << Answers{Body("<kv_response><x>1</x></kv_response>")} << false << false
                                        << true << 0 << "Complete" << 1 << 0;
        // Code 7 is not an expired session, so no relogin runs; the server's text is shown with
        // its code appended.
        QTest::newRow("code 7") << Answers{Body(FakeServer::Response(7, {}, "Quote limit reached"))} << true << false
                                << false << 7 << "Quote limit reached [Code: 7]" << 1 << 0;
        // Code 4 with relogin: one login runs, the poll is sent again and the second answer
        // succeeds, making 2 posts and 1 login.
        QTest::newRow("code 4 then 0") << Answers{Body(FakeServer::Response(4, {}, "Session expired")),
                                                  Body(FakeServer::Response(0, "<x>done</x>"))}
                                       << true << false << true << 0 << "Complete" << 2 << 1;
        // A second code 4 after the relogin is not retried again: 2 posts, 1 login, and the
        // request fails with code 4.
        QTest::newRow("code 4 twice") << Answers{Body(FakeServer::Response(4, {}, "Session expired")),
                                                 Body(FakeServer::Response(4, {}, "Session expired"))}
                                      << true << false << false << 4 << "Session expired [Code: 4]" << 2 << 1;
        // Plain Send never logs in again, even for code 4.
        QTest::newRow("code 4 without relogin") << Answers{Body(FakeServer::Response(4, {}, "Session expired"))}
                                                << false << false << false << 4 << "Session expired [Code: 4]" << 1
                                                << 0;
    }
    void outcomes()
    {
        QFETCH(Answers, answers);
        QFETCH(bool, relogin);
        QFETCH(bool, refused);
        QFETCH(bool, ok);
        QFETCH(int, code);
        QFETCH(QString, status);
        QFETCH(int, posts);
        QFETCH(int, logins);

        ServerFixture f;
        theApp().SetMainWindowFlag(true);
        theApp().GetSession().LoggedIn("S-OLD");
        // Queued answers are served in order to successive poll posts.
        for (const FakeServer::Answer &a : answers)
            f.server.Enqueue("poll", a);
        // An empty URL sends to the fixture's server; only the refused row uses a closed port.
        const QString url = refused ? QString("http://127.0.0.1:%1/kvp").arg(ClosedPort()) : QString();
        XRequest r("poll", url);
        const bool result = relogin ? r.SendWithRelogin() : r.Send();
        QCOMPARE(result, ok);
        QCOMPARE(r.IsSuccess(), ok);
        QCOMPARE(r.GetResultCode(), code);
        QVERIFY2(r.GetStatusText().startsWith(status), qPrintable(r.GetStatusText()));
        // The status bar ends on the outcome, never on "Sending request ...".
        const QStringList shown = f.t.frame.log.Calls().filter("SetStatusText|");
        // value() returns an empty string when no status text was set, so the compare fails
        // cleanly instead of indexing past the end.
        QCOMPARE(shown.value(shown.size() - 1), ok ? QString("SetStatusText|Request complete")
                                                   : QString("SetStatusText|Request error"));
        QCOMPARE(f.Posts("poll"), posts);
        QCOMPARE(f.t.login.calls.load(), logins);
        // Only the relogin rows get here; the first poll carries the old session and the second
        // carries the one from the new login.
        if (logins > 0) {
            // The second attempt carries the session of the new login.
            const QList<FakeServer::Request> polls = f.server.RequestsFor("poll");
            QVERIFY(polls[0].body.contains("session_id=\"S-OLD\""));
            QVERIFY(polls[1].body.contains("session_id=\"S-1001\""));
        }
        // The successful rows answer <x>1</x> or, after relogin, <x>done</x>; answers.size() tells
        // them apart.
        if (ok)
            QCOMPARE(r.GetResponseText("x"), answers.size() > 1 ? QString("done") : QString("1"));
    }

    // Each row is a server error text far longer than MaxShownChars, built so a cut by UTF-16
    // units would fall inside a surrogate pair.
    void longServerTextsAreCutForShowing_data()
    {
        QTest::addColumn<QString>("message");
        // Cut points land in the middle of two-unit characters.
        QTest::newRow("ascii") << QString(200000, 'e');
        // U+1F600 takes two UTF-16 units, so 3000 of them are 6000 units.
        QTest::newRow("pairs") << QString("\U0001F600").repeated(3000);
        // The leading "x" shifts every pair by one unit, so a cut at an even unit count lands in
        // the middle of a pair.
        QTest::newRow("odd pairs") << "x" + QString("\U0001F600").repeated(3000);
    }
    void longServerTextsAreCutForShowing()
    {
        QFETCH(QString, message);
        ServerFixture f;
        theApp().SetLogLevel(4);
        FakeServer::Answer a = Body(FakeServer::Response(9, {}, message.toUtf8()));
        f.server.Enqueue("getQuery", a);
        XRequest r("getQuery");
        QVERIFY(!r.Send());
        for (const QString &shown : {r.GetStatusText(), r.GetErrorMessage()}) {
            // At most MaxShownChars code points of up to two units each, plus the three dots.
            QVERIFY2(shown.size() <= XRequest::MaxShownChars * 2 + 3, qPrintable(QString::number(shown.size())));
            QVERIFY(QStringView(shown).toUcs4().size() <= XRequest::MaxShownChars + 3);
            // Each high surrogate must be followed by a low one, and each low one preceded by a
            // high one, so no pair was split by the cut.
            for (qsizetype i = 0; i < shown.size(); ++i) {
                if (shown[i].isHighSurrogate())
                    QVERIFY(i + 1 < shown.size() && shown[i + 1].isLowSurrogate());
                else
                    QVERIFY(!shown[i].isLowSurrogate() || (i > 0 && shown[i - 1].isHighSurrogate()));
            }
        }
        QVERIFY(r.GetStatusText().endsWith("..."));
        // The status is cut to exactly MaxShownChars code points and followed by "...".
        QCOMPARE(QStringView(r.GetStatusText()).toUcs4().size(), XRequest::MaxShownChars + 3);
        // The log says what it was, not what it said.
        QVERIFY(f.t.LogText().contains(QString("[server's error text, %1 characters] [Code: 9]").arg(message.size())));
    }

    // A large list stays text until asked for; every reader still sees it.
    void largeListsReadWhenAskedFor()
    {
        // A 2000-item list with <total> after it; each loop pass sends a new request and reads the
        // list a different way.
        ServerFixture f;
        const QByteArray body = LargeQueryAnswer(2000, "<total>2000</total>");
        for (int reader = 0; reader < 4; ++reader) {
            f.server.Enqueue("getQuery", Body(body));
            XRequest r("getQuery");
            QVERIFY(r.Send());
            // <total> lies outside the list, so it can be read without touching the list itself.
            QCOMPARE(r.GetResponseText("total"), QString("2000"));
            switch (reader) {
            case 0:
                QCOMPARE(r.GetResponseNode("query_list").Children().size(), 2000);
                break;
            case 1:
                QCOMPARE(r.GetResponseText("query_list/query/query_id"), QString("Q0"));
                break;
            case 2:
                QCOMPARE(r.GetResponseRoot().Select("query_list").Children().size(), 2000);
                break;
            default:
                // A path with last() must find the final item, Q1999, so the whole list is read.
                QCOMPARE(r.GetResponseNode("//query[last()]/query_id").Text(), QString("Q1999"));
            }
        }
    }

    // A repeatable request goes over the connection its thread's last one
    // left open; any other gets a connection of its own (curl would send a
    // request again, unasked, when a kept connection was closed under it);
    // after a connection failed, the next one is new.
    void connectionKeptOnlyForRepeatableRequests()
    {
        // All sends run on one thread, since the kept connection belongs to the thread whose last
        // request left it open.
        ServerFixture f;
        FakeServer::Answer dropped;
        dropped.drop = true;
        QList<bool> sent;
        std::thread thread([&] {
            auto send = [&](const char *operation, bool repeatable) {
                XRequest r(operation);
                r.SetRepeatable(repeatable);
                sent << r.Send();
            };
            send("poll", true);
            send("poll", true);
            send("newOrder", false);
            send("poll", true);
            // The fifth poll gets a dropped connection, so the sixth must open a new one.
            f.server.Enqueue("poll", dropped);
            send("poll", true);
            send("poll", true);
        });
        thread.join();
        // Six sends in all: every one succeeds except the fifth, which got the dropped answer.
        QCOMPARE(sent, (QList<bool> {true, true, true, true, false, true}));
        const QList<FakeServer::Request> polls = f.server.RequestsFor("poll");
        // Five polls reached the server: sends 1, 2, 4, 5 and 6.
        QCOMPARE(polls.size(), 5);
        // Polls 1 to 3 share the first poll's client port, even with newOrder sent in between on
        // its own connection.
        for (int i : {1, 2, 3})
            QCOMPARE(polls[i].clientPort, polls[0].clientPort);
        // polls[4] is the sixth send, the first after the drop, and comes on a new connection.
        QVERIFY(polls[4].clientPort != polls[0].clientPort);
        const QList<FakeServer::Request> orders = f.server.RequestsFor("newOrder");
        QCOMPARE(orders.size(), 1);
        QVERIFY(orders[0].clientPort != polls[0].clientPort);
    }

    // A large list's items come one by one in their order, however far the
    // parse runs ahead of the reader; a reader that stops midway stops it.
    void largeListItemsComeInOrder()
    {
        ServerFixture f;
        f.server.Enqueue("poll", Body(LargeQueryAnswer(3000)));
        XRequest r("poll");
        // With lists parsed on demand, items are handed out while the parse runs.
        r.SetListsParsedOnDemand(true);
        QVERIFY(r.Send());
        QStringList ids;
        // The callback gets each <query> item of <query_list>; the ids must arrive as Q0 to Q2999
        // in order.
        r.ForEachResponseItem("query_list", "query",
                              [&](const XmlNode &node) { ids << GetChildText(node, QStringLiteral("query_id")); });
        QCOMPARE(ids.size(), 3000);
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(ids[i], "Q" + QString::number(i));

        int seen = 0;
        bool stopped = false;
        // An exception thrown by the callback leaves ForEachResponseItem. seen stays 1500, so no
        // item was delivered after the throw.
        try {
            r.ForEachResponseItem("query_list", "query", [&](const XmlNode &) {
                if (++seen == 1500)
                    throw std::runtime_error("enough");
            });
        } catch (const std::runtime_error &) {
            stopped = true;
        }
        QVERIFY(stopped);
        QCOMPARE(seen, 1500);
    }

    // An item's date read from its text, without parsing it, is the one the
    // parser reads, or nothing where the text could be read otherwise.
    void plainChildTextAgreesWithParser_data()
    {
        // plain is true where PlainChildText must return a value, and that value must equal what
        // the parser reads. false means it must return nothing, so a caller parses instead.
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<bool>("plain");
        QTest::newRow("plain") << QByteArray("<m><id>1</id><create_time>2024-03-05 10:00:00</create_time></m>") << true;
        // A missing child still gives a value, which must equal the parser's result for a missing
        // child.
        QTest::newRow("missing") << QByteArray("<m><id>1</id><other/></m>") << true;
        // Only a direct child counts; the nested <create_time> before it is passed over.
        QTest::newRow("deeper one first")
            << QByteArray("<m><x><create_time>A</create_time></x><create_time>B</create_time></m>") << true;
        // A longer name that starts with the wanted one is not taken for it.
        QTest::newRow("longer name first")
            << QByteArray("<m><create_time_x>A</create_time_x><create_time>B</create_time></m>") << true;
        // When the child appears twice, the first one is read.
        QTest::newRow("second ignored") << QByteArray("<m><create_time>A</create_time><create_time>B</create_time></m>")
                                        << true;
        QTest::newRow("empty element") << QByteArray("<m><a/><create_time/></m>") << true;
        QTest::newRow("blanks in tags") << QByteArray("<m ><a /><create_time\n>B</create_time >\n</m>") << true;
        QTest::newRow("blank text") << QByteArray("<m><create_time>  </create_time></m>") << true;
        QTest::newRow("greater-than in text") << QByteArray("<m><b>a > b</b><create_time>B</create_time></m>") << true;
        QTest::newRow("not ASCII") << QByteArray("<m><create_time>Zeit \xC3\xA9</create_time></m>") << true;
        // References, comments, CDATA, processing instructions, namespaces, '>' inside attributes,
        // prefixes, carriage returns and mixed content could make the raw text differ from the
        // parsed text, so PlainChildText must give no value.
        QTest::newRow("reference") << QByteArray("<m><create_time>a&amp;b</create_time></m>") << false;
        QTest::newRow("comment") << QByteArray("<m><!-- <create_time>A</create_time> --><create_time>B</create_time></m>")
                                 << false;
        QTest::newRow("CDATA") << QByteArray("<m><create_time><![CDATA[B]]></create_time></m>") << false;
        QTest::newRow("instruction") << QByteArray("<m><?pi x?><create_time>B</create_time></m>") << false;
        QTest::newRow("default namespace") << QByteArray("<m xmlns=\"urn:x\"><create_time>B</create_time></m>") << false;
        QTest::newRow("attribute with >") << QByteArray("<m><a t=\"x>y\"/><create_time>B</create_time></m>") << false;
        QTest::newRow("prefix") << QByteArray("<m xmlns:p=\"urn:p\"><p:create_time>B</p:create_time></m>") << false;
        QTest::newRow("carriage return") << QByteArray("<m><create_time>B\r\n</create_time></m>") << false;
        QTest::newRow("mixed content") << QByteArray("<m><create_time>B<b/>C</create_time></m>") << false;
    }
    void plainChildTextAgreesWithParser()
    {
        QFETCH(QByteArray, item);
        QFETCH(bool, plain);
        const XmlDoc doc = XmlDoc::Parse(item);
        QVERIFY(!doc.IsNull());
        // The item is scanned as raw bytes here; the parsed document is used only to compare.
        const std::optional<QString> text = XRequest::PlainChildText(item, "create_time");
        QCOMPARE(text.has_value(), plain);
        if (text)
            QCOMPARE(*text, GetChildText(doc.Root(), QStringLiteral("create_time")));
    }

    void warningCodeIsRead()
    {
        ServerFixture f;
        // warning_code is read from the root's attributes beside a result_code of 0.
        f.server.Enqueue("getQuery", Body("<kv_response result_code=\"0\" warning_code=\"600\"/>"));
        XRequest r("getQuery");
        QVERIFY(r.Send());
        QCOMPARE(r.GetWarningCode(), 600);
    }

    void silentServerEndsWithinTheTimeouts()
    {
        ServerFixture f;
        // The answer is delayed 3000 ms, far beyond the two lowered timeouts set below.
        FakeServer::Answer slow = Body(FakeServer::Response(0));
        slow.delayMs = 3000;
        f.server.Enqueue("poll", slow);
        XRequest::SetDefaultTimeouts(500, 700);
        XRequest r("poll");
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!r.Send());
        // Well under the 3000 ms delay, so the timeouts, not the answer, ended the request.
        QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(r.GetResultCode(), -1);
        QCOMPARE(r.GetStatusText(), QString("The server did not answer in time."));
        // The body went out before the server fell silent, so the server may have the request.
        QVERIFY(r.MayHaveReachedServer());
    }

    // Exit ends every transfer on the wire whatever thread sends it, and
    // leaves later requests (the logout) free to go out.
    void cancelInFlightEndsEveryTransfer()
    {
        ServerFixture f;
        // The server sends headers and then nothing, so both transfers hang until cancelled.
        f.server.Script("newQuery", FakeServer::FaultAnswer(FakeServer::Fault::SilentAfterHeaders));
        std::atomic<int> cancelled{0};
        std::atomic<int> reached{0};
        auto send = [&] {
            XRequest r("newQuery");
            if (!r.Send() && r.GetStatusText() == XRequest::CancelledText())
                ++cancelled;
            if (r.MayHaveReachedServer())
                ++reached;
        };
        QElapsedTimer timer;
        timer.start();
        std::thread a(send), b(send);
        // Wait until both posts have arrived, so both transfers are in flight before cancelling.
        QTRY_COMPARE_WITH_TIMEOUT(f.Posts("newQuery"), 2, 10000);
        // CancelInFlight returns how many transfers it ended; it is retried until it ends both.
        QTRY_VERIFY_WITH_TIMEOUT(XRequest::CancelInFlight() == 2, 5000);
        a.join();
        b.join();
        QVERIFY2(timer.elapsed() < 8000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(cancelled.load(), 2);
        QCOMPARE(reached.load(), 2);
        // Unlike CancelAll(), CancelInFlight leaves no flag behind, so a later request goes out
        // normally.
        f.server.Script("newQuery", Body(FakeServer::Response(0)));
        XRequest later("newQuery");
        QVERIFY2(later.Send(), qPrintable(later.GetStatusText()));

        // A server never reached never got the record.
        XRequest refused("newQuery", QString("http://127.0.0.1:%1/kvp").arg(ClosedPort()));
        // A request to a closed port never reached a server, so MayHaveReachedServer is false.
        QVERIFY(!refused.Send());
        QVERIFY(!refused.MayHaveReachedServer());
    }

    // A large text is sent from the tree as read: whole, with its length
    // declared, and again from its start after a redirect.
    void largeTextSentWholeAfterRedirect()
    {
        ServerFixture f;
        theApp().GetSession().LoggedIn("S-7");
        FakeServer::Answer redirect;
        // The first newDeal is answered with a redirect to /loop, and the second with the deal.
        redirect.fault = FakeServer::Fault::RedirectLoop;
        f.server.Enqueue("newDeal", redirect);
        f.server.Enqueue("newDeal", Body(FakeServer::Response(0, "<deal_id>D-1</deal_id>")));
        XRequest r("newDeal");
        // 20000 copies of a 10-byte line make 200000 raw bytes. Escaping '<', '&' and '>' only
        // makes the body larger.
        r.AddParam("deal").AddChildUtf8("content", QByteArray("line <&>\r\n").repeated(20000));
        QVERIFY2(r.Send(), qPrintable(r.GetStatusText()));
        QCOMPARE(r.GetResponseText("deal_id"), QString("D-1"));
        const QList<FakeServer::Request> sent = f.server.RequestsFor("newDeal");
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[1].path, QString("/loop"));
        // GetRequestXml gives the body as built, which both posts must match byte for byte.
        const QByteArray expected = r.GetRequestXml();
        QVERIFY(expected.contains("session_id=\"S-7\"") && expected.size() > 200000);
        for (const FakeServer::Request &req : sent) {
            // Both posts declare the full length and carry the same bytes, so the body was sent
            // again from its start after the redirect.
            QCOMPARE(req.headers.value("content-length"), QString::number(expected.size()));
            QVERIFY(req.body == expected);
        }
    }

    // An https server answering every POST with a redirect to an http
    // listener on this machine: nothing goes there, whatever the request
    // holds and however the redirect is worded.
    void httpsNeverRedirectedToHttp_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("element");
        QTest::addColumn<int>("status");
        QTest::newRow("login, 307") << "login" << "password" << 307;
        QTest::newRow("order, 308") << "newOrder" << "cc_number" << 308;
        QTest::newRow("order, 302") << "newOrder" << "cc_number" << 302;
        QTest::newRow("plain, 301") << "getMainInfo" << "notes" << 301;
    }
    void httpsNeverRedirectedToHttp()
    {
        QFETCH(QString, operation);
        QFETCH(QString, element);
        QFETCH(int, status);
        ServerFixture f;
        const std::string to = f.server.Url("/kvp").toStdString();
        // Every POST to the TLS server is redirected, with the row's status, to the plain fake
        // server.
        TlsServer tls([&](const httplib::Request &, httplib::Response &res) { res.set_redirect(to, status); });
        QVERIFY(tls.Start() > 0);
        // The test CA lets the client verify the TLS server; it is reset right after the send so
        // later tests use the default.
        XRequest::SetCaFile(tls.CaFile());
        XRequest r(operation, tls.Url());
        r.AddParam("passport_id", "P1000");
        r.AddParam(element, "4111 1111 1111 1111");
        QVERIFY(!r.Send());
        XRequest::SetCaFile(QString());
        // The secure server got the request: the refusal is not a failed handshake.
        QCOMPARE(tls.Posts(), 1);
        QVERIFY(tls.BytesPosted() > 0);
        // The plain fake server must get nothing, whatever the status code of the redirect.
        QCOMPARE(f.server.RequestCount(), 0);
        // The refusal names the unencrypted target address.
        QVERIFY2(r.GetStatusText().contains("unencrypted address (127.0.0.1)"), qPrintable(r.GetStatusText()));
    }

    // Redirects between secure addresses are followed, but a password or
    // card data never go to another host.
    void secureRedirects_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("followed");
        QTest::newRow("same host") << "password" << "127.0.0.1" << true;
        QTest::newRow("plain, other host") << "notes" << "localhost" << true;
        QTest::newRow("password, other host") << "password" << "localhost" << false;
        QTest::newRow("card, other host") << "cc_v_number" << "localhost" << false;
    }
    void secureRedirects()
    {
        QFETCH(QString, element);
        QFETCH(QString, host);
        QFETCH(bool, followed);
        ServerFixture f;
        TlsServer *server = nullptr;
        // The handler needs the server's own URL. The pointer is set after construction and before
        // Start, so it is set by the time any request arrives.
        TlsServer tls([&](const httplib::Request &req, httplib::Response &res) {
            if (req.path == "/kvp")
                res.set_redirect(server->Url("/moved", host).toStdString(), 307);
            else
                res.set_content(FakeServer::Response(0, "<moved>1</moved>").toStdString(), "text/xml");
        });
        server = &tls;
        QVERIFY(tls.Start() > 0);
        XRequest::SetCaFile(tls.CaFile());
        XRequest r("getMainInfo", tls.Url());
        r.AddParam(element, "737");
        const bool sent = r.Send();
        XRequest::SetCaFile(QString());
        QCOMPARE(sent, followed);
        // Two posts when the redirect is followed, one when it is refused.
        QCOMPARE(tls.Posts(), followed ? 2 : 1);
        if (followed)
            QCOMPARE(r.GetResponseText("moved"), QString("1"));
        else
            QVERIFY2(r.GetStatusText().contains("another host (localhost)"), qPrintable(r.GetStatusText()));
    }

    // Card data travel only encrypted, but to this machine (the test server).
    void cardOnlyOverHttps_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        // A documentation address and a named host are off this machine, so card data may not go
        // there over http.
        QTest::newRow("http, elsewhere") << "http://192.0.2.7/kvp" << false;
        QTest::newRow("http, named host") << "http://m.example/kvp" << false;
        // An empty row is replaced by the fixture's loopback URL; "localhost" by the same server
        // under that name.
        QTest::newRow("http, loopback") << "" << true;
        QTest::newRow("http, localhost") << "localhost" << true;
    }
    void cardOnlyOverHttps()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        ServerFixture f;
        if (url.isEmpty())
            url = f.server.Url();
        else if (url == "localhost")
            url = QString("http://localhost:%1/kvp").arg(f.server.Port());
        // Loopback and localhost do not count as sending in clear; the other addresses do.
        QCOMPARE(XRequest::SendsInClear(url), !allowed);
        XRequest r("newOrder", url);
        r.AddParam("billing_info").AddChild("cc_number", "4111 1111 1111 1111");
        QCOMPARE(r.Send(), allowed);
        if (!allowed)
            QVERIFY2(r.GetStatusText().startsWith("Card and payment data are sent only over an encrypted connection"),
                     qPrintable(r.GetStatusText()));
        // A refused request posts nothing at all.
        QCOMPARE(f.Posts("newOrder"), allowed ? 1 : 0);
    }

    // The member's agreement is kept per scheme, host and port; encrypted
    // and loopback addresses need none.
    void loginInClearNeedsTheMembersSay_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("after");
        const QString agreed = "http://192.0.2.7/kvp";
        // The address form adds the default port 80, so the agreed URL and one naming :80 share an
        // agreement.
        QTest::newRow("the agreed address") << agreed << "http://192.0.2.7:80" << false << true;
        QTest::newRow("its port named") << "http://192.0.2.7:80/other" << "http://192.0.2.7:80" << false << true;
        // Another port is another address, so the agreement does not cover it.
        QTest::newRow("another port") << "http://192.0.2.7:8080/kvp" << "http://192.0.2.7:8080" << false << false;
        // Host names are lower-cased in the address form.
        QTest::newRow("another host") << "http://M.example/kvp" << "http://m.example:80" << false << false;
        QTest::newRow("https") << "https://192.0.2.7/kvp" << "https://192.0.2.7:443" << true << true;
        QTest::newRow("loopback") << "http://127.0.0.9:81/kvp" << "http://127.0.0.9:81" << true << true;
        QTest::newRow("localhost") << "http://localhost/kvp" << "http://localhost:80" << true << true;
        QTest::newRow("ipv6 loopback") << "http://[::1]:81/kvp" << "http://[::1]:81" << true << true;
    }
    void loginInClearNeedsTheMembersSay()
    {
        QFETCH(QString, url);
        QFETCH(QString, address);
        QFETCH(bool, before);
        QFETCH(bool, after);
        // Only the test app is needed: these calls check addresses and settings without sending.
        TestApp t;
        theApp().GetSession().LoggedIn("S-77");
        QCOMPARE(XRequest::ServerAddress(url), address);
        QCOMPARE(XRequest::MayCarryLogin(url), before);
        // SessionIdFor gives the session only where a login may be carried, and an empty string
        // elsewhere.
        QCOMPARE(XRequest::SessionIdFor(url), before ? QString("S-77") : QString());
        XRequest::AllowInClear("http://192.0.2.7/kvp");
        QCOMPARE(XRequest::MayCarryLogin(url), after);
        QCOMPARE(XRequest::SessionIdFor(url), after ? QString("S-77") : QString());
        // Kept in the settings file.
        QVERIFY(theSettings().Save());
        // The settings file is read into a fresh object, and the space-separated
        // UnencryptedServers list must hold the agreed address.
        XSettings reread(t.SettingsFile());
        reread.init();
        QVERIFY(reread.GetString("UnencryptedServers").split(' ').contains("http://192.0.2.7:80"));
    }

    // A marketplace on an address of this machine other than loopback, over
    // http: nothing carrying the password or the session goes there before
    // the member agreed; card data, sent or asked for, never.
    void nothingSecretInClearWithoutTheMembersSay_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("element");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("agreed");
        // A value of 1 expects the NotAgreedText status; 2 expects the card-data refusal.
        QTest::addColumn<int>("refusal"); // 0 sent, 1 not agreed, 2 card data
        QTest::newRow("login") << "login" << "password" << false << false << 1;
        QTest::newRow("login, agreed") << "login" << "password" << false << true << 0;
        QTest::newRow("new profile") << "newProfile" << "password" << false << false << 1;
        QTest::newRow("changed password") << "changeProfile" << "password" << true << false << 1;
        QTest::newRow("session") << "getMainInfo" << "notes" << true << false << 1;
        QTest::newRow("session, agreed") << "getMainInfo" << "notes" << true << true << 0;
        // Without a login and with no password there is nothing secret, so the request is sent
        // without any agreement.
        QTest::newRow("nothing secret") << "getMainInfo" << "notes" << false << false << 0;
        // getOrder is refused even when agreed and logged in, since its answer can hold card data.
        QTest::newRow("order fetched") << "getOrder" << "order_id" << false << false << 2;
        QTest::newRow("order fetched, agreed") << "getOrder" << "order_id" << true << true << 2;
    }
    void nothingSecretInClearWithoutTheMembersSay()
    {
        QFETCH(QString, operation);
        QFETCH(QString, element);
        QFETCH(bool, loggedIn);
        QFETCH(bool, agreed);
        QFETCH(int, refusal);
        // A non-loopback IPv4 address of this machine, so the URL counts as clear while the server
        // is still local.
        const QString host = FakeServer::OtherAddress();
        if (host.isEmpty())
            QSKIP("This machine has no IPv4 address but loopback to reach a server in clear.");
        TestApp t;
        FakeServer server;
        QVERIFY(server.Start(host) > 0);
        // Every operation gets its sample answer, so a request that is sent succeeds.
        SampleAnswers::ScriptAll(server);
        const QString url = server.Url();
        QVERIFY(XRequest::SendsInClear(url));
        if (loggedIn)
            theApp().GetSession().LoggedIn("S-4242");
        if (agreed)
            XRequest::AllowInClear(url);
        XRequest r(operation, url);
        r.AddParam("passport_id", "P1000");
        r.AddParam(element, "hunter2-1");
        QCOMPARE(r.Send(), refusal == 0);
        // A refused request must not reach the server at all.
        QCOMPARE(server.RequestCount(), refusal == 0 ? 1 : 0);
        if (refusal == 1)
            QCOMPARE(r.GetStatusText(), XRequest::NotAgreedText(url));
        if (refusal == 2)
            QVERIFY2(r.GetStatusText().startsWith("Card and payment data are sent only over an encrypted connection"),
                     qPrintable(r.GetStatusText()));
    }

    // A request carrying the password or the session follows no redirect
    // that changes scheme, host or port; one carrying neither may.
    void redirectsKeepTheAddress_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("refusal");
        // Each refusal is the start of the expected status text; an empty refusal means the
        // redirect is followed.
        QTest::newRow("password, other port") << "password" << false << "port" << "another address (http://127.0.0.1:";
        QTest::newRow("session, other port") << "notes" << true << "port" << "another address (http://127.0.0.1:";
        QTest::newRow("session, other host") << "notes" << true << "host" << "another host (localhost)";
        QTest::newRow("session, same address") << "notes" << true << "path" << "";
        QTest::newRow("nothing secret, other port") << "notes" << false << "port" << "";
    }
    void redirectsKeepTheAddress()
    {
        QFETCH(QString, element);
        QFETCH(bool, loggedIn);
        QFETCH(QString, to);
        QFETCH(QString, refusal);
        ServerFixture f;
        const std::string other = f.server.Url().toStdString();
        // "port" targets the fixture's server on another port. "host" names this server as
        // localhost. "path" is a relative redirect on the same address.
        Redirector server([&](int port) {
            return to == "port"   ? other
                   : to == "host" ? QString("http://localhost:%1/moved").arg(port).toStdString()
                                  : std::string("/moved");
        });
        if (loggedIn)
            theApp().GetSession().LoggedIn("S-9");
        XRequest r("getMainInfo", server.Url());
        r.AddParam(element, "hunter2-2");
        QCOMPARE(r.Send(), refusal.isEmpty());
        // Posts are counted on both servers: 1 when the redirect is refused, 2 when it is
        // followed.
        QCOMPARE(server.Posts() + f.server.RequestCount(), refusal.isEmpty() ? 2 : 1);
        if (!refusal.isEmpty())
            QVERIFY2(r.GetStatusText().contains(refusal), qPrintable(r.GetStatusText()));
    }

    // A redirect to another scheme than http(s) is refused before anything
    // goes there, though something listens at the address it names.
    void redirectToOtherSchemeRefused_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("ftp") << "ftp";
        QTest::newRow("gopher") << "gopher";
        QTest::newRow("dict") << "dict";
        QTest::newRow("telnet") << "telnet";
    }
    void redirectToOtherSchemeRefused()
    {
        QFETCH(QString, scheme);
        TestApp t;
        QTcpServer listener;
        // The listener proves that nothing connects to the address the redirect names.
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        const std::string to = QString("%1://127.0.0.1:%2/kvp").arg(scheme).arg(listener.serverPort()).toStdString();
        Redirector server([&](int) { return to; });
        XRequest r("getMainInfo", server.Url());
        r.AddParam("notes", "n");
        QVERIFY(!r.Send());
        QCOMPARE(r.GetStatusText(),
                 "The server sent the request on to an address that is not a web address. Nothing was sent there (" +
                     scheme + ").");
        // Only the first post reached the redirector.
        QCOMPARE(server.Posts(), 1);
        // No connection may arrive within 200 ms.
        QVERIFY(!listener.waitForNewConnection(200));
    }

    // A body whose source fails half-way is not taken for a cancel: the
    // request fails with the source's reason. Work beside the send runs
    // once, whether the request is sent or not.
    void sourceFailureAndWorkBeside()
    {
        ServerFixture f;
        f.server.Enqueue("newDeal", Body(FakeServer::Response(0)));
        struct Failing : XmlTextSource
        {
            // Bytes handed out so far.
            qint64 at = 0;
            // Declares 1 MiB (1048576 bytes) but gives only 300000 bytes, then -1, so the body
            // fails part of the way through.
            qint64 EscapedSize() const override { return 1 << 20; }
            qint64 Read(char *out, qint64 max) override
            {
                if (at >= 300000)
                    return -1;
                // Caps each read at the 300000-byte limit, so the -1 comes on the read after it is
                // reached.
                const qint64 n = qMin(max, 300000 - at);
                std::memset(out, 'x', size_t(n));
                at += n;
                return n;
            }
            // Rewind resets the position, so a resend reads from the start.
            void Rewind() override { at = 0; }
            QString Error() const override { return "Cannot read wheel.jpg: it changed"; }
        };
        XRequest r("newDeal");
        r.SetStreamedText(r.AddParam("content"), std::make_shared<Failing>());
        std::atomic<int> runs{0};
        // The work passed to RunBeside must run exactly once per request, sent or not.
        r.RunBeside([&] { ++runs; });
        QVERIFY(!r.Send());
        // The status is the source's Error() text, not the cancel text.
        QCOMPARE(r.GetStatusText(), QString("Cannot read wheel.jpg: it changed"));
        QCOMPARE(runs.load(), 1);
        // A second send fails again and does not run the work again.
        QVERIFY(!r.Send());
        QCOMPARE(runs.load(), 1);
        {
            // A request destroyed without being sent still runs its work once, which brings runs
            // to 2.
            XRequest never("newDeal");
            never.RunBeside([&] { ++runs; });
        }
        QCOMPARE(runs.load(), 2);
    }

    // Whether the server can have the record: only once the whole body went
    // out and no whole answer said otherwise.
    void whatTheServerCanHave_data()
    {
        // mayHave is true only when the whole body went out and no whole answer came back.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("mayHave");
        QTest::newRow("cancel with the body half sent") << "cancel midway" << false;
        QTest::newRow("HTTP 500 arrived whole") << "http 500" << false;
        QTest::newRow("no answer after the whole body") << "silent" << true;
    }
    void whatTheServerCanHave()
    {
        QFETCH(QString, how);
        QFETCH(bool, mayHave);
        ServerFixture f;
        // A body of 4 MB read slowly: a cancel comes while it goes out.
        struct Slow : XmlTextSource
        {
            qint64 at = 0;
            qint64 EscapedSize() const override { return 4 << 20; }
            qint64 Read(char *out, qint64 max) override
            {
                // Each chunk is capped by the caller's buffer, by 64 KiB and by what remains of
                // the 4 MiB.
                const qint64 n = qMin<qint64>(qMin<qint64>(max, 64 << 10), (4 << 20) - at);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                std::memset(out, 'x', size_t(n));
                at += n;
                return n;
            }
            void Rewind() override { at = 0; }
            QString Error() const override { return {}; }
        };
        XRequest r("newQuote");
        if (how == "cancel midway") {
            f.server.Enqueue("newQuote", Body(FakeServer::Response(0)));
            r.SetStreamedText(r.AddParam("content"), std::make_shared<Slow>());
        } else if (how == "http 500") {
            // A whole HTTP 500 answer arrives, so the server said the request did not go through.
            f.server.Enqueue("newQuote", FakeServer::FaultAnswer(FakeServer::Fault::Http500));
        } else {
            // The server falls silent after its headers, so the cancel at 800 ms comes after the
            // whole body went out.
            f.server.Enqueue("newQuote", FakeServer::FaultAnswer(FakeServer::Fault::SilentAfterHeaders));
        }
        std::thread canceller([&] {
            // 300 ms falls inside the slow body; 800 ms gives the silent case time to send its
            // small body first.
            std::this_thread::sleep_for(std::chrono::milliseconds(how == "silent" ? 800 : 300));
            r.Cancel();
        });
        QVERIFY(!r.Send());
        canceller.join();
        QCOMPARE(r.MayHaveReachedServer(), mayHave);
        // Only the HTTP 500 case received a status; the others were cancelled before any answer.
        QCOMPARE(r.GetHttpStatus() != 0, how == "http 500");
    }

    void cancelAbortsATransfer()
    {
        ServerFixture f;
        FakeServer::Answer slow = Body(FakeServer::Response(0));
        slow.delayMs = 3000;
        f.server.Enqueue("poll", slow);
        XRequest r("poll");
        // Cancel is called from another thread 200 ms into the 3000 ms delay.
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            r.Cancel();
        });
        QElapsedTimer timer;
        timer.start();
        const bool sent = r.Send();
        canceller.join();
        QVERIFY(!sent);
        // Well under the 3000 ms delay, so the cancel ended the transfer.
        QVERIFY(timer.elapsed() < 2500);
        QVERIFY(r.GetStatusText().contains("cancelled"));

        // After the exit flag nothing goes out at all.
        XRequest::CancelAll();
        // After CancelAll() a new request fails without a result code and never reaches the
        // server; cleanup() lifts the flag afterwards.
        XRequest later("poll");
        QVERIFY(!later.Send());
        QCOMPARE(later.GetResultCode(), -1);
        // Only the first, cancelled poll reached the server.
        QCOMPARE(f.Posts("poll"), 1);
    }

    void concurrentExpiriesLogInOnce()
    {
        ServerFixture f;
        theApp().GetSession().LoggedIn("S-OLD");
        // Both workers' first polls get code 4; later polls get the default answer.
        f.server.Enqueue("poll", Body(FakeServer::Response(4)));
        f.server.Enqueue("poll", Body(FakeServer::Response(4)));
        FakeServer::Answer slowLogin = SampleAnswers::Answer("login.xml");
        // The 300 ms delay keeps the first login running while the second worker's expiry arrives,
        // so both must wait for a single login.
        slowLogin.delayMs = 300;
        f.server.Script("login", slowLogin);
        std::atomic<int> successes{0};
        auto worker = [&] {
            XRequest r("poll");
            if (r.SendWithRelogin())
                ++successes;
        };
        std::thread a(worker), b(worker);
        a.join();
        b.join();
        QCOMPARE(successes.load(), 2);
        // One login for two expiries, with each worker sending its poll twice: 4 polls.
        QCOMPARE(f.t.login.calls.load(), 1);
        QCOMPARE(f.Posts("login"), 1);
        QCOMPARE(f.Posts("poll"), 4);
    }

    void reloginCannotRecurse()
    {
        ServerFixture f;
        // A login that itself sends a request whose session is refused.
        f.server.Script("getProfile", Body(FakeServer::Response(4)));
        // The login itself sends a request with relogin whose session is refused. That inner
        // request must not start a second login.
        f.t.login.onLogin = [] {
            XRequest inner("getProfile");
            inner.SendWithRelogin();
            return RealLogin();
        };
        f.server.Enqueue("poll", Body(FakeServer::Response(4)));
        XRequest r("poll");
        QVERIFY(r.SendWithRelogin());
        // Exactly one login ran, and the inner getProfile was sent once and not retried.
        QCOMPARE(f.t.login.calls.load(), 1);
        QCOMPARE(f.Posts("getProfile"), 1);
    }
};

// Defines the test program's main for this class. The moc include below is needed because the
// Q_OBJECT class is declared in this .cpp file.
KORVANT_TEST_MAIN(TestXRequest)
#include "tst_xrequest.moc"
