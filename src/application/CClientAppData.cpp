// Commands on the database file as a whole (backup, restore, compaction,
// purge) and the hand-over to the updater and to a restarted program.

#include "CClientApp.h"

#include "app/WaitCursor.h"

#include "SingleInstance.h"

#include "app/Constants.h"
#include "app/ForegroundRun.h"
#include "app/ThreadWait.h"
#include "app/XSettings.h"
#include "app/ZipArchiveHelper.h"
#include "db/KVDatabase.h"
#include "db/SqlDb.h"
#include "net/XRequest.h"
#include "sync/XPoller.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QDate>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace {

const char *const BackupFilter = "Korvant archive files (*.kvz)|*.kvz|Database files (*.mdb)|*.mdb||";

QMutex g_launcherMutex;
CClientApp::ProcessLauncher g_launcher;


// What stops the file work (a copy, a check, a snapshot): the program's end,
// or, on the wait's own thread, its Cancel or its bound.
// The purge's deletions show in the lists this often at most while it runs.
constexpr qint64 PurgeRefreshMs = 5000;

bool FileWorkStops()
{
    return ForegroundRun::EndRequested() || IsWaitCancelled() || WaitRemainingMs() == 0;
}

int NavigatorNodeOfMode(IMainFrame *frame)
{
    return frame && frame->GetMarketMode() == Korvant::MarketCars ? CClientApp::NodeNavigatorCars
                                                                  : CClientApp::NodeNavigatorParts;
}

} // namespace

void CClientApp::SetProcessLauncher(ProcessLauncher launcher)
{
    QMutexLocker lock(&g_launcherMutex);
    g_launcher = std::move(launcher);
}

bool CClientApp::StartDetached(const QString &program, const QStringList &arguments)
{
    ProcessLauncher launcher;
    {
        QMutexLocker lock(&g_launcherMutex);
        launcher = g_launcher;
    }
    if (launcher)
        return launcher(program, arguments);
    return QProcess::startDetached(program, arguments, QFileInfo(program).absolutePath());
}

// --- backup and restore -------------------------------------------------------------------

bool CClientApp::BackupData()
{
    ForegroundRun run(QStringLiteral("backup"));
    if (!run) {
        WriteLog(QStringLiteral("a backup is running already"), QStringLiteral("BackupData"), 3);
        return false;
    }
    const QString proposed =
        GetDataFolder() + QLatin1String(Korvant::BackupFilePattern).arg(QDate::currentDate().toString(Qt::ISODate));
    const QString path = AskSaveFileName(QStringLiteral("Please select file to backup database to"),
                                         QLatin1String(BackupFilter), QStringLiteral("kvz"), proposed);
    // A file dialog a signal closed is no choice to complain about.
    if (ForegroundRun::EndRequested())
        return false;
    if (path.isEmpty()) {
        ShowMessageBox(QStringLiteral("Cannot backup database file..."), QStringLiteral("Error"), MsgBox::IconError);
        return false;
    }
    bool ok = false;
    {
        WaitCursor cursor;
        ok = theDatabase().BackupDatabase(path, &FileWorkStops);
    }
    if (!ok) {
        SetStatusText(QStringLiteral("No data backed up."));
        return false;
    }
    SetStatusText(QStringLiteral("Data successfully backed up to ") + path);
    theSettings().SetString(Setting::LastBackupFile, path);
    theSettings().Save();
    return true;
}

bool CClientApp::ExtractAndVerify(const QString &archive, const QString &target, QString *why)
{
    try {
        ZipArchiveHelper zip;
        zip.SetText(QStringLiteral("Restoring data in progress ..."));
        if (!zip.UnzipFile(archive, target)) {
            *why = QStringLiteral("the archive could not be read");
            return false;
        }
    } catch (const std::exception &e) {
        *why = QString::fromLocal8Bit(e.what());
        return false;
    }
    if (!SqlValue::HasSqliteHeader(target)) {
        *why = QStringLiteral("the file is not a database");
        return false;
    }
    // The check reads the whole file: off the window's thread, under the one wait.
    bool sound = false;
    const bool cut = KVDatabase::RunFileWork(QStringLiteral("Checking the backup..."), &FileWorkStops, [&] {
        try {
            SqlConnection::Options o;
            o.create = false;
            o.wal = false;
            o.readOnly = true;
            SqlConnection c(target, o);
            c.InterruptWhen(&FileWorkStops);
            const QString check = c.Scalar(QStringLiteral("PRAGMA quick_check")).toString();
            if (check != QLatin1String("ok"))
                *why = check;
            else if (c.Scalar(QStringLiteral("SELECT COUNT(*) FROM [UserInfo]")).toInt() < 1)
                *why = QStringLiteral("the file has no user info");
            else
                sound = true;
        } catch (const DbException &e) {
            *why = e.Description();
        }
    });
    if (cut && !ForegroundRun::EndRequested()) {
        *why = QStringLiteral("the check was cancelled");
        return false;
    }
    return sound;
}

bool CClientApp::StopWorkers()
{
    // Its own connection would keep the old file open under the swap.
    StopPurge();
    if (m_purge)
        return false;
    // The imports first: a poll's wait may be cancelled, an import's run not.
    if (IImport *import = Import())
        import->CancelAndWait();
    XPoller *poller = thePollerIfAny();
    if (poller && !poller->StopThreads()) {
        WriteLog(QStringLiteral("the workers did not end: the database file is not replaced"),
                 QStringLiteral("StopWorkers"), 3);
        return false;
    }
    return true;
}

void CClientApp::ResumeWorkers()
{
    if (IImport *import = Import())
        import->ResumeMonitor();
    XPoller *poller = thePollerIfAny();
    if (!poller)
        return;
    poller->Resume();
    XRequest::CancelAll(false);
    if (GetSession().IsLoggedIn() && theSettings().IsOn(Setting::AutoPool))
        poller->StartPolling();
}

void CClientApp::TellNotReplaced(const QString &what, const QString &why)
{
    WriteLog(QStringLiteral("the database was not %1: %2").arg(what, why), QStringLiteral("CClientApp"), 3);
    ShowMessageBox(QStringLiteral("The database was not %1: %2.").arg(what, why), QLatin1String(Korvant::AppName),
                   MsgBox::IconWarning);
}

void CClientApp::RestoreData()
{
    // The database file is replaced: never under another run's work.
    if (ForegroundRun::IsBusy()) {
        WriteLog(QStringLiteral("refused while %1 runs").arg(ForegroundRun::Running().join(QStringLiteral(", "))),
                 QStringLiteral("RestoreData"), 3);
        return;
    }
    ForegroundRun run(QStringLiteral("restore"));
    if (!run)
        return;
    const QString path = AskOpenFileName(QStringLiteral("Please select data file to restore database from"),
                                         QLatin1String(BackupFilter), theSettings().GetString(Setting::LastBackupFile));
    if (path.isEmpty() || ForegroundRun::EndRequested())
        return;
    SetStatusText(QStringLiteral("Restoring data in progress ...") + path);
    if (IMainFrame *frame = Frame())
        frame->SelectNavigatorItem(NavigatorNodeOfMode(frame));

    WaitCursor cursor;
    // The archive is unpacked and checked while everything still runs; only
    // a sound file stops the workers and replaces the database.
    QTemporaryDir dir(KVDatabase::WorkFolderTemplate(KVDatabase::WorkCopy::Restore));
    QString why;
    const QString candidate = dir.filePath(QLatin1String(Korvant::DatabaseFileName));
    if (!dir.isValid() || !ExtractAndVerify(path, candidate, &why)) {
        if (ForegroundRun::EndRequested()) {
            WriteLog(QStringLiteral("RestoreData: stopped, the program is ending"), path, 3);
            return;
        }
        WriteLog(QStringLiteral("RestoreData: ") + why, path, 3);
        ShowMessageBox(QStringLiteral("Can not restore database file."), QStringLiteral("Error"), MsgBox::IconError);
        SetStatusText(QStringLiteral("No data restored."));
        return;
    }
    if (ForegroundRun::EndRequested())
        return;
    const bool stopped = StopWorkers();
    QString whyNot;
    if (!stopped || !theDatabase().RestoreDatabase(candidate, &FileWorkStops, &whyNot)) {
        if (ForegroundRun::EndRequested())
            return;
        ResumeWorkers();
        SetStatusText(QStringLiteral("No data restored."));
        if (!stopped)
            whyNot = QStringLiteral("the synchronization did not stop");
        if (!whyNot.isEmpty())
            TellNotReplaced(QStringLiteral("restored"), whyNot);
        return;
    }
    SetStatusText(QStringLiteral("Data restored successfully from ") + path);
    RestartProgram();
}

void CClientApp::CompactDatabase(bool sizeCheck)
{
    // The database file is replaced: never under another run's work (the
    // size check's timer fires while an import by hand pumps its progress).
    if (ForegroundRun::IsBusy()) {
        WriteLog(QStringLiteral("put off while %1 runs").arg(ForegroundRun::Running().join(QStringLiteral(", "))),
                 QStringLiteral("CompactDatabase"), 3);
        return;
    }
    ForegroundRun run(QStringLiteral("compact"));
    if (!run)
        return;
    const qint64 size = theDatabase().GetDatabaseSize();
    if (sizeCheck) {
        if (size <= CompactThreshold)
            return;
        const QString text = QStringLiteral("The size of korvant database is too large (>%1 Mbytes).\nDo you want to "
                                            "compact the database and restart Korvant? (This may takes for few minutes).")
                                 .arg(256);
        if (!AskYesNo(text, QLatin1String(Korvant::AppName), MsgBox::IconQuestion | MsgBox::DefButton2) ||
            ForegroundRun::EndRequested())
            return;
    }
    const bool backup = AskYesNo(QStringLiteral("Do you want to make a backup copy of your data before compacting?"),
                                 QLatin1String(Korvant::AppName), MsgBox::IconQuestion);
    // A box a signal or Exit closed answered nothing: its No is no leave to compact without the backup.
    if (ForegroundRun::EndRequested())
        return;
    // Compaction without the backup the member asked for would risk what the backup was for.
    if (backup && (!BackupData() || ForegroundRun::EndRequested()))
        return;
    if (IMainFrame *frame = Frame())
        frame->SelectNavigatorItem(NavigatorNodeOfMode(frame));
    bool ok = false;
    QString whyNot = QStringLiteral("the synchronization did not stop");
    if (StopWorkers()) {
        whyNot.clear();
        ok = theDatabase().CompactDatabase(&FileWorkStops, &whyNot);
    }
    if (!ok) {
        if (ForegroundRun::EndRequested()) {
            WriteLog(QStringLiteral("the compaction was stopped: the program is ending"),
                     QStringLiteral("CompactDatabase"), 3);
            return;
        }
        ResumeWorkers();
        if (!whyNot.isEmpty())
            TellNotReplaced(QStringLiteral("compacted"), whyNot);
        else
            WriteLog(QStringLiteral("the database was not compacted"), QStringLiteral("CompactDatabase"), 3);
        return;
    }
    RestartProgram();
}

void CClientApp::PurgeQueries()
{
    XRequest request(QStringLiteral("getMainInfo"));
    while (!request.Send()) {
        // The program's end or Exit cut the request: no box, no purge.
        if (EndAsked())
            return;
        int *showErrors = ShowErrorsFlag();
        if (!*showErrors)
            return;
        // Without the server's words (a Cancel, a lost connection) the box says what happened.
        const QString why = request.GetErrorMessage().isEmpty() ? request.GetStatusText() : request.GetErrorMessage();
        const int answer = ShowMessageDlg2(QStringLiteral("Cannot retrieve main info"), why, showErrors, 1,
                                           MsgBox::IconResWarning);
        if (answer == 2 || !*showErrors)
            return;
        if (answer != 1)
            break;
    }
    const XmlTime date = request.GetResponseDate(QStringLiteral("date"));
    m_purgeDate = QDateTime::fromSecsSinceEpoch(date);
}

void CClientApp::StartPurge()
{
    if (!m_purgeDate || m_purge)
        return;
    // The lists and counters follow what went, a few seconds apart at most,
    // as after a poll; the tally lives on the purge's own thread.
    struct Shown
    {
        QueryPurge::Tally tally;
        QElapsedTimer since;
    };
    auto shown = std::make_shared<Shown>();
    shown->since.start();
    // The window outlives the purge: ExitInstance ends it before the frame goes.
    const auto refresh = [this, shown](const QueryPurge::Tally &now, bool last) {
        const bool parts = now.parts > shown->tally.parts, cars = now.cars > shown->tally.cars;
        if (!(parts || cars) || (!last && shown->since.elapsed() < PurgeRefreshMs))
            return;
        shown->tally = now;
        shown->since.restart();
        if (IMainFrame *frame = Frame())
            frame->RefreshAfterPurge(parts, cars);
    };
    const auto done = [this, refresh](const QueryPurge::Tally &t) {
        AppCore &app = *this;
        const QString gone = QStringLiteral("%1 expired queries deleted (%2 part, %3 car)")
                                 .arg(t.Total())
                                 .arg(t.parts)
                                 .arg(t.cars);
        if (t.stopped) {
            // The program's end or a file swap: nothing of the window is touched.
            app.WriteLog(QStringLiteral("Purge Queries: stopped after %1; the rest goes at the next start").arg(gone),
                         QString(), 3);
            return;
        }
        refresh(t, true);
        IMainFrame *frame = app.Frame();
        if (!t.error.isEmpty()) {
            app.WriteLog(QStringLiteral("Purge Queries: failed after %1: %2").arg(gone, t.error), QString(), 3);
            if (frame)
                frame->SetStatusText(QStringLiteral("Can not clean queries."));
            return;
        }
        app.WriteLog(QStringLiteral("Purge Queries: [OK] %1").arg(gone), QString(), 4);
        if (frame)
            frame->SetStatusText(gone.left(1).toUpper() + gone.mid(1) + QLatin1Char('.'));
    };
    m_purge = MakeOwnedThread<QueryPurge>(
        theDatabase().DatabasePath(), *m_purgeDate, QueryPurge::DefaultOptions(),
        [] { return ForegroundRun::EndUnderWay(); },
        [refresh](const QueryPurge::Tally &t) { refresh(t, false); }, done);
    if (IMainFrame *frame = Frame())
        frame->SetStatusText(QStringLiteral("Deleting expired queries..."));
    m_purge->start(QThread::LowPriority);
}

void CClientApp::StopPurge()
{
    if (!m_purge)
        return;
    m_purge->Stop();
    // A row's delete at most: the batch under way commits what it did.
    if (WaitForThreadEnd(m_purge.get(), ExitMsLeft(KVDatabase::FileWorkBoundMs)))
        m_purge.reset();
}

// --- updater and restart --------------------------------------------------------------------

QString CClientApp::UpdaterPath()
{
    return theApp().GetModuleFolder() + QStringLiteral("korvant-upd");
}

void CClientApp::UpdateClient()
{
    // There is no updater program on this platform unless one is installed
    // beside the client; the box names the file that was looked for.
    const QString path = UpdaterPath();
    const QFileInfo info(path);
    if (!info.isFile() || !info.isExecutable() || !StartDetached(path, {})) {
        ShowMessageBox(QStringLiteral("Can not find the file \"%1\"").arg(path), QLatin1String(Korvant::AppName),
                       MsgBox::IconError);
    }
}

void CClientApp::RunUpdaterAndExit()
{
    // The poller's shutdown waits for its threads: never run it on one of them.
    if (!IsMainThread()) {
        QueueOnMain([this] { RunUpdaterAndExit(); });
        return;
    }
    SetMainWindowFlag(false);
    if (XPoller *poller = thePollerIfAny())
        poller->Exit();
    UpdateClient();
    if (IMainFrame *frame = Frame())
        frame->PostExit();
}

void CClientApp::RestartProgram()
{
    // The member asked for the end (Exit, a signal) since the work began: no new start.
    if (ForegroundRun::EndRequested() || ForegroundRun::EndAsked()) {
        WriteLog(QStringLiteral("no restart: the program is ending"), QStringLiteral("RestartProgram"), 3);
        return;
    }
    m_instance.reset();
    m_restartArguments = RawArguments();
    m_restartPending = true;
    if (IMainFrame *frame = Frame())
        frame->PostExit();
}

bool CClientApp::StartRestart(const RestartCommand &command)
{
    if (!command.pending || ForegroundRun::EndAsked())
        return false;
    return StartDetached(command.program, command.arguments);
}

CClientApp::RestartCommand CClientApp::TakePendingRestart()
{
    RestartCommand command;
    if (!m_restartPending.exchange(false))
        return command;
    // An end the member or a signal asked for after the restart was recorded wins over it.
    if (ForegroundRun::EndAsked()) {
        WriteLog(QStringLiteral("no restart: the end was asked"), QStringLiteral("RestartProgram"), 3);
        return command;
    }
    command.pending = true;
    command.program = GetModuleFolder() + QStringLiteral("korvant");
    command.arguments = m_restartArguments;
    return command;
}
