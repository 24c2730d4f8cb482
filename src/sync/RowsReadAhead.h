#pragma once

#include "db/XBaseSet.h"
#include "net/XRequest.h"
#include "net/XmlUtil.h"

#include <QLatin1String>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// The items of a list read into new rows on a thread of their own, a few
// batches ahead of the rows being stored: the reading is a tenth of a poll,
// and another core stands idle while the rows go in. Only for lists whose
// reading touches nothing but its item and its own set (no database, no
// request, no window).
template<class Set> class RowsReadAhead
{
public:
    using Read = std::function<void(Set &, const XmlNode &)>;

    RowsReadAhead(const XRequest &request, const char *list, const char *item, Read read)
        : m_thread([this, &request, list, item, read = std::move(read)] { Run(request, list, item, read); })
    {
    }
    ~RowsReadAhead()
    {
        m_stop.store(true);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_roomAhead.notify_all();
        }
        m_thread.join();
    }
    RowsReadAhead(const RowsReadAhead &) = delete;
    RowsReadAhead &operator=(const RowsReadAhead &) = delete;

    // Hands each row to `each`, in the list's order. What the reading threw
    // is thrown here, once the rows read before it were handed over.
    void ForEach(const std::function<void(XBaseSet::NewRow &)> &each)
    {
        for (;;) {
            Batch batch;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (m_ready.empty() && !m_done) {
                    m_taking = true;
                    m_rowsRead.wait(lock, [&] { return !m_ready.empty() || m_done; });
                    m_taking = false;
                }
                if (m_ready.empty()) {
                    if (m_error)
                        std::rethrow_exception(m_error);
                    return;
                }
                batch = std::move(m_ready.front());
                m_ready.pop_front();
                if (m_parked && m_ready.size() + BatchesWokenFor <= BatchesAhead)
                    m_roomAhead.notify_one();
            }
            for (size_t i = 0; i < batch.count; ++i)
                each(batch.rows[i]);
            // The rows now hold the fields stored before: emptied by the reader.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_spent.push_back(std::move(batch));
        }
    }

private:
    // Each hand-over wakes the other thread at most once: a wake costs a
    // system call, and on a virtual machine far more than reading a row.
    static constexpr size_t RowsInABatch = 8;
    static constexpr size_t BatchesAhead = 4;
    // The reader, once that far ahead, sleeps until half were taken.
    static constexpr size_t BatchesWokenFor = BatchesAhead / 2;

    struct Batch
    {
        std::vector<XBaseSet::NewRow> rows;
        size_t count = 0; // the rows filled, from the first

        Batch() = default;
        Batch(Batch &&other) noexcept : rows(std::move(other.rows)), count(std::exchange(other.count, 0)) { }
        Batch &operator=(Batch &&other) noexcept
        {
            rows = std::move(other.rows);
            count = std::exchange(other.count, 0);
            return *this;
        }
    };
    struct Stopped
    {
    };

    void Run(const XRequest &request, const char *list, const char *item, const Read &read)
    {
        Batch batch;
        // The first rows go over one by one, the later ones in full batches:
        // the storing thread starts at once and is seldom woken later.
        size_t fill = 1;
        std::exception_ptr error;
        try {
            Set reader;
            request.ForEachResponseItem(
                QLatin1String(list), QLatin1String(item),
                [&](const XmlNode &node) {
                    if (m_stop.load(std::memory_order_relaxed))
                        throw Stopped {};
                    if (batch.count == batch.rows.size())
                        batch.rows.emplace_back();
                    reader.AddNew();
                    read(reader, node);
                    reader.TakeNewRow(batch.rows[batch.count++]);
                    if (batch.count == fill) {
                        batch = Hand(std::move(batch));
                        fill = std::min(fill * 2, RowsInABatch);
                    }
                },
                XRequest::RunsParsed::InPlace);
        } catch (const Stopped &) {
            return;
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (batch.count > 0) {
            try {
                m_ready.push_back(std::move(batch));
            } catch (...) {
                if (!error)
                    error = std::current_exception();
            }
        }
        m_error = error;
        m_done = true;
        if (m_taking)
            m_rowsRead.notify_one();
    }

    // Hands a full batch over; returns a spent one to fill, once there is room.
    Batch Hand(Batch &&full)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.push_back(std::move(full));
        if (m_taking)
            m_rowsRead.notify_one();
        if (m_ready.size() >= BatchesAhead && !m_stop.load()) {
            m_parked = true;
            m_roomAhead.wait(lock, [&] { return m_stop.load() || m_ready.size() + BatchesWokenFor <= BatchesAhead; });
            m_parked = false;
        }
        if (m_stop.load())
            throw Stopped {};
        Batch next;
        if (!m_spent.empty()) {
            next = std::move(m_spent.front());
            m_spent.pop_front();
        }
        next.count = 0;
        return next;
    }

    std::mutex m_mutex;
    std::condition_variable m_rowsRead; // the taker waits on it
    std::condition_variable m_roomAhead; // the reader waits on it
    std::deque<Batch> m_ready;
    std::deque<Batch> m_spent;
    std::exception_ptr m_error;
    bool m_done = false;
    bool m_taking = false; // the taker waits for rows
    bool m_parked = false; // the reader waits for room
    std::atomic<bool> m_stop {false};
    std::thread m_thread; // last: it starts once the rest is there
};
