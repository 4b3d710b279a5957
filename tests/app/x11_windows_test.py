#!/usr/bin/env python3
"""The program's windows as the X server holds them, with the real program
under Xvfb. Each title reads exactly the window's own title, with nothing of
the program's name added ("Sivlo 1", "Statistics", never "Statistics —
Sivlo"); and the drop window, the one window shown in the iconized mode,
answers the application's shortcuts although no window shows a menu bar.

Usage: x11_windows_test.py PATH-TO-SIVLO CASE. Run inside a fresh HOME and
XDG folders and a private session bus (CTest does both). The program is driven
by its test hook (SIVLO_TEST_ACTIONS, see src/app/TestHook.h); the titles are
read with xdotool, as a window manager reads them."""

import os
import subprocess
import sys

from sivlo_process import (check, failures, program_env, report, running, settled, shown_windows, wait_for,
                           work_folder, write_steps, xdotool, xvfb_display)

SIVLO, CASE = sys.argv[1], sys.argv[2]
WORK = work_folder("titles-")


def shown_titles(display):
    """The titles of the mapped windows of the display (the program's own
    Xvfb), sorted."""
    return sorted(shown_windows(display).values())


def case_titles():
    with xvfb_display() as display:
        ready, stop = os.path.join(WORK, "ready"), os.path.join(WORK, "stop")
        actions = os.path.join(WORK, "titles.actions")
        # A second document window, the Find panel from it and the About box;
        # a first start shows the statistics window by itself.
        write_steps(actions, ["new", "menu MenuEditFindPanel", "menu AppleAboutSivlo", f"dump {ready}",
                              f"wait {stop}", "quit"])
        proc = subprocess.Popen([SIVLO], env=program_env(display, actions), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            if not wait_for(ready, 60, proc):
                failures.append("the program did not open its windows")
            else:
                expected = sorted(["Sivlo", "Sivlo 1", "Find & Replace", "Statistics", "About Sivlo"])
                # The X server maps the last windows a moment after the step.
                titles = settled(lambda: shown_titles(display), lambda titles: len(titles) >= len(expected),
                                 "every window shown")
                check("window titles", titles, expected)
        finally:
            with open(stop, "w"):
                pass
            try:
                proc.communicate(timeout=60)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.communicate()
                failures.append("the program did not quit")


def case_drop_window_shortcuts():
    with xvfb_display() as display:
        ready = os.path.join(WORK, "ready")
        actions = os.path.join(WORK, "iconize.actions")
        # The iconized mode; then the program runs on until it quits.
        write_steps(actions, ["menu MenuWindowIconize", f"dump {ready}"])
        with running([SIVLO], program_env(display, actions)) as proc:
            if not wait_for(ready, 60, proc):
                failures.append("the program did not start")
                return

            def titles_soon(want):
                return settled(lambda: shown_windows(display), lambda windows: sorted(windows.values()) == want,
                               f"the windows {want} shown")

            windows = titles_soon(["Sivlo"])
            check("shown in the iconized mode", sorted(windows.values()), ["Sivlo"])
            drop = next(iter(windows), None)
            if drop is None:
                return
            # Ctrl+N with the drop window focused: a new document window.
            xdotool(display, "windowfocus", "--sync", drop)
            xdotool(display, "key", "--clearmodifiers", "ctrl+n")
            check("after Ctrl+N", sorted(titles_soon(["Sivlo", "Sivlo 1"]).values()), ["Sivlo", "Sivlo 1"])
            # Ctrl+Q from the drop window quits in order.
            xdotool(display, "windowfocus", "--sync", drop)
            xdotool(display, "key", "--clearmodifiers", "ctrl+q")
            try:
                proc.wait(timeout=30)
                check("exit status after Ctrl+Q", proc.returncode, 0)
            except subprocess.TimeoutExpired:
                failures.append("Ctrl+Q from the drop window did not quit")


{"titles": case_titles, "drop_window_shortcuts": case_drop_window_shortcuts}[CASE]()
report(CASE)
