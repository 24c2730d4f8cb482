"""The journeys' own end rule (Run.stop_client) against processes that end
each way: a journey passes only when its program ended by its own Exit with
0, or with the status the journey expects; a program that hard-exits or
crashes before the journey stops it fails the journey."""

import os
import subprocess
import sys
import types

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import JourneyFailed, Run  # noqa: E402

# A process that ends on SIGTERM the way the given shell line says.
ON_TERM = "trap '%s' TERM; while :; do sleep 0.05; done"

# name, shell command, whether it ends before the stop, expected status, passes
CASES = [
    ("ended with 0", "exit 0", True, 0, True),
    ("ended with 70 (a hard exit)", "exit 70", True, 0, False),
    ("ended by SIGSEGV", "kill -SEGV $$", True, 0, False),
    ("ended by SIGABRT", "kill -ABRT $$", True, 0, False),
    ("ended with 1", "exit 1", True, 0, False),
    ("ended with 3, as expected", "exit 3", True, 3, True),
    ("ended with 0, 3 expected", "exit 0", True, 3, False),
    ("running, ends with 0 on SIGTERM", ON_TERM % "exit 0", False, 0, True),
    ("running, ends with 70 on SIGTERM", ON_TERM % "exit 70", False, 0, False),
    ("running, killed by SIGTERM", "while :; do sleep 0.05; done", False, 0, False),
]


def main():
    failures = 0
    for name, command, ended, expect, passes in CASES:
        process = subprocess.Popen(["bash", "-c", command])
        if ended:
            process.wait(timeout=10)
        else:
            # The shell's trap is in place once it runs its loop.
            subprocess.run(["sleep", "0.3"])
        run = types.SimpleNamespace(client=process)
        try:
            Run.stop_client(run, **({"expect": expect} if expect else {}))
            passed, why = True, ""
        except JourneyFailed as e:
            passed, why = False, str(e)
        if process.poll() is None:
            process.kill()
            process.wait()
        if passed != passes:
            failures += 1
            print("stop_client: %s: %s, expected it to %s" % (name, "passed" if passed else "failed (%s)" % why,
                                                              "pass" if passes else "fail"), file=sys.stderr)
        else:
            print("stop_client: %s: %s as expected%s" % (name, "passed" if passed else "failed",
                                                         " (%s)" % why if why else ""))
    if failures:
        print("stop_client: %d case(s) not as expected" % failures, file=sys.stderr)
        return 1
    print("stop_client: every case as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
