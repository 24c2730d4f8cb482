// The window's thread waits in one way: work on a worker with one bound and
// a cancel its transfers obey, and what arrives meanwhile held until the
// outermost wait has ended.

#include "FakeServer.h"
#include "TestApp.h"
#include "TestEnv.h"

#include "app/ThreadWait.h"
#include "net/NetInit.h"
#include "net/XRequest.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <QEventLoop>
#include <QScopeGuard>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class TestForegroundWait : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_app = std::make_unique<TestApp>(); }
    void cleanup() { m_app.reset(); }

    // Refills and timers that arrive during a wait run after the outermost
    // one, in order; one whose object is gone is dropped.
    void deferredUntilTheOutermostWaitEnds()
    {
        QStringList ran;
        auto gone = std::make_unique<QObject>();
        QObject *goneRaw = gone.get();
        WhenNotWaiting(nullptr, [&] { ran << "now"; });
        QTimer::singleShot(50, [&] {
            WhenNotWaiting(nullptr, [&] { ran << "first"; });
            WhenNotWaiting(goneRaw, [&] { ran << "gone"; });
            // A wait inside the wait: its end releases nothing yet.
            RunOffMainThread([] { QThread::msleep(100); });
            WhenNotWaiting(nullptr, [&] { ran << "second"; });
            ran << QStringLiteral("inner done, waiting=%1").arg(IsForegroundWaiting());
        });
        RunOffMainThread([] { QThread::msleep(400); });
        gone.reset();
        QCOMPARE(ran, (QStringList{"now", "inner done, waiting=1"}));
        QVERIFY(!IsForegroundWaiting());
        QTRY_COMPARE(ran, (QStringList{"now", "inner done, waiting=1", "first", "second"}));
    }

    // A wait's work sees its bound and its cancel.
    void boundAndCancelReachTheWork()
    {
        WaitSpec spec;
        spec.boundMs = 5000;
        long long left = -2;
        bool cancelledAtStart = true;
        bool cancelledLater = false;
        QTimer::singleShot(100, [] { CancelForegroundWaits(); });
        RunOffMainThread(
            [&] {
                left = WaitRemainingMs();
                cancelledAtStart = IsWaitCancelled();
                QElapsedTimer clock;
                clock.start();
                while (!IsWaitCancelled() && clock.elapsed() < 5000)
                    QThread::msleep(10);
                cancelledLater = IsWaitCancelled();
            },
            spec);
        QVERIFY(left > 4000 && left <= 5000);
        QVERIFY(!cancelledAtStart);
        QVERIFY(cancelledLater);
        QVERIFY(ForegroundWaitsCancelled());
        // Outside a wait's work there is neither.
        QCOMPARE(WaitRemainingMs(), -1LL);
        QVERIFY(!IsWaitCancelled());
    }

    // A request the window's thread waits for: a cancel ends its transfer at
    // once, and the whole exchange keeps to the wait's bound.
    void requestsKeepToTheWait_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled") << true;
        QTest::newRow("bound") << false;
    }
    void requestsKeepToTheWait()
    {
        QFETCH(bool, cancel);
        NetInit net;
        FakeServer server;
        server.Start();
        server.Script("getQuery", FakeServer::FaultAnswer(FakeServer::Fault::SilentAfterHeaders));
        XRequest request(QStringLiteral("getQuery"), server.Url());
        if (cancel)
            QTimer::singleShot(200, [] { CancelForegroundWaits(); });
        WaitSpec spec;
        spec.boundMs = cancel ? 60000 : 700;
        QElapsedTimer clock;
        clock.start();
        bool ok = true;
        RunOffMainThread([&] { ok = request.Send(); }, spec);
        QVERIFY(!ok);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(request.IsCancelled(), cancel);
        QCOMPARE(request.GetStatusText(),
                 cancel ? XRequest::CancelledText() : QStringLiteral("The server did not answer in time."));
        server.Stop();
    }

    // A command's several requests (a removal of two deals) share its one
    // bound: the second gets what the first left of it.
    void aCommandsRequestsShareOneBound()
    {
        NetInit net;
        FakeServer server;
        server.Start();
        FakeServer::Answer slow;
        slow.body = FakeServer::Response(0);
        slow.delayMs = 1000;
        server.Script("removeDeal", slow);
        QElapsedTimer clock;
        clock.start();
        QStringList outcomes;
        {
            const CommandBound bound(1600);
            for (int i = 0; i < 2; ++i) {
                XRequest request(QStringLiteral("removeDeal"), server.Url());
                outcomes << (request.SendWithRelogin() ? QStringLiteral("removed") : request.GetStatusText());
            }
            // The second took what was left (its time-out counts whole milliseconds).
            QVERIFY2(bound.Deadline().remainingTime() < 20, qPrintable(QString::number(bound.Deadline().remainingTime())));
        }
        QVERIFY2(clock.elapsed() < 1900, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(outcomes, (QStringList{"removed", "The server did not answer in time."}));
        // Outside the command, a wait has its own bound again.
        XRequest later(QStringLiteral("removeDeal"), server.Url());
        QVERIFY(later.SendWithRelogin());
        server.Stop();
    }

    // A wait's work waits, through a chain of threads, for one that asks the
    // window's thread: that question is part of what the wait awaits and is
    // served within it, however long the chain and whether it was asked
    // before the chain reached its asker or after. Nothing is reported as
    // waiting on each other, and the wait ends long before its bound.
    void aQuestionTheWaitAwaitsIsServedWithinIt_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("askedFirst");
        for (int depth = 1; depth <= 4; ++depth)
            for (bool first : {false, true})
                QTest::addRow("%d thread(s), asked %s", depth, first ? "first" : "later") << depth << first;
    }
    void aQuestionTheWaitAwaitsIsServedWithinIt()
    {
        QFETCH(int, depth);
        QFETCH(bool, askedFirst);
        QStringList reports;
        SetWaitLoopReport([&](const QString &report) { reports << report; });
        const auto restore = qScopeGuard([] { SetWaitLoopReport({}); });

        // chain[i] waits for chain[i + 1]; the last one asks the window's thread.
        const auto done = std::make_unique<std::atomic<bool>[]>(depth);
        std::atomic<bool> ask{false};
        std::atomic<int> answer{0};
        std::vector<std::thread> chain(depth);
        for (int i = depth - 1; i >= 0; --i) {
            if (i == depth - 1) {
                chain[i] = std::thread([&, i] {
                    while (!ask)
                        QThread::msleep(5);
                    answer = theApp().Dispatcher().Call<int>([] { return 7; }, -1, QStringLiteral("an answer"));
                    done[i] = true;
                });
            } else {
                chain[i] = std::thread([&, i, next = chain[i + 1].get_id()] {
                    const WaitsOn waiting(next, QStringLiteral("thread %1").arg(i + 1));
                    while (!done[i + 1])
                        QThread::msleep(5);
                    done[i] = true;
                });
            }
        }
        WaitSpec spec;
        spec.operation = QStringLiteral("the chain");
        spec.boundMs = 3000;
        QElapsedTimer clock;
        clock.start();
        RunOffMainThread(
            [&] {
                if (askedFirst) {
                    // Held: nothing the wait awaits has asked yet.
                    ask = true;
                    QThread::msleep(300);
                }
                const WaitsOn waiting(chain[0].get_id(), QStringLiteral("thread 0"));
                ask = true;
                while (!done[0] && !IsWaitCancelled() && WaitRemainingMs() != 0)
                    QThread::msleep(5);
            },
            spec);
        const qint64 took = clock.elapsed();
        QTRY_VERIFY(done[0].load());
        for (std::thread &t : chain)
            t.join();
        QCOMPARE(reports, QStringList());
        QCOMPARE(answer.load(), 7);
        QVERIFY2(took < 1500, qPrintable(QString::number(took)));
    }

    // A box the wait's own work asks while the wait runs: the member's
    // reading time counts against neither the wait's bound nor its command's;
    // the box is not closed at the old deadline, and the work goes on with
    // what was left when the box came up.
    void readingABoxInsideAWaitIsNotCounted_data()
    {
        QTest::addColumn<bool>("commandBound");
        QTest::newRow("the wait's own bound") << false;
        QTest::newRow("its command's bound") << true;
    }
    void readingABoxInsideAWaitIsNotCounted()
    {
        QFETCH(bool, commandBound);
        struct Ui : IWaitUi
        {
            Ui() { SetWaitUi(this); }
            ~Ui() override { SetWaitUi(nullptr); }
            void Begin(const QString &, std::function<void()>) override {}
            void End() override {}
            void CloseOwnWindows() override
            {
                ++closes;
                if (box)
                    box->quit();
            }
            int closes = 0;
            QEventLoop *box = nullptr;
        } ui;
        // The member reads the box for 1.2 s, four times the wait's bound.
        QElapsedTimer stood;
        m_app->dialogs.onBox = [&](const QString &) {
            QEventLoop box;
            ui.box = &box;
            QTimer::singleShot(1200, &box, &QEventLoop::quit);
            stood.start();
            box.exec();
            ui.box = nullptr;
        };
        std::optional<CommandBound> bound;
        WaitSpec spec;
        if (commandBound)
            bound.emplace(300);
        else
            spec.boundMs = 300;
        long long leftBefore = -1, leftAfter = -1;
        bool cancelled = true;
        qint64 boxStood = 0;
        RunOffMainThread(
            [&] {
                leftBefore = WaitRemainingMs();
                theApp().ShowMessageBox(QStringLiteral("Read me"), QStringLiteral("Box"), MsgBox::Ok);
                boxStood = stood.elapsed();
                leftAfter = WaitRemainingMs();
                cancelled = IsWaitCancelled();
            },
            spec);
        QCOMPARE(ui.closes, 0);
        QVERIFY2(boxStood >= 1150, qPrintable(QString::number(boxStood)));
        QVERIFY(!cancelled);
        QVERIFY2(leftBefore > 200 && leftAfter > 150 && leftAfter <= leftBefore,
                 qPrintable(QStringLiteral("%1 ms left before the box, %2 after").arg(leftBefore).arg(leftAfter)));
        if (bound)
            QVERIFY(!bound->HasExpired());
    }

    // A loop nested in the wait's (a box an event served there opened) that
    // is still open when the wait's work ends sleeps as any loop does until
    // it closes; the wait ends right after. Loops one to three deep, the work
    // ending as the innermost opens or while it stands.
    void aWaitEndingUnderANestedLoopDoesNotSpin_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("endsAfterMs");
        for (int depth = 1; depth <= 3; ++depth)
            for (int endsAfterMs : {0, 60})
                QTest::addRow("%d deep, work ends %d ms in", depth, endsAfterMs) << depth << endsAfterMs;
    }
    void aWaitEndingUnderANestedLoopDoesNotSpin()
    {
        QFETCH(int, depth);
        QFETCH(int, endsAfterMs);
        constexpr int StandsMs = 400;
        std::atomic<bool> done{false};
        bool inner = false;
        int wakes = 0;
        QElapsedTimer innermost;
        qint64 waitEnded = 0;
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        const QMetaObject::Connection counting = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
            if (inner)
                ++wakes;
        });
        std::function<void(int)> open = [&](int level) {
            QEventLoop box;
            if (level < depth) {
                QTimer::singleShot(0, &box, [&] { open(level + 1); box.quit(); });
            } else {
                innermost.start();
                inner = true;
                QTimer::singleShot(endsAfterMs, &box, [&] {
                    done = true;
                    dispatcher->wakeUp();
                });
                QTimer::singleShot(StandsMs, &box, &QEventLoop::quit);
            }
            box.exec();
            if (level == depth)
                inner = false;
        };
        QTimer::singleShot(20, [&] { open(1); });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(WaitOnMain([&] { return done.load(); }));
        waitEnded = clock.elapsed();
        disconnect(counting);
        QVERIFY2(innermost.isValid() && innermost.elapsed() >= StandsMs - 20, "the innermost loop closed early");
        // A loop asleep wakes for its timers only: a handful of times in 400 ms.
        QVERIFY2(wakes < 50, qPrintable(QStringLiteral("%1 wakes while the innermost loop stood").arg(wakes)));
        QVERIFY2(waitEnded < StandsMs + 20 + 250, qPrintable(QString::number(waitEnded)));
    }

private:
    std::unique_ptr<TestApp> m_app;
};

KORVANT_TEST_MAIN(TestForegroundWait)
#include "tst_foregroundwait.moc"
