/*
 * Builds and runs two modal dialogs over the application's session: one takes the password for the
 * known passport id and starts the login, the other takes a passport id. The login dialog reads
 * the settings and the server address once, in its constructor, to decide which notes and whether
 * the unencrypted-connection agreement box appear. Its accept() checks the input, records any
 * agreement, puts the typed password into the session and runs theApp().DoLogin(); the
 * automatic-login choice is saved only after a successful login. Both DoModal() methods map exec()
 * to 1 for accepted and 2 for anything else.
 */
#include "LoginDlg.h"

#include "DataExchange.h"
#include "DialogCommon.h"

#include "app/AppCore.h"
#include "app/XSettings.h"
#include "net/XRequest.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

QString ForgotPasswordUrl()
{
    QString server;
    if (XSettings *settings = theSettingsIfAny())
        server = settings->GetString(Setting::ServerURL);
    return QStringLiteral("%1/%2").arg(server, QStringLiteral("forgot_password.html"));
}

// --- CLoginDlg ----------------------------------------------------------------------

CLoginDlg::CLoginDlg(int mode, QWidget *parent) : QDialog(parent), m_mode(mode)
{
    setObjectName(QStringLiteral("CLoginDlg"));
    setWindowTitle(QStringLiteral("%1 Login").arg(DialogCommon::AppTitle()));

    // Starts as the prompt; accept() overwrites it with the progress, refusal and failure
    // messages.
    m_status = new QLabel(QStringLiteral("Authorization required."), this);
    m_status->setObjectName(QStringLiteral("statusText"));
    m_status->setTextFormat(Qt::PlainText);

    m_passport = new QLabel(this);
    m_passport->setObjectName(QStringLiteral("passportId"));
    m_passport->setTextFormat(Qt::PlainText);
    // Selectable but not editable, because this dialog never changes the passport id. Without an
    // application object the label stays empty.
    m_passport->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (AppCore *app = theAppIfAny())
        m_passport->setText(app->GetSession().PassportId());

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("passwordEdit"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(16);

    m_autoLogin = new QCheckBox(QStringLiteral("Next time login automatically"), this);
    m_autoLogin->setObjectName(QStringLiteral("autoLoginCheck"));
    // The saved password is behind a locked keyring: the member's choice of
    // automatic login stands, and the box says why it did not happen.
    QLabel *keyringNote = nullptr;
    // The note appears only when the keyring is locked and AutoLogin is on. Ticking the box here
    // makes accept() write AutoLogin back as 1 unless the member unticks it; in every other case
    // the box starts unticked.
    if (XSettings *settings = theSettingsIfAny(); settings && settings->PasswordLocked() &&
                                                  settings->IsOn(Setting::AutoLogin)) {
        m_autoLogin->setChecked(true);
        keyringNote = new QLabel(QLatin1String(KeyringLockedText), this);
        keyringNote->setObjectName(QStringLiteral("keyringNote"));
        keyringNote->setWordWrap(true);
    }

    QLabel *inClear = nullptr;
    // m_inClear and m_sendInClear are set together, and only here. A non-null m_sendInClear is how
    // accept() knows the server still needs the member's agreement.
    const QString server = XRequest::ServerUrl();
    if (!XRequest::MayCarryLogin(server)) {
        m_inClear = server;
        inClear = new QLabel(QStringLiteral("The connection to %1 is not encrypted: your password and your session "
                                            "can be read by anyone on the way.")
                                 .arg(XRequest::ServerAddress(server)),
                             this);
        inClear->setObjectName(QStringLiteral("unencryptedText"));
        inClear->setTextFormat(Qt::PlainText);
        inClear->setWordWrap(true);
        m_sendInClear = new QCheckBox(QStringLiteral("Send them over this connection anyway"), this);
        m_sendInClear->setObjectName(QStringLiteral("sendUnencryptedCheck"));
    }
    // Automatic login held back only by the missing agreement: the member's
    // choice stands, and the box says why the saved password was not sent.
    QLabel *savedNotSent = nullptr;
    // A saved password counts as present when the setting holds one, when the keyring is locked,
    // or when the session already carries one. With none of these the box is still ticked, but no
    // note is shown.
    if (XSettings *settings = theSettingsIfAny(); m_sendInClear && settings && settings->IsOn(Setting::AutoLogin)) {
        m_autoLogin->setChecked(true);
        const bool saved = !settings->GetString(Setting::Password).isEmpty() || settings->PasswordLocked() ||
                           (theAppIfAny() && !theApp().GetSession().Password().isEmpty());
        if (saved) {
            savedNotSent =
                new QLabel(QLatin1String(SavedNotSentText).arg(XRequest::ServerAddress(m_inClear)), this);
            savedNotSent->setObjectName(QStringLiteral("savedNotSentNote"));
            savedNotSent->setTextFormat(Qt::PlainText);
            savedNotSent->setWordWrap(true);
        }
    }

    m_forgot = new LinkLabel(this);
    m_forgot->setObjectName(QStringLiteral("forgotLink"));
    m_forgot->SetLink(QStringLiteral("Forgot Password?"), ForgotPasswordUrl());
    m_forgot->setToolTip(QStringLiteral("Click Here to retrieve the password"));

    m_login = new QPushButton(QStringLiteral("&Login"), this);
    m_login->setObjectName(QStringLiteral("loginButton"));
    m_login->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_login, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Passport ID:"), m_passport);
    form->addRow(QStringLiteral("Password:"), m_password);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_forgot, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    buttons->addWidget(m_login);
    buttons->addWidget(m_cancel);
    // From top to bottom: status, keyring note, saved-not-sent note, form, automatic-login box,
    // unencrypted warning with its agreement box, buttons. A note that was not created is skipped.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    if (keyringNote)
        layout->addWidget(keyringNote);
    // A width of their own: the notes wrap instead of widening the box, and
    // are as tall as their wrapped lines (a fixed-size box would cut them).
    const int noteWidth = form->sizeHint().width() + 120;
    // For example, a form hint 280 pixels wide makes each note 400 pixels wide and at least as
    // tall as its text wrapped at 400.
    const auto fit = [noteWidth](QLabel *note) {
        note->setFixedWidth(noteWidth);
        note->setMinimumHeight(note->heightForWidth(noteWidth));
    };
    if (savedNotSent) {
        fit(savedNotSent);
        layout->addWidget(savedNotSent);
    }
    layout->addLayout(form);
    layout->addWidget(m_autoLogin);
    if (inClear) {
        fit(inClear);
        layout->addWidget(inClear);
        layout->addWidget(m_sendInClear);
    }
    layout->addLayout(buttons);
    // The dialog takes exactly the layout's size hint and cannot be resized, which is why the
    // notes need the minimum heights set above.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_password->setFocus();
}

int CLoginDlg::DoModal()
{
    // Accepted is reached only through accept() after a successful login, so Cancel or closing the
    // window both give 2.
    return exec() == QDialog::Accepted ? 1 : 2;
}

void CLoginDlg::accept()
{
    // When DDV_MustBeEntered refuses the typed text, the dialog stays open and nothing reaches the
    // session.
    DataExchange dx(this, true);
    const QString typed = m_password->text();
    if (!DDV_MustBeEntered(dx, QStringLiteral("Password"), typed, m_password))
        return;

    // Unticked agreement: the status line says why and nothing is sent. Ticked: the address is
    // recorded as agreed and the settings are saved before the login is tried, so the agreement
    // stays even if the login fails. Without a settings object the agreement is not recorded, but
    // the login still goes ahead.
    if (m_sendInClear) {
        if (!m_sendInClear->isChecked()) {
            m_status->setText(QStringLiteral("Nothing was sent: the connection is not encrypted."));
            m_sendInClear->setFocus();
            return;
        }
        if (XSettings *settings = theSettingsIfAny()) {
            XRequest::AllowInClear(m_inClear);
            settings->Save();
        }
    }

    AppCore &app = theApp();
    Session &session = app.GetSession();
    // The old password is kept so that a failed login can put it back. The session then never
    // keeps a password whose login failed.
    const QString previous = session.Password();
    session.SetPassword(typed);
    m_status->setText(QStringLiteral("Authorization in process..."));

    // The login may show its own boxes; no second press meanwhile.
    m_login->setEnabled(false);
    m_cancel->setEnabled(false);
    const bool ok = app.DoLogin();
    m_login->setEnabled(true);
    m_cancel->setEnabled(true);

    if (!ok) {
        m_status->setText(QStringLiteral("Please provide your credentials."));
        session.SetPassword(previous);
        m_password->setFocus();
        return;
    }
    // The password is written only while the box is ticked. AutoLogin is written as 1 or 0 either
    // way.
    if (XSettings *settings = theSettingsIfAny()) {
        if (m_autoLogin->isChecked())
            settings->SetString(Setting::Password, typed);
        settings->SetInt(Setting::AutoLogin, m_autoLogin->isChecked() ? 1 : 0);
        settings->Save();
    }
    QDialog::accept();
}

// --- RetrProfileDlg ------------------------------------------------------------------

RetrProfileDlg::RetrProfileDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RetrProfileDlg"));
    setWindowTitle(QStringLiteral("Retrieve My Profile"));

    auto *label = new QLabel(QStringLiteral("Please input your Passport ID"), this);
    m_passport = new QLineEdit(this);
    m_passport->setObjectName(QStringLiteral("passportEdit"));
    label->setBuddy(m_passport);

    m_forgot = new LinkLabel(this);
    m_forgot->setObjectName(QStringLiteral("forgotLink"));
    m_forgot->SetLink(QStringLiteral("Forgot Passport ID?"), ForgotPasswordUrl());
    m_forgot->setToolTip(QStringLiteral("Click Here to retrieve the Passport ID"));

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_forgot, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_passport);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // At least 32 average character widths; with the fixed-size constraint this sets the dialog's
    // width.
    m_passport->setMinimumWidth(m_passport->fontMetrics().averageCharWidth() * 32);
}

int RetrProfileDlg::DoModal()
{
    return exec() == QDialog::Accepted ? 1 : 2;
}

void RetrProfileDlg::accept()
{
    // Surrounding spaces are dropped: "  ab12 " is stored as "ab12". A field holding only spaces
    // counts as empty, so the dialog shows a warning and stays open.
    const QString id = m_passport->text().trimmed();
    if (id.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, DialogCommon::AppTitle(), QStringLiteral("Passport ID must be entered."),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("passportRequiredBox"));
        box.exec();
        m_passport->setFocus();
        return;
    }
    // The id becomes the session's only on OK with a non-empty value; Cancel leaves the session
    // untouched.
    theApp().GetSession().SetPassportId(id);
    QDialog::accept();
}
