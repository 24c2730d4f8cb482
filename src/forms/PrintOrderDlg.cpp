/*
 * Dialog that prints one order either as a purchase order or as a receipt/label. Each button
 * renders the order's HTML through OrderPages and shows it in a preview. From the preview the
 * member can pick a printer, and the page is then printed to that printer. The dialog closes as
 * accepted only after a print succeeds; any failure or cancellation keeps it open, so the other
 * kind can still be tried.
 */
#include "PrintOrderDlg.h"

#include "OrderPages.h"

#include "app/AppCore.h"
#include "browser/BrowserDlg.h"
#include "browser/HtmlPrinting.h"
#include "dialogs/DialogCommon.h"

#include <QApplication>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

PrintOrderDlg::PrintOrderDlg(const QString &orderId, QWidget *parent) : QDialog(parent), m_orderId(orderId)
{
    setObjectName(QStringLiteral("PrintOrderDlg"));
    setWindowTitle(QStringLiteral("Print PO"));
    DialogCommon::FitTitle(this);
    auto *layout = new QVBoxLayout(this);
    auto *order = new QPushButton(QStringLiteral("Print &Purchase Order"), this);
    order->setObjectName(QStringLiteral("printOrderButton"));
    auto *receipt = new QPushButton(QStringLiteral("Print &receipt/Label"), this);
    receipt->setObjectName(QStringLiteral("printReceiptButton"));
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    layout->addWidget(order);
    layout->addWidget(receipt);
    layout->addWidget(cancel);
    // accept() runs only when PrintKind returns true; otherwise the dialog stays open.
    connect(order, &QPushButton::clicked, this, [this] {
        if (PrintKind(PurchaseOrder))
            accept();
    });
    connect(receipt, &QPushButton::clicked, this, [this] {
        if (PrintKind(ReceiptLabel))
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int PrintOrderDlg::DoModal()
{
    // Accepted maps to IdOk; any other close maps to IdCancel.
    return exec() == QDialog::Accepted ? MsgBox::IdOk : MsgBox::IdCancel;
}

bool PrintOrderDlg::PrintKind(int kind)
{
    const QString html = OrderPages::OrderHtml(m_orderId, kind);
    // An order with no HTML returns false without showing a preview.
    if (html.isEmpty())
        return false;
    // The printer is declared outside the preview's scope so the settings chosen from the preview
    // are still there at the print step; the lambda holds it by reference and is only used while
    // the preview exists.
    QPrinter printer(QPrinter::HighResolution);
    {
        // The member reads the page first: Print asks for the printer over the
        // page, which stays when he cancels that; Close gives up.
        BrowserDlg preview(this);
        preview.SetTitle(windowTitle());
        preview.SetResizable(true);
        preview.SetHTML(html);
        preview.OfferPrint([this, &printer] { return ChoosePrinter(printer); });
        preview.exec();
        if (preview.Cancelled())
            return false;
    }
    // A print failure shows an error box and returns false.
    if (!HtmlPrinting::PrintHtml(html, printer)) {
        theApp().ShowMessageBox(QStringLiteral("The order could not be printed."), windowTitle(), MsgBox::IconError);
        return false;
    }
    return true;
}

bool PrintOrderDlg::ChoosePrinter(QPrinter &printer)
{
    // The printer dialog gets the active modal window (the preview while it is open) as its
    // parent, else this dialog, so it appears above whatever is showing.
    QWidget *over = QApplication::activeModalWidget();
    return HtmlPrinting::AskPrinter(printer, over ? over : this);
}
