/*
 * Prints an HTML text by loading it into a browser of its own and printing the rendered page. The
 * window's thread waits, within a bound, for each asynchronous engine step. Print checks the text,
 * asks the chooser for a printer and reports a failed run.
 */
#include "HtmlPrinting.h"

#include "CWebBrowser2.h"

#include "app/AppCore.h"
#include "app/ThreadWait.h"

#include <QPrintDialog>
#include <QPrinter>

namespace {

// The engine loads and prints asynchronously; the caller waits for it.
constexpr int PrintTimeoutMs = 60000;

// The window's thread waits for the engine in its one way, bounded.
bool Wait(const bool &done)
{
    // After a minute without the flag set the wait gives up, which PrintHtml treats as failure.
    WaitSpec spec;
    spec.operation = QStringLiteral("Printing...");
    spec.boundMs = PrintTimeoutMs;
    return WaitOnMain([&done] { return done; }, spec);
}

} // namespace

namespace HtmlPrinting {

bool AskPrinter(QPrinter &printer, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool PrintHtml(const QString &html, QPrinter &printer)
{
    CWebBrowser2 browser(nullptr, QStringLiteral("BrowserWindow"));
    bool done = false;
    bool ok = false;
    QObject context;
    QObject::connect(&browser, &CWebBrowser2::loadFinished, &context, [&](bool success) {
        done = true;
        ok = success;
    });
    browser.ShowHtml(html);
    if (!Wait(done) || !ok)
        return false;
    // The second step reuses the same flags, so the load handler is disconnected and done is reset
    // before printing starts.
    QObject::disconnect(&browser, nullptr, &context, nullptr);
    done = false;
    const auto finished = [&](bool success) {
        done = true;
        ok = success;
    };
    // A PDF printer with a file name goes to the engine's PDF output; any other printer goes
    // through PrintTo.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        browser.PrintToPdf(printer.outputFileName(), printer.pageLayout(), finished);
    else
        browser.PrintTo(printer, finished);
    return Wait(done) && ok;
}

bool Print(const QString &html, const Chooser &choose, const QString &caption, const QString &failure)
{
    // An empty text prints nothing and asks for no printer.
    if (html.isEmpty())
        return false;
    QPrinter printer(QPrinter::HighResolution);
    // A declined chooser returns false without any message.
    if (!choose(printer))
        return false;
    if (!PrintHtml(html, printer)) {
        theApp().ShowMessageBox(failure, caption, MsgBox::IconError);
        return false;
    }
    return true;
}

} // namespace HtmlPrinting
