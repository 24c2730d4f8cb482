/*
 * Keeps the program's settings: a fixed table of named entries with defaults, an in-memory copy of
 * their values behind m_mutex, and the INI file behind them. init fills the copy from the file,
 * getters and setters work on the copy, and Save writes every grouped entry through WriteStore
 * after bringing the saved password in line with the desktop keyring. WriteStore either writes the
 * file at once under m_fileMutex or, with writes aside, mirrors the change into m_stored and
 * queues it for the thread RunWriter runs; EndWorkers drains that queue and must end the thread
 * before the object goes. The file also reads ITrackPro's host.ini with its own small parser and
 * derives the export and images folders from it.
 */
#include "XSettings.h"

#include "AppCore.h"
#include "Constants.h"
#include "Keyring.h"
#include "ThreadWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace {
// Group names given to entries; an entry's file key is group + "/" + name, e.g.
// "Settings/PollTimeout".
constexpr char S[] = "Settings";
constexpr char I[] = "Settings/Import";
using E = XSettings::Entry;
} // namespace

const QList<XSettings::Entry> &XSettings::Table()
{
    using namespace Setting;
    // Built once on first use; Find hands out pointers into it, which stay valid for the run.
    // Entries with a null group (RunTimeFlag) are never read from or written to the file, and
    // AutoRun's default of -1 is what init takes as a first run.
    static const QList<Entry> table = {
        {PassportId, S, E::String, QString()},
        {Password, S, E::String, QString()},
        {ServerURL, S, E::String, QString::fromLatin1(DefaultServerUrl)},
        {AutoLogin, S, E::Int, 1},
        {AutoRun, S, E::Int, -1},
        {AutoReply, S, E::Int, 1},
        {AutoReplyCars, S, E::Int, 1},
        {AutoPool, S, E::Int, 1},
        {AutoITPImport, S, E::Int, 0},
        {CheckStartup, S, E::Int, 1},
        {CloseConfirm, S, E::Int, 1},
        {SendQuoteConfirm, S, E::Int, 1},
        {SendQueryConfirm, S, E::Int, 1},
        {SendOrderUpdConfirm, S, E::Int, 1},
        {DeleteConfirm, S, E::Int, 1},
        {DispAlertsOnInc, S, E::Int, 1},
        {PlaySoundOnInc, S, E::Int, 1},
        {PurgeExpired, S, E::Int, 1},
        {DispAlertForQrs, S, E::Int, 1},
        {DispAlertForQts, S, E::Int, 1},
        {DispAlertForMsgs, S, E::Int, 1},
        {DispAlertForDeals, S, E::Int, 0},
        {DispAlertForOrders, S, E::Int, 1},
        {PollTimeout, S, E::Int, 180},
        {MaxRepliesOnQuery, S, E::Int, 3},
        {MaxRepliesOnQueryCars, S, E::Int, 4},
        {RunTimeFlag, nullptr, E::Int, 0},
        {DefaultImportType, S, E::Int, 0},
        {ImportIgnoreId, S, E::Int, 1},
        {ImportIDsEqualsOperation, S, E::Int, 1},
        {ImportAutomaticallyDaily, S, E::Int, 1},
        {ImportAutomaticallyDailyPromt, S, E::Int, 1},
        {Import1SrcFile, S, E::String, QString()},
        {Import2SrcFile, S, E::String, QString()},
        {Import3SrcFile, S, E::String, QString()},
        {ITPInstallPath, S, E::String, QStringLiteral("C:\\Program Files\\ISoft Data Systems\\ITrack Pro")},
        {MonitorChanges, I, E::Int, 0},
        {ImportEveryTime, I, E::Int, 0},
        {ImportNow, I, E::Int, 0},
        {PromptOnDataReady, I, E::Int, 0},
        {ITrackProIniFilePath, I, E::String,
         QStringLiteral("C:\\Program Files\\ISoft Data Systems\\ITrack Pro\\host.ini")},
        {CSVImportFilePath, I, E::String, QString()},
        {KVInventoryFilePath, I, E::String, QString()},
        {CapInventoryFilePath, I, E::String, QString()},
        {DefaultMarket, S, E::Int, 1},
        {SaveToInventoryCars, S, E::Int, 0},
        {SaveToInventoryParts, S, E::Int, 0},
        {MinAutoReplyRating, S, E::Int, 2},
        {MinAutoReplyRatingCars, S, E::Int, 2},
        {BlinkNewInfo, S, E::Int, 0},
        {BlinkSetNewInfo, S, E::Int, 1},
        {LastBackupFile, S, E::String, QString()},
        {LastFileFolder, S, E::String, QString()},
        {LastPictureFolder, S, E::String, QString()},
        // The plain-http servers ("scheme://host:port", blank between them) the
        // member agreed to send the password and the session to (XRequest).
        {"UnencryptedServers", S, E::String, QString()},
    };
    return table;
}

XSettings &theSettings()
{
    return Globals::Require<XSettings>(GlobalSlot::Settings, "theSettings");
}

XSettings *theSettingsIfAny()
{
    return Globals::As<XSettings>(GlobalSlot::Settings);
}

// The QSettings here only yields the user's INI path for the app name; it is dropped once the
// other constructor has the name.
XSettings::XSettings()
    : XSettings(QSettings(QSettings::IniFormat, QSettings::UserScope, QLatin1String(Korvant::AppName),
                          QLatin1String(Korvant::AppName))
                    .fileName())
{
}

XSettings::XSettings(const QString &fileName) : m_fileName(fileName)
{
    // Values start at their defaults, so getters answer sensibly before init has read the file.
    for (const Entry &e : Table())
        m_values.insert(QLatin1String(e.name), e.defaultValue);
}

// Linear search by C string; only the setters' debug assertions use it.
const XSettings::Entry *XSettings::Find(const char *name) const
{
    for (const Entry &e : Table()) {
        if (qstrcmp(e.name, name) == 0)
            return &e;
    }
    return nullptr;
}

std::unique_ptr<QSettings> XSettings::OpenStore() const
{
    // A fresh QSettings for each use, so no QSettings object is ever shared between threads.
    return std::make_unique<QSettings>(m_fileName, QSettings::IniFormat);
}

XSettings::~XSettings()
{
    EndWorkers();
}

bool XSettings::ApplyToFile(const StoreChanges &changes)
{
    // Serialises the writer thread and direct writes, so two syncs of the file never overlap.
    std::lock_guard<std::mutex> file(m_fileMutex);
    auto store = OpenStore();
    for (const auto &[key, value] : changes) {
        // An invalid QVariant is the removal marker used across WriteStore callers.
        if (value.isValid())
            store->setValue(key, value);
        else
            store->remove(key);
    }
    store->sync();
    // It may hold the password: the user's alone.
    QFile::setPermissions(m_fileName, QFile::ReadOwner | QFile::WriteOwner);
    return store->status() == QSettings::NoError;
}

void XSettings::SetWritesAside(bool on)
{
    // Turning off: EndWorkers first lets the writer write everything queued, and only then are
    // reads sent back to the file.
    if (!on) {
        EndWorkers();
        std::lock_guard<std::mutex> lock(m_asideMutex);
        m_aside = false;
        m_stored.clear();
        return;
    }
    QHash<QString, QVariant> stored;
    {
        // The file is read before taking m_asideMutex so a slow read blocks no caller; a second
        // call that finds writes already aside throws this copy away.
        auto store = OpenStore();
        for (const QString &key : store->allKeys())
            stored.insert(key, store->value(key));
    }
    std::lock_guard<std::mutex> lock(m_asideMutex);
    if (m_aside)
        return;
    m_stored = std::move(stored);
    m_aside = true;
    m_writerRunning = true;
    m_writerStopped = false;
    // Reset just above so a writer ended by an earlier turn-off can be started again.
    m_writer = std::thread([this] { RunWriter(); });
}

void XSettings::RunWriter()
{
    std::unique_lock<std::mutex> lock(m_asideMutex);
    for (;;) {
        // Ends only when stopped and nothing is queued, so a stop still writes every pending
        // change.
        m_asideChanged.wait(lock, [this] { return m_writerStopped || !m_pending.isEmpty(); });
        if (m_pending.isEmpty())
            break;
        StoreChanges batch;
        // Takes everything queued as one batch, so several saves made meanwhile cost a single
        // sync.
        batch.swap(m_pending);
        m_writing = true;
        // Unlocked during the slow write so callers can keep queueing and reading m_stored.
        lock.unlock();
        const bool written = ApplyToFile(batch);
        if (!written) {
            if (AppCore *app = theAppIfAny())
                app->WriteLog(QStringLiteral("Cannot write the settings file %1").arg(m_fileName),
                              QStringLiteral("Settings"), 1);
        }
        lock.lock();
        m_writing = false;
        m_lastWriteFailed = !written;
        m_asideChanged.notify_all();
    }
    // Waiters in WriteStore and FlushWrites whose predicate is !m_writerRunning are released here.
    m_writerRunning = false;
    m_asideChanged.notify_all();
}

bool XSettings::WriteStore(const StoreChanges &changes)
{
    std::unique_lock<std::mutex> lock(m_asideMutex);
    // m_stored changes first, so StoredValue on any thread sees the new value before the file has
    // it.
    if (m_aside) {
        for (const auto &[key, value] : changes) {
            if (value.isValid())
                m_stored.insert(key, value);
            else
                m_stored.remove(key);
        }
    }
    const bool handed = m_aside && m_writerRunning && !m_writerStopped;
    if (handed) {
        m_pending.append(changes);
        m_asideChanged.notify_all();
        // The window's thread does not wait: it gets the outcome of the last finished batch, not
        // of this one, and a failure of this one only shows in the log.
        if (IsOnMainThread())
            return !m_lastWriteFailed;
    }
    // Any other thread waits for its write, made after what was handed before.
    m_asideChanged.wait(lock, [this] { return (m_pending.isEmpty() && !m_writing) || !m_writerRunning; });
    // A handed write is done once the queue is empty and nothing is in flight; the last batch
    // included it, so its outcome is this write's.
    if (handed)
        return !m_lastWriteFailed;
    lock.unlock();
    return ApplyToFile(changes);
}

QVariant XSettings::StoredValue(const QString &key, const QVariant &defaultValue) const
{
    {
        std::lock_guard<std::mutex> lock(m_asideMutex);
        // With writes aside, the answer includes queued changes the file does not have yet.
        if (m_aside)
            return m_stored.value(key, defaultValue);
    }
    return OpenStore()->value(key, defaultValue);
}

bool XSettings::FlushWrites()
{
    std::unique_lock<std::mutex> lock(m_asideMutex);
    // Reports only the last batch's outcome; an earlier failed batch followed by a good one
    // returns true.
    m_asideChanged.wait(lock, [this] { return (m_pending.isEmpty() && !m_writing) || !m_writerRunning; });
    return !m_lastWriteFailed;
}

void XSettings::EndWorkers()
{
    {
        std::lock_guard<std::mutex> lock(m_asideMutex);
        // Set under the lock so the writer cannot miss the wake-up between its check and its wait.
        m_writerStopped = true;
        m_asideChanged.notify_all();
    }
    // Joined outside the lock, which the writer needs to finish; a second call finds nothing to
    // join.
    if (m_writer.joinable())
        m_writer.join();
}

void XSettings::init()
{
    AppCore *app = theAppIfAny();
    auto store = OpenStore();
    QHash<QString, QVariant> values;
    for (const Entry &e : Table()) {
        QVariant v = e.defaultValue;
        // Entries without a group keep their defaults.
        if (e.group) {
            const QString key = QLatin1String(e.group) + u'/' + QLatin1String(e.name);
            if (e.kind == Entry::Int) {
                bool ok = false;
                // A stored Int that does not parse falls back to the default, e.g. PollTimeout=abc
                // gives 180.
                const int n = store->value(key, e.defaultValue).toInt(&ok);
                v = ok ? n : e.defaultValue.toInt();
            } else {
                v = store->value(key, e.defaultValue).toString();
            }
        }
        values.insert(QLatin1String(e.name), v);
    }
    // A server URL given on the command line beats the file's.
    if (app && !app->ServerUrlOption().isEmpty())
        values.insert(QLatin1String(Setting::ServerURL), app->ServerUrlOption());
    values.insert(QLatin1String(Setting::RunTimeFlag), 0);

    bool createShortcut = false;
    // AutoRun below zero (the default, so no value in the file) marks a first run: it becomes 1
    // and the startup shortcut is made; the 1 reaches the file only at the next Save.
    if (values.value(QLatin1String(Setting::AutoRun)).toInt() < 0) {
        values.insert(QLatin1String(Setting::AutoRun), 1);
        createShortcut = true;
    }
    {
        // The whole map is swapped in at once, so readers never see it half filled.
        QMutexLocker lock(&m_mutex);
        m_values = values;
    }
    if (createShortcut && app)
        app->CreateStartupShortcut();
}

bool XSettings::Save()
{
    AppCore *app = theAppIfAny();
    QHash<QString, QVariant> values;
    {
        QMutexLocker lock(&m_mutex);
        // Copied so the keyring calls below run without m_mutex held.
        values = m_values;
    }
    const bool autoLogin = values.value(QLatin1String(Setting::AutoLogin)).toInt() != 0;
    // With automatic login off the wanted password is empty, which SyncKeyring turns into removing
    // it.
    const QString password = autoLogin ? values.value(QLatin1String(Setting::Password)).toString() : QString();
    QString account = app ? app->GetSession().PassportId() : QString();
    if (account.isEmpty())
        account = values.value(QLatin1String(Setting::PassportId)).toString();
    const PasswordPlace place = SyncKeyring(account, password);
    StoreChanges changes;
    for (const Entry &e : Table()) {
        if (!e.group)
            continue;
        const QString name = QLatin1String(e.name);
        // While the app's OverrideFlag is set the ServerURL key is left out of the change list, so
        // the file keeps its value.
        if (name == QLatin1String(Setting::ServerURL) && app && app->OverrideFlag())
            continue;
        const QString key = QLatin1String(e.group) + u'/' + name;
        if (name == QLatin1String(Setting::Password)) {
            // A password the file held before stays there until a keyring
            // has it: taken out while the keyring is locked or refused, it
            // would be lost at the next start.
            const bool fileHolds = !StoredValue(key).toString().isEmpty();
            if (place == PasswordPlace::Memory)
                LogPasswordInMemory(fileHolds ? QStringLiteral("the saved password stays in %1 until the keyring "
                                                               "takes it")
                                                    .arg(m_fileName)
                                              : QStringLiteral("the saved password is kept for this run only and "
                                                               "asked for again at the next login"));
            // E.g. keyring locked and the file holding no password: the key is removed and the
            // password lives only in m_values for this run.
            if (place == PasswordPlace::File || (place == PasswordPlace::Memory && fileHolds))
                changes.append({key, password});
            else
                changes.append({key, QVariant()});
            continue;
        }
        changes.append({key, values.value(name)});
    }
    return WriteStore(changes);
}

void XSettings::LogPasswordInFile()
{
    // exchange makes the message once per object even when several threads get here.
    if (m_passwordInFileLogged.exchange(true))
        return;
    if (AppCore *app = theAppIfAny())
        app->WriteLog(QStringLiteral("No Secret Service answers (%1): the saved password is kept in %2")
                          .arg(Keyring::LastError(), m_fileName),
                      QStringLiteral("Settings"), 2);
}

void XSettings::LogPasswordInMemory(const QString &what)
{
    if (AppCore *app = theAppIfAny())
        app->WriteLog(QStringLiteral("The keyring is locked or refused (%1): %2")
                          .arg(Keyring::LastError(), what),
                      QStringLiteral("Settings"), 2);
}

void XSettings::TrackKeyring(const QString &account, const QString &holds)
{
    // holds empty means the keyring is known to have nothing for the account.
    QMutexLocker lock(&m_keyringMutex);
    m_keyringAccount = account;
    m_keyringHolds = holds;
}

// No lock is held across a keyring call: each is a wait of the window's
// thread, during which a box may save the settings again.
XSettings::PasswordPlace XSettings::SyncKeyring(const QString &account, const QString &wanted)
{
    // A snapshot taken under the lock, as later keyring calls wait and a nested Save may run
    // during them.
    QString trackedAccount;
    std::optional<QString> holds;
    {
        QMutexLocker lock(&m_keyringMutex);
        trackedAccount = m_keyringAccount;
        holds = m_keyringHolds;
    }
    // NotFound counts as removed: afterwards there is nothing stored either way.
    const auto gone = [](Keyring::Result r) { return r == Keyring::Result::Done || r == Keyring::Result::NotFound; };
    // Another member's password saved before is not kept.
    if (!trackedAccount.isEmpty() && trackedAccount != account && holds.value_or(QString()).size() > 0) {
        if (gone(Keyring::Remove(trackedAccount)))
            TrackKeyring(trackedAccount, QString());
    }
    if (account.isEmpty()) {
        if (wanted.isEmpty())
            return PasswordPlace::Keyring;
        // Nothing to key it by: only the file can keep it.
        LogPasswordInFile();
        return PasswordPlace::File;
    }
    // The tracked state is about this account and is not unknown; with it, calls whose outcome is
    // already known are skipped.
    const bool known = trackedAccount == account && holds.has_value();
    if (wanted.isEmpty()) {
        // Known to hold nothing: no Remove call.
        if (known && holds->isEmpty())
            return PasswordPlace::Keyring;
        if (gone(Keyring::Remove(account)))
            TrackKeyring(account, QString());
        return PasswordPlace::Keyring;
    }
    // The same password is already stored: no write.
    if (known && *holds == wanted)
        return PasswordPlace::Keyring;
    switch (Keyring::Write(account, wanted.toUtf8())) {
    case Keyring::Result::Done:
        TrackKeyring(account, wanted);
        // A successful write ends any earlier locked state.
        m_passwordLocked = false;
        return PasswordPlace::Keyring;
    case Keyring::Result::Unavailable:
        LogPasswordInFile();
        return PasswordPlace::File;
    case Keyring::Result::NotFound:
    case Keyring::Result::Locked:
        break;
    }
    // A Secret Service is there: the file takes no password it did not hold.
    return PasswordPlace::Memory;
}

// m_passwordLocked is cleared first so it reflects only this call.
QString XSettings::LoadPassword(const QString &passportId)
{
    m_passwordLocked = false;
    const QString inFile = GetString(Setting::Password);
    // A file password moves to the keyring whether or not automatic login is on; a later Save with
    // it off then removes it from the keyring.
    if (!inFile.isEmpty()) {
        const Keyring::Result moved =
            passportId.isEmpty() ? Keyring::Result::Unavailable : Keyring::Write(passportId, inFile.toUtf8());
        if (moved == Keyring::Result::Unavailable) {
            LogPasswordInFile();
            return inFile;
        }
        if (moved != Keyring::Result::Done) {
            // A locked keyring, or its unlock (or new keyring) prompt
            // cancelled: the file keeps it till a keyring has it, so the
            // next start still logs in by itself.
            LogPasswordInMemory(QStringLiteral("the saved password stays in %1 until the keyring takes it")
                                    .arg(m_fileName));
            return inFile;
        }
        // Tracked as held, so the next Save, with the password still in m_values, finds the
        // keyring in line and keeps the file key out.
        TrackKeyring(passportId, inFile);
        WriteStore({{QStringLiteral("Settings/") + QLatin1String(Setting::Password), QVariant()}});
        if (AppCore *app = theAppIfAny())
            app->WriteLog(QStringLiteral("The saved password was moved from the settings file into the keyring"),
                          QStringLiteral("Settings"), 3);
        return inFile;
    }
    // The keyring is only read with automatic login on and a known account.
    if (!IsOn(Setting::AutoLogin) || passportId.isEmpty())
        return {};
    QByteArray stored;
    switch (Keyring::Read(passportId, &stored)) {
    case Keyring::Result::Done: {
        const QString password = QString::fromUtf8(stored);
        TrackKeyring(passportId, password);
        // Put into m_values so the login uses it and Save sees the keyring as already holding it.
        SetString(Setting::Password, password);
        return password;
    }
    case Keyring::Result::NotFound:
        // Tracked as empty, so a Save with no password makes no Remove call.
        TrackKeyring(passportId, QString());
        return {};
    case Keyring::Result::Locked:
        m_passwordLocked = true;
        LogPasswordInMemory(QStringLiteral("the saved password could not be read; it is asked for at the login and "
                                           "automatic login stays on"));
        return {};
    case Keyring::Result::Unavailable:
        // The file holds no password either (it would have been taken above).
        if (AppCore *app = theAppIfAny())
            app->WriteLog(QStringLiteral("No Secret Service answers (%1) and %2 holds no saved password: it is "
                                         "asked for at the login")
                              .arg(Keyring::LastError(), m_fileName),
                          QStringLiteral("Settings"), 2);
        return {};
    }
    return {};
}

int XSettings::GetInt(const char *name) const
{
    QMutexLocker lock(&m_mutex);
    // An unknown name yields an invalid QVariant: 0 here, an empty string in GetString.
    return m_values.value(QLatin1String(name)).toInt();
}

QString XSettings::GetString(const char *name) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(QLatin1String(name)).toString();
}

void XSettings::SetInt(const char *name, int value)
{
    // The check is compiled out of release builds, where any name is stored.
    Q_ASSERT(Find(name));
    QMutexLocker lock(&m_mutex);
    m_values.insert(QLatin1String(name), value);
}

void XSettings::SetString(const char *name, const QString &value)
{
    Q_ASSERT(Find(name));
    QMutexLocker lock(&m_mutex);
    m_values.insert(QLatin1String(name), value);
}

// --- ITrackPro host.ini ---------------------------------------------------------

QString XSettings::ReadIniValue(const QByteArray &content, const QString &section, const QString &key,
                                const QString &defaultValue)
{
    bool inSection = false;
    // Lines ending in CRLF work too, as trimmed drops the \r.
    const QList<QByteArray> lines = content.split('\n');
    for (QByteArray raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            const int end = line.indexOf(u']');
            // A header without ']' (e.g. "[general") leaves every section, so keys after it are
            // skipped until the next good header.
            inSection = end > 0 && line.mid(1, end - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const int eq = line.indexOf(u'=');
        // Lines without '=' or with an empty key are skipped.
        if (eq <= 0)
            continue;
        if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        // One pair of matching outer quotes is stripped: Folder = "D:\out" gives D:\out.
        if (value.size() >= 2 && ((value.startsWith(u'"') && value.endsWith(u'"')) ||
                                  (value.startsWith(u'\'') && value.endsWith(u'\''))))
            value = value.mid(1, value.size() - 2);
        // The first matching key wins; the value, and the default below, are cut to 259
        // characters.
        return value.left(259);
    }
    return defaultValue.left(259);
}

QString XSettings::ReadHostIni(const QString &section, const QString &key, const QString &defaultValue) const
{
    const QString path = GetItrackIniPath();
    QFile file(path);
    // Checked apart from open so a missing file and an unreadable one throw different causes.
    if (!QFileInfo::exists(path))
        throw FileException(FileException::FileNotFound, path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileException(FileException::AccessDenied, path);
    return ReadIniValue(file.readAll(), section, key, defaultValue);
}

namespace {
bool IsAbsoluteHostPath(const QString &value)
{
    // Any colon (a drive letter), a UNC prefix or a leading '/' counts as absolute.
    return value.contains(u':') || value.startsWith(QStringLiteral("\\\\")) || value.startsWith(u'/');
}

QString IniFolder(const QString &iniPath)
{
    // The text before the last separator of either kind; an ini path without one gives an empty
    // folder.
    const int cut = qMax(iniPath.lastIndexOf(u'\\'), iniPath.lastIndexOf(u'/'));
    return cut >= 0 ? iniPath.left(cut) : QString();
}

QString TrimTrailingSeparators(QString s)
{
    // A lone "/" is kept, while backslashes go all the way: "C:\a\\" gives "C:\a".
    while (s.endsWith(u'\\') || (s.size() > 1 && s.endsWith(u'/')))
        s.chop(1);
    return s;
}
} // namespace

QString XSettings::GetExportFolder() const
{
    const QString value = ReadHostIni(QStringLiteral("Korvant"), QStringLiteral("exportfolder"),
                                      QStringLiteral("korvant"));
    if (IsAbsoluteHostPath(value))
        return value;
    // E.g. ini path C:\ITP\host.ini and no key gives "C:\ITP" plus the platform separator plus
    // "korvant".
    return IniFolder(GetItrackIniPath()) + QDir::separator() + value;
}

QString XSettings::GetImagesFolder() const
{
    QString value = ReadHostIni(QStringLiteral("general"), QStringLiteral("imagesdir"), QStringLiteral("images"));
    if (IsAbsoluteHostPath(value))
        return TrimTrailingSeparators(value);
    QString folder = TrimTrailingSeparators(IniFolder(GetItrackIniPath()));
    // Leading separators dropped so the join below has exactly one, e.g. "\images\" gives
    // C:\ITP\images.
    while (value.startsWith(u'\\') || value.startsWith(u'/'))
        value.remove(0, 1);
    return TrimTrailingSeparators(folder + QDir::separator() + value);
}
