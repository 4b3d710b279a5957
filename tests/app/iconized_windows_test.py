#!/usr/bin/env python3
"""The drop window of the iconized mode and the windows that come back, with
the real program under Xvfb, driven by real X input (xdotool) and, where a
window manager decides, under openbox:

- drop: a text, then a plain-text file (its URL alone, as a file manager
  offers it), dragged from another program onto the drop window open a new
  document window each and end the iconized mode, without and with openbox
  (where the statistics window floats over every document window after);
- come_back: minimized document windows come back (on screen, un-minimized,
  raised and active) through a Window-menu entry, Bring All to Front and the
  end of the iconized mode, after a window restored by the window manager;
- floating: the statistics window stays above the document windows, and the
  drop window above every program's windows, whatever the user clicks;
- order: the windows come back from the iconized mode in the order the user
  left them, and the stacking order saved after it is the one on the screen.

Usage: iconized_windows_test.py PATH-TO-SIVLO CASE. Run inside a fresh HOME and
XDG folders and a private session bus (CTest does both). The program runs its
test hook (SIVLO_TEST_ACTIONS, see src/app/TestHook.h) in phases: each phase
after the first starts once the script says so, and its `dump` steps write a
file the script waits for."""

import contextlib
import os
import plistlib
import queue
import re
import shutil
import subprocess
import sys
import threading
import time

from sivlo_process import (PLIST, PhasedProgram, WindowManager, check, failures, program_env, report, soon, work_folder,
                           xvfb_display)

SIVLO, CASE = os.path.abspath(sys.argv[1]), sys.argv[2]
DRAG_SOURCE = os.path.join(os.path.dirname(SIVLO), "sivlo_drag_source")
WORK = work_folder("iconized-")

# Generous for a sanitized build on a busy machine: only a real failure waits
# this long.
START_TIMEOUT = 60
STEP_TIMEOUT = 20


class Screen:
    """The display as a window manager and the user see it."""

    def __init__(self, display):
        self.display = display

    def run(self, *args):
        return subprocess.run(list(args), env={**os.environ, "DISPLAY": self.display}, capture_output=True,
                              text=True, timeout=30, stdin=subprocess.DEVNULL).stdout

    def xdotool(self, *args):
        return self.run("xdotool", *args)

    def title(self, window):
        return self.xdotool("getwindowname", str(window)).rstrip("\n")

    def shown(self, cls="sivlo"):
        """{window: title} of the mapped top-level windows of the class."""
        ids = self.xdotool("search", "--onlyvisible", "--class", cls).split()
        return {int(i): self.title(i) for i in ids}

    def titled(self, title, cls="sivlo"):
        """The mapped window of that title once there is one (a failure when
        none comes)."""
        found = soon(lambda: next((w for w, t in self.shown(cls).items() if t == title), None), STEP_TIMEOUT)
        if found is None:
            failures.append(f"no window titled {title!r}; shown: {sorted(self.shown(cls).values())}")
        return found

    def state(self, window):
        """ICCCM's WM_STATE: "Normal", "Iconic", or "" (withdrawn)."""
        for line in self.run("xprop", "-id", str(window), "WM_STATE").splitlines():
            if "window state:" in line:
                return line.split(":", 1)[1].strip()
        return ""

    def active(self):
        out = self.xdotool("getactivewindow").strip()
        return int(out) if out.isdigit() else None

    def stacking(self):
        """The managed windows' titles, front first (the window manager's
        _NET_CLIENT_LIST_STACKING, which runs from the back)."""
        out = self.run("xprop", "-root", "_NET_CLIENT_LIST_STACKING")
        ids = [int(i, 16) for i in out.partition("#")[2].replace(",", " ").split()]
        return [self.title(i) for i in reversed(ids)]

    def server_stacking(self):
        """The titles of the mapped top-level windows in the X server's own
        stacking order, front first (without a window manager)."""
        mapped = self.shown()
        order = []
        for line in self.run("xwininfo", "-root", "-children").splitlines():
            window = line.split()[0] if line.strip().startswith("0x") else ""
            if window and int(window, 16) in mapped:
                order.append(mapped[int(window, 16)])
        return order

    def geometry(self, window):
        """(x, y, width, height) of the window on the screen (xwininfo's:
        xdotool's is off by the frame of a window manager)."""
        values = {}
        for line in self.run("xwininfo", "-id", str(window)).splitlines():
            key, _, value = line.strip().partition(":")
            if value.strip().lstrip("-").isdigit():
                values[key] = int(value)
        return (values.get("Absolute upper-left X", 0), values.get("Absolute upper-left Y", 0),
                values.get("Width", 0), values.get("Height", 0))

    def click(self, x, y):
        self.xdotool("mousemove", "--sync", str(x), str(y))
        time.sleep(0.1)
        self.xdotool("click", "1")

    def key(self, window, keys):
        """Keys typed into the window once it has the focus."""
        self.xdotool("windowactivate", "--sync", str(window))
        self.xdotool("key", "--clearmodifiers", keys)

    def drop_window(self):
        """The drop window (40 high) once it is on the screen."""
        found = soon(lambda: next((w for w, t in self.shown().items() if t == "Sivlo" and self.geometry(w)[3] == 40),
                                  None), STEP_TIMEOUT)
        if found is None:
            failures.append(f"no drop window; shown: {sorted(self.shown().values())}")
        return found

    def start_openbox(self):
        return WindowManager(self.display, WORK)


class Program(PhasedProgram):
    """The program with its hook steps in phases (see PhasedProgram)."""

    def __init__(self, display, phases):
        super().__init__(SIVLO, display, phases, WORK)

    def finish(self):
        """Lets the program quit (its last step) and checks that it ended
        well: a crash is a failure whatever the case checked."""
        super().finish()
        err = self.stderr()
        if "ERROR: AddressSanitizer" in err or "runtime error:" in err:
            failures.append(err[-3000:])


class DragSource:
    """The other program (sivlo_drag_source), its window on the screen. Its
    lines ("ready", "dragging", "over ACTION" as the target answers, then the
    action a drag took) are read as they come."""

    def __init__(self, screen, *args):
        self.screen = screen
        self.proc = subprocess.Popen([DRAG_SOURCE, *args, "200", "200"], env=program_env(screen.display),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True)
        self.lines = queue.Queue()
        for stream in (self.proc.stdout, self.proc.stderr):
            threading.Thread(target=self._read, args=(stream,), daemon=True).start()
        self.window = None
        if self.line(lambda line: line in ("ready", None), START_TIMEOUT) == "ready":
            self.window = screen.titled("Drag source", cls="sivlo_drag_source")
        else:
            failures.append("the drag source did not start")

    def _read(self, stream):
        for line in stream:
            self.lines.put(line.strip())
        self.lines.put(None)

    def line(self, wanted, timeout):
        """The first line that wanted(line) accepts (None once the program has
        ended), or None after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                return None
            if wanted(line):
                return line

    def drag(self, to):
        """Presses on the window, moves the pointer in steps as a hand does
        and, once the target under it has answered that it takes a copy, lets
        go at `to`; answers what the drop did ("copy" when it was taken)."""
        x, y, w, h = self.screen.geometry(self.window)
        (fx, fy), (tx, ty) = (x + w // 2, y + h // 2), to
        self.screen.xdotool("mousemove", "--sync", str(fx), str(fy))
        self.screen.xdotool("mousedown", "1")
        for step in range(1, 11):
            self.screen.xdotool("mousemove", str(fx + (tx - fx) * step // 10), str(fy + (ty - fy) * step // 10))
            time.sleep(0.05)
        # The answer to the last place, not one from the way there.
        if self.line(lambda line: line in ("over copy", None), STEP_TIMEOUT) != "over copy":
            failures.append("the drop window did not take the drag")
        time.sleep(0.3)
        self.screen.xdotool("mouseup", "1")
        return self.line(lambda line: line is None or not line.startswith("over "), STEP_TIMEOUT)

    def end(self):
        self.proc.kill()
        self.proc.wait()


@contextlib.contextmanager
def drag_source(screen, *args):
    """A DragSource for the block. It runs on until the block ends: the drop
    is read from it after the drag has ended for it."""
    source = DragSource(screen, *args)
    try:
        yield source
    finally:
        source.end()


def drop_cases(with_openbox):
    """Iconized, a text dragged from another program onto the drop window;
    iconized again, a plain-text file: each opens in a new document window,
    the program lives on, every window comes back and the mode ends."""
    path = os.path.join(WORK, "dropped file.txt")
    with open(path, "wb") as f:
        f.write(b"file text\n")
    with xvfb_display() as display:
        screen = Screen(display)
        wm = screen.start_openbox() if with_openbox else None
        program = Program(display, [["iconize", "dump {dump}"], ["dump {dump}"], ["iconize", "dump {dump}"],
                                    ["dump {dump}"]])
        try:
            for kind, source_args, number, text in (("text", ["EXT"], 1, b"EXT"),
                                                    ("file", ["--file", path], 2, b"file text\n")):
                _, _, shown = program.dump()
                check(f"{kind}: iconized", (shown.get("iconized"), shown.get("drop")), ("1", "1"))
                drop = screen.drop_window()
                if drop is None:
                    return
                x, y, w, h = screen.geometry(drop)
                with drag_source(screen, *source_args) as source:
                    if source.window is None:
                        return
                    check(f"{kind}: the drop taken", source.drag((x + w // 2, y + h // 2)), "copy")
                    # Once the program has read the drop (from the other
                    # program) and taken the drop window away.
                    check(f"{kind}: the drop window gone", soon(lambda: drop not in screen.shown(), STEP_TIMEOUT),
                          True)
                    program.go()
                    windows, _, shown = program.dump()
                check(f"{kind}: the program still runs", program.proc.poll(), None)
                check(f"{kind}: the new window's text", windows.get(number, {}).get("text"), text)
                check(f"{kind}: every window back", [w["visible"] for w in windows.values()],
                      ["1"] * (number + 1))
                check(f"{kind}: the mode ended", (shown.get("iconized"), shown.get("drop")), ("0", "0"))
                if with_openbox:
                    # The statistics window (a first start shows it) floats
                    # over every document window again, the new one too.
                    def stats_over():
                        titles = screen.stacking()
                        documents = [n for n, t in enumerate(titles) if re.fullmatch(r"Sivlo( [0-9]+)?", t)]
                        return "Statistics" in titles and len(documents) == number + 1 \
                            and titles.index("Statistics") < min(documents)
                    check(f"{kind}: the statistics window over every document window (front first: "
                          f"{screen.stacking()})", bool(soon(stats_over, STEP_TIMEOUT)), True)
                program.go()
        finally:
            program.finish()
            if wm is not None:
                wm.stop()


def case_drop():
    drop_cases(with_openbox=False)


def case_drop_openbox():
    drop_cases(with_openbox=True)


def case_come_back():
    """Under openbox, with two document windows and the statistics window
    (a first start shows it): minimized by Ctrl+M, "Sivlo 1" chosen in the
    Window menu comes back alone; Bring All to Front brings both back; a
    window minimized, restored by the window manager, then iconized comes back
    with the drop window's icon clicked, in front and active as the user had
    it."""
    with xvfb_display() as display:
        screen = Screen(display)
        wm = screen.start_openbox()
        program = Program(display, [["new", "dump {dump}"], ["entry 1", "dump {dump}"],
                                    ["menu MenuWindowBringAllToFront", "dump {dump}"], ["dump {dump}"]])
        try:
            program.dump()
            first, second = screen.titled("Sivlo"), screen.titled("Sivlo 1")
            stats = screen.titled("Statistics")
            if None in (first, second, stats):
                return

            def states():
                return screen.state(first), screen.state(second)

            def came_back(what, window, states_wanted):
                wanted = (states_wanted, window)
                got = soon(lambda: (states(), screen.active()) == wanted and wanted, STEP_TIMEOUT)
                check(f"{what}: (states, active window)", (states(), screen.active()) if not got else got, wanted)

            screen.key(second, "ctrl+m")
            check("minimized", soon(lambda: states() == ("Iconic", "Iconic"), STEP_TIMEOUT) and states(),
                  ("Iconic", "Iconic"))
            program.go()
            came_back("Sivlo 1 chosen", second, ("Iconic", "Normal"))

            screen.key(second, "ctrl+m")
            soon(lambda: states() == ("Iconic", "Iconic"), STEP_TIMEOUT)
            program.go()
            came_back("Bring All to Front", second, ("Normal", "Normal"))

            screen.key(second, "ctrl+m")
            soon(lambda: states() == ("Iconic", "Iconic"), STEP_TIMEOUT)
            # One restored by the window manager, as the user's Alt+Tab does.
            screen.xdotool("windowactivate", "--sync", str(first))
            check("restored by the window manager", soon(lambda: states() == ("Normal", "Iconic"), STEP_TIMEOUT),
                  True)
            screen.key(first, "ctrl+alt+m")
            drop = screen.drop_window()
            if drop is None:
                return
            x, y, _, _ = screen.geometry(drop)
            screen.click(x + 20, y + 19)
            # The window the user had in front (restored by the window
            # manager) is in front and active again.
            wanted = (("Normal", "Normal"), first, True)

            def now():
                return states(), screen.active(), stats in screen.shown()

            got = soon(lambda: now() == wanted, STEP_TIMEOUT)
            check("the icon clicked: (states, active window, statistics shown)", wanted if got else now(), wanted)
            program.go()
            program.dump()
        finally:
            program.finish()
            wm.stop()


def case_floating():
    """Under openbox: the statistics window stays above the document windows
    when the user clicks one; the drop window stays above another program's
    window brought to the front."""
    with xvfb_display() as display:
        screen = Screen(display)
        wm = screen.start_openbox()
        program = Program(display, [["new", "dump {dump}"], ["iconize", "dump {dump}"]])
        try:
            program.dump()
            first, second = screen.titled("Sivlo"), screen.titled("Sivlo 1")
            if None in (first, second, screen.titled("Statistics")):
                return
            # The second one dragged aside, where its title bar shows below the first.
            screen.xdotool("windowmove", "--sync", str(second), "300", "1010")
            for window in (first, second, first):
                x, y, w, h = screen.geometry(window)
                # Its title bar's left end: never under the statistics window.
                screen.click(x + 40, y - 8)
                wanted = ["Statistics", screen.title(window)]
                soon(lambda: screen.stacking()[:2] == wanted, STEP_TIMEOUT)
                check(f"{wanted[1]} clicked: front first", screen.stacking()[:2], wanted)

            program.go()
            program.dump()
            drop = screen.drop_window()
            with drag_source(screen, "other") as source:
                other = source.window
                if None in (drop, other):
                    return
                screen.xdotool("windowactivate", "--sync", str(other))
                wanted = (other, ["Sivlo", "Drag source"])
                soon(lambda: (screen.active(), screen.stacking()[:2]) == wanted, STEP_TIMEOUT)
                check("another program active: (active window, front first)",
                      (screen.active(), screen.stacking()[:2]), wanted)
        finally:
            program.finish()
            wm.stop()


def case_order():
    """Four document windows, the first brought to the front, iconized and
    brought back with the drop window's icon: the one the user had in front
    is in front again, the others behind it in the order they stood, and
    the quit saves that order. Without a window manager, whose focus on each
    window it maps would mend the program's record by chance."""
    with xvfb_display() as display:
        screen = Screen(display)
        program = Program(display, [["new", "new", "new", "front 0", "iconize", "dump {dump}"], ["dump {dump}"]])
        try:
            program.dump()
            drop = screen.drop_window()
            if drop is None:
                return
            x, y, _, _ = screen.geometry(drop)
            screen.click(x + 20, y + 19)
            documents = ["Sivlo", "Sivlo 3", "Sivlo 2", "Sivlo 1"]

            def on_screen():
                return [t for t in screen.server_stacking() if t in documents]

            soon(lambda: on_screen() == documents, STEP_TIMEOUT)
            check("on the screen, front first", on_screen(), documents)
            program.go()
            check("the program's record, front first", program.dump()[1], "|".join(documents) + "|")
        finally:
            program.finish()
        with open(PLIST, "rb") as f:
            check("the saved order", plistlib.load(f).get("OrderOpenDocuments"), documents)


CASES = {
    "drop": case_drop,
    "drop_openbox": case_drop_openbox,
    "come_back": case_come_back,
    "floating": case_floating,
    "order": case_order,
}
if shutil.which("openbox") is None and CASE not in ("drop", "order"):
    raise SystemExit("openbox is not installed")
CASES[CASE]()
report(CASE)
