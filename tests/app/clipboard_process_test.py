#!/usr/bin/env python3
"""Large texts from another program's clipboard and selection, with the real
program under Xvfb: xsel holds the text, keys are typed through the X server
(xdotool), and the window's text is read back with the test hook's `dump` and
`watch` (see src/app/TestHook.h). Every way in reads the text whole: Paste
(Ctrl+V) and Paste Over (Ctrl+Shift+V) as one undoable change, the
launcher's Clean Clipboard Text, the drop window's Strip Clipboard Style and
Fix Clipboard Text, the tray's Collect Selected Text (the PRIMARY selection)
and a first window that starts with the clipboard's text; a line longer
than the text area takes is refused with the alert.

Usage: clipboard_process_test.py PATH-TO-SIVLO CASE. Run inside a fresh HOME
and XDG folders and a private session bus (CTest does both)."""

import os
import plistlib
import resource
import signal
import subprocess
import sys
import tempfile
import time

from sivlo_process import (PLIST, Lines, PhasedProgram, address_space, check, enc, failures, program_env, report,
                           sanitized, settled, wait_for, work_folder, xvfb_display)

SIVLO, CASE = os.path.abspath(sys.argv[1]), sys.argv[2]
WORK = work_folder("clipboard-")
# Another program holding a selection as xsel cannot (tests/app/SelectionHolderMain.cpp).
HOLDER = os.path.join(os.path.dirname(SIVLO), "sivlo_selection_holder")

# Generous for texts of tens of megabytes through a sanitized build on a busy
# machine: the holder gives them in pieces of a few kilobytes.
LARGE_TIMEOUT = 900
START_TIMEOUT = 120

# The longest line the text area takes, in UTF-16 units (SelectAllTextArea::kLongestLine).
LONGEST_LINE = 68174080

FIFTY_MB = 50_000_000


def lines_text(size):
    """`size` bytes of lines with accents, an emoji and CJK, with one byte
    that is not UTF-8 in the middle."""
    line = "line \u00e9t\u00e9 \U0001F600 \u4e2d ".encode() + b"x" * 50 + b"\n"
    text = bytearray(line * (size // len(line)))
    text[len(text) // 2] = 0xFF
    text += b"y" * (size - len(text))
    return bytes(text)


def as_utf8(data):
    """What the program makes of `data`: each byte that is not UTF-8 is U+FFFD."""
    return data.decode("utf-8", "replace").encode()


class Program(PhasedProgram):
    """The program with hook steps in phases (see PhasedProgram): a phase
    `dump` writes the windows, a phase `watch` writes them each time they
    change until what is waited for shows."""

    # Every wait, for a dump as for the quit, as long as a large text takes.
    START_TIMEOUT = STEP_TIMEOUT = QUIT_TIMEOUT = FAILED_QUIT_TIMEOUT = LARGE_TIMEOUT

    def __init__(self, display, phases, extra_env=None):
        # Its own files, apart from those of a program the case ran before.
        super().__init__(SIVLO, display, phases, tempfile.mkdtemp(dir=WORK), extra_env, cwd=WORK)

    def step(self, step, n):
        """A bare `dump` or `watch` gets the phase's files; any other step
        goes as written."""
        if step == "dump":
            return f"dump {self.file('dump', n)}"
        if step == "watch":
            return f"watch {self.file('dump', n)} {self.file('seen', n)}"
        return step

    def dump(self, timeout=None):
        """The windows and the program line of the phase's `dump`."""
        windows, _, program = super().dump(timeout)
        return windows, program

    def next_dump(self):
        """Runs the next phase, a `dump`."""
        self.go()
        return self.dump()

    def watch(self, act, done, what, timeout=LARGE_TIMEOUT):
        """Runs the next phase, a `watch`, does `act` once it watches, and
        waits (up to `timeout` seconds) until the windows and program line
        satisfy done(windows, program); returns them."""
        self.go()
        # The first dump says that the watch has begun: what `act` does
        # comes after it.
        if not self.written("dump", timeout):
            failures.append(f"no watch in phase {self.phase}")
            return {}, {}
        act()
        return self.settle_watch(done, what, "seen", timeout)


def xdotool(display, *args):
    result = subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display), capture_output=True,
                            text=True, timeout=60, stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        failures.append(f"xdotool {' '.join(args)}: {result.stderr.strip()}")


def hold(display, which, data):
    """xsel holding `data` as the X selection `which` ("clipboard" or
    "primary") until it loses it, once it reads back whole; returns the
    process. Started once the program is up, xsel offers UTF8_STRING (whose
    name the program has made known to the X server)."""
    proc = subprocess.Popen(["xsel", "--display", display, "--nodetach", f"--{which}", "--input"],
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    proc.stdin.write(data)
    proc.stdin.close()
    deadline = time.monotonic() + LARGE_TIMEOUT
    while True:
        read = subprocess.run(["xsel", "--display", display, f"--{which}", "--output"], capture_output=True,
                              timeout=LARGE_TIMEOUT, stdin=subprocess.DEVNULL)
        if read.stdout == data:
            return proc
        if time.monotonic() > deadline or proc.poll() is not None:
            proc.kill()
            proc.wait()
            raise SystemExit(f"xsel could not hold {len(data)} bytes as the {which} selection")
        time.sleep(0.5)


def text_of(windows, n=0):
    return windows.get(n, {}).get("text")


def lengths(windows):
    """Each window's text length: a text of 50 MB in a failure's message would bury it."""
    return {n: len(w["text"]) for n, w in windows.items()}


def text_is(expected):
    return lambda windows, _: text_of(windows) == expected


def paste_case(data, keys, before, selection, expected):
    """The window holds `before` with `selection` (start, length) selected;
    xsel holds `data` on the clipboard; `keys` are typed. The window then
    holds `expected` (None: the text stays and the alert about a line too
    long is up, then answered), and Ctrl+Z brings `before` back."""
    with xvfb_display() as display:
        program = Program(display, [["front 0", f"text 0 {enc(before)}", f"select 0 {selection[0]} {selection[1]}",
                                     "dump"], ["watch"], ["watch"], ["dump"]])
        holder = None
        try:
            program.dump()
            holder = hold(display, "clipboard", data)
            if expected is not None:
                windows, shown = program.watch(lambda: xdotool(display, "key", keys),
                                               lambda windows, _: text_of(windows) not in (None, before),
                                               f"the paste of {len(data)} bytes")
                check("the pasted text", text_of(windows) == expected, True)
                check("its length", lengths(windows), {0: len(expected)})
                check("no alert", shown.get("modal", ""), "")
                # One change: one Ctrl+Z takes it away.
                windows, _ = program.watch(lambda: xdotool(display, "key", "ctrl+z"), text_is(before),
                                           "Ctrl+Z after the paste")
            else:
                windows, shown = program.watch(lambda: xdotool(display, "key", keys),
                                               lambda _, shown: "too long" in shown.get("modal", ""),
                                               "the alert about a line too long")
                check("the text as it was", text_of(windows), before)
                windows, shown = program.watch(lambda: xdotool(display, "key", "Return"),
                                               lambda _, shown: shown.get("modal", "") == "", "the alert answered")
                check("the text still as it was", text_of(windows), before)
            windows, _ = program.next_dump()
            check("the text at the end", text_of(windows), before)
        finally:
            program.finish()
            if holder is not None:
                holder.kill()
                holder.wait()


def case_paste_large():
    """50 MB of lines, one byte in them not UTF-8: Ctrl+V puts them in
    place of the selection."""
    data = lines_text(FIFTY_MB)
    paste_case(data, "ctrl+v", b"[before]", (1, 6), b"[" + as_utf8(data) + b"]")


def case_paste_over_large():
    """50 MB: Ctrl+Shift+V (Paste Over) makes them the whole text, whatever
    the selection."""
    data = lines_text(FIFTY_MB)
    paste_case(data, "ctrl+shift+v", b"[before]", (3, 0), as_utf8(data))


def case_paste_longest_line():
    """One line as long as the text area takes: pasted whole."""
    data = b"x" * LONGEST_LINE
    paste_case(data, "ctrl+v", b"", (0, 0), data)


def case_paste_past_longest_line():
    """One line a character longer than the text area takes: refused with
    the alert, the text left as it was."""
    paste_case(b"x" * (LONGEST_LINE + 1), "ctrl+v", b"[before]", (1, 6), None)


# The text in place of which a cleaned clipboard is pasted: a clipboard
# emptied shows at once.
BEFORE = b"[before]"


def fixed_paragraphs(count):
    """(a text of `count` quoted paragraphs with double blanks, what Fix all
    makes of it): the quoting and the blanks go, each paragraph on one line,
    an empty line between them."""
    text = "> alpha  beta\n> gamma \u00e9\n\n".encode() * count
    return text, b"\n\n".join(["alpha beta gamma \u00e9".encode()] * count)


def case_clean_clipboard_large():
    """The launcher's Clean Clipboard Text (a second start with
    --clean-clipboard-text) over 50 MB of another program's clipboard: the
    whole text is cleaned and put back, as Ctrl+V in the window then shows."""
    data, cleaned = fixed_paragraphs(FIFTY_MB // 26 + 1)
    with xvfb_display() as display:
        program = Program(display, [["front 0", f"text 0 {enc(BEFORE)}", f"select 0 0 {len(BEFORE)}", "dump"],
                                    ["watch"]])
        holder = None
        try:
            program.dump()
            holder = hold(display, "clipboard", data)
            # Answered once the clipboard has been cleaned.
            second = subprocess.run([SIVLO, "--clean-clipboard-text"], env=program_env(display), cwd=WORK,
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=LARGE_TIMEOUT)
            check("the second start's exit status", second.returncode, 0)
            # xsel ends once the program has put the cleaned text in place of its own.
            try:
                holder.wait(timeout=LARGE_TIMEOUT)
            except subprocess.TimeoutExpired:
                failures.append("the clipboard was not cleaned")
            windows, _ = program.watch(lambda: xdotool(display, "key", "ctrl+v"),
                                       lambda windows, _: text_of(windows) not in (None, BEFORE),
                                       "the cleaned clipboard pasted")
            check("the cleaned clipboard", text_of(windows) == cleaned, True)
            check("its length", lengths(windows), {0: len(cleaned)})
        finally:
            program.finish()
            if holder is not None and holder.poll() is None:
                holder.kill()
                holder.wait()


def drop_window(display):
    """(x, y) of the drop window (the program's window 40 high), once it shows."""
    env = dict(os.environ, DISPLAY=display)

    def look():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "sivlo"], env=env,
                               capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL).stdout.split()
        for window in found:
            values = {}
            info = subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True, text=True, timeout=60,
                                  stdin=subprocess.DEVNULL).stdout
            for line in info.splitlines():
                key, _, value = line.strip().partition(":")
                if value.strip().lstrip("-").isdigit():
                    values[key] = int(value)
            if values.get("Height") == 40:
                return values.get("Absolute upper-left X", 0), values.get("Absolute upper-left Y", 0)
        return None

    return settled(look, lambda found: found is not None, "the drop window", timeout=START_TIMEOUT)


def case_drop_window_clipboard_large():
    """The drop window's clipboard commands over 50 MB of another program's
    clipboard, its lines with accents, an emoji and a byte that is not
    UTF-8: Strip Clipboard Style puts the whole text back as plain text,
    then Fix Clipboard Text (as the toolbar's Fix clipboard) cleans the
    whole of what another program puts there next; Ctrl+V in the window,
    back from the iconized mode, shows each."""
    data = lines_text(FIFTY_MB)
    paragraphs, cleaned = fixed_paragraphs(FIFTY_MB // 26 + 1)
    with xvfb_display() as display:
        program = Program(display, [["front 0", f"text 0 {enc(BEFORE)}", f"select 0 0 {len(BEFORE)}", "dump"],
                                    ["iconize", "dump"], ["front 0", "watch"], ["iconize", "dump"],
                                    ["front 0", f"text 0 {enc(BEFORE)}", f"select 0 0 {len(BEFORE)}", "watch"]])
        try:
            program.dump()
            for line, given, expected in (("strip", data, as_utf8(data)), ("fix", paragraphs, cleaned)):
                holder = hold(display, "clipboard", given)
                try:
                    _, shown = program.next_dump()
                    check(f"{line}: iconized", shown.get("iconized"), "1")
                    where = drop_window(display)
                    if where is None:
                        return
                    # Strip Clipboard Style, the lower line, at (40, 20); Fix
                    # Clipboard Text, the upper one, at (40, 3); 16 high.
                    xdotool(display, "mousemove", "--sync", str(where[0] + 60),
                            str(where[1] + (28 if line == "strip" else 10)))
                    xdotool(display, "click", "1")
                    # xsel ends once the program has put the text in place of its own.
                    try:
                        holder.wait(timeout=LARGE_TIMEOUT)
                    except subprocess.TimeoutExpired:
                        failures.append(f"{line}: the clipboard was not put back")
                    # The icon, at (4, 3), 32 wide and high, brings the windows back.
                    xdotool(display, "mousemove", "--sync", str(where[0] + 20), str(where[1] + 19))
                    xdotool(display, "click", "1")
                    windows, _ = program.watch(lambda: xdotool(display, "key", "ctrl+v"),
                                               lambda windows, _: text_of(windows) not in (None, BEFORE),
                                               f"{line}: the clipboard pasted")
                    check(f"{line}: the clipboard's text", text_of(windows) == expected, True)
                    check(f"{line}: its length", lengths(windows), {0: len(expected)})
                finally:
                    if holder.poll() is None:
                        holder.kill()
                        holder.wait()
        finally:
            program.finish()


def case_collect_large():
    """The tray's Collect Selected Text with 50 MB selected in another
    program (PRIMARY): appended whole after two line ends."""
    data = lines_text(FIFTY_MB)
    with xvfb_display() as display:
        program = Program(display, [["front 0", f"text 0 {enc(b'before')}", "dump"], ["tray-collect", "dump"]])
        holder = None
        try:
            program.dump()
            holder = hold(display, "primary", data)
            windows, _ = program.next_dump()
            check("the collected text", text_of(windows) == b"before\n\n" + as_utf8(data), True)
            check("its length", lengths(windows), {0: len(b"before\n\n") + len(as_utf8(data))})
        finally:
            program.finish()
            if holder is not None:
                holder.kill()
                holder.wait()


def case_start_with_clipboard():
    """A first window that starts with the clipboard's text (Preferences:
    "Window with Clipboard content") takes 50 MB of another program's
    clipboard whole; the clipboard is held before the program starts, so
    that it is offered as STRING (holding UTF-8)."""
    data = lines_text(FIFTY_MB).replace(b"\xff", b"?")
    with open(PLIST, "wb") as f:
        plistlib.dump({"NewSessionsOpenWindowWith": 2}, f, fmt=plistlib.FMT_BINARY)
    with xvfb_display() as display:
        holder = hold(display, "clipboard", data)
        # The window comes at once; the text once it has come.
        program = Program(display, [[], ["watch"]])
        try:
            windows, _ = program.watch(lambda: None, lambda windows, _: text_of(windows) not in (None, b""),
                                       "the clipboard's text in the first window")
            check("the first window's text", text_of(windows) == data, True)
            check("its length", lengths(windows), {0: len(data)})
        finally:
            program.finish()
            holder.kill()
            holder.wait()


class Holder:
    """sivlo_selection_holder holding the selection `which` ("clipboard" or
    "primary") with `text` as `options` say, once it says that it holds it;
    its lines (each request and piece, "lost") read as they come."""

    def __init__(self, display, which, text, *options):
        self.proc = subprocess.Popen([HOLDER, display, which, *options, text], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.lines = Lines(self.proc.stdout)
        if self.lines.next(START_TIMEOUT) != "held":
            self.stop()
            raise SystemExit(f"the holder could not take the {which} selection")

    def told(self, prefix, timeout):
        """True once a line beginning with `prefix` has come (within
        `timeout` seconds)."""
        return self.seen(lambda line: line.startswith(prefix), timeout)

    def given(self, count, timeout):
        """True once it has said that it gave `count` bytes or more."""
        return self.seen(lambda line: line.startswith("gave ") and int(line.split()[1]) >= count, timeout)

    def seen(self, wanted, timeout):
        deadline = time.monotonic() + timeout
        while True:
            line = self.lines.next(max(0.0, deadline - time.monotonic()))
            if line is None:
                return False
            if wanted(line):
                return True

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()


# A text given a byte a second: its holder would take ten minutes over it.
SLOWLY = "given a byte a second " * 30
ONE_BYTE_A_SECOND = ("--piece=1", "--pause-ms=1000")
# How long a quit may take once it has been asked for, on a busy machine
# with the sanitizers: far less than a read a byte a second.
QUIT_TIMEOUT = 60


def session_text():
    """The first window's text in the saved session."""
    with open(PLIST, "rb") as f:
        return plistlib.load(f).get("MainWDLastTextModified")


def gdbus_action(display, action):
    """The launcher's action `action` called over the bus, not waited for."""
    return subprocess.Popen(["gdbus", "call", "--session", "--timeout", str(LARGE_TIMEOUT), "--dest",
                             "com.korvia.Sivlo", "--object-path", "/com/korvia/Sivlo", "--method",
                             "org.freedesktop.Application.ActivateAction", action, "[]", "{}"],
                            env=program_env(display), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def ended_in(proc, timeout):
    """The exit status of `proc` once it has ended; None (killed) when it did
    not end within `timeout` seconds."""
    try:
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return None


def case_slow_holder():
    """Another program's text given a byte a second is read while the
    windows stay answered: the launcher's Collect Selected Text over the bus
    (the PRIMARY selection), and a first window that starts with the
    clipboard's text. Keys typed meanwhile land, the caller waits for the
    text, and SIGTERM saves the session and ends the program at once."""
    with xvfb_display() as display:
        program = Program(display, [["front 0", f"text 0 {enc(b'before')}", "select 0 6 0", "dump"], ["watch"]])
        holder = collect = None
        try:
            program.dump()
            holder = Holder(display, "primary", SLOWLY, *ONE_BYTE_A_SECOND)

            def collect_and_type():
                nonlocal collect
                collect = gdbus_action(display, "collect-selected-text")
                check("collect: the read begun", holder.told("gave", START_TIMEOUT), True)
                xdotool(display, "type", "--delay", "100", "typed")

            windows, _ = program.watch(collect_and_type, lambda windows, _: text_of(windows) == b"beforetyped",
                                       "collect: keys typed while the selection comes", timeout=START_TIMEOUT)
            check("collect: the keys typed", text_of(windows), b"beforetyped")
            check("collect: the caller still waits for the text", collect.poll(), None)
            started = time.monotonic()
            program.proc.send_signal(signal.SIGTERM)
            check("collect: exit status at SIGTERM", ended_in(program.proc, QUIT_TIMEOUT), 0)
            print(f"collect: ended {time.monotonic() - started:.1f} s after SIGTERM")
            check("collect: the session saved", session_text(), "beforetyped")
            check("collect: the caller refused", ended_in(collect, QUIT_TIMEOUT) not in (None, 0), True)
        finally:
            program.finish()
            for proc in (holder, collect):
                if isinstance(proc, Holder):
                    proc.stop()
                elif proc is not None and proc.poll() is None:
                    proc.kill()
                    proc.wait()
    # A first window with the clipboard's text: the window comes and answers
    # while the text comes.
    with open(PLIST, "wb") as f:
        plistlib.dump({"NewSessionsOpenWindowWith": 2}, f, fmt=plistlib.FMT_BINARY)
    with xvfb_display() as display:
        holder = Holder(display, "clipboard", SLOWLY, *ONE_BYTE_A_SECOND)
        program = Program(display, [["front 0", "dump"], ["watch"]])
        try:
            windows, _ = program.dump(timeout=START_TIMEOUT)
            check("start: the first window while the text comes", text_of(windows), b"")
            check("start: the read under way", holder.proc.poll(), None)
            windows, _ = program.watch(lambda: xdotool(display, "type", "--delay", "100", "typed"),
                                       lambda windows, _: text_of(windows) == b"typed",
                                       "start: keys typed while the clipboard's text comes", timeout=START_TIMEOUT)
            started = time.monotonic()
            program.proc.send_signal(signal.SIGTERM)
            check("start: exit status at SIGTERM", ended_in(program.proc, QUIT_TIMEOUT), 0)
            print(f"start: ended {time.monotonic() - started:.1f} s after SIGTERM")
        finally:
            program.finish()
            holder.stop()


def case_quit_during_read():
    """A quit while Ctrl+V waits for another program's text given a byte a
    second, its progress window up: SIGTERM, SIGHUP, SIGINT and File > Quit
    each save the session and end the program cleanly, at once."""
    for way in ("SIGTERM", "SIGHUP", "SIGINT", "File > Quit"):
        with xvfb_display() as display:
            phases = [["front 0", f"text 0 {enc(BEFORE)}", "select 0 1 6", "dump"]]
            if way == "File > Quit":
                phases.append(["quit"])
            program = Program(display, phases)
            holder = None
            try:
                program.dump()
                holder = Holder(display, "clipboard", SLOWLY, *ONE_BYTE_A_SECOND)
                xdotool(display, "key", "ctrl+v")
                check(f"{way}: the read begun", holder.told("gave", START_TIMEOUT), True)
                # The progress window shows once the read has lasted a while.
                check(f"{way}: the read goes on", holder.told("gave", START_TIMEOUT), True)
                started = time.monotonic()
                if way == "File > Quit":
                    open(program.file("go", 1), "w").close()
                else:
                    program.proc.send_signal(getattr(signal, way))
                check(f"{way}: exit status", ended_in(program.proc, QUIT_TIMEOUT), 0)
                print(f"{way}: ended {time.monotonic() - started:.1f} s after the quit began")
                check(f"{way}: the session saved", session_text(), BEFORE.decode())
                err = program.stderr()
                check(f"{way}: no sanitizer report", "Sanitizer" in err or "runtime error" in err, False)
            finally:
                program.finish()
                if holder is not None:
                    holder.stop()


def case_read_deadline():
    """One deadline for the whole read (lowered to 8 s here): Ctrl+V beside
    a holder that gives a byte a second, steadily, is told after it that the
    text did not come, and the text is left as it was."""
    with xvfb_display() as display:
        program = Program(display, [["front 0", f"text 0 {enc(BEFORE)}", "select 0 1 6", "dump"], ["watch"],
                                    ["dump"]], {"SIVLO_TEST_READ_DEADLINE": "8000"})
        holder = None
        try:
            program.dump()
            holder = Holder(display, "clipboard", SLOWLY, *ONE_BYTE_A_SECOND)
            started = time.monotonic()
            windows, shown = program.watch(lambda: xdotool(display, "key", "ctrl+v"),
                                           lambda _, shown: "could not be read" in shown.get("modal", ""),
                                           "the alert of a read past its deadline", timeout=START_TIMEOUT)
            print(f"the alert {time.monotonic() - started:.1f} s after Ctrl+V")
            check("the alert", shown.get("modal"), "The clipboard's text could not be read.")
            check("the text as it was", text_of(windows), BEFORE)
            check("said on standard error", "did not give it whole within 8 seconds" in program.stderr(), True)
            check("the holder still giving", holder.proc.poll(), None)
            xdotool(display, "key", "Return")
            windows, shown = program.next_dump()
            check("the text still as it was", text_of(windows), BEFORE)
        finally:
            program.finish()
            if holder is not None:
                holder.stop()


def case_holder_gone_mid_read():
    """The holder of the clipboard killed while Ctrl+V reads its text a
    byte a second (in pieces, INCR): the read ends once the X server says
    that the holder's window has gone, with the alert that the holder broke
    off (not, 30 seconds later, that it stopped giving), and the text is
    left as it was."""
    with xvfb_display() as display:
        program = Program(display, [["front 0", f"text 0 {enc(BEFORE)}", "select 0 1 6", "dump"], ["watch"],
                                    ["dump"]])
        holder = None
        try:
            program.dump()
            holder = Holder(display, "clipboard", SLOWLY, *ONE_BYTE_A_SECOND)
            started = None

            def paste_and_kill():
                nonlocal started
                xdotool(display, "key", "ctrl+v")
                check("the read begun", holder.given(2, START_TIMEOUT), True)
                started = time.monotonic()
                holder.stop()

            windows, shown = program.watch(paste_and_kill,
                                           lambda _, shown: "could not be read" in shown.get("modal", ""),
                                           "the alert of a holder gone", timeout=START_TIMEOUT)
            if started is not None:
                print(f"the alert {time.monotonic() - started:.1f} s after the holder was killed")
            check("the alert", shown.get("modal"), "The clipboard's text could not be read.")
            err = program.stderr()
            check("why, on standard error: the holder broke off", "broke off" in err, True)
            check("not why: it stopped giving", "stopped giving" in err, False)
            check("the text as it was", text_of(windows), BEFORE)
            xdotool(display, "key", "Return")
            windows, shown = program.next_dump()
            check("the text still as it was", text_of(windows), BEFORE)
        finally:
            program.finish()
            if holder is not None:
                holder.stop()


def case_clean_clipboard_answered():
    """The launcher's Clean Clipboard Text (a second start with
    --clean-clipboard-text, and the action over the bus) is answered once
    the clipboard has been cleaned: a holder gives the text over twenty
    seconds, and the request after it (a text from a second start) waits
    its turn. Beside a holder that never answers it is refused, with why."""
    text, cleaned = fixed_paragraphs(3)
    with xvfb_display() as display:
        program = Program(display, [["front 0", f"text 0 {enc(BEFORE)}", "dump"], ["dump"], ["watch"]])
        try:
            program.dump()
            for how in ("second start", "bus"):
                holder = Holder(display, "clipboard", text.decode(), "--piece=4", "--pause-ms=1000")
                try:
                    started = time.monotonic()
                    if how == "bus":
                        clean = gdbus_action(display, "clean-clipboard-text")
                    else:
                        clean = subprocess.Popen([SIVLO, "--clean-clipboard-text"], env=program_env(display),
                                                 cwd=WORK, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                                 stderr=subprocess.DEVNULL)
                    check(f"{how}: the read begun", holder.told("gave", START_TIMEOUT), True)
                    after = subprocess.Popen([SIVLO, "--text", how], env=program_env(display), cwd=WORK,
                                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL)
                    check(f"{how}: half the text given", holder.given(len(text) // 2, START_TIMEOUT), True)
                    check(f"{how}: not answered while the text comes", clean.poll(), None)
                    check(f"{how}: the request after it waits", after.poll(), None)
                    check(f"{how}: answered", ended_in(clean, LARGE_TIMEOUT), 0)
                    print(f"{how}: answered {time.monotonic() - started:.1f} s after the request")
                    # Said before the program could have the last piece.
                    check(f"{how}: answered once the whole text had come", holder.given(len(text), 1), True)
                    # The program put the cleaned text in place of the holder's.
                    check(f"{how}: the holder's clipboard taken", ended_in(holder.proc, START_TIMEOUT), 0)
                    check(f"{how}: the request after it", ended_in(after, LARGE_TIMEOUT), 0)
                finally:
                    holder.stop()
                read = subprocess.run(["xsel", "--display", display, "--clipboard", "--output"], capture_output=True,
                                      timeout=START_TIMEOUT, stdin=subprocess.DEVNULL)
                check(f"{how}: the cleaned clipboard", read.stdout, cleaned)
            windows, _ = program.next_dump()
            check("the text placed after the last clean", text_of(windows), b"bus")
            # A holder that never answers: refused once it has given nothing
            # for the stall time, and said so; the alert follows in the
            # program.
            holder = Holder(display, "clipboard", "never given", "--silent")
            try:
                def refused():
                    second = subprocess.run([SIVLO, "--clean-clipboard-text"], env=program_env(display), cwd=WORK,
                                            stdin=subprocess.DEVNULL, capture_output=True, timeout=LARGE_TIMEOUT)
                    check("refused: the second start's exit status", second.returncode, 1)
                    why = second.stderr.decode("utf-8", "replace")
                    if "could not be read" not in why:
                        failures.append(f"refused: why: expected 'could not be read' on standard error, got {why!r}")

                program.watch(refused, lambda _, shown: "could not be read" in shown.get("modal", ""),
                              "refused: the alert", timeout=START_TIMEOUT)
                check("refused: the holder keeps its clipboard", holder.proc.poll(), None)
                xdotool(display, "key", "Return")
            finally:
                holder.stop()
        finally:
            program.finish()


def active_window(display):
    """The id of the window that has the keys."""
    return subprocess.run(["xdotool", "getactivewindow"], env=dict(os.environ, DISPLAY=display), capture_output=True,
                          text=True, timeout=60, stdin=subprocess.DEVNULL).stdout.strip()


def case_holder_never_answers():
    """Beside a holder that never answers, of the clipboard or of the PRIMARY
    selection: Ctrl+A, Ctrl+V and a middle click in the text keep the window
    answering (a letter typed after each lands at once), and the paste tells
    the user that the text could not be read instead of doing nothing."""
    for which, commands in (("clipboard", ("ctrl+a", "ctrl+v")), ("primary", ("middle click",))):
        with xvfb_display() as display:
            phases = [["front 0", f"text 0 {enc(BEFORE)}", "select 0 8 0", "dump"]]
            phases += [["watch"]] * (len(commands) + 1) + [["dump"]]
            program = Program(display, phases, {"SIVLO_TEST_READ_DEADLINE": "10000"})
            holder = None
            try:
                program.dump()
                holder = Holder(display, which, "never given", "--silent")
                typed = BEFORE
                for command in commands:
                    letter = command[-1]

                    def act(command=command, letter=letter):
                        if command == "middle click":
                            xdotool(display, "mousemove", "--window", active_window(display), "300", "350",
                                    "click", "2")
                        else:
                            xdotool(display, "key", command)
                        xdotool(display, "key", "ctrl+End", letter)

                    started = time.monotonic()
                    windows, _ = program.watch(act, lambda windows, _, want=typed + letter.encode():
                                               text_of(windows) == want, f"{command}: a letter typed after it")
                    typed += letter.encode()
                    took = time.monotonic() - started
                    print(f"{command}: the letter after it landed in {took:.1f} s")
                    check(f"{command}: the letter landed within 15 s", took < 15, True)
                alert = "The clipboard's text could not be read." if which == "clipboard" else \
                    "The selected text could not be read."
                windows, shown = program.watch(lambda: None, lambda _, shown: shown.get("modal") == alert,
                                               f"{which}: the alert that the text could not be read",
                                               timeout=START_TIMEOUT)
                check(f"{which}: the alert", shown.get("modal"), alert)
                check(f"{which}: the text as typed", text_of(windows), typed)
                xdotool(display, "key", "Return")
                program.next_dump()
                if which == "clipboard":
                    # Ctrl+C copies the program's own text: the holder loses
                    # the clipboard.
                    xdotool(display, "key", "ctrl+a")
                    xdotool(display, "key", "ctrl+c")
                    check("Ctrl+C: the program's text on the clipboard", holder.told("lost", START_TIMEOUT), True)
            finally:
                program.finish()
                if holder is not None:
                    holder.stop()


def case_out_of_memory():
    """Under a limit of the address space (500 MB above what the started
    program takes, as `ulimit -v` gives it): a holder that announces a
    gigabyte and gives a line has its line pasted; one that gives more text
    than the memory left gets the "Out of memory" alert, the text is left as
    it was, and the program goes on: a paste after it lands, and the quit
    saves the session."""
    if sanitized(SIVLO):
        print("out_of_memory: skipped (the sanitized program cannot run under a memory limit)")
        sys.exit(77)
    with xvfb_display() as display:
        program = Program(display, [["front 0", f"text 0 {enc(BEFORE)}", "select 0 1 6", "dump"], ["watch"],
                                    ["watch"], ["watch"], ["front 0", "select 0 1 6", "watch"]])
        holders = []
        try:
            program.dump()
            limit = address_space(program.proc.pid) + (500 << 20)
            resource.prlimit(program.proc.pid, resource.RLIMIT_AS, (limit, limit))
            holders.append(Holder(display, "clipboard", "a short line", "--piece=4", f"--announce={1 << 30}"))
            windows, _ = program.watch(lambda: xdotool(display, "key", "ctrl+v"),
                                       lambda windows, _: text_of(windows) != BEFORE,
                                       "a gigabyte announced, a line given")
            check("the line pasted", text_of(windows), b"[a short line]")
            program.watch(lambda: xdotool(display, "key", "ctrl+z"), text_is(BEFORE), "Ctrl+Z after it")
            # More than the memory left: 1 GB, a megabyte a piece.
            holders.append(Holder(display, "clipboard", "x" * 65536, "--piece=1048576", "--repeat=16384"))
            started = time.monotonic()
            windows, shown = program.watch(lambda: xdotool(display, "key", "ctrl+v"),
                                           lambda _, shown: shown.get("modal", "") == "Out of memory",
                                           "the alert of a text larger than the memory left")
            print(f"the alert {time.monotonic() - started:.1f} s after Ctrl+V")
            check("the text as it was", text_of(windows), BEFORE)
            check("the program runs", program.proc.poll(), None)
            xdotool(display, "key", "Return")
            holders.append(Holder(display, "clipboard", "after it", "--piece=2"))
            windows, _ = program.watch(lambda: xdotool(display, "key", "ctrl+v"),
                                       lambda windows, _: text_of(windows) != BEFORE, "a paste after it")
            check("the paste after it", text_of(windows), b"[after it]")
        finally:
            program.finish()
            for holder in holders:
                holder.stop()
    check("the session saved", session_text(), "[after it]")


def toolbar_button(path, name):
    """(x, y) of the toolbar button `name` in the hook's `where` file."""
    with open(path) as f:
        for line in f:
            fields = line.split()
            if fields[:2] == ["tool", name]:
                return fields[2], fields[3]
    failures.append(f"no toolbar button {name} in {path}")
    return None


def case_paste_past_the_memory_left():
    """Under a limit of the address space (500 MB above what the started
    program takes), 30 MB of short lines that another program gives in
    pieces (INCR) fit the read but not the text area: the toolbar's Paste
    gets the "Out of memory" alert, the text typed before it is left as it
    was, the keys typed after it land, and the quit saves them."""
    if sanitized(SIVLO):
        print("paste_past_the_memory_left: skipped (the sanitized program cannot run under a memory limit)")
        sys.exit(77)
    where = os.path.join(WORK, "where-paste")
    with xvfb_display() as display:
        program = Program(display, [["front 0", "dump"], ["watch"], [f"where 0 {where}", "watch"], ["watch"],
                                    ["watch"]])
        holder = None
        try:
            program.dump()
            program.watch(lambda: xdotool(display, "type", "--delay", "50", "typed"), text_is(b"typed"), "typed")
            limit = address_space(program.proc.pid) + (500 << 20)
            resource.prlimit(program.proc.pid, resource.RLIMIT_AS, (limit, limit))
            line = "x" * 63 + "\n"
            holder = Holder(display, "clipboard", line, "--piece=1048576", f"--repeat={(30 << 20) // len(line)}")

            def click_paste():
                if wait_for(where, START_TIMEOUT, program.proc) and (at := toolbar_button(where, "Paste")):
                    xdotool(display, "mousemove", "--sync", *at, "click", "1")

            started = time.monotonic()
            windows, shown = program.watch(click_paste, lambda _, shown: shown.get("modal", "") == "Out of memory",
                                           "the alert of a paste larger than the memory left")
            print(f"the alert {time.monotonic() - started:.1f} s after the click")
            check("the program runs", program.proc.poll(), None)
            check("the text as typed", text_of(windows), b"typed")
            check("said on standard error", "was not put in: not enough memory" in program.stderr(), True)
            program.watch(lambda: xdotool(display, "key", "Return"), lambda _, shown: shown.get("modal", "") == "",
                          "the alert answered")
            windows, _ = program.watch(lambda: xdotool(display, "type", "!"), text_is(b"typed!"),
                                       "a key typed after the alert")
            check("the key after the alert", text_of(windows), b"typed!")
        finally:
            program.finish()
            if holder is not None:
                holder.stop()
    check("the session saved", session_text(), "typed!")


CASES = {
    "paste_large": case_paste_large,
    "paste_over_large": case_paste_over_large,
    "paste_longest_line": case_paste_longest_line,
    "paste_past_longest_line": case_paste_past_longest_line,
    "clean_clipboard_large": case_clean_clipboard_large,
    "drop_window_clipboard_large": case_drop_window_clipboard_large,
    "collect_large": case_collect_large,
    "start_with_clipboard": case_start_with_clipboard,
    "slow_holder": case_slow_holder,
    "quit_during_read": case_quit_during_read,
    "read_deadline": case_read_deadline,
    "clean_clipboard_answered": case_clean_clipboard_answered,
    "holder_never_answers": case_holder_never_answers,
    "holder_gone_mid_read": case_holder_gone_mid_read,
    "out_of_memory": case_out_of_memory,
    "paste_past_the_memory_left": case_paste_past_the_memory_left,
}
if CASE not in CASES:
    raise SystemExit(f"unknown case {CASE}")
CASES[CASE]()
report(CASE)
