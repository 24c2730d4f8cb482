// The poller's threads: the loop, the one-shot poll and shutdown.

#include "FakeKeyring.h"
#include "FakeServer.h"
#include "TestApp.h"
#include "TestEnv.h"

#include "app/PaymentVault.h"
#include "app/ThreadWait.h"
#include "app/XSettings.h"
#include "db/KVDatabase.h"
#include "db/XOrderSet.h"
#include "net/XRequest.h"
#include "sync/XPoller.h"

#include <QScopeGuard>
#include <QTimer>

#include <atomic>
#include <thread>

class TestPoller : public QObject
{
    Q_OBJECT
private slots:
    void autoPoolOffStartsNothing();
    void loopPollsAfterInterval();
    void oneShotDroppedWhileRunning();
    void stopWaitsForRunningPoll();
    void exitWaitingForLockSendsNothing();
    void exitEndsHangingTransfer();
    void exitEndsOtherThreadsTransfers();
    void loopExceptionShownAndEnds();
    void teardownJoinsOneShotPoll();
    void exitBoundedByBlockedOneShotPoll();
    void loopReadsIntervalBeforeEachWait();
    void stopsServeTheLoopsQuestion_data();
    void stopsServeTheLoopsQuestion();
    void pollSealsCardsOnceTheKeyringOpens();

private:
    static TestApp::Options WithPoller()
    {
        TestApp::Options o;
        o.extra[GlobalSlot::Poller] = [] { return std::make_unique<XPoller>(); };
        return o;
    }
};

void TestPoller::autoPoolOffStartsNothing()
{
    TestApp t(WithPoller());
    theSettings().SetInt(Setting::AutoPool, 0);
    thePoller().StartPolling();
    QVERIFY(!thePoller().IsThreadRunning(XPoller::LoopSlot));
}

void TestPoller::loopPollsAfterInterval()
{
    TestApp t(WithPoller());
    theSettings().SetInt(Setting::PollTimeout, 1);
    QMutex mutex;
    QStringList events;
    thePoller().SetLoopWait([&](int ms) {
        QMutexLocker lock(&mutex);
        events << QStringLiteral("wait %1").arg(ms);
        return false;  // the interval ran out
    });
    thePoller().SetPollBody([&](XPoller &p) {
        {
            QMutexLocker lock(&mutex);
            events << "poll";
        }
        p.AddCount(NewCounts::Quotes, 2);
        QThread::msleep(5);
    });
    thePoller().StartPolling();
    thePoller().StartPolling();  // already running: nothing more
    QTRY_VERIFY(thePoller().GetNewQuotes() == 2);
    thePoller().StopPolling();
    thePoller().StopPolling();
    QVERIFY(!thePoller().IsThreadRunning(XPoller::LoopSlot));
    QMutexLocker lock(&mutex);
    // One whole interval first, then a poll after each interval.
    QVERIFY(events.size() >= 2);
    QCOMPARE(events.mid(0, 2), QStringList({"wait 1000", "poll"}));
    for (int i = 0; i + 1 < events.size(); i += 2)
        QVERIFY2(events[i].startsWith("wait") && events[i + 1] == "poll", qPrintable(events.join(',')));
    theSettings().SetInt(Setting::PollTimeout, 0);
    QCOMPARE(XPoller::PollIntervalMs(), 60000);
}

void TestPoller::oneShotDroppedWhileRunning()
{
    TestApp t(WithPoller());
    std::atomic<int> polls{0};
    std::atomic<bool> release{false};
    thePoller().SetPollBody([&](XPoller &) {
        ++polls;
        while (!release)
            QThread::msleep(5);
    });
    thePoller().RequestBackground();
    QTRY_COMPARE(polls.load(), 1);
    thePoller().RequestBackground();
    release = true;
    QTRY_VERIFY(!thePoller().IsThreadRunning(XPoller::OneShotSlot));
    QCOMPARE(polls.load(), 1);
    thePoller().RequestBackground();
    QTRY_COMPARE(polls.load(), 2);
}

void TestPoller::stopWaitsForRunningPoll()
{
    TestApp t(WithPoller());
    theSettings().SetInt(Setting::PollTimeout, 1);
    std::atomic<bool> inPoll{false}, finished{false};
    thePoller().SetPollBody([&](XPoller &) {
        inPoll = true;
        QThread::msleep(300);
        finished = true;
    });
    thePoller().StartPolling();
    QTRY_VERIFY_WITH_TIMEOUT(inPoll.load(), 5000);
    thePoller().StopPolling();
    QVERIFY(finished.load());
}

void TestPoller::exitWaitingForLockSendsNothing()
{
    TestApp t(WithPoller());
    std::atomic<int> bodies{0};
    std::atomic<bool> release{false};
    thePoller().SetPollBody([&](XPoller &) {
        ++bodies;
        while (!release)
            QThread::msleep(5);
    });
    thePoller().RequestBackground();
    QTRY_COMPARE(bodies.load(), 1);
    // A second poll waits for the lock, then finds the exit flag.
    std::thread second([&] { thePoller().Poll(); });
    QThread::msleep(50);
    std::thread exiting([&] {
        QThread::msleep(50);
        release = true;
    });
    thePoller().Exit();
    second.join();
    exiting.join();
    QCOMPARE(bodies.load(), 1);
    thePoller().RequestBackground();  // after Exit nothing starts
    QVERIFY(!thePoller().IsThreadRunning(XPoller::OneShotSlot));
}

void TestPoller::exitEndsHangingTransfer()
{
    FakeServer server;
    server.Start();
    server.Script("poll", {FakeServer::Response(0), 200, 8000, false, false, "text/xml"});
    TestApp t(WithPoller());
    std::atomic<bool> sent{false}, result{true};
    thePoller().SetPollBody([&](XPoller &) {
        XRequest r("poll", server.Url());
        sent = true;
        result = r.Send();
    });
    thePoller().RequestBackground();
    QTRY_VERIFY(sent.load());
    QTRY_COMPARE(server.RequestsFor("poll").size(), 1);
    QElapsedTimer timer;
    timer.start();
    thePoller().Exit();
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QTRY_VERIFY(!thePoller().IsThreadRunning(XPoller::OneShotSlot));
    QVERIFY(!result.load());
    XRequest::CancelAll(false);
    server.Stop();
}

// Exit with no poll running still ends a form's send on its worker thread,
// though its own wait is over before that transfer looks at its flags.
void TestPoller::exitEndsOtherThreadsTransfers()
{
    FakeServer server;
    server.Start();
    server.Script("newQuery", FakeServer::FaultAnswer(FakeServer::Fault::SilentAfterHeaders));
    TestApp t(WithPoller());
    std::atomic<bool> done{false};
    QString status;
    std::thread form([&] {
        XRequest r("newQuery", server.Url());
        r.Send();
        status = r.GetStatusText();
        done = true;
    });
    // A failing check still ends the send before the thread goes.
    const auto joinAtEnd = qScopeGuard([&] {
        server.Stop();
        if (form.joinable())
            form.join();
    });
    QTRY_COMPARE(server.RequestsFor("newQuery").size(), 1);
    QElapsedTimer timer;
    timer.start();
    thePoller().Exit();
    QVERIFY(!XRequest::IsCancelAll());
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 5000);
    form.join();
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(status, XRequest::CancelledText());
}

// A one-shot poll that outlasts Exit's 3 s wait is joined before the
// objects it uses go.
void TestPoller::teardownJoinsOneShotPoll()
{
    std::atomic<bool> started{false}, finished{false};
    {
        TestApp t(WithPoller());
        thePoller().SetPollBody([&](XPoller &) {
            started = true;
            QThread::msleep(3500);
            finished = theSettingsIfAny() != nullptr;
        });
        thePoller().RequestBackground();
        QTRY_VERIFY(started.load());
    }
    QVERIFY(finished.load());
    QVERIFY(!XRequest::IsCancelAll());
}

// A one-shot poll blocked where no cancel reaches it: Exit gives up after
// its wait, and the thread is still joined before the objects go. The poll
// outlasts the teardown's own Exit too, so only the join lets it finish.
void TestPoller::exitBoundedByBlockedOneShotPoll()
{
    std::atomic<bool> started{false}, finished{false};
    {
        TestApp t(WithPoller());
        thePoller().SetPollBody([&](XPoller &) {
            started = true;
            QThread::msleep(6500);
            finished = theSettingsIfAny() != nullptr;
        });
        thePoller().RequestBackground();
        QTRY_VERIFY(started.load());
        QElapsedTimer timer;
        timer.start();
        thePoller().Exit();
        QVERIFY2(timer.elapsed() < 3600, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(thePoller().IsThreadRunning(XPoller::OneShotSlot));
    }
    QVERIFY(finished.load());
    XRequest::CancelAll(false);
}

void TestPoller::loopExceptionShownAndEnds()
{
    TestApp t(WithPoller());
    theSettings().SetInt(Setting::PollTimeout, 1);
    thePoller().SetPollBody([](XPoller &) { throw std::runtime_error("boom"); });
    thePoller().StartPolling();
    QTRY_VERIFY_WITH_TIMEOUT(!thePoller().IsThreadRunning(XPoller::LoopSlot), 5000);
    QTRY_COMPARE(t.dialogs.log.Count("MessageBox|asyncPoolCallback Unknown Error|Error"), 1);
    // Recorded before the box, so the box files a crash report; the thread was prepared for fatal signals.
    QCOMPARE(t.crash.log.Calls().filter("RecordException|e06d7363").size(), 1);
    QVERIFY(t.crash.preparedThreads.load() >= 1);
}

// The loop's clock replaced: each wait gets "PollTimeout" as it is at that moment.
void TestPoller::loopReadsIntervalBeforeEachWait()
{
    TestApp t(WithPoller());
    theSettings().SetInt(Setting::PollTimeout, 180);
    QMutex mutex;
    QList<int> waits;
    std::atomic<int> polls{0};
    thePoller().SetLoopWait([&](int ms) {
        QMutexLocker lock(&mutex);
        waits.append(ms);
        if (waits.size() == 1)
            theSettings().SetInt(Setting::PollTimeout, -5);  // changed during the first wait
        if (waits.size() < 3)
            return false;
        theSettings().SetInt(Setting::AutoPool, 0);  // the loop ends at its next test
        return true;
    });
    thePoller().SetPollBody([&](XPoller &) { ++polls; });
    thePoller().StartPolling();
    QTRY_VERIFY(!thePoller().IsThreadRunning(XPoller::LoopSlot));
    QMutexLocker lock(&mutex);
    QCOMPARE(waits.mid(0, 3), (QList<int>{180000, 60000, 60000}));
    QVERIFY(polls.load() >= 2);  // one poll after each wait that timed out
    lock.unlock();
    thePoller().StopPolling();
}

void TestPoller::stopsServeTheLoopsQuestion_data()
{
    QTest::addColumn<bool>("swap");        // StopThreads (a compaction, a restore), else StopPolling (Logout)
    QTest::addColumn<bool>("heldBefore");  // asked during another wait of the window's thread, held there
    for (const bool swap : {false, true})
        for (const bool heldBefore : {false, true})
            QTest::addRow("%s, %s", swap ? "StopThreads" : "StopPolling",
                          heldBefore ? "asked during an earlier wait" : "asked during the stop")
                << swap << heldBefore;
}

// The loop asks the member (an expired session's re-login) while the window's
// thread stops it: the stop's wait serves the question, since the loop waits
// for its answer, and ends once the loop has.
void TestPoller::stopsServeTheLoopsQuestion()
{
    QFETCH(bool, swap);
    QFETCH(bool, heldBefore);
    TestApp t(WithPoller());
    const auto clear = qScopeGuard([] { ClearForegroundWaitsCancelled(); });
    theSettings().SetInt(Setting::AutoPool, 1);
    std::atomic<bool> go{false}, polling{false}, asked{false};
    std::atomic<int> served{0};
    bool servedInWait = false;
    thePoller().SetLoopWait([&](int) {
        while (!go)
            QThread::msleep(5);
        return false;
    });
    thePoller().SetPollBody([&](XPoller &p) {
        if (asked)
            return;
        polling = true;
        while (!heldBefore && !p.IsStopped())
            QThread::msleep(5);
        asked = true;
        theApp().Dispatcher().Call<int>(
            [&] {
                ++served;
                servedInWait = IsForegroundWaiting();
                return 1;
            },
            0);
    });
    thePoller().StartPolling();
    // A stop that would wait for good fails here instead.
    bool valveOpened = false;
    QTimer valve;
    valve.setSingleShot(true);
    QObject::connect(&valve, &QTimer::timeout, [&] {
        valveOpened = true;
        CancelForegroundWaits();
    });
    valve.start(10000);
    if (heldBefore) {
        // The stop begins right after a wait during which the loop asked.
        RunOffMainThread([&] {
            go = true;
            while (!asked)
                QThread::msleep(5);
            QThread::msleep(50);
        });
        QCOMPARE(served.load(), 0);
    } else {
        go = true;
        QTRY_VERIFY_WITH_TIMEOUT(polling.load(), 5000);
    }
    bool ended = true;
    if (swap) {
        ended = thePoller().StopThreads(8000);
    } else {
        thePoller().StopPolling();
    }
    valve.stop();
    QVERIFY(!valveOpened);
    QVERIFY(ended);
    QVERIFY(!thePoller().IsThreadRunning(XPoller::LoopSlot));
    QCOMPARE(served.load(), 1);
    QVERIFY(servedInWait);
}

// Received cards wait for a locked keyring; the member unlocks it from
// outside (the screen's unlock), which calls nothing of the program: the
// next poll finds it open and they are sealed, without any keyring call.
void TestPoller::pollSealsCardsOnceTheKeyringOpens()
{
    TestApp::Options o = WithPoller();
    o.extra[GlobalSlot::Database] = [] { return std::make_unique<KVDatabase>(); };
    TestApp t(o);
    QVERIFY(theDatabase().init());
    FakeKeyring keyring;
    keyring.Set([](FakeKeyring::State &s) { s.readsLocked = s.writesLocked = true; });
    PaymentVault::Forget();
    theDatabase().Execute("INSERT INTO Orders (ID, IS_INCOMING, IS_BILLING_FULL, PAYMENT_METHOD, CC_NUMBER) "
                          "VALUES ('IN1', 1, 1, 'card', '4111111111111111')");
    QCOMPARE(XOrderSet::SealStoredPayments(), 0);
    QVERIFY(XOrderSet::SealingWaits());
    const auto card = [] {
        return theDatabase().Connection().Scalar("SELECT CC_NUMBER FROM Orders WHERE ID = 'IN1'").toString();
    };
    std::atomic<int> polls{0};
    thePoller().SetPollBody([&](XPoller &) { ++polls; });

    // A poll while it is still locked seals nothing.
    thePoller().RequestBackground();
    QTRY_COMPARE(polls.load(), 1);
    QTRY_VERIFY(!thePoller().IsThreadRunning(XPoller::OneShotSlot));
    QTest::qWait(100);
    QCOMPARE(card(), QString("4111111111111111"));

    keyring.Set([](FakeKeyring::State &s) { s.readsLocked = s.writesLocked = false; });
    const int writesBefore = keyring.Get<int>([](FakeKeyring::State &s) { return int(s.writes.size()); });
    QTest::qWait(200);
    QCOMPARE(card(), QString("4111111111111111"));
    thePoller().RequestBackground();
    QTRY_COMPARE(polls.load(), 2);
    QTRY_VERIFY(card().startsWith("kvs2:"));
    QVERIFY(!XOrderSet::SealingWaits());
    // The key was made only once the keyring was open.
    QVERIFY(keyring.Get<int>([](FakeKeyring::State &s) { return int(s.writes.size()); }) > writesBefore);
    thePoller().Exit();
}

KORVANT_TEST_MAIN(TestPoller)
#include "tst_poller.moc"
