// The bare web run of bench/startup: a QMainWindow whose web view shows one
// local page (the file named by the second argument); the monotonic time the
// view's drawing widget ends its first paint after the page loaded, as the
// program's probe takes it for Home, is written to the file named by the
// first argument. The view draws as korvant's do, in software.

#include "software_views.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <time.h>

int main(int argc, char *argv[])
{
    if (argc < 3)
        return 2;
    const QString probe = QString::fromLocal8Bit(argv[1]);
    const QString page = QString::fromLocal8Bit(argv[2]);
    DrawViewsInSoftware();
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1000, 680);
    auto *view = new QWebEngineView(&window);
    window.setCentralWidget(view);
    // As korvant's probe: the first paint of the view's drawing widget after
    // the page loaded, written once that paint is done.
    struct Drawn : QObject
    {
        QString file;
        QPointer<QWidget> drawing;
        bool done = false;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (!done && drawing && watched == drawing && event->type() == QEvent::Paint) {
                done = true;
                QTimer::singleShot(0, qApp, [this] {
                    timespec now{};
                    ::clock_gettime(CLOCK_MONOTONIC, &now);
                    QFile out(file);
                    if (out.open(QIODevice::WriteOnly))
                        out.write(QByteArray::number(qint64(now.tv_sec) * 1000000000 + now.tv_nsec));
                    QCoreApplication::quit();
                });
            }
            return false;
        }
    } drawn;
    drawn.file = probe;
    app.installEventFilter(&drawn);
    QObject::connect(view, &QWebEngineView::loadFinished, &app, [&](bool ok) {
        if (ok && !drawn.drawing)
            drawn.drawing = view->focusProxy();
    });
    view->load(QUrl::fromLocalFile(page));
    window.show();
    return app.exec();
}
