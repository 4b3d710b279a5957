#!/usr/bin/env python3
"""The program on a desktop, with real processes under Xvfb: the icon that
its windows and its tray icon carry, read back from the X server; the tray's
Collect Selected Text chosen with the mouse in a real tray (trayer, under the
openbox window manager) while another program (xsel) holds the PRIMARY
selection; the icon taken in by a tray that starts after the program, and
again by one that starts anew; and the Help menu's web pages handed to the
browser (a logging xdg-open first in PATH) or, with no browser to start or
an xdg-open that fails, named in an alert.

Usage: desktop_process_test.py PATH-TO-SIVLO CASE. Run inside a fresh HOME and
XDG folders and a private session bus (CTest does both). The program is
driven by its test hook (SIVLO_TEST_ACTIONS, see src/app/TestHook.h)."""

import os
import re
import subprocess
import sys

from sivlo_process import (SETTLE_TIMEOUT, WindowManager, check, enc, failures, program_env, read_dump, read_program,
                           run_case, settled, soon, wait_for, work_folder, write_steps, xvfb_display)

SIVLO, CASE = os.path.abspath(sys.argv[1]), sys.argv[2]
WORK = work_folder("desktop-")
# Generous for a sanitized build on a busy machine.
START_TIMEOUT = 60
STEP_TIMEOUT = 30

started = []  # every process this script started, ended in the finally below


def tool(display, *args):
    """Runs an X client (xdotool, xprop, xwininfo) on the display; its output."""
    result = subprocess.run(list(args), env=dict(os.environ, DISPLAY=display), stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=STEP_TIMEOUT)
    return result.stdout


def start_helper(display, *args):
    """Starts a desktop program (a window manager, a tray) for the case."""
    with open(os.path.join(WORK, os.path.basename(args[0]) + ".log"), "wb") as log:
        proc = subprocess.Popen(list(args), env=dict(os.environ, DISPLAY=display), stdin=subprocess.DEVNULL,
                                stdout=log, stderr=log)
    started.append(proc)
    return proc


class Program:
    """The program started with the hook's `steps`, then a wait for the
    file that finish() makes, the steps `then`, and File > Quit."""

    def __init__(self, display, name, steps, env=None, then=()):
        self.stop = os.path.join(WORK, name + ".stop")
        actions = os.path.join(WORK, name + ".actions")
        write_steps(actions, steps + [f"wait {self.stop}", *then, "quit"])
        self.err_path = os.path.join(WORK, name + ".err")
        with open(self.err_path, "wb") as err:
            self.proc = subprocess.Popen([SIVLO], env=program_env(display, actions, env), cwd=WORK,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
        started.append(self.proc)

    def dump(self, path, timeout=STEP_TIMEOUT):
        """The hook's dump at `path`, as (windows, program line); None when
        it did not come."""
        if not wait_for(path, timeout, self.proc):
            failures.append(f"no dump {os.path.basename(path)} (exit status {self.proc.poll()})")
            return None
        return read_dump(path)[0], read_program(path)

    def stderr(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def finish(self):
        open(self.stop, "w").close()
        try:
            check("exit status", self.proc.wait(timeout=STEP_TIMEOUT), 0)
        except subprocess.TimeoutExpired:
            failures.append("the program did not quit")


def start_tray(display):
    """trayer at the top right of the screen, as wide as its icons; its
    panel's window id once it is up. On a busy machine trayer now and then
    fails to reach a display that has just started: it is started again."""
    for _ in range(3):
        tray = start_helper(display, "trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                            "--height", "32", "--SetDockType", "false", "--SetPartialStrut", "false")
        panel = soon(lambda: tray.poll() is not None or
                     tool(display, "xdotool", "search", "--onlyvisible", "--class", "^trayer$").split(),
                     START_TIMEOUT)
        if isinstance(panel, list):
            return panel[0]
    with open(os.path.join(WORK, "trayer.log"), "rb") as f:
        raise SystemExit("trayer did not start: " + f.read().decode("utf-8", "replace"))


def geometry(display, window):
    """{"X", "Y", "WIDTH", "HEIGHT"} of a window, on the screen."""
    shell = tool(display, "xdotool", "getwindowgeometry", "--shell", window)
    return {key: int(value) for key, _, value in (line.partition("=") for line in shell.split()) if key}


def tray_icon_area(display, panel):
    """The tray's geometry once an icon sits in it (trayer grows to hold it)."""
    return soon(lambda: (lambda g: g if g["WIDTH"] >= 16 else None)(geometry(display, panel)), STEP_TIMEOUT)


def icon_sizes(display, window):
    """The sizes of the window's _NET_WM_ICON, as the X server holds it."""
    shown = tool(display, "xprop", "-id", window, "_NET_WM_ICON")
    return [(int(w), int(h)) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", shown)]


def colours(display, area):
    """How many colours the screen shows in `area` (a geometry)."""
    crop = f"{area['WIDTH']}x{area['HEIGHT']}+{area['X']}+{area['Y']}"
    shot = subprocess.run(["import", "-window", "root", "-crop", crop, "png:-"],
                          env=dict(os.environ, DISPLAY=display), capture_output=True, timeout=STEP_TIMEOUT).stdout
    counted = subprocess.run(["convert", "png:-", "-format", "%k", "info:"], input=shot, capture_output=True,
                             timeout=STEP_TIMEOUT).stdout
    return int(counted or b"0")


def case_window_icons():
    """Every window of the program, an alert among them, and its tray icon
    carry the program's icon, in the sizes the desktop draws, also when it
    runs from the build folder (no icon theme holds it here)."""
    with xvfb_display() as display:
        panel = start_tray(display)
        ready = os.path.join(WORK, "ready")
        # A second document window, the Find panel, the About box, the
        # Preferences window and an alert (Check for Updates says that the
        # package manager updates the program); the statistics window shows
        # by itself at a first start.
        program = Program(display, "icons", ["new", "menu MenuEditFindPanel", "menu AppleAboutSivlo",
                                              "menu MenuPreferences", "choose MenuFileCheckUpdates",
                                              f"dump {ready}"], then=["dismiss"])
        try:
            if program.dump(ready, START_TIMEOUT) is None:
                return
            # The X server maps the last windows a moment after the step.
            def all_shown():
                shown = tool(display, "xdotool", "search", "--onlyvisible", "--classname", "^sivlo$").split()
                titles = {tool(display, "xdotool", "getwindowname", w).rstrip("\n") for w in shown}
                want = {"Sivlo", "Sivlo 1", "Find & Replace", "About Sivlo", "Statistics"}
                return shown if want <= titles and len(shown) >= 8 else None
            windows = soon(all_shown, STEP_TIMEOUT) or []
            check("windows of the program shown (two documents, Find, About, Preferences, Statistics, the alert, "
                  "the tray icon)", len(windows) >= 8, True)
            for window in windows:
                title = tool(display, "xdotool", "getwindowname", window).rstrip("\n")
                sizes = icon_sizes(display, window)
                for size in ((16, 16), (32, 32), (48, 48), (128, 128)):
                    check(f"window {title!r}: an icon of {size[0]} px", size in sizes, True)
            area = tray_icon_area(display, panel)
            check("the tray holds the icon", area is not None, True)
            if area:
                check("the tray icon is drawn (not blank)", colours(display, area) > 8, True)
        finally:
            program.finish()
        check("no blank tray icon", "No Icon set" in program.stderr(), False)


def hold_primary(display, text):
    """xsel holding `text` as the PRIMARY selection, as another program's
    selected text does; the xsel process."""
    holder = subprocess.Popen(["xsel", "--nodetach", "--primary", "--input"], stdin=subprocess.PIPE,
                              env=dict(os.environ, DISPLAY=display), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, text=True)
    started.append(holder)
    holder.stdin.write(text)
    holder.stdin.close()
    if not soon(lambda: tool(display, "xsel", "--primary", "--output") == text, STEP_TIMEOUT):
        raise SystemExit("xsel could not hold the PRIMARY selection")
    return holder


def collect_from_tray(display, area, program, watched, before, selected):
    """Right-clicks the tray icon in `area` (a geometry), chooses its menu's
    one item with the mouse, and checks that the selection `selected` came
    after the document's text `before` (the hook's `watch` writes the
    windows to `watched`)."""
    # The menu opens where the tray icon is right-clicked.
    tool(display, "xdotool", "mousemove", str(area["X"] + area["WIDTH"] // 2), str(area["Y"] + area["HEIGHT"] // 2),
         "click", "3")

    def menu():
        for w in tool(display, "xdotool", "search", "--onlyvisible", "--classname", "^sivlo$").split():
            g = geometry(display, w)
            if g and g["HEIGHT"] < 60 and g["WIDTH"] > 60:
                return g
        return None
    shown = soon(menu, STEP_TIMEOUT)
    if shown is None:
        failures.append("the tray's menu did not open")
        return
    # Its one item: a click on a disabled item does nothing.
    tool(display, "xdotool", "mousemove", str(shown["X"] + shown["WIDTH"] // 2),
         str(shown["Y"] + shown["HEIGHT"] // 2), "click", "1")
    windows = settled(lambda: read_dump(watched)[0] if os.path.exists(watched) else None,
                      lambda windows: windows.get(0, {}).get("text") != before, "the selection collected",
                      while_running=program.proc)
    check("the selection appended after two line ends", (windows or {}).get(0, {}).get("text"),
          before + b"\n\n" + selected.encode())


def case_tray_collect_enabled():
    """The tray's Collect Selected Text, chosen with the mouse in a real tray
    while another program holds the PRIMARY selection: the click on the
    tray icon makes the program active, and the item is still enabled;
    choosing it appends the selection to the document window."""
    with xvfb_display() as display:
        WindowManager(display, WORK)
        panel = start_tray(display)
        ready = os.path.join(WORK, "ready")
        before, selected = b"before", "collected words \u00fc"
        # The windows shown until the collected text has come.
        watched, seen = os.path.join(WORK, "watched"), os.path.join(WORK, "seen")
        program = Program(display, "tray", [f"text 0 {enc(before)}", f"dump {ready}", f"watch {watched} {seen}"])
        holder = None
        try:
            if program.dump(ready, START_TIMEOUT) is None:
                return
            holder = hold_primary(display, selected)
            area = tray_icon_area(display, panel)
            if area is None:
                failures.append("the tray icon did not show")
                return
            collect_from_tray(display, area, program, watched, before, selected)
        finally:
            open(seen, "w").close()
            program.finish()
            if holder:
                holder.terminate()


def embedded_icon(display, panel):
    """The program's window that the tray's panel holds inside it (the
    embedded tray icon): its id, None while the panel holds none."""
    ours = {int(w) for w in tool(display, "xdotool", "search", "--classname", "^sivlo$").split()}
    inside = re.findall(r"^\s+(0x[0-9a-fA-F]+) ", tool(display, "xwininfo", "-tree", "-id", panel), re.MULTILINE)
    return next((w for w in (int(w, 16) for w in inside) if w in ours), None)


def case_tray_after_program():
    """A tray that starts after the program (a login where the panel comes
    later) gets the program's icon, and so does the tray started again after
    it went away; the icon's menu in that tray collects the selection."""
    with xvfb_display() as display:
        WindowManager(display, WORK)
        ready = os.path.join(WORK, "ready")
        before, selected = b"before", "late tray words \u00fc"
        watched, seen = os.path.join(WORK, "watched"), os.path.join(WORK, "seen")
        program = Program(display, "late", [f"text 0 {enc(before)}", f"dump {ready}", f"watch {watched} {seen}"])
        holder = None
        try:
            if program.dump(ready, START_TIMEOUT) is None:
                return
            panel = start_tray(display)
            if soon(lambda: embedded_icon(display, panel), STEP_TIMEOUT) is None:
                failures.append("the tray started after the program: the program's icon is not in it")
                return
            # The panel goes away (killed, as a crashing panel ends) and
            # starts again.
            trayer = next(p for p in reversed(started) if p.args[0] == "trayer")
            trayer.kill()
            trayer.wait()
            panel = start_tray(display)
            icon = soon(lambda: embedded_icon(display, panel), STEP_TIMEOUT)
            if icon is None:
                failures.append("the tray started again: the program's icon is not in it")
                return
            area = soon(lambda: (lambda g: g if g["WIDTH"] >= 16 else None)(geometry(display, str(icon))),
                        STEP_TIMEOUT)
            if area is None:
                failures.append("the tray icon has no size")
                return
            check("the tray icon is drawn (not blank)", colours(display, area) > 8, True)
            holder = hold_primary(display, selected)
            collect_from_tray(display, area, program, watched, before, selected)
        finally:
            open(seen, "w").close()
            program.finish()
            if holder:
                holder.terminate()


def help_items():
    return [("MenuHelpOnlineManual", "https://www.korvia.com/help/sivlo/"),
            ("MenuHelpOnlineSupport", "https://www.korvia.com/support/"),
            ("MenuHelpVisitKorvia", "https://www.korvia.com/"),
            ("MenuHelpVisitKorviaStore", "https://www.korvia.com/store/")]


def case_help_addresses():
    """Each web page of the Help menu goes to the desktop's opener (xdg-open,
    here one that writes down what it is given) with its address."""
    bin_dir = os.path.join(WORK, "bin")
    os.mkdir(bin_dir)
    log = os.path.join(WORK, "xdg-open.log")
    opener = os.path.join(bin_dir, "xdg-open")
    with open(opener, "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$*\" >> '{log}'\n")
    os.chmod(opener, 0o755)

    def opened():
        if not os.path.exists(log):
            return []
        with open(log) as f:
            return f.read().splitlines()

    with xvfb_display() as display:
        steps = []
        for n, (item, _) in enumerate(help_items()):
            steps += [f"menu {item}", f"dump {WORK}/help{n}", f"wait {WORK}/help{n}.go"]
        env = {"PATH": bin_dir + os.pathsep + os.environ["PATH"], "BROWSER": "", "DEFAULT_BROWSER": ""}
        program = Program(display, "help", steps, env)
        try:
            for n, (item, address) in enumerate(help_items()):
                dump = program.dump(f"{WORK}/help{n}", START_TIMEOUT if n == 0 else STEP_TIMEOUT)
                if dump is None:
                    return
                check(f"{item}: no alert", dump[1].get("modal"), "")
                lines = soon(lambda: (lambda got: got if len(got) > n else None)(opened()), SETTLE_TIMEOUT) or opened()
                check(f"{item}: the address handed to xdg-open", lines[n:], [address])
                open(f"{WORK}/help{n}.go", "w").close()
        finally:
            for n in range(len(help_items())):
                open(f"{WORK}/help{n}.go", "w").close()
            program.finish()


def case_help_without_browser():
    """With no xdg-open and no browser to be found, the Help menu's page
    gets an alert that says so and names the address."""
    empty = os.path.join(WORK, "no-programs")
    os.mkdir(empty)
    with xvfb_display() as display:
        up, gone = os.path.join(WORK, "up"), os.path.join(WORK, "gone")
        env = {"PATH": empty, "BROWSER": "", "DEFAULT_BROWSER": ""}
        program = Program(display, "nobrowser",
                          ["choose MenuHelpOnlineManual", f"dump {up}", "dismiss", f"dump {gone}"], env)
        try:
            dump = program.dump(up, START_TIMEOUT)
            if dump is None:
                return
            modal = dump[1].get("modal", "")
            check("the alert says no browser started", "No web browser could be started" in modal, True)
            check("the alert names the address", modal.endswith("\nhttps://www.korvia.com/help/sivlo/"), True)
            dump = program.dump(gone)
            check("the alert answered", dump and dump[1].get("modal"), "")
        finally:
            program.finish()


def case_help_opener_fails():
    """An xdg-open that starts but cannot open the address (it ends with
    status 3, as xdg-open does when no program takes the address): the Help
    menu's page gets the alert that names the address, as with no browser."""
    bin_dir = os.path.join(WORK, "bin")
    os.mkdir(bin_dir)
    log = os.path.join(WORK, "xdg-open.log")
    opener = os.path.join(bin_dir, "xdg-open")
    with open(opener, "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$*\" >> '{log}'\nexit 3\n")
    os.chmod(opener, 0o755)
    with xvfb_display() as display:
        up, gone = os.path.join(WORK, "up"), os.path.join(WORK, "gone")
        env = {"PATH": bin_dir + os.pathsep + os.environ["PATH"], "BROWSER": "", "DEFAULT_BROWSER": ""}
        program = Program(display, "openerfails",
                          ["menu MenuHelpOnlineSupport", "wait-modal", f"dump {up}", "dismiss", f"dump {gone}"], env)
        try:
            dump = program.dump(up, START_TIMEOUT)
            if dump is None:
                return
            modal = dump[1].get("modal", "")
            check("the alert says the page could not be opened", "No web browser could be started" in modal, True)
            check("the alert names the address", modal.endswith("\nhttps://www.korvia.com/support/"), True)
            with open(log) as f:
                check("the address handed to xdg-open", f.read().splitlines(), ["https://www.korvia.com/support/"])
            dump = program.dump(gone)
            check("the alert answered", dump and dump[1].get("modal"), "")
        finally:
            program.finish()


CASES = {
    "window_icons": case_window_icons,
    "tray_collect_enabled": case_tray_collect_enabled,
    "tray_after_program": case_tray_after_program,
    "help_addresses": case_help_addresses,
    "help_without_browser": case_help_without_browser,
    "help_opener_fails": case_help_opener_fails,
}

run_case(CASES, CASE, started)
