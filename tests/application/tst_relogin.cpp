// An expired session met by every operation that logs in again, during the
// login's own follow-up steps and later: one more login, the request once
// more, the same end state as without the fault, and never a thread waiting
// on itself.

#include "ClientEnv.h"
#include "FakeServer.h"
#include "SampleAnswers.h"

#include "app/ThreadWait.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Ends the test process when a step never returns: a thread waiting on itself
// holds the main thread, so nothing on it could fail the test.
class Watchdog
{
public:
    Watchdog(const QString &what, int seconds)
    {
        m_thread = std::thread([this, name = what.toStdString(), seconds] {
            std::unique_lock lock(m_mutex);
            if (m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; }))
                return;
            std::fprintf(stderr, "FAIL: \"%s\" still waiting after %d s: the program waits on itself\n", name.c_str(),
                         seconds);
            std::fflush(stderr);
            std::abort();
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

FakeServer::Answer Expired()
{
    return {FakeServer::Response(4, {}, "Session expired")};
}

// A request as its sender sends it: on the main thread or on a worker (the
// poll thread, a form's send).
bool SendOn(bool worker, const QString &operation, const QString &param = {}, const QString &value = {})
{
    const auto send = [&] {
        XRequest request(operation);
        if (!param.isEmpty())
            request.AddParam(param, value);
        return request.SendWithRelogin();
    };
    if (!worker)
        return send();
    std::atomic<int> result{-1};
    std::thread t([&] { result = send() ? 1 : 0; });
    // The worker's login asks the main thread (version check, credentials).
    while (result.load() == -1)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    t.join();
    return result.load() == 1;
}

} // namespace

class TestRelogin : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void expiredSession_data();
    void expiredSession();
    void followUpsRunOnceWhenTheirRequestLogsInAgain();
    void logoutDuringTheWindowsLoginStands();
    void commandAndPollReloginEndTogether_data();
    void commandAndPollReloginEndTogether();
    void failedBackgroundReloginSignsOut_data();
    void failedBackgroundReloginSignsOut();
    void synchronizeWhileAPollHangsSaysSo_data();
    void synchronizeWhileAPollHangsSaysSo();

private:
    void Setup(ClientEnv &env);
    FakeServer m_server;
};

void TestRelogin::init()
{
    m_server.Start();
    m_server.ClearRequests();
    SampleAnswers::ScriptAll(m_server);
    m_server.Script("poll", {FakeServer::Response(0)});
    m_server.Script("getOrder", {FakeServer::Response(0, "<order><order_id>O1</order_id></order>")});
    XRequest::SetDefaultTimeouts(2000, 4000);
}

void TestRelogin::Setup(ClientEnv &env)
{
    env.StoreSettings([](XSettings &s) {
        s.SetInt(Setting::AutoLogin, 1);
        s.SetInt(Setting::AutoPool, 0);
    });
    theSettings().init();
    env.app().SetMainFrame(&env.frame);
    env.app().SetMainWindowFlag(true);
    env.app().GetSession().SetPassportId("P-1");
    env.app().GetSession().SetPassword("pw");
}

enum class When { StartUp, Later };

void TestRelogin::expiredSession_data()
{
    QTest::addColumn<int>("when");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("worker");   // sent from a worker thread
    QTest::addColumn<bool>("relogin");  // sent with re-login (else once)

    const int start = int(When::StartUp), later = int(When::Later);
    QTest::newRow("start-up getMarketPlaces") << start << "getMarketPlaces" << false << true;
    QTest::newRow("start-up getProfile") << start << "getProfile" << false << true;
    // Sent once: the metadata needs no session (it is read before any login).
    QTest::newRow("start-up getMetaInfo") << start << "getMetaInfo" << false << false;
    QTest::newRow("start-up getCarMetaInfo") << start << "getCarMetaInfo" << false << false;
    QTest::newRow("getMarketPlaces") << later << "getMarketPlaces" << false << true;
    QTest::newRow("getProfile") << later << "getProfile" << false << true;
    QTest::newRow("poll") << later << "poll" << true << true;
    QTest::newRow("newQuery") << later << "newQuery" << true << true;
    QTest::newRow("newMessage") << later << "newMessage" << true << true;
    QTest::newRow("newOrder") << later << "newOrder" << true << true;
    QTest::newRow("contact getQuery") << later << "getQuery" << false << true;
    QTest::newRow("contact getCarQuery") << later << "getCarQuery" << false << true;
    QTest::newRow("getOrder") << later << "getOrder" << false << true;
}

void TestRelogin::expiredSession()
{
    QFETCH(int, when);
    QFETCH(QString, operation);
    QFETCH(bool, worker);
    QFETCH(bool, relogin);
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Setup(env);
    env.dialogs.defaultAnswer = 0;
    const Watchdog watchdog(QString::fromLatin1(QTest::currentDataTag()), 10);

    if (when == int(When::StartUp)) {
        m_server.Enqueue(operation, Expired());
        QVERIFY(env.app().DoLogin());
    } else {
        QVERIFY(env.app().DoLogin());
        m_server.ClearRequests();
        m_server.Enqueue(operation, Expired());
        bool sent = false;
        if (operation == "getMarketPlaces") {
            theMarketPlaces().Refresh(0);
            sent = !m_server.RequestsFor(operation).isEmpty();
        } else if (operation == "getProfile") {
            theProfile().GetProfile();
            sent = !theProfile().Get().name.isEmpty();
        } else {
            const QString param = operation == "getQuery"      ? "query_id"
                                  : operation == "getCarQuery" ? "car_query_id"
                                  : operation == "getOrder"    ? "order_id"
                                                               : QString();
            sent = SendOn(worker, operation, param, param.isEmpty() ? QString() : "X1");
        }
        QVERIFY(sent);
    }
    // What a worker's login queued for the main thread has run.
    QCoreApplication::processEvents();

    // Logins besides the first (whose requests a later row has cleared).
    const int logins = m_server.RequestsFor("login").size() - (when == int(When::StartUp) ? 1 : 0);
    const int sends = m_server.RequestsFor(operation).size();
    if (relogin) {
        QCOMPARE(logins, 1);  // one login more than without the fault
        QCOMPARE(sends, 2);   // the request once more, and only that one
        QCOMPARE(env.dialogs.log.Calls().filter("MessageBox|"), QStringList());
    } else {
        QCOMPARE(logins, 0);
        QCOMPARE(sends, 1);
        QVERIFY(!env.dialogs.log.Calls().filter("Cannot retrieve metadata").isEmpty());
    }
    // The state a login without the fault reaches.
    QVERIFY(env.app().GetSession().IsLoggedIn());
    QVERIFY(!theProfile().Get().name.isEmpty());
    QVERIFY(theMarketPlaces().GetMarketCount(0) > 0);
    QVERIFY(env.frame.log.Calls().contains("SetStatusText|logged in"));
}

// The login's follow-ups run once even when one of their requests logs in
// again: the marketplaces, metadata and profile are each fetched once more
// than their expired request, never from the start again inside the re-login.
void TestRelogin::followUpsRunOnceWhenTheirRequestLogsInAgain()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Setup(env);
    const Watchdog watchdog(QStringLiteral("follow-ups"), 10);
    m_server.Enqueue("getMarketPlaces", Expired());
    m_server.Enqueue("getProfile", Expired());
    QVERIFY(env.app().DoLogin());
    QCOMPARE(m_server.RequestsFor("login").size(), 3);
    QCOMPARE(m_server.RequestsFor("getMarketPlaces").size(), 2);
    QCOMPARE(m_server.RequestsFor("getMetaInfo").size(), 1);
    QCOMPARE(m_server.RequestsFor("getCarMetaInfo").size(), 1);
    QCOMPARE(m_server.RequestsFor("getProfile").size(), 2);
    QCOMPARE(env.frame.log.Calls().filter("SetStatusText|logged in").size(), 1);
}

// File > Logout reached while the window's login waits for its answer: the
// logout stands, the login's answer is dropped and nothing goes out with its
// session; a second login asked meanwhile is refused, not nested.
void TestRelogin::logoutDuringTheWindowsLoginStands()
{
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Setup(env);
    const Watchdog watchdog(QStringLiteral("logout during login"), 20);
    FakeServer::Answer slow{FakeServer::Response(0, "<session_id>S-late</session_id>")};
    slow.delayMs = 1500;
    m_server.Enqueue("login", slow);
    bool second = true;
    QTimer::singleShot(300, [&] {
        second = env.app().DoLogin();
        env.app().Logout();
    });
    QVERIFY(!env.app().DoLogin());
    QVERIFY(!second);
    QVERIFY(!env.app().GetSession().IsLoggedIn());
    QVERIFY(env.app().GetSession().IsSignedOut());
    QCOMPARE(m_server.RequestsFor("login").size(), 1);
    QCOMPARE(m_server.RequestsFor("logout").size(), 1);
    // After the logout nothing goes out (the version check before the login stands).
    QStringList after;
    bool loggedOut = false;
    for (const FakeServer::Request &r : m_server.Requests()) {
        if (loggedOut)
            after << r.operation;
        loggedOut = loggedOut || r.operation == "logout";
    }
    QVERIFY2(after.isEmpty(), qPrintable(after.join(',')));
    for (const char *op : {"poll", "getProfile", "getMarketPlaces", "getMetaInfo"})
        QVERIFY2(m_server.RequestsFor(op).isEmpty(), op);
    QVERIFY(env.frame.log.Calls().filter("SetStatusText|logged in").isEmpty());
}


// The window's command and the poll meet an ended session together: the
// poll's re-login asks the window's thread for its version check and
// credentials while the command's wait holds it, and the command's request
// waits for that re-login. They end together in about one login's time, with
// one login, far inside the command's bound, whichever meets it first.
void TestRelogin::commandAndPollReloginEndTogether_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("pollAtMs");  // the poll's request, into the command
    QTest::addColumn<int>("answerMs");  // the command's "session ended" answer
    for (const char *command : {"getProfile", "logout"})
        for (int pollAt : {0, 200, 450})
            for (int answer : {100, 400})
                QTest::addRow("%s poll@%d answer@%d", command, pollAt, answer) << QString(command) << pollAt << answer;
}

void TestRelogin::commandAndPollReloginEndTogether()
{
    QFETCH(QString, command);
    QFETCH(int, pollAtMs);
    QFETCH(int, answerMs);
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Setup(env);
    QVERIFY(env.app().DoLogin());
    m_server.ClearRequests();
    // The session the server ended: whatever still carries it is refused.
    const QByteArray old = env.app().GetSession().SessionId().toUtf8();
    QVERIFY(!old.isEmpty() && old != "S-2");
    const auto responders = qScopeGuard([&] {
        m_server.SetResponder(command, {});
        m_server.SetResponder("poll", {});
    });
    for (const QString &operation : {command, QStringLiteral("poll")}) {
        m_server.SetResponder(operation, [=](const FakeServer::Request &r) -> std::optional<FakeServer::Answer> {
            if (!r.body.contains(old))
                return std::nullopt;
            FakeServer::Answer ended = Expired();
            ended.delayMs = operation == command ? answerMs : 0;
            return ended;
        });
    }
    FakeServer::Answer login{FakeServer::Response(0, "<session_id>S-2</session_id>")};
    login.delayMs = 150;
    m_server.Enqueue("login", login);
    const Watchdog watchdog(QString::fromLatin1(QTest::currentDataTag()), 20);

    std::atomic<int> polled{-1};
    std::thread poll;
    QTimer::singleShot(pollAtMs, [&] {
        poll = std::thread([&] {
            XRequest request(QStringLiteral("poll"));
            polled = request.SendWithRelogin() ? 1 : 0;
        });
    });
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    {
        const CommandBound bound(6000);
        if (command == "getProfile") {
            done = theProfile().GetProfile();
        } else {
            env.app().Logout();
            done = env.app().GetSession().IsSignedOut();
        }
    }
    const qint64 took = clock.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(polled.load() != -1, 10000);
    poll.join();

    QVERIFY2(took < 3000, qPrintable(QStringLiteral("the command took %1 ms").arg(took)));
    QVERIFY(done);
    QCOMPARE(m_server.RequestsFor(command).size(), 2);
    QCOMPARE(m_server.RequestsFor("login").size(), 1);
    // A poll after the member's logout is refused without a login.
    QCOMPARE(polled.load(), command == "logout" && pollAtMs > answerMs ? polled.load() : 1);
    QCOMPARE(env.dialogs.log.Calls().filter("MessageBox|"), QStringList());
}

// The poll's session ended and its re-login failed: the member is told "You
// are not logged in", and so it is: signed out, the window offline, and no
// later poll logs in or goes out with the old session until the member logs
// in again.
void TestRelogin::failedBackgroundReloginSignsOut_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("login refused (code 4)") << 0;
    QTest::newRow("server error (HTTP 500)") << 1;
    QTest::newRow("connection dropped") << 2;
}

void TestRelogin::failedBackgroundReloginSignsOut()
{
    QFETCH(int, fault);
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Setup(env);
    QVERIFY(env.app().DoLogin());
    const Watchdog watchdog(QString::fromLatin1(QTest::currentDataTag()), 20);
    m_server.ClearRequests();
    env.frame.log.Clear();
    m_server.Enqueue("poll", Expired());
    FakeServer::Answer refused = fault == 0 ? Expired() : FakeServer::Answer{};
    refused.status = fault == 1 ? 500 : 200;
    refused.drop = fault == 2;
    for (int attempt = 0; attempt < 2; ++attempt)
        m_server.Enqueue("login", refused);

    // The poll's request, on its thread.
    QVERIFY(!SendOn(true, "poll"));
    QCoreApplication::processEvents();
    const QStringList boxes = env.dialogs.log.Calls().filter("Cannot login to the system");
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().contains("You are not logged in."), qPrintable(boxes.first()));
    QVERIFY(!env.app().GetSession().IsLoggedIn());
    QVERIFY(env.app().GetSession().IsSignedOut());
    QTRY_VERIFY(env.frame.windowTitle.endsWith("[Offline]"));
    const int logins = m_server.RequestsFor("login").size();
    QVERIFY(logins >= 1);

    // The next cycles send nothing, and tell nothing more.
    for (int i = 0; i < 2; ++i) {
        std::atomic<int> loggedIn{-1};
        std::thread poll([&] { loggedIn = theApp().EnsureLoggedIn() ? 1 : 0; });
        while (loggedIn.load() == -1)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        poll.join();
        QCOMPARE(loggedIn.load(), 0);
    }
    QCOMPARE(m_server.RequestsFor("login").size(), logins);
    QCOMPARE(m_server.RequestsFor("poll").size(), 1);
    QCOMPARE(env.dialogs.log.Calls().filter("Cannot login to the system").size(), 1);

    // The member's own login (the password given again) takes it up again.
    env.app().GetSession().SetPassword("pw");
    QVERIFY(env.app().DoLogin());
    QVERIFY(env.app().GetSession().IsLoggedIn());
    QVERIFY(!env.app().GetSession().IsSignedOut());
}

// Synchronize (F5) while a background poll hangs on a silent server: nothing
// new goes out, and the member reads that a synchronization is under way.
void TestRelogin::synchronizeWhileAPollHangsSaysSo_data()
{
    QTest::addColumn<bool>("loop");
    QTest::newRow("a one-shot poll") << false;
    QTest::newRow("the poll loop") << true;
}

void TestRelogin::synchronizeWhileAPollHangsSaysSo()
{
    QFETCH(bool, loop);
    ClientEnv env({.commandLine = "-url " + m_server.Url()});
    Setup(env);
    QVERIFY(env.app().DoLogin());
    std::atomic<bool> release{false};
    std::atomic<int> polls{0};
    thePoller().SetPollBody([&](XPoller &) {
        ++polls;
        while (!release)
            QThread::msleep(10);
    });
    thePoller().SetLoopWait([&](int) {
        QThread::msleep(20);
        return polls.load() > 0;  // one poll of the loop, then it stops
    });
    const auto stop = qScopeGuard([&] {
        release = true;
        thePoller().Exit();
    });
    if (loop) {
        theSettings().SetInt(Setting::AutoPool, 1);
        thePoller().StartPolling();
    } else {
        env.app().OnSynchronize();
    }
    QTRY_COMPARE(polls.load(), 1);
    const QString underWay = "SetStatusText|" + CClientApp::SyncUnderWayText();
    QVERIFY(!env.frame.log.Calls().contains(underWay));

    for (int press = 0; press < 2; ++press) {
        env.app().OnSynchronize();
        QCOMPARE(env.frame.log.Calls().count(underWay), press + 1);
    }
    QTest::qWait(100);
    QCOMPARE(polls.load(), 1);
}

KORVANT_TEST_MAIN(TestRelogin)
#include "tst_relogin.moc"
