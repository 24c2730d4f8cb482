#include "PaymentVault.h"

#include "AppCore.h"
#include "Keyring.h"
#include "XSettings.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>

#include <sodium.h>

#include <algorithm>
#include <array>
#include <vector>

namespace PaymentVault {

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

struct Held
{
    Key key;
    QString id;
};

// A keyring entry asked without getting a key: not asked again before `again`.
struct Asked
{
    Keyring::Result result;
    QDeadlineTimer again;
};

// How long an entry that gave no key is not asked again: the pages of one
// order open several values, and each ask may put up an unlock prompt.
constexpr int AskAgainMs = 5000;

// Never held across a keyring call, the probe or a file's read or write.
struct State
{
    QMutex mutex;
    bool loaded = false;
    QString folder;
    // The settings folder the keys were loaded for: another one (a test's) loads again.
    QString loadedFor;
    // Every key of this computer known so far; the first seals.
    std::vector<Held> keys;
    QHash<QString, Asked> asked;
    std::function<Stored()> probe;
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

// A short public name of a key: a hash, which tells nothing of the key.
QString IdOf(const Key &k)
{
    std::array<unsigned char, 8> hash{};
    static const unsigned char context[] = "korvant payment key id";
    crypto_generichash(hash.data(), hash.size(), k.data(), k.size(), context, sizeof(context) - 1);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(hash.data()), qsizetype(hash.size())).toHex());
}

QString FolderOf(State &s)
{
    {
        QMutexLocker lock(&s.mutex);
        if (!s.folder.isEmpty())
            return s.folder;
    }
    if (XSettings *settings = theSettingsIfAny())
        return QFileInfo(settings->FileName()).absolutePath();
    return {};
}

QString KeyFileIn(const QString &folder)
{
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("payment.key"));
}

void AddKey(State &s, const Key &k)
{
    for (const Held &have : s.keys) {
        if (have.key == k)
            return;
    }
    s.keys.push_back({k, IdOf(k)});
}

bool Holds(State &s, const QString &id)
{
    QMutexLocker lock(&s.mutex);
    for (const Held &h : s.keys) {
        if (h.id == id)
            return true;
    }
    return false;
}

// Reads a keyring entry unless it gave no key a moment ago. The answer.
Keyring::Result ReadEntry(State &s, const QString &entry)
{
    {
        QMutexLocker lock(&s.mutex);
        const auto it = s.asked.constFind(entry);
        if (it != s.asked.constEnd() && !it->again.hasExpired())
            return it->result;
    }
    QByteArray stored;
    const Keyring::Result result = Keyring::Read(entry, &stored);
    std::optional<Key> key;
    if (result == Keyring::Result::Done) {
        key = KeyFromBytes(stored);
        if (!key)
            Log(QStringLiteral("the keyring's payment data key %1 is damaged and was not used").arg(entry), 1);
    }
    QMutexLocker lock(&s.mutex);
    if (key) {
        AddKey(s, *key);
        s.asked.remove(entry);
    } else {
        s.asked.insert(entry, {result, QDeadlineTimer(AskAgainMs)});
    }
    return result;
}

// The keys of the key file, one a line; damaged lines are left as they are.
std::vector<Key> ReadKeyFile(const QString &path, QByteArray *content)
{
    std::vector<Key> keys;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return keys;
    *content = file.read(1 << 20);
    for (const QByteArray &line : content->split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        if (const auto k = KeyFromBytes(line))
            keys.push_back(*k);
        else
            Log(QStringLiteral("a payment data key of the file %1 is damaged and was not used").arg(path), 1);
    }
    return keys;
}

// Adds a key to the key file, keeping every key it holds.
bool AppendKeyFile(const QString &path, const Key &k)
{
    if (path.isEmpty())
        return false;
    QByteArray content;
    ReadKeyFile(path, &content);
    if (!content.isEmpty() && !content.endsWith('\n'))
        content += '\n';
    content += KeyText(k) + '\n';
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write(content);
    if (!f.commit())
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

Stored Probe(State &s)
{
    std::function<Stored()> probe;
    {
        QMutexLocker lock(&s.mutex);
        probe = s.probe;
    }
    return probe ? probe() : Stored{};
}

// The worst answer of the keyring's reads: Locked over Unavailable over the others.
Keyring::Result Worse(Keyring::Result a, Keyring::Result b)
{
    const auto rank = [](Keyring::Result r) {
        return r == Keyring::Result::Locked ? 2 : r == Keyring::Result::Unavailable ? 1 : 0;
    };
    return rank(b) > rank(a) ? b : a;
}

// Loads the keys once per settings folder: the entry of earlier versions,
// those the stored values name, the key file's. The worst keyring answer.
Keyring::Result EnsureLoaded(State &s)
{
    const QString folder = FolderOf(s);
    {
        QMutexLocker lock(&s.mutex);
        if (s.loaded && s.loadedFor == folder)
            return Keyring::Result::Done;
        if (s.loadedFor != folder) {
            s.keys.clear();
            s.asked.clear();
        }
    }
    Keyring::Result worst = ReadEntry(s, QLatin1String(KeyringKey));
    const Stored stored = Probe(s);
    for (const QString &id : stored.keyIds) {
        if (!Holds(s, id))
            worst = Worse(worst, ReadEntry(s, KeyringEntry(id)));
    }
    const QString path = KeyFileIn(folder);
    QByteArray content;
    const std::vector<Key> fromFile = ReadKeyFile(path, &content);
    // Keys kept in the file while no keyring answered go into the keyring,
    // each into an entry of its own, once one answers unlocked; the file
    // goes only when every one of them is there.
    bool allInKeyring = !fromFile.empty() && worst != Keyring::Result::Locked && Keyring::IsAvailable();
    for (const Key &k : fromFile) {
        if (allInKeyring && Keyring::Write(KeyringEntry(IdOf(k)), KeyText(k)) != Keyring::Result::Done)
            allInKeyring = false;
    }
    if (allInKeyring && QFile::remove(path))
        Log(QStringLiteral("the payment data keys were moved from %1 into the keyring").arg(path), 3);
    QMutexLocker lock(&s.mutex);
    for (const Key &k : fromFile)
        AddKey(s, k);
    s.loaded = true;
    s.loadedFor = folder;
    return worst;
}

QString LockedText()
{
    return QStringLiteral("The payment information cannot be kept safely now: the desktop keyring is locked or "
                          "refused (%1). Unlock the keyring and try again.")
        .arg(Keyring::LastError());
}

Held SealingKey(State &s)
{
    EnsureLoaded(s);
    const auto first = [&]() -> std::optional<Held> {
        QMutexLocker lock(&s.mutex);
        if (s.keys.empty())
            return std::nullopt;
        return s.keys.front();
    };
    if (const auto held = first())
        return *held;
    // No key here. Values sealed before need theirs: while the keyring may
    // be hiding it behind a lock, no other key is made. (A keyring asked a
    // moment ago answers as it did then.)
    const Stored stored = Probe(s);
    Keyring::Result worst = ReadEntry(s, QLatin1String(KeyringKey));
    for (const QString &id : stored.keyIds)
        worst = Worse(worst, ReadEntry(s, KeyringEntry(id)));
    if (const auto held = first())
        return *held;
    if (stored.any && worst == Keyring::Result::Locked)
        throw VaultError(LockedText().toStdString());
    Key k;
    randombytes_buf(k.data(), k.size());
    const QString id = IdOf(k);
    switch (Keyring::Write(KeyringEntry(id), KeyText(k))) {
    case Keyring::Result::Done:
        Log(QStringLiteral("a new payment data key %1 was made and kept in the keyring").arg(id), 3);
        break;
    case Keyring::Result::Locked:
    case Keyring::Result::NotFound:
        throw VaultError(LockedText().toStdString());
    case Keyring::Result::Unavailable: {
        const QString path = KeyFileIn(FolderOf(s));
        if (!AppendKeyFile(path, k))
            throw VaultError("The payment information cannot be kept safely on this computer: no keyring "
                             "answers and the key file cannot be written.");
        Log(QStringLiteral("No keyring answers (%1): the payment data key %2 is kept in %3")
                .arg(Keyring::LastError(), id, path),
            2);
        break;
    }
    }
    QMutexLocker lock(&s.mutex);
    AddKey(s, k);
    return s.keys.front();
}

std::optional<QString> OpenWith(const QByteArray &box, const Key &key)
{
    const qsizetype overhead = qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    if (box.size() < overhead)
        return std::nullopt;
    const auto *in = reinterpret_cast<const unsigned char *>(box.constData());
    QByteArray message(box.size() - overhead, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()), in + crypto_secretbox_NONCEBYTES,
                                   quint64(box.size() - qsizetype(crypto_secretbox_NONCEBYTES)), in, key.data()) != 0)
        return std::nullopt;
    return QString::fromUtf8(message);
}

std::optional<QString> OpenWithHeld(State &s, const QByteArray &box, const QString &id)
{
    std::vector<Held> keys;
    {
        QMutexLocker lock(&s.mutex);
        keys = s.keys;
    }
    // The named key first; any other may still open a value (a key file's copy).
    std::stable_partition(keys.begin(), keys.end(), [&](const Held &h) { return !id.isEmpty() && h.id == id; });
    for (const Held &h : keys) {
        if (auto opened = OpenWith(box, h.key))
            return opened;
    }
    return std::nullopt;
}

} // namespace

bool IsSealed(const QString &stored)
{
    return stored.startsWith(QLatin1String(Prefix)) || stored.startsWith(QLatin1String(LegacyPrefix));
}

QString KeyIdOf(const QString &stored)
{
    if (!stored.startsWith(QLatin1String(Prefix)))
        return {};
    const qsizetype start = qsizetype(sizeof(Prefix) - 1);
    const qsizetype colon = stored.indexOf(u':', start);
    return colon < 0 ? QString() : stored.mid(start, colon - start);
}

QString KeyringEntry(const QString &keyId)
{
    return QLatin1String(KeyringKey) + u'-' + keyId;
}

QString Seal(const QString &clear)
{
    if (clear.isEmpty())
        return clear;
    if (!SodiumReady())
        throw VaultError("The cipher library could not be started.");
    const Held held = SealingKey(TheState());
    const QByteArray message = clear.toUtf8();
    QByteArray box(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + message.size(), '\0');
    auto *out = reinterpret_cast<unsigned char *>(box.data());
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(message.constData()),
                          quint64(message.size()), out, held.key.data());
    return QLatin1String(Prefix) + held.id + u':' + QString::fromLatin1(box.toBase64());
}

void CheckCanSeal()
{
    if (!SodiumReady())
        throw VaultError("The cipher library could not be started.");
    SealingKey(TheState());
}

std::optional<QString> Open(const QString &stored)
{
    if (!IsSealed(stored))
        return stored;
    if (!SodiumReady())
        return std::nullopt;
    const QString id = KeyIdOf(stored);
    if (stored.startsWith(QLatin1String(Prefix)) && id.isEmpty())
        return std::nullopt;
    const qsizetype start = id.isEmpty() ? qsizetype(sizeof(LegacyPrefix) - 1) : qsizetype(sizeof(Prefix)) + id.size();
    const QByteArray box = QByteArray::fromBase64(stored.mid(start).toLatin1());
    State &s = TheState();
    EnsureLoaded(s);
    if (auto opened = OpenWithHeld(s, box, id))
        return opened;
    // Its key may have been behind a lock until now.
    if (!id.isEmpty() && Holds(s, id))
        return std::nullopt;
    const QString entry = id.isEmpty() ? QString(QLatin1String(KeyringKey)) : KeyringEntry(id);
    const qsizetype before = [&] {
        QMutexLocker lock(&s.mutex);
        return qsizetype(s.keys.size());
    }();
    ReadEntry(s, entry);
    {
        QMutexLocker lock(&s.mutex);
        if (qsizetype(s.keys.size()) == before)
            return std::nullopt;
    }
    return OpenWithHeld(s, box, id);
}

void SetStoredProbe(std::function<Stored()> probe)
{
    State &s = TheState();
    QMutexLocker lock(&s.mutex);
    s.probe = std::move(probe);
}

void Load()
{
    EnsureLoaded(TheState());
}

void SetKeyFolder(const QString &folder)
{
    State &s = TheState();
    QMutexLocker lock(&s.mutex);
    s.folder = folder;
    s.loaded = false;
    s.keys.clear();
    s.asked.clear();
}

void Forget()
{
    State &s = TheState();
    QMutexLocker lock(&s.mutex);
    s.loaded = false;
    s.keys.clear();
    s.asked.clear();
}

QString KeyFilePath()
{
    return KeyFileIn(FolderOf(TheState()));
}

} // namespace PaymentVault
