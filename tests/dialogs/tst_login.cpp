/*
 * Drives the login dialog and the passport-retrieval dialog offscreen through their modal loops,
 * and checks what reaches the session, the settings object, the settings file on disk and the
 * keyring. Most tests call PrepareSession to set a known passport, session password, HTTPS server,
 * automatic login and stored password, then compare against those values to show what a run
 * changed. Interaction happens inside WhenModal handlers registered before DoModal, which act on
 * the dialog with that object name. Nested handlers registered inside them deal with the message
 * boxes that a click opens. TestApp's login hook (t.login) counts calls and can be given a
 * callback that decides success or failure.
 */
#include "ModalHelper.h"

#include "FakeKeyring.h"
#include "TestApp.h"
#include "TestEnv.h"

#include "app/XSettings.h"
#include "dialogs/GuiUtils.h"
#include "dialogs/LoginDlg.h"
#include "net/XRequest.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>

using ModalHelper::Click;
using ModalHelper::WhenModal;

class TestLogin : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test function and fails it if ModalHelper reports any misses, printing them
    // comma-separated, so misses recorded during one test are reported against that test.
    void cleanup() { QVERIFY2(ModalHelper::Misses().isEmpty(), qPrintable(ModalHelper::Misses().join(u','))); }
    void showsPassportAndCaption();
    void failedLoginLeavesPasswordAndSettings();
    void emptyPasswordGivesValidationBox();
    void successStoresChoice_data();
    void successStoresChoice();
    void lockedKeyringKeepsAutoLogin();
    void seventeenthCharacterRefused();
    void unencryptedServerNeedsTheMembersSay();
    void unencryptedServerKeepsAutoLogin_data();
    void unencryptedServerKeepsAutoLogin();
    void forgotLinksOpenServerPage();
    void retrieveProfileSetsPassport();
};

namespace {
// Sets the known starting state that the login tests compare against: passport P-1001, session
// password old-pass, an HTTPS server, automatic login 1 and a stored password, all saved to the
// settings file.
void PrepareSession(TestApp &t)
{
    // t is not used; everything goes through the global theApp() and theSettings().
    Q_UNUSED(t);
    theApp().GetSession().SetPassportId(QStringLiteral("P-1001"));
    theApp().GetSession().SetPassword(QStringLiteral("old-pass"));
    theSettings().SetString(Setting::ServerURL, QStringLiteral("https://market.example/kv"));
    theSettings().SetInt(Setting::AutoLogin, 1);
    theSettings().SetString(Setting::Password, QStringLiteral("stored-pass"));
    // Saved so the settings file exists with these values. Tests that later delete the file use
    // its absence to show the dialog wrote nothing.
    QVERIFY(theSettings().Save());
}
} // namespace

void TestLogin::showsPassportAndCaption()
{
    TestApp t;
    PrepareSession(t);
    // Passport and status come from the session prepared above. The automatic-login box is
    // expected unticked here even though PrepareSession set the setting to 1.
    CLoginDlg dlg(1);
    QCOMPARE(dlg.windowTitle(), QGuiApplication::applicationDisplayName() + QStringLiteral(" Login"));
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("passportId"))->text(), QStringLiteral("P-1001"));
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("statusText"))->text(), QStringLiteral("Authorization required."));
    QVERIFY(!dlg.findChild<QCheckBox *>(QStringLiteral("autoLoginCheck"))->isChecked());
    // An encrypted server: nothing to agree to.
    QVERIFY(!dlg.findChild<QLabel *>(QStringLiteral("unencryptedText")));
    QVERIFY(!dlg.findChild<QCheckBox *>(QStringLiteral("sendUnencryptedCheck")));
}

void TestLogin::failedLoginLeavesPasswordAndSettings()
{
    TestApp t;
    PrepareSession(t);
    // Removed after PrepareSession saved it, so the final exists check shows that the failed login
    // wrote no settings.
    QFile::remove(t.SettingsFile());
    QString passwordDuringLogin;
    // The fake login records the session password it sees and returns false, so the login fails.
    t.login.onLogin = [&] {
        passwordDuringLogin = theApp().GetSession().Password();
        return false;
    };
    CLoginDlg dlg(2);
    QString statusAfter;
    WhenModal(dlg.objectName(), [&](QWidget *w) {
        QTest::keyClicks(w->findChild<QLineEdit *>(QStringLiteral("passwordEdit")), QStringLiteral("wrong-pass"));
        QTest::mouseClick(w->findChild<QCheckBox *>(QStringLiteral("autoLoginCheck")), Qt::LeftButton, {},
                          QPoint(4, 4));
        Click(w, "loginButton");
        // Still open for another try.
        QVERIFY(w->isVisible());
        statusAfter = w->findChild<QLabel *>(QStringLiteral("statusText"))->text();
        Click(w, "cancelButton");
    });
    // Cancel ends the dialog with 2, and the fake login ran exactly once.
    QCOMPARE(dlg.DoModal(), 2);
    QCOMPARE(t.login.calls.load(), 1);
    // During the call the session held the typed password. After the failure the prepared old-pass
    // is back, and the stored password and automatic login are unchanged.
    QCOMPARE(passwordDuringLogin, QStringLiteral("wrong-pass"));
    QCOMPARE(statusAfter, QStringLiteral("Please provide your credentials."));
    QCOMPARE(theApp().GetSession().Password(), QStringLiteral("old-pass"));
    QCOMPARE(theSettings().GetString(Setting::Password), QStringLiteral("stored-pass"));
    QCOMPARE(theSettings().GetInt(Setting::AutoLogin), 1);
    QVERIFY(!QFile::exists(t.SettingsFile()));  // nothing written
}

void TestLogin::emptyPasswordGivesValidationBox()
{
    TestApp t;
    PrepareSession(t);
    CLoginDlg dlg(1);
    QString boxText;
    bool stillOpen = false;
    WhenModal(dlg.objectName(), [&](QWidget *w) {
        // Registered before the click so that the validation box opened by loginButton is handled
        // inside that click. Title and body are joined with '|' for a single comparison.
        WhenModal(QStringLiteral("validationErrorBox"), [&](QWidget *box) {
            boxText = box->windowTitle() + u'|' + ModalHelper::BoxText(box);
            ModalHelper::ClickBox(box, QMessageBox::Ok);
        });
        Click(w, "loginButton");
        stillOpen = w->isVisible();
        Click(w, "cancelButton");
    });
    QCOMPARE(dlg.DoModal(), 2);
    QVERIFY(stillOpen);
    QCOMPARE(boxText, QStringLiteral("Validation Error|\"Password\" must be entered."));
    // Zero calls: the empty password is refused before any login is attempted.
    QCOMPARE(t.login.calls.load(), 0);
}

void TestLogin::successStoresChoice_data()
{
    QTest::addColumn<bool>("tick");
    QTest::addColumn<int>("autoLogin");
    QTest::addColumn<QString>("storedPassword");
    // Ticked: automatic login becomes 1 and the typed password is stored. Clear: automatic login
    // becomes 0 and the previously stored password is left as it was.
    QTest::newRow("auto-login ticked") << true << 1 << "new-pass";
    QTest::newRow("auto-login clear") << false << 0 << "stored-pass";
}

void TestLogin::successStoresChoice()
{
    QFETCH(bool, tick);
    QFETCH(int, autoLogin);
    QFETCH(QString, storedPassword);
    TestApp t;
    PrepareSession(t);
    // Deleted so that the later exists check shows the successful login wrote the file.
    QFile::remove(t.SettingsFile());
    CLoginDlg dlg(1);
    WhenModal(dlg.objectName(), [&](QWidget *w) {
        QTest::keyClicks(w->findChild<QLineEdit *>(QStringLiteral("passwordEdit")), QStringLiteral("new-pass"));
        if (tick)
            QTest::mouseClick(w->findChild<QCheckBox *>(QStringLiteral("autoLoginCheck")), Qt::LeftButton, {},
                              QPoint(4, 4));
        Click(w, "loginButton");
    });
    QCOMPARE(dlg.DoModal(), 1);
    QCOMPARE(theApp().GetSession().Password(), QStringLiteral("new-pass"));
    QVERIFY(theApp().GetSession().IsLoggedIn());
    QCOMPARE(theSettings().GetInt(Setting::AutoLogin), autoLogin);
    QCOMPARE(theSettings().GetString(Setting::Password), storedPassword);
    QVERIFY(QFile::exists(t.SettingsFile()));
}

// Automatic login on and the keyring locked at start: the box says so and
// keeps the member's choice; the next start with the keyring unlocked has
// the saved password again.
void TestLogin::lockedKeyringKeepsAutoLogin()
{
    TestApp t;
    FakeKeyring keyring;
    theApp().GetSession().SetPassportId(QStringLiteral("P-1001"));
    // The keyring holds the password but refuses both reads and writes, so LoadPassword returns an
    // empty string below.
    keyring.Set([](FakeKeyring::State &s) {
        s.entries.insert(QStringLiteral("P-1001"), "kept-pass");
        s.readsLocked = s.writesLocked = true;
    });
    theSettings().SetInt(Setting::AutoLogin, 1);
    QVERIFY(theSettings().Save());
    QCOMPARE(theSettings().LoadPassword(QStringLiteral("P-1001")), QString());
    CLoginDlg dlg(2);
    bool ticked = false;
    QString note;
    WhenModal(dlg.objectName(), [&](QWidget *w) {
        ticked = w->findChild<QCheckBox *>(QStringLiteral("autoLoginCheck"))->isChecked();
        // The note is read only when the label exists and is visible; otherwise note stays empty
        // and the comparison below fails.
        if (auto *label = w->findChild<QLabel *>(QStringLiteral("keyringNote")); label && label->isVisible())
            note = label->text();
        QTest::keyClicks(w->findChild<QLineEdit *>(QStringLiteral("passwordEdit")), QStringLiteral("kept-pass"));
        Click(w, "loginButton");
    });
    QCOMPARE(dlg.DoModal(), 1);
    QVERIFY(ticked);
    QCOMPARE(note, QString(CLoginDlg::KeyringLockedText));
    // Read as raw INI to see what is actually in the file: automatic login kept at 1 and no
    // password key written in clear.
    QSettings raw(t.SettingsFile(), QSettings::IniFormat);
    QCOMPARE(raw.value("Settings/AutoLogin").toInt(), 1);
    QVERIFY(!raw.contains("Settings/Password"));

    // A new XSettings is read from the same file after unlocking: automatic login is on, and the
    // password comes from the keyring again.
    keyring.Set([](FakeKeyring::State &s) { s.readsLocked = s.writesLocked = false; });
    XSettings next(t.SettingsFile());
    next.init();
    QVERIFY(next.IsOn(Setting::AutoLogin));
    QCOMPARE(next.LoadPassword(QStringLiteral("P-1001")), QStringLiteral("kept-pass"));
}

void TestLogin::seventeenthCharacterRefused()
{
    TestApp t;
    CLoginDlg dlg(1);
    dlg.show();
    auto *edit = dlg.findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
    // Twenty characters are typed and the edit keeps the first sixteen, so the limit is 16
    // characters.
    QTest::keyClicks(edit, QStringLiteral("abcdefghijklmnopqrst"));
    QCOMPARE(edit->text(), QStringLiteral("abcdefghijklmnop"));
}

void TestLogin::forgotLinksOpenServerPage()
{
    TestApp t;
    PrepareSession(t);
    QList<QUrl> opened;
    // SetUrlOpener returns the opener it replaced. The replacement records each URL and reports
    // success, and the old opener is put back before the comparison.
    const auto previous = GuiUtils::SetUrlOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    CLoginDlg login(1);
    login.show();
    auto *link = login.findChild<QLabel *>(QStringLiteral("forgotLink"));
    QCOMPARE(link->text(), QStringLiteral("Forgot Password?"));
    QCOMPARE(link->toolTip(), QStringLiteral("Click Here to retrieve the password"));
    QTest::mouseClick(link, Qt::LeftButton);
    RetrProfileDlg retrieve;
    retrieve.show();
    auto *link2 = retrieve.findChild<QLabel *>(QStringLiteral("forgotLink"));
    QCOMPARE(link2->text(), QStringLiteral("Forgot Passport ID?"));
    QTest::mouseClick(link2, Qt::LeftButton);
    GuiUtils::SetUrlOpener(previous);
    const QUrl expected(QStringLiteral("https://market.example/kv/forgot_password.html"));
    QCOMPARE(opened, QList<QUrl>({expected, expected}));
}

void TestLogin::retrieveProfileSetsPassport()
{
    TestApp t;
    RetrProfileDlg dlg;
    QString boxText;
    WhenModal(dlg.objectName(), [&](QWidget *w) {
        WhenModal(QStringLiteral("passportRequiredBox"), [&](QWidget *box) {
            boxText = ModalHelper::BoxText(box);
            ModalHelper::ClickBox(box, QMessageBox::Ok);
        });
        // The first OK, with the passport field empty, opens passportRequiredBox, which the nested
        // handler dismisses. The second OK, after typing, ends the dialog with 1 and puts the ID
        // in the session.
        Click(w, "okButton");
        QTest::keyClicks(w->findChild<QLineEdit *>(QStringLiteral("passportEdit")), QStringLiteral("P-2002"));
        Click(w, "okButton");
    });
    QCOMPARE(dlg.DoModal(), 1);
    QCOMPARE(boxText, QStringLiteral("Passport ID must be entered."));
    QCOMPARE(theApp().GetSession().PassportId(), QStringLiteral("P-2002"));
}


// A server reached in clear: the box says so, and logs in (agreement kept
// for that address) only once the member ticked that he agrees.
void TestLogin::unencryptedServerNeedsTheMembersSay()
{
    TestApp t;
    PrepareSession(t);
    // Replaces PrepareSession's HTTPS address with plain http, without saving.
    theSettings().SetString(Setting::ServerURL, QStringLiteral("http://192.0.2.7:8080/kv"));
    CLoginDlg dlg(1);
    QString warning;
    QString statusUnticked;
    int callsUnticked = -1;
    WhenModal(dlg.objectName(), [&](QWidget *w) {
        warning = w->findChild<QLabel *>(QStringLiteral("unencryptedText"))->text();
        QTest::keyClicks(w->findChild<QLineEdit *>(QStringLiteral("passwordEdit")), QStringLiteral("new-pass"));
        // First attempt with the agreement box unticked: no login call is made, and the status
        // says nothing was sent.
        Click(w, "loginButton");
        callsUnticked = t.login.calls.load();
        statusUnticked = w->findChild<QLabel *>(QStringLiteral("statusText"))->text();
        QTest::mouseClick(w->findChild<QCheckBox *>(QStringLiteral("sendUnencryptedCheck")), Qt::LeftButton, {},
                          QPoint(4, 4));
        Click(w, "loginButton");
    });
    QCOMPARE(dlg.DoModal(), 1);
    // The warning names only the scheme, host and port; the /kv path is dropped.
    QCOMPARE(warning, QStringLiteral("The connection to http://192.0.2.7:8080 is not encrypted: your password and "
                                     "your session can be read by anyone on the way."));
    QCOMPARE(callsUnticked, 0);
    QCOMPARE(statusUnticked, QStringLiteral("Nothing was sent: the connection is not encrypted."));
    QCOMPARE(t.login.calls.load(), 1);
    // The agreement is held per scheme, host and port: port 8080 may carry the login, but 8081 on
    // the same host may not.
    QVERIFY(XRequest::MayCarryLogin(QStringLiteral("http://192.0.2.7:8080/kv")));
    QVERIFY(!XRequest::MayCarryLogin(QStringLiteral("http://192.0.2.7:8081/kv")));
    XSettings reread(t.SettingsFile());
    reread.init();
    // The agreement is stored in the settings as that origin string.
    QCOMPARE(reread.GetString("UnencryptedServers"), QStringLiteral("http://192.0.2.7:8080"));
    // Asked once for the address.
    CLoginDlg again(2);
    QVERIFY(!again.findChild<QLabel *>(QStringLiteral("unencryptedText")));
}

// Automatic login with a saved password, and a plain-http server the member
// has not agreed to: the box keeps the member's choice, says why the saved
// password was not sent, and the login with the agreement keeps both.
void TestLogin::unencryptedServerKeepsAutoLogin_data()
{
    QTest::addColumn<bool>("autoLogin");
    QTest::newRow("automatic login on") << true;
    QTest::newRow("automatic login off") << false;
}

void TestLogin::unencryptedServerKeepsAutoLogin()
{
    QFETCH(bool, autoLogin);
    TestApp t;
    PrepareSession(t);
    theSettings().SetString(Setting::ServerURL, QStringLiteral("http://192.0.2.7:8080/kv"));
    theSettings().SetInt(Setting::AutoLogin, autoLogin ? 1 : 0);
    QVERIFY(theSettings().Save());
    CLoginDlg dlg(2);
    // Starts opposite to the expected value, so the comparison fails if the handler never ran.
    bool ticked = !autoLogin;
    QString note;
    WhenModal(dlg.objectName(), [&](QWidget *w) {
        ticked = w->findChild<QCheckBox *>(QStringLiteral("autoLoginCheck"))->isChecked();
        if (auto *label = w->findChild<QLabel *>(QStringLiteral("savedNotSentNote")); label && label->isVisible())
            note = label->text();
        QTest::keyClicks(w->findChild<QLineEdit *>(QStringLiteral("passwordEdit")), QStringLiteral("new-pass"));
        QTest::mouseClick(w->findChild<QCheckBox *>(QStringLiteral("sendUnencryptedCheck")), Qt::LeftButton, {},
                          QPoint(4, 4));
        Click(w, "loginButton");
    });
    QCOMPARE(dlg.DoModal(), 1);
    QCOMPARE(ticked, autoLogin);
    // With automatic login on, the note names the server origin. With it off there is no visible
    // note, so note stays empty.
    QCOMPARE(note, autoLogin ? QString(CLoginDlg::SavedNotSentText).arg("http://192.0.2.7:8080") : QString());
    QSettings raw(t.SettingsFile(), QSettings::IniFormat);
    QCOMPARE(raw.value("Settings/AutoLogin").toInt(), autoLogin ? 1 : 0);
    // Automatic login on: the new password replaces the stored one. Off: stored-pass stays.
    QCOMPARE(theSettings().GetString(Setting::Password), autoLogin ? QString("new-pass") : QString("stored-pass"));
}

KORVANT_TEST_MAIN(TestLogin)
#include "tst_login.moc"
