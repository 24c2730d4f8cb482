// Backup and restore of the database file through zip archives.

#include "KVDatabase.h"

#include "app/AppCore.h"
#include "app/Constants.h"
#include "app/XSettings.h"
#include "app/ZipArchiveHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace {

void ShowFileError(const QString &text)
{
    if (AppCore *app = theAppIfAny())
        app->ShowMessageBox(text, QStringLiteral("Error"), MsgBox::IconError);
}

// A consistent copy of the live database, taken through SQLite's online
// backup in one step so that writers on other connections are never caught
// half way.
void Snapshot(SqlConnection &source, const QString &target)
{
    {
        QFile f(target);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw DbException(SQLITE_CANTOPEN, QStringLiteral("Can not backup database file."), target,
                              f.errorString());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    SqlConnection::Options o;
    o.wal = false;
    SqlConnection dest(target, o);
    sqlite3_backup *b = sqlite3_backup_init(dest.Handle(), "main", source.Handle(), "main");
    if (!b)
        dest.Throw(sqlite3_errcode(dest.Handle()), QStringLiteral("Can not backup database file."));
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        dest.Throw(rc, QStringLiteral("Can not backup database file."));
    // The copy stands alone: no journal side files in the archive's source.
    dest.ExecScript("PRAGMA journal_mode=DELETE;");
    dest.Close();
}

} // namespace

bool KVDatabase::BackupDatabase(const QString &archivePath, bool (*stop)())
{
    // The snapshot is named like the database so the archive's entry is "kvc.mdb".
    QTemporaryDir dir(WorkFolderTemplate(WorkCopy::Backup));
    if (!dir.isValid()) {
        ShowFileError(QStringLiteral("Can not backup database file."));
        return false;
    }
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString snapshot = dir.filePath(QLatin1String(Korvant::DatabaseFileName));
    try {
        // The snapshot holds the thread for as long as the file takes to copy:
        // it runs off the window's thread, on a connection of its own, under
        // the one wait. It is taken in one step, so a stop is read after it.
        const bool cut = RunFileWork(QStringLiteral("Backing up data..."), stop, [&] {
            SqlConnection::Options o;
            o.create = false;
            SqlConnection source(DatabasePath(), o);
            Snapshot(source, snapshot);
        });
        if (cut || (stop && stop())) {
            Log(QStringLiteral("BackupDatabase: stopped"), archivePath, 3);
            return false;
        }
        ZipArchiveHelper zip;
        zip.SetText(QStringLiteral("Backing up data..."));
        if (!zip.ZipFile(snapshot, archivePath))
            return false;
        QFile::setPermissions(archivePath, QFile::ReadOwner | QFile::WriteOwner);
        return true;
    } catch (const DbException &e) {
        Log(QStringLiteral("BackupDatabase: ") + e.Description(), QString(), 3);
    } catch (const std::exception &e) {
        Log(QStringLiteral("BackupDatabase: ") + QString::fromLocal8Bit(e.what()), QString(), 3);
    }
    ShowFileError(QStringLiteral("Can not backup database file."));
    return false;
}

bool KVDatabase::RestoreDatabase(const QString &archivePath, bool (*stop)(), QString *whyNot)
{
    const QString path = DatabasePath();
    const QString temp = path + QStringLiteral(".~tmp");
    // A wait's Cancel is seen on the wait's own thread only.
    bool cut = false;
    const auto stopped = [stop, &cut] { return cut || (stop && stop()); };
    RemoveWithSideFiles(temp);
    bool restored = false;
    try {
        // The copy and its check each read the whole file: off the window's
        // thread, under its one wait, where a stop is heard at each block.
        bool unpacked = false;
        bool sound = false;
        QString why;
        cut = RunFileWork(QStringLiteral("Checking the restored data..."), stop, [&] {
            ZipArchiveHelper zip;
            zip.RunUnattended(stop);
            unpacked = zip.UnzipFile(archivePath, temp);
            if (unpacked && !(stop && stop())) {
                QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner);
                sound = VerifyDatabaseFile(temp, &why, stop);
            }
        });
        if (unpacked) {
            // Only a sound database with its member row may replace the current one.
            // Stopped before the swap, the current file stays; the swap itself is never cut half way.
            if (sound && !stopped()) {
                const BackgroundReads::Hold hold = HoldBackground();
                if (CloseAll()) {
                    restored = SwapFiles(temp, path);
                    if (!restored && whyNot)
                        *whyNot = QStringLiteral("its file could not be replaced");
                } else {
                    Log(QStringLiteral("RestoreDatabase: the database is in use by a running task"), archivePath, 3);
                    if (whyNot)
                        *whyNot = QStringLiteral("the database is in use by a running task");
                }
            } else {
                Log(QStringLiteral("RestoreDatabase: ") + (stopped() ? QStringLiteral("stopped") : why), archivePath, 3);
            }
        }
    } catch (const std::exception &e) {
        Log(QStringLiteral("RestoreDatabase: ") + QString::fromLocal8Bit(e.what()), archivePath, 3);
    }
    if (restored)
        return true;
    RemoveWithSideFiles(temp);
    if (stopped()) {
        if (whyNot)
            *whyNot = QStringLiteral("it was cancelled");
    } else if (!whyNot || whyNot->isEmpty()) {
        ShowFileError(QStringLiteral("Can not restore database file."));
    }
    return false;
}
