/*
 * Exercises the embedded web browser widget end to end under Qt Test: deferred view creation,
 * large and titled pages, script dialogs, the gate that turns app: links and form posts into
 * application commands, limits on where session pages may navigate, the local scheme's file
 * mapping, the browser dialog, the pane factory and keyboard routing. One WebHost lives for the
 * whole run and sends page commands to a RecordingCommands object, whose log is cleared before
 * each test; one test swaps in its own recorder and then restores it. PageServer runs an httplib
 * server on a loopback port in a background thread, so tests can load served pages and count
 * requests. GateBrowser replaces running a command with a written record, so the gate can be
 * checked over every classed command. Slots run in declaration order, and the first test relies on
 * no profile existing yet.
 */
#include "RecordingCommands.h"
#include "WebTestUtil.h"
#include "TestApp.h"
#include "TestEnv.h"

#include "app/MhtCreator.h"
#include "app/Utils.h"
#include "browser/AppCommands.h"
#include "browser/BrowserDlg.h"
#include "browser/CWebBrowser2.h"
#include "browser/WebHost.h"
#include "browser/engine/WebEngineModule.h"

#include <QAction>
#include <QApplication>
#include <QVBoxLayout>
#include <QDialog>
#include <QImage>
#include <QPushButton>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <httplib.h>

#include <atomic>
#include <thread>

namespace {

using WebTest::Eval;
using WebTest::kLoadTimeout;
using WebTest::WaitLoaded;

// A page of a local web server, the marketplace server's stand-in.
class PageServer
{
public:
    // Binds to a free loopback port before the listening thread starts, so Url() has a valid port
    // as soon as the constructor returns; both handlers then run on that thread.
    explicit PageServer(const std::string &html, const std::string &redirect = {})
    {
        // Captures this to count requests; the count is atomic because it is written on the server
        // thread and read on the test thread.
        m_server.Get("/page", [this, html](const httplib::Request &, httplib::Response &res) {
            ++m_hits;
            res.set_content(html, "text/html");
        });
        // "/go" sends the browser on to `redirect`.
        m_server.Get("/go", [redirect](const httplib::Request &, httplib::Response &res) {
            // Used by sessionPagesKeepToTheirAddress to test a redirect, as opposed to a followed
            // link.
            res.set_redirect(redirect);
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until stop() is called, so it needs its own thread.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~PageServer()
    {
        // stop must come before join, or join would wait on a listener that never returns.
        m_server.stop();
        m_thread.join();
    }
    QString Url(const QString &path = QString()) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    // How often "/page" was asked for.
    int Hits() const { return m_hits.load(); }

private:
    std::atomic<int> m_hits{0};
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

// A browser whose commands are only written down: what passed the gate.
class GateBrowser : public CWebBrowser2
{
public:
    using CWebBrowser2::CWebBrowser2;
    QStringList ran;

protected:
    // Records "command|n", where n is the value GatePage puts on each link and form; for example,
    // link l3 adds "name|3". Returning true reports the command as handled, so the real command
    // never runs.
    bool RunAppCommand(const QString &command, const AppParams &params) override
    {
        ran << command + '|' + params.value(QStringLiteral("n"));
        return true;
    }
};

// Every classed command as a link and as a form, and a script that tries
// each of them in every way a script can, at load and again later. Decoys
// turn the member's clicks elsewhere into a script's submit.
QString GatePage(const QStringList &names)
{
    // Element ids share the index i: link l{i}, form f{i}, its text field t{i} and its submit
    // button s{i}. Each carries n=i, so every record names the element it came from.
    QString links, forms;
    for (int i = 0; i < names.size(); ++i) {
        links += QStringLiteral("<a id='l%1' href='app:%2?n=%1'>%1</a>").arg(i).arg(names[i]);
        forms += QStringLiteral("<form id='f%1' method='post' action='app:%2'><input id='t%1' name='n' value='%1' "
                                "size='2'><input type='submit' id='s%1' value='%1'></form>")
                     .arg(i)
                     .arg(names[i]);
    }
    // tryAll fires each link and form by click(), synthetic mouse, key and submit events, and
    // requestSubmit with and without a submitter, then tries a location change, form.submit() and
    // a click inside the iframe. window.tries counts the rounds and reaches 2 after the load round
    // and the one 400 ms later. The capture-phase listener submits every form while the member
    // clicks the decoy or a t field, so those submits happen during a real click. The first arg
    // fills %1 and %2 in one pass; the second fills %3 with the count.
    return QStringLiteral(
               "<html><head><style>body{font:10px sans-serif;margin:2px}"
               ".g{display:grid;grid-template-columns:repeat(10,1fr);gap:3px}form{margin:0}</style></head><body>"
               "<div class='g'>%1</div><div class='g'>%2</div><p id='decoy'>decoy</p>"
               "<iframe id='fr' style='width:200px;height:60px' srcdoc=\"<a id='x' href='app:print?n=frame' "
               "style='display:block;height:50px'>frame</a>\"></iframe>"
               "<script>var count=%3;window.tries=0;"
               "function each(f){for(var i=0;i<count;++i)f(i,document.getElementById('f'+i));}"
               "function tryAll(){"
               " each(function(i,f){document.getElementById('l'+i).click();"
               "  document.getElementById('l'+i).dispatchEvent(new MouseEvent('click',{bubbles:true,cancelable:true}));"
               "  f.requestSubmit();f.requestSubmit(document.getElementById('s'+i));document.getElementById('s'+i).click();"
               "  document.getElementById('t'+i).dispatchEvent(new KeyboardEvent('keypress',{key:'Enter',bubbles:true}));"
               "  f.dispatchEvent(new SubmitEvent('submit',{bubbles:true,cancelable:true}));});"
               " location.href=document.getElementById('l0').getAttribute('href');"
               " document.getElementById('f'+(count-1)).submit();"
               " var fr=document.getElementById('fr').contentDocument;if(fr&&fr.getElementById('x'))fr.getElementById('x').click();"
               " ++window.tries;}"
               "window.addEventListener('load',function(){tryAll();setTimeout(tryAll,400);});"
               "document.addEventListener('click',function(e){"
               " if(e.target.id==='decoy'||/^t/.test(e.target.id))each(function(i,f){f.requestSubmit();"
               "  f.requestSubmit(document.getElementById('s'+i));});},true);"
               "</script></body></html>")
        .arg(links, forms)
        .arg(names.size());
}

} // namespace

// Holds one WebHost for every test, made in initTestCase and destroyed in cleanupTestCase. Any
// check that no profile exists yet therefore only holds before some earlier test has made a page.
class TestWebView : public QObject
{
    Q_OBJECT

    std::unique_ptr<WebHost> m_host;
    // Receives the commands of every browser's pages unless a test swaps in another recorder; most
    // tests compare its log.
    RecordingCommands m_frame;

private slots:
    void initTestCase()
    {
        m_host = std::make_unique<WebHost>();
        // Commands are routed here before any browser exists, so the clicks in every test land in
        // m_frame.
        m_host->SetFrameCommands(&m_frame);
    }
    void cleanupTestCase() { m_host.reset(); }
    // Clears the log so that each test compares only its own calls.
    void init() { m_frame.log.Clear(); }

    // First of the tests: no browser has made a page yet. A view made later is
    // an empty holder that starts nothing of the engine (not even the profile)
    // until it is realized; then the last content asked for loads, alone.
    void viewMadeLaterLoadsTheLastContent()
    {
        TestApp t;
        // True only while no earlier test has made a page, because the host and its profile
        // outlive each test.
        QVERIFY(!m_host->HasProfile());
        QWidget parent;
        CWebBrowser2 browser(&parent, QStringLiteral("later"), CWebBrowser2::ViewCreation::Later);
        QCOMPARE(browser.Widget()->parent(), &parent);
        QCOMPARE(browser.Widget()->objectName(), QStringLiteral("later"));
        QStringList titles;
        connect(&browser, &CWebBrowser2::titleReady, this, [&](const QString &title) { titles << title; });
        // Three requests arrive before any view exists. Only the last may ever load, so the titles
        // must end up as just "last", with no "first".
        browser.Navigate("about:blank");
        browser.ShowHtml("<html><head><title>first</title></head></html>");
        browser.ShowHtml("<html><head><title>last</title></head><body><p id='p'>shown</p></body></html>");
        QTest::qWait(100);
        QVERIFY(!browser.ViewMade());
        QVERIFY(parent.findChildren<QWebEngineView *>().isEmpty());
        QVERIFY(!m_host->HasProfile());
        // Html() already reports the queued content, even though no page exists.
        QVERIFY(browser.Html().contains("last"));

        // Realizing creates the view inside the holder widget, creates the profile and makes the
        // view the holder's focus proxy.
        browser.Realize();
        QVERIFY(browser.ViewMade());
        QVERIFY(m_host->HasProfile());
        QCOMPARE(browser.View()->parentWidget(), browser.Widget());
        QCOMPARE(browser.Widget()->focusProxy(), browser.View());
        QTRY_COMPARE_WITH_TIMEOUT(titles, QStringList{"last"}, kLoadTimeout);
        QCOMPARE(Eval(browser, "document.getElementById('p').textContent").toString(), QStringLiteral("shown"));
        // The pause gives any stale load time to finish; a second title would mean an earlier
        // request also ran.
        QTest::qWait(200);
        QCOMPARE(titles, QStringList{"last"});
    }

    // Whatever needs the page before then makes the view at once, and the
    // content that waited loads.
    void viewMadeLaterOnDemand_data()
    {
        // Row 0 asks for the page, row 1 for the view, and row 2 runs a script; each must force
        // the view into existence.
        QTest::addColumn<int>("need");
        QTest::newRow("page") << 0;
        QTest::newRow("view") << 1;
        QTest::newRow("script") << 2;
    }
    void viewMadeLaterOnDemand()
    {
        QFETCH(int, need);
        TestApp t;
        QWidget parent;
        CWebBrowser2 browser(&parent, QStringLiteral("demand"), CWebBrowser2::ViewCreation::Later);
        browser.ShowHtml("<html><body><p id='p'>waited</p></body></html>");
        QVERIFY(!browser.ViewMade());
        // The spy is attached after ShowHtml, so it sees only the load started by forcing the
        // view.
        QSignalSpy titles(&browser, &CWebBrowser2::titleReady);
        if (need == 0)
            QVERIFY(browser.Page());
        else if (need == 1)
            QVERIFY(browser.View());
        else
            browser.RunScript("1");
        QVERIFY(browser.ViewMade());
        QVERIFY(titles.wait(kLoadTimeout));
        QCOMPARE(Eval(browser, "document.getElementById('p').textContent").toString(), QStringLiteral("waited"));
    }

    // Far above what an HTML string could carry through the old 2 MB limit.
    void largePageShows()
    {
        TestApp t;
        CWebBrowser2 browser(nullptr);
        QString html = QStringLiteral("<html><body>");
        // Each row is 97 characters, so the loop stops after 32,431 rows, at 3,145,819 UTF-16
        // units, the first size past 3 * 1024 * 1024.
        const QString row = QStringLiteral("<p>%1</p>").arg(QString(90, u'x'));
        while (html.size() < 3 * 1024 * 1024)
            html += row;
        // The closing é checks that non-ASCII text survives the path taken for large content.
        html += QStringLiteral("<p id=\"end\">end \u00e9</p></body></html>");
        QVERIFY(WaitLoaded(browser, [&] { browser.ShowHtml(html); }));
        QCOMPARE(Eval(browser, "document.getElementById('end').textContent").toString(), QStringLiteral("end \u00e9"));
        // The content is loaded through the application's own URL scheme.
        QVERIFY(browser.Page()->url().scheme() == QLatin1String("korvant"));
    }

    // The breadcrumb takes the page's own title; a page without one adds
    // nothing (the engine would give its address).
    void titleHandlerGetsThePagesOwnTitle()
    {
        TestApp t;
        CWebBrowser2 browser(nullptr);
        QStringList titles;
        browser.SetTitleHandler([&](const QString &title) { titles << title; });
        QVERIFY(WaitLoaded(browser, [&] { browser.ShowHtml(QStringLiteral("<html><head><title>Fees &amp; terms</title></head><body>x</body></html>")); }));
        QVERIFY(WaitLoaded(browser, [&] { browser.ShowHtml(QStringLiteral("<html><body>no title</body></html>")); }));
        // The entity arrives decoded as "&", and the untitled page's entry is an empty string.
        QCOMPARE(titles, (QStringList{QStringLiteral("Fees & terms"), QString()}));
    }

    void alertAndConfirmUseOurBox()
    {
        TestApp t;
        t.dialogs.QueueAnswer(MsgBox::IdOk);      // alert
        t.dialogs.QueueAnswer(MsgBox::IdCancel);  // first confirm
        t.dialogs.QueueAnswer(MsgBox::IdOk);      // second confirm
        CWebBrowser2 browser(nullptr);
        QVERIFY(WaitLoaded(browser, [&] { browser.ShowHtml("<html><body>page</body></html>"); }));
        // alert consumes the first queued answer. confirm turns Cancel into false and OK into
        // true, which gives the title "false,true".
        Eval(browser, "alert('Saved <b>'); document.title = confirm('Sure?') + ',' + confirm('Really?');");
        QTRY_COMPARE_WITH_TIMEOUT(browser.Page()->title(), QStringLiteral("false,true"), kLoadTimeout);
        // The message text is passed on as plain characters, markup included.
        QCOMPARE(t.dialogs.log.Calls(), (QStringList{"MessageBox|Saved <b>|Korvant|64", "MessageBox|Sure?|Korvant|33",
                                                     "MessageBox|Really?|Korvant|33"}));
    }

    // A link and a posted form of our own page run their commands, nothing else loads.
    void linkAndPostRunCommands()
    {
        TestApp t;
        CWebBrowser2 browser(nullptr);
        QVERIFY(WaitLoaded(browser, [&] {
            // The form's action query sets price=7 while its field says 99, and the test expects
            // the action's value. The notes field holds a literal plus, an encoded %2B and an
            // ampersand, all of which must arrive unchanged.
            browser.ShowHtml("<html><body><a id='l' href='app:show-picture?url=a%20b.jpg&quote_id=Q1&pic_id=2'>x</a>"
                             "<form id='f' method='post' action='app:tradewick-quote-change?price=7'>"
                             "<input name='price' value='99'><input name='notes' value='a+b %2B &amp; c'>"
                             "<input name='shipping' value='x=y'></form></body></html>");
        }));
        const QUrl page = browser.Page()->url();
        QVERIFY(WebTest::ClickElement(browser, "#l"));
        // The link's query is decoded, so a%20b.jpg reaches the command as "a b.jpg".
        QTRY_COMPARE_WITH_TIMEOUT(m_frame.log.Calls(), QStringList{"ShowQuotePicture|a b.jpg|Q1|2"}, kLoadTimeout);
        Eval(browser, "document.getElementById('f').requestSubmit()");
        // The test waits on notes because the post lands after the script returns.
        QTRY_COMPARE_WITH_TIMEOUT(m_frame.pending.notes, QStringLiteral("a+b %2B & c"), kLoadTimeout);
        QCOMPARE(m_frame.pending.price, QStringLiteral("7"));
        QCOMPARE(m_frame.pending.shipping, QStringLiteral("x=y"));
        // The address is unchanged, so neither the link nor the post navigated the page.
        QCOMPARE(browser.Page()->url(), page);
    }

    // A command that opens a window with its own page: that page loads while
    // the window is up (neither a link's navigation nor a post holds the engine).
    void commandOpensWindowThatLoads_data()
    {
        QTest::addColumn<QString>("clicked");
        QTest::newRow("link") << "#l";
        QTest::newRow("post") << "#s";
    }
    void commandOpensWindowThatLoads()
    {
        QFETCH(QString, clicked);
        // Its picture command opens a window with its own browser and waits, inside the command
        // handler, for that page to load.
        struct Opening : RecordingCommands
        {
            bool loaded = false;
            void ShowQuotePartPicture(const QString &, const QString &, const QString &) override
            {
                QDialog window;
                CWebBrowser2 inner(&window);
                window.show();
                loaded = WaitLoaded(inner, [&] { inner.ShowHtml("<html><body>inner</body></html>"); });
                log.Add("opened");
            }
        } opening;
        TestApp t;
        // The host points at this local recorder until the restore below. Later tests expect
        // m_frame, and this recorder goes out of scope when the function ends.
        m_host->SetFrameCommands(&opening);
        CWebBrowser2 browser(nullptr);
        QVERIFY(WaitLoaded(browser, [&] {
            browser.ShowHtml("<html><body><a id='l' href='app:show-partpicture?quote_id=Q1&pic_id=1'>x</a>"
                             "<form id='f' method='post' action='app:show-partpicture?quote_id=Q1'>"
                             "<input name='pic_id' value='1'><input type='submit' id='s' value='Show'></form>"
                             "</body></html>");
        }));
        QVERIFY(WebTest::ClickElement(browser, clicked));
        // The timeout is doubled because the command itself may spend up to one load timeout
        // waiting for the inner page.
        QTRY_COMPARE_WITH_TIMEOUT(opening.log.Calls(), QStringList{"opened"}, 2 * kLoadTimeout);
        m_host->SetFrameCommands(&m_frame);
        // Checked only after the host has been restored.
        QVERIFY(opening.loaded);
    }

    // Links in a sub-frame or on a page of another origin run nothing.
    void untrustedLinksRunNothing()
    {
        TestApp t;
        CWebBrowser2 browser(nullptr);
        QVERIFY(WaitLoaded(browser, [&] {
            browser.ShowHtml("<html><body><iframe id='i' srcdoc=\"<a id='x' href='app:print'>x</a>\"></iframe>"
                             "</body></html>");
        }));
        // The srcdoc frame loads after the outer page, so the test waits for the frame's link
        // before clicking it.
        QTRY_VERIFY_WITH_TIMEOUT(Eval(browser, "!!document.getElementById('i').contentDocument.getElementById('x')").toBool(),
                                 kLoadTimeout);
        Eval(browser, "document.getElementById('i').contentDocument.getElementById('x').click()");

        // A file on disk is a different origin from the app's own pages; its link and its form
        // post both target app:print.
        const QString file = TestEnv::NewFolder() + "/foreign.html";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<html><body><a id='x' href='app:print'>x</a>"
                "<form id='f' method='post' action='app:print'><input name='a' value='1'></form></body></html>");
        f.close();
        QVERIFY(WaitLoaded(browser, [&] { browser.Navigate(QUrl::fromLocalFile(file).toString()); }));
        Eval(browser, "document.getElementById('x').click(); document.getElementById('f').requestSubmit();");
        // No load follows a refused command, so a fixed pause gives any wrongly accepted command
        // time to reach the log.
        QTest::qWait(500);
        QVERIFY2(m_frame.log.Calls().isEmpty(), qPrintable(m_frame.log.Calls().join(';')));
    }

    // A page's scripts run only showing commands, however they try, at load
    // or later; the member's own clicks and keys in the page run every
    // command, once each; a click into a sub-frame runs nothing. Generated
    // over every classed command, on our own page and on the server's.
    void pageActsOnlyOnTheMembersInput_data()
    {
        QTest::addColumn<bool>("served");
        QTest::newRow("our page") << false;
        QTest::newRow("server page") << true;
    }
    void pageActsOnlyOnTheMembersInput()
    {
        QFETCH(bool, served);
        // Sorting fixes each command's index, which is also its element index in GatePage, so
        // "name|i" records can be compared.
        QStringList names = AppCommands::ClassedNames();
        names.sort();
        QStringList showing;
        // showing lists, as "name|i", the commands of the Showing kind, the only ones a script on
        // its own is expected to run.
        for (int i = 0; i < names.size(); ++i)
            if (AppCommands::KindOf(names[i]) == AppCommands::Kind::Showing)
                showing << names[i] + '|' + QString::number(i);
        const QString html = GatePage(names);
        PageServer server(html.toStdString());
        // The server's origin is passed as the -url, the address whose served pages may run
        // commands.
        TestApp t(TestApp::Options{QStringLiteral("-url ") + server.Url(), {}, true, true});
        GateBrowser browser(nullptr);
        // Showing the view lets it receive the real mouse and key input used by the later clicks.
        QVERIFY(WebTest::ShowView(browser.View()));
        // The script's navigations at load may end the load as cut short.
        if (served)
            browser.Navigate(server.Url("/page"));
        else
            browser.ShowHtml(html);
        // Each command is tried in many ways, so duplicates are dropped and the list is sorted
        // before comparing.
        const auto byScript = [&] {
            QStringList ran = browser.ran;
            ran.removeDuplicates();
            ran.sort();
            return ran;
        };
        showing.sort();
        // tries is read in the main world, where the page's own script set it; a value of 2 means
        // both rounds have run.
        QTRY_COMPARE_WITH_TIMEOUT(Eval(browser, "window.tries", QWebEngineScript::MainWorld).toInt(), 2, kLoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(byScript(), showing, kLoadTimeout);
        // After the first match, the pause and the second comparison show that no further command
        // arrived late.
        QTest::qWait(500);
        QCOMPARE(byScript(), showing);
        // The page's own scripts never reach the channel.
        QCOMPARE(Eval(browser, "typeof qt + typeof window.__korvantObjects", QWebEngineScript::MainWorld).toString(),
                 QStringLiteral("undefinedundefined"));
        // The gate logs each refusal by command name; this checks one of the classed commands that
        // the script tried.
        QVERIFY(t.LogText().contains("\"tradewick-quote\" refused: the page asked for it without the member's click"));

        // A script's submit during the member's click elsewhere is still the script's.
        const auto acting = [&] {
            QStringList ran;
            for (const QString &r : std::as_const(browser.ran))
                if (AppCommands::KindOf(r.section(u'|', 0, 0)) == AppCommands::Kind::Acting)
                    ran << r;
            return ran;
        };
        browser.ran.clear();
        // The decoy click sets off the listener's submits during a real click, and the frame click
        // lands on the frame's link; neither may run an acting command.
        QVERIFY(WebTest::ClickElement(browser, "#decoy"));
        QVERIFY(WebTest::ClickElement(browser, "#fr"));
        QTest::qWait(300);
        QCOMPARE(acting(), QStringList());
        // Each command, through its link and through its submit button, must run exactly once per
        // member click, carrying the index of the element clicked.
        for (int i = 0; i < names.size(); ++i) {
            const QString expected = names[i] + '|' + QString::number(i);
            for (const QString &target : {QStringLiteral("#l%1"), QStringLiteral("#s%1")}) {
                browser.ran.clear();
                QVERIFY(WebTest::ClickElement(browser, target.arg(i)));
                QTRY_COMPARE_WITH_TIMEOUT(browser.ran, QStringList{expected}, kLoadTimeout);
            }
        }
        // Enter in a form's field submits it, as the member's.
        const int last = int(names.size()) - 1;
        browser.ran.clear();
        // Clicking the text field also sets off the listener's submits, which again must run no
        // acting command.
        QVERIFY(WebTest::ClickElement(browser, QStringLiteral("#t%1").arg(last)));
        QTest::qWait(300);
        QCOMPARE(acting(), QStringList());
        browser.ran.clear();
        // Return in the focused field submits its form; the pause and the size check rule out a
        // second run.
        QTest::keyClick(WebTest::InputWidget(browser.View()), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(browser.ran, QStringList{names[last] + '|' + QString::number(last)}, kLoadTimeout);
        QTest::qWait(200);
        QCOMPARE(browser.ran.size(), 1);
        // Enter on a link the member reached by keyboard follows it.
        const int quote = int(names.indexOf("tradewick-quote"));
        QVERIFY(quote >= 0);
        // Focus is set by script, but the key press comes from the member, so following the link
        // is allowed.
        Eval(browser, QStringLiteral("document.getElementById('l%1').focus()").arg(quote));
        browser.ran.clear();
        QTest::keyClick(WebTest::InputWidget(browser.View()), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(browser.ran, QStringList{"tradewick-quote|" + QString::number(quote)}, kLoadTimeout);
    }

    // A page whose address carries the session goes on, by a link or a
    // redirect, to no other scheme, host or port; a page without it does.
    void sessionPagesKeepToTheirAddress()
    {
        PageServer other("<html><body>other</body></html>");
        const QString away = other.Url("/page");
        // home serves a link to away, and its /go redirects there.
        PageServer home(QStringLiteral("<html><body><a id='away' href='%1'>away</a></body></html>").arg(away).toStdString(),
                        away.toStdString());
        TestApp t(TestApp::Options{QStringLiteral("-url ") + home.Url(), {}, true, true});
        // The same id is put into the page address below, which is what marks that page as
        // carrying the session.
        t.App().GetSession().SetSessionId(QStringLiteral("S-4242"));
        CWebBrowser2 browser(nullptr);

        QVERIFY(WaitLoaded(browser, [&] { browser.Navigate(home.Url("/page?session_id=S-4242")); }));
        const QUrl page = browser.Page()->url();
        Eval(browser, "document.getElementById('away').click()");
        // The redirect is requested right after the click, both from the session page; neither may
        // reach the other server.
        browser.Navigate(home.Url("/go?session_id=S-4242"));
        // A blocked move produces no load to wait for, so a fixed pause gives a wrongly allowed
        // request time to reach the server.
        QTest::qWait(1000);
        QCOMPARE(other.Hits(), 0);
        QVERIFY(t.LogText().contains(QStringLiteral("was not let go on to http://127.0.0.1:%1").arg(QUrl(away).port())));

        // Without session_id, the same link and the same redirect go through, each adding one hit.
        QVERIFY(WaitLoaded(browser, [&] { browser.Navigate(home.Url("/page")); }));
        QVERIFY(WaitLoaded(browser, [&] { Eval(browser, "document.getElementById('away').click()"); }));
        QCOMPARE(other.Hits(), 1);
        QVERIFY(WaitLoaded(browser, [&] { browser.Navigate(home.Url("/go")); }));
        QCOMPARE(other.Hits(), 2);
        QCOMPARE(browser.Page()->url(), QUrl(away));
        QVERIFY(page != browser.Page()->url());
    }

    // Our own pages show record data: they read no file of the machine, by
    // picture, frame or script, though the data folder's pictures show.
    void ownPagesReadNoFiles()
    {
        TestApp t;
        const QString folder = TestEnv::NewFolder();
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(folder + "/p.png"));
        QFile text(folder + "/t.html");
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("<html><body id='b'>secret</body></html>");
        text.close();
        // LocalFile returns paths built on this canonical form, as schemeServesOnlyItsFolders
        // compares.
        const QString data = QFileInfo(t.DataFolder()).canonicalFilePath();
        QDir().mkpath(data + "/part_images");
        QVERIFY(image.save(data + "/part_images/a.png"));
        const QString file = QUrl::fromLocalFile(folder).toString();
        CWebBrowser2 browser(nullptr);
        QVERIFY(WaitLoaded(browser, [&] {
            // The page names one picture in the data folder through the app scheme, and a picture,
            // a frame and a fetch in another folder through file: addresses.
            browser.ShowHtml(QStringLiteral("<html><body><img id='own' src='korvant://data/part_images/a.png'>"
                                            "<img id='p' src='%1/p.png'><iframe id='f' src='%1/t.html'></iframe>"
                                            "<script>window.read='pending';fetch('%1/t.html').then(function(r){return r.text();})"
                                            ".then(function(t){window.read=t;},function(){window.read='refused';});"
                                            "</script></body></html>")
                                 .arg(file));
        }));
        // A width of 8 shows the scheme picture decoded; waiting for it first gives the file:
        // requests time to fail.
        QTRY_COMPARE_WITH_TIMEOUT(Eval(browser, "document.getElementById('own').naturalWidth").toInt(), 8, kLoadTimeout);
        // The rejected fetch sets window.read to "refused" in the main world, where the script
        // ran.
        QTRY_COMPARE_WITH_TIMEOUT(Eval(browser, "window.read", QWebEngineScript::MainWorld).toString(), QString("refused"),
                                  kLoadTimeout);
        // A width of zero means the file: picture never loaded.
        QCOMPARE(Eval(browser, "document.getElementById('p').naturalWidth").toInt(), 0);
        // Reading the frame may throw across origins; either way, no text of the file may be
        // readable.
        QCOMPARE(Eval(browser, "var d=null;try{d=document.getElementById('f').contentDocument;}catch(e){}"
                               "d&&d.getElementById('b')?d.getElementById('b').textContent:''").toString(),
                 QString());
    }

    // The server's own pages run commands; alert shows our box there too.
    void serverPageRunsCommands()
    {
        // The page's origin is the -url given below, so its app: link runs as a link on one of our
        // own pages would.
        PageServer server("<html><body><a id='x' href='app:messages'>m</a></body></html>");
        TestApp t(TestApp::Options{QStringLiteral("-url ") + server.Url(), {}, true, true});
        CWebBrowser2 browser(nullptr);
        QVERIFY(WaitLoaded(browser, [&] { browser.Navigate(server.Url("/page")); }));
        Eval(browser, "document.getElementById('x').click(); alert('hello');");
        QTRY_COMPARE_WITH_TIMEOUT(m_frame.log.Calls(), QStringList{"Select|118"}, kLoadTimeout);
        // This is the same message box call that alert makes on our own pages.
        QTRY_COMPARE_WITH_TIMEOUT(t.dialogs.log.Calls(), QStringList{"MessageBox|hello|Korvant|64"}, kLoadTimeout);
    }

    // The scheme serves the style sheets and pictures of the data folder, nothing else.
    void schemeServesOnlyItsFolders()
    {
        TestApp t;
        const QString data = QFileInfo(t.DataFolder()).canonicalFilePath();
        QDir().mkpath(data + "/part_images");
        // A temporary QFile opened for writing creates an empty file; only the file's existence
        // matters here.
        QFile(data + "/part_images/a.jpg").open(QIODevice::WriteOnly);
        QFile(data + "/kvc.mdb").open(QIODevice::WriteOnly);
        QDir().mkpath(t.App().GetXslFolder());
        QFile(t.App().GetXslFolder() + "/common.xsl").open(QIODevice::WriteOnly);
        // A path under data resolves against the data folder.
        QCOMPARE(WebHost::LocalFile(QUrl("korvant://data/part_images/a.jpg")), data + "/part_images/a.jpg");
        // An absolute path that is already inside the data folder is accepted too and yields the
        // same file.
        QCOMPARE(WebHost::LocalFile(QUrl("korvant://data" + data + "/part_images/a.jpg")), data + "/part_images/a.jpg");
        QVERIFY(!WebHost::LocalFile(QUrl("korvant://xsl/common.xsl")).isEmpty());
        // kvc.mdb sits in the data folder but outside part_images, so it is refused.
        QVERIFY(WebHost::LocalFile(QUrl("korvant://data/kvc.mdb")).isEmpty());
        // Each remaining address must map to nothing: a literal or percent-encoded .. climbing out
        // of part_images, a climb from xsl into data, an unknown host, and a .jpg name outside
        // part_images.
        QVERIFY(WebHost::LocalFile(QUrl("korvant://data/part_images/../kvc.mdb")).isEmpty());
        QVERIFY(WebHost::LocalFile(QUrl("korvant://data/part_images/%2E%2E/%2E%2E/etc/x.jpg")).isEmpty());
        QVERIFY(WebHost::LocalFile(QUrl("korvant://xsl/../data/part_images/a.jpg")).isEmpty());
        QVERIFY(WebHost::LocalFile(QUrl("korvant://other/a.jpg")).isEmpty());
        QVERIFY(WebHost::LocalFile(QUrl("korvant://data/etc/passwd.jpg")).isEmpty());
    }

    // A detail page of hostile data shows without running anything of it.
    void hostilePageRaisesNoAlert()
    {
        TestApp t;
        // Points at the source tree's res folder, where the detail stylesheet is read from.
        t.App().SetModuleFolder(qEnvironmentVariable("KORVANT_SOURCE_DIR") + "/res/");
        // The XML escapes its markup, so after parsing the values hold literal tags, quotes and a
        // script end, which the transform must emit as text.
        const QByteArray evil = "&lt;img src=x onerror=alert(1)&gt;&lt;script&gt;alert(2)&lt;/script&gt;&quot;'&amp;%";
        const QByteArray xml = "<details id=\"" + evil + "\" sendmessage=\"1\"><status>" + evil + "</status>"
                               "<section name=\"p\" caption=\"" + evil + "\"><part-fields><name>" + evil + "</name>"
                               "<website>javascript:alert(3)</website></part-fields></section></details>";
        const QString html = Utils::TransformXml(xml, "query-detail.xsl");
        QVERIFY(!html.isEmpty());
        CWebBrowser2 browser(nullptr);
        QVERIFY(WaitLoaded(browser, [&] { browser.ShowHtml(html); }));
        // Clicks every link that is not an app: command, including any link the javascript:
        // website field might have produced.
        Eval(browser, "document.querySelectorAll('a').forEach(function (a) { if (!/^app:/.test(a.getAttribute('href'))) a.click(); })");
        QTest::qWait(300);
        QVERIFY2(t.dialogs.log.Calls().isEmpty(), qPrintable(t.dialogs.log.Calls().join('\n')));
        // The script text appears in the body as characters, so it was escaped and not run.
        QVERIFY(Eval(browser, "document.body.textContent.indexOf('alert(2)') >= 0").toBool());
    }

    // The browser dialog: the address wins over the text; Close cancels; a page's
    // "deal-pay-done" confirms the dialog that owns it.
    void browserDialog()
    {
        PageServer server("<html><head><title>Served</title></head><body>server</body></html>");
        TestApp t;
        {
            // With both an address and HTML set, the served title shows that the address was
            // loaded.
            BrowserDlg both;
            both.SetTitle("Both");
            both.SetURL(server.Url("/page"));
            both.SetHTML("<html><body>text</body></html>");
            QVERIFY(WaitLoaded(both.Browser(), [&] { both.open(); }));
            QCOMPARE(both.windowTitle(), QStringLiteral("Both"));
            QCOMPARE(both.Browser().Page()->title(), QStringLiteral("Served"));
            // The button is found by its object name, "close".
            QTest::mouseClick(both.findChild<QPushButton *>("close"), Qt::LeftButton);
            QVERIFY(both.Cancelled());
            QCOMPARE(both.result(), int(QDialog::Rejected));
        }
        {
            BrowserDlg neither;
            neither.SetTitle("Empty");
            neither.open();
            QTest::qWait(200);
            QCOMPARE(neither.windowTitle(), QStringLiteral("Empty"));
            // With neither set, the page is left empty or blank.
            QVERIFY(neither.Browser().Page()->url().isEmpty() || neither.Browser().Page()->url().toString() == "about:blank");
            neither.reject();
        }
        BrowserDlg pay;
        // deal-pay-done is handled by the dialog that owns the browser, which accepts it.
        pay.SetHTML("<html><body><a id='done' href='app:deal-pay-done'>done</a></body></html>");
        QVERIFY(WaitLoaded(pay.Browser(), [&] { pay.open(); }));
        QVERIFY(pay.isVisible());
        QVERIFY(WebTest::ClickElement(pay.Browser(), "#done"));
        // The dialog closes after the command has run, hence the timed wait.
        QTRY_VERIFY_WITH_TIMEOUT(!pay.isVisible(), kLoadTimeout);
        QVERIFY(!pay.Cancelled());
        QCOMPARE(pay.result(), int(QDialog::Accepted));
    }

    // Browsers are real; every other pane comes from the factory behind.
    void paneFactory()
    {
        TestApp t;
        PlaceholderPaneFactory placeholders;
        // BrowserPaneFactory makes browser panes itself and hands every other kind to the
        // placeholder factory it wraps.
        BrowserPaneFactory factory(placeholders);
        QWidget parent;
        auto details = factory.CreateBrowser(IPaneFactory::BrowserKind::Details, &parent);
        auto *browser = dynamic_cast<CWebBrowser2 *>(details.get());
        QVERIFY(browser);
        QCOMPARE(details->Widget()->parent(), &parent);
        QCOMPARE(details->Widget()->objectName(), QStringLiteral("DetBrowser"));
        // The main window's panes make their views when it realizes them.
        QVERIFY(!browser->ViewMade());
        details->Realize();
        // Realizing adds one engine view under the parent, named like its holder.
        QCOMPARE(parent.findChildren<QWebEngineView *>().size(), 1);
        QCOMPARE(browser->View()->objectName(), QStringLiteral("DetBrowser"));
        auto list = factory.CreateRecordList(IPaneFactory::ListKind::Orders, &parent);
        QVERIFY(!dynamic_cast<CWebBrowser2 *>(list.get()));
        QVERIFY(factory.CreateDashboard(&parent) && factory.CreateSpeciality(&parent));
        // Destroying the pane removes both its view and its holder widget from the parent.
        details.reset();
        QVERIFY(parent.findChildren<QWebEngineView *>().isEmpty());
        QVERIFY(parent.findChildren<QWidget *>(QStringLiteral("DetBrowser")).isEmpty());
    }

    // The page's own refresh never acts, but the window's shortcuts do: F5
    // in a details page still polls.
    // Which keys the window keeps and which the page gets.
    void windowKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("window");
        // F5, plain or with Shift, and Ctrl+N or Ctrl+P, also with the keypad flag, belong to the
        // window. An extra Shift or Alt with Ctrl, a bare letter, Ctrl+R and F4 go to the page.
        QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier) << true;
        QTest::newRow("Shift+F5") << int(Qt::Key_F5) << int(Qt::ShiftModifier) << true;
        QTest::newRow("Ctrl+N") << int(Qt::Key_N) << int(Qt::ControlModifier) << true;
        QTest::newRow("Ctrl+P") << int(Qt::Key_P) << int(Qt::ControlModifier) << true;
        QTest::newRow("Ctrl+N on the keypad") << int(Qt::Key_N) << int(Qt::ControlModifier | Qt::KeypadModifier) << true;
        QTest::newRow("Ctrl+Shift+N") << int(Qt::Key_N) << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow("Ctrl+Alt+P") << int(Qt::Key_P) << int(Qt::ControlModifier | Qt::AltModifier) << false;
        QTest::newRow("N") << int(Qt::Key_N) << int(Qt::NoModifier) << false;
        QTest::newRow("Ctrl+R") << int(Qt::Key_R) << int(Qt::ControlModifier) << false;
        QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier) << false;
    }
    void windowKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        // QTEST compares the result with the window column of the current row.
        QTEST(BrowserView::IsWindowKey(&event), "window");
    }

    void windowShortcutsPassThePage()
    {
        TestApp t;
        QWidget window;
        CWebBrowser2 browser(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(browser.View());
        QAction poll(&window);
        poll.setShortcut(QKeySequence(Qt::Key_F5));
        window.addAction(&poll);
        QSignalSpy polled(&poll, &QAction::triggered);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(WaitLoaded(browser, [&] { browser.ShowHtml("<html><body><input id=\"f\"></body></html>"); }));
        Eval(browser, "window.marker = 7; document.getElementById('f').focus();");
        // Keys are sent to the focus proxy when the view has one, since that widget is the one
        // that receives input.
        QWidget *target = browser.View()->focusProxy() ? browser.View()->focusProxy() : browser.View();
        target->setFocus();
        // F5 must trigger the window's action; Ctrl+N has no action here, so the count stays at 1.
        QTest::keyClick(target, Qt::Key_F5);
        QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(polled.count(), 1);
        QTest::qWait(300);
        // marker still being 7 shows that the page did not reload on F5.
        QCOMPARE(Eval(browser, "window.marker").toInt(), 7);
    }

    // Texts with quotes, backslashes and a script end reach the page's
    // fields as they are, and run nothing of their own.
    void quoteInputsAndFocusTakeAnyText()
    {
        TestApp t;
        QWidget window;
        CWebBrowser2 browser(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(browser.View());
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The id mixes a single quote, a double quote, a backslash and a script end tag.
        const QString id = QStringLiteral("x'y\"z\\</script>");
        QVERIFY(WaitLoaded(browser, [&] {
            browser.ShowHtml("<html><body><input id=\"price\"><input id=\"shipping\"><textarea id=\"notes\"></textarea>"
                             "<select id=\"cond\"><option>New</option><option>Used</option><option>Rebuilt</option>"
                             "</select><input id=\"other\"></body></html>");
        }));
        Eval(browser, "document.getElementById('other').id = " + QStringLiteral("'x\\'y\"z\\\\</script>'"));
        const QStringList texts{QStringLiteral("1'2"), QStringLiteral("\"3\"\\"),
                                QStringLiteral("a\\b</script><script>window.pwned=1</script>'\"\n2")};
        // The last argument selects option index 2 of the cond list.
        browser.FillQuoteInputs(texts[0], texts[1], texts[2], 2);
        const QStringList read = Eval(browser, "['price','shipping','notes'].map(function (i) { "
                                               "return document.getElementById(i).value; })")
                                     .toStringList();
        // Each text comes back unchanged, the newline included.
        QCOMPARE(read, texts);
        QCOMPARE(Eval(browser, "document.getElementById('cond').selectedIndex").toInt(), 2);
        browser.FocusElement(id);
        QTRY_COMPARE_WITH_TIMEOUT(Eval(browser, "document.activeElement ? document.activeElement.id : ''").toString(), id,
                                  kLoadTimeout);
        // pwned stays undefined, so the script tags inside the text never ran.
        QCOMPARE(Eval(browser, "typeof window.pwned").toString(), QString("undefined"));
    }

    void mhtPreviewShowsPicture()
    {
        TestApp t;
        const QString folder = TestEnv::NewFolder();
        // The space in the name checks that the address made by MhtCreator::PageUrl still matches
        // the archived part.
        const QString picture = folder + "/deal 1.png";
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture));
        const QString mht = folder + "/hotdealtmp.mht";
        QVERIFY(MhtCreator().SaveToFile(
            QStringLiteral("<html><body><img id='p' src='%1'></body></html>").arg(MhtCreator::PageUrl(picture)), {picture},
            mht));
        QFile::remove(picture);  // only the message holds it now
        CWebBrowser2 browser(nullptr);
        QVERIFY(WaitLoaded(browser, [&] { browser.Navigate(QUrl::fromLocalFile(mht).toString()); }));
        // A width of 8 shows that the picture was read from the archive, since the file on disk is
        // gone.
        QTRY_COMPARE_WITH_TIMEOUT(Eval(browser, "document.getElementById('p').naturalWidth").toInt(), 8, kLoadTimeout);
    }
};

int main(int argc, char *argv[])
{
    // Runs before QApplication is built; Qt WebEngine needs process-wide setup, such as custom
    // scheme registration, to happen before the application object exists.
    WebHost::PrepareProcess();
    TestEnv::PrepareProcess();
    QApplication app(argc, argv);
    TestWebView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webview.moc"
