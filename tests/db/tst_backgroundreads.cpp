#include "DbFixture.h"
#include "TestEnv.h"

#include "db/BackgroundReads.h"
#include "db/KVDatabase.h"

#include <QTest>
#include <QThread>

#include <atomic>

// The database's background reader: reads run on its own thread and
// connection, values come back on the receiver's thread, only the latest
// read of a kind runs, and no connection is closed under a running read.
class TestBackgroundReads : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_app = std::make_unique<TestApp>(WithDatabase());
        QVERIFY(theDatabase().init());
        theDatabase().Execute("INSERT INTO HotDeals (ID, TITLE) VALUES ('D1', 'a'), ('D2', 'b')");
    }
    void cleanup() { m_app.reset(); }

    void valuesComeBackOnTheReceiversThreadLatestOfAKind()
    {
        BackgroundReads &reads = theDatabase().Background();
        QObject receiver;
        QStringList got;
        QList<QThread *> readOn, deliveredOn;
        const auto post = [&](const QString &kind, const QString &tag) {
            reads.Post<QString>(
                kind, &receiver,
                [&readOn, tag] {
                    readOn << QThread::currentThread();
                    const int n = theDatabase().Connection().Scalar("SELECT COUNT(*) FROM HotDeals").toInt();
                    return tag + QString::number(n);
                },
                [&](QString value) {
                    deliveredOn << QThread::currentThread();
                    got << value;
                });
        };
        {
            const BackgroundReads::Hold hold(&reads);
            post("a", "first ");
            post("b", "other ");
            post("a", "second ");  // the first of its kind never runs
            QTest::qWait(30);
            QCOMPARE(reads.ReadsRun(), 0);
            QCOMPARE(reads.Pending(), 2);
        }
        QTRY_COMPARE(got, (QStringList{"other 2", "second 2"}));
        QCOMPARE(readOn.size(), 2);
        QVERIFY(readOn[0] != QThread::currentThread());
        QCOMPARE(deliveredOn, (QList<QThread *>{QThread::currentThread(), QThread::currentThread()}));
        QVERIFY(theDatabase().OpenConnectionCount() >= 2);  // the reader's own beside this thread's
    }

    void nothingComesBackToAReceiverGone()
    {
        BackgroundReads &reads = theDatabase().Background();
        int delivered = 0;
        auto receiver = std::make_unique<QObject>();
        {
            const BackgroundReads::Hold hold(&reads);
            reads.Post<int>("x", receiver.get(), [] { return 1; }, [&delivered](int) { ++delivered; });
            receiver.reset();
        }
        QVERIFY(reads.WaitIdle(5000));
        QTest::qWait(30);
        QCOMPARE(delivered, 0);
    }

    // A read stepping through many rows while the window's thread closes
    // every connection (a compaction, a restore): the close waits for it.
    void closeAllWaitsForTheRunningRead()
    {
        BackgroundReads &reads = theDatabase().Background();
        std::atomic<bool> stepping{false};
        QObject receiver;
        qint64 result = -1;
        reads.Post<qint64>(
            "long", &receiver,
            [&stepping] {
                SqlStatement &st = theDatabase().Connection().Prepare(QStringLiteral(
                    "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 3000000) "
                    "SELECT i FROM k"));
                const StatementRun run(st);
                qint64 n = 0;
                while (st.Step()) {
                    if (++n == 1000)
                        stepping = true;
                }
                return n;
            },
            [&result](qint64 n) { result = n; });
        QTRY_VERIFY(stepping.load());
        QVERIFY(theDatabase().CloseAll());  // the idle reader's connection closes too
        QCOMPARE(reads.Pending(), 0);  // it had ended before the close went on
        QTRY_COMPARE(result, qint64(3000000));
        QCOMPARE(theDatabase().OpenConnectionCount(), 0);
    }

private:
    std::unique_ptr<TestApp> m_app;
};

KORVANT_TEST_MAIN(TestBackgroundReads)
#include "tst_backgroundreads.moc"
