"""What the tests that start the real program share: an Xvfb display of its
own, the program's test hook (SIVLO_TEST_ACTIONS, see src/app/TestHook.h),
its window dumps, and the failures collected along the way.

The scripts run inside a fresh HOME and XDG folders and a private session
bus (CTest does both)."""

import contextlib
import os
import plistlib
import re
import select
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse

# The program's settings file, inside the test's own XDG folders.
PLIST = os.path.join(os.environ["XDG_CONFIG_HOME"], "com.korvia.Sivlo.plist")

failures = []


def session_window(title, text, **keys):
    """One window's record of a saved session: its twelve keys, placed at
    (60, 60), and any further keys given."""
    window = {"MainWDLeft": 60, "MainWDTop": 60, "MainWDWidth": 960, "MainWDHeight": 760, "MainWDSplitter": 706,
              "ToolbarVisible": True, "MainWDOptionsTab": 0, "MainWDFieldSelStart": 0, "MainWDFieldSelLength": 0,
              "MainWDFieldScrollPos": 0, "MainWDLastTextModified": text, "MainWDTitle": title}
    window.update(keys)
    return window


def write_session_windows(windows, order, settings=None):
    """A settings file with these window records (window 0 first) and this
    stacking order (front first), written by Python's own writer, which
    stores equal texts once."""
    domain = {"NewSessionsOpenWindowWith": 0, "StatWDOpened": False, "IconizeAtStartup": False}
    domain.update(settings or {})
    domain.update(windows[0])
    domain["OpenDocuments"] = windows[1:]
    domain["OrderOpenDocuments"] = order
    os.makedirs(os.path.dirname(PLIST), exist_ok=True)
    with open(PLIST, "wb") as f:
        plistlib.dump(domain, f, fmt=plistlib.FMT_BINARY)


def window_title(n):
    """The title of the program's n-th document window."""
    return "Sivlo" if n == 0 else f"Sivlo {n}"


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}: expected {expected!r}, got {got!r}")


def enc(b):
    """A text for the hook's `text` step."""
    return urllib.parse.quote_from_bytes(b, safe="")


def work_folder(prefix):
    """A new folder for the script's files, inside the test's own HOME, which
    goes when the test ends."""
    return tempfile.mkdtemp(prefix=prefix, dir=os.environ["HOME"])


def start_xvfb(size="1600x1200"):
    """Returns (the Xvfb process, its display name); its screen is `size`
    ("WIDTHxHEIGHT") pixels."""
    # Xvfb picks a free display itself and writes its number to the pipe.
    read_end, write_end = os.pipe()
    # -noreset: Xvfb otherwise starts itself afresh whenever its last client
    # leaves, and a client that connects meanwhile loses its connection at
    # once. A window manager started while a test's look at the screen (an
    # xprop, an xdotool) was ending did so and exited with status 1: the
    # test then waited on a manager that was gone.
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{size}x24",
                             "-nolisten", "tcp", "-noreset", "-r"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


@contextlib.contextmanager
def xvfb_display(size="1600x1200"):
    """An Xvfb display for the block, its screen `size` pixels: yields its
    name, ends Xvfb after."""
    xvfb, display = start_xvfb(size)
    try:
        yield display
    finally:
        # The desktop programs on it go first: none is started again on a
        # display that is gone.
        for helper in [h for h in helpers if h.display == display]:
            helper.stop()
        xvfb.terminate()
        xvfb.wait()


def wait_for(path, timeout, proc=None):
    """True once `path` exists; False after `timeout` seconds or when `proc`
    has ended without making it."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(path):
            return True
        if proc is not None and proc.poll() is not None:
            return os.path.exists(path)
        time.sleep(0.05)
    return False


def soon(what, timeout):
    """`what()` once it answers something true, asked every 0.1 s; None after
    `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        keep_helpers_running()
        value = what()
        if value:
            return value
        time.sleep(0.1)
    return None


# How long a test waits for a state that a healthy program reaches in a
# moment: only a real failure reaches it, also with a sanitized build on a
# machine whose load average is above 10.
SETTLE_TIMEOUT = 30


def settled(look, done, what, timeout=SETTLE_TIMEOUT, while_running=None):
    """Looks again and again (look() answers what the program shows now,
    None when it showed nothing) until done(seen) holds, as a person waits
    for a key they typed to show: X events, focus changes and the bus reach
    the program a moment later on a busy machine. Returns the last thing
    seen; after `timeout` seconds, or once the process `while_running` has
    ended, a failure is noted with it."""
    deadline = time.monotonic() + timeout
    while True:
        keep_helpers_running()
        seen = look()
        if seen is not None and done(seen):
            return seen
        if while_running is not None and while_running.poll() is not None:
            failures.append(f"{what}: the program ended (exit status {while_running.returncode}); "
                            f"last seen {seen!r}")
            return seen
        if time.monotonic() > deadline:
            failures.append(f"{what}: not within {timeout} s; last seen {seen!r}")
            return seen
        time.sleep(0.1)


# The desktop programs a test runs beside the program (a window manager),
# each looked after at every wait: one that has exited is started again.
helpers = []


def keep_helpers_running():
    for helper in helpers:
        helper.keep_running()


def xprop(display, *args):
    return subprocess.run(["xprop", *args], env=dict(os.environ, DISPLAY=display), capture_output=True, text=True,
                          timeout=30).stdout


def window_ids(text):
    """The window ids an xprop answer names, in its order."""
    return [int(w, 16) for w in re.findall(r"0x[0-9a-fA-F]+", text.partition("=")[2] or text.partition(":")[2])]


class WindowManager:
    """openbox managing the display: started, and waited for until it has
    taken the screen (its check window names itself, so that a property left
    by a manager that has gone does not count). It is watched for as long as
    it runs: one that exits is started again (and its log kept), so that no
    test waits on a manager that is gone."""

    TRIES = 3

    def __init__(self, display, log_dir):
        self.display = display
        self.log_dir = log_dir
        self.proc = None
        self.starts = 0
        self.start()
        helpers.append(self)

    def log(self, n):
        return os.path.join(self.log_dir, f"openbox{n}.log")

    def managing(self):
        """True while a manager holds the screen (the check window that the
        root names exists and names itself)."""
        check_window = window_ids(xprop(self.display, "-root", "_NET_SUPPORTING_WM_CHECK"))
        if not check_window:
            return False
        own = window_ids(xprop(self.display, "-id", str(check_window[0]), "_NET_SUPPORTING_WM_CHECK"))
        return own == check_window[:1]

    def start(self):
        for _ in range(self.TRIES):
            self.starts += 1
            with open(self.log(self.starts), "wb") as log:
                self.proc = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=self.display),
                                             stdin=subprocess.DEVNULL, stdout=log, stderr=log)
            deadline = time.monotonic() + SETTLE_TIMEOUT * 2
            while time.monotonic() < deadline and self.proc.poll() is None:
                if self.managing():
                    return
                time.sleep(0.05)
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait()
            print(f"openbox start {self.starts} did not take the screen (exit status {self.proc.returncode}): "
                  f"{self.log_text(self.starts)!r}", flush=True)
        raise SystemExit(f"openbox did not start in {self.TRIES} tries")

    def log_text(self, n):
        with open(self.log(n), "rb") as f:
            return f.read().decode("utf-8", "replace")[-2000:]

    def keep_running(self):
        if self.proc is not None and self.proc.poll() is not None:
            print(f"openbox exited (status {self.proc.returncode}, log {self.log_text(self.starts)!r}): started again",
                  flush=True)
            self.start()

    def stop(self):
        if self in helpers:
            helpers.remove(self)
        if self.proc is not None and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait()


@contextlib.contextmanager
def window_manager(display, log_dir=None):
    """openbox (a WindowManager) for the block."""
    wm = WindowManager(display, log_dir or tempfile.mkdtemp(prefix="openbox-", dir=os.environ["HOME"]))
    try:
        yield wm
    finally:
        wm.stop()


class Lines:
    """The lines that a helper program writes to its standard output (a
    pipe), each waited for with a deadline."""

    def __init__(self, pipe):
        self.fd = pipe.fileno()
        self.buffer = b""

    def next(self, timeout=SETTLE_TIMEOUT):
        """The next line without its end; None when none came within
        `timeout` seconds or the program closed its output."""
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                return None
            chunk = os.read(self.fd, 4096)
            if not chunk:
                return None
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line.decode("utf-8", "replace")

    def until(self, wanted, timeout=SETTLE_TIMEOUT):
        """Reads lines until one is `wanted`; returns the lines read, the
        wanted one last (a failure noted when it did not come in time)."""
        deadline = time.monotonic() + timeout
        read = []
        while not read or read[-1] != wanted:
            line = self.next(max(0, deadline - time.monotonic()))
            if line is None:
                failures.append(f"no line {wanted!r} within {timeout} s; read {read!r}")
                break
            read.append(line)
        return read


def process_state(pid):
    """The kernel's one-letter state of a process ("R", "S", "T"...), or None
    once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            # The name in parentheses may hold blanks: the state follows the last ")".
            return f.read().rpartition(")")[2].split()[0]
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return None


@contextlib.contextmanager
def held_still(proc):
    """The process stopped (SIGSTOP) for the block, as the scheduler holds a
    program on a busy machine, so that a test can make what comes from
    outside happen in a known order while the program reads nothing; it goes
    on (SIGCONT) after the block."""
    proc.send_signal(signal.SIGSTOP)
    try:
        if not soon(lambda: process_state(proc.pid) in ("T", None), SETTLE_TIMEOUT):
            raise SystemExit(f"process {proc.pid} did not stop")
        yield
    finally:
        proc.send_signal(signal.SIGCONT)


def read_dump(path):
    """The hook's `dump`: {number: window}, and the windows' titles front
    first, joined by "|"."""
    windows, order = {}, None
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("order "):
                order = line[len("order "):]
                continue
            if line.startswith("program "):
                continue
            fields = line.split(" ")
            w = {"number": int(fields[1])}
            for field in fields[2:]:
                key, _, value = field.partition("=")
                w[key] = value
            w["text"] = urllib.parse.unquote_to_bytes(w["text"])
            w["title"] = urllib.parse.unquote(w["title"])
            w["menu"] = urllib.parse.unquote(w["menu"])
            windows[w["number"]] = w
    return windows, order


def read_program(path):
    """The hook's `dump`: the program's line, as {"iconized": "1", "drop": "0",
    "statistics": "1", "statpos": "X,Y", "boxes": [TEXT...], "modal": TEXT}."""
    with open(path) as f:
        for line in f:
            if line.startswith("program "):
                fields = dict(field.partition("=")[::2] for field in line.rstrip("\n").split(" ")[1:])
                fields["modal"] = urllib.parse.unquote(fields.get("modal", ""))
                fields["boxes"] = [urllib.parse.unquote(box) for box in fields.get("boxes", "").split(",") if box]
                return fields
    return {}


def xdotool(display, *args):
    result = subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display), capture_output=True,
                            text=True, timeout=30)
    return result.stdout


def wm_close(display, window):
    """Asks the window manager to close `window` as a task bar's close does
    (_NET_CLOSE_WINDOW): the manager then asks the program, as its own close
    button on the window's frame does."""
    import ctypes
    import ctypes.util

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]

    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise SystemExit(f"no connection to {display}")
    try:
        event = Event()
        event.message.type = 33  # ClientMessage
        event.message.window = window
        event.message.message_type = x11.XInternAtom(connection, b"_NET_CLOSE_WINDOW", 0)
        event.message.format = 32
        # No time known; the request comes from a pager or task bar.
        event.message.data[1] = 2
        substructure_notify_and_redirect = (1 << 19) | (1 << 20)
        x11.XSendEvent(connection, x11.XDefaultRootWindow(connection), 0, substructure_notify_and_redirect,
                       ctypes.byref(event))
        x11.XSync(connection, 0)
    finally:
        x11.XCloseDisplay(connection)


def shown_windows(display):
    """{window id: title} of the mapped windows of the display (the
    program's own Xvfb)."""
    ids = xdotool(display, "search", "--onlyvisible", "--name", ".").split()
    return {i: xdotool(display, "getwindowname", i).rstrip("\n") for i in ids}


@contextlib.contextmanager
def running(command, env):
    """The program started for the block, its standard error piped; killed
    after the block when it is still running."""
    proc = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    try:
        yield proc
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.communicate()


def wait_end(proc, name, timeout):
    """Waits for the program to end; returns its standard error. One that does
    not end within `timeout` seconds is killed, and that is a failure."""
    try:
        _, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        _, err = proc.communicate()
        failures.append(f"{name}: the program did not quit")
    return err


def second_start(program, args, env, cwd, started, stdin, timeout):
    """A start of the program that hands its request over to the one
    running, or refuses it, and ends: returns (exit status, standard error).
    One that has not ended within `timeout` seconds is killed, and that is a
    failure: it must never wait on its input. The process joins `started`,
    the script's list of what it ends when it stops."""
    proc = subprocess.Popen([program, *args], env=env, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    started.append(proc)
    try:
        _, err = proc.communicate(stdin, timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        _, err = proc.communicate()
        failures.append(f"sivlo {args!r}: did not end within {timeout} s")
    return proc.returncode, err.decode("utf-8", "replace")


def write_steps(path, steps):
    with open(path, "w") as f:
        f.write("\n".join(steps) + "\n")


def program_env(display, actions=None, extra=None):
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=display)
    env.pop("SIVLO_TEST_ACTIONS", None)
    if actions:
        env["SIVLO_TEST_ACTIONS"] = actions
    env.update(extra or {})
    return env


class LookingProgram:
    """The program's first start, kept running under the test hook: each
    look() has it write where its controls are ('where') and its windows
    ('dump'), read through `look_class(where_path, dump_path)`; after its
    last look it serves until finish(). `first` steps run before the first
    look; a script may look at most `looks` times."""

    START_TIMEOUT = 120
    LOOK_TIMEOUT = 90

    def __init__(self, program, work, display, look_class, first=(), extra=None, looks=2000):
        self.display = display
        self.work = work
        self.look_class = look_class
        self.looks = looks
        self.count = 0
        steps = [*first, f"where 0 {self.path('where', 0)}", f"dump {self.path('dump', 0)}"]
        for n in range(1, looks):
            steps += [f"wait {self.path('go', n)}", f"where 0 {self.path('where', n)}",
                      f"dump {self.path('dump', n)}"]
        actions = self.path("steps", 0)
        write_steps(actions, steps)
        self.err_path = self.path("stderr", 0)
        with open(self.err_path, "wb") as err:
            self.proc = subprocess.Popen([program], env=program_env(display, actions, extra), cwd=work,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)

    def path(self, kind, n):
        return os.path.join(self.work, f"{kind}{n}")

    def look(self):
        n = self.count
        self.count += 1
        if n >= self.looks:
            raise SystemExit("the script looks more often than the program was told")
        if n:
            open(self.path("go", n), "w").close()
        if not wait_for(self.path("dump", n), self.START_TIMEOUT if n == 0 else self.LOOK_TIMEOUT, self.proc):
            raise SystemExit(f"the program wrote no look {n} (exit status {self.proc.poll()})")
        return self.look_class(self.path("where", n), self.path("dump", n))

    def finish(self):
        """SIGTERM, then its exit status 0 checked; after any failure its
        standard error's end among the failures."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            check("exit status", self.proc.wait(timeout=self.LOOK_TIMEOUT), 0)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            failures.append("the program did not quit")
        if failures:
            with open(self.err_path, "rb") as f:
                failures.append("the program's standard error:\n" + f.read().decode("utf-8", "replace")[-4000:])


class PhasedProgram:
    """The program started under the test hook with its steps in phases
    (lists of steps): phase 0 runs at start, each later one once go() is
    called (a step `wait goN` stands before it), and the program quits once
    finish() is called. A step's "{dump}" is its phase's dump file; a
    subclass names more such files in names(). The files are in `folder`,
    named after their kind and phase (dump1, go2).

    What the program writes is waited for START_TIMEOUT seconds in phase 0
    and STEP_TIMEOUT after; its quit QUIT_TIMEOUT seconds, or
    FAILED_QUIT_TIMEOUT once a check has failed (a failed test may leave a
    modal window up, which holds the quit)."""

    START_TIMEOUT = 60
    STEP_TIMEOUT = 20
    QUIT_TIMEOUT = 60
    FAILED_QUIT_TIMEOUT = 10

    def __init__(self, program, display, phases, folder, env=None, args=(), cwd=None):
        self.folder = folder
        self.phase = 0
        # A start before this one in the same folder left its phase files:
        # its go and stop files would let this one run through its phases
        # and quit at once, its dumps pass for this one's.
        for n in range(len(phases) + 1):
            for path in (self.file("go", n), self.file("stop", n), *self.names(n).values()):
                if path.startswith(os.path.join(folder, "")):
                    with contextlib.suppress(FileNotFoundError):
                        os.remove(path)
        steps = []
        for n, phase in enumerate(phases):
            if n:
                steps.append(f"wait {self.file('go', n)}")
            steps += [self.step(step, n) for step in phase]
        steps += [f"wait {self.file('stop', 0)}", "quit"]
        actions = self.file("steps", 0)
        write_steps(actions, steps)
        with open(self.file("stderr", 0), "wb") as err:
            self.proc = subprocess.Popen([program, *args], env=program_env(display, actions, env), cwd=cwd or folder,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)

    def file(self, kind, n):
        return os.path.join(self.folder, f"{kind}{n}")

    def names(self, n):
        """The files a step of phase n may name, by placeholder."""
        return {"dump": self.file("dump", n)}

    def step(self, step, n):
        """A step of phase n as the program is told it."""
        return step.format(**self.names(n))

    def go(self):
        """Runs the next phase."""
        self.phase += 1
        open(self.file("go", self.phase), "w").close()

    def written(self, kind, timeout=None):
        """Whether the phase's file of this kind is there, waited for up to
        `timeout` seconds (by default START_TIMEOUT in phase 0, STEP_TIMEOUT
        after) while the program runs."""
        if timeout is None:
            timeout = self.START_TIMEOUT if self.phase == 0 else self.STEP_TIMEOUT
        return wait_for(self.file(kind, self.phase), timeout, self.proc)

    def dump(self, timeout=None):
        """The phase's dump: ({number: window}, front-first titles, the
        program's line); empty, a failure noted, when the program has not
        written it in time."""
        if not self.written("dump", timeout):
            failures.append(f"no dump in phase {self.phase} (exit status {self.proc.poll()})")
            return {}, "", {}
        path = self.file("dump", self.phase)
        windows, order = read_dump(path)
        return windows, order, read_program(path)

    def settle_watch(self, done, what, end, timeout=SETTLE_TIMEOUT):
        """The windows and the program's line as the phase's `watch` step
        writes them each time they change, once done(windows, program) holds
        (keys and clicks reach the program through the X server a moment
        after they were sent); the watch ends then (its `end` file made).
        The last seen when they never did, a failure noted."""
        path = self.file("dump", self.phase)

        def look():
            try:
                return read_dump(path)[0], read_program(path)
            except (OSError, ValueError, IndexError, KeyError):
                return None

        seen = settled(look, lambda shown: done(*shown), what, timeout=timeout, while_running=self.proc)
        open(self.file(end, self.phase), "w").close()
        return seen or ({}, {})

    def finish(self, timeout=None):
        """Lets the program quit (its last step) and checks its exit status
        0 within `timeout` seconds (QUIT_TIMEOUT by default)."""
        open(self.file("stop", 0), "w").close()
        try:
            wait = self.FAILED_QUIT_TIMEOUT if failures else (timeout or self.QUIT_TIMEOUT)
            check("exit status", self.proc.wait(timeout=wait), 0)
        except subprocess.TimeoutExpired:
            failures.append("the program did not quit")
            self.proc.kill()
            self.proc.wait()

    def stderr(self):
        """What the program has written to its standard error so far."""
        with open(self.file("stderr", 0), "rb") as f:
            return f.read().decode("utf-8", "replace")


def report(case):
    """Ends the script: the failures and exit status 1, or that `case` passed."""
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print(f"{case}: ok")


def run_case(cases, case, started):
    """Runs `cases[case]()`, then kills whatever of the processes in `started`
    still runs, and ends the script with report()."""
    if case not in cases:
        raise SystemExit(f"unknown case {case}")
    try:
        cases[case]()
    finally:
        for proc in started:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    report(case)


def sanitized(program):
    """Whether the program was built with AddressSanitizer, which cannot run
    under a limit of its address space."""
    with open(program, "rb") as f:
        return b"__asan_init" in f.read()


def address_space(pid):
    """The bytes of the process's address space (VmSize)."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024
    return 0
