#pragma once

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

// What a worker's waits (a folder's watch, a pause) hear besides their own
// time: once rung, every wait returns at once until the next start clears
// it, so a stop is heard the moment it is asked, not at the next poll. It is
// a descriptor, so a wait on other descriptors (inotify) hears it too. The
// worker's flags stay the truth; the bell only wakes it to read them.
class StopBell
{
public:
    StopBell() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~StopBell()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StopBell(const StopBell &) = delete;
    StopBell &operator=(const StopBell &) = delete;

    // Any thread; async-signal-safe.
    void Ring()
    {
        const uint64_t one = 1;
        if (m_fd >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(m_fd, &one, sizeof one);
        }
    }
    // A new run begins: waits last their time again.
    void Clear()
    {
        uint64_t value = 0;
        if (m_fd >= 0) {
            [[maybe_unused]] const ssize_t n = ::read(m_fd, &value, sizeof value);
        }
    }
    bool IsRung() const { return Wait(0); }
    // Waits up to ms milliseconds (negative: no bound); true once rung.
    bool Wait(int ms) const
    {
        if (m_fd < 0) {
            ::usleep(unsigned(ms > 0 ? ms : 0) * 1000u);
            return false;
        }
        pollfd p{m_fd, POLLIN, 0};
        for (;;) {
            const int n = ::poll(&p, 1, ms);
            if (n >= 0 || errno != EINTR)
                return n > 0;
        }
    }
    int Fd() const { return m_fd; }

private:
    int m_fd;
};
