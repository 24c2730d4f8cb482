#include "ReadBeside.h"

#include "KVDatabase.h"

ReadBeside::ReadBeside(KVDatabase &db) : m_db(db), m_thread([this] { Run(); }) {}

ReadBeside::~ReadBeside()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void ReadBeside::Start(const QByteArray &sql, const QVariantList &args)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_pending; });
    m_sql = sql;
    m_args = args;
    m_result = 0;
    m_error = nullptr;
    m_pending = true;
    lock.unlock();
    m_changed.notify_all();
}

qint64 ReadBeside::Result()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_pending; });
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
    return m_result;
}

void ReadBeside::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || m_pending; });
        if (m_stop)
            break;
        const QByteArray sql = m_sql;
        const QVariantList args = m_args;
        lock.unlock();
        qint64 result = 0;
        std::exception_ptr error;
        try {
            SqlStatement &st = m_db.Connection().Prepare(sql);
            const StatementRun run(st);
            st.BindAll(args);
            if (st.Step())
                result = st.Int64(0);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        m_result = result;
        m_error = error;
        m_pending = false;
        m_changed.notify_all();
    }
    lock.unlock();
    m_db.ReleaseThreadConnection();
}
