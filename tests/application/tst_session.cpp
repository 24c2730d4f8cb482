// Login, logout and the session against the fake marketplace server.

#include "ClientEnv.h"
#include "FakeServer.h"
#include "SampleAnswers.h"

#include <thread>

namespace {
// Builds an answer that carries the given result code with the text "refused" in place of a login;
// outcomes() sends every positive entry of its answers column here, and two tests queue code 200
// or 4 with it directly.
FakeServer::Answer Code(int code)
{
    return {FakeServer::Response(code, {}, "refused")};
}
// Builds an answer with drop set; outcomes() sends every negative entry other than -500 here,
// which are the rows named "server unreachable".
FakeServer::Answer Dropped()
{
    FakeServer::Answer a;
    a.drop = true;
    return a;
}
} // namespace

// Each test builds its own ClientEnv aimed at m_server's URL, and drives login, logout and polling
// through the application object. It then checks three things: the requests the fake server
// recorded, the calls the fake dialogs and frame logged, and the session's state.
class TestSession : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void outcomes_data();
    void outcomes();
    void nestedLoginAfterWrongPassword();
    void noPasswordOpensDialog();
    void savedPasswordWaitsForTheMembersSayInClear();
    void cancelledSignUp();
    void successRefreshes();
    void workerLoginRunsExchangeOnly();
    void workersFailedLoginToldAsOne();
    void logout();
    void logoutDuringPollLogsNothingIn();
    void logoutCancelsStalledPoll();
    void loginAnswerAfterLogoutStaysOut();
    void synchronizeAsksForLogin();
    void updaterNeverRunsOnAWorker();

private:
    // Stores AutoLogin and AutoPool, then gives the session passport "P-1" and password "pw".
    // outcomes() looks for "P-1" in the login body and for "pw<" in the log, so those two values
    // must stay in step with those checks.
    void Setup(ClientEnv &env, bool autoLogin, bool autoPool = false);
    // Started again, emptied of requests and scripted afresh by init() before every test function,
    // so request counts never carry over from one test to the next.
    FakeServer m_server;
};

// Qt Test runs this before each test function. Because the timeouts are set here each time, the
// longer pair that logoutCancelsStalledPoll sets lasts only for that test.
void TestSession::init()
{
    m_server.Start();
    m_server.ClearRequests();
    SampleAnswers::ScriptAll(m_server);
    XRequest::SetDefaultTimeouts(2000, 4000);
}

void TestSession::Setup(ClientEnv &env, bool autoLogin, bool autoPool)
{
    env.StoreSettings([&](XSettings &s) {
        s.SetInt(Setting::AutoLogin, autoLogin ? 1 : 0);
        s.SetInt(Setting::AutoPool, autoPool ? 1 : 0);
    });
    // Reloads the settings so the values just stored are the ones the application reads.
    theSettings().init();
    env.app().SetMainFrame(&env.frame);
    env.app().SetMainWindowFlag(true);
    // With both credentials on the session, DoLogin goes to the server without a dialog;
    // noPasswordOpensDialog and cancelledSignUp clear one of them to take the other path.
    env.app().GetSession().SetPassportId("P-1");
    env.app().GetSession().SetPassword("pw");
}

// Each row lists the server's answers to consecutive login attempts, and the length of that list
// is also the number of login requests outcomes() expects. For example, "second attempt" {7, 0}
// rejects the first request with code 7 and accepts the second, so two requests are sent and no
// box is shown.
void TestSession::outcomes_data()
{
    QTest::addColumn<QList<int>>("answers");  // per attempt: result code, -1 dropped, -500 HTTP 500
    QTest::addColumn<bool>("autoLogin");
    QTest::addColumn<bool>("showErrors");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QStringList>("boxes");

    // The exact wrong-password box as the fake dialogs log it: kind, text, caption and a last
    // field, all separated by '|'.
    const QString wrong = "MessageBox|Signing in to Korvant failed because the password\nis incorrect or the Passport "
                          "ID does not exist. Please\nmake sure that your Caps Lock and language selector\nare correctly "
                          "set. If you have forgotten your password,\nclick on the \"Forgot Password?\" link.|Cannot "
                          "login to the system|16";
    QTest::newRow("first attempt") << QList<int>{0} << true << true << true << QStringList();
    QTest::newRow("second attempt") << QList<int>{7, 0} << true << true << true << QStringList();
    // With automatic login the wrong-password box is followed by the login dialog in mode 2, which
    // defaultAnswer cancels; without it only the box is shown. Both rows still expect two login
    // requests.
    QTest::newRow("wrong password, automatic login")
        << QList<int>{200, 200} << true << true << false << QStringList({wrong, "LoginDlg|2"});
    QTest::newRow("wrong password, no automatic login")
        << QList<int>{200, 200} << false << true << false << QStringList({wrong});
    // A login that failed is told as one, whatever broke.
    const QStringList failed{"MessageDlg2|Cannot login to the system||0|32515"};
    QTest::newRow("server unreachable") << QList<int>{-1, -1} << true << true << false << failed;
    QTest::newRow("HTTP 500") << QList<int>{-500, -500} << true << true << false << failed;
    QTest::newRow("code 4") << QList<int>{4, 4} << true << true << false << failed;
    // With ShowErrorsFlag at 0 the same two failed attempts show nothing at all.
    QTest::newRow("server unreachable, warnings off") << QList<int>{-1, -1} << true << false << false << QStringList();
}

void TestSession::outcomes()
{
    QFETCH(QList<int>, answers);
    QFETCH(bool, autoLogin);
    QFETCH(bool, showErrors);
    QFETCH(bool, loggedIn);
    QFETCH(QStringList, boxes);
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Setup(env, autoLogin);
    *env.app().ShowErrorsFlag() = showErrors ? 1 : 0;
    // Queues one answer per entry, in order. For example, {-500, -500} queues two answers with
    // HTTP status 500, and {7, 0} queues Code(7) and then the sample login.xml.
    for (int a : answers) {
        if (a == 0)
            m_server.Enqueue("login", SampleAnswers::Answer("login.xml"));
        else
            m_server.Enqueue("login", a == -500 ? FakeServer::Answer{{}, 500} : a < 0 ? Dropped() : Code(a));
    }
    // Cancels every dialog so that a login dialog opened after a failure starts no further
    // attempt, which keeps the request count equal to answers.size().
    env.dialogs.defaultAnswer = 0;  // dialogs are cancelled
    QCOMPARE(env.app().DoLogin(), loggedIn);
    QCOMPARE(env.app().GetSession().IsLoggedIn(), loggedIn);
    QCOMPARE(m_server.RequestsFor("login").size(), answers.size());
    QStringList shown;
    // Keeps only the three kinds of box. The regex deletes the third field of a MessageDlg2, so
    // "MessageDlg2|Cannot login to the system|<text>|0|32515" becomes "MessageDlg2|Cannot login to
    // the system||0|32515" and matches the failed row.
    for (const QString &c : env.dialogs.log.Calls()) {
        if (c.startsWith("MessageBox|") || c.startsWith("MessageDlg2|") || c.startsWith("LoginDlg|"))
            shown << QString(c).replace(QRegularExpression("^(MessageDlg2\\|[^|]*\\|)[^|]*"), "\\1");
    }
    QCOMPARE(shown, boxes);
    // A failed transfer has no server message: the box says what happened and how to log in again.
    for (const QString &c : env.dialogs.log.Calls().filter("MessageDlg2|")) {
        // Field 2 is the box text. Split at the blank line, it must give exactly two parts: a
        // non-empty account of what happened, and the fixed sentence on how to log in again.
        const QStringList parts = c.section('|', 2, 2).split("\n\n");
        QVERIFY2(parts.size() == 2 && !parts[0].trimmed().isEmpty(), qPrintable(c));
        QCOMPARE(parts[1], QString("You are not logged in. To log in again, choose Login in the File menu (Ctrl+L)."));
    }
    // value(0) gives an empty request when none was sent, but every row sends at least one. The
    // password followed by "<", as it would stand before a closing tag, must not appear anywhere
    // in the log.
    const auto sent = m_server.RequestsFor("login").value(0).body;
    QVERIFY(sent.contains("<passport_id>P-1</passport_id>"));
    QVERIFY(!env.LogText().contains("pw<"));
}

// The two queued 200 answers fail the first two attempts. The dialog then opens in mode 2, where
// the callback sets a new password and logs in from inside it. That third request, past the queue,
// gets the answer init() scripted, so the outer DoLogin reports success.
void TestSession::nestedLoginAfterWrongPassword()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Setup(env, true);
    m_server.Enqueue("login", Code(200));
    m_server.Enqueue("login", Code(200));
    env.dialogs.onLogin = [&](int mode) {
        // The member types the right password in the dialog, which logs in.
        env.app().GetSession().SetPassword("right");
        // Returns 1 only when the dialog is the mode-2 one and the nested login succeeded; any
        // other dialog is cancelled.
        return mode == 2 && env.app().DoLogin() ? 1 : 0;
    };
    QVERIFY(env.app().DoLogin());
    QVERIFY(env.app().GetSession().IsLoggedIn());
    QCOMPARE(m_server.RequestsFor("login").size(), 3);
}

// With no password and no automatic login, DoLogin opens the mode-2 login dialog before sending
// anything. Cancelling it returns false, and no login request reaches the server.
void TestSession::noPasswordOpensDialog()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Setup(env, false);
    env.app().GetSession().SetPassword(QString());
    env.dialogs.defaultAnswer = 0;
    QVERIFY(!env.app().DoLogin());
    QVERIFY(env.dialogs.log.Calls().contains("LoginDlg|2"));
    QVERIFY(m_server.RequestsFor("login").isEmpty());
}

// Automatic login to a server reached in clear: the saved password goes out
// only through the login box, once the member agreed there.
void TestSession::savedPasswordWaitsForTheMembersSayInClear()
{
    // The second server must listen on an address other than loopback; when the machine has none,
    // the test is skipped.
    const QString host = FakeServer::OtherAddress();
    if (host.isEmpty())
        QSKIP("This machine has no IPv4 address but loopback to reach a server in clear.");
    FakeServer remote;
    QVERIFY(remote.Start(host) > 0);
    SampleAnswers::ScriptAll(remote);
    ClientEnv env({.commandLine = "-url " + remote.Url()});
    Setup(env, true);
    env.dialogs.defaultAnswer = 0;
    // The first login stops at the single mode-2 dialog, which is cancelled. Every request that
    // did go out carries neither the password nor a session id.
    QVERIFY(!env.app().DoLogin());
    QCOMPARE(env.dialogs.log.Calls().filter("LoginDlg|"), QStringList{"LoginDlg|2"});
    // What asks for no password (the version check) may go.
    QVERIFY(remote.RequestsFor("login").isEmpty());
    for (const FakeServer::Request &r : remote.Requests()) {
        QVERIFY2(!r.body.contains(">pw<"), qPrintable(r.operation));
        QVERIFY2(r.body.contains("session_id=\"\""), qPrintable(r.operation));
    }

    // On the second try the dialog allows the remote URL in clear and logs in from inside the
    // dialog, so exactly one login request is sent.
    env.dialogs.onLogin = [&](int) {
        XRequest::AllowInClear(remote.Url());
        return env.app().DoLogin() ? 1 : 0;
    };
    QVERIFY(env.app().DoLogin());
    QVERIFY(env.app().GetSession().IsLoggedIn());
    QCOMPARE(remote.RequestsFor("login").size(), 1);
    // Agreed once: the next login asks nothing.
    env.dialogs.onLogin = nullptr;
    env.app().GetSession().SetPassword("pw");
    QVERIFY(env.app().DoLogin());
    // The two dialogs counted are those of the first and second DoLogin; the third logged in
    // without one and added one request.
    QCOMPARE(env.dialogs.log.Calls().filter("LoginDlg|").size(), 2);
    QCOMPARE(remote.RequestsFor("login").size(), 2);
}

// With the passport id cleared, DoLogin opens the create-profile sheet instead of the login
// dialog. Answered 2, the sheet is the only call logged and no login request is sent.
void TestSession::cancelledSignUp()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Setup(env, true);
    env.app().GetSession().SetPassportId(QString());
    env.dialogs.defaultAnswer = 2;
    QVERIFY(!env.app().DoLogin());
    QCOMPARE(env.dialogs.log.Calls(), QStringList({"ProfileSheet|WELCOME TO KORVANT! - Create New Profile|0"}));
    QVERIFY(m_server.RequestsFor("login").isEmpty());
}

// Passing AutoPool on makes a successful login also start the poller's loop thread. The session id
// "S-1001" comes from the sample login answer, and the window title joins the profile's name with
// the passport id.
void TestSession::successRefreshes()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Setup(env, true, true);
    QVERIFY(env.app().DoLogin());
    QCOMPARE(env.app().GetSession().SessionId(), QString("S-1001"));
    QCOMPARE(m_server.RequestsFor("getProfile").size(), 1);
    QVERIFY(thePoller().IsThreadRunning(XPoller::LoopSlot));
    const QStringList calls = env.frame.log.Calls();
    QVERIFY(calls.contains("SetStatusText|logged in"));
    QVERIFY(calls.contains("ApplyRoleToNavigator"));
    QVERIFY(calls.contains("UpdateRoleMenus"));
    const QString name = theProfile().Get().name;
    QVERIFY(!name.isEmpty());
    QCOMPARE(env.app().GetWindowTitle(), QString("Korvant > Parts > Home - %1 [P-1]").arg(name));
    QVERIFY(!env.app().IsLoginEnabled());
    QVERIFY(env.app().IsLogoutEnabled());
}

void TestSession::workerLoginRunsExchangeOnly()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Setup(env, true);
    std::atomic<int> result{-1};
    // DoLogin runs off the main thread, and result stays -1 until it returns. QTRY_COMPARE spins
    // the event loop, which lets the main thread serve the work the worker waits for.
    std::thread worker([&] { result = env.app().DoLogin() ? 1 : 0; });
    // The worker needs the main thread for the version check; the refresh comes queued.
    QTRY_COMPARE(result.load(), 1);
    worker.join();
    QVERIFY(env.app().GetSession().IsLoggedIn());
    // The profile request and the status text come from a refresh queued to the main thread, so
    // they may land after the worker has returned; the QTRY forms wait for them.
    QTRY_COMPARE(m_server.RequestsFor("getProfile").size(), 1);
    QTRY_VERIFY(env.frame.log.Calls().contains("SetStatusText|logged in"));
    // The window and the boxes are called on the main thread only (the status
    // text may come from any thread).
    QStringList offMain = env.frame.log.OffMainThread();
    // OffMainThread lists the calls made from other threads; only status-text calls may be among
    // them.
    offMain.removeIf([](const QString &call) { return call.startsWith("SetStatusText|"); });
    QCOMPARE(offMain, QStringList());
    QCOMPARE(env.dialogs.log.OffMainThread(), QStringList());
}

// A poll's re-login that fails shows the same box as the member's own login.
void TestSession::workersFailedLoginToldAsOne()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Setup(env, true);
    *env.app().ShowErrorsFlag() = 1;
    m_server.Enqueue("login", Code(4));
    m_server.Enqueue("login", Code(4));
    std::atomic<int> result{-1};
    std::thread worker([&] { result = env.app().DoLogin() ? 1 : 0; });
    QTRY_COMPARE(result.load(), 0);
    worker.join();
    QCOMPARE(env.dialogs.log.Calls().filter("MessageDlg2|").size(), 1);
    QVERIFY2(env.dialogs.log.Calls().filter("MessageDlg2|").first().startsWith("MessageDlg2|Cannot login to the system|"),
             qPrintable(env.dialogs.log.Calls().join('\n')));
}

// AutoPool is on so the loop thread is running before Logout. Logout clears the password and stops
// that thread but keeps the last session id, and it sends exactly one logout request.
void TestSession::logout()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Setup(env, true, true);
    QVERIFY(env.app().DoLogin());
    env.app().Logout();
    QVERIFY(!env.app().GetSession().IsLoggedIn());
    QVERIFY(env.app().GetSession().Password().isEmpty());
    QCOMPARE(env.app().GetSession().SessionId(), QString("S-1001"));
    QCOMPARE(m_server.RequestsFor("logout").size(), 1);
    QVERIFY(!thePoller().IsThreadRunning(XPoller::LoopSlot));
    QVERIFY(env.app().GetWindowTitle().endsWith("- [Offline]"));
    QVERIFY(env.app().IsLoginEnabled());
    QVERIFY(!env.app().IsLogoutEnabled());
    QVERIFY(!env.app().IsMyProfileEnabled());
}

// The server holds the poll's answer and then says the session expired:
// the member logged out meanwhile, so nothing logs in again.
void TestSession::logoutDuringPollLogsNothingIn()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Setup(env, true);
    env.StoreSettings([](XSettings &s) { s.SetString(Setting::Password, "pw"); });
    theSettings().init();
    QVERIFY(env.app().DoLogin());
    m_server.Script("poll", {FakeServer::Response(4, {}, "expired"), 200, 700, false, false, "text/xml"});
    thePoller().SetPollBody({});
    // Starts a one-shot poll. Logout is called only once the server has recorded the poll request,
    // so the answer is still pending at that moment.
    thePoller().RequestBackground();
    QTRY_COMPARE(m_server.RequestsFor("poll").size(), 1);
    env.app().Logout();
    QTRY_VERIFY(!thePoller().IsThreadRunning(XPoller::OneShotSlot));
    // Runs any events the one-shot thread queued before it ended, so a re-login it asked for would
    // have happened before the counts are read.
    QCoreApplication::processEvents();
    QCOMPARE(m_server.RequestsFor("login").size(), 1);
    QVERIFY(!env.app().GetSession().IsLoggedIn());
    QCOMPARE(env.dialogs.log.Calls().filter("LoginDlg").size(), 0);
    // The member's own login works as before.
    env.app().GetSession().SetPassword("pw");
    QVERIFY(env.app().DoLogin());
    QCOMPARE(m_server.RequestsFor("login").size(), 2);
}

// The second timeout is raised to 30000 and the server holds the poll answer for 15000. A Logout
// that returns in under 3000 ms must therefore have cancelled the pending poll rather than waited
// for its answer or its timeout.
void TestSession::logoutCancelsStalledPoll()
{
    XRequest::SetDefaultTimeouts(2000, 30000);
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Setup(env, true);
    env.StoreSettings([](XSettings &s) {
        s.SetInt(Setting::AutoPool, 1);
        s.SetInt(Setting::PollTimeout, 1);
    });
    theSettings().init();
    m_server.Script("poll", {FakeServer::Response(0), 200, 15000, false, false, "text/xml"});
    thePoller().SetPollBody({});
    QVERIFY(env.app().DoLogin());
    QTRY_COMPARE_WITH_TIMEOUT(m_server.RequestsFor("poll").size(), 1, 5000);
    QElapsedTimer timer;
    timer.start();
    env.app().Logout();
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!thePoller().IsThreadRunning(XPoller::LoopSlot));
}

// A worker's login whose answer arrives after the member logged out leaves
// the member logged out.
void TestSession::loginAnswerAfterLogoutStaysOut()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Setup(env, true);
    QVERIFY(env.app().DoLogin());
    m_server.Script("login", {FakeServer::Response(0, "<session_id>S-2002</session_id>"), 200, 1500, false, false,
                              "text/xml"});
    std::atomic<int> result{-1};
    std::thread worker([&] { result = env.app().DoLogin() ? 1 : 0; });
    // Waits until the worker's request has reached the server, so Logout lands while its answer is
    // still pending.
    QTRY_COMPARE(m_server.RequestsFor("login").size(), 2);
    env.app().Logout();
    QTRY_VERIFY_WITH_TIMEOUT(result.load() >= 0, 10000);
    worker.join();
    QCoreApplication::processEvents();
    // The late answer must make the worker's DoLogin return false and must not install its session
    // id.
    QCOMPARE(result.load(), 0);
    QVERIFY(!env.app().GetSession().IsLoggedIn());
    QVERIFY(env.app().GetSession().SessionId() != QString("S-2002"));
}

// With no password, OnSynchronize first asks for a login through the dialog. Cancelling it starts
// no poll, since env.polls counts none.
void TestSession::synchronizeAsksForLogin()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Setup(env, false);
    env.app().GetSession().SetPassword(QString());
    env.dialogs.defaultAnswer = 0;  // the login dialog is cancelled
    env.app().OnSynchronize();
    QCOMPARE(env.dialogs.log.Calls().filter("LoginDlg").size(), 1);
    QCOMPARE(env.polls.load(), 0);
}

// The hand-over to the updater stops the poller, which waits for its threads:
// asked from a worker it runs queued on the main thread instead.
void TestSession::updaterNeverRunsOnAWorker()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    std::atomic<bool> exitingOnWorker{true};
    std::thread worker([&] {
        // Called on a worker, RunUpdaterAndExit must return without the poller exiting, because
        // the hand-over is only queued. The main thread's QTRY loops then run it.
        env.app().RunUpdaterAndExit();
        exitingOnWorker = thePoller().IsExiting();
    });
    worker.join();
    QVERIFY(!exitingOnWorker.load());
    QTRY_VERIFY(thePoller().IsExiting());
    QTRY_VERIFY(env.frame.log.Calls().contains("PostExit") || !env.app().MainWindowFlag());
}

KORVANT_TEST_MAIN(TestSession)
#include "tst_session.moc"
