#pragma once

// Long work the window's thread does itself while its progress window keeps
// the window drawn (the import by hand, the export, backup, restore,
// compaction). Each takes a ForegroundRun named by its command, so a second
// start of the same command is refused instead of nesting inside the first.
//
// While a run or a progress window is up, IsBusy() is true: what Exit deletes
// is still in use further down the stack. Exit, the updater's exit, a restart
// and a signal then call CancelAll: every run's cancel is asked, no run starts
// any more, and Exit goes on once the runs have unwound (WhenIdle).

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// Main thread only, but for EndRequested and NoteSignal.
class ForegroundRun
{
public:
    // Takes the command's slot; not acquired when a run of that command is
    // already up, or once the program's end was asked.
    explicit ForegroundRun(const QString &command);
    ~ForegroundRun();
    ForegroundRun(const ForegroundRun &) = delete;
    ForegroundRun &operator=(const ForegroundRun &) = delete;

    bool Acquired() const { return m_acquired; }
    explicit operator bool() const { return m_acquired; }
    // How CancelAll stops this run's work: a request the work reads soon (a flag, a transfer's cancel).
    void OnCancel(std::function<void()> cancel);

    // A foreground run or a progress window is up: Exit must wait.
    static bool IsBusy();
    static bool IsRunning(const QString &command);
    static QStringList Running();

    // The program is to end: every run's cancel is called once and no run starts from now on.
    static void CancelAll();
    // The same flag, from a signal handler: only an atomic store. Work that
    // holds the window's thread (a VACUUM) sees the signal before the loop does.
    static void NoteSignal() noexcept;
    // The program's end was asked (CancelAll or a signal); any thread.
    static bool EndRequested();
    // That, or the program's end begun (NoteExitAsked: Exit, a signal); any
    // thread.
    static bool EndUnderWay();
    // The member or a signal asked for the end (File > Exit, the tray's Exit,
    // SIGTERM): unlike the program's own ends (a restart, the updater), it
    // forbids a new start of the program after this one.
    static void NoteEndAsked() noexcept;
    static bool EndAsked();
    // `then` runs queued on `context`'s thread once no run and no progress window is left.
    static void WhenIdle(QObject *context, std::function<void()> then);
    // Tests: a new start after an end that was asked.
    static void ResetEnd();

private:
    friend class CProgressDlg;
    static int &OpenWindows();
    // A run or a window went: the idle waiters run when none is left.
    static void Released();

    QString m_command;
    bool m_acquired = false;
};
