// The bare window of bench/startup's stall goal, built as korvant builds its
// own: no OpenGL context made nor OpenGL loaded, a QMainWindow shown, and in a
// 0 ms timer after its first expose the web view's library opened and one
// view made (bench/startup_webview.cpp) showing one local page. A 10 ms timer
// ticks meanwhile; once the view's first paint after the load is done, the
// longest gap between ticks that ended after the first expose (ms) is
// written to the file named by the first argument.
//
//   startup_webstall STALLFILE PAGE

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QOpenGLContext>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <dlfcn.h>
#include <time.h>

Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

qint64 NowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Probe : QObject
{
    QString file;
    QMainWindow *window = nullptr;
    QByteArray page;
    QPointer<QWidget> view;
    bool drawn = false;
    qint64 exposedNs = -1;
    qint64 lastTickNs = -1;
    qint64 worstNs = 0;

    void Tick()
    {
        const qint64 now = NowNs();
        if (exposedNs >= 0 && lastTickNs >= 0 && now - lastTickNs > worstNs)
            worstNs = now - lastTickNs;
        lastTickNs = now;
    }

    void MakeView()
    {
        const QString library = QCoreApplication::applicationDirPath() + QStringLiteral("/libstartup-webview.so");
        void *handle = ::dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_LOCAL);
        using Make = QWidget *(*)(QWidget *, const char *);
        auto make = handle ? reinterpret_cast<Make>(::dlsym(handle, "startup_web_view")) : nullptr;
        if (!make) {
            QCoreApplication::exit(1);
            return;
        }
        view = make(window, page.constData());
        window->setCentralWidget(view);
        view->show();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (exposedNs < 0 && event->type() == QEvent::Expose && watched == static_cast<QObject *>(window->windowHandle())) {
            exposedNs = NowNs();
            QTimer::singleShot(0, this, &Probe::MakeView);
        }
        // The page's drawing widget is the view's focus proxy once it loaded.
        if (!drawn && view && view->focusProxy() && watched == view->focusProxy() && event->type() == QEvent::Paint &&
            view->property("loaded").toBool()) {
            drawn = true;
            QTimer::singleShot(0, qApp, [this] {
                Tick();
                QFile out(file);
                if (out.open(QIODevice::WriteOnly))
                    out.write(QByteArray::number(worstNs / 1000000));
                QCoreApplication::quit();
            });
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3)
        return 2;
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    static QOpenGLContext *const unused = new QOpenGLContext;
    qt_gl_set_global_share_context(unused);
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1000, 680);
    Probe probe;
    probe.file = QString::fromLocal8Bit(argv[1]);
    probe.page = argv[2];
    probe.window = &window;
    app.installEventFilter(&probe);
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(10);
    QObject::connect(&ticks, &QTimer::timeout, &probe, &Probe::Tick);
    // A gap counts from the timer's start: the first expose may come before
    // its first tick.
    probe.lastTickNs = NowNs();
    ticks.start();
    window.show();
    QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(1); });
    return app.exec();
}
