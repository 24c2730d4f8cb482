#pragma once

// The filter bars over the incoming queries: a row of labelled drop-down
// lists and "Show All" above a query list. Each choice narrows the list at
// once: the bar hands the filter of every selection to the list and reloads
// it. One class serves both markets from the bar's description; the lists
// stay empty until FillLists.

#include "FilterListFiller.h"

#include <QWidget>

#include <memory>
#include <vector>

class CChildView;
class IRecordList;
class QComboBox;
class QLabel;
class QPushButton;

class CRestrictionBar : public QWidget
{
    Q_OBJECT
public:
    // The parts bar over the part queries.
    explicit CRestrictionBar(QWidget *parent = nullptr);
    CRestrictionBar(const FilterBarSpec &spec, QWidget *parent, FilterListFiller::Runner runner = {});

    // The query list the filter goes to; not owned, may be null.
    void SetQueryList(IRecordList *list) { m_list = list; }
    IRecordList *QueryList() const { return m_list; }

    // Every list refilled from the database, selections at " Any". Does not
    // touch the query list's filter. Called off the main thread, it runs
    // there later. On the database's connection the lists are read by its
    // background reader and shown when they come back (the latest fill
    // asked wins); through a runner given they are read here and now.
    void FillLists();
    // A fill asked, or a list that depends on the member's last choice, has not come back yet.
    bool IsFilling() const { return m_filling || m_choosing; }

signals:
    // The lists of the latest fill asked are shown.
    void listsFilled();

public:
    // The base condition alone, or the selections' filter, to the query list; then it reloads.
    void ApplyFilter(bool showAll);
    void OnSelChangeMake();
    void OnSelChangeCategory();
    void OnShowAll();

    const FilterListFiller &Filler() const { return m_filler; }
    // The list of a control id (FilterBars::IdMake, ...); null when the bar has none.
    QComboBox *List(int controlId) const;
    QPushButton *ShowAllButton() const { return m_showAll; }

protected:
    // A bar is no dialog: Enter and Escape do nothing here, nor above.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void OnActivated(int index, int entry);
    void SyncLists();
    void TakeLists(quint64 fill, FilterTopLists read);

    FilterListFiller m_filler;
    std::shared_ptr<const FilterBarSpec> m_specCopy;  // what a background read reads by
    quint64 m_fills = 0;
    bool m_filling = false;
    quint64 m_choices = 0;  // the member's choices and the fills: a list read for an older one is dropped
    bool m_choosing = false;
    IRecordList *m_list = nullptr;
    std::vector<QComboBox *> m_boxes;
    QPushButton *m_showAll;
};

// The cars bar over the car queries.
class CRestrictionBarCars : public CRestrictionBar
{
    Q_OBJECT
public:
    explicit CRestrictionBarCars(QWidget *parent = nullptr);
};

struct InstalledFilterBars
{
    CRestrictionBar *parts = nullptr;
    CRestrictionBarCars *cars = nullptr;
};

// Puts both bars into the child view's filter-bar slots (the view owns them),
// each over its query list, both hidden and empty until the frame shows one
// and calls FillLists and ApplyFilter(true).
InstalledFilterBars InstallFilterBars(CChildView &view, IRecordList *partQueries, IRecordList *carQueries);
// One market's bar alone, put in as above.
CRestrictionBar *InstallFilterBar(CChildView &view, IRecordList *partQueries);
CRestrictionBarCars *InstallCarsFilterBar(CChildView &view, IRecordList *carQueries);
