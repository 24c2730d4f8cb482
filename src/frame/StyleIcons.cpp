#include "StyleIcons.h"

#include <QHash>

const QIcon &StyleIcon(const QStyle *style, QStyle::StandardPixmap pixmap)
{
    // Keyed by the style's name: a widget given another style gets its icons.
    static QHash<QString, QIcon> made;
    const QString key = style->name() + QLatin1Char('/') + QString::number(int(pixmap));
    auto it = made.find(key);
    if (it == made.end())
        it = made.insert(key, style->standardIcon(pixmap));
    return *it;
}
