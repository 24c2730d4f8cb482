/*
 * Packs one file into a single-entry zip archive and unpacks it again, with minizip handling the
 * format and this code adding progress, cancel checks and error reporting. ZipFile writes into a
 * new private temporary file beside the archive. That file stays in the data folder's record of
 * unfinished files until it is synced and renamed onto the archive's name. UnzipFile looks at the
 * first four bytes: a zip has its first entry streamed into a private target, and any other
 * readable file goes through CopyFile. Every loop moves BlockSize bytes at a time, steps the
 * progress once per block and then asks CancelConfirmed; the progress window is made lazily and
 * never in unattended mode, where errors go to the log instead.
 */
#include "ZipArchiveHelper.h"

#include "ForegroundRun.h"

#include "AppCore.h"
#include "Constants.h"
#include "UnfinishedFiles.h"
#include "XSettings.h"

#include <QFile>
#include <QFileInfo>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr char kCancelQuestion[] = "Are you sure you want to Cancel?";

QString EntryName(const QString &path)
{
    // The text after the last slash or backslash: "a\\b/c.db" gives "c.db", and a path with
    // neither is returned whole.
    const qsizetype cut = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut >= 0 ? path.mid(cut + 1) : path;
}

// Creates (or empties) the file with owner-only access before minizip or
// QFile writes it, so its mode does not depend on the umask or on an older
// file of the same name. A link in its place is refused, never emptied
// through.
bool CreatePrivateFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail when the last component is a symlink. The 0600 mode applies
    // only on creation and is masked by the umask, so fchmod sets it on an existing file too.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

// The target of an unzip or a copy, made private, open for writing.
void OpenPrivateTarget(QFile &target)
{
    if (!CreatePrivateFile(target.fileName()) || !target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileException(FileException::AccessDenied, target.fileName());
}

// A new file of ours alone: never one that stood there, nor a link's target.
bool CreateNewPrivateFile(const QString &path)
{
    // With O_EXCL the open fails with EEXIST when the name is taken, which the loop in ZipFile
    // uses to try another name.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

// A zip archive starts with a local file header, or with the end record when it is empty.
bool HasZipSignature(const QString &path, bool &readable)
{
    QFile file(path);
    readable = file.open(QIODevice::ReadOnly);
    if (!readable)
        return false;
    const QByteArray head = file.read(4);
    // A file shorter than four bytes reads a shorter head, matches neither signature and, being
    // readable, is copied instead.
    return head == QByteArrayView("PK\x03\x04", 4) || head == QByteArrayView("PK\x05\x06", 4);
}

int ProgressUpper(qint64 size)
{
    // Whole blocks, rounded down and clamped to INT_MAX: 40000 bytes gives 2.
    const qint64 blocks = size / ZipArchiveHelper::BlockSize;
    return blocks > INT_MAX ? INT_MAX : int(blocks);
}

} // namespace

ZipArchiveHelper::ZipArchiveHelper() = default;

ZipArchiveHelper::~ZipArchiveHelper() = default;

IProgress *ZipArchiveHelper::Progress()
{
    // Asked once per object, so a missing dialogs service is not looked up again on each call.
    if (!m_progressTried && !m_unattended) {
        m_progressTried = true;
        AppCore *app = theAppIfAny();
        if (IDialogs *dialogs = app ? app->Dialogs() : nullptr)
            m_progress = dialogs->CreateProgress();
    }
    return m_progress.get();
}

void ZipArchiveHelper::StartProgress(qint64 size)
{
    IProgress *progress = Progress();
    if (!progress)
        return;
    // The window is created on the first run only; later runs reuse it with a fresh status and
    // range.
    if (!progress->IsCreated())
        progress->Create(m_text);
    progress->SetStatus(m_text);
    progress->SetRange(0, ProgressUpper(size));
    progress->SetStep(1);
}

void ZipArchiveHelper::StepProgress()
{
    if (m_progress)
        m_progress->StepIt();
}

bool ZipArchiveHelper::CancelConfirmed()
{
    // The program is ending (Exit, a signal): stopped without a question.
    if (ForegroundRun::EndRequested())
        return true;
    // Unattended runs with no stop callback are never cancelled.
    if (m_unattended)
        return m_stop && m_stop();
    // The question is asked only after the Cancel button was pressed; without an application
    // object the work goes on.
    if (!m_progress || !m_progress->CheckCancelButton())
        return false;
    AppCore *app = theAppIfAny();
    return app && app->AskYesNo(QString::fromLatin1(kCancelQuestion), QString::fromLatin1(Korvant::AppName));
}

void ZipArchiveHelper::ShowError(const QString &text)
{
    AppCore *app = theAppIfAny();
    if (app && m_unattended)
        app->WriteLog(text, QStringLiteral("ZipArchiveHelper"), 3);
    else if (app)
        app->ShowMessageBox(text, QString::fromLatin1(Korvant::AppName), MsgBox::Ok);
}

bool ZipArchiveHelper::ZipFile(const QString &sourcePath, const QString &archivePath)
{
    const QString entryName = EntryName(sourcePath);
    const QString writeError = QStringLiteral("An unexpected error occurred while writing %1.");

    // Only a file of the member's is ever replaced, and only by the rename.
    struct stat existing;
    // lstat does not follow links, so a symlink or folder at the archive's name throws, while a
    // missing name passes.
    if (::lstat(QFile::encodeName(archivePath).constData(), &existing) == 0 && !S_ISREG(existing.st_mode))
        throw FileException(FileException::AccessDenied, archivePath);

    const QString record = UnfinishedFiles::RecordOfDataFolder();
    QString temp;
    // Up to 100 names are tried. Only EEXIST leads to another try; any other failure stops at once
    // and throws Generic.
    for (int tries = 0; tries < 100 && temp.isEmpty(); ++tries) {
        const QString name = UnfinishedFiles::TemporaryNameBeside(archivePath);
        // Noted before it exists: a kill at any moment leaves nothing unrecorded.
        if (!record.isEmpty())
            UnfinishedFiles::Note(record, name);
        if (CreateNewPrivateFile(name)) {
            temp = name;
        } else {
            const int error = errno;
            if (!record.isEmpty())
                UnfinishedFiles::Forget(record, name);
            if (error != EEXIST)
                break;
        }
    }
    if (temp.isEmpty())
        throw FileException(FileException::Generic, archivePath);

    // May return null, which is checked below, after the guard exists to remove the temporary
    // file.
    zipFile zf = zipOpen64(QFile::encodeName(temp).constData(), APPEND_STATUS_CREATE);
    // Until the archive is in place the temporary file goes on every way out.
    struct ArchiveGuard
    {
        zipFile &zf;
        const QString &temp;
        const QString &record;
        // After a successful rename the temporary name no longer exists, so the remove finds
        // nothing and the record entry is still dropped.
        ~ArchiveGuard()
        {
            if (zf)
                zipClose(zf, nullptr);
            QFile::remove(temp);
            if (!record.isEmpty())
                UnfinishedFiles::Forget(record, temp);
        }
    } guard{zf, temp, record};

    std::vector<char> buffer(BlockSize);  // std::bad_alloc to the caller

    QFile source(sourcePath);
    const qint64 expected = QFileInfo(sourcePath).size();
    zip_fileinfo info;
    std::memset(&info, 0, sizeof info);
    // The zip64 flag is chosen from the size taken before the source is opened, for sizes of
    // 0xffffffff bytes and more.
    if (!zf
        || zipOpenNewFileInZip64(zf, entryName.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                 Z_DEFLATED, 9, expected >= qint64(0xffffffffLL) ? 1 : 0)
               != ZIP_OK)
        throw FileException(FileException::Generic, archivePath);
    if (!source.open(QIODevice::ReadOnly))
        throw FileException(source.exists() ? FileException::AccessDenied : FileException::FileNotFound, sourcePath);

    const qint64 length = source.size();
    StartProgress(length);

    bool writeFailed = false;
    bool readFailed = false;
    qint64 lastRead = 0;
    for (;;) {
        lastRead = source.read(buffer.data(), BlockSize);
        // A short read while the position is still below the length counts as a read error. A
        // short read at the end is simply the last block, and the zero-length read that follows
        // ends the loop.
        if (lastRead < 0 || (lastRead < BlockSize && source.pos() < length)) {
            ShowError(QStringLiteral("An unexpected error occurred while reading %1.").arg(sourcePath));
            readFailed = true;
            break;
        }
        if (lastRead > 0 && zipWriteInFileInZip(zf, buffer.data(), unsigned(lastRead)) < 0) {
            ShowError(writeError.arg(archivePath));
            writeFailed = true;
            break;
        }
        StepProgress();
        // A cancel leaves lastRead above zero, so complete below is false.
        if (lastRead == 0 || CancelConfirmed())
            break;
    }
    const bool complete = !readFailed && lastRead == 0;
    source.close();

    // Closing writes the central directory and must come before any decision. zf is nulled so that
    // the guard does not close it again.
    const int closed = zipClose(zf, nullptr);
    zf = nullptr;
    if (closed != ZIP_OK) {
        if (!writeFailed)
            ShowError(writeError.arg(archivePath));
        return false;
    }
    // A cancel returns false without a message, and the guard removes the partial temporary file.
    if (writeFailed || !complete)
        return false;
    // Durable before it takes the name: after a power cut the name holds
    // the whole archive or the older file, never an empty one.
    const QString folder = QFileInfo(archivePath).absolutePath();
    // The folder sync makes the rename itself durable; its result does not change the answer.
    if (!UnfinishedFiles::SyncFile(temp)
        || ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(archivePath).constData()) != 0) {
        ShowError(writeError.arg(archivePath));
        return false;
    }
    UnfinishedFiles::SyncFolder(folder);
    return true;
}

bool ZipArchiveHelper::UnzipFile(const QString &archivePath, const QString &targetPath)
{
    bool readable = false;
    // An unreadable file is false without a message.
    if (!HasZipSignature(archivePath, readable)) {
        if (!readable)
            return false;
        // An unzipped file (a backup made by hand): taken as it is.
        return CopyFile(archivePath, targetPath);
    }

    unzFile uf = unzOpen64(QFile::encodeName(archivePath).constData());
    if (!uf)
        return false;
    struct UnzGuard
    {
        unzFile uf;
        bool entryOpen = false;
        ~UnzGuard()
        {
            if (entryOpen)
                unzCloseCurrentFile(uf);
            unzClose(uf);
        }
    } guard{uf};

    // An empty archive skips this check, and the open below then fails.
    if (unzGoToFirstFile(uf) == UNZ_OK) {
        unz_file_info64 info;
        char name[260];
        if (unzGetCurrentFileInfo64(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
            ShowError(QStringLiteral("Error in getting info"));
            return false;
        }
    }
    if (unzOpenCurrentFile(uf) != UNZ_OK)
        return false;
    // From here the guard closes the entry on every exit, throws included.
    guard.entryOpen = true;
    unz_file_info64 info;
    std::memset(&info, 0, sizeof info);
    unzGetCurrentFileInfo64(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0);

    std::vector<char> buffer(BlockSize);
    QFile target(targetPath);
    OpenPrivateTarget(target);

    // The 64-bit uncompressed size is clamped to fit qint64.
    StartProgress(qint64(info.uncompressed_size > quint64(LLONG_MAX) ? LLONG_MAX : info.uncompressed_size));

    bool cancelled = false;
    int read = 0;
    for (;;) {
        read = unzReadCurrentFile(uf, buffer.data(), BlockSize);
        if (read > 0) {
            // A short write removes the target and throws.
            if (target.write(buffer.data(), read) != read) {
                target.close();
                QFile::remove(targetPath);
                throw FileException(FileException::Generic, targetPath);
            }
            StepProgress();
        }
        // A result of zero means the end and a negative one a read error; neither is followed by a
        // cancel check.
        if (read > 0 && CancelConfirmed()) {
            cancelled = true;
            break;
        }
        if (read <= 0)
            break;
    }
    const bool flushed = target.flush();
    target.close();
    // A confirmed cancel keeps the partial target, and the guard closes the entry.
    if (cancelled)
        return false;
    // Cleared before the explicit close so that the guard does not close the entry twice.
    guard.entryOpen = false;
    // A bad CRC shows up only here, after the last block was read.
    const int closed = unzCloseCurrentFile(uf);
    if (read < 0 || closed != UNZ_OK || !flushed) {
        QFile::remove(targetPath);
        return false;
    }
    return true;
}

bool ZipArchiveHelper::CopyFile(const QString &sourcePath, const QString &targetPath)
{
    QFile source(sourcePath);
    // An unopenable source is false, but an unopenable target throws from OpenPrivateTarget.
    if (!source.open(QIODevice::ReadOnly))
        return false;
    std::vector<char> buffer(BlockSize);
    QFile target(targetPath);
    OpenPrivateTarget(target);
    const qint64 length = source.size();
    StartProgress(length);
    // In blocks, so that a stop is heard within one.
    for (;;) {
        const qint64 read = source.read(buffer.data(), BlockSize);
        // A zero read before the source's length was reached means the source shrank or failed:
        // the target is removed.
        if (read < 0 || (read == 0 && source.pos() < length)) {
            target.close();
            QFile::remove(targetPath);
            return false;
        }
        if (read == 0)
            break;
        if (target.write(buffer.data(), read) != read) {
            target.close();
            QFile::remove(targetPath);
            throw FileException(FileException::Generic, targetPath);
        }
        StepProgress();
        // As in UnzipFile, a cancel keeps the partial target.
        if (CancelConfirmed()) {
            target.close();
            return false;
        }
    }
    const bool flushed = target.flush();
    target.close();
    // A failed flush removes the target, so a false here never leaves a file claiming to be
    // complete.
    if (!flushed)
        QFile::remove(targetPath);
    return flushed;
}
