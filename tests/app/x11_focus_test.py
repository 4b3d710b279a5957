#!/usr/bin/env python3
"""Where the keys go, with the real program under Xvfb and every click and key
sent through the X server (xdotool): after Escape out of each menu of the bar
the Edit items are enabled for the text and their shortcuts act on it, as
after a click on a menu title and a click back into the text; and the keys
typed into the text right after a change of the side panel's tab all arrive.

Usage: x11_focus_test.py PATH-TO-SIVLO CASE. Run inside a fresh HOME and XDG
folders and a private session bus (CTest does both). The program is driven
by its test hook (SIVLO_TEST_ACTIONS, see src/app/TestHook.h): at each look
it writes where its controls are, what has the focus, how the Edit items
are enabled, and its windows."""

import os
import signal
import subprocess
import sys
import time

from sivlo_process import check, failures, program_env, read_dump, report, settled, wait_for, work_folder, \
    write_steps, xvfb_display

SIVLO, CASE = os.path.abspath(sys.argv[1]), sys.argv[2]
WORK = work_folder("focus-")
# Generous for a sanitized build on a busy machine.
START_TIMEOUT = 60
LOOK_TIMEOUT = 30
# Time for a menu to open or close after a click or key.
SETTLE = "0.2"
EDIT_ITEMS = ["MenuEditUndo", "MenuEditRedo", "MenuEditCut", "MenuEditCopy", "MenuEditCopyAll", "MenuEditPaste",
              "MenuEditPasteOver", "MenuEditClear", "MenuEditSelectAll"]
MENUS = ["UntitledMenu8", "UntitledMenu3", "MenuView", "MenuHistory", "MenuWindow", "MenuHelp"]
EDIT = "UntitledMenu3"


class Look:
    """What one look saw: the focused control, the Edit items' enabled state,
    the screen points by name, and the front window's text and selection."""

    def __init__(self, where_path, dump_path):
        self.focus, self.enabled, self.points = None, {}, {}
        with open(where_path) as f:
            for line in f:
                words = line.split()
                if words[0] == "focus":
                    self.focus = words[2]
                elif words[0] == "enabled":
                    self.enabled[words[1]] = words[2] == "1"
                elif words[0] == "point":
                    self.points[words[1]] = (int(words[2]), int(words[3]))
                elif words[0] == "tab":
                    self.points["tab" + words[1]] = (int(words[2]), int(words[3]))
                elif words[0] == "text":
                    self.points["text"] = (int(words[2]), int(words[3]))
        windows, _ = read_dump(dump_path)
        self.window = windows.get(0, {"text": None, "sel": None})

    @property
    def text(self):
        return self.window["text"]

    def menu_items(self):
        """The names of the items of the menu that is open, if any."""
        return sorted(name for name in self.points
                      if name not in MENUS + [EDIT, "SearchTB", "ChangeFromFLD0", "text"] and not name.startswith("tab"))

    def __repr__(self):
        return f"<focus {self.focus}, text {self.text!r}, open menu items {self.menu_items()}>"

    def edit_items(self):
        return {name: self.enabled.get(name) for name in EDIT_ITEMS}


class Program:
    """The program's first start, kept running; every look() lets it write
    what it shows now. After the last look it serves until finish()."""

    LOOKS = 400

    def __init__(self, display):
        self.display = display
        self.count = 0
        steps = ["front 0", f"where 0 {self._path('where', 0)}", f"dump {self._path('dump', 0)}"]
        for n in range(1, self.LOOKS):
            steps += [f"wait {self._path('go', n)}", f"where 0 {self._path('where', n)}",
                      f"dump {self._path('dump', n)}"]
        actions = os.path.join(WORK, "focus.actions")
        write_steps(actions, steps)
        self.err_path = os.path.join(WORK, "focus.err")
        with open(self.err_path, "wb") as err:
            self.proc = subprocess.Popen([SIVLO], env=program_env(display, actions), cwd=WORK,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)

    def _path(self, kind, n):
        return os.path.join(WORK, f"{kind}{n}")

    def look(self):
        n = self.count
        self.count += 1
        if n >= self.LOOKS:
            raise SystemExit("\n".join(failures + ["the script looks more often than the program was told"]))
        if n:
            open(self._path("go", n), "w").close()
        if not wait_for(self._path("dump", n), START_TIMEOUT if n == 0 else LOOK_TIMEOUT, self.proc):
            raise SystemExit(f"the program wrote no look {n} (exit status {self.proc.poll()})")
        return Look(self._path("where", n), self._path("dump", n))

    def look_until(self, done, what):
        """Looks again and again until done(look) holds: what was typed and
        clicked reaches the program through the X server a moment after
        xdotool has sent it. Returns the last look (a failure noted when it
        never held)."""
        return settled(self.look, done, what)

    def do(self, *actions):
        """Runs the actions (from click, keys and typed) as one xdotool
        command, each followed by the time it takes to settle."""
        args = [arg for action in actions for arg in action]
        subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display), check=True, timeout=60)

    def clipboard(self):
        result = subprocess.run(["xsel", "--clipboard", "--output"], env=dict(os.environ, DISPLAY=self.display),
                                capture_output=True, timeout=30)
        return result.stdout

    def finish(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            check("exit status", self.proc.wait(timeout=LOOK_TIMEOUT), 0)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            failures.append("the program did not quit")
        if failures:
            with open(self.err_path, "rb") as f:
                failures.append("the program's standard error:\n" + f.read().decode("utf-8", "replace"))


def click(point):
    # The X server takes the move before the click (xdotool's --sync would
    # wait for a move that never comes when the pointer is there already).
    return ["mousemove", str(point[0]), str(point[1]), "click", "1", "sleep", SETTLE]


def keys(*names):
    return ["key", "--delay", "40", *names, "sleep", SETTLE]


KEY_NAMES = {"!": "exclam", "?": "question"}


def typed(text, settle=True):
    """Keys for the letters of `text` (xdotool's own type would take every
    word after it as text); without settling, the next action follows at
    once."""
    names = [KEY_NAMES.get(c, c) for c in text]
    return ["key", "--delay", "40", *names] + (["sleep", SETTLE] if settle else [])


def with_program(case):
    with xvfb_display() as display:
        program = Program(display)
        try:
            case(program)
        finally:
            program.finish()


def edit_menu_as_shown(program, points, *before):
    """Runs `before`, then opens the Edit menu with the mouse and reads its
    items; the menu stays open."""
    program.do(*before, click(points[EDIT]))
    look = program.look()
    if look.points.get("MenuEditUndo") is None:
        failures.append("the Edit menu did not open")
    return look


def edit_menu_opened(program, points, *before):
    """Runs `before`, then opens the Edit menu with the mouse; the look once
    the menu shows its items (it stays open)."""
    program.do(*before, click(points[EDIT]))
    return program.look_until(lambda look: look.points.get("MenuEditUndo") is not None, "the Edit menu open")


def case_escape_out_of_menus(program):
    points = program.look().points
    program.do(click(points["text"]), typed("one"), keys("Return"), typed("two"))
    text = program.look().text
    check("typed", text, b"one\ntwo")
    # What Ctrl+Z gives with nothing in between (the typing's own steps).
    program.do(keys("ctrl+z"))
    undone = program.look().text
    program.do(keys("ctrl+shift+z"))
    check("redone", program.look().text, text)

    # Each row: what is done in the text first, the menu left by Escape,
    # then the Edit item's shortcut (or, for an item without one, a click on
    # it in the Edit menu opened after the Escape), and what follows.
    rows = [
        ([], "UntitledMenu8", "ctrl+z", {"text": undone}),
        ([], "UntitledMenu3", "ctrl+shift+z", {"text": text}),
        ([], "MenuView", "ctrl+a", {"sel": f"0,{len(text)}"}),
        ([], "MenuHistory", "ctrl+c", {"clipboard": text}),
        ([], "MenuWindow", "ctrl+x", {"text": b"", "clipboard": text}),
        ([], "MenuHelp", "ctrl+v", {"text": text}),
        ([typed("!")], "UntitledMenu8", "ctrl+shift+c", {"text": text + b"!", "clipboard": text + b"!"}),
        ([typed("?")], "UntitledMenu3", "ctrl+shift+v", {"text": text + b"!"}),
        ([keys("ctrl+a")], "MenuView", "MenuEditClear", {"text": b""}),
    ]
    for before, menu, item, expected in rows:
        what = f"after Escape out of {menu}, {item}"
        # The Edit menu as it shows with the text focused, then closed again
        # (the first Escape leaves the bar its keys, the second the text).
        shown = edit_menu_as_shown(program, points, *before)
        program.do(keys("Escape", "Escape"))
        check(f"{what}: the focus before", program.look().focus, "MainFLD")

        after = edit_menu_as_shown(program, points, click(points[menu]), keys("Escape"))
        check(f"{what}: the Edit items", after.edit_items(), shown.edit_items())
        if item.startswith("Menu"):
            program.do(click(after.points[item]))
        else:
            program.do(keys("Escape"), keys(item))
        seen = program.look()
        for key, value in expected.items():
            got = program.clipboard() if key == "clipboard" else seen.window[key]
            check(f"{what}: {key}", got, value)
        check(f"{what}: the focus after", seen.focus, "MainFLD")


def case_menu_click_back_into_text(program):
    points = program.look().points
    program.do(click(points["text"]), typed("abc"))
    program.look_until(lambda look: look.text == b"abc", "typed")
    shown = edit_menu_opened(program, points)
    program.do(keys("Escape", "Escape"))
    for menu in MENUS:
        what = f"{menu} clicked, then the text"
        # Each click once the menus show what the one before did, as a
        # person clicks into the text once the menu is there, and on Edit
        # once it has gone.
        program.do(click(points[menu]))
        program.look_until(lambda look: look.menu_items(), f"{what}: the menu open")
        program.do(click(points["text"]))
        program.look_until(lambda look: not look.menu_items(), f"{what}: the menu closed")
        after = edit_menu_opened(program, points)
        check(f"{what}: the Edit items", after.edit_items(), shown.edit_items())
        program.do(keys("Escape", "Escape"), keys("ctrl+z"))
        look = program.look_until(lambda look: look.text == b"", f"{what}: Ctrl+Z")
        check(f"{what}: the focus", look.focus, "MainFLD")
        program.do(keys("ctrl+shift+z"))
        program.look_until(lambda look: look.text == b"abc", f"{what}: Ctrl+Shift+Z")


def case_keys_after_tab_switch(program):
    points = program.look().points
    text = b""
    for tab in ("tab0", "tab2"):
        # A quick replace field takes the focus, then its page goes; the text
        # is clicked and typed into at once.
        program.do(click(points["tab1"]), click(points["ChangeFromFLD0"]))
        program.look_until(lambda look: look.focus == "ChangeFromFLD", f"{tab}: the replace field has the focus")
        text += b"hello"
        program.do(click(points[tab]), click(points["text"])[:-2], typed("hello"))
        look = program.look_until(lambda look, text=text: look.text == text, f"{tab}: every key typed at once arrives")
        check(f"{tab}: the focus", look.focus, "MainFLD")
    # A click into the search field is the user's: for a second after it
    # the text takes no keys, then it does again.
    program.do(click(points["SearchTB"]))
    program.look_until(lambda look: look.focus != "MainFLD", "the search field clicked")
    program.do(click(points["text"])[:-2], typed("x"))
    program.look_until(lambda look: look.focus == "MainFLD", "the text clicked after the search field")
    check("right after the search field: the text is still read-only", program.look().text, text)
    program.do(["sleep", "1.5"], typed("y"))
    program.look_until(lambda look: look.text == text + b"y", "a second later the text takes keys")


with_program({"escape_out_of_menus": case_escape_out_of_menus,
              "menu_click_back_into_text": case_menu_click_back_into_text,
              "keys_after_tab_switch": case_keys_after_tab_switch}[CASE])
report(CASE)
