#include "QueryPurge.h"

#include "SqlDb.h"

#include "app/ThreadWait.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

// Queries live at most this many days for the search below; a larger least
// life time leaves nothing a posting date could make expired.
constexpr qint64 LongestLifeDays = 4000000;

// The condition of an expired pending query, its values bound after the rowid.
const char kExpired[] = "IS_INCOMING = 1 AND IS_ARCHIVE = 0 AND (STATUS_CODE = ? OR STATUS_CODE = ?) "
                        "AND julianday(date(?)) > julianday(POST_DATE) + LIVE_TIME";

QVariantList ExpiredArgs(const QDateTime &when)
{
    return {0, 1, when.toString(QStringLiteral("yyyy-MM-dd HH:mm"))};
}

// The expired rows of one table, read without the write lock. The least life
// time in the table (one step down its index) bounds the posting dates worth
// reading: a row expires only when posted before today less its own life
// time, so the folder's index is read up to today less the least one (two
// days later, for dates written with a time zone or a 'T'), not the whole
// folder row by row. A life time that is no number (which the sum reads as
// 0) leaves the search unbounded.
std::vector<qint64> ExpiredRows(SqlConnection &c, const QString &table, const QDateTime &when)
{
    const QVariant least = c.Scalar(QStringLiteral("SELECT MIN(LIVE_TIME) FROM [%1]").arg(table));
    if (least.isNull())
        return {};  // no row has a life time: none expires
    const QString most = c.Scalar(QStringLiteral("SELECT typeof(MAX(LIVE_TIME)) FROM [%1]").arg(table)).toString();
    const double leastDays = least.toDouble();
    QString bound;
    QVariantList args = ExpiredArgs(when);
    if ((most == QLatin1String("integer") || most == QLatin1String("real")) && leastDays > -LongestLifeDays) {
        if (leastDays > LongestLifeDays)
            return {};
        const QDate last = when.date().addDays(2 - qint64(std::floor(leastDays)));
        if (last.year() >= 1 && last.year() <= 9999) {
            bound = QStringLiteral("AND POST_DATE < ? ");
            args.insert(2, last.toString(QStringLiteral("yyyy-MM-dd")));
        }
    }
    SqlStatement &st = c.Prepare(QStringLiteral("SELECT rowid FROM [%1] WHERE IS_INCOMING = 1 AND IS_ARCHIVE = 0 "
                                                "AND (STATUS_CODE = ? OR STATUS_CODE = ?) %2"
                                                "AND julianday(date(?)) > julianday(POST_DATE) + LIVE_TIME")
                                     .arg(table, bound));
    StatementRun run(st);
    st.BindAll(args);
    std::vector<qint64> rows;
    while (st.Step())
        rows.push_back(st.Int64(0));
    return rows;
}

// SQLite's own busy handler (sqlite3_busy_timeout) sleeps these many ms
// between its tries, the last over and over: another program's writer on the
// file waits so (ours try every ms or two, BusyWait).
constexpr int kBusyDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};

// The sleep a waiting writer is in once it has waited `ms`.
int BusyStepAt(qint64 ms)
{
    qint64 at = 0;
    for (const int d : kBusyDelays) {
        if (at + d > ms)
            return d;
        at += d;
    }
    return kBusyDelays[std::size(kBusyDelays) - 1];
}

std::mutex g_defaultsMutex;
QueryPurge::Options g_defaults;

} // namespace

int QueryPurge::PauseAfter(qint64 heldMs, const Options &options)
{
    // A few ms over the step: the waiter's thread wakes late on a busy machine.
    return std::max<qint64>(options.pauseMs, BusyStepAt(heldMs) + 5);
}

QueryPurge::Options QueryPurge::DefaultOptions()
{
    std::lock_guard lock(g_defaultsMutex);
    return g_defaults;
}

void QueryPurge::SetDefaultOptions(const Options &options)
{
    std::lock_guard lock(g_defaultsMutex);
    g_defaults = options;
}

QueryPurge::QueryPurge(QString path, QDateTime now, Options options, std::function<bool()> alsoStop,
                       Progress progress, Progress done)
    : m_path(std::move(path)), m_now(std::move(now)), m_options(options), m_alsoStop(std::move(alsoStop)),
      m_progress(std::move(progress)), m_done(std::move(done))
{
    setObjectName(QStringLiteral("QueryPurge"));
}

QueryPurge::~QueryPurge() = default;

void QueryPurge::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
}

bool QueryPurge::Stopping() const
{
    return m_stop || (m_alsoStop && m_alsoStop());
}

bool QueryPurge::Pause(int ms)
{
    // In short steps: the program's end (`alsoStop`) rings no bell here.
    QElapsedTimer timer;
    timer.start();
    std::unique_lock lock(m_mutex);
    while (!Stopping()) {
        const qint64 left = ms - timer.elapsed();
        if (left <= 0)
            return true;
        m_wake.wait_for(lock, std::chrono::milliseconds(qMin<qint64>(left, 50)));
    }
    return false;
}

void QueryPurge::run()
{
    // The window's first seconds (the web engine's first start, the login,
    // the first poll) are the member's: the purge's reads and deletes wait.
    if (!Pause(m_options.startDelayMs)) {
        m_tally.stopped = true;
        if (m_done)
            m_done(m_tally);
        MarkRunEnded();
        return;
    }
    try {
        SqlConnection c(m_path);
        // What committed is kept in the tally should a later batch fail.
        const auto progress = [this](const Tally &t) {
            m_tally = t;
            if (m_progress)
                m_progress(t);
        };
        m_tally = Run(
            c, m_now, m_options, [this] { return Stopping(); }, progress, [this](int ms) { return Pause(ms); });
    } catch (const DbException &e) {
        m_tally.error = e.Description().isEmpty() ? QString::fromUtf8(e.what()) : e.Description();
    }
    if (m_done)
        m_done(m_tally);
    MarkRunEnded();
}

QueryPurge::Tally QueryPurge::Run(SqlConnection &c, const QDateTime &now, const Options &options,
                                  const std::function<bool()> &stop, const Progress &progress,
                                  const std::function<bool(int)> &pause)
{
    // The day of `now` (local) against the posting time plus the life time in days.
    const QDateTime when = now.isValid() ? now.toLocalTime() : QDateTime::fromSecsSinceEpoch(0);
    const QVariantList args = ExpiredArgs(when);
    Tally tally;
    const auto stopped = [&] { return stop && stop(); };
    QElapsedTimer sinceLongPause;
    sinceLongPause.start();
    const auto pauseMs = [&](qint64 heldMs) {
        const int after = PauseAfter(heldMs, options);
        if (sinceLongPause.elapsed() < options.longPauseEveryMs)
            return after;
        sinceLongPause.restart();
        return std::max(after, options.longPauseMs);
    };
    // The last commit's time, counted into the next batch's hold of the lock.
    qint64 commitMs = 0;
    for (const bool cars : {false, true}) {
        const QString table = QLatin1String(cars ? "Queries_Cars" : "Queries");
        const std::vector<qint64> rows = ExpiredRows(c, table, when);
        qint64 &gone = cars ? tally.cars : tally.parts;
        // Each row is checked again: the member or a poll may have changed it since it was read.
        const QString sql = QStringLiteral("DELETE FROM [%1] WHERE rowid = ? AND %2").arg(table, QLatin1String(kExpired));
        size_t next = 0;
        while (next < rows.size()) {
            if (stopped()) {
                tally.stopped = true;
                return tally;
            }
            qint64 deleted = 0;
            qint64 heldMs = 0;
            {
                SqlTransaction tr(c);
                QElapsedTimer held;
                held.start();
                for (int n = 0; next < rows.size() && n < options.batchRows; ++n) {
                    if ((n > 0 && held.elapsed() + commitMs >= options.batchMs) || stopped())
                        break;
                    SqlStatement &st = c.Prepare(sql);
                    StatementRun run(st);
                    st.Bind(1, rows[next++]);
                    for (int i = 0; i < args.size(); ++i)
                        st.Bind(i + 2, args[i]);
                    st.Exec();
                    deleted += c.Changes();
                }
                QElapsedTimer committing;
                committing.start();
                tr.Commit();
                commitMs = committing.elapsed();
                heldMs = held.elapsed();
            }
            gone += deleted;
            if (progress)
                progress(tally);
            if (next < rows.size() && pause && !pause(pauseMs(heldMs))) {
                tally.stopped = true;
                return tally;
            }
        }
    }
    return tally;
}
