#pragma once

// The engine's side of WebEngineApi.h: the only code of the program that
// names the engine's classes. Built into a library of its own that the program
// opens when it makes its first view.

#include "browser/WebEngineApi.h"

#include <QKeyEvent>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

// The page of a view: commands instead of "app:" navigations, the program's
// boxes for alert and confirm, and only the schemes the program uses.
class BrowserPage : public QWebEnginePage
{
    Q_OBJECT
public:
    BrowserPage(QWebEngineProfile *profile, IWebViewOwner &owner, const QString &ownScheme, QObject *parent);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    IWebViewOwner &m_owner;
    QString m_ownScheme;
    // The web address the main frame goes to now: where a redirect comes from.
    QUrl m_leaving;
};

// The receiver of the "app:" links and form posts the post script catches;
// only that script, in the program's own world, reaches it.
class BrowserBridge : public QObject
{
    Q_OBJECT
public:
    BrowserBridge(IWebViewOwner &owner, QWebEnginePage *page);
public slots:
    // byMember: the member's trusted click or key made it; pageUrl: the
    // address of the document that posted.
    void post(const QString &action, const QString &body, bool byMember, const QString &pageUrl);

private:
    IWebViewOwner &m_owner;
    QPointer<QWebEnginePage> m_page;
};

// The view: no context menu outside editable text, no drops, inert browser keys.
class BrowserView : public QWebEngineView
{
    Q_OBJECT
public:
    BrowserView(IWebViewOwner &owner, QWidget *parent);
    // Keys the window keeps (F5 polls, Ctrl+N, Ctrl+P): never the page's
    // refresh, new window or print.
    static bool IsWindowKey(const QKeyEvent *key);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    IWebViewOwner &m_owner;
};
