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
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace {

// Hands "app:" links and form posts to the browser, saying whether the
// member's own input made them. It runs in the program's own script world:
// the page's scripts share the DOM but neither these functions nor the
// channel. Events a script makes or fires (click(), dispatchEvent) are not
// trusted; a submit the engine fires for a script's requestSubmit() is, so a
// submit counts as the member's only inside the task of a trusted click on
// its own button or of Enter in one of its fields. Anything else still
// reaches the browser as a navigation, which never counts as the member's.
// Posts made before the channel is up wait for it.
constexpr char kPostScript[] = R"JS(
(function () {
    if (window.top !== window || window.__korvantPosts) return;
    var queue = [];
    var bridge = null;
    var input = null;
    window.__korvantPosts = true;
    function send(action, body, byMember) {
        var post = [action, body, byMember, String(location.href)];
        if (bridge) bridge.post(post[0], post[1], post[2], post[3]);
        else queue.push(post);
    }
    function appAction(text) {
        text = (text || '').replace(/^\s+/, '');
        return /^app:/i.test(text) ? text : null;
    }
    function linkOf(event) {
        var path = event.composedPath();
        for (var i = 0; i < path.length; ++i) {
            var n = path[i];
            if (n.nodeType !== 1 || (n.localName !== 'a' && n.localName !== 'area')) continue;
            var href = n.getAttribute('href');
            if (href === null) href = n.getAttributeNS('http://www.w3.org/1999/xlink', 'href');
            if (href !== null) return appAction(href);
        }
        return null;
    }
    function noteInput(event) {
        if (!event.isTrusted) return;
        if (event.type !== 'click' && event.key !== 'Enter') return;
        var mark = {target: event.composedPath()[0], click: event.type === 'click'};
        input = mark;
        setTimeout(function () { if (input === mark) input = null; }, 0);
    }
    function bySubmitter(form, submitter) {
        if (!input || !input.target) return false;
        var t = input.target;
        if (input.click)
            return !!submitter && submitter.form === form && (submitter === t || submitter.contains(t));
        return t.form === form && t.localName === 'input';
    }
    window.addEventListener('keydown', noteInput, true);
    window.addEventListener('keypress', noteInput, true);
    window.addEventListener('click', function (event) {
        noteInput(event);
        if (!event.isTrusted || event.button !== 0) return;
        var action = linkOf(event);
        if (!action) return;
        event.preventDefault();
        input = null;
        send(action, '', true);
    }, true);
    window.addEventListener('submit', function (event) {
        var form = event.target;
        if (!form || !form.getAttribute) return;
        var action = appAction(form.getAttribute('action'));
        if (!action) return;
        event.preventDefault();
        var byMember = event.isTrusted && bySubmitter(form, event.submitter);
        if (byMember) input = null;
        var data = new FormData(form);
        if (event.submitter && event.submitter.name) data.append(event.submitter.name, event.submitter.value);
        send(action, new URLSearchParams(data).toString(), byMember);
    }, true);
    new QWebChannel(qt.webChannelTransport, function (channel) {
        bridge = channel.objects.korvant;
        window.__korvantObjects = channel.objects;
        queue.forEach(function (p) { bridge.post(p[0], p[1], p[2], p[3]); });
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

// Our scheme's pages may load local content (the data folder's pictures come
// through the scheme itself); a file of the machine only a file page the
// program opened (a saved page, the hot deal's preview) reads, never a page
// of ours or of a server: they show data others wrote.
class FileGuard : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (info.requestUrl().scheme().compare(u"file", Qt::CaseInsensitive) != 0)
            return;
        const QUrl from = info.initiator();
        const bool programOpened = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
                                   && info.navigationType() == QWebEngineUrlRequestInfo::NavigationTypeTyped;
        if (!programOpened && from.scheme().compare(u"file", Qt::CaseInsensitive) != 0)
            info.block(true);
    }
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
        // Our pages show record data and read the data folder through our own
        // scheme only: no file of the machine, whatever a page held.
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        // No page saves a file: the program saves what it keeps itself.
        QObject::connect(m_profile, &QWebEngineProfile::downloadRequested, m_profile,
                         [](QWebEngineDownloadRequest *download) { download->cancel(); });
        m_profile->setUrlRequestInterceptor(new FileGuard(m_profile));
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
    // A redirect into "app:" is never the page's own command, and no
    // navigation tells the member's click from a script's: those come through
    // the post script. The command runs once this callback has returned: a
    // window it opens runs its own loop, and while the engine waits here no
    // page (the window's own included) loads.
    if (m_owner.IsCommandAddress(url)) {
        const CommandOrigin origin{isMainFrame && type != NavigationTypeRedirect, false};
        QTimer::singleShot(0, this, [owner = &m_owner, url, origin] { owner->RunCommandAddress(url, QByteArray(), origin); });
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") {
        if (!isMainFrame)
            return true;
        const QUrl from = type == NavigationTypeRedirect ? m_leaving : this->url();
        if (!m_owner.MayNavigate(from, url, type == NavigationTypeTyped))
            return false;
        m_leaving = url;
        return true;
    }
    if ((!m_ownScheme.isEmpty() && scheme == m_ownScheme) || url.toString() == u"about:blank")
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

BrowserBridge::BrowserBridge(IWebViewOwner &owner, QWebEnginePage *page) : QObject(page), m_owner(owner), m_page(page) {}

void BrowserBridge::post(const QString &action, const QString &body, bool byMember, const QString &pageUrl)
{
    // The script runs in main frames only; a post of a document the view no
    // longer shows is no longer the page's. Later, as for links: the engine
    // waits on this call.
    const CommandOrigin origin{m_page && QUrl(pageUrl) == m_page->url(), byMember};
    QTimer::singleShot(0, this, [owner = &m_owner, url = QUrl(action.trimmed()), data = body.toUtf8(), origin] {
        owner->RunCommandAddress(url, data, origin);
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
