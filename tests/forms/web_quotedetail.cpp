// The quote detail and picture viewer: the cache search, which pictures are
// fetched, and that only whole pictures under safe names reach the cache.

#include "OrderFixture.h"

#include "browser/CWebBrowser2.h"
#include "forms/CarQuoteDetail.h"

#include <QWebEnginePage>
#include <QWebEngineView>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Builds one blue JPEG in memory and a server answering CQ2's pictures 3 and 5 with it, picture 2
// with HTML labelled as JPEG, and everything else with 404; stores outgoing CQ1 with a title for
// picture 2 and incoming CQ2.
struct QuoteFixture : WebFormsFixture
{
    QuoteFixture()
    {
        QImage image(10, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        // Picture 3 of CQ2 exists; picture 2 answers with something else; the rest are missing.
        server.SetResponder(QString(), [this](const FakeServer::Request &r) {
            FakeServer::Answer a;
            a.contentType = "image/jpeg";
            if (r.path.endsWith("/CQ2/3") || r.path.endsWith("/CQ2/5")) {
                a.body = jpeg;
            } else if (r.path.endsWith("/CQ2/2")) {
                // The content type claims JPEG, so only a check of the bytes can keep this out of
                // the cache.
                a.body = "<html>not a picture</html>";
            } else {
                a.status = 404;
                a.body = "missing";
            }
            return std::optional<FakeServer::Answer>(a);
        });
        theDatabase().Execute("INSERT INTO Quotes_Cars (ID, QUERY_ID, IS_INCOMING, C_ID, C_NAME, STATUS_CODE, IMG2_TITLE, "
                              "IMG4_TITLE) VALUES ('CQ1', 'Q1', 0, 'P1000', 'Dana', 1, 'Front', ''), "
                              "('CQ2', 'Q2', 1, 'P7', 'Sam', 1, '', '')");
    }
    // Cache file path for picture n of a quote, in the incoming or outgoing folder.
    QString Cached(const QString &quote, int n, bool incoming)
    {
        return CarQuoteDetail::GetPictureFileName(false, quote, QString::number(n), incoming, true);
    }
    // Paths of every request that reached the default responder, in order.
    QStringList ImageRequests() const
    {
        QStringList paths;
        for (const auto &r : server.RequestsFor(QString()))
            paths << r.path;
        return paths;
    }
    QByteArray jpeg;
};

QPushButton *Button(QWidget &w, const char *name)
{
    return w.findChild<QPushButton *>(name);
}

} // namespace

class WebQuoteDetail : public QObject
{
    Q_OBJECT
private slots:
    void cacheNames_data()
    {
        QTest::addColumn<QString>("quote");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("named");
        // Letters, digits, dash and underscore give a name.
        QTest::newRow("plain") << "CQ-1_a" << "3" << true;
        // Any parent-folder step, slash or overlong id gives an empty name, so nothing can be
        // written outside the cache folder.
        QTest::newRow("parent folder") << "../x" << "1" << false;
        QTest::newRow("slash") << "a/b" << "1" << false;
        QTest::newRow("hostile number") << "CQ1" << "1/../../x" << false;
        QTest::newRow("too long") << QString(17, 'a') << "1" << false;
    }
    void cacheNames()
    {
        QFETCH(QString, quote);
        QFETCH(QString, number);
        QFETCH(bool, named);
        TestApp t;
        const QString name = CarQuoteDetail::GetPictureFileName(true, quote, number, true, true);
        QCOMPARE(!name.isEmpty(), named);
        // Incoming pictures go to part_images/incoming as qt_<quote>_<number>_big.jpg.
        if (named)
            QVERIFY(name.endsWith("/part_images/incoming/qt_" + quote + "_" + number + "_big.jpg"));
    }

    // A sent quote: only its cached pictures, the missing ones skipped, nothing fetched.
    void outgoingSearchSkipsMissing()
    {
        QuoteFixture f;
        // Only pictures 2 and 4 of CQ1 are cached; 1 and 3 are missing.
        for (int n : {2, 4}) {
            QFile file(f.Cached("CQ1", n, false));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(f.jpeg);
        }
        CarQuoteDetail dlg;
        dlg.SetQuoteId("CQ1");
        dlg.SetPictureMode(1);
        dlg.Initialize();
        dlg.show();
        // The first cached picture is 2, whose stored title Front goes into the caption; picture 4
        // has an empty title and gets the bare caption.
        QCOMPARE(dlg.CurrentPicture(), 2);
        QCOMPARE(dlg.windowTitle(), QString("Enlarged Picture - Front"));
        QVERIFY(!Button(dlg, "previousButton")->isEnabled());
        QVERIFY(Button(dlg, "nextButton")->isEnabled());
        QTest::mouseClick(Button(dlg, "nextButton"), Qt::LeftButton);
        QCOMPARE(dlg.CurrentPicture(), 4);
        QCOMPARE(dlg.windowTitle(), QString("Enlarged Picture"));
        QVERIFY(!Button(dlg, "nextButton")->isEnabled());
        // The browser shows the cached local file.
        QVERIFY(WaitUntil([&] { return dlg.Browser().View()->url().toLocalFile() == f.Cached("CQ1", 4, false); }));
        // A sent quote never fetches.
        QVERIFY(f.ImageRequests().isEmpty());
    }

    // A received quote: missing pictures fetched once each; a 404 or a non-picture leaves no file.
    void incomingFetchesOnce()
    {
        QuoteFixture f;
        {
            CarQuoteDetail dlg;
            dlg.SetQuoteId("CQ2");
            dlg.SetPictureMode(1);
            dlg.Initialize();
            // Picture 1 gives 404 and 2 is not a picture, so 3 is the first shown.
            QCOMPARE(dlg.CurrentPicture(), 3);
        }
        QVERIFY(!QFile::exists(f.Cached("CQ2", 1, true)));
        QVERIFY(!QFile::exists(f.Cached("CQ2", 2, true)));
        QVERIFY(QFile::exists(f.Cached("CQ2", 3, true)));
        // Exactly one file in the folder: the failed fetches left nothing behind.
        QCOMPARE(QDir(QFileInfo(f.Cached("CQ2", 3, true)).path()).entryList(QDir::Files).size(), 1);
        // Whether a next picture exists is looked up, not fetched.
        QCOMPARE(f.ImageRequests(), (QStringList{"/kvp/car_quote_image/CQ2/1", "/kvp/car_quote_image/CQ2/2",
                                                 "/kvp/car_quote_image/CQ2/3"}));
        // Clears the log so the second viewer's requests are counted alone.
        f.server.ClearRequests();
        CarQuoteDetail again;
        again.SetQuoteId("CQ2");
        again.SetPictureMode(3);
        again.Initialize();
        QCOMPARE(again.CurrentPicture(), 3);
        // Picture 3 is already cached and is not fetched again.
        QVERIFY(!f.ImageRequests().contains("/kvp/car_quote_image/CQ2/3"));
    }

    // A parts quote's one picture is the only one ever asked for.
    void partsQuoteAsksForItsOnePicture()
    {
        QuoteFixture f;
        // Parts pictures come from the quote_image path; the single request gets 404, so
        // CurrentPicture stays 0.
        theDatabase().Execute("INSERT INTO Quotes (ID, QUERY_ID, IS_INCOMING, STATUS_CODE) VALUES ('PQ1', 'Q1', 1, 1)");
        CarQuoteDetail dlg;
        dlg.SetQuoteId("PQ1");
        dlg.SetParts(true);
        dlg.SetPictureMode(1);
        dlg.Initialize();
        QCOMPARE(dlg.CurrentPicture(), 0);
        QCOMPARE(f.ImageRequests(), QStringList{"/kvp/quote_image/PQ1/1"});
    }

    void hostileIdRequestsNothing()
    {
        QuoteFixture f;
        // The id holds a parent-folder step, so no cache name exists: nothing is requested,
        // nothing shown, and both buttons are disabled.
        theDatabase().Execute("INSERT INTO Quotes_Cars (ID, QUERY_ID, IS_INCOMING, STATUS_CODE) VALUES ('../CQ2', 'Q2', 1, 1)");
        CarQuoteDetail dlg;
        dlg.SetQuoteId("../CQ2");
        dlg.SetPictureMode(1);
        dlg.Initialize();
        QCOMPARE(dlg.CurrentPicture(), 0);
        QVERIFY(!Button(dlg, "previousButton")->isEnabled() && !Button(dlg, "nextButton")->isEnabled());
        QVERIFY(f.ImageRequests().isEmpty());
    }

    // The detail page's pictures: only elements with a safe id and a web address.
    void pagePicturesFetched()
    {
        QuoteFixture f;
        const QString base = f.server.Url("/kvp/car_quote_image/CQ2/");
        CarQuoteDetail dlg;
        dlg.SetQuoteId("CQ2");
        // Of four images only the first counts: the second has no id, the third's id holds a path,
        // and the fourth is not a web address.
        dlg.SetHtml(QStringLiteral("<html><body><img id='5' src='%1'><img src='%2'><img id='x/../7' src='%2'>"
                                   "<img id='6' src='korvant://doc/none.jpg'></body></html>")
                        .arg(base + "5", base + "3"));
        // The spy is attached before Initialize so the signal cannot be missed.
        QSignalSpy fetched(&dlg, &CarQuoteDetail::picturesFetched);
        dlg.Initialize();
        dlg.show();
        QVERIFY(fetched.wait(30000));
        QVERIFY(QFile::exists(f.Cached("CQ2", 5, true)));
        // Only picture 5 was asked for, and it was cached under the incoming name.
        QCOMPARE(f.ImageRequests(), QStringList{"/kvp/car_quote_image/CQ2/5"});
    }
};

KORVANT_WEB_TEST_MAIN(WebQuoteDetail)
#include "web_quotedetail.moc"
