/*
 * Moves a part's and its vehicle's details between a record and the form's controls. `Load` fills
 * each list, from metadata or from fixed lists, and selects the record's value; `Save` writes the
 * controls' current values back. `Load` therefore has to run before `Save`. `PartNameBoxes`
 * connects the category and name combos and a pick button to a `PartNameController`, and calls the
 * `named` callback after any name change.
 */
#include "PartFields.h"

#include "FormControls.h"
#include "FormWidgets.h"

#include "dialogs/PartSelectDlg.h"
#include "db/XBaseSet.h"
#include "net/MetaUtils.h"
#include "net/XMetaData.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace FormWidgets;

void PartFields::Load(const XBaseSet &record)
{
    const XMetaData::FixedLists &fixed = theMeta().Fixed();
    MetaUtils fill(theMeta());

    ComboItemSink sideSink(side);
    m_sides.FillCombo(sideSink);
    // No side is chosen until the member chooses one.
    const QString sideCode = record.GetText("P_SIDE");
    // An empty side code leaves the combo with no selection. A code whose name is not in the list
    // gets index -1 from `findText`, which also leaves nothing selected.
    side->setCurrentIndex(sideCode.isEmpty() ? -1 : side->findText(m_sides.GetSideName(sideCode)));
    FillFixed(wheelWidth, fixed.numbers5To12, record.GetText("WHEEL_WIDTH"));
    FillFixed(wheelHeight, fixed.numbers12To30, record.GetText("WHEEL_HEIGHT"));
    color->setText(record.GetText("P_COLOR"));

    struct VehicleList
    {
        QComboBox *box;
        int kind;
        const char *column;
    };
    // Each vehicle combo is filled for its list kind, and the record's current value is passed
    // along.
    for (const VehicleList &v : {VehicleList{bodyStyle, 4, "V_BODY_STYLE"}, VehicleList{transmission, 9, "V_TRANSMISSION"},
                                 VehicleList{axle, 8, "V_AXLE"}, VehicleList{engine, 6, "V_ENGINE"},
                                 VehicleList{fuel, 7, "V_FUEL"}}) {
        ComboItemSink sink(v.box);
        fill.FillCombo(sink, v.kind, QString(), false, record.GetText(v.column));
    }
    engineSize->setText(record.GetText("V_ENGINE_SIZE"));
    engineUnit->addItems(fixed.engineSizeUnits);
    SelectText(engineUnit, record.GetText("V_ENGINE_SIZE_UNIT"), 0);
    FillFixed(delivery, fixed.fuelSystems, record.GetText("V_DELIVERY"));
    FillFixed(aspiration, fixed.turboOptions, record.GetText("V_ASPIRATION"));
    // The notes are cut to `NotesLimit` here and again in `Save`, so a longer stored value is
    // shortened on the next save.
    notes->setPlainText(record.GetText("P_NOTES").left(NotesLimit));
}

void PartFields::Save(XBaseSet &record) const
{
    ComboItemSink sideSink(side);
    // The side is stored by its key, not by the name the combo displays.
    record.SetText("P_SIDE", m_sides.GetSelectedKey(sideSink));
    record.SetText("WHEEL_WIDTH", wheelWidth->currentText());
    record.SetText("WHEEL_HEIGHT", wheelHeight->currentText());
    record.SetText("P_COLOR", color->text());
    record.SetText("V_BODY_STYLE", bodyStyle->currentText());
    record.SetText("V_TRANSMISSION", transmission->currentText());
    record.SetText("V_AXLE", axle->currentText());
    record.SetText("V_ENGINE", engine->currentText());
    record.SetText("V_FUEL", fuel->currentText());
    record.SetText("V_ENGINE_SIZE", engineSize->text());
    record.SetText("V_ENGINE_SIZE_UNIT", engineUnit->currentText());
    record.SetText("V_DELIVERY", delivery->currentText());
    record.SetText("V_ASPIRATION", aspiration->currentText());
    record.SetText("P_NOTES", notes->toPlainText().left(NotesLimit));
}

PartNameBoxes::PartNameBoxes(QWidget *form, QComboBox *condition, QComboBox *category, QComboBox *name,
                             QPushButton *pick, const PartNameController::Placeholders &text,
                             std::function<bool()> live, std::function<void()> named)
    : m_conditionSink(condition), m_categorySink(category), m_nameSink(name),
      m_names(m_conditionSink, m_categorySink, m_nameSink, text), m_named(std::move(named))
{
    // The placeholders are read whole.
    FormControls::FitPlaceholder(category, text.category);
    FormControls::FitPlaceholder(name, text.name);
    FormControls::FitPlaceholder(name, text.nameHint);
    // Changes made while `live()` is false, such as during filling, are ignored.
    QObject::connect(category, &QComboBox::currentIndexChanged, form, [this, live] {
        if (live())
            m_names.CategoryChanged();
    });
    // The name handler runs both for a chosen item and for typed text. The `named` callback is
    // optional.
    auto nameChanged = [this, live] {
        if (!live())
            return;
        m_names.NameChanged();
        if (m_named)
            m_named();
    };
    QObject::connect(name, &QComboBox::currentIndexChanged, form, nameChanged);
    QObject::connect(name, &QComboBox::editTextChanged, form, nameChanged);
    QObject::connect(pick, &QPushButton::clicked, form, [this, form] { Pick(form); });
}

// The picker opens on the controller's current category data and index. Cancelling the picker
// changes nothing.
void PartNameBoxes::Pick(QWidget *form)
{
    PartSelectDlg picker(m_names.CategoryData(), m_names.PickerIndex(), form);
    if (picker.exec() != QDialog::Accepted)
        return;
    m_names.NamePicked(picker.GetPartName());
    if (m_named)
        m_named();
}
