#pragma once

// Reads the window needs that take longer than a frame (the navigator's
// counters, the filter bars' lists) run here: one worker thread with its own
// connection takes them in the order given, and what each read comes back as
// a value to a call on the thread of its receiver, through that thread's
// event loop. A read still waiting when another of the same kind is given is
// dropped; nothing comes back to a receiver that has gone. The worker never
// waits for the window; the window waits for the worker only to take a hold
// (a file swap) or to stop it, each at most one read long.

#include "app/TsanSync.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QString>

#include <condition_variable>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class KVDatabase;

class BackgroundReads
{
public:
    explicit BackgroundReads(KVDatabase &db);
    // The running read ends; waiting ones are dropped; the worker's connection closes.
    ~BackgroundReads();
    BackgroundReads(const BackgroundReads &) = delete;
    BackgroundReads &operator=(const BackgroundReads &) = delete;

    // `read` runs on the worker (on its connection); `deliver` then gets its
    // value on the receiver's thread, unless the receiver is gone. What
    // `read` throws is logged and nothing is delivered.
    template<class T>
    void Post(const QString &kind, QObject *receiver, std::function<T()> read, std::function<void(T)> deliver)
    {
        QPointer<QObject> to(receiver);
        Enqueue(kind, [to = std::move(to), read = std::move(read), deliver = std::move(deliver)]() mutable {
            T value = read();
            QObject *target = QCoreApplication::instance();
            if (!target)
                return;
            auto call = [to = std::move(to), value = std::move(value), deliver = std::move(deliver)]() mutable {
                if (to)
                    deliver(std::move(value));
            };
            QMetaObject::invokeMethod(target, HandedOver(std::move(call)), Qt::QueuedConnection);
        });
    }

    // While a hold stands no read starts (the file is being swapped); taking
    // it waits for the running read to end.
    class Hold
    {
    public:
        explicit Hold(BackgroundReads *reads);
        ~Hold();
        Hold(Hold &&other) noexcept : m_reads(std::exchange(other.m_reads, nullptr)) {}
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        Hold &operator=(Hold &&) = delete;

    private:
        BackgroundReads *m_reads;
    };

    // Reads given and not yet run to their end.
    int Pending() const;
    // Waits until every read given has run (its delivery posted); false after `ms`.
    bool WaitIdle(int ms);
    // Reads run since the start (tests).
    int ReadsRun() const;
    // The worker's thread, as the database keys its connections.
    Qt::HANDLE ReaderThread() const { return m_reader.load(); }

private:
    struct Job
    {
        QString kind;
        std::function<void()> run;
    };
    void Enqueue(const QString &kind, std::function<void()> run);
    void Run();

    KVDatabase &m_db;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    bool m_stop = false;
    bool m_running = false;
    int m_holds = 0;
    int m_run = 0;
    std::atomic<Qt::HANDLE> m_reader{nullptr};
    std::thread m_thread;
};
