#!/usr/bin/env python3
"""Checks the run paths of every program and library (ELF executables and
shared objects) under the given folders.

The dynamic loader reads an empty entry (a leading, trailing or doubled ":")
as the current folder and a relative one relative to the current folder, so
either would load a library that another user left in the folder a program
starts in. An entry must be absolute, or relative to the file's own folder
($ORIGIN).

  check_run_paths.py [--not-under FOLDER]... FOLDER...

--not-under: no entry may name this folder or one below it (an install must
not reach back into the build). The status is 1 and each fault is named when
an entry breaks a rule; the files checked are counted on the standard output.
"""
import argparse
import os
import re
import subprocess
import sys

ELF_MAGIC = b"\x7fELF"
# e_type: ET_EXEC and ET_DYN (programs, position-independent ones, libraries).
LINKED_TYPES = (2, 3)


def linked_elf(path):
    try:
        with open(path, "rb") as f:
            head = f.read(18)
    except OSError:
        return False
    if len(head) < 18 or head[:4] != ELF_MAGIC:
        return False
    order = "little" if head[5] == 1 else "big"
    return int.from_bytes(head[16:18], order) in LINKED_TYPES


def run_paths(path):
    """The file's run paths; None when readelf cannot read it."""
    done = subprocess.run(["readelf", "-d", "-W", path], capture_output=True, text=True)
    if done.returncode != 0:
        return None
    return re.findall(r"\((?:RPATH|RUNPATH)\)\s+Library r(?:un)?path: \[(.*)\]", done.stdout)


def entry_fault(entry, forbidden):
    if entry == "":
        return "an empty entry (the current folder)"
    if re.match(r"^\$(ORIGIN|\{ORIGIN\})(/|$)", entry):
        return None
    if not entry.startswith("/"):
        return "a relative entry"
    real = os.path.normpath(entry)
    for folder in forbidden:
        if real == folder or real.startswith(folder + "/"):
            return "an entry in " + folder
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--not-under", action="append", default=[])
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    forbidden = [os.path.normpath(os.path.abspath(f)) for f in args.not_under]
    checked = 0
    faults = []
    for top in args.folders:
        for root, dirs, files in os.walk(top):
            # CMake's own probes (compiler identification) are not the build's.
            dirs[:] = sorted(d for d in dirs if d != "CMakeFiles")
            for name in sorted(files):
                path = os.path.join(root, name)
                if os.path.islink(path) or not linked_elf(path):
                    continue
                values = run_paths(path)
                if values is None:
                    # A file that a test process removed meanwhile is none of the build's.
                    if os.path.exists(path):
                        faults.append(f"{path}: readelf cannot read it")
                    continue
                checked += 1
                for value in values:
                    found = sorted({f for f in (entry_fault(e, forbidden) for e in value.split(":")) if f})
                    if found:
                        faults.append(f"{path}: {', '.join(found)} in its run path [{value}]")
    for fault in faults:
        print(fault, file=sys.stderr)
    print(f"{checked} programs and libraries checked, {len(faults)} faults")
    if checked == 0:
        print("no program or library found", file=sys.stderr)
        return 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
