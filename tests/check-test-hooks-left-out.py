#!/usr/bin/env python3
"""Checks that the program users run reads no SIVLO_TEST_* variable.

Usage: check-test-hooks-left-out.py --build DIR --source SRC
                                    [--program SIVLO] [--hooks-only FILE...]

Every source under SRC that names a SIVLO_TEST_* variable, itself or through
a header of SRC it includes (the test hook's and the variables' headers name
them), is compiled again with its command in DIR's compile_commands.json
less -DSIVLO_TEST_HOOKS, as a build without the option compiles it; no object
may hold the name of a variable. The --hooks-only sources are left out: that
build does not compile them at all. In a build with the option, the build's
own objects of those sources must hold one: else this check could not see a
variable read. With --program (a build without the option), the program
itself must not hold one either. Exits 1 with the offending files named."""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

NAME = b"SIVLO_TEST_"
DEFINE = "-DSIVLO_TEST_HOOKS"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def sources_naming_variables(src):
    """The .cpp files of src whose text, or that of a header they include
    (at any depth), names a SIVLO_TEST_* variable."""
    texts = {}
    for folder, _, files in os.walk(src):
        for name in files:
            if name.endswith((".cpp", ".h")):
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    texts[path] = f.read()

    def resolve(including, included):
        for base in (os.path.dirname(including), src):
            path = os.path.normpath(os.path.join(base, included))
            if path in texts:
                return path
        return None

    names = {}

    def names_one(path, seen):
        if path in names:
            return names[path]
        if path in seen:
            return False
        seen.add(path)
        found = NAME in texts[path] or any(
            names_one(header, seen)
            for header in (resolve(path, m) for m in INCLUDE.findall(texts[path].decode("utf-8", "replace")))
            if header)
        names[path] = found
        return found

    return sorted(p for p in texts if p.endswith(".cpp") and names_one(p, set()))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--program")
    parser.add_argument("--hooks-only", nargs="*", default=[])
    args = parser.parse_args()
    src = os.path.realpath(args.source)
    hooks_only = {os.path.realpath(p) for p in args.hooks_only}

    with open(os.path.join(args.build, "compile_commands.json")) as f:
        commands = {}
        for entry in json.load(f):
            commands.setdefault(os.path.realpath(entry["file"]), entry)

    problems = []
    candidates = sources_naming_variables(src)
    checked = [p for p in candidates if p not in hooks_only and p in commands]
    if not checked:
        problems.append("no source naming a SIVLO_TEST_* variable is compiled: nothing was checked")
    hooks_built = False
    seen_in_hooks_build = False
    with tempfile.TemporaryDirectory(prefix="sivlo-hooks-check.") as scratch:
        def check_one(i, path):
            """Compiles one source as the build without the hook does; returns
            (its problem or None, whether the hook build defines the hook,
            whether the hook build's own object names a variable)."""
            entry = commands[path]
            words = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
            kept, own_object, defines_hook = [], None, False
            object_path = os.path.join(scratch, f"{i}.o")
            skip_next = False
            for n, word in enumerate(words):
                if skip_next:
                    skip_next = False
                    continue
                if word == "-o":
                    own_object = os.path.join(entry["directory"], words[n + 1])
                    kept += ["-o", object_path]
                    skip_next = True
                elif word == DEFINE or word.startswith(DEFINE + "="):
                    defines_hook = True
                else:
                    kept.append(word)
            compiled = subprocess.run(kept, cwd=entry["directory"], capture_output=True, text=True)
            if compiled.returncode != 0:
                return f"{path}: does not compile without {DEFINE}:\n{compiled.stderr}", defines_hook, False
            with open(object_path, "rb") as f:
                problem = (f"{path}: compiled without {DEFINE}, still names a SIVLO_TEST_* variable"
                           if NAME in f.read() else None)
            seen = False
            if own_object and os.path.exists(own_object):
                with open(own_object, "rb") as f:
                    seen = NAME in f.read()
            return problem, defines_hook, seen

        # The sources compile side by side: one after the other they take
        # minutes on a busy machine.
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            results = list(pool.map(check_one, range(len(checked)), checked))
        for path, (problem, defines_hook, seen) in zip(checked, results):
            hooks_built |= defines_hook
            seen_in_hooks_build |= seen
            if problem:
                problems.append(problem)
            print(f"checked {os.path.relpath(path, src)}")
    if hooks_built and not seen_in_hooks_build:
        problems.append("no object of the build with the hook names a SIVLO_TEST_* variable: "
                        "the check would not see one")
    if args.program:
        with open(args.program, "rb") as f:
            if NAME in f.read():
                problems.append(f"{args.program}: the program names a SIVLO_TEST_* variable")
        print(f"checked {args.program}")
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
