/*
 * Tests the XML helpers with Qt Test: the free reader and writer functions on XmlNode, XmlDoc
 * parsing and outline cutting, byte-level text children, and XmlReadStream, which serialises a
 * tree in pieces. Most checks write a tree with ToXml, parse it back and compare, so each writer
 * is held to what the parser reads. Each data-driven slot pairs a _data function that adds QTest
 * columns and rows with a slot of the same name that fetches them. The three utf8Child slots share
 * one table, and readStreamWithSource reuses readStreamMatchesToXml_data. initTestCase runs before
 * the other slots and builds one static NetInit for the whole run.
 */
#include "TestApp.h"
#include "TestEnv.h"

#include "net/NetInit.h"
#include "app/Utils.h"
#include "net/XmlUtil.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <cstring>
#include <functional>
#include <QDateTime>
#include <QDir>
#include <QTemporaryFile>

#include <unistd.h>

// QTest runs each private slot as one test case, in declaration order, after initTestCase; rows
// from a matching _data slot run the test once per row.
class TestXmlUtil : public QObject
{
    Q_OBJECT
private slots:
    // A function-local static is built on the first call and lives until program exit, so the
    // NetInit setup stays in place for every later slot and is not repeated.
    void initTestCase() { static NetInit net; }

    void readersOnEmptyNodesGiveEmptyValues()
    {
        // A default XmlNode stands for a missing element: every reader below must return an empty
        // QString, XmlTime(0) or a null node for it rather than throw.
        const XmlNode none;
        QCOMPARE(GetChildText(none, "a"), QString());
        QCOMPARE(GetChildTextN(none, "a", 3), QString());
        QCOMPARE(GetAttributeText(none, "id"), QString());
        QCOMPARE(GetChildDate(none, "d"), XmlTime(0));
        QVERIFY(SelectNode(none, "a").IsNull());
        XmlDoc doc = XmlDoc::Parse("<r a='1'><x>t</x></r>");
        // On a real document a missing child, a text() step and a malformed XPath all give a null
        // node, so a bad path fails quietly here while the writers in the next slot throw.
        QVERIFY(SelectNode(doc.Root(), "missing").IsNull());
        QVERIFY(SelectNode(doc.Root(), "x/text()").IsNull());  // not an element
        QVERIFY(SelectNode(doc.Root(), "[[bad xpath").IsNull());
        // GetChildText also accepts an attribute step: "@a" reads the root's attribute a and gives
        // "1".
        QCOMPARE(GetChildText(doc.Root(), "@a"), QString("1"));
        QCOMPARE(GetChildText(doc.Root(), "x"), QString("t"));
    }

    void writersThrowOnEmptyParent()
    {
        // Writers are strict where readers are lenient: a default node has no parent to attach to,
        // and "bad name" holds a space, which XML does not allow in an element name, so both raise
        // XmlError.
        QVERIFY_THROWS_EXCEPTION(XmlError, AddChildElement(XmlNode(), "a", "b"));
        XmlDoc doc = CreateDomDocument("r");
        QVERIFY_THROWS_EXCEPTION(XmlError, AddChildElement(doc.Root(), "bad name", "b"));
    }

    void childTextN_data()
    {
        // The limit counts characters, not UTF-16 units or bytes: for "a😀b" with max 2 the emoji,
        // two UTF-16 units, stays whole and the result is "a😀". For the umlaut row max 3 keeps
        // three characters, although each of them is two UTF-8 bytes. Max 0 gives an empty string.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("expected");
        QTest::newRow("shorter") << "abc" << 10 << "abc";
        QTest::newRow("longer") << "abcdef" << 4 << "abcd";
        QTest::newRow("accents") << QString::fromUtf8("ÄÖÜäöü") << 3 << QString::fromUtf8("ÄÖÜ");
        QTest::newRow("astral kept whole") << QString::fromUtf8("a😀b") << 2 << QString::fromUtf8("a😀");
        QTest::newRow("zero") << "abc" << 0 << "";
    }
    void childTextN()
    {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QString, expected);
        XmlDoc doc = CreateDomDocument("r");
        // Writing the text and parsing it again means the limit acts on text that went through
        // escaping and decoding, not on the QString passed in.
        AddChildElement(doc.Root(), "t", text);
        // Through text, then back through the parser, as an answer would come.
        XmlDoc back = XmlDoc::Parse(doc.ToXml());
        QCOMPARE(GetChildTextN(back.Root(), "t", max), expected);
    }

    void numberWritersIgnoreTheLocale_data()
    {
        // German writes a comma as the decimal separator and dots between thousands, so a
        // locale-aware formatter would produce "2,00". The rows require two fixed decimals with a
        // dot.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 2.0 << "2.00";
        QTest::newRow("rounded") << 3.14159 << "3.14";
        // 2.675 alone is stored as a double slightly below 2.675 and would round down; the extra
        // digits keep the expected "2.68" independent of that.
        QTest::newRow("up") << 2.675001 << "2.68";
        QTest::newRow("negative") << -0.5 << "-0.50";
        QTest::newRow("large") << 1234567.891 << "1234567.89";
    }
    void numberWritersIgnoreTheLocale()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        // The default locale is switched only around the writers and reset before the comparisons.
        // A failing QCOMPARE returns from the slot, so resetting earlier keeps German from leaking
        // into later slots.
        QLocale::setDefault(QLocale(QLocale::German));
        XmlDoc doc = CreateDomDocument("r");
        AddChildElementFloat(doc.Root(), "f", value);
        AddChildElementInt(doc.Root(), "i", -1234567);
        // 9876543210 needs more than 32 bits, so AddChildElementLong must keep the full 64-bit
        // value; the int row also checks that no group separators appear.
        AddChildElementLong(doc.Root(), "l", 9876543210LL);
        QLocale::setDefault(QLocale::c());
        QCOMPARE(GetChildText(doc.Root(), "f"), expected);
        QCOMPARE(GetChildText(doc.Root(), "i"), QString("-1234567"));
        QCOMPARE(GetChildText(doc.Root(), "l"), QString("9876543210"));
    }

    void cdataAndTextEscaping()
    {
        XmlDoc doc = CreateDomDocument("r");
        // AddChildElementMB puts the value into a CDATA section, while AddChildElement escapes it
        // as text. Both must parse back to the same raw string.
        AddChildElementMB(doc.Root(), "c", "a<b&c");
        AddChildElement(doc.Root(), "t", "a<b&c");
        // ToXml(false) gives the compact form without a declaration, as
        // whitespaceOnlyTextIsDropped shows, so contains() can match exact fragments.
        const QByteArray xml = doc.ToXml(false);
        QVERIFY(xml.contains("<c><![CDATA[a<b&c]]></c>"));
        QVERIFY(xml.contains("<t>a&lt;b&amp;c</t>"));
        XmlDoc back = XmlDoc::Parse(xml);
        QCOMPARE(GetChildText(back.Root(), "c"), QString("a<b&c"));
        QCOMPARE(GetChildText(back.Root(), "t"), QString("a<b&c"));
    }

    void childDate_data()
    {
        // Rows cover ISO dates with a space or a T before the time, and US month/day/year with a
        // 12-hour clock: "3:15 PM" gives 15:15 and "12:05:09 AM" gives 00:05:09. The rest must
        // give XmlTime(0): 1899-12-30, an impossible February 30, hour 25, words and empty text.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");  // invalid: 0
        const QDateTime none;
        QTest::newRow("iso date") << "2008-05-17" << QDateTime(QDate(2008, 5, 17), QTime(0, 0));
        QTest::newRow("iso time") << "2008-05-17 10:20:30" << QDateTime(QDate(2008, 5, 17), QTime(10, 20, 30));
        QTest::newRow("iso T") << "2008-05-17T10:20:30.250" << QDateTime(QDate(2008, 5, 17), QTime(10, 20, 30));
        QTest::newRow("us pm") << "05/20/2008 3:15 PM" << QDateTime(QDate(2008, 5, 20), QTime(15, 15));
        QTest::newRow("us 12 am") << "05/20/2008 12:05:09 AM" << QDateTime(QDate(2008, 5, 20), QTime(0, 5, 9));
        QTest::newRow("us date") << "12/31/1999" << QDateTime(QDate(1999, 12, 31), QTime(0, 0));
        QTest::newRow("1899") << "1899-12-30" << none;
        QTest::newRow("impossible") << "2023-02-30" << none;
        QTest::newRow("bad hour") << "2008-05-17 25:00" << none;
        QTest::newRow("words") << "yesterday" << none;
        QTest::newRow("empty") << "" << none;
    }
    void childDate()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        XmlDoc doc = CreateDomDocument("r");
        AddChildElement(doc.Root(), "d", text);
        // The expected QDateTimes carry no time zone and so are local times. The comparison is
        // therefore in epoch seconds, which also drops the .250 milliseconds of the "iso T" row.
        // An invalid expected value maps to XmlTime(0).
        QCOMPARE(GetChildDate(doc.Root(), "d"), expected.isValid() ? expected.toSecsSinceEpoch() : XmlTime(0));
    }

    void parsing_data()
    {
        // Besides malformed input, each row whose DOCTYPE declares an entity is refused, whether
        // the entity is internal, external or nested. In the last row a is 10 characters, b is 10
        // a's (100 characters) and c is 10 b's (1000 characters), so four c's would expand to 4000
        // characters.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("plain") << QByteArray("<r><a>1</a></r>") << true;
        QTest::newRow("declaration") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>") << true;
        QTest::newRow("unclosed") << QByteArray("<r><a>1</r>") << false;
        QTest::newRow("truncated") << QByteArray("<r><a>1</a") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("text only") << QByteArray("HTTP ok") << false;
        QTest::newRow("internal entity")
            << QByteArray("<!DOCTYPE r [<!ENTITY e \"boom\">]><r>&e;</r>") << false;
        QTest::newRow("external entity")
            << QByteArray("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>") << false;
        QTest::newRow("laughs")
            << QByteArray("<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                          "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><r>&c;&c;&c;&c;</r>")
            << false;
    }
    void parsing()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QString error;
        XmlDoc doc = XmlDoc::Parse(text, &error);
        QCOMPARE(!doc.IsNull(), ok);
        // For every row the two results agree: a null document comes with a message, and a parsed
        // document leaves error empty.
        QCOMPARE(error.isEmpty(), ok);
    }

    void whitespaceOnlyTextIsDropped()
    {
        // Text nodes made only of whitespace between elements are dropped on parse, so Children()
        // sees just a and b. The spaces inside a's text are kept because that text has a non-blank
        // character, which is why Root().Text() yields " x ".
        XmlDoc doc = XmlDoc::Parse("<r>\n  <a> x </a>\n  <b/>\n</r>");
        const QList<XmlNode> kids = doc.Root().Children();
        QCOMPARE(kids.size(), 2);
        QCOMPARE(doc.Root().Text(), QString(" x "));
        QCOMPARE(doc.ToXml(false), QByteArray("<r><a> x </a><b/></r>"));
    }


    // A document that owns its names shares nothing with its parser, which
    // goes on parsing on its own thread while another reads the document.
    void ownedNamesShareNoTableWithTheParser()
    {
        // With Names::Owned the parsed document keeps its own name strings, so its raw dict
        // pointer is null and nothing ties it to the reader.
        XmlDoc::Reader reader(XmlDoc::Reader::Names::Owned);
        const XmlDoc doc = reader.Parse("<r>\n <a id=\"1\">x</a> <b>yz</b>\n</r>");
        QVERIFY(!doc.IsNull());
        QVERIFY(doc.Raw()->dict == nullptr);
        QCOMPARE(doc.ToXml(false), QByteArray("<r><a id=\"1\">x</a><b>yz</b></r>"));
        // The same reader can parse again after the first document, and it still reports malformed
        // input with a null document.
        QVERIFY(reader.Parse("<r><a></r>").IsNull());
    }
    // Whitespace between elements reads the same however it was written, so
    // what we write reads back and writes again unchanged.
    void blanksAsReferencesReadLikePlainOnes_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QByteArray>("written");
        // A character reference to a blank counts as whitespace just like a literal blank, so
        // between elements it is dropped.
        QTest::newRow("space before an element") << QByteArray("<r>&#32;<b/></r>") << QByteArray("<r><b/></r>");
        QTest::newRow("tab and carriage return") << QByteArray("<r>&#9;\r<b/>\r\n</r>") << QByteArray("<r><b/></r>");
        QTest::newRow("line feed after an element") << QByteArray("<r><b/>&#10;<c/>&#32;</r>")
                                                    << QByteArray("<r><b/><c/></r>");
        // Blank text that is the only child has no elements beside it, so it is kept and written
        // as a plain space.
        QTest::newRow("only child") << QByteArray("<r>&#32;</r>") << QByteArray("<r> </r>");
        // A &#13; reference is kept and written back as a reference, because a literal carriage
        // return would become a line feed on the next parse.
        QTest::newRow("carriage return reference") << QByteArray("<r>&#13;<b/></r>") << QByteArray("<r>&#13;<b/></r>");
        // Once the parent holds real text ("x"), a blank between its elements is kept as well.
        QTest::newRow("after a first text") << QByteArray("<r>x<b/>&#32;<c/></r>") << QByteArray("<r>x<b/> <c/></r>");
        QTest::newRow("space preserved") << QByteArray("<r xml:space=\"preserve\">&#32;<b/></r>")
                                         << QByteArray("<r xml:space=\"preserve\"> <b/></r>");
        // Two CDATA sections with only a blank reference between them come out as one section, and
        // the blank is dropped.
        QTest::newRow("between two CDATA sections") << QByteArray("<r><![CDATA[x]]>&#9;<![CDATA[y]]></r>")
                                                    << QByteArray("<r><![CDATA[xy]]></r>");
    }
    void blanksAsReferencesReadLikePlainOnes()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QByteArray, written);
        const QByteArray once = XmlDoc::Parse(xml).ToXml(false);
        QCOMPARE(once, written);
        // The second parse and write must give back once byte for byte, so the writer's output
        // reads back unchanged.
        QCOMPARE(XmlDoc::Parse(once).ToXml(false), once);
    }

    // The same for generated documents: blanks written plainly, as references,
    // in long runs, beside texts, CDATA, comments and entities, with and
    // without xml:space.
    void generatedBlanksReadLikePlainOnes()
    {
        // The pieces mix character references for space, tab, line feed and carriage return with
        // text, escapes, CDATA, a comment and a processing instruction.
        const char *const pieces[] = {"&#32;", "&#9;", "&#10;", "&#x20;", "&#13;", "x", "&amp;", "&lt;",
                                      "<![CDATA[c]]>", "<![CDATA[ ]]>", "<!--c-->", "<?p?>"};
        const char blanks[] = {' ', '\t', '\n', '\r'};
        // A fixed seed of 74 makes the 3000 documents the same on each run, so a failure can be
        // reproduced; QVERIFY2 prints the failing source.
        QRandomGenerator rng(74);
        // std::function lets the lambda call itself for nested elements. The depth test stops
        // nesting after four levels below the top element.
        std::function<void(QByteArray &, int)> element = [&](QByteArray &xml, int depth) {
            const int space = rng.bounded(6);
            // Two of six outcomes set xml:space to preserve or default; the other four leave it
            // unset.
            xml += space == 0 ? "<e xml:space=\"preserve\">" : space == 1 ? "<e xml:space=\"default\">" : "<e>";
            for (int n = int(rng.bounded(5)); n > 0; --n) {
                // Kind 0 nests an element, unless depth is already 4. Kind 1 adds a blank run. The
                // other kinds, and kind 0 at full depth, add one piece.
                const int kind = rng.bounded(4);
                if (kind == 0 && depth < 4) {
                    element(xml, depth + 1);
                } else if (kind == 1) {
                    // One run in eight is 290 to 319 blanks long, the rest 1 to 4. One blank in
                    // four may also be a carriage return; the others are drawn from space, tab and
                    // line feed.
                    const int run = rng.bounded(8) == 0 ? 290 + int(rng.bounded(30)) : 1 + int(rng.bounded(4));
                    for (int i = 0; i < run; ++i)
                        xml += blanks[rng.bounded(rng.bounded(4) == 0 ? 4 : 3)];
                } else {
                    xml += pieces[rng.bounded(int(std::size(pieces)))];
                }
            }
            xml += "</e>";
        };
        for (int i = 0; i < 3000; ++i) {
            QByteArray xml;
            element(xml, 0);
            const XmlDoc doc = XmlDoc::Parse(xml);
            QVERIFY2(!doc.IsNull(), xml.constData());
            const QByteArray once = doc.ToXml(false);
            // The check compares the second write with the first, not with the generated source,
            // because blanks are allowed to change on the first pass.
            QVERIFY2(XmlDoc::Parse(once).ToXml(false) == once, xml.constData());
        }
    }

    // A large answer is cut into its big lists, each read on its own as the
    // whole answer reads it; what cannot be cut so is read whole.
    void outlineCutsLargeLists_data()
    {
        QTest::addColumn<QByteArray>("root");
        QTest::addColumn<int>("parts");
        // Only a plain root lets the two query_list elements be cut out, giving 2 parts. With a
        // namespace declaration or xml:space on the root, the outline reads the whole answer and
        // reports no parts.
        QTest::newRow("plain root") << QByteArray("<poll result_code=\"0\">") << 2;
        QTest::newRow("namespace on the root") << QByteArray("<poll xmlns:x=\"urn:x\" result_code=\"0\">") << 0;
        QTest::newRow("space kept on the root") << QByteArray("<poll xml:space=\"preserve\" result_code=\"0\">") << 0;
    }
    void outlineCutsLargeLists()
    {
        QFETCH(QByteArray, root);
        QFETCH(int, parts);
        QByteArray items;
        // Large enough that the parser moves on through its buffer several times.
        for (int i = 0; i < 20000; ++i)
            items += "<query id=\"" + QByteArray::number(i) + "\"><name>Door &amp; &#233;</name></query>\n";
        // The first list has 20000 items and the second has one. error_message sits between them
        // and small_list comes after them, so the outline must keep everything that is not a
        // query_list, in order.
        const QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + root +
                                "<query_list>" + items + "</query_list><error_message>none</error_message>"
                                "<query_list><query id=\"late\"/></query_list><small_list><x/></small_list></poll>";
        QList<XmlDoc::Part> cut;
        QString error;
        // ParseOutline returns the tree without the cut lists. It fills cut with one Part per
        // list, giving the list's name and its byte offset and size within text.
        const XmlDoc outline = XmlDoc::ParseOutline(text, 1024, &cut, &error);
        QVERIFY2(!outline.IsNull(), qPrintable(error));
        QCOMPARE(int(cut.size()), parts);
        const XmlDoc whole = XmlDoc::Parse(text);
        QCOMPARE(outline.Root().Attr("result_code"), QString("0"));
        QCOMPARE(outline.Root().ChildText("error_message"), QString("none"));
        QCOMPARE(outline.Root().Select("small_list").ToXml(), QByteArray("<small_list><x/></small_list>"));
        QList<QByteArray> lists;
        QList<QList<QByteArray>> cutItems;
        for (const XmlDoc::Part &p : cut) {
            QCOMPARE(p.name, QString("query_list"));
            // A Part's offset and size bound the list element in the original bytes, so parsing
            // that slice alone must give the same element as the whole parse.
            lists << XmlDoc::Parse(text.mid(p.offset, p.size)).Root().ToXml();
            // Its items, found by the same pass, each read alone.
            cutItems.append(QList<QByteArray>());
            // Item offsets are relative to the list's start, hence p.offset + item.offset;
            // item.name is an index into p.itemNames.
            for (const XmlDoc::Part::Item &item : p.items) {
                QCOMPARE(p.itemNames.at(item.name), QString("query"));
                cutItems.last() << XmlDoc::Parse(text.mid(p.offset + item.offset, item.size)).Root().ToXml();
            }
        }
        // With no parts the outline must equal the whole parse. Otherwise no query_list remains in
        // the outline, and each cut list and each of its items matches its counterpart in the
        // whole parse, in document order.
        if (parts == 0) {
            QCOMPARE(outline.ToXml(false), whole.ToXml(false));
        } else {
            const QList<XmlNode> original = whole.Root().SelectAll("query_list");
            QCOMPARE(lists, (QList<QByteArray>{original[0].ToXml(), original[1].ToXml()}));
            QVERIFY(outline.Root().Select("query_list").IsNull());
            for (int k = 0; k < 2; ++k) {
                QList<QByteArray> expected;
                for (const XmlNode &n : original[k].Children())
                    expected << n.ToXml();
                QCOMPARE(cutItems[k], expected);
            }
        }
        // What the whole parse refuses, the outline refuses with the same reason.
        QString wholeError;
        // Dropping the last three bytes leaves "</po", so the root is never closed and both parses
        // must fail.
        QVERIFY(XmlDoc::Parse(text.left(text.size() - 3), &wholeError).IsNull());
        QVERIFY(XmlDoc::ParseOutline(text.left(text.size() - 3), 1024, &cut, &error).IsNull());
        QCOMPARE(error, wholeError);
        // A failed outline also empties cut, although the call before this one had filled it.
        QVERIFY(cut.isEmpty());
    }

    // A list whose items would lose what it declares for them (namespaces,
    // xml:space) or whose items are prefixed is not cut into items.
    void outlineKeepsListsWithDeclarationsWhole_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<int>("items");
        // Three copies of item go into l, then l closes and an empty m follows. Only the plain row
        // gets its three items listed.
        QTest::newRow("plain") << QByteArray("<l>") << QByteArray("<i>x</i>") << 3;
        QTest::newRow("namespace") << QByteArray("<l xmlns:x=\"urn:x\">") << QByteArray("<i>x</i>") << 0;
        QTest::newRow("space kept") << QByteArray("<l xml:space=\"preserve\">") << QByteArray("<i> </i>") << 0;
        QTest::newRow("prefixed item") << QByteArray("<l>") << QByteArray("<x:i xmlns:x=\"urn:x\">x</x:i>") << 0;
    }
    void outlineKeepsListsWithDeclarationsWhole()
    {
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, item);
        QFETCH(int, items);
        const QByteArray text = "<r>" + list + item + item + item + "</l><m/></r>";
        QList<XmlDoc::Part> cut;
        QVERIFY(!XmlDoc::ParseOutline(text, 8, &cut).IsNull());
        // The list is reported as one Part in every row. Only its items are left unlisted when l
        // declares a namespace or xml:space, or when the items carry a prefix.
        QCOMPARE(int(cut.size()), 1);
        QCOMPARE(int(cut[0].items.size()), items);
    }

    // A text starting with U+FEFF is not a byte-order mark: it reads back whole.
    void leadingFeffKept()
    {
        // U+FEFF is put at the start of both an element text and an attribute value. Both must
        // survive writing and parsing, and also lookup by Select.
        const QString text = QString(QChar(0xFEFF)) + "x";
        XmlDoc doc = XmlDoc::Create("r");
        doc.Root().AddChild("a", text);
        doc.Root().SetAttr("b", text);
        const XmlDoc back = XmlDoc::Parse(doc.ToXml());
        QCOMPARE(back.Root().ChildText("a"), text);
        QCOMPARE(back.Root().Attr("b"), text);
        QCOMPARE(back.Root().Select("a").Text(), text);
        // Utils::FromUtf8Text also keeps the three-byte UTF-8 form of U+FEFF as the character. The
        // call with a length of 1 reads only the first byte of "ab".
        QCOMPARE(Utils::FromUtf8Text("\xEF\xBB\xBF"), QString(QChar(0xFEFF)));
        QCOMPARE(Utils::FromUtf8Text("ab", 1), QString("a"));
    }

    void selectAllAndCopies()
    {
        XmlDoc a = XmlDoc::Parse("<r><v id='1'>A</v><v id='2'>B</v></r>");
        const QList<XmlNode> vs = a.Root().SelectAll("v");
        QCOMPARE(vs.size(), 2);
        QCOMPARE(vs[1].Attr("id"), QString("2"));
        XmlDoc b = CreateDomDocument("copy");
        // SetRootCopy copies a's root into b and returns the new root. Resetting a right after
        // shows that b's tree stands on its own: its root is now "r", not "copy".
        XmlNode root = b.SetRootCopy(a.Root());
        a = XmlDoc();  // the copy does not depend on the source
        QCOMPARE(root.Name(), QString("r"));
        // GetChildText accepts an XPath predicate here and picks the second v by its id.
        QCOMPARE(GetChildText(b.Root(), "v[@id='2']"), QString("B"));
    }

    // Plain name paths are walked without XPath; they must select what XPath does.
    void namePathsSelectAsXPath_data()
    {
        // The shared document holds an empty a, two a's with nested b and c, a prefixed n:a, a
        // dashed name and a text-only a. A name walk must skip the empty a, ignore n:a as XPath
        // does, and return the b's in document order across different a's.
        QTest::addColumn<QString>("path");
        QTest::newRow("one step") << "a";
        QTest::newRow("two steps") << "a/b";
        QTest::newRow("three steps") << "a/b/c";
        QTest::newRow("no match") << "a/z";
        QTest::newRow("dashed name") << "d-e.f";
    }
    void namePathsSelectAsXPath()
    {
        QFETCH(QString, path);
        const XmlDoc doc = XmlDoc::Parse(
            "<r><a/><a><b>1<c>x</c></b><b>2</b></a><n:a xmlns:n='urn:n'><b>ns</b></n:a><a><b><c>y</c></b><b>3</b></a>"
            "<d-e.f>de</d-e.f><a>tail</a></r>");
        const XmlNode root = doc.Root();
        // The "./" prefix makes the path something other than a plain name path, so the two calls
        // reach the same tree by different routes.
        const QString xpath = "./" + path;
        auto texts = [](const QList<XmlNode> &nodes) {
            QStringList out;
            for (const XmlNode &n : nodes)
                out << n.Text();
            return out;
        };
        QCOMPARE(texts(root.SelectAll(path)), texts(root.SelectAll(xpath)));
        // Select must return the very node that XPath returns first, compared by raw pointer. For
        // "no match" both must be null.
        QCOMPARE(root.Select(path).Raw(), root.Select(xpath).Raw());
        QCOMPARE(root.ChildText(path), root.ChildText(xpath));
    }

    void nodesKeepTheirDocumentAlive()
    {
        // The node is declared outside the block and assigned inside it, so it outlives doc. Its
        // later read of "kept" shows that a node keeps its document alive.
        XmlNode node;
        {
            XmlDoc doc = XmlDoc::Parse("<r><a>kept</a></r>");
            node = doc.Root().Select("a");
        }
        QCOMPARE(node.Text(), QString("kept"));
    }

    void saveIsAtomic()
    {
        const QString folder = TestEnv::NewFolder();
        const QString path = folder + "/doc.xml";
        XmlDoc doc = XmlDoc::Parse("<r><a>1</a></r>");
        QVERIFY(doc.SaveFile(path));
        // After a save the folder holds only doc.xml, so no helper file is left beside it.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"doc.xml"});
        QCOMPARE(GetChildText(XmlDoc::LoadFile(path).Root(), "a"), QString("1"));
        // A folder that cannot be written keeps the old file.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        const bool saved = XmlDoc::Parse("<r><a>2</a></r>").SaveFile(path);
        // Permissions are restored before any check, so the folder is writable again whatever the
        // outcome.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The superuser is not bound by file permissions, so for root the slot is skipped. QSKIP
        // ends the slot, which means the last comparison runs only for other users.
        if (::geteuid() != 0)  // root writes anyway
            QVERIFY(!saved);
        else
            QSKIP("running as root: permissions do not stop writes");
        QCOMPARE(GetChildText(XmlDoc::LoadFile(path).Root(), "a"), QString("1"));
    }

    void leadingInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        // ParseLeadingInt skips leading blanks, takes a sign and reads digits up to the first
        // non-digit: "+3.9" gives 3, and text without digits gives 0. "99999999999" is past the
        // int range and gives 2147483647, the largest int.
        QTest::newRow("plain") << "42" << 42;
        QTest::newRow("blanks sign") << "  -7x" << -7;
        QTest::newRow("plus") << "+3.9" << 3;
        QTest::newRow("none") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("huge") << "99999999999" << 2147483647;
    }
    void leadingInt()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(ParseLeadingInt(text), value);
    }

    // Bytes taken as they stand or read as text: the same document either way.
    void utf8ChildWritesAsTextChild_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("markup") << QByteArray("a<b&c>\"'") << QByteArray("<t>a&lt;b&amp;c&gt;\"'</t>");
        // A carriage return is written as &#13; so that a reparse does not turn it into a line
        // feed; line feed and tab stay literal.
        QTest::newRow("line ends") << QByteArray("a\r\nb\tc") << QByteArray("<t>a&#13;\nb\tc</t>");
        QTest::newRow("accents") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e") << QByteArray("<t>Gr\xC3\xBC\xC3\x9F" "e</t>");
        // 0x01 is dropped because XML 1.0 does not allow it in text; 0x7F is allowed and is kept.
        QTest::newRow("control dropped") << QByteArray("a\x01" "b\x7F") << QByteArray("<t>ab\x7F</t>");
        // The invalid byte 0xFF becomes U+FFFD, the replacement character, written as its three
        // UTF-8 bytes, as QString::fromUtf8 also decodes it.
        QTest::newRow("broken UTF-8") << QByteArray("a\xFF" "b") << QByteArray("<t>a\xEF\xBF\xBD" "b</t>");
        QTest::newRow("empty") << QByteArray() << QByteArray("<t/>");
        // Long enough to be checked many bytes at a time.
        QTest::newRow("control in a long line") << QByteArray(40, 'x') + "\x01" + QByteArray(40, 'y')
                                                << "<t>" + QByteArray(40, 'x') + QByteArray(40, 'y') + "</t>";
        // Fifteen a's put the two bytes of ü at offsets 15 and 16, on either side of a 16-byte
        // block boundary.
        QTest::newRow("accent at a block's end") << QByteArray(15, 'a') + "\xC3\xBC" + QByteArray(16, 'b')
                                                 << "<t>" + QByteArray(15, 'a') + "\xC3\xBC" + QByteArray(16, 'b') + "</t>";
        QTest::newRow("long line ends") << QByteArray("abcdef\r\n\t").repeated(10)
                                        << "<t>" + QByteArray("abcdef&#13;\n\t").repeated(10) + "</t>";
    }
    void utf8ChildWritesAsTextChild()
    {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, xml);
        XmlDoc bytes = XmlDoc::Create("r");
        bytes.Root().AddChildUtf8("t", value);
        XmlDoc text = XmlDoc::Create("r");
        // The same value is added once as raw bytes and once as a QString from QString::fromUtf8.
        // Both trees must serialise alike and read back the same text.
        text.Root().AddChild("t", QString::fromUtf8(value));
        QCOMPARE(bytes.ToXml(false), "<r>" + xml + "</r>");
        QCOMPARE(bytes.ToXml(false), text.ToXml(false));
        QCOMPARE(XmlDoc::Parse(bytes.ToXml()).Root().ChildText("t"), text.Root().ChildText("t"));
        // Like AddChildElement, the bytes writer throws XmlError on a default node.
        QVERIFY_THROWS_EXCEPTION(XmlError, XmlNode().AddChildUtf8("t", value));
    }

    // Written to a device piece by piece: the same text as ToXml, and a
    // device that refuses is a failure, not a short file.
    void writeXmlToDevice()
    {
        XmlDoc doc = XmlDoc::Create("r");
        doc.Root().SetAttr("id", "a\"b");
        // 300000 bytes and a trailing CR make the writer escape the end of a long text, where
        // "\r\n" must come out as "&#13;\n".
        doc.Root().AddChildUtf8("big", QByteArray(300000, 'x') + "\r\n");
        doc.Root().AddChild("small", QString::fromUtf8("\xC3\xBC"));
        QByteArray written;
        QBuffer buffer(&written);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(doc.Root().WriteXml(buffer));
        // Comparing sizes first gives a readable failure before the full byte comparison.
        QCOMPARE(written.size(), doc.ToXml(false).size());
        QVERIFY(written == doc.ToXml(false));
        QVERIFY(written.endsWith("x&#13;\n</big><small>\xC3\xBC</small></r>"));
        QBuffer closed;
        // A QBuffer that was never opened refuses writes, and WriteXml must then return false
        // instead of leaving a short output; a default node also gives false.
        QVERIFY(!doc.Root().WriteXml(closed));
        QVERIFY(!XmlNode().WriteXml(buffer));
    }

    // From a device, the text goes into the tree as the bytes version puts it.
    void utf8ChildFromDevice_data() { utf8ChildWritesAsTextChild_data(); }
    void utf8ChildFromDevice()
    {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, xml);
        QTemporaryFile file;
        QVERIFY(file.open());
        // The file starts with the seven bytes "skipped" and is positioned after them.
        // AddChildUtf8 must read from the current position to the end and leave the file at its
        // end.
        file.write("skipped" + value);
        QVERIFY(file.seek(7));
        XmlDoc doc = XmlDoc::Create("r");
        doc.Root().AddChildUtf8("t", file);
        QCOMPARE(doc.ToXml(false), "<r>" + xml + "</r>");
        QVERIFY(file.atEnd());
        QFile closed(file.fileName());
        // closed is a QFile that was never opened, so reading it fails and AddChildUtf8 raises
        // XmlError.
        QVERIFY_THROWS_EXCEPTION(XmlError, doc.Root().AddChildUtf8("u", closed));
    }

    // From a buffer made before the node, which the tree takes: the same text
    // again; the buffer is left empty and refuses bytes past its room.
    void utf8ChildFromBuffer_data() { utf8ChildWritesAsTextChild_data(); }
    void utf8ChildFromBuffer()
    {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, xml);
        // The buffer holds value.size() + 1 bytes, so after the value only one byte is free and
        // "ab" is refused. With an empty value, a room of 1 still refuses two bytes.
        XmlTextBuffer text(value.size() + 1);
        QVERIFY(text.Append(value.constData(), value.size()));
        QVERIFY(!text.Append("ab", 2));
        XmlDoc doc = XmlDoc::Create("r");
        doc.Root().AddChildUtf8("t", std::move(text));
        QCOMPARE(doc.ToXml(false), "<r>" + xml + "</r>");
        // Moving the buffer into the tree leaves it with size 0 and a null Data().
        QCOMPARE(text.Size(), 0);
        QVERIFY(text.Data() == nullptr);
    }

    // Read in pieces of any size, large texts escaped as they are read: the
    // same bytes as ToXml, also after a seek.
    void readStreamMatchesToXml_data()
    {
        QTest::addColumn<QByteArray>("large");
        QTest::addColumn<int>("piece");
        // Each repeat holds every character the writer escapes plus a two-byte ü, 11 bytes in all,
        // so 20000 repeats make 220000 bytes. The one-byte row takes only the first 70000.
        const QByteArray mixed = QByteArray("a<b>&c\r\n\t\xC3\xBC").repeated(20000);
        QTest::newRow("markup, one byte") << mixed.left(70000) << 1;
        QTest::newRow("markup, three bytes") << mixed << 3;
        QTest::newRow("markup, 64 KB") << mixed << 65536;
        QTest::newRow("plain, 7 bytes") << QByteArray(200000, 'x') << 7;
        // A page's lines: a carriage return every 78 bytes, nothing else to escape.
        const QByteArray line = QByteArray("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0") + "\r\n";
        QTest::newRow("page lines, 4 KB") << line.repeated(3000) << 4096;
        // Escapes on both sides of every 16-byte step, and a stretch longer
        // than 255 steps without any.
        QByteArray edges(120000, 'y');
        // The first 40000 bytes get an escaped character at each end of every 16-byte step,
        // cycling through the four. Bytes 40000 to 119998, 79999 plain y's or about 5000 steps,
        // follow before the final '<'.
        for (qsizetype i = 0; i < 40000; i += 16) {
            edges[i] = "<>&\r"[(i / 16) % 4];
            edges[i + 15] = "&\r<>"[(i / 16) % 4];
        }
        edges[119999] = '<';
        QTest::newRow("block edges, 1000 bytes") << edges << 1000;
        // The four bytes fit in one piece of 5, so one Read returns everything.
        QTest::newRow("small, whole") << QByteArray("a<b\r") << 5;
    }
    void readStreamMatchesToXml()
    {
        QFETCH(QByteArray, large);
        QFETCH(int, piece);
        XmlDoc doc = XmlDoc::Create("r");
        doc.Root().SetAttr("id", "1\"2");
        doc.Root().AddChild("a", "before");
        XmlNode deal = doc.Root().AddChild("deal");
        deal.AddChildUtf8("content", large);
        deal.AddChildUtf8("second", large);
        doc.Root().AddChild("z", QString::fromUtf8("after \xC3\xBC"));
        const QByteArray expected = doc.ToXml(false);

        XmlReadStream stream(doc.Root());
        // Whole() is non-null only when no text reaches XmlReadStream::LargeTextBytes, which every
        // row here keeps on the same side for both texts. Larger texts are escaped as they are
        // read.
        QCOMPARE(stream.Whole() != nullptr, large.size() < XmlReadStream::LargeTextBytes);
        // Size() is known before any Read and equals the length of ToXml(false).
        QCOMPARE(stream.Size(), qint64(expected.size()));
        QByteArray read;
        QByteArray buffer(piece, Qt::Uninitialized);
        // Read returns the count of bytes it copied and 0 at the end; the loop also stops on a
        // negative result.
        for (qint64 n; (n = stream.Read(buffer.data(), piece)) > 0;)
            read.append(buffer.constData(), qsizetype(n));
        QVERIFY(read == expected);
        const qint64 from = expected.size() / 3;
        // A seek to a third of the way continues from that byte, even inside an escaped text, and
        // the rest must match expected.mid(from).
        QVERIFY(stream.Seek(from));
        read.clear();
        for (qint64 n; (n = stream.Read(buffer.data(), piece)) > 0;)
            read.append(buffer.constData(), qsizetype(n));
        QVERIFY(read == expected.mid(from));
        // Seeking one byte past the size must fail.
        QVERIFY(!stream.Seek(expected.size() + 1));
    }

    // A text given by a source reads as the same text held in the tree, in
    // any pieces and from any offset, whatever pieces the source gives.
    void readStreamWithSource_data() { readStreamMatchesToXml_data(); }
    void readStreamWithSource()
    {
        QFETCH(QByteArray, large);
        QFETCH(int, piece);
        // Source hands out at most 777 bytes per Read whatever max is, so the stream has to cope
        // with short reads. Once failAt is set and at has reached it, Read returns -1.
        struct Source : XmlTextSource
        {
            QByteArray text;
            qsizetype at = 0;
            qint64 failAt = -1;
            // EscapedSize gives the written length of the raw text through XmlEscapedSize, which
            // lets the stream report Size() before reading the source.
            qint64 EscapedSize() const override { return XmlEscapedSize(text.constData(), text.size()); }
            qint64 Read(char *out, qint64 max) override
            {
                if (failAt >= 0 && at >= failAt)
                    return -1;
                const qint64 n = qMin(qMin(max, qint64(777)), qint64(text.size() - at));
                std::memcpy(out, text.constData() + at, size_t(n));
                at += qsizetype(n);
                return n;
            }
            void Rewind() override { at = 0; }
            QString Error() const override { return "the source failed"; }
        } source;
        source.text = large;
        XmlDoc held = XmlDoc::Create("r");
        held.Root().AddChild("a", "before");
        held.Root().AddChild("deal").AddChildUtf8("content", large);
        held.Root().AddChild("z", "after");
        const QByteArray expected = held.ToXml(false);
        XmlDoc doc = XmlDoc::Create("r");
        doc.Root().AddChild("a", "before");
        const XmlNode content = doc.Root().AddChild("deal").AddChild("content");
        doc.Root().AddChild("z", "after");
        source.at = 5;  // the stream reads it from its start

        // The empty content node is mapped to the source, so the stream writes the source's
        // escaped bytes there in place of the node's empty text.
        XmlReadStream stream(doc.Root(), {{content, &source}});
        QVERIFY(stream.Whole() == nullptr);
        QCOMPARE(stream.Size(), qint64(expected.size()));
        QVERIFY(doc.ToXml(false).contains("<content/>"));  // the tree is left as it was
        const auto readRest = [&] {
            QByteArray read;
            QByteArray buffer(piece, Qt::Uninitialized);
            for (qint64 n; (n = stream.Read(buffer.data(), piece)) > 0;)
                read.append(buffer.constData(), qsizetype(n));
            return read;
        };
        QVERIFY(readRest() == expected);
        const qint64 from = expected.size() / 3;
        QVERIFY(stream.Seek(from));
        QVERIFY(readRest() == expected.mid(from));

        // failAt is half the text. After the seek to 0 the stream rewinds the source and reads
        // until the source refuses. Read then returns -1, and Error() passes on the source's
        // message.
        source.failAt = large.size() / 2;
        QVERIFY(stream.Seek(0));
        QByteArray buffer(piece, Qt::Uninitialized);
        qint64 n = 0;
        while ((n = stream.Read(buffer.data(), piece)) > 0) {
        }
        QCOMPARE(n, qint64(-1));
        QCOMPARE(stream.Error(), QString("the source failed"));
    }

    void xmlErrorBox()
    {
        // TestApp collects dialog calls in t.dialogs.log. ShowXmlError must make exactly one error
        // box whose text lists the description and the source, followed by "XML Error".
        TestApp t;
        ShowXmlError(XmlError("bad path", "XPath"));
        const QStringList calls = t.dialogs.log.Calls();
        QCOMPARE(calls.size(), 1);
        QVERIFY(calls[0].startsWith("MessageBox|ErrorMessage: "));
        QVERIFY(calls[0].contains("Description: bad path\nSource: XPath\n|XML Error|"));
    }
};

// The .moc include after this line is needed because Q_OBJECT sits in a .cpp file; without it the
// slots that QTest calls would have no meta-object code.
KORVANT_TEST_MAIN(TestXmlUtil)
#include "tst_xmlutil.moc"
