#!/usr/bin/env python3
"""Writes a settings file holding a session of many document windows, or of
one window with a large text, for bench/restore-session.sh.

Usage: session_plist.py OUT WINDOWS [TEXT-FILE]
       session_plist.py OUT WINDOWS --hidden TEXT-FILE

OUT gets a binary property list (Python's own writer) with the settings that
keep a start quiet (no statistics window, not iconized, the last session's
windows), window 0 at the top level and WINDOWS - 1 further windows in
"OpenDocuments", each with a short text of its own, and every window named
in "OrderOpenDocuments" (so every one is shown), the first window last.
With TEXT-FILE, window 0 holds that file's bytes (UTF-8) as its text. With
--hidden, window 0 is empty and every further window holds the file's text
and is named in no "OrderOpenDocuments": the restore makes it, fills it and
leaves it hidden."""

import os
import plistlib
import subprocess
import sys

# What keeps a start quiet: no statistics window, not iconized, no update
# check, the last session's windows.
QUIET = {"NewSessionsOpenWindowWith": 0, "StatWDOpened": False, "IconizeAtStartup": False, "SUCheckAtStartup": False}


def record(title, text, left=60, top=60, **more):
    """One window's twelve keys, and any further keys given."""
    return {"MainWDLeft": left, "MainWDTop": top, "MainWDWidth": 960, "MainWDHeight": 760, "MainWDSplitter": 706,
            "ToolbarVisible": True, "MainWDOptionsTab": 0, "MainWDFieldSelStart": 0, "MainWDFieldSelLength": 0,
            "MainWDFieldScrollPos": 0, "MainWDLastTextModified": text, "MainWDTitle": title, **more}


def window(number, text, more=None):
    """Window `number`'s keys, placed in a cascade."""
    place = 40 + 12 * (number % 30)
    return record("Sivlo" if number == 0 else f"Sivlo {number}", text, place, place, **(more or {}))


def write(out, windows, order, **settings):
    """A binary property list (Python's own writer) of the quiet settings and
    these, window 0 at the top level and the others in "OpenDocuments",
    with this stacking order (front first)."""
    domain = dict(QUIET, **settings)
    domain.update(windows[0])
    domain["OpenDocuments"] = windows[1:]
    domain["OrderOpenDocuments"] = order
    with open(out, "wb") as f:
        plistlib.dump(domain, f, fmt=plistlib.FMT_BINARY, sort_keys=False)


def start_xvfb():
    """An Xvfb display of its own: (the process, its name)."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1200x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def main():
    hidden = len(sys.argv) == 5 and sys.argv[3] == "--hidden"
    if len(sys.argv) not in (3, 4) and not hidden:
        raise SystemExit(__doc__)
    out, count = sys.argv[1], int(sys.argv[2])
    first_text = ""
    if len(sys.argv) >= 4:
        with open(sys.argv[-1], "rb") as f:
            first_text = f.read().decode("utf-8", errors="replace")
    windows = [window(0, "" if hidden else first_text)]
    windows += [window(n, first_text if hidden else f"window {n}\nof {count}\n") for n in range(1, count)]
    write(out, windows, [window(n, "")["MainWDTitle"] for n in range(1 if hidden else count)],
          PreferencesVersion=200)


if __name__ == "__main__":
    main()
