#include "SqlDb.h"

#include "app/Utils.h"

#include <QDateTime>
#include <QFile>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

// what() joins the message and the description with ": ", and the parts are also kept separately
// so BoxText can lay them out.
DbException::DbException(int code, const QString &message, const QString &source, const QString &description)
    : std::runtime_error((message + QStringLiteral(": ") + description).toStdString()),
      m_code(code), m_message(message), m_source(source), m_description(description)
{
}

QString DbException::BoxText(const QString &operation) const
{
    // For example, the operation "Can not save" gives three lines: "Can not save.", then "Source :
    // " with the source, then "Description : " with the description.
    return QStringLiteral("%1.\nSource : %2\nDescription : %3").arg(operation, m_source, m_description);
}

// --- SqlValue ----------------------------------------------------------------------

namespace SqlValue {

QString FormatDateTime(const QDateTime &value)
{
    // An invalid date yields an empty string, which Bind then stores as empty text rather than
    // NULL.
    if (!value.isValid())
        return {};
    return value.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString FormatSeconds(qint64 seconds)
{
    const time_t t = time_t(seconds);
    tm local{};
    // If the C library cannot convert the seconds, Qt's conversion to local time is used instead.
    if (!localtime_r(&t, &local))
        return FormatDateTime(QDateTime::fromSecsSinceEpoch(seconds));
    const int year = local.tm_year + 1900;
    // The fast path writes exactly four year digits, so a year outside 0..9999 goes through
    // snprintf, which prints a sign or a fifth digit.
    if (year < 0 || year > 9999) {
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour, local.tm_min, local.tm_sec);
        return QString::fromLatin1(text);
    }
    // By hand, not by snprintf: a poll stamps every item it stores.
    QString text(19, Qt::Uninitialized);
    QChar *out = text.data();
    const auto two = [&out](int n) {
        *out++ = QLatin1Char(char('0' + n / 10));
        *out++ = QLatin1Char(char('0' + n % 10));
    };
    two(year / 100);
    two(year % 100);
    *out++ = u'-';
    two(local.tm_mon + 1);
    *out++ = u'-';
    two(local.tm_mday);
    *out++ = u' ';
    two(local.tm_hour);
    *out++ = u':';
    two(local.tm_min);
    *out++ = u':';
    two(local.tm_sec);
    return text;
}

// The stored form is tried first, then "yyyy-MM-dd HH:mm", then ISO, then a bare date read as
// midnight. Blank text or any other text yields an invalid QDateTime.
QDateTime ParseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // The stored form, read by hand: QDateTime::fromString's format parser
    // costs most of a list row's cells.
    if (t.size() == 19 && t[4] == u'-' && t[7] == u'-' && t[10] == u' ' && t[13] == u':' && t[16] == u':') {
        int parts[6] = {};
        static constexpr int at[6][2] = {{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}};
        bool digits = true;
        for (int k = 0; k < 6 && digits; ++k) {
            for (int i = at[k][0]; i < at[k][0] + at[k][1]; ++i) {
                const char16_t c = t[i].unicode();
                digits = digits && c >= u'0' && c <= u'9';
                // A non-digit clears digits and stops the outer loop; the half-built parts are
                // then never used.
                parts[k] = parts[k] * 10 + (c - u'0');
            }
        }
        if (digits) {
            const QDate date(parts[0], parts[1], parts[2]);
            const QTime time(parts[3], parts[4], parts[5]);
            if (date.isValid() && time.isValid()) {
                const QDateTime dt(date, time);
                // A local time that falls in a daylight-saving gap comes back shifted; the check
                // rejects it so fromString handles it instead.
                if (dt.isValid() && dt.time() == time)
                    return dt;
            }
        }
    }
    QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

// std::round rounds half away from zero, so 1.23456 scales to 12345.6, rounds to 12346 and returns
// 1.2346. NaN and infinity give 0.
double RoundCurrency(double value)
{
    if (!std::isfinite(value))
        return 0.0;
    // Near the top of the range the scaled value overflows; a number that
    // large has no fourth decimal to round anyway.
    const double scaled = value * 10000.0;
    if (!std::isfinite(scaled))
        return value;
    return std::round(scaled) / 10000.0;
}

// Reads the 16-byte header; a file that cannot be opened or is shorter than 16 bytes gives false.
bool HasSqliteHeader(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    static const QByteArray magic("SQLite format 3\0", 16);
    return f.read(16) == magic;
}

} // namespace SqlValue

// --- UCASE ---------------------------------------------------------------------------

// Upper case of any script, so filters written as UCASE(TRIM(x)) compare
// the way the original engine did, not only for ASCII.
static void UcaseFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // A NULL argument gives NULL, so UCASE(NULL) compares the same way SQL NULL does.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int len = sqlite3_value_bytes(argv[0]);
    // QByteArray::toUpper changes ASCII letters only, so any byte of 0x80 or above sends the text
    // through QString, which turns "é" into "É".
    bool ascii = true;
    for (int i = 0; i < len && ascii; ++i)
        ascii = static_cast<unsigned char>(text[i]) < 0x80;
    QByteArray upper;
    if (ascii) {
        upper = QByteArray(text, len).toUpper();
    } else {
        upper = QString::fromUtf8(text, len).toUpper().toUtf8();
    }
    // SQLITE_TRANSIENT makes SQLite copy the result, because upper is destroyed when the function
    // returns.
    sqlite3_result_text(ctx, upper.constData(), int(upper.size()), SQLITE_TRANSIENT);
}

// --- SqlStatement ----------------------------------------------------------------------

SqlStatement::SqlStatement(SqlConnection &connection, const QByteArray &sql) : m_connection(connection)
{
    if (!connection.IsOpen())
        throw DbException(SQLITE_MISUSE, QStringLiteral("Database is closed"), connection.Path(),
                          QStringLiteral("the connection was closed"));
    // PERSISTENT because the statement lives on in the connection's cache and is reused.
    const int rc = sqlite3_prepare_v3(connection.Handle(), sql.constData(), int(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        // Finalizing here releases any partial statement; Throw does not return, so the object is
        // never used half-built.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        connection.Throw(rc, QStringLiteral("Can not prepare the statement"));
    }
}

SqlStatement::~SqlStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqlStatement::Check(int rc, const char *what) const
{
    if (rc != SQLITE_OK)
        m_connection.Throw(rc, QString::fromLatin1(what));
}

// Clearing the bindings after the reset leaves every parameter NULL, so a value bound by an
// earlier use cannot leak into the next one.
SqlStatement &SqlStatement::Reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    return *this;
}

SqlStatement &SqlStatement::BindNull(int index)
{
    Check(sqlite3_bind_null(m_stmt, index), "Can not bind a value");
    return *this;
}

SqlStatement &SqlStatement::Bind(int index, qint64 value)
{
    Check(sqlite3_bind_int64(m_stmt, index, value), "Can not bind a value");
    return *this;
}

SqlStatement &SqlStatement::Bind(int index, double value)
{
    Check(sqlite3_bind_double(m_stmt, index, value), "Can not bind a value");
    return *this;
}

SqlStatement &SqlStatement::Bind(int index, const QString &value)
{
    return BindUtf8(index, value.toUtf8());
}

// TRANSIENT copies the bytes, because Bind(QString) passes a temporary array.
SqlStatement &SqlStatement::BindUtf8(int index, const QByteArray &utf8)
{
    Check(sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT),
          "Can not bind a value");
    return *this;
}

SqlStatement &SqlStatement::BindUtf8Kept(int index, const QByteArray &utf8)
{
    return BindUtf8Kept(index, utf8.constData(), utf8.size());
}

// SQLITE_STATIC keeps only the pointer, so the caller must keep the bytes alive and unchanged
// until the statement is rebound, reset by Prepare or destroyed. A null pointer binds empty text,
// not NULL.
SqlStatement &SqlStatement::BindUtf8Kept(int index, const char *utf8, qsizetype size)
{
    // A text past SQLite's int sizes is refused by SQLite itself, not cut short here.
    Check(sqlite3_bind_text64(m_stmt, index, utf8 ? utf8 : "", sqlite3_uint64(size), SQLITE_STATIC, SQLITE_UTF8),
          "Can not bind a value");
    return *this;
}

SqlStatement &SqlStatement::Bind(int index, const QVariant &value)
{
    // Both a null variant and an invalid one bind SQL NULL.
    if (value.isNull() || !value.isValid())
        return BindNull(index);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Bind(index, qint64(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
        return Bind(index, value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return Bind(index, qint64(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return Bind(index, value.toDouble());
    case QMetaType::QDateTime:
        // Dates are bound in the same local-time text form that ParseDateTime reads back.
        return Bind(index, SqlValue::FormatDateTime(value.toDateTime()));
    case QMetaType::QByteArray:
        return BindUtf8(index, value.toByteArray());
    default:
        // Every other type is bound as the text that QVariant::toString gives.
        return Bind(index, value.toString());
    }
}

// SQL parameters count from 1, so values[0] binds ?1.
SqlStatement &SqlStatement::BindAll(const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        Bind(i + 1, values[i]);
    return *this;
}

// Returns true when a row is ready and false when the statement is done. Any other code resets the
// statement, which releases its locks, and throws.
bool SqlStatement::Step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3_reset(m_stmt);
    m_connection.Throw(rc, QStringLiteral("Can not execute the statement"));
}

// Runs the statement to the end and ignores its rows, then resets it so it holds no read or write
// lock while it waits in the cache.
void SqlStatement::Exec()
{
    while (Step()) {
    }
    sqlite3_reset(m_stmt);
}

int SqlStatement::ColumnCount() const
{
    return sqlite3_column_count(m_stmt);
}

bool SqlStatement::IsNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 SqlStatement::Int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double SqlStatement::Double(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString SqlStatement::Text(int column) const
{
    // SQLite returns a null pointer for a NULL column, and this gives an empty QString.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    if (!p)
        return {};
    return Utils::FromUtf8Text(p, sqlite3_column_bytes(m_stmt, column));
}

QVariant SqlStatement::Value(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_NULL:
        return {};
    default:
        // Text and BLOB columns both reach this branch and are read as UTF-8 text.
        return QVariant(Text(column));
    }
}

// --- SqlConnection ----------------------------------------------------------------------

namespace {

// The ids are unique across the whole process, and the relaxed order is enough because only their
// uniqueness is used.
quint64 NextCacheId()
{
    static std::atomic<quint64> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// SQLite calls this while the database is locked; returning 0 ends the wait with SQLITE_BUSY and
// returning 1 retries. The first call (tries 0) starts the clock, so with a timeout of 5000 ms it
// stops once 5e9 ns have passed.
int BusyWaitStep(void *context, int tries)
{
    auto *wait = static_cast<BusyWait *>(context);
    const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch()).count();
    if (tries == 0)
        wait->sinceNs = now;
    if (now - wait->sinceNs >= qint64(wait->timeoutMs) * 1000000)
        return 0;
    // A millisecond at first, then two: a few hundred wake-ups a second
    // at the most, and in within a step of the lock's release.
    const timespec step{0, tries < 20 ? 1000000L : 2000000L};
    ::nanosleep(&step, nullptr);
    return 1;
}

} // namespace

// A timeout of zero or less removes the handler, so a lock fails at once. SQLite keeps the
// pointer, so wait must outlive the handle.
void SetBusyWait(sqlite3 *db, BusyWait *wait)
{
    if (wait->timeoutMs > 0)
        sqlite3_busy_handler(db, &BusyWaitStep, wait);
    else
        sqlite3_busy_handler(db, nullptr, nullptr);
}

SqlConnection::SqlConnection(const QString &path, const Options &options) : m_path(path), m_cacheId(NextCacheId())
{
    int flags = options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (options.create && !options.readOnly)
        flags |= SQLITE_OPEN_CREATE;
    // NOMUTEX means SQLite does not serialize calls on this handle, so only one thread may use a
    // connection at a time.
    flags |= SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still gives a handle that carries the message; otherwise the text
        // for the code is used.
        const QString description = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw DbException(rc, QStringLiteral("Can not open database"), path, description);
    }
    // Extended result codes mean that DbException codes can be the extended values, not only the
    // primary ones.
    sqlite3_extended_result_codes(m_db, 1);
    m_busy->timeoutMs = options.busyTimeoutMs;
    SetBusyWait(m_db, m_busy.get());
    sqlite3_create_function_v2(m_db, "UCASE", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               UcaseFunction, nullptr, nullptr, nullptr);
    try {
        // Reading the journal mode also proves the file is a database.
        if (options.wal && !options.readOnly)
            Scalar(QStringLiteral("PRAGMA journal_mode=WAL"));
        else
            Scalar(QStringLiteral("PRAGMA schema_version"));
        if (!options.readOnly)
            ExecScript("PRAGMA synchronous=NORMAL;");
    } catch (...) {
        // A constructor that throws gets no destructor call, so the handle is closed here before
        // the exception is rethrown.
        Close();
        throw;
    }
}

SqlConnection::~SqlConnection()
{
    Close();
}

void SqlConnection::Close()
{
    // Clearing the cache finalizes every cached statement before the handle closes, which
    // invalidates any reference returned by Prepare. The new cache id means nothing stamped with
    // the old id matches afterwards.
    m_cache.clear();
    m_cacheId = NextCacheId();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_depth = 0;
}

// Every 1000 virtual-machine steps SQLite calls stop(); a true result makes the running statement
// fail with SQLITE_INTERRUPT, which Step turns into a DbException. Passing a null stop removes the
// handler.
void SqlConnection::InterruptWhen(bool (*stop)())
{
    if (!m_db)
        return;
    if (!stop) {
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        return;
    }
    sqlite3_progress_handler(
        m_db, 1000, [](void *check) { return reinterpret_cast<bool (*)()>(check)() ? 1 : 0; },
        reinterpret_cast<void *>(stop));
}

void SqlConnection::Throw(int rc, const QString &message) const
{
    const QString description = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw DbException(rc, message, QStringLiteral("SQLite %1").arg(m_path), description);
}

// A cache hit is reset and its bindings cleared before it is returned. Preparing the same text
// again while an earlier use is still stepping therefore restarts that use.
SqlStatement &SqlConnection::Prepare(const QByteArray &sql)
{
    auto it = m_cache.find(std::string_view(sql.constData(), size_t(sql.size())));
    if (it == m_cache.end()) {
        auto stmt = std::make_unique<SqlStatement>(*this, sql);
        it = m_cache.emplace(std::string(sql.constData(), size_t(sql.size())), std::move(stmt)).first;
    } else {
        it->second->Reset();
    }
    return *it->second;
}

void SqlConnection::Exec(const QString &sql, const QVariantList &args)
{
    SqlStatement &st = Prepare(sql);
    st.BindAll(args);
    st.Exec();
    // The reset after Exec also drops the bound values, so none of them are held until the next
    // use.
    st.Reset();
}

void SqlConnection::ExecScript(const QByteArray &sql)
{
    if (!m_db)
        Throw(SQLITE_MISUSE, QStringLiteral("Database is closed"));
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString description = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(error);
        throw DbException(rc, QStringLiteral("Can not execute the statement"), QStringLiteral("SQLite %1").arg(m_path),
                          description);
    }
}

// Returns the first column of the first row, or an invalid QVariant when there is no row.
QVariant SqlConnection::Scalar(const QString &sql, const QVariantList &args)
{
    SqlStatement &st = Prepare(sql);
    st.BindAll(args);
    QVariant result;
    if (st.Step())
        result = st.Value(0);
    st.Reset();
    return result;
}

qint64 SqlConnection::LastInsertId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int SqlConnection::Changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

// --- SqlBulkWriteScope ----------------------------------------------------------------------

SqlBulkWriteScope::SqlBulkWriteScope(SqlConnection &connection, int cacheKiB, Checkpoints checkpoints)
    : m_connection(connection), m_checkpointAtEnd(checkpoints == Checkpoints::AtEnd)
{
    // The old values are saved as text, and the destructor restores each one only if it was read.
    m_old = connection.Scalar(QStringLiteral("PRAGMA cache_size")).toByteArray();
    // A negative size is in KiB, a positive one in pages.
    const qint64 old = m_old.toLongLong();
    const qint64 pageKiB = qMax<qint64>(1, connection.Scalar(QStringLiteral("PRAGMA page_size")).toLongLong() / 1024);
    // A negative size is in KiB, so -2000 gives 2000 KiB. With 4096-byte pages, 500 pages gives
    // 500 × 4 = 2000 KiB. The cache is only ever raised here, never lowered.
    const qint64 oldKiB = old < 0 ? -old : old * pageKiB;
    if (cacheKiB > oldKiB)
        connection.ExecScript("PRAGMA cache_size = -" + QByteArray::number(cacheKiB));
    m_oldCheckpoint = connection.Scalar(QStringLiteral("PRAGMA wal_autocheckpoint")).toByteArray();
    // With AtEnd the autocheckpoint is turned off, so the WAL grows until the destructor's
    // checkpoint; otherwise it checkpoints every 8192 pages.
    connection.Scalar(m_checkpointAtEnd ? QStringLiteral("PRAGMA wal_autocheckpoint = 0")
                                        : QStringLiteral("PRAGMA wal_autocheckpoint = 8192"));
    // A savepoint per stored item copies every page it changes to a statement
    // journal; in memory that is a copy, in a file it is a write per page.
    m_oldTempStore = connection.Scalar(QStringLiteral("PRAGMA temp_store")).toByteArray();
    connection.ExecScript("PRAGMA temp_store = MEMORY");
}

SqlBulkWriteScope::~SqlBulkWriteScope()
{
    try {
        // Passive: readers and writers elsewhere are not waited for; what
        // they hold back is copied by a later checkpoint.
        if (m_connection.IsOpen() && m_checkpointAtEnd)
            m_connection.Scalar(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        if (m_connection.IsOpen() && !m_old.isEmpty())
            m_connection.ExecScript("PRAGMA cache_size = " + QByteArray::number(m_old.toLongLong()));
        if (m_connection.IsOpen() && !m_oldCheckpoint.isEmpty())
            m_connection.Scalar(QStringLiteral("PRAGMA wal_autocheckpoint = ") +
                                QString::number(m_oldCheckpoint.toLongLong()));
        if (m_connection.IsOpen() && !m_oldTempStore.isEmpty())
            m_connection.ExecScript("PRAGMA temp_store = " + QByteArray::number(m_oldTempStore.toLongLong()));
    } catch (...) {
    }
}

// --- SqlReadScope ---------------------------------------------------------------------------

SqlReadScope::SqlReadScope(SqlConnection &connection) : m_connection(connection)
{
    // Opens a deferred BEGIN only at the outermost level and only when no transaction is open; in
    // every other case the scope does nothing.
    if (!m_connection.IsOpen() || m_connection.m_depth > 0 || !sqlite3_get_autocommit(m_connection.Handle()))
        return;
    try {
        m_connection.Prepare(QByteArrayLiteral("BEGIN")).Exec();
    } catch (const DbException &) {
        return;  // the reads then take the lock each, as without the scope
    }
    // A depth of 1 makes a SqlTransaction opened inside this scope use a savepoint instead of
    // BEGIN IMMEDIATE.
    m_connection.m_depth = 1;
    m_active = true;
}

SqlReadScope::~SqlReadScope()
{
    if (!m_active)
        return;
    // The depth is reset first, so it is restored even if the commit below fails.
    m_connection.m_depth = 0;
    // If autocommit is already on, the transaction has ended elsewhere and there is nothing left
    // to commit.
    if (!m_connection.IsOpen() || sqlite3_get_autocommit(m_connection.Handle()))
        return;
    try {
        m_connection.Prepare(QByteArrayLiteral("COMMIT")).Exec();
    } catch (...) {
        try {
            m_connection.ExecScript("ROLLBACK");
        } catch (...) {
        }
    }
}

// --- SqlTransaction ------------------------------------------------------------------------

SqlTransaction::SqlTransaction(SqlConnection &connection) : m_connection(connection)
{
    Begin();
}

// Transaction statements run once per stored item: kept prepared, not parsed each time.
void SqlTransaction::Run(const QByteArray &sql)
{
    if (!m_connection.IsOpen())
        m_connection.Throw(SQLITE_MISUSE, QStringLiteral("Database is closed"));
    m_connection.Prepare(sql).Exec();
}

void SqlTransaction::Begin()
{
    // The level is one more than the current depth: at depth 0 it is 1 and takes the write lock at
    // once with BEGIN IMMEDIATE, and at depth 1 it is 2 and opens savepoint sp2.
    m_level = m_connection.m_depth + 1;
    if (m_level == 1)
        Run("BEGIN IMMEDIATE");
    else
        Run("SAVEPOINT sp" + QByteArray::number(m_level));
    // The depth and active flag are set only after Run succeeds; if it throws, the destructor has
    // nothing to undo.
    m_connection.m_depth = m_level;
    m_active = true;
}

SqlTransaction::~SqlTransaction()
{
    if (m_active) {
        try {
            Rollback();
        } catch (...) {
            // The connection may already be gone; nothing else to undo.
        }
    }
}

void SqlTransaction::Commit()
{
    if (!m_active)
        return;
    // Marked inactive before throwing, so the destructor does not try to roll back on a closed
    // connection.
    if (!m_connection.IsOpen()) {
        m_active = false;
        m_connection.Throw(SQLITE_MISUSE, QStringLiteral("Database is closed"));
    }
    if (m_level == 1)
        Run("COMMIT");
    else
        Run("RELEASE sp" + QByteArray::number(m_level));
    // If the COMMIT or RELEASE throws, the object stays active and its destructor rolls back.
    m_active = false;
    m_connection.m_depth = m_level - 1;
}

void SqlTransaction::Rollback()
{
    if (!m_active)
        return;
    // The state is cleared before any SQL runs, so a failed rollback is never retried by the
    // destructor.
    m_active = false;
    m_connection.m_depth = m_level - 1;
    if (!m_connection.IsOpen())
        return;
    if (m_level == 1) {
        // SQLite can end a transaction by itself after some errors; ROLLBACK runs only if one is
        // still open.
        if (!sqlite3_get_autocommit(m_connection.Handle()))
            m_connection.ExecScript("ROLLBACK");
    } else {
        const QByteArray name = "sp" + QByteArray::number(m_level);
        // ROLLBACK TO undoes the changes but keeps the savepoint, so RELEASE is needed to remove
        // it from the stack.
        Run("ROLLBACK TO " + name);
        Run("RELEASE " + name);
    }
}

// Only the outermost transaction does this: it commits what has been written so far and starts a
// fresh BEGIN IMMEDIATE, so a long job writes in batches. If the new Begin throws, the object
// stays inactive.
void SqlTransaction::CommitAndContinue()
{
    if (!m_active || m_level != 1)
        return;
    Commit();
    Begin();
}
