/*
 * Runs an import or export on the caller, on a foreground worker while the main thread keeps its
 * event loop, or on a background thread. In monitor mode it watches a folder and imports again
 * when the folder changes. RunImport frames each run: it resets the counters, leaves a marker file
 * while an import runs, calls the subclass's ImportData and logs the outcome. RunCallback and
 * UpdateMonitorCallback wrap RunImport for the background thread and first claim the dispatcher's
 * import task. RequestStop sets the atomic stop and cancel flags and rings a bell that the folder
 * watch polls on. Progress goes to the main window while m_busy is set and to a dialog otherwise,
 * and CheckCancel reads that dialog's button only when a throttled step marks it due.
 */
#include "CBaseImport.h"

#include <cerrno>
#include <climits>

#include "app/SecretText.h"
#include "app/ThreadWait.h"

#include "ImportText.h"

#include "app/AppCore.h"
#include "app/Constants.h"
#include "app/ForegroundRun.h"
#include "app/TasksDispatcher.h"
#include "app/XSettings.h"
#include "db/KVDatabase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// A worker that runs one function and gives back its thread's connection.
class ImportThread : public QThread
{
public:
    // The body runs once on the new thread; any result must be passed back through what it
    // captures.
    explicit ImportThread(std::function<void()> body) : m_body(std::move(body)) {}

protected:
    void run() override
    {
        m_body();
        // Thread ids are reused: a connection must not outlive its thread.
        if (KVDatabase *db = theDatabaseIfAny())
            db->ReleaseThreadConnection();
        MarkRunEnded();
    }

private:
    std::function<void()> m_body;
};

bool OnMainThread()
{
    // False before the application object exists, so no event loop or dialog is used then.
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Appends one whole line with a single write, so lines of several threads never interleave.
bool AppendLine(const QString &path, const QByteArray &line)
{
    // O_APPEND places each write at the file's end even with several writers; a new file gets
    // owner-only permissions (0600).
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const ssize_t n = ::write(fd, line.constData(), size_t(line.size()));
    const bool closed = ::close(fd) == 0;
    // A short write or a failed close both count as failure.
    return n == line.size() && closed;
}

// An import that is running, or that the program's end cut: its file, the
// records it loaded (-1 while it runs) and the last line it read.
QString RunMarkerPath()
{
    return theApp().GetDataFolder() + QStringLiteral("import.unfinished");
}

void WriteRunMarker(const QString &source, int records, int64_t line)
{
    // QSaveFile writes to a temporary file and replaces the marker only on commit, so a kill
    // mid-write leaves the previous marker whole.
    QSaveFile f(RunMarkerPath());
    if (!f.open(QIODevice::WriteOnly))
        return;
    // Three lines: records (-1 while running), the last line read and the source path;
    // ReportUnfinishedRun reads them back by position.
    f.write(QByteArray::number(records) + '\n' + QByteArray::number(qlonglong(line)) + '\n' + source.toUtf8() + '\n');
    f.commit();
}

} // namespace

// The operation word is kept as text and compared later to tell imports from exports, for the run
// marker and the progress title.
CBaseImport::CBaseImport(int operation)
    : m_operation(operation == ExportOperation ? QStringLiteral("Export") : QStringLiteral("Import"))
{
    ResetCounters();
}

CBaseImport::~CBaseImport()
{
    // Stops any monitor or background thread and waits for it, so no thread calls back into a
    // destroyed importer.
    StopMonitoring();
}

// --- the run frame ------------------------------------------------------------------------------

int CBaseImport::RunImport()
{
    m_stop = false;
    // A run by hand was cleared before its worker started: a stop asked since stands.
    if (!m_busy && !m_foregroundWorker) {
        m_cancel = false;
        m_bell.Clear();
    }
    // Cleared for each run, so only a Cancel answered during this run marks the cut as the
    // member's.
    m_userCancelled = false;
    ResetCounters();
    m_stoppedAtLine = 0;
    const bool importing = m_operation == QLatin1String("Import");
    // Stays when the program is killed during the run, for the next start to tell.
    if (importing)
        WriteRunMarker(GetSourcePath(), -1, 0);
    WriteLog(QStringLiteral("\n==========================\n"));
    WriteLog(QStringLiteral("Start loading data..."));
    // The subclass's work; a positive result is the record count and adds the summary to the log.
    const int result = ImportData();
    if (result > 0)
        WriteLog(GetSummaryText());
    // Cut from outside (Exit, a signal, a restore): the log says which run and
    // how far it got. A stop once the whole file was in cut no row.
    if (m_cancel.load() && !m_userCancelled.load() && m_stoppedAtLine.load() >= 0) {
        const int64_t line = m_stoppedAtLine.load();
        WriteErrorLog(QStringLiteral("%1 from %2 stopped before its end: %3 records loaded%4")
                          .arg(m_operation, GetSourcePath())
                          .arg(GetTotalRecords())
                          .arg(line > 0 ? QStringLiteral(", the file read to line %1").arg(line) : QString()));
        // Rewritten with the counts, so the next start reports a cut run rather than one that
        // never ended.
        if (importing)
            WriteRunMarker(GetSourcePath(), GetTotalRecords(), line);
    } else if (importing) {
        // A run that finished, or that the member cancelled, leaves no marker behind.
        QFile::remove(RunMarkerPath());
    }
    WriteLog(QStringLiteral("End loading data."));
    // The run ends with the stop flag set; the monitor clears it before its next run.
    m_stop = true;
    return result;
}

QString CBaseImport::GetSummaryText() const
{
    // Used both in the import log and in the view-now question of AskViewNow.
    return QStringLiteral("New inventory data was loaded from %1.\n\n     Records inserted: %2\n     Records deleted:  %3\n"
                          "     Records updated:  %4\n     Errors detected:  %5\n")
        .arg(GetFormatName())
        .arg(m_inserted.load())
        .arg(m_deleted.load())
        .arg(m_updated.load())
        .arg(m_errors.load());
}

int CBaseImport::ImportFile(const QString &path)
{
    WriteLog(QStringLiteral(" import from %1").arg(path));
    // ImportFromFile is the subclass hook that returns the records loaded; the default loads
    // nothing.
    const int n = ImportFromFile(path);
    WriteLog(QStringLiteral(" %1 records loaded").arg(n));
    return n;
}

int CBaseImport::ImportFromFile(const QString &)
{
    return 0;
}

void CBaseImport::NotifyCatalogChanged()
{
    if (AppCore *app = theAppIfAny()) {
        if (IMainFrame *frame = app->Frame())
            frame->NotifyCatalogChanged();
    }
}

int CBaseImport::RunAsTask(const std::function<int()> &body)
{
    // A background run already holds the import task (RunCallback took it), so the body runs at
    // once rather than waiting on a second claim.
    if (m_busy)
        return body();
    TasksDispatcher &tasks = theTasksDispatcher();
    bool waiting = false;
    while (!IsStopRequested()) {
        int result = 0;
        {
            // While another holder keeps the import task, "Waiting..." is shown once and the claim
            // is tried again until it begins or a cancel comes.
            TaskScope task(tasks, ImportTask, 100);
            if (!task.Begun()) {
                // An auto-reply holds the database: the member sees the wait and may cancel it.
                if (!waiting)
                    SetProgress(QStringLiteral("Waiting..."), -1);
                waiting = true;
                // On the main thread, events are pumped so the window stays drawn while waiting;
                // user input is left for later.
                if (OnMainThread())
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                // Makes CheckCancel read the dialog's Cancel button on every retry instead of
                // waiting for a progress tick.
                m_cancelDue = true;
                if (!CheckCancel())
                    break;
                continue;
            }
            // The catalog is told before and after the body, also when it throws, so its page sees
            // the import start and end.
            NotifyCatalogChanged();
            try {
                result = body();
            } catch (...) {
                NotifyCatalogChanged();
                throw;
            }
        }
        NotifyCatalogChanged();
        return result;
    }
    if (waiting)
        ProgressEnd();
    // Zero when a stop or cancel ended the loop before the task began.
    return 0;
}

int CBaseImport::RunImportOnWorker()
{
    return RunOnWorker([this] { return RunImport(); });
}

int CBaseImport::RunOnWorker(const std::function<int()> &work)
{
    int result = 0;
    // Clears earlier stops, then marks the foreground run, so RunImport keeps a stop asked from
    // now on and SetProgress may make the dialog from the worker.
    ClearStop();
    m_foregroundWorker = true;
    ImportThread worker([this, &work, &result] {
        try {
            result = work();
        } catch (...) {
            // An exception escaping the work counts one error and gives -1 instead of leaving the
            // thread's run.
            CountError();
            WriteErrorLog(QStringLiteral("RunCallback: Unknown error."));
            result = -1;
        }
    });
    // Every event, clicks too, goes on while the worker runs: its progress and
    // questions come to this thread as blocking calls.
    QEventLoop loop;
    // Queued, so quit runs in this thread's loop after exec has started, even if the worker ends
    // at once.
    QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker.start(QThread::LowPriority);
    // Off the main thread no loop runs, and JoinThread alone waits.
    if (OnMainThread())
        loop.exec();
    JoinThread(&worker);
    m_foregroundWorker = false;
    // The dialog belongs to this thread: it goes here, once the worker no longer uses it.
    ProgressEnd();
    return result;
}

// --- background run -----------------------------------------------------------------------------

bool CBaseImport::IsRunning() const
{
    return !HasThreadEnded(m_thread.get());
}

bool CBaseImport::StartBackgroundImport()
{
    if (IsRunning())
        return false;
    // A finished thread of an earlier run is dropped before the new one is made.
    m_thread.reset();
    ClearStop();
    // Set before the thread starts, so progress goes to the main window from the first step.
    m_busy = true;
    WriteLog(QStringLiteral("background mode is started"));
    OnBackgroundStart();
    m_thread = MakeOwnedThread<ImportThread>([this] { RunCallback(); });
    m_thread->start(QThread::LowestPriority);
    return true;
}

void CBaseImport::RunCallback()
{
    int records = 0;
    bool ran = false;
    try {
        TasksDispatcher &tasks = theTasksDispatcher();
        while (!IsStopRequested()) {
            // The import task is claimed for the length of the run; until the claim begins it is
            // tried again, unless a stop is asked.
            TaskScope task(tasks, ImportTask, 100);
            if (!task.Begun())
                continue;
            m_busy = true;
            NotifyCatalogChanged();
            ran = true;
            records = RunImport();
            // One run per call; the monitor calls again for each change.
            break;
        }
    } catch (...) {
        CountError();
        WriteErrorLog(QStringLiteral("RunCallback: Unknown error."));
    }
    // A run that was not cancelled tells the catalog it has ended, so its page
    // leaves the "import running" state.
    if (ran && (!m_cancel.load() || m_monitoring.load())) {
        NotifyCatalogChanged();
        // The tray message appears only when the member did not choose to view the records now,
        // which includes when the prompt is off.
        if (records > 0 && !AskViewNow()) {
            if (IMainFrame *frame = theApp().Frame())
                frame->ShowTrayMessage(
                    QStringLiteral("Inventory data import completed.\nClick here to see new %1 records.").arg(records), 1);
        }
    }
    // UpdateMonitorCallback sets it again from m_monitoring after each call.
    m_busy = false;
}

bool CBaseImport::IsEndAsked() const
{
    // True for a program end or a cancel from outside; false for the member's own Cancel.
    return ForegroundRun::EndRequested() || (m_cancel.load() && !m_userCancelled.load());
}

void CBaseImport::ReportUnfinishedRun()
{
    QFile f(RunMarkerPath());
    if (!f.open(QIODevice::ReadOnly))
        return;
    // Lines are taken by position; a missing line reads as empty.
    const QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    // Removed before reporting, so a run is reported at one start only.
    QFile::remove(RunMarkerPath());
    bool counted = false;
    const int records = lines.value(0).toInt(&counted);
    // A count of -1, written when a run starts, means the program ended during the run; "-1\n0\n"
    // reports a run that did not finish, while "120\n450\n" reports 120 records loaded.
    const bool cut = counted && records >= 0;
    const QString source = QString::fromUtf8(lines.value(2));
    const QString file = source.isEmpty() ? QStringLiteral("its file") : source;
    // The log names the file; the pop-up has room for a few words.
    theApp().WriteLog(cut ? QStringLiteral("The inventory import from %1 was stopped when the program ended: %2 records "
                                           "were loaded. Import the file again to load the rest.")
                                .arg(file)
                                .arg(records)
                          : QStringLiteral("The inventory import from %1 did not finish when the program last ran. "
                                           "Import the file again to load the rest.")
                                .arg(file),
                      QStringLiteral("InvImp."), 1);
    if (IMainFrame *frame = theApp().Frame())
        frame->ShowTrayMessage(
            cut ? QStringLiteral("Inventory data import was stopped when the program ended.\n%1 records were loaded.")
                      .arg(records)
                : QStringLiteral("Inventory data import did not finish when the program last ran."),
            1);
}

void CBaseImport::RequestStop()
{
    m_stop = true;
    m_cancel = true;
    // The bell wakes WatchFolder's poll at once.
    m_bell.Ring();
}

bool CBaseImport::WaitForRun(int timeoutMs)
{
    // Waits up to timeoutMs for the background or monitor thread.
    return WaitForThreadEnd(m_thread.get(), timeoutMs);
}

// --- monitor mode -------------------------------------------------------------------------------

bool CBaseImport::SetMonitoring(bool on)
{
    try {
        // Returns false whenever no new thread starts; turning monitoring off only clears the
        // flag, which the running thread's keepGoing then sees.
        if (!m_canMonitor)
            return false;
        if (!on || m_monitoring) {
            m_monitoring = on;
            return false;
        }
        // A background run or an earlier thread is stopped and joined first, so only one worker
        // uses this importer.
        if (m_busy || m_thread)
            StopMonitoring();
        m_monitoring = true;
        ClearStop();
        m_busy = true;
        // A missing file may be logged once again under this monitoring.
        m_missingLogged = false;
        WriteLog(QStringLiteral("monitor mode is started."));
        OnMonitorStart();
        m_thread = MakeOwnedThread<ImportThread>([this] { UpdateMonitorCallback(); });
        m_thread->start(QThread::LowestPriority);
        return true;
    } catch (...) {
        CountError();
        WriteErrorLog(QStringLiteral("SetMonitoring Unknown error"));
        return false;
    }
}

void CBaseImport::UpdateMonitorCallback()
{
    try {
        // Monitoring starts with one import of what is there now, then watches the folder.
        RunCallback();
        // RunCallback clears m_busy at its end; it stays set while monitoring, so progress keeps
        // going to the main window.
        m_busy = m_monitoring.load();
        const QString folder = GetMonitorFolder();
        const int error = WatchFolder(
            folder, [this] { return m_monitoring && !m_cancel; },
            [this] {
                if (!CheckNewData())
                    return;
                WriteLog(QStringLiteral("New data was detected"));
                // The answer may come after monitoring was turned off, so the run goes ahead only
                // while monitoring is still on.
                if (AskImportNow() && m_monitoring) {
                    // RunImport left the stop flag set; it is cleared so that stop does not end
                    // the next run.
                    m_stop = false;
                    RunCallback();
                    m_busy = m_monitoring.load();
                }
            });
        // The error is the errno value from WatchFolder, such as ENOENT for a missing folder.
        if (error != 0) {
            WriteErrorLog(QStringLiteral("UpdateMonitorCallback: Can't monitor the folder %1. Error #%2").arg(folder).arg(error));
            m_monitoring = false;
        }
    } catch (const std::exception &e) {
        CountError();
        WriteErrorLog(QStringLiteral("UpdatMonitoringCallback: ") + QString::fromUtf8(e.what()));
        // The importer no longer monitors: the dialog and the scheduler must see that.
        m_monitoring = false;
    } catch (...) {
        CountError();
        WriteErrorLog(QStringLiteral("UpdatMonitoringCallback: Unknown error."));
        m_monitoring = false;
    }
    m_busy = false;
}

int CBaseImport::WatchFolder(const QString &folder, const std::function<bool()> &keepGoing,
                             const std::function<void()> &onChange)
{
    const QFileInfo info(folder);
    // Returns an errno value on failure, and 0 once keepGoing turns false.
    if (folder.isEmpty() || !info.exists())
        return ENOENT;
    if (!info.isDir())
        return ENOTDIR;
    if (!info.isReadable())
        return EACCES;
    // inotify and the stop bell in one poll: a change and a stop are both
    // heard the moment they happen.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return errno != 0 ? errno : EIO;
    const struct Closer
    {
        int fd;
        // Closes the inotify descriptor on every return below.
        ~Closer() { ::close(fd); }
    } closer{fd};
    const QByteArray path = QFile::encodeName(folder);
    constexpr uint32_t Mask = IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO |
                              IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
    errno = 0;
    int watch = ::inotify_add_watch(fd, path.constData(), Mask);
    if (watch < 0)
        return errno != 0 ? errno : EIO;
    QElapsedTimer sinceScan;
    sinceScan.start();
    while (keepGoing()) {
        // Without a bell (no descriptor left) the stop is read now and then.
        const bool bell = m_bell.Fd() >= 0;
        // The time left before the next rescan: an interval of 5000 ms with 1200 ms elapsed gives
        // 3800 ms; without a bell the poll waits at most 250 ms.
        const qint64 toScan = qMax<qint64>(0, m_rescanMs - sinceScan.elapsed());
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_bell.Fd(), POLLIN, 0}};
        // Only the first entry is polled when the bell has no descriptor.
        const int n = ::poll(fds, bell ? 2 : 1, int(qMin<qint64>(toScan, bell ? INT_MAX : 250)));
        // An interrupted poll just goes round the loop again.
        if (n < 0 && errno != EINTR)
            return errno;
        bool changed = false;
        if (n > 0 && (fds[0].revents & POLLIN)) {
            alignas(inotify_event) char events[4096];
            ssize_t length = 0;
            // The descriptor is non-blocking, so reading stops once the queue is empty; each
            // record is a header followed by its name of len bytes.
            while ((length = ::read(fd, events, sizeof events)) > 0) {
                for (ssize_t at = 0; at < length;) {
                    const auto *event = reinterpret_cast<const inotify_event *>(events + at);
                    // The folder went (removed, moved): its watch with it.
                    if (event->mask & IN_IGNORED)
                        watch = -1;
                    else
                        changed = true;
                    at += ssize_t(sizeof(inotify_event) + event->len);
                }
            }
        }
        // A stop heard during the poll ends the watch before onChange runs.
        if (!keepGoing())
            break;
        // Changes made over a share raise no notice: a rescan now and then finds them.
        if (!changed && sinceScan.elapsed() < m_rescanMs)
            continue;
        // Each change or rescan restarts the rescan clock, so a busy folder delays the next
        // rescan.
        sinceScan.restart();
        // A folder removed and made again is watched again.
        if (watch < 0)
            watch = ::inotify_add_watch(fd, path.constData(), Mask);
        // Runs once per wake, however many events were read.
        onChange();
    }
    return 0;
}

bool CBaseImport::CheckNewData()
{
    try {
        const bool found = HasNewData();
        // Success resets the flag, so a later disappearance is logged again.
        m_missingLogged = false;
        return found;
    } catch (const FileException &e) {
        // A file that stays missing is logged once, not at every change or rescan.
        if (!m_missingLogged)
            WriteErrorLog(QStringLiteral("No new data: %1 is missing.").arg(e.Path()));
        m_missingLogged = true;
        return false;
    }
}

bool CBaseImport::WaitForWindow()
{
    // Waits while the window is minimized or hidden, looking again every 300 ms, until it is
    // shown, monitoring stops or a cancel comes.
    IMainFrame *frame = theAppIfAny() ? theApp().Frame() : nullptr;
    // The window's return raises no event here: it is looked at now and then.
    while (frame && m_monitoring && !m_cancel && frame->IsMinimizedOrHidden())
        PauseUnlessStopped(300);
    // False only for a cancel: with monitoring turned off the question may still be asked.
    return !m_cancel.load();
}

bool CBaseImport::AskImportNow()
{
    // With the prompt off, or not allowed for this importer, new data is imported without asking.
    if (!theSettings().IsOn(Setting::PromptOnDataReady) || !m_canPromptOnDataReady)
        return true;
    if (!WaitForWindow())
        return false;
    return AskWithPromptFlag(
        QStringLiteral("New inventory data is available from %1. Do you want to import it now?").arg(GetFormatName()));
}

bool CBaseImport::AskViewNow()
{
    // Here a prompt that is off means no view, and RunCallback then shows the tray message
    // instead.
    if (!theSettings().IsOn(Setting::PromptOnDataReady) || !m_canPromptOnDataReady)
        return false;
    if (!WaitForWindow())
        return false;
    if (!AskWithPromptFlag(GetSummaryText() + QStringLiteral("\nDo you want to view it now?")))
        return false;
    if (IMainFrame *frame = theApp().Frame())
        frame->ShowImportedRecords();
    return true;
}

bool CBaseImport::AskWithPromptFlag(const QString &text)
{
    int show = theSettings().GetInt(Setting::PromptOnDataReady);
    // The dialog's check box edits show; a changed value is saved at once, so the next prompt
    // follows it.
    const int answer = theApp().ShowMessageDlg(QString(), text, &show, 1, MsgBox::IconResQuestion);
    if (show != theSettings().GetInt(Setting::PromptOnDataReady)) {
        theSettings().SetInt(Setting::PromptOnDataReady, show);
        theSettings().Save();
    }
    return answer == MsgBox::IdOk;
}

void CBaseImport::StopMonitoring()
{
    if (m_monitoring.load())
        WriteLog(QStringLiteral("monitor mode is stopped."));
    // Rings the bell so the watch loop wakes and keepGoing sees the stop.
    RequestStop();
    m_monitoring = false;
    if (m_thread) {
        // Waits for the thread's end, whatever cancels the waits meanwhile.
        m_thread.reset();
        m_busy = false;
    }
}

// --- defaults -----------------------------------------------------------------------------------

QString CBaseImport::GetFormatName() const
{
    return {};
}

QString CBaseImport::GetFormatDescription() const
{
    return {};
}

QString CBaseImport::GetHtmlDescription() const
{
    return {};
}

bool CBaseImport::HasNewData()
{
    // By default every change counts as new data, so the monitor imports at each change.
    return true;
}

int CBaseImport::ImportData()
{
    return 0;
}

void CBaseImport::OnMonitorStart() {}
void CBaseImport::OnBackgroundStart() {}
void CBaseImport::OnSourcePathChanged() {}

QString CBaseImport::GetMonitorFolder() const
{
    return {};
}

QString CBaseImport::GetFileDialogTitle() const
{
    return QStringLiteral("Select file for import...");
}

QString CBaseImport::GetFileDialogFilter() const
{
    return QStringLiteral("All files (*.*)|*.*||");
}

int CBaseImport::GetTotalRecords() const
{
    // Each inserted, updated or deleted row counts once; errors are not included.
    return m_inserted.load() + m_updated.load() + m_deleted.load();
}

void CBaseImport::ResetCounters()
{
    m_inserted = 0;
    m_updated = 0;
    m_deleted = 0;
    m_errors = 0;
    // Also clears the stop flag, so RunImport begins its run unstopped.
    m_stop = false;
}

void CBaseImport::AddCounts(int inserted, int updated, int deleted)
{
    m_inserted += inserted;
    m_updated += updated;
    m_deleted += deleted;
}

QString CBaseImport::GetSourcePath() const
{
    XSettings *settings = theSettingsIfAny();
    // Empty when the settings are not loaded or this format has no source setting.
    return settings && m_sourceSetting ? settings->GetString(m_sourceSetting) : QString();
}

void CBaseImport::SetSourcePath(const QString &path)
{
    if (XSettings *settings = theSettingsIfAny(); settings && m_sourceSetting)
        settings->SetString(m_sourceSetting, path);
    // Called even when no setting was written.
    OnSourcePathChanged();
}

bool CBaseImport::BrowseSourceFile()
{
    const QString path = theApp().AskOpenFileName(GetFileDialogTitle(), GetFileDialogFilter(), GetSourcePath());
    // A cancelled dialog returns an empty path and keeps the old source.
    if (path.isEmpty())
        return false;
    SetSourcePath(path);
    return true;
}

// --- logs ---------------------------------------------------------------------------------------

QString CBaseImport::GetLogFilePath()
{
    return theApp().GetDataFolder() + QLatin1String(Korvant::ImportLogFileName);
}

void CBaseImport::WriteLog(const QString &text)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The same last net as the program's log: a line may quote what a file holds.
    const QByteArray line =
        (stamp + u' ' + GetFormatName() + u' ' + SecretText::MaskText(text) + QStringLiteral(" \n")).toUtf8();
    // Each line is a time stamp, the format name, the masked text and " \n", appended with one
    // write; a failed write becomes a debug message and nothing is raised.
    if (!AppendLine(GetLogFilePath(), line))
        theApp().ShowDebugMessage(QStringLiteral("Writting log file error"), QStringLiteral("Error"), 4);
}

void CBaseImport::WriteErrorLog(const QString &text)
{
    // Errors go to the program's log at level 1 as well as to the import log.
    theApp().WriteLog(text, QStringLiteral("InvImp."), 1);
    WriteLog(text);
}

// --- progress and cancel --------------------------------------------------------------------------

void CBaseImport::SetProgress(const QString &text, int range)
{
    m_progressRange = range;
    m_progressPos = 0;
    m_progressShown = 0;
    // At most a thousand steps reach the display, however long the file.
    m_progressUnits = range > 0 ? qMin(range, 1000) : range;
    m_lastTick = std::chrono::steady_clock::now();
    // A background run reports to the main window's progress rather than to a dialog.
    if (m_busy) {
        if (IMainFrame *frame = theApp().Frame())
            frame->ProgressStart(text, m_progressUnits);
        return;
    }
    if (!m_progress) {
        IDialogs *dialogs = theApp().Dialogs();
        // A dialog is made only on the main thread or during a foreground worker run; otherwise
        // this progress is not shown.
        if (!dialogs || (!OnMainThread() && !m_foregroundWorker))
            return;
        m_progress = dialogs->CreateProgress();
        if (!m_progress)
            return;
        // The import's window keeps the default title; the export's says what it does.
        m_progress->Create(m_operation == QLatin1String("Export") ? QStringLiteral("Inventory Export In Process")
                                                                  : QString());
    }
    m_progress->SetStatus(text);
    m_progress->SetRange(0, qMax(m_progressUnits, 0));
    m_progress->SetStep(1);
}

void CBaseImport::FlushProgress()
{
    if (m_progressRange <= 0)
        return;
    // With range 50000, 1000 units and position 12345, this gives 12345·1000/50000 = 246 units;
    // positions past the range are capped at all units.
    const int target = int(qMin(m_progressPos, m_progressRange) * m_progressUnits / m_progressRange);
    IMainFrame *frame = m_busy ? theApp().Frame() : nullptr;
    // Only the gap to what is already shown is stepped, so each call catches up without repeating
    // steps.
    for (; m_progressShown < target; ++m_progressShown) {
        if (frame)
            frame->ProgressStep();
        else if (m_progress)
            m_progress->StepIt();
    }
}

void CBaseImport::ProgressStep()
{
    ++m_progressPos;
    const auto now = std::chrono::steady_clock::now();
    // Steps are always counted but drawn at most once per interval, which is also when Cancel is
    // looked at.
    if (now - m_lastTick < m_progressInterval)
        return;
    m_lastTick = now;
    FlushProgress();
    // The next CheckCancel will read the button.
    m_cancelDue = true;
}

void CBaseImport::ProgressEnd()
{
    // A run by hand ends its window on the main thread after the worker.
    if (m_foregroundWorker && !OnMainThread())
        return;
    // A background run ends the window's progress only when it was not stopped.
    if (m_busy) {
        if (!m_stop.load()) {
            if (IMainFrame *frame = theApp().Frame())
                frame->ProgressEnd();
        }
        return;
    }
    // Outside a background run the dialog is destroyed.
    m_progress.reset();
}

bool CBaseImport::CheckCancel()
{
    // The program is ending (a signal is seen here before the loop reads it).
    if (ForegroundRun::EndRequested())
        RequestStop();
    if (IsStopRequested())
        return false;
    // Between ticks no dialog is read, and the call costs only flag loads.
    if (!m_cancelDue)
        return true;
    m_cancelDue = false;
    // The button is read only for a run with a dialog; a background run can be stopped only from
    // outside.
    if (m_busy || !m_progress || !m_progress->CheckCancelButton())
        return !IsStopRequested();
    if (!theApp().AskYesNo(QStringLiteral("Are you sure you want to Cancel?"), QString()))
        return !IsStopRequested();
    // Set before RequestStop, so RunImport and IsEndAsked see the cut as the member's.
    m_userCancelled = true;
    RequestStop();
    const QString text = m_operation + QStringLiteral(" cancelled by user.");
    theApp().ShowMessageBox(text, QString(), MsgBox::Ok);
    WriteLog(text);
    return false;
}

// --- field readers --------------------------------------------------------------------------------

bool CBaseImport::GetField(QString &out, const QString &line, int index, char separator)
{
    out.clear();
    // A null line or a negative index gives false with out left empty.
    if (line.isNull() || index < 0)
        return false;
    const QByteArray bytes = line.toUtf8();
    ImportText::FieldSplitter f;
    f.Split(std::string_view(bytes.constData(), size_t(bytes.size())), separator);
    if (!f.Has(index))
        return false;
    const std::string_view v = f.Text(index);
    out = QString::fromUtf8(v.data(), qsizetype(v.size()));
    // A field that exists but is empty also gives false.
    return !out.isEmpty();
}

namespace {
// The numeric readers always split at commas.
bool NumberField(std::string_view &out, ImportText::FieldSplitter &f, const QByteArray &bytes, int index)
{
    if (index < 0)
        return false;
    f.Split(std::string_view(bytes.constData(), size_t(bytes.size())), ',');
    if (!f.Has(index))
        return false;
    // The raw text is parsed as it stands, so a field that is present but empty still gives true.
    out = f.Raw(index);
    return true;
}
} // namespace

bool CBaseImport::GetFieldDouble(double &out, const QString &line, int index, char)
{
    // out stays zero whenever the field is missing.
    out = 0;
    const QByteArray bytes = line.toUtf8();
    ImportText::FieldSplitter f;
    std::string_view v;
    if (!NumberField(v, f, bytes, index))
        return false;
    out = ImportText::ParseDouble(v);
    return true;
}

bool CBaseImport::GetFieldLong(long &out, const QString &line, int index, char)
{
    out = 0;
    const QByteArray bytes = line.toUtf8();
    ImportText::FieldSplitter f;
    std::string_view v;
    if (!NumberField(v, f, bytes, index))
        return false;
    out = long(ImportText::ParseLong(v));
    return true;
}

void CBaseImport::AddRequiredField(bool present, const QString &name, QString &list)
{
    if (present)
        return;
    // A list "Price" with the missing name "Qty" becomes "Price, Qty".
    if (!list.isEmpty())
        list += QStringLiteral(", ");
    list += name;
}
