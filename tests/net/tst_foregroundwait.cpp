// The window's thread waits in one way: work on a worker with one bound and
// a cancel its transfers obey, and what arrives meanwhile held until the
// outermost wait has ended.

#include "FakeServer.h"
#include "TestApp.h"
#include "TestEnv.h"

#include "app/ThreadWait.h"
#include "net/NetInit.h"
#include "net/XRequest.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <memory>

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

private:
    std::unique_ptr<TestApp> m_app;
};

KORVANT_TEST_MAIN(TestForegroundWait)
#include "tst_foregroundwait.moc"
