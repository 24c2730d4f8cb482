#pragma once

#include <QString>

class QObject;
class QThread;

// Waits for a thread to end, at most timeoutMs (negative: no limit). On the
// main thread this is a wait of the window's thread like any other (see
// WaitOnMain): the member's input is held back meanwhile, while a worker
// that is updating the window or asking the member is still served; the
// member cannot cancel it, the program's end does (CancelForegroundWaits).
// True when the thread has ended (or there is none).
bool WaitForThreadEnd(QThread *thread, int timeoutMs);
// Blocks until the thread has ended, serving no events.
void JoinThread(QThread *thread);
// True when the thread has ended (or there is none): what it did is then
// seen by the caller, which may destroy what it used.
bool HasThreadEnded(const QThread *thread);
// The last call of a QThread's run: what the run did is ordered before the
// three above observe its end (ThreadSanitizer builds only need it).
void MarkRunEnded();

#include <functional>

// The one way the window's thread waits (for the server, a worker, a page
// being printed). For the whole wait the member's input to every window
// open when it began is dropped (never replayed afterwards), and after a
// short delay a box names what is awaited and offers Cancel; the wait has
// one time bound; refills and other work that arrive meanwhile wait for its
// end (WhenNotWaiting). Waits nest: only the innermost one's box and the
// windows it opened take input.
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
};
void SetWaitUi(IWaitUi *ui);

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
// Runs `call` now, or, while the window's thread waits, once the outermost
// wait has ended (from the event loop, in the order asked); dropped when
// `context` is destroyed before. For list refills, page switches and timers
// that would otherwise act on records the wait still holds.
void WhenNotWaiting(QObject *context, std::function<void()> call);
// Cancels every wait of the window's thread (Exit, signals): their work is
// told to stop, their box says so.
void CancelForegroundWaits();
// Whether the waits were cancelled so: the program is ending, and the code
// after a wait tells the member nothing more.
bool ForegroundWaitsCancelled();
// A new run of the program's objects (tests) starts without that mark.
void ClearForegroundWaitsCancelled();
// Inside a wait's work (its worker thread): whether the member or the
// program cancelled it.
bool IsWaitCancelled();
// Inside a wait's work: milliseconds left of its bound; negative: no bound
// (or not inside a wait).
long long WaitRemainingMs();
