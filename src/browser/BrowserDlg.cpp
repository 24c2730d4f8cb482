/*
 * Wraps a browser pane made at once in a modal dialog and loads its content on the first show, the
 * address taking precedence over the HTML text. Accept and reject record the outcome that
 * Cancelled reports. The Print button that OfferPrint adds ends the dialog through accept once its
 * chooser agrees.
 */
#include "BrowserDlg.h"

#include "CWebBrowser2.h"

#include "db/TradeXml.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

BrowserDlg::BrowserDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BrowserDlg"));
    setWindowIcon(QIcon());
    auto *layout = new QVBoxLayout(this);
    m_browser = std::make_unique<CWebBrowser2>(this, QStringLiteral("browser"));
    layout->addWidget(m_browser->Widget(), 1);
    // The row is kept so OfferPrint can put its button in front of Close.
    auto *buttons = m_buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close = new QPushButton(QStringLiteral("&Close"), this);
    m_close->setObjectName(QStringLiteral("close"));
    // Close never becomes the default button, so Enter goes to Print when Print is offered.
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &BrowserDlg::reject);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    resize(720, 540);
}

BrowserDlg::~BrowserDlg()
{
    // The view goes before the dialog's children are torn down.
    m_browser.reset();
}

void BrowserDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Title and content are applied only at the first show, so setters called before exec take
    // effect and a later re-show does not reload the page.
    if (m_started)
        return;
    m_started = true;
    setWindowTitle(m_title);
    // Fixes the size the dialog has at this point: 720 by 540 unless it was changed before
    // showing.
    if (!m_resizable)
        setFixedSize(size());
    if (!m_url.isEmpty())
        m_browser->Navigate(m_url);
    else if (!m_html.isEmpty())
        m_browser->ShowHtml(m_html);
}

void BrowserDlg::OfferPrint(std::function<bool()> choose)
{
    if (m_print)
        return;
    m_print = new QPushButton(QStringLiteral("&Print"), this);
    m_print->setObjectName(QStringLiteral("print"));
    m_print->setDefault(true);
    connect(m_print, &QPushButton::clicked, this, [this, choose = std::move(choose)] {
        // An empty chooser accepts at once; a chooser that returns false leaves the preview open.
        if (!choose || choose())
            accept();
    });
    // Print stands before Close, as in the print dialogs.
    m_buttons->insertWidget(m_buttons->indexOf(m_close), m_print);
}

void BrowserDlg::accept()
{
    m_cancelled = false;
    QDialog::accept();
}

void BrowserDlg::reject()
{
    m_cancelled = true;
    QDialog::reject();
}

QString BrowserDlg::ExtendedProfileTitle(const QString &name)
{
    const QString title = QStringLiteral("Extended Profile");
    return name.isEmpty() ? title : title + QStringLiteral(" of %1").arg(name);
}

QString BrowserDlg::ExtendedProfileUrl(const QString &serverWebAddress, const QString &passportId)
{
    // The passport id is percent-encoded so characters such as "&" or a blank stay inside the
    // owner_id value.
    return QStringLiteral("%1/topic_alien/?owner_id=%2")
        .arg(serverWebAddress, QString::fromLatin1(QUrl::toPercentEncoding(passportId)));
}

void BrowserDlg::ShowExtendedProfile(QWidget *parent, const QString &passportId, const QString &name)
{
    BrowserDlg dlg(parent);
    dlg.SetTitle(ExtendedProfileTitle(name));
    dlg.SetURL(ExtendedProfileUrl(TradeXml::ServerWebAddress(), passportId));
    dlg.exec();
}
