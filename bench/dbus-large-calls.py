#!/usr/bin/env python3
"""The memory of the running program around large calls on the session bus:
the peak of a call refused for its size (a text of 100 MiB, above the 64 MiB
the program takes), and of many large calls at once from several clients.

    bench/dbus-large-calls.py [-r RUNS] [-c CASES] SIVLO...

    SIVLO   one or more programs to measure (an optimised build, e.g.
            build-rel/sivlo); with two or more they take turns run by run
    -r      runs of each program and case (default 3); the lowest peak of the
            runs is printed beside each run's figures
    -c      the cases, comma-separated (default refused,many):
              refused  one placeText of 100 MiB, answered LimitsExceeded
              many     16 cleanSelectionService calls of 60 MB, two from each
                       of 8 clients at once; the calls served and refused
                       are counted

Every run is a first start of the program with Qt's offscreen platform, on a
session bus (dbus-run-session), HOME and XDG folders of its own. Once the
program owns its name and has been idle for a second, its peak (VmHWM) is
reset through /proc/PID/clear_refs; then the calls are made and answered, and
the peak over the resident size just before is printed in MB. The figures
move with the machine's load, printed before and after.

It is a benchmark, not a test."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "app"))
import dbus_wire  # noqa: E402

BUS_NAME = "com.korvia.Sivlo"
OBJECT_PATH = "/com/korvia/Sivlo"
INTERFACE = "com.korvia.Sivlo"
CALL_TIMEOUT = 900


def status_kb(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {key} for {pid}")


def owned():
    proc = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                           "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", f"string:{BUS_NAME}"],
                          capture_output=True, text=True)
    return "boolean true" in proc.stdout


def call_refused():
    caller = dbus_wire.Connection(timeout=CALL_TIMEOUT)
    answer = caller.call(BUS_NAME, OBJECT_PATH, INTERFACE, "placeText", "s", [b"x" * (100 << 20)])
    caller.close()
    return {"answer": answer.error[0].rsplit(".", 1)[-1] if answer.error else "taken"}


def call_many():
    text = b"Some words on a line, as they come.\n" * (60_000_000 // 36)
    results = []
    lock = threading.Lock()

    def client():
        caller = dbus_wire.Connection(timeout=CALL_TIMEOUT)
        serials = [caller.send(BUS_NAME, OBJECT_PATH, INTERFACE, "cleanSelectionService", "s", [text])
                   for _ in range(2)]
        for serial in serials:
            answer = caller.answer(serial)
            with lock:
                results.append(answer.error[0] if answer.error else None)
        caller.close()

    threads = [threading.Thread(target=client) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    served = sum(r is None for r in results)
    return {"served": served, "refused": len(results) - served}


CASES = {"refused": call_refused, "many": call_many}


def one_run(sivlo, case):
    """Inside a session bus of its own: starts the program, makes the calls,
    prints "key value" lines."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    env.pop("SIVLO_TEST_ACTIONS", None)
    program = subprocess.Popen([sivlo], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 60
        while not owned():
            if time.monotonic() > deadline or program.poll() is not None:
                raise SystemExit("the program did not take its name")
            time.sleep(0.1)
        time.sleep(1)
        with open(f"/proc/{program.pid}/clear_refs", "w") as f:
            f.write("5")
        before = status_kb(program.pid, "VmRSS")
        start = time.monotonic()
        figures = CASES[case]()
        seconds = time.monotonic() - start
        peak = status_kb(program.pid, "VmHWM")
        print(f"rise {(peak - before) / 1024:.0f}")
        print(f"seconds {seconds:.1f}")
        for key, value in figures.items():
            print(f"{key} {value}")
    finally:
        program.kill()
        program.wait()


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--one":
        one_run(sys.argv[2], sys.argv[3])
        return
    parser = argparse.ArgumentParser(description="Peak memory of the program around large bus calls.")
    parser.add_argument("-r", "--runs", type=int, default=3)
    parser.add_argument("-c", "--cases", default="refused,many")
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    for tool in ("dbus-run-session", "dbus-send"):
        if not shutil.which(tool):
            raise SystemExit(f"{tool} is needed")
    programs = [os.path.abspath(p) for p in args.programs]
    print(f"load before: {load()}")
    for case in args.cases.split(","):
        if case not in CASES:
            raise SystemExit(f"unknown case {case}")
        peaks = {p: [] for p in programs}
        for run in range(args.runs):
            for program in programs:
                home = tempfile.mkdtemp(prefix="sivlo-dbus-bench.")
                try:
                    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                               XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                               XDG_RUNTIME_DIR=os.path.join(home, "runtime"))
                    os.mkdir(env["XDG_RUNTIME_DIR"], 0o700)
                    out = subprocess.run(["dbus-run-session", "--", sys.executable, os.path.abspath(__file__),
                                          "--one", program, case], env=env, capture_output=True, text=True)
                finally:
                    shutil.rmtree(home, ignore_errors=True)
                figures = dict(line.split(" ", 1) for line in out.stdout.splitlines() if " " in line)
                if out.returncode != 0 or "rise" not in figures:
                    raise SystemExit(f"{case} {program}: failed\n{out.stdout}{out.stderr}")
                peaks[program].append(int(figures["rise"]))
                print(f"{case:8} run {run + 1} {program}: " +
                      ", ".join(f"{k} {v}" for k, v in figures.items()), flush=True)
        for program in programs:
            print(f"{case:8} lowest peak rise {min(peaks[program])} MB  {program}")
    print(f"load after: {load()}")


if __name__ == "__main__":
    main()
