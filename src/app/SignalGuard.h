#pragma once

// The last guard of the program's end after SIGINT or SIGTERM: the process
// ends a fixed time after the signal whatever the window's thread is doing
// (a long statement, a join, a box's own loop), so a desktop log-out never
// waits for a kill. The signal handler arms it itself: the wake-up is a byte
// to a pipe that a thread started at start-up reads, so nothing of it needs
// the event loop.

#include <QString>

namespace SignalGuard {

// After a signal, the process ends within this time whatever happens: the
// shutdown's waits share their own bound (ExitBoundMs), and the windows and
// the web engine then still take their time to go.
inline constexpr int LimitMs = 7500;

// Starts the guard's thread; main thread, at start-up (again: nothing).
void Start();
// Async-signal-safe: the guard's time starts now, unless it runs already.
// Without a started guard, nothing.
void Arm() noexcept;
// Whether it is armed and has not stood down.
bool IsArmed() noexcept;
// The armed guard stands down: the process is about to return from main,
// or a test is done with its signal.
void StandDown() noexcept;
// Where the guard writes its last line (the program's log); empty: nowhere.
void SetLogFile(const QString &path);
// That line's message, after which the step of the shutdown it was in.
const char *ExitText();

} // namespace SignalGuard
