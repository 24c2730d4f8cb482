#include "HardExit.h"

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace {
std::atomic<const char *> g_step{"the shutdown's start"};
}

void NoteShutdownStep(const char *step)
{
    g_step.store(step);
}

const char *ShutdownStep()
{
    return g_step.load();
}

int HardExitStatus()
{
    // The C library's own read: a watchdog thread calls this while the
    // program's globals may be going.
    const char *value = std::getenv(UnderTestVariable);
    return value && *value && *value != '0' ? HardExitStatusUnderTest : 0;
}

void HardExit()
{
    ::_exit(HardExitStatus());
}
