"""The program ends cleanly while the ITrackPro importer watches its export
folder (Import's monitor mode, on at start-up): by SIGTERM and by
File > Exit, each at a run of moments after a new export file lands there
(the watch idle, the file found, settling, being imported). Every end must
be the program's own: status 0 within 5 s, no abort (a thread destroyed
while it runs), not through a last-resort guard, the logout sent, the
window's placement kept, and no crash report waiting at the next start."""

import os
import signal
import subprocess
import time

from harness import JourneyFailed
from ends_on_signal import GUARD, LIMIT, logged_in_start

# Where each end comes after the new file lands: the monitor sees it at once,
# lets it settle for 2 s, then imports it and renames it ".out".
OFFSETS = [0.0] + [round(0.15 * 4 ** i, 2) for i in range(3)] + [3.5]
# The main window's placement, kept in the settings at every end.
PLACEMENT = "Layout\\MainFrmPlacement="


def ini_path(run):
    return os.path.join(run.config, "Korvant", "Korvant.ini")


def set_values(run, group, values):
    """Sets `values` in `group` of the settings file, the group made if missing."""
    with open(ini_path(run), encoding="utf-8") as f:
        lines = f.read().splitlines()
    if group not in lines:
        lines += ["", group]
    at = lines.index(group) + 1
    for name, value in values.items():
        end = next((i for i in range(at, len(lines)) if lines[i].startswith("[")), len(lines))
        lines = lines[:at] + [line for line in lines[at:end] if not line.startswith(name + "=")] + lines[end:]
        lines.insert(at, "%s=%s" % (name, value))
    with open(ini_path(run), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def forget_placement(run):
    """Drops the stored placement, so the end must write it anew."""
    with open(ini_path(run), encoding="utf-8") as f:
        lines = [line for line in f.read().splitlines() if not line.startswith(PLACEMENT)]
    with open(ini_path(run), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def placement_kept(run):
    with open(ini_path(run), encoding="utf-8") as f:
        return any(line.startswith(PLACEMENT) and len(line) > len(PLACEMENT) for line in f.read().splitlines())


def import_log(run):
    try:
        with open(os.path.join(run.data, "import.log"), encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def end_and_check(run, how, label):
    logouts = len(run.requests("logout"))
    run.shot(label)
    clock = time.monotonic()
    if how == "SIGTERM":
        run.client.send_signal(signal.SIGTERM)
    else:
        run.focus_main()
        run.key("alt+f", "x")  # File > Exit
    try:
        code = run.client.wait(timeout=30)
    except subprocess.TimeoutExpired:
        run.client.kill()
        raise JourneyFailed("%s: the program did not end within 30 s" % label)
    took = time.monotonic() - clock
    run.client = None
    print("%s: ended with %d %.1f s after %s" % (label, code, took, how))
    if code != 0:
        raise JourneyFailed("%s: the program ended with %d" % (label, code))
    if took > LIMIT * run.slow:
        raise JourneyFailed("%s: the program took %.1f s to end" % (label, took))
    if run.log_has(GUARD) or run.log_has("did not end in time"):
        raise JourneyFailed("%s: the program was ended by a guard, not by its shutdown" % label)
    if len(run.requests("logout")) <= logouts:
        raise JourneyFailed("%s: no logout was sent" % label)
    if not run.log_has("OnAppExit: [OK]"):
        raise JourneyFailed("%s: the log does not show the shutdown's steps to their end" % label)
    if not placement_kept(run):
        raise JourneyFailed("%s: the window's placement was not kept" % label)
    if "monitor mode is stopped." not in import_log(run):
        raise JourneyFailed("%s: the import log does not show the monitor stopped" % label)
    if "Unknown error" in import_log(run):
        raise JourneyFailed("%s: the cut import failed" % label)


def ends_while_monitoring(run):
    run.start_server()
    run.seed()
    exports = os.path.join(run.data, "samples", "itrack", "Exports")
    # ITrackPro is the default importer and watches its folder from start-up.
    set_values(run, "[Settings]", {"DefaultImportType": "0", "Import\\MonitorChanges": "1",
                                   "Import\\PromptOnDataReady": "0"})
    crash = os.path.join(run.home, ".cache", "Korvant", "crash")
    runs = 0
    for offset in OFFSETS:
        for how in ("SIGTERM", "File > Exit"):
            runs += 1
            label = "%s %.2f s after a new file" % (how, offset)
            forget_placement(run)
            stopped = import_log(run).count("monitor mode is stopped.")
            # A fresh log each start: each end is judged on its own lines.
            log = os.path.join(run.data, "kvc.log")
            if os.path.exists(log):
                os.replace(log, log + ".run%d" % runs)
            logged_in_start(run)
            run.wait(lambda: "monitor mode is started." in import_log(run), "the monitor to start")
            if run.requests("newCrashReport"):
                raise JourneyFailed("%s: the start sent a crash report of the run before" % label)
            name = os.path.join(exports, "run%d.in" % runs)
            with open(name + ".part", "w", encoding="utf-8") as f:
                f.write("I,2026-12-01,R-%d,615-00123,Used,Radiator,80,0,,Clean,Nissan,Altima,2007,Sedan,"
                        "1N4AL21E47N400001,1\r\n" % runs)
            os.replace(name + ".part", name)
            time.sleep(offset)
            end_and_check(run, how, label)
            if import_log(run).count("monitor mode is stopped.") <= stopped:
                raise JourneyFailed("%s: the monitor was not stopped by the end" % label)
    if os.path.isdir(crash) and any(n.endswith(".rpt") or n.endswith(".txt") for n in os.listdir(crash)):
        raise JourneyFailed("a crash dump was written: %s" % os.listdir(crash))
