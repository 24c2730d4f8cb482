/*
 * Checks the MHT writer, which produces a multipart/related message with the HTML page as its
 * first part and one further part for each listed file, every body base64-encoded. ParseMessage is
 * a small reader of that output that returns the root headers and the decoded parts. Each test
 * builds a message in one of the writer's ways: BuildMessage into memory, SaveToFile, Write
 * through a sink callback, or a Stream read in pieces. It then parses the result back or compares
 * the bytes. The size a Stream announces must equal the bytes it yields, and a missing or changed
 * file must fail with an error that names its path.
 */
#include "TestApp.h"
#include "TestEnv.h"

#include "app/MhtCreator.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

struct Part
{
    QMap<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;                        // decoded
};

// A small reader of the writer's output: the root headers and the decoded parts.
bool ParseMessage(const QByteArray &message, QMap<QByteArray, QByteArray> *root, QList<Part> *parts)
{
    // The root head ends at the first blank line; without one there is no head to read.
    const qsizetype headEnd = message.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    QByteArray head = message.left(headEnd);
    // Folded header lines, continued after CRLF and a tab, are joined with one blank so that a
    // long Content-Type reads as a single value.
    head.replace("\r\n\t", " ");
    // Splitting on newline leaves each line's carriage return in place, and trimmed() removes it.
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // colon > 0 skips lines that have no header name.
        if (colon > 0)
            root->insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const QRegularExpression b(QStringLiteral("boundary=\"([^\"]+)\""));
    const auto m = b.match(QString::fromLatin1(root->value("content-type")));
    if (!m.hasMatch())
        return false;
    // Part delimiters are "--" followed by the boundary; the closing delimiter adds a further
    // "--".
    const QByteArray boundary = "--" + m.captured(1).toLatin1();
    // Scanning starts at the blank line, so the root head is not read a second time.
    const QList<QByteArray> chunks = message.mid(headEnd).split('\n');
    Part *current = nullptr;
    bool inBody = false;
    QByteArray encoded;
    // Decodes the base64 collected for the part just ended; before the first delimiter current is
    // null, so the preamble is dropped.
    auto finish = [&] {
        if (current)
            current->body = QByteArray::fromBase64(encoded);
        encoded.clear();
    };
    for (QByteArray line : chunks) {
        line = line.trimmed();
        if (line == boundary || line == boundary + "--") {
            finish();
            // The closing delimiter is the only successful end; running out of lines without it
            // returns false.
            if (line.endsWith("--"))
                return true;
            parts->append(Part());
            // Taken again after each append, since appending may move the list's elements.
            current = &parts->last();
            inBody = false;
        } else if (current && !inBody) {
            // The first empty line ends a part's headers; everything after it is the part's
            // encoded body.
            if (line.isEmpty()) {
                inBody = true;
            } else {
                const qsizetype colon = line.indexOf(':');
                current->headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
        } else if (current) {
            // Body lines are joined without their line breaks before decoding.
            encoded += line;
        }
    }
    return false;
}

} // namespace

class TestMht : public QObject
{
    Q_OBJECT
private slots:
    // Backslashes become slashes, and a drive path gets three slashes after "file:". A blank, '#',
    // quotes and non-ASCII characters are percent-encoded, the non-ASCII ones as their UTF-8
    // bytes, so é becomes %C3%A9.
    void fileUrl_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        QTest::newRow("windows") << "C:\\Program Files\\Korvant\\data\\a.jpg" << "file:///C:/Program%20Files/Korvant/data/a.jpg";
        QTest::newRow("posix") << "/home/m/.local/share/Korvant/data/a.jpg" << "file:///home/m/.local/share/Korvant/data/a.jpg";
        QTest::newRow("hash and quote") << "/tmp/a#1'\".jpg" << "file:///tmp/a%231%27%22.jpg";
        QTest::newRow("non-ascii") << "/tmp/\u00e9.jpg" << "file:///tmp/%C3%A9.jpg";
    }
    void fileUrl()
    {
        QFETCH(QString, path);
        QFETCH(QString, url);
        QCOMPARE(MhtCreator::FileUrl(path), url);
    }

    void emptyListGivesPageOnly()
    {
        QByteArray message;
        QVERIFY(MhtCreator().BuildMessage(QStringLiteral("<p>x</p>"), {}, &message));
        QMap<QByteArray, QByteArray> root;
        QList<Part> parts;
        // The raw message doubles as the failure text.
        QVERIFY2(ParseMessage(message, &root, &parts), message.constData());
        QVERIFY(root.value("content-type").startsWith("multipart/related;"));
        QVERIFY(root.value("content-type").contains("type=\"text/html\""));
        QVERIFY(!root.value("date").isEmpty());
        QCOMPARE(root.value("mime-version"), QByteArray("1.0"));
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts[0].headers.value("content-location"), QByteArray("file:///"));
        QCOMPARE(parts[0].body, QByteArray("<p>x</p>"));
    }

    // The page is written as UTF-8 bytes; each file is one part at its address.
    void pageAndPicturesParseBack()
    {
        const QString folder = TestEnv::NewFolder();
        const QString picture = folder + "/deal pic.png";
        QFile f(picture);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // These bytes are only written to the file and compared afterwards, never inspected.
        const QByteArray png = QByteArray::fromBase64(
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
        f.write(png);
        f.close();
        // The non-ASCII text checks the UTF-8 charset; the image is referenced by its page
        // address.
        const QString html = QStringLiteral("<p>Caf\u00e9 \u20ac 100 \u4e2d</p><img src=\"%1\">").arg(MhtCreator::PageUrl(picture));
        const QString target = folder + "/hotdealtmp.mht";
        QVERIFY(MhtCreator().SaveToFile(html, {picture}, target));
        QFile out(target);
        QVERIFY(out.open(QIODevice::ReadOnly));
        QMap<QByteArray, QByteArray> root;
        QList<Part> parts;
        QVERIFY(ParseMessage(out.readAll(), &root, &parts));
        QCOMPARE(parts.size(), 2);
        QVERIFY(parts[0].headers.value("content-type").contains("charset=\"utf-8\""));
        QCOMPARE(QString::fromUtf8(parts[0].body), html);
        QCOMPARE(parts[1].headers.value("content-location"), MhtCreator::FileUrl(picture).toLatin1());
        QCOMPARE(parts[1].headers.value("content-type"), QByteArray("image/png"));
        // The Content-ID is wrapped in angle brackets; stripped of them and prefixed with "cid:",
        // it equals the page address used in the HTML.
        QCOMPARE("cid:" + parts[1].headers.value("content-id").mid(1).chopped(1), MhtCreator::PageUrl(picture).toLatin1());
        QCOMPARE(parts[1].body, png);
    }

    // The size told before the message is its size also when the paths,
    // written twice percent-encoded in each part's head, are long and not ASCII.
    void sizeToldIsTheMessages()
    {
        QString folder = TestEnv::NewFolder();
        for (int i = 0; i < 4; ++i) {
            // Four levels of 80 copies of one CJK character, each three UTF-8 bytes and nine once
            // percent-encoded, so each file path runs to about 2900 bytes in every head that names
            // it.
            folder += '/' + QString(80, QChar(0x4e2d));
            QVERIFY(QDir().mkpath(folder));
        }
        QStringList files;
        for (const char *name : {"/a.png", "/b.png"}) {
            QFile f(folder + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(5000, 'p'));
            files << f.fileName();
        }
        const QString html = QStringLiteral("<p>\u00e9</p>");
        QByteArray message;
        QVERIFY(MhtCreator().BuildMessage(html, files, &message));
        // The size comes from a fresh Stream before anything is read, and it must match what both
        // BuildMessage and Write produce.
        const qint64 told = MhtCreator::Stream(html, files).Size();
        QVERIFY2(message.size() == told, qPrintable(QString::number(message.size())));
        QByteArray written;
        QVERIFY(MhtCreator().Write(html, files, [&](const char *data, qsizetype n) {
            written.append(data, n);
            return true;
        }));
        QCOMPARE(written.size(), told);
        // A sink that refuses its bytes makes Write fail.
        QVERIFY(!MhtCreator().Write(html, files, [](const char *, qsizetype) { return false; }));
    }

    // Read in any pieces, again from the start, or by a copy: the same bytes,
    // as many as it said; a file changed since it was measured is an error
    // naming it, never a part of another length.
    void streamReadsOneMessage()
    {
        const QString folder = TestEnv::NewFolder();
        const QString picture = folder + "/wheel.jpg";
        // One MiB of varied bytes, so a piece read out of place would change the decoded body.
        QByteArray bytes(1 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919) >> 3);
        QFile f(picture);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        f.close();
        const QString html = QStringLiteral("<p>\u00e9 &amp; <img src=\"%1\"></p>").arg(MhtCreator::PageUrl(picture));

        MhtCreator::Stream stream(html, {picture});
        QVERIFY(stream.IsValid());
        // Reads until Read returns 0 at the end, or a negative count on error.
        const auto readAll = [](MhtCreator::Stream &s, qint64 piece) {
            QByteArray out;
            QByteArray buffer(piece, Qt::Uninitialized);
            for (qint64 n; (n = s.Read(buffer.data(), piece)) > 0;)
                out.append(buffer.constData(), n);
            return out;
        };
        // Pieces of 1000 bytes do not line up with part boundaries.
        const QByteArray message = readAll(stream, 1000);
        QCOMPARE(qint64(message.size()), stream.Size());
        QMap<QByteArray, QByteArray> root;
        QList<Part> parts;
        QVERIFY(ParseMessage(message, &root, &parts));
        QCOMPARE(parts.size(), 2);
        QCOMPARE(QString::fromUtf8(parts[0].body), html);
        QVERIFY(parts[1].body == bytes);
        // Each carriage return counted as five bytes, the rest as one.
        const qint64 weighted = stream.SizeAs([](const char *text, qsizetype n) {
            return qint64(n) + 4 * QByteArrayView(text, n).count('\r');
        });
        // Cross-check: the weighted size must equal the message size plus four for each carriage
        // return.
        QCOMPARE(weighted, qint64(message.size()) + 4 * message.count('\r'));
        // The copy is taken after the source has been read to its end, yet it still yields the
        // whole message.
        MhtCreator::Stream copy(stream);
        QVERIFY(readAll(copy, 1 << 20) == message);
        stream.Rewind();
        // After Rewind, an odd piece size gives the same bytes.
        QVERIFY(readAll(stream, 77777) == message);

        // The file is made one byte longer, then one byte shorter, than when it was measured.
        for (const QByteArray &changed : {bytes + "x", bytes.chopped(1)}) {
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(changed) == changed.size());
            f.close();
            stream.Rewind();
            QByteArray buffer(1 << 16, Qt::Uninitialized);
            qint64 n = 0;
            while ((n = stream.Read(buffer.data(), buffer.size())) > 0) {
            }
            // Read returns -1 rather than a part of the new length.
            QCOMPARE(n, qint64(-1));
            QVERIFY2(stream.Error().contains(picture), qPrintable(stream.Error()));
        }
    }

    // A file that cannot be read fails the build and writes nothing.
    void unreadableFileWritesNothing()
    {
        const QString folder = TestEnv::NewFolder();
        const QString target = folder + "/out.mht";
        QString error;
        // The error text names the missing path, and the target file is not created.
        QVERIFY(!MhtCreator().SaveToFile(QStringLiteral("<p/>"), {"C:\\missing\\a.jpg"}, target, &error));
        QVERIFY(error.contains("C:\\missing\\a.jpg"));
        QVERIFY(!QFileInfo::exists(target));
        // A Stream over the same missing file is invalid from construction and carries the same
        // error text.
        const MhtCreator::Stream stream(QStringLiteral("<p/>"), {"C:\\missing\\a.jpg"});
        QVERIFY(!stream.IsValid());
        QCOMPARE(stream.Error(), error);
    }
};

KORVANT_TEST_MAIN(TestMht)
#include "tst_mht.moc"
