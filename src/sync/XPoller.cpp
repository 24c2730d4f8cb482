#include "XPoller.h"

#include "app/ThreadWait.h"

#include "CRateSystem.h"

#include "app/AppCore.h"
#include "app/Keyring.h"
#include "app/XSettings.h"
#include "db/KVDatabase.h"
#include "net/XRequest.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

XPoller &thePoller()
{
    return Globals::Require<XPoller>(GlobalSlot::Poller, "thePoller");
}

XPoller *thePollerIfAny()
{
    return Globals::As<XPoller>(GlobalSlot::Poller);
}

void PollerThread::run()
{
    AppCore::PrepareWorkerThread();
    m_body();
    // Thread ids are reused: a connection must not outlive its thread.
    if (KVDatabase *db = theDatabaseIfAny())
        db->ReleaseThreadConnection();
    MarkRunEnded();
}

void XPoller::ShowFailure(const QString &text)
{
    // Recorded first, so the box files it as a crash report.
    theApp().RecordFailure();
    theApp().ShowMessageBox(text, QStringLiteral("Error"), MsgBox::IconError);
}

XPoller::XPoller()
{
    ClearCounts();
}

XPoller::~XPoller()
{
    EndWorkers();
}

void XPoller::EndWorkers()
{
    Exit();
    // No thread outlives the objects it uses: one that Exit's wait left
    // running (a one-shot poll) is joined here, its transfers cancelled and
    // every question it would ask the member answered with "cancel".
    bool running = false;
    for (auto &t : m_threads)
        running = running || !HasThreadEnded(t.get());
    {
        QMutexLocker lock(&m_alertMutex);
        for (auto &t : m_alertThreads)
            running = running || !HasThreadEnded(t.get());
    }
    if (!running)
        return;
    XRequest::CancelAll(true);
    AppCore *app = theAppIfAny();
    const bool reopen = app && !app->Dispatcher().IsShutDown();
    if (app) {
        app->WriteLog(QStringLiteral("waiting for a poll that would not end"), QStringLiteral("XPoller"), 3);
        app->Dispatcher().Shutdown();
    }
    for (auto &t : m_threads)
        WaitFor(t.get(), -1);
    std::list<OwnedThread<PollerThread>> alerts;
    {
        QMutexLocker lock(&m_alertMutex);
        alerts.swap(m_alertThreads);
    }
    for (auto &t : alerts)
        WaitFor(t.get(), -1);
    if (reopen)
        app->Dispatcher().Reopen();
    XRequest::CancelAll(false);
}

void XPoller::ClearCounts()
{
    for (auto &c : m_counts)
        c = 0;
}

NewCounts XPoller::Counts() const
{
    NewCounts n;
    for (int i = 0; i < NewCounts::Size; ++i)
        n.value[i] = m_counts[i];
    return n;
}

int XPoller::PollIntervalMs()
{
    XSettings *settings = theSettingsIfAny();
    const int seconds = settings ? settings->GetInt(Setting::PollTimeout) : 180;
    return (seconds <= 0 ? 60 : qMin(seconds, INT_MAX / 1000)) * 1000;
}

void XPoller::StartThread(Slot slot, std::function<void()> body, QThread::Priority priority)
{
    JoinThread(m_threads[slot].get());  // callers start a slot only after its thread ended
    m_threads[slot] = MakeOwnedThread<PollerThread>(std::move(body));
    m_threads[slot]->start(priority);
}

bool XPoller::IsThreadRunning(Slot slot) const
{
    return !HasThreadEnded(m_threads[slot].get());
}

bool XPoller::WaitForThread(Slot slot, int timeoutMs)
{
    return WaitFor(m_threads[slot].get(), timeoutMs);
}

bool XPoller::WaitFor(QThread *t, int timeoutMs)
{
    return WaitForThreadEnd(t, timeoutMs);
}

bool XPoller::LoopGoesOn()
{
    XSettings *settings = theSettingsIfAny();
    // Decided under the lock Resume takes: a stop it withdraws is either seen
    // here, or this loop is leaving and StartPolling starts the next one.
    QMutexLocker lock(&m_loopMutex);
    if (settings && settings->IsOn(Setting::AutoPool) && !m_stop)
        return true;
    m_loopLeaving = true;
    return false;
}

void XPoller::PollLoop()
{
    while (LoopGoesOn()) {
        const int ms = PollIntervalMs();
        if (m_loopWait ? m_loopWait(ms) : m_pollEvent.Wait(ms))
            continue;
        if (m_stop)
            continue;
        try {
            Poll();
        } catch (...) {
            ShowFailure(QStringLiteral("asyncPoolCallback Unknown Error"));
            QMutexLocker lock(&m_loopMutex);
            m_loopLeaving = true;
            break;
        }
    }
}

void XPoller::StartPolling()
{
    XSettings *settings = theSettingsIfAny();
    if (!settings || !settings->IsOn(Setting::AutoPool) || m_exit)
        return;
    {
        QMutexLocker lock(&m_loopMutex);
        if (IsThreadRunning(LoopSlot) && !m_loopLeaving)
            return;
        m_loopLeaving = false;
        m_stop = false;
    }
    // A loop that is leaving is past its last step: joined at once.
    StartThread(LoopSlot, [this] { PollLoop(); }, QThread::LowPriority);
}

void XPoller::Resume()
{
    m_exit = false;
    m_cut = false;
    m_autoReplyCancel = false;
    // A loop still running (it was storing when the stop was given up) goes on.
    QMutexLocker lock(&m_loopMutex);
    if (IsThreadRunning(LoopSlot) && !m_loopLeaving)
        m_stop = false;
}

bool XPoller::SignalLoopStop(bool cancelTransfer)
{
    if (m_stop || !m_threads[LoopSlot])
        return false;
    m_stop = true;
    m_pollEvent.Set();
    if (cancelTransfer) {
        // A stalled transfer ends now rather than at the low-speed abort.
        QMutexLocker lock(&m_requestMutex);
        if (m_pollRequest)
            m_pollRequest->Cancel();
    }
    return true;
}

void XPoller::StopPolling()
{
    if (!SignalLoopStop(true))
        return;
    if (!IsOnMainThread()) {
        WaitForThread(LoopSlot, -1);
        return;
    }
    // The loop may be asking the member (an expired session): the wait
    // serves that question. Nothing is freed after it, so the member may
    // cancel it; a loop still running then ends by itself.
    WaitSpec spec;
    spec.operation = QStringLiteral("Waiting for the synchronization to end...");
    spec.forWorkers = true;
    if (!WaitOnMain([this] { return !IsThreadRunning(LoopSlot); }, spec)) {
        if (AppCore *app = theAppIfAny())
            app->WriteLog(QStringLiteral("the poll loop had not ended when the wait for it was cancelled or ran out"),
                          QStringLiteral("XPoller"), 3);
    }
}

bool XPoller::RequestBackground()
{
    const bool underWay = m_polling || IsThreadRunning(OneShotSlot);
    if (IsThreadRunning(OneShotSlot) || m_exit)
        return !underWay;
    StartThread(
        OneShotSlot,
        [this] {
            try {
                Poll();
            } catch (...) {
                ShowFailure(QStringLiteral("asyncBackgroundCallback Unknown Error"));
            }
        },
        QThread::LowPriority);
    return !underWay;
}

void XPoller::Exit()
{
    {
        QMutexLocker lock(&m_autoReplyStart);
        m_exit = true;
        m_cut = true;
        StopAutoReply();
    }
    // Transfers in progress end now (the poll's and every other one: a
    // form's send, a contact fetch, the version check), and a worker waiting
    // for the member's answer gets the cancel answer, so none of the waits
    // below or after can hang.
    XRequest::CancelAll(true);
    XRequest::CancelInFlight();
    AppCore *app = theAppIfAny();
    const bool reopen = app && !app->Dispatcher().IsShutDown();
    if (app)
        app->Dispatcher().Shutdown();
    {
        // A script that runs on stops now; the run then ends at its next test.
        QMutexLocker lock(&m_ratingMutex);
        if (m_rating)
            m_rating->Interrupt();
    }
    // One bound for all the threads: the program's end must not wait a bound per thread.
    const int boundMs = ExitMsLeft(ExitWaitMs);
    const QDeadlineTimer deadline(boundMs);
    const auto left = [&deadline] { return int(qMax<qint64>(0, deadline.remainingTime())); };
    SignalLoopStop(true);
    bool ended = WaitForThread(LoopSlot, left());
    ended = WaitForThread(AutoReplySlot, left()) && ended;
    ReapAlertThreads(true, deadline);
    ended = WaitForThread(OneShotSlot, left()) && ended;
    if (reopen)
        app->Dispatcher().Reopen();
    // A thread that did not end keeps its transfers cancelled; the destructor joins it.
    if (ended) {
        XRequest::CancelAll(false);
    } else if (app) {
        app->WriteLog(QStringLiteral("a poll thread did not end within %1 ms").arg(boundMs), QStringLiteral("XPoller"), 3);
    }
}

bool XPoller::StopThreads(int boundMs)
{
    {
        QMutexLocker lock(&m_autoReplyStart);
        m_exit = true;
        StopAutoReply();
    }
    {
        QMutexLocker lock(&m_ratingMutex);
        if (m_rating)
            m_rating->Interrupt();
    }
    // The poll's transfer is not cancelled: what it brings is stored whole.
    SignalLoopStop(false);
    const auto ended = [this] {
        for (const auto &t : m_threads)
            if (!HasThreadEnded(t.get()))
                return false;
        QMutexLocker lock(&m_alertMutex);
        for (const auto &t : m_alertThreads)
            if (!HasThreadEnded(t.get()))
                return false;
        return true;
    };
    WaitSpec spec;
    spec.operation = QStringLiteral("Waiting for the synchronization to end...");
    spec.boundMs = boundMs;
    // A poll storing its answer may ask the member meanwhile (an expired session).
    spec.forWorkers = true;
    if (!ended() && !WaitOnMain(ended, spec)) {
        if (AppCore *app = theAppIfAny())
            app->WriteLog(QStringLiteral("the poll threads had not ended when the wait for them was cancelled or ran out"),
                          QStringLiteral("XPoller"), 3);
        return false;
    }
    ReapAlertThreads(false);
    return true;
}

void XPoller::Poll()
{
    // One poll at a time; a poll waiting behind another ends at exit.
    if (IsOnMainThread()) {
        // The window's thread waits for the running poll in its one way.
        bool taken = false;
        WaitSpec spec;
        spec.operation = QStringLiteral("poll");
        // The running poll may ask the member (an expired session) meanwhile.
        spec.forWorkers = true;
        WaitOnMain([&] { return m_exit || (taken = m_pollTurn.Take(0)); }, spec);
        if (!taken)
            return;
    } else {
        while (!m_pollTurn.Take(50)) {
            if (m_exit)
                return;
        }
    }
    {
        m_polling = true;
        const struct Given
        {
            Turn &turn;
            std::atomic<bool> &polling;
            ~Given()
            {
                polling = false;
                turn.Give();
            }
        } given{m_pollTurn, m_polling};
        if (m_exit)
            return;
        ClearCounts();
        if (m_pollBody)
            m_pollBody(*this);
        else
            RunPoll();
    }
    // A keyring unlocked from outside (the screen unlocked) calls nothing of
    // ours: what waits for it (received cards to seal) is looked at here,
    // after the poll's turn is given back.
    if (!m_exit)
        Keyring::RunWhenReadableIfOpen();
}

void XPoller::SetRating(CRateSystem *rating)
{
    QMutexLocker lock(&m_ratingMutex);
    m_rating = rating;
    // Exit may have come between the run's start and here.
    if (rating && m_autoReplyCancel)
        rating->Interrupt();
}

void XPoller::RaiseAlert(const QString &text, bool playSound)
{
    if (m_exit)
        return;
    ReapAlertThreads(false);
    auto thread = MakeOwnedThread<PollerThread>([this, text, playSound] {
        try {
            if (playSound)
                m_sound.Play();
            if (AppCore *app = theAppIfAny()) {
                if (IMainFrame *frame = app->Frame())
                    frame->ShowTrayMessage(text, 0);
            }
        } catch (...) {
            ShowFailure(QStringLiteral("asyncTrayMessageCallback Unknown Error"));
        }
    });
    thread->start(QThread::NormalPriority);
    QMutexLocker lock(&m_alertMutex);
    m_alertThreads.push_back(std::move(thread));
}

void XPoller::ReapAlertThreads(bool wait, QDeadlineTimer deadline)
{
    std::list<OwnedThread<PollerThread>> threads;
    {
        QMutexLocker lock(&m_alertMutex);
        threads.swap(m_alertThreads);
    }
    for (auto it = threads.begin(); it != threads.end();) {
        if (wait)
            WaitFor(it->get(), int(qMax<qint64>(0, deadline.remainingTime())));
        if (HasThreadEnded(it->get()))
            it = threads.erase(it);
        else
            ++it;
    }
    QMutexLocker lock(&m_alertMutex);
    m_alertThreads.splice(m_alertThreads.end(), threads);
}
