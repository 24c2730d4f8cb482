/*
 * Builds a filter bar from a FilterBarSpec: one labelled combo box per control plus Show All, with
 * a FilterListFiller holding each list's entries, selection and enabled state. SyncLists copies
 * that state into the boxes after each change, and ApplyFilter hands the filler's filter to the
 * query list and reloads it. With a given runner or no database, fills and choices run at once.
 * Otherwise the reads go to the database's background reader, and a result is taken only while the
 * counter it was stamped with (m_fills or m_choices) is still the latest.
 */
#include "CRestrictionBar.h"

#include "CChildView.h"
#include "db/KVDatabase.h"
#include "dialogs/PaneInterfaces.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QThread>

#include <memory>
#include <tuple>

CRestrictionBar::CRestrictionBar(QWidget *parent) : CRestrictionBar(FilterBars::Parts(), parent) {}

// m_specCopy is shared, so a background read holding its copy keeps the spec alive on its own.
CRestrictionBar::CRestrictionBar(const FilterBarSpec &spec, QWidget *parent, FilterListFiller::Runner runner)
    : QWidget(parent), m_filler(spec, std::move(runner)), m_specCopy(std::make_shared<const FilterBarSpec>(spec)),
      m_showAll(new QPushButton(QStringLiteral("Show &All"), this))
{
    setObjectName(spec.name);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(6, 3, 6, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(1);
    // Column i holds the label in row 0 and the box in row 1; i is also the filler's list index
    // and the index into m_boxes, and Show All takes column Count.
    for (int i = 0; i < m_filler.Count(); ++i) {
        const FilterControlSpec &control = spec.controls[size_t(i)];
        auto *label = new QLabel(control.label, this);
        auto *box = new QComboBox(this);
        box->setObjectName(control.label);
        box->setEditable(false);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // Date lists keep room for 10 characters, the others for 6.
        box->setMinimumContentsLength(control.kind == FilterListKind::Date ? 10 : 6);
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        label->setBuddy(box);
        grid->addWidget(label, 0, i);
        grid->addWidget(box, 1, i);
        grid->setColumnStretch(i, 1);
        connect(box, &QComboBox::activated, this, [this, i](int entry) { OnActivated(i, entry); });
        m_boxes.push_back(box);
    }
    m_showAll->setObjectName(QStringLiteral("ShowAll"));
    m_showAll->setAutoDefault(false);
    grid->addWidget(m_showAll, 1, m_filler.Count());
    connect(m_showAll, &QPushButton::clicked, this, &CRestrictionBar::OnShowAll);
    SyncLists();
}

QComboBox *CRestrictionBar::List(int controlId) const
{
    // IndexOf gives a negative index for a control the bar lacks.
    const int index = m_filler.Spec().IndexOf(controlId);
    return index >= 0 ? m_boxes[size_t(index)] : nullptr;
}

void CRestrictionBar::FillLists()
{
    // Called from another thread: re-posted to the bar's own thread so all state changes there.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &CRestrictionBar::FillLists, Qt::QueuedConnection);
        return;
    }
    KVDatabase *db = theDatabaseIfAny();
    // A fill resets the selections, so raising m_choices also drops any choice read still in
    // flight.
    ++m_choices;
    m_choosing = false;
    if (m_filler.GivenRunner() || !db) {
        ++m_fills;
        m_filling = false;
        m_filler.FillLists();
        SyncLists();
        emit listsFilled();
        return;
    }
    // One scan of every incoming query: a fifth of a second at a hundred
    // thousand, off the window's thread.
    const quint64 fill = ++m_fills;
    // Stays true until TakeLists accepts this fill's lists; IsFilling reports it.
    m_filling = true;
    std::shared_ptr<const FilterBarSpec> spec = m_specCopy;
    // The reader lambda copies only the spec; the result goes to TakeLists tagged with this fill's
    // number.
    db->Background().Post<FilterTopLists>(
        QStringLiteral("filter bar ") + spec->name, this, [spec] { return FilterListFiller::ReadTopLists(*spec); },
        [this, fill](FilterTopLists read) { TakeLists(fill, std::move(read)); });
}

void CRestrictionBar::TakeLists(quint64 fill, FilterTopLists read)
{
    if (fill != m_fills)
        return;  // a later fill was asked: its lists come next
    // E.g. fills 1 and 2 asked and 1 returns: 1 ≠ 2, dropped, and m_filling stays true until 2
    // arrives.
    m_filling = false;
    m_filler.TakeTopLists(std::move(read));
    SyncLists();
    emit listsFilled();
}

void CRestrictionBar::ApplyFilter(bool showAll)
{
    if (!m_list)
        return;
    m_list->SetFilter(m_filler.Filter(showAll));
    m_list->ReloadAside();
}

void CRestrictionBar::OnSelChangeMake()
{
    m_filler.OnSelChangeMake();
    SyncLists();
    ApplyFilter(false);
}

void CRestrictionBar::OnSelChangeCategory()
{
    m_filler.OnSelChangeCategory();
    SyncLists();
    ApplyFilter(false);
}

void CRestrictionBar::OnShowAll()
{
    // Show All also drops any choice read in flight.
    ++m_choices;
    m_choosing = false;
    m_filler.OnShowAll();
    SyncLists();
    ApplyFilter(true);
}

void CRestrictionBar::OnActivated(int index, int entry)
{
    KVDatabase *db = theDatabaseIfAny();
    const quint64 choice = ++m_choices;
    m_choosing = false;
    if (m_filler.GivenRunner() || !db) {
        // Select refills the lists that depend on this one.
        m_filler.Select(index, entry);
        SyncLists();
        ApplyFilter(false);
        return;
    }
    // The models of a make are a look-up per matching query: read aside,
    // the filter goes to the list meanwhile.
    auto reads = m_filler.Choose(index, entry);
    SyncLists();
    ApplyFilter(false);
    // No dependent list to read: nothing is awaited and m_choosing stays false.
    if (reads.empty())
        return;
    m_choosing = true;
    using Lists = std::vector<std::tuple<int, QVariantList, std::exception_ptr>>;
    db->Background().Post<std::shared_ptr<Lists>>(
        QStringLiteral("filter bar choice ") + m_specCopy->name, this,
        [reads = std::move(reads)] {
            auto lists = std::make_shared<Lists>();
            // Each query runs on its own; one that throws records its exception with an empty
            // list, and the rest still run.
            for (const auto &[list, query] : reads) {
                try {
                    lists->emplace_back(list, FilterListFiller::RunOnConnection(query), nullptr);
                } catch (...) {
                    lists->emplace_back(list, QVariantList(), std::current_exception());
                }
            }
            return lists;
        },
        [this, choice](std::shared_ptr<Lists> lists) {
            if (choice != m_choices)
                return;  // the member chose again, or the lists were filled anew
            m_choosing = false;
            for (const auto &[list, values, error] : *lists)
                m_filler.TakeList(list, values, error);
            SyncLists();
        });
}

void CRestrictionBar::SyncLists()
{
    for (int i = 0; i < m_filler.Count(); ++i) {
        const FilterListState &state = m_filler.List(i);
        QComboBox *box = m_boxes[size_t(i)];
        // No signal from the box while its entries and current index are set.
        const QSignalBlocker block(box);
        // The entries are rebuilt only when the count or any text differs, so an unchanged list is
        // not cleared and refilled.
        bool same = box->count() == state.entries.size();
        for (int e = 0; same && e < box->count(); ++e)
            same = box->itemText(e) == state.entries[e];
        if (!same) {
            box->clear();
            box->addItems(state.entries);
        }
        box->setCurrentIndex(state.current);
        box->setEnabled(state.enabled);
    }
}

void CRestrictionBar::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

CRestrictionBarCars::CRestrictionBarCars(QWidget *parent) : CRestrictionBar(FilterBars::Cars(), parent) {}

namespace {

template <typename Bar>
Bar *InstallBar(CChildView &view, CChildView::FilterSlot slot, IRecordList *queries)
{
    // The view is the parent; the bar is then put in its slot and hidden.
    auto *bar = new Bar(&view);
    bar->SetQueryList(queries);
    view.SetFilterBar(slot, bar);
    view.ShowFilterBar(slot, false);
    return bar;
}

} // namespace

CRestrictionBar *InstallFilterBar(CChildView &view, IRecordList *partQueries)
{
    return InstallBar<CRestrictionBar>(view, CChildView::PartsFilter, partQueries);
}

CRestrictionBarCars *InstallCarsFilterBar(CChildView &view, IRecordList *carQueries)
{
    return InstallBar<CRestrictionBarCars>(view, CChildView::CarsFilter, carQueries);
}

InstalledFilterBars InstallFilterBars(CChildView &view, IRecordList *partQueries, IRecordList *carQueries)
{
    // Braced initialisation runs left to right, so the parts bar is installed before the cars bar.
    return {InstallFilterBar(view, partQueries), InstallCarsFilterBar(view, carQueries)};
}
