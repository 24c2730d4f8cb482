// The saved password and the payment data key in the desktop keyring.
// scripts/with-keyring.sh gives these tests a Secret Service of their own;
// without one they skip, unless KORVANT_REQUIRE_KEYRING=1 says one must answer.

#include "ClientEnv.h"
#include "FakeServer.h"
#include "SampleAnswers.h"

#include "app/Keyring.h"
#include "app/PaymentVault.h"

#include <QDir>
#include <QSettings>
#include <QTest>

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
    // file left from a run without a keyring moves into it.
    void paymentKeyInTheKeyring()
    {
        ClientEnv env;
        Keyring::Remove(QLatin1String(PaymentVault::KeyringKey));
        PaymentVault::Forget();
        const QString sealed = PaymentVault::Seal(QStringLiteral("4111111111111111"));
        QVERIFY(!InKeyring(QLatin1String(PaymentVault::KeyringKey)).isEmpty());
        QVERIFY(!QFile::exists(PaymentVault::KeyFilePath()));
        QCOMPARE(PaymentVault::Open(sealed), std::optional<QString>("4111111111111111"));

        // The keyring lost: the value does not open.
        QCOMPARE(Keyring::Remove(QLatin1String(PaymentVault::KeyringKey)), Keyring::Result::Done);
        PaymentVault::Forget();
        QCOMPARE(PaymentVault::Open(sealed), std::nullopt);

        // Sealed while no keyring answered, then one does.
        Keyring::SetEnabled(false);
        PaymentVault::Forget();
        const QString inFile = PaymentVault::Seal(QStringLiteral("737"));
        QVERIFY(QFile::exists(PaymentVault::KeyFilePath()));
        Keyring::SetEnabled(true);
        PaymentVault::Forget();
        QCOMPARE(PaymentVault::Open(inFile), std::optional<QString>("737"));
        QVERIFY(!QFile::exists(PaymentVault::KeyFilePath()));
        QVERIFY(!InKeyring(QLatin1String(PaymentVault::KeyringKey)).isEmpty());
    }

private:
    FakeServer m_server;
};

KORVANT_TEST_MAIN(TestKeyring)
#include "tst_keyring.moc"
