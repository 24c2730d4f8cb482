// Settings, window layouts and the ITrackPro ini reader.

#include "FakeKeyring.h"
#include "TestApp.h"
#include "TestEnv.h"

#include "app/XLayoutSettings.h"
#include "app/XSettings.h"

#include <QFile>
#include <QLockFile>
#include <QSettings>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <sys/stat.h>

// Each private slot is a test case, and each _data slot feeds rows to its namesake through QFETCH.
class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void defaults_data();
    void defaults();
    void roundTrip();
    void passwordOnlyWithAutoLogin();
    void passwordKeptOutOfTheFile_data();
    void passwordKeptOutOfTheFile();
    void passwordInTheFileKeptTillAKeyringHasIt_data();
    void passwordInTheFileKeptTillAKeyringHasIt();
    void noKeyringAndNoPasswordSaidSo();
    void firstRunCreatesShortcut();
    void urlOptionNeverWritten();
    void fileIsPrivate();
    void hostIni_data();
    void hostIni();
    void hostIniMissing();
    void columnLayout_data();
    void columnLayout();
    void placementMinimisedNotApplied();
    void writesAsideLeaveTheWindowsThread_data();
    void writesAsideLeaveTheWindowsThread();
    void workersWaitForTheirWrite();
    void writesAsideReachTheFileAtTheEnd();
};

namespace {
// Holds the settings file's lock, as another writer of the file would while
// its sync waits for a slow disk, until Release or at most a few seconds: a
// write made while it stands cannot reach the file.
class FileLockHolder
{
public:
    // The lock is the ".lock" file next to the settings file, the one a writer of that file waits
    // for.
    explicit FileLockHolder(const QString &settingsFile) : m_lock(settingsFile + QStringLiteral(".lock"))
    {
        // A stale time of 0 turns off stale detection, so no waiting writer breaks the lock
        // however long it stands.
        m_lock.setStaleLockTime(0);
        // Fails the current test if the lock is already held elsewhere.
        QVERIFY(m_lock.tryLock());
        // The holder thread waits up to five seconds for Release, then unlocks from its own
        // thread; m_timedOut records whether the bound was reached.
        m_thread = std::thread([this] {
            std::unique_lock<std::mutex> l(m_mutex);
            // The predicate covers spurious wakeups, and also a Release that arrives before the
            // wait begins.
            m_timedOut = !m_released.wait_for(l, std::chrono::seconds(5), [this] { return m_release; });
            m_lock.unlock();
            m_unlocked = true;
            m_released.notify_all();
        });
    }
    ~FileLockHolder() { Release(); }
    // True when the lock stood until its bound: something waited for it.
    bool Release()
    {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            // Set under the mutex so the holder thread cannot miss it between its check and its
            // wait.
            m_release = true;
            m_released.notify_all();
        }
        // A second Release, such as the destructor's after an explicit call, finds the thread
        // already joined and just returns the stored answer.
        if (m_thread.joinable())
            m_thread.join();
        return m_timedOut;
    }
    // Becomes true only once the holder thread has unlocked, at Release or at the five-second
    // bound; so if a call on the test's thread waited for the file, this is already true when that
    // call returns.
    bool Unlocked()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_unlocked;
    }

private:
    QLockFile m_lock;
    // Guards the three flags below, which the test's thread and the holder thread share.
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_release = false;
    bool m_timedOut = false;
    bool m_unlocked = false;
    std::thread m_thread;
};

// Every part that writes the settings file, with the key it writes and the
// value it leaves there.
struct FileWriter
{
    const char *name;
    std::function<void()> write;
    QString key;
    QVariant value;
};

const QList<FileWriter> &FileWriters()
{
    // Built once on first use; each row's write runs on the calling thread and leaves its key
    // holding the listed value.
    static const QList<FileWriter> writers = {
        {"the settings' Save",
         [] {
             theSettings().SetInt(Setting::BlinkNewInfo, 1);
             QVERIFY(theSettings().Save());
         },
         QStringLiteral("Settings/BlinkNewInfo"), 1},
        {"a list's column widths",
         [] {
             XLayoutSettings l(QStringLiteral("Leads"), 2);
             // Widths are stored with a comma after each one, hence "140,90,".
             l.StoreColumns({140, 90});
         },
         QStringLiteral("Settings/Layout/LeadsColumn"), QStringLiteral("140,90,")},
        {"a window's placement",
         [] {
             XLayoutSettings l(QStringLiteral("NewMessage"));
             // Stored under the window's name followed by "Placement", and compared byte for byte.
             l.StorePlacement("placed", false);
         },
         QStringLiteral("Settings/Layout/NewMessagePlacement"), QByteArray("\x1placed")},
    };
    return writers;
}

QVariant InFile(const QString &file, const QString &key)
{
    // A new QSettings reads from disk, so this shows what reached the file rather than a value
    // held in memory.
    return QSettings(file, QSettings::IniFormat).value(key);
}
} // namespace

// A write of the file syncs it to the disk, which a loaded disk holds for
// long: the window's thread hands it over and goes on, and reads what it
// wrote at once.
void TestSettings::writesAsideLeaveTheWindowsThread_data()
{
    QTest::addColumn<int>("writer");
    // One row per writer, named after it.
    for (int i = 0; i < FileWriters().size(); ++i)
        QTest::newRow(FileWriters().at(i).name) << i;
}

void TestSettings::writesAsideLeaveTheWindowsThread()
{
    QFETCH(int, writer);
    const FileWriter &w = FileWriters().at(writer);
    // Settings are installed and initialised on this TestApp's own file.
    TestApp t({.installSettings = true, .initSettings = true});
    // With this on, writes are handed to another thread, which waits for the file's lock there.
    theSettings().SetWritesAside(true);
    {
        FileLockHolder held(t.SettingsFile());
        w.write();
        // Had the write waited on this thread, the holder would have let go at its five-second
        // bound before write() returned.
        QVERIFY2(!held.Unlocked(), "the write waited for the file on the window's thread");
        // The value is visible in memory at once, even though it has not reached the file.
        QCOMPARE(theSettings().StoredValue(w.key).toByteArray(), w.value.toByteArray());
        // false: nothing kept the lock standing until the bound.
        QVERIFY(!held.Release());
    }
    // Now that the lock is free, FlushWrites waits for the writes handed aside.
    QVERIFY(theSettings().FlushWrites());
    QCOMPARE(InFile(t.SettingsFile(), w.key).toByteArray(), w.value.toByteArray());
}

// Any other thread's write waits for the file, after the window's earlier ones.
void TestSettings::workersWaitForTheirWrite()
{
    TestApp t({.installSettings = true, .initSettings = true});
    theSettings().SetWritesAside(true);
    FileLockHolder held(t.SettingsFile());
    // Queued from the window's thread while the lock is held.
    theSettings().WriteStore({{QStringLiteral("Sheduler/EventType"), 1}});
    bool written = false;
    QVariant seen;
    // The worker's write blocks on the file until the lock goes and is made after the earlier
    // queued write, so reading the file on its return shows 2; the reverse order would leave 1.
    std::thread worker([&] {
        written = theSettings().WriteStore({{QStringLiteral("Sheduler/EventType"), 2}});
        seen = InFile(t.SettingsFile(), QStringLiteral("Sheduler/EventType"));
    });
    // Freed from this thread while the worker waits.
    QVERIFY(!held.Release());
    worker.join();
    // written and seen are read only after the join, which orders these reads after the worker's
    // writes.
    QVERIFY(written);
    QCOMPARE(seen.toInt(), 2);
}

// The end makes every write handed aside; a write after it is made at once.
void TestSettings::writesAsideReachTheFileAtTheEnd()
{
    TestApp t({.installSettings = true, .initSettings = true});
    theSettings().SetWritesAside(true);
    {
        FileLockHolder held(t.SettingsFile());
        // 77 is queued while the lock stands.
        theSettings().SetInt(Setting::PollTimeout, 77);
        theSettings().Save();
        QVERIFY(!held.Release());
    }
    // EndWorkers writes out everything handed aside before it returns.
    theSettings().EndWorkers();
    QCOMPARE(InFile(t.SettingsFile(), QStringLiteral("Settings/PollTimeout")).toInt(), 77);
    theSettings().SetInt(Setting::PollTimeout, 78);
    QVERIFY(theSettings().Save());
    // After the end, Save writes at once, so 78 is in the file straight away.
    QCOMPARE(InFile(t.SettingsFile(), QStringLiteral("Settings/PollTimeout")).toInt(), 78);
}

void TestSettings::defaults_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    // Each row names a setting and the value init gives it on a fresh file; string values are
    // compared through GetString, all others through GetInt.
    const QList<std::pair<const char *, QVariant>> rows = {
        {Setting::AutoLogin, 1},       {Setting::AutoRun, 1},  // a negative value becomes 1
        {Setting::AutoReply, 1},       {Setting::AutoITPImport, 0},
        {Setting::DispAlertForDeals, 0}, {Setting::PollTimeout, 180},
        {Setting::MaxRepliesOnQuery, 3}, {Setting::MaxRepliesOnQueryCars, 4},
        {Setting::DefaultMarket, 1},   {Setting::MinAutoReplyRating, 2},
        {Setting::BlinkNewInfo, 0},    {Setting::BlinkSetNewInfo, 1},
        {Setting::ImportIgnoreId, 1},  {Setting::MonitorChanges, 0},
        {Setting::ServerURL, QString(DefaultServerUrl)},
        {Setting::ITrackProIniFilePath, QString("C:\\Program Files\\ISoft Data Systems\\ITrack Pro\\host.ini")},
        {Setting::Password, QString()},
    };
    for (const auto &[name, value] : rows)
        QTest::newRow(name) << QString(name) << value;
}

void TestSettings::defaults()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    TestApp t({.installSettings = true, .initSettings = true});
    // n keeps the Latin-1 bytes alive while their pointer is passed.
    const QByteArray n = name.toLatin1();
    if (value.typeId() == QMetaType::QString)
        QCOMPARE(theSettings().GetString(n.constData()), value.toString());
    else
        QCOMPARE(theSettings().GetInt(n.constData()), value.toInt());
}

void TestSettings::roundTrip()
{
    TestApp t;
    XSettings &s = theSettings();
    s.SetInt(Setting::PollTimeout, 42);
    s.SetInt(Setting::MonitorChanges, 1);
    s.SetString(Setting::LastBackupFile, "/tmp/a b/kvc_2026-01-01.kvz");
    s.SetString(Setting::ITPInstallPath, "C:\\x\\y");
    QVERIFY(s.Save());
    // A second XSettings on the same file stands for the next start.
    XSettings other(t.SettingsFile());
    other.init();
    QCOMPARE(other.GetInt(Setting::PollTimeout), 42);
    QCOMPARE(other.GetInt(Setting::MonitorChanges), 1);
    // A path with a blank and a path with backslashes come back unchanged.
    QCOMPARE(other.GetString(Setting::LastBackupFile), QString("/tmp/a b/kvc_2026-01-01.kvz"));
    QCOMPARE(other.GetString(Setting::ITPInstallPath), QString("C:\\x\\y"));
    // Integers stay integers in the file; groups as named.
    QSettings raw(t.SettingsFile(), QSettings::IniFormat);
    QCOMPARE(raw.value("Settings/PollTimeout").toString(), QString("42"));
    // MonitorChanges lives under Settings/Import, not directly under Settings.
    QCOMPARE(raw.value("Settings/Import/MonitorChanges").toInt(), 1);
}

void TestSettings::passwordOnlyWithAutoLogin()
{
    TestApp t;
    theSettings().SetString(Setting::Password, "secret");
    theSettings().SetInt(Setting::AutoLogin, 0);
    theSettings().Save();
    QSettings raw(t.SettingsFile(), QSettings::IniFormat);
    // With AutoLogin 0, no password is written.
    QCOMPARE(raw.value("Settings/Password").toString(), QString());
    theSettings().SetInt(Setting::AutoLogin, 1);
    theSettings().Save();
    // sync() makes this QSettings read the file again after the second Save.
    raw.sync();
    // No Secret Service answers here: the file keeps it, and the log says so.
    QCOMPARE(raw.value("Settings/Password").toString(), QString("secret"));
    QVERIFY(t.LogText().contains("No Secret Service answers"));
}

// A Secret Service is there (or came after the start): whatever it answers
// to the write, the password stays out of the file.
void TestSettings::passwordKeptOutOfTheFile_data()
{
    QTest::addColumn<bool>("cameLater");
    QTest::addColumn<int>("writeAnswer");  // -1: the write goes through
    QTest::addColumn<bool>("inKeyring");
    // In the first row the keyring is off the bus at the first probe and back before the save,
    // which must still store the password there; in the other two rows the keyring refuses the
    // write and ends up holding nothing.
    QTest::newRow("password manager started after the program") << true << -1 << true;
    QTest::newRow("write fails with another error") << false << int(Keyring::Answer::Failed) << false;
    QTest::newRow("write refused") << false << int(Keyring::Answer::Denied) << false;
}

void TestSettings::passwordKeptOutOfTheFile()
{
    QFETCH(bool, cameLater);
    QFETCH(int, writeAnswer);
    QFETCH(bool, inKeyring);
    TestApp t;
    FakeKeyring keyring;
    const QString account = QStringLiteral("P-3003");
    // Keyring entries are kept per account, keyed by this passport id.
    theApp().GetSession().SetPassportId(account);
    if (cameLater) {
        keyring.Set([](FakeKeyring::State &s) { s.onBus = false; });
        // While the keyring is off the bus, a read answers Unavailable and IsAvailable turns
        // false.
        QCOMPARE(Keyring::Read(QStringLiteral("probe"), nullptr), Keyring::Result::Unavailable);
        QVERIFY(!Keyring::IsAvailable());
        keyring.Set([](FakeKeyring::State &s) { s.onBus = true; });
    }
    if (writeAnswer >= 0)
        keyring.Set([&](FakeKeyring::State &s) { s.failWrite.insert(account, Keyring::Answer(writeAnswer)); });
    theSettings().SetInt(Setting::AutoLogin, 1);
    theSettings().SetString(Setting::Password, QStringLiteral("typed-pw-9"));
    QVERIFY(theSettings().Save());
    QFile file(t.SettingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("typed-pw-9"));
    // The log line for a password kept in the file must be absent.
    QVERIFY(!t.LogText().contains("is kept in"));
    QCOMPARE(keyring.Get<QByteArray>([&](FakeKeyring::State &s) { return s.entries.value(account); }),
             inKeyring ? QByteArray("typed-pw-9") : QByteArray());
    // Whatever the keyring answered, the password stays in memory.
    QCOMPARE(theSettings().GetString(Setting::Password), QStringLiteral("typed-pw-9"));
}

// An older settings file holds the password and the keyring does not take
// it (locked, its unlock or new-keyring prompt cancelled, another failure):
// the file keeps it, through saves and to the next start, which logs in by
// itself; the first start whose keyring takes it moves it out of the file.
void TestSettings::passwordInTheFileKeptTillAKeyringHasIt_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::newRow("locked") << "locked";
    QTest::newRow("unlock prompt cancelled") << "denied";
    QTest::newRow("new keyring prompt cancelled") << "failed";
}

void TestSettings::passwordInTheFileKeptTillAKeyringHasIt()
{
    QFETCH(QString, refusal);
    const QString account = QStringLiteral("P-3005");
    TestApp t;
    FakeKeyring keyring;
    {
        // Written inside a block so this QSettings syncs to the file when destroyed, before the
        // app's settings read it.
        QSettings raw(t.SettingsFile(), QSettings::IniFormat);
        raw.setValue("Settings/AutoLogin", 1);
        raw.setValue("Settings/Password", "file-held-pw");
    }
    const auto fileHolds = [&] {
        QFile file(t.SettingsFile());
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("file-held-pw");
    };
    // refuse(true) sets up the fake keyring for each row: "locked" locks reads and writes,
    // "denied" locks writes only, and "failed" makes the write for this account answer Failed.
    // refuse(false) lifts all three.
    const auto refuse = [&](bool on) {
        keyring.Set([&](FakeKeyring::State &s) {
            s.readsLocked = on && refusal == "locked";
            s.writesLocked = on && refusal != "failed";
            if (on && refusal == "failed")
                s.failWrite.insert(account, Keyring::Answer::Failed);
            else
                s.failWrite.clear();
        });
    };
    refuse(true);
    theApp().GetSession().SetPassportId(account);
    // init reads the file, which holds AutoLogin 1 and the password.
    theSettings().init();
    // The keyring refuses, so the password comes from the file and stays there.
    QCOMPARE(theSettings().LoadPassword(account), QString("file-held-pw"));
    QVERIFY(fileHolds());
    QVERIFY(t.LogText().contains("stays in " + t.SettingsFile() + " until the keyring takes it"));
    // A save meanwhile (an option changed) leaves it there too.
    theSettings().SetInt(Setting::PollTimeout, 200);
    QVERIFY(theSettings().Save());
    QVERIFY(fileHolds());

    // The next start, the keyring refusing still: automatic login as promised.
    {
        // A second XSettings on the file stands for the next start while the keyring still
        // refuses.
        XSettings next(t.SettingsFile());
        next.init();
        QVERIFY(next.IsOn(Setting::AutoLogin));
        QCOMPARE(next.LoadPassword(account), QString("file-held-pw"));
        QVERIFY(fileHolds());
    }
    // The keyring takes it: it leaves the file, and the start after reads it there.
    refuse(false);
    {
        XSettings next(t.SettingsFile());
        next.init();
        // Once the keyring accepts, loading the password moves it: the file loses it and the
        // keyring holds it.
        QCOMPARE(next.LoadPassword(account), QString("file-held-pw"));
    }
    QVERIFY(!fileHolds());
    QCOMPARE(keyring.Get<QByteArray>([&](FakeKeyring::State &s) { return s.entries.value(account); }),
             QByteArray("file-held-pw"));
    XSettings after(t.SettingsFile());
    after.init();
    // The start after that finds it in the keyring alone.
    QCOMPARE(after.LoadPassword(account), QString("file-held-pw"));
    QVERIFY(!fileHolds());
}

// No keyring and no password in the file: the log says none is kept.
void TestSettings::noKeyringAndNoPasswordSaidSo()
{
    TestApp t;
    theSettings().SetInt(Setting::AutoLogin, 1);
    QVERIFY(theSettings().Save());
    // LoadPassword gives an empty string when neither the file nor a keyring holds a password.
    QCOMPARE(theSettings().LoadPassword(QStringLiteral("P-3004")), QString());
    QSettings raw(t.SettingsFile(), QSettings::IniFormat);
    // No Password key is written at all, not even an empty one.
    QVERIFY(!raw.contains("Settings/Password"));
    QVERIFY2(!t.LogText().contains("is kept in"), qPrintable(t.LogText()));
    QVERIFY(t.LogText().contains("holds no saved password"));
}

void TestSettings::firstRunCreatesShortcut()
{
    TestApp t;
    // Removed so that init has to create it.
    QFile::remove(AppCore::StartupShortcutPath());
    // With no stored autorun value, init turns autorun on and creates the startup shortcut.
    theSettings().init();
    QVERIFY(QFile::exists(AppCore::StartupShortcutPath()));
    theSettings().Save();
    QSettings raw(t.SettingsFile(), QSettings::IniFormat);
    // The key is written as "Autorun", with a lower-case r.
    QCOMPARE(raw.value("Settings/Autorun").toInt(), 1);
    QVERIFY(!raw.contains("Settings/AutoRun"));  // one spelling only
    // A stored value is taken as it stands: no shortcut is made again.
    QFile::remove(AppCore::StartupShortcutPath());
    XSettings again(t.SettingsFile());
    again.init();
    QVERIFY(!QFile::exists(AppCore::StartupShortcutPath()));
}

void TestSettings::urlOptionNeverWritten()
{
    TestApp t({.commandLine = "-url http://other/kvp"});
    {
        QSettings raw(t.SettingsFile(), QSettings::IniFormat);
        raw.setValue("Settings/ServerURL", "http://stored/kvp");
    }
    theSettings().init();
    // In memory, the -url option wins over the stored value.
    QCOMPARE(theSettings().GetString(Setting::ServerURL), QString("http://other/kvp"));
    theSettings().Save();
    QSettings raw(t.SettingsFile(), QSettings::IniFormat);
    // Save leaves the stored URL as it was.
    QCOMPARE(raw.value("Settings/ServerURL").toString(), QString("http://stored/kvp"));
}

// Even a file that was there with 0644, under a umask that lets 0644 through.
void TestSettings::fileIsPrivate()
{
    TestApp t;
    theSettings().Save();
    // Sets 0644, which is readable by group and by others.
    QVERIFY(QFile::setPermissions(t.SettingsFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                        QFile::ReadOther));
    // A umask of 022 lets those read bits through, so only Save itself can remove them.
    const mode_t oldMask = ::umask(022);
    theSettings().Save();
    ::umask(oldMask);
    // After Save, no group or other permission bit is left.
    QCOMPARE(QFileInfo(t.SettingsFile()).permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             0);
}

void TestSettings::hostIni_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("exportFolder");
    QTest::addColumn<QString>("imagesFolder");
    // Section and key names match whatever their case, and a value ending in a backslash loses it;
    // a drive path or a path starting with two backslashes is taken as given.
    QTest::newRow("absolute") << QByteArray("[KORVANT]\nExportFolder = D:\\exports\n[General]\nimagesdir=\\\\srv\\img\\\n")
                              << "D:\\exports" << "\\\\srv\\img";
    // A relative value, or one starting with a single backslash, is placed under the folder
    // holding the ini file and joined with '/'.
    QTest::newRow("relative") << QByteArray("[Korvant]\nexportfolder=exports\n[general]\nimagesdir=\\pics\\\n")
                              << "<dir>/exports" << "<dir>/pics";
    // Missing keys give fixed folder names under the ini file's folder.
    QTest::newRow("missing keys") << QByteArray("[other]\nx=1\n") << "<dir>/korvant" << "<dir>/images";
}

void TestSettings::hostIni()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, exportFolder);
    QFETCH(QString, imagesFolder);
    TestApp t;
    const QString dir = TestEnv::NewFolder("itrack");
    QFile f(dir + "/host.ini");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(ini);
    f.close();
    // The ini path is itself a setting, so each row points it at its own file.
    theSettings().SetString(Setting::ITrackProIniFilePath, dir + "/host.ini");
    QCOMPARE(theSettings().GetExportFolder(), exportFolder.replace("<dir>", dir));
    QCOMPARE(theSettings().GetImagesFolder(), imagesFolder.replace("<dir>", dir));
}

void TestSettings::hostIniMissing()
{
    TestApp t;
    theSettings().SetString(Setting::ITrackProIniFilePath, TestEnv::Root() + "/nothing/host.ini");
    try {
        // The missing ini makes GetExportFolder throw a FileException carrying the FileNotFound
        // cause and the path it tried.
        theSettings().GetExportFolder();
        QFAIL("no exception");
    } catch (const FileException &e) {
        QCOMPARE(e.GetCause(), FileException::FileNotFound);
        QVERIFY(e.Path().endsWith("nothing/host.ini"));
    }
}

void TestSettings::columnLayout_data()
{
    QTest::addColumn<QString>("stored");  // empty: never saved
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QList<int>>("widths");
    // Never saved: the layout is invalid and every width is 0, while the list still has the
    // layout's two columns.
    QTest::newRow("never saved") << QString() << false << QList<int>{0, 0};
    QTest::newRow("two widths") << "120,80," << true << QList<int>{120, 80};
    // Only widths followed by a comma are read, so "120,80" yields 120, leaves the second width at
    // 0 and makes the layout invalid.
    QTest::newRow("no trailing comma") << "120,80" << false << QList<int>{120, 0};
    // A width that is not a number reads as 0 without making the layout invalid.
    QTest::newRow("not a number") << "x,80," << true << QList<int>{0, 80};
}

void TestSettings::columnLayout()
{
    QFETCH(QString, stored);
    QFETCH(bool, valid);
    QFETCH(QList<int>, widths);
    TestApp t;
    if (!stored.isEmpty()) {
        QSettings raw(t.SettingsFile(), QSettings::IniFormat);
        // The key is the layout's name followed by "Column", under Settings/Layout.
        raw.setValue("Settings/Layout/ListColumn", stored);
    }
    // 2 is the layout's column count.
    XLayoutSettings layout("List", 2);
    layout.Load();
    QCOMPARE(layout.IsValid(), valid);
    QCOMPARE(layout.Columns(), widths);
}

void TestSettings::placementMinimisedNotApplied()
{
    TestApp t;
    {
        XLayoutSettings l("MainFrm");
        l.StoreColumns({});  // no effect on a placement
        l.StorePlacement("geometry-bytes", false);
    }  // saved when destroyed
    {
        XLayoutSettings l("MainFrm");
        l.Load();
        QCOMPARE(l.RestorePlacement(), QByteArray("geometry-bytes"));
        l.StorePlacement("minimised", true);
    }
    XLayoutSettings l("MainFrm");
    l.Load();
    // A placement stored as minimised reads back empty and leaves the layout invalid, so a
    // minimised state is never restored.
    QVERIFY(l.RestorePlacement().isEmpty());
    QVERIFY(!l.IsValid());
    XLayoutSettings cols("Wide", 2);
    cols.StoreColumns({10, 20, 30});
    // StoreColumns keeps only as many widths as the layout's column count.
    QCOMPARE(cols.Columns(), (QList<int>{10, 20}));
    // FormatColumns puts a comma after every width, the last one included.
    QCOMPARE(XLayoutSettings::FormatColumns({120, 80, 200}), QString("120,80,200,"));
}

KORVANT_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
