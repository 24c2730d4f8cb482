#pragma once

// The last resort of the exit's and the signal's watchdogs: the process ends
// at once, without the rest of its shutdown. The desktop reads nothing into
// the status, so it is 0; in a test run (UnderTestVariable set, as the test
// runner and every test program set it) it is HardExitStatusUnderTest, so
// that a run cut short this way never counts as passed.
inline constexpr const char *UnderTestVariable = "KORVANT_UNDER_TEST";
inline constexpr int HardExitStatusUnderTest = 70;

// The status HardExit ends with.
int HardExitStatus();
[[noreturn]] void HardExit();

// The step of the shutdown under way, for the watchdog's last log line: a
// static text, kept as a pointer so the watchdog reads it without a lock.
void NoteShutdownStep(const char *step);
const char *ShutdownStep();
