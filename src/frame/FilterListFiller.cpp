/*
 * Keeps each filter list's entries, selection and enabled state, and fills them from the database.
 * ReadTopLists reads the lists that have no parent, through one shared scan when it runs on the
 * connection and otherwise with one query per list. TakeTopLists then installs those lists and
 * reports any errors held back; FillLists does both in a row. Choosing an entry puts the dependent
 * lists on their placeholders and returns the queries that refill them, and Fill or TakeList
 * installs their values. Filter passes the current texts to FilterClauseBuilder.
 */
#include "FilterListFiller.h"

#include "app/AppCore.h"
#include "db/KVDatabase.h"
#include "db/Schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>

namespace {

bool LessNoCase(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

QString ErrorText(const DbException &e)
{
    return e.Description().isEmpty() ? e.Message() : e.Description();
}

} // namespace

FilterListFiller::FilterListFiller(const FilterBarSpec &spec, Runner runner)
    : m_spec(spec), m_builder(spec), m_onConnection(!runner),
      m_runner(runner ? runner : Runner(&RunOnConnection)), m_given(std::move(runner)), m_lists(spec.controls.size())
{
}

QVariantList FilterListFiller::RunOnConnection(const SqlExpr &query)
{
    SqlStatement &statement = theDatabase().Connection().Prepare(query.text);
    statement.BindAll(query.args);
    QVariantList values;
    while (statement.Step())
        values.append(statement.Value(0));
    statement.Reset();
    return values;
}

std::vector<QVariantList> FilterListFiller::DistinctOnConnection(const SqlExpr &query, const std::vector<bool> &noCase)
{
    SqlStatement &statement = theDatabase().Connection().Prepare(query.text);
    const StatementRun run(statement);
    statement.BindAll(query.args);
    sqlite3_stmt *st = statement.Handle();
    // There is one result list, one set of seen keys and one NULL flag for each column of the
    // query.
    const int columns = sqlite3_column_count(st);
    std::vector<QVariantList> values(static_cast<size_t>(columns));
    std::vector<std::unordered_set<std::string>> seen(static_cast<size_t>(columns));
    std::vector<bool> seenNull(static_cast<size_t>(columns), false);
    // The key is the value's type and its bytes, so a row of a known value
    // costs a look-up and no allocation.
    std::string key;
    while (statement.Step()) {
        for (int c = 0; c < columns; ++c) {
            const int type = sqlite3_column_type(st, c);
            if (type == SQLITE_NULL) {
                if (!seenNull[size_t(c)]) {
                    seenNull[size_t(c)] = true;
                    values[size_t(c)].append(QVariant());
                }
                continue;
            }
            // The key's first byte is SQLite's type code, so the integer 1 and the text "1" give
            // different keys.
            key.assign(1, char(type));
            const char *text = nullptr;
            int bytes = 0;
            if (type == SQLITE_INTEGER) {
                const sqlite3_int64 v = sqlite3_column_int64(st, c);
                key.append(reinterpret_cast<const char *>(&v), sizeof v);
            } else if (type == SQLITE_FLOAT) {
                const double v = sqlite3_column_double(st, c);
                key.append(reinterpret_cast<const char *>(&v), sizeof v);
            } else {
                text = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                bytes = sqlite3_column_bytes(st, c);
                key.append(text ? text : "", size_t(bytes));
                // The value kept is the first one read; only the key folds.
                if (size_t(c) < noCase.size() && noCase[size_t(c)]) {
                    // Folding starts at index 1 so the type byte is left alone, and it lowers only
                    // ASCII A-Z. With "Ford" read before "FORD", both give the same key and only
                    // "Ford" is kept.
                    for (size_t i = 1; i < key.size(); ++i)
                        if (key[i] >= 'A' && key[i] <= 'Z')
                            key[i] = char(key[i] - 'A' + 'a');
                }
            }
            auto &set = seen[size_t(c)];
            if (set.find(key) != set.end())
                continue;
            set.insert(key);
            QVariant value;
            if (type == SQLITE_INTEGER) {
                sqlite3_int64 v;
                // A number is read back from the bytes already in the key; a text is taken
                // unfolded from the column's own pointer.
                std::memcpy(&v, key.data() + 1, sizeof v);
                value = QVariant(qint64(v));
            } else if (type == SQLITE_FLOAT) {
                double v;
                std::memcpy(&v, key.data() + 1, sizeof v);
                value = QVariant(v);
            } else {
                value = QVariant(QString::fromUtf8(text, qsizetype(bytes)));
            }
            values[size_t(c)].append(value);
        }
    }
    return values;
}

QStringList FilterListFiller::Entries(FilterListKind kind, const QVariantList &values)
{
    QStringList texts;
    texts.reserve(values.size());
    for (const QVariant &value : values) {
        QString text = value.isNull() ? QString() : value.toString();
        // For example, NULL, 3 and '' become "0 Stars", "3 Stars" and "0 Stars"; the sort and
        // unique steps then leave " Any", "0 Stars", "3 Stars".
        if (kind == FilterListKind::Rating) {
            if (text.isEmpty())
                text = QStringLiteral("0");
            text += QStringLiteral(" Stars");
        } else if (text.isEmpty()) {
            continue;  // narrows nothing: the clause ignores an empty text
        }
        texts.append(text);
    }
    // Date and Descending lists sort greatest first, the others ascending, both without case.
    // Because the sort is stable, texts that differ only in case keep their read order.
    if (kind == FilterListKind::Date || kind == FilterListKind::Descending)
        std::stable_sort(texts.begin(), texts.end(), [](const QString &a, const QString &b) { return LessNoCase(b, a); });
    else
        std::stable_sort(texts.begin(), texts.end(), LessNoCase);
    // std::unique drops only adjacent texts that are exactly equal, which the sort has just made
    // adjacent; texts that differ in case both stay.
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    // " Any" goes first whatever the values sort to.
    texts.prepend(FilterBars::AnyEntry);
    return texts;
}

QVariantList FilterListFiller::Run(int index, const SqlExpr &query)
{
    try {
        return m_runner(query);
    } catch (...) {
        // The error is reported for this list only. If Report does not rethrow, the list gets no
        // values and shows " Any" alone.
        Report(index, std::current_exception());
    }
    return {};
}

void FilterListFiller::Report(int index, std::exception_ptr error)
{
    const FilterControlSpec &control = m_spec.controls[size_t(index)];
    // One list that cannot be read leaves the others usable.
    try {
        std::rethrow_exception(error);
    } catch (const DbException &e) {
        // A DbException is always logged and shown only when the control asks for error boxes. For
        // other errors, a control without error boxes rethrows to the caller of Report.
        theApp().WriteLog(QStringLiteral("%1 %2 list: %3").arg(m_spec.name, control.label, ErrorText(e)),
                          QStringLiteral("DB Error"), 3);
        if (control.errorBoxes)
            theApp().ShowMessageBox(ErrorText(e), QStringLiteral("Error"), MsgBox::IconError);
    } catch (const std::bad_alloc &e) {
        if (!control.errorBoxes)
            throw;
        theApp().ShowMessageBox(QStringLiteral("CRestrictionBar: ") + QString::fromLatin1(e.what()),
                                QStringLiteral("Error"), MsgBox::IconError);
    } catch (...) {
        if (!control.errorBoxes)
            throw;
        theApp().ShowMessageBox(QStringLiteral("CRestrictionBar::GetDateList unknown error"), QStringLiteral("Error"),
                                MsgBox::IconError);
    }
}

void FilterListFiller::Fill(int index, const SqlExpr &query)
{
    SetEntries(index, Run(index, query));
}

void FilterListFiller::SetEntries(int index, const QVariantList &values)
{
    FilterListState &list = m_lists[size_t(index)];
    list.entries = Entries(m_spec.controls[size_t(index)].kind, values);
    // A refilled list goes back to its first entry, " Any", and is enabled.
    list.current = 0;
    list.enabled = true;
}

void FilterListFiller::SetPlaceholder(int index)
{
    FilterListState &list = m_lists[size_t(index)];
    // The placeholder is the list's only entry, and the list is disabled until a read replaces it.
    list.entries = QStringList{m_spec.controls[size_t(index)].placeholder};
    list.current = 0;
    list.enabled = false;
}

bool FilterListFiller::ReadInOneScan(FilterTopLists &read) const
{
    std::vector<QVariantList> values;
    try {
        // The lists' own DISTINCT compares texts as their columns do.
        std::vector<bool> noCase;
        // The schema is consulted only to decide the case folding; an unknown table or column
        // gives false, so its texts compare exactly.
        const TableDef *table = Schema::Find(m_spec.table);
        for (int index : read.indexes) {
            const FilterControlSpec &control = m_spec.controls[size_t(index)];
            const ColumnDef *column = table ? table->Column(control.column) : nullptr;
            noCase.push_back(control.kind != FilterListKind::Date && column &&
                             (column->type == ColumnType::Text || column->type == ColumnType::LongText));
        }
        values = DistinctOnConnection(m_builder.ScanQuery(read.indexes), noCase);
    } catch (const DbException &) {
        // Returning false makes ReadTopLists fall back to one query per list. Other exceptions go
        // up to ReadTopLists' own catch.
        return false;  // each list's own query then says which cannot be read
    }
    for (size_t k = 0; k < read.indexes.size(); ++k) {
        // Entries leaves out a NULL as the list's own query does, but for the ratings.
        FilterListState &list = read.lists[k];
        // values[k] is column k of ScanQuery, which lists the columns in the order of
        // read.indexes.
        list.entries = Entries(m_spec.controls[size_t(read.indexes[k])].kind, values[k]);
        list.current = 0;
        list.enabled = true;
    }
    return true;
}

FilterTopLists FilterListFiller::ReadTopLists(const FilterBarSpec &spec, const Runner &runner)
{
    // This temporary filler is used only for its builder and runner; its own lists are never
    // touched.
    const FilterListFiller reader(spec, runner);
    FilterTopLists read;
    for (int i = 0; i < reader.Count(); ++i)
        if (!spec.controls[size_t(i)].parentId)
            read.indexes.push_back(i);
    read.lists.resize(read.indexes.size());
    read.errors.resize(read.indexes.size());
    // A table of a hundred thousand queries read once, not once a list.
    if (reader.m_onConnection) {
        try {
            if (reader.ReadInOneScan(read))
                return read;
        } catch (...) {
            // each list's own query says what fails
        }
    }
    for (size_t k = 0; k < read.indexes.size(); ++k) {
        const int index = read.indexes[k];
        FilterListState &list = read.lists[k];
        list.current = 0;
        list.enabled = true;
        try {
            // If the read fails, the list still gets " Any" alone and stays enabled. The error is
            // kept in errors[k] for TakeTopLists to report on the bar's thread.
            list.entries = Entries(spec.controls[size_t(index)].kind, reader.m_runner(reader.m_builder.ListQuery(index)));
        } catch (...) {
            read.errors[k] = std::current_exception();
            list.entries = Entries(spec.controls[size_t(index)].kind, {});
        }
    }
    return read;
}

void FilterListFiller::TakeTopLists(FilterTopLists read)
{
    // Every list is cleared, then each one read moves to its own index; both bounds checks guard
    // against vectors of unequal length.
    for (FilterListState &list : m_lists)
        list = FilterListState{};
    for (size_t k = 0; k < read.indexes.size() && k < read.lists.size(); ++k)
        m_lists[size_t(read.indexes[k])] = std::move(read.lists[k]);
    for (int i = 0; i < Count(); ++i)
        if (m_spec.controls[size_t(i)].parentId)
            SetPlaceholder(i);
    // Errors are reported last, so a Report that rethrows still leaves every list in place.
    for (size_t k = 0; k < read.indexes.size() && k < read.errors.size(); ++k)
        if (read.errors[k])
            Report(read.indexes[k], read.errors[k]);
}

void FilterListFiller::FillLists()
{
    TakeTopLists(ReadTopLists(m_spec, m_given));
}

void FilterListFiller::Select(int index, int entry)
{
    for (const auto &[list, query] : Choose(index, entry))
        Fill(list, query);
}

std::vector<std::pair<int, SqlExpr>> FilterListFiller::Choose(int index, int entry)
{
    // An index or entry out of range changes nothing and returns no reads.
    if (index < 0 || index >= Count())
        return {};
    FilterListState &list = m_lists[size_t(index)];
    if (entry < 0 || entry >= list.entries.size())
        return {};
    list.current = entry;
    auto reads = DependentReads(index);
    for (const auto &read : reads)
        SetPlaceholder(read.first); // till the read comes back
    return reads;
}

std::vector<std::pair<int, SqlExpr>> FilterListFiller::DependentReads(int index)
{
    std::vector<std::pair<int, SqlExpr>> reads;
    if (index < 0)
        return reads;
    const QString text = Text(index);
    for (int dependent : m_spec.DependentsOf(index)) {
        if (text != FilterBars::AnyEntry)
            reads.emplace_back(dependent, m_builder.ListQuery(dependent, text));
        else
            SetPlaceholder(dependent);
    }
    return reads;
}

void FilterListFiller::TakeList(int index, const QVariantList &values, std::exception_ptr error)
{
    if (index < 0 || index >= Count())
        return;
    // On error the list gets " Any" alone but stays enabled, the same as a failed Fill.
    SetEntries(index, error ? QVariantList() : values);
    if (error)
        Report(index, error);
}

void FilterListFiller::OnSelChangeParent(int index)
{
    for (const auto &[list, query] : DependentReads(index))
        Fill(list, query);
}

void FilterListFiller::OnShowAll()
{
    for (int i = 0; i < Count(); ++i) {
        if (m_spec.controls[size_t(i)].parentId)
            SetPlaceholder(i);
        else if (!m_lists[size_t(i)].entries.isEmpty())
            m_lists[size_t(i)].current = 0;
    }
}

QString FilterListFiller::Text(int index) const
{
    const FilterListState &list = m_lists[size_t(index)];
    // Before any fill, current is -1 and the text is empty, which Build treats as no condition.
    return list.current >= 0 && list.current < list.entries.size() ? list.entries[list.current] : QString();
}

QStringList FilterListFiller::Texts() const
{
    QStringList texts;
    for (int i = 0; i < Count(); ++i)
        texts << Text(i);
    return texts;
}

SqlExpr FilterListFiller::Filter(bool showAll) const
{
    return showAll ? FilterClauseBuilder::Base() : m_builder.Build(Texts());
}
