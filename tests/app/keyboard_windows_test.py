#!/usr/bin/env python3
"""The program by the keyboard, as on the rest of the desktop: the real
program under Xvfb with openbox (the window manager decides which window has
the keys), every key sent through the X server with xdotool, and what the
program shows read through its test hook (`where` and `dump`, see
src/app/TestHook.h) and from the X server.

- menus_by_keyboard: Alt and a title's letter open its menu and a letter
  chooses an item there (in a submenu too); F10 opens the first menu;
- escape_closes_preferences (saving what it shows, as its close does),
  escape_closes_the_about_box, escape_closes_find_and_replace: Escape closes
  the window, and the document window has the keys again;
- tab_order_find_and_replace, tab_order_preferences: Tab goes through Find &
  Replace's controls and through the General page of Preferences in their
  order on the screen, each reached;
- find_next_from_find_window: Ctrl+G and Ctrl+Shift+G typed in Find & Replace
  find the next and the previous match in the document;
- match_shown_while_another_window_is_active: the match that Ctrl+G in Find &
  Replace selects shows in the document's text, in pixels on the screen,
  while Find & Replace is active, and so does the selection while the
  Statistics window is;
- new_windows_cascade: each new window opens down and to the right of the
  one before, by the same step, and whole on the screen;
- new_window_kept_on_screen: a new window over a front window saved near the
  screen's corner opens whole on the screen, not over it; the restored
  window keeps its saved place.

Usage: keyboard_windows_test.py PATH-TO-SIVLO CASE. Run inside a fresh HOME
and XDG folders and a private session bus (CTest does both)."""

import os
import plistlib
import re
import subprocess
import sys

from sivlo_process import (PLIST, LookingProgram, WindowManager, check, failures, read_dump, report, session_window,
                           settled, window_ids, window_title, work_folder, write_session_windows,
                           xdotool, xprop, xvfb_display)

SIVLO, CASE = os.path.abspath(sys.argv[1]), sys.argv[2]
WORK = work_folder("keyboard-")
# Generous for a sanitized build on a busy machine.
STATE_TIMEOUT = 30
SCREEN = (1600, 1200)
FILE_MENU, EDIT_MENU = "UntitledMenu8", "UntitledMenu3"


class Look:
    """One look through the hook: the focused control, the active window and
    the windows shown (by class), the points by name (menu titles, the items
    of an open menu, the text), the highlighted menu title, and the
    document windows."""

    def __init__(self, where_path, dump_path):
        self.focus, self.active, self.shown, self.points, self.highlighted = None, None, set(), {}, None
        with open(where_path) as f:
            for line in f:
                words = line.split()
                if words[0] == "focus":
                    self.focus = words[2]
                elif words[0] == "active":
                    self.active = words[1]
                elif words[0] == "shown":
                    self.shown.add(words[1])
                elif words[0] == "highlighted":
                    self.highlighted = words[1]
                elif words[0] == "point":
                    self.points[words[1]] = (int(words[2]), int(words[3]))
                elif words[0] == "text":
                    self.points["text"] = (int(words[2]), int(words[3]))
        self.windows, _ = read_dump(dump_path)

    def __repr__(self):
        return (f"focus={self.focus} active={self.active} shown={sorted(self.shown)} "
                f"highlighted={self.highlighted} windows={ {n: (w['active'], w['sel'], w['text']) for n, w in self.windows.items()} }")

    def menu_open(self, first_item):
        return first_item in self.points

    def sel(self, n=0):
        return self.windows.get(n, {}).get("sel")

    def text(self, n=0):
        return self.windows.get(n, {}).get("text")

    def window_active(self, n):
        return self.windows.get(n, {}).get("active") == "1"


class Program(LookingProgram):
    """The program, kept running; each look() has it write where its
    controls are and its windows."""

    LOOKS = 2000

    def __init__(self, display):
        super().__init__(SIVLO, WORK, display, Look, looks=self.LOOKS)

    def look_until(self, what, ready):
        """Looks until ready(look) holds (keys reach the program a moment
        after xdotool sent them) and answers that look; None, and a failure
        named `what`, when it never does."""
        before = len(failures)
        look = settled(self.look, ready, what, timeout=STATE_TIMEOUT, while_running=self.proc)
        return look if len(failures) == before else None

    def steps(self, rows):
        """Each row (keys, what, ready): the keys typed, then a look until
        ready(look) holds. Stops at the first that never does; answers the
        last look, None after a failure."""
        look = None
        for keys, what, ready in rows:
            if keys:
                self.keys(*keys)
            look = self.look_until(what, ready)
            if look is None:
                return None
        return look

    def keys(self, *names):
        subprocess.run(["xdotool", "key", "--delay", "60", *names], env=dict(os.environ, DISPLAY=self.display),
                       check=True, timeout=60)

    def click(self, point):
        subprocess.run(["xdotool", "mousemove", str(point[0]), str(point[1]), "click", "1"],
                       env=dict(os.environ, DISPLAY=self.display), check=True, timeout=60)


def with_program(case):
    with xvfb_display() as display:
        wm = WindowManager(display, WORK)
        program = Program(display)
        try:
            case(program)
        finally:
            program.finish()
            wm.stop()


def typed_into_text(program, text):
    """Clicks into window 0's text and types `text` (letters and blanks)."""
    look = program.look_until("the first window active", lambda look: look.window_active(0) and "text" in look.points)
    if look is None:
        return None
    program.click(look.points["text"])
    program.keys(*["space" if c == " " else c for c in text])
    return program.look_until(f"{text!r} typed", lambda look: look.text() == text.encode())


def no_menu_open(look):
    return not any(look.menu_open(item) for item in ("MenuFileNewText", "MenuEditUndo", "MENUEditFindQuick"))


def case_menus_by_keyboard(program):
    if typed_into_text(program, "abc") is None:
        return
    program.steps([
        # Alt+E opens Edit, its title highlighted; A chooses Select All.
        (["alt+e"], "Alt+E: the Edit menu open",
         lambda look: look.menu_open("MenuEditUndo") and look.highlighted == EDIT_MENU),
        (["a"], "A in the Edit menu: all selected, the menus closed",
         lambda look: look.sel() == "0,3" and no_menu_open(look)),
        # Alt+F opens File; N chooses New Window.
        (["alt+f"], "Alt+F: the File menu open",
         lambda look: look.menu_open("MenuFileNewText") and look.highlighted == FILE_MENU),
        (["n"], "N in the File menu: a new window, active", lambda look: look.window_active(1)),
        # F10 opens the first menu, File, in the new window; C closes it.
        (["F10"], "F10: the File menu open", lambda look: look.menu_open("MenuFileNewText")),
        (["c"], "C in the File menu: the new window closed, the first one active, its text focused",
         lambda look: 1 not in look.windows and look.window_active(0) and look.focus == "MainFLD"),
        # F10, then Escape: the menu closes and the text has the keys again.
        (["F10"], "F10 again: the File menu open", lambda look: look.menu_open("MenuFileNewText")),
        (["Escape", "x"], "Escape, then x: the menus closed, x typed into the text",
         lambda look: look.text() == b"x" and no_menu_open(look)),
        # A letter in a submenu: Alt+E, F opens Find, R chooses Find & Replace.
        (["alt+e"], "Alt+E again: the Edit menu open", lambda look: look.menu_open("MenuEditUndo")),
        (["f"], "F in the Edit menu: the Find submenu open", lambda look: look.menu_open("MENUEditFindQuick")),
        (["r"], "R in the Find submenu: Find & Replace active", lambda look: look.active == "FindWindow"),
    ])


def tab_until(program, what, name, tries=30):
    """Tab until the control named `name` has the focus; False when it never
    does."""
    for _ in range(tries):
        before = program.look().focus
        if before == name:
            return True
        program.keys("Tab")
        look = program.look_until(f"{what}: Tab moves the focus", lambda look, before=before: look.focus != before)
        if look is None or look.focus == before:
            return False
    failures.append(f"{what}: {name} never reached by Tab")
    return False


def back_in_the_text(look):
    return "text" in look.points and look.window_active(0) and look.focus == "MainFLD"


def case_escape_closes_preferences(program):
    """Escape is Preferences' close, which commits what it shows and saves."""
    if typed_into_text(program, "a") is None:
        return
    if not program.steps([(["ctrl+comma"], "Ctrl+,: Preferences active", lambda look: look.active == "PreferencesWD")]):
        return
    if not tab_until(program, "Preferences", "UndoLevelsFLD"):
        return
    program.keys("ctrl+a", "7", "7")
    if not program.steps([(["Escape"], "Escape: Preferences closed", lambda look: "PreferencesWD" not in look.shown),
                          ([], "the document window active again, its text focused", back_in_the_text),
                          (["b"], "a key typed after: in the text", lambda look: look.text() == b"ab")]):
        return
    with open(PLIST, "rb") as f:
        check("Escape out of Preferences: the undo levels saved", plistlib.load(f).get("MainWDUndoLevels"), 77)


def case_escape_closes_the_about_box(program):
    if typed_into_text(program, "a") is None:
        return
    program.steps([
        # Opened from the Help menu by its letters.
        (["alt+h"], "Alt+H: the Help menu open", lambda look: look.menu_open("MenuHelpOnlineManual")),
        (["a"], "A in the Help menu: the About box active", lambda look: look.active == "AboutBox"),
        (["Escape"], "Escape: the About box closed", lambda look: "AboutBox" not in look.shown),
        ([], "the document window active again, its text focused", back_in_the_text),
        (["b"], "a key typed after: in the text", lambda look: look.text() == b"ab"),
    ])


def case_escape_closes_find_and_replace(program):
    if typed_into_text(program, "a") is None:
        return
    program.steps([
        (["ctrl+shift+f"], "Ctrl+Shift+F: Find & Replace active", lambda look: look.active == "FindWindow"),
        (["Escape"], "Escape: Find & Replace closed", lambda look: "FindWindow" not in look.shown),
        ([], "the document window active again, its text focused", back_in_the_text),
        # (Find & Replace opened without a search put the insertion point at
        # the start of the text.)
        (["b"], "a key typed after: in the text", lambda look: look.text() == b"ba"),
    ])


def tab_cycle(program, what, start):
    """The controls Tab goes through, from `start` round to it again."""
    names = [start]
    for _ in range(40):
        before = names[-1]
        program.keys("Tab")
        look = program.look_until(f"{what}: Tab after {before}", lambda look, before=before: look.focus != before)
        if look is None or look.focus == before:
            return names
        if look.focus == start:
            return names
        names.append(look.focus)
    failures.append(f"{what}: Tab never came back to {start}: {names}")
    return names


def case_tab_order_find_and_replace(program):
    if typed_into_text(program, "a") is None:
        return
    if not program.steps([(["ctrl+shift+f"], "Find & Replace active, its find field focused",
                           lambda look: look.active == "FindWindow" and look.focus == "FindFLD")]):
        return
    # Column by column, top to bottom, then the buttons from the left; Tab
    # enters the scope's radio buttons at the chosen one.
    check("Find & Replace: Tab's order", tab_cycle(program, "Find & Replace", "FindFLD"),
          ["FindFLD", "ReplaceWithFLD", "WholeWordsOnlyCHECK", "IgnoreCaseCHK", "RegularExpressionsCHK",
           "EntireTextRADIO", "ReplaceAllBTN", "ReplaceBTN", "ReplaceFindBTN", "FindBTN1", "FindBTN0"])


def case_tab_order_preferences(program):
    if typed_into_text(program, "a") is None:
        return
    # Preferences opens on its General page (the settings say so).
    if not program.steps([(["ctrl+comma"], "Ctrl+,: Preferences active",
                           lambda look: look.active == "PreferencesWD")]):
        return
    if not tab_until(program, "Preferences", "UndoLevelsFLD"):
        return
    check("Preferences: Tab's order on the General page", tab_cycle(program, "Preferences", "UndoLevelsFLD"),
          ["UndoLevelsFLD", "ShiftSpacesFLD", "ReplaceTabSpacesFLD", "IconizeAtStartupCHK", "SoundEffectsCHK",
           "NewSessionRADIO"])


def case_find_next_from_find_window(program):
    if typed_into_text(program, "one two one two") is None:
        return
    in_panel = lambda look: look.active == "FindWindow" and look.focus == "FindFLD"  # noqa: E731
    program.steps([
        (["ctrl+Home"], "the insertion point at the start", lambda look: look.sel() == "0,0"),
        (["ctrl+shift+f"], "Find & Replace active, its find field focused", in_panel),
        (["t", "w", "o"], "two typed into the find field", in_panel),
        (["ctrl+g"], "Ctrl+G: the next two selected, the panel still with the keys",
         lambda look: look.sel() == "4,3" and in_panel(look)),
        (["ctrl+g"], "Ctrl+G again: the last two selected", lambda look: look.sel() == "12,3" and in_panel(look)),
        (["ctrl+shift+g"], "Ctrl+Shift+G: the first two selected again",
         lambda look: look.sel() == "4,3" and in_panel(look)),
    ])


# The colour of a selection in the palette the program has under Xvfb without
# a desktop's theme (Qt's own, whose active and inactive selections look
# alike).
SELECTION_COLOUR = bytes((0x30, 0x8C, 0xC6))
# A selected word of five letters covers some hundreds of pixels: so many
# show a selection plainly.
SHOWN_PIXELS = 100


def client_area(display, window):
    """(left, top, width, height) of a window's inside on the screen."""
    info = window_info(display, window)
    if not info:
        return None
    return info["Absolute upper-left X"], info["Absolute upper-left Y"], info["Width"], info["Height"]


def window_info(display, window):
    """The numbers xwininfo tells of a window, by their names; empty once it
    has gone."""
    info = {}
    for line in subprocess.run(["xwininfo", "-id", str(window)], env=dict(os.environ, DISPLAY=display),
                               capture_output=True, text=True, timeout=30).stdout.splitlines():
        key, _, value = line.strip().partition(":")
        if value.strip().lstrip("-").isdigit():
            info[key] = int(value)
    return info


def titled(display, title):
    """The mapped window with this title, or None."""
    ids = xdotool(display, "search", "--onlyvisible", "--name", f"^{re.escape(title)}$").split()
    return int(ids[0]) if ids else None


def selection_pixels(program, look):
    """How many pixels of document window 0's text area show the selection
    colour, the other windows of the program over it left out: the text
    area's column of the window's inside, from its left edge (6 pixels in)
    to its right edge, which lies as far right of the text's point (the
    area's middle) as its left edge lies left of it."""
    display = program.display
    document = titled(display, window_title(0))
    inside = document and client_area(display, document)
    if not inside or "text" not in look.points:
        return None
    left, top, _, height = inside
    left += 6
    width = 2 * (look.points["text"][0] - left)
    if width <= 0:
        return None
    over = [f for f in (frame(display, int(w)) for w in xdotool(display, "search", "--onlyvisible", "--class",
                                                                "sivlo").split() if int(w) != document) if f]
    shot = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{left}+{top}", "-depth", "8",
                           "rgb:-"], env=dict(os.environ, DISPLAY=display), capture_output=True, timeout=60).stdout
    if len(shot) != width * height * 3:
        return None
    count = 0
    for y in range(height):
        row = shot[y * width * 3:(y + 1) * width * 3]
        hidden = [(f[0] - left, f[0] + f[2] - left) for f in over if f[1] <= top + y < f[1] + f[3]]
        for x in range(width):
            if row[x * 3:x * 3 + 3] == SELECTION_COLOUR and not any(a <= x < b for a, b in hidden):
                count += 1
    return count


def selection_shown(program, what):
    """Waits until window 0's text area shows its selection (the window
    is drawn a moment after the selection changed)."""
    counted = settled(lambda: selection_pixels(program, program.look()), lambda n: n >= SHOWN_PIXELS,
                      f"{what}: the selection shown in the text ({SHOWN_PIXELS} pixels of its colour at least)",
                      timeout=STATE_TIMEOUT, while_running=program.proc)
    print(f"{what}: {counted} pixels of the selection's colour", flush=True)


def case_match_shown_while_another_window_is_active(program):
    look = program.look_until("the first window active", lambda look: look.window_active(0) and "text" in look.points)
    if look is None:
        return
    program.click(look.points["text"])
    words = "one apple two apple three"
    program.keys(*["Return"] * 30, *["space" if c == " " else c for c in words])
    text = b"\n" * 30 + words.encode()
    in_panel = lambda look: look.active == "FindWindow" and look.focus == "FindFLD"  # noqa: E731
    first, second = text.index(b"apple"), text.rindex(b"apple")
    if not program.steps([
        ([], "30 empty lines and the words typed", lambda look: look.text() == text),
        (["ctrl+Home"], "the insertion point at the start", lambda look: look.sel() == "0,0"),
        (["ctrl+shift+f"], "Find & Replace active, its find field focused", in_panel),
        (list("apple"), "apple typed into the find field", in_panel),
        (["ctrl+g"], "Ctrl+G: the first apple selected", lambda look: look.sel() == f"{first},5" and in_panel(look)),
        (["ctrl+g"], "Ctrl+G: the second", lambda look: look.sel() == f"{second},5" and in_panel(look)),
        (["ctrl+g"], "Ctrl+G: the first again", lambda look: look.sel() == f"{first},5" and in_panel(look)),
    ]):
        return
    selection_shown(program, "Find & Replace active")
    if not program.steps([(["Escape"], "Escape: Find & Replace closed, the document window active",
                           lambda look: "FindWindow" not in look.shown and back_in_the_text(look))]):
        return
    statistics = titled(program.display, "Statistics")
    if statistics is None:
        failures.append("no Statistics window")
        return
    # A click into it, as a person makes it active.
    xdotool(program.display, "mousemove", "--window", str(statistics), "10", "10", "click", "1")
    if not program.steps([([], "Statistics active, the match still selected",
                           lambda look: look.active == "StatWD" and look.sel() == f"{first},5")]):
        return
    selection_shown(program, "Statistics active")


# ---- Where the new windows go ------------------------------------------------------

def frame(display, window):
    """(left, top, width, height) of a window's frame, title bar included."""
    info = window_info(display, window)
    extents = [int(n) for n in re.findall(r"-?[0-9]+", xprop(display, "-id", str(window),
                                                             "_NET_FRAME_EXTENTS").partition("=")[2])]
    if len(extents) != 4 or not info:
        return None
    left, right, top, bottom = extents
    return (info["Absolute upper-left X"] - left, info["Absolute upper-left Y"] - top,
            info["Width"] + left + right, info["Height"] + top + bottom)


def document_frames(display, count):
    """{n: frame} of the document windows 0 to count - 1 the window manager
    shows, by their titles."""
    frames = {}
    for window in window_ids(xprop(display, "-root", "_NET_CLIENT_LIST")):
        title = xdotool(display, "getwindowname", str(window)).rstrip("\n")
        for n in range(count):
            if title == window_title(n):
                frames[n] = frame(display, window)
    return frames if len(frames) == count and None not in frames.values() else None


def whole_on_screen(f):
    return f[0] >= 0 and f[1] >= 0 and f[0] + f[2] <= SCREEN[0] and f[1] + f[3] <= SCREEN[1]


def new_windows(program, count):
    """Ctrl+N `count` times, each once the window before is active; the
    frames of all the windows once each is placed."""
    for n in range(1, count + 1):
        if not program.steps([(["ctrl+n"], f"Ctrl+N: window {n} made and active",
                               lambda look, n=n: look.window_active(n))]):
            return None
    return settled(lambda: document_frames(program.display, count + 1), lambda frames: True,
                   "the windows' frames")


def case_new_windows_cascade(program):
    if not program.look_until("the first window active", lambda look: look.window_active(0)):
        return
    frames = new_windows(program, 3)
    if not frames:
        return
    steps = [(frames[n][0] - frames[n - 1][0], frames[n][1] - frames[n - 1][1]) for n in range(1, 4)]
    print(f"frames {frames}, steps {steps}", flush=True)
    check("each window a step down and to the right of the one before, the same step",
          len(set(steps)) == 1 and steps[0][0] >= 10 and steps[0][1] >= 10, True)
    for n, f in frames.items():
        check(f"window {n}'s frame {f} whole on the screen", whole_on_screen(f), True)


def case_new_window_kept_on_screen(program):
    if not program.look_until("the restored window active", lambda look: look.window_active(0)):
        return
    first = settled(lambda: document_frames(program.display, 1), lambda frames: True, "the restored window's frame")
    if not first:
        return
    check("the restored window at its saved place", first[0][:2], SAVED)
    frames = new_windows(program, 1)
    if not frames:
        return
    print(f"frames {frames}", flush=True)
    check(f"the new window's frame {frames[1]} whole on the screen", whole_on_screen(frames[1]), True)
    check("the new window not over the first one", frames[1][:2] != frames[0][:2], True)
    check("the first window where it was", frames[0], first[0])


# Where the restored window's frame was saved: so wide (1580 pixels of
# content) that a step to the right takes the next one past the screen.
SAVED = (5, 60)


def on_the_general_page():
    """A saved session whose Preferences open on their General page."""
    write_session_windows([session_window(window_title(0), "", MainWDLeft=60, MainWDTop=80)], [window_title(0)],
                          {"PrefWDSelectedPanel": 3})


SETTINGS = {
    "tab_order_preferences": on_the_general_page,
    "escape_closes_preferences": on_the_general_page,
    "new_window_kept_on_screen": lambda: write_session_windows(
        [session_window(window_title(0), "", MainWDLeft=SAVED[0], MainWDTop=SAVED[1], MainWDWidth=1580)],
        [window_title(0)]),
}
CASES = {
    "menus_by_keyboard": case_menus_by_keyboard,
    "escape_closes_preferences": case_escape_closes_preferences,
    "escape_closes_the_about_box": case_escape_closes_the_about_box,
    "escape_closes_find_and_replace": case_escape_closes_find_and_replace,
    "tab_order_find_and_replace": case_tab_order_find_and_replace,
    "tab_order_preferences": case_tab_order_preferences,
    "find_next_from_find_window": case_find_next_from_find_window,
    "match_shown_while_another_window_is_active": case_match_shown_while_another_window_is_active,
    "new_windows_cascade": case_new_windows_cascade,
    "new_window_kept_on_screen": case_new_window_kept_on_screen,
}
if CASE not in CASES:
    raise SystemExit(f"unknown case {CASE}")
if CASE in SETTINGS:
    SETTINGS[CASE]()
with_program(CASES[CASE])
report(CASE)
