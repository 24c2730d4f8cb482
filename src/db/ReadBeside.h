#pragma once

// A second reader for one thread's work: a statement whose one number is
// read on a connection of its own while the caller's connection does other
// work (a list's place of a row counted beside its total). One statement at
// a time; the thread and its connection stay for the next.

#include <QByteArray>
#include <QVariant>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

class KVDatabase;

class ReadBeside
{
public:
    explicit ReadBeside(KVDatabase &db);
    ~ReadBeside();
    ReadBeside(const ReadBeside &) = delete;
    ReadBeside &operator=(const ReadBeside &) = delete;

    // Begins `sql` with `args` bound (waiting first for a statement still running).
    void Start(const QByteArray &sql, const QVariantList &args);
    // Waits for it: column 1 of its first row, 0 when none. Rethrows what
    // the statement threw (a DbException).
    qint64 Result();

private:
    void Run();

    KVDatabase &m_db;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    bool m_pending = false;  // given and not yet done
    QByteArray m_sql;
    QVariantList m_args;
    qint64 m_result = 0;
    std::exception_ptr m_error;
    std::thread m_thread;
};
