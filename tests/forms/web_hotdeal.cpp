// The hot deal editor and viewer over a real web engine: the page with its
// pictures, the payment page deciding whether the deal is kept, and the
// viewer stepping through a list.

#include "OrderFixture.h"
#include "../browser/WebTestUtil.h"

#include "browser/CWebBrowser2.h"
#include "forms/HotDealEditorDlg.h"
#include "forms/HotDealPrevDlg.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QXmlStreamReader>

namespace {

// Scripts the fake server so a new deal gets id HD-1 and its removal succeeds, serves a one-link
// payment page for any path under /pay_hot_deal/, and writes two files to the data folder: a real
// 8x6 JPEG whose name has a space and an upper-case extension, and a .jpg file that holds plain
// text.
struct DealFixture : WebFormsFixture
{
    DealFixture()
    {
        server.Script("newDeal", Answer(0, "<deal_id>HD-1</deal_id>"));
        server.Script("removeDeal", Answer(0));
        // The empty optional returned for every other path leaves those requests to the server's
        // other handling; the page's single link, with id pay, is what PayWhenShown clicks to
        // finish a payment.
        server.SetResponder(QString(), [](const FakeServer::Request &r) {
            std::optional<FakeServer::Answer> a;
            if (r.path.startsWith("/pay_hot_deal/")) {
                a = Answer(0);
                a->body = "<html><body><a id='pay' href='app:deal-pay-done'>Pay now</a></body></html>";
                a->contentType = "text/html";
            }
            return a;
        });
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The space and the upper-case .JPG test that a path is not rejected for its spelling;
        // paidDealIsKept expects this picture to be the one part attached.
        picture = t.DataFolder() + "Wheel Rim.JPG";
        image.save(picture, "JPG");
        // The name looks like a picture but the content is text, so paidDealIsKept's check that
        // notes.jpg stays out of the page shows the content is looked at, not only the extension.
        notPicture = t.DataFolder() + "notes.jpg";
        QFile f(notPicture);
        if (f.open(QIODevice::WriteOnly))
            f.write("not a picture");
    }
    // Product and price are typed as keystrokes, the picture rows set directly: row 1 has a blank
    // path but a title, row 2 the real picture with a title holding angle brackets, row 3 the text
    // file with no title, so only row 2 should reach the page.
    void Fill(HotDealEditorDlg &dlg)
    {
        QTest::keyClicks(dlg.findChild<QLineEdit *>("productEdit"), "Chrome rims");
        QTest::keyClicks(dlg.findChild<QLineEdit *>("priceEdit"), "$120 & up");
        dlg.findChild<QLineEdit *>("imageEdit1")->setText("  ");
        dlg.findChild<QLineEdit *>("titleEdit1")->setText("title only");
        dlg.findChild<QLineEdit *>("imageEdit2")->setText(picture);
        dlg.findChild<QLineEdit *>("titleEdit2")->setText("Front <left>");
        dlg.findChild<QLineEdit *>("imageEdit3")->setText(notPicture);
    }
    // findChild by object name, so a renamed button gives a null widget and the click goes
    // nowhere.
    void Click(QWidget &dlg, const char *button) { QTest::mouseClick(dlg.findChild<QPushButton *>(button), Qt::LeftButton); }
    QString picture;
    QString notPicture;
};

// Clicks the payment page's link once it has loaded.
void PayWhenShown(QWidget *editor)
{
    // The wait is posted to the event loop with the dialog as context, so the shown callback
    // returns first and the timer is dropped if the dialog is destroyed before it fires.
    WhenChildShown(editor, "BrowserDlg", [](QDialog *w) {
        auto *browser = w->findChild<QWebEngineView *>("browser");
        QTimer::singleShot(0, w, [browser] {
            // Both the /pay_hot_deal/ path and a finished load are required, since clicking #pay
            // during loading could miss the element.
            QVERIFY(WaitUntil([&] { return browser->url().path().startsWith("/pay_hot_deal/") && !browser->page()->isLoading(); }));
            QVERIFY(WebTest::ClickElement(browser, "#pay"));
        });
    });
}

// The page and the attached parts' Content-IDs of the message a request carried.
struct Message
{
    QString html;
    QStringList ids;
};

// Keeps the text of the last content element (each match overwrites mht), strips carriage returns
// so headers end at a bare blank line, reads the boundary parameter and walks the parts between
// markers; for boundary="B" the marker is "--B", and the closing "--B--" still ends the last part
// because it starts with the marker.
Message ParseContent(const QByteArray &request)
{
    QXmlStreamReader xml(request);
    QByteArray mht;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"content")
            mht = xml.readElementText().toUtf8().replace('\r', "");
    // 10 is the length of boundary=" so at lands on the boundary's first character.
    const qsizetype at = mht.indexOf("boundary=\"") + 10;
    const QByteArray boundary = "--" + mht.mid(at, mht.indexOf('"', at) - at);
    Message m;
    const QByteArray &joined = mht;
    qsizetype from = joined.indexOf(boundary);
    while (from >= 0) {
        // A part is only read when another marker follows it, so the text after the closing marker
        // is never treated as a part.
        const qsizetype next = joined.indexOf(boundary, from + boundary.size());
        if (next < 0)
            break;
        const QByteArray part = joined.mid(from + boundary.size(), next - from - boundary.size());
        const qsizetype split = part.indexOf("\n\n");
        const QByteArray headers = part.left(split);
        // Every part body is read as base64; Qt's default decoding mode skips the line breaks
        // inside it.
        const QByteArray data = QByteArray::fromBase64(part.mid(split + 2));
        if (headers.contains("text/html"))
            m.html = QString::fromUtf8(data);
        // 13 is the length of "Content-ID: <", so the id is taken without its angle brackets,
        // ready to compare with a cid: reference.
        const qsizetype id = headers.indexOf("Content-ID: <");
        if (id >= 0)
            m.ids << QString::fromLatin1(headers.mid(id + 13, headers.indexOf('>', id) - id - 13));
        from = next;
    }
    return m;
}

// In-memory cursor over a list of ids: Select only moves row, CurrentId gives an empty string when
// row is out of range, and each ComposeMessage call is recorded as its kind number so tests can
// compare the list.
class ListCursor : public IHotDealCursor
{
public:
    QStringList ids;
    int row = 0;
    QStringList messages;
    int Count() const override { return int(ids.size()); }
    int Current() const override { return row; }
    void Select(int r) override { row = r; }
    QString CurrentId() const override { return ids.value(row); }
    void ComposeMessage(int kind) override { messages << QString::number(kind); }
};

} // namespace

class WebHotDeal : public QObject
{
    Q_OBJECT
private slots:
    // Only rows with a path naming a picture; the page goes inside "newDeal".
    void paidDealIsKept()
    {
        DealFixture f;
        HotDealEditorDlg dlg(&f.host);
        dlg.show();
        f.Fill(dlg);
        // Registered before the submit click because the assertions right after the click already
        // expect the payment to be done.
        PayWhenShown(&dlg);
        f.Click(dlg, "submitButton");
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(f.Posts("newDeal"), 1);
        QCOMPARE(f.Posts("removeDeal"), 0);
        const QByteArray body = f.LastBody("newDeal");
        const Message page = ParseContent(body);
        // One id only: row 1 has no path and row 3 is not a picture, so just the real picture is
        // attached.
        QCOMPARE(page.ids.size(), 1);
        // The attached picture must be referenced from the page by its Content-ID, not by its file
        // path.
        QVERIFY2(page.html.contains("src=\"cid:" + page.ids[0] + "\""), qPrintable(page.html));
        // The title's angle brackets appear escaped in the page, and the title-only row and the
        // text file leave no trace.
        QVERIFY(page.html.contains("Front &lt;left&gt;") && page.html.contains("Chrome rims"));
        QVERIFY(!page.html.contains("title only") && !page.html.contains("notes.jpg"));
        // The price is stored as typed, ampersand included, and the deal is kept as an outgoing
        // one (IS_INCOMING 0) with LIVE_TIME 90.
        QCOMPARE(f.Text("SELECT ID || '|' || TITLE || '|' || PRICE || '|' || LIVE_TIME || '|' || IS_INCOMING FROM HotDeals"),
                 QString("HD-1|Chrome rims|$120 & up|90|0"));
        QVERIFY(f.host.log.Calls().contains("RefreshMyHotDeals|1"));
        QCOMPARE(f.t.dialogs.log.Count("MessageBox|Thank you. Your Hot Deal has been sent successfully."), 1);
        // The generated page file stays on disk after a successful submit; productIsRequired
        // checks the opposite.
        QVERIFY(QFile::exists(HotDealForm::PagePath()));
    }

    void cancelledPaymentWithdraws_data()
    {
        QTest::addColumn<int>("removeCode");
        // The member reads why the deal went, or why it may still be live.
        QTest::addColumn<QString>("told");
        // Code 0 means the server withdrew the deal and nothing is kept locally.
        QTest::newRow("withdrawn") << 0 << "MessageBox|The hot deal was not paid, so it was withdrawn";
        // A failing code 9 leaves the deal locally with status Not withdrawn, and the member is
        // told it may still be live.
        QTest::newRow("withdrawal refused") << 9 << "MessageBox|The hot deal was not paid, but it could not be withdrawn";
    }
    void cancelledPaymentWithdraws()
    {
        QFETCH(int, removeCode);
        QFETCH(QString, told);
        DealFixture f;
        // Replaces the fixture's removeDeal answer; the error text is only used when the code is
        // not 0.
        f.server.Script("removeDeal", Answer(removeCode, {}, "Deal is locked"));
        HotDealEditorDlg dlg(&f.host);
        dlg.show();
        f.Fill(dlg);
        // Rejecting the browser dialog after 100 ms stands for a member who leaves the payment
        // page without paying.
        WhenChildShown(&dlg, "BrowserDlg", [](QDialog *w) { QTimer::singleShot(100, w, &QDialog::reject); });
        f.Click(dlg, "submitButton");
        QCOMPARE(f.Posts("removeDeal"), 1);
        QVERIFY(f.LastBody("removeDeal").contains("<deal_id>HD-1</deal_id>"));
        // The deal the server kept stays here, not as a live one.
        QCOMPARE(f.Text("SELECT IFNULL(GROUP_CONCAT(ID || '|' || STATUS), '') FROM HotDeals"),
                 removeCode == 0 ? QString() : QString("HD-1|Not withdrawn"));
        // Exactly one message box in all, whichever way the withdrawal went.
        QCOMPARE(f.t.dialogs.log.Calls().filter("MessageBox|").size(), 1);
        QCOMPARE(f.t.dialogs.log.Count(told), 1);
        // The editor still closes as accepted even though the deal was not paid.
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    void productIsRequired()
    {
        DealFixture f;
        HotDealEditorDlg dlg(&f.host);
        dlg.show();
        f.Click(dlg, "submitButton");
        // With the product empty the check stops before any request or page file, and the editor
        // stays open for correction.
        QCOMPARE(f.t.dialogs.log.Count("MessageBox|The \"Product\" must be entered."), 1);
        QCOMPARE(f.Posts("newDeal"), 0);
        QVERIFY(!QFile::exists(HotDealForm::PagePath()));
        QVERIFY(dlg.isVisible());
    }

    void viewerCaption_data()
    {
        QTest::addColumn<QStringList>("ymm");
        QTest::addColumn<QString>("caption");
        // Any, ANY and any count as no value whatever the case, as do empty parts; what remains is
        // joined with ", " inside angle brackets, and when nothing remains the caption ends in a
        // trailing space with no brackets.
        QTest::newRow("make only") << QStringList{"Any", "Ford", ""} << "Hot Deal Preview - Product [Rims] <Ford>";
        QTest::newRow("all") << QStringList{"2004", "Ford", "Focus"} << "Hot Deal Preview - Product [Rims] <2004, Ford, Focus>";
        QTest::newRow("none") << QStringList{"ANY", "", "any"} << "Hot Deal Preview - Product [Rims] ";
    }
    void viewerCaption()
    {
        QFETCH(QStringList, ymm);
        QFETCH(QString, caption);
        QCOMPARE(HotDealPrevDlg::Caption("Rims", ymm[0], ymm[1], ymm[2]), caption);
    }

    void viewerSteps()
    {
        DealFixture f;
        // HD 1 has a space to test URL encoding and is incoming, so the ask button shows; HD-2 is
        // outgoing and hides it.
        theDatabase().Execute("INSERT INTO HotDeals (ID, TITLE, IS_INCOMING, MAKE, YEAR, MODEL, C_ID, C_NAME, STATUS_CODE) "
                              "VALUES ('HD 1', 'Rims', 1, 'Ford', 'Any', '', 'P7', 'Sam', 1), "
                              "('HD-2', 'Mirrors', 0, '', '', '', 'P1000', 'Dana', 1)");
        ListCursor deals;
        deals.ids = {"HD 1"};
        {
            HotDealPrevDlg dlg(deals);
            dlg.show();
            QCOMPARE(dlg.windowTitle(), QString("Hot Deal Preview - Product [Rims] <Ford>"));
            // With a single id both navigation buttons are disabled.
            QVERIFY(!dlg.findChild<QPushButton *>("previousButton")->isEnabled());
            QVERIFY(!dlg.findChild<QPushButton *>("nextButton")->isEnabled());
            QVERIFY(dlg.findChild<QPushButton *>("askButton")->isVisible());
            // The space in the id is percent-encoded in the page path.
            QVERIFY(WaitUntil([&] { return dlg.Browser().View()->url().path(QUrl::FullyEncoded) == "/hot_deal/HD%201"; }));
            QTest::mouseClick(dlg.findChild<QPushButton *>("buyButton"), Qt::LeftButton);
            // The buy button asks the cursor to compose message kind 3.
            QCOMPARE(deals.messages, QStringList{"3"});
        }
        deals.ids = {"HD 1", "HD-2"};
        HotDealPrevDlg dlg(deals);
        dlg.show();
        QTest::mouseClick(dlg.findChild<QPushButton *>("nextButton"), Qt::LeftButton);
        // Next moves the cursor through Select; at the last of the two rows, Next is disabled and
        // Previous enabled.
        QCOMPARE(deals.row, 1);
        QCOMPARE(dlg.windowTitle(), QString("Hot Deal Preview - Product [Mirrors] "));
        QVERIFY(!dlg.findChild<QPushButton *>("askButton")->isVisible());
        QVERIFY(dlg.findChild<QPushButton *>("previousButton")->isEnabled());
        QVERIFY(!dlg.findChild<QPushButton *>("nextButton")->isEnabled());
    }
};

KORVANT_WEB_TEST_MAIN(WebHotDeal)
#include "web_hotdeal.moc"
