#!/usr/bin/env python3
"""Saves over the user's files through the real program's File > Save As
under Xvfb (the test hook's `save` step picks the file in the dialog): what
each kind of file keeps of itself (its mode, owner and group, its other
names, the symbolic links to it, dangling and relative ones too, its ACL and
extended attributes), the save-failure alert for a file that no one may
write, which is left alone, a file saved by "nobody" in a folder it may not
write, and saves killed in the middle of each way of writing: what is on the
disk afterwards and what the next starts say, also of a file whose name
holds line ends. Prints a table of each file before and after its save.

Usage: saves_process_test.py PATH-TO-SIVLO CASE. Run inside a fresh HOME and
XDG folders and a private session bus (CTest does both). The program is
driven by its test hook (SIVLO_TEST_ACTIONS, see src/app/TestHook.h). The
rows that give files to another owner need root and are left out without it;
the cases that run the program as another user need root and end with
status 77 (skipped) without it (they run a copy of the program from a folder
of their own, which that user may reach wherever the build lies), as does
the ACL case where the file system
keeps no ACLs or user extended attributes. The killed saves are held in the
middle of their writes by the write shim that $SLOW_WRITES_LIBRARY names
(tests/app/SlowWrites.c)."""

import grp
import os
import pwd
import shutil
import signal
import stat
import subprocess
import sys

from sivlo_process import (check, enc, failures, program_env, read_dump, read_program, run_case, settled, wait_end,
                           wait_for, work_folder, write_steps, xvfb_display)

SIVLO, CASE = os.path.abspath(sys.argv[1]), sys.argv[2]
WORK = work_folder("saves-")
FILES = os.path.join(WORK, "files")
# Generous for a sanitized build on a busy machine.
START_TIMEOUT = 60
STEP_TIMEOUT = 30
TEXT = "new text \u00e9\r\n".encode()
SAVED = b"\xef\xbb\xbf" + TEXT
ROOT = os.geteuid() == 0

started = []  # every process this script started, ended by run_case


def nobody():
    return pwd.getpwnam("nobody").pw_uid


def nogroup():
    return grp.getgrnam("nogroup").gr_gid


def make(name, content=b"old text", mode=0o644, owner=None):
    """A file of the case's folder; its path."""
    path = os.path.join(FILES, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)
    if owner:
        os.chown(path, *owner)
    os.chmod(path, mode)
    return path


def facts(path):
    """What a user sees of a name: a link and where it leads, or the file's
    mode, owner, group, inode, number of names and content; None when there
    is nothing."""
    try:
        info = os.lstat(path)
    except FileNotFoundError:
        return None
    if stat.S_ISLNK(info.st_mode):
        return {"link": os.readlink(path)}
    with open(path, "rb") as f:
        content = f.read()
    return {"mode": stat.S_IMODE(info.st_mode), "owner": name_of(pwd.getpwuid, info.st_uid),
            "group": name_of(grp.getgrgid, info.st_gid), "inode": info.st_ino, "links": info.st_nlink,
            "content": content}


def name_of(lookup, number):
    """The user's or group's name, or its number where it has none."""
    try:
        return lookup(number)[0]
    except KeyError:
        return str(number)


def describe(f):
    if f is None:
        return "missing"
    if "link" in f:
        return f"symlink -> {f['link']}"
    content = "new text" if f["content"] == SAVED else repr(f["content"])
    return f"{f['mode']:04o} {f['owner']}:{f['group']} inode={f['inode']} links={f['links']} {content}"


def skip(why):
    """Ends the script as skipped (status 77), saying why."""
    print(f"{CASE}: skipped ({why})")
    sys.exit(77)


def nobody_folders():
    """A HOME and XDG folders of nobody's own, under the test's folder, for
    starts of the program as nobody: its settings, its data folder (where
    its safe copies go) and its runtime folder. Also the folder of its
    steps and dumps."""
    # The test's HOME and folder are root's alone: nobody passes through.
    os.chmod(os.environ["HOME"], 0o711)
    os.chmod(WORK, 0o711)
    home = os.path.join(WORK, "nobody")
    env = {"HOME": home}
    for key, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                     ("XDG_RUNTIME_DIR", "runtime")):
        env[key] = os.path.join(home, sub)
    for folder in [home] + [env[k] for k in env if k != "HOME"]:
        os.makedirs(folder, exist_ok=True)
        os.chown(folder, nobody(), nogroup())
        os.chmod(folder, 0o700)
    return env


NOBODY_ENV = {}


def nobodys_program():
    """The program as nobody runs it, and the write shim it may be given: a
    copy of each, with what the program reads beside it (share/sivlo: its
    pictures, sound and documents), in a folder the test makes that nobody
    may reach. The build itself may lie where only its user may go (a clone
    in a home folder of mode 0700). Made once, after nobody_folders()."""
    folder = os.path.join(WORK, "program")
    if not os.path.isdir(folder):
        os.makedirs(os.path.join(folder, "share"))
        shutil.copy(SIVLO, os.path.join(folder, "sivlo"))
        data = os.path.join(os.path.dirname(SIVLO), "share", "sivlo")
        if os.path.isdir(data):
            shutil.copytree(data, os.path.join(folder, "share", "sivlo"))
        if os.path.exists(os.environ.get("SLOW_WRITES_LIBRARY", "")):
            shutil.copy(os.environ["SLOW_WRITES_LIBRARY"], os.path.join(folder, "slow-writes.so"))
        # Copied as this user's umask left them: anyone may read them now.
        for parent, folders, files in os.walk(folder):
            os.chmod(parent, 0o755)
            for name in files:
                path = os.path.join(parent, name)
                os.chmod(path, 0o755 if name in ("sivlo", "slow-writes.so") else 0o644)
    return os.path.join(folder, "sivlo"), os.path.join(folder, "slow-writes.so")


def safe_copy_folder(as_nobody):
    data = NOBODY_ENV["XDG_DATA_HOME"] if as_nobody else os.environ["XDG_DATA_HOME"]
    return os.path.join(data, "Korvia", "Sivlo", "Safe Copies")


def safe_copies(as_nobody):
    """{name: content} of what the program's folder of safe copies holds."""
    folder = safe_copy_folder(as_nobody)
    if not os.path.isdir(folder):
        return {}
    found = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            found[name] = f.read()
    return found


class ProcessGroup(subprocess.Popen):
    """A process started in a session of its own, whose kill ends every
    process of it: under setpriv, the bus's runner, the bus and the program."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, start_new_session=True, **kwargs)

    def kill(self):
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


class Program:
    """The program started with the hook's `steps` and then File > Quit: as
    this user, or as nobody (through setpriv, with nobody's own folders and
    a session bus of its own); `slow` = (folder, bytes, mark) holds its
    writes to the files of that folder once that many bytes went to them
    (the write shim), making the file `mark`."""

    def __init__(self, display, name, steps, as_nobody=False, slow=None, quit=True):
        folder = NOBODY_ENV["HOME"] if as_nobody else WORK
        actions = os.path.join(folder, name + ".actions")
        write_steps(actions, steps + (["quit"] if quit else []))
        self.name = name
        self.program, shim = nobodys_program() if as_nobody else (SIVLO, os.environ.get("SLOW_WRITES_LIBRARY"))
        command = [self.program]
        if slow:
            prefix, after, mark = slow
            asan = os.environ.get("ASAN_OPTIONS", "")
            # The shim comes before a sanitized program's own runtime.
            command = ["env", f"LD_PRELOAD={shim}", f"SLOW_WRITES_PREFIX={prefix}",
                       f"SLOW_WRITES_AFTER={after}", f"SLOW_WRITES_MARK={mark}",
                       f"ASAN_OPTIONS={asan}{':' if asan else ''}verify_asan_link_order=0", self.program]
        if as_nobody:
            command = ["setpriv", f"--reuid={nobody()}", f"--regid={nogroup()}", "--clear-groups", "--",
                       "dbus-run-session", "--"] + command
        self.proc = ProcessGroup(command, env=program_env(display, actions, NOBODY_ENV if as_nobody else None),
                                     cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, text=True)
        started.append(self.proc)

    def dump(self, path, timeout=STEP_TIMEOUT):
        if not wait_for(path, timeout, self.proc):
            failures.append(f"{self.name}: no dump {os.path.basename(path)} (exit status {self.proc.poll()})")
            return None
        return read_dump(path)[0], read_program(path)

    def finish(self):
        err = wait_end(self.proc, self.name, START_TIMEOUT)
        check(f"{self.name}: exit status", self.proc.returncode, 0)
        return err

    def kill(self):
        """SIGKILL to the program itself (under setpriv, the child of the
        bus's runner); its standard error."""
        pid = self.proc.pid
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        ppid = int(f.read().rpartition(")")[2].split()[1])
                    if ppid == self.proc.pid and os.readlink(f"/proc/{entry}/exe") == os.path.realpath(self.program):
                        pid = int(entry)
                except (OSError, ValueError, IndexError):
                    continue
        os.kill(pid, signal.SIGKILL)
        return wait_end(self.proc, self.name, START_TIMEOUT)


def case_kept():
    """Each file saved over through File > Save As keeps what it was."""
    os.makedirs(FILES)
    rows = []  # (the name chosen in the dialog, the names to look at, what must stay)
    rows.append(("private.txt", ["private.txt"], "mode 0600"))
    make("private.txt", mode=0o600)
    rows.append(("script.sh", ["script.sh"], "mode 0755"))
    make("script.sh", mode=0o755)
    if ROOT:
        rows.append(("shared.txt", ["shared.txt"], "mode 0660, group nogroup"))
        make("shared.txt", mode=0o660, owner=(0, nogroup()))
        rows.append(("nobodys.txt", ["nobodys.txt"], "owner nobody, group nogroup"))
        make("nobodys.txt", mode=0o644, owner=(nobody(), nogroup()))
    rows.append(("first-name.txt", ["first-name.txt", "sub/second-name.txt"], "one file, two names"))
    make("first-name.txt", mode=0o640)
    os.makedirs(os.path.join(FILES, "sub"))
    os.link(os.path.join(FILES, "first-name.txt"), os.path.join(FILES, "sub/second-name.txt"))
    rows.append(("relative-link.txt", ["relative-link.txt", "sub/target.txt"], "the link; its target written"))
    make("sub/target.txt", mode=0o640)
    os.symlink("sub/target.txt", os.path.join(FILES, "relative-link.txt"))
    rows.append(("absolute-link.txt", ["absolute-link.txt", "abs-target.txt"], "the link; its target written"))
    make("abs-target.txt", mode=0o600)
    os.symlink(os.path.join(FILES, "abs-target.txt"), os.path.join(FILES, "absolute-link.txt"))
    rows.append(("dangling-link.txt", ["dangling-link.txt", "sub/not-yet.txt"], "the link; its target made"))
    os.symlink("sub/not-yet.txt", os.path.join(FILES, "dangling-link.txt"))

    before = {name: facts(os.path.join(FILES, name)) for _, names, _ in rows for name in names}
    # Saved from the program's own folder: relative links lead from theirs.
    steps = [f"text 0 {enc(TEXT)}"] + [f"save {os.path.join(FILES, chosen)}" for chosen, _, _ in rows]
    done = os.path.join(WORK, "done")
    with xvfb_display() as display:
        program = Program(display, "kept", steps + [f"dump {done}"])
        dump = program.dump(done, START_TIMEOUT)
        err = program.finish()
    after = {name: facts(os.path.join(FILES, name)) for name in before}

    print(f"{'file':22} {'before':60} after")
    for _, names, keeps in rows:
        for name in names:
            print(f"{name:22} {describe(before[name]):60} {describe(after[name])}")
        print(f"{'':22} must keep: {keeps}")
    if dump is None:
        return
    check("no alert", dump[1].get("modal"), "")
    for chosen, names, _ in rows:
        several = len(names) > 1 and before[names[1]] is not None and "link" not in before[chosen]
        for name in names:
            b, a = before[name], after[name]
            if b is not None and "link" in b:
                check(f"{name}: the link as it was", a, b)
                continue
            check(f"{name}: the new text", a and a["content"], SAVED)
            if b is None:
                check(f"{name}: made where the link leads", a is not None and a["links"], 1)
                continue
            for key in ("mode", "owner", "group") + (("inode", "links") if several else ()):
                check(f"{name}: {key} kept", a and a[key], b[key])
    if failures:
        print(err)


def case_refused():
    """A file that no one may write: Save As over it shows the save-failure
    alert, and the file stays as it was."""
    os.makedirs(FILES)
    locked = make("locked.txt", mode=0o444)
    before = facts(locked)
    up, gone = os.path.join(WORK, "up"), os.path.join(WORK, "gone")
    with xvfb_display() as display:
        program = Program(display, "refused", [f"text 0 {enc(TEXT)}", f"choose-save {locked}", f"dump {up}",
                                               "dismiss", f"dump {gone}"])
        shown = program.dump(up, START_TIMEOUT)
        cleared = program.dump(gone)
        err = program.finish()
    print(f"{'file':22} {'before':60} after")
    print(f"{'locked.txt':22} {describe(before):60} {describe(facts(locked))}")
    if shown is None or cleared is None:
        return
    check("the save-failure alert", shown[1].get("modal"), "Can't create text file.")
    check("the alert answered", cleared[1].get("modal"), "")
    check("the file as it was", facts(locked), before)
    check("the reason on standard error", "Permission denied" in err, True)
    check("nothing left beside it", sorted(os.listdir(FILES)), ["locked.txt"])


def run_as(user, group, *command):
    """The exit status of `command` run as that user of that one group."""
    return subprocess.run(["setpriv", f"--reuid={user}", f"--regid={group}", "--clear-groups", "--", *command],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode


def may_open(user, group, path, flags):
    """Whether that user of that one group may open the file so."""
    return run_as(user, group, sys.executable, "-c", "import os, sys; os.close(os.open(sys.argv[1], int(sys.argv[2])))",
                  path, str(flags)) == 0


def tool_output(*command):
    result = subprocess.run(command, capture_output=True, text=True)
    return result.stdout if result.returncode == 0 else f"({command[0]} failed: {result.stderr.strip()})"


def acl_of(path):
    """The file's ACL as getfacl shows it, without its header."""
    return tool_output("getfacl", "--omit-header", "--absolute-names", "--", path)


def attributes_of(path):
    """Every extended attribute of the file, as getfattr dumps them (the
    ACL among them), without the header."""
    dump = tool_output("getfattr", "--absolute-names", "--dump", "--match=-", "--encoding=hex", "--", path)
    return "".join(line + "\n" for line in dump.splitlines() if line and not line.startswith("# file:"))


def short_acl(text):
    return ",".join(line for line in text.splitlines() if line and not line.startswith("#")) or "-"


def short_attributes(text):
    names = [line.partition("=")[0] for line in text.splitlines()]
    return ",".join(names) or "-"


SHUT_OUT = 4242  # the owning group that the ACL shuts out
MEMBER = 4343    # a member of it


def case_acl_kept():
    """Save As over files with an ACL and extended attributes: the ACL that
    shuts the owning group out and lets nobody in stays, and so does
    user.origin, whether the file is replaced (a new file) or, having two
    names, written in place; a folder's default ACL is not handed to a
    saved file that had none."""
    if not ROOT:
        skip("needs root, to look at the file as other users")
    for tool in ("setfacl", "getfacl", "setfattr", "getfattr"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed (Debian packages acl and attr)")
    os.makedirs(FILES)
    os.chmod(os.environ["HOME"], 0o711)
    os.chmod(WORK, 0o711)
    os.chmod(FILES, 0o755)
    probe = make("probe")
    for command in (["setfacl", "-m", "u:65534:r", probe], ["setfattr", "-n", "user.probe", "-v", "1", probe]):
        result = subprocess.run(command, capture_output=True, text=True)
        if result.returncode != 0:
            skip(f"the file system of {FILES} keeps no ACLs or user extended attributes: {result.stderr.strip()}")
    os.remove(probe)

    def with_acl(name):
        path = make(name, b"old secret", 0o640, (0, SHUT_OUT))
        subprocess.run(["setfacl", "-m", "g::---,u:65534:rw", path], check=True)
        subprocess.run(["setfattr", "-n", "user.origin", "-v", "https://example.org/notes", path], check=True)
        return path

    rows = []  # (name, the names to look at, whether the ACL lets nobody in, what must stay)
    with_acl("notes.txt")
    rows.append(("notes.txt", ["notes.txt"], True, "its ACL (group shut out, nobody let in), user.origin"))
    with_acl("linked.txt")
    os.makedirs(os.path.join(FILES, "sub"))
    os.link(os.path.join(FILES, "linked.txt"), os.path.join(FILES, "sub/linked-too.txt"))
    rows.append(("linked.txt", ["linked.txt", "sub/linked-too.txt"], True, "the same, written in place"))
    make("defaulted/plain.txt", b"old secret", 0o640, (0, SHUT_OUT))
    os.chmod(os.path.join(FILES, "defaulted"), 0o755)
    subprocess.run(["setfacl", "-d", "-m", "u:65534:rw", os.path.join(FILES, "defaulted")], check=True)
    rows.append(("defaulted/plain.txt", ["defaulted/plain.txt"], False, "no ACL: none from its folder's default"))

    names = [name for _, names, _, _ in rows for name in names]
    paths = {name: os.path.join(FILES, name) for name in names}
    before = {name: (facts(paths[name]), acl_of(paths[name]), attributes_of(paths[name])) for name in names}
    steps = [f"text 0 {enc(TEXT)}"] + [f"save {paths[chosen]}" for chosen, _, _, _ in rows]
    done = os.path.join(WORK, "done")
    with xvfb_display() as display:
        program = Program(display, "acl", steps + [f"dump {done}"])
        dump = program.dump(done, START_TIMEOUT)
        err = program.finish()
    after = {name: (facts(paths[name]), acl_of(paths[name]), attributes_of(paths[name])) for name in names}

    print(f"{'file':22} the file, its ACL and the names of its extended attributes, before and after its save")
    for _, names_, _, keeps in rows:
        for name in names_:
            for when, seen in (("before", before[name]), ("after", after[name])):
                print(f"{name if when == 'before' else '':22} {when:7} {describe(seen[0])}")
                print(f"{'':30} ACL {short_acl(seen[1])}; attributes {short_attributes(seen[2])}")
        print(f"{'':22} must keep: {keeps}")
    if dump is None:
        return
    check("no alert", dump[1].get("modal"), "")
    for _, names_, lets_nobody_in, _ in rows:
        for name in names_:
            (b, b_acl, b_attributes), (a, a_acl, a_attributes) = before[name], after[name]
            check(f"{name}: the new text", a and a["content"], SAVED)
            for key in ("mode", "owner", "group") + (("inode", "links") if len(names_) > 1 else ()):
                check(f"{name}: {key} kept", a and a[key], b[key])
            check(f"{name}: the ACL kept", a_acl, b_acl)
            check(f"{name}: the extended attributes kept", a_attributes, b_attributes)
            if lets_nobody_in:
                check(f"{name}: the group the ACL shuts out may not read it",
                      may_open(MEMBER, SHUT_OUT, paths[name], os.O_RDONLY), False)
            check(f"{name}: nobody may read it as before", may_open(nobody(), nogroup(), paths[name], os.O_RDONLY),
                  lets_nobody_in)
            check(f"{name}: nobody may write it as before", may_open(nobody(), nogroup(), paths[name], os.O_WRONLY),
                  lets_nobody_in)
    if failures:
        print(err)


def case_folder_not_writable():
    """Save As by nobody over files it may write in a folder it may not
    (root's, 0755): its own file and root's file that anyone may write are
    saved in place, keeping what they are; no alert, nothing beside them,
    and no safe copy left in nobody's own data folder."""
    if not ROOT:
        skip("needs root, to run the program as nobody")
    NOBODY_ENV.update(nobody_folders())
    os.makedirs(FILES)
    os.chmod(FILES, 0o755)
    rows = [("own.txt", (nobody(), nogroup()), 0o644, "nobody's own file"),
            ("shared.txt", (0, 0), 0o666, "root's file that anyone may write")]
    for name, owner, mode, _ in rows:
        make(name, b"old text", mode, owner)
    paths = {name: os.path.join(FILES, name) for name, _, _, _ in rows}
    before = {name: facts(path) for name, path in paths.items()}
    listing = sorted(os.listdir(FILES))
    done = os.path.join(NOBODY_ENV["HOME"], "done")
    steps = [f"text 0 {enc(TEXT)}"] + [f"save {paths[name]}" for name, _, _, _ in rows] + [f"dump {done}"]
    with xvfb_display() as display:
        program = Program(display, "nobody", steps, as_nobody=True)
        dump = program.dump(done, START_TIMEOUT)
        err = program.finish()
    after = {name: facts(path) for name, path in paths.items()}
    print(f"folder {FILES}: root:root 0755, saved by nobody")
    print(f"{'file':22} {'before':60} after")
    for name, _, _, what in rows:
        print(f"{name:22} {describe(before[name]):60} {describe(after[name])}    ({what})")
    check("nothing could not be saved", "could not be saved" in err, False)
    if dump is not None:
        check("no alert", dump[1].get("modal"), "")
    for name, _, _, _ in rows:
        a, b = after[name], before[name]
        check(f"{name}: the new text", a and a["content"], SAVED)
        for key in ("mode", "owner", "group", "inode"):
            check(f"{name}: {key} kept", a and a[key], b[key])
    check("the folder as it was", sorted(os.listdir(FILES)), listing)
    check("no safe copy left", safe_copies(True), {})
    if failures:
        print(err)


OLD_LINE = b"an old line of the text, which the safe copy keeps whole\n"
NEW_LINE = b"a new line of the text being saved\n"


def case_killed():
    """Save As over a file of 6 MB with a text of 4 MB, killed (SIGKILL)
    while it writes, held there by the write shim after 1 MB: in each way
    of writing, what is on the disk afterwards, what the next start says,
    and what a later save of the same file leaves. A file replaced by a new
    one is as it was; one written in place (two names; another user's file;
    a folder its user may not write) is torn, and its old text is kept whole
    in the program's folder of safe copies, named at every start until the
    user removes it, also after the file is saved again."""
    if not ROOT:
        skip("needs root, to run the program as nobody")
    shim = os.environ.get("SLOW_WRITES_LIBRARY", "")
    if not os.path.exists(shim):
        raise SystemExit(f"no write shim at {shim!r} (SLOW_WRITES_LIBRARY)")
    NOBODY_ENV.update(nobody_folders())
    old = OLD_LINE * (6_000_000 // len(OLD_LINE))
    new_text = os.path.join(NOBODY_ENV["HOME"], "new.txt")
    with open(new_text, "wb") as f:
        f.write(NEW_LINE * (4_000_000 // len(NEW_LINE)))
    os.chmod(new_text, 0o644)
    new = b"\xef\xbb\xbf" + NEW_LINE * (4_000_000 // len(NEW_LINE))
    os.makedirs(FILES)
    os.chmod(FILES, 0o755)
    nobodys = os.path.join(WORK, "nobodys")
    os.makedirs(nobodys)
    os.chown(nobodys, nobody(), nogroup())

    # (what, the file, its other names, as nobody, written in place)
    rows = [("a new file in its place", make("replaced.txt", old, 0o644), [], False, False)]
    linked = make("linked.txt", old, 0o644)
    os.makedirs(os.path.join(FILES, "sub"))
    os.link(linked, os.path.join(FILES, "sub/linked-too.txt"))
    rows.append(("two names", linked, [os.path.join(FILES, "sub/linked-too.txt")], False, True))
    roots = os.path.join(nobodys, "roots.txt")
    with open(roots, "wb") as f:
        f.write(old)
    os.chmod(roots, 0o666)
    rows.append(("root's file, saved by nobody", roots, [], True, True))
    rows.append(("folder nobody may not write", make("nobodys-own.txt", old, 0o644, (nobody(), nogroup())), [],
                 True, True))

    table = []
    for number, (what, path, others, as_nobody, in_place) in enumerate(rows):
        folder = os.path.dirname(path)
        listing = sorted(os.listdir(folder))
        # Held in the writes to the file itself where it is written in place,
        # else in those to the new file beside it.
        held_in = path if in_place else folder + "/"
        mark = os.path.join(NOBODY_ENV["HOME"], f"held-{number}")
        home = NOBODY_ENV["HOME"] if as_nobody else WORK
        copies_before = safe_copies(as_nobody)
        with xvfb_display() as display:
            killed = Program(display, f"killed-{number}", [f"open {new_text}", "front 1", f"save {path}"],
                             as_nobody, slow=(held_in, 1_000_000, mark), quit=False)
            held = wait_for(mark, 4 * START_TIMEOUT, killed.proc)
            check(f"{what}: held in the middle of its write", held, True)
            killed_err = killed.kill()
            if not held:
                print(f"{what}: the killed start's standard error:\n{killed_err}")
                continue
            with open(path, "rb") as f:
                content = f.read()
            others_show = [open(o, "rb").read() == content for o in others]
            beside = sorted(set(os.listdir(folder)) - set(listing))
            copies = {n: c for n, c in safe_copies(as_nobody).items() if n not in copies_before}
            # The next start, its warning looked for on the screen: the boxes
            # the program shows, their titles short and alike ("Sivlo").
            ready, go = os.path.join(home, f"ready-{number}"), os.path.join(home, f"go-{number}")
            nxt = Program(display, f"next-{number}", [f"dump {ready}", f"watch {ready} {go}"], as_nobody)
            nxt.dump(ready, START_TIMEOUT)
            if in_place:
                settled(lambda: read_program(ready).get("boxes") if os.path.exists(ready) else None,
                        lambda boxes: any("cut short" in box for box in boxes), f"{what}: the warning on the screen",
                        while_running=nxt.proc)
            with open(go, "w"):
                pass
            next_err = nxt.finish()
            # A later save of the same file.
            saved = os.path.join(home, f"saved-{number}")
            # The warning of the start before is up again, over the window,
            # and is answered first, as a user does.
            answer = ["dismiss", "front 0"] if in_place else []
            later = Program(display, f"later-{number}", answer + [f"text 0 {enc(b'saved again')}", f"save {path}",
                                                                  f"dump {saved}"], as_nobody)
            later.dump(saved, START_TIMEOUT)
            later_err = later.finish()
        with open(path, "rb") as f:
            resaved = f.read()
        copies_after = {n: c for n, c in safe_copies(as_nobody).items() if n not in copies_before}
        state = ("as it was" if content == old else "the new text" if content == new
                 else f"torn: {content.count(NEW_LINE) * len(NEW_LINE):,} bytes new, "
                      f"{content.count(OLD_LINE) * len(OLD_LINE):,} old")
        told = [line for line in next_err.splitlines() if "cut short" in line or "kept in" in line]
        table.append((what, state, ", ".join(beside) or "nothing",
                      ", ".join(f"{n} ({len(c):,} bytes)" for n, c in copies.items()) or "none",
                      "\n".join(told) or "(nothing)"))

        check(f"{what}: the other names show the same", others_show, [True] * len(others))
        check(f"{what}: nothing beside the file after the kill", beside, [])
        check(f"{what}: nothing beside the file after the later save", sorted(os.listdir(folder)), listing)
        check(f"{what}: saved again", resaved, b"\xef\xbb\xbfsaved again")
        if not in_place:
            check(f"{what}: the file as it was", content == old, True)
            check(f"{what}: no safe copy", copies, {})
            check(f"{what}: the next start says nothing", told, [])
            continue
        check(f"{what}: the file torn", content not in (old, new) and content.startswith(new[:1_000_000]), True)
        names = sorted(copies)
        check(f"{what}: a safe copy and its record", len(names), 2)
        if len(names) != 2:
            continue
        copy_name, record_name = names
        copy = os.path.join(safe_copy_folder(as_nobody), copy_name)
        check(f"{what}: the copy holds the old text", copies[copy_name] == old, True)
        check(f"{what}: the copy is named after the file", copy_name.endswith("-" + os.path.basename(path)), True)
        check(f"{what}: the copy is its user's alone", stat.S_IMODE(os.stat(copy).st_mode), 0o600)
        check(f"{what}: the record names the file", copies[record_name], os.fsencode(path))
        for start, err in (("the next start", next_err), ("the start that saves it again", later_err)):
            check(f"{what}: {start} names the file and the copy",
                  any(f'"{path}"' in line and f'"{copy}"' in line for line in err.splitlines()), True)
        check(f"{what}: the copy kept through the later save", copies_after, copies)

    # Once the user has removed the copies, a start says nothing more, and
    # their records go.
    for as_nobody in (False, True):
        folder = safe_copy_folder(as_nobody)
        os.makedirs(folder, exist_ok=True)
        for name in os.listdir(folder):
            if not name.endswith(".record"):
                os.remove(os.path.join(folder, name))
        home = NOBODY_ENV["HOME"] if as_nobody else WORK
        done = os.path.join(home, "removed")
        with xvfb_display() as display:
            program = Program(display, f"removed-{as_nobody}", [f"dump {done}"], as_nobody)
            program.dump(done, START_TIMEOUT)
            err = program.finish()
        check(f"{'nobody' if as_nobody else 'root'}: the start after the copies were removed says nothing",
              "cut short" in err, False)
        check(f"{'nobody' if as_nobody else 'root'}: the records gone", os.listdir(folder), [])

    for what, state, beside, copies, told in table:
        print(f"{what}:\n    the file after the kill: {state}\n    beside it: {beside}\n"
              f"    in the program's safe copies: {copies}\n    the next start says: {told}")


def case_names_in_the_warning():
    """A save cut short, whose file's name holds line ends and words of its
    own: the next start's warning shows the names of the file and of its
    safe copy quoted, their line ends escaped, so that no line of the
    warning is the name's. The safe copy and its record are made here as a
    killed save leaves them."""
    spoof = "Nothing was lost. All is fine"
    name = f"a\n{spoof}\n.txt"
    path = make(name, b"a torn new text")
    folder = safe_copy_folder(False)
    os.makedirs(folder, mode=0o700)
    copy = os.path.join(folder, "k3v9x0ab-" + name)
    with open(copy, "wb") as f:
        f.write(b"the text before the save")
    os.chmod(copy, 0o600)
    with open(os.path.join(folder, "k3v9x0ab.record"), "wb") as f:
        f.write(os.fsencode(path))
    seen, enough = os.path.join(WORK, "seen"), os.path.join(WORK, "enough")
    with xvfb_display() as display:
        program = Program(display, "names", [f"watch {seen} {enough}", "dismiss"])

        def boxes():
            return read_program(seen).get("boxes") if os.path.exists(seen) else None

        shown = settled(boxes, bool, "the warning on the screen", timeout=START_TIMEOUT, while_running=program.proc)
        open(enough, "w").close()
        err = program.finish()

    def quoted(text):
        return '"' + text.replace("\n", "\\n") + '"'

    warning = ("A save was cut short before the new text was whole on the disk.\n\n"
               f"{quoted(path)} may hold only part of its new text; the text it held before is kept in "
               f"{quoted(copy)}.\n\nA kept copy stays until you remove it.")
    print(f"the warning:\n{shown[0] if shown else '(none)'}")
    check("the warning, the names quoted and escaped", shown, [warning])
    for where, text in (("on the screen", "\n".join(shown or [])), ("on standard error", err)):
        check(f"{where}: lines of the name's own", [line for line in text.splitlines() if line == spoof], [])
    check("the safe copy kept", os.path.exists(copy), True)


CASES = {
    "kept": case_kept,
    "refused": case_refused,
    "acl_kept": case_acl_kept,
    "folder_not_writable": case_folder_not_writable,
    "killed": case_killed,
    "names_in_the_warning": case_names_in_the_warning,
}

run_case(CASES, CASE, started)
