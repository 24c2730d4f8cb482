// The bare web view of bench/startup_webstall, in a library of its own that
// the bare window opens after its first expose, as korvant opens its web
// engine's library: in software, an off-the-record profile with a memory
// cache, one local page.

#include <QQuickWindow>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

extern "C" Q_DECL_EXPORT QWidget *startup_web_view(QWidget *parent, const char *page)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    auto *profile = new QWebEngineProfile(parent);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    auto *view = new QWebEngineView(parent);
    view->setPage(new QWebEnginePage(profile, view));
    QObject::connect(view, &QWebEngineView::loadFinished, view, [view](bool ok) {
        if (ok)
            view->setProperty("loaded", true);
    });
    view->load(QUrl::fromLocalFile(QString::fromLocal8Bit(page)));
    return view;
}
