#include "PaymentVault.h"

#include "AppCore.h"
#include "Keyring.h"
#include "XSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>

#include <sodium.h>

#include <array>
#include <vector>

namespace PaymentVault {

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

struct State
{
    QRecursiveMutex mutex;
    bool loaded = false;
    QString folder;
    // The settings folder the keys were loaded for: another one (a test's) loads again.
    QString loadedFor;
    // Every key of this computer; the first seals.
    std::vector<Key> keys;
};

State &TheState()
{
    static State *s = new State;  // a worker may seal during teardown
    return *s;
}

void Log(const QString &text, int level)
{
    if (AppCore *app = theAppIfAny())
        app->WriteLog(text, QStringLiteral("Payment data"), level);
}

bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<Key> KeyFromBytes(const QByteArray &bytes)
{
    const QByteArray raw = QByteArray::fromBase64(bytes.trimmed());
    if (raw.size() != qsizetype(crypto_secretbox_KEYBYTES))
        return std::nullopt;
    Key k;
    std::copy(raw.begin(), raw.end(), k.begin());
    return k;
}

QByteArray KeyText(const Key &k)
{
    return QByteArray(reinterpret_cast<const char *>(k.data()), qsizetype(k.size())).toBase64();
}

QString FolderOf(const State &s)
{
    if (!s.folder.isEmpty())
        return s.folder;
    if (XSettings *settings = theSettingsIfAny())
        return QFileInfo(settings->FileName()).absolutePath();
    return {};
}

bool WriteKeyFile(const QString &path, const Key &k)
{
    if (path.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write(KeyText(k));
    if (!f.commit())
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

void AddKey(State &s, const Key &k)
{
    for (const Key &have : s.keys) {
        if (have == k)
            return;
    }
    s.keys.push_back(k);
}

void LoadLocked(State &s)
{
    if (s.loaded && s.loadedFor == FolderOf(s))
        return;
    s.loaded = true;
    s.loadedFor = FolderOf(s);
    s.keys.clear();
    QByteArray stored;
    const Keyring::Result inKeyring = Keyring::Read(QLatin1String(KeyringKey), &stored);
    if (inKeyring == Keyring::Result::Done) {
        if (const auto k = KeyFromBytes(stored))
            AddKey(s, *k);
        else
            Log(QStringLiteral("the keyring's payment data key is damaged and was not used"), 1);
    }
    const QString path = QDir(FolderOf(s)).filePath(QStringLiteral("payment.key"));
    QFile file(path);
    if (FolderOf(s).isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const auto fromFile = KeyFromBytes(file.read(4096));
    file.close();
    if (!fromFile) {
        Log(QStringLiteral("the payment data key file %1 is damaged and was not used").arg(path), 1);
        return;
    }
    // A key kept in the file while no keyring answered goes into the keyring
    // once one does (when the keyring holds none yet).
    if (inKeyring == Keyring::Result::NotFound &&
        Keyring::Write(QLatin1String(KeyringKey), KeyText(*fromFile)) == Keyring::Result::Done) {
        QFile::remove(path);
        Log(QStringLiteral("the payment data key was moved from %1 into the keyring").arg(path), 3);
    }
    AddKey(s, *fromFile);
}

const Key &SealingKey(State &s)
{
    LoadLocked(s);
    if (!s.keys.empty())
        return s.keys.front();
    Key k;
    randombytes_buf(k.data(), k.size());
    if (Keyring::Write(QLatin1String(KeyringKey), KeyText(k)) != Keyring::Result::Done) {
        const QString path = QDir(FolderOf(s)).filePath(QStringLiteral("payment.key"));
        if (FolderOf(s).isEmpty() || !WriteKeyFile(path, k))
            throw VaultError("The payment information cannot be kept safely on this computer: no keyring "
                             "answers and the key file cannot be written.");
        Log(QStringLiteral("No keyring answers (%1): the payment data key is kept in %2")
                .arg(Keyring::LastError(), path),
            2);
    }
    s.keys.push_back(k);
    return s.keys.front();
}

} // namespace

bool IsSealed(const QString &stored)
{
    return stored.startsWith(QLatin1String(Prefix));
}

QString Seal(const QString &clear)
{
    if (clear.isEmpty())
        return clear;
    if (!SodiumReady())
        throw VaultError("The cipher library could not be started.");
    State &s = TheState();
    QMutexLocker lock(&s.mutex);
    const Key &key = SealingKey(s);
    const QByteArray message = clear.toUtf8();
    QByteArray box(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + message.size(), '\0');
    auto *out = reinterpret_cast<unsigned char *>(box.data());
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(message.constData()),
                          quint64(message.size()), out, key.data());
    return QLatin1String(Prefix) + QString::fromLatin1(box.toBase64());
}

std::optional<QString> Open(const QString &stored)
{
    if (!IsSealed(stored))
        return stored;
    if (!SodiumReady())
        return std::nullopt;
    const QByteArray box = QByteArray::fromBase64(stored.mid(qsizetype(sizeof(Prefix) - 1)).toLatin1());
    const qsizetype overhead = qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    if (box.size() < overhead)
        return std::nullopt;
    const auto *in = reinterpret_cast<const unsigned char *>(box.constData());
    QByteArray message(box.size() - overhead, '\0');
    State &s = TheState();
    QMutexLocker lock(&s.mutex);
    LoadLocked(s);
    for (const Key &key : s.keys) {
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()),
                                       in + crypto_secretbox_NONCEBYTES,
                                       quint64(box.size() - qsizetype(crypto_secretbox_NONCEBYTES)), in,
                                       key.data()) == 0)
            return QString::fromUtf8(message);
    }
    return std::nullopt;
}

void Load()
{
    State &s = TheState();
    QMutexLocker lock(&s.mutex);
    LoadLocked(s);
}

void SetKeyFolder(const QString &folder)
{
    State &s = TheState();
    QMutexLocker lock(&s.mutex);
    s.folder = folder;
    s.loaded = false;
    s.keys.clear();
}

void Forget()
{
    State &s = TheState();
    QMutexLocker lock(&s.mutex);
    s.loaded = false;
    s.keys.clear();
}

QString KeyFilePath()
{
    State &s = TheState();
    QMutexLocker lock(&s.mutex);
    const QString folder = FolderOf(s);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("payment.key"));
}

} // namespace PaymentVault
