#pragma once

// How korvant's views draw, for the bare web view beside it: in software, and
// no OpenGL context made for sharing (Qt's own setter; the web engine, linked
// into the bare program, makes one while its application is made unless one
// stands).

#include <QOpenGLContext>
#include <QQuickWindow>

Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

inline void DrawViewsInSoftware()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    static QOpenGLContext *const unused = new QOpenGLContext;
    qt_gl_set_global_share_context(unused);
}
