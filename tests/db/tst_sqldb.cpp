#include "TestEnv.h"

#include "db/SqlDb.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <thread>

#include <optional>

// The wrapper: transactions and savepoints, values, the UCASE function.
class TestSqlDb : public QObject
{
    Q_OBJECT
private slots:
    void nestedScopeIsSavepoint()
    {
        SqlConnection c(TestEnv::NewFolder() + "/t.db");
        c.ExecScript("CREATE TABLE t (v INTEGER)");
        {
            SqlTransaction outer(c);
            c.Exec("INSERT INTO t VALUES (1)");
            {
                SqlTransaction inner(c);
                QCOMPARE(c.TransactionDepth(), 2);
                c.Exec("INSERT INTO t VALUES (2)");
            }  // rolled back alone
            {
                SqlTransaction inner(c);
                c.Exec("INSERT INTO t VALUES (3)");
                inner.Commit();
            }
            outer.Commit();
        }
        QCOMPARE(c.Scalar("SELECT group_concat(v) FROM t").toString(), QString("1,3"));
        {
            SqlTransaction dropped(c);
            c.Exec("INSERT INTO t VALUES (4)");
        }
        QCOMPARE(c.Scalar("SELECT COUNT(*) FROM t").toInt(), 2);
        QVERIFY(!c.InTransaction());
    }

    void immediateTransactionWaitsForWriter()
    {
        const QString path = TestEnv::NewFolder() + "/t.db";
        SqlConnection a(path);
        a.ExecScript("CREATE TABLE t (v INTEGER)");
        SqlConnection::Options o;
        o.busyTimeoutMs = 50;
        SqlConnection b(path, o);
        SqlTransaction ta(a);
        a.Exec("INSERT INTO t VALUES (1)");
        // The second writer is refused at BEGIN, before it read anything.
        QVERIFY_THROWS_EXCEPTION(DbException, SqlTransaction tb(b));
        ta.Commit();
        SqlTransaction tb(b);
        b.Exec("INSERT INTO t VALUES (2)");
        tb.Commit();
        QCOMPARE(a.Scalar("SELECT COUNT(*) FROM t").toInt(), 2);
    }

    // A writer that has waited long for the lock still gets in within a
    // step of its release: SQLite's own handler sleeps 100 ms a try by
    // then, and stepped over a holder's short pauses. Five releases, each
    // after 400 ms held; the time from release to the waiter's write.
    void waitingWriterGetsInSoonAfterTheRelease()
    {
        const QString path = TestEnv::NewFolder() + "/t.db";
        SqlConnection a(path);
        a.ExecScript("CREATE TABLE t (v INTEGER)");
        SqlConnection b(path);
        for (int round = 0; round < 5; ++round) {
            std::atomic<qint64> releasedNs{0};
            std::thread holder([&] {
                SqlTransaction hold(a);
                a.Exec("INSERT INTO t VALUES (1)");
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                hold.Commit();
                releasedNs = std::chrono::steady_clock::now().time_since_epoch().count();
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            {
                SqlTransaction write(b);
                const qint64 inNs = std::chrono::steady_clock::now().time_since_epoch().count();
                b.Exec("INSERT INTO t VALUES (2)");
                write.Commit();
                holder.join();
                QVERIFY2(releasedNs > 0 && inNs - releasedNs < 40'000'000,
                         qPrintable(QStringLiteral("round %1: in %2 ms after the release").arg(round)
                                        .arg((inNs - releasedNs) / 1e6)));
            }
        }
        QCOMPARE(a.Scalar("SELECT COUNT(*) FROM t").toInt(), 10);
    }

    // The wait still ends at its bound.
    void busyWaitEndsAtItsBound()
    {
        const QString path = TestEnv::NewFolder() + "/t.db";
        SqlConnection a(path);
        a.ExecScript("CREATE TABLE t (v INTEGER)");
        SqlConnection::Options o;
        o.busyTimeoutMs = 200;
        SqlConnection b(path, o);
        SqlTransaction hold(a);
        a.Exec("INSERT INTO t VALUES (1)");
        QElapsedTimer clock;
        clock.start();
        QVERIFY_THROWS_EXCEPTION(DbException, SqlTransaction tb(b));
        QVERIFY(clock.elapsed() >= 190);
    }

    // Reads under the scope share one snapshot: another connection's write
    // shows after it ends. Inside a transaction it adds nothing of its own.
    void readScopeSharesOneSnapshot_data()
    {
        QTest::addColumn<bool>("inTransaction");
        QTest::newRow("alone") << false;
        QTest::newRow("inside a transaction") << true;
    }
    void readScopeSharesOneSnapshot()
    {
        QFETCH(bool, inTransaction);
        const QString path = TestEnv::NewFolder() + "/t.db";
        SqlConnection a(path), b(path);
        a.ExecScript("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1)");
        std::optional<SqlTransaction> outer;
        if (inTransaction)
            outer.emplace(a);
        {
            SqlReadScope reads(a);
            QVERIFY(a.InTransaction());
            QCOMPARE(a.TransactionDepth(), 1);
            QCOMPARE(a.Scalar("SELECT COUNT(*) FROM t").toInt(), 1);
            if (!inTransaction)  // the outer scope holds the writer's lock
                b.Exec("INSERT INTO t VALUES (2)");
            QCOMPARE(a.Scalar("SELECT COUNT(*) FROM t").toInt(), 1);
            if (inTransaction)
                a.Exec("INSERT INTO t VALUES (2)");
        }
        QCOMPARE(a.InTransaction(), inTransaction);
        if (outer)
            outer->Commit();  // the scope left the outer transaction open
        QVERIFY(!a.InTransaction());
        QCOMPARE(a.Scalar("SELECT COUNT(*) FROM t").toInt(), 2);
        QCOMPARE(b.Scalar("SELECT COUNT(*) FROM t").toInt(), 2);
    }

    // A poll's lists commit as they go; the log is copied into the file once,
    // when the scope ends, and the connection's own interval comes back.
    void bulkScopeCheckpointsAtItsEnd()
    {
        const QString path = TestEnv::NewFolder() + "/t.db";
        SqlConnection c(path);
        c.ExecScript("CREATE TABLE t (v BLOB)");
        c.Scalar("PRAGMA wal_checkpoint(TRUNCATE)");
        const qint64 interval = c.Scalar("PRAGMA wal_autocheckpoint").toLongLong();
        const qint64 before = QFileInfo(path).size();
        {
            const SqlBulkWriteScope bulk(c, 1024, SqlBulkWriteScope::Checkpoints::AtEnd);
            // Past the connection's own interval (1,000 pages), in six commits.
            for (int i = 0; i < 6; ++i) {
                SqlTransaction tr(c);
                for (int k = 0; k < 250; ++k)
                    c.Exec("INSERT INTO t VALUES (randomblob(3000))");
                tr.Commit();
            }
            QCOMPARE(QFileInfo(path).size(), before);
            SqlConnection other(path);
            QCOMPARE(other.Scalar("SELECT COUNT(*) FROM t").toInt(), 1500);
        }
        QVERIFY(QFileInfo(path).size() > before + 1500 * 3000);
        QCOMPARE(c.Scalar("PRAGMA wal_autocheckpoint").toLongLong(), interval);
    }

    void valuesAndUcase()
    {
        SqlConnection c(TestEnv::NewFolder() + "/t.db");
        QCOMPARE(c.Scalar("SELECT UCASE(?)", {QString::fromUtf8("straße ёлка abc")}).toString(),
                 QString::fromUtf8("STRASSE ЁЛКА ABC"));
        QVERIFY(c.Scalar("SELECT UCASE(NULL)").isNull());
        const QString feff = QString(QChar(0xFEFF)) + "abc";  // not a byte-order mark
        QCOMPARE(c.Scalar("SELECT ?", {feff}).toString(), feff);
        QVERIFY(!c.Scalar("SELECT 1 WHERE 0").isValid());
        QCOMPARE(c.Scalar("SELECT ?", {QDateTime(QDate(2024, 2, 29), QTime(23, 5, 1))}).toString(),
                 QString("2024-02-29 23:05:01"));
        QCOMPARE(SqlValue::RoundCurrency(12.345678), 12.3457);
        QVERIFY_THROWS_EXCEPTION(DbException, c.Exec("SELECT * FROM nowhere"));
    }

    // Seconds written as the local date and time QDateTime writes, from the
    // year 1 to the year 9999 and beyond it.
    void secondsAsLocalText_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::newRow("leap day") << QDateTime(QDate(2024, 2, 29), QTime(23, 5, 1));
        QTest::newRow("new year") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59));
        QTest::newRow("epoch") << QDateTime::fromSecsSinceEpoch(0);
        QTest::newRow("year 812") << QDateTime(QDate(812, 3, 4), QTime(5, 6, 7));
        QTest::newRow("year 9999") << QDateTime(QDate(9999, 12, 31), QTime(12, 0, 0));
    }
    void secondsAsLocalText()
    {
        QFETCH(QDateTime, when);
        QCOMPARE(SqlValue::FormatSeconds(when.toSecsSinceEpoch()), when.toString("yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(SqlValue::FormatSeconds(when.toSecsSinceEpoch()), SqlValue::FormatDateTime(when));
    }

    // Stored dates read as QDateTime's own parser reads them, and what it
    // refuses is refused.
    void storedTextAsDateTime_data()
    {
        QTest::addColumn<QString>("text");
        for (const char *t : {"2024-02-29 23:05:01", "0812-03-04 05:06:07", " 1999-12-31 23:59:59 ", "2024-05-01 10:00",
                              "2024-05-01", "2024-05-01T10:00:00", "2024-13-01 10:00:00", "2023-02-29 10:00:00",
                              "2024-05-01 24:00:00", "2024-05-0a 10:00:00", "2024-05-01 10:00:60", "+024-05-01 10:00:00",
                              "", "junk"})
            QTest::newRow(t) << QString::fromLatin1(t);
    }
    void storedTextAsDateTime()
    {
        QFETCH(QString, text);
        const QString t = text.trimmed();
        QDateTime expected = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!expected.isValid())
            expected = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm"));
        if (!expected.isValid())
            expected = QDateTime::fromString(t, Qt::ISODate);
        if (!expected.isValid() && QDate::fromString(t, QStringLiteral("yyyy-MM-dd")).isValid())
            expected = QDateTime(QDate::fromString(t, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        const QDateTime read = SqlValue::ParseDateTime(text);
        QCOMPARE(read.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(read, expected);
    }

    void notADatabaseIsRefused()
    {
        const QString path = TestEnv::NewFolder() + "/junk.db";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        QVERIFY(!SqlValue::HasSqliteHeader(path));
        QVERIFY_THROWS_EXCEPTION(DbException, SqlConnection c(path));
    }
};

KORVANT_TEST_MAIN(TestSqlDb)
#include "tst_sqldb.moc"
