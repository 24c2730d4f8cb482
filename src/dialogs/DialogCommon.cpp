/*
 * Implements the shared box helpers and LinkLabel. The label keeps two colours and swaps its
 * palette's WindowText colour on enter and leave. A left click released inside it, or the Space
 * key, runs Activate, which always emits clicked and, unless notify-only, hands the address to
 * GuiUtils::OpenNewBrowserWindow, which refuses anything but web and mail addresses.
 */
#include "DialogCommon.h"

#include "GuiUtils.h"

#include "app/Constants.h"
#include "app/Interfaces.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

namespace DialogCommon {

void FitTitle(QWidget *window)
{
    // A title bar's font is commonly a bold one of the application's size;
    // the icon and the three buttons take about 110 pixels beside it.
    QFont font = QApplication::font();
    font.setBold(true);
    const int wanted = QFontMetrics(font).horizontalAdvance(window->windowTitle()) + 110;
    // Never lowers a minimum width that was set earlier.
    window->setMinimumWidth(qMax(window->minimumWidth(), wanted));
}

QString AppTitle()
{
    const QString name = QGuiApplication::applicationDisplayName();
    // Falls back to the built-in name when the application has set no display name.
    return name.isEmpty() ? QString::fromLatin1(Korvant::AppName) : name;
}

QString CaptionOrTitle(const QString &caption)
{
    return caption.isEmpty() ? AppTitle() : caption;
}

QIcon StandardIcon(int iconId)
{
    QStyle::StandardPixmap which;
    switch (iconId) {
    case MsgBox::IconResError: which = QStyle::SP_MessageBoxCritical; break;
    case MsgBox::IconResQuestion: which = QStyle::SP_MessageBoxQuestion; break;
    case MsgBox::IconResWarning: which = QStyle::SP_MessageBoxWarning; break;
    case MsgBox::IconResInformation: which = QStyle::SP_MessageBoxInformation; break;
    // Any other id returns a null icon.
    default: return {};
    }
    return QApplication::style()->standardIcon(which);
}

int IconIdFromFlags(unsigned flags)
{
    // Only the icon bits are compared; a flags value with none of the four icon values there gives
    // 0.
    switch (flags & 0xF0u) {
    case MsgBox::IconError: return MsgBox::IconResError;
    case MsgBox::IconQuestion: return MsgBox::IconResQuestion;
    case MsgBox::IconWarning: return MsgBox::IconResWarning;
    case MsgBox::IconInformation: return MsgBox::IconResInformation;
    default: return 0;
    }
}

} // namespace DialogCommon

LinkLabel::LinkLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    // Strong focus lets the link be reached with Tab and then activated with Space.
    setFocusPolicy(Qt::StrongFocus);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    ApplyColor(m_link);
}

void LinkLabel::SetLink(const QString &text, const QString &url)
{
    setText(text);
    m_url = url;
}

void LinkLabel::SetColors(const QColor &link, const QColor &hover)
{
    m_link = link;
    m_hover = hover;
    // The colour is chosen by whether the pointer is over the label now, so a change made while it
    // is hovered shows at once.
    ApplyColor(underMouse() ? m_hover : m_link);
}

void LinkLabel::ApplyColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

void LinkLabel::enterEvent(QEnterEvent *event)
{
    ApplyColor(m_hover);
    QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent *event)
{
    ApplyColor(m_link);
    QLabel::leaveEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Counts only a release inside the label, so dragging off the label before releasing cancels
    // the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Activate();
        event->accept();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::Activate()
{
    emit clicked(m_url);
    if (!m_notifyOnly)
        GuiUtils::OpenNewBrowserWindow(m_url);
}

void LinkLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space) {
        Activate();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}
