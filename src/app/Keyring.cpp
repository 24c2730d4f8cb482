#include "Keyring.h"

#include "ThreadWait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace Keyring {

namespace {

std::atomic<bool> g_enabled{qgetenv("KORVANT_KEYRING") != "off"};
std::atomic<bool> g_available{true};
std::atomic<int> g_boundMs{120000};
QMutex g_errorMutex;
QString g_lastError;

constexpr char SecretsName[] = "org.freedesktop.secrets";

void SetLastError(const QString &text)
{
    QMutexLocker lock(&g_errorMutex);
    g_lastError = text;
}

// QtKeychain queues its jobs on an object of the thread that first used it:
// every job runs on this one thread, whose event loop delivers the answers.
// Never destroyed: a call may come during teardown, and a job given up on
// still answers into it.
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

// Whether a Secret Service is on the session bus, running or to be started by D-Bus.
bool SecretServiceOnBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString name = QLatin1String(SecretsName);
    if (bus.interface()->isServiceRegistered(name).value())
        return true;
    return bus.interface()->activatableServiceNames().value().contains(name);
}

QVariant SecretsProperty(const QString &path, const QString &interface, const QString &property)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(SecretsName), path,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interface << property;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// False only when every collection of the Secret Service is known to be
// unlocked: only then does "not found" mean the entry is absent.
bool AnyCollectionLocked()
{
    const QVariant collections = SecretsProperty(QStringLiteral("/org/freedesktop/secrets"),
                                                 QStringLiteral("org.freedesktop.Secret.Service"),
                                                 QStringLiteral("Collections"));
    if (!collections.canConvert<QDBusArgument>())
        return true;
    const auto paths = qdbus_cast<QList<QDBusObjectPath>>(collections.value<QDBusArgument>());
    for (const QDBusObjectPath &path : paths) {
        const QVariant locked = SecretsProperty(path.path(), QStringLiteral("org.freedesktop.Secret.Collection"),
                                                QStringLiteral("Locked"));
        if (!locked.isValid() || locked.toBool())
            return true;
    }
    return false;
}

enum class Kind { Read, Write, Remove };

// One call's answer, shared with the keyring thread: a call given up on
// (cancelled, out of time) is still answered into it.
struct Pending
{
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    Result result = Result::Locked;
    QString errorText;
    QByteArray data;
};

// On the keyring thread: what the finished job means.
void Settle(Pending &p, QKeychain::Job *job)
{
    Result result = Result::Locked;
    QString why;
    QByteArray data;
    switch (job->error()) {
    case QKeychain::NoError:
        // libsecret removes nothing from a locked collection and says it did.
        if (qobject_cast<QKeychain::DeletePasswordJob *>(job) && AnyCollectionLocked()) {
            why = QStringLiteral("the keyring is locked");
            break;
        }
        result = Result::Done;
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job))
            data = read->binaryData();
        break;
    case QKeychain::EntryNotFound:
        // libsecret answers so for an entry of a locked collection too.
        if (AnyCollectionLocked()) {
            why = QStringLiteral("the keyring is locked");
        } else {
            result = Result::NotFound;
        }
        break;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        why = job->errorString();
        break;
    default:
        why = job->errorString().isEmpty() ? QStringLiteral("error %1").arg(int(job->error())) : job->errorString();
        if (!SecretServiceOnBus()) {
            result = Result::Unavailable;
            why = QStringLiteral("no Secret Service on the session bus: ") + why;
        }
        break;
    }
    std::lock_guard lock(p.mutex);
    p.result = result;
    p.errorText = why;
    p.data = data;
    p.done = true;
    p.answered.notify_all();
}

// Runs one job on the keyring thread and waits for its answer, at most the
// bound (and the wait's own bound, inside one), or until the wait is cancelled.
Result RunJob(Kind kind, const QString &key, const QByteArray &value, QByteArray *data)
{
    auto pending = std::make_shared<Pending>();
    QMetaObject::invokeMethod(JobHost(), [pending, kind, key, value] {
        QKeychain::Job *job = nullptr;
        const QString service = QLatin1String(Service);
        switch (kind) {
        case Kind::Read:
            job = new QKeychain::ReadPasswordJob(service);
            break;
        case Kind::Write: {
            auto *write = new QKeychain::WritePasswordJob(service);
            write->setBinaryData(value);
            job = write;
            break;
        }
        case Kind::Remove:
            job = new QKeychain::DeletePasswordJob(service);
            break;
        }
        job->setKey(key);
        job->setAutoDelete(false);
        job->setInsecureFallback(false);
        QObject::connect(job, &QKeychain::Job::finished, job, [pending, job] {
            Settle(*pending, job);
            job->deleteLater();
        });
        job->start();
    });

    bool gaveUp = false;
    QString whyGaveUp;
    const auto wait = [&] {
        long long boundMs = g_boundMs.load();
        if (const long long left = WaitRemainingMs(); left >= 0)
            boundMs = qMin(boundMs, left);
        const QDeadlineTimer deadline(boundMs);
        std::unique_lock lock(pending->mutex);
        while (!pending->done) {
            if (IsWaitCancelled()) {
                gaveUp = true;
                whyGaveUp = QStringLiteral("the wait for the keyring was cancelled");
                return;
            }
            if (deadline.hasExpired()) {
                gaveUp = true;
                whyGaveUp = QStringLiteral("the keyring did not answer within %1 s").arg(boundMs / 1000.0);
                return;
            }
            pending->answered.wait_for(lock, std::chrono::milliseconds(50));
        }
    };
    WaitSpec spec;
    spec.operation = QLatin1String(WaitText);
    spec.boundMs = g_boundMs.load();
    RunOffMainThread(wait, spec);

    if (gaveUp) {
        SetLastError(whyGaveUp);
        return Result::Locked;
    }
    std::lock_guard lock(pending->mutex);
    if (pending->result == Result::Unavailable)
        g_available = false;
    if (pending->result == Result::Locked || pending->result == Result::Unavailable)
        SetLastError(pending->errorText);
    if (pending->result == Result::Done && data)
        *data = pending->data;
    return pending->result;
}

bool Usable()
{
    if (!g_enabled.load()) {
        SetLastError(QStringLiteral("the keyring is turned off"));
        return false;
    }
    return g_available.load();
}

} // namespace

Result Read(const QString &key, QByteArray *value)
{
    if (!Usable())
        return Result::Unavailable;
    return RunJob(Kind::Read, key, {}, value);
}

Result Write(const QString &key, const QByteArray &value)
{
    if (!Usable())
        return Result::Unavailable;
    return RunJob(Kind::Write, key, value, nullptr);
}

Result Remove(const QString &key)
{
    if (!Usable())
        return Result::Unavailable;
    return RunJob(Kind::Remove, key, {}, nullptr);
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

void SetBoundMs(int ms)
{
    g_boundMs = ms;
}

} // namespace Keyring
