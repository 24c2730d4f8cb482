#include "ThreadWait.h"

#include "AppCore.h"
#include "TsanSync.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

bool WaitForThreadEnd(QThread *t, int timeoutMs)
{
    if (HasThreadEnded(t))
        return true;
    if (IsOnMainThread()) {
        WaitSpec spec;
        spec.operation = QStringLiteral("Waiting for a task to end...");
        spec.boundMs = timeoutMs;
        spec.cancellable = false;
        spec.forWorkers = true;
        bool ended = false;
        // Exit and signals cancel every wait (CancelForegroundWaits): that
        // closes the windows the thread's questions opened, so it can end,
        // but never ends this wait, whose caller frees what the thread uses.
        RunOffMainThread(
            [&] {
                ended = t->wait(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
            },
            spec);
        if (!ended)
            return false;
    } else if (!t->wait(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs))) {
        return false;
    }
    TsanAcquire(t);
    return true;
}

void JoinThread(QThread *t)
{
    if (!t)
        return;
    t->wait();
    TsanAcquire(t);
}

bool HasThreadEnded(const QThread *t)
{
    if (!t)
        return true;
    if (!t->isFinished())
        return false;
    TsanAcquire(t);
    return true;
}

void MarkRunEnded()
{
    TsanRelease(QThread::currentThread());
}

void EndThenDelete::operator()(QThread *t) const
{
    if (!t)
        return;
    WaitForThreadEnd(t, -1);
    // Whatever that wait became, the thread is gone before its object.
    JoinThread(t);
    delete t;
}

bool IsOnMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

namespace {

struct WaitControl
{
    std::atomic<bool> cancelled{false};
    bool forWorkers = false;
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
};

// The waits of the main thread, innermost last; touched on the main thread only.
std::vector<WaitControl *> g_waits;
IWaitUi *g_waitUi = nullptr;
// The control of the wait whose work this thread runs.
thread_local WaitControl *t_wait = nullptr;

struct Deferred
{
    QPointer<QObject> context;
    bool hasContext = false;
    // Held by modal windows too, not only by waits.
    bool heldByModal = true;
    // A worker's question: a wait for workers to end serves it.
    bool workerQuestion = false;
    std::function<void()> call;
};
std::vector<Deferred> g_deferred;
// Depth of calls the wait's own work asked of this thread.
int g_servingWaitWork = 0;
// The bounds of the commands running, innermost last.
std::vector<CommandBound *> g_bounds;
std::atomic<bool> g_waitsCancelled{false};

bool ModalHolds()
{
    // Once the program ends, no box holds what its end needs.
    return !g_waitsCancelled.load() && g_waitUi && g_waitUi->ModalWindowStands();
}

bool InnermostAwaitsWorkers()
{
    return !g_waits.empty() && g_waits.back()->forWorkers;
}

void RunDeferred()
{
    // A call may start a wait or open a box of its own: what is held runs
    // after it. The state is asked again before each call. Within a wait for
    // workers only their questions run: that wait awaits their answers.
    for (;;) {
        const bool forWorkers = InnermostAwaitsWorkers();
        if (!g_waits.empty() && !forWorkers)
            return;
        const bool modal = ModalHolds();
        auto next = std::find_if(g_deferred.begin(), g_deferred.end(), [modal, forWorkers](const Deferred &d) {
            return forWorkers ? d.workerQuestion : !(modal && d.heldByModal);
        });
        if (next == g_deferred.end())
            return;
        Deferred call = std::move(*next);
        g_deferred.erase(next);
        if (call.hasContext && !call.context)
            continue;
        call.call();
    }
}

void QueueRunDeferred()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &RunDeferred, Qt::QueuedConnection);
}

bool HoldsWorkerQuestion()
{
    return std::any_of(g_deferred.begin(), g_deferred.end(), [](const Deferred &d) { return d.workerQuestion; });
}

void Hold(QObject *context, std::function<void()> call, bool byModal, bool workerQuestion = false)
{
    const bool held = IsOnMainThread() && (!g_waits.empty() || (byModal && ModalHolds())) &&
                      !(workerQuestion && InnermostAwaitsWorkers());
    if (!held) {
        call();
        return;
    }
    g_deferred.push_back({QPointer<QObject>(context), context != nullptr, byModal, workerQuestion, std::move(call)});
}

// One wait of the main thread: the member held back and the box for its
// length, the deferred calls released after the outermost one.
class WaitScope
{
public:
    WaitScope(WaitControl &control, const WaitSpec &spec) : m_control(control), m_operation(spec.operation)
    {
        // Traced, so a driver of the program (the journeys) knows when the
        // window takes input again.
        if (AppCore *app = theAppIfAny())
            app->WriteLog(QStringLiteral("begins: %1").arg(m_operation), QStringLiteral("Wait"), 5);
        m_control.forWorkers = spec.forWorkers;
        if (spec.boundMs >= 0) {
            m_control.deadline = QDeadlineTimer(spec.boundMs);
            // The command's waits share its bound.
            for (const CommandBound *bound : g_bounds)
                if (bound->Deadline() < m_control.deadline)
                    m_control.deadline = bound->Deadline();
        }
        g_waits.push_back(&m_control);
        // A question held before this wait began is part of what it awaits.
        if (spec.forWorkers && HoldsWorkerQuestion())
            QueueRunDeferred();
        if (g_waitUi) {
            std::function<void()> cancel;
            if (spec.cancellable)
                cancel = [c = &m_control] { c->cancelled = true; };
            g_waitUi->Begin(spec.operation, std::move(cancel));
        }
    }
    ~WaitScope()
    {
        if (g_waitUi)
            g_waitUi->End();
        g_waits.pop_back();
        if (AppCore *app = theAppIfAny())
            app->WriteLog(QStringLiteral("ended: %1").arg(m_operation), QStringLiteral("Wait"), 5);
        if (!g_deferred.empty() && (g_waits.empty() || (InnermostAwaitsWorkers() && HoldsWorkerQuestion())))
            QueueRunDeferred();
    }
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;

private:
    WaitControl &m_control;
    QString m_operation;
};

// Serves events until `finished` says so. The test runs whenever the loop is
// about to sleep; whoever makes it true wakes the loop. Once `control`'s wait
// is cancelled or out of time, the windows its own work opened close.
void ServeUntil(const WaitControl &control, const std::function<bool()> &test)
{
    // Once true, never asked again (a test may take something when true).
    bool over = false;
    const auto finished = [&] { return over || (over = test()); };
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher && !finished()) {
        QEventLoop loop;
        const auto check = [&] {
            if (!finished())
                return;
            loop.quit();
            dispatcher->wakeUp();  // the wait about to start returns at once
        };
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, check);
        // A bound or a cancel with no event to wake the loop is still seen.
        // A question of the work served within it holds this frame in its
        // own loop: only its close lets the wait end.
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if ((control.cancelled.load() || control.deadline.hasExpired()) && g_waitUi && !g_waits.empty() &&
                g_waits.back() == &control)
                g_waitUi->CloseOwnWindows();
            check();
        });
        tick.start(100);
        loop.exec();
    }
    // The loop returns at once once the application is told to quit; events
    // are still served until the work ends (exit cancels the transfers).
    while (!finished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

void SetWaitUi(IWaitUi *ui)
{
    g_waitUi = ui;
}

bool IsForegroundWaiting()
{
    return IsOnMainThread() && !g_waits.empty();
}

bool IsHoldingCalls()
{
    return IsOnMainThread() && (!g_waits.empty() || ModalHolds());
}

void WhenNotWaiting(QObject *context, std::function<void()> call)
{
    Hold(context, std::move(call), true);
}

void WhenWaitsEnd(QObject *context, std::function<void()> call)
{
    Hold(context, std::move(call), false);
}

void WhenWaitsEndOrWorkersAwaited(QObject *context, std::function<void(bool)> call)
{
    Hold(context, [call = std::move(call)] { call(InnermostAwaitsWorkers()); }, false, true);
}

void ReleaseHeldCalls()
{
    if (!g_deferred.empty())
        QueueRunDeferred();
}

bool IsServingWaitWork()
{
    return g_servingWaitWork > 0;
}

ServingWaitWork::ServingWaitWork(bool on) : m_on(on)
{
    if (m_on)
        ++g_servingWaitWork;
}

ServingWaitWork::~ServingWaitWork()
{
    if (m_on)
        --g_servingWaitWork;
}

bool IsWaitingForWorkers()
{
    return IsOnMainThread() && !g_waits.empty() && g_waits.back()->forWorkers;
}

bool IsInsideWaitWork()
{
    return t_wait != nullptr;
}

CommandBound::CommandBound(int boundMs) : m_deadline(boundMs), m_onMain(IsOnMainThread())
{
    if (m_onMain)
        g_bounds.push_back(this);
}

CommandBound::~CommandBound()
{
    if (m_onMain)
        g_bounds.erase(std::remove(g_bounds.begin(), g_bounds.end(), this), g_bounds.end());
}

bool CommandBound::HasExpired() const
{
    if (m_deadline.hasExpired())
        return true;
    if (!m_onMain)
        return false;
    // The commands this one runs in are before it.
    for (const CommandBound *bound : g_bounds) {
        if (bound == this)
            break;
        if (bound->m_deadline.hasExpired())
            return true;
    }
    return false;
}

CommandBoundPause::CommandBoundPause()
{
    if (!IsOnMainThread())
        return;
    for (CommandBound *bound : g_bounds)
        m_held.emplace_back(bound, bound->m_deadline.remainingTime());
    g_bounds.clear();
}

CommandBoundPause::~CommandBoundPause()
{
    if (m_held.empty())
        return;
    // Scopes nest: the bounds begun meanwhile have ended, the held ones
    // live on with what they had left (-1: none).
    std::vector<CommandBound *> bounds;
    for (const auto &[bound, left] : m_held) {
        if (left >= 0)
            bound->m_deadline = QDeadlineTimer(left);
        bounds.push_back(bound);
    }
    bounds.insert(bounds.end(), g_bounds.begin(), g_bounds.end());
    g_bounds = std::move(bounds);
}

bool ForegroundWaitsCancelled()
{
    return g_waitsCancelled.load();
}

namespace {
std::mutex g_exitMutex;
std::optional<QDeadlineTimer> g_exitDeadline;
}

void ClearForegroundWaitsCancelled()
{
    g_waitsCancelled = false;
    std::lock_guard lock(g_exitMutex);
    g_exitDeadline.reset();
}

void NoteExitAsked(int boundMs)
{
    std::lock_guard lock(g_exitMutex);
    if (!g_exitDeadline)
        g_exitDeadline = QDeadlineTimer(boundMs);
}

int ExitMsLeft(int ownMs)
{
    std::lock_guard lock(g_exitMutex);
    if (!g_exitDeadline)
        return ownMs;
    return int(qBound(qint64(0), g_exitDeadline->remainingTime(), qint64(ownMs)));
}

void CancelForegroundWaits()
{
    g_waitsCancelled = true;
    for (WaitControl *w : g_waits)
        w->cancelled = true;
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

bool IsWaitCancelled()
{
    return t_wait && t_wait->cancelled.load();
}

long long WaitRemainingMs()
{
    if (!t_wait || t_wait->deadline.isForever())
        return -1;
    return qMax<qint64>(0, t_wait->deadline.remainingTime());
}

bool WaitOnMain(const std::function<bool()> &done, const WaitSpec &spec)
{
    if (!IsOnMainThread())
        return done();
    WaitControl control;
    WaitScope scope(control, spec);
    bool result = false;
    ServeUntil(control, [&] {
        if (done()) {
            result = true;
            return true;
        }
        return control.cancelled.load() || control.deadline.hasExpired();
    });
    return result;
}

void RunOffMainThread(const std::function<void()> &work, const WaitSpec &spec)
{
    if (!IsOnMainThread()) {
        work();
        return;
    }
    WaitControl control;
    WaitScope scope(control, spec);
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    std::exception_ptr error;
    std::atomic<bool> done{false};
    // The worker only sets the flag and wakes this thread, which sees the flag
    // before it next blocks: nothing is posted from the worker, so no event
    // object of one thread is freed by the other.
    std::thread worker([&] {
        AppCore::PrepareWorkerThread();
        t_wait = &control;
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        t_wait = nullptr;
        done = true;
        if (dispatcher)
            dispatcher->wakeUp();
    });
    // The work ends by itself once cancelled or out of time (its transfers
    // read both): it holds this frame's references, so it is always awaited.
    ServeUntil(control, [&] { return done.load(); });
    worker.join();
    if (error)
        std::rethrow_exception(error);
}
