#!/usr/bin/env python3
"""Writes corpus/shared_array_40_deep.bplist: a settings file of about 1 KB
that holds, beside the ordinary settings, under a key the program does not
know (and so keeps and writes back), an array that holds the same array
twice, that one the next twice, 40 levels deep. Counted once per
reference it holds 2^40 arrays. Written here from the format, byte by byte,
so that the file does not come from the program's own codec.

Usage: make_shared_array_plist.py [OUTPUT]"""

import os
import struct
import sys

DEPTH = 40

SETTINGS = [
    ("PreferencesVersion", 200), ("MainWDTextFont", "DejaVu Sans"), ("MainWDTextSize", 12),
    ("MainWDUndoLevels", 40), ("NewSessionsOpenWindowWith", 0), ("MultiDocumentRadio", 0),
    ("PrefWDSelectedPanel", 3), ("SUCheckAtStartup", True), ("DateFormat", 2), ("TimeFormat", 1),
    ("MainWDShiftSpaces", 4), ("MainWDReplaceTabSpaces", 4), ("MainWDShowTooltips", False),
    ("LastUpdateCheck", 0.0), ("SoundEffects", True), ("IconizeAtStartup", False),
    ("IconizeWDLeft", 1400), ("IconizeWDTop", 1100), ("MainWDLeft", 50), ("MainWDTop", 100),
    ("MainWDWidth", 960), ("MainWDHeight", 760), ("MainWDSplitter", 706), ("ToolbarVisible", True),
    ("MainWDOptionsTab", 0), ("MainWDFieldSelStart", 0), ("MainWDFieldSelLength", 0),
    ("MainWDFieldScrollPos", 0), ("MainWDLastTextModified", "a text that survives"),
    ("MainWDTitle", "Sivlo"), ("OpenDocuments", []), ("OrderOpenDocuments", []), ("StatWDOpened", False), ("StatWDLeft", -1), ("StatWDTop", -1),
    ("StatWDHeight", 595), ("FindWDLeft", 50), ("FindWDTop", 100), ("ReadingSpeedIndex", 4),
]


def marker(kind, count):
    """A marker byte with its count; counts of 15 and more follow as an integer."""
    if count < 15:
        return bytes([kind << 4 | count])
    return bytes([kind << 4 | 0xF]) + integer(count)


def integer(value):
    if 0 <= value <= 0xFF:
        return b"\x10" + struct.pack(">B", value)
    if 0 <= value <= 0xFFFF:
        return b"\x11" + struct.pack(">H", value)
    return b"\x13" + struct.pack(">q", value)


def scalar(value):
    if value == []:
        return marker(0xA, 0)
    if isinstance(value, bool):
        return b"\x09" if value else b"\x08"
    if isinstance(value, int):
        return integer(value)
    if isinstance(value, float):
        return b"\x23" + struct.pack(">d", value)
    data = value.encode("ascii")
    return marker(0x5, len(data)) + data


def build():
    objects = []  # each object's bytes, in index order

    def add(data):
        objects.append(data)
        return len(objects) - 1

    # Object 0 is the top dictionary, filled in last.
    add(b"")
    keys = [add(scalar(key)) for key, _ in SETTINGS] + [add(scalar("Shared"))]
    values = [add(scalar(value)) for _, value in SETTINGS]
    # The innermost array is empty; every level above holds the next one twice.
    inner = add(marker(0xA, 0))
    for _ in range(DEPTH):
        inner = add(marker(0xA, 2) + bytes([inner, inner]))
    values.append(inner)
    assert len(objects) < 256, "one-byte references"
    objects[0] = marker(0xD, len(keys)) + bytes(keys) + bytes(values)

    out = bytearray(b"bplist00")
    offsets = []
    for data in objects:
        offsets.append(len(out))
        out += data
    table = len(out)
    assert table < 0x10000, "two-byte offsets"
    for offset in offsets:
        out += struct.pack(">H", offset)
    # Trailer: six unused bytes, offset size 2, reference size 1, the object
    # count, the top object 0, the offset table's place.
    out += bytes(6) + bytes([2, 1]) + struct.pack(">QQQ", len(objects), 0, table)
    return bytes(out)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus", "shared_array_40_deep.bplist")
    with open(path, "wb") as f:
        f.write(build())
