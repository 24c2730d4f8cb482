#pragma once

// The web engine as the program sees it. Its classes live in a library of
// their own, opened when the first view is made (after the main window shows),
// so neither its loading nor anything of its start-up stands before the window.
// Nothing here names an engine class but as an opaque pointer.

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QObject;
class QPageLayout;
class QPrinter;
class QWebEnginePage;
class QWebEngineView;
class QWidget;

// Where a command address came from: the page's main frame (a document the
// view shows now), and whether the member's own click or key in that page
// started it rather than a script of the page.
struct CommandOrigin
{
    bool mainFrame = false;
    bool byMember = false;
};

// What a view asks of the browser that owns it.
class IWebViewOwner
{
public:
    virtual ~IWebViewOwner() = default;
    // An "app:" address: a command, never loaded.
    virtual bool IsCommandAddress(const QUrl &url) = 0;
    // A command address the page opened or a form posted; called once the
    // engine's own call has returned.
    virtual void RunCommandAddress(const QUrl &url, const QByteArray &body, CommandOrigin origin) = 0;
    // Whether the main frame may go to the web address `to` from `from` (the
    // page it leaves, or the address being redirected); `typed` for the
    // program's own loads.
    virtual bool MayNavigate(const QUrl &from, const QUrl &to, bool typed) = 0;
    // The program's boxes for the page's alert and confirm.
    virtual void Alert(const QString &text) = 0;
    virtual bool Confirm(const QString &text) = 0;
    // The standard context menu everywhere, not only over editable text.
    virtual bool FullContextMenu() = 0;
    virtual void LoadFinished(bool ok) = 0;
};

// One view and its page.
class IWebView
{
public:
    virtual ~IWebView() = default;
    virtual QWidget *Widget() = 0;
    // The engine's own objects, for code linked with the engine (tests).
    virtual QWebEngineView *View() = 0;
    virtual QWebEnginePage *Page() = 0;
    virtual void Load(const QUrl &url) = 0;
    virtual void SetHtml(const QString &html) = 0;
    virtual void Stop() = 0;
    virtual QUrl Url() const = 0;
    virtual QString Title() const = 0;
    // In the program's world, or the page's own.
    virtual void RunScript(const QString &script, bool pageWorld, const std::function<void(const QVariant &)> &done) = 0;
    // Runs in the program's world of every main-frame document: at its
    // creation, or once it is ready.
    virtual void AddScript(const QString &name, const QString &source, bool whenReady) = 0;
    // An object the page's scripts reach through the web channel.
    virtual void Expose(const QString &name, QObject *object) = 0;
    virtual void ToHtml(const std::function<void(const QString &)> &done) = 0;
    virtual void Print(QPrinter *printer, const std::function<void(bool)> &done) = 0;
    virtual void PrintToPdf(const QString &file, const QPageLayout &layout, const std::function<void(bool)> &done) = 0;
};

// What the engine's scheme handler serves.
class IPageSource
{
public:
    virtual ~IPageSource() = default;
    virtual bool FindPage(const QUrl &url, QByteArray *html) const = 0;
    virtual QString LocalFileFor(const QUrl &url) const = 0;
};

class IWebEngine
{
public:
    virtual ~IWebEngine() = default;
    // Registers the program's schemes and makes the private profile, once.
    virtual void Start(IPageSource &pages, const QString &ownScheme, const QString &appScheme) = 0;
    // Destroys the profile; no view may stand.
    virtual void Stop() = 0;
    // A view of the profile (of the engine's default one before Start).
    virtual std::unique_ptr<IWebView> CreateView(QWidget *parent, IWebViewOwner &owner) = 0;
    virtual bool Started() const = 0;
};

namespace WebEngine {

// The engine, its library opened on the first call; null when it cannot be
// (the reason in `why`).
IWebEngine *Get(QString *why = nullptr);

} // namespace WebEngine

// The library's entry.
extern "C" {
using KorvantWebEngineEntry = IWebEngine *(*)();
}
