#!/usr/bin/env python3
"""The program's life at its edges, with the real program: the X server it
shows its windows on goes away while it runs, a second start is made from a
terminal without a display while the program runs on the desktop, a start
finds neither a display nor a running program, and a text larger than the
program takes is given to a start with no program running.

Usage: lifecycle_process_test.py PATH-TO-SIVLO CASE. Run inside a fresh HOME
and XDG folders and a private session bus (CTest does both)."""

import os
import signal
import socket
import subprocess
import sys
import time

from sivlo_process import (PLIST, WindowManager, check, failures, program_env, read_dump, run_case, second_start,
                           settled, start_xvfb, wait_for, work_folder, write_steps, xdotool)

SIVLO, CASE = os.path.abspath(sys.argv[1]), sys.argv[2]
WORK = work_folder("lifecycle-")

# Generous for a sanitized build on a busy machine; a healthy run takes a
# fraction of each.
START_TIMEOUT = 60
STEP_TIMEOUT = 30
# How long a start that only hands its request over, or refuses it, may
# take: it never waits on its input or on the program's windows.
SECOND_TIMEOUT = 30

started = []  # every process this script started, ended by run_case


def sanitizer_words(err):
    """The lines of a sanitizer's report in a standard error, if any."""
    return [line for line in err.splitlines() if "Sanitizer" in line or "runtime error:" in line]


class Display:
    """An Xvfb of the case's own, with openbox managing it, so that the
    program's new window has the keys as on a desktop."""

    def __init__(self):
        self.xvfb, self.name = start_xvfb()
        self.wm = WindowManager(self.name, WORK)

    def kill(self):
        """The X server goes at once, as when a remote display drops; the
        window manager goes with it."""
        self.wm.stop()
        self.xvfb.kill()
        self.xvfb.wait()

    def close(self):
        self.wm.stop()
        if self.xvfb.poll() is None:
            self.xvfb.terminate()
            self.xvfb.wait()


class Program:
    """A start of the program with hook steps, its standard error kept in a
    file."""

    def __init__(self, name, display, steps, args=(), env=None):
        actions = os.path.join(WORK, name + ".actions")
        write_steps(actions, steps)
        self.name = name
        self.err_path = os.path.join(WORK, name + ".err")
        with open(self.err_path, "wb") as err:
            self.proc = subprocess.Popen([SIVLO, *args], env=program_env(display, actions, env), cwd=WORK,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
        started.append(self.proc)

    def stderr(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait(self, timeout=STEP_TIMEOUT):
        """The exit status; None (a failure) when it still runs after
        `timeout` seconds."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            failures.append(f"{self.name}: still running {timeout} s later")
            return None

    def finish(self):
        """Quits as the session's end does; it must end with 0."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        check(f"{self.name}: exit status", self.wait(), 0)


def texts(dump):
    return None if dump is None else {n: w["text"] for n, w in dump[0].items()}


def dump_of(path, proc, timeout=START_TIMEOUT):
    """The hook's dump at `path` once written; None (a failure) when none
    came in time."""
    if not wait_for(path, timeout, proc):
        failures.append(f"no dump {os.path.basename(path)} (exit status {proc.poll()})")
        return None
    return read_dump(path)


def display_lost(env):
    """The X server goes away while the program runs (the desktop session
    ends, a remote display drops): the program saves its session as a quit
    does, then ends as Qt ends it (status 1), without a crash; the next start,
    on another display, brings back the text typed before. `env` is added to
    the program's environment; the save does not depend on what Qt says on
    its way out."""
    typed = "typed before the display went"
    display = Display()
    watched, seen = os.path.join(WORK, "lost.dump"), os.path.join(WORK, "lost.seen")
    first = Program("lost", display.name, ["front 0", f"watch {watched} {seen}"], env=env)
    try:
        if dump_of(watched, first.proc) is None:
            return
        # Keys through the X server, into the window the manager activated.
        xdotool(display.name, "type", "--delay", "30", typed)
        settled(lambda: texts(read_dump(watched)), lambda now: now.get(0) == typed.encode(),
                "the typed text in the window", while_running=first.proc)
        display.kill()
        status = first.wait(START_TIMEOUT)
    finally:
        display.close()
    err = first.stderr()
    check("ends as Qt ends it when the X server is gone", status, 1)
    check("no sanitizer's report", sanitizer_words(err), [])
    if "QT_LOGGING_RULES" not in env:
        check("the save said", "display is gone: the session was saved" in err, True)
    check("the settings file written", os.path.exists(PLIST), True)

    again_display = Display()
    try:
        again_path = os.path.join(WORK, "again.dump")
        again = Program("again", again_display.name, [f"dump {again_path}"])
        check("the typed text back at the next start", texts(dump_of(again_path, again.proc)), {0: typed.encode()})
        again.finish()
    finally:
        again_display.close()


def case_display_lost():
    display_lost({})


def case_display_lost_warnings_off():
    """As display_lost, with Qt's warnings turned off in the logging rules, as
    people do to quiet Qt programs: Qt then says nothing as it ends."""
    display_lost({"QT_LOGGING_RULES": "default.warning=false"})


def without_display(env):
    """A terminal's environment without a display of any kind."""
    env = dict(env)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    return env


def case_second_start_without_display():
    """A second start from a terminal without DISPLAY (nor WAYLAND_DISPLAY)
    while the program runs on the desktop: its text, from the command line
    and from standard input, and its files reach the running program, and it
    ends with status 0; it needs no display to do so."""
    display = Display()
    try:
        dumps = [os.path.join(WORK, f"first.dump{n}") for n in range(4)]
        steps = [f"dump {dumps[0]}"]
        for dump in dumps[1:]:
            steps += [f"wait {dump}.go", f"dump {dump}"]
        first = Program("first", display.name, steps)
        check("at start", texts(dump_of(dumps[0], first.proc)), {0: b""})
        terminal = without_display(program_env(display.name))
        with open(os.path.join(WORK, "notes.txt"), "wb") as f:
            f.write(b"a file's words\n")
        # Each request, then what the running program shows after it.
        for n, (args, stdin, expected) in enumerate([
                (["--text", "from a terminal"], b"", {0: b"from a terminal"}),
                (["--text", "-"], b"from its input", {0: b"from its input"}),
                (["notes.txt"], b"", {0: b"from its input", 1: b"a file's words\n"})], start=1):
            code, err = second_start(SIVLO, args, terminal, WORK, started, stdin, SECOND_TIMEOUT)
            check(f"sivlo {args!r} without a display: status and stderr", (code, err), (0, ""))
            open(dumps[n] + ".go", "w").close()
            check(f"sivlo {args!r}: what the running program shows",
                  texts(dump_of(dumps[n], first.proc, STEP_TIMEOUT)), expected)
        first.finish()
    finally:
        display.close()


NO_DISPLAY = ("sivlo: no display to show Sivlo on (DISPLAY and WAYLAND_DISPLAY lead to none that answers), and no "
              "running Sivlo to hand the request to\n")


def case_start_without_display():
    """A start with no program running and no display to show one on (a text
    console, ssh, a display or compositor that has gone): whatever it was
    asked, it says so on standard error and ends with status 3, without an
    abort or Qt's advice to reinstall, and writes nothing."""
    with open(os.path.join(WORK, "notes.txt"), "wb") as f:
        f.write(b"a file's words\n")
    # The socket of a compositor that has ended: its file is still there.
    gone = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    gone.bind(os.path.join(os.environ["XDG_RUNTIME_DIR"], "wayland-gone"))
    gone.close()
    terminal = without_display(os.environ)
    for name, args, extra in [
            ("a text", ["--text", "X"], {}),
            ("a file", ["notes.txt"], {}),
            ("no argument", [], {}),
            ("a text from standard input", ["--text", "-"], {}),
            ("X11 chosen", ["--text", "X"], {"QT_QPA_PLATFORM": "xcb"}),
            # No X server is ever given that number here.
            ("an X display nobody serves", ["--text", "X"], {"DISPLAY": ":64999"}),
            ("Qt's -display naming it", ["-display", ":64999", "--text", "X"], {}),
            ("a Wayland compositor gone", ["--text", "X"], {"WAYLAND_DISPLAY": "wayland-gone"})]:
        code, err = second_start(SIVLO, args, dict(terminal, **extra), WORK, started, b"words", SECOND_TIMEOUT)
        check(f"{name}: status and standard error", (code, err), (3, NO_DISPLAY))
        check(f"{name}: nothing written", os.path.exists(PLIST), False)


def case_text_over_the_bound_alone():
    """`sivlo --text -` with no program running and an input larger than the
    program takes (one that never ends, and a file of 100 MB): refused at once
    with status 2 and a word naming the bound; no window, no program left
    running, nothing written."""
    display = Display()
    try:
        large = os.path.join(WORK, "large.txt")
        with open(large, "wb") as f:
            f.truncate(100 << 20)
        for what in ("yes", "a file of 100 MB"):
            feeder = None
            if what == "yes":
                feeder = subprocess.Popen(["yes"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                started.append(feeder)
                stdin = feeder.stdout
            else:
                stdin = open(large, "rb")
            proc = subprocess.Popen([SIVLO, "--text", "-"], env=program_env(display.name), cwd=WORK, stdin=stdin,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            started.append(proc)
            began = time.monotonic()
            try:
                _, err = proc.communicate(timeout=SECOND_TIMEOUT)
            except subprocess.TimeoutExpired:
                # It went on as the program: what it shows is the failure.
                failures.append(f"{what}: still running {SECOND_TIMEOUT} s later; windows shown: "
                                f"{xdotool(display.name, 'search', '--onlyvisible', '--name', '.').split()}")
                proc.kill()
                _, err = proc.communicate()
            stdin.close()
            if feeder is not None:
                feeder.kill()
                feeder.wait()
            err = err.decode("utf-8", "replace")
            print(f"{what}: status {proc.returncode} in {time.monotonic() - began:.1f} s")
            check(f"{what}: refused with status 2", proc.returncode, 2)
            check(f"{what}: the word names the bound", err.strip(),
                  "sivlo: the text is larger than Sivlo takes (64 MiB); save it to a file and open that instead")
            check(f"{what}: nothing written", os.path.exists(PLIST), False)
    finally:
        display.close()


CASES = {
    "display_lost": case_display_lost,
    "display_lost_warnings_off": case_display_lost_warnings_off,
    "second_start_without_display": case_second_start_without_display,
    "start_without_display": case_start_without_display,
    "text_over_the_bound_alone": case_text_over_the_bound_alone,
}

run_case(CASES, CASE, started)
