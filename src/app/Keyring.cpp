#include "Keyring.h"

#include "ThreadWait.h"
#include "TsanSync.h"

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
// The bound of RunWhenReadableIfOpen's look at the lock state.
constexpr int WhenReadableLookMs = 5000;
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

std::mutex g_storeMutex;
std::shared_ptr<Store> g_store;
std::mutex g_readableMutex;
std::function<void()> g_whenReadable;

std::shared_ptr<Store> TheStore()
{
    std::lock_guard lock(g_storeMutex);
    return g_store;
}

// On the keyring thread: what the store's answer means.
void Settle(Pending &p, Op op, Answer answer, QString why, const QByteArray &read, Store *store)
{
    const auto anyLocked = [store] { return store ? store->AnyLocked() : AnyCollectionLocked(); };
    const auto onBus = [store] { return store ? store->OnBus() : SecretServiceOnBus(); };
    Result result = Result::Locked;
    QByteArray data;
    switch (answer) {
    case Answer::Ok:
        // libsecret removes nothing from a locked collection and says it did.
        if (op == Op::Remove && anyLocked()) {
            why = QStringLiteral("the keyring is locked");
            break;
        }
        result = Result::Done;
        why.clear();
        if (op == Op::Read)
            data = read;
        break;
    case Answer::NoEntry:
        // libsecret answers so for an entry of a locked collection too.
        if (anyLocked()) {
            why = QStringLiteral("the keyring is locked");
        } else {
            result = Result::NotFound;
            why.clear();
        }
        break;
    case Answer::Denied:
        break;
    case Answer::Failed:
        // Any other failure with a Secret Service there is no reason to put
        // a secret into a file.
        if (!onBus()) {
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

Answer AnswerOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return Answer::Ok;
    case QKeychain::EntryNotFound:
        return Answer::NoEntry;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return Answer::Denied;
    default:
        return Answer::Failed;
    }
}

// On the keyring thread: one call through QtKeychain.
void StartJob(const std::shared_ptr<Pending> &pending, Op op, const QString &key, const QByteArray &value)
{
    QKeychain::Job *job = nullptr;
    const QString service = QLatin1String(Service);
    switch (op) {
    case Op::Read:
        job = new QKeychain::ReadPasswordJob(service);
        break;
    case Op::Write: {
        auto *write = new QKeychain::WritePasswordJob(service);
        write->setBinaryData(value);
        job = write;
        break;
    }
    case Op::Remove:
        job = new QKeychain::DeletePasswordJob(service);
        break;
    }
    job->setKey(key);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [pending, job, op] {
        const Answer answer = AnswerOf(job->error());
        QString why = job->errorString();
        if (answer == Answer::Failed && why.isEmpty())
            why = QStringLiteral("error %1").arg(int(job->error()));
        QByteArray data;
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job))
            data = read->binaryData();
        Settle(*pending, op, answer, why, data, nullptr);
        job->deleteLater();
    });
    job->start();
}

// Waits for a call's answer on the keyring thread, at most the bound (and
// the wait's own bound, inside one), or until the wait is cancelled: one of
// the window's thread on the main thread. False, with why, when given up.
bool AwaitAnswer(Pending &p, QString *whyGaveUp, int ownBoundMs = -1)
{
    bool gaveUp = false;
    const int callBoundMs = ownBoundMs >= 0 ? qMin(ownBoundMs, g_boundMs.load()) : g_boundMs.load();
    const auto wait = [&] {
        long long boundMs = callBoundMs;
        if (const long long left = WaitRemainingMs(); left >= 0)
            boundMs = qMin(boundMs, left);
        const QDeadlineTimer deadline(boundMs);
        std::unique_lock lock(p.mutex);
        while (!p.done) {
            if (IsWaitCancelled()) {
                gaveUp = true;
                *whyGaveUp = QStringLiteral("the wait for the keyring was cancelled");
                return;
            }
            if (deadline.hasExpired()) {
                gaveUp = true;
                *whyGaveUp = QStringLiteral("the keyring did not answer within %1 s").arg(boundMs / 1000.0);
                return;
            }
            p.answered.wait_for(lock, std::chrono::milliseconds(50));
        }
    };
    WaitSpec spec;
    spec.operation = QLatin1String(WaitText);
    spec.boundMs = callBoundMs;
    RunOffMainThread(wait, spec);
    return !gaveUp;
}

void RunWhenReadable()
{
    std::function<void()> readable;
    {
        std::lock_guard lock(g_readableMutex);
        readable.swap(g_whenReadable);
    }
    if (readable)
        readable();
}

// Runs one call on the keyring thread and waits for its answer, at most the
// bound (and the wait's own bound, inside one), or until the wait is
// cancelled. `askBus`: the bus had no Secret Service before; it is asked
// again before the call.
Result RunJob(Op op, const QString &key, const QByteArray &value, QByteArray *data, bool askBus)
{
    auto pending = std::make_shared<Pending>();
    QMetaObject::invokeMethod(JobHost(), HandedOver([pending, op, key, value, askBus, store = TheStore()] {
        if (askBus && !(store ? store->OnBus() : SecretServiceOnBus())) {
            Settle(*pending, op, Answer::Failed, QStringLiteral("not found on asking again"), {}, store.get());
            return;
        }
        if (!store) {
            StartJob(pending, op, key, value);
            return;
        }
        QByteArray read;
        QString why;
        const Answer answer = store->Run(op, key, value, &read, &why);
        Settle(*pending, op, answer, why, read, store.get());
    }));

    QString whyGaveUp;
    if (!AwaitAnswer(*pending, &whyGaveUp)) {
        SetLastError(whyGaveUp);
        return Result::Locked;
    }
    Result result;
    {
        std::lock_guard lock(pending->mutex);
        result = pending->result;
        // A Secret Service found again by a write serves the run from now on.
        g_available = result != Result::Unavailable;
        if (result == Result::Locked || result == Result::Unavailable)
            SetLastError(pending->errorText);
        if (result == Result::Done && data)
            *data = pending->data;
    }
    if (result == Result::Done || result == Result::NotFound)
        RunWhenReadable();
    return result;
}

// The call, or Unavailable at once: the keyring turned off, or no Secret
// Service found before (a write asks the bus again: a secret it cannot keep
// goes into a file).
Result Call(Op op, const QString &key, const QByteArray &value, QByteArray *data)
{
    if (!g_enabled.load()) {
        SetLastError(QStringLiteral("the keyring is turned off"));
        return Result::Unavailable;
    }
    const bool known = g_available.load();
    if (!known && op != Op::Write)
        return Result::Unavailable;
    return RunJob(op, key, value, data, !known);
}

} // namespace

Result Read(const QString &key, QByteArray *value)
{
    return Call(Op::Read, key, {}, value);
}

Result Write(const QString &key, const QByteArray &value)
{
    return Call(Op::Write, key, value, nullptr);
}

Result Remove(const QString &key)
{
    return Call(Op::Remove, key, {}, nullptr);
}

void WhenReadable(std::function<void()> fn)
{
    std::lock_guard lock(g_readableMutex);
    g_whenReadable = std::move(fn);
}

bool IsOpen(int boundMs)
{
    if (!g_enabled.load() || !g_available.load())
        return false;
    auto pending = std::make_shared<Pending>();
    QMetaObject::invokeMethod(JobHost(), HandedOver([pending, store = TheStore()] {
        // The lock state only: asking it shows no unlock prompt.
        const bool open =
            store ? store->OnBus() && !store->AnyLocked() : SecretServiceOnBus() && !AnyCollectionLocked();
        std::lock_guard lock(pending->mutex);
        pending->result = open ? Result::Done : Result::Locked;
        pending->done = true;
        pending->answered.notify_all();
    }));
    QString whyGaveUp;
    if (!AwaitAnswer(*pending, &whyGaveUp, boundMs))
        return false;
    std::lock_guard lock(pending->mutex);
    return pending->result == Result::Done;
}

void RunWhenReadableIfOpen()
{
    {
        std::lock_guard lock(g_readableMutex);
        if (!g_whenReadable)
            return;
    }
    // Short: the poll asks it each time, and a keyring thread busy with an
    // unlock prompt must not hold the poll back.
    if (IsOpen(WhenReadableLookMs))
        RunWhenReadable();
}

void SetStore(std::shared_ptr<Store> store)
{
    std::lock_guard lock(g_storeMutex);
    g_store = std::move(store);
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
