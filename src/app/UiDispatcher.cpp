#include "UiDispatcher.h"

#include "ThreadWait.h"
#include "TsanSync.h"

#include <QMetaObject>

struct UiDispatcher::Pending
{
    std::function<void()> fn;
    bool started = false;
    bool done = false;
    bool abandoned = false;
};

UiDispatcher::UiDispatcher(QObject *parent) : QObject(parent) {}

UiDispatcher::~UiDispatcher()
{
    Shutdown();
}

bool UiDispatcher::RunBlocking(const std::function<void()> &fn, const QString &what)
{
    auto pending = std::make_shared<Pending>();
    pending->fn = fn;
    {
        std::lock_guard lock(m_mutex);
        if (m_shutdown)
            return false;
    }
    // A call of a wait's own work (a login, a box it asks) runs within the
    // wait, and so does a worker's that the window's thread waits for (to
    // end, or through the wait's work), even when it came before that wait
    // began; any other worker's waits for the wait to end, as it would be
    // held back there.
    const bool ownWork = IsInsideWaitWork();
    const std::thread::id asker = std::this_thread::get_id();
    const WaitsOn needs = WaitsOn::Window(what);
    auto run = [this, pending, asker](bool own) {
            {
                std::lock_guard lock(m_mutex);
                if (pending->abandoned || m_shutdown) {
                    // Dropped: the worker must hear of it even when the
                    // dispatcher reopens before that worker wakes up.
                    pending->abandoned = true;
                    m_cond.notify_all();
                    return;
                }
                pending->started = true;
            }
            ++m_serving;
            {
                const ServingWaitWork serving(own, asker);
                pending->fn();  // never throws: Call's wrapper keeps the exception
            }
            --m_serving;
            std::lock_guard lock(m_mutex);
            pending->done = true;
            m_cond.notify_all();
        };
    QMetaObject::invokeMethod(
        this,
        HandedOver([this, run = std::move(run), ownWork, asker]() mutable {
            if (ownWork)
                run(true);
            else
                WhenWaitsEndOrWorkersAwaited(this, asker, [run = std::move(run)](bool awaited) { run(awaited); });
        }),
        Qt::QueuedConnection);

    std::unique_lock lock(m_mutex);
    // A call that already started on the main thread is waited for: it runs
    // there and will end; one that has not started is abandoned at shutdown.
    while (!pending->done && !pending->abandoned && !(m_shutdown && !pending->started))
        m_cond.wait(lock);
    if (!pending->done) {
        pending->abandoned = true;
        return false;
    }
    return true;
}

void UiDispatcher::Shutdown()
{
    std::lock_guard lock(m_mutex);
    m_shutdown = true;
    m_cond.notify_all();
}

void UiDispatcher::Reopen()
{
    std::lock_guard lock(m_mutex);
    m_shutdown = false;
}

bool UiDispatcher::IsShutDown() const
{
    std::lock_guard lock(m_mutex);
    return m_shutdown;
}
