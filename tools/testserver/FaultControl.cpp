/*
 * Switches an operation's answers at run time by wrapping its responder once, with a closure that
 * consults a shared State guarded by a mutex. In that closure a stored fault answer wins, and a
 * "once" fault is dropped after it answers; otherwise a delay sleeps before the usual responder
 * runs. Set edits that State, and Apply turns "operation=mode" lines into Set calls. Watch and
 * CheckFile poll a file on a timer and feed its whole text to Apply whenever it changes. The State
 * is held by shared pointer, so the wrapper closures and this object reach the same maps.
 */
#include "FaultControl.h"

#include <QFile>
#include <QMutexLocker>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace {
constexpr char Ok[] = "ok";
constexpr char Garbage[] = "garbage";
// Result code 4 on the next request only: a session that expired once.
constexpr char Code4Once[] = "code4-once";
// The usual answer, late: "slow" (15 s) or "slow-<seconds>".
constexpr char Slow[] = "slow";
constexpr int SlowDefaultMs = 15000;

// The delay a "slow" mode names; nullopt for any other mode.
std::optional<int> SlowDelay(const QString &mode)
{
    if (mode == QLatin1String(Slow))
        return SlowDefaultMs;
    if (!mode.startsWith(QLatin1String(Slow) + u'-'))
        return std::nullopt;
    bool ok = false;
    // sizeof(Slow) counts the closing NUL, so it is 5, the length of "slow-". "slow-2.5" gives
    // "2.5" and 2500 ms. "slow-x" and "slow-4000" (over an hour) are refused.
    const double seconds = mode.mid(int(sizeof(Slow))).toDouble(&ok);
    if (!ok || seconds < 0 || seconds > 3600)
        return std::nullopt;
    return int(seconds * 1000);
}
} // namespace

// The timer stays idle until Watch starts it; each tick rereads the control file.
FaultControl::FaultControl(FakeServer &server) : m_server(server)
{
    QObject::connect(&m_timer, &QTimer::timeout, this, &FaultControl::CheckFile);
}

QStringList FaultControl::Modes()
{
    // mid(1) leaves the first of FakeServer's fault names out. "slow[-seconds]" is a pattern shown
    // to users, not a mode spelled as Set expects it.
    QStringList modes = FakeServer::FaultNames().mid(1);
    modes << QLatin1String(Garbage) << QLatin1String(Code4Once) << QStringLiteral("slow[-seconds]")
          << QLatin1String(Ok);
    return modes;
}

QByteArray FaultControl::GarbageBody()
{
    // The start of a real answer, then what a broken proxy or a damaged
    // line leaves: control bytes, a NUL, bytes that are no UTF-8, a cut tag.
    static const char bytes[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<kv_response result_code=\"0\"><query_list><query><query_id>Q-9\x01\x1b[2J"
                                "\xff\xfe\x00\x80<part_info><name>Door &bogus; <<</na\x00me></quer";
    // Subtracting one drops only the literal's terminator and keeps the embedded NUL bytes; a
    // QByteArray built from the pointer alone would stop at the first NUL.
    return QByteArray(bytes, sizeof(bytes) - 1);
}

bool FaultControl::Set(const QString &operation, const QString &mode)
{
    if (operation.isEmpty())
        return false;
    // The mode is resolved before anything is touched, so an unknown mode returns false with no
    // wrapper installed and no state changed. For "ok" no branch sets answer, delay or once, which
    // clears all three maps below.
    std::optional<FakeServer::Answer> answer;
    const std::optional<int> delay = SlowDelay(mode);
    const bool once = mode == QLatin1String(Code4Once);
    if (delay) {
        // No fault answer: the usual one, after the delay.
    } else if (once) {
        answer = FakeServer::FaultAnswer(FakeServer::Fault::Code4);
    } else if (mode == QLatin1String(Garbage)) {
        answer.emplace();
        answer->body = GarbageBody();
    } else if (mode != QLatin1String(Ok)) {
        const std::optional<FakeServer::Fault> fault = FakeServer::FaultByName(mode);
        if (!fault || *fault == FakeServer::Fault::None)
            return false;
        answer = FakeServer::FaultAnswer(*fault);
    }

    // Only the first Set for an operation wraps it and captures the responder in place then as the
    // usual answer; later Sets only edit the shared State.
    if (!m_wrapped.contains(operation)) {
        m_wrapped.insert(operation);
        const FakeServer::Responder usual = m_server.ResponderOf(operation);
        m_server.SetResponder(operation, [state = m_state, operation, usual](const FakeServer::Request &request) {
            int delayMs = 0;
            {
                // The lock is released before sleeping and before the usual responder runs, so a
                // slow operation does not hold up other requests or Set.
                QMutexLocker lock(&state->mutex);
                delayMs = state->delays.value(operation);
                const auto it = state->faults.constFind(operation);
                if (it != state->faults.cend()) {
                    const FakeServer::Answer fault = *it;
                    // The first request to find a "code4-once" fault also removes it, under the
                    // same lock, so only one request gets it even when requests arrive together.
                    if (state->once.remove(operation))
                        state->faults.remove(operation);
                    return std::optional<FakeServer::Answer>(fault);
                }
            }
            if (delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            return usual ? usual(request) : std::nullopt;
        });
    }
    QMutexLocker lock(&m_state->mutex);
    // Each Set replaces all three entries for the operation: "html" after "slow" clears the delay,
    // and "slow" after "html" clears the fault.
    if (delay)
        m_state->delays.insert(operation, *delay);
    else
        m_state->delays.remove(operation);
    if (answer)
        m_state->faults.insert(operation, *answer);
    else
        m_state->faults.remove(operation);
    if (once)
        m_state->once.insert(operation);
    else
        m_state->once.remove(operation);
    return true;
}

QStringList FaultControl::Apply(const QByteArray &text)
{
    QStringList refused;
    for (const QByteArray &raw : text.split('\n')) {
        // Operation and mode are trimmed separately, so "poll = silent" is accepted and reported
        // as "poll=silent". A line without '=', or with nothing before it such as "=html", is
        // returned as refused, and later lines are still applied.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || !Set(line.left(eq).trimmed(), line.mid(eq + 1).trimmed())) {
            refused << line;
            continue;
        }
        if (m_applied)
            m_applied(line.left(eq).trimmed() + u'=' + line.mid(eq + 1).trimmed());
    }
    return refused;
}

void FaultControl::Watch(const QString &path, std::function<void(const QString &)> applied, int intervalMs)
{
    m_path = path;
    m_applied = std::move(applied);
    // Clearing the last text makes the first check apply the file even if its text matches what an
    // earlier Watch saw; the direct CheckFile below applies it without waiting an interval.
    m_lastText.clear();
    m_timer.start(intervalMs);
    CheckFile();
}

void FaultControl::CheckFile()
{
    QFile file(m_path);
    // A missing or unreadable file reads as empty text, and applying that changes nothing, so
    // deleting the control file keeps the current faults.
    const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (text == m_lastText)
        return;
    m_lastText = text;
    // Every change reapplies all lines, not just the changed ones, so a "code4-once" line arms its
    // fault again each time the file is saved.
    for (const QString &line : Apply(text))
        std::fprintf(stderr, "korvant-testserver: control line \"%s\" ignored (operation=mode, modes: %s)\n",
                     qPrintable(line), qPrintable(Modes().join(QStringLiteral(", "))));
}
