#!/usr/bin/env python3
"""Hostile patterns and files with the real program under Xvfb and openbox,
driven by real X input (xdotool): Replace All of the Find & Replace panel
with a pattern that uses \\C, with one too costly for the text, and with a
costly one over 4 MB that the progress window's Cancel stops, or SIGTERM;
a long Replace All that a text from outside, keys, a close of its window or
Escape meet while it runs; and UTF-16 files, little- and big-endian, with
and without a byte-order mark, opened from the command line.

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

from key_delivery import KeyDeliveries
from sivlo_process import (PLIST, SETTLE_TIMEOUT, PhasedProgram, WindowManager, check, enc, failures, report, settled,
                           soon, wm_close, work_folder, xvfb_display)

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
TEXT_CHANGED = "The text changed during the replacement"
# How many times a case that could not decide is run again before it fails.
UNDECIDED_TRIES = 3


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


def runs_of_seven(size):
    """Lines of seven "a" and "bc": (a|aa)*c takes about half its budget over
    them, seconds for megabytes, and removes every "c" (the replacement
    field is empty)."""
    line = b"a" * 7 + b"bc\n"
    return line * (size // len(line) + 1)


# A Replace All that runs long and ends with a result, in window 0; window 1
# is another document window.
LONG_RUN = runs_of_seven(3_000_000)
LONG_RUN_RESULT = LONG_RUN.replace(b"c", b"")
OTHER = b"The other window's text\n"
OUTSIDE = "From outside \u00e9 \U0001F600\n"
# A point of the document window's text area clear of the progress window,
# from the window's top left corner.
DOCUMENT_TEXT = (60, 420)


def same_text(what, got, expected):
    """check() for texts of megabytes: on a difference, their sizes and where
    they first differ, not the texts."""
    if got == expected:
        return
    if got is None:
        failures.append(f"{what}: no such window")
        return
    at = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b), min(len(got), len(expected)))
    failures.append(f"{what}: {len(got)} bytes where {len(expected)} were expected, first differing at byte "
                    f"{at}: {got[at:at + 24]!r} instead of {expected[at:at + 24]!r}")


def place_text(x, progress, document):
    """A text placed through the bus (the text event) while the progress
    window is up; decided when the window was still up once the program had
    answered, so that the text came before the replace ended."""
    proc = subprocess.run(["gdbus", "call", "--session", "--timeout", str(LONG_TIMEOUT), "--dest",
                           "com.korvia.Sivlo", "--object-path", "/com/korvia/Sivlo", "--method",
                           "com.korvia.Sivlo.placeText", OUTSIDE], stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=LONG_TIMEOUT)
    check("the program's answer to placeText", (proc.stdout.strip(), proc.stderr.strip()), ("(true,)", ""))
    return progress in x.windows()


def keys_into_the_document(x, progress, document):
    """A click into the document window's text and letters typed while the
    progress window is up; decided when it was still up after them."""
    with KeyDeliveries(x.display) as deliveries:
        x.click(document, DOCUMENT_TEXT)
        x.type("xyz")
        went = deliveries.delivered("z")
    titles = {x.windows().get(window, hex(window)) for window in went}
    print(f"the keys typed went to {sorted(titles)}", flush=True)
    return progress in x.windows()


def close_the_document(x, progress, document):
    """The window manager asked to close the document window, and Ctrl+W
    typed, while the progress window is up; decided when it was still up
    after them."""
    wm_close(x.display, document)
    x.key("ctrl+w")
    return progress in x.windows()


def escape(x, progress, document):
    """Escape typed in the progress window; decided when the X server gave
    it to that window."""
    with KeyDeliveries(x.display) as deliveries:
        x.key("Escape")
        went = set(deliveries.delivered("Escape"))
    return went == {progress}


# What each case does while the replace runs (`act`, which answers whether
# it was done while the replace still ran), and what then holds: window 0's
# text (also in a round that did not decide, with `text_always`) and the
# alert that comes (in a round that did not decide, it or none); a window 0
# that is gone is allowed only with `may_close`. Where the text may show
# that the round did not decide, `undecided` answers why (None when it
# decided).
DURING_REPLACE = {
    "outside_text_during_replace": dict(act=place_text, text=OUTSIDE.encode(), text_always=True,
                                        alert=TEXT_CHANGED),
    "keys_during_replace": dict(act=keys_into_the_document, text=LONG_RUN_RESULT, alert=None),
    "close_during_replace": dict(act=close_the_document, text=LONG_RUN_RESULT, alert=None, may_close=True),
    "escape_during_replace": dict(
        act=escape, text=LONG_RUN, alert=None,
        undecided=lambda text: "the replace had ended before Escape was read" if text == LONG_RUN_RESULT else None),
}


def case_during_replace(name):
    """A long Replace All that ends with a result, from the Find & Replace
    panel over window 0, met while its progress window is up by: a text
    placed through the bus (it stays; the result, made from the text before,
    is left out, and the user is told so); a click into the document and
    keys typed (the window is held by the progress window: the keys change
    nothing, and the result goes in); the window manager's close of the
    document window and Ctrl+W (no crash; the result goes into that window
    or nowhere, never into window 1); Escape (the run stops, the text byte
    for byte as it was, no alert). Window 1's text never changes. A round
    that could not decide (the replace ended first) is run again."""
    row = DURING_REPLACE[name]
    for attempt in range(UNDECIDED_TRIES):
        why = during_replace_once(row)
        if why is None or failures:
            return
        print(f"round {attempt + 1} not decided ({why}): run again", flush=True)
    failures.append(f"not decided in {UNDECIDED_TRIES} rounds: the replace always ended before what was to "
                    f"meet it while it ran")


def during_replace_once(row):
    """One round of case_during_replace; answers why it did not decide, None
    when it did."""
    with xvfb_display() as display:
        wm = WindowManager(display, WORK)
        x = X(display)
        phases = [[f"text 0 {enc(LONG_RUN)}", "new", f"text 1 {enc(OTHER)}", "front 0", "menu MenuEditFindPanel"],
                  ["dump {dump}"]]
        program = Program(display, phases)
        try:
            document = x.titled("Sivlo", START_TIMEOUT)
            panel = open_panel(x, program)
            if panel is None or document is None:
                return None
            replace_all(x, panel, "(a|aa)*c")
            progress = x.titled("Replacing")
            if progress is None:
                return None
            x.activated(progress, "the progress window")
            decided = row["act"](x, progress, document)
            if soon(lambda: progress not in x.windows(), LONG_TIMEOUT) is None:
                failures.append("the progress window is still shown")
                return None
            program.go()
            windows, shown = program.dump()
            text = windows.get(0, {}).get("text")
            alerts = shown.get("boxes", [])
            if TEXT_CHANGED in alerts:
                alert = x.titled(TEXT_CHANGED)
                if alert is not None:
                    x.activated(alert, "the alert")
                    x.key("Return")
                    x.gone(alert, "the alert")
            why = None if decided else "the replace ended before the step was done"
            if why is None and row.get("undecided"):
                why = row["undecided"](text)
            if row.get("may_close"):
                print(f"window 0 {'stayed' if 0 in windows else 'closed'}", flush=True)
            if (why is None or row.get("text_always")) and not (row.get("may_close") and 0 not in windows):
                same_text("window 0's text", text, row["text"])
            same_text("window 1's text", windows.get(1, {}).get("text"), OTHER)
            expected_alerts = [row["alert"]] if row["alert"] else []
            if why is None:
                check("the alerts after the replace", alerts, expected_alerts)
            elif alerts not in ([], expected_alerts):
                failures.append(f"the alerts after the replace: {alerts!r}")
            return why
        finally:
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
    **{name: lambda name=name: case_during_replace(name) for name in DURING_REPLACE},
}
CASES[CASE]()
report(CASE)
