#!/usr/bin/env python3
"""Two starts of the real program under Xvfb: the first types into windows
and quits one way, the second reports what came back.

Usage: two_start_test.py PATH-TO-SIVLO CASE. Run inside a fresh HOME and XDG
folders and a private session bus (CTest does both). The program is driven by
its test hook (SIVLO_TEST_ACTIONS, see src/app/TestHook.h)."""

import os
import signal
import subprocess
import sys
import time

from sivlo_process import (PLIST, check, enc, failures, program_env, read_dump, report, work_folder, write_steps,
                           xvfb_display)

SIVLO, CASE = sys.argv[1], sys.argv[2]
WORK = work_folder("two-start-")


def run(steps, name, env_extra=None, terminate_when=None):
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
    try:
        out, err = proc.communicate(timeout=90)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
        failures.append(f"{name}: the program did not quit")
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
    else:
        raise SystemExit(f"unknown case {CASE}")

report(CASE)
