#include "WebEngineModule.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QMimeDatabase>
#include <QPageLayout>
#include <QPrinter>
#include <QQuickWindow>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace {

// Catches submits of forms whose action is an "app:" address and hands the
// action and the urlencoded fields to the browser; posts made before the
// channel is up wait for it.
constexpr char kPostScript[] = R"JS(
(function () {
    if (window.top !== window || window.__korvantPosts) return;
    var queue = [];
    var bridge = null;
    window.__korvantPosts = true;
    function send(action, body) {
        if (bridge) bridge.post(action, body);
        else queue.push([action, body]);
    }
    document.addEventListener('submit', function (event) {
        var form = event.target;
        if (!form || !form.getAttribute) return;
        var action = (form.getAttribute('action') || '').replace(/^\s+/, '');
        if (!/^app:/i.test(action)) return;
        event.preventDefault();
        var data = new FormData(form);
        if (event.submitter && event.submitter.name) data.append(event.submitter.name, event.submitter.value);
        send(action, new URLSearchParams(data).toString());
    }, true);
    new QWebChannel(qt.webChannelTransport, function (channel) {
        bridge = channel.objects.korvant;
        window.__korvantObjects = channel.objects;
        queue.forEach(function (p) { bridge.post(p[0], p[1]); });
        queue = [];
    });
})();
)JS";

QString PostScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    const QString channel = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    return channel.isEmpty() ? QString() : channel + QString::fromLatin1(kPostScript);
}

// Pages, style-sheet files, help pages and pictures of our own scheme.
class OwnSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    OwnSchemeHandler(IPageSource &pages, QObject *parent) : QWebEngineUrlSchemeHandler(parent), m_pages(pages) {}

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        if (job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        const QUrl url = job->requestUrl();
        QByteArray body;
        QByteArray type;
        if (m_pages.FindPage(url, &body)) {
            type = "text/html;charset=utf-8";
        } else {
            const QString path = m_pages.LocalFileFor(url);
            QFile file(path);
            if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            }
            body = file.readAll();
            type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toLatin1();
        }
        auto *buffer = new QBuffer(job);
        buffer->setData(body);
        job->reply(type, buffer);
    }

private:
    IPageSource &m_pages;
};

// "app:" addresses are commands, cancelled before they load; anything that
// still reaches the scheme is refused.
class AppSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

class EngineView final : public IWebView
{
public:
    EngineView(QWebEngineProfile *profile, QWidget *parent, IWebViewOwner &owner, const QString &ownScheme,
               const QString &postScript)
        : m_owner(owner)
    {
        m_view = new BrowserView(owner, parent);
        m_page = new BrowserPage(profile ? profile : QWebEngineProfile::defaultProfile(), owner, ownScheme, m_view);
        m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        m_page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        m_channel = new QWebChannel(m_page);
        m_channel->registerObject(QStringLiteral("korvant"), new BrowserBridge(owner, m_page));
        m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
        if (!postScript.isEmpty())
            AddScript(QStringLiteral("korvant-posts"), postScript, false);
        // The page before the view shows: a view shown without one makes a
        // page of the default profile.
        m_view->setPage(m_page);
        QObject::connect(m_page, &QWebEnginePage::loadFinished, m_page, [this](bool ok) { m_owner.LoadFinished(ok); });
    }
    ~EngineView() override { delete m_view.data(); }

    QWidget *Widget() override { return m_view; }
    QWebEngineView *View() override { return m_view; }
    QWebEnginePage *Page() override { return m_page; }
    void Load(const QUrl &url) override
    {
        if (m_view)
            m_view->load(url);
    }
    void SetHtml(const QString &html) override
    {
        if (m_view)
            m_view->setHtml(html);
    }
    void Stop() override
    {
        if (m_page)
            m_page->triggerAction(QWebEnginePage::Stop);
    }
    QUrl Url() const override { return m_page ? m_page->url() : QUrl(); }
    QString Title() const override { return m_page ? m_page->title() : QString(); }
    void RunScript(const QString &script, bool pageWorld, const std::function<void(const QVariant &)> &done) override
    {
        if (!m_page)
            return;
        const quint32 world = pageWorld ? QWebEngineScript::MainWorld : QWebEngineScript::ApplicationWorld;
        if (done)
            m_page->runJavaScript(script, world, done);
        else
            m_page->runJavaScript(script, world);
    }
    void AddScript(const QString &name, const QString &source, bool whenReady) override
    {
        if (!m_page)
            return;
        QWebEngineScript script;
        script.setName(name);
        script.setSourceCode(source);
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setInjectionPoint(whenReady ? QWebEngineScript::DocumentReady : QWebEngineScript::DocumentCreation);
        script.setRunsOnSubFrames(false);
        m_page->scripts().insert(script);
    }
    void Expose(const QString &name, QObject *object) override { m_channel->registerObject(name, object); }
    void ToHtml(const std::function<void(const QString &)> &done) override
    {
        if (m_page)
            m_page->toHtml(done);
    }
    void Print(QPrinter *printer, const std::function<void(bool)> &done) override
    {
        if (!m_view || !printer) {
            done(false);
            return;
        }
        QObject::disconnect(m_printed);
        m_printed = QObject::connect(m_view, &QWebEngineView::printFinished, m_view, [this, done](bool ok) {
            QObject::disconnect(m_printed);
            done(ok);
        });
        m_view->print(printer);
    }
    void PrintToPdf(const QString &file, const QPageLayout &layout, const std::function<void(bool)> &done) override
    {
        if (!m_page) {
            done(false);
            return;
        }
        QObject::disconnect(m_printed);
        m_printed =
            QObject::connect(m_page, &QWebEnginePage::pdfPrintingFinished, m_page, [this, done](const QString &, bool ok) {
                QObject::disconnect(m_printed);
                done(ok);
            });
        m_page->printToPdf(file, layout);
    }

private:
    IWebViewOwner &m_owner;
    QPointer<BrowserView> m_view;
    QPointer<BrowserPage> m_page;
    QWebChannel *m_channel = nullptr;
    QMetaObject::Connection m_printed;
};

class Engine : public IWebEngine
{
public:
    Engine()
    {
        // Drawn in software, as the program asked before its application
        // was made (see WebHost::PrepareProcess); the engine then composes
        // its pages in software too.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        m_postScript = PostScript();
    }

    void Start(IPageSource &pages, const QString &ownScheme, const QString &appScheme) override
    {
        if (m_profile)
            return;
        m_ownScheme = ownScheme.toLower();
        if (!m_schemesRegistered)
            RegisterSchemes(ownScheme, appScheme);

        // Off the record: nothing of the pages is kept on disk.
        m_profile = new QWebEngineProfile;
        m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        QWebEngineSettings *settings = m_profile->settings();
        settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        m_profile->installUrlSchemeHandler(ownScheme.toLatin1(), new OwnSchemeHandler(pages, m_profile));
        m_profile->installUrlSchemeHandler(appScheme.toLatin1(), new AppSchemeHandler(m_profile));
    }

    void Stop() override
    {
        if (!m_profile)
            return;
        // The profile answers loads still under way while it goes; the pages
        // they ask for must still be there then.
        m_profile->removeAllUrlSchemeHandlers();
        delete m_profile;
        m_profile = nullptr;
    }

    bool Started() const override { return m_profile != nullptr; }

    std::unique_ptr<IWebView> CreateView(QWidget *parent, IWebViewOwner &owner) override
    {
        return std::make_unique<EngineView>(m_profile, parent, owner, m_ownScheme, m_postScript);
    }

private:
    // Before the first profile only: the engine locks its schemes then.
    void RegisterSchemes(const QString &ownScheme, const QString &appScheme)
    {
        m_schemesRegistered = true;
        QWebEngineUrlScheme own(ownScheme.toLatin1());
        own.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        // Local: server pages cannot read our pages or the member's pictures.
        own.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme
                     | QWebEngineUrlScheme::LocalAccessAllowed);
        QWebEngineUrlScheme::registerScheme(own);
        QWebEngineUrlScheme app(appScheme.toLatin1());
        app.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        QWebEngineUrlScheme::registerScheme(app);
    }

    QWebEngineProfile *m_profile = nullptr;
    bool m_schemesRegistered = false;
    QString m_ownScheme;
    QString m_postScript;
};

} // namespace

// --- BrowserPage ------------------------------------------------------------------

BrowserPage::BrowserPage(QWebEngineProfile *profile, IWebViewOwner &owner, const QString &ownScheme, QObject *parent)
    : QWebEnginePage(profile, parent), m_owner(owner), m_ownScheme(ownScheme)
{
}

bool BrowserPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // A redirect into "app:" is never the page's own command. The command runs
    // once this callback has returned: a window it opens runs its own loop, and
    // while the engine waits here no page (the window's own included) loads.
    if (m_owner.IsCommandAddress(url)) {
        const bool mainFrame = isMainFrame && type != NavigationTypeRedirect;
        QTimer::singleShot(0, this, [owner = &m_owner, url, mainFrame] {
            owner->RunCommandAddress(url, QByteArray(), mainFrame);
        });
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https" || (!m_ownScheme.isEmpty() && scheme == m_ownScheme)
        || url.toString() == u"about:blank")
        return true;
    // Local files only when the program itself opens them (a saved page).
    return scheme == u"file" && type == NavigationTypeTyped && isMainFrame;
}

void BrowserPage::javaScriptAlert(const QUrl &, const QString &msg)
{
    m_owner.Alert(msg);
    if (QWidget *view = QWebEngineView::forPage(this))
        view->update();
}

bool BrowserPage::javaScriptConfirm(const QUrl &, const QString &msg)
{
    const bool answer = m_owner.Confirm(msg);
    if (QWidget *view = QWebEngineView::forPage(this))
        view->update();
    return answer;
}

QWebEnginePage *BrowserPage::createWindow(WebWindowType)
{
    // No pop-up windows: a new window's page is never shown.
    return nullptr;
}

// --- BrowserBridge ------------------------------------------------------------------

BrowserBridge::BrowserBridge(IWebViewOwner &owner, QObject *parent) : QObject(parent), m_owner(owner) {}

void BrowserBridge::post(const QString &action, const QString &body)
{
    // The script runs in main frames only. Later, as for links: the engine
    // waits on this call.
    QTimer::singleShot(0, this, [owner = &m_owner, url = QUrl(action.trimmed()), data = body.toUtf8()] {
        owner->RunCommandAddress(url, data, true);
    });
}

// --- BrowserView ------------------------------------------------------------------

BrowserView::BrowserView(IWebViewOwner &owner, QWidget *parent) : QWebEngineView(parent), m_owner(owner)
{
    setAcceptDrops(false);
}

void BrowserView::contextMenuEvent(QContextMenuEvent *event)
{
    const QWebEngineContextMenuRequest *request = lastContextMenuRequest();
    if ((request && request->isContentEditable()) || m_owner.FullContextMenu()) {
        QMenu *menu = createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }
    event->accept();
}

bool BrowserView::IsWindowKey(const QKeyEvent *key)
{
    const auto mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (key->key() == Qt::Key_F5)
        return true;
    return mods == Qt::ControlModifier && (key->key() == Qt::Key_N || key->key() == Qt::Key_P);
}

bool BrowserView::event(QEvent *event)
{
    // The render widget arrives as a child; its keys pass the filter below.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType())
            child->installEventFilter(this);
    }
    // Left unaccepted, the window's own shortcut for the key (F5 polls) still
    // fires; the browser's refresh, new window and print never see it.
    if (event->type() == QEvent::ShortcutOverride && IsWindowKey(static_cast<QKeyEvent *>(event))) {
        event->ignore();
        return true;
    }
    return QWebEngineView::event(event);
}

bool BrowserView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        if (IsWindowKey(static_cast<QKeyEvent *>(event))) {
            event->ignore();
            return true;
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (IsWindowKey(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        event->ignore();
        return true;
    default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
}

extern "C" Q_DECL_EXPORT IWebEngine *korvant_web_engine()
{
    static Engine engine;
    return &engine;
}
