/*
 * Keeps a record file of the temporary ".part" files being written, so that leftovers can be
 * deleted later. Note adds a path and Forget removes one; each reads the whole record, changes the
 * list and replaces the file, all under one mutex. The replacement goes through a ".new" file,
 * fsync and rename, and the folder is synced after. Sweep deletes every listed file that still has
 * a temporary name and is a regular file, then deletes the record.
 */
#include "UnfinishedFiles.h"

#include "AppCore.h"

#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UnfinishedFiles {

namespace {

constexpr char kRecordName[] = "files.unfinished";
constexpr char kSuffix[] = ".part";

// Every change of a record is read, changed and replaced whole under it.
QMutex &RecordMutex()
{
    // One mutex for every record path in this process.
    static QMutex mutex;
    return mutex;
}

QByteArrayList ReadRecord(const QString &record)
{
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList paths;
    // Empty lines are skipped. A missing or unreadable record reads as an empty list.
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            paths << QByteArray::fromPercentEncoding(line);
    }
    return paths;
}

bool WriteAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A short write advances `done`, and the loop writes the rest.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0)
            return false;
        done += n;
    }
    return true;
}

// Replaced by a rename, so a kill leaves the old record or the new one.
bool WriteRecord(const QString &record, const QByteArrayList &paths)
{
    const QByteArray name = QFile::encodeName(record);
    // An empty list removes the record instead of leaving an empty file. A record that is already
    // gone counts as success.
    if (paths.isEmpty()) {
        const bool gone = ::unlink(name.constData()) == 0 || errno == ENOENT;
        SyncFolder(QFileInfo(record).absolutePath());
        return gone;
    }
    QByteArray text;
    // Percent-encoded, so that no name of a file breaks a line.
    for (const QByteArray &path : paths)
        text += path.toPercentEncoding("/") + '\n';
    const QByteArray next = name + ".new";
    // O_NOFOLLOW refuses a symlink at the ".new" path. Mode 0600 keeps the record to its owner.
    const int fd = ::open(next.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(next.constData(), name.constData()) != 0) {
        ::unlink(next.constData());
        return false;
    }
    // Syncing the folder makes the rename itself durable.
    return SyncFolder(QFileInfo(record).absolutePath());
}

} // namespace

QString RecordOfDataFolder()
{
    AppCore *app = theAppIfAny();
    return app ? app->GetDataFolder() + QLatin1String(kRecordName) : QString();
}

QString TemporaryNameBeside(const QString &target)
{
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString tag;
    for (int i = 0; i < 6; ++i)
        tag += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))]);
    const QFileInfo info(target);
    // For example, "/d/report.pdf" becomes "/d/.report.pdf.Ab3x9Z.part", hidden in the target's
    // own folder.
    return info.path() + QStringLiteral("/.") + info.fileName() + u'.' + tag + QLatin1String(kSuffix);
}

bool IsTemporaryName(const QString &path)
{
    // Matches only names of the form TemporaryNameBeside makes, so Sweep never deletes any other
    // listed file.
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.[A-Za-z0-9]{6}\\.part$"));
    return pattern.match(QFileInfo(path).fileName()).hasMatch();
}

bool Note(const QString &record, const QString &path)
{
    QMutexLocker lock(&RecordMutex());
    QByteArrayList paths = ReadRecord(record);
    paths << QFile::encodeName(path);
    return WriteRecord(record, paths);
}

void Forget(const QString &record, const QString &path)
{
    QMutexLocker lock(&RecordMutex());
    QByteArrayList paths = ReadRecord(record);
    // removeAll also drops duplicate entries. The record is rewritten only when an entry was
    // actually removed.
    if (paths.removeAll(QFile::encodeName(path)) > 0)
        WriteRecord(record, paths);
}

int Sweep(const QString &record)
{
    QMutexLocker lock(&RecordMutex());
    const QByteArray name = QFile::encodeName(record);
    struct stat own;
    // With neither the record nor its ".new" present, there is nothing to sweep.
    if (::lstat(name.constData(), &own) != 0 && ::lstat((name + ".new").constData(), &own) != 0)
        return 0;
    int removed = 0;
    for (const QByteArray &path : ReadRecord(record)) {
        struct stat st;
        // lstat does not follow a symlink, so only a regular file at the path itself is deleted.
        if (!IsTemporaryName(QFile::decodeName(path)) || ::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::unlink(path.constData()) == 0)
            ++removed;
    }
    ::unlink((name + ".new").constData());
    WriteRecord(record, {});
    return removed;
}

namespace {
bool Sync(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
} // namespace

bool SyncFile(const QString &path)
{
    return Sync(path, O_NOFOLLOW);
}

bool SyncFolder(const QString &folder)
{
    return Sync(folder, O_DIRECTORY);
}

} // namespace UnfinishedFiles
