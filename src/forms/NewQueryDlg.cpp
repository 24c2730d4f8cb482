/*
 * Builds and runs the part query dialog. BuildControls lays out the marketplace, vehicle and part
 * groups once. OnInitDialog copies the form's query record into the controls, and SaveToRecord
 * copies them back after checking the max price. Submit saves, then hands the form's send to
 * SubmitFromWindow, with SetBusy turning the buttons off during the exchange. Submit And Close
 * ends the dialog with Accepted; Submit And New resets the form but keeps the vehicle, clears the
 * combos and loads again. m_initialised stays false while controls are being filled, so change
 * handlers that check it do nothing during loading. YearSpinBox uses its minimum to stand for "no
 * year".
 */
#include "NewQueryDlg.h"

#include "FormControls.h"
#include "FormWidgets.h"

#include "app/AppCore.h"
#include "app/Constants.h"
#include "dialogs/ComboItemSink.h"
#include "dialogs/DataExchange.h"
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
#include <QSpinBox>
#include <QVBoxLayout>

using namespace FormControls;
using FormWidgets::FillFixed;
using FormWidgets::SelectText;

// The step below the first year is "no year": the box shows nothing.
QValidator::State YearSpinBox::validate(QString &text, int &pos) const
{
    // Empty or blank text is accepted so the user can erase the year. Anything else goes through
    // the normal spin-box check.
    return text.trimmed().isEmpty() ? QValidator::Acceptable : QSpinBox::validate(text, pos);
}

int YearSpinBox::valueFromText(const QString &text) const
{
    // Erased text maps back to the minimum, which is the "no year" step.
    return text.trimmed().isEmpty() ? minimum() : QSpinBox::valueFromText(text);
}

QString YearSpinBox::textFromValue(int value) const
{
    // The minimum step, and anything below it, shows as a blank box instead of a number.
    return value <= minimum() ? QString() : QSpinBox::textFromValue(value);
}

// Text that is not a number, or an empty string, falls to the minimum and shows blank. setValue
// clamps to the range, so "1850" with a range of 1899..2500 becomes 1899, which also shows blank.
void YearSpinBox::SetYear(const QString &year)
{
    bool ok = false;
    const int value = year.trimmed().toInt(&ok);
    setValue(ok ? value : minimum());
}

QString YearSpinBox::Year() const
{
    // The record gets an empty string for the "no year" step. For example, value 2005 gives
    // "2005".
    return value() <= minimum() ? QString() : QString::number(value());
}

namespace {

constexpr int YearMin = 1900;
constexpr int YearMax = 2500;

} // namespace

// The form and pipeline are both built on the same host. The lambda lets FormControls ask whether
// a send is still running.
NewQueryDlg::NewQueryDlg(IFormHost *host, const QString &caption, QWidget *parent)
    : FormDialog(parent, QStringLiteral("NewQueryDlg"), QStringLiteral("New Query")), m_form(host), m_pipeline(host),
      m_caption(caption)
{
    BuildControls();
    Place(QStringLiteral("NewQuery"));
    FormControls::StayOpenWhileSending(this, [this] { return m_pipeline.IsBusy(); });
}

NewQueryDlg::~NewQueryDlg() = default;

void NewQueryDlg::BuildControls()
{
    auto *top = new QVBoxLayout(this);

    m_market = AddSendTo(top, this);

    auto *vehicle = new QGroupBox(QStringLiteral("Vehicle"), this);
    auto *vg = new QGridLayout(vehicle);
    m_make = Combo(vehicle, "makeCombo");
    m_model = Combo(vehicle, "modelCombo", true);
    m_year = new YearSpinBox(vehicle);
    m_year->setObjectName(QStringLiteral("yearEdit"));
    // The range starts one below YearMin, which gives 1899..2500. The extra bottom step is the
    // blank "no year" value.
    m_year->setRange(YearMin - 1, YearMax);
    m_fields.bodyStyle = Combo(vehicle, "bodyStyleCombo");
    m_fields.transmission = Combo(vehicle, "transmissionCombo");
    m_fields.axle = Combo(vehicle, "axleCombo");
    m_vin = Edit(vehicle, "vinEdit");
    m_fields.engine = Combo(vehicle, "engineCombo");
    m_fields.engineSize = Edit(vehicle, "engineSizeEdit");
    m_fields.engineUnit = Combo(vehicle, "engineUnitCombo");
    m_fields.engineUnit->setMinimumContentsLength(4);
    m_fields.delivery = Combo(vehicle, "deliveryCombo");
    m_fields.fuel = Combo(vehicle, "fuelCombo");
    m_fields.aspiration = Combo(vehicle, "aspirationCombo");
    // The size edit and its unit combo are joined into one widget so they share a single grid cell
    // in row 4.
    QWidget *engineSize = Beside(vehicle, m_fields.engineSize, m_fields.engineUnit);
    AddRow(vg, 0, 0, QStringLiteral("Ma&ke"), m_make);
    AddRow(vg, 0, 2, QStringLiteral("Mo&del"), m_model);
    AddRow(vg, 1, 0, QStringLiteral("&Year"), m_year);
    AddRow(vg, 1, 2, QStringLiteral("&Body Style"), m_fields.bodyStyle);
    AddRow(vg, 2, 0, QStringLiteral("&Transmission"), m_fields.transmission);
    AddRow(vg, 2, 2, QStringLiteral("A&xle"), m_fields.axle);
    AddRow(vg, 3, 0, QStringLiteral("&VIN"), m_vin);
    AddRow(vg, 3, 2, QStringLiteral("En&gine Type"), m_fields.engine);
    AddRow(vg, 4, 0, QStringLiteral("Engine Si&ze"), engineSize, m_fields.engineSize);
    AddRow(vg, 4, 2, QStringLiteral("F&uel Delivery"), m_fields.delivery);
    AddRow(vg, 5, 0, QStringLiteral("&Fuel"), m_fields.fuel);
    AddRow(vg, 5, 2, QStringLiteral("As&piration"), m_fields.aspiration);
    vg->setColumnStretch(1, 1);
    vg->setColumnStretch(3, 1);
    top->addWidget(vehicle);

    auto *part = new QGroupBox(QStringLiteral("Part"), this);
    auto *pg = new QGridLayout(part);
    m_partNumber = Edit(part, "partNumberEdit");
    m_condition = Combo(part, "conditionCombo");
    m_category = Combo(part, "categoryCombo");
    m_partName = Combo(part, "partNameCombo", true);
    m_pick = new QPushButton(QStringLiteral("..."), part);
    m_pick->setObjectName(QStringLiteral("pickPartButton"));
    m_pick->setFixedWidth(30);
    auto *nameBox = new QWidget(part);
    auto *nameRow = new QHBoxLayout(nameBox);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->addWidget(m_partName, 1);
    nameRow->addWidget(m_pick);
    m_quantity = new QSpinBox(part);
    m_quantity->setObjectName(QStringLiteral("quantitySpin"));
    // Quantity runs from 1 to 100. This is why OnInitDialog raises a stored 0 to 1 before setting
    // it.
    m_quantity->setRange(1, 100);
    m_maxPrice = Edit(part, "maxPriceEdit");
    m_fields.color = Edit(part, "colorEdit");
    m_fields.side = Combo(part, "sideCombo");
    m_fields.wheelWidth = Combo(part, "wheelWidthCombo");
    m_fields.wheelHeight = Combo(part, "wheelHeightCombo");
    m_timeFrame = Combo(part, "timeFrameCombo");
    AddRow(pg, 0, 0, QStringLiteral("Part &#"), m_partNumber);
    AddRow(pg, 0, 2, QStringLiteral("Part Condition"), m_condition);
    AddRow(pg, 1, 0, QStringLiteral("Part Category"), m_category);
    AddRow(pg, 1, 2, QStringLiteral("Part &Name"), nameBox, m_partName);
    AddRow(pg, 2, 0, QStringLiteral("&Quantity"), m_quantity);
    AddRow(pg, 2, 2, QStringLiteral("Max Pric&e"), m_maxPrice);
    AddRow(pg, 3, 0, QStringLiteral("Co&lor"), m_fields.color);
    AddRow(pg, 3, 2, QStringLiteral("S&ide"), m_fields.side);
    AddRow(pg, 4, 0, QStringLiteral("Wheel &Width"), m_fields.wheelWidth);
    AddRow(pg, 4, 2, QStringLiteral("Wheel &Height"), m_fields.wheelHeight);
    AddRow(pg, 5, 0, QStringLiteral("Time F&rame"), m_timeFrame);
    pg->setColumnStretch(1, 1);
    pg->setColumnStretch(3, 1);
    top->addWidget(part);

    m_fields.notes = AddNotes(top, this, QStringLiteral("N&otes"), 70, PartFields::NotesLimit);
    m_cost = CostLabel(this);

    m_submitClose = new QPushButton(QStringLiteral("&Submit And Close"), this);
    m_submitClose->setObjectName(QStringLiteral("submitCloseButton"));
    m_submitClose->setDefault(true);
    m_submitNew = new QPushButton(QStringLiteral("Submit &And New"), this);
    m_submitNew->setObjectName(QStringLiteral("submitNewButton"));
    m_close = new QPushButton(QStringLiteral("&Close"), this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cost);
    buttons->addStretch(1);
    buttons->addWidget(m_submitClose);
    buttons->addWidget(m_submitNew);
    buttons->addWidget(m_close);
    top->addLayout(buttons);

    // Both helpers get this predicate so their handlers can ignore changes made while OnInitDialog
    // is filling the combos.
    auto live = [this] { return m_initialised; };
    // The last callback recomputes the cost from the part name's current text.
    m_parts = std::make_unique<PartNameBoxes>(this, m_condition, m_category, m_partName, m_pick,
                                              PartNameController::Placeholders(), live,
                                              [this] { RefreshCost(m_partName->currentText()); });
    FollowMake(m_make, m_model, Korvant::MarketParts, PartQueryForm::ModelPlaceholder, live);
    // The category and name given here come from the query record, not from the combos, so a
    // condition change rebuilds the part names around the last loaded or saved values.
    connect(m_condition, &QComboBox::currentIndexChanged, this, [this] {
        if (m_initialised)
            m_parts->Names().ConditionChanged(m_form.Query().GetText("P_CATEGORY"), m_form.Query().GetText("P_NAME"));
    });
    connect(m_submitClose, &QPushButton::clicked, this, &NewQueryDlg::OnSubmitAndClose);
    connect(m_submitNew, &QPushButton::clicked, this, &NewQueryDlg::OnSubmitAndNew);
    connect(m_close, &QPushButton::clicked, this, &NewQueryDlg::reject);
}

void NewQueryDlg::OnInitDialog()
{
    // This is cleared first, so every signal raised while the controls are refilled below is
    // ignored by the guarded handlers.
    m_initialised = false;
    const XQuerySet &q = m_form.Query();
    const XMetaData::FixedLists &fixed = theMeta().Fixed();
    MetaUtils fill(theMeta());

    setWindowTitle(m_caption);
    FillSendTo(m_market, this, m_form);
    m_year->SetYear(q.GetText("V_YEAR"));
    ComboItemSink make(m_make);
    // The make combo gets a placeholder first and selects the stored V_MAKE. FillModels then fills
    // models for that make and selects the stored V_MODEL.
    fill.FillCombo(make, 0, QStringLiteral("-- Select Make --"), false, q.GetText("V_MAKE"));
    FillModels(m_make, m_model, Korvant::MarketParts, PartQueryForm::ModelPlaceholder, q.GetText("V_MODEL"));
    m_vin->setText(q.GetText("V_VIN"));

    m_partNumber->setText(q.GetText("P_NUMBER"));
    m_quantity->setValue(qMax(1, q.GetInt("P_QUANTITY")));
    const double price = q.GetDouble("P_MAX_PRICE");
    // Zero shows as "0" and any other price with two decimals; for example, 12.5 becomes "12.50".
    m_maxPrice->setText(price == 0.0 ? QStringLiteral("0") : QString::number(price, 'f', 2));
    // Items are appended, so a reload must be preceded by ClearCombos, as OnSubmitAndNew does.
    m_condition->addItems(fixed.conditionsAny);
    // The stored P_TYPE is passed only in continue mode. A fresh query gets an empty text, which
    // leaves the fallback index 0.
    SelectText(m_condition, m_form.ContinueMode() ? q.GetText("P_TYPE") : QString(), 0);
    m_parts->Names().ConditionChanged(q.GetText("P_CATEGORY"), q.GetText("P_NAME"));
    FillFixed(m_timeFrame, fixed.timeFrames, q.GetText("P_TIME_FRAME"));
    m_fields.Load(q);
    RefreshCost(QString());

    if (m_form.ContinueMode())
        m_fields.bodyStyle->setFocus();
    // The form is told that opening is over before the handlers come alive on the next line.
    m_form.EndOpening();
    m_initialised = true;
}

bool NewQueryDlg::SaveToRecord()
{
    XQuerySet &q = m_form.Query();
    // The price is checked before any SetText call. A refused number therefore returns false and
    // leaves the record exactly as it was.
    DataExchange dx(this, true);
    double maxPrice = 0.0;
    if (!DDX_RequiredDouble(dx, m_maxPrice, QStringLiteral("Max Price"), false, maxPrice))
        return false;
    q.SetText("MARKET_NAME", m_market->currentText());
    q.SetText("V_MAKE", m_make->currentText());
    q.SetText("V_MODEL", m_model->currentText());
    q.SetText("V_YEAR", m_year->Year());
    q.SetText("V_VIN", m_vin->text());
    q.SetText("P_NUMBER", m_partNumber->text());
    q.SetText("P_TYPE", m_condition->currentText());
    q.SetText("P_CATEGORY", m_category->currentText());
    // The part name is trimmed before storing, but the other texts are stored as they stand.
    q.SetText("P_NAME", m_partName->currentText().trimmed());
    q.SetInt("P_QUANTITY", m_quantity->value());
    q.SetDouble("P_MAX_PRICE", maxPrice);
    q.SetText("P_TIME_FRAME", m_timeFrame->currentText());
    m_fields.Save(q);
    return true;
}

void NewQueryDlg::SetBusy(bool busy)
{
    // The pick button is turned off along with the three dialog buttons, so nothing can change the
    // part name during an exchange.
    for (QPushButton *button : {m_submitClose, m_submitNew, m_close, m_pick})
        button->setEnabled(!busy);
}

bool NewQueryDlg::Submit()
{
    // A click while a send is running returns false without saving, so one record is never sent
    // twice at once.
    if (m_pipeline.IsBusy() || !SaveToRecord())
        return false;
    // SubmitFromWindow gets three callbacks: the send itself, the busy toggle, and a closer that
    // rejects the dialog. IsSent then turns the outcome into a yes or no.
    const FormOutcome outcome =
        SubmitFromWindow([this] { return m_form.Submit(m_pipeline); }, [this](bool busy) { SetBusy(busy); },
                         [this] { done(QDialog::Rejected); });
    return IsSent(outcome);
}

void NewQueryDlg::OnSubmitAndClose()
{
    if (Submit())
        done(QDialog::Accepted);
}

void NewQueryDlg::OnSubmitAndNew()
{
    if (!Submit())
        return;
    // The form is reset first so OnInitDialog reads the new record. ClearCombos comes before it
    // because OnInitDialog appends condition items.
    m_form.StartNewKeepingVehicle();
    m_initialised = false;
    ClearCombos();
    OnInitDialog();
}

void NewQueryDlg::RefreshCost(const QString &partName)
{
    // When the payment feature is off, the label is hidden and no amount is looked up.
    if (!theApp().PaymentFeature()) {
        m_cost->hide();
        return;
    }
    QString amount;
    MetaUtils::GetPartAmount(partName, amount, 0);
    // An empty amount leaves the label blank but visible. An amount of "5" shows "Cost: $5".
    m_cost->setText(amount.isEmpty() ? QString() : QStringLiteral("Cost: $%1").arg(amount));
    m_cost->show();
}
