#pragma once

#include <QByteArray>
#include <QString>

// The desktop keyring (Secret Service, through QtKeychain), one entry per key
// under the service "Korvant". The calls return when the keyring has
// answered: any thread may make them. On the main thread the wait goes
// through RunOffMainThread; the keyring's own jobs all run on one worker
// thread with its own event loop, so no handler of the caller pumps events.
namespace Keyring {

enum class Result { Done, NotFound, Unavailable };

Result Read(const QString &key, QByteArray *value);
Result Write(const QString &key, const QByteArray &value);
Result Remove(const QString &key);

// False once a call found no Secret Service answering (or the keyring was
// turned off): the later calls of the run then answer Unavailable at once.
bool IsAvailable();
// Why the keyring did not answer, for the log.
QString LastError();

// Tests and the stand-alone tools: KORVANT_KEYRING=off in the environment
// has the same effect, so no keyring daemon is started by D-Bus activation.
void SetEnabled(bool enabled);

// The service the entries are stored under.
inline constexpr char Service[] = "Korvant";

} // namespace Keyring
