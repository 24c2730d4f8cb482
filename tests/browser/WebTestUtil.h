#pragma once

// Waiting for a browser pane's page and reading it, for tests of the web panes
// (header only: every tst_*.cpp is its own program).

#include "browser/CWebBrowser2.h"

#include <QDeadlineTimer>
#include <QPoint>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <functional>

namespace WebTest {

// Loads in the web engine can take a while on a loaded machine.
constexpr int kLoadTimeout = 30000;

inline bool WaitLoaded(CWebBrowser2 &browser, const std::function<void()> &start)
{
    QSignalSpy spy(browser.Page(), &QWebEnginePage::loadFinished);
    start();
    return spy.wait(kLoadTimeout) && spy.last().value(0).toBool();
}

// The script's value, run in the program's own script world (the DOM is shared).
inline QVariant Eval(CWebBrowser2 &browser, const QString &script,
                     quint32 world = QWebEngineScript::ApplicationWorld)
{
    QVariant result;
    bool done = false;
    browser.Page()->runJavaScript(script, world, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    QDeadlineTimer deadline(kLoadTimeout);
    while (!done && !deadline.hasExpired())
        QTest::qWait(10);
    return result;
}

// The widget the engine draws the page in and takes the member's input on.
inline QWidget *InputWidget(QWebEngineView *view)
{
    return view->focusProxy() ? view->focusProxy() : view;
}

// Shows the window of a view that has none of its own, so the member's clicks reach it.
inline bool ShowView(QWebEngineView *view, const QSize &size = QSize(900, 700))
{
    QWidget *window = view->window();
    if (!window->isVisible()) {
        window->resize(size);
        window->show();
    }
    return QTest::qWaitForWindowExposed(window);
}

// The centre of the first element the selector finds, scrolled into view, in
// the view's coordinates; a null point when there is none.
inline QPoint ElementCentre(QWebEnginePage *page, const QString &selector)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(
        QStringLiteral("(function(){var e=document.querySelector(%1);if(!e)return null;"
                       "e.scrollIntoView({block:'center',inline:'center'});var r=e.getBoundingClientRect();"
                       "return [Math.round(r.left+r.width/2),Math.round(r.top+r.height/2)];})()")
            .arg(JsString(selector)),
        QWebEngineScript::ApplicationWorld, [&](const QVariant &v) {
            result = v;
            done = true;
        });
    QDeadlineTimer deadline(kLoadTimeout);
    while (!done && !deadline.hasExpired())
        QTest::qWait(10);
    const QVariantList xy = result.toList();
    return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint();
}

// The member's own left click on the element, as real mouse events into the
// view (a script's click() is no click of the member's).
inline bool ClickElement(QWebEngineView *view, const QString &selector)
{
    if (!ShowView(view))
        return false;
    const QPoint at = ElementCentre(view->page(), selector);
    if (at.isNull())
        return false;
    QWidget *input = InputWidget(view);
    QTest::mouseMove(input, at);
    QTest::qWait(20);
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

inline bool ClickElement(CWebBrowser2 &browser, const QString &selector)
{
    return ClickElement(browser.View(), selector);
}

} // namespace WebTest
