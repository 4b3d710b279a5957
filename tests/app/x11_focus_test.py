#!/usr/bin/env python3
"""Where the keys go, with the real program under Xvfb and every click and key
sent through the X server (xdotool): after Escape out of each menu of the bar
the Edit items are enabled for the text and their shortcuts act on it, as
after a click on a menu title and a click back into the text; the keys
typed into the text right after a change of the side panel's tab all arrive;
and a click sent right after Escape, before a busy program has closed the
menu, does what it would do a moment later, and keys typed once the menu has
closed go to the text; a spelling suggestion
chosen with the mouse from the text's context menu is one undo step; the
window that comes back from the iconized mode, entered from the Window menu,
has the keys; new windows and texts sent over the session bus at once each
go to their own window, also while the window manager is held up, and no
window is made active again once a newer one has been.

Usage: x11_focus_test.py PATH-TO-SIVLO CASE. Run inside a fresh HOME and XDG
folders and a private session bus (CTest does both). The program is driven
by its test hook (SIVLO_TEST_ACTIONS, see src/app/TestHook.h): at each look
it writes where its controls are, what has the focus, how the Edit items
are enabled, and its windows."""

import contextlib
import os
import subprocess
import sys
import time
import urllib.parse

import dbus_wire
from key_delivery import KeyDeliveries
from sivlo_process import LookingProgram, WindowManager, check, failures, held_still, read_dump, report, settled, soon, \
    window_ids, window_title, work_folder, xprop, xvfb_display

SIVLO, CASE = os.path.abspath(sys.argv[1]), sys.argv[2]
WORK = work_folder("focus-")
# Generous for a sanitized build on a busy machine.
LOOK_TIMEOUT = 90
# How long the program may take to show what the keys and clicks sent to it
# do: the X server has them once xdotool returns, the program takes them when
# it comes to them.
STATE_TIMEOUT = 30
# Time for a menu to open or close after a click or key.
SETTLE = "0.2"
# How many times in a row a round whose key could not be told where it went
# is played again before the case fails.
UNDECIDED_TRIES = 3
EDIT_ITEMS = ["MenuEditUndo", "MenuEditRedo", "MenuEditCut", "MenuEditCopy", "MenuEditCopyAll", "MenuEditPaste",
              "MenuEditPasteOver", "MenuEditClear", "MenuEditSelectAll"]
MENUS = ["UntitledMenu8", "UntitledMenu3", "MenuView", "MenuHistory", "MenuWindow", "MenuHelp"]
EDIT = "UntitledMenu3"
# The first item of each menu: seen on the screen while that menu is open.
FIRST_ITEMS = {"UntitledMenu8": "MenuFileNewText", "UntitledMenu3": "MenuEditUndo", "MenuView": "MenuViewBigger",
               "MenuHistory": "MenuHistoryBack", "MenuWindow": "MenuWindowMinimize",
               "MenuHelp": "MenuHelpOnlineManual"}


class Look:
    """What one look saw: the focused control, the Edit items' enabled state,
    the screen points by name, and the front window's text and selection."""

    def __init__(self, where_path, dump_path):
        self.focus, self.enabled, self.points, self.highlighted = None, {}, {}, None
        # The class of a list open over a control (not a menu), if any.
        self.popup = None
        # The items a context menu adds of its own, and the underlined words.
        self.actions, self.misspelt = {}, {}
        with open(where_path) as f:
            for line in f:
                words = line.split()
                if words[0] == "focus":
                    self.focus = words[2]
                elif words[0] == "popup":
                    self.popup = words[1]
                elif words[0] == "highlighted":
                    self.highlighted = words[1]
                elif words[0] == "enabled":
                    self.enabled[words[1]] = words[2] == "1"
                elif words[0] == "point":
                    self.points[words[1]] = (int(words[2]), int(words[3]))
                elif words[0] == "tab":
                    self.points["tab" + words[1]] = (int(words[2]), int(words[3]))
                elif words[0] == "text":
                    self.points["text"] = (int(words[2]), int(words[3]))
                elif words[0] in ("action", "misspelt") and len(words) == 4:
                    named = self.actions if words[0] == "action" else self.misspelt
                    named[urllib.parse.unquote(words[1])] = (int(words[2]), int(words[3]))
        self.windows, self.order = read_dump(dump_path)
        self.window = self.windows.get(0, {"text": None, "sel": None})

    def menu_open(self, item):
        """Whether the menu holding `item` is the one open."""
        return item in self.points

    @property
    def text(self):
        return self.window["text"]

    def edit_items(self):
        return {name: self.enabled.get(name) for name in EDIT_ITEMS}


class Program(LookingProgram):
    """The program's first start, kept running; every look() lets it write
    what it shows now. After the last look it serves until finish()."""

    LOOKS = 5000

    def __init__(self, display, extra=None):
        super().__init__(SIVLO, WORK, display, Look, first=["front 0"], extra=extra, looks=self.LOOKS)

    def look_until(self, what, ready):
        """Looks again and again until `ready(look)` holds: what was typed
        and clicked reaches the program through the X server a moment after
        xdotool has sent it. Returns the last look (a failure named `what`
        noted when it never held within STATE_TIMEOUT seconds)."""
        return settled(self.look, ready, what, timeout=STATE_TIMEOUT)

    def do(self, *actions):
        """Runs the actions (from click, keys and typed) as one xdotool
        command, each followed by the time it takes to settle."""
        args = [arg for action in actions for arg in action]
        subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display), check=True, timeout=60)

    def clipboard(self):
        result = subprocess.run(["xsel", "--clipboard", "--output"], env=dict(os.environ, DISPLAY=self.display),
                                capture_output=True, timeout=30)
        return result.stdout


def click(point):
    # The X server takes the move before the click (xdotool's --sync would
    # wait for a move that never comes when the pointer is there already).
    return ["mousemove", str(point[0]), str(point[1]), "click", "1", "sleep", SETTLE]


def keys(*names):
    return ["key", "--delay", "40", *names, "sleep", SETTLE]


KEY_NAMES = {"!": "exclam", "?": "question", " ": "space"}


def typed(text, settle=True):
    """Keys for the letters of `text` (xdotool's own type would take every
    word after it as text); without settling, the next action follows at
    once."""
    names = [KEY_NAMES.get(c, c) for c in text]
    return ["key", "--delay", "40", *names] + (["sleep", SETTLE] if settle else [])


def with_program(case, window_manager=False, extra=None):
    with xvfb_display() as display:
        wm = WindowManager(display, WORK) if window_manager else None
        program = Program(display, extra)
        program.wm = wm
        try:
            case(program)
        finally:
            program.finish()
            if wm:
                wm.stop()


def no_menu_open(look):
    return not any(look.menu_open(item) for item in [*FIRST_ITEMS.values(), "MENUEditFindQuick"])


def edit_menu_as_shown(program, points, *before):
    """Runs `before`, then, once no menu is open, opens the Edit menu with
    the mouse and reads its items; the menu stays open. (A click sent while
    a menu the program is closing still holds the pointer would go to that
    menu.)"""
    if before:
        program.do(*before)
        program.look_until("no menu open", no_menu_open)
    program.do(click(points[EDIT]))
    return program.look_until("the Edit menu open", lambda look: look.menu_open("MenuEditUndo"))


def menus_closed(look):
    """No menu open, no menu title highlighted and the text area focused."""
    return not look.menu_open("MenuEditUndo") and look.highlighted == "-" and look.focus == "MainFLD"


def case_escape_out_of_menus(program):
    points = program.look().points
    program.do(click(points["text"]), typed("one"), keys("Return"), typed("two"))
    text = b"one\ntwo"
    program.look_until("typed", lambda look: look.text == text)
    # What Ctrl+Z gives with nothing in between (the typing's own steps).
    program.do(keys("ctrl+z"))
    undone = program.look_until("Ctrl+Z", lambda look: look.text != text).text
    program.do(keys("ctrl+shift+z"))
    program.look_until("redone", lambda look: look.text == text)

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
        program.do(keys("Escape"))
        program.look_until(f"{what}: the menus closed before, the text focused", menus_closed)

        program.do(click(points[menu]))
        program.look_until(f"{what}: {menu} open", lambda look: look.menu_open(FIRST_ITEMS[menu]))
        after = edit_menu_as_shown(program, points, keys("Escape"))
        check(f"{what}: the Edit items", after.edit_items(), shown.edit_items())
        if item.startswith("Menu"):
            program.do(click(after.points[item]))
        else:
            program.do(keys("Escape"), keys(item))

        def arrived(look):
            return all((program.clipboard() if key == "clipboard" else look.window[key]) == value
                       for key, value in expected.items())
        seen = program.look_until(f"{what}: the command's effect", arrived)
        for key, value in expected.items():
            got = program.clipboard() if key == "clipboard" else seen.window[key]
            check(f"{what}: {key}", got, value)
        check(f"{what}: the focus after", seen.focus, "MainFLD")


def case_menu_click_back_into_text(program):
    points = program.look().points
    program.do(click(points["text"]), typed("abc"))
    program.look_until("typed", lambda look: look.text == b"abc")
    shown = edit_menu_as_shown(program, points)
    program.do(keys("Escape"))
    for menu in MENUS:
        what = f"{menu} clicked, then the text"
        after = edit_menu_as_shown(program, points, click(points[menu]), click(points["text"]))
        check(f"{what}: the Edit items", after.edit_items(), shown.edit_items())
        program.do(keys("Escape"), keys("ctrl+z"))
        look = program.look_until(f"{what}: Ctrl+Z", lambda look: look.text == b"")
        check(f"{what}: the focus", look.focus, "MainFLD")
        program.do(keys("ctrl+shift+z"))
        program.look_until(f"{what}: Ctrl+Shift+Z", lambda look: look.text == b"abc")


def case_keys_after_tab_switch(program):
    points = program.look().points
    text = b""
    for tab in ("tab0", "tab2"):
        # A quick replace field takes the focus, then its page goes; the text
        # is clicked and typed into at once.
        program.do(click(points["tab1"]), click(points["ChangeFromFLD0"]))
        program.look_until(f"{tab}: the replace field has the focus", lambda look: look.focus == "ChangeFromFLD")
        text += b"hello"
        program.do(click(points[tab]), click(points["text"])[:-2], typed("hello"))
        look = program.look_until(f"{tab}: every key typed at once arrives", lambda look, text=text: look.text == text)
        check(f"{tab}: the focus", look.focus, "MainFLD")
    # A click into the search field is the user's: for a second after it
    # the text takes no keys, then it does again.
    program.do(click(points["SearchTB"]))
    program.look_until("the search field clicked", lambda look: look.focus != "MainFLD")
    program.do(click(points["text"])[:-2], typed("x"))
    program.look_until("the text clicked after the search field", lambda look: look.focus == "MainFLD")
    check("right after the search field: the text is still read-only", program.look().text, text)
    program.do(["sleep", "1.5"], typed("y"))
    program.look_until("a second later the text takes keys", lambda look: look.text == text + b"y")


def case_escape_keys_back_to_text(program):
    """Escape out of a menu opened with the mouse: the menu is gone and every
    key typed once it has gone, a blank, BackSpace and Return among them, goes
    to the text as before the menu opened. (Keys the X server gives the menu
    while it is still open are the menu's: none is handed on to the text.)"""
    points = program.look().points
    text = b"hello"
    program.do(click(points["text"]), typed("hello"))
    program.look_until("typed", lambda look: look.text == text)
    for menu in MENUS:
        program.do(click(points[menu]))
        program.look_until(f"{menu} open", lambda look: look.menu_open(FIRST_ITEMS[menu]))
        program.do(keys("Escape"))
        program.look_until(f"after Escape out of {menu}: the menu closed", menus_closed)
        program.do(typed(" worlx", settle=False), keys("BackSpace", "d", "Return"))
        text += b" world\n"
        look = program.look_until(f"after Escape out of {menu}: the keys in the text",
                                  lambda look: look.text == text)
        check(f"after Escape out of {menu}: the text", look.text, text)
        check(f"after Escape out of {menu}: the focus", look.focus, "MainFLD")
        check(f"after Escape out of {menu}: a menu title highlighted", look.highlighted, "-")
        check(f"after Escape out of {menu}: a menu open", look.menu_open(FIRST_ITEMS[menu]), False)
        if failures:
            return


def case_submenu_keeps_edit_items(program):
    """The Edit menu's items stay as the text area enables them while the
    Find submenu is open, opened by the keys or by the pointer, and after it
    closes; Undo then undoes."""
    points = program.look().points
    program.do(click(points["text"]), typed("hello"))
    program.look_until("typed", lambda look: look.text == b"hello")
    shown = edit_menu_as_shown(program, points)
    check("the Edit items for the typed text", shown.edit_items()["MenuEditUndo"], True)
    for way, opening in (("Up Up Right", keys("Up", "Up", "Right")),
                         ("the pointer over Find", ["mousemove", *map(str, shown.points["MenuEditFind"])])):
        program.do(opening)
        sub = program.look_until(f"{way}: the Find submenu open", lambda look: look.menu_open("MENUEditFindQuick"))
        check(f"{way}: the Edit items with the submenu open", sub.edit_items(), shown.edit_items())
        program.do(keys("Left"))
        back = program.look_until(f"{way}: back in the Edit menu", lambda look: look.menu_open("MenuEditUndo"))
        check(f"{way}: the Edit items after Left", back.edit_items(), shown.edit_items())
    program.do(click(shown.points["MenuEditUndo"]))
    look = program.look_until("Undo chosen: the typing undone", lambda look: look.text != b"hello")
    check("Undo chosen: the focus", look.focus, "MainFLD")
    # The program quits in order (its exit status is checked) with the
    # submenu open and holding the focus.
    edit_menu_as_shown(program, points)
    program.do(keys("Up", "Up", "Right"))
    program.look_until("the Find submenu open at the end", lambda look: look.menu_open("MENUEditFindQuick"))


def case_open_in_front(program):
    """File > Open under a window manager: the file's new window is in
    front, active and checked in the Window menu, and takes the keys."""
    path = os.path.join(WORK, "opened.txt")
    with open(path, "wb") as f:
        f.write(b"opened")
    points = program.look().points
    program.do(click(points["text"]), typed("a"), keys("ctrl+o"))
    program.look_until("the Open dialog", lambda look: look.focus == "fileNameEdit")
    program.do(["type", "--delay", "40", path])
    program.do(keys("Return"))
    look = program.look_until("the new window active", lambda look: look.windows.get(1, {}).get("active") == "1")
    # A key typed now goes where the window system has the keys once the
    # program's own requests are carried out.
    program.do(keys("End"), typed("b"))
    look = program.look_until("the key in the new window",
                              lambda look: b"b" in look.windows.get(1, {}).get("text", b"")
                              or look.window["text"] != b"a")
    new = look.windows.get(1, {})
    check("the new window's text", new.get("text"), b"opened" + b"b")
    check("the first window's text", look.window["text"], b"a")
    check("the new window active", new.get("active"), "1")
    check("the new window checked", new.get("checked"), "1")
    check("the first window checked", look.window.get("checked"), "0")
    check("the front window", look.order.split("|")[0], "Sivlo 1")
    active = subprocess.run(["xdotool", "getactivewindow", "getwindowname"], capture_output=True, text=True,
                            env=dict(os.environ, DISPLAY=program.display), timeout=30).stdout.strip()
    check("the window manager's active window", active, "Sivlo 1")


def active_window(display):
    """The window the window manager has made active, None for none."""
    ids = window_ids(xprop(display, "-root", "_NET_ACTIVE_WINDOW"))
    return ids[0] if ids and ids[0] else None


def active_title(display):
    """The title of the window the window manager has made active, None for
    none."""
    window = active_window(display)
    return window and window_title_of(display, window)


def program_windows(program):
    """The X windows of the program, shown or not."""
    out = subprocess.run(["xdotool", "search", "--pid", str(program.proc.pid)], capture_output=True, text=True,
                         env=dict(os.environ, DISPLAY=program.display), timeout=30).stdout
    return {int(w) for w in out.split()}


def window_title_of(display, window):
    """The title of the X window `window`, None when it has none (or is
    gone)."""
    answer = xprop(display, "-id", str(window), "_NET_WM_NAME").partition("=")[2].strip()
    return answer.strip('"') if answer else None


def open_round(program, n, answer, what):
    """One File > Open of a new file named file{n}: the name typed in the
    dialog, then `answer(program)` types Return and a Z as a user does and
    answers which windows were active as the Z was typed (their titles, None
    for no window), for the log. The X server's own record tells where the Z
    went, and it lands there exactly once: in that document window, never
    twice and never in another; nowhere when that is the dialog (or the list
    of names it shows), which has answered. The name answered is the one
    typed before Return: the file's window holds its text. A key typed once
    the file's window is active lands there (and, coming after the Z, shows
    that the Z has been read). Answers (the file's window's number, whether
    the round decided): a Z the server reported on no window of the program,
    or on more than one, does not tell where it should land."""
    path = os.path.join(WORK, f"file{n}.txt")
    with open(path, "wb") as f:
        f.write(f"file{n}".encode())
    before = {k: w["text"] for k, w in program.look().windows.items()}
    program.do(keys("ctrl+o"))
    program.look_until(f"{what}: the Open dialog", lambda look: look.focus == "fileNameEdit")
    program.do(["type", "--delay", "20", path])
    with KeyDeliveries(program.display) as deliveries:
        # The program's windows now, the dialog's among them: it may be
        # gone once it has answered.
        ours = program_windows(program)
        active = answer(program)
        went = set(deliveries.delivered("Z"))

    def made(look):
        return next((k for k, w in look.windows.items() if k not in before and w.get("active") == "1"), None)
    new = made(program.look_until(f"{what}: the file's window active", made))
    if new is None:
        return None, True
    program.do(keys("End"), typed("M"))
    look = program.look_until(f"{what}: a key typed in the file's window once it is active",
                              lambda look: look.windows.get(new, {}).get("text", b"").endswith(b"M"))
    # The Zs of the rounds before stay where they went.
    added = {k: w["text"].count(b"Z") - before.get(k, b"").count(b"Z") for k, w in look.windows.items()}
    titles = {w["title"]: k for k, w in look.windows.items()}
    target = None
    if len(went) == 1:
        window = next(iter(went))
        target = window_title_of(program.display, window)
        if target not in titles and window in ours | program_windows(program):
            target = "the dialog"
    print(f"{what}: typed while {sorted(map(str, active))} were active, the X server reported the Z on "
          f"{target or sorted(map(hex, went))}; it went to "
          f"{[look.windows[k]['title'] for k, z in added.items() if z] or 'no window'}", flush=True)
    check(f"{what}: the Z typed once at most", sum(added.values()) <= 1, True)
    for k, w in look.windows.items():
        check(f"{what}: window {k}'s text besides the Zs", w["text"].replace(b"Z", b""),
              before[k].replace(b"Z", b"") if k in before else f"file{n}M".encode())
    if target != "the dialog" and target not in titles:
        print(f"{what}: the Z was reported on no window of the program, or on more than one: not decided",
              flush=True)
        return new, False
    expected = {k: int(target == w["title"]) for k, w in look.windows.items()}
    check(f"{what}: the Zs that landed, by window, for a Z reported on {target}", added, expected)
    return new, True


def decided_rounds(rounds, play, what):
    """Plays `rounds` rounds: play(n, planned, name) plays the n-th round in
    all, the planned one of `rounds`, and answers whether it decided. One
    that did not is played again (as the next n), up to UNDECIDED_TRIES
    times in a row: past them the case fails, saying so. Stops at the first
    failure."""
    n = 0
    for planned in range(rounds):
        for attempt in range(UNDECIDED_TRIES):
            decided = play(n, planned, f"{what} {planned}" + (f" (again, {attempt + 1})" if attempt else ""))
            n += 1
            if failures:
                return
            if decided:
                break
        else:
            failures.append(f"{what} {planned}: not decided in {UNDECIDED_TRIES} tries: where the key went could "
                            f"not be told")
            return


def case_keys_right_after_open(program):
    """Under a window manager: a Z typed at once after Return in File >
    Open's dialog before the program has even closed the dialog (it is held
    still, as a busy machine holds it) was typed into the dialog, which was
    active then: it reaches no document window, and the file named before
    Return opens. A Z typed right after Return as a user does goes to the
    window it is typed into (open_round)."""
    points = program.look().points
    program.do(click(points["text"]), typed("a"))
    program.look_until("typed", lambda look: look.text == b"a")

    def held(program):
        with held_still(program.proc):
            program.do(["key", "Return"], ["type", "Z"])
        return set()

    def after_return(program):
        program.do(["key", "Return"])
        seen = {active_title(program.display)}
        program.do(["type", "Z"])
        return seen | {active_title(program.display)}
    answers = (held, held, after_return, after_return)
    decided_rounds(len(answers), lambda n, planned, what: open_round(program, n, answers[planned], what)[1],
                   "open")


def open_with_return_and_a_key(program, rounds, without_completions=False):
    """Round after round: the file's name typed in File > Open's dialog, then
    Return and a key at once, as a quick user types them (open_round). Each
    new window is closed again before the next round.
    `without_completions`: the list of names the dialog opens as the name is
    typed is closed with Escape before Return (while it is open, it holds the
    keyboard and the keys are reported to it)."""
    points = program.look().points
    program.do(click(points["text"]), typed("a"))
    program.look_until("typed", lambda look: look.text == b"a")

    def at_once(program):
        if without_completions:
            close_completions(program)
        seen = {active_title(program.display)}
        program.do(["key", "Return", "type", "Z"])
        return seen | {active_title(program.display)}

    def play(n, _planned, what):
        new, decided = open_round(program, n, at_once, what)
        if failures:
            return decided
        program.do(keys("ctrl+w"))
        program.look_until(f"{what}: the new window closed, the first one active",
                           lambda look: new not in look.windows and look.window.get("active") == "1")
        return decided
    decided_rounds(rounds, play, "round")


def close_completions(program):
    """Closes the list of names the Open dialog shows once it has opened.
    The dialog reads the folders of the typed path in the background: a name
    typed before its folder was read finds nothing, and the list opens once
    the folder has been read, which can be after the Escape. Return must come
    while it stays closed."""
    program.look_until("the completion list open", lambda look: look.popup is not None)
    for _ in range(5):
        program.do(keys("Escape"))
        program.look_until("the completion list closed, the name field with the keys",
                           lambda look: look.popup is None and look.focus == "fileNameEdit")
        time.sleep(0.5)
        if program.look().popup is None:
            break


def case_keys_at_once_after_open(program):
    """Under a window manager, sixteen rounds of Return and a key at once in
    File > Open's dialog: the key goes to the window active as it is typed,
    whatever the dialog's closing, the new window's showing and the window
    manager's focus do meanwhile (on a busy machine the key comes while the
    one or the other is under way), and the file named opens."""
    open_with_return_and_a_key(program, 16)


def case_keys_while_the_open_dialog_answers(program):
    """The same with the program held up as the dialog answers (the tests'
    build pauses it there, as a busy machine does now and then): the key
    reaches the X server while the dialog still has the keyboard, so that it
    is reported to the dialog's window, the one active as it was typed. It
    reaches no document window, and the file named opens."""
    open_with_return_and_a_key(program, 3, without_completions=True)


def case_edit_items_in_text_fields(program):
    """The Edit items answer for the text field that has the keys: the
    toolbar's search field (Qt's own editing) and a quick replace field (a
    run of typing one undo step), as they do for the text area."""
    points = program.look().points
    subprocess.run(["xsel", "--clipboard", "--input"], input=b"clip", env=dict(os.environ, DISPLAY=program.display),
                   timeout=30)
    program.do(click(points["SearchTB"]))
    program.look_until("the search field has the keys", lambda look: look.focus != "MainFLD")
    program.do(typed("abc"), keys("shift+Left"))
    shown = edit_menu_as_shown(program, points)
    check("the search field: the Edit items", shown.edit_items(),
          {"MenuEditUndo": True, "MenuEditRedo": False, "MenuEditCut": True, "MenuEditCopy": True,
           "MenuEditCopyAll": True, "MenuEditPaste": True, "MenuEditPasteOver": True, "MenuEditClear": True,
           "MenuEditSelectAll": True})
    if not all(shown.edit_items().values()) or failures:
        return
    program.do(click(shown.points["MenuEditCopy"]))
    settled(program.clipboard, lambda got: got == b"c", "the search field: Copy chosen")
    shown = edit_menu_as_shown(program, points)
    program.do(click(shown.points["MenuEditSelectAll"]))
    shown = edit_menu_as_shown(program, points)
    program.do(click(shown.points["MenuEditCut"]))
    settled(program.clipboard, lambda got: got == b"abc", "the search field: Select All and Cut chosen")
    shown = edit_menu_as_shown(program, points)
    check("the search field emptied: Undo, Paste", (shown.enabled.get("MenuEditUndo"), shown.enabled.get(
        "MenuEditPaste"), shown.enabled.get("MenuEditSelectAll")), (True, True, False))
    program.do(keys("Escape"), keys("Escape"))
    program.look_until("the menu closed", no_menu_open)

    program.do(click(points["tab1"]), click(points["ChangeFromFLD0"]))
    program.look_until("the replace field has the keys", lambda look: look.focus == "ChangeFromFLD")
    program.do(typed("xyz"))
    shown = edit_menu_as_shown(program, points)
    check("the replace field after typing: Undo, Redo, Select All", (shown.enabled.get("MenuEditUndo"),
          shown.enabled.get("MenuEditRedo"), shown.enabled.get("MenuEditSelectAll")), (True, False, True))
    if failures:
        return
    program.do(click(shown.points["MenuEditUndo"]))
    shown = edit_menu_as_shown(program, points)
    check("the replace field, the typing undone in one step: Undo, Redo, Select All",
          (shown.enabled.get("MenuEditUndo"), shown.enabled.get("MenuEditRedo"),
           shown.enabled.get("MenuEditSelectAll")), (False, True, False))
    if failures:
        return
    program.do(click(shown.points["MenuEditRedo"]))
    shown = edit_menu_as_shown(program, points)
    program.do(click(shown.points["MenuEditCopy"]) if shown.enabled.get("MenuEditCopy") else keys("Escape"))
    shown = edit_menu_as_shown(program, points)
    program.do(click(shown.points["MenuEditSelectAll"]))
    shown = edit_menu_as_shown(program, points)
    program.do(click(shown.points["MenuEditCopy"]))
    settled(program.clipboard, lambda got: got == b"xyz", "the replace field: redone, then copied")
    check("the document's text untouched", program.look().text, b"")


def window_number(display, window, count):
    """The number of the program's document window `window` (an X window id),
    one of the first `count`, by its title; None for another window."""
    title = xprop(display, "-id", str(window), "_NET_WM_NAME").partition("=")[2].strip().strip('"')
    return {window_title(n): n for n in range(count)}.get(title)


def case_text_to_the_window_made(program, manager_held=False):
    """A new window from outside, then at once the text event: the text goes
    to the window just made, each time, whatever the window manager has
    activated meanwhile; the last one made takes the keys, and no window made
    before it is made active once it has been."""
    program.look()
    owned = soon(lambda: "true" in subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
         "--method", "org.freedesktop.DBus.NameHasOwner", "com.korvia.Sivlo"], capture_output=True, text=True,
        timeout=LOOK_TIMEOUT).stdout, LOOK_TIMEOUT)
    if not owned:
        raise SystemExit("the program did not take its bus name")
    tries = 3
    # Every window the window manager makes active, as it does.
    spy = subprocess.Popen(["xprop", "-root", "-spy", "_NET_ACTIVE_WINDOW"],
                           env=dict(os.environ, DISPLAY=program.display), stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
    bus = dbus_wire.Connection(timeout=LOOK_TIMEOUT)
    # All sent at once, as a caller that does not wait for an answer does:
    # each text comes long before the window system has activated the window
    # made just before it, and each window is made before the window manager
    # has put the one before on the screen.
    # The window manager held still meanwhile, as a busy machine holds it:
    # it puts the windows on the screen only once all are made.
    with held_still(program.wm.proc) if manager_held else contextlib.nullcontext():
        calls = [(n, bus.send("com.korvia.Sivlo", "/com/korvia/Sivlo", "com.korvia.Sivlo", method, "s", [text]))
                 for n in range(tries)
                 for method, text in (("newWindowWithSelectionService", f"N{n}"), ("placeText", f"P{n}"))]
        for n, serial in calls:
            answer = bus.answer(serial)
            check(f"try {n}: the answer", (answer.error, answer.args), (None, (True,)))
    bus.close()
    last = program.look_until("the last window made active",
                              lambda look: look.windows.get(tries, {}).get("active") == "1")
    program.do(keys("End"), typed("z"))
    look = program.look_until("the key in the last window made",
                              lambda look: b"z" in b"".join(w["text"] for w in look.windows.values()))
    check("the texts", {n: w["text"] for n, w in look.windows.items()},
          {0: b"", **{n + 1: f"P{n}".encode() for n in range(tries - 1)}, tries: f"P{tries - 1}z".encode()})
    check("the last window made checked", [n for n, w in look.windows.items() if w["checked"] == "1"], [tries])
    check("the front window", look.order.split("|")[0], f"Sivlo {tries}")
    spy.terminate()
    activated = [number for number in (window_number(program.display, window, tries + 1)
                                       for line in spy.communicate(timeout=LOOK_TIMEOUT)[0].splitlines()
                                       for window in window_ids(line)) if number is not None]
    # Once a newer window has been made active, an older one never is again
    # (the activation asked for as the window was made, carried out late).
    check("the windows made active, in turn", [n for at, n in enumerate(activated) if n < max(activated[:at + 1])],
          [])
    del last

def case_spelling_correction_undo(program):
    """A spelling suggestion chosen from the text's context menu is one undo
    step like any other: Ctrl+Z gives back exactly the text before it, also
    after more typing, and Redo the corrected text; a suggestion chosen while
    another part of the text is selected corrects the word alone; Ignore
    changes no text and adds no step."""
    if not os.path.exists("/usr/share/hunspell/en_US.dic"):
        print("spelling_correction_undo: skipped (no en_US dictionary: Debian package hunspell-en-us)")
        sys.exit(77)
    typed_text, corrected = b"one two anothr three", b"one two another three"
    points = program.look().points
    program.do(click(points["text"]), typed(typed_text.decode()))
    program.look_until("typed", lambda look: look.text == typed_text)

    def menu_on(word):
        """The context menu opened on `word` once it shows underlined."""
        look = program.look_until(f"{word} underlined", lambda look: word in look.misspelt)
        if word not in look.misspelt:
            return None
        x, y = look.misspelt[word]
        program.do(["mousemove", str(x), str(y), "click", "3", "sleep", SETTLE])
        look = program.look_until(f"the context menu on {word}", lambda look: "Ignore" in look.actions)
        return look if "Ignore" in look.actions else None

    def correct(what):
        menu = menu_on("anothr")
        if menu is None or "another" not in menu.actions:
            failures.append(f"{what}: no suggestion 'another' (menu: {menu and sorted(menu.actions)})")
            return False
        program.do(click(menu.actions["another"]))
        program.look_until(f"{what}: corrected", lambda look: look.text != typed_text)
        return True

    def steps(what, names, expected):
        """Each key in turn, with the text it must leave."""
        for name, text in zip(names, expected):
            before = program.look().text
            program.do(keys(name))
            look = program.look_until(f"{what}: {name} gives {text!r}", lambda look: look.text != before)
            check(f"{what}: the text after {name}", look.text, text)

    if not correct("corrected"):
        return
    check("the corrected text", program.look().text, corrected)
    steps("the correction undone", ["ctrl+z", "ctrl+z"], [typed_text, b""])
    steps("both redone", ["ctrl+shift+z", "ctrl+shift+z"], [typed_text, corrected])
    steps("the correction undone again", ["ctrl+z"], [typed_text])
    if failures:
        return

    # Typing after the correction is a step of its own.
    if not correct("corrected before typing"):
        return
    program.do(typed(" gamma"))
    after_typing = b"one two another gamma three"
    program.look_until("typed after the correction", lambda look: look.text == after_typing)
    steps("typing and correction undone", ["ctrl+z", "ctrl+z"], [corrected, typed_text])
    steps("typing and correction redone", ["ctrl+shift+z", "ctrl+shift+z"], [corrected, after_typing])
    steps("back before the correction", ["ctrl+z", "ctrl+z"], [corrected, typed_text])

    # Another part of the text selected: the word alone is corrected.
    program.do(keys("End", "shift+ctrl+Left"))
    program.look_until("three selected", lambda look: look.window["sel"] == "15,5")
    if not correct("corrected with three selected"):
        return
    check("corrected with three selected: the text", program.look().text, corrected)
    steps("corrected with three selected, undone", ["ctrl+z"], [typed_text])

    # Ignore: no change, no step; the word is no longer underlined.
    menu = menu_on("anothr")
    if menu is None:
        return
    program.do(click(menu.actions["Ignore"]))
    look = program.look_until("anothr ignored", lambda look: "anothr" not in look.misspelt and not look.actions)
    check("ignored: the text", look.text, typed_text)
    steps("ignored, then Ctrl+Z: the typing undone", ["ctrl+z"], [b""])


def drop_window_icon(program):
    """The centre of the drop window's icon on the screen, once the drop
    window shows (the only window titled "Sivlo" of its height)."""
    env = dict(os.environ, DISPLAY=program.display)

    def find():
        for window in subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Sivlo$"], env=env,
                                     capture_output=True, text=True, timeout=30).stdout.split():
            info = {}
            for line in subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True, text=True,
                                       timeout=30).stdout.splitlines():
                key, _, value = line.strip().partition(":")
                if value.strip().lstrip("-").isdigit():
                    info[key] = int(value)
            if 0 < info.get("Height", 0) <= 60:
                # The icon: 32 pixels square, 4 from the left, 3 from the top.
                return info["Absolute upper-left X"] + 20, info["Absolute upper-left Y"] + 19
        return None
    return settled(find, lambda found: found is not None, "the drop window on the screen", timeout=STATE_TIMEOUT)


def case_iconize_from_the_menu(program):
    """Window > Iconize chosen with the mouse from the Window menu, then the
    drop window's icon clicked (once, then twice as a double-click): the
    window that comes back has the keys, its text the focus, and every key
    typed lands in it; as after the toolbar's button and Ctrl+Alt+M."""
    points = program.look().points
    program.do(click(points["text"]), typed("a"))
    text = b"a"
    program.look_until("typed", lambda look: look.text == text)
    ways = [("the menu, then a click", None, ["click", "1"]),
            ("the menu, then a double-click", None, ["click", "--repeat", "2", "--delay", "120", "1"]),
            ("Ctrl+Alt+M, then a click", keys("ctrl+alt+m"), ["click", "1"])]
    for n, (way, iconize, clicks) in enumerate(ways):
        if iconize is None:
            program.do(click(points["MenuWindow"]))
            look = program.look_until(f"{way}: the Window menu open",
                                      lambda look: look.menu_open(FIRST_ITEMS["MenuWindow"]))
            iconize = click(look.points["MenuWindowIconize"])
        program.do(iconize)
        icon = drop_window_icon(program)
        if icon is None:
            return
        program.look_until(f"{way}: the document window hidden", lambda look: look.window.get("visible") == "0")
        program.do(["mousemove", str(icon[0]), str(icon[1])], clicks)
        program.look_until(f"{way}: the document window back and active",
                           lambda look: look.window.get("visible") == "1" and look.window.get("active") == "1")
        letter = "bcd"[n]
        program.do(typed(letter))
        text += letter.encode()
        look = program.look_until(f"{way}: the key typed in the window that came back",
                                  lambda look, text=text: look.text == text)
        check(f"{way}: the text", look.text, text)
        check(f"{way}: the focus", look.focus, "MainFLD")
        if failures:
            return


def case_click_as_the_menu_closes(program):
    """A click on another menu title, or into the text, made right after
    Escape, while the program has not yet closed the menu that still holds
    the pointer (it is held still, as a busy machine holds it): the click
    does what it would do a moment later, opening that menu or placing the
    insertion point, rather than being lost with the closing menu."""
    points = program.look().points
    text = b"hello"
    program.do(click(points["text"]), typed("hello"))
    program.look_until("typed", lambda look: look.text == text)
    for menu, then in zip(MENUS, MENUS[1:] + MENUS[:1]):
        what = f"Escape out of {menu} and a click on {then}"
        program.do(click(points[menu]))
        program.look_until(f"{what}: {menu} open", lambda look: look.menu_open(FIRST_ITEMS[menu]))
        with held_still(program.proc):
            program.do(keys("Escape"), click(points[then]))
        program.look_until(f"{what}: {then} open", lambda look: look.menu_open(FIRST_ITEMS[then]))
        program.do(keys("Escape"))
        program.look_until(f"{what}: the menus closed, the text focused", menus_closed)
        if failures:
            return
    # A click into the text, below its letters, ends the selection made
    # before the menu opened: the key typed next goes after the text rather
    # than over it.
    program.do(keys("ctrl+a"))
    program.look_until("all selected", lambda look: look.window["sel"] == f"0,{len(text)}")
    program.do(click(points["MenuHelp"]))
    program.look_until("Help open", lambda look: look.menu_open(FIRST_ITEMS["MenuHelp"]))
    with held_still(program.proc):
        program.do(keys("Escape"), click(points["text"]))
    # A key typed while the menu still holds the keyboard is the menu's: the
    # key waits for the menu to have gone.
    program.look_until("Escape out of Help and a click into the text: the menus closed", menus_closed)
    program.do(typed("!", settle=False))
    # A look's controls are written a moment before its text: both are
    # awaited.
    look = program.look_until("Escape out of Help, a click into the text and a key",
                              lambda look: look.text == text + b"!" and menus_closed(look))
    check("Escape out of Help, a click into the text and a key: the text", look.text, text + b"!")
    check("Escape out of Help, a click into the text and a key: the menu open, a title highlighted, the focus",
          (look.menu_open(FIRST_ITEMS["MenuHelp"]), look.highlighted, look.focus), (False, "-", "MainFLD"))


with_program(*{"escape_out_of_menus": (case_escape_out_of_menus,),
               "menu_click_back_into_text": (case_menu_click_back_into_text,),
               "keys_after_tab_switch": (case_keys_after_tab_switch,),
               "escape_keys_back_to_text": (case_escape_keys_back_to_text,),
               "submenu_keeps_edit_items": (case_submenu_keeps_edit_items,),
               "click_as_the_menu_closes": (case_click_as_the_menu_closes,),
               "spelling_correction_undo": (case_spelling_correction_undo,),
               "open_in_front": (case_open_in_front, True),
               "keys_right_after_open": (case_keys_right_after_open, True),
               "keys_at_once_after_open": (case_keys_at_once_after_open, True),
               "keys_while_the_open_dialog_answers": (case_keys_while_the_open_dialog_answers, True,
                                                      {"SIVLO_TEST_OPEN_ANSWER_PAUSE": "400"}),
               "edit_items_in_text_fields": (case_edit_items_in_text_fields,),
               "text_to_the_window_made": (case_text_to_the_window_made, True),
               "text_to_the_window_made_manager_late": (
                   lambda program: case_text_to_the_window_made(program, manager_held=True), True),
               "iconize_from_the_menu": (case_iconize_from_the_menu, True)}[CASE])
report(CASE)
