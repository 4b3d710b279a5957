#!/usr/bin/env python3
"""The session at its edges, with the real program under Xvfb: a session
larger than the settings file may be comes back whole, a damaged session
naming more windows than the program restores, and the windows of a restore
or of an Open naming many files coming one at a time, the program answering
the bus and SIGTERM meanwhile. The texts' own files beside the settings
file: none lost when the settings file cannot be read, one that cannot be
read or is not the text saved kept aside, one text given to many windows
restored once or up to the bound, and every file the user's alone.

Usage: session_limits_test.py PATH-TO-SIVLO CASE. Run inside a fresh HOME and
XDG folders and a private session bus (CTest does both). The program is driven
by its test hook (SIVLO_TEST_ACTIONS and the limits it lowers, see
src/app/TestHook.h); its windows are read with xdotool, as a window manager
reads them."""

import glob
import hashlib
import os
import plistlib
import re
import signal
import socket
import stat
import subprocess
import sys
import time

import dbus_wire
from sivlo_process import (PLIST, Lines, WindowManager, check, enc, failures, program_env, read_dump, read_program,
                           report, running, session_window, shown_windows, wait_end, wait_for, window_title,
                           work_folder, write_session_windows, write_steps, xdotool, xvfb_display)

SIVLO, CASE = sys.argv[1], sys.argv[2]
WORK = work_folder("session-limits-")
FOLDER = os.path.dirname(PLIST)
TEXT_FILES = os.path.join(FOLDER, "com.korvia.Sivlo.text-*.txt")
# Generous for a sanitized build on a busy machine.
TIMEOUT = 120


def run(display, steps, name, env=None, args=(), prefix=(), timeout=TIMEOUT):
    """Starts the program with the steps (under the command `prefix`) and
    waits for its end; returns (exit status, stderr)."""
    actions = os.path.join(WORK, name + ".actions")
    write_steps(actions, steps)
    with running([*prefix, SIVLO, *args], program_env(display, actions, env)) as proc:
        err = wait_end(proc, name, timeout)
    return proc.returncode, err


def permissions_hold():
    """The command prefix under which file permissions hold for the program
    as for any user, also where the tests run as root: root's way past them
    is taken away."""
    if os.geteuid() != 0:
        return []
    drop = "-dac_override,-dac_read_search"
    return ["setpriv", f"--inh-caps={drop}", f"--bounding-set={drop}", "--"]


def read_bytes(path):
    """The file's bytes, or None when there is none; one that only root could
    read is made readable first."""
    if not os.path.exists(path):
        return None
    os.chmod(path, 0o600)
    with open(path, "rb") as f:
        return f.read()


def mode(path):
    return oct(os.stat(path).st_mode & 0o777)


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
    """A settings file with these windows (window 0 first: (title, text),
    (title, text, further keys of its record) or a dictionary of its keys)
    and this stacking order (front first), written by Python's own writer,
    which stores equal texts once."""
    windows = [w if isinstance(w, dict) else session_window(w[0], w[1], **(w[2] if len(w) > 2 and w[2] else {}))
               for w in titles_and_texts]
    write_session_windows(windows, order, settings)


def saved_setting(key):
    with open(PLIST, "rb") as f:
        return plistlib.load(f).get(key)


def saved_windows():
    """The windows of the settings file (window 0 first), with their twelve
    keys, and the stacking order."""
    with open(PLIST, "rb") as f:
        domain = plistlib.load(f)
    first = {key: domain.get(key) for key in session_window("", "")}
    return [first] + domain.get("OpenDocuments", []), domain.get("OrderOpenDocuments")


title = window_title


def text_file_record(name, text):
    """The keys of a window whose text is in the file `name`, as the program
    writes them."""
    return {"MainWDLastTextModifiedFile": name, "MainWDLastTextModifiedFileLength": len(text),
            "MainWDLastTextModifiedFileMD5": hashlib.md5(text).hexdigest()}


def undo_in_view(display, proc, go, undone, looks, window, before, timeout):
    # Ctrl+Z through the X server, then the window's text as the program's
    # dumps show it (the steps "wait {go}{n}", "dump {undone}{n}") once it is
    # no longer `before`, or the last one seen; every waiting step is then
    # let go, so that the program goes on to its quit.
    xdotool(display, "key", "ctrl+z")
    text = None
    for n in range(looks):
        with open(f"{go}{n}", "w"):
            pass
        if not wait_for(f"{undone}{n}", timeout, proc):
            break
        text = read_dump(f"{undone}{n}")[0].get(window, {}).get("text")
        if text != before:
            break
    for n in range(looks):
        with open(f"{go}{n}", "w"):
            pass
    return text


def two_starts(display, steps):
    """Two starts share the settings folder, "second" on a session bus of
    its own: each takes its steps, both wait until both are up, then each
    quits in turn, "first" first. Each one's standard error, or None (a
    failure) when one never came up."""
    procs, errs = {}, {}
    try:
        for name in ("first", "second"):
            actions = os.path.join(WORK, f"{name}.actions")
            write_steps(actions, steps[name] + [f"dump {os.path.join(WORK, name + '.ready')}",
                                                f"wait {os.path.join(WORK, name + '.go')}", "quit"])
            prefix = [] if name == "first" else ["dbus-run-session", "--"]
            procs[name] = subprocess.Popen([*prefix, SIVLO], env=program_env(display, actions, LIMIT_ENV),
                                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.PIPE, text=True)
        for name, proc in procs.items():
            if not wait_for(os.path.join(WORK, name + ".ready"), LONG, proc):
                failures.append(f"the {name} start never came up")
                return None
        for name, proc in procs.items():
            with open(os.path.join(WORK, name + ".go"), "w"):
                pass
            errs[name] = wait_end(proc, name, LONG)
            check(f"{name}: exit", proc.returncode, 0)
    finally:
        for proc in procs.values():
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    return errs


def case_past_the_settings_limit():
    # The program reads settings files of up to 100 KB here (1 GB in use).
    limit = 100_000
    env = {"SIVLO_TEST_SETTINGS_LIMIT": str(limit)}
    # 60 KB of UTF-8 with one accent: the settings file holds such a text as
    # UTF-16, 120 KB. With the others, the texts stay within the 100 KB of
    # texts that a session restores.
    big = b"x" * 60_000 + "\u00e9".encode()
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
            # The restore under way: some windows are on the screen, not all
            # (any number short of the last: on a busy machine one look at
            # the screen may take as long as a few windows do to come).
            if wait_until("a restore under way", lambda: 2 <= len(shown_documents(display)) < count, TIMEOUT):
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


def case_sizes_held_to_the_screen():
    # Windows saved larger than any screen (a hand-edited or damaged file):
    # each comes back no larger than the screen's available area (1600 by
    # 1200 here, no panel), its whole frame on the screen (moved as far as
    # that takes); the quit keeps them so.
    write_session([session_window("Sivlo", "huge", MainWDWidth=2147483647, MainWDHeight=2147483647),
                   session_window("Sivlo 1", "wide", MainWDLeft=100, MainWDWidth=2147483647),
                   session_window("Sivlo 2", "usual", MainWDLeft=200, MainWDTop=150)],
                  ["Sivlo 2", "Sivlo 1", "Sivlo"])
    after = os.path.join(WORK, "after.dump")
    with xvfb_display() as display:
        code, err = run(display, [f"dump {after}", "quit"], "first")
        check("exit", code, 0)
        windows, _ = read_dump(after) if os.path.exists(after) else ({}, None)
        check("every window shown with its text", {n: (w["text"], w["visible"]) for n, w in windows.items()},
              {0: (b"huge", "1"), 1: (b"wide", "1"), 2: (b"usual", "1")})
        saved, _ = saved_windows()
        check("within the screen, moved only as far as it takes",
              [(w["MainWDLeft"], w["MainWDTop"], w["MainWDWidth"] <= 1600, w["MainWDHeight"] <= 1200) for w in saved],
              [(0, 0, True, True), (0, 60, True, True), (200, 150, True, True)])
        check("a window that fits keeps its size", (saved[2]["MainWDWidth"], saved[2]["MainWDHeight"]), (960, 760))
        check("a window as high as it can be", saved[0]["MainWDHeight"] > 760, True)


def case_text_placed_during_restore():
    # Six windows, shown back to front as "Sivlo 1" to "Sivlo 4", "Sivlo",
    # then "Sivlo 5" in front, one step every 1.5 s: window 0 is made at once
    # and shown late, its text put in then. A text placed from outside while
    # they come waits for the last, then goes into the front window as one
    # undoable change; the second start that sent it waits for that, and
    # says that it waits.
    count = 6
    write_session([(title(n), f"saved text {n}") for n in range(count)],
                  ["Sivlo 5", "Sivlo", "Sivlo 4", "Sivlo 3", "Sivlo 2", "Sivlo 1"])
    after, fronted, go, undone = (os.path.join(WORK, name) for name in ("after.dump", "front.dump", "go", "undone"))
    # After Ctrl+Z, the windows dumped again and again until the key has come.
    looks = 50
    actions = os.path.join(WORK, "placed.actions")
    write_steps(actions, [f"dump {after}", "front 5", f"dump {fronted}"]
                + [step for n in range(looks) for step in (f"wait {go}{n}", f"dump {undone}{n}")] + ["quit"])
    with xvfb_display() as display:
        env = program_env(display, actions, {"SIVLO_TEST_WINDOW_PAUSE": "1500"})
        with running([SIVLO], env) as proc:
            # The restore under way: the first window on the screen, window
            # 0 made and not shown yet.
            if not wait_until("a restore under way", lambda: len(shown_documents(display)) >= 1, TIMEOUT):
                return
            shown_before = shown_documents(display)
            second = subprocess.run([SIVLO, "--text", "placed text"], env=env, stdin=subprocess.DEVNULL,
                                    capture_output=True, text=True, timeout=TIMEOUT)
            shown = shown_documents(display)
            check("the second start handed the text over", second.returncode, 0)
            check("it said only that it waits", [line for line in second.stderr.splitlines()
                                                 if "the request waits there for its turn" not in line], [])
            check(f"sent while window 0 was still to come (shown: {shown_before})", "Sivlo" in shown_before, False)
            check(f"answered once the restore was over (shown: {shown})", "Sivlo" in shown, True)
            if wait_for(after, TIMEOUT, proc):
                windows, order = read_dump(after)
                check("no saved text taken; the placed text in the front window",
                      {n: w["text"] for n, w in windows.items()},
                      {**{n: f"saved text {n}".encode() for n in range(count - 1)}, count - 1: b"placed text"})
                check("the front window", order.split("|")[0] if order else None, "Sivlo 5")
            if wait_for(fronted, TIMEOUT, proc):
                text = undo_in_view(display, proc, go, undone, looks, count - 1, b"placed text", TIMEOUT)
                check("the front window's own text one undo away", text, b"saved text 5")
            wait_end(proc, "first", TIMEOUT)
            check("exit", proc.returncode, 0)


def case_quit_while_windows_wait():
    # Six windows, each with a place, size, splitter, tab, toolbar and
    # selection of its own, shown back to front from "Sivlo 5" to "Sivlo":
    # every one of them is made before the first is shown. SIGTERM once the
    # first is on the screen, the others made and waiting to be laid out and
    # shown: the quit saves every window as the session held it.
    count = 6
    windows = [session_window(title(n), f"window {n} text", MainWDLeft=40 + 30 * n, MainWDTop=50 + 20 * n,
                              MainWDWidth=980 + 10 * n, MainWDHeight=770 + 5 * n, MainWDSplitter=600 + 20 * n,
                              ToolbarVisible=n % 2 == 0, MainWDOptionsTab=n % 3, MainWDFieldSelStart=n,
                              MainWDFieldSelLength=2)
               for n in range(count)]
    order = [title(n) for n in range(count)]
    write_session(windows, order)
    env = {"SIVLO_TEST_WINDOW_PAUSE": "700"}
    with xvfb_display() as display:
        with running([SIVLO], program_env(display, None, env)) as proc:
            if not wait_until("the back-most window on the screen", lambda: title(count - 1) in shown_documents(display),
                              TIMEOUT):
                return
            proc.send_signal(signal.SIGTERM)
            shown = shown_documents(display)
            check(f"SIGTERM while the other windows waited (shown: {shown})", len(shown) < count, True)
            wait_end(proc, "first", TIMEOUT)
            check("exit", proc.returncode, 0)
    saved, saved_order = saved_windows()
    for n in range(count):
        got = saved[n] if n < len(saved) else {}
        check(f"window {n} as the session held it",
              {k: v for k, v in got.items() if k != "MainWDLastTextModifiedFile"}, windows[n])
    check("the stacking order", saved_order, order)


def case_first_window_left_of_the_edge():
    # The first window saved left of the screen's edge opens where a new one
    # does, 50, 100, 960 by 760, toolbar shown, first tab, nothing selected;
    # its splitter, text and title come back. A further window saved there
    # comes right as far as its frame's left edge is on the screen.
    write_session([session_window("Sivlo", "first", MainWDLeft=-20, MainWDTop=300, MainWDWidth=1000,
                                  MainWDHeight=800, MainWDSplitter=640, ToolbarVisible=False, MainWDOptionsTab=2,
                                  MainWDFieldSelStart=1, MainWDFieldSelLength=3),
                   session_window("Sivlo 1", "second", MainWDLeft=-20, MainWDTop=300)], ["Sivlo", "Sivlo 1"])
    after = os.path.join(WORK, "after.dump")
    with xvfb_display() as display:
        code, err = run(display, [f"dump {after}", "quit"], "first")
        check("exit", code, 0)
    windows, _ = read_dump(after) if os.path.exists(after) else ({}, None)
    check("window 0 at the default tab, nothing selected, its splitter and text",
          {k: windows.get(0, {}).get(k) for k in ("sel", "tab", "splitter", "text")},
          {"sel": "0,0", "tab": "0", "splitter": "640", "text": b"first"})
    saved, _ = saved_windows()
    check("window 0 saved at the default place",
          {k: saved[0][k] for k in ("MainWDLeft", "MainWDTop", "MainWDWidth", "MainWDHeight", "ToolbarVisible")},
          {"MainWDLeft": 50, "MainWDTop": 100, "MainWDWidth": 960, "MainWDHeight": 760, "ToolbarVisible": True})
    check("window 1 at the screen's left edge", (saved[1]["MainWDLeft"], saved[1]["MainWDTop"]) if len(saved) > 1
          else None, (0, 300))


def case_warnings_over_the_front_window():
    # Under a window manager (openbox), what the start has to tell about the
    # session, a damaged settings file or a damaged presets file stands over
    # the window in front once the restore has shown it, and stays there.
    def xprop(display, *args):
        return subprocess.run(["xprop", *args], env=dict(os.environ, DISPLAY=display), capture_output=True,
                              text=True, timeout=30).stdout

    def seven_windows():
        write_session([(title(n), f"text {n}") for n in range(7)], [title(n) for n in (5, 2, 0, 1, 3, 4, 6)])

    def damaged_settings():
        os.makedirs(FOLDER, exist_ok=True)
        with open(PLIST, "wb") as f:
            f.write(b"bplist00 cut short")

    def damaged_presets():
        # Read by window 0 as it is made, which is shown first, at the back.
        write_session([(title(n), f"text {n}") for n in range(3)], [title(n) for n in (2, 1, 0)])
        presets = os.path.join(os.environ["XDG_DATA_HOME"], "Korvia", "Sivlo")
        os.makedirs(presets, exist_ok=True)
        with open(os.path.join(presets, "Commands Presets"), "wb") as f:
            f.write(bytes.fromhex("01870B010000"))

    # Each warning's message is long: its box is titled with the program's
    # name, as the document windows are, and told from them by its kind.
    starts = (("the session limit", seven_windows, {"SIVLO_TEST_MAX_WINDOWS": "4"}, "Sivlo 2"),
              ("a damaged settings file", damaged_settings, {}, "Sivlo"),
              ("a damaged presets file", damaged_presets, {"SIVLO_TEST_WINDOW_PAUSE": "300"}, "Sivlo 2"))
    for n, (name, prepare, env, front_title) in enumerate(starts):
        prepare()
        stop = os.path.join(WORK, f"stop{n}")
        actions = os.path.join(WORK, "warnings.actions")
        write_steps(actions, [f"wait {stop}", "quit"])
        with xvfb_display() as display:
            wm = WindowManager(display, WORK)
            try:
                with running([SIVLO], program_env(display, actions, env)) as proc:
                    def is_box(window):
                        return "DIALOG" in xprop(display, "-id", window, "_NET_WM_WINDOW_TYPE")

                    def find(title):
                        return next((int(w) for w, t in shown_windows(display).items() if t == title and not is_box(w)),
                                    None)

                    def find_box():
                        return next((int(w) for w in shown_windows(display) if is_box(w)), None)
                    box = front = None
                    if wait_until(f"{name}: the warning", find_box, TIMEOUT):
                        box = find_box()
                        check(f"{name}: the warning's title", shown_windows(display).get(str(box)), "Sivlo")
                    if wait_until(f"{name}: the front window", lambda: find(front_title), TIMEOUT):
                        front = find(front_title)
                    if box and front:
                        check(f"{name}: the warning stands over the front window",
                              xprop(display, "-id", str(box), "WM_TRANSIENT_FOR").strip(),
                              f"WM_TRANSIENT_FOR(WINDOW): window id # {hex(front)}")

                        def above_every_document_window():
                            stacked = [int(w, 16) for w in
                                       re.findall(r"0x[0-9a-f]+", xprop(display, "-root", "_NET_CLIENT_LIST_STACKING"))]
                            documents = [int(w) for w, t in shown_windows(display).items()
                                         if re.fullmatch(r"Sivlo( [0-9]+)?", t) and int(w) != box]
                            return box in stacked and all(w in stacked and stacked.index(w) < stacked.index(box)
                                                          for w in documents)
                        wait_until(f"{name}: the warning in front of every document window",
                                   above_every_document_window, 20)
                        # And it stays there once the windows have settled.
                        time.sleep(1)
                        check(f"{name}: still in front", above_every_document_window(), True)
                    with open(stop, "w"):
                        pass
                    wait_end(proc, name, TIMEOUT)
                    check(f"{name}: exit", proc.returncode, 0)
            finally:
                wm.stop()

# A session of two windows whose second text is in a file of its own (the
# program reads settings files of up to 100 KB here, and restores as much
# text): 60 KB of UTF-8 with one accent, which the settings file would hold
# as UTF-16, 120 KB.
LIMIT_ENV = {"SIVLO_TEST_SETTINGS_LIMIT": "100000"}
BIG = b"k" * 60_000 + "\u00e9".encode()
# What one start and quit may take before it counts as hung: these cases
# start the program several times each, on a machine that may be very busy.
LONG = 300



BUS_NAME = "com.korvia.Sivlo"
OBJECT_PATH = "/com/korvia/Sivlo"
INTERFACE = "com.korvia.Sivlo"


def pinged(connection):
    """Waits until the program has read every call sent on `connection` so
    far: it answers a ping after them."""
    connection.call(BUS_NAME, OBJECT_PATH, "org.freedesktop.DBus.Peer", "Ping")


def case_requests_at_quit_during_restore():
    # Eight windows, one step every 3 s. Texts sent from outside while they
    # come wait for the restore's end, their callers waiting for the answer
    # (a second start says that it waits). SIGTERM before then: the quit
    # saves the session, and every caller still waiting is told that nothing
    # was done; none hears True for a text that is then lost.
    count = 8
    write_session([(title(n), f"window {n}\n") for n in range(count)], [title(n) for n in reversed(range(count))])
    env = {"SIVLO_TEST_WINDOW_PAUSE": "3000"}
    with xvfb_display() as display:
        penv = program_env(display, None, env)
        with running([SIVLO], penv) as proc:
            if not wait_until("a restore under way", lambda: 1 <= len(shown_documents(display)) < count, TIMEOUT):
                return
            caller = dbus_wire.Connection(timeout=TIMEOUT)
            placed = caller.send(BUS_NAME, OBJECT_PATH, INTERFACE, "placeText", "s", ["X"])
            made = caller.send(BUS_NAME, OBJECT_PATH, INTERFACE, "newWindowWithSelectionService", "s", ["Y"])
            pinged(caller)
            second = subprocess.Popen([SIVLO, "--text", "Z"], env=penv, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            try:
                said = Lines(second.stderr).next(timeout=TIMEOUT) or ""
                shown = len(shown_documents(display))
                check(f"sent while the restore went on ({shown} windows)", shown < count, True)
                proc.send_signal(signal.SIGTERM)
                err = wait_end(proc, "first", TIMEOUT)
                check("the program ended with status", proc.returncode, 0)
                check("SIGTERM logged", "SIGTERM received" in err, True)
                for serial, what in ((placed, "placeText"), (made, "newWindowWithSelectionService")):
                    answer = caller.answer(serial)
                    check(f"{what}: refused, not answered True", answer.error and answer.error[0],
                          "org.freedesktop.DBus.Error.Failed")
                    check(f"{what}: the reason", answer.error and "quit before" in answer.error[1], True)
                caller.close()
                check("the second start said that it waits", "waits there for its turn" in said, True)
                rest = second.communicate(timeout=TIMEOUT)[1].decode("utf-8", "replace")
                check("the second start ended with a failure", second.returncode, 1)
                check("the second start said why", "quit before" in rest, True)
            finally:
                if second.poll() is None:
                    second.kill()
                    second.communicate()
        # The quit saved the whole session as it was; nothing said True and
        # was dropped.
        after = os.path.join(WORK, "after.dump")
        code, err = run(display, [f"dump {after}", "quit"], "second")
        windows, order = read_dump(after)
        check("every window back with its own text", {n: w["text"] for n, w in windows.items()},
              {n: f"window {n}\n".encode() for n in range(count)})


def case_requests_bounded_during_restore():
    # A restore of three windows, a minute apart. The requests that come
    # meanwhile wait for its end within the inbox's bound, 1,024 requests and
    # 144 MiB as a whole: two Opens of 50 MB are taken, a third is refused
    # at once, so is a second start's text of 60 MB; of 1,100 small texts the
    # first 1,022 are taken, the others refused at once. Once the restore is
    # over every request taken is carried out, in order.
    count = 3
    write_session([(title(n), f"window {n}\n") for n in range(count)], [title(n) for n in reversed(range(count))])
    env = {"SIVLO_TEST_WINDOW_PAUSE": "60000"}
    # 52 MB each: two fit, a third does not.
    names = [f"file:///nowhere/{n:06}/" + "n" * 780 for n in range(65_000)]
    busy = "org.freedesktop.DBus.Error.LimitsExceeded"
    with xvfb_display() as display:
        penv = program_env(display, None, env)
        with running([SIVLO], penv) as proc:
            if not wait_until("a restore under way", lambda: len(shown_documents(display)) >= 1, TIMEOUT):
                return
            # The answers of the requests taken come after the restore: minutes.
            opener = dbus_wire.Connection(timeout=10 * TIMEOUT)
            opens = [opener.send(BUS_NAME, OBJECT_PATH, "org.freedesktop.Application", "Open", "asa{sv}",
                                 [names, {}]) for _ in range(3)]
            third = opener.answer(opens[2])
            check("the third Open of 50 MB: refused at once", third.error and third.error[0], busy)
            second = subprocess.run([SIVLO, "--text", "-"], env=penv, input=b"t" * (60 << 20),
                                    capture_output=True, timeout=TIMEOUT)
            check("a second start's 60 MB: refused at once", second.returncode, 1)
            check("a second start's 60 MB: the reason",
                  b"still taking in other requests" in second.stderr, True)
            texts_caller = dbus_wire.Connection(timeout=10 * TIMEOUT)
            sent = [texts_caller.send(BUS_NAME, OBJECT_PATH, INTERFACE, "placeText", "s",
                                      [f"{n:04} " + "s" * 1019]) for n in range(1100)]
            pinged(texts_caller)
            shown = len(shown_documents(display))
            check(f"all sent while the restore went on ({shown} windows)", shown < count, True)
            answers = [texts_caller.answer(serial) for serial in sent]
            refused = [n for n, a in enumerate(answers) if a.error and a.error[0] == busy]
            check("the small texts past the bound refused", refused, list(range(1022, 1100)))
            check("the others carried out", [n for n, a in enumerate(answers) if a.error is None and a.args == (True,)],
                  list(range(1022)))
            for n in range(2):
                answer = opener.answer(opens[n])
                check(f"Open {n}: carried out (its names refused)", answer.error and answer.error[0],
                      "org.freedesktop.DBus.Error.InvalidArgs")
            opener.close()
            texts_caller.close()
            proc.send_signal(signal.SIGTERM)
            wait_end(proc, "first", TIMEOUT)
            check("the program ended with status", proc.returncode, 0)
        after = os.path.join(WORK, "after.dump")
        code, err = run(display, [f"dump {after}", "quit"], "second")
        windows, order = read_dump(after)
        front = order.split("|")[0] if order else None
        check("the last text taken in the front window",
              {w["title"]: w["text"][:5] for w in windows.values()}.get(front), b"1021 ")


def run_long(display, steps, name, env=LIMIT_ENV, prefix=()):
    return run(display, steps, name, env, prefix=prefix, timeout=LONG)


def dumped(path):
    """The windows of the hook's dump at `path`, or {} (a failure) when the
    program made none."""
    if not os.path.exists(path):
        failures.append(f"no dump at {path}")
        return {}
    return read_dump(path)[0]


def first_session(display):
    """The first start, which leaves BIG in a file of its own; returns that
    file's path, or None."""
    code, err = run_long(display, [f"text 0 {enc(b'zero')}", "new", f"text 1 {enc(BIG)}", "quit"], "first")
    check("first exit", code, 0)
    files = glob.glob(TEXT_FILES)
    check("one text in a file of its own", len(files), 1)
    return files[0] if len(files) == 1 else None


def case_settings_not_read():
    with xvfb_display() as display:
        text_file = first_session(display)
        if not text_file:
            return
        with open(PLIST, "rb") as f:
            intact = f.read()

        def cut():
            with open(PLIST, "wb") as f:
                f.write(intact[: len(intact) // 2])

        def flip():
            # The trailer's last byte: where the table of the file's objects starts.
            with open(PLIST, "wb") as f:
                f.write(intact[:-1] + bytes([intact[-1] ^ 0x5A]))

        for name, spoil, damaged in (("cut_in_half", cut, True), ("one_byte_flipped", flip, True),
                                     ("unreadable", lambda: os.chmod(PLIST, 0), False)):
            for old in glob.glob(PLIST + ".bad*"):
                os.remove(old)
            with open(PLIST, "wb") as f:
                f.write(intact)
            spoil()
            spoiled = read_bytes(PLIST) if damaged else intact
            if not damaged:
                os.chmod(PLIST, 0)
            code, err = run_long(display, [f"text 0 {enc(b'typed meanwhile')}", "quit"], name,
                                 prefix=() if damaged else permissions_hold())
            check(f"{name}: exit", code, 0)
            told = warnings(err)
            check(f"{name}: one warning", len(told), 1)
            if told:
                check(f"{name}: the warning says what it was", "was damaged" in told[0] if damaged
                      else "could not be read (Permission denied)" in told[0] and "damaged" not in told[0], True)
            check(f"{name}: the text's file kept", read_bytes(text_file) == BIG, True)
            check(f"{name}: the settings file kept aside as it was", read_bytes(PLIST + ".bad") == spoiled, True)

        # Mended (a copy put back in its place), the whole session returns.
        with open(PLIST, "wb") as f:
            f.write(intact)
        after = os.path.join(WORK, "after.dump")
        code, err = run_long(display, [f"dump {after}", "quit"], "mended")
        check("the mended start's warnings", warnings(err), [])
        windows = dumped(after)
        check("the whole session back", {n: w["text"] for n, w in windows.items()}, {0: b"zero", 1: BIG})


def case_text_file_not_read():
    with xvfb_display() as display:
        text_file = first_session(display)
        if not text_file:
            return
        os.chmod(text_file, 0)
        after = os.path.join(WORK, "after.dump")
        code, err = run_long(display, [f"dump {after}", "quit"], "second", prefix=permissions_hold())
        check("second exit", code, 0)
        told = warnings(err)
        check("one warning", len(told), 1)
        check("it says why and where the file is", told and told[0], "Sivlo: The text of the window \"Sivlo 1\" "
              f"could not be read back ({text_file}: Permission denied): the window opens empty, and the file is "
              f"kept as {text_file}.bad.")
        windows = dumped(after)
        check("the window empty", {n: w["text"] for n, w in windows.items()}, {0: b"zero", 1: b""})
        check("the file kept aside, whole", read_bytes(text_file + ".bad") == BIG, True)
        code, err = run_long(display, [f"dump {after}", "quit"], "third")
        check("the next start: nothing to tell", warnings(err), [])
        check("the file still kept", read_bytes(text_file + ".bad") == BIG, True)


def case_text_file_not_the_text():
    with xvfb_display() as display:
        text_file = first_session(display)
        if not text_file:
            return
        os.truncate(text_file, 1000)
        after = os.path.join(WORK, "after.dump")
        code, err = run_long(display, [f"dump {after}", "quit"], "second")
        check("second exit", code, 0)
        told = warnings(err)
        check("one warning", len(told), 1)
        check("it says what and where", told and told[0], f"Sivlo: The text of the window \"Sivlo 1\" in {text_file} "
              f"is not the one saved (it holds 1000 of the {len(BIG)} bytes saved): the window opens empty, and the file is "
              f"kept as {text_file}.bad.")
        windows = dumped(after)
        check("the window empty, never the part", {n: w["text"] for n, w in windows.items()}, {0: b"zero", 1: b""})
        check("the file kept aside as it is", read_bytes(text_file + ".bad"), BIG[:1000])


def written_bytes():
    """The bytes of the settings file and of the texts' own files."""
    return os.path.getsize(PLIST) + sum(os.path.getsize(f) for f in glob.glob(TEXT_FILES))


def case_one_text_many_windows():
    after = os.path.join(WORK, "after.dump")
    with xvfb_display() as display:
        # One text's file named by twelve windows.
        name = "com.korvia.Sivlo.text-abcd1234.txt"
        with open(os.path.join(FOLDER, name), "wb") as f:
            f.write(BIG)
        write_session([("Sivlo", "zero")] + [(title(n), "", text_file_record(name, BIG)) for n in range(1, 13)],
                      [title(n) for n in range(13)])
        code, err = run_long(display, [f"dump {after}", "quit"], "named_twelve_times")
        check("exit", code, 0)
        told = warnings(err)
        check("one warning", len(told), 1)
        check("it tells of the damage", told and told[0], 'Sivlo: 11 windows of the last session open empty ("Sivlo 2", '
              '"Sivlo 3", "Sivlo 4", "Sivlo 5", "Sivlo 6" and 6 more): the settings file names for them a text file '
              'that an earlier window takes, which is damage.')
        windows = dumped(after)
        check("the text once, in the first window that names it", {n: w["text"] for n, w in windows.items()},
              {0: b"zero", 1: BIG, **{n: b"" for n in range(2, 13)}})
        check(f"the next save writes the text once ({written_bytes()} bytes)", written_bytes() < len(BIG) + 100_000,
              True)

        # One text of 30 KB given to ten windows by a settings file of 33 KB:
        # three copies fit in the 100 KB the texts of a session come to.
        for f in glob.glob(TEXT_FILES):
            os.remove(f)
        text = "s" * 30_000
        write_session([(title(n), text) for n in range(10)], [title(n) for n in range(10)])
        check("the settings file stores the text once", os.path.getsize(PLIST) < 2 * len(text), True)
        code, err = run_long(display, [f"dump {after}", "quit"], "shared_ten_times")
        check("exit", code, 0)
        told = warnings(err)
        check("one warning", len(told), 1)
        check("it tells of the bound", told and told[0], 'Sivlo: 7 windows of the last session open empty ("Sivlo 3", '
              '"Sivlo 4", "Sivlo 5", "Sivlo 6", "Sivlo 7" and 2 more): the settings file gives them texts that other '
              'windows hold too, past the 100000 bytes of texts that a session restores.')
        windows = dumped(after)
        check("three windows hold the text", {n: w["text"] for n, w in windows.items()},
              {n: text.encode() if n < 3 else b"" for n in range(10)})
        check(f"the next save writes it three times ({written_bytes()} bytes)", written_bytes() < 4 * len(text), True)


def case_private_files():
    # Folders the program has to make, under the usual umask.
    os.umask(0o022)
    config, data = (os.path.join(WORK, part, "deeper") for part in ("config", "data"))
    env = dict(LIMIT_ENV, XDG_CONFIG_HOME=config, XDG_DATA_HOME=data)
    plist = os.path.join(config, "com.korvia.Sivlo.plist")
    own = os.path.join(data, "Korvia", "Sivlo")
    with xvfb_display() as display:
        code, err = run_long(display, [f"text 0 {enc(BIG)}", "quit"], "first", env)
        check("first exit", code, 0)
        texts = glob.glob(os.path.join(config, "com.korvia.Sivlo.text-*.txt"))
        check("one text in a file of its own", len(texts), 1)
        check("the folders made, the files", {p: mode(p) for p in [os.path.dirname(config), config, plist, *texts,
                                                                   os.path.dirname(own), own]},
              {p: m for p, m in [(os.path.dirname(config), "0o700"), (config, "0o700"), (plist, "0o600"),
                                 *[(t, "0o600") for t in texts], (os.path.dirname(own), "0o700"), (own, "0o700")]})
        # Left so by an earlier version: the settings file and the program's
        # own folder open to others.
        os.chmod(plist, 0o644)
        os.chmod(own, 0o755)
        code, err = run_long(display, [f"text 0 {enc(b'short')}", "quit"], "second", env)
        check("second exit", code, 0)
        check("made the user's alone", (mode(plist), mode(own)), ("0o600", "0o700"))


def brief(text):
    """A text as a failure shows it: its length and first bytes."""
    return f"{len(text)} bytes: {text[:24]!r}"


def older_records():
    """Takes the length and digest out of every record of the settings file,
    as a version that did not keep them wrote it."""
    with open(PLIST, "rb") as f:
        domain = plistlib.load(f)
    for record in [domain] + domain["OpenDocuments"]:
        record.pop("MainWDLastTextModifiedFileLength", None)
        record.pop("MainWDLastTextModifiedFileMD5", None)
    with open(PLIST, "wb") as f:
        plistlib.dump(domain, f, fmt=plistlib.FMT_BINARY)


def named_text_files():
    """The texts' own files that the settings file on disk names."""
    try:
        with open(PLIST, "rb") as f:
            domain = plistlib.load(f)
    except (OSError, plistlib.InvalidFileException, ValueError):
        return set()
    records = [domain] + [d for d in domain.get("OpenDocuments", []) if isinstance(d, dict)]
    return {os.path.join(FOLDER, r["MainWDLastTextModifiedFile"]) for r in records
            if isinstance(r.get("MainWDLastTextModifiedFile"), str)}


def unnamed_text_files():
    return set(glob.glob(TEXT_FILES)) - named_text_files()


def case_text_files_left_behind():
    after = os.path.join(WORK, "after.dump")
    # Six more windows, each text in a file of its own: a save that writes
    # them takes a while.
    more = [b"%d" % n * 30_000 + "\u00e9".encode() for n in range(6)]
    with xvfb_display() as display:
        first_session(display)
        kept = set(glob.glob(TEXT_FILES))

        # A save that runs out of memory (as the test hook makes every save
        # of the settings file do) takes back the files it wrote. The quit
        # fails and asks the user, who stays: the program is ended then.
        tried = os.path.join(WORK, "tried.dump")
        actions = os.path.join(WORK, "memory.actions")
        write_steps(actions, ["new", f"text 2 {enc(more[0])}", "choose MenuFileQuit", f"dump {tried}", "dismiss"])
        with running([SIVLO], program_env(display, actions, dict(LIMIT_ENV, SIVLO_TEST_FAIL_SAVE="memory"))) as proc:
            check("out of memory: the quit tried", wait_for(tried, LONG, proc), True)
            if os.path.exists(tried):
                check("out of memory: the user asked", "could not be saved" in read_program(tried).get("modal", ""),
                      True)
        check("out of memory: no file left that nothing names", set(glob.glob(TEXT_FILES)), kept)

        # Killed (SIGKILL) while its quit writes: some files whole, the
        # settings file not written yet. The write shim holds the save still
        # once two of the texts' files are whole.
        steps = [step for n, text in enumerate(more) for step in ("new", f"text {n + 2} {enc(text)}")]
        shim = os.environ.get("SLOW_WRITES_LIBRARY", "")
        if not os.path.exists(shim):
            raise SystemExit(f"no write shim at {shim!r} (SLOW_WRITES_LIBRARY)")
        mark = os.path.join(WORK, "held")
        actions = os.path.join(WORK, "killed.actions")
        write_steps(actions, steps + ["quit"])
        asan = os.environ.get("ASAN_OPTIONS", "")
        # The shim comes before a sanitized program's own runtime.
        command = ["env", f"LD_PRELOAD={shim}", f"SLOW_WRITES_PREFIX={FOLDER}/",
                   f"SLOW_WRITES_AFTER={len(BIG) + len(more[0])}", f"SLOW_WRITES_MARK={mark}",
                   f"ASAN_OPTIONS={asan}{':' if asan else ''}verify_asan_link_order=0", SIVLO]
        with running(command, program_env(display, actions, LIMIT_ENV)) as proc:
            if not wait_for(mark, LONG, proc):
                failures.append("the save was never held")
                return
            proc.kill()
            proc.wait()
        left = unnamed_text_files()
        check(f"killed with files written that the settings file does not name ({len(left)})", bool(left), True)

        # The next start restores the last session saved; its quit removes
        # what the killed save left, and nothing the settings file names.
        code, err = run_long(display, [f"dump {after}", "quit"], "after_the_kill")
        check("after the kill: exit", code, 0)
        windows = dumped(after)
        check("after the kill: the session last saved", windows.get(1, {}).get("text") == BIG, True)
        check("after the kill: no file left that nothing names", unnamed_text_files(), set())
        check("after the kill: the named files there", all(os.path.exists(f) for f in named_text_files()), True)

        # Left by earlier versions, and one that a settings file kept aside
        # names: only that one stays, for the user.
        orphan = os.path.join(FOLDER, "com.korvia.Sivlo.text-0rphan00.txt")
        named_aside = os.path.join(FOLDER, "com.korvia.Sivlo.text-k3ptas1d.txt")
        for path in (orphan, named_aside):
            with open(path, "wb") as f:
                f.write(b"a text nothing names")
        with open(PLIST + ".bad", "wb") as f:
            f.write(b"bplist00 damaged, naming com.korvia.Sivlo.text-k3ptas1d.txt")
        code, err = run_long(display, [f"dump {after}", "quit"], "orphans")
        check("orphans: exit", code, 0)
        check("orphans: the one nothing names goes", os.path.exists(orphan), False)
        check("orphans: the one a settings file kept aside names stays", os.path.exists(named_aside), True)
        check("orphans: the session whole", dumped(after).get(1, {}).get("text") == BIG, True)


def case_two_starts_share_the_settings():
    # Two starts on two session buses (two desktops of one user), sharing the
    # settings folder: both restore the same session, then each quits. The
    # later quit keeps the first one's windows with its own.
    write_session([("Sivlo", "shared window")], ["Sivlo"])
    first_text = b"A" * 60_000 + "\u00e9".encode()
    with xvfb_display() as display:
        texts = {"first": first_text, "second": b"the second start's text"}
        errs = two_starts(display, {name: ["new", f"text 1 {enc(text)}"] for name, text in texts.items()})
        if errs is None:
            return
        for name, err in errs.items():
            check(f"{name}: warnings", warnings(err), [])
        after = os.path.join(WORK, "after.dump")
        code, err = run_long(display, [f"dump {after}", "quit"], "next", dict(LIMIT_ENV))
        check("next start: warnings", warnings(err), [])
        windows = dumped(after)
        check("the later quit's windows, then the first one's new window",
              [brief(w["text"]) for _, w in sorted(windows.items())],
              [brief(t) for t in (b"shared window", texts["second"], first_text)])
        check("every window shown", all(w["visible"] == "1" for w in windows.values()), True)
        check("no file left that nothing names", unnamed_text_files(), set())


def case_texts_in_files_past_the_bound():
    # Four windows, each text in a file of its own of 40 KB: two come back
    # within the 100 KB that a session restores here, the other two stay in
    # their files, empty windows; saved again, the files stay named, and a
    # start that restores more brings them back.
    texts = [b"%d" % n * 40_000 for n in range(4)]
    windows = []
    for n, text in enumerate(texts):
        name = f"com.korvia.Sivlo.text-bound00{n}.txt"
        with open(os.path.join(FOLDER, name), "wb") as f:
            f.write(text)
        windows.append((title(n), "", text_file_record(name, text)))
    write_session(windows, [title(n) for n in range(4)])
    after = os.path.join(WORK, "after.dump")
    with xvfb_display() as display:
        code, err = run_long(display, [f"dump {after}", "quit"], "bounded")
        check("bounded: exit", code, 0)
        check("bounded: one warning", warnings(err), [
            'Sivlo: 2 windows of the last session open empty ("Sivlo 2", "Sivlo 3"): their texts, in files of their '
            'own beside the settings file, would pass the 100000 bytes of texts that a session restores. The files '
            'stay for the next start as long as these windows\' texts are left as they are.'])
        check("bounded: two texts back, two windows empty", {n: w["text"] for n, w in dumped(after).items()},
              {0: texts[0], 1: texts[1], 2: b"", 3: b""})
        for n in (2, 3):
            check(f"bounded: file {n} named and whole",
                  (os.path.join(FOLDER, f"com.korvia.Sivlo.text-bound00{n}.txt") in named_text_files(),
                   read_bytes(os.path.join(FOLDER, f"com.korvia.Sivlo.text-bound00{n}.txt")) == texts[n]), (True, True))
        code, err = run_long(display, [f"dump {after}", "quit"], "more", {"SIVLO_TEST_SETTINGS_LIMIT": "1000000"})
        check("more: nothing to tell", warnings(err), [])
        check("more: every text back", {n: w["text"] for n, w in dumped(after).items()},
              {n: texts[n] for n in range(4)})


def case_text_file_records():
    # A text's file replaced by a link to another file of the user's, or cut
    # short, under an older record that keeps no length: neither is taken
    # for the text; the window opens empty, the file is kept aside and the
    # user told. The linked file is never read, nor copied into the settings.
    secret = os.path.join(WORK, "secret.txt")
    with open(secret, "wb") as f:
        f.write(b"secret " * 1000)
    after = os.path.join(WORK, "after.dump")
    with xvfb_display() as display:
        text_file = first_session(display)
        if not text_file:
            return
        os.remove(text_file)
        os.symlink(secret, text_file)
        older_records()
        code, err = run_long(display, [f"dump {after}", "quit"], "link")
        check("link: exit", code, 0)
        check("link: one warning", warnings(err), [
            f'Sivlo: The text of the window "Sivlo 1" is not read from {text_file}, which is no file of the '
            f"program's (it is a symbolic link): the window opens empty, and the file is kept as {text_file}.bad."])
        check("link: the window empty", {n: brief(w["text"]) for n, w in dumped(after).items()},
              {0: brief(b"zero"), 1: brief(b"")})
        check("link: the linked file nowhere in the settings", b"secret" in read_bytes(PLIST), False)
        check("link: kept aside as the link it is", os.path.islink(text_file + ".bad"), True)

        for left in (text_file, text_file + ".bad"):
            if os.path.lexists(left):
                os.remove(left)
        text_file = first_session(display)
        if not text_file:
            return
        older_records()
        os.truncate(text_file, 1000)
        code, err = run_long(display, [f"dump {after}", "quit"], "older_record")
        check("older record: exit", code, 0)
        check("older record: one warning", warnings(err), [
            f'Sivlo: The text of the window "Sivlo 1" in {text_file} cannot be told from a file cut short or changed '
            f"(the settings keep no length for it): the window opens empty, and the file is kept as {text_file}.bad."])
        check("older record: the window empty, never the part", {n: brief(w["text"]) for n, w in dumped(after).items()},
              {0: brief(b"zero"), 1: brief(b"")})
        check("older record: the file kept aside as it is", read_bytes(text_file + ".bad") == BIG[:1000], True)


def stamps(paths):
    """Each file's name, inode and time of its last change: what a write of
    it anew (a rename over it) or in place changes."""
    out = {}
    for path in paths:
        st = os.stat(path)
        out[os.path.basename(path)] = (st.st_ino, st.st_mtime_ns)
    return out


def case_unchanged_text_files_kept():
    # A text in a file of its own that has not changed is not written again:
    # its file keeps its name, inode and time through two quits, and the
    # settings go on naming it. A text that changes is written anew, once.
    after = os.path.join(WORK, "after.dump")
    with xvfb_display() as display:
        text_file = first_session(display)
        if not text_file:
            return
        first = stamps([text_file])
        for n in (1, 2):
            code, err = run_long(display, [f"dump {after}", "quit"], f"quit_{n}")
            check(f"quit {n}: exit", code, 0)
            check(f"quit {n}: warnings", warnings(err), [])
            check(f"quit {n}: the text back", brief(dumped(after).get(1, {}).get("text", b"")), brief(BIG))
            check(f"quit {n}: the one file as it was", stamps(glob.glob(TEXT_FILES)), first)
            check(f"quit {n}: named by the settings", named_text_files(), {text_file})
        changed = b"c" * 70_000 + "\u00e9".encode()
        code, err = run_long(display, [f"text 1 {enc(changed)}", "quit"], "changed")
        check("changed: exit", code, 0)
        files = glob.glob(TEXT_FILES)
        check("changed: one file, the old one gone", len(files) == 1 and text_file not in files, True)
        check("changed: it holds the new text", [brief(read_bytes(f)) for f in files], [brief(changed)])
        check("changed: named by the settings", named_text_files(), set(files))


def bounded_session():
    """Four windows, each text in a file of its own of 40 KB: a start
    restores two within the 100 KB of texts a session restores here, and
    the other two stay in their files. Returns the texts and their files."""
    texts = [b"%d" % n * 40_000 for n in range(4)]
    files = [os.path.join(FOLDER, f"com.korvia.Sivlo.text-bound00{n}.txt") for n in range(4)]
    windows = []
    for n, text in enumerate(texts):
        os.makedirs(FOLDER, exist_ok=True)
        with open(files[n], "wb") as f:
            f.write(text)
        windows.append((title(n), "", text_file_record(os.path.basename(files[n]), text)))
    write_session(windows, [title(n) for n in range(4)])
    return texts, files


def case_two_starts_keep_texts_in_files():
    # Two starts on two session buses share the settings folder, both with
    # windows whose texts stay in their files. The first changes such a
    # window's text and quits; the second quits later with that window as
    # it was: the merged session names the file, and the file is there, so
    # that the next start brings the text back, as both starts said.
    texts, files = bounded_session()
    changed = b"the first start's new text"
    with xvfb_display() as display:
        errs = two_starts(display, {"first": [f"text 3 {enc(changed)}"], "second": []})
        if errs is None:
            return
        for name, err in errs.items():
            said = warnings(err)
            check(f"{name}: told that two texts stay in their files",
                  len(said) == 1 and "The files stay for the next start" in said[0], True)
        check("the file of the window the second start kept is there", read_bytes(files[3]) == texts[3], True)
        check("the settings name it", files[3] in named_text_files(), True)
        after = os.path.join(WORK, "after.dump")
        code, err = run_long(display, [f"dump {after}", "quit"], "next", {"SIVLO_TEST_SETTINGS_LIMIT": "1000000"})
        check("next start: exit", code, 0)
        check("next start: nothing to tell", warnings(err), [])
        got = sorted(brief(w["text"]) for w in dumped(after).values())
        check("next start: every text back, the first start's new one too", got,
              sorted(brief(t) for t in texts + [changed]))
        check("no file left that nothing names", unnamed_text_files(), set())


def node_of(path):
    """What a path is, as a test compares it: a link with its target, a
    FIFO, a device with its numbers, a socket, a folder, a regular file with
    its length and first bytes; None when there is nothing."""
    if not os.path.lexists(path):
        return None
    st = os.lstat(path)
    if stat.S_ISLNK(st.st_mode):
        return ("link", os.readlink(path))
    if stat.S_ISFIFO(st.st_mode):
        return ("fifo", st.st_ino)
    if stat.S_ISCHR(st.st_mode):
        return ("device", st.st_ino, st.st_rdev)
    if stat.S_ISSOCK(st.st_mode):
        return ("socket", st.st_ino)
    if stat.S_ISDIR(st.st_mode):
        return ("folder", st.st_ino)
    with open(path, "rb") as f:
        return ("file", brief(f.read()))


def case_settings_file_only_a_regular_file():
    # While the program runs, the settings file is made a link to a FIFO, to
    # a character device or to a file outside its folder, a link to a FIFO
    # beside it, or a FIFO itself: the quit replaces none of them and writes
    # through none; its save fails and says why, and all is as it was. A link
    # to a file in the same folder is followed, the link kept.
    write_session([("Sivlo", "the session's text")], ["Sivlo"])
    with open(PLIST, "rb") as f:
        settings = f.read()
    fifo = os.path.join(WORK, "fifo")
    os.mkfifo(fifo)
    if os.geteuid() == 0:
        # A device node of the test's own: a save that replaced it replaces
        # nothing of the system's.
        device = os.path.join(WORK, "null-device")
        os.mknod(device, 0o600 | stat.S_IFCHR, os.makedev(1, 3))
    else:
        device = "/dev/null"
    elsewhere = os.path.join(WORK, "elsewhere.plist")
    beside = os.path.join(FOLDER, "settings-kept-here.plist")
    fifo_beside = os.path.join(FOLDER, "fifo-beside")

    def link_to_fifo_beside():
        os.mkfifo(fifo_beside)
        os.symlink(os.path.basename(fifo_beside), PLIST)
    rows = (("link_to_a_fifo", lambda: os.symlink(fifo, PLIST), fifo, "leads out of its folder"),
            ("link_to_a_device", lambda: os.symlink(device, PLIST), device, "leads out of its folder"),
            ("fifo_in_its_place", lambda: os.mkfifo(PLIST), PLIST, "not a regular file"),
            ("link_to_a_fifo_beside", link_to_fifo_beside, fifo_beside, "not a regular file"),
            ("link_out_of_its_folder", lambda: os.symlink(elsewhere, PLIST), elsewhere, "leads out of its folder"),
            ("link_within_its_folder", lambda: os.symlink(os.path.basename(beside), PLIST), beside, None))
    with xvfb_display() as display:
        for name, swap, target, why in rows:
            for path in (PLIST, beside, fifo_beside):
                if os.path.lexists(path):
                    os.remove(path)
            with open(PLIST, "wb") as f:
                f.write(settings)
            for path in (elsewhere, beside):
                with open(path, "wb") as f:
                    f.write(settings)
            ready = os.path.join(WORK, name + ".ready")
            actions = os.path.join(WORK, name + ".actions")
            write_steps(actions, [f"text 0 {enc(b'typed at ' + name.encode())}", f"dump {ready}"])
            with running([SIVLO], program_env(display, actions)) as proc:
                if not wait_for(ready, TIMEOUT, proc):
                    failures.append(f"{name}: the program did not start")
                    continue
                os.remove(PLIST)
                swap()
                before = {p: node_of(p) for p in (PLIST, target)}
                proc.send_signal(signal.SIGTERM)
                err = wait_end(proc, name, TIMEOUT)
                check(f"{name}: exit", proc.returncode, 0)
            if why is None:
                check(f"{name}: saved", "could not be saved" in err, False)
                check(f"{name}: the link kept", node_of(PLIST), before[PLIST])
                with open(target, "rb") as f:
                    check(f"{name}: the file it leads to saved",
                          plistlib.loads(f.read()).get("MainWDLastTextModified"), "typed at " + name)
                continue
            said = [line for line in err.splitlines() if "could not be saved at quit" in line]
            check(f"{name}: the failed save told, with why ({said})", len(said) == 1 and why in said[0], True)
            check(f"{name}: all as it was", {p: node_of(p) for p in (PLIST, target)}, before)
        # At the start, a settings file that is a link out of its folder is
        # not read: the link is kept aside as it is, and the program starts
        # with its first settings.
        os.remove(PLIST)
        with open(elsewhere, "wb") as f:
            f.write(settings)
        os.symlink(elsewhere, PLIST)
        after = os.path.join(WORK, "after.dump")
        code, err = run(display, [f"dump {after}", "quit"], "linked_at_start")
        check("linked at start: exit", code, 0)
        told = warnings(err)
        check(f"linked at start: told ({told})", len(told) == 1 and "leads out of its folder" in told[0], True)
        check("linked at start: its text not read", dumped(after).get(0, {}).get("text"), b"")
        check("linked at start: the link kept aside as it was", node_of(PLIST + ".bad"), ("link", elsewhere))
        check("linked at start: the file it leads to untouched", node_of(elsewhere), ("file", brief(settings)))
        check("linked at start: the settings now a file of the folder", (node_of(PLIST) or [None])[0], "file")


def make_socket(path):
    """A socket bound at `path` and closed: the entry stays."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.bind(path)


def case_text_files_of_other_kinds_kept():
    # Entries named like a text's own file that are no regular file of the
    # user's (a FIFO, a link out of the folder and one within it, a folder,
    # a socket, a device node where the test may make one): the next quit's
    # save leaves each as it is, and the files the links lead to; a file of
    # the program's that nothing names goes.
    elsewhere = os.path.join(WORK, "elsewhere.txt")
    beside = os.path.join(FOLDER, "notes.txt")
    kinds = [("fifo", os.mkfifo), ("link_out_of_the_folder", lambda p: os.symlink(elsewhere, p)),
             ("link_within_the_folder", lambda p: os.symlink(os.path.basename(beside), p)),
             ("folder", os.mkdir), ("socket", make_socket)]
    if os.geteuid() == 0:
        # A node of the test's own, as /dev/null is.
        kinds.append(("device", lambda p: os.mknod(p, 0o600 | stat.S_IFCHR, os.makedev(1, 3))))
    after = os.path.join(WORK, "after.dump")
    with xvfb_display() as display:
        text_file = first_session(display)
        if not text_file:
            return
        for path in (elsewhere, beside):
            with open(path, "wb") as f:
                f.write(b"a file of the user's")
        entries = {}
        for n, (kind, make) in enumerate(kinds):
            entries[kind] = os.path.join(FOLDER, f"com.korvia.Sivlo.text-kind000{n}.txt")
            make(entries[kind])
        orphan = os.path.join(FOLDER, "com.korvia.Sivlo.text-0rphan00.txt")
        with open(orphan, "wb") as f:
            f.write(b"left by a save that never ended")
        os.chmod(orphan, 0o600)
        before = {kind: node_of(path) for kind, path in entries.items()}
        code, err = run_long(display, [f"dump {after}", "quit"], "other_kinds")
        check("exit", code, 0)
        check("warnings", warnings(err), [])
        check("the session whole", dumped(after).get(1, {}).get("text") == BIG, True)
        check("every entry of another kind as it was", {kind: node_of(path) for kind, path in entries.items()},
              before)
        check("the files the links lead to as they were", [read_bytes(p) for p in (elsewhere, beside)],
              [b"a file of the user's"] * 2)
        check("the file of the program's that nothing names gone", os.path.exists(orphan), False)
        check("the named file there", os.path.exists(text_file), True)


def case_outside_text_beside_a_text_in_its_file():
    # The front window's text stays in its own file (past what a session
    # restores here), so the window shows nothing. A text from outside
    # (`sivlo --text`) never takes its place: it comes in a window of its
    # own, whose Ctrl+Z takes it out again. The quit keeps naming the file,
    # whole, and a start that restores more brings the text back.
    texts, files = bounded_session()
    write_session([(title(n), "", text_file_record(os.path.basename(files[n]), texts[n])) for n in range(4)],
                  [title(3), title(0), title(1), title(2)])
    ready, placed, go, undone = (os.path.join(WORK, name) for name in ("ready.dump", "placed.dump", "go", "undone"))
    looks = 50
    actions = os.path.join(WORK, "outside.actions")
    write_steps(actions, [f"dump {ready}", f"wait {go}", f"dump {placed}"]
                + [step for n in range(looks) for step in (f"wait {go}{n}", f"dump {undone}{n}")] + ["quit"])
    with xvfb_display() as display:
        env = program_env(display, actions, LIMIT_ENV)
        with running([SIVLO], env) as proc:
            if not wait_for(ready, LONG, proc):
                failures.append("the program did not start")
                return
            windows, order = read_dump(ready)
            check("the window in front keeps its text in its file, showing nothing",
                  (order.split("|")[0] if order else None, windows.get(3, {}).get("text")), ("Sivlo 3", b""))
            second = subprocess.run([SIVLO, "--text", "a short note"], env=env, stdin=subprocess.DEVNULL,
                                    capture_output=True, text=True, timeout=LONG)
            check("the second start handed the text over", second.returncode, 0)
            with open(go, "w"):
                pass
            if not wait_for(placed, LONG, proc):
                return
            windows, order = read_dump(placed)
            check("the text in a window of its own, in front",
                  ({n: w["text"] for n, w in windows.items() if n >= 3}, order.split("|")[0] if order else None),
                  ({3: b"", 4: b"a short note"}, "Sivlo 4"))
            text = undo_in_view(display, proc, go, undone, looks, 4, b"a short note", LONG)
            check("Ctrl+Z takes the text from outside out of its window", text, b"")
            wait_end(proc, "first", LONG)
            check("exit", proc.returncode, 0)
        saved, _ = saved_windows()
        check("the quit still names the file for the window",
              [w.get("MainWDLastTextModifiedFile") for w in saved if w.get("MainWDTitle") == "Sivlo 3"],
              [os.path.basename(files[3])])
        check("the file whole", read_bytes(files[3]) == texts[3], True)
        after = os.path.join(WORK, "after.dump")
        code, err = run_long(display, [f"dump {after}", "quit"], "more", {"SIVLO_TEST_SETTINGS_LIMIT": "1000000"})
        check("more: nothing to tell", warnings(err), [])
        check("more: the text back in its window", brief(dumped(after).get(3, {}).get("text", b"")), brief(texts[3]))


CASES = {"past_the_settings_limit": case_past_the_settings_limit, "window_bound": case_window_bound,
         "sigterm_during_restore": case_sigterm_during_restore, "open_many_files": case_open_many_files,
         "sizes_held_to_the_screen": case_sizes_held_to_the_screen,
         "text_placed_during_restore": case_text_placed_during_restore,
         "quit_while_windows_wait": case_quit_while_windows_wait,
         "first_window_left_of_the_edge": case_first_window_left_of_the_edge,
         "warnings_over_the_front_window": case_warnings_over_the_front_window,
         "settings_not_read": case_settings_not_read, "text_file_not_read": case_text_file_not_read,
         "text_file_not_the_text": case_text_file_not_the_text, "one_text_many_windows": case_one_text_many_windows,
         "private_files": case_private_files, "text_files_left_behind": case_text_files_left_behind,
         "two_starts_share_the_settings": case_two_starts_share_the_settings,
         "texts_in_files_past_the_bound": case_texts_in_files_past_the_bound,
         "text_file_records": case_text_file_records,
         "unchanged_text_files_kept": case_unchanged_text_files_kept,
         "two_starts_keep_texts_in_files": case_two_starts_keep_texts_in_files,
         "settings_file_only_a_regular_file": case_settings_file_only_a_regular_file,
         "text_files_of_other_kinds_kept": case_text_files_of_other_kinds_kept,
         "outside_text_beside_a_text_in_its_file": case_outside_text_beside_a_text_in_its_file,
         "requests_at_quit_during_restore": case_requests_at_quit_during_restore,
         "requests_bounded_during_restore": case_requests_bounded_during_restore}
if CASE not in CASES:
    raise SystemExit(f"unknown case {CASE}")
CASES[CASE]()
report(CASE)
