/*
 * Exercises the database manager and the purge of expired queries against real SQLite files in a
 * fresh test environment per slot. Each slot builds a TestApp with a database, drives KVDatabase
 * (init, conversion, backup, restore, compaction, scalar helpers) or QueryPurge, then queries or
 * reopens the file to check what stayed. Purge tests run the batched delete either inline through
 * QueryPurge::Run, with stop, commit and pause callbacks, or on the purge's own thread. WriterWait
 * models the busy handler's retry delays as plain arithmetic, so the timing tests check batch and
 * pause lengths without threads. File-swap tests inject rename failures through a static hook that
 * is cleared right after the swap call.
 */
#include "DbFixture.h"
#include "RecordingWaits.h"
#include "TestEnv.h"

#include "app/ThreadWait.h"
#include "app/XSettings.h"
#include "db/QueryPurge.h"
#include "db/Schema.h"
#include "db/SqlDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>

namespace {

// SQLite's busy handler (sqlite3_busy_timeout) sleeps these many ms
// between its tries, the last over and over.
constexpr int kBusyDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};

// A writer asking for the lock `into` ms after a batch took it, the batch
// holding it `held` ms and leaving it free `pause` ms: the ms it waits,
// or -1 when its tries all miss the pause (the next batch has the lock).
int WriterWait(int into, int held, int pause)
{
    // Total ms slept so far. Each try happens at into + waited, in ms from the moment the batch
    // took the lock.
    int waited = 0;
    // k counts tries. Past the table's end, std::min keeps reusing the last delay, as the busy
    // handler does. Example: into 0, held 10, pause 5 tries at 0, 1, 3, 8 and then 18, which is
    // past 10 + 5, so the result is -1. With a pause of 10 the same try returns 18.
    for (size_t k = 0;; ++k) {
        const int at = into + waited;
        // Only the first try at or after the batch's end matters. Inside the pause the writer gets
        // the lock; later, the next batch already holds it, and no later pause is modelled.
        if (at >= held)
            return at < held + pause ? waited : -1;
        // Clamps the index so a long wait keeps sleeping the largest delay.
        waited += kBusyDelays[std::min(k, std::size(kBusyDelays) - 1)];
    }
}

} // namespace

// The database manager: creation, conversion, purge, compaction, scalar queries.
class TestDatabase : public QObject
{
    Q_OBJECT
private slots:
    // A worker steps a statement on its connection: closing every connection
    // (compaction, restore) leaves that one alone and the file is not
    // swapped; once the worker has ended, its connection closes.
    void noConnectionClosedUnderItsThread()
    {
        TestApp t(WithDatabase());
        KVDatabase &db = theDatabase();
        QVERIFY(db.init());
        // A thousand rows from a recursive CTE leave the worker's statement many steps to go while
        // it is held still.
        db.Connection().ExecScript("CREATE TABLE Many (n INTEGER);"
                                   "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1000) "
                                   "INSERT INTO Many SELECT i FROM k;");
        std::atomic<bool> stepping{false}, release{false};
        std::atomic<int> rows{0};
        // Connection() is called on the worker thread. The checks below expect this to be a
        // connection apart from the test thread's, since one stays open after CloseAll.
        std::unique_ptr<QThread> worker(QThread::create([&] {
            SqlStatement &st = theDatabase().Connection().Prepare(QByteArray("SELECT n FROM Many ORDER BY n"));
            // After the first row the worker spins while its statement is mid-step, so its
            // connection has an active read when the close attempts come.
            while (st.Step()) {
                stepping = true;
                while (!release)
                    QThread::msleep(5);
                ++rows;
            }
        }));
        worker->start();
        // QTRY_VERIFY polls until the worker has stepped once, so CloseAll meets a busy
        // connection.
        QTRY_VERIFY(stepping.load());
        // CloseAll reports false when it leaves a connection open. The count of 1 is the worker's
        // connection.
        QVERIFY(!db.CloseAll());
        QCOMPARE(db.OpenConnectionCount(), 1);
        // The compaction refuses rather than swapping the file under the open statement, and logs
        // why.
        QVERIFY(!db.CompactDatabase());
        QVERIFY(t.LogText().contains("the database is in use by a running task"));
        // Once released, all 1000 rows must come through, which shows the worker's statement was
        // not finalized under it.
        release = true;
        worker->wait();
        QCOMPARE(rows.load(), 1000);
        // With the worker thread ended, its connection can close, so the count drops to zero and
        // compaction goes ahead.
        QVERIFY(db.CloseAll());
        QCOMPARE(db.OpenConnectionCount(), 0);
        QVERIFY(db.CompactDatabase());
    }

    // A new file: owner-only permissions, version 98, an empty passport, twelve user tables, every
    // index the schema declares, one UserInfo row, WAL journaling and a logged init line.
    void freshFileHasSchemaAndUserInfo()
    {
        TestApp t(WithDatabase());
        // The "Init database: [OK]" check below relies on the log being at this level.
        t.App().SetLogLevel(5);
        KVDatabase &db = theDatabase();
        QVERIFY(db.init());
        QVERIFY(IsPrivate(db.DatabasePath()));
        QCOMPARE(db.GetDbVersion(), QString("98"));
        QCOMPARE(db.GetPassportId(), QString());
        SqlConnection &c = db.Connection();
        // NOT LIKE 'sqlite%' leaves out SQLite's own tables, such as sqlite_sequence.
        QCOMPARE(c.Scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'").toInt(), 12);
        // Indexes SQLite makes for PRIMARY KEY or UNIQUE constraints have a null sql column, so
        // only declared indexes are counted.
        QCOMPARE(c.Scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL").toInt(), Schema::IndexCount());
        // One scalar checks the row count and both columns. Concatenating a NULL makes the whole
        // result NULL, so "1||98" also shows the passport is an empty string, not NULL.
        QCOMPARE(c.Scalar("SELECT COUNT(*) || '|' || PASSPORT_ID || '|' || DB_VER FROM UserInfo").toString(),
                 QString("1||98"));
        QCOMPARE(c.Scalar("PRAGMA journal_mode").toString(), QString("wal"));
        QVERIFY(t.LogText().contains("Init database: [OK]"));

        db.SetPassportId("P123");
        // A separate manager instance opens the same file, as a later start of the program would.
        KVDatabase other;  // a second start reads what the first wrote
        QVERIFY(other.init());
        QCOMPARE(other.GetPassportId(), QString("P123"));
        QCOMPARE(other.GetDbVersion(), QString("98"));
    }

    // A database or backup that was there with 0644 (an older copy, a umask
    // that lets it through) is the member's alone once the program writes it.
    void existingFilesMadePrivate()
    {
        TestApp t(WithDatabase());
        KVDatabase &db = theDatabase();
        QVERIFY(db.init());
        // Closes the connections so the files can be reset to 0644 before the reopen.
        db.CloseAll();
        const QString archive = TestEnv::NewFolder() + "/backup.kvz";
        {
            // Creating the archive empty means the backup writes onto an existing file that
            // already has loose permissions.
            QFile f(archive);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QFile::Permissions open644 = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        QVERIFY(QFile::setPermissions(db.DatabasePath(), open644));
        QVERIFY(QFile::setPermissions(archive, open644));
        // With umask 022, new files would come out 0644. The umask is restored before any QVERIFY,
        // because a failing QVERIFY returns early and would skip the restore.
        const mode_t oldMask = ::umask(022);
        const bool opened = db.init();
        db.SetPassportId("P1");
        const bool backedUp = db.BackupDatabase(archive);
        ::umask(oldMask);
        QVERIFY(opened);
        QVERIFY(backedUp);
        QVERIFY(IsPrivate(db.DatabasePath()));
        // The -wal file exists because the database is in WAL mode and SetPassportId has just
        // written to it.
        QVERIFY(IsPrivate(db.DatabasePath() + "-wal"));
        QVERIFY(IsPrivate(archive));
    }

    void fileWithoutUserInfoHasNoVersion()
    {
        TestApp t(WithDatabase());
        // The file holds only a Queries table. init still succeeds, and with no UserInfo table the
        // version reads as empty.
        WriteDatabase(theDatabase().DatabasePath(), "CREATE TABLE Queries (ID TEXT)");
        QVERIFY(theDatabase().init());
        QCOMPARE(theDatabase().GetDbVersion(), QString());
    }

    void executeScalar()
    {
        TestApp t(WithDatabase());
        KVDatabase &db = theDatabase();
        QVERIFY(db.init());
        // ExecuteScalar maps a NULL value to 0 and a query returning no row to -1. The third call
        // binds "98" to the placeholder.
        QCOMPARE(db.ExecuteScalar("SELECT NULL"), 0);
        QCOMPARE(db.ExecuteScalar("SELECT 1 WHERE 0"), -1);
        QCOMPARE(db.ExecuteScalar("SELECT COUNT(*) FROM UserInfo WHERE DB_VER = ?", {"98"}), 1);
        // ExecuteSQL reports a failure through its return value and shows one message box.
        QVERIFY(!db.ExecuteSQL("DELETE FROM Nowhere"));
        QCOMPARE(t.dialogs.log.Count("MessageBox|Can not execute the sql."), 1);
        // Execute reports the same failure by throwing DbException.
        QVERIFY_THROWS_EXCEPTION(DbException, db.Execute("DELETE FROM Nowhere"));
    }

    void conversion_data()
    {
        QTest::addColumn<QByteArray>("oldScript");
        QTest::addColumn<QString>("settingsPassport");
        // Each check is an SQL scalar and the text it must return, split on the first " => ".
        QTest::addColumn<QStringList>("checks");  // "SQL => expected"

        // A shared old UserInfo at version 90, prepended to most rows' scripts.
        const QByteArray userInfo = "CREATE TABLE UserInfo (PASSPORT_ID TEXT, DB_VER TEXT);"
                                    "INSERT INTO UserInfo VALUES ('P77', '90');";
        // Tables the schema lacks are dropped and rows of known tables carried over. Passport and
        // version concatenate to P7798, showing the passport kept and the version raised to 98.
        QTest::newRow("extra table") << (userInfo + "CREATE TABLE Legacy (A TEXT); INSERT INTO Legacy VALUES ('x');"
                                                    "CREATE TABLE MSysObjects (A TEXT);"
                                                    "CREATE TABLE Queries (ID TEXT, P_NAME TEXT);"
                                                    "INSERT INTO Queries VALUES ('q1', 'door');")
                                     << QString()
                                     << QStringList{"SELECT COUNT(*) FROM sqlite_master WHERE name IN ('Legacy', 'MSysObjects') => 0",
                                                    "SELECT P_NAME FROM Queries WHERE ID = 'q1' => door",
                                                    "SELECT PASSPORT_ID || DB_VER FROM UserInfo => P7798"};
        // A column the schema lacks is dropped while the row and its other values stay.
        QTest::newRow("extra column") << (userInfo + "CREATE TABLE Inventory (ID INTEGER PRIMARY KEY, P_NAME TEXT, OLD_COL TEXT);"
                                                     "INSERT INTO Inventory VALUES (7, 'hood', 'gone');")
                                      << QString()
                                      << QStringList{"SELECT ID || P_NAME FROM Inventory => 7hood",
                                                     "SELECT COUNT(*) FROM pragma_table_info('Inventory') WHERE name = 'OLD_COL' => 0"};
        // The expected results are C_EMAIL left NULL, POST_DATE copied into RECIVE_DATE, and
        // IS_CONTACT_FULL set to 1.
        QTest::newRow("C_EMAIL") << (userInfo + "CREATE TABLE Queries (ID TEXT, C_NAME TEXT, C_EMAIL TEXT, POST_DATE TEXT);"
                                                "INSERT INTO Queries VALUES ('q1', 'Ann', 'a@b.c', '2024-01-02 10:00:00');")
                                 << QString()
                                 << QStringList{"SELECT C_NAME || '|' || IFNULL(C_EMAIL, 'null') FROM Queries => Ann|null",
                                                "SELECT RECIVE_DATE FROM Queries => 2024-01-02 10:00:00",
                                                "SELECT IS_CONTACT_FULL FROM Queries => 1"};
        // The old layout keeps one id column per context. m2 has both a quote and a broadcast and
        // must come out as a quote. m3's NULLs fall through to its broadcast. m4 has none and gets
        // NULL type and id. The doubled quote in 'it''s' must survive the copy.
        QTest::newRow("old Messages layout")
            << (userInfo + "CREATE TABLE Messages (ID TEXT, QUERY_ID TEXT, QUOTE_ID TEXT, BROADCAST_ID TEXT, MESSAGE_SUBJ TEXT);"
                           "INSERT INTO Messages VALUES ('m1', 'Q1', '', '', 'a'), ('m2', '', 'T2', 'B2', 'b'),"
                           "('m3', NULL, NULL, 'B3', 'c'), ('m4', '', '', '', 'it''s');")
            << QString()
            << QStringList{"SELECT group_concat(ID || ':' || IFNULL(CONTEXT_TYPE, '-') || ':' || IFNULL(CONTEXT_ID, '-'), ' ') "
                           "FROM (SELECT * FROM Messages ORDER BY ID) => m1:query:Q1 m2:quote:T2 m3:broadcast:B3 m4:-:-",
                           "SELECT MESSAGE_SUBJ FROM Messages WHERE ID = 'm4' => it's"};
        // A table already in the new layout keeps its context columns unchanged.
        QTest::newRow("new Messages layout")
            << (userInfo + "CREATE TABLE Messages (ID TEXT, CONTEXT_ID TEXT, CONTEXT_TYPE TEXT, QUERY_ID TEXT);"
                           "INSERT INTO Messages VALUES ('m1', 'D1', 'deal', 'Q1');")
            << QString() << QStringList{"SELECT CONTEXT_TYPE || CONTEXT_ID FROM Messages => dealD1"};
        // q1 must count 3 quotes, 2 of them new. That includes t2, whose QUERY_ID 'Q1' differs
        // only in case, while the new count takes only the STATUS_CODE 0 rows t1 and t3. t4 points
        // at no query. The car query's one quote with status 2 gives 1/0. Eight triggers must
        // exist after conversion.
        QTest::newRow("quote counts")
            << (userInfo + "CREATE TABLE Queries (ID TEXT, P_NAME TEXT); INSERT INTO Queries VALUES ('q1', 'a'), ('q2', 'b');"
                           "CREATE TABLE Quotes (ID TEXT, QUERY_ID TEXT, STATUS_CODE INTEGER);"
                           "INSERT INTO Quotes VALUES ('t1', 'q1', 0), ('t2', 'Q1', 1), ('t3', 'q1', 0), ('t4', 'q9', 0);"
                           "CREATE TABLE Queries_Cars (ID TEXT); INSERT INTO Queries_Cars VALUES ('c1');"
                           "CREATE TABLE Quotes_Cars (ID TEXT, QUERY_ID TEXT, STATUS_CODE INTEGER);"
                           "INSERT INTO Quotes_Cars VALUES ('k1', 'c1', 2);")
            << QString()
            << QStringList{"SELECT group_concat(ID || ':' || QUOTE_TOTAL_COUNT || '/' || QUOTE_NEW_COUNT, ' ') "
                           "FROM (SELECT * FROM Queries ORDER BY ID) => q1:3/2 q2:0/0",
                           "SELECT QUOTE_TOTAL_COUNT || '/' || QUOTE_NEW_COUNT FROM Queries_Cars => 1/0",
                           "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' => 8"};
        // An empty passport in the file is replaced by the settings value: one row, S55, version
        // 98.
        QTest::newRow("empty passport id")
            << QByteArray("CREATE TABLE UserInfo (PASSPORT_ID TEXT, DB_VER TEXT); INSERT INTO UserInfo VALUES ('', '97');")
            << QString("S55") << QStringList{"SELECT COUNT(*) || PASSPORT_ID || DB_VER FROM UserInfo => 1S5598"};
        // Values are bound, never pasted into the SQL.
        QTest::newRow("quotes in passport id and context")
            << QByteArray("CREATE TABLE Messages (ID TEXT, QUERY_ID TEXT, QUOTE_ID TEXT, BROADCAST_ID TEXT, MESSAGE_SUBJ TEXT);"
                          "INSERT INTO Messages VALUES ('m1', 'Q''1', '', '', 's');")
            << QString("O'Brien")
            << QStringList{"SELECT PASSPORT_ID FROM UserInfo => O'Brien",
                           "SELECT CONTEXT_TYPE || CONTEXT_ID FROM Messages => queryQ'1"};
        // With no UserInfo at all, the converted file gets one row carrying the settings passport,
        // and the quoted title survives.
        QTest::newRow("no user info")
            << QByteArray("CREATE TABLE HotDeals (ID TEXT, TITLE TEXT); INSERT INTO HotDeals VALUES ('h', 'x''y');")
            << QString("S56") << QStringList{"SELECT PASSPORT_ID FROM UserInfo => S56", "SELECT TITLE FROM HotDeals => x'y"};
    }

    void conversion()
    {
        QFETCH(QByteArray, oldScript);
        QFETCH(QString, settingsPassport);
        QFETCH(QStringList, checks);
        TestApp t(WithDatabase());
        t.App().SetLogLevel(5);
        // The settings passport must be set before conversion, which reads it for rows with no
        // passport of their own.
        theSettings().SetString(Setting::PassportId, settingsPassport);
        KVDatabase &db = theDatabase();
        WriteDatabase(db.DatabasePath(), oldScript);
        QVERIFY(db.init());
        // Guards that each row really starts on an old version, so the conversion has work to do.
        QVERIFY(db.GetDbVersion() != "98");
        QVERIFY(db.ConvertDatabase());
        // A successful conversion shows no dialog of any kind.
        QCOMPARE(t.dialogs.log.Calls(), QStringList());
        QCOMPARE(db.GetDbVersion(), QString("98"));
        // The temporary file the conversion builds in the data folder must be gone afterwards.
        QVERIFY(!QFile::exists(t.DataFolder() + "kvc-temp.mdb"));
        QVERIFY(IsPrivate(db.DatabasePath()));
        QVERIFY(t.LogText().contains("Convert database: [OK]"));
        SqlConnection &c = db.Connection();
        QCOMPARE(c.Scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL").toInt(), Schema::IndexCount());
        for (const QString &check : checks) {
            // section(" => ", 1) takes everything after the first separator, so an expected value
            // could itself contain the separator.
            const QString sql = check.section(" => ", 0, 0);
            const QString expected = check.section(" => ", 1);
            QCOMPARE(c.Scalar(sql).toString(), expected);
        }
    }

    void conversionFailureKeepsOldFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Fails midway: Queries copied, then an inventory id that is no number.
        const QString path = TestEnv::NewFolder() + "/old.db";
        // DELETE journaling keeps the whole database in the one file, so ReadAll captures all of
        // it with no -wal beside it.
        WriteDatabase(path, "PRAGMA journal_mode=DELETE;"
                            "CREATE TABLE Queries (ID TEXT, P_NAME TEXT); INSERT INTO Queries VALUES ('q1', 'door');"
                            "CREATE TABLE Inventory (ID TEXT, P_NAME TEXT); INSERT INTO Inventory VALUES ('x1', 'hood');");
        QTest::newRow("failing copy") << ReadAll(path);
        // 8192 bytes of 'z' carry no SQLite header, so opening it fails at once.
        QTest::newRow("not a database") << QByteArray(8192, 'z');
    }

    void conversionFailureKeepsOldFile()
    {
        QFETCH(QByteArray, content);
        TestApp t(WithDatabase());
        KVDatabase &db = theDatabase();
        {
            // The raw bytes go straight over the database path, bypassing any init.
            QFile f(db.DatabasePath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QVERIFY(!db.ConvertDatabase());
        QVERIFY(t.dialogs.log.Count("MessageBox|Can not") >= 1);
        // Closing first ensures the bytes compared are what is on disk, with nothing held open
        // over them.
        db.CloseAll();
        // A failed conversion must leave the old file byte for byte as it was.
        QCOMPARE(ReadAll(db.DatabasePath()), content);
        QVERIFY(!QFile::exists(t.DataFolder() + "kvc-temp.mdb"));
    }

    // The good file goes aside first; when its successor cannot be renamed in,
    // it comes back.
    void failedSecondRenamePutsGoodFileBack_data()
    {
        QTest::addColumn<QString>("swap");
        QTest::newRow("restore") << "restore";
        QTest::newRow("compaction") << "compaction";
        QTest::newRow("conversion") << "conversion";
    }

    void failedSecondRenamePutsGoodFileBack()
    {
        QFETCH(QString, swap);
        TestApp t(WithDatabase());
        KVDatabase &db = theDatabase();
        const QString path = db.DatabasePath();
        QString backup;
        // Conversion needs an older file, version 97, to have anything to convert.
        if (swap == "conversion") {
            WriteDatabase(path, "CREATE TABLE UserInfo (PASSPORT_ID TEXT, DB_VER TEXT);"
                                "INSERT INTO UserInfo VALUES ('P1', '97');"
                                "CREATE TABLE Queries (ID TEXT); INSERT INTO Queries VALUES ('keep');");
            QVERIFY(db.init());
        } else {
            // The backup is taken before 'keep' is inserted. Finding 'keep' afterwards proves the
            // original file came back, not the backup or the compacted copy.
            QVERIFY(db.init());
            db.SetPassportId("P1");
            backup = TestEnv::NewFolder() + "/copy.mdb";
            db.Execute("VACUUM INTO ?", {backup});
            db.Execute("INSERT INTO Queries (ID) VALUES ('keep')");
        }
        // Only the rename of the new file onto the database fails; the old
        // one's rename aside and back work.
        int renamesOnto = 0;
        // The fault hook is static, so it applies to every rename. It faults only the first rename
        // onto the database path whose source is not the ".old~" aside copy; the aside move and
        // its undo are let through.
        KVDatabase::SetRenameFault([&](const QString &from, const QString &to) {
            return to == path && !from.endsWith(".old~") && ++renamesOnto == 1;
        });
        bool swapped = true;
        if (swap == "restore")
            swapped = db.RestoreDatabase(backup);
        else if (swap == "compaction")
            swapped = db.CompactDatabase();
        else
            swapped = db.ConvertDatabase();
        // Cleared before any QVERIFY, so an early return cannot leave the fault active for later
        // tests.
        KVDatabase::SetRenameFault({});
        QVERIFY(!swapped);
        // Exactly one rename onto the database was attempted, so the swap did not retry past the
        // fault.
        QCOMPARE(renamesOnto, 1);
        QVERIFY(QFile::exists(path));
        // Putting the good file back must also remove the ".old~" aside copy.
        QVERIFY(!QFile::exists(path + ".old~"));
        db.CloseAll();
        SqlConnection::Options o;
        // With create off, opening a missing file fails instead of making an empty database that
        // would hide a lost file.
        o.create = false;
        SqlConnection c(path, o);
        QCOMPARE(c.Scalar("SELECT COUNT(*) FROM Queries WHERE ID = 'keep'").toInt(), 1);
        QCOMPARE(c.Scalar("SELECT PASSPORT_ID FROM UserInfo").toString(), QString("P1"));
        QCOMPARE(c.Scalar("PRAGMA quick_check").toString(), QString("ok"));
    }

    // The schema is built under another name: a creation that fails partway
    // (here the disk refuses more bytes) leaves nothing a later start takes
    // for a database.
    void failedCreationLeavesNoHalfMadeFile()
    {
        TestApp t(WithDatabase());
        KVDatabase &db = theDatabase();
        {
            // The size limit lasts only for this scope, so the first init runs out of room partway
            // through building the schema.
            TestEnv::FileSizeLimit limit(24 * 1024);
            QVERIFY(!db.init());
        }
        QVERIFY(t.dialogs.log.Count("MessageBox|Can not create database") >= 1);
        db.CloseAll();
        // Nothing sits at the database path, so the next start does not mistake a half-built file
        // for a database.
        QVERIFY(!QFile::exists(db.DatabasePath()));
        // Without the limit, the same path gets the full schema and the current version.
        QVERIFY(db.init());
        QCOMPARE(db.Connection()
                     .Scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'")
                     .toInt(),
                 12);
        QCOMPARE(db.GetDbVersion(), QString("98"));
    }

    void purge_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("archived");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("nextDay");
        QTest::addColumn<bool>("deleted");
        // 2 × 2 × 3 × 2 = 24 rows, covering every combination of the four conditions.
        for (bool incoming : {true, false})
            for (bool archived : {false, true})
                for (int code : {0, 1, 2})
                    for (bool nextDay : {false, true}) {
                        // A row goes only if it is incoming, not archived, has status 0 or 1, and
                        // is checked on the 7th.
                        const bool deleted = incoming && !archived && code != 2 && nextDay;
                        QTest::addRow("%s %s code %d %s", incoming ? "in" : "out", archived ? "archived" : "live", code,
                                      nextDay ? "next day" : "same day")
                            << incoming << archived << code << nextDay << deleted;
                    }
    }

    void purge()
    {
        QFETCH(bool, incoming);
        QFETCH(bool, archived);
        QFETCH(int, code);
        QFETCH(bool, nextDay);
        QFETCH(bool, deleted);
        TestApp t(WithDatabase());
        KVDatabase &db = theDatabase();
        QVERIFY(db.init());
        // Posted at 10:00 for five days: it expires on the 6th at 10:00, and the
        // purge counts whole days, so it goes only from the 7th.
        for (const char *table : {"Queries", "Queries_Cars"})
            db.Execute(QString("INSERT INTO %1 (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, POST_DATE, LIVE_TIME) "
                               "VALUES ('q', ?, ?, ?, '2024-03-01 10:00:00', 5)").arg(table),
                       {incoming, archived, code});
        // The quote linked to 'q' must survive either way: the purge deletes only from the two
        // query tables.
        db.Execute("INSERT INTO Quotes (ID, QUERY_ID) VALUES ('t', 'q')");
        const QDateTime now = nextDay ? QDateTime(QDate(2024, 3, 7), QTime(0, 30)) : QDateTime(QDate(2024, 3, 6), QTime(23, 59));
        // Default options and no stop, commit or pause callbacks: one uninterrupted run.
        const QueryPurge::Tally tally = QueryPurge::Run(db.Connection(), now, {}, {}, {});
        QVERIFY(!tally.stopped && tally.error.isEmpty());
        // The tally counts rows from both tables, so a purge that deletes removes 2.
        QCOMPARE(tally.Total(), qint64(deleted ? 2 : 0));
        QCOMPARE(db.ExecuteScalar("SELECT COUNT(*) FROM Queries"), deleted ? 0 : 1);
        QCOMPARE(db.ExecuteScalar("SELECT COUNT(*) FROM Queries_Cars"), deleted ? 0 : 1);
        QCOMPARE(db.ExecuteScalar("SELECT COUNT(*) FROM Quotes"), 1);
    }

    // Rows of every kind the purge meets, against what its whole-table
    // condition selects: the bound on the posting date drops none of them.
    void purgeDeletesWhatItsConditionSelects()
    {
        TestApp t(WithDatabase());
        KVDatabase &db = theDatabase();
        QVERIFY(db.init());
        // The car queries hold a life time that is no number: their search
        // runs unbounded, the part queries' bounded.
        const QVariantList lives{QVariant(), -3, 0, 1, 2.5, 5, 30, 3650, QString("7")};
        // Dates include a T separator, a time zone, a bare date, text that is no date, an empty
        // string and a slash format; julianday returns NULL for those it cannot parse.
        const QStringList dates{"2024-03-01 10:00:00", "2024-03-06 00:00:00", "2024-03-05 23:59:59",
                                "2024-02-01T08:00:00", "2024-03-06 02:00:00+05:00", "2024-03-07",
                                "2023-12-31 23:00:00", "now", "", "03/01/2024"};
        int n = 0;
        for (const char *table : {"Queries", "Queries_Cars"})
            for (const QVariant &live : lives + (table == QByteArray("Queries") ? QVariantList{} : QVariantList{"abc"}))
                for (const QString &date : dates)
                    for (int code : {0, 1, 2}) {
                        ++n;
                        db.Execute(QString("INSERT INTO %1 (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, POST_DATE, "
                                           "LIVE_TIME) VALUES (?, ?, ?, ?, ?, ?)").arg(table),
                                   {QString("q%1").arg(n), n % 5 != 0, n % 7 == 0, code, date, live});
                    }
        const QDateTime now(QDate(2024, 3, 8), QTime(0, 30));
        // Selects the rows the purge must keep: those where the delete condition is not true.
        // COALESCE turns a NULL result, from an unparseable date or a NULL life, into 0, so such
        // rows count as kept.
        const QString kept = "SELECT COUNT(*), group_concat(ID) FROM (SELECT ID FROM %1 WHERE NOT COALESCE("
                             "IS_INCOMING = 1 AND IS_ARCHIVE = 0 AND (STATUS_CODE = 0 OR STATUS_CODE = 1) AND "
                             "julianday(date(?)) > julianday(POST_DATE) + LIVE_TIME, 0) ORDER BY ID)";
        QStringList expected;
        for (const char *table : {"Queries", "Queries_Cars"}) {
            SqlStatement &st = db.Connection().Prepare(kept.arg(table));
            // date() trims "2024-03-08 00:30" to the whole day 2024-03-08, matching the purge's
            // whole-day comparison.
            st.BindAll({now.toString("yyyy-MM-dd HH:mm")});
            QVERIFY(st.Step());
            // More than 20 rows must be deletable in each table, so the comparison below cannot
            // pass with nothing deleted.
            QVERIFY(st.Int(0) < db.ExecuteScalar(QString("SELECT COUNT(*) FROM %1").arg(table)) - 20);
            expected << st.Text(1);
            // Reset frees the prepared statement, which the connection may hand out again.
            st.Reset();
        }
        // Small batches: what one batch leaves the next one takes.
        QVERIFY(!QueryPurge::Run(db.Connection(), now, {.batchRows = 3}, {}, {}).stopped);
        QCOMPARE(db.Connection().Scalar("SELECT group_concat(ID) FROM (SELECT ID FROM Queries ORDER BY ID)").toString(),
                 expected[0]);
        QCOMPARE(db.Connection().Scalar("SELECT group_concat(ID) FROM (SELECT ID FROM Queries_Cars ORDER BY ID)")
                     .toString(),
                 expected[1]);
    }

    // Inserts `count` incoming, live, expired rows in one transaction. STATUS_CODE alternates
    // between 0 and 1, so every row is deletable. Ids are prefix + index.
    static void AddExpired(KVDatabase &db, const char *table, int count, const QString &prefix)
    {
        SqlConnection &c = db.Connection();
        // One transaction keeps thousands of inserts from each committing separately.
        SqlTransaction tr(c);
        for (int i = 0; i < count; ++i)
            c.Exec(QString("INSERT INTO %1 (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, POST_DATE, LIVE_TIME) "
                           "VALUES (?, 1, 0, ?, '2024-03-01 10:00:00', 5)").arg(table),
                   {prefix + QString::number(i), i % 2});
        tr.Commit();
    }

    void purgeStoppedKeepsWhatWent_data()
    {
        QTest::addColumn<int>("batchRows");
        QTest::addColumn<int>("stopAfter");  // commits before the stop
        // Stops in the parts' table, at its end, and in the cars' table.
        for (int batch : {1, 7, 20})
            for (int after : {1, 2, 4})
                QTest::addRow("batches of %d, stopped after %d", batch, after) << batch << after;
    }

    // A stop between batches or in one: every committed batch stays deleted,
    // nothing else went, and the next run deletes the rest.
    void purgeStoppedKeepsWhatWent()
    {
        QFETCH(int, batchRows);
        QFETCH(int, stopAfter);
        TestApp t(WithDatabase());
        KVDatabase &db = theDatabase();
        QVERIFY(db.init());
        // 60 part rows and 50 car rows expired, plus one live row posted on the 7th that has not
        // expired: 111 rows, 110 of them deletable.
        AddExpired(db, "Queries", 60, "p");
        AddExpired(db, "Queries_Cars", 50, "c");
        db.Execute("INSERT INTO Queries (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, POST_DATE, LIVE_TIME) "
                   "VALUES ('live', 1, 0, 0, '2024-03-07 10:00:00', 5)");
        const QDateTime now(QDate(2024, 3, 8), QTime(0, 30));
        int commits = 0;
        // Stays -1 until the first commit callback; the check below needs at least one commit to
        // have happened.
        qint64 committed = -1;
        // Stopped in the middle of the batch after the last commit counted.
        int rowsAsked = 0;
        // False until stopAfter commits have happened. After that it counts calls and is true from
        // call batchRows / 2 + 2 onward. With batches of 20 that is the twelfth call.
        const auto stop = [&] { return commits >= stopAfter && ++rowsAsked > batchRows / 2 + 1; };
        const QueryPurge::Tally first = QueryPurge::Run(
            db.Connection(), now, {.batchRows = batchRows, .batchMs = 60000}, stop, [&](const QueryPurge::Tally &tally) {
                ++commits;
                committed = tally.Total();
            });
        QVERIFY(first.stopped);
        // At least stopAfter full batches were committed before the stop.
        QVERIFY(first.Total() >= qint64(stopAfter) * batchRows);
        // The total reported equals the last committed tally, so the interrupted batch deleted
        // nothing.
        QCOMPARE(first.Total(), committed);
        QCOMPARE(db.ExecuteScalar("SELECT COUNT(*) FROM Queries") + db.ExecuteScalar("SELECT COUNT(*) FROM Queries_Cars"),
                 111 - first.Total());
        QCOMPARE(db.ExecuteScalar("SELECT COUNT(*) FROM Queries WHERE ID = 'live'"), 1);
        const QueryPurge::Tally second = QueryPurge::Run(db.Connection(), now, {.batchRows = batchRows}, {}, {});
        QVERIFY(!second.stopped);
        // The second run takes the rest: 110 in all, 60 of them parts.
        QCOMPARE(first.Total() + second.Total(), qint64(110));
        QCOMPARE(first.parts + second.parts, qint64(60));
        QCOMPARE(db.Connection().Scalar("SELECT group_concat(ID) FROM Queries").toString(), QString("live"));
        QCOMPARE(db.ExecuteScalar("SELECT COUNT(*) FROM Queries_Cars"), 0);
    }

    // The purge's thread and a write of the window's thread: the write gets
    // the lock in the pause after the batch it met, not after the purge.
    void windowWriteWaitsOneBatchAtMost()
    {
        TestApp t(WithDatabase());
        KVDatabase &db = theDatabase();
        QVERIFY(db.init());
        // 3000 rows in batches of 100 give 30 batches, far more than the test waits through.
        AddExpired(db, "Queries", 3000, "p");
        std::mutex mutex;
        std::condition_variable cv;
        int commits = 0;
        // The purge runs on its own thread and opens the file by path. Its commit callback runs on
        // that thread, so the counter is shared under the mutex.
        QueryPurge purge(db.DatabasePath(), QDateTime(QDate(2024, 3, 8), QTime(0, 30)),
                         {.batchRows = 100, .batchMs = 60000, .pauseMs = 300}, {},
                         [&](const QueryPurge::Tally &) {
                             {
                                 std::lock_guard lock(mutex);
                                 ++commits;
                             }
                             // Notifies after releasing the lock, so the woken waiter does not
                             // block on the mutex it needs.
                             cv.notify_all();
                         },
                         {});
        purge.start();
        const auto committedSoFar = [&] {
            std::lock_guard lock(mutex);
            return commits;
        };
        {
            // Past the first batch: the purge holds or will soon hold the lock again.
            std::unique_lock lock(mutex);
            // Waits for the first commit, so the writes below meet a purge already in its batch
            // rhythm.
            cv.wait(lock, [&] { return commits >= 1; });
        }
        QList<int> held;
        for (int i = 0; i < 5; ++i) {
            const int before = committedSoFar();
            // Each update from the test thread must wait out the batch holding the lock. The
            // commits counted around it show how many batches it waited through.
            db.Execute("UPDATE Queries SET STATUS = ? WHERE ID = 'p2999'", {QString::number(i)});
            held << committedSoFar() - before;
        }
        // Stop, then join, so Outcome is read only after the thread has finished.
        purge.Stop();
        JoinThread(&purge);
        for (int n : held)
            QVERIFY2(n <= 1, qPrintable(QString("batches the write waited for: %1").arg(n)));
        QVERIFY(purge.Outcome().stopped);
        // Stopped before the purge could delete all 3000 rows.
        QVERIFY(purge.Outcome().Total() < 3000);
    }

    // A write of the window's thread that meets a batch at any moment of it
    // gets the lock in the pause after it, within 50 ms; and a writer that
    // had waited long (tries 100 ms apart) gets it at the long pause, which
    // comes at least once a second.
    void defaultBatchesKeepAWindowWriteUnderFiftyMs()
    {
        const QueryPurge::Options o = QueryPurge::DefaultOptions();
        // Every whole-ms moment a write could arrive, from the batch's start to its end, with the
        // default batch and pause lengths.
        for (int into = 0; into <= o.batchMs; ++into) {
            const int waited = WriterWait(into, o.batchMs, o.pauseMs);
            QVERIFY2(waited >= 0 && waited < 50,
                     qPrintable(QString("a write %1 ms into a batch waits %2 ms").arg(into).arg(waited)));
        }
        // Tries that far apart land in any free stretch longer than that.
        QVERIFY(std::max(o.pauseMs, o.longPauseMs) > kBusyDelays[std::size(kBusyDelays) - 1]);
        // The long pause must come at least once a second.
        QVERIFY(o.longPauseEveryMs <= 1000);
    }

    // A batch that held the lock long, its commit slow or its thread not
    // run: whenever a writer met it, its next try falls in the pause after.
    void pauseAfterALongBatchLetsEveryWriterIn()
    {
        const QueryPurge::Options o = QueryPurge::DefaultOptions();
        // Batch hold times from 0 to 400 ms, each paired with the pause PauseAfter gives it.
        for (int held = 0; held <= 400; ++held) {
            const int pause = QueryPurge::PauseAfter(held, o);
            // No pause may fall below the configured minimum, however short the batch.
            QVERIFY(pause >= o.pauseMs);
            // A writer arriving at any ms of the batch must hit the pause after it, not the next
            // batch.
            for (int into = 0; into <= held; ++into)
                QVERIFY2(WriterWait(into, held, pause) >= 0,
                         qPrintable(QString("a write %1 ms into a batch of %2 ms misses a pause of %3 ms")
                                        .arg(into).arg(held).arg(pause)));
        }
    }

    void purgeWaitsItsStartDelay_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("then deletes") << false;
        QTest::newRow("stopped in it") << true;
    }

    // The thread reads and deletes nothing before its start delay is over;
    // a stop in it ends it at once with nothing gone.
    void purgeWaitsItsStartDelay()
    {
        QFETCH(bool, stopped);
        TestApp t(WithDatabase());
        KVDatabase &db = theDatabase();
        QVERIFY(db.init());
        AddExpired(db, "Queries", 5, "p");
        // In the stopped row, a ten-minute delay ensures the Stop lands inside it.
        const int delayMs = stopped ? 600000 : 300;
        // -1 means no commit yet. compare_exchange records only the first commit's time.
        std::atomic<qint64> firstCommitMs{-1};
        QElapsedTimer since;
        QueryPurge purge(db.DatabasePath(), QDateTime(QDate(2024, 3, 8), QTime(0, 30)),
                         {.batchRows = 1, .pauseMs = 0, .startDelayMs = delayMs}, {},
                         [&](const QueryPurge::Tally &) {
                             qint64 none = -1;
                             firstCommitMs.compare_exchange_strong(none, since.elapsed());
                         },
                         {});
        // The timer starts before the thread, so the elapsed time covers the whole start delay.
        since.start();
        purge.start();
        if (stopped) {
            QThread::msleep(100);
            purge.Stop();
        }
        JoinThread(&purge);
        // A stop during the delay ends the run as stopped with nothing deleted.
        QCOMPARE(purge.Outcome().stopped, stopped);
        QCOMPARE(purge.Outcome().Total(), stopped ? 0 : 5);
        QCOMPARE(db.ExecuteScalar("SELECT COUNT(*) FROM Queries"), stopped ? 5 : 0);
        if (!stopped)
            QVERIFY2(firstCommitMs >= delayMs, qPrintable(QString("first commit after %1 ms").arg(firstCommitMs)));
    }

    void longPauseComesOnItsTime_data()
    {
        QTest::addColumn<int>("everyMs");
        QTest::addColumn<int>("expected");  // each pause's ms
        // Zero means a long pause is always due, so every pause is 77 ms. Ten minutes means none
        // comes due in this short run, so every pause is 40 ms.
        QTest::newRow("each pause a long one") << 0 << 77;
        QTest::newRow("none due yet") << 600000 << 40;
    }

    // The pause between batches is the long one once its time has come.
    void longPauseComesOnItsTime()
    {
        QFETCH(int, everyMs);
        QFETCH(int, expected);
        TestApp t(WithDatabase());
        KVDatabase &db = theDatabase();
        QVERIFY(db.init());
        AddExpired(db, "Queries", 5, "p");
        QList<int> pauses;
        const QueryPurge::Tally tally = QueryPurge::Run(
            db.Connection(), QDateTime(QDate(2024, 3, 8), QTime(0, 30)),
            {.batchRows = 1, .batchMs = 60000, .pauseMs = 40, .longPauseMs = 77, .longPauseEveryMs = everyMs}, {}, {},
            [&](int ms) {
                pauses << ms;
                return true;
            });
        QCOMPARE(tally.parts, qint64(5));
        // Five rows in batches of one make five batches, with four pauses between them.
        QCOMPARE(pauses, QList<int>(4, expected));
    }

    void missingIndexesAreBuiltAside_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("none missing: no wait") << false << false;
        QTest::newRow("missing: built on the wait's worker") << true << false;
        QTest::newRow("missing, cancelled: built at the next start") << true << true;
    }

    // An index the file lacks is built under the window's one wait, on its
    // worker (its Cancel is read there only); a file that lacks none starts
    // without a wait.
    void missingIndexesAreBuiltAside()
    {
        QFETCH(bool, dropped);
        QFETCH(bool, cancelled);
        TestApp t(WithDatabase());
        KVDatabase &db = theDatabase();
        QVERIFY(db.init());
        const QString index = "index_Queries_LIVE_TIME";
        // Counts the one index by name, to see it dropped and rebuilt.
        const QString count = "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = '" + index + "'";
        QCOMPARE(db.ExecuteScalar(count), 1);
        if (dropped)
            db.Execute("DROP INDEX " + index);
        // The recording waits note each wait begun, and answer a cancel when `cancelled` is set.
        RecordingWaits waits(cancelled);
        // A second init on the same file is the start that notices the missing index.
        QVERIFY(db.init());
        QCOMPARE(waits.begun, dropped ? QStringList{"Building the database's indexes..."} : QStringList{});
        // A cancelled build leaves the index missing without showing any message box.
        QCOMPARE(db.ExecuteScalar(count), cancelled ? 0 : 1);
        QCOMPARE(t.dialogs.log.Count("MessageBox"), 0);
        // The next start, no longer cancelled, builds the index and brings the count back to the
        // full schema.
        waits.cancel = false;
        QVERIFY(db.init());
        QCOMPARE(db.ExecuteScalar(count), 1);
        QCOMPARE(db.Connection().Scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")
                     .toInt(),
                 Schema::IndexCount());
    }

    void compactionKeepsEveryRow()
    {
        TestApp t(WithDatabase());
        KVDatabase &db = theDatabase();
        QVERIFY(db.init());
        {
            SqlConnection &c = db.Connection();
            SqlTransaction tr(c);
            // 2000 rows with 500-character notes leave plenty of free pages once half are deleted.
            for (int i = 0; i < 2000; ++i)
                c.Exec("INSERT INTO Inventory (P_NAME, P_NOTES) VALUES (?, ?)", {QString("part %1").arg(i), QString(500, 'n')});
            tr.Commit();
        }
        // Deleting the even ids leaves 1000 rows and free space for the compaction to reclaim.
        db.Execute("DELETE FROM Inventory WHERE ID % 2 = 0");
        const int before = db.ExecuteScalar("SELECT COUNT(*) FROM Inventory");
        // Moves the WAL's contents into the main file and empties the WAL before the size is
        // taken.
        db.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
        const qint64 sizeBefore = db.GetDatabaseSize();
        QVERIFY(db.CompactDatabase());
        QCOMPARE(db.OpenConnectionCount(), 0);
        // The compaction's temporary file is gone and the new file stays owner-only.
        QVERIFY(!QFile::exists(t.DataFolder() + "kvc-temp.mdb"));
        QVERIFY(IsPrivate(db.DatabasePath()));
        QVERIFY(db.GetDatabaseSize() < sizeBefore);
        QCOMPARE(db.ExecuteScalar("SELECT COUNT(*) FROM Inventory"), before);
        QCOMPARE(db.ExecuteScalar("PRAGMA quick_check"), 0);  // "ok" reads as 0
        QCOMPARE(db.Connection().Scalar("PRAGMA quick_check").toString(), QString("ok"));
        // Counters go on after the highest id ever given (2000 was deleted).
        db.Execute("INSERT INTO Inventory (P_NAME) VALUES ('new')");
        // If the counter had been lost, the next id would be 1999 + 1 = 2000; 2001 shows the
        // highest id ever given was kept.
        QCOMPARE(db.ExecuteScalar("SELECT MAX(ID) FROM Inventory"), 2001);
    }
};

KORVANT_TEST_MAIN(TestDatabase)
#include "tst_database.moc"
