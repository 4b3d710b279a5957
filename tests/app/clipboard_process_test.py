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
import subprocess
import sys
import time

from sivlo_process import (PLIST, check, enc, failures, program_env, read_dump, read_program, report, settled,
                           wait_for, work_folder, write_steps, xvfb_display)

SIVLO, CASE = os.path.abspath(sys.argv[1]), sys.argv[2]
WORK = work_folder("clipboard-")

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


class Program:
    """The program with hook steps in phases: phase 0 runs at start, each
    later one once its turn comes; a phase `dump` writes the windows, a
    phase `watch` writes them each time they change until what is waited
    for shows."""

    def __init__(self, display, phases, extra_env=None):
        self.display = display
        self.phase = 0
        steps = []
        for n, phase in enumerate(phases):
            if n:
                steps.append(f"wait {self.file('go', n)}")
            for step in phase:
                if step == "dump":
                    steps.append(f"dump {self.file('dump', n)}")
                elif step == "watch":
                    steps.append(f"watch {self.file('dump', n)} {self.file('seen', n)}")
                else:
                    steps.append(step)
        steps += [f"wait {self.file('stop', 0)}", "quit"]
        actions = os.path.join(WORK, "steps")
        write_steps(actions, steps)
        self.err = open(os.path.join(WORK, "stderr"), "wb")
        self.proc = subprocess.Popen([SIVLO], env=program_env(display, actions, extra_env), cwd=WORK,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.err)

    @staticmethod
    def file(kind, n):
        return os.path.join(WORK, f"{kind}{n}")

    def dump(self):
        """The windows and the program line of the phase's `dump`."""
        path = self.file("dump", self.phase)
        if not wait_for(path, LARGE_TIMEOUT, self.proc):
            failures.append(f"no dump in phase {self.phase}")
            return {}, {}
        return read_dump(path)[0], read_program(path)

    def next_dump(self):
        """Runs the next phase, a `dump`."""
        self.phase += 1
        open(self.file("go", self.phase), "w").close()
        return self.dump()

    def watch(self, act, done, what):
        """Runs the next phase, a `watch`, does `act` once it watches, and
        waits until the windows and program line satisfy done(windows,
        program); returns them."""
        self.phase += 1
        open(self.file("go", self.phase), "w").close()
        path = self.file("dump", self.phase)
        # The first dump says that the watch has begun: what `act` does
        # comes after it.
        if not wait_for(path, LARGE_TIMEOUT, self.proc):
            failures.append(f"no watch in phase {self.phase}")
            return {}, {}
        act()

        def look():
            try:
                return read_dump(path)[0], read_program(path)
            except (OSError, ValueError, IndexError, KeyError):
                return None

        seen = settled(look, lambda shown: done(*shown), what, timeout=LARGE_TIMEOUT, while_running=self.proc)
        open(self.file("seen", self.phase), "w").close()
        return seen or ({}, {})

    def finish(self):
        open(self.file("stop", 0), "w").close()
        try:
            check("exit status", self.proc.wait(timeout=LARGE_TIMEOUT), 0)
        except subprocess.TimeoutExpired:
            failures.append("the program did not quit")
            self.proc.kill()
            self.proc.wait()
        self.err.close()

    def stderr(self):
        with open(os.path.join(WORK, "stderr"), "rb") as f:
            return f.read().decode("utf-8", "replace")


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
            second = subprocess.run([SIVLO, "--clean-clipboard-text"], env=program_env(display), cwd=WORK,
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=START_TIMEOUT)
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
        program = Program(display, [["dump"]])
        try:
            windows, _ = program.dump()
            check("the first window's text", text_of(windows) == data, True)
            check("its length", lengths(windows), {0: len(data)})
        finally:
            program.finish()
            holder.kill()
            holder.wait()


CASES = {
    "paste_large": case_paste_large,
    "paste_over_large": case_paste_over_large,
    "paste_longest_line": case_paste_longest_line,
    "paste_past_longest_line": case_paste_past_longest_line,
    "clean_clipboard_large": case_clean_clipboard_large,
    "drop_window_clipboard_large": case_drop_window_clipboard_large,
    "collect_large": case_collect_large,
    "start_with_clipboard": case_start_with_clipboard,
}
if CASE not in CASES:
    raise SystemExit(f"unknown case {CASE}")
CASES[CASE]()
report(CASE)
