#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Pairsweep developers
"""An independent, slow reading of the listing rules, to check the fast scan.

Prints, byte for byte, what the scan must list: depth first, pre-order, in
directory order; *.jpg entries that are not folders (links followed) whose
companion exists beside them and is not the file itself; real, non-hidden
subfolders only.
Usage: reference.py FOLDER [EXTENSION] (all subfolders included)."""
import os
import stat
import sys


def scan(folder, extension, out):
    folder = folder if folder.endswith(b"/") else folder + b"/"
    try:
        names = os.listdir(folder)
    except OSError:
        return
    for name in names:
        if not name.endswith(b".jpg"):
            continue
        try:
            if stat.S_ISDIR(os.stat(folder + name).st_mode):
                continue
        except OSError:
            continue
        companion = folder + name[:-4] + b"." + extension
        if companion == folder + name or not os.access(companion, os.F_OK):
            continue
        try:
            if os.path.samefile(companion, folder + name):
                continue
        except OSError:
            continue
        out.write(folder + name + b"\n")
    try:
        names = os.listdir(folder)
    except OSError:
        return
    for name in names:
        if name.startswith(b"."):
            continue
        try:
            if stat.S_ISDIR(os.lstat(folder + name).st_mode):
                scan(folder + name, extension, out)
        except OSError:
            pass


if __name__ == "__main__":
    sys.setrecursionlimit(100000)
    extension = os.fsencode(sys.argv[2]) if len(sys.argv) > 2 else b"NEF"
    scan(os.fsencode(sys.argv[1]), extension, sys.stdout.buffer)
