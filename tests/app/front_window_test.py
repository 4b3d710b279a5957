#!/usr/bin/env python3
"""Which window is in front, floats over the others and has the keys, as the
window manager (openbox) shows it: the real program under Xvfb, its windows'
stacking (_NET_CLIENT_LIST_STACKING), the active window (_NET_ACTIVE_WINDOW),
WM_TRANSIENT_FOR and the frames (_NET_FRAME_EXTENTS) read from the X server,
keys and clicks sent through it with xdotool. Each look waits for the state
it needs (one generous deadline), so that a busy machine only makes it
slower.

- statistics_over_restored_windows: the statistics window floats over every
  document window of a restored session;
- warning_takes_the_keys: a warning at start (more windows than a start
  restores; a damaged settings file) is active at once, the keys typed are
  its, and Return answers it;
- double_click_on_the_drop_window: the window that comes back from the
  iconized mode has the keys, whatever the second click of a double-click
  hit;
- iconized_keeps_the_front_window: the windows come back in the user's order,
  the front one in front and active; the window that the tray's Collect
  Selected Text writes into while iconized is the one shown in front;
- first_start_with_a_file: `sivlo FILE` as a first start shows the file's
  window in front and active;
- statistics_clear_of_title_bars: the statistics window at its own place
  covers no title bar of Preferences or of the About box;
- restored_wholly_on_screen: windows saved partly off the screen come back
  with the whole frame, title bar included, on it, smaller where need be;
- panels_wholly_on_screen: the statistics, Find & Replace and drop windows
  saved near the screen's corner, and the drop window at its first place on a
  fresh profile, open with the whole frame, title bar included, on the
  screen;
- find_hides_with_the_documents: in the iconized mode Find & Replace and the
  statistics window are hidden with the documents, a click where Replace All
  was reaches no hidden text, and both come back with the documents;
- window_manager_restarted: a window manager that exits is seen going and
  started again, and the program's windows are managed by the new one;
- refused_float_asked_a_few_times: under a window manager of the test's own
  that never stacks the statistics window over the documents, the program
  asks a few times to raise it, then no more until it opens another window;
- dialog_gives_the_keys_back: under a window manager of the test's own that
  gives the keys to no window, the keys typed once File > Open's dialog has
  gone land in the window under it, or in the file's new window, which the
  program asked once to come to the front;
- windows_fit_1024x600, windows_fit_1280x720, windows_fit_1600x1000: on a
  screen of that size every kind of window (the first, a new and restored
  document windows, Statistics, Find & Replace, Preferences, the About box, a
  viewer, the preset list and editor, an alert, the drop window) opens with
  its whole frame on the work area (_NET_WORKAREA) and asks for no minimum
  size (WM_NORMAL_HINTS) that would not fit there; Window > Zoom fills the
  work area; the statistics window at its own place leaves the tabs of the
  document's side panel in sight.

Usage: front_window_test.py PATH-TO-SIVLO CASE. Run inside a fresh HOME and
XDG folders and a private session bus (CTest does both)."""

import ctypes
import ctypes.util
import os
import re
import select
import subprocess
import sys
import threading
import time
import urllib.parse

from sivlo_process import (PLIST, PhasedProgram, check, enc, failures, read_program, report, session_window, settled,
                           window_ids, window_manager, window_title, work_folder, write_session_windows, xdotool, xprop,
                           xvfb_display)

SIVLO, CASE = os.path.abspath(sys.argv[1]), sys.argv[2]
WORK = work_folder("front-")
FOLDER = os.path.dirname(PLIST)
# A sanitized program's start on a machine whose load average is above 10.
START_TIMEOUT = 120
SCREEN = (0, 0, 1600, 1200)
DOCUMENT = re.compile(r"Sivlo( [0-9]+)?")


class Desktop:
    """The display as the window manager holds it."""

    def __init__(self, display):
        self.display = display
        self.names = {}

    def title(self, window):
        if window not in self.names:
            name = xdotool(self.display, "getwindowname", str(window)).rstrip("\n")
            if not name:
                return ""
            self.names[window] = name
        return self.names[window]

    def stacking(self):
        """The managed windows' ids, front first."""
        return list(reversed(window_ids(xprop(self.display, "-root", "_NET_CLIENT_LIST_STACKING"))))

    def stacked_titles(self):
        return [self.title(w) for w in self.stacking()]

    def active(self):
        ids = window_ids(xprop(self.display, "-root", "_NET_ACTIVE_WINDOW"))
        return ids[0] if ids and ids[0] else None

    def active_title(self):
        window = self.active()
        return self.title(window) if window else None

    def find(self, title):
        return next((w for w in self.stacking() if self.title(w) == title), None)

    def transient_for(self, window):
        ids = window_ids(xprop(self.display, "-id", str(window), "WM_TRANSIENT_FOR"))
        return ids[0] if ids else None

    def window_type(self, window):
        return xprop(self.display, "-id", str(window), "_NET_WM_WINDOW_TYPE")

    def info(self, window):
        """xwininfo's numbers of the window, and its map state."""
        info = {}
        for line in subprocess.run(["xwininfo", "-id", str(window)], env=dict(os.environ, DISPLAY=self.display),
                                   capture_output=True, text=True, timeout=30).stdout.splitlines():
            key, _, value = line.strip().partition(":")
            if value.strip().lstrip("-").isdigit():
                info[key] = int(value)
            elif key == "Map State":
                info[key] = value.strip()
        return info

    def content(self, window):
        """The top left corner of the window's content on the screen."""
        info = self.info(window)
        return info.get("Absolute upper-left X", 0), info.get("Absolute upper-left Y", 0)

    def visible(self, window):
        return self.info(window).get("Map State") == "IsViewable"

    def minimum(self, window):
        """The minimum size the window asks the window manager for
        (WM_NORMAL_HINTS); (0, 0) when it asks for none."""
        hints = xprop(self.display, "-id", str(window), "WM_NORMAL_HINTS")
        found = re.search(r"minimum size: ([0-9]+) by ([0-9]+)", hints)
        return (int(found.group(1)), int(found.group(2))) if found else (0, 0)

    def work_area(self):
        """(left, top, width, height) of the work area, the screen less the
        desktop's panels, as the window manager gives it (_NET_WORKAREA)."""
        numbers = [int(n) for n in re.findall(r"[0-9]+", xprop(self.display, "-root",
                                                                "_NET_WORKAREA").partition("=")[2])]
        return tuple(numbers[:4]) if len(numbers) >= 4 else None

    def frame(self, window):
        """(left, top, width, height) of the window's frame, title bar
        included: where the X server has its content, widened by the frame
        the window manager drew around it."""
        info = self.info(window)
        extents = [int(n) for n in re.findall(r"-?[0-9]+", xprop(self.display, "-id", str(window),
                                                                 "_NET_FRAME_EXTENTS").partition("=")[2])]
        left, right, top, bottom = extents if len(extents) == 4 else (0, 0, 0, 0)
        x, y = info.get("Absolute upper-left X", 0), info.get("Absolute upper-left Y", 0)
        return (x - left, y - top, info.get("Width", 0) + left + right, info.get("Height", 0) + top + bottom,
                top)


class Program(PhasedProgram):
    """The program with its hook steps in phases (see PhasedProgram), its
    files in `folder`: a phase's "watch {dump} {until}" shows its windows
    until watched() has seen what it waits for."""

    # Every wait, for a dump as for the quit, as long as the script's start.
    START_TIMEOUT = STEP_TIMEOUT = QUIT_TIMEOUT = FAILED_QUIT_TIMEOUT = START_TIMEOUT

    def __init__(self, display, phases, env=None, args=(), folder=WORK):
        super().__init__(SIVLO, display, phases, folder, env, args, cwd=WORK)

    def names(self, n):
        return {**super().names(n), "until": self.file("until", n), "where": self.file("where", n)}

    def where(self):
        """The phase's `where`: ({tab: (x, y)}, {element name: (x, y)})."""
        tabs, elements = {}, {}
        if not self.written("where"):
            failures.append(f"no where in phase {self.phase}")
            return tabs, elements
        with open(self.file("where", self.phase)) as f:
            for line in f:
                kind, *fields = line.split()
                if kind in ("tab", "element") and len(fields) == 3:
                    name, x, y = fields
                    if kind == "tab":
                        tabs[int(name)] = (int(x), int(y))
                    else:
                        elements.setdefault(urllib.parse.unquote(name), (int(x), int(y)))
        return tabs, elements

    def watched(self, what, ready):
        """The windows as the phase's `watch {dump} {until}` writes them,
        once ready(windows) holds; the watch ends then."""
        return self.settle_watch(lambda windows, _: ready(windows), what, "until")[0]

    def finish(self):
        """Ends every watch and lets the program quit; after any failure,
        the end of its standard error among the failures."""
        for n in range(self.phase + 1):
            open(self.file("until", n), "w").close()
        super().finish()
        if failures:
            failures.append("the program's standard error:\n" + self.stderr()[-4000:])


def write_session(windows, order, **settings):
    write_session_windows(windows, order, settings)


title = window_title


def started(display, phases, what, **keys):
    """The program, once the windows titled `what` are all managed."""
    program = Program(display, phases, **keys)
    desktop = Desktop(display)
    settled(lambda: set(desktop.stacked_titles()), lambda shown: set(what) <= shown,
            f"the windows {sorted(what)} on the screen", START_TIMEOUT, program.proc)
    return program, desktop


def floats_over_documents(desktop, floating="Statistics"):
    """(the floating window's place, the document windows' places) in the
    stacking, front first."""
    titles = desktop.stacked_titles()
    return titles.index(floating) if floating in titles else None, \
        [n for n, t in enumerate(titles) if DOCUMENT.fullmatch(t)]


def case_statistics_over_restored_windows():
    # Three windows restored, the statistics window open: it stays over
    # every document window once the restore has stacked them, and the front
    # restored window is active.
    write_session([session_window(title(n), f"text {n}", MainWDLeft=60 + 40 * n) for n in range(3)],
                  [title(n) for n in (2, 0, 1)], StatWDOpened=True)
    with xvfb_display() as display, window_manager(display, WORK):
        program, desktop = started(display, [["dump {dump}"]], {"Sivlo", "Sivlo 1", "Sivlo 2", "Statistics"})
        try:
            program.dump()

            def over(look):
                place, documents = look
                return place is not None and documents and place < min(documents)
            seen = settled(lambda: floats_over_documents(desktop), over,
                           "the statistics window over every document window")
            check("stacking, front first", over(seen), True)
            root = re.search(r"Window id: (0x[0-9a-f]+)", subprocess.run(
                ["xwininfo", "-root"], env=dict(os.environ, DISPLAY=display), capture_output=True, text=True,
                timeout=30).stdout)
            check("the statistics window transient for the whole group",
                  desktop.transient_for(desktop.find("Statistics")), int(root.group(1), 16) if root else None)
            settled(desktop.active_title, lambda t: t == "Sivlo 2", "the front restored window active")
        finally:
            program.finish()


def case_warning_takes_the_keys():
    # A warning at start is active at once: keys typed go to it, not into
    # the selected text of the window behind, and Return answers it.
    def too_many():
        write_session([session_window(title(n), f"text {n}", MainWDFieldSelLength=6) for n in range(4)],
                      [title(n) for n in (1, 0, 2, 3)])

    def damaged():
        os.makedirs(FOLDER, exist_ok=True)
        with open(PLIST, "wb") as f:
            f.write(b"bplist00 cut short")

    for name, prepare, env, front, text in (
            ("the session limit", too_many, {"SIVLO_TEST_MAX_WINDOWS": "2"}, "Sivlo 1", b"text 1"),
            ("a damaged settings file", damaged, {}, "Sivlo", None)):
        prepare()
        with xvfb_display() as display, window_manager(display, WORK):
            program = Program(display, [[], ["dump {dump}"]], env=env)
            desktop = Desktop(display)
            try:
                def box():
                    return next((w for w in desktop.stacking() if "DIALOG" in desktop.window_type(w)), 0)
                warning = settled(box, lambda w: w != 0, f"{name}: the warning", START_TIMEOUT, program.proc)
                if not warning:
                    continue
                settled(desktop.active, lambda w: w == warning, f"{name}: the warning active")
                xdotool(display, "type", "--delay", "60", "abc")
                xdotool(display, "key", "Return")
                settled(box, lambda w: w == 0, f"{name}: Return answered the warning")
                program.go()
                windows, _, _ = program.dump()
                texts = {w["title"]: w["text"] for w in windows.values()}
                check(f"{name}: the keys typed in no window", [t for t, x in texts.items() if b"abc" in x], [])
                if text is not None:
                    check(f"{name}: the front window's text", texts.get(front), text)
                settled(desktop.active_title, lambda t: t == front, f"{name}: the front window active after")
            finally:
                program.finish()
        for old in [PLIST] + [os.path.join(FOLDER, f) for f in os.listdir(FOLDER) if ".bad" in f]:
            if os.path.exists(old):
                os.remove(old)


def drop_window(desktop):
    """The drop window (the small "Sivlo" of 40 pixels' content) once shown."""
    def find():
        for w in desktop.stacking():
            if desktop.title(w) == "Sivlo":
                frame = desktop.frame(w)
                # (A window gone meanwhile has no frame.)
                if 0 < frame[3] - frame[4] <= 60:
                    return w, frame
        return None
    return settled(find, lambda found: found is not None, "the drop window", START_TIMEOUT)


def case_double_click_on_the_drop_window():
    # Iconized with two windows, "Sivlo 1" in front: a double-click on the
    # icon ends the mode with the first click; the second lands wherever it
    # lands, and "Sivlo 1" comes back active, taking the keys typed next.
    with xvfb_display() as display, window_manager(display, WORK):
        program, desktop = started(display, [["new", "iconize"], ["watch {dump} {until}"]], {"Sivlo"})
        try:
            found = drop_window(desktop)
            if not found:
                return
            _, (x, y, _, _, bar) = found
            program.go()
            xdotool(display, "mousemove", "--sync", str(x + 22), str(y + bar + 19))
            xdotool(display, "click", "--repeat", "2", "--delay", "120", "1")
            settled(desktop.active_title, lambda t: t == "Sivlo 1", "the front window active after the double-click")
            xdotool(display, "type", "--delay", "60", "kk")
            seen = program.watched("the keys in the front window", lambda w: w.get(1, {}).get("text") == b"kk")
            check("the keys typed in the front window", seen.get(1, {}).get("text"), b"kk")
        finally:
            program.finish()


def case_iconized_keeps_the_front_window():
    # Four windows, "Sivlo 1" brought to the front, iconized and brought back
    # with the icon: "Sivlo 1" is in front and active, the others in the
    # order they stood.
    with xvfb_display() as display, window_manager(display, WORK):
        program, desktop = started(display, [["new", "new", "new", "front 1", "iconize"]], {"Sivlo"})
        try:
            found = drop_window(desktop)
            if not found:
                return
            _, (x, y, _, _, bar) = found
            xdotool(display, "mousemove", "--sync", str(x + 22), str(y + bar + 19))
            xdotool(display, "click", "1")
            wanted = ["Sivlo 1", "Sivlo 3", "Sivlo 2", "Sivlo"]
            seen = settled(lambda: ([t for t in desktop.stacked_titles() if DOCUMENT.fullmatch(t)],
                                    desktop.active_title()),
                           lambda look: look == (wanted, "Sivlo 1"), "the windows back in the user's order")
            check("the windows back, front first, and the active one", seen, (wanted, "Sivlo 1"))
        finally:
            program.finish()
    # Two windows, "Sivlo" in front; iconized, the tray's Collect Selected
    # Text writes into "Sivlo", which comes back in front and active.
    with xvfb_display() as display, window_manager(display, WORK):
        selection = subprocess.Popen(["xsel", "--primary", "--input", "--nodetach"],
                                     env=dict(os.environ, DISPLAY=display), stdin=subprocess.PIPE)
        selection.stdin.write(b"collected")
        selection.stdin.close()
        program, desktop = started(display, [["new", "front 0", "iconize"], ["tray-collect"], ["dump {dump}"]],
                                   {"Sivlo"})
        try:
            drop_window(desktop)
            program.go()
            seen = settled(lambda: ([t for t in desktop.stacked_titles() if DOCUMENT.fullmatch(t)],
                                    desktop.active_title()),
                           lambda look: look == (["Sivlo", "Sivlo 1"], "Sivlo"), "the window written into in front")
            check("the window written into: front first, active", seen, (["Sivlo", "Sivlo 1"], "Sivlo"))
            program.go()
            windows, _, _ = program.dump()
            check("the collected text", b"collected" in windows.get(0, {}).get("text", b""), True)
        finally:
            program.finish()
            selection.kill()
            selection.wait()


def case_first_start_with_a_file():
    path = os.path.join(WORK, "named.txt")
    with open(path, "wb") as f:
        f.write(b"named file")
    with xvfb_display() as display, window_manager(display, WORK):
        program, desktop = started(display, [["dump {dump}"]], {"Sivlo", "Sivlo 1"}, args=[path])
        try:
            windows, _, _ = program.dump()
            check("the file's window", windows.get(1, {}).get("text"), b"named file")
            seen = settled(lambda: ([t for t in desktop.stacked_titles() if DOCUMENT.fullmatch(t)][:1],
                                    desktop.active_title()),
                           lambda look: look == (["Sivlo 1"], "Sivlo 1"), "the file's window in front and active")
            check("the file's window in front and active", seen, (["Sivlo 1"], "Sivlo 1"))
        finally:
            program.finish()


def covers_title_bar(frame, other):
    """Whether `frame` lies over the title bar of `other` (both frames with
    the height of their title bar last)."""
    x, y, w, h, _ = frame
    ox, oy, ow, _, bar = other
    return x < ox + ow and ox < x + w and y < oy + bar and oy < y + h


def case_statistics_clear_of_title_bars():
    # A first start: the statistics window shows at its own place. Then
    # Preferences and the About box are opened, each placed by the program:
    # the floating statistics window covers neither's title bar. And opened
    # at its own place after them, it covers none either.
    with xvfb_display() as display, window_manager(display, WORK):
        program, desktop = started(display, [["menu MenuPreferences"], ["menu AppleAboutSivlo"],
                                             ["menu MenuWindowStat", "menu MenuWindowStat"]],
                                   {"Sivlo", "Statistics"})
        try:
            for opened in ("Preferences", "About Sivlo"):
                program.go()
                window = settled(lambda: next((w for w in desktop.stacking()
                                               if desktop.title(w).startswith(opened)), None),
                                 lambda w: w is not None, f"{opened} on the screen")
                if window is None:
                    continue
                stats = settled(lambda: desktop.find("Statistics"), lambda w: w is not None,
                                "the statistics window on the screen")
                if stats is None:
                    continue
                look = settled(lambda: (desktop.frame(stats), desktop.frame(window)),
                               lambda frames: frames[1][4] > 0 and not covers_title_bar(*frames),
                               f"{opened}'s title bar clear of the statistics window")
                check(f"the statistics window over {opened}'s title bar", covers_title_bar(*look), False)
            program.go()
            settled(lambda: desktop.find("Statistics"), lambda w: w is not None, "the statistics window again")
            stats = desktop.find("Statistics")
            for opened in ("Preferences", "About Sivlo"):
                window = next((w for w in desktop.stacking() if desktop.title(w).startswith(opened)), None)
                if stats and window:
                    check(f"the statistics window, opened again, over {opened}'s title bar",
                          covers_title_bar(desktop.frame(stats), desktop.frame(window)), False)
        finally:
            program.finish()


def wholly_on_screen(frame):
    """Whether a frame (as Desktop.frame gives it) lies whole on the screen,
    its title bar drawn."""
    x, y, w, h, bar = frame
    return bar > 0 and x >= 0 and y >= 0 and x + w <= SCREEN[2] and y + h <= SCREEN[3]


def shown_part(frame):
    """Width x height of the part of a frame that lies on the screen."""
    x, y, w, h, _ = frame
    return f"{max(0, min(x + w, SCREEN[2]) - max(x, 0))}x{max(0, min(y + h, SCREEN[3]) - max(y, 0))}"


def case_restored_wholly_on_screen():
    # Saved where their frames would reach past the screen's bottom, its
    # right edge, above its top; and taller than the screen: each comes back
    # with its whole frame on the screen (1600 by 1200), smaller where it
    # cannot fit.
    places = [dict(MainWDLeft=60, MainWDTop=800), dict(MainWDLeft=1200, MainWDTop=100),
              dict(MainWDLeft=100, MainWDTop=0), dict(MainWDLeft=100, MainWDTop=300, MainWDHeight=1400)]
    write_session([session_window(title(n), f"text {n}", **place) for n, place in enumerate(places)],
                  [title(n) for n in range(len(places))])
    with xvfb_display() as display, window_manager(display, WORK):
        names = {title(n) for n in range(len(places))}
        program, desktop = started(display, [["dump {dump}"]], names)
        try:
            program.dump()

            def frames():
                return {desktop.title(w): desktop.frame(w) for w in desktop.stacking()
                        if desktop.title(w) in names}

            seen = settled(frames, lambda f: len(f) == len(places) and all(map(wholly_on_screen, f.values())),
                           "every frame whole on the screen")
            for name, frame in sorted(seen.items()):
                check(f"{name}: the frame {frame} on the screen", wholly_on_screen(frame), True)
        finally:
            program.finish()


def case_panels_wholly_on_screen():
    # The windows the program places itself, each checked as soon as it is
    # on the screen: saved with their top left corner 10 pixels inside the
    # screen's bottom right corner (the statistics window shown at start,
    # Find & Replace opened, then the drop window of the iconized mode); and
    # on a fresh profile the drop window at its first place.
    corner = dict(StatWDOpened=True, StatWDLeft=SCREEN[2] - 10, StatWDTop=SCREEN[3] - 10,
                  FindWDLeft=SCREEN[2] - 10, FindWDTop=SCREEN[3] - 10,
                  IconizeWDLeft=SCREEN[2] - 10, IconizeWDTop=SCREEN[3] - 10)
    for name, settings in (("saved near the corner", corner), ("a fresh profile", None)):
        if settings is not None:
            write_session([session_window(title(0), "text")], [title(0)], **settings)
        elif os.path.exists(PLIST):
            os.remove(PLIST)
        with xvfb_display() as display, window_manager(display, WORK):
            opened = {"Sivlo", "Statistics"} if settings else {"Sivlo"}
            program, desktop = started(display, [[], ["menu MenuEditFindPanel"], ["iconize"]], opened,
                                       folder=work_folder("front-run-"))
            try:
                def placed(window_name, find):
                    window = settled(find, lambda w: w is not None, f"{name}: {window_name} on the screen")
                    if window is None:
                        return
                    frame = settled(lambda: desktop.frame(window), wholly_on_screen,
                                    f"{name}: {window_name}'s whole frame on the screen")
                    print(f"{name}: {window_name}: frame {frame[:4]}, {shown_part(frame)} of it on the screen",
                          flush=True)
                    check(f"{name}: {window_name}'s frame {frame} whole on the screen", wholly_on_screen(frame),
                          True)
                if settings:
                    placed("the statistics window", lambda: desktop.find("Statistics"))
                program.go()
                if settings:
                    placed("Find & Replace", lambda: desktop.find("Find & Replace"))
                program.go()
                placed("the drop window", lambda: (drop_window(desktop) or (None,))[0])
            finally:
                program.finish()


def case_find_hides_with_the_documents():
    # A document (placed clear of the panel) with "one two one", the
    # statistics window and Find & Replace open, "one" to be replaced by
    # nothing. Iconized: Find & Replace and the statistics window are hidden
    # with the document, and a click where Replace All was changes no text.
    # Back from the iconized mode, both show again, and the same click
    # replaces.
    write_session([session_window(title(0), "", MainWDLeft=630, MainWDTop=340)], [title(0)],
                  StatWDOpened=True, FindWDLeft=20, FindWDTop=60)
    text = b"one two one"
    with xvfb_display() as display, window_manager(display, WORK):
        program, desktop = started(display, [[], [f"text 0 {enc(text)}", "select 0 0 3", "dump {dump}"], ["iconize"],
                                             ["dump {dump}"], ["watch {dump} {until}"]], {"Sivlo", "Statistics"})
        try:
            # Edit > Find > Use Selection for Find, by its keys, once the
            # text is selected.
            program.go()
            program.dump()
            settled(desktop.active_title, lambda t: t == "Sivlo", "the document active")
            xdotool(display, "key", "--clearmodifiers", "ctrl+e")
            find = settled(lambda: desktop.find("Find & Replace"), lambda w: w is not None, "Find & Replace")
            if find is None:
                return
            settled(lambda: desktop.frame(find), lambda f: f[4] > 0, "Find & Replace framed")
            content = desktop.content(find)
            replace_all = (str(content[0] + 86), str(content[1] + 218))

            program.go()
            drop = drop_window(desktop)
            if not drop:
                return
            shown = settled(lambda: set(desktop.stacked_titles()) & {"Find & Replace", "Statistics", "Sivlo"},
                            lambda titles: titles <= {"Sivlo"}, "Find & Replace and Statistics hidden")
            check("iconized: the windows that act on a document on the screen",
                  sorted(shown & {"Find & Replace", "Statistics"}), [])
            xdotool(display, "mousemove", "--sync", *replace_all)
            xdotool(display, "click", "1")
            program.go()
            windows, _, info = program.dump()
            check("iconized: the hidden document's text after a click where Replace All was",
                  windows.get(0, {}).get("text"), text)
            check("iconized", info.get("iconized"), "1")

            _, (dx, dy, _, _, dbar) = drop
            xdotool(display, "mousemove", "--sync", str(dx + 22), str(dy + dbar + 19))
            xdotool(display, "click", "1")
            settled(lambda: set(desktop.stacked_titles()), lambda titles: {"Find & Replace", "Statistics"} <= titles,
                    "Find & Replace and Statistics back with the documents")
            settled(lambda: desktop.visible(find), bool, "Find & Replace mapped again")
            program.go()
            xdotool(display, "mousemove", "--sync", *replace_all)
            xdotool(display, "click", "1")
            # The click reaches the program a moment later on a busy machine.
            windows = program.watched("the text replaced", lambda w: w.get(0, {}).get("text") == b" two ")
            check("back: the document's text after Replace All", windows.get(0, {}).get("text"), b" two ")
            check("back: iconized", read_program(program.file("dump", program.phase)).get("iconized"), "0")
        finally:
            program.finish()


def case_window_manager_restarted():
    # The window manager exits while the program runs: the test sees it go,
    # starts it again, and the program's window is managed and active again.
    with xvfb_display() as display, window_manager(display, WORK) as wm:
        program, desktop = started(display, [[]], {"Sivlo"})
        try:
            first = wm.proc
            first.kill()
            first.wait()
            settled(lambda: wm.proc is not first and wm.managing() and desktop.stacked_titles(),
                    lambda titles: "Sivlo" in titles, "the window managed by the manager started again")
            check("started again", wm.starts >= 2, True)
        finally:
            program.finish()


class RefusingManager(threading.Thread):
    """A window manager of the test's own that maps every window, keeps the
    windows titled `floating` under all others in the stacking it publishes
    (_NET_CLIENT_LIST_STACKING, written again after every request, as openbox
    does) and carries out no request to restack a window, counting those
    made for each title. It gives the keys to no window: the program's own
    requests do (it names no _NET_ACTIVE_WINDOW among what it supports)."""

    # X's event types, event masks and configure-request bits.
    DESTROY_NOTIFY, UNMAP_NOTIFY, MAP_REQUEST, CONFIGURE_REQUEST = 17, 18, 20, 23
    SUBSTRUCTURE_NOTIFY, SUBSTRUCTURE_REDIRECT = 1 << 19, 1 << 20
    CW_SIBLING, CW_STACK_MODE = 1 << 5, 1 << 6
    XA_WINDOW = 33

    class Event(ctypes.Union):
        class Request(ctypes.Structure):
            # XMapRequestEvent and XConfigureRequestEvent; XUnmapEvent and
            # XDestroyWindowEvent name their window in the same place.
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("parent", ctypes.c_ulong), ("window", ctypes.c_ulong),
                        ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                        ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("above", ctypes.c_ulong),
                        ("detail", ctypes.c_int), ("value_mask", ctypes.c_ulong)]
        _fields_ = [("type", ctypes.c_int), ("request", Request), ("pad", ctypes.c_long * 24)]

    class Changes(ctypes.Structure):
        _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                    ("border_width", ctypes.c_int), ("sibling", ctypes.c_ulong), ("stack_mode", ctypes.c_int)]

    def __init__(self, display, floating):
        super().__init__(daemon=True)
        self.floating = floating
        x = self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        vp, ul = ctypes.c_void_p, ctypes.c_ulong
        x.XOpenDisplay.restype, x.XOpenDisplay.argtypes = vp, [ctypes.c_char_p]
        x.XDefaultRootWindow.restype, x.XDefaultRootWindow.argtypes = ul, [vp]
        x.XInternAtom.restype, x.XInternAtom.argtypes = ul, [vp, ctypes.c_char_p, ctypes.c_int]
        x.XCreateSimpleWindow.restype = ul
        x.XCreateSimpleWindow.argtypes = [vp, ul, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                          ctypes.c_uint, ul, ul]
        x.XChangeProperty.argtypes = [vp, ul, ul, ul, ctypes.c_int, ctypes.c_int, vp, ctypes.c_int]
        x.XSelectInput.argtypes = [vp, ul, ctypes.c_long]
        x.XMapWindow.argtypes = [vp, ul]
        x.XConfigureWindow.argtypes = [vp, ul, ctypes.c_uint, vp]
        x.XFetchName.argtypes = [vp, ul, ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [vp]
        x.XPending.argtypes = x.XConnectionNumber.argtypes = [vp]
        x.XNextEvent.argtypes = [vp, vp]
        x.XSync.argtypes = [vp, ctypes.c_int]
        x.XFlush.argtypes = [vp]
        x.XCloseDisplay.argtypes = [vp]
        # A window gone before its request is served is no error here.
        self.ignore_errors = ctypes.CFUNCTYPE(ctypes.c_int, vp, vp)(lambda connection, error: 0)
        x.XSetErrorHandler(self.ignore_errors)
        self.connection = x.XOpenDisplay(display.encode())
        if not self.connection:
            raise SystemExit(f"no connection to {display}")
        self.root = x.XDefaultRootWindow(self.connection)
        self.stacking_atom = x.XInternAtom(self.connection, b"_NET_CLIENT_LIST_STACKING", 0)
        x.XSelectInput(self.connection, self.root, self.SUBSTRUCTURE_REDIRECT | self.SUBSTRUCTURE_NOTIFY)
        check_window = x.XCreateSimpleWindow(self.connection, self.root, -1, -1, 1, 1, 0, 0, 0)
        check_atom = x.XInternAtom(self.connection, b"_NET_SUPPORTING_WM_CHECK", 0)
        for window in (self.root, check_window):
            self.publish(check_atom, [check_window], window)
        x.XSync(self.connection, 0)
        self.managed = []
        # {title: restack requests}
        self.restacks = {}
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.start()

    def publish(self, atom, windows, on):
        ids = (ctypes.c_ulong * max(len(windows), 1))(*windows)
        self.x.XChangeProperty(self.connection, on, atom, self.XA_WINDOW, 32, 0, ids, len(windows))

    def title(self, window):
        name = ctypes.c_void_p()
        if not self.x.XFetchName(self.connection, window, ctypes.byref(name)) or not name.value:
            return ""
        title = ctypes.string_at(name.value).decode("utf-8", "replace")
        self.x.XFree(name)
        return title

    def titles(self):
        with self.lock:
            return {w: t for w, t in self.managed}

    def restacks_of(self, title):
        with self.lock:
            return self.restacks.get(title, 0)

    def publish_stacking(self):
        """Back to front: the floating windows first."""
        with self.lock:
            order = [w for w, t in self.managed if t == self.floating] + \
                    [w for w, t in self.managed if t != self.floating]
        self.publish(self.stacking_atom, order, self.root)

    def serve(self, event):
        r = event.request
        if event.type == self.MAP_REQUEST:
            self.x.XMapWindow(self.connection, r.window)
            with self.lock:
                self.managed = [m for m in self.managed if m[0] != r.window] + [(r.window, self.title(r.window))]
        elif event.type == self.CONFIGURE_REQUEST:
            if r.value_mask & self.CW_STACK_MODE:
                title = self.title(r.window)
                with self.lock:
                    self.restacks[title] = self.restacks.get(title, 0) + 1
            changes = self.Changes(r.x, r.y, r.width, r.height, r.border_width, 0, 0)
            self.x.XConfigureWindow(self.connection, r.window, r.value_mask & ~(self.CW_SIBLING | self.CW_STACK_MODE),
                                    ctypes.byref(changes))
        elif event.type in (self.UNMAP_NOTIFY, self.DESTROY_NOTIFY):
            with self.lock:
                self.managed = [m for m in self.managed if m[0] != r.window]
        else:
            return
        self.publish_stacking()

    def run(self):
        event = self.Event()
        socket = self.x.XConnectionNumber(self.connection)
        while not self.stopping.is_set():
            while self.x.XPending(self.connection):
                self.x.XNextEvent(self.connection, ctypes.byref(event))
                self.serve(event)
            self.x.XFlush(self.connection)
            select.select([socket], [], [], 0.05)
        self.x.XCloseDisplay(self.connection)

    def stop(self):
        self.stopping.set()
        self.join(timeout=60)


# How long the count of a kind of request must stay the same to count as
# ended: many times the spacing of any retry of the program's.
QUIET = 5


def requests_ended(count, what):
    """count() once it has not grown for QUIET seconds; a failure noted when
    it still grows after a generous wait."""
    history = []

    def look():
        now = time.monotonic()
        history.append((now, count()))
        before = [n for at, n in history if at <= now - QUIET]
        return history[-1][1], before[-1] if before else None
    return settled(look, lambda seen: seen[0] == seen[1], what, START_TIMEOUT)[0]


def case_refused_float_asked_a_few_times():
    # A window manager that never stacks the statistics window over the
    # document windows: the program asks it a few times to raise the
    # statistics window, then takes the stacking as it is (no request, and
    # no wake-up, for as long as it runs); a window it opens later is one
    # more reason to ask, a few times again.
    write_session([session_window(title(0), "text 0")], [title(0)], StatWDOpened=True)
    with xvfb_display() as display:
        manager = RefusingManager(display, "Statistics")
        program = Program(display, [[], ["new"]])
        try:
            def managed(titles):
                return settled(lambda: set(manager.titles().values()), lambda shown: titles <= shown,
                               f"the windows {sorted(titles)} mapped", START_TIMEOUT, program.proc)
            managed({"Sivlo", "Statistics"})
            asked = requests_ended(lambda: manager.restacks_of("Statistics"),
                                   "the requests to raise the statistics window ending (their count now, and "
                                   f"{QUIET} s before)")
            check("the program asked to raise the statistics window", asked > 0, True)
            program.go()
            managed({"Sivlo", "Sivlo 1", "Statistics"})
            again = requests_ended(lambda: manager.restacks_of("Statistics"),
                                   "after a new window, the requests to raise the statistics window ending "
                                   f"(their count now, and {QUIET} s before)")
            check("the program asked again after a new window", again > asked, True)
        finally:
            program.finish()
            # Before the display goes: Xlib ends the process that loses it.
            manager.stop()


def case_dialog_gives_the_keys_back():
    # A window manager that gives the keys to no window (the test's own):
    # File > Open's dialog closed with Escape gives them back to the window
    # under it, and the keys typed at once land in its text; closed by
    # opening a file, they go to the file's new window, which the program
    # asked once to come to the front.
    write_session([session_window(title(0), "")], [title(0)])
    path = os.path.join(WORK, "opened.txt")
    with open(path, "wb") as f:
        f.write(b"opened")
    with xvfb_display() as display:
        manager = RefusingManager(display, "Statistics")
        program = Program(display, [[], ["watch {dump} {until}"], ["watch {dump} {until}"]])
        try:
            def managed(what, ready):
                return settled(manager.titles, lambda windows: ready(set(windows.values())), what, START_TIMEOUT,
                               program.proc)

            def focused(name):
                settled(lambda: manager.titles().get(int(xdotool(display, "getwindowfocus").strip() or 0)),
                        lambda t: t == name, f"the keys with {name}")
            managed("the document window mapped", lambda titles: "Sivlo" in titles)
            focused("Sivlo")
            program.go()
            xdotool(display, "key", "ctrl+o")
            managed("the Open dialog mapped", lambda titles: "Open" in titles)
            focused("Open")
            xdotool(display, "key", "Escape")
            managed("the Open dialog gone", lambda titles: "Open" not in titles)
            xdotool(display, "type", "b")
            seen = program.watched("the key typed once the dialog has gone in the window under it",
                                   lambda w: w.get(0, {}).get("text") == b"b")
            check("the window under the dialog, once it has gone: its text", seen.get(0, {}).get("text"), b"b")
            program.go()
            xdotool(display, "key", "ctrl+o")
            managed("the Open dialog mapped again", lambda titles: "Open" in titles)
            focused("Open")
            xdotool(display, "type", "--delay", "20", path)
            xdotool(display, "key", "Return")
            managed("the file's window mapped", lambda titles: "Sivlo 1" in titles and "Open" not in titles)
            focused("Sivlo 1")
            xdotool(display, "type", "c")
            # (The caret of an opened text stands at its start.)
            seen = program.watched("the key typed in the file's window",
                                   lambda w: w.get(1, {}).get("text") == b"copened" or w.get(0, {}).get("text") != b"b")
            check("the texts once the file's window has the keys",
                  [seen.get(n, {}).get("text") for n in (0, 1)], [b"b", b"copened"])
            asked = requests_ended(lambda: manager.restacks_of("Sivlo 1"),
                                   f"the requests to raise the file's window ending (their count now, and {QUIET} s "
                                   "before)")
            check("the requests to bring the file's window to the front", asked, 1)
        finally:
            program.finish()
            manager.stop()
def placement(desktop, window):
    """(the window's frame as Desktop.frame gives it, the size of the
    smallest frame it asks for: its minimum size with that frame around it)."""
    frame = desktop.frame(window)
    info = desktop.info(window)
    least = desktop.minimum(window)
    return frame, (least[0] + frame[2] - info.get("Width", 0), least[1] + frame[3] - info.get("Height", 0))


def fits(look, area):
    """Whether a placement lies whole on the work area, its title bar drawn,
    and its smallest frame fits there."""
    (x, y, w, h, bar), (least_w, least_h) = look
    left, top, width, height = area
    return (bar > 0 and x >= left and y >= top and x + w <= left + width and y + h <= top + height
            and least_w <= width and least_h <= height)


def held_on_screen(desktop, area, what, find):
    """Checks the window that find() gives, once it is on the screen: whole
    on the work area, its minimum size fitting there. Returns the window."""
    window = settled(find, lambda w: w is not None, f"{what} on the screen", START_TIMEOUT)
    if window is None:
        return None
    look = settled(lambda: placement(desktop, window), lambda look: fits(look, area),
                   f"{what}: the whole frame on the work area {area}, the minimum size fitting there")
    print(f"{what}: frame {look[0][:4]}, smallest frame {look[1]}", flush=True)
    check(f"{what}: frame {look[0][:4]} and smallest frame {look[1]} on the work area {area}", fits(look, area),
          True)
    return window


def titled(desktop, title):
    return lambda: desktop.find(title)


def answered(desktop, window, what):
    """Escape typed into `window` once it is active; waits until it has gone."""
    if window is None:
        return
    settled(desktop.active, lambda w: w == window, f"{what} active")
    xdotool(desktop.display, "key", "Escape")
    settled(lambda: window in desktop.stacking(), lambda shown: not shown, f"{what} closed by Escape")


def preset_windows(program, desktop, area):
    """Three phases: window 0 in front and its `where`, a watch, a `where`.
    The preset list, opened from the Macros tab's "Edit…", and the editor of
    a new preset, from the list's Add button, each checked by held_on_screen
    and closed."""
    program.go()
    tabs, _ = program.where()
    if 2 not in tabs:
        failures.append(f"no Macros tab: {tabs}")
        program.go()
        program.go()
        return
    xdotool(desktop.display, "mousemove", "--sync", *map(str, tabs[2]))
    xdotool(desktop.display, "click", "1")
    program.go()
    program.watched("the Macros tab shown", lambda w: w.get(0, {}).get("tab") == "2")
    program.go()
    _, elements = program.where()
    if "Edit…" not in elements:
        failures.append(f"no Edit… in the list: {sorted(elements)}")
        return
    before = set(desktop.stacking())
    xdotool(desktop.display, "mousemove", "--sync", *map(str, elements["Edit…"]))
    xdotool(desktop.display, "click", "1")
    presets = held_on_screen(desktop, area, "the preset list",
                             lambda: next((w for w in desktop.stacking() if w not in before), None))
    if presets is None:
        return
    settled(desktop.active, lambda w: w == presets, "the preset list active")
    before = set(desktop.stacking())
    xdotool(desktop.display, "mousemove", "--window", str(presets), "366", "24", "click", "1")
    editor = held_on_screen(desktop, area, "the preset editor",
                            lambda: next((w for w in desktop.stacking() if w not in before), None))
    answered(desktop, editor, "the preset editor")
    answered(desktop, presets, "the preset list")


def windows_fit(size):
    def case():
        # A fresh start: the first document window and the statistics window
        # at their own places, then each other kind of window as a user opens
        # it, each checked as soon as it is on the screen.
        missing = os.path.join(WORK, "missing.txt")
        phases = [[], ["where 0 {where}"], ["new"], [], ["menu MenuEditFindPanel"], ["menu MenuPreferences"],
                  ["menu AppleAboutSivlo"], ["choose MenuHelpLicense"], ["front 0", "where 0 {where}"],
                  ["watch {dump} {until}"], ["where 0 {where}"], [f"open {missing}"], ["iconize"]]
        with xvfb_display(size) as display, window_manager(display, WORK):
            desktop = Desktop(display)
            program, _ = started(display, phases, {"Sivlo", "Statistics"}, folder=work_folder("front-fit-"))
            try:
                area = settled(desktop.work_area, lambda a: a is not None, "the work area")
                if area is None:
                    return
                held_on_screen(desktop, area, "the first document window", titled(desktop, "Sivlo"))
                stats = held_on_screen(desktop, area, "the statistics window", titled(desktop, "Statistics"))
                # Where the side panel's tabs are once the windows have
                # settled: the statistics window covers none of them.
                program.go()
                tabs, _ = program.where()
                if stats is not None:
                    x, y, w, h, _ = desktop.frame(stats)
                    covered = sorted(n for n, (tx, ty) in tabs.items() if x <= tx < x + w and y <= ty < y + h)
                    check(f"the side panel's tabs {tabs} under the statistics window {(x, y, w, h)}", covered, [])
                program.go()
                new = held_on_screen(desktop, area, "a new document window", titled(desktop, "Sivlo 1"))
                if new is not None:
                    # Window > Zoom, by its keys, in the new window.
                    program.go()
                    settled(desktop.active, lambda w: w == new, "the new window active")
                    xdotool(display, "key", "--clearmodifiers", "ctrl+super+z")
                    zoomed = settled(lambda: desktop.frame(new)[:4], lambda f: f == area,
                                     f"the zoomed window's frame filling the work area {area}")
                    check("the zoomed window's frame", zoomed, area)
                program.go()
                held_on_screen(desktop, area, "Find & Replace", titled(desktop, "Find & Replace"))
                program.go()
                held_on_screen(desktop, area, "Preferences", titled(desktop, "Preferences"))
                program.go()
                held_on_screen(desktop, area, "the About box", titled(desktop, "About Sivlo"))
                program.go()
                viewer = held_on_screen(desktop, area, "the licence viewer", titled(desktop, "License Agreement"))
                answered(desktop, viewer, "the licence viewer")
                preset_windows(program, desktop, area)
                program.go()
                alert = held_on_screen(desktop, area, "an alert", titled(desktop, "Can't open text file."))
                answered(desktop, alert, "the alert")
                program.go()
                held_on_screen(desktop, area, "the drop window", lambda: (drop_window(desktop) or (None,))[0])
            finally:
                program.finish()
        # A session saved on a larger screen: two windows of the usual size,
        # cascaded, one taller than any screen, and the statistics window.
        write_session([session_window(title(0), "text 0", MainWDLeft=60, MainWDTop=60),
                       session_window(title(1), "text 1", MainWDLeft=90, MainWDTop=90),
                       session_window(title(2), "text 2", MainWDLeft=20, MainWDTop=20, MainWDHeight=1400)],
                      [title(n) for n in (1, 0, 2)], StatWDOpened=True, StatWDLeft=1060, StatWDTop=40)
        with xvfb_display(size) as display, window_manager(display, WORK):
            desktop = Desktop(display)
            names = {title(n) for n in range(3)}
            program, _ = started(display, [["dump {dump}"]], names | {"Statistics"},
                                 folder=work_folder("front-fit-"))
            try:
                program.dump()
                area = settled(desktop.work_area, lambda a: a is not None, "the work area")
                if area is None:
                    return
                for name in sorted(names):
                    held_on_screen(desktop, area, f"the restored window {name}", titled(desktop, name))
                held_on_screen(desktop, area, "the restored statistics window", titled(desktop, "Statistics"))
            finally:
                program.finish()
    return case


CASES = {
    "statistics_over_restored_windows": case_statistics_over_restored_windows,
    "warning_takes_the_keys": case_warning_takes_the_keys,
    "double_click_on_the_drop_window": case_double_click_on_the_drop_window,
    "iconized_keeps_the_front_window": case_iconized_keeps_the_front_window,
    "first_start_with_a_file": case_first_start_with_a_file,
    "statistics_clear_of_title_bars": case_statistics_clear_of_title_bars,
    "restored_wholly_on_screen": case_restored_wholly_on_screen,
    "panels_wholly_on_screen": case_panels_wholly_on_screen,
    "find_hides_with_the_documents": case_find_hides_with_the_documents,
    "window_manager_restarted": case_window_manager_restarted,
    "refused_float_asked_a_few_times": case_refused_float_asked_a_few_times,
    "dialog_gives_the_keys_back": case_dialog_gives_the_keys_back,
    **{f"windows_fit_{size}": windows_fit(size) for size in ("1024x600", "1280x720", "1600x1000")},
}
CASES[CASE]()
report(CASE)
