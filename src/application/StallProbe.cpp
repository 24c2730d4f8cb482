/*
 * Measures how long the event loop of the thread that made the probe went without serving its
 * timer. Each Tick measures the gap since the previous tick on two clocks. QElapsedTimer feeds the
 * summary figures: the worst gap, the worst gap once settled, and the tick count. The monotonic
 * clock feeds the stall records, whose own length subtracts the growth of the thread's wait for a
 * processor as read from schedstat. Once a second Tick hands a snapshot of Report to a one-thread
 * pool that runs WriteFile. Write waits for that pool and then writes at once; the destructor does
 * this last.
 */
#include "StallProbe.h"

#include <QFile>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

StallProbe::StallProbe(QString file, int intervalMs) : m_file(std::move(file))
{
    // The thread's scheduler figures: time on a processor, time waiting for one.
    m_schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    // A single thread runs the writes in order, so an older report never renames over a newer one.
    m_writer.setMaxThreadCount(1);
    // A precise timer keeps the timer's own coarse firing out of the measured gaps.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &StallProbe::Tick);
    m_clock.start();
    m_timer.start();
}

StallProbe::~StallProbe()
{
    m_timer.stop();
    // The timer is stopped first, so no tick queues a write after this final one.
    Write();
    if (m_schedstat >= 0)
        ::close(m_schedstat);
}

std::unique_ptr<StallProbe> StallProbe::FromEnvironment()
{
    // An unset or empty variable means no probe.
    const QString file = qEnvironmentVariable(EnvironmentVariable);
    if (file.isEmpty())
        return nullptr;
    auto probe = std::make_unique<StallProbe>(file);
    bool ok = false;
    // A value that is not a number, or is not above zero, keeps StallRecordMs.
    const int recordMs = qEnvironmentVariableIntValue(RecordVariable, &ok);
    if (ok && recordMs > 0)
        probe->SetRecordMs(recordMs);
    return probe;
}

qint64 StallProbe::MonotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // For example tv_sec 12 and tv_nsec 345678901 give 12345 ms.
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

qint64 StallProbe::WaitedForCpuNs() const
{
    if (m_schedstat < 0)
        return -1;
    char text[128];
    // pread at offset 0 reads the figures afresh on each call through the same descriptor.
    const ssize_t n = ::pread(m_schedstat, text, sizeof text - 1, 0);
    if (n <= 0)
        return -1;
    // At most 127 bytes are read, so the terminator always fits.
    text[n] = '\0';
    char *end = nullptr;
    std::strtoll(text, &end, 10);  // time on a processor
    const char *second = end;
    const long long waited = std::strtoll(second, &end, 10);
    // When no second number follows, -1 is returned.
    return end == second ? -1 : qint64(waited);
}

void StallProbe::StartSummary()
{
    // m_last at -1 makes the next tick count as the first. The stalls and the monotonic tick state
    // are left as they were.
    m_first = m_last = -1;
    m_worst = m_worstAt = m_settledWorst = m_settledWorstAt = 0;
    m_ticks = 0;
}

void StallProbe::Tick()
{
    const qint64 now = m_clock.elapsed();
    const qint64 mono = MonotonicMs();
    const qint64 waited = WaitedForCpuNs();
    // The very first tick records no stall. For example, ticks at 1000 and 1250 ms with the wait
    // grown by 80 ms give gapMs 250 and ownMs 170.
    if (m_lastTickMono >= 0 && mono - m_lastTickMono >= m_recordMs) {
        Stall stall;
        stall.endMs = mono;
        stall.gapMs = mono - m_lastTickMono;
        // When either wait reading is -1, none of the gap is taken as queued.
        const qint64 queued = waited >= 0 && m_lastWaitNs >= 0 ? (waited - m_lastWaitNs) / 1000000 : 0;
        stall.ownMs = qMax<qint64>(0, stall.gapMs - queued);
        m_stalls.push_back(stall);
        // The oldest stall is dropped, so at most StallsKept are held.
        if (m_stalls.size() > StallsKept)
            m_stalls.pop_front();
    }
    m_lastTickMono = mono;
    m_lastWaitNs = waited;

    ++m_ticks;
    if (m_last < 0) {
        m_first = now;
    } else {
        const qint64 gap = now - m_last;
        if (gap > m_worst) {
            m_worst = gap;
            // The position is when the gap ended, counted from the first tick.
            m_worstAt = now - m_first;
        }
        // The test is on the gap's start (m_last). With the first tick at 0, a previous tick at
        // 1990 and now 2500, the 510 ms gap is left out of the settled worst.
        if (m_last - m_first >= SettleMs && gap > m_settledWorst) {
            m_settledWorst = gap;
            m_settledWorstAt = now - m_first;
        }
    }
    m_last = now;
    // m_written starts at 0, so the first write comes once the clock reaches 1000 ms.
    if (now - m_written >= 1000) {
        m_written = now;
        // The file name and the report are captured by value, so the pool thread reads no member.
        if (!m_file.isEmpty())
            m_writer.start([file = m_file, report = Report()] { WriteFile(file, report); });
    }
}

QByteArray StallProbe::Report() const
{
    // run_ms is 0 before any tick.
    QByteArray out = "worst_ms " + QByteArray::number(m_worst) + "\nworst_at_ms " + QByteArray::number(m_worstAt) +
                     "\nsettled_worst_ms " + QByteArray::number(m_settledWorst) + "\nsettled_worst_at_ms " +
                     QByteArray::number(m_settledWorstAt) + "\nticks " + QByteArray::number(m_ticks) + "\nrun_ms " +
                     QByteArray::number(m_last < 0 ? 0 : m_last - m_first) + "\nlast_tick_ms " +
                     QByteArray::number(m_lastTickMono) + '\n';
    for (const Stall &s : m_stalls)
        out += "stall " + QByteArray::number(s.endMs) + ' ' + QByteArray::number(s.gapMs) + ' ' +
               QByteArray::number(s.ownMs) + '\n';
    return out;
}

bool StallProbe::Write() const
{
    if (m_file.isEmpty())
        return false;
    // Waiting first keeps a queued pool write from renaming over this one. m_writer is mutable for
    // this const call.
    m_writer.waitForDone();
    return WriteFile(m_file, Report());
}

bool StallProbe::WriteFile(const QString &file, const QByteArray &report)
{
    // A reader sees the old figures or the new ones, never half. No flush to
    // the disk: it held the loop for tens of milliseconds under disk load,
    // stalls of the probe's own.
    const QString part = file + QStringLiteral(".part");
    {
        QFile out(part);
        // A failed open or write returns false and leaves the previous file in place.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(report) < 0)
            return false;
    }
    // The ".part" file sits beside the target, and rename replaces the target in one step. After a
    // failure the ".part" file is left behind.
    return std::rename(QFile::encodeName(part).constData(), QFile::encodeName(file).constData()) == 0;
}
