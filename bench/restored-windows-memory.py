#!/usr/bin/env python3
"""Starts Sivlo on a generated saved session, waits until the restore has
made every window and the process has been idle for a while, and prints its
resident size then and its peak, in MB. The program is killed afterwards
(no quit, so that no save of a gigabyte is measured with it).

Usage: restored-windows-memory.py WAY SIVLO [SIVLO...]

  WAY  long-lines  the front window with a short text, and ten windows the
                   restore makes without showing them (their titles are not
                   in the stacking order), each holding one line of
                   5,000,000 characters
       side-files  40 windows, all shown, each text (30 MB of lines of 80
                   characters) in a file of its own beside the settings file,
                   with its length and MD5: past the 1 GB of texts that a
                   session restores

Each SIVLO is an optimised build with -DSIVLO_TEST_HOOKS=ON (the test hook
tells when the restore is done): the build before a change and the one
after. Every run has an Xvfb display, a session bus and a HOME of its own.
side-files takes several GB of memory. It is a benchmark, not a test."""

import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from session_plist import record, start_xvfb, write

TIMEOUT = 900
# Idle: the resident size within 8 MB for this many seconds in a row.
IDLE_SECONDS = 5


def write_session(config, way):
    if way == "long-lines":
        windows = [record("Sivlo", "shown")] + [record(f"Sivlo {n}", chr(ord("a") + n) * 5_000_000)
                                                for n in range(1, 11)]
        order = ["Sivlo"]
    elif way == "side-files":
        windows = []
        lines = b"x" * 79 + b"\n"
        for n in range(40):
            text = b"%02d" % n + lines * (30_000_000 // 80)
            name = "com.korvia.Sivlo.text-bench%03d.txt" % n
            path = os.path.join(config, name)
            with open(path, "wb") as f:
                f.write(text)
            os.chmod(path, 0o600)
            windows.append(record("Sivlo" if n == 0 else f"Sivlo {n}", "", MainWDLastTextModifiedFile=name,
                                  MainWDLastTextModifiedFileLength=len(text),
                                  MainWDLastTextModifiedFileMD5=hashlib.md5(text).hexdigest()))
        order = [w["MainWDTitle"] for w in windows]
    else:
        raise SystemExit(__doc__)
    write(os.path.join(config, "com.korvia.Sivlo.plist"), windows, order)


def program_of(sivlo, config):
    """The program's own process (under dbus-run-session), or None."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink(f"/proc/{entry}/exe") != os.path.realpath(sivlo):
                continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                if f"XDG_CONFIG_HOME={config}".encode() in f.read().split(b"\0"):
                    return int(entry)
        except OSError:
            continue
    return None


def sizes_mb(pid):
    found = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                found[key] = int(value.split()[0]) // 1024
    return found


def run_one(sivlo, way):
    home = tempfile.mkdtemp(prefix="sivlo-bench-")
    config = os.path.join(home, "config")
    for folder in ("config", "data", "cache", "runtime"):
        os.makedirs(os.path.join(home, folder), mode=0o700)
    write_session(config, way)
    ready, actions = os.path.join(home, "ready.dump"), os.path.join(home, "actions")
    with open(actions, "w") as f:
        f.write(f"dump {ready}\n")
    xvfb, display = start_xvfb()
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=display, HOME=home, XDG_CONFIG_HOME=config,
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_RUNTIME_DIR=os.path.join(home, "runtime"), SIVLO_TEST_ACTIONS=actions)
    # Standard error to a file: the session bus's daemon may outlive the
    # program for a moment, and a pipe would wait for it.
    errors = os.path.join(home, "stderr.txt")
    with open(errors, "w") as err:
        proc = subprocess.Popen(["dbus-run-session", "--", sivlo], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=err)
    started = time.monotonic()
    result = "never ready"
    try:
        while time.monotonic() - started < TIMEOUT and not os.path.exists(ready) and proc.poll() is None:
            time.sleep(0.5)
        pid = program_of(sivlo, config)
        if os.path.exists(ready) and pid:
            seconds = time.monotonic() - started
            last, steady = None, 0
            while steady < IDLE_SECONDS and time.monotonic() - started < TIMEOUT:
                now = sizes_mb(pid)["VmRSS"]
                steady = steady + 1 if last is not None and abs(now - last) < 8 else 0
                last = now
                time.sleep(1)
            sizes = sizes_mb(pid)
            result = (f"ready after {seconds:.1f} s, resident after idle {sizes['VmRSS']} MB, "
                      f"peak {sizes['VmHWM']} MB")
            os.kill(pid, signal.SIGKILL)
    finally:
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        with open(errors) as err:
            warned = [line for line in err if line.startswith("Sivlo: ")]
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(home, ignore_errors=True)
    return result + (f"; {len(warned)} warning(s): " + warned[0][:160].rstrip() if warned else "")


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    way = sys.argv[1]
    for sivlo in sys.argv[2:]:
        with open(sivlo, "rb") as f:
            if b"SIVLO_TEST_ACTIONS" not in f.read():
                raise SystemExit(f"{sivlo} is built without -DSIVLO_TEST_HOOKS=ON, which this needs")
    for n, sivlo in enumerate(sys.argv[2:], 1):
        print(f"{way} program {n}: {run_one(sivlo, way)}", flush=True)


if __name__ == "__main__":
    main()
