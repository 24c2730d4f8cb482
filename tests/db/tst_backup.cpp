/*
 * Exercises the database's backup and restore through the test app. A backup is taken while
 * another thread commits ten-row transactions, and its restore must hold a whole-transaction
 * snapshot. A restore must refuse text, truncated, rowless or page-damaged sources and keep the
 * current data, and it must copy its source only once the wait has begun. Work folders and
 * recorded temporary archives left by a killed run must go at the next init, while near-miss names
 * and links stay. A stop callback must cut a compaction or restore and leave the file unchanged.
 * The static helpers write files, make random tags and read an archive's first entry name with
 * minizip.
 */
#include "DbFixture.h"
#include "TestEnv.h"

#include "app/ThreadWait.h"
#include "app/UnfinishedFiles.h"
#include "app/ZipArchiveHelper.h"

#include <unzip.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

// Backup archives hold a consistent snapshot; a restore replaces the data only
// with a sound database.
class TestBackup : public QObject
{
    Q_OBJECT

    static void WriteFile(const QString &path, const QByteArray &bytes)
    {
        // A failed check here returns from this helper only, so the calling test goes on after
        // recording the failure.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }

    // Each character is drawn uniformly from chars: for the 62-character alphanumeric set,
    // bounded(62) picks an index from 0 to 61.
    static QString RandomTag(int length, const char *chars)
    {
        const int n = int(qstrlen(chars));
        QString tag;
        for (int i = 0; i < length; ++i)
            tag += QLatin1Char(chars[QRandomGenerator::global()->bounded(n)]);
        return tag;
    }

    // Returns the name of the archive's first entry, or an empty string when the archive cannot be
    // opened or read.
    static QString EntryName(const QString &archive)
    {
        unzFile z = unzOpen(archive.toLocal8Bit().constData());
        if (!z)
            return {};
        // Zero-filled so the buffer stays terminated; 260 bytes bounds the name that minizip
        // copies.
        char name[260] = {};
        unz_file_info info;
        // If the first entry cannot be reached or described, the name is cleared so the result is
        // empty.
        if (unzGoToFirstFile(z) != UNZ_OK || unzGetCurrentFileInfo(z, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            name[0] = 0;
        unzClose(z);
        return QString::fromLatin1(name);
    }

private slots:
    void backupWhileWritingThenRestore()
    {
        TestApp t(WithDatabase());
        KVDatabase &db = theDatabase();
        QVERIFY(db.init());
        db.SetPassportId("P1");

        // Another connection adds rows ten at a time while the backup runs.
        std::atomic<bool> stop{false};
        std::atomic<int> batches{0};
        // The writer runs on its own thread and so gets its own connection. Every batch is one
        // transaction of ten rows, so any consistent snapshot holds a multiple of ten messages.
        std::thread writer([&] {
            SqlConnection &c = theDatabase().Connection();
            int n = 0;
            while (!stop.load()) {
                SqlTransaction tr(c);
                for (int i = 0; i < 10; ++i, ++n)
                    c.Exec("INSERT INTO Messages (ID, MESSAGE_BODY) VALUES (?, ?)", {QString("m%1").arg(n), QString(300, 'b')});
                tr.Commit();
                ++batches;
            }
            // Drops this thread's connection before the thread ends, so no connection outlives it.
            theDatabase().ReleaseThreadConnection();
        });
        // At least 20 batches, 200 rows, are committed before the backup starts, which is what the
        // later check of restored >= 200 relies on.
        while (batches.load() < 20)
            QThread::msleep(1);
        const QString archive = TestEnv::NewFolder() + "/kvc_backup.kvz";
        const bool backedUp = db.BackupDatabase(archive);
        const int atBackup = batches.load();
        // Five more batches after the backup make the live count exceed the snapshot, so restored
        // < total shows the restore took the snapshot.
        while (batches.load() < atBackup + 5)
            QThread::msleep(1);
        stop = true;
        writer.join();
        QVERIFY(backedUp);
        QVERIFY(IsPrivate(archive));
        QCOMPARE(EntryName(archive), QString("kvc.mdb"));
        const int total = db.ExecuteScalar("SELECT COUNT(*) FROM Messages");

        // The restore should show no message box, leave no temporary copy beside the database and
        // keep the user row saved before the backup.
        QVERIFY(db.RestoreDatabase(archive));
        QCOMPARE(t.dialogs.log.Count("MessageBox|"), 0);
        QVERIFY(!QFile::exists(db.DatabasePath() + ".~tmp"));
        QVERIFY(IsPrivate(db.DatabasePath()));
        const int restored = db.ExecuteScalar("SELECT COUNT(*) FROM Messages");
        QVERIFY(restored >= 200);
        QVERIFY(restored < total);
        QCOMPARE(restored % 10, 0);  // whole transactions only
        QCOMPARE(db.Connection().Scalar("PRAGMA quick_check").toString(), QString("ok"));
        QCOMPARE(db.Connection().Scalar("SELECT PASSPORT_ID FROM UserInfo").toString(), QString("P1"));
    }

    void restoreRefusesWhatIsNoSoundDatabase_data()
    {
        // Each row's bytes are written as kvc.mdb and, when zipped is set, packed into an archive
        // first.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("zipped");
        QTest::newRow("text file") << QByteArray("hello, this is not a database\n") << false;
        QTest::newRow("zipped text") << QByteArray(5000, 'q') << true;
        const QString noUser = TestEnv::NewFolder() + "/kvc.mdb";
        // DELETE journaling keeps the whole database in the one file that ReadAll takes, with no
        // write-ahead log beside it.
        WriteDatabase(noUser, "PRAGMA journal_mode=DELETE; CREATE TABLE UserInfo (PASSPORT_ID TEXT, DB_VER TEXT);");
        QTest::newRow("database without user row") << ReadAll(noUser) << true;
        QByteArray truncated = ReadAll(noUser);
        // One hundred bytes is less than the header page, so this is no complete database.
        truncated.truncate(100);
        QTest::newRow("truncated database") << truncated << false;
        // Its user row reads well; only the integrity check sees the broken pages.
        const QString damaged = TestEnv::NewFolder() + "/kvc.mdb";
        // 200 rows of 500 characters fill far more than eight 4096-byte pages, so later pages can
        // be damaged away from the user row.
        WriteDatabase(damaged, "PRAGMA page_size=4096; PRAGMA journal_mode=DELETE;"
                               "CREATE TABLE UserInfo (PASSPORT_ID TEXT, DB_VER TEXT);"
                               "INSERT INTO UserInfo VALUES ('P1', '98');"
                               "CREATE TABLE Big (X TEXT);"
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                               "INSERT INTO Big SELECT printf('%.500c', 'x') FROM n;");
        QByteArray broken = ReadAll(damaged);
        QVERIFY(broken.size() > 8 * 4096);
        // Offset 5 * 4096 = 20480 is the start of the sixth page; 64 bytes of 0xff there break it.
        broken.replace(5 * 4096, 64, QByteArray(64, '\xff'));
        QTest::newRow("damaged pages, readable user row") << broken << true;
    }

    void restoreRefusesWhatIsNoSoundDatabase()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, zipped);
        TestApp t(WithDatabase());
        KVDatabase &db = theDatabase();
        QVERIFY(db.init());
        // A marker row that must still be there after the refused restore.
        db.Execute("INSERT INTO Queries (ID) VALUES ('keep')");

        const QString folder = TestEnv::NewFolder();
        QString source = folder + "/kvc.mdb";
        {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        if (zipped) {
            ZipArchiveHelper zip;
            QVERIFY(zip.ZipFile(source, folder + "/b.kvz"));
            source = folder + "/b.kvz";
        }
        // Every case must fail with exactly one error box, leave the marker row and remove the
        // temporary copy.
        QVERIFY(!db.RestoreDatabase(source));
        QCOMPARE(t.dialogs.log.Count("MessageBox|Can not restore database file.|Error"), 1);
        QCOMPARE(db.ExecuteScalar("SELECT COUNT(*) FROM Queries WHERE ID = 'keep'"), 1);
        QVERIFY(!QFile::exists(db.DatabasePath() + ".~tmp"));
    }

    void restoreTakesAPlainDatabaseFile()
    {
        TestApp t(WithDatabase());
        KVDatabase &db = theDatabase();
        QVERIFY(db.init());
        const QString copy = TestEnv::NewFolder() + "/copy.mdb";
        db.Execute("INSERT INTO Queries (ID) VALUES ('old')");
        // VACUUM INTO writes a standalone database holding 'old', which the restore must accept
        // without an archive around it.
        db.Execute("VACUUM INTO ?", {copy});
        db.Execute("DELETE FROM Queries");
        QVERIFY(db.RestoreDatabase(copy));
        QCOMPARE(db.ExecuteScalar("SELECT COUNT(*) FROM Queries WHERE ID = 'old'"), 1);
    }

    // The copy of the file to restore reads it whole: it is made inside the
    // window's one wait, not before it on the window's thread.
    void restoreCopiesUnderTheWait_data()
    {
        QTest::addColumn<bool>("zipped");
        QTest::newRow("a backup archive") << true;
        QTest::newRow("a plain database file") << false;
    }
    void restoreCopiesUnderTheWait()
    {
        QFETCH(bool, zipped);
        TestApp t(WithDatabase());
        KVDatabase &db = theDatabase();
        QVERIFY(db.init());
        db.SetPassportId("P1");
        db.Execute("INSERT INTO Queries (ID) VALUES ('old')");
        const QString source = TestEnv::NewFolder() + (zipped ? "/kvc_backup.kvz" : "/copy.mdb");
        if (zipped)
            QVERIFY(db.BackupDatabase(source));
        else
            db.Execute("VACUUM INTO ?", {source});
        db.Execute("DELETE FROM Queries");

        // Replaces the wait UI while it lives. Begin records each operation, tagged by whether the
        // temporary copy already exists at that moment.
        struct Waits : IWaitUi
        {
            QString temp;
            QStringList begun;
            Waits() { SetWaitUi(this); }
            ~Waits() override { SetWaitUi(nullptr); }
            void Begin(const QString &operation, std::function<void()>) override
            {
                begun << operation + (QFile::exists(temp) ? "|copied before" : "|not copied yet");
            }
            void End() override {}
        } waits;
        waits.temp = db.DatabasePath() + ".~tmp";
        QVERIFY(db.RestoreDatabase(source));
        // One wait, begun before the copy exists, shows the copy is made inside it.
        QCOMPARE(waits.begun, QStringList{"Checking the restored data...|not copied yet"});
        QCOMPARE(db.ExecuteScalar("SELECT COUNT(*) FROM Queries WHERE ID = 'old'"), 1);
        QCOMPARE(t.dialogs.log.Count("MessageBox|"), 0);
    }

    // A kill or a hard exit during a backup or restore leaves its whole copy
    // of the database in the data folder, and a cut archive's temporary file
    // wherever the member chose to put it: the next start removes them, and
    // nothing else. Names of ours are generated, with near misses beside.
    void nextStartRemovesWhatACutBackupOrRestoreLeft()
    {
        TestApp t(WithDatabase());
        KVDatabase &db = theDatabase();
        QVERIFY(db.init());
        db.SetPassportId("P1");
        const QString data = t.DataFolder();
        const char *const alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        const QString outside = TestEnv::NewFolder();
        WriteFile(outside + "/kvc.mdb", "theirs");
        WriteFile(outside + "/keep.bin", "theirs");

        QStringList gone, kept;
        // What QTemporaryDir makes of the templates, left as a kill leaves them.
        for (const auto kind : {KVDatabase::WorkCopy::Backup, KVDatabase::WorkCopy::Restore}) {
            // QTemporaryDir fills the template's placeholder; with auto-removal off, the folder
            // stays the way a kill would leave it.
            QTemporaryDir made(KVDatabase::WorkFolderTemplate(kind));
            QVERIFY(made.isValid());
            made.setAutoRemove(false);
            WriteFile(made.filePath("kvc.mdb"), QByteArray(4096, 'd'));
            WriteFile(made.filePath("kvc.mdb-journal"), "j");
            gone << made.path();
        }
        // Odd i gives the .backup- prefix and even i the .restore- prefix, each followed by six
        // alphanumeric characters, the form of a generated name.
        for (int i = 0; i < 12; ++i) {
            const QString prefix = i % 2 ? ".backup-" : ".restore-";
            const QString ours = data + prefix + RandomTag(6, alnum);
            QVERIFY(QDir().mkdir(ours));
            WriteFile(ours + "/kvc.mdb", "copy");
            // For i = 0, 3, 6 and 9 a link to keep.bin sits inside; removing the folder must not
            // touch its target.
            if (i % 3 == 0)  // a link inside goes, what it points to stays
                QVERIFY(QFile::link(outside + "/keep.bin", ours + "/link"));
            gone << ours;
            // Near misses: another length, a character of another kind, no dot, another word.
            const QString misses[] = {data + prefix + RandomTag(5, alnum), data + prefix + RandomTag(7, alnum),
                                      data + prefix + RandomTag(5, alnum) + "-", data + prefix.mid(1) + RandomTag(6, alnum),
                                      data + ".compact-" + RandomTag(6, alnum)};
            // Each near miss holds a file that must survive the cleanup.
            for (const QString &miss : misses) {
                QVERIFY(QDir().mkdir(miss));
                WriteFile(miss + "/kvc.mdb", "keep");
                kept << miss + "/kvc.mdb";
            }
            // A link of our name: neither it nor what it points to is ours.
            const QString link = data + prefix + RandomTag(6, alnum);
            // A link of our name pointing outside: the cleanup must neither follow it nor remove
            // outside/kvc.mdb.
            QVERIFY(QFile::link(outside, link));
            kept << link << outside + "/kvc.mdb";
        }

        // Archives cut short beside the names chosen for them.
        const QString record = UnfinishedFiles::RecordOfDataFolder();
        const QString chosen = TestEnv::NewFolder();
        for (int i = 0; i < 6; ++i) {
            // Temporary names beside chosen archive names are noted in the data folder's record,
            // as an interrupted backup would leave them.
            const QString temp = UnfinishedFiles::TemporaryNameBeside(chosen + QString("/backup%1.kvz").arg(i));
            QVERIFY(UnfinishedFiles::IsTemporaryName(temp));
            WriteFile(temp, "PK cut short");
            QVERIFY(UnfinishedFiles::Note(record, temp));
            gone << temp;
        }
        // Recorded, but not ours to remove: a member's file, a link of our name, a folder of our name.
        WriteFile(chosen + "/backup.kvz", "the member's");
        // Recorded, but not a temporary name, so the cleanup leaves it.
        QVERIFY(UnfinishedFiles::Note(record, chosen + "/backup.kvz"));
        kept << chosen + "/backup.kvz";
        const QString linkTemp = UnfinishedFiles::TemporaryNameBeside(chosen + "/l.kvz");
        QVERIFY(QFile::link(outside + "/keep.bin", linkTemp));
        QVERIFY(UnfinishedFiles::Note(record, linkTemp));
        kept << linkTemp << outside + "/keep.bin";
        const QString folderTemp = UnfinishedFiles::TemporaryNameBeside(chosen + "/f.kvz");
        QVERIFY(QDir().mkdir(folderTemp));
        QVERIFY(UnfinishedFiles::Note(record, folderTemp));
        kept << folderTemp;

        // Closing and re-running init stands for the next start, which does the cleanup.
        db.CloseAll();
        QVERIFY(db.init());
        for (const QString &path : gone)
            QVERIFY2(!QFileInfo(path).exists() && !QFileInfo(path).isSymLink(), qPrintable(path));
        for (const QString &path : kept)
            QVERIFY2(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), qPrintable(path));
        QCOMPARE(ReadAll(outside + "/kvc.mdb"), QByteArray("theirs"));
        QCOMPARE(ReadAll(outside + "/keep.bin"), QByteArray("theirs"));
        // Once it has been processed, the record itself is deleted.
        QVERIFY(!QFile::exists(record));
        QCOMPARE(db.ExecuteScalar("SELECT COUNT(*) FROM UserInfo"), 1);
    }

    // The end of the program asked while a compaction's VACUUM or a restore's
    // check runs on the window's thread: the statement stops at the flag
    // (SQLite's progress handler), and the file in use stays as it was.
    void stopCutsCompactionAndRestore_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("compaction") << false;
        QTest::newRow("restore") << true;
    }
    void stopCutsCompactionAndRestore()
    {
        QFETCH(bool, restore);
        TestApp t(WithDatabase());
        KVDatabase &db = theDatabase();
        QVERIFY(db.init());
        db.SetPassportId("P1");
        // 2000 random 1 KiB blobs, about 2 MB, keep the VACUUM or the check running through many
        // progress callbacks.
        db.Connection().ExecScript("CREATE TABLE Filler (b BLOB);"
                                   "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 2000) "
                                   "INSERT INTO Filler SELECT randomblob(1024) FROM k;");
        const QString archive = TestEnv::NewFolder() + "/kvc_backup.kvz";
        QVERIFY(db.BackupDatabase(archive));
        // The backup holds P1 and the live file P2, so reading P2 afterwards proves the cut
        // restore replaced nothing.
        db.SetPassportId("P2");
        db.CloseAll();
        const QString path = db.DatabasePath();
        const qint64 size = QFileInfo(path).size();
        // Static so the captureless lambda can reach it; it is reset for each data row.
        static std::atomic<int> checks{0};
        checks = 0;
        // Late enough that the statement has begun, long before it could end.
        const auto stop = [] { return ++checks > 3; };
        // The callback answers true from its fourth call on, and that must make the operation
        // fail.
        QVERIFY(!(restore ? db.RestoreDatabase(archive, stop) : db.CompactDatabase(stop)));
        QVERIFY(checks.load() > 3);
        QCOMPARE(t.dialogs.log.Count("MessageBox|"), 0);
        // An unchanged size shows the file in use was not rewritten.
        QCOMPARE(QFileInfo(path).size(), size);
        QCOMPARE(db.Connection().Scalar("PRAGMA quick_check").toString(), QString("ok"));
        QCOMPARE(db.Connection().Scalar("SELECT PASSPORT_ID FROM UserInfo").toString(), QString("P2"));
        QVERIFY(!QFile::exists(path + ".~tmp"));
        // Neither the restore's temporary copy nor the compaction's kvc-temp.mdb may be left
        // behind.
        QVERIFY(!QFile::exists(GetDataFilePath("kvc-temp.mdb")));
    }
};

KORVANT_TEST_MAIN(TestBackup)
#include "tst_backup.moc"
