#pragma once

#include "AppCommands.h"

#include "dialogs/PaneInterfaces.h"

#include "WebEngineApi.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QPageLayout;
class QPrinter;

// Every HTML view of the program: our rendered pages (ShowHtml), the server's
// pages and the help pages, with "app:" commands from trusted pages only.
// The pane owns its view.
//
// A view made later starts as an empty holder widget: its web view and page
// (and with the first of them the web engine) are made by Realize or by the
// first call that needs them (View, Page, scripts, printing, focus). Until
// then the last content asked for (a page, an address) waits and is loaded
// when the view is made.
class CWebBrowser2 : public QObject, public IBrowserPane, public IPageHost, private IWebViewOwner
{
    Q_OBJECT
public:
    enum class ViewCreation { Now, Later };

    explicit CWebBrowser2(QWidget *parent, const QString &name = QString(), ViewCreation creation = ViewCreation::Now);
    ~CWebBrowser2() override;

    // IBrowserPane: the holder of a view made later, else the view.
    QWidget *Widget() override;
    void Realize() override;
    bool ViewMade() const { return m_made; }
    void Navigate(const QString &url) override;
    void SetHtml(const QString &html) override { ShowHtml(html); }
    void Clear() override;
    void Print(QPrinter *printer) override;
    void SetTitleHandler(std::function<void(const QString &)> handler) override { m_titleHandler = std::move(handler); }

    // Shows rendered HTML under a fresh address of our scheme (any size), and
    // gives the keyboard focus back to where it was.
    void ShowHtml(const QString &html);
    QString Html() const { return m_html; }
    // Both made on demand; the engine's classes, for code linked with it.
    QWebEngineView *View() const;
    QWebEnginePage *Page() const;
    // The view's widget once made (the engine's), else null.
    QWidget *ViewWidget() const;

    // Gives the keyboard focus to the browser, then to the page's element with the id.
    void FocusElement(const QString &id);
    // DOM access: runs a script in the page (in the program's world, or the
    // page's own), the result to the callback.
    enum class ScriptWorld { Program, Page };
    void RunScript(const QString &script, const std::function<void(const QVariant &)> &callback = {},
                   ScriptWorld world = ScriptWorld::Program);
    // The page's HTML as it stands, to the callback.
    void ToHtml(const std::function<void(const QString &)> &callback);
    // Prints the page shown; `done` has the outcome.
    void PrintTo(QPrinter &printer, const std::function<void(bool)> &done);
    void PrintToPdf(const QString &file, const QPageLayout &layout, const std::function<void(bool)> &done);

    // IPageHost
    void Redraw() override;
    void StopAndNavigate(const QString &url) override;
    void FillQuoteInputs(const QString &price, const QString &shipping, const QString &notes,
                         int conditionIndex) override;
    void NotifyGetContact() override { emit getContact(); }
    void AcceptOwnerDialog() override;
    void RejectOwnerDialog() override;
    IOrderPage *OwnerOrderPage() override;

    // A command navigation or post from the page; true when it was an "app:" address.
    bool HandleAppNavigation(const QUrl &url, const QByteArray &body, CommandOrigin origin);

signals:
    // The form owning the browser: contact data of the selected record arrived.
    void getContact();
    // The page's title after each load.
    void titleReady(const QString &title);
    // Each load's end, after the title.
    void loadFinished(bool ok);

protected:
    // The command table of this browser; false for commands it does not know.
    virtual bool RunAppCommand(const QString &command, const AppParams &params);
    // Runs `setup` now when the view is made, else once it is, before the
    // waiting content loads.
    void WhenViewMade(std::function<void()> setup);
    // A script of the program's world in every document of the page: at its
    // creation, or once it is ready.
    void AddScript(const QString &name, const QString &source, bool whenReady);
    // An object the page's scripts reach through the web channel.
    void Expose(const QString &name, QObject *object);
    // Before the view is made: keeps `show` to run once it is, in place of
    // what waited, and returns true. False when the view is made.
    bool ShowLater(std::function<void()> show);

private:
    void MakeView(QWidget *parent);
    void LoadHtml();
    void OnLoadFinished(bool ok);

    // IWebViewOwner
    bool IsCommandAddress(const QUrl &url) override;
    void RunCommandAddress(const QUrl &url, const QByteArray &body, CommandOrigin origin) override;
    bool MayNavigate(const QUrl &from, const QUrl &to, bool typed) override;
    void Alert(const QString &text) override;
    bool Confirm(const QString &text) override;
    bool FullContextMenu() override;
    void LoadFinished(bool ok) override { OnLoadFinished(ok); }

    QPointer<QWidget> m_holder;
    bool m_made = false;
    QString m_name;
    std::vector<std::function<void()>> m_viewSetups;
    std::function<void()> m_waiting;
    std::unique_ptr<IWebView> m_view;
    QString m_html;
    QUrl m_shownPage;
    QPointer<QWidget> m_focusBack;
    std::function<void(const QString &)> m_titleHandler;
};

// Makes real browsers and hands every other kind of pane to the factory behind it.
class BrowserPaneFactory : public IPaneFactory
{
public:
    explicit BrowserPaneFactory(IPaneFactory &fallback) : m_fallback(fallback) {}

    std::unique_ptr<IRecordList> CreateRecordList(ListKind kind, QWidget *parent) override
    {
        return m_fallback.CreateRecordList(kind, parent);
    }
    std::unique_ptr<IBrowserPane> CreateBrowser(BrowserKind kind, QWidget *parent) override;
    std::unique_ptr<IDashboardPane> CreateDashboard(QWidget *parent) override { return m_fallback.CreateDashboard(parent); }
    std::unique_ptr<ISpecialityPane> CreateSpeciality(QWidget *parent) override
    {
        return m_fallback.CreateSpeciality(parent);
    }

private:
    IPaneFactory &m_fallback;
};

// A text as a JavaScript string literal (JSON), for values handed to page scripts.
QString JsString(const QString &text);
