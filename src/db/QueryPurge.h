#pragma once

#include <QDateTime>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class SqlConnection;

// Housekeeping of the expired pending queries: incoming, not archived, in
// state 0 or 1, whose posting day plus their life time lies before the day of
// `now`. It holds nothing: it runs on a thread of its own with its own
// connection, in short transactions, each commit followed by a pause in
// which a writer that waited for the lock takes it. SQLite's busy handler
// retries 1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50 and then 100 ms apart: a
// write of the window's thread that meets a batch of 25 ms retries at 33 ms
// at the latest, 15 ms after the one before, so a pause of 25 ms lets it in
// and the window waits under 50 ms. A batch that held the lock longer (a
// slow commit, its thread not run) is followed by a pause as long as the
// retry step of a writer that waited all of it (PauseAfter), so no writer's
// tries step over the pause; a writer that had waited long already (behind
// the poll, an import) retries 100 ms apart and gets in at the long pause,
// at least once a second. What a batch committed stays whatever ends the
// run; the next run goes on.
class QueryPurge : public QThread
{
public:
    struct Options
    {
        int batchRows = 2000;         // rows a transaction deletes at most
        int batchMs = 25;             // and the time it holds the write lock at most, its commit included
        int pauseMs = 25;             // the lock left free after each commit
        int longPauseMs = 120;        // and this long instead
        int longPauseEveryMs = 1000;  // once this much time went since the last long one
        int startDelayMs = 3000;      // a thread's wait before its first read
    };
    struct Tally
    {
        qint64 parts = 0;  // rows gone from Queries
        qint64 cars = 0;   // and from Queries_Cars
        bool stopped = false;
        QString error;     // the failure that ended it, empty if none
        qint64 Total() const { return parts + cars; }
    };
    // After each commit, on the purge's thread, with what has gone so far.
    using Progress = std::function<void(const Tally &)>;

    // `alsoStop` (read on the purge's thread) ends it as Stop does: the
    // program's end. `done` is its last call there, with the outcome.
    QueryPurge(QString path, QDateTime now, Options options, std::function<bool()> alsoStop, Progress progress,
               Progress done);
    ~QueryPurge() override;

    // Any thread: the batch under way ends at its next row, commits what it
    // deleted, and the run ends; a pause ends at once.
    void Stop();
    // Once the thread has ended.
    Tally Outcome() const { return m_tally; }

    // The same work in place on `c` (the caller's thread); `stop` read
    // between rows, `progress` after each commit.
    static Tally Run(SqlConnection &c, const QDateTime &now, const Options &options,
                     const std::function<bool()> &stop, const Progress &progress,
                     const std::function<bool(int)> &pause = {});

    // The pause after a batch that held the lock `heldMs`, unless a long one is due.
    static int PauseAfter(qint64 heldMs, const Options &options);

    // Tests and benchmarks set how runs started from now on batch and pause.
    static Options DefaultOptions();
    static void SetDefaultOptions(const Options &options);

protected:
    void run() override;

private:
    bool Stopping() const;
    // Waits `ms` unless stopped first; false when stopped.
    bool Pause(int ms);

    QString m_path;
    QDateTime m_now;
    Options m_options;
    std::function<bool()> m_alsoStop;
    Progress m_progress;
    Progress m_done;
    Tally m_tally;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_stop{false};
};
