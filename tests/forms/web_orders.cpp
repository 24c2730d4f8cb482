// The seller's order forms over a real web engine: the update's totals,
// what is sent and stored, and printing to a PDF file.

#include "OrderFixture.h"

#include "browser/CWebBrowser2.h"
#include "forms/OrderUpdateDlg.h"
#include "forms/PrintOrderDlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Prints to a PDF file in place of asking for a printer.
class PdfPrintOrderDlg : public PrintOrderDlg
{
public:
    // Stands in for the printer choice so printing goes to a PDF file at the given path.
    PdfPrintOrderDlg(const QString &id, QString file) : PrintOrderDlg(id), m_file(std::move(file)) {}
    // Print dialogs the member cancels before one he agrees to.
    int cancels = 0;
    int asked = 0;

protected:
    // The first cancels calls fail as if the print dialog had been cancelled; later ones set PDF
    // output to m_file; asked counts every call, so with cancels 1 the first call returns false
    // and the second prints.
    bool ChoosePrinter(QPrinter &printer) override
    {
        if (asked++ < cancels)
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_file);
        return true;
    }

private:
    QString m_file;
};

void ClickOk(QDialog &dlg)
{
    QTest::mouseClick(dlg.findChild<QPushButton *>("okButton"), Qt::LeftButton);
}

} // namespace

class WebOrders : public QObject
{
    Q_OBJECT
private slots:
    void totals_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("total");
        // The fixture's order totals 100.00, so -10 gives 90.00.
        QTest::newRow("discount") << "-10" << "90.00";
        QTest::newRow("surcharge") << "2.5" << "102.50";
        // Text that is not a number adds nothing.
        QTest::newRow("not a number") << "abc" << "100.00";
    }
    void totals()
    {
        QFETCH(QString, typed);
        QFETCH(QString, total);
        WebFormsFixture f;
        f.AddOrder("O-1");
        OrderUpdateDlg dlg(&f.host, "O-1");
        dlg.show();
        auto *adjustment = dlg.findChild<QLineEdit *>("adjustmentEdit");
        // Selecting first makes the typed text replace the adjustment already shown.
        adjustment->selectAll();
        QTest::keyClicks(adjustment, typed);
        QCOMPARE(dlg.findChild<QLineEdit *>("totalEdit")->text(), total);
    }

    void withoutNotifyNothingIsSent()
    {
        WebFormsFixture f;
        f.AddOrder("O-1");
        OrderUpdateDlg dlg(&f.host, "O-1");
        dlg.show();
        QTest::keyClicks(dlg.findChild<QLineEdit *>("invoiceEdit"), "INV-7");
        // The click turns notification off, so OK must save locally without posting.
        QTest::mouseClick(dlg.findChild<QCheckBox *>("notifyCheck"), Qt::LeftButton);
        ClickOk(dlg);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(f.Posts("newOrderUpdate"), 0);
        // The update is still stored: invoice, IS_UPDATED 1 and status code 5.
        QCOMPARE(f.Text("SELECT U_INVOICE_NUM || '|' || IS_UPDATED || '|' || STATUS_CODE FROM Orders WHERE ID = 'O-1'"),
                 QString("INV-7|1|5"));
        // With no server answer the update time is filled locally.
        QVERIFY(!f.Text("SELECT U_UPDATE_TIME FROM Orders WHERE ID = 'O-1'").isEmpty());
        QVERIFY(f.host.log.Calls().contains("RefreshOrders"));
    }

    void failedNotifyStoresNothing()
    {
        WebFormsFixture f;
        // A failing code 5 must leave the order exactly as stored.
        f.server.Script("newOrderUpdate", Answer(5, {}, "Order is closed"));
        f.AddOrder("O-1");
        OrderUpdateDlg dlg(&f.host, "O-1");
        dlg.show();
        QTest::keyClicks(dlg.findChild<QLineEdit *>("invoiceEdit"), "INV-7");
        ClickOk(dlg);
        QCOMPARE(f.Posts("newOrderUpdate"), 1);
        QVERIFY(dlg.isVisible());
        QCOMPARE(f.t.dialogs.log.Count("MessageBox|Order is closed|Cannot update the order"), 1);
        // IFNULL because the invoice number is still NULL after the failure.
        QCOMPARE(f.Text("SELECT IFNULL(U_INVOICE_NUM, '') || '|' || IS_UPDATED || '|' || STATUS_CODE FROM Orders"),
                 QString("|0|1"));
    }

    // Of two orders only the updated one is completed, with the server's time.
    void notifiedUpdateCompletesOnlyItsOrder()
    {
        WebFormsFixture f;
        f.server.Script("newOrderUpdate", Answer(0, "<create_time>2009-05-06 07:08:09</create_time>"));
        f.AddOrder("O-1");
        f.AddOrder("O-2");
        OrderUpdateDlg dlg(&f.host, "O-2");
        dlg.show();
        auto *adjustment = dlg.findChild<QLineEdit *>("adjustmentEdit");
        adjustment->selectAll();
        QTest::keyClicks(adjustment, "-10");
        ClickOk(dlg);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        const QByteArray body = f.LastBody("newOrderUpdate");
        // The body names only O-2 with total 100 - 10 = 90.
        QVERIFY2(body.contains("<order_id>O-2</order_id>") && body.contains("<total>90"), body.constData());
        QCOMPARE(f.Count("SELECT COUNT(*) FROM Orders WHERE STATUS_CODE = 5"), 1);
        QCOMPARE(f.Text("SELECT STATUS || '|' || U_TOTAL_PRICE || '|' || U_UPDATE_TIME FROM Orders WHERE ID = 'O-2'"),
                 QString("Completed|90.0|2009-05-06 07:08:09"));
        // O-1 keeps its status.
        QCOMPARE(f.Text("SELECT STATUS FROM Orders WHERE ID = 'O-1'"), QString("Read"));
    }

    // The buyer's contact arriving reads the order again: the form shows the stored update.
    void contactArrivalReloadsTheOrder()
    {
        WebFormsFixture f;
        f.AddOrder("O-1");
        // Stored update: invoice INV-1 and an adjustment of 5.
        theDatabase().Execute("UPDATE Orders SET IS_UPDATED = 1, U_INVOICE_NUM = 'INV-1', U_ADJUSTMENT = 5");
        OrderUpdateDlg dlg(&f.host, "O-1");
        dlg.show();
        auto *invoice = dlg.findChild<QLineEdit *>("invoiceEdit");
        invoice->selectAll();
        // Typed text that the reload must throw away.
        QTest::keyClicks(invoice, "typed");
        // The total changes after the form has opened, so the shown total only follows if the
        // order is read again.
        theDatabase().Execute("UPDATE Orders SET TOTAL_PRICE = 120");
        dlg.Browser()->NotifyGetContact();
        QCOMPARE(invoice->text(), QString("INV-1"));
        // The reloaded total is 120 + 5 = 125.00.
        QCOMPARE(dlg.findChild<QLineEdit *>("totalEdit")->text(), QString("125.00"));
    }

    // The preview offers Print and Close: Print prints, Close closes; a
    // print dialog cancelled leaves the preview to print or close.
    void printsToPdf_data()
    {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<bool>("printed");
        QTest::newRow("Print") << QStringList{"print"} << true;
        QTest::newRow("Close") << QStringList{"close"} << false;
        QTest::newRow("print dialog cancelled, then Print") << QStringList{"print", "print"} << true;
        QTest::newRow("print dialog cancelled, then Close") << QStringList{"print", "close"} << false;
    }
    void printsToPdf()
    {
        QFETCH(QStringList, buttons);
        QFETCH(bool, printed);
        WebFormsFixture f;
        f.AddOrder("O-1");
        QTemporaryDir dir;
        const QString pdf = dir.filePath("order.pdf");
        PdfPrintOrderDlg dlg("O-1", pdf);
        // Every print click but the last is cancelled; for print then close, cancels is 1 and the
        // single print is cancelled.
        dlg.cancels = int(buttons.size()) - 1;
        dlg.show();
        QStringList offered;
        bool previewStayed = true;
        // Records the preview's button texts, then after 300 ms clicks the buttons in order,
        // noting before each click whether the preview was still open.
        WhenChildShown(&dlg, "BrowserDlg", [&offered, &previewStayed, buttons](QDialog *preview) {
            for (QPushButton *b : preview->findChildren<QPushButton *>())
                offered << b->text();
            QTimer::singleShot(300, preview, [preview, buttons, &previewStayed] {
                for (const QString &button : buttons) {
                    previewStayed = previewStayed && preview->isVisible();
                    QTest::mouseClick(preview->findChild<QPushButton *>(button), Qt::LeftButton);
                }
            });
        });
        // The preview runs from this click; all checks below run after it returns.
        QTest::mouseClick(dlg.findChild<QPushButton *>("printOrderButton"), Qt::LeftButton);
        QVERIFY(previewStayed);
        // ChoosePrinter is asked once per print click.
        QCOMPARE(dlg.asked, int(buttons.count("print")));
        offered.sort();
        // The texts carry their & mnemonic markers.
        QCOMPARE(offered, (QStringList{"&Close", "&Print"}));
        QCOMPARE(dlg.result() == int(QDialog::Accepted), printed);
        // The form closes only when the order was printed.
        QCOMPARE(dlg.isVisible(), !printed);
        QFile file(pdf);
        QCOMPARE(file.exists(), printed);
        if (printed) {
            QVERIFY(file.open(QIODevice::ReadOnly));
            // More than 1000 bytes and a %PDF- header show a real document was written.
            QVERIFY(file.size() > 1000);
            QCOMPARE(file.read(5), QByteArray("%PDF-"));
        }
    }
};

KORVANT_WEB_TEST_MAIN(WebOrders)
#include "web_orders.moc"
