#!/usr/bin/env python3
"""The program's alerts and modal windows with the real program under Xvfb,
driven by real X input (xdotool): their titles as the X server holds them (an
alert's short, its message in the box), the first click after an alert
closes, an alert minimized under a window manager (openbox), the message
about a damaged presets file at start, and the "Out of memory" alert of files
opened under a limit of the address space.

Usage: alerts_process_test.py PATH-TO-SIVLO CASE. Run inside a fresh HOME and
XDG folders and a private session bus (CTest does both). The program runs its
test hook (SIVLO_TEST_ACTIONS, see src/app/TestHook.h): `where` tells where
its tabs and list elements are on the screen, and `wait` holds it while the
script clicks and types."""

import os
import plistlib
import resource
import shutil
import subprocess
import sys
import time
import urllib.parse

from sivlo_process import (PLIST, Lines, PhasedProgram, WindowManager, check, failures, program_env, report, sanitized,
                           second_start, settled, soon, work_folder, xvfb_display)

SIVLO, CASE = os.path.abspath(sys.argv[1]), sys.argv[2]
WORK = work_folder("alerts-")
PRESETS = os.path.join(os.environ["XDG_DATA_HOME"], "Korvia", "Sivlo")

# Generous for a sanitized build on a busy machine.
START_TIMEOUT = 60
STEP_TIMEOUT = 20
# For a step over a text of tens of megabytes: reading it, a filter over it.
LARGE_TIMEOUT = 600


def hex_bytes(text):
    """Bytes from hand-written hex ("0D 05 27 | 56"); blanks and bars are ignored."""
    return bytes.fromhex(text.replace("|", " "))


# A replace presets file of one preset, R, whose one entry finds the regular
# expression "(", which does not compile: pressing R stops with "Modify
# aborted.". Keys and texts are stored with their two hex digits swapped.
BAD_PATTERN_PRESETS = hex_bytes(
    "0D 05 27 56 37 56 47 37 E4 57 D6 26 56 27 | 02 | 00 00 00 01"  # PresetsNumber = 1
    "07 05 27 56 37 56 47 03 | 08 | 00 01 | 25"                      # Preset0 = "R"
    "0D 55 26 F6 57 E6 46 14 36 47 96 F6 E6 37 | 02 | 00 00 00 01"  # UboundActions = 1
    "02 03 27 | 08 | 00 01 | 82"                                     # 0r = "("
    "02 03 77 | 08 | 00 00"                                          # 0w = ""
    "02 03 87 | 0B | 01"                                             # 0x = True
    "02 03 36 | 0B | 00"                                             # 0c = False
    "09 32 76 56 E6 56 27 16 C6 32 | 00 00 00 1F"                    # #general# ends at 31
    "01 25 | 00 00 00 49")                                           # R ends at 73

# Six bytes: too short to hold a directory.
DAMAGED_PRESETS = hex_bytes("01 87 0B 01 00 00")


def put_presets(name, data):
    os.makedirs(PRESETS, exist_ok=True)
    with open(os.path.join(PRESETS, name), "wb") as f:
        f.write(data)


class X:
    """The display's windows, as a window manager sees them."""

    def __init__(self, display):
        self.display = display

    def run(self, *args, check_status=False):
        result = subprocess.run(list(args), env={**os.environ, "DISPLAY": self.display}, capture_output=True,
                                text=True, timeout=30, stdin=subprocess.DEVNULL)
        if check_status and result.returncode != 0:
            failures.append(f"{' '.join(args)}: {result.stderr.strip()}")
        return result.stdout

    def xdotool(self, *args):
        return self.run("xdotool", *args, check_status=True)

    def click(self, x, y):
        self.xdotool("mousemove", "--sync", str(x), str(y))
        time.sleep(0.1)
        self.xdotool("click", "1")

    def prop(self, window, name):
        """The property's value as xprop prints it (after "NAME(TYPE) =" or,
        for a window, "NAME(WINDOW):"), or "" when the window has none."""
        out = self.run("xprop", "-id", str(window), name).strip()
        if not out.startswith(name + "("):
            return ""
        head, _, value = out.partition(")")
        return value.lstrip(" =:").strip()

    def title(self, window):
        """The title a window manager shows: _NET_WM_NAME, else WM_NAME."""
        for name in ("_NET_WM_NAME", "WM_NAME"):
            value = self.prop(window, name)
            if value:
                return value.strip('"')
        return ""

    def program_windows(self):
        """{window id: title} of the program's mapped top-level windows."""
        ids = self.run("xdotool", "search", "--onlyvisible", "--class", "sivlo").split()
        return {int(i): self.title(i) for i in ids}

    def soon(self, find, what, timeout=STEP_TIMEOUT):
        """The first window of the program that find({window: title}) gives,
        asked every 0.1 s; None, with `what` noted, when none comes."""
        found = soon(lambda: find(self.program_windows()), timeout)
        if found is None:
            failures.append(f"no {what}; shown: {sorted(self.program_windows().values())}")
        return found

    def window_titled(self, title):
        """The mapped window of the program with this title, once there is
        one; not a box (an alert may carry the program's name too)."""
        return self.soon(lambda shown: next((w for w, t in shown.items() if t == title and not self.is_box(w)), None),
                         f"window titled {title!r}")

    def is_box(self, window):
        return "_NET_WM_WINDOW_TYPE_DIALOG" in self.prop(window, "_NET_WM_WINDOW_TYPE")

    def boxes(self, count):
        """{window id: title} of the program's boxes on the screen, once
        there are `count`."""
        return self.soon(lambda shown: (lambda boxes: boxes if len(boxes) == count else None)(
            {w: t for w, t in shown.items() if self.is_box(w)}), f"{count} boxes") or {}

    def new_window(self, before, timeout=STEP_TIMEOUT):
        """The program's window that shows up that was not among `before`."""
        return self.soon(lambda shown: next((w for w in shown if w not in before), None), "new window", timeout)

    def gone(self, window):
        """True once the window is no longer on the screen."""
        return self.soon(lambda shown: True if window not in shown else None, f"leaving of {window}") is not None

    def state(self, window):
        """ICCCM's WM_STATE: "Normal", "Iconic", or "" without one."""
        for line in self.run("xprop", "-id", str(window), "WM_STATE").splitlines():
            if "window state:" in line:
                return line.split(":", 1)[1].strip()
        return ""

    def active(self):
        out = self.run("xdotool", "getactivewindow").strip()
        return int(out) if out.isdigit() else None

    def focus(self):
        """The top-level window that has the keyboard focus, or None."""
        out = self.run("xdotool", "getwindowfocus").strip()
        return int(out) if out.isdigit() else None

    def centre(self, window):
        """(x, y) of the window's centre on the screen."""
        values = {}
        for line in self.run("xwininfo", "-id", str(window)).splitlines():
            key, _, value = line.strip().partition(":")
            if value.strip().lstrip("-").isdigit():
                values[key] = int(value)
        return (values.get("Absolute upper-left X", 0) + values.get("Width", 0) // 2,
                values.get("Absolute upper-left Y", 0) + values.get("Height", 0) // 2)

    def drag(self, said, start, end):
        """Drags from `start`, on another program's window, to `end`: pressed
        there, moved in steps, as a hand moves, and let go once the window
        under the pointer shows that it takes the drop, as a hand waits for
        the drop caret; `said` is the other program's Lines, read past its
        "ready". True once the drop was taken."""
        (fx, fy), (tx, ty) = start, end
        self.xdotool("mousemove", "--sync", str(fx), str(fy))
        self.xdotool("mousedown", "1")
        said.until("dragging")
        for step in range(1, 11):
            self.xdotool("mousemove", str(fx + (tx - fx) * step // 10), str(fy + (ty - fy) * step // 10))
            time.sleep(0.05)
        said.until("over copy")
        self.xdotool("mouseup", "1")
        return said.until("copy")[-1:] == ["copy"]

    def type_into(self, window, text):
        """Gives the window the keyboard focus and types `text` once it has
        it; False, a failure noted, when it never took the focus."""
        self.xdotool("windowfocus", "--sync", str(window))
        if not soon(lambda: self.focus() == window, STEP_TIMEOUT):
            failures.append(f"window {window} never took the keyboard focus")
            return False
        self.xdotool("type", "--delay", "50", text)
        return True

    def focused(self, window, what):
        """Waits until `window` has the keyboard focus, as a person waits for
        a window that has just shown to take their keys."""
        settled(self.focus, lambda now: now == window, f"the keyboard focus in {what}")


class Program(PhasedProgram):
    """The program with hook steps in phases (see PhasedProgram): its
    "{where}" steps write where its controls are, and a phase of one step
    WATCH shows the windows until watch() has seen what it waits for."""

    WATCH = "{watch}"

    def __init__(self, display, phases, extra_env=None):
        super().__init__(SIVLO, display, phases, WORK, extra_env)

    def names(self, n):
        return {**super().names(n), "where": self.file("where", n),
                "watch": f"watch {self.file('dump', n)} {self.file('seen', n)}"}

    def where(self):
        """The phase's `where`: ({tab: (x, y)}, {element name: (x, y)}),
        the first element of each name, kept in self.elements as well; the
        point of the text area below its text goes to self.text_point."""
        path = self.file("where", self.phase)
        tabs, elements = {}, {}
        self.elements = elements
        self.text_point = None
        if not self.written("where"):
            failures.append(f"no where in phase {self.phase}")
            return tabs, elements
        with open(path) as f:
            for line in f:
                kind, *fields = line.split()
                if kind not in ("tab", "text", "element"):
                    continue
                name, x, y = fields
                if kind == "tab":
                    tabs[int(name)] = (int(x), int(y))
                elif kind == "text":
                    self.text_point = (int(x), int(y))
                else:
                    elements.setdefault(urllib.parse.unquote(name), (int(x), int(y)))
        return tabs, elements

    def dump(self, timeout=None):
        """The phase's dump: ({number: window}, the program's line)."""
        windows, _, program = super().dump(timeout)
        return windows, program

    def watch(self, done, what):
        """Runs the next phase, a WATCH, until its windows and program line
        satisfy done(windows, program); returns them, the last seen when
        they never did (a failure noted)."""
        self.go()
        return self.settle_watch(done, what, "seen")


def press_bad_preset(x, program):
    """Phase 0 shows the document window's tabs: Macros, then R; answers the
    window of the alert ("Modify aborted."), once it is up. Phase 1 is a
    WATCH, phase 2 shows the list of presets."""
    tabs, _ = program.where()
    if 2 not in tabs:
        failures.append(f"no Macros tab: {tabs}")
        return None
    x.click(*tabs[2])
    program.watch(lambda windows, _: windows.get(0, {}).get("tab") == "2", "the Macros tab shown")
    program.go()
    _, elements = program.where()
    if "R" not in elements:
        failures.append(f"no preset R in the list: {sorted(elements)}")
        return None
    before = x.program_windows()
    x.click(*elements["R"])
    return x.new_window(before)


def case_first_click_after_alert():
    """No window manager: Return closes "Modify aborted.", and the very next
    click reaches its control: on the preset list (the alert comes again),
    then on the Modify tab. A click on the window under an alert leaves the
    keys with the alert."""
    put_presets("Replace Presets", BAD_PATTERN_PRESETS)
    with xvfb_display() as display:
        x = X(display)
        program = Program(display, [["where 0 {where}"], [Program.WATCH], ["where 0 {where}"], [Program.WATCH]])
        try:
            tabs, _ = program.where()
            alert = press_bad_preset(x, program)
            if alert is None:
                return
            # Clicked, the window under the alert hands the keys back to it.
            x.click(*program.text_point)
            time.sleep(0.3)
            x.xdotool("key", "Return")
            check("the alert closed", x.gone(alert), True)
            # A person's time between the key and the click.
            time.sleep(0.3)
            before = x.program_windows()
            x.click(*program.elements["R"])
            alert = x.new_window(before)
            if alert is None:
                return
            x.xdotool("key", "Return")
            check("the second alert closed", x.gone(alert), True)
            time.sleep(0.3)
            x.click(*tabs[0])
            program.watch(lambda windows, _: windows.get(0, {}).get("tab") == "0", "the tab shown after one click")
        finally:
            program.finish()


def case_minimized_alert():
    """Under openbox an alert stands over its document window, as a modal
    dialog; minimized (alone, or with the window under it), it comes straight
    back in front, and it closes as ever."""
    put_presets("Replace Presets", BAD_PATTERN_PRESETS)
    with xvfb_display() as display:
        x = X(display)
        wm = WindowManager(display, WORK)
        program = Program(display, [["where 0 {where}"], [Program.WATCH], ["where 0 {where}"]])
        try:
            alert = press_bad_preset(x, program)
            if alert is None:
                return
            document = x.window_titled("Sivlo")
            check("transient for", x.prop(alert, "WM_TRANSIENT_FOR"), f"window id # {hex(document)}")
            check("a dialog", "_NET_WM_WINDOW_TYPE_DIALOG" in x.prop(alert, "_NET_WM_WINDOW_TYPE"), True)
            check("modal", "_NET_WM_STATE_MODAL" in x.prop(alert, "_NET_WM_STATE"), True)
            for name, target in (("the alert", alert), ("the document window", document)):
                x.xdotool("windowminimize", str(target))
                # Time for the window manager to carry it out, then for the
                # program to answer (a few seconds at most on a busy machine).
                time.sleep(0.5)
                soon(lambda: x.state(alert) == x.state(document) == "Normal" and x.active() == alert, STEP_TIMEOUT)
                check(f"{name} minimized: the alert's state", x.state(alert), "Normal")
                check(f"{name} minimized: the document window's state", x.state(document), "Normal")
                check(f"{name} minimized: the alert in front", x.active(), alert)
            x.xdotool("key", "Return")
            check("the alert closed", x.gone(alert), True)
            soon(lambda: x.active() == document, STEP_TIMEOUT)
            check("the document window in front", x.active(), document)
        finally:
            program.finish()
            wm.stop()


def case_titles():
    """The preset list window, the preset editor, the Preferences window and
    an alert each carry a title of their own."""
    with xvfb_display() as display:
        x = X(display)
        missing = os.path.join(WORK, "missing.txt")
        # The file that cannot be opened opens no window: its alert stands
        # over the document window.
        program = Program(display, [["where 0 {where}"], [Program.WATCH], ["where 0 {where}"],
                                     ["menu MenuPreferences", "dump {dump}"], [f"open {missing}"]])
        try:
            tabs, _ = program.where()
            x.click(*tabs[2])
            program.watch(lambda windows, _: windows.get(0, {}).get("tab") == "2", "the Macros tab shown")
            program.go()
            _, elements = program.where()
            before = x.program_windows()
            x.click(*elements["Edit…"])
            presets = x.new_window(before)
            if presets is None:
                return
            check("the preset list window", x.title(presets), "Macros for text modifying")
            # Add, in the list window's own coordinates.
            before = x.program_windows()
            x.xdotool("mousemove", "--window", str(presets), "366", "24", "click", "1")
            editor = x.new_window(before)
            if editor is None:
                return
            check("the new preset's editor", x.title(editor), "Macros for text modifying")
            x.focused(editor, "the editor")
            x.xdotool("type", "--delay", "50", "Tidy")
            settled(lambda: x.title(editor), lambda title: title == "Tidy", "the editor once named")
            x.xdotool("key", "Escape")
            x.gone(editor)
            x.focused(presets, "the preset list window again")
            x.xdotool("key", "Escape")
            x.gone(presets)
            program.go()
            program.dump()
            x.window_titled("Preferences")
            before = x.program_windows()
            program.go()
            # The alert over the document window.
            alert = x.soon(lambda shown: next((w for w in shown if w not in before
                                               and "MODAL" in x.prop(w, "_NET_WM_STATE")), None), "alert")
            check("every title", sorted(x.program_windows().values()),
                  sorted(["Sivlo", "Statistics", "Preferences", "Can't open text file."]))
            if alert is not None:
                x.xdotool("key", "Escape")
                x.gone(alert)
        finally:
            program.finish()


def case_damaged_presets_at_start():
    """A damaged commands presets file is told at start in a box over the
    document window, naming the file; the file stays as it was."""
    put_presets("Commands Presets", DAMAGED_PRESETS)
    path = os.path.join(PRESETS, "Commands Presets")
    with xvfb_display() as display:
        x = X(display)
        program = Program(display, [["dump {dump}"]])
        try:
            _, shown = program.dump()
            check("the box's text", shown.get("modal"), "Your Command Presets file seems to be corrupted.\n\n"
                  f"Remove the \"{path}\" file and restart Sivlo. You will lose this presets set.")
            box = next(iter(x.boxes(1)), None)
            document = x.window_titled("Sivlo")
            if box is not None and document is not None:
                check("over the document window", x.prop(box, "WM_TRANSIENT_FOR"), f"window id # {hex(document)}")
                x.xdotool("windowfocus", "--sync", str(box))
                x.xdotool("key", "Return")
                check("the box closed", x.gone(box), True)
            with open(path, "rb") as f:
                check("the damaged file", f.read(), DAMAGED_PRESETS)
        finally:
            program.finish()


def case_drop_from_another_program():
    """Type "base", drag "EXT" from another program onto the text right after
    it: Ctrl+Z takes the drop away and leaves the typing, a second Ctrl+Z the
    typing."""
    drag_source = os.path.join(os.path.dirname(SIVLO), "sivlo_drag_source")
    with xvfb_display() as display:
        x = X(display)
        program = Program(display, [["front 0", "where 0 {where}"]] + [[Program.WATCH]] * 4)
        source = None

        def text_is(expected):
            return lambda windows, _: windows.get(0, {}).get("text") == expected

        try:
            program.where()
            document = x.window_titled("Sivlo")
            x.xdotool("type", "--delay", "50", "base")
            program.watch(text_is(b"base"), "typed")
            source = subprocess.Popen([drag_source, "EXT", "1300", "900"], env=program_env(display),
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            said = Lines(source.stdout)
            said.until("ready")
            x.window_titled("Drag source")
            # Pressed on the other program's text, let go over the text area.
            check("the drop was taken", x.drag(said, (1380, 940), program.text_point), True)
            program.watch(text_is(b"baseEXT"), "dropped after the typing")
            # The other program took the focus when it was pressed.
            x.xdotool("windowfocus", "--sync", str(document))
            for expected in (b"base", b""):
                x.xdotool("key", "ctrl+z")
                program.watch(text_is(expected), f"after Ctrl+Z, {expected!r}")
        finally:
            if source is not None:
                source.kill()
                source.wait()
            program.finish()


def case_short_titles():
    """The boxes about a damaged settings file, a damaged presets file and a
    very large file, whose messages are long, are titled with the program's
    name, which a title bar shows whole; the message is in the box."""
    os.makedirs(os.path.dirname(PLIST), exist_ok=True)
    with open(PLIST, "wb") as f:
        f.write(b"bplist00 cut short")
    put_presets("Commands Presets", DAMAGED_PRESETS)
    big = os.path.join(WORK, "big.txt")
    with open(big, "wb") as f:
        f.truncate((256 << 20) + 1)  # sparse: nothing is written
    started = []
    with xvfb_display() as display:
        x = X(display)
        program = Program(display, [[], [Program.WATCH], ["dismiss", "dismiss", "dump {dump}"], [Program.WATCH],
                                    ["dismiss"]])
        try:
            _, shown = program.watch(lambda _, shown: len(shown.get("boxes", [])) == 2, "the start's two boxes")
            boxes = x.boxes(2)
            check("the start's two boxes titled with the program's name", sorted(boxes.values()), ["Sivlo", "Sivlo"])
            texts = sorted(shown.get("boxes", []))
            check("the start's two boxes' messages",
                  [t.startswith(m) for t, m in zip(texts, ("The settings file ", "Your Command Presets file "))],
                  [True, True])
            check("the settings box's message", "was damaged" in (texts[:1] or [""])[0], True)
            check("the presets box's message", "Remove the" in (texts[1:] or [""])[0], True)
            program.go()
            _, shown = program.dump()
            check("the start's boxes answered", shown.get("boxes"), [])
            # Handed to the program by a second start, as a file manager's
            # "open with" does: the question comes while the program runs on.
            code, err = second_start(SIVLO, [big], program_env(display), WORK, started, None, STEP_TIMEOUT)
            check("the second start", (code, err), (0, ""))
            _, shown = program.watch(lambda _, shown: "very large" in shown.get("modal", ""), "the question")
            check("the question's message", shown.get("modal", "").endswith('big.txt" is very large.'), True)
            question = next(iter(x.boxes(1)), None)
            if question is not None:
                check("the question titled with the program's name", x.title(question), "Sivlo")
            program.go()
        finally:
            program.finish()
            for proc in started:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()


# The longest line the text area takes, in UTF-16 units (SelectAllTextArea::kLongestLine).
LONGEST_LINE = 68174080


def case_line_too_long():
    """A line one character longer than the text area can lay out: File >
    Open of it is refused with an alert and opens no window; a session whose
    window holds one restores that window empty, with an alert, and keeps the
    text for the next session, also when a text comes from outside (`sivlo
    --text`), which opens a window of its own. (A filter's result:
    FilterListsTest.)"""
    long_line = b"x" * (LONGEST_LINE + 1)
    with open(os.path.join(WORK, "long.txt"), "wb") as f:
        f.write(long_line)
    with xvfb_display() as display:
        x = X(display)
        program = Program(display, [["dump {dump}"], [f"open {WORK}/long.txt", "dump {dump}"]])
        try:
            program.dump(LARGE_TIMEOUT)
            before = x.program_windows()
            program.go()
            alert = x.new_window(before, LARGE_TIMEOUT)
            if alert is not None:
                # The message names the file: too long for a title.
                check("the open's alert", x.title(alert), "Sivlo")
                x.xdotool("key", "Return")
                check("the open's alert closed", x.gone(alert), True)
            windows, _ = program.dump(LARGE_TIMEOUT)
            # Lengths: a text of 68 MB in a failure's message would bury it.
            check("no window for the long line", {n: len(w["text"]) for n, w in windows.items()}, {0: 0})
        finally:
            # The quit writes the session, the long line in it.
            program.finish(LARGE_TIMEOUT)
    check("the open refused, as said", f"a line of {LONGEST_LINE + 1} characters" in program.stderr(), True)

    # The session's first window holds the long line.
    with open(PLIST, "rb") as f:
        settings = plistlib.load(f)
    settings["NewSessionsOpenWindowWith"] = 0
    settings["MainWDLastTextModified"] = long_line.decode()
    settings["OpenDocuments"] = []
    with open(PLIST, "wb") as f:
        plistlib.dump(settings, f, fmt=plistlib.FMT_BINARY)
    with xvfb_display() as display:
        x = X(display)
        program = Program(display, [["dump {dump}"], ["dump {dump}"], ["dump {dump}"]])
        try:
            # The dump shows the window's text as the session keeps it: the
            # long line, though the window holds none.
            windows, _ = program.dump(LARGE_TIMEOUT)
            check("the session's text kept", windows.get(0, {}).get("text") == long_line, True)
            alert = x.soon(lambda shown: next((w for w in shown if x.is_box(w)), None), "restore's alert",
                           LARGE_TIMEOUT)
            program.go()
            _, shown = program.dump(LARGE_TIMEOUT)
            check("the restore's alert", "too long" in shown.get("modal", ""), True)
            if alert is not None:
                x.xdotool("key", "Return")
                check("the restore's alert closed", x.gone(alert), True)
            # A text from outside: never in place of the text the window
            # keeps without showing it.
            second = subprocess.run([SIVLO, "--text", "a short note"], env=program_env(display),
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=LARGE_TIMEOUT)
            check("the second start handed the text over", second.returncode, 0)
            program.go()
            windows, _ = program.dump(LARGE_TIMEOUT)
            check("the text from outside in a window of its own, the long line kept",
                  {n: w["text"] if n else w["text"] == long_line for n, w in windows.items()},
                  {0: True, 1: b"a short note"})
        finally:
            # The quit writes the session, the long line in it.
            program.finish(LARGE_TIMEOUT)
    with open(PLIST, "rb") as f:
        settings = plistlib.load(f)
    check("the session keeps the text", settings.get("MainWDLastTextModified") == long_line.decode(), True)
    check("and the text from outside, in a window of its own",
          [w.get("MainWDLastTextModified") for w in settings.get("OpenDocuments", [])], ["a short note"])


# What the program may map beyond what it holds once started, in the memory
# short case: enough to read a line at the length limit and hold it, short
# of what laying it out takes (about 40 bytes a character, 2.7 GB).
MEMORY_SHORT_BUDGET = 1536 << 20


def virtual_size(pid):
    """The process's mapped memory in bytes (VmSize)."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) << 10
    raise SystemExit("no VmSize")


def case_line_needs_memory():
    """A line exactly at the length limit, opened while the memory to lay it
    out cannot be had (the program's memory limited as by ulimit -v, once it
    runs, since a sanitized program maps terabytes of shadow at start): the
    open is refused with the alert "Out of memory", and the program carries
    on (and quits in order). Laid out, the line would hold gigabytes: the
    file opened with memory to spare is the line_too_long case's open."""
    with open(os.path.join(WORK, "limit.txt"), "wb") as f:
        f.write(b"x" * LONGEST_LINE)
    with xvfb_display() as display:
        x = X(display)
        # A program under a sanitizer answers a failed allocation as the
        # real heap does, with nothing, rather than ending.
        options = ":".join(o for o in (os.environ.get("ASAN_OPTIONS"), "allocator_may_return_null=1") if o)
        program = Program(display, [["dump {dump}"], [f"open {WORK}/limit.txt", "dump {dump}"]],
                          {"ASAN_OPTIONS": options})
        try:
            program.dump(LARGE_TIMEOUT)
            limit = virtual_size(program.proc.pid) + MEMORY_SHORT_BUDGET
            resource.prlimit(program.proc.pid, resource.RLIMIT_AS, (limit, limit))
            before = x.program_windows()
            program.go()
            alert = x.new_window(before, LARGE_TIMEOUT)
            if alert is not None:
                check("the open's alert", x.title(alert), "Out of memory")
                x.xdotool("key", "Return")
                check("the open's alert closed", x.gone(alert), True)
            windows, _ = program.dump(LARGE_TIMEOUT)
            check("no window for the line", {n: len(w["text"]) for n, w in windows.items()}, {0: 0})
        finally:
            program.finish(LARGE_TIMEOUT)
    check("the open refused, as said", f"no memory to show a line of {LONGEST_LINE} characters" in program.stderr(),
          True)


# Files just past the size the program asks about before opening (256 MiB),
# each of an encoding and a way of opening: every one meets the memory limit
# while it is read or decoded (a copy half as large again as the file beside
# it, or the 3 GB itself), the UTF-8 file when a window would take its text.
LARGE_FILE_BYTES = (256 << 20) + (4 << 20)
# What the program may map beyond what it holds once started, in that case:
# enough to read such a file and show the alerts, short of decoding it.
READ_BUDGET = 600 << 20


def large_file(name, head, piece, size=LARGE_FILE_BYTES):
    """A file of `head` and then `piece` again and again up to `size` bytes;
    sparse (zero bytes that take no disk) when `piece` is empty."""
    path = os.path.join(WORK, name)
    with open(path, "wb") as f:
        f.write(head)
        if piece:
            block = piece * ((1 << 20) // len(piece))
            while f.tell() + len(block) <= size:
                f.write(block)
        else:
            f.truncate(size)
    return path


def case_large_files_out_of_memory():
    """Under a limit of the address space (600 MB above what the started
    program maps), files of 260 MB in UTF-16, Windows Latin 1 and UTF-8 and a
    sparse one of 3 GB of zero bytes (read as UTF-16) are opened by the bus's
    Open (a second start), File > Open, a drop on the text and a drop on the
    drop window, and answered Open at "very large": each gets the alert "Out
    of memory", and after it the program runs, its windows come back, and a
    key typed lands in the first window (not under the sanitizers, which
    cannot run under a limit)."""
    if sanitized(SIVLO):
        print("large_files_out_of_memory: skipped (the sanitized program cannot run under a memory limit)")
        sys.exit(77)
    line = "Grüße aus Köln, 10 € – Ünïcödé\n"
    files = {
        "UTF-16": large_file("utf16.txt", b"\xff\xfe", line.encode("utf-16-le")),
        "Latin 1": large_file("latin1.txt", b"", "Crème brûlée, naïve façade, 10 £\n".encode("cp1252")),
        "zero bytes": large_file("zeros.txt", b"", b"", 3 << 30),
        "UTF-8": large_file("utf8.txt", b"", line.encode()),
    }
    # (what, way, file): every file by the bus's Open, which every start with
    # files and the file manager's "open with" take; the other ways each with
    # one that is not UTF-8.
    rows = [(f"{kind} by the bus's Open", "bus", kind) for kind in files] + [
        ("UTF-16 by File > Open", "menu", "UTF-16"),
        ("Latin 1 dropped on the text", "drop", "Latin 1"),
        ("zero bytes dropped on the drop window", "drop window", "zero bytes"),
    ]
    phases = [["front 0", "where 0 {where}", "dump {dump}"]]
    for _, way, kind in rows:
        if way == "drop window":
            phases.append(["iconize", "dump {dump}"])
        phases.append([f"open {files[kind]}", Program.WATCH] if way == "menu" else [Program.WATCH])
    drag_source = os.path.join(os.path.dirname(SIVLO), "sivlo_drag_source")
    started = []
    try:
        with xvfb_display() as display:
            x = X(display)
            program = Program(display, phases)
            try:
                program.where()
                program.dump()
                document = x.window_titled("Sivlo")
                limit = virtual_size(program.proc.pid) + READ_BUDGET
                resource.prlimit(program.proc.pid, resource.RLIMIT_AS, (limit, limit))
                typed = b""
                for what, way, kind in rows:
                    path = files[kind]
                    target = program.text_point
                    if way == "drop window":
                        program.go()
                        _, shown = program.dump()
                        check(f"{what}: iconized", shown.get("drop"), "1")
                        drop = x.soon(lambda shown: next((w for w, t in shown.items() if t == "Sivlo"
                                                          and w != document), None), "drop window")
                        if drop is None:
                            return
                        target = x.centre(drop)
                    said = None
                    if way in ("drop", "drop window"):
                        source = subprocess.Popen([drag_source, "--file", path, "1300", "900"],
                                                  env=program_env(display), stdin=subprocess.DEVNULL,
                                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                        started.append(source)
                        said = Lines(source.stdout)
                        said.until("ready")
                        x.window_titled("Drag source")
                    before = x.program_windows()
                    program.go()
                    if way == "bus":
                        code, err = second_start(SIVLO, [path], program_env(display), WORK, started, b"",
                                                 LARGE_TIMEOUT)
                        check(f"{what}: the second start's exit status", (code, err), (0, ""))
                    elif said is not None:
                        check(f"{what}: the drop taken", x.drag(said, (1380, 940), target), True)
                    print(f"{what}: asked to open", flush=True)
                    question = x.new_window(before, LARGE_TIMEOUT)
                    if question is None:
                        return
                    check(f"{what}: the question", x.title(question).endswith(" is very large."), True)
                    # Open, the button beside the default Cancel.
                    x.focused(question, f"{what}: the question")
                    x.xdotool("key", "Tab", "Return")
                    alert = x.new_window({**before, question: ""}, LARGE_TIMEOUT)
                    if alert is None:
                        return
                    check(f"{what}: the alert", x.title(alert), "Out of memory")
                    x.focused(alert, f"{what}: the alert")
                    x.xdotool("key", "Return")
                    check(f"{what}: the alert closed", x.gone(alert), True)
                    check(f"{what}: the program runs", program.proc.poll(), None)
                    if program.proc.poll() is not None:
                        failures.append(f"{what}: the program's standard error ends:\n{program.stderr()[-1500:]}")
                        return
                    # The keys in the first window, which the drop's program
                    # or the drop window may have had.
                    letter = chr(ord("a") + len(typed))
                    typed += letter.encode()
                    windows, _ = program.settle_watch(
                        lambda windows, _: windows.get(0, {}).get("text") == typed, f"{what}: a key typed after it",
                        "seen") if x.type_into(document, letter) else ({}, {})
                    check(f"{what}: the key typed after it", windows.get(0, {}).get("text"), typed)
                    check(f"{what}: no window for the file", sorted(windows), [0])
                    check(f"{what}: every window shown", [w["visible"] for w in windows.values()], ["1"])
            finally:
                program.finish(LARGE_TIMEOUT)
                for proc in started:
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()
    finally:
        for path in files.values():
            os.remove(path)
    check("said on standard error", program.stderr().count("not enough memory"), len(rows))


CASES = {
    "large_files_out_of_memory": case_large_files_out_of_memory,
    "line_too_long": case_line_too_long,
    "line_needs_memory": case_line_needs_memory,
    "drop_from_another_program": case_drop_from_another_program,
    "damaged_presets_at_start": case_damaged_presets_at_start,
    "first_click_after_alert": case_first_click_after_alert,
    "minimized_alert": case_minimized_alert,
    "titles": case_titles,
    "short_titles": case_short_titles,
}
if shutil.which("openbox") is None and CASE == "minimized_alert":
    raise SystemExit("openbox is not installed")
CASES[CASE]()
report(CASE)
