#!/usr/bin/env python3
"""The folders' layers, kept: every #include "..." of the tree's C and C++
files is read, and an include of a folder above the including file's own
folder fails, named by file and line.

  include_layers.py SOURCE_DIR [--allow PATH ...]

A folder includes only folders on its own layer or below it. --allow names a
file, or a folder ending in '/', whose includes are let through while a move
is under way; the test command passes none. Includes in angle brackets are
outside libraries (<net/if.h> is the C library's) and are not looked at.
"""
import argparse
import os
import re
import sys

# Bottom up. Each folder of the tree stands on one layer; its subfolders
# (foundation/gui/, tools/loopback_server/) stand on the same.
LAYERS = [
    ("foundation",),
    ("net", "loader", "resources"),
    ("browser",),
    ("app",),
    ("tools", "tests"),
]
LAYER_OF = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc", ".h.in", ".cpp.in")
# Folders of the checkout that hold no source of the program.
SKIPPED = {".git", "build", "cmake", "scripts"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def source_files(root):
    for top in sorted(os.listdir(root)):
        path = os.path.join(root, top)
        if top in SKIPPED or top.startswith(("build", ".")) or not os.path.isdir(path):
            continue
        for folder, subfolders, files in os.walk(path):
            subfolders.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root)


def included_path(root, including, written):
    """The tree path an include names: beside the including file when such a
    file is there, from the top of the tree otherwise."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), written))
    if not beside.startswith("..") and os.path.exists(os.path.join(root, beside)):
        return beside
    return os.path.normpath(written)


def top_folder(path):
    return path.split(os.sep, 1)[0]


def allowed(path, allow):
    return any(path == a or (a.endswith("/") and path.startswith(a)) for a in allow)


def violations(root, allow):
    for path in source_files(root):
        own = top_folder(path)
        if own not in LAYER_OF:
            yield f"{path}: the folder {own}/ stands on no layer (tests/layers/include_layers.py)"
            continue
        if allowed(path, allow):
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = included_path(root, path, m.group(1))
                folder = top_folder(target)
                if folder in LAYER_OF and LAYER_OF[folder] > LAYER_OF[own]:
                    yield (f"{path}:{number}: {own}/ includes \"{m.group(1)}\" of {folder}/, a layer above it")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source_dir")
    parser.add_argument("--allow", action="append", default=[])
    args = parser.parse_args()
    found = list(violations(args.source_dir, args.allow))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) against the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
