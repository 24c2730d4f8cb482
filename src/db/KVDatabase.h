#pragma once

#include "BackgroundReads.h"
#include "SqlDb.h"

#include "app/Globals.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>

class ReadBeside;

// The path of a file in the data folder.
QString GetDataFilePath(const QString &fileName);

// The one owner of the local database file: creation with its schema, the
// UserInfo row, conversion of an older file, compaction, backup, restore and
// the purge of expired queries. It hands out one SQLite connection per thread
// and keeps a registry of them so that restore and compaction can close all.
class KVDatabase : public GlobalObject
{
public:
    // The program's schema version.
    static constexpr char SchemaVersion[] = "98";

    KVDatabase();
    ~KVDatabase() override;

    // Opens or creates the file; false when a creation step failed (already shown).
    bool init();
    QString GetPassportId() const;
    QString GetDbVersion() const;
    void SetPassportId(const QString &passportId);
    // Rebuilds the file in the current schema, keeping its rows.
    bool ConvertDatabase();
    // Size of the database file in bytes (0 when it is missing).
    qint64 GetDatabaseSize() const;
    // `stop`, when given, ends a compaction or restore early (the program is
    // ending, the wait cancelled): the current file stays as it was, and
    // false is returned. The long file work (the copy, the checks, the
    // backup's snapshot) runs off the window's thread under its one wait, so
    // `stop` is read on that wait's thread. `whyNot` gets what the member is
    // told when nothing was replaced and no box said so.
    bool CompactDatabase(bool (*stop)() = nullptr, QString *whyNot = nullptr);
    bool BackupDatabase(const QString &archivePath, bool (*stop)() = nullptr);
    bool RestoreDatabase(const QString &archivePath, bool (*stop)() = nullptr, QString *whyNot = nullptr);
    // A folder of the data folder holding a whole copy of the database while
    // a backup or a restore works on it (QTemporaryDir's template); the next
    // start removes one that a killed run left.
    enum class WorkCopy { Backup, Restore };
    static QString WorkFolderTemplate(WorkCopy kind);
    // The bound of each of those waits: they grow with the file.
    static constexpr int FileWorkBoundMs = 600000;
    // Runs a long piece of file work (a copy, a check, a snapshot) off the
    // window's thread under its one wait, named by `operation`, bounded by
    // `boundMs`. True when `stop` answered true once the work was done:
    // it is read on the work's own thread, where a wait's Cancel is seen.
    static bool RunFileWork(const QString &operation, bool (*stop)(), const std::function<void()> &work,
                            int boundMs = FileWorkBoundMs);
    // Whether the queries' quote counts are kept (their making can be stopped
    // at start); asked on the calling thread's connection until they are.
    bool QuoteCountsKept();
    // One statement with bound values; a failure is shown ("Can not execute the sql.") and false returned.
    bool ExecuteSQL(const QString &sql, const QVariantList &args = {});
    // One statement whose failure reaches the caller as DbException.
    void Execute(const QString &sql, const QVariantList &args = {});
    // Column 1 of row 1 as an integer: -1 when there is no row, 0 for NULL.
    int ExecuteScalar(const QString &sql, const QVariantList &args = {});
    static bool FileExists(const QString &path);
    bool CanUpdate() const { return true; }

    // The calling thread's connection, opened on first use.
    SqlConnection &Connection();
    std::shared_ptr<SqlConnection> ConnectionPtr();
    // Closes the connections of the calling thread and of threads that have
    // ended (the reader beside the window's thread too, when called there);
    // the next use on a thread opens a fresh one. A connection of another
    // thread still running is never closed under it: it stays, and false is
    // returned, so no file is swapped while a worker may still write to it.
    bool CloseAll();
    // Closes the calling thread's connection (a worker thread at its end).
    void ReleaseThreadConnection();
    QString DatabasePath() const;
    int OpenConnectionCount() const;
    // The reader beside the calling thread (the window's, or the background
    // reader's own), started on first use.
    ReadBeside &Beside();
    // Whether the calling thread is the background reader's.
    bool OnBackgroundReader() const;
    // The worker for the window's long reads, started on first use.
    BackgroundReads &Background();
    // No background read starts while it stands; taken, the running one has ended.
    BackgroundReads::Hold HoldBackground();

    // Message box of a failed database operation: "%s.\nSource : %s\nDescription : %s".
    static void ShowError(const QString &operation, const DbException &e);
    static void ShowError(const QString &operation, const QString &source, const QString &description);

    // Tests make chosen renames of the file swaps fail (true: fail this one).
    using RenameFault = std::function<bool(const QString &from, const QString &to)>;
    static void SetRenameFault(RenameFault fault);

private:
    bool CreateDatabase(const QString &path);
    bool CreateTables(SqlConnection &c);
    bool CreateIndexes(SqlConnection &c);
    void AddMissingIndexes();
    // Start-up's file work on a worker's own connection under the one wait,
    // stopped by its Cancel, Exit or a signal; a stop or a failure is logged.
    // True when it ran to its end.
    bool RunStartFileWork(const QString &operation, const QString &failure, const QString &stopped,
                          const std::function<void(SqlConnection &)> &work);
    // The queries' quote counts and the triggers that keep them; `fill` sets
    // every query's counts from the quotes already stored.
    static void KeepQuoteCounts(SqlConnection &c, bool fill);
    // A file of this version made before the counts: columns, triggers and values, at once.
    void AddQuoteCounts();
    bool WriteUserInfo(SqlConnection &c, const QString &passportId, const QString &version);
    bool ReadUserInfo();
    bool ConvertInto(const QString &oldPath, const QString &newPath);
    // Replaces `target` (and its WAL side files) by the complete file `replacement`.
    static bool SwapFiles(const QString &replacement, const QString &target);
    void RecoverFromInterruptedSwap(const QString &path);
    // The work folders and the unfinished archives a killed run left.
    static void RemoveLeftovers();
    static void RemoveWithSideFiles(const QString &path);
    static bool VerifyDatabaseFile(const QString &path, QString *why, bool (*stop)() = nullptr);
    static void Log(const QString &message, const QString &context, int level);

    mutable QMutex m_mutex;
    std::atomic<bool> m_quoteCountsKept{false};
    QString m_passportId;
    QString m_dbVersion;
    struct Owned
    {
        std::shared_ptr<SqlConnection> connection;
        // Cleared when the thread that opened it ends (its thread-local
        // storage goes); also the thread's identity, as ids are reused.
        std::shared_ptr<const std::atomic<bool>> alive;
        // The QThread object of a thread Qt started (not one Qt adopted,
        // whose object goes with the thread): it says the run has ended
        // before the thread's storage goes.
        QPointer<QThread> started;
        bool adopted = false;
    };
    static bool OwnerEnded(const Owned &owned);
    QHash<Qt::HANDLE, Owned> m_connections;
    std::unique_ptr<ReadBeside> m_beside;
    std::unique_ptr<ReadBeside> m_readerBeside;
    std::unique_ptr<BackgroundReads> m_background;
};

// The one database object (slot Database of the globals).
KVDatabase &theDatabase();
KVDatabase *theDatabaseIfAny();
