/*
 * Tests a helper that packs one file into a single-entry deflated zip archive and unpacks it
 * again, and checks the archive independently with minizip. Each test makes a fresh folder, writes
 * source bytes, calls ZipFile or UnzipFile and then inspects what is on disk: the contents, the
 * 0600 mode, and which files remain. It also inspects the progress and message-box calls that
 * TestApp's fake dialogs log. Cancelling is driven by setting the fake dialogs' cancelAtStep and
 * queuing an answer before the call. Damaged archives, plain non-zip files, missing sources, and
 * links or folders at the target cover the failure paths, which must return false or throw
 * FileException.
 */
#include "TestApp.h"
#include "TestEnv.h"

#include "app/XSettings.h"
#include "app/ZipArchiveHelper.h"

#include <QDir>
#include <QRandomGenerator>

#include <minizip/unzip.h>

#include <sys/stat.h>

namespace {
// Returns deterministic test bytes: runs of 512 bytes alternate between a repeating 23-letter
// pattern and seeded random bytes, so the data compresses only partly.
QByteArray Content(qint64 size)
{
    // Half text, half noise: compresses, but not to nothing.
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed makes every call with the same size return identical bytes, so withoutDialogs
    // and cancelZip can compare a restored file against a second call.
    QRandomGenerator rng(7);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = (i / 512) % 2 ? char(rng.bounded(256)) : char('a' + i % 23);
    return bytes;
}

// Creates or truncates the file and records a test failure if it cannot be opened or fewer bytes
// than given were written.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array rather than failing, so callers can
    // compare a file that should not exist.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file's access bits (0600 for the member's private files).
int Mode(const QString &path)
{
    struct stat st;
    // stat follows a link to its target; masking with 07777 keeps the permission, setuid, setgid
    // and sticky bits, and -1 marks a failed stat, so a missing file never equals 0600.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
} // namespace

class TestZip : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        // The sizes straddle a 16384-byte block: nothing, exactly one block, one block plus a
        // byte, and 1 MiB, which is 64 blocks.
        QTest::addColumn<qint64>("size");
        QTest::newRow("empty") << qint64(0);
        QTest::newRow("one block") << qint64(16384);
        QTest::newRow("one block and a byte") << qint64(16385);
        QTest::newRow("1 MiB") << qint64(1 << 20);
    }
    void roundTrip()
    {
        QFETCH(qint64, size);
        TestApp t;
        const QString dir = TestEnv::NewFolder();
        const QByteArray bytes = Content(size);
        WriteFile(dir + "/kvc.mdb", bytes);

        ZipArchiveHelper zip;
        zip.SetText("Saving dump data...");
        QVERIFY(zip.ZipFile(dir + "/kvc.mdb", dir + "/backup.kvz"));
        // Both the archive here and the restored file below are expected to be owner read/write
        // only.
        QCOMPARE(Mode(dir + "/backup.kvz"), 0600);
        QVERIFY(t.dialogs.log.Calls().contains("Progress.Create|Saving dump data..."));
        // The expected range maximum is size / 16384 with integer division: 0 gives 0, 16384 and
        // 16385 both give 1, and 1 MiB gives 64.
        QVERIFY(t.dialogs.log.Calls().contains(QStringLiteral("Progress.SetRange|0|%1").arg(size / 16384)));
        // A successful run logs no message box of any kind.
        QCOMPARE(t.dialogs.log.Count("MessageBox|"), 0);

        // One deflated entry named after the source file.
        unzFile uf = unzOpen64(QFile::encodeName(dir + "/backup.kvz").constData());
        QVERIFY(uf);
        QCOMPARE(unzGoToFirstFile(uf), UNZ_OK);
        unz_file_info64 info;
        char name[260];
        QCOMPARE(unzGetCurrentFileInfo64(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
        // The entry holds only the source's base name, not the folder path.
        QCOMPARE(QByteArray(name), QByteArray("kvc.mdb"));
        // Method 8 is deflate in the zip format; a stored entry would have method 0.
        QCOMPARE(info.compression_method, 8ul);
        QCOMPARE(qint64(info.uncompressed_size), size);
        // Exactly one entry: moving past the first reaches the end of the list.
        QCOMPARE(unzGoToNextFile(uf), UNZ_END_OF_LIST_OF_FILE);
        unzClose(uf);

        // A separate helper instance unpacks, so the round trip does not depend on state left in
        // the zipping instance.
        ZipArchiveHelper unzip;
        QVERIFY(unzip.UnzipFile(dir + "/backup.kvz", dir + "/restored.mdb"));
        QCOMPARE(ReadFile(dir + "/restored.mdb"), bytes);
        QCOMPARE(Mode(dir + "/restored.mdb"), 0600);
    }

    // Without installed dialogs there is no progress and no question, and it still works.
    void withoutDialogs()
    {
        TestApp t;
        // With no dialogs installed, one helper instance both packs and unpacks.
        t.App().SetDialogs(nullptr);
        const QString dir = TestEnv::NewFolder();
        // 40000 bytes spans three 16384-byte blocks, the last one partial.
        WriteFile(dir + "/a.bin", Content(40000));
        ZipArchiveHelper zip;
        QVERIFY(zip.ZipFile(dir + "/a.bin", dir + "/a.zip"));
        QVERIFY(zip.UnzipFile(dir + "/a.zip", dir + "/b.bin"));
        QCOMPARE(ReadFile(dir + "/b.bin"), Content(40000));
    }

    // Damaged archives fail; they are neither copied nor half-written.
    void corrupted_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("data byte flipped") << "data";
        QTest::newRow("checksum wrong in both headers") << "crc";
        QTest::newRow("truncated") << "truncate";
        QTest::newRow("only a signature") << "signature";
    }
    void corrupted()
    {
        QFETCH(QString, damage);
        TestApp t;
        const QString dir = TestEnv::NewFolder();
        const QByteArray bytes = Content(100000);
        WriteFile(dir + "/kvc.mdb", bytes);
        ZipArchiveHelper zip;
        QVERIFY(zip.ZipFile(dir + "/kvc.mdb", dir + "/backup.kvz"));

        QByteArray archive = ReadFile(dir + "/backup.kvz");
        // These are the zip signatures of the local file header and the central directory header;
        // in a one-entry archive the local header sits at offset 0 and the central header follows
        // the compressed data.
        const int local = archive.indexOf("PK\x03\x04");
        const int central = archive.indexOf("PK\x01\x02");
        QVERIFY(local == 0 && central > 0);
        if (damage == "data") {
            // XOR with 0x55 flips a byte halfway between the data start and the central directory,
            // so it lands inside the compressed data; this assumes the local header has no extra
            // field.
            const int dataStart = 30 + 7;  // local header + "kvc.mdb"
            archive[dataStart + (central - dataStart) / 2] = char(archive[dataStart + (central - dataStart) / 2] ^ 0x55);
        } else if (damage == "crc") {
            // Data intact, checksum wrong: only the check after the last block finds it.
            archive[local + 14] = char(archive[local + 14] ^ 0x01);
            // In the zip format the CRC-32 sits at offset 14 of the local header and at offset 16
            // of the central header; flipping the same bit in both keeps the two headers in
            // agreement.
            archive[central + 16] = char(archive[central + 16] ^ 0x01);
        } else if (damage == "truncate") {
            // Cutting the file in half drops the central directory, which sits at the end.
            archive.truncate(archive.size() / 2);
        } else {
            // Leaves a four-byte file that holds only a local-header signature.
            archive = QByteArray("PK\x03\x04", 4);
        }
        WriteFile(dir + "/backup.kvz", archive);

        ZipArchiveHelper unzip;
        QVERIFY(!unzip.UnzipFile(dir + "/backup.kvz", dir + "/restored.mdb"));
        // This guards against the damaged archive being taken as a plain backup and copied the way
        // notAnArchiveCopied expects; a missing file reads as empty, so it also passes.
        QVERIFY(ReadFile(dir + "/restored.mdb") != archive);
        QVERIFY(!QFile::exists(dir + "/restored.mdb"));
    }

    // A plain backup file (not zipped) is taken as it is, replacing the target.
    void notAnArchiveCopied()
    {
        TestApp t;
        const QString dir = TestEnv::NewFolder();
        // The data starts with a header that is not a zip signature; the explicit length keeps its
        // trailing NUL byte.
        const QByteArray bytes = QByteArray("SQLite format 3\0", 16) + Content(5000);
        WriteFile(dir + "/kvc_backup.kvz", bytes);
        // The target is pre-filled so the test shows the copy replaces it rather than appending to
        // it.
        WriteFile(dir + "/target.mdb", "old contents");
        ZipArchiveHelper unzip;
        QVERIFY(unzip.UnzipFile(dir + "/kvc_backup.kvz", dir + "/target.mdb"));
        QCOMPARE(ReadFile(dir + "/target.mdb"), bytes);
        QCOMPARE(Mode(dir + "/target.mdb"), 0600);

        // A missing source returns false instead of throwing, and creates no target.
        QVERIFY(!unzip.UnzipFile(dir + "/missing.kvz", dir + "/other.mdb"));
        QVERIFY(!QFile::exists(dir + "/other.mdb"));
    }

    void cancelZip_data()
    {
        // Columns: the answer given to the cancel question, the expected ZipFile result, and
        // whether an older archive already sits at the target.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("older");
        QTest::newRow("Yes stops and deletes") << int(MsgBox::IdYes) << false << false;
        QTest::newRow("Yes stops, the older file stays") << int(MsgBox::IdYes) << false << true;
        QTest::newRow("No goes on") << int(MsgBox::IdNo) << true << false;
        QTest::newRow("No goes on and replaces the older file") << int(MsgBox::IdNo) << true << true;
    }
    void cancelZip()
    {
        QFETCH(int, answer);
        QFETCH(bool, result);
        QFETCH(bool, older);
        TestApp t;
        const QString dir = TestEnv::NewFolder();
        WriteFile(dir + "/kvc.mdb", Content(100000));
        if (older)
            WriteFile(dir + "/backup.kvz", "an older backup");
        // The fake dialogs are set to ask for cancelling at step 2, and the queued answer replies
        // to the confirmation box that follows; exactly one such box is expected.
        t.dialogs.cancelAtStep = 2;
        t.dialogs.QueueAnswer(answer);
        ZipArchiveHelper zip;
        QCOMPARE(zip.ZipFile(dir + "/kvc.mdb", dir + "/backup.kvz"), result);
        QCOMPARE(t.dialogs.log.Count("MessageBox|Are you sure you want to Cancel?|"), 1);
        // The archive exists if zipping went on (No), or if an older file was there before; after
        // Yes with no older file, nothing is left.
        QCOMPARE(QFile::exists(dir + "/backup.kvz"), result || older);
        // Nothing but the archive's name and its source: no temporary file left beside.
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                 1 + int(result || older));
        // After Yes, an older archive keeps its exact contents, so the new archive never overwrote
        // it before the cancel.
        if (older && !result)
            QCOMPARE(ReadFile(dir + "/backup.kvz"), QByteArray("an older backup"));
        // After No, the finished archive must unpack to the original bytes.
        if (result) {
            QVERIFY(zip.UnzipFile(dir + "/backup.kvz", dir + "/back.mdb"));
            QCOMPARE(ReadFile(dir + "/back.mdb"), Content(100000));
        }
    }

    void cancelUnzip()
    {
        TestApp t;
        const QString dir = TestEnv::NewFolder();
        WriteFile(dir + "/kvc.mdb", Content(100000));
        // The archive is built before any cancel is configured, so only the unzip below is
        // interrupted.
        QVERIFY(ZipArchiveHelper().ZipFile(dir + "/kvc.mdb", dir + "/backup.kvz"));
        t.dialogs.cancelAtStep = 1;
        t.dialogs.QueueAnswer(MsgBox::IdYes);
        ZipArchiveHelper unzip;
        QVERIFY(!unzip.UnzipFile(dir + "/backup.kvz", dir + "/back.mdb"));
        QCOMPARE(t.dialogs.log.Count("MessageBox|Are you sure you want to Cancel?|"), 1);
    }

    void unopenableFilesThrow()
    {
        TestApp t;
        const QString dir = TestEnv::NewFolder();
        ZipArchiveHelper zip;
        // A missing source throws FileException and leaves no archive behind.
        QVERIFY_THROWS_EXCEPTION(FileException, zip.ZipFile(dir + "/missing.mdb", dir + "/a.kvz"));
        QVERIFY(!QFile::exists(dir + "/a.kvz"));
        WriteFile(dir + "/kvc.mdb", "x");
        // A target inside a nonexistent folder throws as well, rather than returning false.
        QVERIFY_THROWS_EXCEPTION(FileException, zip.ZipFile(dir + "/kvc.mdb", dir + "/no/such/folder/a.kvz"));
    }

    // A link where the archive or the unpacked file goes is not written
    // through: the file it points to stays as it was.
    void linkNotWrittenThrough()
    {
        TestApp t;
        const QString dir = TestEnv::NewFolder();
        WriteFile(dir + "/kvc.mdb", "db");
        WriteFile(dir + "/payment.key", "k1");
        ZipArchiveHelper zip;
        QVERIFY(zip.ZipFile(dir + "/kvc.mdb", dir + "/backup.kvz"));
        // A link at the archive path points to another file; ZipFile throws, and the path is still
        // a link afterwards.
        QVERIFY(QFile::link(dir + "/payment.key", dir + "/a.kvz"));
        QVERIFY_THROWS_EXCEPTION(FileException, zip.ZipFile(dir + "/kvc.mdb", dir + "/a.kvz"));
        QVERIFY(QFileInfo(dir + "/a.kvz").isSymLink());
        QVERIFY(QDir().mkdir(dir + "/folder.kvz"));
        // A directory at the target also makes ZipFile throw, and it stays a directory.
        QVERIFY_THROWS_EXCEPTION(FileException, zip.ZipFile(dir + "/kvc.mdb", dir + "/folder.kvz"));
        QVERIFY(QFileInfo(dir + "/folder.kvz").isDir());
        QVERIFY(QFile::link(dir + "/payment.key", dir + "/back.mdb"));
        // Unpacking onto a link throws too; the final check shows the linked file still holds its
        // original two bytes.
        QVERIFY_THROWS_EXCEPTION(FileException, zip.UnzipFile(dir + "/backup.kvz", dir + "/back.mdb"));
        QCOMPARE(ReadFile(dir + "/payment.key"), QByteArray("k1"));
    }
};

KORVANT_TEST_MAIN(TestZip)
#include "tst_zip.moc"
