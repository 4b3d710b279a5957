#!/usr/bin/env python3
"""Saves over the user's files through the real program's File > Save As
under Xvfb (the test hook's `save` step picks the file in the dialog): what
each kind of file keeps of itself (its mode, owner and group, its other
names, the symbolic links to it, dangling and relative ones too), and the
save-failure alert for a file that no one may write, which is left alone.
Prints a table of each file before and after its save.

Usage: saves_process_test.py PATH-TO-SIVLO CASE. Run inside a fresh HOME and
XDG folders and a private session bus (CTest does both). The program is
driven by its test hook (SIVLO_TEST_ACTIONS, see src/app/TestHook.h). The
rows that give files to another owner need root and are left out without it."""

import grp
import os
import pwd
import stat
import subprocess
import sys

from sivlo_process import (check, enc, failures, program_env, read_dump, read_program, run_case, wait_end, wait_for,
                           work_folder, write_steps, xvfb_display)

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
    return {"mode": stat.S_IMODE(info.st_mode), "owner": pwd.getpwuid(info.st_uid).pw_name,
            "group": grp.getgrgid(info.st_gid).gr_name, "inode": info.st_ino, "links": info.st_nlink,
            "content": content}


def describe(f):
    if f is None:
        return "missing"
    if "link" in f:
        return f"symlink -> {f['link']}"
    content = "new text" if f["content"] == SAVED else repr(f["content"])
    return f"{f['mode']:04o} {f['owner']}:{f['group']} inode={f['inode']} links={f['links']} {content}"


class Program:
    """The program started with the hook's `steps` and then File > Quit."""

    def __init__(self, display, name, steps):
        actions = os.path.join(WORK, name + ".actions")
        write_steps(actions, steps + ["quit"])
        self.name = name
        self.proc = subprocess.Popen([SIVLO], env=program_env(display, actions), cwd=WORK,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                     text=True)
        started.append(self.proc)

    def dump(self, path, timeout=STEP_TIMEOUT):
        if not wait_for(path, timeout, self.proc):
            failures.append(f"no dump {os.path.basename(path)} (exit status {self.proc.poll()})")
            return None
        return read_dump(path)[0], read_program(path)

    def finish(self):
        err = wait_end(self.proc, self.name, START_TIMEOUT)
        check(f"{self.name}: exit status", self.proc.returncode, 0)
        return err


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


CASES = {
    "kept": case_kept,
    "refused": case_refused,
}

run_case(CASES, CASE, started)
