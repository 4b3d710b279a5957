#!/usr/bin/env python3
"""The ways into the running program from outside, with real processes: a
first start of the program keeps running under Xvfb on a private session bus,
then a second start of the program, gdbus or the X selection reach it, and
the first one's window dumps show what arrived.

Usage: entry_points_process_test.py PATH-TO-SIVLO CASE. Run inside a fresh HOME
and XDG folders and a private session bus (CTest does both)."""

import ast
import atexit
import contextlib
import ctypes
import ctypes.util
import os
import plistlib
import resource
import shutil
import signal
import subprocess
import struct
import sys
import tempfile
import time
import urllib.parse

import dbus_wire
from sivlo_process import (PLIST, Lines, address_space, check, enc, failures, held_still, program_env, read_dump,
                           read_program, run_case, sanitized, second_start, session_window, settled, soon, wait_for,
                           work_folder, write_session_windows, write_steps, xvfb_display, SETTLE_TIMEOUT)

SIVLO, CASE = os.path.abspath(sys.argv[1]), sys.argv[2]
WORK = work_folder("entry-points-")
BUS_NAME = "com.korvia.Sivlo"
OBJECT_PATH = "/com/korvia/Sivlo"
INTERFACE = "com.korvia.Sivlo"

# Generous for a sanitized build on a busy machine; a healthy run takes a
# fraction of each.
START_TIMEOUT = 60
STEP_TIMEOUT = 30
SECOND_TIMEOUT = 30
# A call that carries tens of MB: the bus alone takes a while.
LARGE_CALL_TIMEOUT = 240

started = []  # every process this script started, ended in the finally below


class FirstInstance:
    """The program's first start, kept running. `phases` are lists of hook
    steps: phase 0 runs at start, phase N when snapshot() is called for the
    Nth time; each phase ends with a dump of every window, which snapshot()
    returns. A phase whose last step is WATCH shows the windows until the
    dump satisfies snapshot()'s `until` (for what comes through the X server,
    which reaches the program a moment later). After the last phase the
    program serves until finish()."""

    WATCH = "watch"

    def __init__(self, name, phases, args=(), env=None):
        self.name = name
        self.count = 0
        self.watched = set()
        steps = []
        for n, phase in enumerate(phases):
            if n:
                steps.append(f"wait {self._go(n)}")
            if phase and phase[-1] == self.WATCH:
                self.watched.add(n)
                steps += phase[:-1]
                steps.append(f"watch {self._dump(n)} {self._dump(n)}.seen")
            else:
                steps += phase
                steps.append(f"dump {self._dump(n)}")
        actions = os.path.join(WORK, name + ".actions")
        write_steps(actions, steps)
        self.err_path = os.path.join(WORK, name + ".err")
        with open(self.err_path, "wb") as err:
            self.proc = subprocess.Popen([SIVLO, *args], env=program_env(DISPLAY, actions, env), cwd=WORK,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
        started.append(self.proc)

    def _go(self, n):
        return os.path.join(WORK, f"{self.name}.go{n}")

    def _dump(self, n):
        return os.path.join(WORK, f"{self.name}.dump{n}")

    def go(self):
        """Starts the next phase; returns its number."""
        n = self.count
        self.count += 1
        if n:
            open(self._go(n), "w").close()
        return n

    def snapshot(self, until=None, timeout=None, settle=SETTLE_TIMEOUT):
        """Runs the next phase; returns its dump, or None (a failure noted
        when none came within `timeout` seconds, by default the time of a
        start or of a step). A WATCH phase's dump is the first for which
        until(dump) holds (the last one seen, a failure noted, when none does
        within `settle` seconds)."""
        n = self.go()
        if timeout is None:
            timeout = START_TIMEOUT if n == 0 else STEP_TIMEOUT
        if not wait_for(self._dump(n), timeout, self.proc):
            failures.append(f"{self.name}: no dump {n} (exit status {self.proc.poll()})")
            self.program = {}
            return None
        if n in self.watched:
            settled(lambda: read_dump(self._dump(n)), until or (lambda dump: True), f"{self.name}: dump {n}",
                    timeout=settle, while_running=self.proc)
            open(self._dump(n) + ".seen", "w").close()
        self.program = read_program(self._dump(n))
        return read_dump(self._dump(n))

    def stderr(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def finish(self):
        """Quits the program as the session's end does; it must end with 0."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            check(f"{self.name} exit status", self.proc.wait(timeout=STEP_TIMEOUT), 0)
        except subprocess.TimeoutExpired:
            failures.append(f"{self.name}: did not quit")


def second(args, stdin=b"", timeout=SECOND_TIMEOUT, env=None):
    """A second start of the program on the display; returns (exit status,
    stderr)."""
    return second_start(SIVLO, args, program_env(DISPLAY, None, env), WORK, started, stdin, timeout)


def gv_string(text):
    """`text` as a GVariant string literal, for gdbus's arguments."""
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'").replace("\n", "\\n") + "'"


def gdbus(method, *args, interface=INTERFACE):
    """Calls `method` on the running program; returns (exit status, the
    answer as Python values or None, stderr)."""
    proc = subprocess.run(["gdbus", "call", "--session", "--dest", BUS_NAME, "--object-path", OBJECT_PATH,
                           "--method", f"{interface}.{method}", *args],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=SECOND_TIMEOUT)
    answer = None
    if proc.returncode == 0:
        # gdbus prints a GVariant tuple; its strings, lists and escapes read
        # as Python's once the Booleans are spelt as Python's.
        text = proc.stdout.strip()
        text = {"(true,)": "(True,)", "(false,)": "(False,)"}.get(text, text)
        answer = ast.literal_eval(text)
    return proc.returncode, answer, proc.stderr


def texts(dump):
    """{window number: text} of a dump, or None."""
    return None if dump is None else {n: w["text"] for n, w in dump[0].items()}


def write(name, data):
    path = os.path.join(os.fsencode(WORK), os.fsencode(name))
    with open(path, "wb") as f:
        f.write(data)
    return path


# --- the cases --------------------------------------------------------------

def case_open_files():
    a = b"first file\nwith \xc3\xbc and \xf0\x9f\x98\x80\n"
    b = b"second file\r\nin CR LF\r\n"
    write("a.txt", a)
    write("b.txt", b)
    # The last phase is File > Open of the first file, as the user chooses it.
    first = FirstInstance("first", [[], [], [], [], [f"open {os.path.join(WORK, 'a.txt')}"]])
    check("at start", texts(first.snapshot()), {0: b""})
    code, err = second(["a.txt", "b.txt"])
    check("second start's exit status", code, 0)
    check("second start's stderr", err, "")
    dump = first.snapshot()
    check("one new window per file, in order", texts(dump), {0: b"", 1: a, 2: b})
    if dump and sorted(dump[0]) == [0, 1, 2]:
        windows = dump[0]
        check("titles", [windows[n]["title"] for n in (1, 2)], ["Sivlo 1", "Sivlo 2"])
        check("Window menu entries", [windows[n]["menu"] for n in (1, 2)], ["Sivlo 1", "Sivlo 2"])
        check("shown", [windows[n]["visible"] for n in (1, 2)], ["1", "1"])
    # A start without arguments only brings the program forward.
    code, err = second([])
    check("reopen's exit status", code, 0)
    check("reopen opens nothing", texts(first.snapshot()), {0: b"", 1: a, 2: b})
    # A name that is not valid UTF-8 (an old file's Latin 1 name) still names
    # the file.
    latin = b"caf\xe9 au lait\n"
    write(b"caf\xe9.txt", latin)
    code, err = second([b"caf\xe9.txt"])
    check("a Latin 1 name: exit status", code, 0)
    check("a Latin 1 name: stderr", err, "")
    check("a Latin 1 name opens", texts(first.snapshot()), {0: b"", 1: a, 2: b, 3: "caf\u00e9 au lait\n".encode()})
    # File > Open makes the same window as a second start does: a new one,
    # the file's text, the caret at its start.
    dump = first.snapshot()
    check("File > Open opens a new window", texts(dump), {0: b"", 1: a, 2: b, 3: "caf\u00e9 au lait\n".encode(), 4: a})
    if dump and sorted(dump[0]) == [0, 1, 2, 3, 4]:
        windows = dump[0]
        check("the caret at the start, both ways", [windows[n]["sel"] for n in (1, 4)], ["0,0", "0,0"])
        check("File > Open's window title", windows[4]["title"], "Sivlo 4")
    first.finish()

    # The first start opens its own files the same way, each in a new window.
    os.remove(PLIST)
    alone = FirstInstance("alone", [[]], args=["a.txt", b"caf\xe9.txt"])
    check("a first start with files", texts(alone.snapshot()), {0: b"", 1: a, 2: "caf\u00e9 au lait\n".encode()})
    check("a first start with files: stderr", "Sivlo:" in alone.stderr() or "sivlo:" in alone.stderr(), False)
    alone.finish()


def case_place_text():
    t0, t1 = b"window zero", b"window one"
    placed = "some text\nline two \u2713"
    first = FirstInstance("first", [["new", f"text 0 {enc(t0)}", f"text 1 {enc(t1)}", "front 0"],
                                    [], ["front 1"], []])
    dump = first.snapshot()
    check("at start", texts(dump), {0: t0, 1: t1})
    check("window 0 in front", dump and dump[1].split("|")[0], "Sivlo")
    code, err = second(["--text", placed])
    check("--text's exit status", code, 0)
    check("--text's stderr", err, "")
    check("the text replaces the front window's", texts(first.snapshot()), {0: placed.encode(), 1: t1})
    dump = first.snapshot()
    check("window 1 in front", dump and dump[1].split("|")[0], "Sivlo 1")
    code, err = second(["--text", "again"])
    check("second --text's exit status", code, 0)
    check("the text goes to the window now in front", texts(first.snapshot()), {0: placed.encode(), 1: b"again"})
    first.finish()


def case_text_from_stdin():
    first = FirstInstance("first", [[], [], []])
    check("at start", texts(first.snapshot()), {0: b""})
    code, err = second(["--text", "-"], stdin=b"ab\xffcd")
    check("--text -'s exit status", code, 0)
    check("--text -'s stderr", err, "")
    check("an invalid byte becomes U+FFFD", texts(first.snapshot()), {0: "ab\ufffdcd".encode()})
    # The same for a text given as an argument.
    code, err = second([b"--text", b"x\xfey"])
    check("--text's exit status", code, 0)
    check("an invalid byte in the argument becomes U+FFFD", texts(first.snapshot()), {0: "x\ufffdy".encode()})
    first.finish()


def second_watched(args, stdin, limit=None, most_resident=1 << 30, timeout=120):
    """A second start whose standard input is `stdin` (an open file or a
    pipe), watched as it runs: returns (exit status, stderr, the largest
    resident size it reached, in bytes). One that grows past `most_resident`
    is killed there, as is one that has not ended after `timeout` seconds
    (a failure each); `limit` caps its address space."""
    import resource

    def capped():
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    err_path = os.path.join(WORK, "watched.err")
    with open(err_path, "wb") as err:
        proc = subprocess.Popen([SIVLO, *args], env=program_env(DISPLAY), cwd=WORK, stdin=stdin,
                                stdout=subprocess.DEVNULL, stderr=err, preexec_fn=capped)
    started.append(proc)
    deadline = time.monotonic() + timeout
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            proc.returncode = os.waitstatus_to_exitcode(status)
            peak = usage.ru_maxrss * 1024
            break
        resident = 0
        with contextlib.suppress(OSError):
            with open(f"/proc/{proc.pid}/status") as f:
                resident = next((int(line.split()[1]) * 1024 for line in f if line.startswith("VmRSS:")), 0)
        if resident > most_resident or time.monotonic() > deadline:
            failures.append(f"sivlo {args!r}: " + (f"{resident:,} bytes resident, killed" if resident > most_resident
                                                   else f"did not end within {timeout} s"))
            proc.kill()
            _, status, usage = os.wait4(proc.pid, 0)
            proc.returncode = os.waitstatus_to_exitcode(status)
            peak = usage.ru_maxrss * 1024
            break
        time.sleep(0.02)
    with open(err_path, "rb") as f:
        return proc.returncode, f.read().decode("utf-8", "replace"), peak


def case_text_from_stdin_bounded():
    """`sivlo --text -` reads standard input no further than one byte past
    the 64 MiB that Sivlo takes: an input that never ends (`yes`,
    /dev/zero, the latter under a limit of the address space where the
    program is not sanitized) and a file of 200 MB are refused at once with
    the word to save the text to a file, status 2, and no more memory than
    that bound; nothing reaches the running program."""
    first = FirstInstance("first", [[], []])
    check("at start", texts(first.snapshot()), {0: b""})
    with open(write("small.txt", b"small"), "rb") as stdin:
        code, err, small = second_watched(["--text", "-"], stdin)
    check("a small text: exit status", (code, err), (0, ""))
    large = write("large.txt", b"")
    with open(large, "wb") as f:
        f.truncate(200 << 20)
    limit = None if sanitized(SIVLO) else 3 << 30
    said = "the text is larger than Sivlo takes (64 MiB); save it to a file and open that instead"
    print(f"a start with a small text: {small:,} bytes resident at most")
    for what, source in (("yes", "yes"), ("/dev/zero", "/dev/zero"), ("a file of 200 MB", large)):
        feeder = None
        if source == "yes":
            feeder = subprocess.Popen(["yes"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            started.append(feeder)
            stdin = feeder.stdout
        else:
            stdin = open(source, "rb")
        began = time.monotonic()
        code, err, peak = second_watched(["--text", "-"], stdin, limit=limit if source == "/dev/zero" else None)
        took = time.monotonic() - began
        stdin.close()
        if feeder is not None:
            feeder.kill()
            feeder.wait()
        print(f"{what}: status {code} in {took:.1f} s, {peak:,} bytes resident at most "
              f"({peak - small:+,} beside a small text)")
        check(f"{what}: refused with status 2", code, 2)
        check(f"{what}: the word said", err.strip(), f"sivlo: {said}")
        check(f"{what}: at most twice the bound held beside a small text's start", peak - small < (128 << 20), True)
    check("only the small text placed", texts(first.snapshot()), {0: b"small"})
    first.finish()


def case_services():
    text = b"Hello brave new world"
    first = FirstInstance("first", [[f"text 0 {enc(text)}", "select 0 6 5", "front 0"], [], [], []])
    check("at start", texts(first.snapshot()), {0: text})

    code, answer, err = gdbus("serviceGetTypes")
    check("serviceGetTypes", (code, answer, err), (0, (["text/plain;charset=utf-8"],), ""))
    code, answer, err = gdbus("serviceCopy")
    check("serviceCopy gives the selection", (code, answer, err), (0, ("brave",), ""))

    code, answer, err = gdbus("servicePaste", gv_string("bold \u00e9"))
    check("servicePaste", (code, answer, err), (0, (True,), ""))
    dump = first.snapshot()
    check("the pasted text replaces the selection", texts(dump), {0: "Hello bold \u00e9 new world".encode()})

    code, answer, err = gdbus("cleanSelectionService", gv_string("> quoted\n>  text"))
    check("cleanSelectionService answers the cleaned text", (code, answer, err), (0, ("quoted text",), ""))
    check("cleaning changes no window", texts(first.snapshot()), texts(dump))

    code, answer, err = gdbus("newWindowWithSelectionService", gv_string("from the service\n\u263a"))
    check("newWindowWithSelectionService", (code, answer, err), (0, (True,), ""))
    dump = first.snapshot()
    check("a new window with the text", texts(dump),
          {0: "Hello bold \u00e9 new world".encode(), 1: "from the service\n\u263a".encode()})
    if dump and 1 in dump[0]:
        check("the new window's title", dump[0][1]["title"], "Sivlo 1")
    first.finish()


def case_fifo_refused():
    fifo = os.path.join(WORK, "pipe")
    os.mkfifo(fifo)
    a = b"a regular file\n"
    write("a.txt", a)
    first = FirstInstance("first", [[], [], []])
    check("at start", texts(first.snapshot()), {0: b""})

    # Each refused alone: the start ends at once with status 2 and says why.
    for what, arg, shown, reason in [
        ("a FIFO", "pipe", fifo, "not a regular file"),
        ("a folder", WORK, WORK, "not a regular file"),
        ("a device", "/dev/zero", "/dev/zero", "not a regular file"),
        ("a missing file", "missing.txt", os.path.join(WORK, "missing.txt"), "No such file or directory"),
    ]:
        code, err = second([arg])
        check(f"{what} alone: exit status", code, 2)
        check(f"{what} alone: reported", f"sivlo: cannot open {shown}: {reason}" in err, True)
    uri = "file://" + urllib.parse.quote(fifo)
    code, answer, err = gdbus("Open", f"['{uri}']", "{}", interface="org.freedesktop.Application")
    check("a FIFO over Open: refused", code != 0, True)
    check("a FIFO over Open: the reason", "not a regular file" in err, True)
    check("nothing opened", texts(first.snapshot()), {0: b""})

    code, err = second(["pipe", "a.txt"])
    check("a FIFO beside a file: exit status", code, 0)
    check("a FIFO beside a file: reported", f"sivlo: cannot open {fifo}: not a regular file" in err, True)
    check("only the regular file opened", texts(first.snapshot()), {0: b"", 1: a})
    first.finish()

    # A first start given only the FIFO reports it and starts as usual.
    os.remove(PLIST)
    alone = FirstInstance("alone", [[]], args=["pipe"])
    check("a first start with a FIFO", texts(alone.snapshot()), {0: b""})
    check("a first start with a FIFO: reported",
          f"sivlo: cannot open {fifo}: not a regular file" in alone.stderr(), True)
    alone.finish()


def xsel(*args, input_text=None):
    return subprocess.run(["xsel", "--display", DISPLAY, *args], input=input_text, capture_output=True,
                          text=True, timeout=SECOND_TIMEOUT)


def own_selection(which, text):
    """Starts xsel holding `text` as the X selection `which` until it is
    ended; waits until the selection reads back."""
    proc = subprocess.Popen(["xsel", "--display", DISPLAY, "--nodetach", f"--{which}", "--input"],
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
    started.append(proc)
    proc.stdin.write(text)
    proc.stdin.close()
    deadline = time.monotonic() + STEP_TIMEOUT
    while xsel(f"--{which}", "--output").stdout != text:
        if time.monotonic() > deadline or proc.poll() is not None:
            raise SystemExit(f"xsel could not hold the {which} selection")
        time.sleep(0.05)
    return proc


def case_tray_collect():
    before = b"before"
    first = FirstInstance("first", [[f"text 0 {enc(before)}"], ["tray-collect"], [], ["tray-collect"]])
    check("at start", texts(first.snapshot()), {0: before})
    own_selection("clipboard", "the clipboard's own text")
    primary = own_selection("primary", "collected words \u00fc")
    collected = "collected words \u00fc".encode()
    check("the selected text appended after two line ends", texts(first.snapshot()),
          {0: before + b"\n\n" + collected})
    check("the clipboard left alone", xsel("--clipboard", "--output").stdout, "the clipboard's own text")
    # The launcher's action does the same.
    code, err = second(["--collect-selected-text"])
    check("--collect-selected-text's exit status", code, 0)
    check("collected again", texts(first.snapshot()), {0: before + b"\n\n" + collected + b"\n\n" + collected})
    check("the clipboard still left alone", xsel("--clipboard", "--output").stdout, "the clipboard's own text")
    # With nothing selected anywhere only the two line ends are added.
    primary.terminate()
    primary.wait()
    check("no selection left", xsel("--primary", "--output").stdout, "")
    check("nothing selected", texts(first.snapshot()),
          {0: before + b"\n\n" + collected + b"\n\n" + collected + b"\n\n"})
    check("the clipboard left alone at the end", xsel("--clipboard", "--output").stdout, "the clipboard's own text")
    first.finish()


def xdotool(*args):
    """Keys and clicks as the X server delivers them, to the focused window."""
    subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": DISPLAY}, check=True,
                   stdin=subprocess.DEVNULL, capture_output=True, timeout=SECOND_TIMEOUT)


def case_outside_text_undo():
    """Text from outside is one undo step after what the user typed: Ctrl+Z
    takes it away and nothing else."""
    watch = FirstInstance.WATCH
    first = FirstInstance("first", [["front 0"], [watch], [], [watch],
                                    [f"text 0 {enc(b'abcdef')}", "select 0 5 0"], [], [watch]])

    def shows(expected):
        return lambda dump: texts(dump) == expected

    check("at start", texts(first.snapshot()), {0: b""})
    xdotool("type", "--delay", "50", "abc")
    check("typed", texts(first.snapshot(until=shows({0: b"abc"}))), {0: b"abc"})
    code, err = second(["--text", "hello"])
    check("--text's exit status", (code, err), (0, ""))
    check("the text placed", texts(first.snapshot()), {0: b"hello"})
    xdotool("key", "ctrl+z")
    check("Ctrl+Z brings the typed text back", texts(first.snapshot(until=shows({0: b"abc"}))), {0: b"abc"})
    check("a new text, the caret at 5", texts(first.snapshot()), {0: b"abcdef"})
    code, answer, err = gdbus("servicePaste", gv_string("XY"))
    check("servicePaste", (code, answer, err), (0, (True,), ""))
    check("pasted at the caret", texts(first.snapshot()), {0: b"abcdeXYf"})
    xdotool("key", "ctrl+z")
    check("Ctrl+Z takes the pasted text away", texts(first.snapshot(until=shows({0: b"abcdef"}))),
          {0: b"abcdef"})
    first.finish()


def answer_to(connection, serial, what):
    """The answer to a call sent through the wire client; None (a failure
    noted) when none came in time."""
    try:
        return connection.answer(serial)
    except (OSError, EOFError) as e:
        failures.append(f"{what}: no answer ({e})")
        return None


def call(connection, method, signature="", args=(), interface=INTERFACE):
    """A call through the wire client, for texts larger than gdbus's arguments
    take; returns (error, arguments), or None when no answer came."""
    answer = answer_to(connection, connection.send(BUS_NAME, OBJECT_PATH, interface, method, signature, args), method)
    return None if answer is None else (answer.error, answer.args)


def case_large_calls():
    first = FirstInstance("first", [[], []])
    check("at start", texts(first.snapshot()), {0: b""})
    # Two calls at once, from two callers the program looks up on the bus,
    # together larger than the 63 MB that libdbus lets wait unread.
    line = b"Some words on a line, as they come.\n"
    count = (33 << 20) // len(line)
    text = line * count
    # What cleaning gives for so many of the same line, from what it gives
    # for one and for two (the lines join into one paragraph).
    caller = dbus_wire.Connection(timeout=STEP_TIMEOUT)
    one, two = (call(caller, "cleanSelectionService", "s", [line * n])[1][0] for n in (1, 2))
    caller.close()
    cleaned = one + (two[len(one):len(two) - len(one)] + one) * (count - 1)
    callers = [dbus_wire.Connection(timeout=LARGE_CALL_TIMEOUT) for _ in range(2)]
    serials = [c.send(BUS_NAME, OBJECT_PATH, INTERFACE, "cleanSelectionService", "s", [text]) for c in callers]
    for n, (caller, serial) in enumerate(zip(callers, serials)):
        answer = answer_to(caller, serial, f"large call {n}")
        caller.close()
        if answer:
            check(f"large call {n}: answered", answer.error, None)
            check(f"large call {n}: cleaned", answer.args[0] == cleaned if answer.args else None, True)
    # A small call afterwards is answered as ever.
    code, answer, err = gdbus("serviceGetTypes")
    check("a small call afterwards", (code, answer, err), (0, (["text/plain;charset=utf-8"],), ""))
    # A text above 64 MiB is refused with the reason, and nothing is stuck.
    caller = dbus_wire.Connection(timeout=LARGE_CALL_TIMEOUT)
    error, _ = call(caller, "placeText", "s", [b"x" * ((64 << 20) + 1)]) or (None, None)
    caller.close()
    check("above 64 MiB: refused", error and error[0], "org.freedesktop.DBus.Error.LimitsExceeded")
    check("above 64 MiB: the reason", "64 MiB" in (error or ("", ""))[1], True)
    # Reading and checking 64 MiB of input takes a sanitized build a while.
    code, err = second(["--text", "-"], stdin=b"y" * ((64 << 20) + 1), timeout=LARGE_CALL_TIMEOUT)
    check("a second start above 64 MiB: exit status", code, 2)
    check("a second start above 64 MiB: reported", "64 MiB" in err, True)
    code, err = second(["--text", "small"])
    check("a small text afterwards: exit status", (code, err), (0, ""))
    check("only the small text placed", texts(first.snapshot()), {0: b"small"})
    first.finish()


def wait_for_texts(first, done, what, timeout):
    """Takes a snapshot each second until `done(texts)` holds; returns the
    last texts, or None (a failure noted) when it did not hold in time. A
    snapshot may take its time (the program busy with what came), within
    the whole `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        got = texts(first.snapshot(timeout=max(STEP_TIMEOUT, deadline - time.monotonic())))
        if got is None or done(got):
            return got
        if time.monotonic() > deadline:
            failures.append(f"{what}: not within {timeout} s")
            return got
        time.sleep(1)


def send_and_leave(method, signature, args, address=None):
    """A client that sends one call and closes at once, not waiting for the
    answer (as a script's fire-and-forget call does); returns the name the
    bus gave it."""
    caller = dbus_wire.Connection(timeout=STEP_TIMEOUT, address=address)
    caller.send(BUS_NAME, OBJECT_PATH, INTERFACE, method, signature, args)
    caller.close()
    return caller.unique_name


def gone(name, address=None):
    """Waits until the bus no longer knows the connection `name`: it has
    seen the caller leave."""
    watcher = dbus_wire.Connection(timeout=STEP_TIMEOUT, address=address)

    def owned():
        answer = watcher.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "NameHasOwner", "s", [name])
        return answer.args[0] if answer.error is None and answer.args else None

    settled(owned, lambda has_owner: has_owner is False, f"the bus seeing {name} leave")
    watcher.close()


def case_vanished_callers():
    """Every call that reached the program is served, though its caller has
    left before the program could ask the bus who it was."""
    first = FirstInstance("first", [["front 0"]] + [[] for _ in range(250)])
    check("at start", texts(first.snapshot()), {0: b""})
    big = b"Some words on a line, as they come.\n" * ((8 << 20) // 36) + b"and the end"
    send_and_leave("placeText", "s", [big])
    got = wait_for_texts(first, lambda t: t.get(0) == big, "a large text from a caller that left", 120)
    check("a large text from a caller that left arrives", got is not None and got.get(0) == big, True)
    code, answer, err = gdbus("placeText", "''")
    check("emptied", (code, answer, err), (0, (True,), ""))
    # Forty calls of dbus-send without --print-reply (it asks for no answer
    # and leaves as soon as the call is sent), then twenty clients that close
    # right after sending; each call pastes its own word at the caret.
    words = set()
    for n in range(40):
        subprocess.run(["dbus-send", "--session", "--type=method_call", f"--dest={BUS_NAME}", OBJECT_PATH, f"{INTERFACE}.servicePaste",
                        f"string:send{n},"], check=True, stdin=subprocess.DEVNULL, timeout=SECOND_TIMEOUT)
        words.add(f"send{n}")
    for n in range(20):
        send_and_leave("servicePaste", "s", [f"wire{n},"])
        words.add(f"wire{n}")

    def arrived(t):
        return set(t.get(0, b"").decode("utf-8", "replace").split(",")) - {""}

    got = wait_for_texts(first, lambda t: arrived(t) == words, "every call of a caller that left", 60)
    check("every call of a caller that left arrives", sorted(words - arrived(got or {})), [])
    check("nothing else arrives", sorted(arrived(got or {}) - words), [])
    first.finish()


def case_oversized_calls():
    """A call larger than the program takes is refused by its size, whatever
    it carries, and nothing of it is done."""
    first = FirstInstance("first", [[], []])
    check("at start", texts(first.snapshot()), {0: b""})
    # An Open of one name of 40 MiB (a file name that long cannot exist)
    # with 30 MiB of platform data: no array of the call is above the bus's
    # 64 MiB, the call is.
    uri = "file:///tmp/" + "a" * (40 << 20)
    caller = dbus_wire.Connection(timeout=LARGE_CALL_TIMEOUT)
    error, _ = call(caller, "Open", "asa{sv}", [[uri], {"desktop-startup-id": "b" * (30 << 20)}],
                    interface="org.freedesktop.Application") or (None, None)
    caller.close()
    check("an Open above 64 MiB: refused by its size", error and error[0], "org.freedesktop.DBus.Error.LimitsExceeded")
    code, answer, err = gdbus("serviceGetTypes")
    check("a small call afterwards", (code, answer, err), (0, (["text/plain;charset=utf-8"],), ""))
    # Eight million names of one letter: 64 MB on the bus, though their
    # letters are only 8 MB; refused by their count, and the program stays
    # on the bus.
    count = 8_000_000
    names = b"\1\0\0\0a\0\0\0" * (count - 1) + b"\1\0\0\0a\0"
    body = struct.pack("<I", len(names)) + names + b"\0\0" + struct.pack("<I", 0)
    check("the names marshalled as the bus wants them", body[-40:],
          dbus_wire.marshal("asa{sv}", [["a"] * 5, {}])[-40:])
    caller = dbus_wire.Connection(timeout=LARGE_CALL_TIMEOUT)
    answer = answer_to(caller, caller.send(BUS_NAME, OBJECT_PATH, "org.freedesktop.Application", "Open", "asa{sv}",
                                           body=body), "an Open of 8,000,000 names")
    caller.close()
    check("an Open of 8,000,000 names: refused", answer and answer.error and answer.error[0],
          "org.freedesktop.DBus.Error.LimitsExceeded")
    check("an Open of 8,000,000 names: a short answer", answer is not None and len(answer.error[1]) < 1000, True)
    code, answer, err = gdbus("serviceGetTypes")
    check("a small call after the names", (code, answer, err), (0, (["text/plain;charset=utf-8"],), ""))
    check("nothing opened or placed", texts(first.snapshot()), {0: b""})
    first.finish()


BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:abstract={name}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""
NOBODY = 65534


def as_nobody():
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def bus_admitting_everyone(name, user=None):
    """A bus daemon that admits every user, run as `user` (None: as this
    process's); returns its address."""
    # Where the other user can read it (the test's HOME is this user's alone).
    folder = tempfile.mkdtemp(prefix="sivlo-bus-")
    os.chmod(folder, 0o755)
    atexit.register(shutil.rmtree, folder, True)
    config = os.path.join(folder, name + ".conf")
    with open(config, "w") as f:
        f.write(BUS_CONFIG.format(name=f"sivlo-test-{os.getpid()}-{name}"))
    os.chmod(config, 0o644)
    daemon = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address"],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              preexec_fn=as_nobody if user == NOBODY else None)
    started.append(daemon)
    address = daemon.stdout.readline().decode().strip()
    if not address:
        raise SystemExit(f"the bus {name} did not start")
    return address


def gdbus_on(address, method, *args, user=None):
    """gdbus's call of `method` on the bus at `address`, as `user`; returns
    (exit status, stderr)."""
    env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
    proc = subprocess.run(["gdbus", "call", "--session", "--dest", BUS_NAME, "--object-path", OBJECT_PATH,
                           "--method", f"{INTERFACE}.{method}", *args], env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=SECOND_TIMEOUT,
                          preexec_fn=as_nobody if user == NOBODY else None)
    return proc.returncode, proc.stderr


def case_other_users():
    """On a bus that admits other users, their calls are refused: a live
    caller of another user on a bus run by this user, and, on a bus run by
    another user, a caller that left before it could be looked up."""
    if os.getuid() != 0:
        print("other_users: skipped (needs root, to call as another user)")
        sys.exit(77)
    for bus, user in (("own", None), ("foreign", NOBODY)):
        address = bus_admitting_everyone(bus, user)
        first = FirstInstance(bus, [[] for _ in range(40)], env={"DBUS_SESSION_BUS_ADDRESS": address})
        check(f"{bus}: at start", texts(first.snapshot()), {0: b""})
        code, err = gdbus_on(address, "placeText", "'from another user'", user=NOBODY)
        check(f"{bus}: another user's call refused", (code != 0, "only its own user" in err), (True, True))
        code, err = gdbus_on(address, "placeText", "'from this user'")
        check(f"{bus}: this user's call served", (code, err), (0, ""))
        check(f"{bus}: only this user's text placed", texts(first.snapshot()), {0: b"from this user"})
        if bus == "own":
            send_and_leave("placeText", "s", [b"from a caller that left"], address)
            got = wait_for_texts(first, lambda t: t.get(0) == b"from a caller that left", f"{bus}: a caller that left",
                                 STEP_TIMEOUT)
            check(f"{bus}: a caller that left is served", got, {0: b"from a caller that left"})
        else:
            # Only a caller that has left by the time the program asks the
            # bus about it is one it cannot tell: the program is held still
            # until the bus has seen the caller go (a caller that is slow to
            # close is looked up, and served, like any other).
            with held_still(first.proc):
                name = send_and_leave("placeText", "s", [b"from a caller that left"], address)
                gone(name, address)
            settled(first.stderr, lambda err: "left before the bus could say who it was" in err,
                    f"{bus}: the caller that left reported")
            check(f"{bus}: a caller that left is refused and reported",
                  "left before the bus could say who it was" in first.stderr(), True)
            check(f"{bus}: nothing placed", texts(first.snapshot()), {0: b"from this user"})
        first.finish()
        os.remove(PLIST)


class PrivateBus:
    """A session bus of the test's own, run by this user, that carries
    messages of at most `max_message_size` bytes; it can be restarted at the
    same address."""

    CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:abstract={name}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_message_size">{max_message_size}</limit>
</busconfig>
"""

    def __init__(self, name, max_message_size):
        self.config = os.path.join(WORK, name + ".conf")
        with open(self.config, "w") as f:
            f.write(self.CONFIG.format(name=f"sivlo-test-{os.getpid()}-{name}", max_message_size=max_message_size))
        self.daemon = None
        self.address = None
        self.start()

    def start(self):
        self.daemon = subprocess.Popen(["dbus-daemon", f"--config-file={self.config}", "--nofork", "--print-address"],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        started.append(self.daemon)
        address = self.daemon.stdout.readline().decode().strip()
        if not address:
            raise SystemExit("the private bus did not start")
        # Without the bus's id: a program that connects again must find the
        # restarted bus at the same address.
        self.address = ",".join(p for p in address.split(",") if not p.startswith("guid="))

    def restart(self):
        self.daemon.terminate()
        self.daemon.wait()
        self.start()

    def env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}

    def owner(self):
        """The unique name that owns the program's name, or None."""
        proc = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                               "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetNameOwner", BUS_NAME],
                              env=dict(os.environ, **self.env()), stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=SECOND_TIMEOUT)
        return ast.literal_eval(proc.stdout.strip())[0] if proc.returncode == 0 else None


def check_texts(what, got, expected):
    """check() of the texts of a dump, a long text shown in a failure by its
    length and start."""
    def brief(window_texts):
        if window_texts is None:
            return None
        return {n: t if len(t) <= 80 else f"{len(t)} bytes: {t[:40]!r}..." for n, t in window_texts.items()}

    if got != expected:
        failures.append(f"{what}: expected {brief(expected)}, got {brief(got)}")


# What the program says when the bus has dropped it.
SAID_GONE = "Sivlo: the session bus is gone"
SAID_TAKEN = "Sivlo: another program answers as com.korvia.Sivlo"
SAID_BACK = "Sivlo: com.korvia.Sivlo is this Sivlo's again"
# A selection larger than the private buses below carry in one message.
BIG_SELECTION = b"A line of the selection, as it comes.\n" * (400_000 // 38)


def case_bus_lost():
    """The bus drops the program (an answer larger than this bus carries, then
    the bus restarting): it connects again, takes its name back, and serves
    the calls after, a second start's files among them."""
    bus = PrivateBus("lost", 256 << 10)
    first = FirstInstance("first", [[f"text 0 {enc(BIG_SELECTION)}", f"select 0 0 {len(BIG_SELECTION)}", "front 0"]]
                          + [[] for _ in range(3)], env=bus.env())
    check_texts("at start", texts(first.snapshot()), {0: BIG_SELECTION})
    code, err = gdbus_on(bus.address, "serviceCopy")
    check("an answer larger than the bus carries: not answered", code != 0, True)
    check("the name taken back", soon(bus.owner, STEP_TIMEOUT) is not None, True)
    code, err = gdbus_on(bus.address, "placeText", "'after the drop'")
    check("a call after the drop", (code, err), (0, ""))
    check_texts("the call after the drop served", texts(first.snapshot()), {0: b"after the drop"})
    bus.restart()
    check("the name taken back on the restarted bus", soon(bus.owner, STEP_TIMEOUT) is not None, True)
    code, err = gdbus_on(bus.address, "placeText", "'after the restart'")
    check("a call after the restart", (code, err), (0, ""))
    check_texts("the call after the restart served", texts(first.snapshot()), {0: b"after the restart"})
    write("c.txt", b"a file handed over\n")
    code, err = second(["c.txt"], env=bus.env())
    check("a second start hands its file over", (code, err), (0, ""))
    check_texts("the file opened in the program", texts(first.snapshot()), {0: b"after the restart", 1: b"a file handed over\n"})
    check("the bus's absence told at most once", first.stderr().count(SAID_GONE) <= 1, True)
    first.finish()


def case_bus_name_taken():
    """Another program takes the name while the bus has dropped the program:
    the program says so once, keeps its windows, and takes its name back as
    soon as the other leaves, serving the calls after. Meanwhile another
    start of the program, on a bus of its own with the same settings file,
    saves its session: the older program's quit keeps that session, its own
    windows after it."""
    bus = PrivateBus("taken", 256 << 10)
    older = FirstInstance("older", [[f"text 0 {enc(BIG_SELECTION)}", f"select 0 0 {len(BIG_SELECTION)}", "front 0"],
                                    [], []], env=bus.env())
    check_texts("at start", texts(older.snapshot()), {0: BIG_SELECTION})
    # Another connection waits in the bus's queue for the name: it has it as
    # soon as the program is dropped.
    queued = dbus_wire.Connection(timeout=STEP_TIMEOUT, address=bus.address)
    check("in the queue for the name", queued.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "RequestName", "su", [BUS_NAME, 0]).args,
          (2,))
    code, err = gdbus_on(bus.address, "serviceCopy")
    check("an answer larger than the bus carries: not answered", code != 0, True)
    check("the name passed to the one in the queue", soon(lambda: bus.owner() == queued.unique_name, STEP_TIMEOUT),
          True)
    check("the program says another has its name",
          soon(lambda: SAID_TAKEN in older.stderr(), STEP_TIMEOUT), True)
    # A start of the program on another bus is the one instance there; its
    # quit saves its session into the same settings file.
    other_bus = PrivateBus("other", 256 << 10)
    newer = FirstInstance("newer", [[f"text 0 {enc(b'the newer session')}"]], env=other_bus.env())
    check("the newer start", texts(newer.snapshot()), {0: b"the newer session"})
    newer.finish()
    # The other program leaves: the name is the older program's again at
    # once, and a call after is served.
    queued.close()
    check("the name taken back as soon as the other left",
          soon(lambda: bus.owner() not in (None, queued.unique_name), STEP_TIMEOUT), True)
    check("the program says it has its name again", soon(lambda: SAID_BACK in older.stderr(), STEP_TIMEOUT), True)
    code, err = gdbus_on(bus.address, "placeText", "'after the name came back'")
    check("a call after the name came back", (code, err), (0, ""))
    check_texts("the call served", texts(older.snapshot()), {0: b"after the name came back"})
    older.finish()
    check("said once", older.stderr().count(SAID_TAKEN), 1)
    after = FirstInstance("after", [[]], env=bus.env())
    check_texts("the newer session first, the older program's window after it", texts(after.snapshot()),
                {0: b"the newer session", 1: b"after the name came back"})
    after.finish()


def case_nul_text():
    first = FirstInstance("first", [[], [], ["select 0 0 5"], []])
    check("at start", texts(first.snapshot()), {0: b""})
    code, err = second(["--text", "-"], stdin=b"ab\0cd\n")
    check("a text with a NUL: exit status", (code, err), (0, ""))
    check("the NUL arrives with the rest", texts(first.snapshot()), {0: b"ab\0cd\n"})
    # A selection holding a NUL is refused rather than cut at it.
    first.snapshot()
    code, answer, err = gdbus("serviceCopy")
    check("serviceCopy of a NUL: refused", code != 0, True)
    check("serviceCopy of a NUL: the reason", "NUL" in err, True)
    # Another caller's bytes: invalid UTF-8 becomes U+FFFD, the NUL stays.
    caller = dbus_wire.Connection(timeout=STEP_TIMEOUT)
    answer = call(caller, "placeTextBytes", "ay", [b"x\0\xffy"])
    caller.close()
    check("placeTextBytes", answer, (None, (True,)))
    check("the bytes placed", texts(first.snapshot()), {0: "x\0\ufffdy".encode()})
    first.finish()


def case_nul_path():
    write("a.txt", b"the file named before the NUL\n")
    first = FirstInstance("first", [[], []])
    check("at start", texts(first.snapshot()), {0: b""})
    for what, uri in [("a URI", "file://" + urllib.parse.quote(os.path.join(WORK, "a.txt")) + "%00zzz"),
                      ("a URI with a NUL inside", "file://" + urllib.parse.quote(WORK) + "%00/a.txt")]:
        code, answer, err = gdbus("Open", f"['{uri}']", "{}", interface="org.freedesktop.Application")
        check(f"{what}: refused", code != 0, True)
        check(f"{what}: the reason", "NUL" in err, True)
    check("nothing opened", texts(first.snapshot()), {0: b""})
    first.finish()


def case_answer_before_alert():
    big = os.path.join(WORK, "big.txt")
    with open(big, "wb") as f:
        f.truncate((256 << 20) + 1)  # sparse: nothing is written
    first = FirstInstance("first", [[], [], ["dismiss"]])
    check("at start", texts(first.snapshot()), {0: b""})
    # A file whose bytes cannot be read is refused at once, by the second
    # start itself and over Open.
    code, err = second(["/proc/self/mem"])
    check("/proc/self/mem: exit status", code, 2)
    check("/proc/self/mem: reported", "sivlo: cannot open /proc/self/mem: Input/output error" in err, True)
    code, answer, err = gdbus("Open", "['file:///proc/self/mem']", "{}", interface="org.freedesktop.Application")
    check("/proc/self/mem over Open: refused", code != 0, True)
    check("/proc/self/mem over Open: the reason", "Input/output error" in err, True)
    # The question before a very large file comes after the second start has
    # its answer, and the program goes on serving while it is up.
    code, err = second(["big.txt"])
    check("a very large file: exit status", (code, err), (0, ""))
    dump = first.snapshot()
    check("the question is up", "very large" in first.program.get("modal", ""), True)
    code, answer, err = gdbus("serviceGetTypes")
    check("served while the question is up", (code, answer), (0, (["text/plain;charset=utf-8"],)))
    dump = first.snapshot()
    check("the question answered", first.program.get("modal"), "")
    check("nothing read and no window made when declined", texts(dump), {0: b""})
    first.finish()


def case_large_file_declined_at_start():
    """The program started with a very large file: declining the question
    opens nothing new, and the usual first window shows, once."""
    big = os.path.join(WORK, "big300MB.txt")
    with open(big, "wb") as f:
        f.truncate(300 << 20)  # sparse: nothing is written
    first = FirstInstance("first", [[], ["dismiss"]], args=["big300MB.txt"])
    first.snapshot()
    check("the question is up", "very large" in first.program.get("modal", ""), True)
    dump = first.snapshot()
    check("the question answered", first.program.get("modal"), "")
    check("only the first window, empty", texts(dump), {0: b""})
    check("the first window shows", dump and dump[0][0]["visible"], "1")
    first.finish()


class FileReads:
    """Tells, through inotify, when a file has been read and closed."""

    IN_CLOSE_NOWRITE = 0x10
    IN_NONBLOCK = 0o4000
    IN_CLOEXEC = 0o2000000

    def __init__(self, path):
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.fd = libc.inotify_init1(self.IN_NONBLOCK | self.IN_CLOEXEC)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, os.fsencode(path), self.IN_CLOSE_NOWRITE) < 0:
            raise SystemExit("inotify is not available")

    def wait(self, timeout):
        """True once the file has been read since the watch began."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                if os.read(self.fd, 4096):
                    return True
            except BlockingIOError:
                time.sleep(0.01)
        return False


def case_long_line():
    # Lines without a break opportunity, of megabytes: a hex dump and a run
    # of one letter. Each is shown whole, both ways in, and a SIGTERM while
    # one is being laid out is answered with the session saved.
    hex_dump = bytes(b"0123456789abcdef"[(k * 7919 + k // 13) % 16] for k in range(3 << 20))
    run = b"x" * (3 << 20)
    write("hex.txt", hex_dump)
    write("run.txt", run)
    run_path = os.path.join(WORK, "run.txt")
    first = FirstInstance("first", [[], [], [f"open {run_path}"], [f"open {run_path}"]])
    check("at start", texts(first.snapshot()), {0: b""})
    code, err = second(["hex.txt"])
    check("second start's exit status", (code, err), (0, ""))
    # Each window of megabytes, and the dump of every text, takes a
    # sanitized build on a busy machine a while.
    check("the hex dump in a new window, byte for byte",
          texts(first.snapshot(timeout=LARGE_CALL_TIMEOUT)) == {0: b"", 1: hex_dump}, True)
    check("File > Open of the run, byte for byte",
          texts(first.snapshot(timeout=LARGE_CALL_TIMEOUT)) == {0: b"", 1: hex_dump, 2: run}, True)
    # The next phase opens the run again: SIGTERM as soon as the program has
    # read the file, while it puts the text in and lays it out.
    reads = FileReads(run_path)
    first.go()
    check("the file read", reads.wait(LARGE_CALL_TIMEOUT), True)
    first.proc.send_signal(signal.SIGTERM)
    try:
        check("exit status after SIGTERM", first.proc.wait(timeout=LARGE_CALL_TIMEOUT), 0)
    except subprocess.TimeoutExpired:
        failures.append("SIGTERM while a long line was laid out: the program did not quit")
    check("SIGTERM logged", "SIGTERM received" in first.stderr(), True)
    # The session holds every window, the one opened as SIGTERM came too.
    again = FirstInstance("again", [[]])
    check("the session restored, byte for byte",
          texts(again.snapshot(timeout=LARGE_CALL_TIMEOUT)) == {0: b"", 1: hex_dump, 2: run, 3: run}, True)
    again.finish()


def case_file_types():
    a, readme = b"a text\n", b"plain words\n"
    write("a.txt", a)
    write("README", readme)
    write("settings.pref", b"plain words in the preferences type\n")
    write("old.prefs", b"text\n")
    write("setup.inf", b"[section]\nkey=value\n")
    write("pic.png", b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR" + bytes(32))
    first = FirstInstance("first", [[], [], []])
    check("at start", texts(first.snapshot()), {0: b""})

    def refused(*names):
        return sorted(f"sivlo: cannot open {os.path.join(WORK, n)}: not a plain text file" for n in names)

    code, err = second(["settings.pref", "pic.png"])
    check("only other types: exit status", code, 2)
    check("only other types: one line each", sorted(err.splitlines()), refused("settings.pref", "pic.png"))
    code, err = second(["old.prefs", "setup.inf", "a.txt", "README"])
    check("mixed: exit status", code, 0)
    check("mixed: one line each", sorted(err.splitlines()), refused("old.prefs", "setup.inf"))
    check("only the plain-text files open", texts(first.snapshot()), {0: b"", 1: a, 2: readme})
    uris = ", ".join("'file://" + urllib.parse.quote(os.path.join(WORK, n)) + "'" for n in ("settings.pref", "pic.png"))
    code, answer, err = gdbus("Open", f"[{uris}]", "{}", interface="org.freedesktop.Application")
    check("over Open: refused", code != 0, True)
    check("over Open: the reason", "not a plain text file" in err, True)
    check("over Open: nothing opened", texts(first.snapshot()), {0: b"", 1: a, 2: readme})
    check("no alert", first.program.get("modal"), "")
    first.finish()

    # A first start given such a file says so and opens nothing.
    os.remove(PLIST)
    alone = FirstInstance("alone", [[]], args=["pic.png"])
    check("a first start with a picture", texts(alone.snapshot()), {0: b""})
    check("a first start with a picture: reported", refused("pic.png")[0] in alone.stderr(), True)
    alone.finish()


def case_iconized():
    t0, t1 = b"window zero", b"window one"
    setup = FirstInstance("setup", [["new", f"text 0 {enc(t0)}", f"text 1 {enc(t1)}", "front 0"]])
    check("set up", texts(setup.snapshot()), {0: t0, 1: t1})
    setup.finish()
    # The user ticks "Iconize at startup" and leaves the statistics window open.
    with open(PLIST, "rb") as f:
        settings = plistlib.load(f)
    settings["IconizeAtStartup"] = True
    settings["StatWDOpened"] = True
    with open(PLIST, "wb") as f:
        plistlib.dump(settings, f, fmt=plistlib.FMT_BINARY)
    statpos = f"{settings['StatWDLeft']},{settings['StatWDTop']}"

    # Started as the bus starts a program for the launcher's Activate.
    it = FirstInstance("iconized", [[], [], [], ["iconize"], [], ["iconize"], ["tray-collect"]],
                       env={"DBUS_STARTER_BUS_TYPE": "session"})

    def state(dump):
        """(each document window shown, iconized, drop window shown, statistics window shown)."""
        shown = None if dump is None else [dump[0][n]["visible"] for n in sorted(dump[0])]
        p = it.program
        return shown, p.get("iconized"), p.get("drop"), p.get("statistics")

    iconized = (["0", "0"], "1", "1", "0")
    back = (["1", "1"], "0", "0", "1")
    dump = it.snapshot()
    check("an iconized start shows the drop window alone", state(dump), iconized)
    check("the texts kept", texts(dump), {0: t0, 1: t1})
    # The Activate the program was started for is its start, not a reopen.
    code, answer, err = gdbus("Activate", "{}", interface="org.freedesktop.Application")
    check("the starting Activate", (code, err), (0, ""))
    check("still iconized after it", state(it.snapshot()), iconized)

    code, err = second([])
    check("a second start: exit status", (code, err), (0, ""))
    dump = it.snapshot()
    check("a second start brings every window back", state(dump), back)
    check("the window the user had in front, in front again", dump and dump[1].split("|")[0], "Sivlo")
    check("the statistics window where it was", it.program.get("statpos"), statpos)
    check("iconized again", state(it.snapshot()), iconized)

    code, err = second(["--text", "placed"])
    check("--text: exit status", (code, err), (0, ""))
    dump = it.snapshot()
    check("--text brings every window back", state(dump), back)
    check("--text placed in the front window", texts(dump), {0: b"placed", 1: t1})
    check("iconized once more", state(it.snapshot()), iconized)

    own_selection("primary", "collected")
    dump = it.snapshot()
    check("Collect Selected Text brings every window back", state(dump), back)
    check("the selection added to the active window", texts(dump), {0: b"placed\n\ncollected", 1: t1})
    it.finish()



# --- the one inbox: order, a busy or stopped program, a bus that hangs ------

def case_order():
    """Requests are carried out in the order they came: an Open, then a text
    for the front window, both sent while the program reads nothing (as a
    busy machine holds it). The Open's window is made first; the text goes
    into it, the front window by then."""
    a = write("a.txt", b"the file a.txt\n")
    first = FirstInstance("first", [[f"text 0 {enc(b'zero')}", "new", f"text 1 {enc(b'one')}", "front 1"], []])
    check("at start", texts(first.snapshot()), {0: b"zero", 1: b"one"})
    caller = dbus_wire.Connection(timeout=STEP_TIMEOUT)
    with held_still(first.proc):
        opened = caller.send(BUS_NAME, OBJECT_PATH, "org.freedesktop.Application", "Open", "asa{sv}",
                             [["file://" + urllib.parse.quote(os.fsdecode(a))], {}])
        placed = caller.send(BUS_NAME, OBJECT_PATH, INTERFACE, "placeText", "s", ["P"])
    for serial, what in ((opened, "Open"), (placed, "placeText")):
        answer = answer_to(caller, serial, what)
        check(f"{what} answered", answer and answer.error, None)
    caller.close()
    dump = first.snapshot()
    check("a.txt's window made first, then P placed into it", texts(dump), {0: b"zero", 1: b"one", 2: b"P"})
    check("a.txt's window in front", dump and dump[1].split("|")[0], "Sivlo 2")
    first.finish()


def case_busy_first_instance():
    """The program's GUI thread is kept busy (as laying out a line of
    megabytes keeps it for many seconds): a second start's request is still
    taken, the second start says that it waits, and once the program is
    free the text is placed and the second start ends well."""
    hold = os.path.join(WORK, "hold")
    first = FirstInstance("first", [[], [f"hold {hold}"], []])
    check("at start", texts(first.snapshot()), {0: b""})
    first.go()
    if not wait_for(hold + ".held", STEP_TIMEOUT, first.proc):
        failures.append("the program was never held")
        return
    proc = subprocess.Popen([SIVLO, "--text", "while busy"], env=program_env(DISPLAY), cwd=WORK,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    started.append(proc)
    # Held until the second start says that it waits, or ends: a second
    # start that gets no word from the program gave up after 25 s.
    said = Lines(proc.stderr).next(timeout=60)
    open(hold, "w").close()
    try:
        code = proc.wait(timeout=STEP_TIMEOUT)
    except subprocess.TimeoutExpired:
        code = None
        failures.append("the second start did not end once the program was free")
    rest = proc.stderr.read().decode("utf-8", "replace")
    check("the second start said that its request waits",
          said, "sivlo: the running Sivlo is starting or busy; the request waits there for its turn")
    check("the second start ended well", (code, rest), (0, ""))
    check("the text placed once the program was free", texts(first.snapshot()), {0: b"while busy"})
    first.finish()


def case_stopped_first_instance():
    """The program holds its name but does not run (stopped): a second start
    says so within a few seconds, with what became of its request, and ends
    with a failure; the program carries the request out once it runs
    again."""
    first = FirstInstance("first", [[], [FirstInstance.WATCH]])
    check("at start", texts(first.snapshot()), {0: b""})
    with held_still(first.proc):
        started_at = time.monotonic()
        code, err = second(["--text", "while stopped"], timeout=60)
        took = time.monotonic() - started_at
    check(f"the second start gave up with a failure ({took:.1f} s)", code, 1)
    check("before the bus's own 25 s", took < 25, True)
    check("it said what became of the request", err.strip(),
          "sivlo: the running Sivlo does not answer (it may be stopped or hung): the request was handed over, and "
          "is carried out only if that Sivlo runs again")
    # The caller has left by then: the program asks the bus who it was first.
    check("carried out once the program runs again",
          texts(first.snapshot(until=lambda dump: texts(dump) == {0: b"while stopped"})), {0: b"while stopped"})
    first.finish()


class HangingBus:
    """Listens where a bus was and accepts connections, but never answers
    them: a bus that hangs. Tells whether a connection it took is still
    open."""

    def __init__(self, address):
        import socket
        name = dict(p.split("=", 1) for p in address.split(":", 1)[1].split(","))["abstract"]
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind("\0" + name)
        self.listener.listen(8)
        self.listener.setblocking(False)
        self.taken = []

    def accept(self):
        try:
            while True:
                connection, _ = self.listener.accept()
                self.taken.append(connection)
        except BlockingIOError:
            pass
        return self.taken

    def open_connections(self):
        import socket
        still = 0
        for connection in self.accept():
            try:
                connection.setblocking(False)
                # Bytes waiting (the client's greeting) or nothing yet: open.
                if connection.recv(1, socket.MSG_PEEK) != b"":
                    still += 1
            except BlockingIOError:
                still += 1
            except OSError:
                pass
        return still

    def close(self):
        for connection in self.taken:
            connection.close()
        self.listener.close()


def bus_hangs(bus):
    """The bus goes away and another listens where it was, accepting
    connections and never answering: that one, once the program has
    connected to it; None (a failure) when it never does."""
    bus.daemon.terminate()
    bus.daemon.wait()
    hanging = HangingBus(bus.address)
    if not soon(hanging.open_connections, STEP_TIMEOUT):
        failures.append("the program never connected to the bus that hangs")
        hanging.close()
        return None
    return hanging


def case_hanging_bus():
    """The bus goes away and another listens where it was, accepting
    connections but never answering: the program connects again and again
    from a thread of its own, and its windows stay answered meanwhile."""
    bus = PrivateBus("hanging", 256 << 10)
    first = FirstInstance("first", [[], [f"text 0 {enc(b'answered')}"]], env=bus.env())
    check("at start", texts(first.snapshot()), {0: b""})
    hanging = bus_hangs(bus)
    if not hanging:
        return
    try:
        dump = first.snapshot()
        held = hanging.open_connections()
        check("the window answered while a connection hung", texts(dump), {0: b"answered"})
        check("the connection still hanging then", held > 0, True)
    finally:
        hanging.close()
    first.finish()


# How long the end of the program may take once the session is saved, with a
# sanitized build on a busy machine: a healthy one takes a second or two.
QUIT_TIMEOUT = 20


def saved_text():
    """The first window's text in the settings file, or None without one."""
    try:
        with open(PLIST, "rb") as f:
            return plistlib.load(f).get("MainWDLastTextModified")
    except FileNotFoundError:
        return None


def ends_saved(proc, case, what, text):
    """Sends SIGTERM and checks that the program ends with status 0 within
    QUIT_TIMEOUT, having saved `text` as the session's; prints how long it
    took. One still running is a failure, and is killed by the end of the
    case."""
    started_at = time.monotonic()
    proc.send_signal(signal.SIGTERM)
    try:
        code = proc.wait(timeout=QUIT_TIMEOUT)
    except subprocess.TimeoutExpired:
        code = None
        failures.append(f"{what}: still running {QUIT_TIMEOUT} s after SIGTERM")
    print(f"{case}: ended {time.monotonic() - started_at:.1f} s after SIGTERM, status {code}")
    check(f"{what}: exit status", code, 0)
    check(f"{what}: the session saved", saved_text(), text)


def case_hanging_bus_quit():
    """The bus hangs while the program runs (another listens where it was,
    accepting connections and never answering), and the program is
    connecting to it again: SIGTERM saves the session and the program ends
    within seconds, whatever the bus does."""
    bus = PrivateBus("hung-at-quit", 256 << 10)
    first = FirstInstance("first", [[f"text 0 {enc(b'kept through the hang')}"]], env=bus.env())
    check("at start", texts(first.snapshot()), {0: b"kept through the hang"})
    hanging = bus_hangs(bus)
    if not hanging:
        return
    try:
        ends_saved(first.proc, "hanging_bus_quit", "the quit with a bus that hangs", "kept through the hang")
    finally:
        hanging.close()


def case_hanging_bus_at_start():
    """The bus accepts connections and never answers from the start: the
    program shows its first window all the same, serves it, and SIGTERM
    saves the session and ends it in order."""
    address = f"unix:abstract=sivlo-test-{os.getpid()}-hung-at-start"
    hanging = HangingBus(address)
    try:
        started_at = time.monotonic()
        first = FirstInstance("first", [[f"text 0 {enc(b'typed while the bus hangs')}"]],
                              env={"DBUS_SESSION_BUS_ADDRESS": address})
        dump = first.snapshot()
        print(f"hanging_bus_at_start: first window after {time.monotonic() - started_at:.1f} s")
        check("the first window shows, and takes its text", texts(dump), {0: b"typed while the bus hangs"})
        check("the program connected to the bus that hangs", hanging.open_connections() > 0, True)
        ends_saved(first.proc, "hanging_bus_at_start", "the quit with a bus that hangs from the start",
                   "typed while the bus hangs")
    finally:
        hanging.close()


def case_hanging_bus_sigterm_at_start():
    """SIGTERM while the start waits for a bus that never answers: the
    program still starts in order, saves the session it read and ends with
    status 0."""
    write_session_windows([session_window("Sivlo", "the last session's text")], [0])
    address = f"unix:abstract=sivlo-test-{os.getpid()}-hung-at-sigterm"
    hanging = HangingBus(address)
    try:
        err_path = os.path.join(WORK, "early.err")
        with open(err_path, "wb") as err:
            proc = subprocess.Popen([SIVLO], env=program_env(DISPLAY, None, {"DBUS_SESSION_BUS_ADDRESS": address}),
                                    cwd=WORK, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
        started.append(proc)
        # The program is connecting to the bus, and waits for its answer.
        if not soon(hanging.open_connections, START_TIMEOUT):
            failures.append("the program never connected to the bus that hangs")
            return
        # The session saved as it was read.
        ends_saved(proc, "hanging_bus_sigterm_at_start", "SIGTERM during the start", "the last session's text")
        with open(err_path, "rb") as f:
            check("SIGTERM logged", b"SIGTERM received" in f.read(), True)
    finally:
        hanging.close()


def open_past_the_window_bound(name, bound, env=None, address_space_limit=None):
    """One Open of 2,500 small files (a second start's command line, which
    the bus's Open carries) opens as many as the windows' bound leaves room
    for, the first ones in the order named, and says once how many were left
    out; the program stays up, answers the keys, and its quit saves what was
    typed."""
    count = 2500
    os.makedirs(os.path.join(WORK, name), exist_ok=True)
    names = [os.path.join(name, f"{k:04}.txt") for k in range(count)]
    for k, file in enumerate(names):
        write(file, f"file {k}\n".encode())
    watch = FirstInstance.WATCH
    first = FirstInstance(name, [["front 0"], [watch], ["dismiss", "front 0"], [watch]], env=env)
    check("at start", texts(first.snapshot()), {0: b""})
    if address_space_limit:
        resource.prlimit(first.proc.pid, resource.RLIMIT_AS, (address_space_limit, address_space_limit))
    started_at = time.monotonic()
    code, err = second(names, timeout=LARGE_CALL_TIMEOUT)
    check("the second start's exit status", code, 0)
    # Window 0 is there already: bound - 1 files open.
    opened = bound - 1
    # Phase 1 begins once the files have opened (the hook's steps wait for
    # them); it watches until the windows reach the bound and the alert
    # shows (as its dump tells), or they pass the bound.
    dump = first.snapshot(until=lambda d: len(d[0]) > bound or len(d[0]) == bound and "Can't open more windows." in
                          read_program(first._dump(1)).get("boxes", []), timeout=OPEN_MANY_TIMEOUT,
                          settle=OPEN_MANY_TIMEOUT)
    print(f"{len(dump[0]) if dump else None} windows and the alert {time.monotonic() - started_at:.0f} s after "
          "the second start")
    check("the program runs", first.proc.poll(), None)
    if dump:
        check("windows: the bound", len(dump[0]), bound)
        check("the first files named, in order", [dump[0][n]["text"] for n in sorted(dump[0])][1:],
              [f"file {k}\n".encode() for k in range(opened)])
        check("one alert", first.program.get("boxes"), ["Can't open more windows."])
    check("said once on standard error", first.stderr().count(f"{count - opened} files were not opened"), 1)
    # Answered, the alert goes and none comes after it; the keys reach the
    # first window.
    check("the alert answered", texts(first.snapshot()) is not None and first.program.get("boxes"), [])
    xdotool("type", "--delay", "50", "typed")
    dump = first.snapshot(until=lambda d: d[0].get(0, {}).get("text") == b"typed", settle=STEP_TIMEOUT * 4)
    check("typed", dump and dump[0][0]["text"], b"typed")
    check("no alert after it", first.program.get("boxes"), [])
    first.finish()
    with open(PLIST, "rb") as f:
        check("the typed text saved", plistlib.load(f).get("MainWDLastTextModified"), "typed")


# Opening hundreds of windows one a turn on a busy machine.
OPEN_MANY_TIMEOUT = 900


def case_open_past_the_window_bound():
    """The windows' bound lowered to 40, so that the sanitized program
    meets it in seconds."""
    open_past_the_window_bound("bound40", 40, env={"SIVLO_TEST_MAX_WINDOWS": "40"})


def case_open_many_under_memory_limit():
    """The program's own bound (500 windows) under a limit of 5 GB of address
    space, as `ulimit -v` sets it: one Open of 2,500 files neither ends the
    program nor loses what is typed after it (not under the sanitizers,
    which cannot run so)."""
    if sanitized(SIVLO):
        print("open_many_under_memory_limit: skipped (the sanitized program cannot run under a memory limit)")
        sys.exit(77)
    open_past_the_window_bound("bound500", 500, address_space_limit=5 << 30)


def case_memory_refusal():
    """Under a memory limit (500 MB of address space above what the started
    program takes, as `ulimit -v` gives it) a call of 60 MB that cannot be
    served for lack of memory is refused with an error answer; the program
    says so on standard error and answers the calls after."""
    if sanitized(SIVLO):
        print("memory_refusal: skipped (the sanitized program cannot run under a memory limit)")
        sys.exit(77)
    import resource

    actions = os.path.join(WORK, "memory.actions")
    ready = os.path.join(WORK, "memory.ready")
    write_steps(actions, [f"dump {ready}", f"wait {ready}.go", "quit"])
    err_path = os.path.join(WORK, "memory.err")
    with open(err_path, "wb") as err:
        proc = subprocess.Popen([SIVLO], env=program_env(DISPLAY, actions), cwd=WORK, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=err)
    started.append(proc)
    if not wait_for(ready, START_TIMEOUT, proc):
        failures.append("the program did not start")
        return
    limit = address_space(proc.pid) + (500 << 20)
    resource.prlimit(proc.pid, resource.RLIMIT_AS, (limit, limit))
    line = b"Some  words on a line, as they come.\n"
    text = line * ((60 << 20) // len(line))
    caller = dbus_wire.Connection(timeout=LARGE_CALL_TIMEOUT)
    answer = answer_to(caller, caller.send(BUS_NAME, OBJECT_PATH, INTERFACE, "cleanSelectionService", "s", [text]),
                       "a call of 60 MB")
    caller.close()
    del text
    if answer is not None:
        check("the call of 60 MB: refused for lack of memory", answer.error and answer.error[0],
              "org.freedesktop.DBus.Error.NoMemory")
        with open(err_path, "rb") as f:
            check("the refusal said on standard error", b"not enough memory" in f.read(), True)
    for n in range(3):
        code, answer, err = gdbus("serviceGetTypes")
        check(f"a small call after it ({n})", (code, answer), (0, (["text/plain;charset=utf-8"],)))
    check("the program runs", proc.poll(), None)
    open(ready + ".go", "w").close()
    try:
        check("exit status", proc.wait(timeout=STEP_TIMEOUT), 0)
    except subprocess.TimeoutExpired:
        failures.append("the program did not quit")


CASES = {
    "open_files": case_open_files,
    "place_text": case_place_text,
    "text_from_stdin": case_text_from_stdin,
    "text_from_stdin_bounded": case_text_from_stdin_bounded,
    "services": case_services,
    "fifo_refused": case_fifo_refused,
    "tray_collect": case_tray_collect,
    "outside_text_undo": case_outside_text_undo,
    "large_calls": case_large_calls,
    "vanished_callers": case_vanished_callers,
    "oversized_calls": case_oversized_calls,
    "other_users": case_other_users,
    "bus_lost": case_bus_lost,
    "bus_name_taken": case_bus_name_taken,
    "nul_text": case_nul_text,
    "nul_path": case_nul_path,
    "answer_before_alert": case_answer_before_alert,
    "large_file_declined_at_start": case_large_file_declined_at_start,
    "file_types": case_file_types,
    "long_line": case_long_line,
    "iconized": case_iconized,
    "order": case_order,
    "busy_first_instance": case_busy_first_instance,
    "stopped_first_instance": case_stopped_first_instance,
    "hanging_bus": case_hanging_bus,
    "hanging_bus_quit": case_hanging_bus_quit,
    "hanging_bus_at_start": case_hanging_bus_at_start,
    "hanging_bus_sigterm_at_start": case_hanging_bus_sigterm_at_start,
    "memory_refusal": case_memory_refusal,
    "open_past_the_window_bound": case_open_past_the_window_bound,
    "open_many_under_memory_limit": case_open_many_under_memory_limit,
}

with xvfb_display() as DISPLAY:
    run_case(CASES, CASE, started)
