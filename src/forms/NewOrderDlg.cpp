/*
 * Shows a new order as HTML in an embedded browser view that fills the resizable dialog. Render
 * builds the order XML from m_form and turns it into the page; ChangePayMethod stores the new
 * method and renders again. SubmitOrder takes the fields entered on the page, submits them once
 * through m_pipeline, refreshes the host's orders when the order was stored, and closes the
 * dialog.
 */
#include "NewOrderDlg.h"
#include "FormControls.h"

#include "IFormHost.h"
#include "OrderPages.h"

#include "app/AppCore.h"
#include "browser/CWebBrowser2.h"

#include <QVBoxLayout>

NewOrderDlg::NewOrderDlg(IFormHost *host, const QString &contextType, const QString &quoteId, QWidget *parent)
    : QDialog(parent), m_host(host), m_form(contextType, quoteId), m_pipeline(host)
{
    setObjectName(QStringLiteral("NewOrderDlg"));
    FormControls::StayOpenWhileSending(this, [this] { return m_pipeline.IsBusy(); });
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The browser view is owned through a unique_ptr, not by the Qt parent chain; this is why the
    // destructor releases it explicitly.
    m_browser = std::make_unique<CWebBrowser2>(this, QStringLiteral("orderBrowser"));
    layout->addWidget(m_browser->Widget());
    setWindowTitle(m_form.Caption(OrderPages::MainTitle(parent)));
    resize(760, 640);
    Render();
}

NewOrderDlg::~NewOrderDlg()
{
    // The view goes before the dialog's children are torn down.
    m_browser.reset();
}

int NewOrderDlg::DoModal()
{
    // A form that did not load returns Cancel without showing the dialog.
    if (!m_form.IsLoaded())
        return MsgBox::IdCancel;
    return exec() == QDialog::Accepted ? MsgBox::IdOk : MsgBox::IdCancel;
}

void NewOrderDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Never smaller than it opened.
    if (!m_sized) {
        m_sized = true;
        // Takes the size the dialog first opened with as its minimum.
        setMinimumSize(size());
    }
}

void NewOrderDlg::Render()
{
    const QString html = OrderPages::Render(m_form.BuildNewOrderXml());
    // An empty render leaves the page that is already shown.
    if (!html.isEmpty())
        m_browser->ShowHtml(html);
}

void NewOrderDlg::ChangePayMethod(const QString &method)
{
    m_form.payMethod = method;
    Render();
}

void NewOrderDlg::SubmitOrder(const AppParams &fields)
{
    // A second click while the first is on its way, or after it went, sends nothing.
    if (m_sent || m_pipeline.IsBusy())
        return;
    m_form.SetFields(fields);
    const FormOutcome outcome = m_form.Submit(m_pipeline);
    // SentNotStored also closes the dialog, but only Sent refreshes the host's order list.
    if (outcome == FormOutcome::Sent || outcome == FormOutcome::SentNotStored) {
        m_sent = true;
        if (m_host && outcome == FormOutcome::Sent)
            m_host->RefreshOrders();
        accept();
    }
}
