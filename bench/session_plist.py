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

import plistlib
import sys


def window(number, text):
    """One window's twelve keys, placed in a cascade."""
    return {
        "MainWDLeft": 40 + 12 * (number % 30),
        "MainWDTop": 40 + 12 * (number % 30),
        "MainWDWidth": 960,
        "MainWDHeight": 760,
        "MainWDSplitter": 706,
        "ToolbarVisible": True,
        "MainWDOptionsTab": 0,
        "MainWDFieldSelStart": 0,
        "MainWDFieldSelLength": 0,
        "MainWDFieldScrollPos": 0,
        "MainWDLastTextModified": text,
        "MainWDTitle": "Sivlo" if number == 0 else f"Sivlo {number}",
    }


def main():
    hidden = len(sys.argv) == 5 and sys.argv[3] == "--hidden"
    if len(sys.argv) not in (3, 4) and not hidden:
        raise SystemExit(__doc__)
    out, count = sys.argv[1], int(sys.argv[2])
    first_text = ""
    if len(sys.argv) >= 4:
        with open(sys.argv[-1], "rb") as f:
            first_text = f.read().decode("utf-8", errors="replace")
    domain = {
        "PreferencesVersion": 200,
        "NewSessionsOpenWindowWith": 0,
        "StatWDOpened": False,
        "IconizeAtStartup": False,
        "SUCheckAtStartup": False,
    }
    domain.update(window(0, "" if hidden else first_text))
    domain["OpenDocuments"] = [window(n, first_text if hidden else f"window {n}\nof {count}\n")
                               for n in range(1, count)]
    domain["OrderOpenDocuments"] = [window(n, "")["MainWDTitle"] for n in range(1 if hidden else count)]
    with open(out, "wb") as f:
        plistlib.dump(domain, f, fmt=plistlib.FMT_BINARY, sort_keys=False)


main()
