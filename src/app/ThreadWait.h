#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <memory>
#include <utility>

class QObject;
class QThread;

// Waits for a thread to end, at most timeoutMs (negative: no limit). On the
// main thread this is a wait of the window's thread like any other (see
// WaitOnMain): the member's input is held back meanwhile, while a worker
// that is updating the window or asking the member is still served. Nothing
// cancels it, neither the member nor the program's end: its caller frees
// what the thread uses once it returns true, and a thread that hears its
// stop ends within moments. Only its own bound ends it early (false).
bool WaitForThreadEnd(QThread *thread, int timeoutMs);
// Blocks until the thread has ended, serving no events.
void JoinThread(QThread *thread);
// True when the thread has ended (or there is none): what it did is then
// seen by the caller, which may destroy what it used.
bool HasThreadEnded(const QThread *thread);
// The last call of a QThread's run: what the run did is ordered before the
// three above observe its end (ThreadSanitizer builds only need it).
void MarkRunEnded();

// The one owner of a QThread: whatever drops it (a reset, a move over it,
// its owner's end) first waits for the thread's end, without bound (see
// WaitForThreadEnd), so a QThread is never destroyed while it runs. The
// thread is told to stop by its owner beforehand; this only waits.
struct EndThenDelete
{
    void operator()(QThread *thread) const;
};
template<class T = QThread>
using OwnedThread = std::unique_ptr<T, EndThenDelete>;
template<class T, class... Args>
OwnedThread<T> MakeOwnedThread(Args &&...args)
{
    return OwnedThread<T>(new T(std::forward<Args>(args)...));
}

#include <functional>
#include <thread>
#include <utility>
#include <vector>

// The one way the window's thread waits (for the server, a worker, a page
// being printed). For the whole wait the member's input to every window
// open when it began is dropped (never replayed afterwards), and after a
// short delay a box names what is awaited and offers Cancel; the wait has
// one time bound; refills and other work that arrive meanwhile wait for its
// end (WhenNotWaiting), and so they do while a modal window of the program
// (a box, a dialog) stands. Waits nest: only the innermost one's box and the
// windows its own work opened take input.
struct WaitSpec
{
    // What the box says is awaited: an operation of the protocol ("login",
    // "removeDeal") or a sentence.
    QString operation;
    // The whole wait's bound in milliseconds; negative: none.
    int boundMs = 120000;
    // Whether the member may cancel it (a wait for a thread's end may not:
    // what it guards is freed right after).
    bool cancellable = true;
    // A wait for workers to end: what they ask the member meanwhile (a
    // box through the dispatcher) belongs to it and is served within it.
    bool forWorkers = false;
};

// What the window layer shows during a wait; installed at start-up. Without
// one (core tests) nothing is shown and no input is held, there being none.
class IWaitUi
{
public:
    virtual ~IWaitUi() = default;
    // A wait begins: input to the windows open now is dropped from here on;
    // `cancel` is what the box's Cancel calls (null: no Cancel).
    virtual void Begin(const QString &operation, std::function<void()> cancel) = 0;
    // The innermost wait ended.
    virtual void End() = 0;
    // A wait's test is met (its work is over, or it was cancelled or ran out)
    // while a loop nested in it still runs: a box something other than its
    // work opened within it. The wait holds nothing more; that box must take
    // input, or the two would wait on each other. `levelsAbove`: the waits
    // begun within it that still stand.
    virtual void Over(int levelsAbove) { (void)levelsAbove; }
    // Whether a modal window of the program stands. While it does, the calls
    // WhenNotWaiting holds stay held; once none stands the UI says so through
    // ReleaseHeldCalls.
    virtual bool ModalWindowStands() { return false; }
    // The innermost wait was cancelled or ran out while windows its own work
    // opened still stand (a worker's question): they close as cancelled, so
    // the wait can end.
    virtual void CloseOwnWindows() {}
};
void SetWaitUi(IWaitUi *ui);
// The window layer: the modal windows that held calls back have closed.
void ReleaseHeldCalls();

// Runs work on a worker thread when called on the main thread, which waits
// for it in the one way above; on any other thread, or without an
// application object, runs it in place. An exception of the work is raised
// again on the calling thread.
void RunOffMainThread(const std::function<void()> &work, const WaitSpec &spec = {});
// On the main thread: serves events, the member's input held back, until
// `done` is true, the wait is cancelled or its bound passes. True when done.
// `done` is tested whenever the loop is about to sleep, so whatever sets it
// must also wake the loop (an event, a timer, a wakeUp()).
bool WaitOnMain(const std::function<bool()> &done, const WaitSpec &spec = {});
// True on the application's main thread.
bool IsOnMainThread();

// On the main thread: whether it is inside such a wait.
bool IsForegroundWaiting();
// On the main thread: whether WhenNotWaiting holds calls now (a wait, or a
// modal window of the program; not once the program is ending).
bool IsHoldingCalls();
// Runs `call` now, or, while the window's thread waits or a modal window
// stands, once the outermost wait has ended and no modal window is left
// (from the event loop, in the order asked); dropped when `context` is
// destroyed before. For list refills, page switches and timers that would
// otherwise act on records a wait or a box still holds.
void WhenNotWaiting(QObject *context, std::function<void()> call);
// The same, held by waits only: a worker's question to the member, which
// may stand above another box but never inside a wait it would block.
void WhenWaitsEnd(QObject *context, std::function<void()> call);
// A worker's question held so: a wait for workers to end awaits its answer,
// and so does a wait whose work waits, directly or through others, for the
// thread `asker` (WaitsOn), so it runs within such a wait, also one that
// begins or comes to await it after it was held. `call` gets whether it runs
// within that wait (its windows are the wait's).
void WhenWaitsEndOrWorkersAwaited(QObject *context, std::thread::id asker, std::function<void(bool)> call);
// On the main thread: whether it runs a call that the innermost wait's own
// work asked of it (a login dialog, a box): the windows it opens belong to
// that wait.
bool IsServingWaitWork();
// Marks the calling scope as serving a worker's call (the dispatcher): the
// window's thread works for `asker` meanwhile, and, when `own`, for the wait's
// own work (the windows it opens belong to that wait).
class ServingWaitWork
{
public:
    ServingWaitWork(bool own, std::thread::id asker);
    ~ServingWaitWork();
    ServingWaitWork(const ServingWaitWork &) = delete;
    ServingWaitWork &operator=(const ServingWaitWork &) = delete;

private:
    bool m_on;
};
// What a thread waits for, kept while it waits: a wait of the window's thread
// waits for its worker, a worker asking the window's thread (UiDispatcher)
// for it, a worker may wait for another (the re-login another thread runs).
// A partner that waits, directly or through others, on its waiter would hold
// both to their bounds: such a wait is refused where it would begin
// (ClosesLoop), and a question the window's thread holds back while its wait
// awaits the asker is served within that wait. Should one stand anyway, it
// is reported at once naming both (under test the process ends there).
class WaitsOn
{
public:
    // This thread waits for `partner`; `what` names it in a report.
    WaitsOn(std::thread::id partner, const QString &what);
    // This worker waits for the window's thread to run its call.
    static WaitsOn Window(const QString &what);
    ~WaitsOn();
    WaitsOn(WaitsOn &&other) noexcept : m_on(std::exchange(other.m_on, false)), m_loop(other.m_loop) {}
    WaitsOn(const WaitsOn &) = delete;
    WaitsOn &operator=(const WaitsOn &) = delete;
    WaitsOn &operator=(WaitsOn &&) = delete;
    // Whether the partner waits, directly or through others, on this thread:
    // the waiter must give up rather than wait.
    bool ClosesLoop() const { return m_loop; }

private:
    WaitsOn(std::thread::id partner, bool window, const QString &what);
    bool m_on = true;
    bool m_loop = false;
};
// Where a wait of the window's thread and a partner that waits on it are
// reported (tests); empty: the log, and under test (KORVANT_UNDER_TEST) the
// process ends with the report.
void SetWaitLoopReport(std::function<void(const QString &)> report);
// On a worker thread: whether it runs a wait's work.
bool IsInsideWaitWork();
// On the main thread: whether the innermost wait is one for workers to end.
bool IsWaitingForWorkers();
// One bound for a command's every wait (a removal of several deals, a send
// and its follow-up, a login and its checks): while it lives on the main
// thread, each wait ends by its deadline at the latest. Off the main thread
// it bounds nothing.
class CommandBound
{
public:
    // The default bound (DefaultBoundMs).
    CommandBound();
    explicit CommandBound(int boundMs);
    // The bound of a command that names none: 120 s; tests shorten it.
    static int DefaultBoundMs();
    static void SetDefaultBoundMs(int boundMs);
    ~CommandBound();
    CommandBound(const CommandBound &) = delete;
    CommandBound &operator=(const CommandBound &) = delete;
    // Whether the command's time is up: its own, or that of a command it runs in.
    bool HasExpired() const;
    QDeadlineTimer Deadline() const { return m_deadline; }

private:
    friend class CommandBoundPause;
    QDeadlineTimer m_deadline;
    bool m_onMain;
};
struct WaitControl;
// While it lives on the main thread, the member answers a box or dialog: the
// bounds of the commands running and of the waits begun are held (what is
// done from there, a login from a dialog, has its own), and the time spent
// there does not count.
class CommandBoundPause
{
public:
    CommandBoundPause();
    ~CommandBoundPause();
    CommandBoundPause(const CommandBoundPause &) = delete;
    CommandBoundPause &operator=(const CommandBoundPause &) = delete;

private:
    std::vector<std::pair<CommandBound *, qint64>> m_held;
    std::vector<std::pair<WaitControl *, qint64>> m_heldWaits;
};
// Cancels every wait of the window's thread (Exit, signals): their work is
// told to stop, their box says so. A wait for a thread's end goes on (its
// questions' windows close): what the thread uses is freed after it.
void CancelForegroundWaits();
// Whether the waits were cancelled so: the program is ending, and the code
// after a wait tells the member nothing more.
bool ForegroundWaitsCancelled();
// A new run of the program's objects (tests) starts without that mark.
void ClearForegroundWaitsCancelled();
// The program's end was asked (Exit, a signal): the steps of its shutdown
// that wait (the workers' ends, the logout) share one bound from here, so
// the program ends within it whatever each step's own bound. The first call
// starts the clock.
inline constexpr int ExitBoundMs = 4500;
void NoteExitAsked(int boundMs = ExitBoundMs);
// `ownMs`, cut to what is left of the exit's bound once the end was asked.
int ExitMsLeft(int ownMs);
// Whether the program's end was asked (NoteExitAsked); any thread.
bool ExitAsked();
// Inside a wait's work (its worker thread): whether the member or the
// program cancelled it.
bool IsWaitCancelled();
// Inside a wait's work: milliseconds left of its bound; negative: no bound
// (or not inside a wait).
long long WaitRemainingMs();
