/*
 * Chooses the folder a file dialog starts in and stores the folder of the member's choice.
 * Pictures have one remembered folder and every other kind shares another. A remembered or system
 * folder is used only when it is absolute and exists, so a stale setting falls back to the
 * documents or pictures location, then to the home folder.
 */
#include "FileFolders.h"

#include "XSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace FileFolders {

namespace {

const char *SettingOf(Kind kind)
{
    return kind == Kind::Pictures ? Setting::LastPictureFolder : Setting::LastFileFolder;
}

bool Exists(const QString &folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isAbsolute() && QDir(folder).exists();
}

} // namespace

QString DefaultFolder(Kind kind)
{
    const QString folder = QStandardPaths::writableLocation(
        kind == Kind::Pictures ? QStandardPaths::PicturesLocation : QStandardPaths::DocumentsLocation);
    return Exists(folder) ? folder : QDir::homePath();
}

QString StartPath(Kind kind, const QString &file)
{
    if (!file.isEmpty()) {
        const QFileInfo info(file);
        // A full path is kept when it names a folder or lies in an existing folder. Otherwise only
        // its file name survives, so "/gone/x.csv" becomes "<start folder>/x.csv".
        if (info.isAbsolute() && (info.isDir() || Exists(info.absolutePath())))
            return file;
    }
    QString folder;
    // Without a settings object nothing is remembered and the default folder is used.
    if (XSettings *settings = theSettingsIfAny())
        folder = settings->GetString(SettingOf(kind));
    if (!Exists(folder))
        folder = DefaultFolder(kind);
    const QString name = file.isEmpty() ? QString() : QFileInfo(file).fileName();
    return name.isEmpty() ? folder : QDir(folder).filePath(name);
}

void Remember(Kind kind, const QString &chosen)
{
    if (chosen.isEmpty())
        return;
    const QString folder = QFileInfo(chosen).absolutePath();
    // A chosen folder that does not exist is not stored.
    if (XSettings *settings = theSettingsIfAny(); settings && Exists(folder))
        settings->SetString(SettingOf(kind), folder);
}

} // namespace FileFolders
