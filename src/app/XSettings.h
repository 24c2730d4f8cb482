#pragma once

#include "Globals.h"

#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

// A file that is needed and missing or unreadable.
class FileException : public std::runtime_error
{
public:
    enum Cause { FileNotFound = 2, AccessDenied = 5, Generic = 1 };
    FileException(Cause cause, const QString &path)
        : std::runtime_error(("file error: " + path).toStdString()), m_cause(cause), m_path(path)
    {
    }
    Cause GetCause() const { return m_cause; }
    QString Path() const { return m_path; }

private:
    Cause m_cause;
    QString m_path;
};

// Names of the stored settings.
namespace Setting {
inline constexpr char PassportId[] = "PassportId";
inline constexpr char Password[] = "Password";
inline constexpr char ServerURL[] = "ServerURL";
inline constexpr char AutoLogin[] = "AutoLogin";
inline constexpr char AutoRun[] = "Autorun";
inline constexpr char AutoReply[] = "AutoReply";
inline constexpr char AutoReplyCars[] = "AutoReplyCars";
inline constexpr char AutoPool[] = "AutoPool";
inline constexpr char AutoITPImport[] = "AutoITPImport";
inline constexpr char CheckStartup[] = "CheckStartup";
inline constexpr char CloseConfirm[] = "CloseConfirm";
inline constexpr char SendQuoteConfirm[] = "SendQuoteConfirm";
inline constexpr char SendQueryConfirm[] = "SendQueryConfirm";
inline constexpr char SendOrderUpdConfirm[] = "SendOrderUpdConfirm";
inline constexpr char DeleteConfirm[] = "DeleteConfirm";
inline constexpr char DispAlertsOnInc[] = "DispAlertsOnInc";
inline constexpr char PlaySoundOnInc[] = "PlaySoundOnInc";
inline constexpr char PurgeExpired[] = "PurgeExpired";
inline constexpr char DispAlertForQrs[] = "DispAlertForQrs";
inline constexpr char DispAlertForQts[] = "DispAlertForQts";
inline constexpr char DispAlertForMsgs[] = "DispAlertForMsgs";
inline constexpr char DispAlertForDeals[] = "DispAlertForDeals";
inline constexpr char DispAlertForOrders[] = "DispAlertForOrders";
inline constexpr char PollTimeout[] = "PollTimeout";
inline constexpr char MaxRepliesOnQuery[] = "MaxRepliesOnQuery";
inline constexpr char MaxRepliesOnQueryCars[] = "MaxRepliesOnQueryCars";
inline constexpr char RunTimeFlag[] = "";  // not stored
inline constexpr char DefaultImportType[] = "DefaultImportType";
inline constexpr char ImportIgnoreId[] = "ImportIgnoreId";
inline constexpr char ImportIDsEqualsOperation[] = "ImportIDsEqualsOperation";
inline constexpr char ImportAutomaticallyDaily[] = "importAutomaticallyDaily";
inline constexpr char ImportAutomaticallyDailyPromt[] = "importAutomaticallyDailyPromt";
inline constexpr char Import1SrcFile[] = "import1SrcFile";
inline constexpr char Import2SrcFile[] = "import2SrcFile";
inline constexpr char Import3SrcFile[] = "import3SrcFile";
inline constexpr char ITPInstallPath[] = "ITPInstallPath";
inline constexpr char MonitorChanges[] = "MonitorChanges";
inline constexpr char ImportEveryTime[] = "ImportEveryTime";
inline constexpr char ImportNow[] = "ImportNow";
inline constexpr char PromptOnDataReady[] = "PromptOnDataReady";
inline constexpr char ITrackProIniFilePath[] = "ITrackProIniFilePath";
inline constexpr char CSVImportFilePath[] = "CSVImportFilePath";
inline constexpr char KVInventoryFilePath[] = "KVInventoryFilePath";
inline constexpr char CapInventoryFilePath[] = "CapInventoryFilePath";
inline constexpr char DefaultMarket[] = "DefaultMarket";
inline constexpr char SaveToInventoryCars[] = "SaveToInventoryCars";
inline constexpr char SaveToInventoryParts[] = "SaveToInventoryParts";
inline constexpr char MinAutoReplyRating[] = "MinAutoReplyRating";
inline constexpr char MinAutoReplyRatingCars[] = "MinAutoReplyRatingCars";
inline constexpr char BlinkNewInfo[] = "BlinkNewInfo";
inline constexpr char BlinkSetNewInfo[] = "BlinkSetNewInfo";
inline constexpr char LastBackupFile[] = "LastBackupFile";
// The folders of the member's last file and picture chosen in a file dialog.
inline constexpr char LastFileFolder[] = "LastFileFolder";
inline constexpr char LastPictureFolder[] = "LastPictureFolder";
} // namespace Setting

inline constexpr char DefaultServerUrl[] = "http://127.0.0.1:8765/kvp";

// The member's settings, kept in the user's QSettings INI file (groups
// "Settings", "Settings/Import", "Settings/Layout", "Sheduler"). Any thread
// reads them through locked getters; Save writes them all.
class XSettings : public GlobalObject
{
public:
    struct Entry
    {
        const char *name;
        const char *group;  // nullptr: not stored
        enum Kind { Int, String } kind;
        QVariant defaultValue;
    };
    // The settings in the order of their members.
    static const QList<Entry> &Table();

    XSettings();
    // A settings file of its own (tests); the default is the user's.
    explicit XSettings(const QString &fileName);

    // Reads every value (command-line server url wins; first run creates the autostart entry).
    void init();
    // Writes every value; false when the file could not be written. The saved
    // password (automatic login only) goes into the desktop keyring under the
    // member's passport id, and into the file only where no Secret Service is
    // on the session bus; a locked or refusing keyring leaves it in memory for
    // the run, or in the file if the file held one already (it leaves the
    // file only once a keyring has it). With automatic login off it is
    // removed from the keyring and the file.
    bool Save();
    // Start-up, once the passport id is known: a password the file still
    // holds moves into the keyring, and out of the file once the keyring
    // took it; with automatic login the saved password is read from the
    // keyring. Returns it.
    QString LoadPassword(const QString &passportId);
    // True when the last LoadPassword found the saved password behind a
    // locked keyring: automatic login stays on and the login box says so.
    bool PasswordLocked() const { return m_passwordLocked.load(); }

    int GetInt(const char *name) const;
    QString GetString(const char *name) const;
    bool IsOn(const char *name) const { return GetInt(name) != 0; }
    void SetInt(const char *name, int value);
    void SetString(const char *name, const QString &value);

    QString FileName() const { return m_fileName; }

    // The settings file's one road: every write of it (these values, the
    // window layouts, the import schedule) and every read of a key that
    // another part keeps there ("Settings/Layout/...", "Sheduler/...").
    // A change with an invalid value removes its key. False when the file
    // could not be written.
    using StoreChanges = QList<std::pair<QString, QVariant>>;
    bool WriteStore(const StoreChanges &changes);
    QVariant StoredValue(const QString &key, const QVariant &defaultValue = QVariant()) const;
    // The program's: writing the file syncs it to the disk twice (its lock
    // file, then the file), which a loaded disk can hold for hundreds of
    // milliseconds. With writes aside, the file's keys are read once into
    // memory and read from there; the window's thread hands its writes to
    // the settings' own thread and goes on (a failure is logged), any other
    // thread waits for its write. Off (tests, tools): each write is made at
    // once on the caller's thread.
    void SetWritesAside(bool on);
    // Until every write handed aside is in the file; false when one failed.
    bool FlushWrites();
    // The writes handed aside are made, then the settings' thread ends;
    // later writes are made at once.
    void EndWorkers() override;
    ~XSettings() override;

    QString GetItrackIniPath() const { return GetString(Setting::ITrackProIniFilePath); }
    // Throws FileException when the ITrackPro ini file does not exist.
    QString ReadHostIni(const QString &section, const QString &key, const QString &defaultValue) const;
    QString GetExportFolder() const;
    QString GetImagesFolder() const;

    // The ini reader itself: sections and keys compared without case; backslashes kept.
    static QString ReadIniValue(const QByteArray &content, const QString &section, const QString &key,
                                const QString &defaultValue);

private:
    const Entry *Find(const char *name) const;
    // Where the password to keep is once the keyring was asked: in the
    // keyring (or none is kept), only the file can keep it (no Secret
    // Service), or the keyring is there and did not take it.
    enum class PasswordPlace { Keyring, File, Memory };
    // Brings the keyring in line with the password to keep (empty: none) for the member.
    PasswordPlace SyncKeyring(const QString &account, const QString &wanted);
    void TrackKeyring(const QString &account, const QString &holds);
    // Once per settings object: the password is kept in the file.
    void LogPasswordInFile();
    // The keyring is there but locked or refused: what became of the password.
    void LogPasswordInMemory(const QString &what);
    std::atomic<bool> m_passwordInFileLogged{false};
    std::atomic<bool> m_passwordLocked{false};

    // What the keyring is known to hold for m_keyringAccount (none: unknown).
    // Never held across a keyring call.
    QMutex m_keyringMutex;
    QString m_keyringAccount;
    std::optional<QString> m_keyringHolds;

    // A QSettings on the file, for one use on one thread.
    std::unique_ptr<QSettings> OpenStore() const;
    // Applies the changes to the file and syncs it; one writer at a time.
    bool ApplyToFile(const StoreChanges &changes);
    void RunWriter();

    QString m_fileName;
    mutable QMutex m_mutex;
    QHash<QString, QVariant> m_values;

    std::mutex m_fileMutex;  // one write of the file at a time
    // Writes aside: the file's keys as the writes handed over leave them,
    // the changes not yet taken, whether a batch is being written, and the
    // last batch's outcome.
    mutable std::mutex m_asideMutex;
    std::condition_variable m_asideChanged;
    bool m_aside = false;
    bool m_writerRunning = false;
    bool m_writerStopped = false;
    bool m_writing = false;
    bool m_lastWriteFailed = false;
    QHash<QString, QVariant> m_stored;
    StoreChanges m_pending;
    std::thread m_writer;
};

XSettings &theSettings();
XSettings *theSettingsIfAny();
