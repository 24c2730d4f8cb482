/*
 * Draws the strip above the pane and the notice button inside it. CInfoButton paints by hand: its
 * timer flips the blink phase and the frame together every BlinkInterval milliseconds, and
 * hovering forces both on. CInfoPanelCtrl asks its context callback for the breadcrumb at each
 * paint, and Layout, run on resize and whenever the notice is shown or hidden, places the Contact
 * Us link at the right edge with the notice beside it. A click on the notice stops its blink, sets
 * BlinkNewInfo to 0 and emits noticeClicked.
 */
#include "CInfoPanelCtrl.h"
#include "StyleIcons.h"

#include "app/XSettings.h"
#include "dialogs/CMyHyperLink.h"

#include <QPainter>
#include <QStyle>

CInfoButton::CInfoButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setFocusPolicy(Qt::TabFocus);
    m_timer.setInterval(BlinkInterval);
    connect(&m_timer, &QTimer::timeout, this, &CInfoButton::OnTimer);
}

// Blinking starts with the icon and the frame both shown; stopping leaves the icon shown and the
// frame off, so a still button looks like plain icon and text.
void CInfoButton::SetBlink(bool on)
{
    m_blinking = on;
    if (on) {
        m_frame = true;
        m_phase = true;
        if (!m_timer.isActive())
            m_timer.start();
    } else {
        m_timer.stop();
        m_phase = true;
        m_frame = false;
    }
    update();
}

// Phase and frame flip together, and SetBlink starts them equal, so icon and frame blink as one;
// while hovered, both are drawn anyway and no repaint is needed.
void CInfoButton::OnTimer()
{
    m_phase = !m_phase;
    m_frame = !m_frame;
    if (!m_hovered)
        update();
}

QSize CInfoButton::GetContentSize() const
{
    return {fontMetrics().horizontalAdvance(text()), 16};
}

QSize CInfoButton::sizeHint() const
{
    const QSize c = GetContentSize();
    // The 15 pixels are the 5-pixel margins left of the icon, between icon and text, and after the
    // text. A 150-pixel text with a 13-pixel font gives 181 by 20.
    return {c.width() + 16 + 15, std::max(c.height(), fontMetrics().height()) + 4};
}

void CInfoButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A pressed button shifts its content one pixel and swaps the light and dark edges for a
    // sunken look.
    const int shift = isDown() ? 1 : 0;
    if (m_hovered || m_frame) {
        p.fillRect(rect(), palette().button());
        p.setPen(isDown() ? palette().dark().color() : palette().light().color());
        p.drawLine(rect().topLeft(), rect().topRight());
        p.drawLine(rect().topLeft(), rect().bottomLeft());
        p.setPen(isDown() ? palette().light().color() : palette().dark().color());
        p.drawLine(rect().bottomLeft(), rect().bottomRight());
        p.drawLine(rect().topRight(), rect().bottomRight());
    }
    const int iconLeft = 5 + shift;
    // The icon is made at the first paint: the notice starts hidden, and the
    // start-up need not make what its first window does not show.
    if (m_phase || m_hovered)
        StyleIcon(style(), QStyle::SP_MessageBoxInformation)
            .paint(&p, QRect(iconLeft, (height() - 16) / 2 + shift, 16, 16), Qt::AlignCenter,
                   isEnabled() ? QIcon::Normal : QIcon::Disabled);
    // The text starts 26 pixels in (margin, icon, gap), one more when pressed, and is elided to
    // what is left; with 5 pixels or less nothing is drawn.
    const QRect textRect(iconLeft + 16 + 5, shift, width() - (iconLeft + 16 + 5), height());
    if (textRect.width() <= 5)
        return;
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(textRect, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine),
               fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

void CInfoButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CInfoButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

CInfoPanelCtrl::CInfoPanelCtrl(QWidget *parent)
    : QWidget(parent),
      m_link(new CMyHyperLink(this, LinkId)),
      m_notice(new CInfoButton(QStringLiteral("You have new information..."), this))
{
    setObjectName(QStringLiteral("InfoPanel"));
    QFont f = font();
    f.setPointSize(10);
    f.setBold(true);
    setFont(f);
    m_link->setObjectName(QStringLiteral("contactUs"));
    m_link->SetNotifyParent(true);
    m_link->SetLinkColor(QColor(238, 51, 17));
    m_link->SetHoverColor(QColor(255, 85, 51));
    m_link->SetLinkText(QStringLiteral("Contact Us"));
    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->hide();
    connect(m_link, &CMyHyperLink::linkClicked, this, [this](int id) {
        if (id == LinkId)
            emit contactUs();
    });
    connect(m_notice, &QAbstractButton::clicked, this, &CInfoPanelCtrl::OnNotice);
}

void CInfoPanelCtrl::SetShowTitle(bool show)
{
    if (m_showTitle == show)
        return;
    m_showTitle = show;
    // Painted with the page it comes with: a repaint here drew the whole window twice.
    update();
}

// Hiding the notice also stops its timer, and Layout shows or hides the button to match.
void CInfoPanelCtrl::ShowNotice(bool show)
{
    m_noticeShown = show;
    if (!show)
        m_notice->SetBlink(false);
    Layout();
}

void CInfoPanelCtrl::SetNoticeBlink(bool blink)
{
    // A blink asked for while the notice is hidden stops the blink instead.
    m_notice->SetBlink(blink && m_noticeShown);
}

// Sections 1 to 5 name the section; any other value leaves it out, and the text then begins with a
// space. Section 2, mode Parts, caption Inbox and a shown title Offer give "Sell Parts > Inbox >
// Offer".
QString CInfoPanelCtrl::Breadcrumb(const Context &context, const QString &title, bool showTitle)
{
    static const char *const sections[] = {nullptr, "Buy", "Sell", "General", "Affiliate", "Sale"};
    QString text;
    if (context.section >= 1 && context.section <= 5)
        text = QLatin1String(sections[context.section]);
    text += QLatin1Char(' ') + context.modeName + QStringLiteral(" > ") + context.nodeCaption;
    if (showTitle && !title.isEmpty())
        text += QStringLiteral(" > ") + title;
    return text;
}

QString CInfoPanelCtrl::GetBreadcrumb() const
{
    return Breadcrumb(m_source ? m_source() : Context{}, m_title, m_showTitle);
}

void CInfoPanelCtrl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    p.setPen(palette().buttonText().color());
    // Painted as plain text: an "&" in a title shows as itself.
    const int right = m_noticeShown ? m_notice->x() : m_link->x();
    // The text begins 5 pixels in and stops 5 before the notice, or the link when no notice shows:
    // with the link at x 700, 690 pixels are left, and never less than zero.
    const QRect r(5, 0, std::max(0, right - 10), height());
    p.drawText(r, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine),
               fontMetrics().elidedText(GetBreadcrumb(), Qt::ElideRight, r.width()));
}

void CInfoPanelCtrl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void CInfoPanelCtrl::Layout()
{
    const QSize link = m_link->sizeHint();
    // The link is placed first, 4 pixels from the right edge and centred; the notice is placed 10
    // pixels left of it, and paintEvent reads both positions.
    m_link->setGeometry(width() - link.width() - 4, (height() - link.height()) / 2, link.width(), link.height());
    if (m_noticeShown) {
        const QSize n = m_notice->sizeHint();
        m_notice->setGeometry(m_link->x() - 10 - n.width(), (height() - n.height()) / 2, n.width(), n.height());
        m_notice->show();
    } else {
        m_notice->hide();
    }
    update();
}

void CInfoPanelCtrl::OnNotice()
{
    m_notice->SetBlink(false);
    // Without settings, only the blink stops and the signal goes out.
    if (XSettings *settings = theSettingsIfAny()) {
        settings->SetInt(Setting::BlinkNewInfo, 0);
        settings->Save();
    }
    emit noticeClicked();
}
