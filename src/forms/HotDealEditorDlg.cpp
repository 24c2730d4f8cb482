/*
 * A dialog in which a member composes a hot deal (make, model, product fields, notes and up to
 * HotDealForm::PictureRows pictures) and then previews or submits it. Exchange copies every
 * control into the HotDealForm m_form, and both Preview and Submit call it first, so the form
 * matches what is on screen. Submit runs m_form through m_pipeline, then opens the server's
 * payment page in a BrowserDlg. Depending on how the member leaves that page, the deal is stored
 * as new or withdrawn. While the pipeline is busy, StayOpenWhileSending keeps the dialog from
 * closing.
 */
#include "HotDealEditorDlg.h"

#include "PictureSlots.h"
#include "FormControls.h"
#include "dialogs/GuiUtils.h"

#include "IFormHost.h"

#include "app/AppCore.h"
#include "app/WaitCursor.h"
#include "browser/BrowserDlg.h"
#include "dialogs/ComboItemSink.h"
#include "net/MetaUtils.h"
#include "net/XMetaData.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The notes are capped to this length in Exchange; the notes edit itself has no typing limit.
constexpr int NotesLimit = 65535;
// Serves as the placeholder for make and model and as the year's starting text.
const QString AnyItem = QStringLiteral("Any");

// Unlike FormControls::Edit, this takes a QString name and caps the text length.
QLineEdit *Edit(QWidget *parent, const QString &name, int limit)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(limit);
    return edit;
}

QPushButton *Button(QWidget *parent, const QString &text, const char *name)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

HotDealEditorDlg::HotDealEditorDlg(IFormHost *host, QWidget *parent) : QDialog(parent), m_host(host), m_pipeline(host)
{
    setObjectName(QStringLiteral("HotDealEditorDlg"));
    // The lambda asks m_pipeline each time the window receives an event, so the dialog is held
    // open exactly while a submit is in flight.
    FormControls::StayOpenWhileSending(this, [this] { return m_pipeline.IsBusy(); });
    setWindowTitle(QStringLiteral("New Hot Deal"));
    BuildControls();
}

void HotDealEditorDlg::BuildControls()
{
    auto *top = new QVBoxLayout(this);
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    for (const char *text : {"Sell your surplus, overstock, and non-inventory item(s)!", "Get rid of it today!"}) {
        auto *label = new QLabel(QLatin1String(text), this);
        label->setFont(bold);
        top->addWidget(label);
    }

    auto *grid = new QGridLayout;
    // Places a label in column c and its control in column c + 1, and the label's mnemonic focuses
    // the control.
    const auto row = [this, grid](int r, int c, const QString &label, QWidget *control) {
        auto *text = new QLabel(label, this);
        text->setBuddy(control);
        grid->addWidget(text, r, c);
        grid->addWidget(control, r, c + 1);
    };
    m_make = new QComboBox(this);
    m_make->setObjectName(QStringLiteral("makeCombo"));
    m_model = new QComboBox(this);
    m_model->setObjectName(QStringLiteral("modelCombo"));
    m_year = Edit(this, QStringLiteral("yearEdit"), 64);
    m_year->setText(AnyItem);
    m_title = Edit(this, QStringLiteral("productEdit"), 128);
    m_price = Edit(this, QStringLiteral("priceEdit"), 64);
    m_quantity = Edit(this, QStringLiteral("quantityEdit"), 64);
    m_stock = Edit(this, QStringLiteral("stockEdit"), 128);
    m_application = Edit(this, QStringLiteral("applicationEdit"), 128);
    row(0, 0, QStringLiteral("Ma&ke"), m_make);
    row(0, 2, QStringLiteral("Mo&del"), m_model);
    row(1, 0, QStringLiteral("&Year"), m_year);
    row(1, 2, QStringLiteral("&Product"), m_title);
    row(2, 0, QStringLiteral("&Unit Price"), m_price);
    row(2, 2, QStringLiteral("&Quantity"), m_quantity);
    row(3, 0, QStringLiteral("Stock &#"), m_stock);
    row(3, 2, QStringLiteral("&Application"), m_application);
    // Columns 1 and 3 hold the controls, so they share the spare width while the labels keep their
    // natural width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    top->addLayout(grid);

    auto *prompt = new QLabel(QStringLiteral("Describe the product (condition, terms, shipping):"), this);
    top->addWidget(prompt);
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("notesEdit"));
    GuiUtils::TabMovesOn(m_notes);
    prompt->setBuddy(m_notes);
    // Stretch 1 gives the notes all of the spare height when the dialog grows.
    top->addWidget(m_notes, 1);

    auto *pictures = new QGroupBox(QStringLiteral("Pictures"), this);
    auto *pg = new QGridLayout(pictures);
    for (int i = 0; i < HotDealForm::PictureRows; ++i) {
        m_paths[i] = Edit(pictures, QStringLiteral("imageEdit%1").arg(i + 1), 260);
        m_titles[i] = Edit(pictures, QStringLiteral("titleEdit%1").arg(i + 1), 128);
        auto *browse = Button(pictures, QStringLiteral("..."), "browseButton");
        // Each button is renamed with its row number, browseButton1, browseButton2 and so on.
        browse->setObjectName(QStringLiteral("browseButton%1").arg(i + 1));
        auto *label = new QLabel(QStringLiteral("Picture %1").arg(i + 1), pictures);
        label->setBuddy(m_paths[i]);
        pg->addWidget(label, i, 0);
        pg->addWidget(m_paths[i], i, 1);
        pg->addWidget(browse, i, 2);
        pg->addWidget(new QLabel(QStringLiteral("Title"), pictures), i, 3);
        pg->addWidget(m_titles[i], i, 4);
        // The row's path edit is captured by pointer; it is a child of this dialog, which is also
        // the connection's context, so the pointer lives as long as the lambda.
        QLineEdit *path = m_paths[i];
        connect(browse, &QPushButton::clicked, this, [path] {
            const QString file = theApp().AskOpenFileName(
                QStringLiteral("Select Picture"),
                QStringLiteral("Image files (*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.BMP;*.GIF;*.JPG;*.JPEG;*.PNG)"
                               "|*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.BMP;*.GIF;*.JPG;*.JPEG;*.PNG||"),
                path->text(), FileFolders::Kind::Pictures);
            // An empty answer leaves the path as it was.
            if (!file.isEmpty())
                path->setText(file);
        });
    }
    // The path column gets twice the spare width of the title column.
    pg->setColumnStretch(1, 2);
    pg->setColumnStretch(4, 1);
    top->addWidget(pictures);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *preview = Button(this, QStringLiteral("Pre&view"), "previewButton");
    auto *submit = Button(this, QStringLiteral("&Submit"), "submitButton");
    auto *cancel = Button(this, QStringLiteral("&Cancel"), "cancelButton");
    buttons->addWidget(preview);
    buttons->addWidget(submit);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    connect(preview, &QPushButton::clicked, this, &HotDealEditorDlg::Preview);
    connect(submit, &QPushButton::clicked, this, &HotDealEditorDlg::Submit);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // With the metadata loaded, the make box gets the makes under "Any" and the model box is reset
    // against the chosen make; without it, both boxes offer only "Any".
    if (Globals::As<XMetaData>(GlobalSlot::Meta)) {
        ComboItemSink make(m_make), model(m_model);
        MetaUtils fill(theMeta());
        fill.FillCombo(make, 0, AnyItem, true, QString());
        fill.ResetDependentCombo(make, model, 1, AnyItem, AnyItem);
    } else {
        m_make->addItem(AnyItem);
        m_model->addItem(AnyItem);
    }
    // Starts the model box on its first item once both boxes are filled.
    m_model->setCurrentIndex(0);
    connect(m_make, &QComboBox::currentIndexChanged, this, [this] {
        // Without the metadata, changes of make are ignored and the single "Any" model stays.
        if (!Globals::As<XMetaData>(GlobalSlot::Meta))
            return;
        ComboItemSink make(m_make), model(m_model);
        MetaUtils(theMeta()).ResetDependentCombo(make, model, 1, AnyItem, AnyItem);
        // If the reset leaves no model selected, the first one is chosen so the box does not show
        // blank.
        if (m_model->currentIndex() < 0 && m_model->count() > 0)
            m_model->setCurrentIndex(0);
    });
    resize(640, 620);
}

int HotDealEditorDlg::DoModal()
{
    // Accepted maps to IdOk; any other result maps to IdCancel.
    return exec() == QDialog::Accepted ? MsgBox::IdOk : MsgBox::IdCancel;
}

void HotDealEditorDlg::Exchange()
{
    m_form.make = m_make->currentText();
    m_form.model = m_model->currentText();
    m_form.year = m_year->text();
    m_form.title = m_title->text();
    m_form.price = m_price->text();
    m_form.quantity = m_quantity->text();
    m_form.stockNumber = m_stock->text();
    m_form.application = m_application->text();
    // The notes are cut here: 70000 typed characters reach the form as the first 65535.
    m_form.notes = m_notes->toPlainText().left(NotesLimit);
    // Picture rows are copied by index, so each title stays paired with its own path even when an
    // earlier row is empty.
    for (int i = 0; i < HotDealForm::PictureRows; ++i) {
        m_form.picturePath[i] = m_paths[i]->text();
        m_form.pictureTitle[i] = m_titles[i]->text();
    }
}

void HotDealEditorDlg::Preview()
{
    // The wait cursor lasts for the whole function, the preview browser's modal run included.
    WaitCursor wait;
    Exchange();
    // PreparePage writes the page to PagePath(); if that fails, no preview opens.
    if (!m_form.PreparePage())
        return;
    BrowserDlg dlg(this);
    dlg.SetTitle(QStringLiteral("Hot Deal Preview"));
    dlg.SetResizable(true);
    // The preview loads the file just written, as a local file URL.
    dlg.SetURL(QUrl::fromLocalFile(HotDealForm::PagePath()).toString());
    dlg.exec();
}

void HotDealEditorDlg::Submit()
{
    // Ignores a second Submit while the first is still being sent.
    if (m_pipeline.IsBusy())
        return;
    Exchange();
    // The title is trimmed, so a product made only of spaces is refused.
    if (m_form.title.trimmed().isEmpty()) {
        theApp().ShowMessageBox(QStringLiteral("The \"Product\" must be entered."), QStringLiteral("Korvant"),
                                MsgBox::IconWarning);
        m_title->setFocus();
        return;
    }
    // Any outcome other than Sent returns here, leaving the dialog open.
    if (m_form.Submit(m_pipeline) != FormOutcome::Sent)
        return;
    // The server's address may have changed during the send: the page takes
    // card data, so it never loads in clear.
    const QString paymentUrl = m_form.PaymentUrl();
    if (paymentUrl.isEmpty()) {
        theApp().ShowMessageBox(HotDealForm::PaymentInClearText(), QStringLiteral("Korvant"), MsgBox::IconError);
        m_form.WithdrawDeal();
        // The dialog closes whether or not the withdrawal succeeded; WithdrawDeal reports its own
        // outcome.
        accept();
        return;
    }
    BrowserDlg payment(this);
    payment.SetTitle(QStringLiteral("Hot Deal Payment"));
    payment.SetResizable(true);
    payment.SetURL(paymentUrl);
    payment.exec();
    // If the payment page was cancelled, the deal is withdrawn. Otherwise it is stored as new and
    // the host's hot deals are refreshed.
    if (!payment.Cancelled()) {
        if (m_form.StoreDeal()) {
            // A dialog with no host skips the refresh.
            if (m_host)
                m_host->RefreshMyHotDeals(true);
            theApp().ShowMessageBox(QStringLiteral("Thank you. Your Hot Deal has been sent successfully."),
                                    QStringLiteral("Korvant"), MsgBox::IconInformation);
        }
    } else {
        m_form.WithdrawDeal();
    }
    // Every path that follows a sent deal ends by accepting the dialog.
    accept();
}
