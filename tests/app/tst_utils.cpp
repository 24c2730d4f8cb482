/*
 * Unit tests for the Utils helpers and CSortStringArray: number and money formatting and parsing,
 * string helpers, random digits, byte-order sorting, and XSL transformation through libxml with a
 * cache of compiled sheets. Most checks come in pairs, where a _data slot fills a table of named
 * rows and the matching slot QFETCHes each row and compares one call's result. The XSL tests build
 * a TestApp, write sheets into its XSL folder, call Utils::TransformXml and then read the dialog
 * log for error message boxes. Tests whose outcome depends on what is already cached call
 * Utils::ClearXslCache before they start.
 */
#include "TestApp.h"
#include "TestEnv.h"

#include "app/CSortStringArray.h"
#include "app/Utils.h"

#include <QDate>
#include <QTcpServer>

#include <libxml/parser.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace {
// Creates the parent folders first, so a path under a fresh folder can be written. Truncate
// matters when a shorter sheet replaces a longer one at the same path, because otherwise the old
// tail would remain. A failed QVERIFY here returns only from this helper, but it still marks the
// running test as failed.
void WriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Copies /record/name into the paragraph with id name and the xsl-path parameter into the one with
// id path. Tests can then check how document text is escaped and which value TransformXml passes
// as xsl-path, which the tests expect to equal the XSL folder.
const QByteArray kDetailSheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:output method=\"html\" encoding=\"UTF-8\"/>"
    "<xsl:param name=\"xsl-path\"/>"
    "<xsl:template match=\"/\">"
    "<html><body><p id=\"name\"><xsl:value-of select=\"/record/name\"/></p><p id=\"path\"><xsl:value-of select=\"$xsl-path\"/></p></body></html>"
    "</xsl:template>"
    "</xsl:stylesheet>";

// Log entries are fields joined by "|", so an XSL error box is a MessageBox call that holds the
// title as a whole field. Returns the first such call, or an empty string when there is none.
QString XslError(TestApp &t)
{
    for (const QString &call : t.dialogs.log.Calls()) {
        if (call.startsWith("MessageBox|") && call.contains("|Error of XSL transformation|"))
            return call;
    }
    return QString();
}
} // namespace

// Qt Test case class whose private slots QTest runs as test functions, each slot named with _data
// supplying the rows for the slot of the same base name.
class TestUtils : public QObject
{
    Q_OBJECT
private slots:
    void formatNumber_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("money");
        // FormatMoney is expected to give the FormatNumber text with "$" placed after any minus
        // sign, for example -1234.5 with 2 decimals gives "-$1,234.50".
        QTest::newRow("grouping") << 1234567.891 << 2 << "1,234,567.89" << "$1,234,567.89";
        QTest::newRow("negative no decimals") << -1234.4 << 0 << "-1,234" << "-$1,234";
        QTest::newRow("three digits") << 999.0 << 0 << "999" << "$999";
        QTest::newRow("thousand") << 1000.0 << 0 << "1,000" << "$1,000";
        QTest::newRow("pads decimals") << 123.0 << 2 << "123.00" << "$123.00";
        QTest::newRow("small negative") << -0.25 << 2 << "-0.25" << "-$0.25";
        QTest::newRow("negative money") << -1234.5 << 2 << "-1,234.50" << "-$1,234.50";
        QTest::newRow("six digits") << -100000.0 << 1 << "-100,000.0" << "-$100,000.0";
        // A decimal count below zero acts as 0, so 1234.0 with -3 prints as "1,234".
        QTest::newRow("negative decimals count as 0") << 1234.0 << -3 << "1,234" << "$1,234";
        QTest::newRow("zero") << 0.0 << 2 << "0.00" << "$0.00";
        // Non-finite input, NaN here and infinity on the next row, prints as zero with the
        // requested decimals rather than as "nan" or "inf".
        QTest::newRow("NaN") << std::nan("") << 2 << "0.00" << "$0.00";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 0 << "0" << "$0";
        // -1e-310 rounds to 0.00 at two decimals, so like other values that round to zero it
        // carries no minus sign.
        QTest::newRow("denormal") << -1e-310 << 2 << "0.00" << "$0.00";
        // A negative amount that rounds to zero is zero, without a sign.
        QTest::newRow("rounds to zero") << -0.005 << 0 << "0" << "$0";
        QTest::newRow("rounds to zero cents") << -0.004 << 2 << "0.00" << "$0.00";
        // Negative zero prints without a sign, the same as positive zero.
        QTest::newRow("negative zero") << -0.0 << 1 << "0.0" << "$0.0";
        // Large values print every integer digit in groups of three, never in exponent form: 1e20
        // gives 21 digits in seven groups.
        QTest::newRow("huge") << 1e20 << 0 << "100,000,000,000,000,000,000" << "$100,000,000,000,000,000,000";
    }
    void formatNumber()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, number);
        QFETCH(QString, money);
        // Both functions share each row, so any row checks the plain and the money form of the
        // same value.
        QCOMPARE(Utils::FormatNumber(value, decimals), number);
        QCOMPARE(Utils::FormatMoney(value, decimals), money);
    }

    void normalizeMoney_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("money");
        // NormalizeMoney is expected to read the number out of loose text, skipping the "$", group
        // commas and leading blanks, and then format it as money, for example "1,234.5" with 2
        // decimals gives "$1,234.50". Text with no number gives zero.
        QTest::newRow("round trip") << "$1,234,567" << 0 << "$1,234,567";
        QTest::newRow("leading blanks") << "  12.5" << 2 << "$12.50";
        QTest::newRow("grouped plain") << "1,234.5" << 2 << "$1,234.50";
        QTest::newRow("no number") << "abc" << 2 << "$0.00";
        QTest::newRow("empty") << "" << 0 << "$0";
        QTest::newRow("negative as formatted") << "-$1,234.50" << 2 << "-$1,234.50";
    }
    void normalizeMoney()
    {
        QFETCH(QString, text);
        QFETCH(int, decimals);
        QFETCH(QString, money);
        QCOMPARE(Utils::NormalizeMoney(text, decimals), money);
    }

    void strToDouble_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "1.5" << 1.5;
        // Parsing skips leading blanks and stops at the first character that cannot continue the
        // number, so trailing text is ignored.
        QTest::newRow("leading number") << "  -2.25abc" << -2.25;
        QTest::newRow("exponent") << "1e3" << 1000.0;
        QTest::newRow("plus") << "+3" << 3.0;
        // The comma ends the number, so "1,5" reads as 1 whatever the C locale's decimal point is.
        QTest::newRow("comma is not a point") << "1,5" << 1.0;
        QTest::newRow("none") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        // "nan" and an exponent too large for a double, 1e999 on the next row, both yield 0 rather
        // than a non-finite value.
        QTest::newRow("nan") << "nan" << 0.0;
        QTest::newRow("overflow") << "1e999" << 0.0;
    }
    void strToDouble()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(Utils::StrToDouble(text), value);
    }

    // Qt takes LC_NUMERIC from the environment; a comma locale must change nothing.
    void numbersUnderCommaLocale()
    {
        // A TestApp is created here although no XSL is used; the checks that follow only touch
        // Utils.
        TestApp t;
        // setlocale returns a pointer that later setlocale calls may overwrite, so its name is
        // copied into a QByteArray before switching.
        const QByteArray saved = std::setlocale(LC_NUMERIC, nullptr);
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
            QFAIL("de_DE.UTF-8 is not available (scripts/setup.sh generates it)");
        // Confirms the switch took effect, so the calls below really run with a comma as the C
        // decimal point.
        QCOMPARE(std::localeconv()->decimal_point[0], ',');
        const QString number = Utils::FormatNumber(1234567.891, 2);
        const QString money = Utils::FormatMoney(-1234.5, 2);
        const QString normal = Utils::NormalizeMoney("$1,234.5", 2);
        const double parsed = Utils::StrToDouble("2.75");
        const int integer = Utils::StrToInt(" 2147483648");
        // The locale is restored before any QCOMPARE, because a failing QCOMPARE returns from the
        // slot and would leave the comma locale in place for later tests.
        std::setlocale(LC_NUMERIC, saved.constData());
        QCOMPARE(number, QStringLiteral("1,234,567.89"));
        QCOMPARE(money, QStringLiteral("-$1,234.50"));
        QCOMPARE(normal, QStringLiteral("$1,234.50"));
        QCOMPARE(parsed, 2.75);
        // " 2147483648" is one above INT_MAX and is expected to clamp to it, the same as in
        // strToInt.
        QCOMPARE(integer, std::numeric_limits<int>::max());
    }

    void strToInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "42" << 42;
        QTest::newRow("blanks sign tail") << " -7x" << -7;
        QTest::newRow("plus") << "+5" << 5;
        // Only the integer part is read, so "12.9" gives 12 and is not rounded up.
        QTest::newRow("decimal cut") << "12.9" << 12;
        QTest::newRow("none") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("max") << "2147483647" << std::numeric_limits<int>::max();
        // Values out of int range clamp to the nearest limit instead of wrapping, so INT_MAX + 1
        // stays INT_MAX and INT_MIN - 1 stays INT_MIN.
        QTest::newRow("max + 1") << "2147483648" << std::numeric_limits<int>::max();
        QTest::newRow("far above") << "99999999999999999999999" << std::numeric_limits<int>::max();
        QTest::newRow("min") << "-2147483648" << std::numeric_limits<int>::min();
        QTest::newRow("below min") << "-2147483649" << std::numeric_limits<int>::min();
        QTest::newRow("far below") << "-99999999999999999999999" << std::numeric_limits<int>::min();
    }
    void strToInt()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(Utils::StrToInt(text), value);
    }

    void strToRating_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rating");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("three") << "3" << 3;
        QTest::newRow("five") << "5" << 5;
        // Ratings above 5 clamp to 5, while empty or non-numeric text gives 0.
        QTest::newRow("six") << "6" << 5;
        QTest::newRow("seven") << "7" << 5;
        QTest::newRow("text") << "abc" << 0;
    }
    void strToRating()
    {
        QFETCH(QString, text);
        QFETCH(int, rating);
        QCOMPARE(Utils::StrToRating(text), rating);
    }

    void compareNumbers()
    {
        // Strings are compared as numbers, so "10" is greater than "9" even though it sorts first
        // as text. "2x" reads as 2 and so equals "2".
        QCOMPARE(Utils::CompareNumbers("10", "9"), 1);
        QCOMPARE(Utils::CompareNumbers("2", "2x"), 0);
        QCOMPARE(Utils::CompareNumbers("-1", "0"), -1);
    }

    void isNumeric_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("numeric");
        // Empty and blank-only text count as numeric. Only plain digits with blanks around them
        // pass, and a point, a sign or a blank between digits fails.
        QTest::newRow("blanks only") << "   " << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("digits with blanks") << " 123 " << true;
        QTest::newRow("letter after") << "12a" << false;
        QTest::newRow("point") << "1.5" << false;
        QTest::newRow("sign") << "-1" << false;
        QTest::newRow("blank inside") << "1 2" << false;
    }
    void isNumeric()
    {
        QFETCH(QString, text);
        QFETCH(bool, numeric);
        QCOMPARE(Utils::IsNumeric(text), numeric);
    }

    void escapeSqlQuotes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        // Every single quote is doubled, runs included, so three quotes become six.
        QTest::newRow("name") << "O'Brien" << "O''Brien";
        QTest::newRow("pair doubled") << "a''b" << "a''''b";
        QTest::newRow("run of three") << "'''" << "''''''";
        QTest::newRow("none") << "plain" << "plain";
        QTest::newRow("empty") << "" << "";
    }
    void escapeSqlQuotes()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(Utils::EscapeSqlQuotes(text), escaped);
    }

    void addHttpPrefix_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("result");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("bare host") << "www.example.com" << "http://www.example.com";
        QTest::newRow("http") << "http://a.b" << "http://a.b";
        QTest::newRow("upper HTTP") << "HTTP://a.b" << "HTTP://a.b";
        QTest::newRow("https") << "https://a.b" << "https://a.b";
        QTest::newRow("mixed HtTpS") << "HtTpS://a.b" << "HtTpS://a.b";
        QTest::newRow("other scheme") << "ftp://a.b" << "http://ftp://a.b";
        QTest::newRow("looks like http") << "httpx.com" << "http://httpx.com";
    }
    void addHttpPrefix()
    {
        QFETCH(QString, url);
        QFETCH(QString, result);
        QCOMPARE(Utils::AddHttpPrefix(url), result);
    }

    void toCrLf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        // Each bare LF becomes CR LF, while existing CR LF pairs and a lone CR are left as they
        // are.
        QTest::newRow("mixed") << "a\nb\r\nc" << "a\r\nb\r\nc";
        QTest::newRow("leading") << "\n" << "\r\n";
        QTest::newRow("kept") << "\r\n\r\n" << "\r\n\r\n";
        QTest::newRow("lone CR") << "a\rb" << "a\rb";
        QTest::newRow("two LF") << "a\n\n" << "a\r\n\r\n";
    }
    void toCrLf()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(Utils::ToCrLf(text), result);
    }

    void randomDigitsAndYear()
    {
        QSet<QChar> seen;
        // 300 calls give 2400 digits, enough that each of the nine allowed digits appears. Only
        // the first call passes true.
        for (int i = 0; i < 300; ++i) {
            const QString digits = Utils::GenerateRandomDigits(i == 0);
            QCOMPARE(digits.size(), 8);
            for (QChar c : digits) {
                // Digits run from 0 to 8 only, and the check on seen below requires all nine of
                // them to appear.
                QVERIFY(c >= u'0' && c <= u'8');
                seen.insert(c);
            }
        }
        QCOMPARE(seen.size(), 9);
        QCOMPARE(Utils::GetCurrentYear(), QString::number(QDate::currentDate().year()));
    }

    void sortStringArray()
    {
        // Sort orders by code unit, so every uppercase ASCII letter comes before every lowercase
        // one, and é (U+00E9) sorts after all of them.
        CSortStringArray list({"b", "B", "a", "Z", "\u00e9"});
        list.Sort();
        QCOMPARE(QStringList(list), QStringList({"B", "Z", "a", "b", "\u00e9"}));
        // The comparator receives its arguments swapped, which reverses the order and so puts é
        // first.
        list.Sort([](const QString &a, const QString &b) { return CSortStringArray::CompareBytes(b, a); });
        QCOMPARE(list.first(), QStringLiteral("\u00e9"));
    }

    // --- XSL ---------------------------------------------------------------------------

    void transform()
    {
        TestApp t;
        WriteFile(t.App().GetXslFolder() + "/detail.xsl", kDetailSheet);
        // The escaped ampersand in the input must come out escaped in the HTML, showing that the
        // value is written as text and not as markup.
        const QString html = Utils::TransformXml(QByteArray("<record><name>Brake &amp; pad</name></record>"),
                                                 "detail.xsl");
        QVERIFY2(html.contains("<p id=\"name\">Brake &amp; pad</p>"), qPrintable(html));
        QVERIFY2(html.contains("<p id=\"path\">" + t.App().GetXslFolder() + "</p>"), qPrintable(html));
        QVERIFY(XslError(t).isEmpty());
    }

    // A folder name with both quote kinds reaches the sheet as a string, never as XPath.
    void pathParameterIsQuoted()
    {
        TestApp t;
        // The folder name holds an apostrophe, double quotes and ") or (1". Pasted into an XPath
        // expression it would fail to parse or change the expression's meaning, so the check below
        // only passes if the name reaches the sheet as a literal string.
        const QString program = TestEnv::NewFolder() + "/it's a \"test\") or (1";
        // GetXslFolder is read after this change, so the sheet is written to the folder under the
        // quoted name.
        t.App().SetModuleFolder(program);
        WriteFile(t.App().GetXslFolder() + "/detail.xsl", kDetailSheet);
        const QString html = Utils::TransformXml(QByteArray("<record/>"), "detail.xsl");
        QVERIFY2(XslError(t).isEmpty(), qPrintable(XslError(t)));
        QVERIFY2(html.contains("<p id=\"path\">" + t.App().GetXslFolder() + "</p>"), qPrintable(html));
    }

    void transformErrors_data()
    {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<QByteArray>("xml");
        // An empty sheet column means no file is written at all (see the isEmpty check in
        // transformErrors), so the name points at nothing.
        QTest::newRow("missing sheet") << QByteArray() << QByteArray("<record/>");
        QTest::newRow("malformed document") << kDetailSheet << QByteArray("<record><name>x</record>");
        QTest::newRow("empty document") << kDetailSheet << QByteArray();
        QTest::newRow("malformed sheet") << QByteArray("<xsl:stylesheet version=\"1.0\" xmlns:xsl=") << QByteArray("<r/>");
        // "<html/>" is well-formed XML but not a stylesheet, so parsing succeeds and compiling it
        // must fail.
        QTest::newRow("not a sheet") << QByteArray("<html/>") << QByteArray("<r/>");
        // xsl:message with terminate="yes" aborts the transform while it runs, so this row checks
        // failure at run time rather than at load time.
        QTest::newRow("terminating message")
            << QByteArray("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:template match=\"/\"><xsl:message terminate=\"yes\">stop here</xsl:message></xsl:template>"
    "</xsl:stylesheet>")
            << QByteArray("<r/>");
    }
    void transformErrors()
    {
        QFETCH(QByteArray, sheet);
        QFETCH(QByteArray, xml);
        TestApp t;
        // Every row uses the name bad.xsl, so the cache is cleared to keep an earlier row's result
        // from being served.
        Utils::ClearXslCache();
        if (!sheet.isEmpty())
            WriteFile(t.App().GetXslFolder() + "/bad.xsl", sheet);
        QVERIFY(Utils::TransformXml(xml, "bad.xsl").isEmpty());
        QVERIFY2(!XslError(t).isEmpty(), qPrintable(t.dialogs.log.Calls().join('\n')));
        // Each failure must produce exactly one message box, never a second report for the same
        // error.
        QCOMPARE(t.dialogs.log.Count("MessageBox|"), 1);
    }

    // A sheet may not reach the network nor write files.
    void securityRefusals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("newFolder");  // the file's folder does not exist yet
        QTest::newRow("document() over http")
            << QByteArray("<xsl:copy-of select=\"document('http://127.0.0.1:PORT/x.xml')\"/>") << true;
        const QByteArray xslWrite = "<xsl:document href=\"OUT\" method=\"text\">x</xsl:document>";
        const QByteArray exslWrite =
            "<exsl:document xmlns:exsl=\"http://exslt.org/common\" href=\"OUT\" method=\"text\">x</exsl:document>";
        QTest::newRow("xsl:document into an existing folder") << xslWrite << false;
        QTest::newRow("xsl:document creating a folder") << xslWrite << true;
        QTest::newRow("exsl:document into an existing folder") << exslWrite << false;
        QTest::newRow("exsl:document creating a folder") << exslWrite << true;
    }
    void securityRefusals()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, newFolder);
        TestApp t;
        // The listener binds localhost on a free port that replaces PORT in the sheet body. If the
        // sheet tried to fetch the URL, a connection would be left pending.
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        // The newFolder rows put the output under a "sub" folder that does not exist yet, so the
        // test can also check that the folder is not created.
        const QString out = TestEnv::NewFolder() + (newFolder ? "/sub/written.txt" : "/written.txt");
        body.replace("PORT", QByteArray::number(listener.serverPort())).replace("OUT", out.toUtf8());
        // Version 1.1 and the exsl extension prefix make xsl:document and exsl:document count as
        // instructions, not as literal result elements, so the rows truly try to write.
        const QByteArray sheet = "<xsl:stylesheet version=\"1.1\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\""
                                 " extension-element-prefixes=\"exsl\" xmlns:exsl=\"http://exslt.org/common\">"
                                 "<xsl:template match=\"/\"><out>" + body + "</out></xsl:template></xsl:stylesheet>";
        WriteFile(t.App().GetXslFolder() + "/evil.xsl", sheet);
        // The cache is cleared after writing the sheet, because evil.xsl from a previous row could
        // otherwise be served.
        Utils::ClearXslCache();
        const QString html = Utils::TransformXml(QByteArray("<r/>"), "evil.xsl");
        QVERIFY(!QFileInfo::exists(out));
        // In the new-folder rows the "sub" folder must still be missing, while in the others the
        // existing parent must still be there.
        QCOMPARE(QFileInfo::exists(QFileInfo(out).path()), !newFolder);
        QVERIFY(!listener.hasPendingConnections());
        QVERIFY2(html.isEmpty(), qPrintable(html));
        QVERIFY(!XslError(t).isEmpty());
    }

    // A missing or broken sheet is reported once, not read again until it
    // changes, and used as soon as it is mended.
    void failedSheetReportedOnceUntilChanged_data()
    {
        QTest::addColumn<QByteArray>("sheet");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("broken") << QByteArray("<xsl:stylesheet version=\"1.0\" xmlns:xsl=");
    }
    void failedSheetReportedOnceUntilChanged()
    {
        QFETCH(QByteArray, sheet);
        TestApp t;
        Utils::ClearXslCache();
        const QString path = t.App().GetXslFolder() + "/once.xsl";
        // The folder is created even in the missing row, so the failure comes from the absent file
        // and not from an absent folder.
        QDir().mkpath(t.App().GetXslFolder());
        if (!sheet.isEmpty())
            WriteFile(path, sheet);
        // Three calls with one message box (checked below) show that a failed load is remembered
        // rather than reported again on each call.
        for (int i = 0; i < 3; ++i)
            QVERIFY(Utils::TransformXml(QByteArray("<record/>"), "once.xsl").isEmpty());
        QCOMPARE(t.dialogs.log.Count("MessageBox|"), 1);
        QVERIFY(!XslError(t).isEmpty());
        // Rewriting the file changes it, so the next call compiles the sheet again and succeeds
        // without a further message box.
        WriteFile(path, kDetailSheet);
        QVERIFY(Utils::TransformXml(QByteArray("<record><name>ok</name></record>"), "once.xsl").contains(">ok<"));
        QCOMPARE(t.dialogs.log.Count("MessageBox|"), 1);
    }

    // A changed sheet is compiled again; the cached one serves until then.
    void changedSheetRecompiled()
    {
        TestApp t;
        const QString path = t.App().GetXslFolder() + "/v.xsl";
        // Builds a text-output sheet whose only output is the given literal text.
        auto sheet = [](const QByteArray &text) {
            return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                   "<xsl:output method=\"text\"/><xsl:template match=\"/\">" + text + "</xsl:template></xsl:stylesheet>";
        };
        WriteFile(path, sheet("one"));
        QCOMPARE(Utils::TransformXml(QByteArray("<r/>"), "v.xsl"), QStringLiteral("one"));
        // The second call with the file unchanged must give the same text, served from the cache.
        QCOMPARE(Utils::TransformXml(QByteArray("<r/>"), "v.xsl"), QStringLiteral("one"));
        // "second" also differs in length from "one", so this case changes the file size as well
        // as its content.
        WriteFile(path, sheet("second"));
        QCOMPARE(Utils::TransformXml(QByteArray("<r/>"), "v.xsl"), QStringLiteral("second"));
    }

    // A fresh read compiles a sheet again only when a file it was read from
    // changed: the sheet or one it imports, also within the same second.
    void freshReadCompilesOnlyAChangedSheet()
    {
        TestApp t;
        Utils::ClearXslCache();
        const QString folder = t.App().GetXslFolder();
        const QString path = folder + "/main.xsl";
        const auto write = [&](const QByteArray &mainText, const QByteArray &importedText) {
            WriteFile(folder + "/common.xsl",
                      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                      "<xsl:template name=\"shared\">" + importedText + "</xsl:template></xsl:stylesheet>");
            WriteFile(path, "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                            "<xsl:import href=\"common.xsl\"/><xsl:output method=\"text\"/><xsl:template match=\"/\">"
                            + mainText + "<xsl:call-template name=\"shared\"/></xsl:template></xsl:stylesheet>");
        };
        const auto load = [&] {
            QString error;
            Utils::XslSheet sheet = Utils::LoadXslSheet(path, &error, true);
            // QVERIFY2 returns without a value on failure, which would not compile in a lambda
            // that returns a sheet, so it runs in its own inner lambda. On failure load still
            // returns the empty sheet and the test is marked failed.
            [&] { QVERIFY2(sheet, qPrintable(error)); }();
            return sheet;
        };
        write("a", "1");
        const Utils::XslSheet first = load();
        // Loading again with no file changed must return the very same compiled object.
        QCOMPARE(load().get(), first.get());
        write("a", "2");  // the imported sheet edited
        const Utils::XslSheet second = load();
        QVERIFY(second.get() != first.get());
        QCOMPARE(Utils::TransformXml(QByteArray("<r/>"), "main.xsl"), QStringLiteral("a2"));
        // "a" and "b" have the same length and are written within the same second, so the change
        // can be noticed neither by size nor by a whole-second time.
        write("b", "2");  // the sheet itself, its size unchanged
        QVERIFY(load().get() != second.get());
        QCOMPARE(Utils::TransformXml(QByteArray("<r/>"), "main.xsl"), QStringLiteral("b2"));
    }

    // The parsed-document form leaves the caller's document as it was.
    void documentOverloadKeepsSource()
    {
        TestApp t;
        WriteFile(t.App().GetXslFolder() + "/strip.xsl",
                  "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                  "<xsl:strip-space elements=\"*\"/><xsl:output method=\"text\"/>"
                  "<xsl:template match=\"/\"><xsl:value-of select=\"count(//node())\"/></xsl:template>"
                  "</xsl:stylesheet>");
        // The blank text nodes between elements are what strip-space removes. After stripping,
        // count(//node()) counts r, a, text 1, b and text 2, which gives 5.
        const QByteArray xml = "<r>\n  <a>1</a>\n  <b>2</b>\n</r>";
        xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), nullptr, nullptr, 0);
        QVERIFY(doc);
        auto dump = [doc] {
            xmlChar *bytes = nullptr;
            int size = 0;
            xmlDocDumpMemory(doc, &bytes, &size);
            // The bytes are copied into the QByteArray before xmlFree releases the buffer that
            // libxml allocated.
            QByteArray out(reinterpret_cast<const char *>(bytes), size);
            xmlFree(bytes);
            return out;
        };
        const QByteArray before = dump();
        QCOMPARE(Utils::TransformXml(doc, "strip.xsl"), QStringLiteral("5"));
        // An identical dump shows that the blank text nodes stripped for the transform are still
        // in the caller's document.
        QCOMPARE(dump(), before);
        // The test parsed the document, so it frees it itself; TransformXml received only a
        // pointer to it.
        xmlFreeDoc(doc);
    }
};

// The moc output is included at the end because TestUtils, which uses Q_OBJECT, is declared in
// this source file and not in a header.
KORVANT_TEST_MAIN(TestUtils)
#include "tst_utils.moc"
