/*
 * Wraps an engine web view, made at construction or on first need, and routes its content, page
 * commands and navigations through the program's rules. ShowHtml registers the text with the web
 * host as a page of its own and loads that address, dropping the page shown before. Until the view
 * exists, queued setups and the last content asked for wait, and MakeView runs them in that order.
 * The view calls back through the owner interface: "app:" addresses go to AppCommands::Handle with
 * RunAppCommand as the table, MayNavigate applies AppUrl::KeepsSession, and each finished load
 * restores focus and publishes the title.
 */
#include "CWebBrowser2.h"

#include "AppUrl.h"
#include "WebHost.h"

#include "app/AppCore.h"
#include "net/XRequest.h"

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPrinter>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr char kCaption[] = "Korvant";

bool OverrideFlag()
{
    const AppCore *app = theAppIfAny();
    return app && app->OverrideFlag();
}

int ShowBox(const QString &text, unsigned flags)
{
    AppCore *app = theAppIfAny();
    // Without an application object no box is shown and the answer is Cancel, so Confirm then
    // returns false.
    return app ? app->ShowMessageBox(text, QString::fromLatin1(kCaption), flags) : int(MsgBox::IdCancel);
}

} // namespace

QString JsString(const QString &text)
{
    // Example: the text a"b becomes ["a\"b"] as compact JSON, and cutting the first and last
    // characters leaves "a\"b", a quoted literal.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// --- CWebBrowser2 ------------------------------------------------------------------

CWebBrowser2::CWebBrowser2(QWidget *parent, const QString &name, ViewCreation creation) : m_name(name)
{
    // A view made now has no holder, so Widget returns the view's own widget.
    if (creation == ViewCreation::Now) {
        MakeView(parent);
        return;
    }
    m_holder = new QWidget(parent);
    if (!name.isEmpty())
        m_holder->setObjectName(name);
    auto *layout = new QVBoxLayout(m_holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void CWebBrowser2::MakeView(QWidget *parent)
{
    // Set before the engine check, so a failed creation is not retried: later calls see a made
    // browser without a view and do nothing.
    m_made = true;
    QString why;
    IWebEngine *engine = WebEngine::Get(&why);
    if (!engine) {
        if (AppCore *app = theAppIfAny())
            app->WriteLog(QStringLiteral("No web view: ") + why, QStringLiteral("CWebBrowser2"), 1);
        return;
    }
    if (WebHost *host = WebHost::Instance())
        host->StartEngine(*engine);
    m_view = engine->CreateView(parent, *this);
    QWidget *view = m_view->Widget();
    if (!m_name.isEmpty())
        view->setObjectName(m_name);
    if (m_holder) {
        m_holder->layout()->addWidget(view);
        // Focus given to the holder passes on to the view.
        m_holder->setFocusProxy(view);
    }
    // The queue is emptied before it runs, so each setup runs once, and setups run before the
    // waiting content so they apply to its first load.
    for (const auto &setup : std::exchange(m_viewSetups, {}))
        setup();
    if (const std::function<void()> show = std::exchange(m_waiting, {}))
        show();
}

CWebBrowser2::~CWebBrowser2()
{
    if (WebHost *host = WebHost::Instance())
        host->RemovePage(m_shownPage);
    m_view.reset();
    // Through the QPointer, a holder its parent already deleted is not deleted twice.
    delete m_holder.data();
}

QWidget *CWebBrowser2::Widget()
{
    return m_holder ? m_holder.data() : ViewWidget();
}

QWidget *CWebBrowser2::ViewWidget() const
{
    return m_view ? m_view->Widget() : nullptr;
}

void CWebBrowser2::Realize()
{
    if (!m_made)
        MakeView(m_holder);
}

QWebEngineView *CWebBrowser2::View() const
{
    // Asking for the engine's view or page makes it.
    const_cast<CWebBrowser2 *>(this)->Realize();
    return m_view ? m_view->View() : nullptr;
}

QWebEnginePage *CWebBrowser2::Page() const
{
    const_cast<CWebBrowser2 *>(this)->Realize();
    return m_view ? m_view->Page() : nullptr;
}

void CWebBrowser2::WhenViewMade(std::function<void()> setup)
{
    if (m_made) {
        // Once the browser is made without a view, a setup is dropped.
        if (m_view)
            setup();
        return;
    }
    m_viewSetups.push_back(std::move(setup));
}

void CWebBrowser2::AddScript(const QString &name, const QString &source, bool whenReady)
{
    if (m_view)
        m_view->AddScript(name, source, whenReady);
}

void CWebBrowser2::Expose(const QString &name, QObject *object)
{
    if (m_view)
        m_view->Expose(name, object);
}

bool CWebBrowser2::ShowLater(std::function<void()> show)
{
    if (m_made)
        return false;
    // Replaces any content that was already waiting, so only the last request loads.
    m_waiting = std::move(show);
    return true;
}

void CWebBrowser2::Navigate(const QString &url)
{
    if (ShowLater([this, url] { Navigate(url); }))
        return;
    // fromUserInput lets an address without a scheme be read as a web address or a local file.
    if (m_view)
        m_view->Load(QUrl::fromUserInput(url));
}

void CWebBrowser2::Clear()
{
    ShowHtml(QString());
}

void CWebBrowser2::Print(QPrinter *printer)
{
    if (printer)
        PrintTo(*printer, [](bool) {});
}

void CWebBrowser2::PrintTo(QPrinter &printer, const std::function<void(bool)> &done)
{
    Realize();
    // Without a view, done is called at once with false.
    if (m_view)
        m_view->Print(&printer, done);
    else
        done(false);
}

void CWebBrowser2::PrintToPdf(const QString &file, const QPageLayout &layout, const std::function<void(bool)> &done)
{
    Realize();
    if (m_view)
        m_view->PrintToPdf(file, layout, done);
    else
        done(false);
}

void CWebBrowser2::ShowHtml(const QString &html)
{
    // After a failed view creation nothing is shown or remembered.
    if (m_made && !m_view)
        return;
    m_focusBack = QApplication::focusWidget();
    m_html = html;
    // The deferred load reads m_html when it runs, so the latest text wins.
    if (!ShowLater([this] { LoadHtml(); }))
        LoadHtml();
}

void CWebBrowser2::LoadHtml()
{
    if (!m_view)
        return;
    WebHost *host = WebHost::Instance();
    if (!host) {
        // Without a web host the HTML is set directly and gets no address of the program's scheme.
        m_view->SetHtml(m_html);
        return;
    }
    const QUrl previous = m_shownPage;
    m_shownPage = host->AddPage(m_html.toUtf8());
    m_view->Load(m_shownPage);
    // The previous page is removed only after the view was sent to the new address; on the first
    // call the previous address is empty.
    host->RemovePage(previous);
}

void CWebBrowser2::OnLoadFinished(bool ok)
{
    QWidget *view = ViewWidget();
    // Only a focus the page took while it rendered goes back: the member may
    // have moved on meanwhile (F6 to the navigator) and stays there.
    QWidget *focus = QApplication::focusWidget();
    if (m_focusBack && view && view->window() && view->window()->isActiveWindow() && focus != m_focusBack
        && focus && (focus == view || view->isAncestorOf(focus)))
        m_focusBack->setFocus();
    m_focusBack = nullptr;
    // A page without a title of its own has none: the engine would give its
    // address, which is no title for a member.
    QString title = m_view ? m_view->Title() : QString();
    const QUrl url = m_view ? m_view->Url() : QUrl();
    // The title is compared with both the encoded and the display form of the address the engine
    // may have derived it from.
    if (title == url.toString() || title == url.toDisplayString())
        title.clear();
    emit titleReady(title);
    if (m_titleHandler)
        m_titleHandler(title);
    emit loadFinished(ok);
}

void CWebBrowser2::FocusElement(const QString &id)
{
    Realize();
    QWidget *view = ViewWidget();
    if (!view)
        return;
    view->setFocus();
    // The id enters the script as a JSON literal, so quotes in it cannot end the string.
    RunScript(QStringLiteral("(function(){var e=document.getElementById(%1);if(e&&e.focus)e.focus();})()").arg(JsString(id)));
}

void CWebBrowser2::RunScript(const QString &script, const std::function<void(const QVariant &)> &callback,
                             ScriptWorld world)
{
    Realize();
    if (m_view)
        m_view->RunScript(script, world == ScriptWorld::Page, callback);
}

void CWebBrowser2::ToHtml(const std::function<void(const QString &)> &callback)
{
    // Unlike RunScript this does not make the view; without one the callback is never called.
    if (m_view)
        m_view->ToHtml(callback);
}

void CWebBrowser2::Redraw()
{
    if (QWidget *view = ViewWidget())
        view->update();
}

void CWebBrowser2::StopAndNavigate(const QString &url)
{
    if (m_view)
        m_view->Stop();
    Navigate(url);
}

void CWebBrowser2::FillQuoteInputs(const QString &price, const QString &shipping, const QString &notes,
                                   int conditionIndex)
{
    // Each text enters as a JSON literal, fields missing from the page are skipped, and the
    // condition index is set as a number.
    RunScript(QStringLiteral("(function(v){"
                             "['price','shipping','notes'].forEach(function(id){"
                             "var e=document.getElementById(id);if(e)e.value=v[id];});"
                             "var c=document.getElementById('cond');if(c)c.selectedIndex=v.cond;"
                             "})({price:%1,shipping:%2,notes:%3,cond:%4})")
                  .arg(JsString(price), JsString(shipping), JsString(notes))
                  .arg(conditionIndex));
}

void CWebBrowser2::AcceptOwnerDialog()
{
    // Only a dialog window is closed; any other top-level window is left as it is.
    if (auto *dialog = Widget() ? qobject_cast<QDialog *>(Widget()->window()) : nullptr)
        dialog->accept();
}

void CWebBrowser2::RejectOwnerDialog()
{
    if (auto *dialog = Widget() ? qobject_cast<QDialog *>(Widget()->window()) : nullptr)
        dialog->reject();
}

IOrderPage *CWebBrowser2::OwnerOrderPage()
{
    return Widget() ? dynamic_cast<IOrderPage *>(Widget()->window()) : nullptr;
}

bool CWebBrowser2::IsCommandAddress(const QUrl &url)
{
    // With null outputs this only tests for the "app:" scheme.
    return AppUrl::ParseAppUrl(url.toString(QUrl::FullyEncoded), nullptr, nullptr);
}

void CWebBrowser2::RunCommandAddress(const QUrl &url, const QByteArray &body, CommandOrigin origin)
{
    HandleAppNavigation(url, body, origin);
}

bool CWebBrowser2::MayNavigate(const QUrl &from, const QUrl &to, bool typed)
{
    AppCore *app = theAppIfAny();
    // With no application the session is empty, and an empty id never counts as carried.
    const QString session = app ? app->GetSession().SessionId() : QString();
    if (AppUrl::KeepsSession(from, to, typed, session, XRequest::MayCarryLogin(to.toString())))
        return true;
    if (app)
        app->WriteLog(QStringLiteral("A page carrying the session was not let go on to %1: the session goes to no "
                                     "other address.")
                          .arg(XRequest::ServerAddress(to.toString())),
                      QStringLiteral("CWebBrowser2"), 2);
    return false;
}

void CWebBrowser2::Alert(const QString &text)
{
    ShowBox(text, MsgBox::IconInformation);
    Redraw();
}

bool CWebBrowser2::Confirm(const QString &text)
{
    const int answer = ShowBox(text, MsgBox::IconQuestion | MsgBox::OkCancel);
    Redraw();
    return answer == MsgBox::IdOk;
}

bool CWebBrowser2::FullContextMenu()
{
    return OverrideFlag();
}

bool CWebBrowser2::HandleAppNavigation(const QUrl &url, const QByteArray &body, CommandOrigin origin)
{
    // The page that started the navigation is taken as the address the view shows now.
    const AppCommands::Navigation navigation{url.toString(QUrl::FullyEncoded), body, m_view ? m_view->Url() : QUrl(),
                                             origin.mainFrame, origin.byMember};
    return AppCommands::Handle(navigation, *this,
                               [this](const QString &command, const AppParams &params) {
                                   return RunAppCommand(command, params);
                               });
}

bool CWebBrowser2::RunAppCommand(const QString &command, const AppParams &params)
{
    WebHost *host = WebHost::Instance();
    IFrameCommands *frame = host ? host->FrameCommands() : nullptr;
    // Without a host or its frame commands every command counts as unknown.
    return frame && AppCommands::Run(command, params, *frame, *this);
}

// --- BrowserPaneFactory ------------------------------------------------------------------

std::unique_ptr<IBrowserPane> BrowserPaneFactory::CreateBrowser(BrowserKind kind, QWidget *parent)
{
    // The main window's panes: their views are made once it is on screen.
    return std::make_unique<CWebBrowser2>(
        parent, kind == BrowserKind::Document ? QStringLiteral("DocBrowser") : QStringLiteral("DetBrowser"),
        CWebBrowser2::ViewCreation::Later);
}
