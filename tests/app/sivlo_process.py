"""What the tests that start the real program share: an Xvfb display of its
own, the program's test hook (SIVLO_TEST_ACTIONS, see src/app/TestHook.h),
its window dumps, and the failures collected along the way.

The scripts run inside a fresh HOME and XDG folders and a private session
bus (CTest does both)."""

import contextlib
import os
import subprocess
import sys
import tempfile
import time
import urllib.parse

# The program's settings file, inside the test's own XDG folders.
PLIST = os.path.join(os.environ["XDG_CONFIG_HOME"], "com.korvia.Sivlo.plist")

failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}: expected {expected!r}, got {got!r}")


def enc(b):
    """A text for the hook's `text` step."""
    return urllib.parse.quote_from_bytes(b, safe="")


def work_folder(prefix):
    """A new folder for the script's files, inside the test's own HOME, which
    goes when the test ends."""
    return tempfile.mkdtemp(prefix=prefix, dir=os.environ["HOME"])


def start_xvfb():
    """Returns (the Xvfb process, its display name)."""
    # Xvfb picks a free display itself and writes its number to the pipe.
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1200x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


@contextlib.contextmanager
def xvfb_display():
    """An Xvfb display for the block: yields its name, ends Xvfb after."""
    xvfb, display = start_xvfb()
    try:
        yield display
    finally:
        xvfb.terminate()
        xvfb.wait()


def wait_for(path, timeout, proc=None):
    """True once `path` exists; False after `timeout` seconds or when `proc`
    has ended without making it."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(path):
            return True
        if proc is not None and proc.poll() is not None:
            return os.path.exists(path)
        time.sleep(0.05)
    return False


def soon(what, timeout):
    """`what()` once it answers something true, asked every 0.1 s; None after
    `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = what()
        if value:
            return value
        time.sleep(0.1)
    return None


def read_dump(path):
    """The hook's `dump`: {number: window}, and the windows' titles front
    first, joined by "|"."""
    windows, order = {}, None
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("order "):
                order = line[len("order "):]
                continue
            if line.startswith("program "):
                continue
            fields = line.split(" ")
            w = {"number": int(fields[1])}
            for field in fields[2:]:
                key, _, value = field.partition("=")
                w[key] = value
            w["text"] = urllib.parse.unquote_to_bytes(w["text"])
            w["title"] = urllib.parse.unquote(w["title"])
            w["menu"] = urllib.parse.unquote(w["menu"])
            windows[w["number"]] = w
    return windows, order


def read_program(path):
    """The hook's `dump`: the program's line, as {"iconized": "1", "drop": "0",
    "statistics": "1", "statpos": "X,Y", "modal": TEXT}."""
    with open(path) as f:
        for line in f:
            if line.startswith("program "):
                fields = dict(field.partition("=")[::2] for field in line.rstrip("\n").split(" ")[1:])
                fields["modal"] = urllib.parse.unquote(fields.get("modal", ""))
                return fields
    return {}


def xdotool(display, *args):
    result = subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display), capture_output=True,
                            text=True, timeout=30)
    return result.stdout


def shown_windows(display):
    """{window id: title} of the mapped windows of the display (the
    program's own Xvfb)."""
    ids = xdotool(display, "search", "--onlyvisible", "--name", ".").split()
    return {i: xdotool(display, "getwindowname", i).rstrip("\n") for i in ids}


@contextlib.contextmanager
def running(command, env):
    """The program started for the block, its standard error piped; killed
    after the block when it is still running."""
    proc = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    try:
        yield proc
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.communicate()


def wait_end(proc, name, timeout):
    """Waits for the program to end; returns its standard error. One that does
    not end within `timeout` seconds is killed, and that is a failure."""
    try:
        _, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        _, err = proc.communicate()
        failures.append(f"{name}: the program did not quit")
    return err


def write_steps(path, steps):
    with open(path, "w") as f:
        f.write("\n".join(steps) + "\n")


def program_env(display, actions=None, extra=None):
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=display)
    env.pop("SIVLO_TEST_ACTIONS", None)
    if actions:
        env["SIVLO_TEST_ACTIONS"] = actions
    env.update(extra or {})
    return env


def report(case):
    """Ends the script: the failures and exit status 1, or that `case` passed."""
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print(f"{case}: ok")


def run_case(cases, case, started):
    """Runs `cases[case]()`, then kills whatever of the processes in `started`
    still runs, and ends the script with report()."""
    if case not in cases:
        raise SystemExit(f"unknown case {case}")
    try:
        cases[case]()
    finally:
        for proc in started:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    report(case)
