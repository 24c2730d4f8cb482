#pragma once

#include <QByteArray>
#include <QString>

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
    // the later calls of the run answer so at once.
    Unavailable,
};

Result Read(const QString &key, QByteArray *value);
Result Write(const QString &key, const QByteArray &value);
Result Remove(const QString &key);

// False once a call found no Secret Service on the session bus (or the
// keyring was turned off).
bool IsAvailable();
// Why the last call did not go through, for the log.
QString LastError();

// Tests and the stand-alone tools: KORVANT_KEYRING=off in the environment
// has the same effect, so no keyring daemon is started by D-Bus activation.
void SetEnabled(bool enabled);
// The bound of one call in milliseconds (tests shorten it).
void SetBoundMs(int ms);

// What the wait box says while the keyring is awaited.
inline constexpr char WaitText[] = "Waiting for the desktop keyring (or its unlock prompt)...";

// The service the entries are stored under.
inline constexpr char Service[] = "Korvant";

} // namespace Keyring
