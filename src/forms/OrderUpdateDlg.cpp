/*
 * Lets the seller record an order's invoice, status, shipping, adjustment and comment, and
 * optionally send them to the buyer. `Load` selects the order row, keeps it in edit mode, and
 * fills the controls from an earlier update or from defaults; the embedded browser shows the
 * order's details page. On Update, `Exchange` copies the controls into the row. With notify on,
 * the pipeline sends and then calls `Store`; with it off, `StoreRow` runs inside a local
 * transaction. Either way the row ends up marked updated and completed, and the host refreshes its
 * orders.
 */
#include "OrderUpdateDlg.h"
#include "FormControls.h"

#include "IFormHost.h"
#include "OrderPages.h"

#include "app/AppCore.h"
#include "app/Utils.h"
#include "app/XSettings.h"
#include "browser/CWebBrowser2.h"
#include "db/KVDatabase.h"
#include "net/XMarketPlaces.h"
#include "net/XRequest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Creates a named line edit capped at `limit` characters, 64 unless given.
QLineEdit *Edit(QWidget *parent, const char *name, int limit = 64)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(limit);
    return edit;
}

} // namespace

OrderUpdateDlg::OrderUpdateDlg(IFormHost *host, const QString &orderId, QWidget *parent)
    : QDialog(parent), m_host(host), m_orderId(orderId), m_pipeline(host)
{
    setObjectName(QStringLiteral("OrderUpdateDlg"));
    // While the pipeline is busy sending, the dialog is kept open.
    FormControls::StayOpenWhileSending(this, [this] { return m_pipeline.IsBusy(); });
    setWindowTitle(QStringLiteral("%1 - Purchase Order # %2 - Order Update")
                       .arg(OrderPages::MainTitle(parent), orderId));
    BuildControls();
    Load();
    // The page's payment-information command stores the buyer's contact: the
    // order is read again with it, and the form starts over from that row.
    connect(m_browser.get(), &CWebBrowser2::getContact, this, [this] {
        // The open edit is cancelled first so that `Load` can select the row again and call `Edit`
        // on fresh data.
        if (m_set.IsEditing())
            m_set.CancelUpdate();
        Load();
    });
}

OrderUpdateDlg::~OrderUpdateDlg()
{
    // When the dialog closes without an update, the edit opened by `Load` is cancelled so it does
    // not stay pending.
    if (m_set.IsEditing())
        m_set.CancelUpdate();
    // The view goes before the dialog's children are torn down.
    m_browser.reset();
}

// The order of this list sets the combo indexes. `Load` falls back to index 0, "Shipped", for a
// stored status that is not in the list.
QStringList OrderUpdateDlg::Statuses()
{
    return {QStringLiteral("Shipped"),         QStringLiteral("Out Of Stock"), QStringLiteral("Missing Payment"),
            QStringLiteral("Card Declined"),   QStringLiteral("Completed"),    QStringLiteral("Cancelled"),
            QStringLiteral("Ready for Customer Pickup")};
}

// Text that does not parse counts as no adjustment. For example, base 46 with " -6.5 " gives
// 39.50, while base 46 with "abc" or "" gives 46.00.
QString OrderUpdateDlg::TotalText(double baseTotal, const QString &adjustment)
{
    bool ok = false;
    double value = adjustment.trimmed().toDouble(&ok);
    if (!ok)
        value = 0;
    return Utils::FormatNumber(baseTotal + value, 2);
}

void OrderUpdateDlg::BuildControls()
{
    auto *top = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("This screen allows you to notify the buyer of any update of the order "
                                              "by entering the status information below."),
                               this);
    heading->setWordWrap(true);
    top->addWidget(heading);

    auto *middle = new QHBoxLayout;
    auto *form = new QFormLayout;
    m_order = Edit(this, "orderEdit");
    m_order->setReadOnly(true);
    m_invoice = Edit(this, "invoiceEdit");
    m_status = new QComboBox(this);
    m_status->setObjectName(QStringLiteral("statusCombo"));
    m_status->addItems(Statuses());
    m_shipDate = new QDateEdit(this);
    m_shipDate->setObjectName(QStringLiteral("shipDateEdit"));
    m_shipDate->setCalendarPopup(true);
    m_shipper = Edit(this, "shipperEdit");
    m_track = Edit(this, "trackEdit");
    m_adjustment = Edit(this, "adjustmentEdit");
    m_total = Edit(this, "totalEdit");
    m_total->setReadOnly(true);
    // The comment allows up to 1023 characters instead of the default 64.
    m_comment = Edit(this, "commentEdit", 1023);
    m_notify = new QCheckBox(QStringLiteral("&Notify the Buyer"), this);
    m_notify->setObjectName(QStringLiteral("notifyCheck"));
    // Notify starts checked, so `accept` sends the update to the buyer unless the member unticks
    // it.
    m_notify->setChecked(true);
    form->addRow(QStringLiteral("Order #"), m_order);
    form->addRow(QStringLiteral("&Invoice #"), m_invoice);
    form->addRow(QStringLiteral("&Status"), m_status);
    form->addRow(QStringLiteral("&Date Shipped"), m_shipDate);
    form->addRow(QStringLiteral("S&hipper"), m_shipper);
    form->addRow(QStringLiteral("&Tracking #"), m_track);
    form->addRow(QStringLiteral("&Adjustment"), m_adjustment);
    form->addRow(QStringLiteral("Total"), m_total);
    form->addRow(QStringLiteral("&Comment"), m_comment);
    form->addRow(QString(), m_notify);
    middle->addLayout(form);
    // The browser is owned by `m_browser` and not by the layout. The destructor releases it
    // explicitly.
    m_browser = std::make_unique<CWebBrowser2>(this, QStringLiteral("orderBrowser"));
    m_browser->Widget()->setMinimumSize(360, 300);
    middle->addWidget(m_browser->Widget(), 1);
    top->addLayout(middle, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Update"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &OrderUpdateDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &OrderUpdateDlg::reject);
    top->addWidget(buttons);
    // The total is recomputed on every change to the adjustment text.
    connect(m_adjustment, &QLineEdit::textChanged, this, &OrderUpdateDlg::UpdateTotal);
    resize(860, 520);
}

// The order ID is shown even when the row cannot be selected. In that case `m_loaded` stays false
// and `accept` does nothing. A successful load leaves the row in edit mode until the update is
// stored or cancelled.
void OrderUpdateDlg::Load()
{
    m_order->setText(m_orderId);
    if (m_orderId.isEmpty() || !m_set.SelectById(m_orderId))
        return;
    m_loaded = true;
    m_baseTotal = m_set.GetDouble("TOTAL_PRICE");
    m_set.Edit();
    // A row that was already updated gets its earlier values back. Otherwise the ship date is
    // today and the adjustment is 0.
    if (m_set.GetBool("IS_UPDATED")) {
        m_invoice->setText(m_set.GetText("U_INVOICE_NUM"));
        const int status = m_status->findText(m_set.GetText("U_STATUS"));
        // `findText` returns -1 for an unknown status, and `qMax` turns that into the first entry.
        m_status->setCurrentIndex(qMax(0, status));
        const QDateTime shipped = m_set.GetDate("U_SHIP_DATE");
        m_shipDate->setDate(shipped.isValid() ? shipped.date() : QDate::currentDate());
        m_shipper->setText(m_set.GetText("U_SHIPPER"));
        m_track->setText(m_set.GetText("U_TRACK_NUM"));
        m_adjustment->setText(Utils::FormatNumber(m_set.GetDouble("U_ADJUSTMENT"), 2));
        m_comment->setText(m_set.GetText("U_COMMENTS"));
    } else {
        m_shipDate->setDate(QDate::currentDate());
        m_adjustment->setText(QStringLiteral("0"));
    }
    UpdateTotal();
    RenderDetails();
    m_invoice->setFocus();
}

// Reads the order through a separate set instead of `m_set`, which is held in edit mode. An empty
// rendered page leaves the browser's current content unchanged.
void OrderUpdateDlg::RenderDetails()
{
    XOrderSet order;
    if (!order.SelectById(m_orderId))
        return;
    XmlDoc doc = XmlDoc::Create(QStringLiteral("order-form-details"));
    order.BuildDetailXml(doc.Root(), XOrderSet::DetailView);
    const QString html = OrderPages::Render(doc);
    if (!html.isEmpty())
        m_browser->ShowHtml(html);
}

int OrderUpdateDlg::DoModal()
{
    return exec() == QDialog::Accepted ? MsgBox::IdOk : MsgBox::IdCancel;
}

void OrderUpdateDlg::UpdateTotal()
{
    m_total->setText(TotalText(m_baseTotal, m_adjustment->text()));
}

// Parses the adjustment the same way `TotalText` does, so the stored `U_TOTAL_PRICE` matches the
// total shown. The ship date is stored at midnight.
void OrderUpdateDlg::Exchange()
{
    bool ok = false;
    double adjustment = m_adjustment->text().trimmed().toDouble(&ok);
    if (!ok)
        adjustment = 0;
    m_set.SetText("U_INVOICE_NUM", m_invoice->text());
    m_set.SetText("U_STATUS", m_status->currentText());
    m_set.SetDate("U_SHIP_DATE", QDateTime(m_shipDate->date(), QTime(0, 0)));
    m_set.SetText("U_SHIPPER", m_shipper->text());
    m_set.SetText("U_TRACK_NUM", m_track->text());
    m_set.SetDouble("U_ADJUSTMENT", adjustment);
    m_set.SetDouble("U_TOTAL_PRICE", m_baseTotal + adjustment);
    m_set.SetText("U_COMMENTS", m_comment->text());
}

void OrderUpdateDlg::BuildRequest(XRequest &request)
{
    m_set.BuildOrderUpdateXml(request);
}

// Without a server `create_time`, the empty text makes `StoreRow` use the current time instead.
void OrderUpdateDlg::Store(const XRequest &answer)
{
    const XmlTime created = answer.GetResponseDate(QStringLiteral("create_time"));
    StoreRow(created ? SqlValue::FormatSeconds(created) : QString());
}

// Returns an empty market.
XMarketPlace OrderUpdateDlg::RefusingMarket() const
{
    return {};
}

// A failed `Update` raises an error. `accept` catches it on the local path and shows the message.
void OrderUpdateDlg::StoreRow(const QString &updateTime)
{
    if (updateTime.isEmpty())
        m_set.SetNow("U_UPDATE_TIME");
    else
        m_set.SetText("U_UPDATE_TIME", updateTime);
    m_set.SetBool("IS_UPDATED", true);
    // Whatever status was chosen, the updated order, and only it, is completed.
    m_set.SetInt("STATUS_CODE", 5);
    m_set.SetText("STATUS", QStringLiteral("Completed"));
    if (!m_set.Update())
        throw std::runtime_error("The order is no longer stored.");
}

// The buyer's name goes into the success text, and the confirmation setting controls whether the
// pipeline asks before sending.
SubmitSpec OrderUpdateDlg::Spec(const QString &buyer)
{
    SubmitSpec spec;
    spec.operation = QStringLiteral("newOrderUpdate");
    spec.failureCaption = QStringLiteral("Cannot update the order");
    spec.recordWord = QStringLiteral("order update");
    spec.sender = RefusalSender::OrderUpdate;
    spec.confirmSetting = Setting::SendOrderUpdConfirm;
    spec.successText = QStringLiteral("Your completed order information was sent to %1. The status of this order "
                                      "changed to \"completed\" and the order was moved to the the \"Completed "
                                      "Sales\" folder.")
                           .arg(buyer);
    return spec;
}

void OrderUpdateDlg::accept()
{
    // Ignored while nothing is loaded or a send is still running, so a second click cannot start
    // another send.
    if (!m_loaded || m_pipeline.IsBusy())
        return;
    // The controls are copied into the row before the path is chosen, so both paths store the same
    // values.
    Exchange();
    if (m_notify->isChecked()) {
        const SubmitSpec spec = Spec(m_set.GetText("C_NAME"));
        const FormOutcome outcome = m_pipeline.Run(*this, spec);
        // Only a sent outcome, whether stored or not, closes the dialog. Any other outcome leaves
        // it open with the edits kept.
        if (outcome != FormOutcome::Sent && outcome != FormOutcome::SentNotStored)
            return;
    } else {
        // Without notification the row is stored locally. The transaction is committed only if
        // `StoreRow` does not throw; on an exception the message is shown and the dialog stays
        // open.
        try {
            SqlTransaction scope(theDatabase().Connection());
            StoreRow(QString());
            scope.Commit();
        } catch (const std::exception &e) {
            theApp().ShowMessageBox(QString::fromUtf8(e.what()), QStringLiteral("Cannot update the order"),
                                    MsgBox::IconError);
            return;
        }
    }
    // The host's order lists are refreshed only after a sent or stored update.
    if (m_host)
        m_host->RefreshOrders();
    QDialog::accept();
}
