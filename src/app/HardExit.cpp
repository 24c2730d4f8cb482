#include "HardExit.h"

#include <cstdlib>
#include <unistd.h>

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
