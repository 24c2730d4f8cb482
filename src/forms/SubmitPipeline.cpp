/*
 * Drives one form submission from the completeness check to the routed answer, with the form
 * supplying each record-specific step through SubmitForm. Run refuses a second entry while m_busy
 * is set, then checks missing fields, lets the form prepare, ensures the login, builds an XRequest
 * and hands it to the exchange function, SendOffThread. Route reads the result code: 0 stores the
 * record inside a transaction, a refusal code goes to ServerRefusal, a code the form claims stays
 * with the form, and anything else ends in an error box. SubmitFromWindow wraps one submit with
 * the window's busy state.
 */
#include "SubmitPipeline.h"

#include "app/AppCore.h"
#include "app/ThreadWait.h"
#include "app/XSettings.h"
#include "db/KVDatabase.h"
#include "dialogs/GuiUtils.h"
#include "net/XMarketPlaces.h"
#include "net/XRequest.h"

SubmitPipeline::SubmitPipeline(IFormHost *host) : m_host(host), m_exchange(&SubmitPipeline::SendOffThread)
{
}

void SubmitPipeline::SendOffThread(XRequest &request)
{
    // On the window's thread the send is a wait: the member held back, its
    // box with Cancel after a moment, one bound for the whole exchange.
    request.SendWithRelogin();
}

// The branches are tried in this order: a record that may have reached the server is reported as
// such even when the request also carries an HTTP status or was cancelled, since that doubt
// decides whether sending again posts twice. For example, MayHaveReachedServer true with kept
// false gives the second text.
QString SubmitPipeline::NoAnswerText(const XRequest &request, const QString &recordWord, bool kept)
{
    // The poll brings only what others send: a record of the member's own
    // never comes back from the server, so nothing here may promise it will.
    if (request.MayHaveReachedServer() && kept)
        return QStringLiteral("The server may have received your %1 before the connection ended; its answer did not "
                              "come. The %1 is kept in its thread, marked \"not confirmed\". Send it again only if "
                              "you learn it did not arrive: sent twice, it is posted twice.")
            .arg(recordWord);
    if (request.MayHaveReachedServer())
        return QStringLiteral("The server may have received your %1 before the connection ended; its answer did not "
                              "come, so the %1 is not listed here. Before you send it again, ask the marketplace "
                              "whether it arrived (Help > Contact Us): sent twice, it is posted twice.")
            .arg(recordWord);
    // Reached only when the server cannot have the record, so a nonzero HTTP status means it
    // answered without storing, and a resend is offered.
    if (request.GetHttpStatus() != 0)
        return QStringLiteral("The server could not take your %1: it was not stored there. You may send it again.")
            .arg(recordWord);
    if (request.IsCancelled())
        return QStringLiteral("The sending was stopped before your %1 had gone out whole: the server does not have "
                              "it. You may send it again.")
            .arg(recordWord);
    return QStringLiteral("Your %1 was not sent.").arg(recordWord);
}

FormOutcome SubmitPipeline::Run(SubmitForm &form, const SubmitSpec &spec)
{
    // The check comes before BusyScope is built: a nested call that built its own scope would
    // clear m_busy on leaving while the outer run still goes on.
    if (m_busy)
        return FormOutcome::Busy;
    // The scope clears m_busy on every way out of Run, including an exception from a form step or
    // the exchange, so IsBusy cannot stay true.
    struct BusyScope
    {
        bool &flag;
        explicit BusyScope(bool &f) : flag(f) { flag = true; }
        ~BusyScope() { flag = false; }
    } busy(m_busy);

    const QString missing = form.MissingFields();
    if (!missing.isEmpty()) {
        theApp().ShowMessageBox(GuiUtils::SubmissionErrorText(missing), QStringLiteral("Submission Error"),
                                MsgBox::IconError);
        return FormOutcome::Invalid;
    }
    if (!form.Prepare())
        return FormOutcome::Invalid;
    if (!theApp().EnsureLoggedIn())
        return FormOutcome::LoginFailed;
    // The send and what follows it (a quote's contact fetch) are one command.
    const CommandBound bound;
    XRequest request(spec.operation, form.RequestUrl());
    form.BuildRequest(request);
    m_exchange(request);
    return Route(form, spec, request);
}

FormOutcome SubmitPipeline::Route(SubmitForm &form, const SubmitSpec &spec, XRequest &request)
{
    const int code = request.GetResultCode();
    if (code == 0) {
        try {
            // Commit is reached only when Store returns; if Store throws, the scope ends
            // uncommitted and the catch reports the record as sent but not stored.
            SqlTransaction scope(theDatabase().Connection());
            form.Store(request);
            scope.Commit();
        } catch (const std::exception &e) {
            // The server has the record: sending it again would post it twice.
            const QString reason = QString::fromUtf8(e.what());
            theApp().WriteLog(QStringLiteral("%1 sent, not stored: %2").arg(spec.operation, reason),
                              QStringLiteral("DB Error"), 3);
            theApp().ShowMessageBox(QStringLiteral("Your %1 was sent, but it could not be stored on this computer."
                                                   "\n\n%2")
                                        .arg(spec.recordWord, reason),
                                    QStringLiteral("Error"), MsgBox::IconError);
            // Neither the success notice nor AfterStore runs here, so the window is not refreshed
            // with a record it does not hold.
            return FormOutcome::SentNotStored;
        }
        ShowSuccessNotice(spec);
        form.AfterStore();
        return FormOutcome::Sent;
    }
    if (ServerRefusal::IsRefusal(code)) {
        // Orders and deals have no notice of their own wording: the server's
        // words say what was refused.
        const bool ownWords = spec.sender == RefusalSender::Order || spec.sender == RefusalSender::OrderUpdate ||
                              spec.sender == RefusalSender::Deal;
        const int choice = ServerRefusal::Handle(spec.sender, code, form.RefusingMarket(), spec.marketMode, m_host,
                                                 ownWords ? request.GetErrorMessage() : QString());
        // Only RemainVisitor keeps the form open; any other choice becomes RefusedClosed, which
        // SubmitFromWindow turns into closing the window.
        return choice == ServerRefusal::RemainVisitor ? FormOutcome::Refused : FormOutcome::RefusedClosed;
    }
    if (form.HandleResultCode(request))
        return FormOutcome::FormCode;
    // The server's error text is preferred and the status text used only when it is empty. Just
    // below, KeepUnconfirmed, which writes to the database, runs only for code -1 with possible
    // delivery, because the && chain stops before it otherwise.
    QString message = request.GetErrorMessage();
    if (message.isEmpty())
        message = request.GetStatusText();
    // No answer, or not one to read: whether the record got there is unknown.
    const bool kept = code == -1 && request.MayHaveReachedServer() && KeepUnconfirmed(form, spec);
    if (code == -1 && !spec.recordWord.isEmpty())
        message += QStringLiteral("\n\n") + NoAnswerText(request, spec.recordWord, kept);
    theApp().ShowMessageBox(message, spec.failureCaption, MsgBox::IconError);
    // A kept record takes the same refresh as a stored one, so the window lists it marked as not
    // confirmed.
    if (!kept)
        return FormOutcome::Failed;
    form.AfterStore();
    return FormOutcome::Unconfirmed;
}

// Returns false without touching the database when the form keeps nothing; a failed store is
// logged and also gives false, so Route shows the text for a record that was not kept.
bool SubmitPipeline::KeepUnconfirmed(SubmitForm &form, const SubmitSpec &spec)
{
    if (!form.KeepsUnconfirmed())
        return false;
    try {
        SqlTransaction scope(theDatabase().Connection());
        form.StoreUnconfirmed();
        scope.Commit();
    } catch (const std::exception &e) {
        theApp().WriteLog(QStringLiteral("%1 not confirmed, not kept: %2").arg(spec.operation, QString::fromUtf8(e.what())),
                          QStringLiteral("DB Error"), 3);
        return false;
    }
    return true;
}

void SubmitPipeline::ShowSuccessNotice(const SubmitSpec &spec)
{
    if (!spec.confirmSetting || !theSettings().IsOn(spec.confirmSetting))
        return;
    // The dialog gets the current value by pointer and may change it; the setting is written and
    // saved only when the value came back different.
    int show = theSettings().GetInt(spec.confirmSetting);
    theApp().ShowMessageDlg(QString(), spec.successText, &show, 0, MsgBox::IconResInformation);
    if (show != theSettings().GetInt(spec.confirmSetting)) {
        theSettings().SetInt(spec.confirmSetting, show);
        theSettings().Save();
    }
}

// The buttons are enabled again before close runs, and close is called only for RefusedClosed;
// every other outcome leaves the window open.
FormOutcome SubmitFromWindow(const std::function<FormOutcome()> &submit, const std::function<void(bool)> &busy,
                             const std::function<void()> &close)
{
    busy(true);
    const FormOutcome outcome = submit();
    busy(false);
    if (outcome == FormOutcome::RefusedClosed)
        close();
    return outcome;
}
