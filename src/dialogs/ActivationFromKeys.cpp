#include "ActivationFromKeys.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

ActivationFromKeys::ActivationFromKeys()
{
    qApp->installEventFilter(this);
}

ActivationFromKeys::~ActivationFromKeys()
{
    qApp->removeEventFilter(this);
}

bool ActivationFromKeys::eventFilter(QObject *watched, QEvent *event)
{
    // Every key press reaches its window first as a shortcut override, sent by
    // the window system before the shortcuts are matched.
    if (event->type() != QEvent::ShortcutOverride || !event->spontaneous() || QApplication::activeWindow() ||
        !watched->isWindowType())
        return false;
    const auto *window = static_cast<QWindow *>(watched);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->windowHandle() == window && w->isVisible() && !(w->windowFlags() & Qt::WindowDoesNotAcceptFocus)) {
            QApplication::setActiveWindow(w);
            break;
        }
    }
    return false;
}
