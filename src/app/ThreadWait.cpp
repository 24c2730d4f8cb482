#include "ThreadWait.h"

#include "AppCore.h"
#include "HardExit.h"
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
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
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
constexpr qint64 NoDeadline = std::numeric_limits<qint64>::max();
qint64 NowNs()
{
    return QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs();
}
} // namespace

struct WaitControl
{
    std::atomic<bool> cancelled{false};
    bool forWorkers = false;
    // On the monotonic clock, in nanoseconds; NoDeadline: none, which it is
    // also while the member reads a box served inside the wait. Read by the
    // wait's worker.
    std::atomic<qint64> deadlineNs{NoDeadline};
    // The thread that runs its work, once it runs (g_graphMutex).
    std::thread::id worker;
    QString operation;

    void SetDeadline(const QDeadlineTimer &d) { deadlineNs = d.isForever() ? NoDeadline : d.deadlineNSecs(); }
    // Nanoseconds left; -1: no bound.
    qint64 RemainingNs() const
    {
        const qint64 d = deadlineNs.load();
        return d == NoDeadline ? -1 : qMax<qint64>(0, d - NowNs());
    }
    bool Expired() const { return RemainingNs() == 0; }
};

namespace {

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
    // A worker's question: a wait for workers to end serves it, and so does
    // a wait that awaits its asker.
    bool workerQuestion = false;
    std::thread::id asker;
    std::function<void()> call;
    // Ticks of a wait seen awaiting the asker while this stayed held.
    int awaitedTicks = 0;
};
std::vector<Deferred> g_deferred;
// Depth of calls the wait's own work asked of this thread.
int g_servingWaitWork = 0;
// The bounds of the commands running, innermost last.
std::vector<CommandBound *> g_bounds;
std::atomic<bool> g_waitsCancelled{false};

// --- what each thread waits for ---------------------------------------------------------

struct Edge
{
    std::thread::id partner;
    bool window = false;  // a call the window's thread is asked to run
    QString what;
};
// What the window's thread does, innermost last: a wait, or a worker's call
// it runs (`wait` null).
struct Frame
{
    const WaitControl *wait = nullptr;
    std::thread::id asker;
};
std::mutex g_graphMutex;
std::unordered_map<std::thread::id, std::vector<Edge>> g_edges;
std::vector<Frame> g_frames;
std::function<void(const QString &)> g_loopReport;

// A thread of the graph: the window's, or a worker.
struct Node
{
    bool window = false;
    std::thread::id id;
};

bool CallRunningLocked(std::thread::id asker)
{
    return std::any_of(g_frames.begin(), g_frames.end(), [&](const Frame &f) { return !f.wait && f.asker == asker; });
}

// What `n` waits for now; nothing where its chain ends. A call the window's
// thread has not begun ends it too: that thread serves it once its wait
// awaits the asker, and holds it otherwise, which the holding side watches.
std::optional<Node> NextLocked(const Node &n, QString *what)
{
    if (n.window) {
        if (g_frames.empty() || !g_frames.back().wait || g_frames.back().wait->worker == std::thread::id())
            return std::nullopt;
        *what = QStringLiteral("the wait \"%1\"").arg(g_frames.back().wait->operation);
        return Node{false, g_frames.back().wait->worker};
    }
    const auto it = g_edges.find(n.id);
    if (it == g_edges.end() || it->second.empty())
        return std::nullopt;
    const Edge &e = it->second.back();
    if (e.window && !CallRunningLocked(n.id))
        return std::nullopt;
    *what = e.what;
    return e.window ? Node{true, {}} : Node{false, e.partner};
}

// From the window's thread: the chain of what its innermost wait waits for,
// up to `target` (true when met), named step by step.
bool WindowAwaitsLocked(std::thread::id target, QStringList *steps = nullptr)
{
    Node n{true, {}};
    for (int i = 0; i < 64; ++i) {
        QString what;
        const std::optional<Node> next = NextLocked(n, &what);
        if (!next || next->window)
            return false;
        if (steps)
            *steps << what;
        if (next->id == target)
            return true;
        n = *next;
    }
    return false;
}

bool WindowAwaits(std::thread::id asker)
{
    std::lock_guard lock(g_graphMutex);
    return WindowAwaitsLocked(asker);
}

void ReportLoop(const QString &text)
{
    std::function<void(const QString &)> report;
    {
        std::lock_guard lock(g_graphMutex);
        report = g_loopReport;
    }
    if (report) {
        report(text);
        return;
    }
    if (AppCore *app = theAppIfAny())
        app->WriteLog(text, QStringLiteral("Wait"), 1);
    if (qEnvironmentVariableIsSet(UnderTestVariable))
        qFatal("%s", qPrintable(text));
}

// Sets off the held questions the innermost wait has come to await.
void QueueRunDeferred();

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
    // after it. The state is asked again before each call. Within a wait only
    // the questions it awaits run: every worker's in a wait for workers, the
    // ones of the threads its work waits for in any other.
    for (;;) {
        const bool forWorkers = InnermostAwaitsWorkers();
        const bool waiting = !g_waits.empty();
        const bool modal = ModalHolds();
        auto next = std::find_if(g_deferred.begin(), g_deferred.end(), [&](const Deferred &d) {
            if (d.workerQuestion && waiting && (forWorkers || WindowAwaits(d.asker)))
                return true;
            return !waiting && !(modal && d.heldByModal);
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

void Hold(QObject *context, std::function<void()> call, bool byModal, bool workerQuestion = false,
          std::thread::id asker = {})
{
    const bool held = IsOnMainThread() && (!g_waits.empty() || (byModal && ModalHolds())) &&
                      !(workerQuestion && (InnermostAwaitsWorkers() || WindowAwaits(asker)));
    if (!held) {
        call();
        return;
    }
    g_deferred.push_back({QPointer<QObject>(context), context != nullptr, byModal, workerQuestion, asker,
                          std::move(call)});
}

// A held question whose asker the innermost wait awaits, still held a tick
// after the wait came to await it (and the held calls were set off): the two
// wait on each other until the wait's bound. Reported once, naming both.
void WatchHeldQuestions()
{
    for (Deferred &d : g_deferred) {
        if (!d.workerQuestion || d.awaitedTicks < 0)
            continue;
        QStringList steps;
        QString call = QStringLiteral("a question");
        {
            std::lock_guard lock(g_graphMutex);
            if (!WindowAwaitsLocked(d.asker, &steps)) {
                d.awaitedTicks = 0;
                continue;
            }
            // The asker's own account of its call.
            const auto it = g_edges.find(d.asker);
            if (it != g_edges.end() && !it->second.empty())
                call = it->second.back().what;
        }
        // The wait may have come to await it with nothing to set off the
        // held calls (a box of another worker closing): they are, and a tick
        // later it must have run.
        if (++d.awaitedTicks < 2) {
            QueueRunDeferred();
            continue;
        }
        d.awaitedTicks = -1;
        ReportLoop(QStringLiteral("Waiting on each other: %1 waits for %2, which asks the window's thread for %3, "
                                  "held back until that wait ends")
                       .arg(steps.first(),
                            steps.size() > 1 ? steps.mid(1).join(QStringLiteral(", which waits for "))
                                             : QStringLiteral("its work"),
                            call));
    }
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
        m_control.operation = spec.operation;
        if (spec.boundMs >= 0) {
            QDeadlineTimer deadline(spec.boundMs);
            // The command's waits share its bound.
            for (const CommandBound *bound : g_bounds)
                if (bound->Deadline() < deadline)
                    deadline = bound->Deadline();
            m_control.SetDeadline(deadline);
        }
        g_waits.push_back(&m_control);
        {
            std::lock_guard lock(g_graphMutex);
            g_frames.push_back({&m_control, {}});
        }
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
        {
            std::lock_guard lock(g_graphMutex);
            g_frames.pop_back();
        }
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
        // Told to quit once: a loop nested in this one (a box opened by an
        // event served here) goes on until it closes, and every wake or quit
        // meanwhile would only stop that loop's sleep, turning it into a spin.
        bool quitting = false;
        const auto check = [&] {
            if (quitting || !finished())
                return;
            quitting = true;
            if (g_waitUi) {
                const auto at = std::find(g_waits.begin(), g_waits.end(), &control);
                if (at != g_waits.end())
                    g_waitUi->Over(int(g_waits.end() - at) - 1);
            }
            loop.quit();
            dispatcher->wakeUp();  // the wait about to start returns at once
        };
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, check);
        // A bound or a cancel with no event to wake the loop is still seen.
        // A question of the work served within it holds this frame in its
        // own loop: only its close lets the wait end.
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (!g_waits.empty() && g_waits.back() == &control) {
                if ((control.cancelled.load() || control.Expired()) && g_waitUi)
                    g_waitUi->CloseOwnWindows();
                WatchHeldQuestions();
            }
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

void WhenWaitsEndOrWorkersAwaited(QObject *context, std::thread::id asker, std::function<void(bool)> call)
{
    Hold(
        context, [call = std::move(call), asker] { call(InnermostAwaitsWorkers() || WindowAwaits(asker)); }, false,
        true, asker);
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

ServingWaitWork::ServingWaitWork(bool own, std::thread::id asker) : m_on(own)
{
    if (m_on)
        ++g_servingWaitWork;
    std::lock_guard lock(g_graphMutex);
    g_frames.push_back({nullptr, asker});
}

ServingWaitWork::~ServingWaitWork()
{
    if (m_on)
        --g_servingWaitWork;
    std::lock_guard lock(g_graphMutex);
    g_frames.pop_back();
}

WaitsOn::WaitsOn(std::thread::id partner, const QString &what) : WaitsOn(partner, false, what) {}

WaitsOn WaitsOn::Window(const QString &what)
{
    return WaitsOn({}, true, what);
}

WaitsOn::WaitsOn(std::thread::id partner, bool window, const QString &what)
{
    const std::thread::id self = std::this_thread::get_id();
    {
        std::lock_guard lock(g_graphMutex);
        g_edges[self].push_back({partner, window, what});
        Node n{false, self};
        for (int i = 0; i < 64 && !m_loop; ++i) {
            QString step;
            const std::optional<Node> next = NextLocked(n, &step);
            if (!next)
                break;
            m_loop = !next->window && next->id == self;
            n = *next;
        }
    }
    // The window's innermost wait may now await a question it holds.
    if (!window && !IsOnMainThread())
        QueueRunDeferred();
}

WaitsOn::~WaitsOn()
{
    if (!m_on)
        return;
    std::lock_guard lock(g_graphMutex);
    const auto it = g_edges.find(std::this_thread::get_id());
    if (it == g_edges.end())
        return;
    it->second.pop_back();
    if (it->second.empty())
        g_edges.erase(it);
}

void SetWaitLoopReport(std::function<void(const QString &)> report)
{
    std::lock_guard lock(g_graphMutex);
    g_loopReport = std::move(report);
}

bool IsWaitingForWorkers()
{
    return IsOnMainThread() && !g_waits.empty() && g_waits.back()->forWorkers;
}

bool IsInsideWaitWork()
{
    return t_wait != nullptr;
}

namespace {
std::atomic<int> g_defaultCommandBoundMs{120000};
}

int CommandBound::DefaultBoundMs()
{
    return g_defaultCommandBoundMs.load();
}

void CommandBound::SetDefaultBoundMs(int boundMs)
{
    g_defaultCommandBoundMs = boundMs;
}

CommandBound::CommandBound() : CommandBound(DefaultBoundMs()) {}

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
    // A box served inside a running wait: that wait's bound is held too.
    for (WaitControl *wait : g_waits) {
        m_heldWaits.emplace_back(wait, wait->RemainingNs());
        wait->deadlineNs = NoDeadline;
    }
}

CommandBoundPause::~CommandBoundPause()
{
    // The waits held are those this pause runs inside: they outlive it.
    for (const auto &[wait, left] : m_heldWaits)
        wait->deadlineNs = left < 0 ? NoDeadline : NowNs() + left;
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

bool ExitAsked()
{
    std::lock_guard lock(g_exitMutex);
    return g_exitDeadline.has_value();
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
    if (!t_wait)
        return -1;
    const qint64 ns = t_wait->RemainingNs();
    return ns < 0 ? -1 : (ns + 999999) / 1000000;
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
        return control.cancelled.load() || control.Expired();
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
        {
            std::lock_guard lock(g_graphMutex);
            control.worker = std::this_thread::get_id();
        }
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
