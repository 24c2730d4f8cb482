/*
 * Describes the local SQLite database as one fixed list of table definitions and turns that list
 * into SQL text. Schema::Tables() holds each table's columns and index entries;
 * TableDef::CreateTableSql joins one ColumnDef::Ddl clause per column, and ColumnDef::Ddl draws on
 * SqlType and DefaultSql, while CreateIndexSql emits one CREATE INDEX per index entry. Lookups by
 * table or column name ignore letter case and return pointers into that single static list. A
 * second group of statements keeps each query row's QUOTE_TOTAL_COUNT and QUOTE_NEW_COUNT equal to
 * what its quotes say: triggers built from the kQuotePairs list recount them as quotes come,
 * change or go, and QuoteCountFillSql recounts every row at once. The triggers are created on the
 * queries and quotes tables, so those tables must exist before the trigger statements run.
 */
#include "Schema.h"

#include <stdexcept>

// Turns the column's default kind into the SQL text that follows DEFAULT, or an empty array when
// the column gets no default. DefaultNow yields an expression rather than a literal, which Ddl
// wraps in parentheses because SQLite accepts an expression default only in that form. Example:
// IS_CONTACT_FULL (DefaultTrue) gives "1", QUOTE_TOTAL_COUNT (DefaultZero) gives "0", LAST_UPDATED
// (DefaultNow) gives the datetime call.
QByteArray ColumnDef::DefaultSql() const
{
    switch (defaultValue) {
    case ColumnDefault::DefaultTrue:
        return "1";
    case ColumnDefault::DefaultZero:
        return "0";
    // SQLite evaluates this when a row is inserted without the column, giving the local wall-clock
    // time as its datetime text, so a LAST_UPDATED left out of an INSERT is stamped with the time
    // of that insert.
    case ColumnDefault::DefaultNow:
        return "datetime('now','localtime')";
    // NoDefault leaves the switch and falls to the type rule below, so a NoDefault column can
    // still get a default. Example: IS_INCOMING is Logical with NoDefault and gets "0", so a row
    // inserted without it reads 0 rather than NULL; C_NAME is Text with NoDefault, gets an empty
    // array and so no DEFAULT clause.
    case ColumnDefault::NoDefault:
        break;
    }
    // A yes/no column is never null: the folder filters test "= 0".
    return type == ColumnType::Logical ? QByteArray("0") : QByteArray();
}

// Only the column kind decides the declared type, and the SQL names no length, so every text
// column is plain TEXT however long its values. DateTime is stored as TEXT, Logical and Identity
// as INTEGER, Currency and Float as REAL; Currency values are therefore binary floating point in
// the database.
const char *ColumnDef::SqlType() const
{
    switch (type) {
    case ColumnType::Text:
    case ColumnType::LongText:
    case ColumnType::DateTime:
        return "TEXT";
    case ColumnType::Integer:
    case ColumnType::Logical:
    case ColumnType::Identity:
        return "INTEGER";
    case ColumnType::Currency:
    case ColumnType::Float:
        return "REAL";
    }
    // Reached only for a kind value outside the cases above; such a column is declared TEXT.
    return "TEXT";
}

// Builds one column clause of CREATE TABLE: the bracketed name, the SQL type, then collation, key
// and default, in that order. Example: Inventory LAST_UPDATED gives "[LAST_UPDATED] TEXT DEFAULT
// (datetime('now','localtime'))", Queries IS_ARCHIVE gives "[IS_ARCHIVE] INTEGER DEFAULT 0", and a
// text column without a default ends after its collation, as "[C_NAME] TEXT COLLATE NOCASE".
QByteArray ColumnDef::Ddl() const
{
    // Brackets are a quoting form SQLite accepts for identifiers, so a column name that is also an
    // SQL word still reads as a name.
    QByteArray s = "[" + QByteArray(name) + "] " + SqlType();
    // NOCASE makes equality, ordering and the indexes of these columns ignore the case of ASCII
    // letters only. DateTime columns are TEXT too but keep binary comparison, so their text
    // compares character by character.
    if (type == ColumnType::Text || type == ColumnType::LongText)
        s += " COLLATE NOCASE";
    // The Identity branch returns before the primary-key flag and the default are looked at:
    // SQLite allows AUTOINCREMENT only on a column declared exactly INTEGER PRIMARY KEY, which
    // also makes it the rowid. Example: Inventory ID, whose primary-key flag is also set, gives
    // "[ID] INTEGER PRIMARY KEY AUTOINCREMENT" and no second PRIMARY KEY.
    if (type == ColumnType::Identity)
        return s + " PRIMARY KEY AUTOINCREMENT";
    // Example: Queries ID (Text, primary key) gives "[ID] TEXT COLLATE NOCASE PRIMARY KEY"; with
    // the collation before it, the key ignores letter case, so two IDs that differ only in case
    // collide.
    if (primaryKey)
        s += " PRIMARY KEY";
    const QByteArray def = DefaultSql();
    if (defaultValue == ColumnDefault::DefaultNow)
        s += " DEFAULT (" + def + ")";
    else if (!def.isEmpty())
        s += " DEFAULT " + def;
    return s;
}

// Returns the column's position in this table's column list, or -1 when no name matches. A name
// that matches exactly wins over one that matches only without case, and when names repeat the
// earliest wins. Example: in Inventory both "P_NAME" and "p_name" give 7, the second only from the
// second pass.
int TableDef::ColumnIndex(const QString &column) const
{
    // Names mostly come as the schema writes them: an exact match is a length
    // compared first, where the match without case compares letter by letter.
    for (size_t i = 0; i < columns.size(); ++i) {
        // Comparing with QLatin1String needs no QString made from each column name; the names are
        // plain Latin-1 literals.
        if (column == QLatin1String(columns[i].name))
            return int(i);
    }
    // Runs only when the exact pass found nothing, so an unknown name costs two full walks of the
    // columns.
    for (size_t i = 0; i < columns.size(); ++i) {
        if (column.compare(QLatin1String(columns[i].name), Qt::CaseInsensitive) == 0)
            return int(i);
    }
    // -1 is the only negative result; Column below turns it into a null pointer.
    return -1;
}

const ColumnDef *TableDef::Column(const QString &column) const
{
    const int i = ColumnIndex(column);
    // The pointer points into this TableDef's own columns; for a table taken from
    // Schema::Tables(), which is never changed after it is built, it stays valid for the whole
    // run.
    return i < 0 ? nullptr : &columns[size_t(i)];
}

// Builds the CREATE TABLE statement with one Ddl clause per column in list order, so column order
// in the database follows the list. Example: UserInfo gives "CREATE TABLE [UserInfo]
// ([PASSPORT_ID] TEXT COLLATE NOCASE, [DB_VER] TEXT COLLATE NOCASE)". No IF NOT EXISTS is written,
// so the statement fails on a database that already has the table; nor is WITHOUT ROWID, so every
// table keeps a rowid, which the queries insert trigger below relies on.
QByteArray TableDef::CreateTableSql() const
{
    QByteArray s = "CREATE TABLE [" + QByteArray(name) + "] (";
    for (size_t i = 0; i < columns.size(); ++i) {
        // A separator goes before every clause but the first, so no comma trails the last column.
        if (i)
            s += ", ";
        s += columns[i].Ddl();
    }
    return s + ")";
}

// The index name is "index_", the table, "_", and the column list with each comma turned into an
// underscore. Index names share one namespace per SQLite database, so the table part keeps apart
// the MARKET_ID indexes of Queries, Quotes and the other tables. Example: table Queries with
// "REFERER_ID,IS_INCOMING,IS_ARCHIVE" gives "index_Queries_REFERER_ID_IS_INCOMING_IS_ARCHIVE".
QByteArray TableDef::IndexName(const char *table, const char *columns)
{
    return "index_" + QByteArray(table) + "_" + QByteArray(columns).replace(",", "_");
}

// One CREATE INDEX statement per index entry, in list order; a table with no entries gives an
// empty vector. With ifMissing the statements read CREATE INDEX IF NOT EXISTS and can run against
// a database that already holds some of these indexes; without it, an index already present makes
// its statement fail.
std::vector<QByteArray> TableDef::CreateIndexSql(bool ifMissing) const
{
    std::vector<QByteArray> out;
    const QByteArray create = ifMissing ? "CREATE INDEX IF NOT EXISTS [" : "CREATE INDEX [";
    for (const char *cols : indexes) {
        // Each comma becomes "], [", so an entry must be column names joined by bare commas: a
        // space after a comma would land inside the brackets as part of a name. Example:
        // "P_NAME,V_MAKE" gives "[P_NAME], [V_MAKE]".
        const QByteArray list = "[" + QByteArray(cols).replace(",", "], [") + "]";
        // The index name is built from the raw entry, the column list from its bracketed form.
        // Example: "CREATE INDEX [index_Inventory_P_NAME_V_MAKE] ON [Inventory] ([P_NAME],
        // [V_MAKE])".
        out.push_back(create + IndexName(name, cols) + "] ON [" + QByteArray(name) + "] (" + list + ")");
    }
    return out;
}

namespace Schema {

// Returns the one list of table definitions, built on the first call and kept for the run; C++
// initialises a function-local static once, even when first calls come from several threads. Find,
// Require and IndexCount walk this list, and Find and Require return pointers into it.
const std::vector<TableDef> &Tables()
{
    // Each entry is a table name, its columns in order, and its index entries; a column reads as
    // name, kind, a third value the generated SQL does not use, primary-key flag and default kind.
    // An entry with commas makes one composite index. The trigger SQL below names ID, QUERY_ID,
    // STATUS_CODE, QUOTE_TOTAL_COUNT and QUOTE_NEW_COUNT of Queries, Quotes, Queries_Cars and
    // Quotes_Cars, so renaming or dropping any of them here breaks those statements. The
    // DefaultZero counts let a query inserted without counts start at 0 and 0.
    static const std::vector<TableDef> tables = {
        {"Queries",
         {
             {"ID", ColumnType::Text, 16, true, ColumnDefault::NoDefault},
             {"IS_INCOMING", ColumnType::Logical, 0, false, ColumnDefault::NoDefault},
             {"IS_ARCHIVE", ColumnType::Logical, 0, false, ColumnDefault::NoDefault},
             {"C_ID", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"C_NAME", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_EMAIL", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_PHONE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_MOBILE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_FAX", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_WEBSITE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_STREET", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_CITY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_STATE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_ZIP", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_COUNTRY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_COMPANY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_SIGNATURE", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"POST_DATE", ColumnType::DateTime, 0, false, ColumnDefault::NoDefault},
             {"RECIVE_DATE", ColumnType::DateTime, 0, false, ColumnDefault::NoDefault},
             {"LIVE_TIME", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"STATUS", ColumnType::Text, 50, false, ColumnDefault::NoDefault},
             {"STATUS_CODE", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"V_MAKE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_MODEL", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_YEAR", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_TRANSMISSION", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_AXLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_BODY_STYLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_ENGINE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_ENGINE_SIZE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_ENGINE_SIZE_UNIT", ColumnType::Text, 50, false, ColumnDefault::NoDefault},
             {"V_DELIVERY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_FUEL", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_ASPIRATION", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_VIN", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_NUMBER", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_TYPE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_CATEGORY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_NAME", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_QUANTITY", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"P_MAX_PRICE", ColumnType::Currency, 0, false, ColumnDefault::NoDefault},
             {"P_COLOR", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_SIDE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"WHEEL_WIDTH", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"WHEEL_HEIGHT", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_SIZE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_TIME_FRAME", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"BUSINESS_TYPE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"ORIG_STATE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"QFY_LEVEL", ColumnType::Text, 8, false, ColumnDefault::NoDefault},
             {"P_NOTES", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"COMMENTS", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"MESS_TOTAL_COUNT", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"MESS_NEW_COUNT", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"MARKET_ID", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"MARKET_NAME", ColumnType::Text, 64, false, ColumnDefault::NoDefault},
             {"REFERER_ID", ColumnType::Text, 8, false, ColumnDefault::NoDefault},
             {"AUTOREPL_CHECKED", ColumnType::Logical, 0, false, ColumnDefault::NoDefault},
             {"IS_CONTACT_FULL", ColumnType::Logical, 0, false, ColumnDefault::DefaultTrue},
             {"QUOTE_TOTAL_COUNT", ColumnType::Integer, 0, false, ColumnDefault::DefaultZero},
             {"QUOTE_NEW_COUNT", ColumnType::Integer, 0, false, ColumnDefault::DefaultZero},
         },
         // IS_INCOMING,IS_ARCHIVE,STATUS_CODE,POST_DATE: a folder's filter, and a
         // row's place in its default order, counted in the index alone;
         // REFERER_ID,IS_INCOMING,IS_ARCHIVE the referred leads' folder alike (led by
         // REFERER_ID, so no other folder's plan takes it).
         // LIVE_TIME: the least life time, which bounds the purge's search.
         // The folder's filter with the quote counts: a quote page's totals summed
         // in the index alone.
         {"MARKET_ID", "C_ID", "IS_INCOMING", "IS_ARCHIVE", "POST_DATE", "QFY_LEVEL", "MARKET_NAME", "V_YEAR", "V_MAKE", "V_MODEL", "P_NAME", "C_STATE", "C_ZIP", "C_NAME", "P_MAX_PRICE", "STATUS", "STATUS_CODE", "IS_CONTACT_FULL",
          "IS_INCOMING,IS_ARCHIVE,STATUS_CODE,POST_DATE", "REFERER_ID,IS_INCOMING,IS_ARCHIVE", "LIVE_TIME",
          "IS_INCOMING,IS_ARCHIVE,STATUS_CODE,QUOTE_TOTAL_COUNT,QUOTE_NEW_COUNT"}},
        {"Quotes",
         {
             {"ID", ColumnType::Text, 16, true, ColumnDefault::NoDefault},
             {"QUERY_ID", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"INVENTORY_ID", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"IS_INCOMING", ColumnType::Logical, 0, false, ColumnDefault::NoDefault},
             {"IS_ARCHIVE", ColumnType::Logical, 0, false, ColumnDefault::NoDefault},
             {"C_ID", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"C_NAME", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_EMAIL", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_PHONE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_MOBILE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_FAX", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_WEBSITE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_STREET", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_CITY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_STATE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_ZIP", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_COUNTRY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_COMPANY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_SIGNATURE", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"POST_DATE", ColumnType::DateTime, 0, false, ColumnDefault::NoDefault},
             {"RECIVE_DATE", ColumnType::DateTime, 0, false, ColumnDefault::NoDefault},
             {"LIVE_TIME", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"STATUS", ColumnType::Text, 50, false, ColumnDefault::NoDefault},
             {"STATUS_CODE", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"V_MAKE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_MODEL", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_YEAR", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_TRANSMISSION", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_AXLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_BODY_STYLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_ENGINE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_ENGINE_SIZE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_ENGINE_SIZE_UNIT", ColumnType::Text, 50, false, ColumnDefault::NoDefault},
             {"V_DELIVERY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_FUEL", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_ASPIRATION", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_VIN", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_NUMBER", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_TYPE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_CATEGORY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_NAME", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_BRAND", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_BOX_QUANTITY", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"P_QUANTITY", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"P_PRICE", ColumnType::Currency, 0, false, ColumnDefault::NoDefault},
             {"P_SHIPPING", ColumnType::Currency, 0, false, ColumnDefault::NoDefault},
             {"P_CORE_DEPOSIT", ColumnType::Currency, 0, false, ColumnDefault::NoDefault},
             {"P_COLOR", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_SIDE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_SIZE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_BUY_URL", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_PICTURE_URL", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"WHEEL_WIDTH", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"WHEEL_HEIGHT", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"QFY_LEVEL", ColumnType::Text, 8, false, ColumnDefault::NoDefault},
             {"P_NOTES", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"COMMENTS", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"MESS_TOTAL_COUNT", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"MARKET_ID", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"MARKET_NAME", ColumnType::Text, 64, false, ColumnDefault::NoDefault},
             {"MESS_NEW_COUNT", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
         },
         {"QUERY_ID,STATUS_CODE", "INVENTORY_ID", "MARKET_ID", "C_ID", "IS_INCOMING", "IS_ARCHIVE", "POST_DATE", "MARKET_NAME", "QFY_LEVEL", "V_YEAR", "V_MAKE", "V_MODEL", "P_NAME", "C_STATE", "C_ZIP", "C_NAME", "P_PRICE", "STATUS", "STATUS_CODE"}},
        {"Inventory",
         {
             {"ID", ColumnType::Identity, 0, true, ColumnDefault::NoDefault},
             {"P_STOCK_NUMBER", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_OEM_NUMBER", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_AAIA_NUMBER", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_INTERCHANGE_NUMBER", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_TYPE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_CATEGORY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_NAME", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_QUANTITY", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"P_BRAND", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_PRICE", ColumnType::Currency, 0, false, ColumnDefault::NoDefault},
             {"P_CORE_DEPOSIT", ColumnType::Currency, 0, false, ColumnDefault::NoDefault},
             {"P_SHIPPING_GROUP", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_COLOR", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_SIDE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_HANDLING", ColumnType::Currency, 0, false, ColumnDefault::NoDefault},
             {"P_WEIGHT", ColumnType::Float, 0, false, ColumnDefault::NoDefault},
             {"P_BUY_URL", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_PICTURE_URL", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"P_NOTES", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"V_MAKE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_MODEL", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_YEAR", ColumnType::Text, 50, false, ColumnDefault::NoDefault},
             {"V_END_YEAR", ColumnType::Text, 50, false, ColumnDefault::NoDefault},
             {"V_TRANSMISSION", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_AXLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_BODY_STYLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_ENGINE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_ENGINE_SIZE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_ENGINE_SIZE_UNIT", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_DELIVERY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_FUEL", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_ASPIRATION", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"V_VIN", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"WHEEL_WIDTH", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"WHEEL_HEIGHT", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"SOURCE", ColumnType::Text, 32, false, ColumnDefault::NoDefault},
             {"LAST_UPDATED", ColumnType::DateTime, 0, false, ColumnDefault::DefaultNow},
         },
         // P_STOCK_NUMBER: the catalog list's default order; SOURCE: the imports' keys.
         // P_NAME with V_MAKE: the rating scripts' usual pair of restrictions (SQLite
         // would otherwise walk every part of the make); it serves P_NAME alone too.
         {"P_NAME,V_MAKE", "V_MAKE", "V_MODEL", "SOURCE", "P_STOCK_NUMBER"}},
        {"Messages",
         {
             {"ID", ColumnType::Text, 16, true, ColumnDefault::NoDefault},
             {"CONTEXT_ID", ColumnType::Text, 8, false, ColumnDefault::NoDefault},
             {"CONTEXT_TYPE", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"MARKET_ID", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"MARKET_NAME", ColumnType::Text, 64, false, ColumnDefault::NoDefault},
             {"OWNER_ID", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"POST_DATE", ColumnType::DateTime, 0, false, ColumnDefault::NoDefault},
             {"LATEST_POST_DATE", ColumnType::DateTime, 0, false, ColumnDefault::NoDefault},
             {"IS_PARENT", ColumnType::Logical, 0, false, ColumnDefault::NoDefault},
             {"IS_INCOMING", ColumnType::Logical, 0, false, ColumnDefault::NoDefault},
             {"LIVE_TIME", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"INCOMING_COUNT", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"OUTCOMING_COUNT", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"OWNER_NAME", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"MESSAGE_SUBJ", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"MESSAGE_BODY", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"STATUS", ColumnType::Text, 50, false, ColumnDefault::NoDefault},
             {"STATUS_CODE", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
         },
         // A stored message finds its thread and its record's threads by context.
         // LATEST_POST_DATE: the list's default order (and its reverse), so the
         // message list pages instead of taking every thread's id. No index
         // covers the folder's filter: the list then counts the kept thread's
         // place in the same pass as the total, and the counters scan it.
         {"CONTEXT_ID", "LATEST_POST_DATE"}},
        {"HotDeals",
         {
             {"ID", ColumnType::Text, 16, true, ColumnDefault::NoDefault},
             {"TITLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"POST_DATE", ColumnType::DateTime, 0, false, ColumnDefault::NoDefault},
             {"IS_INCOMING", ColumnType::Logical, 0, false, ColumnDefault::NoDefault},
             {"LIVE_TIME", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"C_ID", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"C_NAME", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_PHONE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_MOBILE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_FAX", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_WEBSITE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_STREET", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_CITY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_STATE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_ZIP", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_COUNTRY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_COMPANY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_SIGNATURE", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"BUSINESS_TYPE", ColumnType::Text, 64, false, ColumnDefault::NoDefault},
             {"MAKE", ColumnType::Text, 64, false, ColumnDefault::NoDefault},
             {"MODEL", ColumnType::Text, 64, false, ColumnDefault::NoDefault},
             {"YEAR", ColumnType::Text, 64, false, ColumnDefault::NoDefault},
             {"PRICE", ColumnType::Text, 64, false, ColumnDefault::NoDefault},
             {"QUANTITY", ColumnType::Text, 64, false, ColumnDefault::NoDefault},
             {"STOCK_NUMBER", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"APPLICATION", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"COMMENTS", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"NOTES", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"MESS_TOTAL_COUNT", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"MESS_NEW_COUNT", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"STATUS", ColumnType::Text, 50, false, ColumnDefault::NoDefault},
             {"STATUS_CODE", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
         },
         // The folders' filters and their new records, counted in the index alone.
         {"IS_INCOMING,STATUS_CODE"}},
        {"Orders",
         {
             {"ID", ColumnType::Text, 16, true, ColumnDefault::NoDefault},
             {"CONTEXT_ID", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"CONTEXT_TYPE", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"RCP_ID", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"RCP_NAME", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"POST_DATE", ColumnType::DateTime, 0, false, ColumnDefault::NoDefault},
             {"IS_INCOMING", ColumnType::Logical, 0, false, ColumnDefault::NoDefault},
             {"LIVE_TIME", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"C_ID", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"C_NAME", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_PHONE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_MOBILE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_FAX", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_WEBSITE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_STREET", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_CITY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_STATE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_ZIP", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_COUNTRY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_EMAIL", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_COMPANY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_SIGNATURE", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"BUSINESS_TYPE", ColumnType::Text, 64, false, ColumnDefault::NoDefault},
             {"QFY_LEVEL", ColumnType::Text, 8, false, ColumnDefault::NoDefault},
             {"STOCK_NUMBER", ColumnType::Text, 32, false, ColumnDefault::NoDefault},
             {"P_NAME", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"QUANTITY", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"PRICE", ColumnType::Currency, 0, false, ColumnDefault::NoDefault},
             {"SHIPPING", ColumnType::Currency, 0, false, ColumnDefault::NoDefault},
             {"CORE_DEPOSIT", ColumnType::Currency, 0, false, ColumnDefault::NoDefault},
             {"TOTAL_PRICE", ColumnType::Currency, 0, false, ColumnDefault::NoDefault},
             {"NOTES", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"COMMENTS", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"PAYMENT_METHOD", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"PAYMENT_ACCOUNT", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"CC_NUMBER", ColumnType::Text, 32, false, ColumnDefault::NoDefault},
             {"CC_MONTH", ColumnType::Text, 32, false, ColumnDefault::NoDefault},
             {"CC_YEAR", ColumnType::Text, 32, false, ColumnDefault::NoDefault},
             {"CC_V_NUMBER", ColumnType::Text, 32, false, ColumnDefault::NoDefault},
             {"STATUS", ColumnType::Text, 50, false, ColumnDefault::NoDefault},
             {"B_NAME", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"B_PHONE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"B_EMAIL", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"B_STREET", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"B_CITY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"B_STATE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"B_ZIP", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"B_COUNTRY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"MESS_TOTAL_COUNT", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"MESS_NEW_COUNT", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"STATUS_CODE", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"IS_UPDATED", ColumnType::Logical, 0, false, ColumnDefault::NoDefault},
             {"IS_U_NEW", ColumnType::Logical, 0, false, ColumnDefault::NoDefault},
             {"U_UPDATE_TIME", ColumnType::DateTime, 0, false, ColumnDefault::NoDefault},
             {"U_INVOICE_NUM", ColumnType::Text, 64, false, ColumnDefault::NoDefault},
             {"U_STATUS", ColumnType::Text, 64, false, ColumnDefault::NoDefault},
             {"U_SHIP_DATE", ColumnType::DateTime, 0, false, ColumnDefault::NoDefault},
             {"U_SHIPPER", ColumnType::Text, 64, false, ColumnDefault::NoDefault},
             {"U_TRACK_NUM", ColumnType::Text, 64, false, ColumnDefault::NoDefault},
             {"U_ADJUSTMENT", ColumnType::Currency, 0, false, ColumnDefault::NoDefault},
             {"U_TOTAL_PRICE", ColumnType::Currency, 0, false, ColumnDefault::NoDefault},
             {"U_COMMENTS", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"IS_BILLING_FULL", ColumnType::Logical, 0, false, ColumnDefault::DefaultTrue},
         },
         // The folders' filters and their new records, counted in the index alone.
         {"IS_INCOMING,STATUS_CODE,IS_U_NEW"}},
        {"UserInfo",
         {
             {"PASSPORT_ID", ColumnType::Text, 8, false, ColumnDefault::NoDefault},
             {"DB_VER", ColumnType::Text, 10, false, ColumnDefault::NoDefault},
         },
         {}},
        {"ABookGroups",
         {
             {"ID", ColumnType::Identity, 0, true, ColumnDefault::NoDefault},
             {"PARENT_ID", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"NAME", ColumnType::Text, 64, false, ColumnDefault::NoDefault},
             {"TYPE", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
         },
         {}},
        {"ABookUsers",
         {
             {"PASSPORT_ID", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"GROUP_ID", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
         },
         {}},
        {"Queries_Cars",
         {
             {"ID", ColumnType::Text, 16, true, ColumnDefault::NoDefault},
             {"IS_INCOMING", ColumnType::Logical, 0, false, ColumnDefault::NoDefault},
             {"IS_ARCHIVE", ColumnType::Logical, 0, false, ColumnDefault::NoDefault},
             {"C_ID", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"C_NAME", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_EMAIL", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_PHONE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_MOBILE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_FAX", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_WEBSITE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_STREET", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_CITY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_STATE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_ZIP", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_COUNTRY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_COMPANY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_SIGNATURE", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"BUSINESS_TYPE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"IS_CONTACT_FULL", ColumnType::Logical, 0, false, ColumnDefault::DefaultTrue},
             {"POST_DATE", ColumnType::DateTime, 0, false, ColumnDefault::NoDefault},
             {"LIVE_TIME", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"STATUS", ColumnType::Text, 50, false, ColumnDefault::NoDefault},
             {"STATUS_CODE", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"MAKE", ColumnType::Text, 64, false, ColumnDefault::NoDefault},
             {"MODEL", ColumnType::Text, 64, false, ColumnDefault::NoDefault},
             {"SUBMODEL", ColumnType::Text, 64, false, ColumnDefault::NoDefault},
             {"MIN_YEAR", ColumnType::Text, 4, false, ColumnDefault::NoDefault},
             {"MAX_YEAR", ColumnType::Text, 4, false, ColumnDefault::NoDefault},
             {"MIN_PRICE", ColumnType::Text, 32, false, ColumnDefault::NoDefault},
             {"MAX_PRICE", ColumnType::Text, 32, false, ColumnDefault::NoDefault},
             {"MAX_DISTANCE", ColumnType::Text, 64, false, ColumnDefault::NoDefault},
             {"MIN_MILEAGE", ColumnType::Text, 32, false, ColumnDefault::NoDefault},
             {"MAX_MILEAGE", ColumnType::Text, 32, false, ColumnDefault::NoDefault},
             {"ZIP", ColumnType::Text, 8, false, ColumnDefault::NoDefault},
             {"CATEGORY", ColumnType::Text, 32, false, ColumnDefault::NoDefault},
             {"DAMAGE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"EXT_COLOR", ColumnType::Text, 32, false, ColumnDefault::NoDefault},
             {"INT_COLOR", ColumnType::Text, 32, false, ColumnDefault::NoDefault},
             {"BODY_STYLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"DOORS", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"TRANSMISSION", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"AXLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"ENGINE_TYPE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"ENGINE_SIZE", ColumnType::Text, 32, false, ColumnDefault::NoDefault},
             {"ENGINE_SIZE_UNITS", ColumnType::Text, 32, false, ColumnDefault::NoDefault},
             {"TIME_FRAME", ColumnType::Text, 64, false, ColumnDefault::NoDefault},
             {"CAR_OPTIONS", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"CAR_ADDOPTIONS", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"PAYMENT_METHOD", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"TRADE_IN", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"NOTES", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"COMMENTS", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"QFY_LEVEL", ColumnType::Text, 8, false, ColumnDefault::NoDefault},
             {"MESS_TOTAL_COUNT", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"MESS_NEW_COUNT", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"MARKET_ID", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"MARKET_NAME", ColumnType::Text, 64, false, ColumnDefault::NoDefault},
             {"AUTOREPL_CHECKED", ColumnType::Logical, 0, false, ColumnDefault::NoDefault},
             {"QUOTE_TOTAL_COUNT", ColumnType::Integer, 0, false, ColumnDefault::DefaultZero},
             {"QUOTE_NEW_COUNT", ColumnType::Integer, 0, false, ColumnDefault::DefaultZero},
         },
         // As the part queries: a folder's filter and dates, counted in the index alone;
         // the purge's least life time; a quote page's totals.
         {"MARKET_ID", "C_ID", "IS_INCOMING", "IS_ARCHIVE", "POST_DATE", "MARKET_NAME", "QFY_LEVEL", "CATEGORY", "MIN_YEAR", "MAKE", "MODEL", "MIN_PRICE", "MIN_MILEAGE", "BODY_STYLE", "EXT_COLOR", "C_CITY", "C_NAME", "TRADE_IN", "STATUS", "STATUS_CODE",
          "IS_INCOMING,IS_ARCHIVE,STATUS_CODE,POST_DATE", "LIVE_TIME",
          "IS_INCOMING,IS_ARCHIVE,STATUS_CODE,QUOTE_TOTAL_COUNT,QUOTE_NEW_COUNT"}},
        {"Quotes_Cars",
         {
             {"ID", ColumnType::Text, 16, true, ColumnDefault::NoDefault},
             {"QUERY_ID", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"INVENTORY_ID", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"IS_INCOMING", ColumnType::Logical, 0, false, ColumnDefault::NoDefault},
             {"IS_ARCHIVE", ColumnType::Logical, 0, false, ColumnDefault::NoDefault},
             {"C_ID", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"C_NAME", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_PHONE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_MOBILE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_FAX", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_WEBSITE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_STREET", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_CITY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_STATE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_ZIP", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_COUNTRY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_COMPANY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"C_SIGNATURE", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"POST_DATE", ColumnType::DateTime, 0, false, ColumnDefault::NoDefault},
             {"LIVE_TIME", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"STATUS", ColumnType::Text, 50, false, ColumnDefault::NoDefault},
             {"STATUS_CODE", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"CATEGORY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"MAKE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"MODEL", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"SUBMODEL", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"YEAR", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"STYLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"BODY_STYLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"ASKING_PRICE", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"MILEAGE", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"ACTUAL_MILEAGE", ColumnType::Logical, 0, false, ColumnDefault::NoDefault},
             {"CONDITION", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"EXT_COLOR", ColumnType::Text, 50, false, ColumnDefault::NoDefault},
             {"INT_COLOR", ColumnType::Text, 50, false, ColumnDefault::NoDefault},
             {"TRANSMISSION", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"ENGINE_SIZE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"ENGINE_SIZE_UNIT", ColumnType::Text, 50, false, ColumnDefault::NoDefault},
             {"DOORS", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"VIN", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"STOCK_NUMBER", ColumnType::Text, 32, false, ColumnDefault::NoDefault},
             {"ENGINE_CYL", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"DRIVE_TRAIN", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"CAR_OPTIONS", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"CAR_ADDOPTIONS", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"MARKET_ID", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"MARKET_NAME", ColumnType::Text, 64, false, ColumnDefault::NoDefault},
             {"WARRANTY", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"DAMAGE1", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"DAMAGE2", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"DAMAGE_TITLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"DAMAGE_OPTIONS", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"ACV", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"NOTES", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"COMMENTS", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"LOCATION_ADDRESS", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"LOCATION_CITY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"LOCATION_STATE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"LOCATION_ZIP", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"LOCATION_COUNTRY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"QFY_LEVEL", ColumnType::Text, 8, false, ColumnDefault::NoDefault},
             {"IMG1_TITLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"IMG2_TITLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"IMG3_TITLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"IMG4_TITLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"IMG5_TITLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"IMG6_TITLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"MESS_TOTAL_COUNT", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
             {"MESS_NEW_COUNT", ColumnType::Integer, 0, false, ColumnDefault::NoDefault},
         },
         {"QUERY_ID,STATUS_CODE", "INVENTORY_ID", "MARKET_ID", "C_ID", "IS_INCOMING", "IS_ARCHIVE", "POST_DATE", "MARKET_NAME", "QFY_LEVEL", "CATEGORY", "YEAR", "MAKE", "MODEL", "MILEAGE", "BODY_STYLE", "EXT_COLOR", "C_CITY", "C_NAME", "STATUS", "STATUS_CODE"}},
        {"Inventory_Cars",
         {
             {"ID", ColumnType::Identity, 0, true, ColumnDefault::NoDefault},
             {"FEATURES", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"MAKE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"MODEL", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"SUBMODEL", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"YEAR", ColumnType::Text, 50, false, ColumnDefault::NoDefault},
             {"BODY_STYLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"ASKING_PRICE", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"MILEAGE", ColumnType::Text, 16, false, ColumnDefault::NoDefault},
             {"CONDITION", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"EXT_COLOR", ColumnType::Text, 50, false, ColumnDefault::NoDefault},
             {"INT_COLOR", ColumnType::Text, 50, false, ColumnDefault::NoDefault},
             {"TRANSMISSION", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"DOORS", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"VIN", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"STOCK_NUMBER", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"ENGINE_CYL", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"DRIVE_TRAIN", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"CATEGORY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"DAMAGE1", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"DAMAGE2", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"DAMAGE_TITLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"ACTUAL_MILEAGE", ColumnType::Logical, 0, false, ColumnDefault::NoDefault},
             {"ACV", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"WARRANTY", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"NOTES", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"ENGINE_SIZE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"ENGINE_SIZE_UNIT", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"LOCATION_ADDRESS", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"LOCATION_CITY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"LOCATION_STATE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"LOCATION_ZIP", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"LOCATION_COUNTRY", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"CAR_OPTIONS", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"CAR_ADDOPTIONS", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"DAMAGE_OPTIONS", ColumnType::LongText, 0, false, ColumnDefault::NoDefault},
             {"IMG1_TITLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"IMG2_TITLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"IMG3_TITLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"IMG4_TITLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"IMG5_TITLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"IMG6_TITLE", ColumnType::Text, 128, false, ColumnDefault::NoDefault},
             {"LAST_UPDATED", ColumnType::DateTime, 0, false, ColumnDefault::DefaultNow},
         },
         {"MAKE", "MODEL"}},
    };
    // Callers get a reference to the static list, not a copy of it.
    return tables;
}

// Finds a table by name ignoring letter case, walking the list in order; null when none matches.
// The whole name must match: "queries" finds Queries but never Queries_Cars. The pointer stays
// valid for the run, since it points into Tables().
const TableDef *Find(const QString &table)
{
    for (const TableDef &t : Tables()) {
        if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

// The same lookup as Find for names that must belong to the schema: an unknown name throws
// std::logic_error carrying the name in its message instead of returning null, and the returned
// reference points into Tables().
const TableDef &Require(const QString &table)
{
    const TableDef *t = Find(table);
    if (!t)
        throw std::logic_error("no such table: " + table.toStdString());
    return *t;
}

// Counts the CREATE INDEX statements CreateIndexSql makes over all tables; a composite entry
// counts once. With the tables as listed it is 95.
int IndexCount()
{
    int n = 0;
    for (const TableDef &t : Tables())
        n += int(t.indexes.size());
    return n;
}

namespace {

// A queries table and the quotes table whose QUERY_ID holds that table's ID; each pair gets its
// own four count triggers and its own fill statement.
struct QuotePair
{
    const char *queries;
    const char *quotes;
};
// Both QuoteCountTriggers and QuoteCountTriggerSql walk this array in order, so their names and
// statements line up one for one; a further pair listed here gets triggers and a fill statement
// without other changes.
constexpr QuotePair kQuotePairs[] = {{"Queries", "Quotes"}, {"Queries_Cars", "Quotes_Cars"}};

// Sets the counts of the query rows that `where` picks from what their quotes
// say now, in the quotes' (QUERY_ID, STATUS_CODE) index: a recount rather than
// a step up or down, so a row that was ever wrong is right after its next quote.
QByteArray Recount(const QuotePair &p, const QByteArray &where)
{
    // The correlated "[Queries].ID" names the row being updated, so each row is counted from its
    // own quotes; COUNT over no quotes gives 0, so a query whose last quote goes returns to 0 and
    // 0. The CASE has no ELSE and is NULL for other status codes, which COUNT skips: quotes with
    // status 0, 0 and 3 give a total of 3 and a new count of 2.
    const QByteArray queries = "[" + QByteArray(p.queries) + "]";
    // Both counts come from one subquery through a row-value assignment, so the quotes are read
    // once per row. An empty `where` adds no WHERE and updates every row of the queries table.
    return "UPDATE " + queries +
           " SET (QUOTE_TOTAL_COUNT, QUOTE_NEW_COUNT) = (SELECT COUNT(*), COUNT(CASE WHEN STATUS_CODE = 0 THEN 1 END) "
           "FROM [" + p.quotes + "] WHERE QUERY_ID = " + queries + ".ID)" + (where.isEmpty() ? QByteArray() : " WHERE " + where);
}

// Example: ("Quotes", "delete") gives "count_Quotes_delete". Each table and event appears once
// across the pairs, so the names do not clash.
QByteArray TriggerName(const char *table, const char *event)
{
    return "count_" + QByteArray(table) + "_" + event;
}

} // namespace

// Lists the eight trigger names, four per pair, in the order QuoteCountTriggerSql creates them:
// the insert, update and delete triggers of the quotes table, then the insert trigger of the
// queries table.
QStringList QuoteCountTriggers()
{
    QStringList names;
    for (const QuotePair &p : kQuotePairs) {
        for (const char *event : {"insert", "update", "delete"})
            names << QString::fromLatin1(TriggerName(p.quotes, event));
        names << QString::fromLatin1(TriggerName(p.queries, "insert"));
    }
    return names;
}

std::vector<QByteArray> QuoteCountTriggerSql(bool ifMissing)
{
    // As with indexes, ifMissing writes IF NOT EXISTS so the statements can run against a database
    // that already has some of the triggers; without it an existing trigger makes its statement
    // fail.
    const QByteArray create = ifMissing ? "CREATE TRIGGER IF NOT EXISTS [" : "CREATE TRIGGER [";
    std::vector<QByteArray> out;
    for (const QuotePair &p : kQuotePairs) {
        // The update trigger below fires only for an UPDATE that sets QUERY_ID or STATUS_CODE, and
        // only when one really changed; IS NOT also counts a change to or from NULL, where !=
        // would give NULL and skip it. When only the status changes, OLD and NEW name one query
        // and it is recounted twice, ending with the same counts.
        const QByteArray quotes = "[" + QByteArray(p.quotes) + "]";
        // After a quote is inserted, only the query its QUERY_ID names is recounted; a quote whose
        // QUERY_ID matches no query updates no row and leaves every count as it was.
        out.push_back(create + TriggerName(p.quotes, "insert") + "] AFTER INSERT ON " + quotes + " BEGIN " +
                      Recount(p, "ID = NEW.QUERY_ID") + "; END");
        // A quote moved to another query, or whose status changed, recounts both queries.
        out.push_back(create + TriggerName(p.quotes, "update") + "] AFTER UPDATE OF QUERY_ID, STATUS_CODE ON " + quotes +
                      " WHEN OLD.QUERY_ID IS NOT NEW.QUERY_ID OR OLD.STATUS_CODE IS NOT NEW.STATUS_CODE BEGIN " +
                      Recount(p, "ID = OLD.QUERY_ID") + "; " + Recount(p, "ID = NEW.QUERY_ID") + "; END");
        // After a delete only the old query is recounted: losing a status-0 quote takes its counts
        // from 3 and 2 to 2 and 1. The queries insert trigger that follows recounts the new row by
        // rowid and is skipped when both counts are 0 and no quote names the row; a query arriving
        // with counts 5 and 1 but no quotes is reset to 0 and 0.
        out.push_back(create + TriggerName(p.quotes, "delete") + "] AFTER DELETE ON " + quotes + " BEGIN " +
                      Recount(p, "ID = OLD.QUERY_ID") + "; END");
        // A query stored after its quotes (or written with counts of its own)
        // starts from what its quotes say; one index probe when it has none.
        out.push_back(create + TriggerName(p.queries, "insert") + "] AFTER INSERT ON [" + p.queries +
                      "] WHEN NEW.QUOTE_TOTAL_COUNT IS NOT 0 OR NEW.QUOTE_NEW_COUNT IS NOT 0 OR EXISTS (SELECT 1 FROM " +
                      quotes + " WHERE QUERY_ID = NEW.ID) BEGIN " + Recount(p, "rowid = NEW.rowid") + "; END");
    }
    return out;
}

// One unfiltered recount per pair, in kQuotePairs order, setting every query row's counts from its
// quotes at once. Because it recounts rather than adds, running it twice leaves the same counts as
// running it once.
std::vector<QByteArray> QuoteCountFillSql()
{
    std::vector<QByteArray> out;
    for (const QuotePair &p : kQuotePairs)
        out.push_back(Recount(p, QByteArray()));
    return out;
}

} // namespace Schema
