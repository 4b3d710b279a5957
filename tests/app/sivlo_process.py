"""What the tests that start the real program share: an Xvfb display of its
own, the program's test hook (SIVLO_TEST_ACTIONS, see src/app/TestHook.h),
its window dumps, and the failures collected along the way.

The scripts run inside a fresh HOME and XDG folders and a private session
bus (CTest does both)."""

import os
import subprocess
import time
import urllib.parse

failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}: expected {expected!r}, got {got!r}")


def enc(b):
    """A text for the hook's `text` step."""
    return urllib.parse.quote_from_bytes(b, safe="")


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
