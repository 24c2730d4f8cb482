/*
 * Tests the path from an "app:" address to a command: parsing the address and a posted body into
 * AppParams, Handle's gates on origin, frame and the member's own click, Run's table of commands,
 * and AppUrl's rules for where a session may travel. Dispatch feeds one request through Handle,
 * whose callback hands the parsed command to Run against a RecordingCommands frame and a
 * RecordingHost. Both only log what they are asked to do. The tests compare those logs as joined
 * call strings, so the order of the calls matters as much as the calls themselves.
 */
#include "RecordingCommands.h"
#include "TestApp.h"
#include "TestEnv.h"

#include "app/ThreadWait.h"
#include "app/XSettings.h"
#include "browser/AppCommands.h"
#include "browser/BrowserDlg.h"
#include "net/XRequest.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

namespace {

// Flattens params to "key=value" pairs joined by "|", in AppParams' own iteration order. The
// expected strings below show that order as key order: "pic_id=2|quote_id=Q1|url=a b.jpg". Empty
// params give an empty string, which is what the "bare" rows expect.
QString Pairs(const AppParams &params)
{
    QStringList pairs;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        pairs << it.key() + '=' + it.value();
    return pairs.join(u'|');
}

// Stands in for both the page host and the order page. Each override logs a "Name|args" string
// instead of acting, so a test can check exactly which host calls a command made.
class RecordingHost : public IPageHost, public IOrderPage
{
public:
    CallLog log;
    // Decides whether OwnerOrderPage returns this object or null, and so whether SubmitOrder and
    // ChangePayMethod can be reached at all.
    bool orderPage = false;

    void Redraw() override { log.Add("Redraw"); }
    void StopAndNavigate(const QString &url) override { log.Add("Navigate|" + url); }
    void FillQuoteInputs(const QString &price, const QString &shipping, const QString &notes, int index) override
    {
        // Index is appended after the three strings, so the table's pending values log as
        // Fill|9.50|1|a "b"|2.
        log.Add(QStringLiteral("Fill|%1|%2|%3|%4").arg(price, shipping, notes).arg(index));
    }
    void NotifyGetContact() override { log.Add("GetContact"); }
    void AcceptOwnerDialog() override { log.Add("Accept"); }
    void RejectOwnerDialog() override { log.Add("Reject"); }
    IOrderPage *OwnerOrderPage() override { return orderPage ? this : nullptr; }
    void SubmitOrder(const AppParams &fields) override { log.Add("SubmitOrder|" + Pairs(fields)); }
    void ChangePayMethod(const QString &method) override { log.Add("ChangePayMethod|" + method); }
};

// A page in the program's own scheme; originGate shows such a main-frame page may run commands
// without any server address configured.
const QUrl kOwnPage(QStringLiteral("korvant://page/1.html"));

} // namespace

class TestAppCommands : public QObject
{
    Q_OBJECT

    // Runs one navigation from our own page through the detail table, as the
    // member's own click unless told otherwise.
    static bool Dispatch(RecordingCommands &frame, RecordingHost &host, const QString &url,
                         const QByteArray &body = QByteArray(), const QUrl &page = kOwnPage, bool mainFrame = true,
                         bool byMember = true)
    {
        // Handle's result says whether the address was taken as a command, not whether it ran.
        // Refused order commands still return true, while a plain http address returns false.
        return AppCommands::Handle({url, body, page, mainFrame, byMember}, host,
                                   [&](const QString &command, const AppParams &params) {
                                       return AppCommands::Run(command, params, frame, host);
                                   });
    }

private slots:
    // The rows pin the address rules. The scheme matches in any case but only at the very start. A
    // later duplicate key wins. "+" stays literal, and broken or lone "%" escapes are kept as
    // written. A trailing "b=" is dropped, while an empty "a=" in the middle of the query
    // survives.
    void parseAppUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("isCommand");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("params");
        QTest::newRow("bare") << "app:print" << true << "print" << "";
        QTest::newRow("empty query") << "app:print?" << true << "print" << "";
        QTest::newRow("scheme case") << "APP:print" << true << "print" << "";
        QTest::newRow("not a command") << "http://x/app:print" << false << "" << "";
        QTest::newRow("app: not at the start") << "korvant://page/app:print?a=1" << false << "" << "";
        QTest::newRow("pairs") << "app:show-picture?url=a%20b.jpg&quote_id=Q1&pic_id=2" << true << "show-picture"
                               << "pic_id=2|quote_id=Q1|url=a b.jpg";
        QTest::newRow("last key with bare =") << "app:x?a=1&b=" << true << "x" << "a=1";
        QTest::newRow("value keeps =") << "app:x?a=b=c" << true << "x" << "a=b=c";
        QTest::newRow("later key wins") << "app:x?a=1&a=2" << true << "x" << "a=2";
        QTest::newRow("key without =") << "app:x?A&B=C" << true << "x" << "A&B=C";
        QTest::newRow("encoded & and = stay in the value") << "app:x?n=A%26B%3DC&m=1" << true << "x" << "m=1|n=A&B=C";
        QTest::newRow("plus stays") << "app:x?n=a+b" << true << "x" << "n=a+b";
        QTest::newRow("encoded plus") << "app:x?n=%2B1" << true << "x" << "n=+1";
        QTest::newRow("lone percent") << "app:x?n=50%" << true << "x" << "n=50%";
        QTest::newRow("bad escape") << "app:x?n=%zz%4" << true << "x" << "n=%zz%4";
        QTest::newRow("utf-8") << "app:x?n=caf%C3%A9" << true << "x" << "n=caf\u00e9";
        QTest::newRow("empty value mid-query") << "app:x?a=&b=2" << true << "x" << "a=|b=2";
    }
    // For an address that is not a command, the expected command and pairs are empty, so the
    // parser must leave its outputs untouched in that case.
    void parseAppUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, isCommand);
        QFETCH(QString, command);
        QFETCH(QString, params);
        QString c;
        AppParams p;
        QCOMPARE(AppUrl::ParseAppUrl(url, &c, &p), isCommand);
        QCOMPARE(c, command);
        QCOMPARE(Pairs(p), params);
    }

    // Posted bodies follow other rules than the address. Here "+" is a blank, and the first
    // duplicate wins rather than the last. Empty values and keys without "=" are skipped. A key
    // already set by the address keeps the address's value.
    void parsePostData_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("params");
        QTest::newRow("plus is a blank") << "app:x" << QByteArray("notes=two+words") << "notes=two words";
        QTest::newRow("url wins") << "app:x?notes=url" << QByteArray("notes=posted&price=5") << "notes=url|price=5";
        QTest::newRow("encoded plus and amp") << "app:x" << QByteArray("n=%2B1+%26+2&m=50%") << "m=50%|n=+1 & 2";
        QTest::newRow("empty value skipped") << "app:x" << QByteArray("a=&b=1&c") << "b=1";
        QTest::newRow("first posted wins") << "app:x" << QByteArray("a=1&a=2") << "a=1";
        QTest::newRow("whole body") << "app:x" << QByteArray("a=12") << "a=12";
        QTest::newRow("value keeps =") << "app:x" << QByteArray("a=b=c") << "a=b=c";
    }
    void parsePostData()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, body);
        QFETCH(QString, params);
        QString c;
        AppParams p;
        QVERIFY(AppUrl::ParseAppUrl(url, &c, &p));
        // Merges into p, which the address has already filled, so this is where "url wins" is
        // decided.
        AppUrl::ParsePostData(body, &p);
        QCOMPARE(Pairs(p), params);
    }

    // A 100 KiB value must pass whole. The trailing "%25" decodes to one "%", giving 102400 + 1 =
    // 102401 characters. In the body, "+%2B" decodes to a blank and then a plus.
    void largeValue()
    {
        const QByteArray big(100 * 1024, 'x');
        AppParams p;
        QVERIFY(AppUrl::ParseAppUrl("app:x?v=" + QString::fromLatin1(big) + "%25", nullptr, &p));
        QCOMPARE(p.value("v").size(), big.size() + 1);
        AppParams posted;
        AppUrl::ParsePostData("notes=" + big + "+%2B", &posted);
        QCOMPARE(posted.value("notes"), QString::fromLatin1(big + " +"));
    }

    // Each row is named by its address. The two expected strings are the frame and host calls
    // joined by ";". For example, get-contact makes two frame calls and one host call. Unknown
    // names, a wrong case ("app:Print") and an empty name all fall through to a host Redraw. The
    // show-picture url is decoded twice on its way, so %2520 ends as "my pic.jpg".
    void table_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("frameCalls");
        QTest::addColumn<QString>("hostCalls");
        auto row = [](const char *url, const char *frame, const char *host = "") {
            QTest::newRow(url) << QString::fromUtf8(url) << QString::fromUtf8(frame) << QString::fromUtf8(host);
        };
        row("app:send-message", "ComposeMessageForSelection");
        row("app:goto-query", "OpenMessageContext|0");
        row("app:goto-quote", "OpenMessageContext|1");
        row("app:goto-deal", "OpenMessageContext|2");
        row("app:goto-order", "OpenMessageContext|3");
        row("app:extended-profile", "ShowOwnerProfile");
        row("app:show-messages", "ShowRecordMessages");
        row("app:edit_profile", "EditProfile", "Redraw");
        row("app:write-comment", "WriteComment");
        row("app:send-quote", "SendQuote");
        row("app:print", "PrintCurrentRecord");
        row("app:print?", "PrintCurrentRecord");
        row("app:get-contact", "MarkReadIncoming;RequestQueryContact", "GetContact");
        row("app:market-change", "CheckMarketPlaces");
        row("app:deal-pay-done", "", "Accept");
        row("app:show-dealdetail", "ShowDealDetail");
        row("app:my_site_queries", "Select|137");
        row("app:referred_subscribers", "Select|136");
        row("app:payouts", "Select|138");
        row("app:edit-speciality", "Select|20106;EditSpecialty|0");
        row("app:edit-speciality-cars", "Select|169;EditSpecialty|1");
        row("app:my_profile", "Select|122");
        row("app:my_profile_cars", "Select|178");
        row("app:catalog", "Select|20105");
        row("app:catalog-cars", "Select|155");
        row("app:new_deal", "Select|131;NewHotDeal");
        row("app:view_deals", "Select|130");
        row("app:part_query", "Select|20002");
        row("app:pending_quotes", "Select|20003");
        row("app:pending_queries", "Select|20102");
        row("app:replied_quotes", "Select|20101");
        row("app:messages", "Select|118");
        row("app:subscription", "Select|207");
        row("app:marketplaces", "Select|124");
        row("app:online_shops", "Select|121");
        row("app:show-picture?url=my%2520pic.jpg&quote_id=Q%261&pic_id=2", "ShowQuotePicture|my pic.jpg|Q&1|2");
        row("app:show-partpicture?url=a.jpg&quote_id=Q1&pic_id=1", "ShowQuotePartPicture|a.jpg|Q1|1");
        row("app:selectpartimage", "SelectPartImage|old.jpg");
        row("app:car_quote_det", "ShowCarQuoteDetail");
        row("app:contactus", "ContactUs");
        row("app:tradewick-quote?price=10&shipping=2&part_type=1&notes=n",
            "SubmitQuoteFromParams|notes=n,part_type=1,price=10,shipping=2|old.jpg");
        row("app:new-order", "NewOrder");
        row("app:order-close", "", "Reject");
        row("app:submit-order?b_name=Ann", "", "SubmitOrder|b_name=Ann");
        row("app:get-order-billing-info", "MarkReadPendingSales;FetchPaymentInfo", "GetContact");
        row("app:goto-order-quote", "GoToOrderQuote");
        row("app:show-orders", "ShowQuoteOrder");
        row("app:change-paymethod?pay_method=PayPal", "", "ChangePayMethod|PayPal");
        row("app:change-paymethod", "", "ChangePayMethod|");
        row("app:update-order", "UpdateSelectedOrder");
        row("app:details-init", "", "Fill|9.50|1|a \"b\"|2");
        row("app:unknown", "", "Redraw");
        row("app:Print", "", "Redraw");
        row("app:", "", "Redraw");
    }
    void table()
    {
        QFETCH(QString, url);
        QFETCH(QString, frameCalls);
        QFETCH(QString, hostCalls);
        TestApp t;
        RecordingCommands frame;
        // These preset values are what selectpartimage and tradewick-quote echo as old.jpg, and
        // what details-init sends to the host as Fill|9.50|1|a "b"|2.
        frame.pending = {QStringLiteral("old.jpg"), QStringLiteral("9.50"), QStringLiteral("1"),
                         QStringLiteral("a \"b\""), QStringLiteral("2")};
        RecordingHost host;
        // Lets the order commands (submit-order, change-paymethod) reach the host instead of
        // stopping at a null order page.
        host.orderPage = true;
        QVERIFY(Dispatch(frame, host, url));
        QCOMPARE(frame.log.Calls().join(u';'), frameCalls);
        QCOMPARE(host.log.Calls().join(u';'), hostCalls);
    }

    void editProfileOpensTheSheet()
    {
        TestApp t;
        RecordingCommands frame;
        RecordingHost host;
        QVERIFY(Dispatch(frame, host, "app:edit_profile"));
        // The window opens it, on the page of its market.
        QCOMPARE(frame.log.Calls(), QStringList{"EditProfile"});
        QVERIFY(t.dialogs.log.Calls().isEmpty());
    }

    // The order commands act only on a dialog that hosts the order page.
    void orderCommandsNeedTheOrderPage()
    {
        TestApp t;
        RecordingCommands frame;
        RecordingHost host;
        // orderPage stays false, so OwnerOrderPage gives null and neither order call is logged,
        // yet both addresses still count as commands.
        QVERIFY(Dispatch(frame, host, "app:submit-order", "b_name=Ann"));
        QVERIFY(Dispatch(frame, host, "app:change-paymethod?pay_method=x"));
        QVERIFY(host.log.Calls().isEmpty());
    }

    void pendingQuoteValues()
    {
        TestApp t;
        RecordingCommands frame;
        RecordingHost host;
        // The address's notes ("url+note", with "+" literal) win over the posted ones, and the
        // posted shipping fills the gap. partType is left empty.
        QVERIFY(Dispatch(frame, host, "app:tradewick-quote-change?price=12.5&notes=url+note", "notes=posted&shipping=3"));
        QCOMPARE(frame.pending.price, QStringLiteral("12.5"));
        QCOMPARE(frame.pending.shipping, QStringLiteral("3"));
        QCOMPARE(frame.pending.notes, QStringLiteral("url+note"));
        QCOMPARE(frame.pending.partType, QString());
        // selectpartimage takes whatever picture the frame reports as chosen and stores it as the
        // pending picture.
        frame.chosenPicture = QStringLiteral("/p/new.jpg");
        QVERIFY(Dispatch(frame, host, "app:selectpartimage"));
        QCOMPARE(frame.pending.pictureFile, QStringLiteral("/p/new.jpg"));
        // Submitting sends the pending picture with the params and then resets the pending quote.
        // Price and notes are cleared, partType is set to "0", and the picture is kept for the
        // next quote.
        QVERIFY(Dispatch(frame, host, "app:tradewick-quote?price=1"));
        QCOMPARE(frame.log.Calls().last(), QStringLiteral("SubmitQuoteFromParams|price=1|/p/new.jpg"));
        QCOMPARE(frame.pending.price, QString());
        QCOMPARE(frame.pending.notes, QString());
        QCOMPARE(frame.pending.partType, QStringLiteral("0"));
        QCOMPARE(frame.pending.pictureFile, QStringLiteral("/p/new.jpg"));
    }

    // The second click of a double-click on "Send quote" reaches the page
    // while the first quote waits for the server: it sends nothing.
    void commandsRefusedWhileTheWindowWaits()
    {
        TestApp::Options options;
        // Runs the program at level 4 for this test.
        options.commandLine = QStringLiteral("-level 4");
        TestApp t(options);
        RecordingCommands frame;
        RecordingHost host;
        bool refused = false;
        // The timer fires while WaitOnMain below is spinning, so the dispatch arrives while a
        // command counts as waiting for its answer.
        QTimer::singleShot(50, [&] {
            QVERIFY(Dispatch(frame, host, "app:tradewick-quote?price=2", "query_id=Q-2002"));
            refused = frame.log.Calls().filter("SubmitQuoteFromParams").isEmpty();
        });
        QElapsedTimer clock;
        clock.start();
        // Keeps the main thread inside a wait for about 300 ms, long enough for the 50 ms timer to
        // fire within it.
        WaitOnMain([&clock] { return clock.elapsed() > 300; });
        QVERIFY(refused);
        QVERIFY(t.LogText().contains("\"tradewick-quote\" refused: another command waits for its answer"));
        // Once the wait has returned, the same request runs. query_id comes from the posted body,
        // and the empty picture leaves the trailing "|".
        QVERIFY(Dispatch(frame, host, "app:tradewick-quote?price=1", "query_id=Q-2002"));
        QCOMPARE(frame.log.Calls().filter("SubmitQuoteFromParams"),
                 QStringList{"SubmitQuoteFromParams|price=1,query_id=Q-2002|"});
    }

    // node is the page the frame shows when the session is renewed. Each row gives the address
    // that page reloads to, with the new session "S 1" percent-encoded as S%201. The messages page
    // reloads nothing, and a failed login navigates nowhere.
    void relogin_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<bool>("loginWorks");
        QTest::addColumn<QString>("navigated");
        QTest::newRow("messages") << 118 << true << "";
        QTest::newRow("subscription") << 207 << true
                                      << "Navigate|http://srv.test:8080/market_places/S%201/quick_seller_subscription/";
        QTest::newRow("profile") << 122 << true << "Navigate|http://srv.test:8080/topic_my/?session_id=S%201";
        QTest::newRow("payouts") << 138 << true << "Navigate|http://srv.test:8080/payouts/S%201/";
        QTest::newRow("failed login") << 207 << false << "";
    }
    void relogin()
    {
        QFETCH(int, node);
        QFETCH(bool, loginWorks);
        QFETCH(QString, navigated);
        TestApp t(TestApp::Options{QStringLiteral("-url http://srv.test:8080"), {}, true, true});
        // The member agreed to this unencrypted server at the login that made the session.
        XRequest::AllowInClear(QStringLiteral("http://srv.test:8080"));
        // Sets the session before reporting the result, so the "failed login" row shows that a new
        // session id alone triggers no navigation.
        t.login.onLogin = [&] {
            t.App().GetSession().SetSessionId(QStringLiteral("S 1"));
            return loginWorks;
        };
        RecordingCommands frame;
        frame.shownNode = node;
        RecordingHost host;
        // The request comes from the server's own page, so it passes the origin gate.
        QVERIFY(Dispatch(frame, host, "app:relogin", {}, QUrl("http://srv.test:8080/topic_my/")));
        // Exactly one login attempt per relogin, whether it works or not.
        QCOMPARE(t.login.calls.load(), 1);
        QCOMPARE(host.log.Calls().join(u';'), navigated);
    }

    // Commands run only from main frames of our own pages or of the server's origin.
    void originGate_data()
    {
        QTest::addColumn<QUrl>("page");
        QTest::addColumn<bool>("mainFrame");
        QTest::addColumn<bool>("runs");
        QTest::newRow("our page") << kOwnPage << true << true;
        QTest::newRow("server page") << QUrl("http://SRV.test:8080/topic_my/?x=1") << true << true;
        QTest::newRow("server, other port") << QUrl("http://srv.test:8081/") << true << false;
        QTest::newRow("server, other scheme") << QUrl("https://srv.test:8080/") << true << false;
        QTest::newRow("other host") << QUrl("http://evil.test:8080/") << true << false;
        QTest::newRow("sub-frame of our page") << kOwnPage << false << false;
        QTest::newRow("about:blank") << QUrl("about:blank") << true << false;
        QTest::newRow("file") << QUrl("file:///tmp/x.html") << true << false;
        QTest::newRow("no page") << QUrl() << true << false;
    }
    void originGate()
    {
        QFETCH(QUrl, page);
        QFETCH(bool, mainFrame);
        QFETCH(bool, runs);
        TestApp t(TestApp::Options{QStringLiteral("-url http://srv.test:8080"), {}, true, true});
        RecordingCommands frame;
        RecordingHost host;
        // A refused command is still reported as handled, so the only sign of refusal is an empty
        // frame log.
        QVERIFY(Dispatch(frame, host, "app:print", {}, page, mainFrame));
        QCOMPARE(frame.log.Calls(), runs ? QStringList{"PrintCurrentRecord"} : QStringList());
        QVERIFY(host.log.Calls().isEmpty());
        // Ordinary addresses are never commands, wherever they start.
        QVERIFY(!Dispatch(frame, host, "http://srv.test:8080/x?app:print", {}, page, mainFrame));
    }

    // One form for every caller of the extended profile; the owner id is encoded.
    void extendedProfile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("url");
        QTest::newRow("named") << "Ann" << "P100" << "Extended Profile of Ann" << "http://s.test/topic_alien/?owner_id=P100";
        QTest::newRow("no name") << "" << "P100" << "Extended Profile" << "http://s.test/topic_alien/?owner_id=P100";
        QTest::newRow("hostile id") << "x" << "a&b=c#d e" << "Extended Profile of x"
                                    << "http://s.test/topic_alien/?owner_id=a%26b%3Dc%23d%20e";
    }
    void extendedProfile()
    {
        QFETCH(QString, name);
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, url);
        QCOMPARE(BrowserDlg::ExtendedProfileTitle(name), title);
        QCOMPARE(BrowserDlg::ExtendedProfileUrl("http://s.test", id), url);
    }

    // Every command of every table, and names no table knows: a showing one
    // runs whoever started it, an acting one only on the member's own click
    // or key; a refusal is logged, the page's text only as its length.
    void actingNeedsTheMember_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("byMember");
        QTest::addColumn<bool>("runs");
        // The four added names are unknown to every table. Since runs is showing || byMember and
        // the test below expects them refused by script, KindOf must never class an unknown name
        // as Showing.
        QStringList names = AppCommands::ClassedNames();
        names << "no-such-command" << "Print" << "details-init2" << "send_message";
        for (const QString &name : std::as_const(names)) {
            const bool showing = AppCommands::KindOf(name) == AppCommands::Kind::Showing;
            for (const bool byMember : {false, true})
                QTest::addRow("%s, %s", qPrintable(name), byMember ? "member" : "script")
                    << name << byMember << (showing || byMember);
        }
    }
    void actingNeedsTheMember()
    {
        QFETCH(QString, command);
        QFETCH(bool, byMember);
        QFETCH(bool, runs);
        TestApp t;
        RecordingHost host;
        QStringList ran;
        const QString url = "app:" + command + "?price=1.00";
        // The callback only records what would run, so this tests Handle's gate and its merging of
        // the address's price with the body's query_id, not the commands themselves.
        QVERIFY(AppCommands::Handle({url, "query_id=Q-1002", kOwnPage, true, byMember}, host,
                                    [&](const QString &c, const AppParams &p) {
                                        ran << c + '|' + Pairs(p);
                                        return true;
                                    }));
        QCOMPARE(ran, runs ? QStringList{command + "|price=1.00|query_id=Q-1002"} : QStringList());
        QVERIFY(host.log.Calls().isEmpty());
        const QString log = t.LogText();
        // The refusal line appears exactly when the command does not run.
        QCOMPARE(log.contains("refused: the page asked for it without the member's click"), !runs);
        // An unknown name is never written to the log, only its length. "no-such-command" logs as
        // "[an unknown command, 15 characters]".
        if (!runs && !AppCommands::ClassedNames().contains(command))
            QVERIFY2(!log.contains(command) && log.contains(
                         QStringLiteral("[an unknown command, %1 characters]").arg(command.size())), qPrintable(log));
    }

    // What a showing command of the detail pages does is only a move of the
    // window or the page's own values: generated over the whole table, so a
    // command classed showing that sends or opens anything fails here.
    void showingCommandsOnlyShow_data()
    {
        QTest::addColumn<QString>("command");
        // Sorted so the generated rows keep a stable order and name.
        QStringList names = AppCommands::Names();
        names.sort();
        for (const QString &name : std::as_const(names))
            QTest::newRow(qPrintable(name)) << name;
    }
    void showingCommandsOnlyShow()
    {
        QFETCH(QString, command);
        // Every command of the table is classed deliberately.
        QVERIFY(AppCommands::ClassedNames().contains(command));
        // Acting commands are covered by the member-click gate instead. Only the ones classed
        // showing are run here.
        if (AppCommands::KindOf(command) == AppCommands::Kind::Acting)
            return;
        TestApp t;
        RecordingCommands frame;
        RecordingHost host;
        host.orderPage = true;
        // Run is called directly, past Handle's gates, with a price and a pay method so that
        // commands taking parameters have something to act on.
        QVERIFY(AppCommands::Run(command, {{"price", "1"}, {"pay_method", "x"}}, frame, host));
        // The only frame calls a showing command may make: selecting a node, opening a message
        // context, or moving between record views.
        static const QRegularExpression showing(
            "^(Select\\|\\d+|OpenMessageContext\\|\\d|ShowRecordMessages|GoToOrderQuote)$");
        for (const QString &call : frame.log.Calls())
            QVERIFY2(showing.match(call).hasMatch(), qPrintable(call));
        // On the host, a showing command may only fill the page's own inputs.
        for (const QString &call : host.log.Calls())
            QVERIFY2(call.startsWith("Fill|"), qPrintable(call));
        QVERIFY(t.dialogs.log.Calls().isEmpty());
    }

    // A page whose address carries the session keeps to its own scheme, host
    // and port but for the program's own loads; an address carrying the
    // session goes only where the session may go.
    void pagesKeepTheSessionHome_data()
    {
        QTest::addColumn<QUrl>("from");
        QTest::addColumn<QUrl>("to");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("toMayCarry");
        QTest::addColumn<bool>("goes");
        const QUrl home("http://m.example:8080/market_places/S-42/");
        QTest::newRow("same address") << home << QUrl("http://M.example:8080/other") << false << true << true;
        QTest::newRow("default port named") << QUrl("http://m.example/p/S-42/") << QUrl("http://m.example:80/x")
                                            << false << true << true;
        QTest::newRow("other host") << home << QUrl("http://evil.example:8080/x") << false << true << false;
        QTest::newRow("other port") << home << QUrl("http://m.example:8081/x") << false << true << false;
        QTest::newRow("other scheme") << home << QUrl("https://m.example:8080/x") << false << true << false;
        QTest::newRow("other host, typed") << home << QUrl("https://help.example/x") << true << true << true;
        QTest::newRow("session encoded in the page") << QUrl("http://m.example/p/S%2D42/") << QUrl("http://evil.example/")
                                                     << false << true << false;
        QTest::newRow("page without the session") << QUrl("http://m.example/p/") << QUrl("http://evil.example/")
                                                  << false << true << true;
        QTest::newRow("first load") << QUrl() << home << true << true << true;
        QTest::newRow("carried where it may not go") << QUrl() << home << true << false << false;
        QTest::newRow("carried on by a link") << QUrl("korvant://pages/1") << QUrl("http://evil.example/?s=S-42")
                                              << false << false << false;
    }
    void pagesKeepTheSessionHome()
    {
        QFETCH(QUrl, from);
        QFETCH(QUrl, to);
        QFETCH(bool, typed);
        QFETCH(bool, toMayCarry);
        QFETCH(bool, goes);
        // The fifth argument says whether the target address may carry the session.
        QCOMPARE(AppUrl::KeepsSession(from, to, typed, "S-42", toMayCarry), goes);
        // Without a session nothing is kept back.
        QVERIFY(AppUrl::KeepsSession(from, to, typed, QString(), false));
    }

    void serverOriginDefaultPort()
    {
        QVERIFY(AppUrl::CommandsAllowed(QUrl("https://srv.test/a"), true, "korvant", "https://srv.test:443/"));
        QVERIFY(!AppUrl::CommandsAllowed(QUrl("https://srv.test/a"), true, "korvant", ""));
        QVERIFY(!AppUrl::CommandsAllowed(QUrl("file:///a"), true, "korvant", "file:///"));
    }
};

KORVANT_TEST_MAIN(TestAppCommands)
#include "tst_appcommands.moc"
