/*
 * Builds and runs the message dialog: recipient line, subject, body, and Submit and Cancel
 * buttons. Callers fill m_form through the header's setters; on the first show, OnInitDialog
 * copies the form into the controls. accept copies them back, insists on a subject and submits
 * through m_pipeline. It then closes as accepted, closes as rejected, or stays open, depending on
 * the outcome. The dialog stays open while the pipeline reports it is busy.
 */
#include "NewMessageDlg.h"
#include "FormControls.h"
#include "dialogs/GuiUtils.h"

#include "FormPlacement.h"

#include "app/AppCore.h"
#include "application/CClientApp.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

NewMessageDlg::NewMessageDlg(IFormHost *host, QWidget *parent) : QDialog(parent), m_pipeline(host)
{
    setObjectName(QStringLiteral("NewMessageDlg"));
    FormControls::StayOpenWhileSending(this, [this] { return m_pipeline.IsBusy(); });
    setWindowTitle(QStringLiteral("New Message"));
    auto *grid = new QGridLayout(this);
    auto *toLabel = new QLabel(QStringLiteral("TO:"), this);
    m_to = new QLabel(this);
    m_to->setObjectName(QStringLiteral("toLine"));
    // Plain text, so a recipient name holding markup is shown literally.
    m_to->setTextFormat(Qt::PlainText);
    auto *subjectLabel = new QLabel(QStringLiteral("&Subject:"), this);
    m_subject = new QLineEdit(this);
    m_subject->setObjectName(QStringLiteral("subjectEdit"));
    m_subject->setMaxLength(MessageForm::SubjectLimit);
    subjectLabel->setBuddy(m_subject);
    m_instruction = new QLabel(QStringLiteral("Type your message below and press \"Submit\"."), this);
    m_body = new QPlainTextEdit(this);
    m_body->setObjectName(QStringLiteral("bodyEdit"));
    GuiUtils::TabMovesOn(m_body);
    m_submit = new QPushButton(QStringLiteral("Submit"), this);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    for (QLabel *heading : {toLabel, subjectLabel, m_instruction})
        heading->setFont(bold);
    grid->addWidget(toLabel, 0, 0);
    grid->addWidget(m_to, 0, 1);
    grid->addWidget(subjectLabel, 1, 0);
    grid->addWidget(m_subject, 1, 1);
    // The instruction and the body span both columns, and row 3 stretches, so extra height goes to
    // the body.
    grid->addWidget(m_instruction, 2, 0, 1, 2);
    grid->addWidget(m_body, 3, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_submit);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);
    resize(480, 360);

    // setPlainText moves the cursor to the start, so the cursor is put back at the end.
    // setPlainText also fires textChanged again; that second run finds the text within the limit
    // and only updates Submit. For example, pasting 10 characters past BodyLimit cuts the text to
    // BodyLimit, with the cursor at the end.
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] {
        // The body keeps to its limit as it is typed.
        if (m_body->toPlainText().size() > MessageForm::BodyLimit) {
            QTextCursor cursor = m_body->textCursor();
            m_body->setPlainText(m_body->toPlainText().left(MessageForm::BodyLimit));
            cursor.movePosition(QTextCursor::End);
            m_body->setTextCursor(cursor);
        }
        // Any text enables Submit, including text that is only spaces.
        m_submit->setEnabled(!m_body->toPlainText().isEmpty());
    });
    connect(m_submit, &QPushButton::clicked, this, &NewMessageDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &NewMessageDlg::reject);
    // The placement is created here but applied in OnInitDialog, on the first show.
    m_placement = new FormPlacement(this, QStringLiteral("MessageDlg"));
}

int NewMessageDlg::DoModal()
{
    return exec() == QDialog::Accepted ? MsgBox::IdOk : MsgBox::IdCancel;
}

// OnInitDialog runs only on the first show, after the caller's setters have filled m_form.
void NewMessageDlg::showEvent(QShowEvent *event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void NewMessageDlg::OnInitDialog()
{
    m_initialised = true;
    const CClientApp *app = theClientAppIfAny();
    // Uses the client application's window title when there is one, else a fixed name.
    setWindowTitle(QStringLiteral("%1 - New Message").arg(app ? app->GetWindowTitle() : QStringLiteral("Korvant")));
    m_subject->setText(m_form.subject);
    // Only a broadcast lets the user edit the subject.
    m_subject->setEnabled(m_form.IsBroadcast());
    m_to->setText(QStringLiteral("%1, %2").arg(m_form.recipientName, m_form.recipientId));
    m_body->setPlainText(m_form.body);
    m_submit->setEnabled(!m_form.body.isEmpty());
    m_placement->Apply();
    // A reply in a thread has its subject: what the member types is the message.
    const bool askSubject = m_form.IsBroadcast() && m_form.subject.isEmpty();
    QWidget *focus = askSubject ? static_cast<QWidget *>(m_subject) : m_body;
    // Focus is set on the next event-loop pass, so it takes effect after the dialog has finished
    // showing.
    QTimer::singleShot(0, focus, [focus] { focus->setFocus(); });
}

void NewMessageDlg::accept()
{
    // Guards re-entry: Enter on the default button does nothing while a send is in flight or the
    // body is empty.
    if (m_pipeline.IsBusy() || !m_submit->isEnabled())
        return;
    m_form.subject = m_subject->text();
    m_form.body = m_body->toPlainText();
    // A subject of only spaces counts as missing; focus returns to the subject box.
    if (m_form.subject.trimmed().isEmpty()) {
        theApp().ShowMessageBox(QStringLiteral("The \"Subject\" must be entered"), QStringLiteral("Korvant"),
                                MsgBox::IconWarning);
        m_subject->setFocus();
        return;
    }
    // Both buttons are disabled during Submit; afterwards Submit is re-enabled according to the
    // body text.
    m_submit->setEnabled(false);
    m_cancel->setEnabled(false);
    const FormOutcome outcome = m_form.Submit(m_pipeline);
    m_submit->setEnabled(!m_body->toPlainText().isEmpty());
    m_cancel->setEnabled(true);
    // A message kept as not confirmed is in its thread: the form's work is done.
    if (IsSent(outcome) || outcome == FormOutcome::Unconfirmed)
        QDialog::accept();
    else if (outcome == FormOutcome::RefusedClosed)
        QDialog::reject();
}
