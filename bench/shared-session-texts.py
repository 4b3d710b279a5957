#!/usr/bin/env python3
"""Starts Sivlo on a saved session that gives one text to many windows and
quits it at once, as a user's start and quit do, and prints what that cost:
the process's peak resident size, the seconds from the launch to its end,
and the bytes the quit wrote (the settings file and the texts' own files).

Usage: shared-session-texts.py [-r RUNS] [-m WAYS] [-l GIGABYTES] [-s BYTES] SIVLO [SIVLO...]

  -r  runs of each way and program (default 1); the best is printed
  -m  the ways, comma-separated (default file-20,file-40,text-31):
        file-N   a settings file of a few KB whose N windows all name one
                 text's own file of 30 MB (an older record: no length, no
                 digest)
        text-N   a settings file that holds one text of 10 MB once and
                 gives it to N windows (Python's writer stores equal texts
                 once, as the format allows)
  -l  the address space each start may take (prlimit --as), default 6 GB:
      a start past it fails as it would under such a limit, and does not
      take the shared machine's memory from everything else on it
  -s  the largest settings file the program reads and writes, in bytes
      (SIVLO_TEST_SETTINGS_LIMIT; the program's own is 1 GB): the bound of
      the texts a session restores, lowered to show it at a smaller scale

Each SIVLO (an optimised build: the build before a change and the one after,
each built with -DSIVLO_TEST_HOOKS=ON, which the test hook below needs) is
measured in turn, run by run. A start whose quit fails (the program says
so, or has not ended after 10 minutes) is ended there, with its peak so far. Every run has an Xvfb display, a session
bus and a HOME of its own; the program's test hook (SIVLO_TEST_ACTIONS) asks
for File > Quit once the restore has made every window. The figures move
with the machine's load, printed before and after. It is a benchmark, not a
test."""

import getopt
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from session_plist import start_xvfb, window, write

FILE_BYTES = 30 * 1000 * 1000
TEXT_BYTES = 10 * 1000 * 1000
# The longest a start and quit may take before it counts as hung.
TIMEOUT = 600


def text_of(size):
    """English-like lines of ASCII, `size` bytes."""
    words = "the quick brown fox jumps over a lazy dog while sivlo cleans every line of text".split()
    line, lines, total, i = [], [], 0, 0
    while total < size:
        line.append(words[i % len(words)])
        i += 1
        if len(line) == 12:
            lines.append(" ".join(line) + "\n")
            total += len(lines[-1])
            line = []
    return "".join(lines)[:size]


def write_session(config, way, texts):
    kind, count = way.split("-")
    count = int(count)
    if kind == "file":
        name = "com.korvia.Sivlo.text-shared01.txt"
        with open(os.path.join(config, name), "w") as f:
            f.write(texts["file"])
        windows = [window(n, "", {"MainWDLastTextModifiedFile": name}) for n in range(count)]
    else:
        windows = [window(n, texts["text"]) for n in range(count)]
    write(os.path.join(config, "com.korvia.Sivlo.plist"), windows, [w["MainWDTitle"] for w in windows],
          PreferencesVersion=200)
    return os.path.getsize(os.path.join(config, "com.korvia.Sivlo.plist"))


def descendants(pid):
    """The processes below `pid`."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def program_of(pid, sivlo):
    """The program's own process below `pid`, or None."""
    for child in descendants(pid):
        try:
            if os.readlink(f"/proc/{child}/exe") == os.path.realpath(sivlo):
                return child
        except OSError:
            continue
    return None


def peak_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run_one(sivlo, way, texts, limit_gb, settings_limit):
    """One start and quit: {"peak": MB, "seconds": s, "written": bytes, "settings": bytes, "warned": n}, or
    {"failed": why} when the quit did not end the program."""
    home = tempfile.mkdtemp(prefix="sivlo-shared-texts.")
    try:
        config = os.path.join(home, "config")
        for sub in ("config", "data", "cache", "runtime"):
            os.makedirs(os.path.join(home, sub), mode=0o700)
        settings = write_session(config, way, texts)
        actions = os.path.join(home, "actions")
        with open(actions, "w") as f:
            f.write("quit\n")
        times, errors = os.path.join(home, "time.txt"), os.path.join(home, "stderr.txt")
        xvfb, display = start_xvfb()
        try:
            env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CONFIG_HOME=config,
                       XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                       XDG_RUNTIME_DIR=os.path.join(home, "runtime"), QT_QPA_PLATFORM="xcb",
                       SIVLO_TEST_ACTIONS=actions)
            env.pop("SESSION_MANAGER", None)
            if settings_limit:
                env["SIVLO_TEST_SETTINGS_LIMIT"] = str(settings_limit)
            command = ["dbus-run-session", "--", "/usr/bin/time", "-v", "-o", times, "prlimit",
                       f"--as={limit_gb << 30}", "--", sivlo]
            started = time.monotonic()
            with open(errors, "w") as err:
                proc = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=err)
            # A quit that fails leaves the program running: it is ended once
            # it says so, or at the deadline, and its peak taken before.
            failed, peak, program = None, 0, None
            while proc.poll() is None:
                program = program or program_of(proc.pid, sivlo)
                if program:
                    peak = max(peak, peak_kb(program))
                with open(errors) as f:
                    said = f.read()
                if "could not be saved" in said or "quit failed" in said:
                    failed = "the quit failed"
                elif time.monotonic() - started > TIMEOUT:
                    failed = "no end"
                if failed:
                    if program:
                        os.kill(program, 9)
                    proc.wait()
                    break
                time.sleep(0.5)
            seconds = time.monotonic() - started
        finally:
            xvfb.terminate()
            xvfb.wait()
        if failed:
            return {"failed": f"{failed} after {seconds:.0f} s, peak {peak // 1024} MB"}
        with open(times) as f:
            report = f.read()
        peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", report).group(1)) // 1024
        if proc.returncode != 0:
            return {"failed": f"exit {proc.returncode} after {seconds:.0f} s, peak {peak} MB"}
        written = sum(os.path.getsize(os.path.join(config, n)) for n in os.listdir(config)
                      if n == "com.korvia.Sivlo.plist" or re.fullmatch(r"com\.korvia\.Sivlo\.text-.*\.txt", n))
        with open(errors) as f:
            warned = [line for line in f if line.startswith("Sivlo: ")]
        return {"peak": peak, "seconds": seconds, "written": written, "settings": settings, "warned": len(warned)}
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    opts, programs = getopt.getopt(sys.argv[1:], "r:m:l:s:h")
    runs, ways, limit_gb, settings_limit = 1, "file-20,file-40,text-31", 6, None
    for opt, value in opts:
        if opt == "-r":
            runs = int(value)
        elif opt == "-m":
            ways = value
        elif opt == "-l":
            limit_gb = int(value)
        elif opt == "-s":
            settings_limit = int(value)
        else:
            raise SystemExit(__doc__)
    if not programs:
        raise SystemExit(__doc__)
    for tool in ("Xvfb", "dbus-run-session", "prlimit", "/usr/bin/time"):
        if not shutil.which(tool):
            raise SystemExit(f"{tool} is missing")
    # The quit comes through the program's test hook, which only a build with
    # -DSIVLO_TEST_HOOKS=ON has: without it a start would wait for nothing.
    for sivlo in programs:
        with open(sivlo, "rb") as f:
            if b"SIVLO_TEST_ACTIONS" not in f.read():
                raise SystemExit(f"{sivlo} has no test hook: build it with -DSIVLO_TEST_HOOKS=ON")
    texts = {"file": text_of(FILE_BYTES), "text": text_of(TEXT_BYTES)}
    print(f"Load before: {os.getloadavg()}")
    best = {}
    for run in range(runs):
        for way in ways.split(","):
            for p, sivlo in enumerate(programs, 1):
                result = run_one(sivlo, way, texts, limit_gb, settings_limit)
                print(f"  run {run + 1} {way} program {p}: {result}", flush=True)
                kept = best.get((way, p))
                if kept is None or ("failed" in kept and "failed" not in result) or (
                        "failed" not in result and result["peak"] < kept["peak"]):
                    best[(way, p)] = result
    print(f"Load after:  {os.getloadavg()}")
    print(f"{'way':<10} {'program':<8} {'peak MB':>8} {'seconds':>8} {'settings':>12} {'written bytes':>14} warnings")
    for way in ways.split(","):
        for p in range(1, len(programs) + 1):
            r = best[(way, p)]
            if "failed" in r:
                print(f"{way:<10} {p:<8} {r['failed']}")
            else:
                print(f"{way:<10} {p:<8} {r['peak']:>8} {r['seconds']:>8.1f} {r['settings']:>12} {r['written']:>14} "
                      f"{r['warned']}")


main()
