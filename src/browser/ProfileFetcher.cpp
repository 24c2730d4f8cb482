/*
 * Runs a worker thread that takes passport ids from a shared queue one at a time, sends a
 * getProfile request for each, and posts each outcome back to the owner's thread as a queued
 * signal. Fetch replaces the queue and raises the batch number under the mutex. The worker and
 * Deliver both compare against that number, so results from a replaced batch are dropped. The
 * destructor sets the quit flag, cancels the request in flight and wakes the thread before
 * releasing it.
 */
#include "ProfileFetcher.h"

#include "MemberProfile.h"

#include "app/AppCore.h"
#include "net/AnswerId.h"
#include "net/XRequest.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace {
constexpr int NoSuchMemberCode = 350;
}

ProfileFetcher::ProfileFetcher(QObject *parent) : QObject(parent)
{
    m_thread.reset(QThread::create([this] {
        AppCore::PrepareWorkerThread();
        Run();
        MarkRunEnded();
    }));
    m_thread->start();
}

ProfileFetcher::~ProfileFetcher()
{
    // The owner is going too: nothing is delivered to it from here on.
    disconnect(this, nullptr, nullptr, nullptr);
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_pending.clear();
        if (m_current)
            m_current->Cancel();
    }
    m_wake.notify_all();
    // The window's thread waits in its one way, serving what the thread asks
    // (a re-login's questions), rather than a join the thread could wait on.
    m_thread.reset();
}

void ProfileFetcher::Fetch(const QStringList &passportIds)
{
    {
        std::lock_guard lock(m_mutex);
        // Raising the number makes every result the previous batch still has in hand fail the
        // batch checks in Run and Deliver.
        ++m_batch;
        m_pending.assign(passportIds.begin(), passportIds.end());
        // An empty list clears Busy at once, which is how Cancel works; no finished signal
        // follows, because no id is taken.
        m_busy = !m_pending.empty();
        if (m_current)
            m_current->Cancel();
    }
    m_wake.notify_all();
}

void ProfileFetcher::Cancel()
{
    Fetch({});
}

bool ProfileFetcher::Busy() const
{
    std::lock_guard lock(m_mutex);
    return m_busy;
}

void ProfileFetcher::Deliver(quint64 batch, const std::function<void()> &emitter)
{
    // The queued call may run after the fetcher is gone or after a newer Fetch, so both the
    // pointer and the batch are checked again on the owner's thread.
    QPointer<ProfileFetcher> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, batch, emitter] {
            if (!self)
                return;
            {
                std::lock_guard lock(self->m_mutex);
                if (batch != self->m_batch || self->m_quit)
                    return;
            }
            emitter();
        },
        Qt::QueuedConnection);
}

void ProfileFetcher::Run()
{
    for (;;) {
        QString id;
        quint64 batch = 0;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || !m_pending.empty(); });
            if (m_quit)
                return;
            id = m_pending.front();
            m_pending.pop_front();
            batch = m_batch;
        }
        XRequest request(QStringLiteral("getProfile"));
        request.AddParam(QStringLiteral("passport_id"), id);
        {
            std::lock_guard lock(m_mutex);
            if (m_quit || batch != m_batch)
                continue;
            // Published only while the batch is still current, so Fetch or the destructor can
            // cancel it; it is cleared before the stack request goes out of scope.
            m_current = &request;
        }
        const bool ok = request.SendWithRelogin();
        bool last = false;
        {
            std::lock_guard lock(m_mutex);
            m_current = nullptr;
            if (m_quit)
                return;
            if (batch != m_batch)
                continue;
            // Read under the lock: with ids [a, b], popping b leaves the queue empty, so b's
            // result is followed by finished.
            last = m_pending.empty();
        }
        const XmlNode profile = ok ? request.GetResponseNode(QStringLiteral("//profile")) : XmlNode();
        const AnswerFault fault =
            ok ? CheckAnswerFor(profile, QStringLiteral("passport_id"), id, request.GetOperation()) : AnswerFault::None;
        if (fault != AnswerFault::None) {
            const QString message = AnswerFaultText(fault, QStringLiteral("member"));
            Deliver(batch, [this, id, message] { emit failed(id, message); });
        } else if (ok) {
            const QStringList row = MemberProfile::Row(profile);
            Deliver(batch, [this, row] { emit rowReady(row); });
        } else if (request.GetResultCode() == NoSuchMemberCode) {
            // Left out of the list, silently.
        } else {
            QString message = request.GetErrorMessage();
            // A negative result code with no server message falls back to the status text.
            if (message.isEmpty() && request.GetResultCode() < 0)
                message = request.GetStatusText();
            Deliver(batch, [this, id, message] { emit failed(id, message); });
        }
        // Posted after this id's own signal, so the queued order delivers finished last.
        if (last)
            Deliver(batch, [this] {
                {
                    std::lock_guard lock(m_mutex);
                    m_busy = false;
                }
                emit finished();
            });
    }
}
