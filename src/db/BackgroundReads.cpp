/*
 * Queues keyed reads and runs them one at a time on a single worker thread, started when the
 * object is made. Enqueue replaces any waiting job of the same non-empty kind; Run takes jobs
 * front first while no Hold stands; a Hold counts itself in and then waits out the running job.
 * One mutex and one condition variable guard every field, and each change wakes all waiters. The
 * destructor drops the queue, stops the worker and joins it.
 */
#include "BackgroundReads.h"

#include "KVDatabase.h"

#include "app/AppCore.h"

#include <QThread>

#include <chrono>

// m_thread is the last member, so every other field exists before Run starts.
BackgroundReads::BackgroundReads(KVDatabase &db) : m_db(db), m_thread([this] { Run(); }) {}

BackgroundReads::~BackgroundReads()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
    }
    m_changed.notify_all();
    // Waits only for the job already running; cleared jobs never start.
    m_thread.join();
}

void BackgroundReads::Enqueue(const QString &kind, std::function<void()> run)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stop)
            return;
        // Only the latest read of a kind is worth running.
        for (auto it = m_jobs.begin(); it != m_jobs.end();) {
            // An empty kind never replaces anything, so each such job is kept.
            if (!kind.isEmpty() && it->kind == kind)
                it = m_jobs.erase(it);
            else
                ++it;
        }
        m_jobs.push_back({kind, std::move(run)});
    }
    m_changed.notify_all();
}

int BackgroundReads::Pending() const
{
    std::lock_guard lock(m_mutex);
    // Counts the running job too: two queued and one running gives 3.
    return int(m_jobs.size()) + (m_running ? 1 : 0);
}

int BackgroundReads::ReadsRun() const
{
    std::lock_guard lock(m_mutex);
    return m_run;
}

bool BackgroundReads::WaitIdle(int ms)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms),
                              [this] { return m_stop || (m_jobs.empty() && !m_running); });
}

BackgroundReads::Hold::Hold(BackgroundReads *reads) : m_reads(reads)
{
    if (!m_reads)
        return;
    std::unique_lock lock(m_reads->m_mutex);
    ++m_reads->m_holds;
    // The hold is counted before the wait, so the worker starts nothing new while this waits.
    m_reads->m_changed.wait(lock, [this] { return !m_reads->m_running; });
}

BackgroundReads::Hold::~Hold()
{
    if (!m_reads)
        return;
    {
        std::lock_guard lock(m_reads->m_mutex);
        --m_reads->m_holds;
    }
    m_reads->m_changed.notify_all();
}

void BackgroundReads::Run()
{
    m_reader.store(QThread::currentThreadId());
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || (!m_jobs.empty() && m_holds == 0); });
        if (m_stop)
            break;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_running = true;
        // Unlocked during the job so that Enqueue, Pending and Hold never wait the whole read.
        lock.unlock();
        try {
            job.run();
        } catch (const std::exception &e) {
            if (AppCore *app = theAppIfAny())
                app->WriteLog(QStringLiteral("%1: %2").arg(job.kind, QString::fromUtf8(e.what())),
                              QStringLiteral("Background read"), 3);
        } catch (...) {
            if (AppCore *app = theAppIfAny())
                app->WriteLog(job.kind + QStringLiteral(": unknown error"), QStringLiteral("Background read"), 3);
        }
        job.run = nullptr;  // what it holds goes on this thread, before the next read
        lock.lock();
        m_running = false;
        ++m_run;
        m_changed.notify_all();
    }
    lock.unlock();
    // Closed on the worker itself, since the database finds connections by the calling thread's
    // id.
    m_db.ReleaseThreadConnection();
}
