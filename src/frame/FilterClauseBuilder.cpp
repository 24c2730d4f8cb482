/*
 * Turns the selections of a filter bar into one SQL condition, and builds the queries that fill
 * its lists. Clause maps one list's text to a condition chosen by the list's kind. Build joins the
 * clauses of every narrowing list with " AND " and always appends the base condition. ListQuery
 * and ScanQuery read list values under that same base condition, with every chosen value passed as
 * a bound argument.
 */
#include "FilterClauseBuilder.h"

SqlExpr FilterClauseBuilder::Clause(const FilterControlSpec &control, const QString &text)
{
    // The placeholder is skipped only for a dependent list (one with a parentId); a top list whose
    // text equals its placeholder still filters.
    if (text.isEmpty() || text == FilterBars::AnyEntry || (control.parentId && text == control.placeholder))
        return {};
    switch (control.kind) {
    case FilterListKind::Date:
        // Text comparison on "YYYY-MM-DD HH:MM:SS": midnight belongs to its day.
        return SqlExpr(control.column + " >= ? AND " + control.column + " < date(?, '+1 day')", {text, text});
    case FilterListKind::Rating: {
        // Only the first character is kept as the star count, so "3 Stars" binds '3'.
        const QString stars = text.left(1);
        // NULL, '' and '0' all show as "0 Stars".
        if (stars == QLatin1String("0"))
            return SqlExpr("(" + control.column + " IS NULL OR " + control.column + " = '' OR " + control.column +
                               " = ?)",
                           {stars});
        return SqlExpr(control.column + " = ?", {stars});
    }
    case FilterListKind::Descending:
    case FilterListKind::Sorted:
        break;
    }
    return SqlExpr(control.column + " = ?", {text});
}

SqlExpr FilterClauseBuilder::Build(const QStringList &texts) const
{
    SqlExpr out;
    for (size_t i = 0; i < m_spec.controls.size(); ++i) {
        // A list past the end of `texts` gets an empty text, which Clause turns into no condition.
        const SqlExpr clause = Clause(m_spec.controls[i], i < size_t(texts.size()) ? texts[int(i)] : QString());
        if (clause.isEmpty())
            continue;
        if (!out.isEmpty())
            out += SqlExpr(" AND ");
        out += clause;
    }
    // With two narrowing lists this gives "a = ? AND b = ? AND <base>"; with none, the base
    // condition alone.
    if (!out.isEmpty())
        out += SqlExpr(" AND ");
    out += Base();
    return out;
}

SqlExpr FilterClauseBuilder::ListQuery(int index, const QString &parentText) const
{
    const FilterControlSpec &control = m_spec.controls[size_t(index)];
    const QString from = " FROM " + m_spec.table + " WHERE ";
    switch (control.kind) {
    case FilterListKind::Date:
        // Only the first ten characters are read, the day part, which matches the day texts that
        // Clause compares.
        return SqlExpr("SELECT DISTINCT substr(" + control.column + ", 1, 10)" + from + FilterBars::BaseCondition +
                       " AND " + control.column + " IS NOT NULL");
    case FilterListKind::Rating:
        // NULL ratings are kept so that Entries can show them as "0 Stars".
        return SqlExpr("SELECT DISTINCT " + control.column + from + FilterBars::BaseCondition);
    case FilterListKind::Descending:
    case FilterListKind::Sorted:
        break;
    }
    SqlExpr query("SELECT DISTINCT " + control.column + from);
    const int parent = m_spec.ParentOf(index);
    if (parent >= 0)
        query += SqlExpr(m_spec.controls[size_t(parent)].column + " = ? AND ", {parentText});
    query += SqlExpr(FilterBars::BaseCondition + " AND " + control.column + " IS NOT NULL");
    return query;
}

SqlExpr FilterClauseBuilder::ScanQuery(const std::vector<int> &indexes) const
{
    QStringList columns;
    for (int index : indexes) {
        const FilterControlSpec &control = m_spec.controls[size_t(index)];
        columns << (control.kind == FilterListKind::Date ? "substr(" + control.column + ", 1, 10)" : control.column);
    }
    return SqlExpr("SELECT " + columns.join(", ") + " FROM " + m_spec.table + " WHERE " + FilterBars::BaseCondition);
}
