// The hot deal's page as it travels: the page file's bytes inside "newDeal"
// exactly as written, and "send.xml" the same request as the one posted,
// both written whatever came of the send.

#include "FormsFixture.h"

#include "app/MhtCreator.h"
#include "app/ThreadWait.h"
#include "db/XHotDealSet.h"
#include "forms/HotDealForm.h"
#include "net/XRequest.h"

#include <QImage>
#include <QRandomGenerator>
#include <QTimer>
#include <QXmlStreamReader>

namespace {

// A picture of noise, so the page is larger than what is sent as one piece.
void SaveNoise(const QString &path)
{
    QImage image(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, QRandomGenerator::global()->generate() | 0xff000000u);
    QVERIFY(image.save(path, "JPG", 100));
}

QByteArray ContentOf(const QByteArray &request)
{
    QXmlStreamReader xml(request);
    QByteArray content;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"content")
            content = xml.readElementText().toUtf8();
    return xml.hasError() ? QByteArray() : content;
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestHotDeal : public QObject
{
    Q_OBJECT

private slots:
    void pageTravelsByteForByte()
    {
        FormsFixture f;
        f.t.App().SetModuleFolder(TestEnv::SourceDir() + "/res/");
        f.server.Script("newDeal", Answer(0, "<deal_id>HD-1</deal_id>"));
        // A name a URL must encode: the page stays plain ASCII all the same.
        const QString picture = f.t.DataFolder() + QString::fromUtf8("Felge vorn & Grüße.jpg");
        SaveNoise(picture);

        HotDealForm form;
        form.title = QString::fromUtf8("Felgen <18\"> für 4 & mehr");
        form.notes = "line one\r\nline two";
        form.picturePath[0] = picture;
        form.pictureTitle[0] = "front";
        SubmitPipeline pipeline;
        QCOMPARE(form.Submit(pipeline), FormOutcome::Sent);
        QCOMPARE(form.DealId(), QString("HD-1"));

        const QByteArray body = f.LastBody("newDeal");
        QFile page(HotDealForm::PagePath());
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QByteArray mht = page.readAll();
        QVERIFY(mht.contains("\r\n") && mht.contains("Content-ID: <"));
        QVERIFY(mht.size() > XmlReadStream::LargeTextBytes);
        QXmlStreamReader xml(body);
        QByteArray content;
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"content")
                content = xml.readElementText().toUtf8();
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(content.size(), mht.size());
        QVERIFY(content == mht);

        // Saved before the session was filled in; otherwise the same bytes.
        QFile saved(f.t.DataFolder() + "send.xml");
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QByteArray posted = body;
        posted.replace(" session_id=\"S-1\"", " session_id=\"\"");
        QVERIFY(posted != body);
        QVERIFY(saved.readAll() == posted);
    }

    // The copies are written beside the send, and are whole (the last
    // deal's replaced) when the submit returns, whether the server took the
    // deal, refused it or was never reached.
    void copiesWrittenWhateverTheAnswer_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("reached");
        QTest::addColumn<int>("outcome");
        QTest::newRow("taken") << 0 << true << int(FormOutcome::Sent);
        QTest::newRow("refused") << 9 << true << int(FormOutcome::Failed);
        QTest::newRow("no server") << 0 << false << int(FormOutcome::Failed);
    }
    void copiesWrittenWhateverTheAnswer()
    {
        QFETCH(int, code);
        QFETCH(bool, reached);
        QFETCH(int, outcome);
        FormsFixture f;
        f.t.App().SetModuleFolder(TestEnv::SourceDir() + "/res/");
        f.server.Script("newDeal", Answer(code, "<deal_id>HD-2</deal_id>", "Deal refused"));
        const QString picture = f.t.DataFolder() + "wheel.jpg";
        SaveNoise(picture);
        const QString saved = f.t.DataFolder() + "send.xml";
        for (const QString &path : {HotDealForm::PagePath(), saved}) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(3 << 20, 'o'));
        }
        if (!reached)
            f.server.Stop();

        HotDealForm form;
        form.title = "Wheel";
        form.picturePath[0] = picture;
        SubmitPipeline pipeline;
        QCOMPARE(int(form.Submit(pipeline)), outcome);
        QCOMPARE(f.t.dialogs.log.Calls().size(), outcome == int(FormOutcome::Sent) ? 0 : 1);

        const QByteArray mht = ReadFile(HotDealForm::PagePath());
        QVERIFY(mht.startsWith("From: <Saved by Korvant>\r\n") && mht.endsWith("--\r\n"));
        QVERIFY(mht.contains("Content-Location: " + MhtCreator::FileUrl(picture).toLatin1()));
        const QByteArray request = ReadFile(saved);
        QVERIFY(request.startsWith("<kv_request ") && request.contains(" session_id=\"\""));
        QVERIFY(ContentOf(request) == mht);
        if (reached) {
            QByteArray posted = f.LastBody("newDeal");
            posted.replace(" session_id=\"S-1\"", " session_id=\"\"");
            QVERIFY(posted == request);
        }
    }

    // The deal is paid by card on the server's page: a marketplace in clear
    // beyond this machine gets no deal, even with the member's say for its
    // password and session; one on this machine does.
    void paymentPageNeverInClear_data()
    {
        QTest::addColumn<bool>("remote");
        QTest::newRow("plain http elsewhere, agreed") << true;
        QTest::newRow("plain http on this machine") << false;
    }
    void paymentPageNeverInClear()
    {
        QFETCH(bool, remote);
        FormsFixture f;
        f.t.App().SetModuleFolder(TestEnv::SourceDir() + "/res/");
        FakeServer other;
        if (remote) {
            const QString host = FakeServer::OtherAddress();
            if (host.isEmpty())
                QSKIP("This machine has no IPv4 address but loopback to reach a server in clear.");
            QVERIFY(other.Start(host) > 0);
        }
        FakeServer &server = remote ? other : f.server;
        server.Script("newDeal", Answer(0, "<deal_id>HD-1</deal_id>"));
        theSettings().SetString(Setting::ServerURL, server.Url());
        XRequest::AllowInClear(server.Url());
        QCOMPARE(XRequest::SendsInClear(server.Url()), remote);

        HotDealForm form;
        form.title = "Wheel";
        SubmitPipeline pipeline;
        QCOMPARE(form.Submit(pipeline), remote ? FormOutcome::Invalid : FormOutcome::Sent);
        QCOMPARE(int(server.RequestsFor("newDeal").size()), remote ? 0 : 1);
        const QString payment = form.PaymentUrl();
        if (remote) {
            QCOMPARE(payment, QString());
            QCOMPARE(f.t.dialogs.log.Calls().filter("MessageBox|"),
                     QStringList{"MessageBox|" + HotDealForm::PaymentInClearText() + "|Korvant|16"});
            QVERIFY(HotDealForm::PaymentInClearText().contains(QUrl(server.Url()).host()));
        } else {
            QVERIFY2(payment.startsWith(QUrl(server.Url()).adjusted(QUrl::RemovePath).toString() + "/pay_hot_deal/S-1/HD-1"),
                     qPrintable(payment));
        }
    }

    // Once the server has the deal it has a row here, not a live deal yet.
    // A withdrawal the program's end cuts short leaves it, found at the next
    // start and then "Not withdrawn"; one the server confirms removes it.
    void dealKeptUntilTheServerWithdrawsIt()
    {
        FormsFixture f;
        f.t.App().SetModuleFolder(TestEnv::SourceDir() + "/res/");
        f.server.Script("newDeal", Answer(0, "<deal_id>HD-1</deal_id>"));
        FakeServer::Answer silent = Answer(0);
        silent.delayMs = 20000;
        f.server.Script("removeDeal", silent);
        const auto row = [&f] {
            return f.Text("SELECT IFNULL(GROUP_CONCAT(ID || '|' || STATUS || '|' || STATUS_CODE || '|' || "
                          "IS_INCOMING), '') FROM HotDeals");
        };
        HotDealForm form;
        form.title = "Wheel";
        SubmitPipeline pipeline;
        QCOMPARE(form.Submit(pipeline), FormOutcome::Sent);
        QCOMPARE(row(), QString("HD-1|Awaiting payment|3|0"));

        // Exit while the withdrawal waits for the server's answer.
        QTimer::singleShot(300, [] { CancelForegroundWaits(); });
        QVERIFY(!form.WithdrawDeal());
        ClearForegroundWaitsCancelled();
        QCOMPARE(f.Posts("removeDeal"), 1);
        QCOMPARE(row(), QString("HD-1|Withdrawing|4|0"));
        QCOMPARE(f.t.dialogs.log.Calls().filter("MessageBox|"), QStringList());

        QCOMPARE(XHotDealSet::TakeUnfinishedWithdrawals(), QStringList{"HD-1"});
        QCOMPARE(row(), QString("HD-1|Not withdrawn|5|0"));
        QCOMPARE(XHotDealSet::TakeUnfinishedWithdrawals(), QStringList());

        f.server.Script("removeDeal", Answer(0));
        QVERIFY(form.WithdrawDeal());
        QCOMPARE(row(), QString());
    }
};

KORVANT_TEST_MAIN(TestHotDeal)
#include "tst_hotdeal.moc"
