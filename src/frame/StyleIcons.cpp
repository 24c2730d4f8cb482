#include "StyleIcons.h"

#include <QGuiApplication>
#include <QHash>

namespace {

QIcon Made(const QStyle *style, QStyle::StandardPixmap pixmap)
{
    // hicolor, the theme of a desktop without one of its own, holds programs'
    // own icons, never the style's actions and places: looking them up there
    // reads its whole index, milliseconds before the first window, to find
    // nothing. The style's own pictures are taken at once instead.
    if (QIcon::themeName() != QLatin1String("hicolor"))
        return style->standardIcon(pixmap);
    const bool aware = QGuiApplication::desktopSettingsAware();
    QGuiApplication::setDesktopSettingsAware(false);
    QIcon icon = style->standardIcon(pixmap);
    QGuiApplication::setDesktopSettingsAware(aware);
    return icon;
}

} // namespace

const QIcon &StyleIcon(const QStyle *style, QStyle::StandardPixmap pixmap)
{
    // Keyed by the style's name: a widget given another style gets its icons.
    static QHash<QString, QIcon> made;
    const QString key = style->name() + QLatin1Char('/') + QString::number(int(pixmap));
    auto it = made.find(key);
    if (it == made.end())
        it = made.insert(key, Made(style, pixmap));
    return *it;
}
