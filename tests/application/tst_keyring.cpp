// The saved password and the payment data key in the desktop keyring.
// scripts/with-keyring.sh gives these tests a Secret Service of their own;
// without one they skip, unless KORVANT_REQUIRE_KEYRING=1 says one must answer.

#include "ClientEnv.h"
#include "FakeServer.h"
#include "SampleAnswers.h"

#include "app/Keyring.h"
#include "app/PaymentVault.h"
#include "app/ThreadWait.h"
#include "db/XOrderSet.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

namespace {

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString InKeyring(const QString &key)
{
    QByteArray value;
    return Keyring::Read(key, &value) == Keyring::Result::Done ? QString::fromUtf8(value) : QString();
}

// The Secret Service of scripts/with-keyring.sh, driven as a desktop would.
const QString SecretsName = QStringLiteral("org.freedesktop.secrets");
const QString SecretsPath = QStringLiteral("/org/freedesktop/secrets");

QDBusMessage CallSecrets(const QString &path, const QString &interface, const QString &method,
                         const QVariantList &args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(SecretsName, path, interface, method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

QList<QDBusObjectPath> Collections()
{
    const QDBusMessage reply = CallSecrets(SecretsPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                           QStringLiteral("Get"),
                                           {QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Collections")});
    if (reply.arguments().isEmpty())
        return {};
    const QVariant v = reply.arguments().constFirst().value<QDBusVariant>().variant();
    return qdbus_cast<QList<QDBusObjectPath>>(v.value<QDBusArgument>());
}

// How the session locks its keyring (a screen lock, "Lock" in the keyring's window).
bool LockAll()
{
    const QDBusMessage reply = CallSecrets(SecretsPath, QStringLiteral("org.freedesktop.Secret.Service"),
                                           QStringLiteral("Lock"), {QVariant::fromValue(Collections())});
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Unlocks the login collection with the throwaway password of with-keyring.sh,
// as the unlock prompt would.
bool UnlockLogin()
{
    const QDBusMessage session = CallSecrets(SecretsPath, QStringLiteral("org.freedesktop.Secret.Service"),
                                             QStringLiteral("OpenSession"),
                                             {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (session.type() != QDBusMessage::ReplyMessage || session.arguments().size() < 2)
        return false;
    const QDBusObjectPath sessionPath = session.arguments().at(1).value<QDBusObjectPath>();
    QDBusArgument secret;
    secret.beginStructure();
    secret << sessionPath << QByteArray() << qgetenv("KORVANT_KEYRING_PASSWORD") << QStringLiteral("text/plain");
    secret.endStructure();
    const QDBusMessage reply =
        CallSecrets(SecretsPath, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                    QStringLiteral("UnlockWithMasterPassword"),
                    {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))),
                     QVariant::fromValue(secret)});
    return reply.type() == QDBusMessage::ReplyMessage;
}

// The entries of the login collection.
int ItemCount()
{
    const QDBusMessage reply = CallSecrets(
        QStringLiteral("/org/freedesktop/secrets/collection/login"), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"), {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Items")});
    if (reply.arguments().isEmpty())
        return -1;
    const QVariant v = reply.arguments().constFirst().value<QDBusVariant>().variant();
    return int(qdbus_cast<QList<QDBusObjectPath>>(v.value<QDBusArgument>()).size());
}

// The keyring daemon: stopped, it takes calls and never answers.
qint64 DaemonPid()
{
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(SecretsName);
    return pid.isValid() ? qint64(pid.value()) : -1;
}

// Records what each wait of the window's thread names, and cancels the
// innermost one when asked to.
class RecordingWaitUi : public IWaitUi
{
public:
    void Begin(const QString &operation, std::function<void()> cancel) override
    {
        operations << operation;
        cancels.push_back(std::move(cancel));
    }
    void End() override { cancels.pop_back(); }
    void CancelInnermost()
    {
        if (!cancels.empty() && cancels.back())
            cancels.back()();
    }
    QStringList operations;
    std::vector<std::function<void()>> cancels;
};

// Fails the run instead of hanging it for ever (a deadlock).
class Watchdog
{
public:
    explicit Watchdog(int seconds)
        : m_thread([this, seconds] {
              std::unique_lock lock(m_mutex);
              if (!m_over.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; }))
                  qFatal("still waiting after %d s: a deadlock", seconds);
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_over.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_over;
    bool m_done = false;
    std::thread m_thread;
};

void InsertReceivedOrder(const QString &id, const QString &card)
{
    theDatabase().Execute(QStringLiteral("INSERT INTO Orders (ID, IS_INCOMING, IS_BILLING_FULL, PAYMENT_METHOD, "
                                         "CC_NUMBER, CC_V_NUMBER) VALUES ('%1', 1, 1, 'card', '%2', '737')")
                              .arg(id, card));
}

} // namespace

class TestKeyring : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Keyring::SetEnabled(true);
        if (Keyring::Read(QStringLiteral("probe"), nullptr) == Keyring::Result::Unavailable) {
            if (qgetenv("KORVANT_REQUIRE_KEYRING") == "1")
                QFAIL(qPrintable("no Secret Service answers: " + Keyring::LastError()));
            QSKIP("no Secret Service answers (scripts/with-keyring.sh gives one)");
        }
        m_server.Start();
        SampleAnswers::ScriptAll(m_server);
        m_server.Script("poll", {FakeServer::Response(0)});
    }

    // An install whose settings file holds the password: the first start
    // moves it into the keyring and logs in with it, the next start reads it
    // from there, and turning automatic login off removes it.
    void passwordMovesIntoTheKeyring()
    {
        const QString passport = QStringLiteral("PK-%1").arg(QCoreApplication::applicationPid());
        QString folder;
        {
            ClientEnv env({.commandLine = "-url " + m_server.Url()});
            folder = env.folder;
            env.StoreSettings([](XSettings &s) {
                s.SetInt(Setting::AutoLogin, 1);
                s.SetString(Setting::Password, "old-secret-pw");
                s.SetInt(Setting::AutoPool, 0);
                s.SetInt(Setting::PurgeExpired, 0);
                s.SetInt(Setting::CheckStartup, 0);
            });
            QVERIFY(ReadFile(env.settingsFile).contains("old-secret-pw"));
            QVERIFY(theDatabase().init());
            theDatabase().SetPassportId(passport);
            theDatabase().CloseAll();
            m_server.ClearRequests();

            QVERIFY(env.app().InitInstance());
            QVERIFY(env.app().GetSession().IsLoggedIn());
            QVERIFY(m_server.RequestsFor("login").value(0).body.contains("old-secret-pw"));
            QCOMPARE(InKeyring(passport), QString("old-secret-pw"));
            QVERIFY(!ReadFile(env.settingsFile).contains("old-secret-pw"));
            QVERIFY(env.LogText().contains("The saved password was moved from the settings file into the keyring"));
            env.app().ExitInstance();
            QVERIFY(!ReadFile(env.settingsFile).contains("old-secret-pw"));
        }
        {
            ClientEnv env({.commandLine = "-url " + m_server.Url(), .folder = folder});
            m_server.ClearRequests();
            QVERIFY(env.app().InitInstance());
            QVERIFY(env.app().GetSession().IsLoggedIn());
            QVERIFY(m_server.RequestsFor("login").value(0).body.contains("old-secret-pw"));
            QCOMPARE(m_server.RequestsFor("login").size(), 1);

            theSettings().SetInt(Setting::AutoLogin, 0);
            QVERIFY(theSettings().Save());
            QByteArray value;
            QCOMPARE(Keyring::Read(passport, &value), Keyring::Result::NotFound);
            QVERIFY(!ReadFile(env.settingsFile).contains("old-secret-pw"));
            env.app().ExitInstance();
        }
    }

    // The key of the payment data: in the keyring, never in a file; a key
    // file left from a run without a keyring goes into it beside the keys
    // there, none written over.
    void paymentKeyInTheKeyring()
    {
        ClientEnv env;
        QVERIFY(theDatabase().init());
        PaymentVault::Forget();
        const QString sealed = PaymentVault::Seal(QStringLiteral("4111111111111111"));
        const QString entry = PaymentVault::KeyringEntry(PaymentVault::KeyIdOf(sealed));
        QVERIFY(!InKeyring(entry).isEmpty());
        QVERIFY(!QFile::exists(PaymentVault::KeyFilePath()));
        QCOMPARE(PaymentVault::Open(sealed), std::optional<QString>("4111111111111111"));

        // Sealed while no keyring answered, then one does: both keys open.
        Keyring::SetEnabled(false);
        PaymentVault::Forget();
        theDatabase().Execute(QStringLiteral("DELETE FROM Orders"));
        const QString inFile = PaymentVault::Seal(QStringLiteral("737"));
        QVERIFY(QFile::exists(PaymentVault::KeyFilePath()));
        QVERIFY(PaymentVault::KeyIdOf(inFile) != PaymentVault::KeyIdOf(sealed));
        Keyring::SetEnabled(true);
        PaymentVault::Forget();
        QCOMPARE(PaymentVault::Open(inFile), std::optional<QString>("737"));
        QCOMPARE(PaymentVault::Open(sealed), std::optional<QString>("4111111111111111"));
        QVERIFY(!QFile::exists(PaymentVault::KeyFilePath()));
        QVERIFY(!InKeyring(PaymentVault::KeyringEntry(PaymentVault::KeyIdOf(inFile))).isEmpty());

        // The keyring lost: the value does not open.
        QCOMPARE(Keyring::Remove(entry), Keyring::Result::Done);
        PaymentVault::Forget();
        QCOMPARE(PaymentVault::Open(sealed), std::nullopt);
        QCOMPARE(PaymentVault::Open(inFile), std::optional<QString>("737"));
    }

    // Earlier versions kept one key in one entry and named no key in the
    // values: both still serve.
    void keyAndValuesOfEarlierVersions()
    {
        ClientEnv env;
        QVERIFY(theDatabase().init());
        const QByteArray key = QByteArray(32, '\x5a').toBase64();
        QCOMPARE(Keyring::Write(QLatin1String(PaymentVault::KeyringKey), key), Keyring::Result::Done);
        PaymentVault::Forget();
        const QString sealed = PaymentVault::Seal(QStringLiteral("4000056655665556"));
        const QString old = QLatin1String(PaymentVault::LegacyPrefix) + sealed.section(u':', 2);
        PaymentVault::Forget();
        QCOMPARE(PaymentVault::Open(old), std::optional<QString>("4000056655665556"));
        // Never written over: the entry of earlier versions holds its key still.
        QCOMPARE(InKeyring(QLatin1String(PaymentVault::KeyringKey)).toLatin1(), key);
        QCOMPARE(Keyring::Remove(QLatin1String(PaymentVault::KeyringKey)), Keyring::Result::Done);
    }

    // A keyring locked at start is not an empty one: the rows sealed before
    // stay fetched, no key is made, and once unlocked they open again.
    void lockedKeyringAtStart()
    {
        ClientEnv env;
        QVERIFY(theDatabase().init());
        PaymentVault::Forget();
        InsertReceivedOrder(QStringLiteral("IN-L1"), QStringLiteral("4111111111111111"));
        QCOMPARE(XOrderSet::SealStoredPayments(), 1);
        const QString sealed =
            theDatabase().Connection().Scalar(QStringLiteral("SELECT CC_NUMBER FROM Orders")).toString();
        const int items = ItemCount();
        QVERIFY(items > 0);

        QVERIFY(LockAll());
        const auto unlock = qScopeGuard([] { UnlockLogin(); });
        PaymentVault::Forget();  // the next start
        QCOMPARE(XOrderSet::SealStoredPayments(), 0);
        QCOMPARE(theDatabase().Connection().Scalar(QStringLiteral("SELECT IS_BILLING_FULL FROM Orders")).toInt(), 1);
        QCOMPARE(PaymentVault::Open(sealed), std::nullopt);
        XOrderSet set;
        QVERIFY(set.SelectById(QStringLiteral("IN-L1")));
        QVERIFY(!set.PaymentOpensHere());
        // No fetch while what it brings could not be kept with the key of the rows.
        QVERIFY_THROWS_EXCEPTION(PaymentVault::VaultError, PaymentVault::CheckCanSeal());
        QVERIFY_THROWS_EXCEPTION(PaymentVault::VaultError, PaymentVault::Seal(QStringLiteral("5555555555554444")));
        QVERIFY(!QFile::exists(PaymentVault::KeyFilePath()));
        // A locked keyring is asked again, not taken for absent for the run.
        QCOMPARE(Keyring::Read(QStringLiteral("probe"), nullptr), Keyring::Result::Locked);

        QVERIFY(UnlockLogin());
        PaymentVault::Forget();
        QCOMPARE(PaymentVault::Open(sealed), std::optional<QString>("4111111111111111"));
        QVERIFY(set.SelectById(QStringLiteral("IN-L1")));
        QVERIFY(set.PaymentOpensHere());
        QCOMPARE(PaymentVault::KeyIdOf(PaymentVault::Seal(QStringLiteral("737"))), PaymentVault::KeyIdOf(sealed));
        QCOMPARE(ItemCount(), items);
        QVERIFY(!QFile::exists(PaymentVault::KeyFilePath()));
        QCOMPARE(theDatabase().Connection().Scalar(QStringLiteral("SELECT IS_BILLING_FULL FROM Orders")).toInt(), 1);
    }

    // Locked at start: the member's own sent order is reduced at once and
    // leaves the file; the received one is sealed once the keyring reads again.
    void lockedKeyringAtStartReducesSentOrders()
    {
        ClientEnv env;
        QVERIFY(theDatabase().init());
        theDatabase().Execute(QStringLiteral("INSERT INTO Orders (ID, IS_INCOMING, PAYMENT_METHOD, CC_NUMBER, "
                                             "CC_V_NUMBER) VALUES ('OUT-L2', 0, 'card', '5555555555554444', '987')"));
        InsertReceivedOrder(QStringLiteral("IN-L2"), QStringLiteral("4111111111111111"));
        const auto file = [] {
            return ReadFile(theDatabase().DatabasePath()) + ReadFile(theDatabase().DatabasePath() + "-wal");
        };
        QVERIFY(LockAll());
        auto unlock = qScopeGuard([] { UnlockLogin(); });
        PaymentVault::Forget();
        QCOMPARE(XOrderSet::SealStoredPayments(), 0);
        QVERIFY(!file().contains("5555555555554444"));
        const auto cardOf = [](const char *id) {
            return theDatabase()
                .Connection()
                .Scalar(QStringLiteral("SELECT CC_NUMBER FROM Orders WHERE ID = ?"), {QString::fromLatin1(id)})
                .toString();
        };
        QCOMPARE(cardOf("OUT-L2"), QString("************4444"));
        QCOMPARE(cardOf("IN-L2"), QString("4111111111111111"));

        unlock.dismiss();
        QVERIFY(UnlockLogin());
        QCOMPARE(Keyring::Read(QStringLiteral("probe"), nullptr), Keyring::Result::NotFound);
        QTRY_VERIFY(cardOf("IN-L2").startsWith("kvs2:"));
        QVERIFY(!file().contains("4111111111111111"));
    }

    // Locked at start, then unlocked from outside (the screen's unlock calls
    // nothing of the program): the received card is sealed at the program's
    // end at the latest, and no clear copy stays in the file.
    void lockedAtStartSealedByTheEnd()
    {
        ClientEnv env;
        QVERIFY(theDatabase().init());
        InsertReceivedOrder(QStringLiteral("IN-L3"), QStringLiteral("4111111111111111"));
        QVERIFY(LockAll());
        auto unlock = qScopeGuard([] { UnlockLogin(); });
        PaymentVault::Forget();
        QCOMPARE(XOrderSet::SealStoredPayments(), 0);
        unlock.dismiss();
        QVERIFY(UnlockLogin());
        env.app().ExitInstance();
        QVERIFY(theDatabase()
                    .Connection()
                    .Scalar(QStringLiteral("SELECT CC_NUMBER || CC_V_NUMBER FROM Orders"))
                    .toString()
                    .startsWith("kvs2:"));
        const QByteArray file =
            ReadFile(theDatabase().DatabasePath()) + ReadFile(theDatabase().DatabasePath() + "-wal");
        QVERIFY(!file.contains("4111111111111111"));
    }

    // A write into a locked keyring (its unlock prompt cancelled) keeps the
    // password out of every file; it stays for the run and is asked for again.
    void refusedWriteLeavesNoPasswordInAFile()
    {
        const QString passport = QStringLiteral("PR-%1").arg(QCoreApplication::applicationPid());
        ClientEnv env;
        QVERIFY(theDatabase().init());
        env.app().GetSession().SetPassportId(passport);
        theSettings().SetInt(Setting::AutoLogin, 1);
        theSettings().SetString(Setting::Password, QStringLiteral("locked-out-pw"));
        QVERIFY(LockAll());
        const auto unlock = qScopeGuard([] { UnlockLogin(); });
        QVERIFY(theSettings().Save());
        QVERIFY(!ReadFile(env.settingsFile).contains("locked-out-pw"));
        QCOMPARE(theSettings().GetString(Setting::Password), QString("locked-out-pw"));
        QVERIFY(env.LogText().contains("The keyring is locked or refused"));
        QVERIFY(!env.LogText().contains("No Secret Service answers"));
        // The refusal is this call's: the keyring is asked again.
        QVERIFY(Keyring::IsAvailable());

        QVERIFY(UnlockLogin());
        QVERIFY(theSettings().Save());
        QCOMPARE(InKeyring(passport), QString("locked-out-pw"));
        QVERIFY(!ReadFile(env.settingsFile).contains("locked-out-pw"));

        // Automatic login turned off while the keyring is locked: what it
        // holds is not taken for removed, and goes once it is unlocked.
        QVERIFY(LockAll());
        theSettings().SetInt(Setting::AutoLogin, 0);
        QVERIFY(theSettings().Save());
        QVERIFY(UnlockLogin());
        QCOMPARE(InKeyring(passport), QString("locked-out-pw"));
        QVERIFY(theSettings().Save());
        QCOMPARE(InKeyring(passport), QString());
    }

    // A password left in the settings file by a run without a keyring, and
    // the keyring locked at this start: it serves this run and stays in the
    // file until the keyring, once unlocked, takes it.
    void passwordInTheFileWhileTheKeyringIsLocked()
    {
        const QString passport = QStringLiteral("PF-%1").arg(QCoreApplication::applicationPid());
        ClientEnv env;
        env.StoreSettings([](XSettings &s) {
            s.SetInt(Setting::AutoLogin, 1);
            s.SetString(Setting::Password, "file-held-pw");
        });
        QVERIFY(ReadFile(env.settingsFile).contains("file-held-pw"));
        theSettings().init();
        const qsizetype logged = env.LogText().size();
        QVERIFY(LockAll());
        const auto unlock = qScopeGuard([] { UnlockLogin(); });
        QCOMPARE(theSettings().LoadPassword(passport), QString("file-held-pw"));
        QVERIFY(ReadFile(env.settingsFile).contains("file-held-pw"));
        const QString said = env.LogText().mid(logged);
        QVERIFY2(said.contains("The keyring is locked or refused"), qPrintable(said));
        QVERIFY(!said.contains("No Secret Service answers"));
        QVERIFY(UnlockLogin());
        QCOMPARE(InKeyring(passport), QString());
        QCOMPARE(theSettings().LoadPassword(passport), QString("file-held-pw"));
        QCOMPARE(InKeyring(passport), QString("file-held-pw"));
        QVERIFY(!ReadFile(env.settingsFile).contains("file-held-pw"));
        QCOMPARE(Keyring::Remove(passport), Keyring::Result::Done);
    }

    // Saving while the keyring holds the password (automatic login on)
    // writes no password into the file.
    void saveWhileTheKeyringHoldsThePassword()
    {
        const QString passport = QStringLiteral("PS-%1").arg(QCoreApplication::applicationPid());
        ClientEnv env;
        QCOMPARE(Keyring::Write(passport, "held-pw"), Keyring::Result::Done);
        theSettings().SetInt(Setting::AutoLogin, 1);
        QCOMPARE(theSettings().LoadPassword(passport), QString("held-pw"));
        env.app().GetSession().SetPassportId(passport);
        QVERIFY(theSettings().Save());
        QVERIFY(QFile::exists(env.settingsFile));
        QVERIFY(!ReadFile(env.settingsFile).contains("held-pw"));
        QCOMPARE(InKeyring(passport), QString("held-pw"));
        QCOMPARE(Keyring::Remove(passport), Keyring::Result::Done);
    }

    // A keyring that takes the call and never answers: the window's wait
    // names it and ends at its bound or at Cancel, and a box accepted
    // meanwhile may save the settings (no lock is held across the wait).
    void keyringThatNeverAnswers()
    {
        const QString passport = QStringLiteral("PN-%1").arg(QCoreApplication::applicationPid());
        ClientEnv env;
        const qint64 pid = DaemonPid();
        QVERIFY(pid > 0);
        RecordingWaitUi ui;
        SetWaitUi(&ui);
        QVERIFY(::kill(pid_t(pid), SIGSTOP) == 0);
        auto resume = qScopeGuard([&] {
            ::kill(pid_t(pid), SIGCONT);
            SetWaitUi(nullptr);
            Keyring::SetBoundMs(120000);
        });
        Watchdog watchdog(60);

        Keyring::SetBoundMs(1500);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(Keyring::Read(QStringLiteral("probe"), nullptr), Keyring::Result::Locked);
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(ui.operations.value(0), QString(Keyring::WaitText));

        // Cancel, long before the bound.
        Keyring::SetBoundMs(100000);
        QTimer::singleShot(300, [&] { ui.CancelInnermost(); });
        clock.restart();
        QCOMPARE(Keyring::Read(QStringLiteral("probe"), nullptr), Keyring::Result::Locked);
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));

        // The start-up read of the password; a "don't show again" box accepted
        // during it saves the settings, whose keyring write waits in turn.
        Keyring::SetBoundMs(3000);
        theSettings().SetInt(Setting::AutoLogin, 1);
        env.app().GetSession().SetPassportId(passport);
        bool saved = false;
        QTimer::singleShot(300, [&] {
            theSettings().SetString(Setting::Password, QStringLiteral("typed-meanwhile"));
            saved = theSettings().Save();
        });
        clock.restart();
        QCOMPARE(theSettings().LoadPassword(passport), QString());
        QVERIFY(saved);
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!ReadFile(env.settingsFile).contains("typed-meanwhile"));
        QVERIFY(Keyring::IsAvailable());

        // Woken, it answers again: no call of the run was written off.
        resume.dismiss();
        QVERIFY(::kill(pid_t(pid), SIGCONT) == 0);
        SetWaitUi(nullptr);
        Keyring::SetBoundMs(120000);
        QCOMPARE(Keyring::Read(QStringLiteral("probe"), nullptr), Keyring::Result::NotFound);
        Keyring::Remove(passport);
    }

private:
    FakeServer m_server;
};

KORVANT_TEST_MAIN(TestKeyring)
#include "tst_keyring.moc"
