#include "SignalShutdown.h"

#include "CMainFrame.h"

#include "app/AppCore.h"
#include "app/Constants.h"
#include "app/ForegroundRun.h"
#include "app/HardExit.h"
#include "app/SignalGuard.h"
#include "app/Globals.h"
#include "app/TasksDispatcher.h"
#include "app/ThreadWait.h"
#include "dialogs/WaitBox.h"
#include "import/CBaseImport.h"
#include "import/ImportArray.h"
#include "net/XRequest.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QDialog>
#include <QPointer>

#include <atomic>

namespace {

std::atomic<bool> g_requested{false};

void Log(const QString &text)
{
    if (AppCore *app = theAppIfAny())
        app->WriteLog(text, QStringLiteral("Signal"), 3);
}

} // namespace

// Queued, not called here: a window that asks something as it closes runs
// that box's loop from the queue, and the next round closes the box.
void SignalShutdown::CloseTopWindow()
{
    QWidget *popup = QApplication::activePopupWidget();
    QWidget *top = popup ? popup : QApplication::activeModalWidget();
    if (!top)
        return;
    QMetaObject::invokeMethod(
        top, [window = QPointer<QWidget>(top)] { CWaitBox::CloseAsCancel(window.data()); }, Qt::QueuedConnection);
}

SignalShutdown::SignalShutdown(FrameGetter frame, std::function<bool()> topLevel, QObject *parent)
    : QObject(parent), m_frame(std::move(frame)), m_topLevel(std::move(topLevel))
{
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &SignalShutdown::Tick);
}

static_assert(SignalShutdown::HardLimitMs > ExitBoundMs, "the shutdown's waits end before the guard");

const char *SignalShutdown::HardExitText()
{
    return SignalGuard::ExitText();
}

bool SignalShutdown::IsRequested()
{
    return g_requested.load();
}

void SignalShutdown::Begin(int signalNumber)
{
    if (g_requested.exchange(true))
        return;
    NoteExitAsked();
    ForegroundRun::NoteEndAsked();
    Log(QStringLiteral("signal %1: ending the program").arg(signalNumber));
    // The guard (armed by the handler already, unless the signal came some
    // other way): a plain exit keeps the database whole (every write is a
    // transaction); only the rest of the shutdown is lost.
    if (AppCore *app = theAppIfAny())
        SignalGuard::SetLogFile(app->GetDataFolder() + QLatin1String(Korvant::LogFileName));
    SignalGuard::Start();
    SignalGuard::Arm();
    const int cancelled = XRequest::CancelInFlight();
    if (cancelled > 0)
        Log(QStringLiteral("%1 transfer(s) cancelled").arg(cancelled));
    if (AppCore *app = theAppIfAny())
        app->Dispatcher().Shutdown();
    if (CImportArray *imports = theImportArrayIfAny()) {
        for (int i = 0; i < imports->GetSize(); ++i)
            if (CBaseImport *import = imports->GetAt(i))
                import->RequestStop();
    }
    // Before any box closes: a box the signal closes counts as Cancel, and
    // what its answer would have started (a compaction, a restart) does not run.
    const QStringList runs = ForegroundRun::Running();
    if (!runs.isEmpty())
        Log(QStringLiteral("cancelling the run of %1").arg(runs.join(QStringLiteral(", "))));
    ForegroundRun::CancelAll();
    m_timer.start();
    Tick();
}

void SignalShutdown::Finish()
{
    m_timer.stop();
}

void SignalShutdown::Ended()
{
    SignalGuard::StandDown();
}

void SignalShutdown::ResetAfterEnd()
{
    Ended();
    g_requested.store(false);
}

void SignalShutdown::Tick()
{
    // A transfer started since (a login after the sheet closed) ends too,
    // and so does every wait of the window's thread.
    XRequest::CancelInFlight();
    CancelForegroundWaits();
    CloseTopWindow();
    CMainFrame *frame = m_frame ? m_frame() : nullptr;
    if (frame) {
        // The Exit runs from the window's own loop once these have ended, never
        // from inside one of them: a handler that runs a foreground import
        // would find its importer gone when it goes on.
        TasksDispatcher *tasks = Globals::As<TasksDispatcher>(GlobalSlot::TasksDispatcher);
        if (QApplication::activePopupWidget() || QApplication::activeModalWidget() || ForegroundRun::IsBusy() ||
            (tasks && tasks->IsTaskRunning(Korvant::TaskImport)) || (m_topLevel && !m_topLevel()))
            return;
        if (!m_exitPosted && !frame->IsExiting()) {
            m_exitPosted = true;
            frame->OnAppExit();
        }
        return;
    }
    QCoreApplication::quit();
}
