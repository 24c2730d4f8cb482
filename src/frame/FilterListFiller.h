#pragma once

// The lists of one filter bar without the widgets: their entries, the entry
// chosen and whether each list can be used, filled from the incoming queries
// on the calling thread's connection. The top lists can be read on another
// thread (ReadTopLists) and taken in on the bar's (TakeTopLists), so a scan
// of every query keeps off the window's thread. The bar mirrors this state
// into its combo boxes.

#include "FilterBarSpec.h"
#include "FilterClauseBuilder.h"

#include <QStringList>
#include <QVariantList>

#include <exception>
#include <functional>
#include <utility>
#include <vector>

struct FilterListState
{
    QStringList entries;
    int current = -1;
    bool enabled = true;
    bool operator==(const FilterListState &) const = default;
};

// The top lists as read, ready to be taken in: each list's state, or what
// kept it from being read (reported when taken in, as a fill on the spot would).
struct FilterTopLists
{
    std::vector<int> indexes;
    std::vector<FilterListState> lists;
    std::vector<std::exception_ptr> errors;
};

class FilterListFiller
{
public:
    // Runs one list query: column 0 of every row, NULL as a null QVariant.
    // Errors are thrown (DbException).
    using Runner = std::function<QVariantList(const SqlExpr &query)>;

    explicit FilterListFiller(const FilterBarSpec &spec, Runner runner = {});

    // The query on the calling thread's connection to the database.
    static QVariantList RunOnConnection(const SqlExpr &query);
    // One scan on that connection: the distinct values of each column of
    // `query`, in the order first read, NULL included; texts of a column
    // marked in `noCase` compare as SQLite's NOCASE does (ASCII letters
    // without case). Errors are thrown.
    static std::vector<QVariantList> DistinctOnConnection(const SqlExpr &query, const std::vector<bool> &noCase);
    // A list's entries from its query's values: " Any" first, then the values
    // in the list's order (NULL and empty dropped, ratings as "N Stars").
    static QStringList Entries(FilterListKind kind, const QVariantList &values);

    // Every list emptied and refilled; selections back at " Any", dependent
    // lists on their disabled placeholder.
    void FillLists();
    // The reading part of FillLists for `spec`, on the calling thread's
    // connection or through `runner` when given; throws nothing.
    static FilterTopLists ReadTopLists(const FilterBarSpec &spec, const Runner &runner = {});
    // The rest of FillLists: the lists read take their places (an error is
    // logged and shown as a fill shows it), the dependent lists their placeholders.
    void TakeTopLists(FilterTopLists read);
    // The runner given, empty for the connection.
    const Runner &GivenRunner() const { return m_given; }
    // The member chose entry `entry` of list `index`; the lists depending on it follow.
    void Select(int index, int entry);
    // Select without the reading: the lists that depend on list `index` go
    // to their placeholders, and the reads that refill them (a list and its
    // query) are given back, for any thread's connection to run.
    std::vector<std::pair<int, SqlExpr>> Choose(int index, int entry);
    // A dependent list's values as read, or what kept them from being read
    // (logged and shown as a fill shows it).
    void TakeList(int index, const QVariantList &values, std::exception_ptr error);
    // Refills the lists that depend on list `index` from its chosen entry.
    void OnSelChangeParent(int index);
    void OnSelChangeMake() { OnSelChangeParent(m_spec.IndexOf(FilterBars::IdMake)); }
    void OnSelChangeCategory() { OnSelChangeParent(m_spec.IndexOf(FilterBars::IdCategory)); }
    // Every list back at index 0, dependent lists on their placeholder.
    void OnShowAll();

    const FilterBarSpec &Spec() const { return m_spec; }
    const FilterListState &List(int index) const { return m_lists[size_t(index)]; }
    int Count() const { return int(m_lists.size()); }
    // The entry shown in each list (empty for an empty list).
    QStringList Texts() const;
    QString Text(int index) const;
    // The filter of the current selections, or the base condition alone.
    SqlExpr Filter(bool showAll) const;

private:
    void Fill(int index, const SqlExpr &query);
    void SetEntries(int index, const QVariantList &values);
    // The reads that refill the lists depending on list `index` from its
    // chosen entry; at " Any" they go to their placeholders instead.
    std::vector<std::pair<int, SqlExpr>> DependentReads(int index);
    bool ReadInOneScan(FilterTopLists &read) const;
    void SetPlaceholder(int index);
    QVariantList Run(int index, const SqlExpr &query);
    // What kept list `index` from being read, logged and shown; some errors go on up.
    void Report(int index, std::exception_ptr error);

    const FilterBarSpec &m_spec;
    FilterClauseBuilder m_builder;
    bool m_onConnection;  // no runner given: the top lists can share one scan
    Runner m_runner;
    Runner m_given;
    std::vector<FilterListState> m_lists;
};
