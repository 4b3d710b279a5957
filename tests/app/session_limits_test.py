#!/usr/bin/env python3
"""The session at its edges, with the real program under Xvfb: a session
larger than the settings file may be comes back whole, a damaged session
naming more windows than the program restores, and the windows of a restore
or of an Open naming many files coming one at a time, the program answering
the bus and SIGTERM meanwhile.

Usage: session_limits_test.py PATH-TO-SIVLO CASE. Run inside a fresh HOME and
XDG folders and a private session bus (CTest does both). The program is driven
by its test hook (SIVLO_TEST_ACTIONS and the limits it lowers, see
src/app/TestHook.h); its windows are read with xdotool, as a window manager
reads them."""

import glob
import os
import plistlib
import re
import signal
import subprocess
import sys
import time

from sivlo_process import (PLIST, check, enc, failures, program_env, read_dump, report, running, shown_windows,
                           wait_end, wait_for, work_folder, write_steps, xvfb_display)

SIVLO, CASE = sys.argv[1], sys.argv[2]
WORK = work_folder("session-limits-")
FOLDER = os.path.dirname(PLIST)
TEXT_FILES = os.path.join(FOLDER, "com.korvia.Sivlo.text-*.txt")
# Generous for a sanitized build on a busy machine.
TIMEOUT = 120


def run(display, steps, name, env=None, args=()):
    """Starts the program with the steps and waits for its end; returns (exit
    status, stderr)."""
    actions = os.path.join(WORK, name + ".actions")
    write_steps(actions, steps)
    with running([SIVLO, *args], program_env(display, actions, env)) as proc:
        err = wait_end(proc, name, TIMEOUT)
    return proc.returncode, err


def warnings(err):
    return [line for line in err.splitlines() if line.startswith("Sivlo: ")]


def shown_documents(display):
    """The titles of the document windows on the screen."""
    return [t for t in shown_windows(display).values() if re.fullmatch(r"Sivlo( [0-9]+)?", t)]


def clean_selection(text):
    """The Service, called while the program is busy; returns (exit status,
    seconds taken)."""
    started = time.monotonic()
    proc = subprocess.run(["gdbus", "call", "--session", "--dest", "com.korvia.Sivlo", "--object-path",
                           "/com/korvia/Sivlo", "--method", "com.korvia.Sivlo.cleanSelectionService", text],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=TIMEOUT)
    return proc.returncode, time.monotonic() - started


def wait_until(what, ready, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if ready():
            return True
        time.sleep(0.05)
    failures.append(f"never seen: {what}")
    return False


def write_session(titles_and_texts, order, settings=None):
    """A settings file with these windows (window 0 first) and this stacking
    order (front first), written by Python's own writer."""
    def window(title, text):
        return {"MainWDLeft": 60, "MainWDTop": 60, "MainWDWidth": 960, "MainWDHeight": 760, "MainWDSplitter": 706,
                "ToolbarVisible": True, "MainWDOptionsTab": 0, "MainWDFieldSelStart": 0, "MainWDFieldSelLength": 0,
                "MainWDFieldScrollPos": 0, "MainWDLastTextModified": text, "MainWDTitle": title}
    domain = {"NewSessionsOpenWindowWith": 0, "StatWDOpened": False, "IconizeAtStartup": False}
    domain.update(settings or {})
    domain.update(window(*titles_and_texts[0]))
    domain["OpenDocuments"] = [window(*w) for w in titles_and_texts[1:]]
    domain["OrderOpenDocuments"] = order
    os.makedirs(FOLDER, exist_ok=True)
    with open(PLIST, "wb") as f:
        plistlib.dump(domain, f, fmt=plistlib.FMT_BINARY)


def saved_setting(key):
    with open(PLIST, "rb") as f:
        return plistlib.load(f).get(key)


def title(n):
    return "Sivlo" if n == 0 else f"Sivlo {n}"


def case_past_the_settings_limit():
    # The program reads settings files of up to 100 KB here (1 GB in use).
    limit = 100_000
    env = {"SIVLO_TEST_SETTINGS_LIMIT": str(limit)}
    # 70 KB of UTF-8 with one accent: the settings file holds such a text as
    # UTF-16, 140 KB.
    big = b"x" * 70_000 + "\u00e9".encode()
    middle = b"m" * 30_000
    small = b"small \xf0\x9f\x98\x80"
    write_session([("Sivlo", "")], ["Sivlo"], {"MainWDUndoLevels": 77, "DateFormat": 1})
    after = os.path.join(WORK, "after.dump")
    with xvfb_display() as display:
        code, err = run(display, [f"text 0 {enc(big)}", "new", f"text 1 {enc(middle)}", "new",
                                  f"text 2 {enc(small)}", "front 1", "quit"], "first", env)
        check("first exit", code, 0)
        check("first start's warnings", warnings(err), [])
        check("the settings file within what is read back", os.path.getsize(PLIST) <= limit, True)
        files = glob.glob(TEXT_FILES)
        check("one text in a file of its own", len(files), 1)
        if files:
            with open(files[0], "rb") as f:
                check("the text's own file holds the text as UTF-8", f.read() == big, True)

        code, err = run(display, [f"dump {after}", "quit"], "second", env)
        check("second exit", code, 0)
        check("nothing damaged, nothing to tell", warnings(err), [])
        check("no settings file kept aside", os.path.exists(PLIST + ".bad"), False)
        windows, order = read_dump(after)
        check("every window and text came back", {n: w["text"] for n, w in windows.items()},
              {0: big, 1: middle, 2: small})
        check("the front window", order.split("|")[0] if order else None, "Sivlo 1")
        check("the settings came back", (saved_setting("MainWDUndoLevels"), saved_setting("DateFormat")), (77, 1))

        # Once the text fits again its file goes.
        code, err = run(display, [f"text 0 {enc(b'short now')}", "quit"], "third", env)
        check("third exit", code, 0)
        check("no text file left", glob.glob(TEXT_FILES), [])
        code, err = run(display, [f"dump {after}", "quit"], "fourth", env)
        windows, _ = read_dump(after)
        check("the texts after", {n: w["text"] for n, w in windows.items()}, {0: b"short now", 1: middle, 2: small})


def case_window_bound():
    # The program restores at most 4 windows here (500 in use); the file names 7.
    env = {"SIVLO_TEST_MAX_WINDOWS": "4"}
    write_session([(title(n), f"text {n}") for n in range(7)], [title(n) for n in (5, 2, 0, 1, 3, 4, 6)])
    after = os.path.join(WORK, "after.dump")
    with xvfb_display() as display:
        code, err = run(display, [f"dump {after}", "quit"], "first", env)
        check("exit", code, 0)
        check("one warning", warnings(err),
              ["Sivlo: The last session has 7 document windows: the first 4 are restored, the others left out."])
        windows, order = read_dump(after)
        check("the first four windows", {n: (w["title"], w["text"]) for n, w in windows.items()},
              {n: (title(n), f"text {n}".encode()) for n in range(4)})
        check("the front window of those kept", order.split("|")[0] if order else None, "Sivlo 2")
        code, err = run(display, [f"dump {after}", "quit"], "second", env)
        check("the next start: no warning", warnings(err), [])
        check("the next start: the four windows", sorted(read_dump(after)[0]), [0, 1, 2, 3])


def case_sigterm_during_restore():
    # Eight windows, shown back to front in the order they are made, one
    # every 3 s: slow enough that what is asked of the program early in the
    # restore is answered before its end also on a busy machine, where each
    # look at the screen and each call takes a while.
    count = 8
    write_session([(title(n), f"window {n}\n") for n in range(count)], [title(n) for n in reversed(range(count))])
    env = {"SIVLO_TEST_WINDOW_PAUSE": "3000"}
    with xvfb_display() as display:
        with running([SIVLO], program_env(display, None, env)) as proc:
            # The restore under way: some windows are on the screen, not all.
            if wait_until("a restore under way", lambda: 2 <= len(shown_documents(display)) <= 4, TIMEOUT):
                code, took = clean_selection("'a  b'")
                check("the bus answered during the restore", code, 0)
                shown = len(shown_documents(display))
                check(f"answered before the restore ended ({took:.1f} s, {shown} windows)", shown < count, True)
                proc.send_signal(signal.SIGTERM)
                sent = time.monotonic()
                # Honoured at once: the restore does not go on to its end
                # first (that would take seconds more, window after window).
                most = shown
                while proc.poll() is None and time.monotonic() - sent < TIMEOUT:
                    most = max(most, len(shown_documents(display)))
                wait_end(proc, "first", TIMEOUT)
                check("the program ended with status", proc.returncode, 0)
                check(f"SIGTERM honoured before the restore went on ({time.monotonic() - sent:.1f} s, "
                      f"{shown} windows then, {most} at most)", most < count, True)
        # The quit saved the whole session, the windows not made yet too.
        after = os.path.join(WORK, "after.dump")
        code, err = run(display, [f"dump {after}", "quit"], "second")
        windows, order = read_dump(after)
        check("every window came back", {n: (w["title"], w["text"], w["visible"]) for n, w in windows.items()},
              {n: (title(n), f"window {n}\n".encode(), "1") for n in range(count)})
        check("in its stacking order", order, "|".join(title(n) for n in reversed(range(count))) + "|")


def case_open_many_files():
    count = 24
    paths = []
    for n in range(count):
        paths.append(os.path.join(WORK, f"file {n:02}.txt"))
        with open(paths[-1], "wb") as f:
            f.write(f"file number {n}\n".encode())
    uris = "[" + ", ".join("'file://" + p.replace(" ", "%20") + "'" for p in paths) + "]"
    # A window every 700 ms: the last one comes 16 s after the Open, long
    # after its answer, also on a busy machine.
    env = {"SIVLO_TEST_WINDOW_PAUSE": "700"}
    ready, go, after = (os.path.join(WORK, name) for name in ("ready", "go", "after.dump"))
    with xvfb_display() as display:
        actions = os.path.join(WORK, "open.actions")
        write_steps(actions, [f"dump {ready}", f"wait {go}", f"dump {after}", "quit"])
        with running([SIVLO], program_env(display, actions, env)) as proc:
            if not wait_for(ready, TIMEOUT, proc):
                failures.append("the program did not start")
                return
            started = time.monotonic()
            opened = subprocess.run(["gdbus", "call", "--session", "--dest", "com.korvia.Sivlo", "--object-path",
                                     "/com/korvia/Sivlo", "--method", "org.freedesktop.Application.Open", uris, "{}"],
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=TIMEOUT)
            check("Open answered", (opened.returncode, opened.stderr), (0, ""))
            # At once: before the windows of its files have all come.
            shown = len(shown_documents(display))
            check(f"Open answered at once ({time.monotonic() - started:.1f} s, {shown} windows then)",
                  shown < count + 1, True)
            if wait_until("files opening", lambda: 3 <= len(shown_documents(display)) <= count // 2, TIMEOUT):
                code, took = clean_selection("'a  b'")
                check("the bus answered while the files open", code, 0)
                shown = len(shown_documents(display))
                check(f"answered before the last file opened ({took:.1f} s, {shown} windows)", shown < count + 1,
                      True)
            with open(go, "w"):
                pass
            if wait_for(after, TIMEOUT, proc):
                windows, _ = read_dump(after)
                check("one window per file, in order", {n: w["text"] for n, w in windows.items()},
                      {0: b"", **{n + 1: f"file number {n}\n".encode() for n in range(count)}})
            wait_end(proc, "open", TIMEOUT)
            check("exit", proc.returncode, 0)


CASES = {"past_the_settings_limit": case_past_the_settings_limit, "window_bound": case_window_bound,
         "sigterm_during_restore": case_sigterm_during_restore, "open_many_files": case_open_many_files}
if CASE not in CASES:
    raise SystemExit(f"unknown case {CASE}")
CASES[CASE]()
report(CASE)
