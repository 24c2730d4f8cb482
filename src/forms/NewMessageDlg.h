/*
 * Declares the message dialog. Every setter writes straight into m_form, and OnInitDialog reads
 * m_form only on the first show, so the setters must be called before the dialog is shown to take
 * effect on screen.
 */
#pragma once

// The message form: recipient line, subject (fixed unless the message is a
// broadcast), body; Submit is enabled while the body holds text.

#include "MessageAddress.h"
#include "MessageForm.h"
#include "SubmitPipeline.h"

#include <QDialog>

class FormPlacement;
class IFormHost;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class NewMessageDlg : public QDialog
{
    Q_OBJECT
public:
    explicit NewMessageDlg(IFormHost *host, QWidget *parent = nullptr);

    void SetContextId(const QString &id) { m_form.contextId = id; }
    void SetContextType(const QString &type) { m_form.contextType = type; }
    void SetRecipientId(const QString &id) { m_form.recipientId = id; }
    void SetRecipientName(const QString &name) { m_form.recipientName = name; }
    void SetSubject(const QString &subject) { m_form.subject = subject; }
    // Copies all five address parts through the single setters, so afterwards the form's context,
    // recipient and subject match the address.
    void SetAddress(const MessageAddress &address)
    {
        SetContextId(address.contextId);
        SetContextType(address.contextType);
        SetRecipientId(address.recipientId);
        SetRecipientName(address.recipientName);
        SetSubject(address.subject);
    }
    int DoModal();

    // Gives direct access to the form, for example to read what was sent after DoModal returns.
    MessageForm &Form() { return m_form; }

    // Overridden so that Submit, and Enter, send the message instead of closing the dialog at
    // once.
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OnInitDialog();

    MessageForm m_form;
    SubmitPipeline m_pipeline;
    bool m_initialised = false;
    QLabel *m_to;
    QLabel *m_instruction;
    QLineEdit *m_subject;
    QPlainTextEdit *m_body;
    QPushButton *m_submit;
    QPushButton *m_cancel;
    FormPlacement *m_placement;
};
