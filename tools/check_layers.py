#!/usr/bin/env python3
"""Fails if a source file includes from a layer above its own.

usage: check_layers.py [ROOT]   (default: the repository holding this script)

Every quoted #include in the C and C++ sources under ROOT is resolved to a
folder, the folder to its layer (the longest folder prefix in LAYERS wins),
and the include must not point to a higher layer than the including file's.
A file or an include target in a folder the order does not name fails too:
a new folder takes its place in LAYERS first.
"""
import os
import re
import sys

# Lowest first. A layer may include its own and any lower one.
LAYERS = [
    ("interface", ["frame", "vst3/api"]),
    ("engines", ["encoder", "decoder"]),
    ("effects", ["model"]),
    ("editor", ["editor", "resources"]),
    ("wrappers", ["lv2", "vst3"]),
    ("roots", ["plugin", "cli", "tests", "bench", "tools"]),
]

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")
SKIPPED_DIRS = {".git", "build", "corpus"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(path):
    """(rank, layer name, folder) of a path relative to the root, or None."""
    best = None
    for rank, (name, folders) in enumerate(LAYERS):
        for folder in folders:
            if path == folder or path.startswith(folder + "/"):
                if best is None or len(folder) > len(best[2]):
                    best = (rank, name, folder)
    return best


def resolve(root, including, target):
    """The include's path relative to the root: beside the including file for
    a bare or relative name or one that exists there, else from the root (the
    include path every target has)."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), target))
    if "/" not in target or target.startswith(".") or os.path.exists(os.path.join(root, beside)):
        return beside.replace(os.sep, "/")
    return os.path.normpath(target).replace(os.sep, "/")


def sources(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("build"))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def check(root):
    problems = []
    for path in sources(root):
        if "/" not in path:
            continue  # nothing is built from the top folder
        own = layer_of(path)
        if own is None:
            problems.append(f"{path}: folder {path.rsplit('/', 1)[0]}/ is not in the layer order")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = resolve(root, path, m.group(1))
                theirs = layer_of(target)
                if theirs is None:
                    problems.append(f"{path}:{number}: includes {m.group(1)}, in no layer of the order")
                elif theirs[0] > own[0]:
                    problems.append(f"{path}:{number}: includes {m.group(1)}: {own[1]} ({own[2]}/) "
                                    f"must not include from {theirs[1]} ({theirs[2]}/)")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = check(os.path.abspath(root))
    for p in problems:
        print(p)
    if problems:
        order = " < ".join(f"{name} ({', '.join(f + '/' for f in folders)})" for name, folders in LAYERS)
        print(f"{len(problems)} include(s) against the layer order: {order}")
        return 1
    print("includes follow the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
