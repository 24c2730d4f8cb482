// What reaches the log is chosen by the field a text comes from: every
// secret in every shape, through every road that writes a server's text into
// the log, is written nowhere; lines of everyday figures are written as they
// are.

#include "NetTestUtil.h"
#include "SecretShapes.h"

#include "app/SecretText.h"

#include "TestEnv.h"

using namespace SecretShapes;

namespace {

QString Escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// The ways a shape arrives in a server's answer.
enum class Carrier { FreeTextElement, OtherElement, Attribute, Markup, WholeBody };

QByteArray AnswerWith(Carrier carrier, const QString &shape)
{
    switch (carrier) {
    case Carrier::FreeTextElement:
        return FakeServer::Response(0, "<message><message_body>" + Escaped(shape).toUtf8() + "</message_body></message>");
    case Carrier::OtherElement:
        return FakeServer::Response(0, "<order><order_id>Q-1</order_id><info>" + Escaped(shape).toUtf8() +
                                           "</info></order>");
    case Carrier::Attribute:
        return FakeServer::Response(0, "<item status=\"" + Escaped(shape).toUtf8() + "\" id=\"7\"/>");
    case Carrier::Markup:
        // Written into the answer as it stands: tags and references are
        // markup then (the answer may no longer be XML).
        return FakeServer::Response(0, "<info>" + shape.toUtf8() + "</info>");
    case Carrier::WholeBody:
        return shape.toUtf8();
    }
    return {};
}

struct Case
{
    QString label;
    Kind kind;
    QString value;
    QString shape;
};

QList<Case> Cases()
{
    QList<Case> cases;
    for (const Shape &shape : All()) {
        for (const QString &value : Values(shape.kind))
            cases.append({QString("%1 [%2]").arg(QLatin1String(shape.name), value), shape.kind, value,
                          Expand(shape, value)});
    }
    return cases;
}

} // namespace

Q_DECLARE_METATYPE(Carrier)

class TestLogFields : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { static NetInit net; }

    void theShapesAreForty()
    {
        QCOMPARE(All().size(), 40);
        QVERIFY(Cases().size() > 100);
    }

    // Each case through a log line of its own: the last net under every line.
    void noShapeInALogLine()
    {
        TestApp t;
        theApp().SetLogLevel(5);
        QStringList leaks;
        for (const Case &c : Cases()) {
            const qsizetype before = t.LogText().size();
            theApp().WriteLog(c.shape, QStringLiteral("Test"), 1);
            const QString written = t.LogText().mid(before);
            QVERIFY(!written.isEmpty());
            const QString leak = Leaked(written, c.kind, c.value);
            if (!leak.isEmpty())
                leaks << c.label + ": \"" + leak + "\" in " + written.trimmed();
        }
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join('\n')));
    }

    // A refused request's error text, at level 4 (its status line) and at
    // level 5 (its trace as well).
    void noShapeFromAnErrorText_data()
    {
        QTest::addColumn<int>("level");
        QTest::newRow("status line") << 4;
        QTest::newRow("status line and trace") << 5;
    }
    void noShapeFromAnErrorText()
    {
        QFETCH(int, level);
        ServerFixture f;
        theApp().SetLogLevel(level);
        QStringList leaks;
        for (const Case &c : Cases()) {
            f.server.Enqueue("newOrder", FakeServer::Answer{FakeServer::Response(9, {}, Escaped(c.shape).toUtf8())});
            const qsizetype before = f.t.LogText().size();
            XRequest r("newOrder");
            QVERIFY(!r.Send());
            QCOMPARE(r.GetResultCode(), 9);
            // The member still reads what the server said.
            QCOMPARE(r.GetErrorMessage(), c.shape.left(XRequest::MaxShownChars));
            const QString written = f.t.LogText().mid(before);
            QVERIFY(written.contains("[Code: 9]"));
            const QString leak = Leaked(written, c.kind, c.value);
            if (!leak.isEmpty())
                leaks << c.label + ": \"" + leak + "\" in " + written.trimmed();
        }
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join('\n')));
    }

    // The answer's trace at level 5, wherever in the answer the shape stands.
    void noShapeInTheTrace_data()
    {
        QTest::addColumn<Carrier>("carrier");
        QTest::newRow("free text element") << Carrier::FreeTextElement;
        QTest::newRow("other element") << Carrier::OtherElement;
        QTest::newRow("attribute") << Carrier::Attribute;
        QTest::newRow("markup") << Carrier::Markup;
        QTest::newRow("not XML") << Carrier::WholeBody;
    }
    void noShapeInTheTrace()
    {
        QFETCH(Carrier, carrier);
        ServerFixture f;
        theApp().SetLogLevel(5);
        QStringList leaks;
        for (const Case &c : Cases()) {
            f.server.Enqueue("getOrder", FakeServer::Answer{AnswerWith(carrier, c.shape)});
            const qsizetype before = f.t.LogText().size();
            XRequest r("getOrder");
            r.Send();
            const QString written = f.t.LogText().mid(before);
            QVERIFY(written.contains("Sending Request"));
            const QString leak = Leaked(written, c.kind, c.value);
            if (!leak.isEmpty())
                leaks << c.label + ": \"" + leak + "\" in " + written.trimmed();
        }
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join('\n')));
    }

    // The parsed document as the trace writes it, called directly.
    void noShapeInAMaskedDocument_data() { noShapeInTheTrace_data(); }
    void noShapeInAMaskedDocument()
    {
        QFETCH(Carrier, carrier);
        QStringList leaks;
        int parsed = 0;
        for (const Case &c : Cases()) {
            const XmlDoc doc = XmlDoc::Parse(AnswerWith(carrier, c.shape));
            if (doc.IsNull())
                continue;
            ++parsed;
            const QString written = XRequest::MaskedDocument(doc.Root());
            QVERIFY(written.startsWith("<kv_response") || carrier == Carrier::WholeBody);
            const QString leak = Leaked(written, c.kind, c.value);
            if (!leak.isEmpty())
                leaks << c.label + ": \"" + leak + "\" in " + written;
        }
        QVERIFY(parsed > 0 || carrier == Carrier::WholeBody);
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join('\n')));
    }

    // Everyday lines go into the log as they are: no masking of dates,
    // prices, phone numbers, timestamps, part, tracking or order numbers.
    void ordinaryLinesWrittenAsTheyAre()
    {
        TestApp t;
        theApp().SetLogLevel(5);
        QStringList changed;
        const QStringList lines = OrdinaryLines(2000);
        for (const QString &line : lines) {
            if (SecretText::MaskText(line) != line)
                changed << line + " -> " + SecretText::MaskText(line);
        }
        QVERIFY2(changed.isEmpty(), qPrintable(QString("%1 of %2 changed:\n").arg(changed.size()).arg(lines.size()) +
                                                changed.mid(0, 40).join('\n')));
        // And through the log itself.
        for (const QString &line : lines.mid(0, 11))
            theApp().WriteLog(line, QStringLiteral("Test"), 1);
        const QString log = t.LogText();
        for (const QString &line : lines.mid(0, 11))
            QVERIFY2(log.contains(line), qPrintable(line));
    }

    // The trace writes the protocol's values as they are and keeps the
    // exchange's structure.
    void traceKeepsValuesAndStructure()
    {
        const XmlDoc doc = XmlDoc::Parse(
            "<kv_response result_code=\"0\"><order id=\"1234567812345670\"><order_id>9876543210123456</order_id>"
            "<create_time>2024-05-03 10:15:00</create_time><price>959.00</price><quantity>12</quantity>"
            "<p_name>Alternator</p_name><status>NEW</status><notes>call me: 555-123-4567</notes>"
            "<billing_info><cc_number>4111111111111111</cc_number><name>A. Buyer</name></billing_info>"
            "<session_id>S-1</session_id></order><filter>@si_state,,IL,,#EQ</filter></kv_response>");
        QVERIFY(!doc.IsNull());
        QCOMPARE(XRequest::MaskedDocument(doc.Root()),
                 QString("<kv_response result_code=\"0\"><order id=\"1234567812345670\">"
                         "<order_id>9876543210123456</order_id><create_time>2024-05-03 10:15:00</create_time>"
                         "<price>959.00</price><quantity>12</quantity><p_name>Alternator</p_name>"
                         "<status>NEW</status><notes>[note, 21 characters]</notes>"
                         "<billing_info>*****</billing_info><session_id>*****</session_id></order>"
                         "<filter>@si_state,,IL,,#EQ</filter></kv_response>"));
    }
};

KORVANT_TEST_MAIN(TestLogFields)
#include "tst_logfields.moc"
