#pragma once

// What korvant does before its application is made, for the bare programs
// beside it: the web views drawn in software, no OpenGL context made for
// sharing (Qt's own setter; the web engine makes one unless one stands).

#include <QOpenGLContext>
#include <QQuickWindow>

Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

inline void DrawViewsInSoftware()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    static QOpenGLContext *const unused = new QOpenGLContext;
    qt_gl_set_global_share_context(unused);
}
