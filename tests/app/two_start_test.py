#!/usr/bin/env python3
"""Two starts of the real program under Xvfb: the first types into windows
and quits one way, the second reports what came back.

Usage: two_start_test.py PATH-TO-SIVLO CASE. Run inside a fresh HOME and XDG
folders and a private session bus (CTest does both). The program is driven by
its test hook (SIVLO_TEST_ACTIONS, see src/app/TestHook.h)."""

import ctypes
import ctypes.util
import fcntl
import os
import shutil
import signal
import struct
import subprocess
import sys
import time

from sivlo_process import (PLIST, check, enc, failures, program_env, read_dump, report, wait_end, work_folder,
                           write_steps, xvfb_display)

SIVLO, CASE = sys.argv[1], sys.argv[2]
WORK = work_folder("two-start-")


# The settings file that holds an array holding the same array twice, 40
# levels deep (tests/platform/core/make_shared_array_plist.py made it).
SHARED_ARRAYS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "core", "corpus",
                             "shared_array_40_deep.bplist")


class FileReplacements:
    """Counts, through inotify, the times a file of the settings folder is
    put in place by a rename: each is one complete write of the file. The
    temporary file's move away is watched too: each has its own name, so the
    system never merges two such renames into one event."""

    IN_MOVED_FROM = 0x40
    IN_MOVED_TO = 0x80
    IN_NONBLOCK = 0o4000
    IN_CLOEXEC = 0o2000000

    def __init__(self, path):
        self.name = os.path.basename(path).encode()
        self.count = 0
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.fd = libc.inotify_init1(self.IN_NONBLOCK | self.IN_CLOEXEC)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, os.path.dirname(path).encode(),
                                               self.IN_MOVED_FROM | self.IN_MOVED_TO) < 0:
            raise SystemExit("inotify is not available")

    def take(self):
        """The count so far, the events that arrived meanwhile included."""
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return self.count
            at = 0
            while at < len(data):
                _, mask, _, length = struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + length].rstrip(b"\0")
                at += 16 + length
                if mask & self.IN_MOVED_TO and name == self.name:
                    self.count += 1


def run(steps, name, env_extra=None, terminate_when=None, timeout=90):
    """Starts the program with the steps; returns (exit code, stderr)."""
    actions = os.path.join(WORK, name + ".actions")
    write_steps(actions, steps)
    env = program_env(DISPLAY, actions, env_extra)
    proc = subprocess.Popen([SIVLO], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    if terminate_when:
        deadline = time.monotonic() + 60
        while not os.path.exists(terminate_when) and time.monotonic() < deadline and proc.poll() is None:
            time.sleep(0.1)
        proc.send_signal(signal.SIGTERM)
    err = wait_end(proc, name, timeout)
    return proc.returncode, err


TEXT0 = b"first line\rsecond\r\nthird \xf0\x9f\x98\x80 end"
TEXT1 = b"other window\nwith\x0cform feed"

TYPE_TWO = [
    f"text 0 {enc(TEXT0)}",
    "select 0 11 6",
    "new",
    f"text 1 {enc(TEXT1)}",
    "select 1 6 7",
    "splitter 1 640",
    "splitter 0 680",
    "front 0",
]


def expect_two_back(dump):
    windows, order = read_dump(dump)
    check("windows", sorted(windows), [0, 1])
    if sorted(windows) != [0, 1]:
        return
    w0, w1 = windows[0], windows[1]
    check("window 0 text", w0["text"], TEXT0)
    check("window 1 text", w1["text"], TEXT1)
    check("window 0 title", w0["title"], "Sivlo")
    check("window 1 title", w1["title"], "Sivlo 1")
    check("window 1 menu entry", w1["menu"], "Sivlo 1")
    check("window 0 selection", w0["sel"], "11,6")
    check("window 1 selection", w1["sel"], "6,7")
    check("window 0 splitter", w0["splitter"], "680")
    check("window 1 splitter", w1["splitter"], "640")
    check("both shown", (w0["visible"], w1["visible"]), ("1", "1"))
    check("front window", order.split("|")[0] if order else None, "Sivlo")


with xvfb_display() as DISPLAY:
    after = os.path.join(WORK, "after.dump")
    if CASE == "quit_menu":
        code, err = run(TYPE_TWO + ["quit"], "first")
        check("first exit", code, 0)
        code, err = run([f"dump {after}", "quit"], "second")
        expect_two_back(after)
    elif CASE == "wm_close":
        # The window manager closes window 1 (the user's close: its text
        # goes), then the last window, which quits and saves window 0.
        code, err = run(TYPE_TWO + ["wmclose 1", "wmclose 0"], "first")
        check("first exit", code, 0)
        code, err = run([f"dump {after}", "quit"], "second")
        windows, _ = read_dump(after)
        check("windows", sorted(windows), [0])
        if 0 in windows:
            check("window 0 text", windows[0]["text"], TEXT0)
            check("window 0 selection", windows[0]["sel"], "11,6")
            check("window 0 splitter", windows[0]["splitter"], "680")
    elif CASE == "sigterm":
        ready = os.path.join(WORK, "ready.dump")
        code, err = run(TYPE_TWO + [f"dump {ready}"], "first", terminate_when=ready)
        check("first exit", code, 0)
        check("SIGTERM logged", "SIGTERM received" in err, True)
        code, err = run([f"dump {after}", "quit"], "second")
        expect_two_back(after)
    elif CASE == "failed_save_at_sigterm":
        code, err = run(TYPE_TWO + ["quit"], "first")
        check("first exit", code, 0)
        with open(PLIST, "rb") as f:
            saved = f.read()
        ready = os.path.join(WORK, "ready.dump")
        code, err = run([f"text 0 {enc(b'lost text')}", f"dump {ready}"], "second",
                        env_extra={"SIVLO_TEST_FAIL_SAVE": "1"}, terminate_when=ready)
        # Nobody is asked at SIGTERM: the failure is logged and the program ends.
        check("second exit", code, 0)
        check("failure logged", "could not be saved at quit" in err, True)
        with open(PLIST, "rb") as f:
            check("previous settings file left whole", f.read() == saved, True)
        code, err = run([f"dump {after}", "quit"], "third")
        expect_two_back(after)
    elif CASE == "truncated_settings":
        code, err = run(TYPE_TWO + ["quit"], "first")
        check("first exit", code, 0)
        with open(PLIST, "rb") as f:
            data = f.read()
        with open(PLIST, "wb") as f:
            f.write(data[: len(data) // 2])
        code, err = run([f"dump {after}", "quit"], "second")
        check("second exit", code, 0)
        check("one warning", err.count("Sivlo: "), 1)
        check("damaged file kept aside", os.path.exists(PLIST + ".bad"), True)
        windows, _ = read_dump(after)
        check("starts with one empty window", [(n, w["text"], w["visible"]) for n, w in windows.items()],
              [(0, b"", "1")])
        check("a whole settings file written again", os.path.getsize(PLIST) > 8, True)
    elif CASE == "shared_array_settings":
        # A settings file of 1 KB that counts 2^40 arrays when each reference
        # is followed: refused as damaged at start, so the quit that follows
        # writes a sound file at once instead of spinning.
        shutil.copyfile(SHARED_ARRAYS, PLIST)
        with open(PLIST, "rb") as f:
            hostile = f.read()
        code, err = run([f"dump {after}", "quit"], "first", timeout=60)
        check("exit", code, 0)
        check("one warning", err.count("Sivlo: "), 1)
        check("the warning names the damage", "damaged" in err, True)
        check("damaged file kept aside", os.path.exists(PLIST + ".bad"), True)
        if os.path.exists(PLIST + ".bad"):
            with open(PLIST + ".bad", "rb") as f:
                check("damaged file kept aside as it was", f.read() == hostile, True)
        windows, _ = read_dump(after)
        check("starts with one empty window", [(n, w["text"]) for n, w in windows.items()], [(0, b"")])
        check("a settings file of ordinary size written again", 8 < os.path.getsize(PLIST) < 100_000, True)
        code, err = run([f"dump {after}", "quit"], "second", timeout=60)
        check("second exit", code, 0)
        check("the new file starts without a warning", err.count("Sivlo: "), 0)
    elif CASE == "stale_temporaries":
        code, err = run(TYPE_TWO + ["quit"], "first")
        check("first exit", code, 0)
        folder = os.path.dirname(PLIST)
        # What a kill during a save leaves: temporary files of the settings
        # file, as large as it, that no running save holds.
        stale = [os.path.join(folder, ".com.korvia.Sivlo.plist.tmp-" + suffix)
                 for suffix in ("k3v9x0ab", "00000000", "zzzzzzzz")]
        for path in stale:
            shutil.copyfile(PLIST, path)
        # A save of another program sharing this folder (another desktop
        # session) is writing this one right now: it holds the lock.
        busy = os.path.join(folder, ".com.korvia.Sivlo.plist.tmp-busy0123")
        busy_file = open(busy, "wb")
        fcntl.flock(busy_file, fcntl.LOCK_EX | fcntl.LOCK_NB)
        # Not the settings file's own temporary files.
        others = [os.path.join(folder, name) for name in
                  (".other.plist.tmp-abcdefgh", ".com.korvia.Sivlo.plist.tmp-toolong123",
                   ".com.korvia.Sivlo.plist.tmp-UPPERCAS", "com.korvia.Sivlo.plist.tmp-abcdefgh")]
        for path in others:
            with open(path, "wb") as f:
                f.write(b"not ours")
        ready = os.path.join(WORK, "ready.dump")
        code, err = run([f"dump {ready}", "quit"], "second")
        check("second exit", code, 0)
        check("stale temporary files removed at start", [p for p in stale if os.path.exists(p)], [])
        check("the one being written is left", os.path.exists(busy), True)
        check("other files left", [p for p in others if not os.path.exists(p)], [])
        busy_file.close()
        windows, _ = read_dump(ready)
        check("the session came back", sorted(windows), [0, 1])
    elif CASE == "one_write_per_quit":
        # Two windows, each with its quick-replace fields that keep their
        # values in the settings file too.
        code, err = run(TYPE_TWO + ["quit"], "first")
        check("first exit", code, 0)
        writes = FileReplacements(PLIST)
        code, err = run(["new", f"text 2 {enc(b'third')}", "quit"], "second")
        check("second exit", code, 0)
        check("settings file writes in one start and quit", writes.take(), 1)
        code, err = run([f"dump {after}", "quit"], "third")
        windows, _ = read_dump(after)
        check("what the one write holds", {n: w["text"] for n, w in windows.items()},
              {0: TEXT0, 1: TEXT1, 2: b"third"})
    else:
        raise SystemExit(f"unknown case {CASE}")

report(CASE)
