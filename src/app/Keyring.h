#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// The desktop keyring (Secret Service, through QtKeychain), one entry per key
// under the service "Korvant". The calls return when the keyring has
// answered, the wait was cancelled or its bound passed: any thread may make
// them. On the main thread the wait is one of the window's thread
// (RunOffMainThread: input held back, a box naming the keyring, Cancel);
// the keyring's own jobs all run on one worker thread with its own event
// loop, so no handler of the caller pumps events. Hold no lock across a call.
namespace Keyring {

enum class Result {
    Done,
    // The keyring answers and holds no such entry: every collection is unlocked.
    NotFound,
    // A Secret Service is there but did not give or keep the value: a locked
    // collection (libsecret reports its entries as absent), a refused or
    // cancelled unlock prompt, no answer within the bound, a cancelled wait.
    // The next call asks again.
    Locked,
    // No Secret Service on the session bus (or the keyring is turned off):
    // the later reads and removals of the run answer so at once; a write asks
    // the bus again (a password manager started after the program).
    Unavailable,
};

Result Read(const QString &key, QByteArray *value);
Result Write(const QString &key, const QByteArray &value);
Result Remove(const QString &key);

// False once a call found no Secret Service on the session bus (or the
// keyring was turned off), until a write finds one.
bool IsAvailable();
// Runs `fn` once, on the thread of the call, after the next call that finds
// the keyring readable (Done or NotFound). Replaces one not run yet.
void WhenReadable(std::function<void()> fn);
// Whether the keyring reads now: a Secret Service on the session bus with no
// collection locked. Asks only the lock state, so no unlock prompt shows.
// `boundMs` (negative: the calls' bound) cuts the wait for the answer.
bool IsOpen(int boundMs = -1);
// A step WhenReadable holds runs now if the keyring is open: a keyring
// unlocked from outside (the screen unlocked) is noticed without waiting
// for the program's next keyring call. The poll calls it each time.
void RunWhenReadableIfOpen();
// Why the last call did not go through, for the log.
QString LastError();

// Tests and the stand-alone tools: KORVANT_KEYRING=off in the environment
// has the same effect, so no keyring daemon is started by D-Bus activation.
void SetEnabled(bool enabled);
// The bound of one call in milliseconds (tests shorten it).
void SetBoundMs(int ms);

// What the store behind the calls answered, before it is read as a Result.
enum class Op { Read, Write, Remove };
enum class Answer { Ok, NoEntry, Denied, Failed };
// The store behind the calls: the desktop's Secret Service through
// QtKeychain unless another is set (tests). Its calls run on the keyring's
// thread, one at a time.
class Store
{
public:
    virtual ~Store() = default;
    virtual Answer Run(Op op, const QString &key, const QByteArray &value, QByteArray *data, QString *why) = 0;
    // Whether a Secret Service is on the session bus.
    virtual bool OnBus() = 0;
    // Whether some collection is locked (or that is not known).
    virtual bool AnyLocked() = 0;
};
void SetStore(std::shared_ptr<Store> store);

// What the wait box says while the keyring is awaited.
inline constexpr char WaitText[] = "Waiting for the desktop keyring (or its unlock prompt)...";

// The service the entries are stored under.
inline constexpr char Service[] = "Korvant";

} // namespace Keyring
