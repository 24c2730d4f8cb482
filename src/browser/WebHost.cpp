#include "WebHost.h"

#include "AppCommands.h"

#include "app/AppCore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QOpenGLContext>

#include <unistd.h>

// Qt's own setter of the context every OpenGL context of the process shares with.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

WebHost *g_host = nullptr;
// PrepareProcess chose no OpenGL for the process (the member had not).
bool g_glIntegrationSet = false;

constexpr char kAppScheme[] = "app";

bool IsPicture(const QString &path)
{
    static const QStringList suffixes = {"jpg", "jpeg", "png", "gif", "bmp"};
    return suffixes.contains(QFileInfo(path).suffix().toLower());
}

// The file below the folder that the address's path names; empty when the
// path leaves the folder (also through a link) or names no file.
QString FileBelow(const QString &folder, const QString &relative)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || relative.isEmpty())
        return QString();
    const QFileInfo file(root + u'/' + relative);
    const QString real = file.canonicalFilePath();
    if (real.isEmpty() || !real.startsWith(root + u'/') || !QFileInfo(real).isFile())
        return QString();
    return real;
}

} // namespace

void WebHost::PrepareProcess()
{
    // The pages are drawn without OpenGL: the web engine composes them in
    // software and Qt Quick shows them in software (the engine's library sets
    // that up when it opens), on every desktop, real OpenGL or not. So no
    // OpenGL is loaded either: without this, the engine's profile makes an
    // offscreen surface and a context, which opens the X server's GLX and the
    // driver's library on the window's thread for nothing. A member's own
    // choice of the variable stands; it is read once, when first asked, and
    // taken out again once the engine is up (StartEngine), so the programs
    // the member opens from here do not inherit it.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        g_glIntegrationSet = true;
    }
    // The engine, opened once the application stands, asks for a context to
    // share with; this one stands in and is never created.
    static QOpenGLContext *const unused = new QOpenGLContext;
    qt_gl_set_global_share_context(unused);
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

WebHost::WebHost()
{
    g_host = this;
}

void WebHost::StartEngine(IWebEngine &engine)
{
    m_engine = &engine;
    engine.Start(*this, QString::fromLatin1(AppCommands::kOwnScheme), QString::fromLatin1(kAppScheme));
    if (g_glIntegrationSet) {
        qunsetenv("QT_XCB_GL_INTEGRATION");
        g_glIntegrationSet = false;
    }
}

WebHost::~WebHost()
{
    if (g_host == this)
        g_host = nullptr;
    if (m_engine)
        m_engine->Stop();
}

WebHost *WebHost::Instance()
{
    return g_host;
}

QUrl WebHost::AddPage(const QByteArray &html)
{
    QMutexLocker lock(&m_mutex);
    const QString name = QStringLiteral("/%1.html").arg(m_nextPage++);
    m_pages.insert(name, html);
    QUrl url;
    url.setScheme(QString::fromLatin1(AppCommands::kOwnScheme));
    url.setHost(QStringLiteral("page"));
    url.setPath(name);
    return url;
}

void WebHost::RemovePage(const QUrl &url)
{
    if (url.scheme() != QLatin1String(AppCommands::kOwnScheme) || url.host() != u"page")
        return;
    QMutexLocker lock(&m_mutex);
    m_pages.remove(url.path());
}

bool WebHost::FindPage(const QUrl &url, QByteArray *html) const
{
    if (url.scheme() != QLatin1String(AppCommands::kOwnScheme) || url.host() != u"page")
        return false;
    QMutexLocker lock(&m_mutex);
    const auto found = m_pages.constFind(url.path());
    if (found == m_pages.constEnd())
        return false;
    if (html)
        *html = *found;
    return true;
}

QString WebHost::LocalFile(const QUrl &url)
{
    AppCore *app = theAppIfAny();
    if (!app || url.scheme() != QLatin1String(AppCommands::kOwnScheme))
        return QString();
    const QString relative = url.path(QUrl::FullyDecoded).mid(1);
    const QString host = url.host();
    if (host == u"xsl")
        return FileBelow(app->GetXslFolder(), relative);
    if (host == u"doc")
        return FileBelow(app->GetDocFolder(), relative);
    if (host == u"data" && IsPicture(relative)) {
        // The detail pages name pictures by their whole path; it must lie in the data folder.
        const QString data = QFileInfo(app->GetDataFolder()).canonicalFilePath();
        const QString asked = u'/' + relative;
        const QString file = FileBelow(data, asked.startsWith(data + u'/') ? asked.mid(data.size() + 1) : relative);
        return IsPicture(file) ? file : QString();
    }
    return QString();
}
