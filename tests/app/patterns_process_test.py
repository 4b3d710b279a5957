#!/usr/bin/env python3
"""Hostile patterns and files with the real program under Xvfb and openbox,
driven by real X input (xdotool): Replace All of the Find & Replace panel
with a pattern that uses \\C, with one too costly for the text, and with a
costly one over 4 MB that the progress window's Cancel stops, or SIGTERM;
and UTF-16 files, little- and big-endian, with and without a byte-order
mark, opened from the command line.

Usage: patterns_process_test.py PATH-TO-SIVLO CASE. Run inside a fresh HOME
and XDG folders and a private session bus (CTest does both). The program runs
its test hook (SIVLO_TEST_ACTIONS, see src/app/TestHook.h): `text` gives its
window a text, `menu` opens the Find & Replace panel, `wait` holds it while
the script clicks and types, and `dump` shows its windows' texts."""

import os
import plistlib
import signal
import subprocess
import sys
import time

from sivlo_process import (PLIST, SETTLE_TIMEOUT, PhasedProgram, WindowManager, check, enc, failures, report, settled,
                           soon, work_folder, xvfb_display)

SIVLO, CASE = os.path.abspath(sys.argv[1]), sys.argv[2]
WORK = work_folder("patterns-")

# Generous for a sanitized build on a busy machine.
START_TIMEOUT = 60
# A replace that runs to the end of its budget, or over megabytes.
LONG_TIMEOUT = 300

# The panel's controls, where the panel places them in its window.
FIND_FIELD = (142, 23)
REGEX_BOX = (142, 182)
REPLACE_ALL = (86, 218)

INVALID = "Invalid syntax on regular expression"
TOO_COMPLEX = "Regular expression too complex for this text"


class X:
    """The display, as a person at it sees it and acts on it."""

    def __init__(self, display):
        self.display = display

    def run(self, *args, may_fail=False):
        """What the command wrote; a failure noted when it fails, unless it
        may (None then)."""
        result = subprocess.run(list(args), env={**os.environ, "DISPLAY": self.display}, capture_output=True,
                                text=True, timeout=30, stdin=subprocess.DEVNULL)
        if result.returncode != 0 and may_fail:
            return None
        if result.returncode != 0 and args[:2] != ("xdotool", "search"):
            failures.append(f"{' '.join(args)}: {result.stderr.strip()}")
        return result.stdout

    def windows(self):
        """{window id: title} of the program's mapped top-level windows. A
        window that closes between the search and the reading of its title
        (an alert answered, the progress window done) is left out."""
        ids = self.run("xdotool", "search", "--onlyvisible", "--class", "sivlo").split()
        titles = {int(i): self.run("xdotool", "getwindowname", i, may_fail=True) for i in ids}
        return {i: title.rstrip("\n") for i, title in titles.items() if title is not None}

    def titled(self, title, timeout=SETTLE_TIMEOUT, shown_before=()):
        """The program's mapped window with this title, once there is one,
        none of the windows `shown_before` (an alert may carry the document
        window's title); None (a failure noted) when none comes in time."""
        found = soon(lambda: next((w for w, t in self.windows().items() if t == title and w not in shown_before),
                                  None), timeout)
        if found is None:
            failures.append(f"no window titled {title!r}; shown: {sorted(self.windows().values())}")
        return found

    def gone(self, window, what):
        if soon(lambda: window not in self.windows(), SETTLE_TIMEOUT) is None:
            failures.append(f"{what} is still shown")

    def active(self):
        out = self.run("xdotool", "getactivewindow").strip()
        return int(out) if out.isdigit() else None

    def activated(self, window, what):
        settled(self.active, lambda now: now == window, f"{what} active")

    def origin(self, window):
        """Where the window's content begins on the screen (xwininfo's
        absolute corner: xdotool's geometry adds the frame's offset once
        more under a reparenting window manager)."""
        corner = {}
        for line in self.run("xwininfo", "-id", str(window)).splitlines():
            key, _, value = line.strip().partition(":")
            if key in ("Absolute upper-left X", "Absolute upper-left Y"):
                corner[key[-1]] = int(value)
        return corner.get("X", 0), corner.get("Y", 0)

    def click(self, window, point):
        x, y = self.origin(window)
        self.run("xdotool", "mousemove", "--sync", str(x + point[0]), str(y + point[1]))
        time.sleep(0.1)
        self.run("xdotool", "click", "1")

    def key(self, *keys):
        self.run("xdotool", "key", *keys)

    def type(self, text):
        self.run("xdotool", "type", "--delay", "20", text)

    def prop(self, window, name):
        return self.run("xprop", "-id", str(window), name)


class Program(PhasedProgram):
    """The program with hook steps in phases (see PhasedProgram), `files`
    on its command line."""

    # Each dump waited for as long as the first.
    STEP_TIMEOUT = START_TIMEOUT

    def __init__(self, display, phases, files=()):
        super().__init__(SIVLO, display, phases, WORK, args=files)

    def dump(self, timeout=None):
        """The phase's dump: ({number: window}, the program's line)."""
        windows, _, program = super().dump(timeout)
        return windows, program


def replace_all(x, panel, pattern):
    """Types `pattern` as the panel's find text (the last one selected and
    typed over) and clicks Replace All."""
    x.click(panel, FIND_FIELD)
    x.key("ctrl+a")
    x.type(pattern)
    x.click(panel, REPLACE_ALL)


def open_panel(x, program):
    """Phase 0 has given window 0 its text and opened the panel: the panel,
    active, with regular expressions on."""
    panel = x.titled("Find & Replace", START_TIMEOUT)
    if panel is None:
        return None
    x.activated(panel, "the Find & Replace panel")
    x.click(panel, REGEX_BOX)
    return panel


def runs_of_a(size):
    """Lines of a hundred "a" and "bc": (a|aa)*c tries every way to split each
    run before it fails at the "b", far more than any budget allows."""
    line = b"a" * 100 + b"bc\n"
    return line * (size // len(line) + 1)


def case_refusals():
    """A pattern that uses \\C, which would cut "é" in two, and a valid one
    too costly for 5 MB of text: each gets its own alert (the second after
    its progress window), and the text stays."""
    texts = ["\u00e9 caf\u00e9 \U0001F600".encode(), runs_of_a(5_000_000)]
    # The second alert's message is too long for its title, which is the
    # program's name.
    rows = [("\\C", INVALID, INVALID), ("(a|aa)*c", TOO_COMPLEX, "Sivlo")]
    with xvfb_display() as display:
        wm = WindowManager(display, WORK)
        x = X(display)
        # While each alert is up a dump, and after it another; before the
        # second pattern, its text.
        phases = [[f"text 0 {enc(texts[0])}", "menu MenuEditFindPanel"], ["dump {dump}"], ["dump {dump}"],
                  [f"text 0 {enc(texts[1])}", "dump {dump}"], ["dump {dump}"], ["dump {dump}"]]
        program = Program(display, phases)
        try:
            panel = open_panel(x, program)
            if panel is None:
                return
            for n, ((pattern, message, alert_title), text) in enumerate(zip(rows, texts)):
                if n:
                    program.go()
                    windows, _ = program.dump()
                    check("the second text in place", windows.get(0, {}).get("text"), text)
                before = x.windows()
                replace_all(x, panel, pattern)
                alert = x.titled(alert_title, LONG_TIMEOUT, shown_before=before)
                if alert is None:
                    return
                program.go()
                _, shown = program.dump()
                check(f"the alert of {pattern}", shown.get("modal"), message)
                x.activated(alert, f"the alert of {pattern}")
                x.key("Return")
                x.gone(alert, f"the alert of {pattern}")
                program.go()
                windows, _ = program.dump()
                check(f"the text after {pattern}", windows.get(0, {}).get("text"), text)
        finally:
            program.finish()
            wm.stop()


def case_cancel():
    """Replace All with a costly pattern over 4 MB: the progress window comes
    up, modal, over the document window; Escape (its Cancel) stops the run,
    and the text is byte for byte what it was, with no alert."""
    text = runs_of_a(4_000_000)
    with xvfb_display() as display:
        wm = WindowManager(display, WORK)
        x = X(display)
        program = Program(display, [[f"text 0 {enc(text)}", "menu MenuEditFindPanel"], ["dump {dump}"]])
        try:
            panel = open_panel(x, program)
            if panel is None:
                return
            replace_all(x, panel, "(a|aa)*c")
            progress = x.titled("Replacing")
            if progress is None:
                return
            check("the progress window is modal", "_NET_WM_STATE_MODAL" in x.prop(progress, "_NET_WM_STATE"), True)
            x.activated(progress, "the progress window")
            x.key("Escape")
            x.gone(progress, "the progress window")
            program.go()
            windows, shown = program.dump()
            check("the text after Cancel", windows.get(0, {}).get("text"), text)
            check("no alert after Cancel", (shown.get("modal"), shown.get("boxes")), ("", []))
        finally:
            program.finish()
            wm.stop()


def case_quit_during_progress():
    """SIGTERM while the progress window of a long Replace All is up: the run
    stops, the program quits in order within moments, and the session it
    saves holds the text as it was before the replace."""
    text = runs_of_a(4_000_000)
    with xvfb_display() as display:
        wm = WindowManager(display, WORK)
        x = X(display)
        program = Program(display, [[f"text 0 {enc(text)}", "menu MenuEditFindPanel"]])
        try:
            panel = open_panel(x, program)
            if panel is None:
                return
            replace_all(x, panel, "(a|aa)*c")
            if x.titled("Replacing") is None:
                return
            program.proc.send_signal(signal.SIGTERM)
            try:
                check("exit status", program.proc.wait(timeout=START_TIMEOUT), 0)
            except subprocess.TimeoutExpired:
                failures.append("the program did not quit while the progress window was up")
                return
            with open(PLIST, "rb") as f:
                saved = plistlib.load(f)
            check("the saved text", saved.get("MainWDLastTextModified", "").encode(), text)
        finally:
            if program.proc.poll() is None:
                program.finish()
            wm.stop()


def case_utf16_files():
    """\"Hello there\" in UTF-16, each byte order with and without its mark,
    and a text of Greek, Cyrillic and Japanese letters little-endian without
    a mark: each file opens in a window of its own with its own text."""
    hello = "Hello there\r\n"
    mixed = "- \u0395\u03bb\u03bb\u03ac\u03c2, \u043c\u0438\u0440, \u65e5\u672c\n"
    files = {
        "le.txt": (hello.encode("utf-16-le"), hello),
        "be.txt": (hello.encode("utf-16-be"), hello),
        "le-mark.txt": (b"\xff\xfe" + hello.encode("utf-16-le"), hello),
        "be-mark.txt": (b"\xfe\xff" + hello.encode("utf-16-be"), hello),
        "mixed-le.txt": (mixed.encode("utf-16-le"), mixed),
    }
    paths = []
    for name, (data, _) in files.items():
        path = os.path.join(WORK, name)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    with xvfb_display() as display:
        program = Program(display, [["dump {dump}"]], files=paths)
        try:
            windows, _ = program.dump()
            # Window 0 is the start's own; the files follow in their order.
            for number, (name, (_, text)) in enumerate(files.items(), start=1):
                check(f"the text of {name}", windows.get(number, {}).get("text"), text.encode())
        finally:
            program.finish()


CASES = {
    "refusals": case_refusals,
    "cancel": case_cancel,
    "quit_during_progress": case_quit_during_progress,
    "utf16_files": case_utf16_files,
}
CASES[CASE]()
report(CASE)
