/*
 * Holds the state behind ForegroundRun: a map from each running command to its cancel function, a
 * list of callbacks waiting for idleness, and the end flags. Constructing a run inserts its
 * command with an empty cancel, and OnCancel fills it in. Destruction removes the entry and calls
 * Released, which queues every waiter once no run and no progress window remains. The map, the
 * waiter list and g_runsAsked are plain statics for the main thread; the two end flags are atomics
 * so signal handlers and other threads can touch them.
 */
#include "ForegroundRun.h"

#include "ThreadWait.h"

#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <vector>

namespace {

struct IdleWaiter
{
    QPointer<QObject> context;
    std::function<void()> then;
};

// The commands up, each with the cancel of its work.
QMap<QString, std::function<void()>> &Runs()
{
    static QMap<QString, std::function<void()>> runs;
    return runs;
}

std::vector<IdleWaiter> &IdleWaiters()
{
    static std::vector<IdleWaiter> waiters;
    return waiters;
}

std::atomic<bool> g_endRequested{false};
std::atomic<bool> g_endAsked{false};
// Whether the runs were asked to stop (a signal sets only the flag).
bool g_runsAsked = false;
static_assert(std::atomic<bool>::is_always_lock_free, "stored from a signal handler");

} // namespace

int &ForegroundRun::OpenWindows()
{
    static int open = 0;
    return open;
}

ForegroundRun::ForegroundRun(const QString &command) : m_command(command)
{
    if (!g_endRequested.load() && !Runs().contains(command)) {
        Runs().insert(command, {});
        // Only an acquired run removes the entry in its destructor, so a refused duplicate cannot
        // drop the first run's slot.
        m_acquired = true;
    }
}

ForegroundRun::~ForegroundRun()
{
    if (!m_acquired)
        return;
    Runs().remove(m_command);
    Released();
}

void ForegroundRun::OnCancel(std::function<void()> cancel)
{
    if (!m_acquired)
        return;
    Runs()[m_command] = cancel;
    // Asked before the work could say how to stop it.
    if (g_endRequested.load() && cancel)
        cancel();
}

bool ForegroundRun::IsBusy()
{
    return OpenWindows() > 0 || !Runs().isEmpty();
}

bool ForegroundRun::IsRunning(const QString &command)
{
    return Runs().contains(command);
}

QStringList ForegroundRun::Running()
{
    return Runs().keys();
}

void ForegroundRun::CancelAll()
{
    g_endRequested.store(true);
    // Repeated calls still set the end flag, but the cancels run only on the first call until
    // ResetEnd.
    if (g_runsAsked)
        return;
    g_runsAsked = true;
    // Iterates a copy, so the loop is unaffected if a cancel changes the map.
    const auto runs = Runs();
    for (const auto &cancel : runs)
        if (cancel)
            cancel();
}

void ForegroundRun::NoteSignal() noexcept
{
    g_endRequested.store(true);
    g_endAsked.store(true);
}

void ForegroundRun::NoteEndAsked() noexcept
{
    g_endAsked.store(true);
}

bool ForegroundRun::EndAsked()
{
    return g_endAsked.load();
}

bool ForegroundRun::EndRequested()
{
    return g_endRequested.load();
}

bool ForegroundRun::EndUnderWay()
{
    return EndRequested() || ExitAsked();
}

void ForegroundRun::WhenIdle(QObject *context, std::function<void()> then)
{
    IdleWaiters().push_back({context, std::move(then)});
    // Checking at once means a waiter added while already idle is queued immediately instead of
    // waiting for a later release.
    Released();
}

void ForegroundRun::ResetEnd()
{
    g_endRequested.store(false);
    g_endAsked.store(false);
    g_runsAsked = false;
    IdleWaiters().clear();
}

void ForegroundRun::Released()
{
    if (IsBusy() || IdleWaiters().empty())
        return;
    std::vector<IdleWaiter> waiters;
    // Swapping empties the shared list, so each waiter is queued exactly once.
    waiters.swap(IdleWaiters());
    // Queued: the run's own code goes on unwinding first.
    for (IdleWaiter &w : waiters)
        if (w.context)
            QMetaObject::invokeMethod(w.context.data(), std::move(w.then), Qt::QueuedConnection);
}
