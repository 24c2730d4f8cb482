// The test server's script: its answers play the protocol as a marketplace
// does, and a server started again for the same member goes on where the
// last one stopped, instead of sending the first poll's records a second time.

#include "FakeServer.h"
#include "testserver/MarketScript.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <httplib.h>

#include <string>

namespace {

QByteArray Sample()
{
    QFile sample(QStringLiteral(KORVANT_TOOLS_SAMPLES "/poll.xml"));
    return sample.open(QIODevice::ReadOnly) ? sample.readAll() : QByteArray();
}

FakeServer::Request Request(const QString &operation, const QByteArray &params)
{
    FakeServer::Request r;
    r.operation = operation;
    r.body = "<kv_request version=\"2.5\" operation=\"" + operation.toUtf8() + "\">" + params + "</kv_request>";
    return r;
}

// The texts of every element of a name, in document order.
QStringList Texts(const QByteArray &xml, const QString &name)
{
    QStringList texts;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name)
            texts << reader.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    return texts;
}

QString Text(const QByteArray &xml, const QString &name)
{
    return Texts(xml, name).value(0);
}

// The elements of one name, each whole.
QList<QByteArray> Items(const QByteArray &xml, const QByteArray &name)
{
    QList<QByteArray> items;
    const QByteArray open = '<' + name + '>', close = "</" + name + '>';
    for (qsizetype at = xml.indexOf(open); at >= 0; at = xml.indexOf(open, at + 1))
        items << xml.mid(at, xml.indexOf(close, at) + close.size() - at);
    return items;
}

const QDateTime kClock(QDate(2026, 5, 20), QTime(12, 0));

} // namespace

class TestMarketScript : public QObject
{
    Q_OBJECT
private slots:
    void restartedServerSendsNothingTwice()
    {
        const QByteArray firstPoll = Sample();
        QVERIFY(!firstPoll.isEmpty());
        QTemporaryDir dir;
        const QString state = dir.filePath("server.state");
        FakeServer server;
        QStringList seen;
        for (int run = 0; run < 2; ++run) {
            MarketScript market(server, firstPoll);
            market.RememberIn(state);
            for (int poll = 0; poll < 2; ++poll) {
                const QByteArray body = market.Poll({})->body;
                for (const char *id : {"Q-1001", "D-6002"}) {
                    if (body.contains(id)) {
                        QVERIFY2(!seen.contains(id), id);
                        seen << id;
                    }
                }
            }
        }
        QCOMPARE(seen, (QStringList{"Q-1001", "D-6002"}));
    }

    // Passport ids of the protocol are 8-digit numbers: every member the
    // marketplace shows, looks up or signs up has one.
    void passportIdsAreEightDigits()
    {
        FakeServer server;
        MarketScript market(server, Sample());
        const QByteArray poll = market.Poll({})->body;
        QStringList ids = Texts(poll, "owner_id");
        for (const QString &id : QStringList(ids)) {
            const QByteArray profile = market.GetProfile(Request("getProfile", "<passport_id>" + id.toUtf8() +
                                                                                   "</passport_id>"))
                                           .value_or(FakeServer::Answer{})
                                           .body;
            if (!profile.isEmpty())
                ids << Text(profile, "passport_id");
        }
        const QByteArray signUp = market.NewProfile(Request("newProfile", "<profile><name>N</name></profile>"))->body;
        ids << Text(signUp, "passport_id");
        QVERIFY(ids.size() > 10);
        static const QRegularExpression eightDigits(QStringLiteral("^[1-9]\\d{7}$"));
        for (const QString &id : ids)
            QVERIFY2(eightDigits.match(id).hasMatch(), qPrintable(id));
    }

    // The first poll's records are of the last days before the server's clock,
    // so none has outlived its live time when it comes.
    void firstPollDatedBeforeTheClock()
    {
        FakeServer server;
        MarketScript market(server, Sample());
        market.SetClock(kClock);
        const QByteArray poll = market.Poll({})->body;
        const QStringList times = Texts(poll, "create_time");
        QVERIFY(times.size() >= 8);
        QDateTime newest;
        for (const QString &text : times) {
            const QDateTime time = QDateTime::fromString(text, "yyyy-MM-dd HH:mm:ss");
            QVERIFY2(time.isValid() && time < kClock && time > kClock.addDays(-7), qPrintable(text));
            newest = qMax(newest, time);
        }
        QCOMPARE(newest.date(), kClock.date().addDays(-1));
        // Without a clock set, the computer's.
        MarketScript now(server, Sample());
        const QDateTime first = QDateTime::fromString(Text(now.Poll({})->body, "create_time"), "yyyy-MM-dd HH:mm:ss");
        QVERIFY(first < QDateTime::currentDateTime() && first > QDateTime::currentDateTime().addDays(-7));
    }

    // A newcomer finds a part lead and a car lead to answer: queries of the
    // first poll that no quote or message of the same poll is about.
    void firstPollLeavesLeadsToAnswer()
    {
        FakeServer server;
        MarketScript market(server, Sample());
        const QByteArray poll = market.Poll({})->body;
        const QStringList about = Texts(poll, "query_id").mid(Items(poll, "query").size()) +
                                  Texts(poll, "car_query_id").mid(Items(poll, "car_query").size()) +
                                  Texts(poll, "context_id");
        for (const QByteArray &kind : {QByteArray("query"), QByteArray("car_query")}) {
            QStringList open;
            for (const QByteArray &item : Items(poll, kind)) {
                const QString id = Text(item, kind == "query" ? "query_id" : "car_query_id");
                if (!about.contains(id))
                    open << id;
            }
            QVERIFY2(!open.isEmpty(), kind.constData());
        }
    }

    // The buyer's order for a quote the member sent carries the quote's money
    // and its total; its seller can fetch its payment block, as for the
    // sample's order; an order the marketplace never placed is refused.
    void orderOfASentQuote()
    {
        FakeServer server;
        MarketScript market(server, Sample());
        market.Poll({});
        const QByteArray quote = "<quote><query_id>Q-1002</query_id><part_info><name>Driver's Door</name>"
                                 "<quantity>2</quantity><price>120.00</price><core_deposit>10.00</core_deposit>"
                                 "<shipping_handling>25.50</shipping_handling><stock_number>DR-7</stock_number>"
                                 "</part_info></quote>";
        QCOMPARE(Text(market.NewQuote(Request("newQuote", quote), false)->body, "quote_id"), QString("QT-8001"));
        const QByteArray order = Items(market.Poll({})->body, "order").value(0);
        QCOMPARE(Text(order, "order_id"), QString("PO-8002"));
        QCOMPARE(Text(order, "owner_id"), QString("20002002"));  // who asked for the door
        const QStringList money = {Text(order, "stock_number"), Text(order, "quantity"), Text(order, "price"),
                                   Text(order, "core_deposit"), Text(order, "shipping"), Text(order, "total_price")};
        QCOMPARE(money, (QStringList{"DR-7", "2", "120.00", "10.00", "25.50", "275.50"}));

        for (const char *id : {"PO-8002", "PO-7001"}) {
            const QByteArray answer =
                market.GetOrder(Request("getOrder", QByteArray("<order_id>") + id + "</order_id>"))->body;
            QVERIFY2(answer.contains("result_code=\"0\""), answer.constData());
            QCOMPARE(Text(answer, "order_id"), QString(id));
            QCOMPARE(Text(answer, "payment_method"), QString("Credit card"));
            QCOMPARE(Text(answer, "cc_number"), QString("4012 8888 8888 1881"));
            QVERIFY(!Text(answer, "name").isEmpty());
        }
        const QByteArray unknown = market.GetOrder(Request("getOrder", "<order_id>PO-9999</order_id>"))->body;
        QVERIFY2(!unknown.contains("result_code=\"0\"") && unknown.contains("PO-9999"), unknown.constData());
    }

    // The seller's update of an order the member placed carries its total.
    void updateOfAPlacedOrder()
    {
        FakeServer server;
        MarketScript market(server, QByteArray());
        const QByteArray order = "<order><context_id>QT-3001</context_id><billing_info><payment_method>Check"
                                 "</payment_method></billing_info><product_info><quantity>1</quantity>"
                                 "<price>1125.50</price><shipping>85.00</shipping><core_deposit>100.00</core_deposit>"
                                 "<total_price>1310.50</total_price></product_info></order>";
        const QString id = Text(market.NewOrder(Request("newOrder", order))->body, "order_id");
        const QByteArray update = market.Poll({})->body;
        QCOMPARE(Text(update, "order_id"), id);
        QCOMPARE(Text(update, "total"), QString("1310.50"));
        QCOMPARE(Text(market.GetOrder(Request("getOrder", "<order_id>" + id.toUtf8() + "</order_id>"))->body,
                      "payment_method"),
                 QString("Check"));
    }

    // A member's hot deals each get an id of their own, across restarts too:
    // one id twice is refused by the client's store.
    void dealIdsNeverRepeat()
    {
        QTemporaryDir dir;
        FakeServer server;
        QStringList ids;
        for (int run = 0; run < 2; ++run) {
            MarketScript market(server, QByteArray());
            market.RememberIn(dir.filePath("server.state"));
            for (int deal = 0; deal < 2; ++deal) {
                const QByteArray body = market.NewDeal({})->body;
                const qsizetype at = body.indexOf("<deal_id>") + 9;
                ids << QString::fromLatin1(body.mid(at, body.indexOf("</deal_id>") - at));
            }
        }
        QCOMPARE(ids, (QStringList{"HD-7001", "HD-7002", "HD-7003", "HD-7004"}));
    }

    // Each request is in the request log by the time its answer is back,
    // however soon after the last one it comes.
    void requestLogHasEachRequestBeforeItsAnswer()
    {
        QTemporaryDir dir;
        FakeServer server;
        server.KeepRequests(false);
        QVERIFY(server.Start() > 0);
        const QString path = dir.filePath(QStringLiteral("requests.log"));
        RequestLog log(server, path);
        QVERIFY(log.IsOpen());
        httplib::Client client("127.0.0.1", server.Port());
        for (int i = 1; i <= 200; ++i) {
            const std::string body = "<kv_request operation=\"op" + std::to_string(i) + "\"/>";
            QVERIFY(client.Post("/kvp", body, "text/xml"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = file.readAll().split('\n');
            QCOMPARE(lines.size(), i + 1);
            QCOMPARE(lines.at(i - 1), "op" + QByteArray::number(i) + '\t' + QByteArray::fromStdString(body));
        }
    }

    // The marketplace keeps the member's profile: what "changeProfile" sent
    // is what the member's own "getProfile" answers, after a restart with
    // the state file too; the password is never kept nor handed back, and a
    // lookup of another member still finds that member.
    void changedProfileIsKept()
    {
        QTemporaryDir dir;
        const QString state = dir.filePath("server.state");
        const QByteArray fixture = "<kv_response result_code=\"0\"><profile><name>Dana</name><state>OR</state>"
                                   "<filter>@make,,Ford,,#EQ</filter></profile></kv_response>";
        FakeServer server;
        {
            MarketScript market(server, QByteArray());
            market.SetOwnProfile(fixture);
            market.RememberIn(state);
            QCOMPARE(Text(market.GetProfile(Request("getProfile", {}))->body, "state"), QString("OR"));
            QVERIFY(market.ChangeProfile(Request("changeProfile",
                                                 "<profile><name>Dana</name><state>IL</state><password>s3cret</password>"
                                                 "<filter>@si_state,,IL,,#EQ</filter></profile>")) == std::nullopt);
            QCOMPARE(Text(market.GetProfile(Request("getProfile", {}))->body, "state"), QString("IL"));
        }
        MarketScript again(server, QByteArray());
        again.SetOwnProfile(fixture);
        again.RememberIn(state);
        const QByteArray own = again.GetProfile(Request("getProfile", {}))->body;
        QCOMPARE(Text(own, "state"), QString("IL"));
        QCOMPARE(Text(own, "filter"), QString("@si_state,,IL,,#EQ"));
        QCOMPARE(Text(own, "name"), QString("Dana"));
        QVERIFY(!own.contains("password"));
        QFile kept(state);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        const QByteArray file = kept.readAll();
        QVERIFY(!file.contains("s3cret"));
        QVERIFY(!QByteArray::fromBase64(file.mid(file.indexOf("profile ") + 8).trimmed()).contains("s3cret"));
        const QByteArray other =
            again.GetProfile(Request("getProfile", "<passport_id>10000318</passport_id>"))->body;
        QCOMPARE(Text(other, "state"), QString("AZ"));
    }
};

QTEST_GUILESS_MAIN(TestMarketScript)
#include "tst_marketscript.moc"
