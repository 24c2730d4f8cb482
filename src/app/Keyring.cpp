#include "Keyring.h"

#include "ThreadWait.h"

#include <QMutex>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace Keyring {

namespace {

std::atomic<bool> g_enabled{qgetenv("KORVANT_KEYRING") != "off"};
std::atomic<bool> g_available{true};
QMutex g_errorMutex;
QString g_lastError;

// QtKeychain queues its jobs on an object of the thread that first used it:
// every job runs on this one thread, whose event loop delivers the answers.
// Never destroyed: a call may come during teardown.
QObject *JobHost()
{
    static QObject *host = [] {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("keyring"));
        auto *object = new QObject;
        object->moveToThread(thread);
        thread->start();
        return object;
    }();
    return host;
}

struct Outcome
{
    QKeychain::Error error = QKeychain::OtherError;
    QString errorText;
    QByteArray data;
};

// Runs one job on the keyring thread and waits for its answer.
Outcome RunJob(const std::function<QKeychain::Job *()> &make)
{
    Outcome outcome;
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    const auto wait = [&] {
        QMetaObject::invokeMethod(JobHost(), [&] {
            QKeychain::Job *job = make();
            job->setAutoDelete(false);
            job->setInsecureFallback(false);
            QObject::connect(job, &QKeychain::Job::finished, job, [&, job] {
                Outcome o;
                o.error = job->error();
                o.errorText = job->errorString();
                if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job))
                    o.data = read->binaryData();
                job->deleteLater();
                std::lock_guard lock(mutex);
                outcome = o;
                done = true;
                answered.notify_all();
            });
            job->start();
        });
        std::unique_lock lock(mutex);
        answered.wait(lock, [&] { return done; });
    };
    RunOffMainThread(wait);
    return outcome;
}

Result Finish(const Outcome &o)
{
    switch (o.error) {
    case QKeychain::NoError:
        return Result::Done;
    case QKeychain::EntryNotFound:
        return Result::NotFound;
    default:
        break;
    }
    {
        QMutexLocker lock(&g_errorMutex);
        g_lastError = o.errorText.isEmpty() ? QStringLiteral("error %1").arg(int(o.error)) : o.errorText;
    }
    g_available = false;
    return Result::Unavailable;
}

bool Usable()
{
    if (!g_enabled.load()) {
        QMutexLocker lock(&g_errorMutex);
        g_lastError = QStringLiteral("the keyring is turned off");
        return false;
    }
    return g_available.load();
}

} // namespace

Result Read(const QString &key, QByteArray *value)
{
    if (!Usable())
        return Result::Unavailable;
    const Outcome o = RunJob([&] {
        auto *job = new QKeychain::ReadPasswordJob(QLatin1String(Service));
        job->setKey(key);
        return job;
    });
    const Result r = Finish(o);
    if (r == Result::Done && value)
        *value = o.data;
    return r;
}

Result Write(const QString &key, const QByteArray &value)
{
    if (!Usable())
        return Result::Unavailable;
    return Finish(RunJob([&] {
        auto *job = new QKeychain::WritePasswordJob(QLatin1String(Service));
        job->setKey(key);
        job->setBinaryData(value);
        return job;
    }));
}

Result Remove(const QString &key)
{
    if (!Usable())
        return Result::Unavailable;
    return Finish(RunJob([&] {
        auto *job = new QKeychain::DeletePasswordJob(QLatin1String(Service));
        job->setKey(key);
        return job;
    }));
}

bool IsAvailable()
{
    return g_enabled.load() && g_available.load();
}

QString LastError()
{
    QMutexLocker lock(&g_errorMutex);
    return g_lastError;
}

void SetEnabled(bool enabled)
{
    g_enabled = enabled;
    g_available = true;
}

} // namespace Keyring
