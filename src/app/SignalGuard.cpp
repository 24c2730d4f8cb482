/*
 * A watchdog thread ends the process a fixed time after it is armed. Start opens a pipe and starts
 * Watch once. Arm, safe inside a signal handler, stamps the arm time, moves to a new generation
 * and writes a byte to wake Watch. Watch sleeps until that deadline, then writes a last log line
 * and calls HardExit. StandDown marks the current generation as ended, so Watch goes back to
 * sleeping without a timeout.
 */
#include "SignalGuard.h"

#include "AppCore.h"
#include "HardExit.h"

#include <QDateTime>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace {

// Read end for Watch, write end for Arm; both stay -1 until Start succeeds.
int g_pipe[2] = {-1, -1};
// Each arm is a generation; the guard ends the process unless the same
// generation stood down before its time.
std::atomic<int> g_armed{0};
// The last generation that stood down; the guard is armed while g_armed is greater.
std::atomic<int> g_ended{0};
std::atomic<long long> g_armedAtMs{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<long long>::is_always_lock_free,
              "stored from a signal handler");

std::mutex g_logMutex;
QByteArray g_logFile;

// Monotonic, so changing the wall clock never moves the deadline; 2 s plus 500000000 ns gives 2500
// ms.
long long NowMs() noexcept
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The path is copied under the lock, and the lock is released before any file work.
void WriteLastLine()
{
    QByteArray path;
    {
        const std::lock_guard lock(g_logMutex);
        path = g_logFile;
    }
    if (path.isEmpty())
        return;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The step it was in says where the time went.
    const QString message = QStringLiteral("%1 (in: %2)")
                                .arg(QString::fromLatin1(SignalGuard::ExitText()), QString::fromLatin1(ShutdownStep()));
    const QByteArray line = AppCore::FormatLogLine(stamp, QStringLiteral("Signal"), message).toUtf8();
    // Plain writes: the program's globals may be going.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(fd, line.constData(), size_t(line.size()));
        ::close(fd);
    }
}

[[noreturn]] void Watch()
{
    for (;;) {
        const int generation = g_armed.load();
        int timeout = -1;
        if (generation > g_ended.load()) {
            // Armed at 10000 ms, now 16000: left is 10000 + 7500 - 16000 = 1500, which becomes
            // poll's timeout.
            const long long left = g_armedAtMs.load() + SignalGuard::LimitMs - NowMs();
            if (left <= 0) {
                WriteLastLine();
                HardExit();
            }
            timeout = int(left);
        }
        // Woken by an arm, or at the armed guard's time.
        pollfd wake{g_pipe[0], POLLIN, 0};
        if (::poll(&wake, 1, timeout) > 0) {
            char bytes[16];
            [[maybe_unused]] const ssize_t n = ::read(g_pipe[0], bytes, sizeof bytes);
        }
    }
}

} // namespace

void SignalGuard::Start()
{
    // A second call returns here because the pipe is already open.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // Never joined: it ends with the process.
    std::thread(Watch).detach();
}

void SignalGuard::Arm() noexcept
{
    if (g_pipe[1] < 0)
        return;
    // The handler must leave errno as the interrupted code had it.
    const int saved = errno;
    int armed = g_armed.load();
    // An arm while already armed keeps the first arm's time.
    if (armed <= g_ended.load()) {
        g_armedAtMs.store(NowMs());
        g_armed.compare_exchange_strong(armed, armed + 1);
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    }
    errno = saved;
}

bool SignalGuard::IsArmed() noexcept
{
    return g_armed.load() > g_ended.load();
}

void SignalGuard::StandDown() noexcept
{
    // Any later arm starts a new generation with a fresh time.
    g_ended.store(g_armed.load());
}

void SignalGuard::SetLogFile(const QString &path)
{
    const std::lock_guard lock(g_logMutex);
    g_logFile = QFile::encodeName(path);
}

const char *SignalGuard::ExitText()
{
    return "the program did not end in time after the signal; it ends now without the rest of its shutdown";
}
