#!/usr/bin/env python3
"""bench/journey: the real program under xvfb-run against the test server.

    xvfb-run -a -s "-screen 0 1280x800x24 -noreset" /usr/bin/python3 bench/journey.py BUILD_DIR [RUNS] [JOURNEY]

Prints, per run, the time from the program's start to its first window (the
splash), to its main window (titled with the page and the member, once logged
in) and to the first poll shown (the sample records stored and the poll's summary put in
the status bar and the log), then the wall time of one
journey (buyer_day unless named), each with the median of the
runs.

With the journey it prints the main window's worst event-loop stall (the
longest gap between the ticks of a 10 ms timer, KORVANT_STALL_LOG) during the
journey and during an idle run of the same length (started, first poll, then
left alone), from 2 s after the main loop started (the window's first show,
printed beside it, belongs to start-up); a stall of 100 ms or more fails the
benchmark. Each stall of that length is listed with its own part, the gap
less the thread's wait for a processor, so a loaded machine's share shows
apart from the program's; the run's folder (the program's log at level 5,
the probe's figures) is then kept and named, as is a run that failed."""

import os
import statistics
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "journeys"))
import journeys  # noqa: E402
from harness import Run  # noqa: E402


def first_poll(build):
    run = Run(build, "bench-startup")
    try:
        run.start_server()
        run.seed()
        start = time.monotonic()
        run.start_client(maximize=False, wait_main=False)
        run.wait(lambda: run.windows("^Korvant"), "the first window", interval=0.02)
        first = time.monotonic() - start
        run.wait(lambda: run.main, "the main window", interval=0.02)
        window = time.monotonic() - start
        # The summary goes to the status bar and the log once the records are stored.
        run.wait_polls(1, interval=0.02)
        shown = time.monotonic() - start
        run.stop_client()
        return first, window, shown
    finally:
        run.close(keep=False)


STALL_LIMIT_MS = 100
SETTLE_S = 2  # the probe's settled figure leaves out the main window's first show


def stall_log(run):
    path = os.path.join(run.home, "stall.txt")
    run.env["KORVANT_STALL_LOG"] = path
    # The probe keeps only long stalls unless told otherwise.
    run.env["KORVANT_STALL_RECORD_MS"] = str(STALL_LIMIT_MS)
    return path


def read_stall(path):
    """The probe's figures: worst_ms, worst_at_ms, ticks, run_ms (its
    "stall" lines aside)."""
    with open(path) as f:
        lines = [line.split() for line in f]
    figures = {k: int(v) for k, v in (w for w in lines if len(w) == 2)}
    start = figures["last_tick_ms"] - figures["run_ms"]
    figures["stalls"] = [((int(end) - start) / 1000, int(gap), int(own))
                         for _, end, gap, own in (w for w in lines if len(w) == 4 and w[0] == "stall")
                         if int(end) - int(gap) - start >= SETTLE_S * 1000 and int(gap) >= STALL_LIMIT_MS]
    return figures


def print_stalls(what, figures):
    for at, gap, own in figures["stalls"]:
        print("  %s: a stall of %d ms at %.1f s, %d ms of it the program's own (the rest waited for a processor)"
              % (what, gap, at, own))


def journey(build, name):
    entry = next(j for j in journeys.JOURNEYS if j[0] == name)
    run = Run(build, "bench-" + name)
    keep = True
    try:
        path = stall_log(run)
        start = time.monotonic()
        entry[2](run)
        run.stop_client()
        figures = read_stall(path)
        keep = bool(figures["stalls"])
        return time.monotonic() - start, figures
    finally:
        run.close(keep=keep)


def idle(build, seconds):
    """The program started as the journeys start it, then left alone."""
    run = Run(build, "bench-idle")
    keep = True
    try:
        path = stall_log(run)
        start = time.monotonic()
        run.start_server()
        run.seed()
        run.start_client()
        run.wait_polls(1)
        time.sleep(max(0.0, seconds - (time.monotonic() - start)))
        run.stop_client()
        figures = read_stall(path)
        keep = bool(figures["stalls"])
        return time.monotonic() - start, figures
    finally:
        run.close(keep=keep)


def main(argv):
    build = argv[1] if len(argv) > 1 else "build"
    runs = int(argv[2]) if len(argv) > 2 else 3
    name = argv[3] if len(argv) > 3 else "buyer_day"
    starts = []
    for i in range(runs):
        starts.append(first_poll(build))
        print("run %d: first window %.2f s, main window %.2f s, first poll shown %.2f s" % (i + 1, *starts[-1]))
    print("median: first window %.2f s, main window %.2f s, first poll shown %.2f s"
          % tuple(statistics.median(s[k] for s in starts) for k in range(3)))
    walls, stalls, idles = [], [], []
    for i in range(runs):
        wall, stall = journey(build, name)
        walls.append(wall)
        stalls.append(stall["settled_worst_ms"])
        _, quiet = idle(build, wall)
        idles.append(quiet["settled_worst_ms"])
        print("run %d: journey %s %.2f s, worst stall %d ms (first show included: %d ms at %.1f s); "
              "idle %.0f s: worst stall %d ms (first show included: %d ms at %.1f s)"
              % (i + 1, name, wall, stall["settled_worst_ms"], stall["worst_ms"], stall["worst_at_ms"] / 1000, wall,
                 quiet["settled_worst_ms"], quiet["worst_ms"], quiet["worst_at_ms"] / 1000))
        print_stalls("journey", stall)
        print_stalls("idle", quiet)
    print("median: journey %s %.2f s, worst stall %d ms; idle %d ms (limit %d ms, after the window's first %d s)"
          % (name, statistics.median(walls), statistics.median(stalls), statistics.median(idles), STALL_LIMIT_MS,
             SETTLE_S))
    worst = max(stalls + idles)
    print("goal the window's thread's longest stall after the window's first %d s over %d journeys %s and as long "
          "idle: %d ms (target under %d ms): %s" % (SETTLE_S, runs, name, worst, STALL_LIMIT_MS,
                                                    "met" if worst < STALL_LIMIT_MS else "missed"))
    if worst >= STALL_LIMIT_MS:
        print("a stall reached %d ms" % worst)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
