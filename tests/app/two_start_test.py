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
import plistlib
import shutil
import signal
import struct
import subprocess
import sys
import time

from sivlo_process import (PLIST, check, enc, failures, program_env, read_dump, read_program, report, wait_end,
                           wait_for, work_folder, write_steps, xvfb_display)

SIVLO, CASE = sys.argv[1], sys.argv[2]

# Every setting with an ordinary value, as a settings file holds them.
SETTINGS = {
    "PreferencesVersion": 200, "MainWDTextFont": "DejaVu Sans", "MainWDTextSize": 12, "MainWDUndoLevels": 40,
    "NewSessionsOpenWindowWith": 0, "MultiDocumentRadio": 0, "PrefWDSelectedPanel": 3, "SUCheckAtStartup": True,
    "DateFormat": 2, "TimeFormat": 1, "MainWDShiftSpaces": 4, "MainWDReplaceTabSpaces": 4,
    "MainWDShowTooltips": False, "LastUpdateCheck": 0.0, "SoundEffects": True, "IconizeAtStartup": False,
    "IconizeWDLeft": 1400, "IconizeWDTop": 1100, "MainWDLeft": 50, "MainWDTop": 100, "MainWDWidth": 960,
    "MainWDHeight": 760, "MainWDSplitter": 706, "ToolbarVisible": True, "MainWDOptionsTab": 0,
    "MainWDFieldSelStart": 0, "MainWDFieldSelLength": 0, "MainWDFieldScrollPos": 0,
    "MainWDLastTextModified": "", "MainWDTitle": "Sivlo", "OpenDocuments": [], "OrderOpenDocuments": [],
    "StatWDOpened": False, "StatWDLeft": -1, "StatWDTop": -1, "StatWDHeight": 595, "FindWDLeft": 50,
    "FindWDTop": 100, "ReadingSpeedIndex": 4,
}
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


def start(steps, name, env_extra=None):
    """Starts the program with the steps; returns the process."""
    actions = os.path.join(WORK, name + ".actions")
    write_steps(actions, steps)
    env = program_env(DISPLAY, actions, env_extra)
    return subprocess.Popen([SIVLO], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def finish(proc, name, timeout=90):
    """Waits for the program to end; returns (exit code, stderr)."""
    err = wait_end(proc, name, timeout)
    return proc.returncode, err


def run(steps, name, env_extra=None, terminate_when=None, timeout=90, terminate_with=signal.SIGTERM):
    """Starts the program with the steps; returns (exit code, stderr). With
    `terminate_when`, `terminate_with` is sent once that file exists."""
    proc = start(steps, name, env_extra)
    if terminate_when:
        deadline = time.monotonic() + 60
        while not os.path.exists(terminate_when) and time.monotonic() < deadline and proc.poll() is None:
            time.sleep(0.1)
        proc.send_signal(terminate_with)
    return finish(proc, name, timeout)


def xdotool(*args):
    """Runs xdotool on the test's display; returns its output."""
    result = subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=DISPLAY), capture_output=True,
                            text=True, timeout=30)
    return result.stdout


def read_bytes(path):
    """The file's bytes, or None when there is no such file."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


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
    elif CASE in ("sigterm", "sigint"):
        # SIGINT is Ctrl+C in the terminal that started the program: it
        # quits as SIGTERM does, the session saved.
        name = CASE.upper()
        ready = os.path.join(WORK, "ready.dump")
        code, err = run(TYPE_TWO + [f"dump {ready}"], "first", terminate_when=ready,
                        terminate_with=signal.SIGINT if CASE == "sigint" else signal.SIGTERM)
        check("first exit", code, 0)
        check(f"{name} logged", f"{name} received" in err, True)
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
    elif CASE == "sigterm_during_quit_question":
        # The user's quit meets a failed save and asks "Quit Without Saving"
        # or "Don't Quit"; the desktop's SIGTERM meanwhile closes the question
        # and ends the program at once, the save tried once more.
        code, err = run(TYPE_TWO + ["quit"], "first")
        check("first exit", code, 0)
        saved = read_bytes(PLIST)
        asking = os.path.join(WORK, "asking.dump")
        proc = start([f"text 0 {enc(b'lost text')}", "choose MenuFileQuit", f"dump {asking}"], "second",
                     env_extra={"SIVLO_TEST_FAIL_SAVE": "1"})
        if wait_for(asking, 60, proc):
            check("the question up", "could not be saved" in read_program(asking).get("modal", ""), True)
            proc.send_signal(signal.SIGTERM)
            sent = time.monotonic()
            code, err = finish(proc, "second", 30)
            took = time.monotonic() - sent
            check(f"ended at once ({took:.1f} s)", took < 10, True)
            check("second exit", code, 0)
            check("the failure logged once", err.count("could not be saved at quit"), 1)
        else:
            finish(proc, "second", 1)
            failures.append("the question never came")
        check("previous settings file left whole", read_bytes(PLIST) == saved, True)
        code, err = run([f"dump {after}", "quit"], "third")
        expect_two_back(after)
    elif CASE == "signal_after_failed_quit":
        # The user's quit fails to save as memory runs out: the user is asked,
        # as after any failed save, and "Don't Quit" (Escape) leaves the
        # program running. Then the desktop ends it, SIGTERM, SIGINT or
        # SIGHUP: that quit's save fails the same way, which is logged, and
        # the program ends all the same.
        for name, sent_signal in (("SIGTERM", signal.SIGTERM), ("SIGINT", signal.SIGINT),
                                  ("SIGHUP", signal.SIGHUP)):
            asking = os.path.join(WORK, f"asking-{name}.dump")
            ready = os.path.join(WORK, f"ready-{name}.dump")
            proc = start(["choose MenuFileQuit", f"dump {asking}", "dismiss", f"dump {ready}"], name,
                         env_extra={"SIVLO_TEST_FAIL_SAVE": "memory"})
            if not wait_for(ready, 60, proc):
                finish(proc, name, 1)
                failures.append(f"{name}: the program did not run on after the failed quit")
                continue
            question = read_program(asking).get("modal", "")
            check(f"{name}: the user is asked ({question!r})", "could not be saved" in question, True)
            check(f"{name}: the question answered", read_program(ready).get("modal"), "")
            proc.send_signal(sent_signal)
            sent = time.monotonic()
            code, err = finish(proc, name, 30)
            took = time.monotonic() - sent
            check(f"{name}: ended at once ({took:.1f} s)", took < 10, True)
            check(f"{name}: exit", code, 0)
            check(f"{name}: named", f"{name} received" in err, True)
            check(f"{name}: the desktop's quit logged its failed save",
                  "could not be saved at quit: Out of memory" in err, True)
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
        # Damaged again: kept aside beside the first, which stays as it was.
        with open(PLIST, "wb") as f:
            f.write(b"bplist00 cut short")
        code, err = run([f"dump {after}", "quit"], "third")
        check("third exit", code, 0)
        check("one warning again", err.count("Sivlo: "), 1)
        check("the warning names the second file kept aside", PLIST + ".bad.1" in err, True)
        check("first damaged file kept as it was", read_bytes(PLIST + ".bad") == data[: len(data) // 2], True)
        check("second damaged file kept beside it", read_bytes(PLIST + ".bad.1"), b"bplist00 cut short")
    elif CASE == "shared_empty_array_settings":
        # A valid settings file from another writer (Python's plistlib keeps
        # one object table by identity): the empty session lists and three
        # keys of other programs are one and the same array.
        shared = []
        settings = dict(SETTINGS, MainWDTextSize=17, MainWDLastTextModified="a text that survives",
                        OpenDocuments=shared, OrderOpenDocuments=shared, Recent=shared, Pinned=shared,
                        Hidden=shared)
        with open(PLIST, "wb") as f:
            plistlib.dump(settings, f, fmt=plistlib.FMT_BINARY)
        code, err = run([f"dump {after}", "quit"], "first")
        check("exit", code, 0)
        check("no warning", err.count("Sivlo: "), 0)
        check("nothing kept aside", [n for n in os.listdir(os.path.dirname(PLIST)) if ".bad" in n], [])
        windows, _ = read_dump(after)
        check("the session came back", [(n, w["text"]) for n, w in windows.items()],
              [(0, b"a text that survives")])
        with open(PLIST, "rb") as f:
            written = plistlib.load(f)
        check("the settings were kept", (written.get("MainWDTextSize"), written.get("Hidden")), (17, []))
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
        # Every other way out writes the file once too. Each start closes the
        # windows but one first (each such close writes its quick-replace
        # fields), then the test counts the writes of the last way out alone.
        go = os.path.join(WORK, "go")
        for way in ("ctrl_w", "wm_close", "sigterm"):
            ready = os.path.join(WORK, way + ".ready")
            steps = ["wmclose 2", "wmclose 1", f"text 0 {enc(way.encode())}", f"dump {ready}", f"wait {go}"]
            if way == "wm_close":
                steps.append("wmclose 0")
            proc = start(steps, way)
            if not wait_for(ready, 60, proc):
                failures.append(f"{way}: the program never got ready")
                proc.kill()
                proc.communicate()
                continue
            before = writes.take()
            if way == "ctrl_w":
                # Typed through the X server into the last window.
                window = xdotool("search", "--onlyvisible", "--name", "^Sivlo$").split()[0]
                xdotool("windowfocus", "--sync", window)
                xdotool("key", "--clearmodifiers", "ctrl+w")
            elif way == "sigterm":
                proc.send_signal(signal.SIGTERM)
            with open(go, "w"):
                pass
            code, err = finish(proc, way)
            os.remove(go)
            check(f"{way}: exit", code, 0)
            check(f"{way}: settings file writes of the quit", writes.take() - before, 1)
            code, err = run([f"dump {after}", "quit"], way + "-back")
            windows, _ = read_dump(after)
            check(f"{way}: what the one write holds", {n: w["text"] for n, w in windows.items()},
                  {0: way.encode()})
    elif CASE == "extreme_numbers":
        # Every number of a settings file (Python's plistlib writes it) at
        # the ends of what the file can hold, in the settings and in two
        # saved windows: the program starts, shows both windows, opens the
        # statistics window, the Find window and the drop window where the
        # numbers put them, and quits writing numbers it can use again. The
        # sanitizers stop the program at the first overflow.
        numbers = [key for key, value in SETTINGS.items() if type(value) in (int, float)]
        for extreme in (2**31 - 1, -2**31, 2**63 - 1, 1e300):
            name = f"extreme-{extreme:g}"
            windows = {key: extreme for key in numbers if key.startswith("MainWD")}
            settings = dict(SETTINGS, **{key: extreme for key in numbers}, StatWDOpened=True,
                            MainWDLastTextModified="first window", OrderOpenDocuments=["Sivlo 1", "Sivlo"],
                            OpenDocuments=[dict(windows, ToolbarVisible=True, MainWDTitle="Sivlo 1",
                                                MainWDLastTextModified="second window")])
            with open(PLIST, "wb") as f:
                plistlib.dump(settings, f, fmt=plistlib.FMT_BINARY)
            # Windows as large as the screen allows take a sanitized build on
            # a busy machine a while to show and to paint.
            code, err = run([f"dump {after}", "menu MenuEditFindPanel", "iconize", "quit"], name,
                            env_extra={"UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1"}, timeout=240)
            check(f"{name}: exit", code, 0)
            check(f"{name}: no undefined behaviour", [l for l in err.splitlines() if "runtime error" in l], [])
            if not os.path.exists(after):
                failures.append(f"{name}: the program never showed its windows")
                continue
            shown, _ = read_dump(after)
            os.remove(after)
            check(f"{name}: both windows shown", [(n, w["text"], w["visible"]) for n, w in shown.items()],
                  [(0, b"first window", "1"), (1, b"second window", "1")])
            with open(PLIST, "rb") as f:
                written = plistlib.load(f)
            # Places on the X server's 16-bit plane, no window larger than
            # its largest screen, the statistics window no higher than 32000.
            for key in ("MainWDLeft", "MainWDTop", "StatWDLeft", "StatWDTop", "FindWDLeft", "FindWDTop",
                        "IconizeWDLeft", "IconizeWDTop"):
                check(f"{name}: {key} written on the plane", -32768 <= written[key] <= 32767, True)
            check(f"{name}: MainWDHeight written usable", 0 <= written["MainWDHeight"] <= 16384, True)
            check(f"{name}: StatWDHeight written usable", 595 <= written["StatWDHeight"] <= 32000, True)
    elif CASE == "killed_document_save":
        # Save As of a large text into a folder of the user's, killed while
        # the text is being written: the folder keeps the old file as it was
        # and nothing else, however large the text.
        docs = os.path.join(WORK, "docs")
        os.mkdir(docs)
        target = os.path.join(docs, "old.txt")
        with open(target, "wb") as f:
            f.write(b"the old text")
        large = os.path.join(WORK, "large.txt")
        with open(large, "wb") as f:
            line = b"a line of the large text, with spaces so that it lays out quickly\n"
            f.write(line * (16_000_000 // len(line)))
        ready = os.path.join(WORK, "ready.dump")
        go = os.path.join(WORK, "go")
        proc = start([f"open {large}", "front 1", f"dump {ready}", f"wait {go}", f"save {target}"], "killed")
        if not wait_for(ready, 120, proc):
            failures.append("the large text never opened")
        fds = f"/proc/{proc.pid}/fd"

        def writing_in_docs():
            """Whether the program has the save's new file open: a file of the
            folder that is not yet the old file's replacement."""
            for fd in os.listdir(fds):
                try:
                    name = os.readlink(os.path.join(fds, fd))
                except OSError:
                    continue
                if name.startswith(docs + "/") and name != target:
                    return True
            return False

        with open(go, "w"):
            pass
        deadline = time.monotonic() + 120
        killed = False
        while proc.poll() is None and time.monotonic() < deadline:
            if writing_in_docs():
                # Stopped where it is, then killed: the save was still writing.
                proc.send_signal(signal.SIGSTOP)
                killed = writing_in_docs()
                proc.kill()
                break
        proc.communicate()
        check("killed while the save was writing", killed, True)
        check("the folder holds the old file alone", sorted(os.listdir(docs)), ["old.txt"])
        with open(target, "rb") as f:
            check("the old file kept as it was", f.read(), b"the old text")
        # What a save killed before this version left, a save of another
        # file's and one that another start is writing now: the next save of
        # the same file removes only the first.
        stale = os.path.join(docs, ".old.txt.tmp-k3v9x0ab")
        shutil.copyfile(large, stale)
        others = [os.path.join(docs, ".other.txt.tmp-abcdefgh"), os.path.join(docs, ".old.txt.tmp-busy0123")]
        for path in others:
            with open(path, "wb") as f:
                f.write(b"not left by a killed save of old.txt")
        busy = open(others[1], "rb")
        fcntl.flock(busy, fcntl.LOCK_EX | fcntl.LOCK_NB)
        code, err = run([f"text 0 {enc(b'saved again')}", f"save {target}", f"dump {after}", "quit"], "again")
        busy.close()
        check("second exit", code, 0)
        with open(target, "rb") as f:
            check("saved", f.read(), b"\xef\xbb\xbfsaved again")
        check("the killed save's file removed", os.path.exists(stale), False)
        check("the others left", [os.path.exists(p) for p in others], [True, True])
    else:
        raise SystemExit(f"unknown case {CASE}")

report(CASE)
