#pragma once

#include <QIcon>
#include <QStyle>

// A style's standard icons, each made once for the run: making one reads and
// decodes its picture files, which a market switch would otherwise do for
// every toolbar button and navigator node. Main thread only.
const QIcon &StyleIcon(const QStyle *style, QStyle::StandardPixmap pixmap);
