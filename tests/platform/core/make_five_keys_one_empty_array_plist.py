#!/usr/bin/env python3
"""Writes corpus/five_keys_one_empty_array.bplist with Python's own plistlib,
a writer independent of the program's codec: five keys whose values are one
and the same empty list. plistlib keeps one object table by identity, so the
file holds the array once and refers to it five times (93 bytes). Every
reader of the format takes it; plistlib reads it back below.

Usage: make_five_keys_one_empty_array_plist.py [OUTPUT]"""

import os
import plistlib
import sys

shared = []
value = {"Recent": shared, "Pinned": shared, "Hidden": shared, "Closed": shared, "Marks": shared}
data = plistlib.dumps(value, fmt=plistlib.FMT_BINARY)
assert plistlib.loads(data) == {key: [] for key in value}

here = os.path.dirname(os.path.abspath(__file__))
path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus", "five_keys_one_empty_array.bplist")
with open(path, "wb") as f:
    f.write(data)
