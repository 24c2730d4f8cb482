#pragma once

// How korvant's views draw, for the bare web view beside it: in software, and
// no OpenGL context made for sharing (Qt's own setter; the web engine, linked
// into the bare program, makes one while its application is made unless one
// stands), and no OpenGL loaded on X11.

#include <QOpenGLContext>
#include <QQuickWindow>

Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

inline void DrawViewsInSoftware()
{
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    static QOpenGLContext *const unused = new QOpenGLContext;
    qt_gl_set_global_share_context(unused);
}
