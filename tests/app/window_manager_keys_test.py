#!/usr/bin/env python3
"""The keys go where the window manager (openbox) says, with the real program
under Xvfb and every key sent through the X server (xdotool), no click:

- five_starts_quit_by_ctrl_q, five_starts_quit_by_sigterm: five starts in a
  row with one home, each quit by Ctrl+Q typed or by SIGTERM; every start
  takes the keys typed once its window is shown active, without a click;
- open_leaves_the_keyboard_free: while File > Open's dialog answers and a
  file of 120 MB loads, another program that asks for the keyboard every
  50 ms (XGrabKeyboard) is never refused it for more than a second: the
  program never holds the whole desktop's keyboard.

Usage: window_manager_keys_test.py PATH-TO-SIVLO CASE. Run inside a fresh
HOME and XDG folders and a private session bus (CTest does both)."""

import ctypes
import ctypes.util
import os
import plistlib
import signal
import subprocess
import sys
import threading
import time

from key_delivery import KeyDeliveries
from sivlo_process import (PLIST, check, failures, program_env, read_dump, report, settled, soon, wait_end, wait_for,
                           window_ids, window_manager, work_folder, write_steps, xdotool, xprop, xvfb_display)

SIVLO, CASE = os.path.abspath(sys.argv[1]), sys.argv[2]
WORK = work_folder("wm-keys-")
# A sanitized program's start on a machine whose load average is above 10.
START_TIMEOUT = 120
# A quit that saves a session of 120 MB, sanitized, on a busy machine.
QUIT_TIMEOUT = 300
# How many rounds of a case that could not decide are played before it fails.
UNDECIDED_TRIES = 3


class Start:
    """One start of the program: its hook writes what its windows hold
    whenever that changes (the `watch` step) until the test has seen what it
    waits for."""

    def __init__(self, display, name):
        self.path = lambda kind: os.path.join(WORK, f"{name}.{kind}")
        write_steps(self.path("steps"), [f"watch {self.path('dump')} {self.path('until')}"])
        self.err = open(self.path("err"), "wb")
        self.proc = subprocess.Popen([SIVLO], env=program_env(display, self.path("steps")), cwd=WORK,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.err)

    def ready(self):
        """True once the start-up is over (the hook writes its first dump)."""
        return wait_for(self.path("dump"), START_TIMEOUT, self.proc)

    def windows(self, what, done, timeout=30):
        """The windows as the hook last wrote them, once done(windows) holds
        (a failure noted when it never does)."""
        def look():
            try:
                return read_dump(self.path("dump"))[0]
            except (FileNotFoundError, ValueError, KeyError, IndexError):
                return None
        return settled(look, done, what, timeout=timeout, while_running=self.proc) or {}

    def stop_watching(self):
        open(self.path("until"), "w").close()

    def end(self, what, timeout=QUIT_TIMEOUT):
        self.stop_watching()
        err = wait_end(self.proc, what, timeout)
        self.err.close()
        check(f"{what}: exit status", self.proc.returncode, 0)
        return err

    def kill(self):
        """Ends the program if it still runs; after a failure, adds what it
        wrote to its standard error."""
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.err.close()
        if failures:
            with open(self.path("err"), "rb") as f:
                failures.append("the program's standard error:\n" + f.read().decode("utf-8", "replace")[-4000:])


def active_window(display):
    ids = window_ids(xprop(display, "-root", "_NET_ACTIVE_WINDOW"))
    return ids[0] if ids and ids[0] else None


def title_of(display, window):
    return xdotool(display, "getwindowname", str(window)).rstrip("\n")


def where_the_keys_are(display):
    """What the window manager calls active and which window has the X
    server's focus, by title, for a failure's message."""
    active = active_window(display)
    focus = xdotool(display, "getwindowfocus").strip()
    return {"active": active and title_of(display, active),
            "focus": focus and (title_of(display, focus) or focus)}


def five_starts(quit_by):
    words = [f"key{letter}" for letter in "abcde"]
    with xvfb_display() as display, window_manager(display, WORK):
        for n, word in enumerate(words):
            what = f"start {n + 1}"
            start = Start(display, f"start{n}")
            try:
                if not start.ready():
                    failures.append(f"{what}: the program did not start (exit status {start.proc.poll()})")
                    return
                settled(lambda: (w := active_window(display)) and title_of(display, w), lambda t: t == "Sivlo",
                        f"{what}: the window shown active")
                # Typed without a click, as a user types into a window that
                # has just come up in front.
                xdotool(display, "type", "--delay", "40", word)
                seen = start.windows(f"{what}: the typed keys in the window",
                                     lambda w: word.encode() in w.get(0, {}).get("text", b""))
                if word.encode() not in seen.get(0, {}).get("text", b""):
                    failures.append(f"{what}: the keys went elsewhere: {where_the_keys_are(display)}")
                if quit_by == "ctrl+q":
                    start.stop_watching()
                    xdotool(display, "key", "ctrl+q")
                    if not soon(lambda: start.proc.poll() is not None, 30):
                        failures.append(f"{what}: Ctrl+Q did not quit: {where_the_keys_are(display)}")
                        start.proc.send_signal(signal.SIGTERM)
                else:
                    start.proc.send_signal(signal.SIGTERM)
                start.end(what)
            finally:
                start.kill()
            if failures:
                failures.append(f"{what} of {len(words)} failed")
                return


def case_five_starts_quit_by_ctrl_q():
    five_starts("ctrl+q")


def case_five_starts_quit_by_sigterm():
    five_starts("sigterm")


class KeyboardAsker(threading.Thread):
    """Another X client that asks for the whole keyboard every 50 ms
    (XGrabKeyboard on the root window) and gives it back at once when it
    gets it, recording each answer."""

    def __init__(self, display):
        super().__init__(daemon=True)
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                         ctypes.c_ulong]
        self.x.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.connection = self.x.XOpenDisplay(display.encode())
        if not self.connection:
            raise SystemExit(f"no connection to {display}")
        self.stopping = threading.Event()
        # (when, whether the keyboard was granted), for every ask.
        self.answers = []

    def run(self):
        root = self.x.XDefaultRootWindow(self.connection)
        grab_success, grab_mode_async, current_time = 0, 1, 0
        while not self.stopping.is_set():
            status = self.x.XGrabKeyboard(self.connection, root, 0, grab_mode_async, grab_mode_async, current_time)
            if status == grab_success:
                self.x.XUngrabKeyboard(self.connection, current_time)
                self.x.XSync(self.connection, 0)
            self.answers.append((time.monotonic(), status == grab_success))
            time.sleep(0.05)
        self.x.XCloseDisplay(self.connection)

    def longest_refusal(self, since):
        """The longest time the keyboard was refused from `since` on (a
        refusal that began before counts from then)."""
        longest, refused_since = 0.0, None
        for at, granted in self.answers + [(time.monotonic(), True)]:
            if not granted and refused_since is None:
                refused_since = max(at, since)
            elif granted and refused_since is not None:
                longest = max(longest, at - refused_since)
                refused_since = None
        return longest

    def stop(self):
        self.stopping.set()
        self.join(timeout=60)


def saved_texts():
    """{title: text} of the windows the saved session holds."""
    with open(PLIST, "rb") as f:
        domain = plistlib.load(f)
    return {w["MainWDTitle"]: w["MainWDLastTextModified"].encode() for w in [domain, *domain["OpenDocuments"]]}


def shown_titles(display):
    return [title_of(display, w) for w in window_ids(xprop(display, "-root", "_NET_CLIENT_LIST"))]


def case_open_leaves_the_keyboard_free():
    """File > Open of a file of 120 MB: another program asking for the
    keyboard is never refused it for long, and a key typed while the file
    loads lands once, in the window it was typed into (the one the dialog
    stood over), and not in the file's window to come. A round in which no
    key could be typed while the file loaded (its window came first), or
    whose key went where it cannot be told, is played again with a new
    start, UNDECIDED_TRIES times at most."""
    big = os.path.join(WORK, "large.txt")
    # Letters alone, so that the dump of the text stays its size.
    line = b"Thequickbrownfoxjumpsoverthelazydogagainandagainandagainandagain\n"
    with open(big, "wb") as f:
        block = line * 16384
        for _ in range(120 * 1024 * 1024 // len(block)):
            f.write(block)
    for attempt in range(UNDECIDED_TRIES):
        if open_while_typing(big, f"open{attempt}") or failures:
            return
        print(f"round {attempt + 1}: not decided, played again with a new start", flush=True)
    failures.append(f"not decided in {UNDECIDED_TRIES} rounds: no key could be typed while the file loaded, or "
                    f"where it went could not be told")


def open_while_typing(big, name):
    """One start that opens `big` by File > Open while another program asks
    for the keyboard, and types a W while it loads (see above). Answers
    whether the round decided."""
    with xvfb_display() as display, window_manager(display, WORK):
        start = Start(display, name)
        asker = None
        try:
            if not start.ready():
                failures.append(f"the program did not start (exit status {start.proc.poll()})")
                return True
            # The dump would write the large text whenever it looked.
            start.stop_watching()
            settled(lambda: (w := active_window(display)) and title_of(display, w), lambda t: t == "Sivlo",
                    "the window shown active")
            xdotool(display, "key", "ctrl+o")
            dialog = settled(lambda: active_window(display), lambda w: w and title_of(display, w) != "Sivlo",
                             "the Open dialog active")
            xdotool(display, "type", "--delay", "40", big)
            # The name is in the dialog's field before Return: the asker's
            # own short grabs would take keys typed meanwhile.
            time.sleep(1)
            asker = KeyboardAsker(display)
            asker.start()
            xdotool(display, "key", "Return")
            # The dialog's list of completions holds the keyboard while it
            # is open, as every list that pops up does, until Return closes
            # it: the program's own hold is measured from the dialog's going.
            settled(lambda: dialog not in window_ids(xprop(display, "-root", "_NET_CLIENT_LIST")), bool,
                    "the Open dialog gone", timeout=QUIT_TIMEOUT)
            gone = time.monotonic()
            typed, went_to = type_while_loading(display)
            settled(lambda: (w := active_window(display)) and title_of(display, w), lambda t: t == "Sivlo 1",
                    "the file's window shown active", timeout=QUIT_TIMEOUT)
            print(f"the file's window active {time.monotonic() - gone:.2f} s after the dialog went", flush=True)
            # A while longer: a hold that outlasted the window's showing
            # counts too.
            time.sleep(2)
            asker.stop()
            longest = asker.longest_refusal(gone)
            print(f"asked {len(asker.answers)} times, refused {sum(not ok for _, ok in asker.answers)}, "
                  f"{longest:.2f} s at most once the dialog had gone", flush=True)
            check("the keyboard refused to another program for more than 1 s", longest > 1.0, False)
            # Quit by its key, read after the keys typed before it; the texts
            # as the session keeps them.
            xdotool(display, "key", "ctrl+q")
            start.end("the program with the large file")
            landed = {title: text.count(b"W") for title, text in saved_texts().items()}
            if typed and went_to is None:
                check("the key typed while the file loaded, landed at most once", sum(landed.values()) <= 1, True)
                print(f"the W was reported on no window of the program, or on more than one; it landed {landed}",
                      flush=True)
                return False
            check(f"the key typed while the file loaded, reported on {went_to or 'no window (none typed)'}, "
                  f"in each window", landed, {title: int(title == went_to) for title in ("Sivlo", "Sivlo 1")})
            if went_to == "Sivlo 1":
                print("the file's window came as the key was typed: not typed while the file loaded", flush=True)
            return went_to == "Sivlo"
        finally:
            if asker is not None and asker.is_alive():
                asker.stop()
            start.kill()


def type_while_loading(display):
    """Types a W once the dialog has gone and the window it stood over is
    active, while the file's window is still to come. Answers whether it
    typed it (not when the file's window came first), and the title of the
    window the X server reported it on (None for no window of the program,
    or more than one)."""
    came = "the file's window"

    def loading():
        if "Sivlo 1" in shown_titles(display):
            return came
        return title_of(display, active_window(display) or 0)
    seen = settled(loading, lambda t: t in ("Sivlo", came), "the window under the dialog active while the file loads")
    if seen != "Sivlo" or loading() != "Sivlo":
        print("the file's window came before a key could be typed while it loaded", flush=True)
        return False, None
    with KeyDeliveries(display) as deliveries:
        xdotool(display, "type", "W")
        went = set(deliveries.delivered("W"))
    titles = {title_of(display, window) for window in went}
    print(f"the W reported on {sorted(titles)}", flush=True)
    return True, (titles.pop() if len(titles) == 1 and titles <= {"Sivlo", "Sivlo 1"} else None)


CASES = {
    "five_starts_quit_by_ctrl_q": case_five_starts_quit_by_ctrl_q,
    "five_starts_quit_by_sigterm": case_five_starts_quit_by_sigterm,
    "open_leaves_the_keyboard_free": case_open_leaves_the_keyboard_free,
}
if CASE not in CASES:
    raise SystemExit(f"unknown case {CASE}")
CASES[CASE]()
report(CASE)
