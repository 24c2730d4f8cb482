/*
 * Builds the widgets the query forms share and wires small behaviours onto them: named combos,
 * edits and buttons, labelled grid rows, notes with a length limit, and the fillers that load
 * make, model and marketplace boxes through MetaUtils and ComboItemSink. Two helper objects in the
 * anonymous namespace act through event filters and live as children of the widget they serve.
 * CtrlArrowSteps watches key presses across the whole application and turns Ctrl+Left/Right inside
 * its scope into clicks. SendingHold keeps a window open, and its focus in place, while a send
 * runs. The make and model fillers share kMakeFirst, so model boxes are sized for it as well as
 * for their own placeholder.
 */
#include "FormControls.h"

#include "FormWidgets.h"
#include "QueryFormBase.h"

#include "app/Constants.h"
#include "dialogs/ComboItemSink.h"
#include "dialogs/GuiUtils.h"
#include "net/MetaUtils.h"
#include "net/XMarketPlaces.h"
#include "net/XMetaData.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace {

// Watches the whole application: a focused edit gets the key before any
// handler of its window would.
class CtrlArrowSteps : public QObject
{
public:
    // Parented to the scope, so the filter object is deleted together with the scope; deleting an
    // event filter object removes it from the filters it was installed on.
    CtrlArrowSteps(QWidget *scope, QAbstractButton *prev, QAbstractButton *next)
        : QObject(scope), m_scope(scope), m_prev(prev), m_next(next)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only key presses are examined; every other event, key releases included, passes on
        // untouched.
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *target = qobject_cast<QWidget *>(watched);
        // An application-wide filter sees keys meant for every window, so the target must be the
        // scope or inside it; a key pressed in another dialog is left alone.
        if (!target || (target != m_scope && !m_scope->isAncestorOf(target)))
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad bit is masked out so the number pad's arrows count too, and what remains must
        // be Control alone: Ctrl+Shift+Left, which extends a selection by words, passes through to
        // the edit.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier)
            return false;
        QAbstractButton *button = key->key() == Qt::Key_Left ? m_prev : key->key() == Qt::Key_Right ? m_next : nullptr;
        // A disabled button, as on the first or last step, lets the key reach the edit as an
        // ordinary word move.
        if (!button || !button->isEnabled())
            return false;
        button->click();
        // Returning true consumes the key, so the focused edit does not also move its cursor by a
        // word.
        return true;
    }

private:
    QWidget *m_scope;
    QAbstractButton *m_prev, *m_next;
};

const QString kMakeFirst = QStringLiteral("-- Select Make First --");

// MarketCars reads the cars metadata; every other mode reads the default metadata.
XMetaDataBase &MetaOf(int marketMode)
{
    if (marketMode == Korvant::MarketCars)
        return theMetaCars();
    return theMeta();
}

// Leaves a field with its text whole: a field entered by Tab selects it all,
// and the next key would replace it.
void Unselect(QWidget *field)
{
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->deselect();
    else if (auto *combo = qobject_cast<QComboBox *>(field); combo && combo->lineEdit())
        combo->lineEdit()->deselect();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(field)) {
        // textCursor() hands back a copy, so the cleared cursor has to be set back before the
        // selection actually goes.
        QTextCursor cursor = plain->textCursor();
        cursor.clearSelection();
        plain->setTextCursor(cursor);
    }
}

class SendingHold : public QObject
{
public:
    // Parented to the window, so it is deleted along with it; `sending` is called for each event
    // the window receives, so it must stay callable for as long as the window exists.
    SendingHold(QWidget *window, std::function<bool()> sending)
        : QObject(window), m_window(window), m_sending(std::move(sending))
    {
        window->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, &SendingHold::FocusChanged);
    }

private:
    // The field the member last chose stays theirs: Submit turned grey while
    // it sends pushes the focus on to the next field, and the boxes that
    // follow give it back there; it goes back where the member was typing.
    void FocusChanged(QWidget *old, QWidget *now)
    {
        // Focus moves that end in another window, such as a message box over the form, are
        // ignored: they neither restore nor record a field.
        if (!now || now->window() != m_window)
            return;
        // A disabled old widget means the focus left because that widget turned grey, as Submit
        // does during a send; this is the only case in which the remembered field is taken back.
        if (old && old->window() == m_window && !old->isEnabled()) {
            QWidget *field = m_field;
            // Nothing is restored when no field was recorded, when the recorded field has been
            // deleted (the QPointer then reads null), when the focus already landed there, or when
            // the field is hidden or disabled.
            if (!field || field == now || !field->isEnabled() || !field->isVisible())
                return;
            // Both widgets lose their selection: the one the focus passed through and the field it
            // returns to. Otherwise the next key typed would replace text.
            Unselect(now);
            field->setFocus(Qt::OtherFocusReason);
            Unselect(field);
            return;
        }
        // Buttons are never recorded, so clicking Submit leaves the last field typed in as the one
        // to return to.
        if (!qobject_cast<QAbstractButton *>(now))
            m_field = now;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // With no send running every event passes, and only events on the window itself are acted
        // on, not those on its children.
        if (watched != m_window || !m_sending())
            return false;
        if (event->type() == QEvent::Close) {
            // Ignoring the close event and consuming it keeps the window open when its close
            // button is pressed during a send.
            event->ignore();
            return true;
        }
        // An Escape that reaches the window is swallowed before the window's own key handling can
        // close it; every other key passes.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            return true;
        return false;
    }

private:
    QWidget *m_window;
    std::function<bool()> m_sending;
    // Held as a QPointer so that a field deleted while remembered reads as null instead of
    // dangling.
    QPointer<QWidget> m_field;
};

} // namespace

namespace FormControls {

void StepWithCtrlArrows(QWidget *scope, QAbstractButton *prev, QAbstractButton *next)
{
    // The filter object is a child of `scope` and is deleted with it.
    new CtrlArrowSteps(scope, prev, next);
}

QComboBox *Combo(QWidget *parent, const char *name, bool editable)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(editable);
    if (editable) {
        // NoInsert keeps what the member types as text only, so pressing Enter in the edit adds no
        // item to the list.
        box->setInsertPolicy(QComboBox::NoInsert);
        // A text chosen or set shows from its start, as a drop list's does;
        // only the member's typing moves the view along.
        QObject::connect(box, &QComboBox::currentIndexChanged, box, [box] {
            if (QLineEdit *edit = box->lineEdit(); edit && !edit->hasFocus())
                edit->home(false);
        });
    }
    // The box is sized for 14 characters instead of its longest item, so a long list of makes or
    // models does not widen the form.
    box->setMinimumContentsLength(14);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

QLineEdit *Edit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QSpinBox *YearSpin(QWidget *parent, const char *name)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(1900, 2500);
    return spin;
}

QPushButton *Button(QWidget *parent, const QString &text, const char *name)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

void AddRow(QGridLayout *grid, int row, int column, const QString &label, QWidget *control, QWidget *buddy)
{
    auto *text = new QLabel(label, grid->parentWidget());
    text->setBuddy(buddy ? buddy : control);
    grid->addWidget(text, row, column);
    grid->addWidget(control, row, column + 1);
}

QWidget *Beside(QWidget *parent, QWidget *first, QWidget *second)
{
    auto *cell = new QWidget(parent);
    auto *row = new QHBoxLayout(cell);
    // Zero margins let the pair line up with single controls in neighbouring grid cells.
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(first, 1);
    row->addWidget(second);
    return cell;
}

QComboBox *AddSendTo(QBoxLayout *top, QWidget *owner)
{
    auto *sendTo = new QGroupBox(QStringLiteral("Send To"), owner);
    auto *grid = new QGridLayout(sendTo);
    QComboBox *market = Combo(sendTo, "marketCombo");
    AddRow(grid, 0, 0, QStringLiteral("&Marketplace"), market);
    // Column 1 holds the combo, so stretching it lets the box take the group's full width.
    grid->setColumnStretch(1, 1);
    top->addWidget(sendTo);
    return market;
}

void Limit(QPlainTextEdit *edit, int limit)
{
    // Each change reads the whole text and cuts it back once it passes the limit. For example,
    // with a limit of 10, a paste that makes 14 characters keeps the first 10.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, limit] {
        const QString text = edit->toPlainText();
        if (text.size() <= limit)
            return;
        // Signals are blocked while the text is replaced, so setPlainText does not emit
        // textChanged back into this slot or to other listeners.
        const QSignalBlocker block(edit);
        edit->setPlainText(text.left(limit));
        // setPlainText puts the caret at the start; moving it to the end leaves it after the text
        // that was kept.
        edit->moveCursor(QTextCursor::End);
    });
}

QPlainTextEdit *AddNotes(QBoxLayout *layout, QWidget *parent, const QString &label, int height, int limit)
{
    auto *text = new QLabel(label, parent);
    auto *notes = new QPlainTextEdit(parent);
    notes->setObjectName(QStringLiteral("notesEdit"));
    GuiUtils::TabMovesOn(notes);
    notes->setFixedHeight(height);
    // A limit of zero or less adds no truncation, so the caller must cap the text itself.
    if (limit > 0)
        Limit(notes, limit);
    text->setBuddy(notes);
    layout->addWidget(text);
    layout->addWidget(notes);
    return notes;
}

QLabel *CostLabel(QWidget *parent)
{
    auto *cost = new QLabel(parent);
    cost->setObjectName(QStringLiteral("costLabel"));
    QPalette green = cost->palette();
    green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    cost->setPalette(green);
    return cost;
}

void FitPlaceholder(QComboBox *box, const QString &placeholder)
{
    if (placeholder.isEmpty())
        return;
    const QFontMetrics metrics(box->font());
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    // The placeholder's width plus 8 pixels of slack is handed to the style, which adds the frame,
    // arrow and edit margins of a combo of this kind. A 150-pixel text asks the style to fit 158
    // pixels of content.
    const QSize text(metrics.horizontalAdvance(placeholder) + 8, metrics.height());
    const int wanted = box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, box).width();
    // qMax only ever raises the minimum width, so fitting two placeholders in turn leaves the box
    // wide enough for the wider of them.
    box->setMinimumWidth(qMax(box->minimumWidth(), wanted));
}

void FillMeta(QComboBox *box, int kind, const QString &placeholder, const QString &current)
{
    // The box is sized before it is filled, so the width holds even while the placeholder is not
    // the item shown.
    FitPlaceholder(box, placeholder);
    box->clear();
    ComboItemSink sink(box);
    // This always reads the cars metadata, whatever the form's market mode.
    MetaUtils(theMetaCars()).FillCombo(sink, kind, placeholder, false, current);
}

void FollowMake(QComboBox *make, QComboBox *model, int marketMode, const QString &modelPlaceholder,
                std::function<bool()> live)
{
    // The model box shows either its own placeholder or kMakeFirst, so it is fitted for both.
    FitPlaceholder(model, modelPlaceholder);
    FitPlaceholder(model, kMakeFirst);
    // The connection's context is the make box, so it ends when that box is destroyed.
    QObject::connect(make, &QComboBox::currentIndexChanged, make,
                     [make, model, marketMode, modelPlaceholder, live = std::move(live)] {
                         // While `live` returns false, a change of make leaves the model list as
                         // it is.
                         if (!live())
                             return;
                         ComboItemSink makeSink(make), modelSink(model);
                         // Unlike FillMeta, this reads the metadata chosen by the market mode.
                         MetaUtils(MetaOf(marketMode))
                             .ResetDependentCombo(makeSink, modelSink, 1, modelPlaceholder, kMakeFirst);
                     });
}

void FillModels(QComboBox *make, QComboBox *model, int marketMode, const QString &placeholder,
                const QString &recordModel)
{
    ComboItemSink makeSink(make), modelSink(model);
    FitPlaceholder(model, placeholder);
    FitPlaceholder(model, kMakeFirst);
    // The box is cleared first, so the dependent fill starts from an empty list.
    model->clear();
    MetaUtils(MetaOf(marketMode))
        .FillDependentCombo(makeSink, modelSink, 1, placeholder, kMakeFirst,
                            recordModel.startsWith(u'-') ? QString() : recordModel);
    // When the fill selects nothing, the first item is shown instead of a blank box.
    if (model->currentIndex() < 0 && model->count() > 0)
        model->setCurrentIndex(0);
}

void FillSendTo(QComboBox *market, QWidget *window, const QueryFormBase &form)
{
    if (form.IsPrivate()) {
        window->setWindowTitle(QStringLiteral("Private Query For %1").arg(form.PrivateName()));
        // The query goes to that member alone, named where a marketplace would be.
        market->clear();
        market->addItem(form.PrivateName());
        market->setCurrentIndex(0);
        // The box is disabled so the private recipient cannot be swapped for a marketplace.
        market->setEnabled(false);
        return;
    }
    QStringList names;
    // Without the marketplaces global, the name list stays empty.
    const auto *places = Globals::As<XMarketPlaces>(GlobalSlot::MarketPlaces);
    if (places)
        places->GetMarketNames(names, XMarketPlaces::Subscribed, form.MarketMode());
    GuiUtils::FillComboBox(names, market, form.MarketName());
    // The default marketplace is chosen only for a fresh query or a continued one; a form that
    // keeps its values keeps the record's marketplace.
    if (places && (!form.KeepValues() || form.ContinueMode()))
        FormWidgets::SelectText(market, places->GetDefaultMarketName(form.MarketMode()), 0);
}

void StayOpenWhileSending(QWidget *window, std::function<bool()> sending)
{
    // As with the arrow steps, the hold is a child of the window and is deleted with it.
    new SendingHold(window, std::move(sending));
}

} // namespace FormControls
