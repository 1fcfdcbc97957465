#!/usr/bin/env python3
"""Where a build's compile time goes.

As a compiler launcher it runs the compiler and appends the unit's CPU time
(user + system of the compiler and its children) and its object file to the
log that HOSTBIND_UNIT_CPU_LOG names:
    cmake -S . -B build -DCMAKE_CXX_COMPILER_LAUNCHER="python3;$PWD/scripts/unit_cpu.py"
    HOSTBIND_UNIT_CPU_LOG=$PWD/units.log cmake --build build
With --report LOG [LOG...] it prints, per log, the CPU of test, library and
benchmark units and the slowest units."""
import os
import sys


def run():
    command = sys.argv[1:]
    log = os.environ.get("HOSTBIND_UNIT_CPU_LOG")
    pid = os.fork()
    if pid == 0:
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    if log:
        target = command[command.index("-o") + 1] if "-o" in command else command[-1]
        # Makefiles run the compiler in each folder's build folder, with the
        # object's path relative to it: the whole path tells tests from library.
        target = os.path.abspath(target)
        with open(log, "a") as out:
            out.write(f"{usage.ru_utime + usage.ru_stime:.3f}\t{target}\n")
    sys.exit(os.waitstatus_to_exitcode(status))


def kind(target):
    if target.startswith("tests/") or "/tests/" in target:
        return "test"
    if target.startswith("bench/") or "/bench/" in target:
        return "bench"
    return "library"


def report(logs):
    for log in logs:
        units = []
        for line in open(log):
            seconds, target = line.rstrip("\n").split("\t", 1)
            units.append((float(seconds), target))
        total = sum(s for s, _ in units) or 1
        print(f"{log}: {len(units)} units, {total:.0f} CPU-s")
        for k in ("test", "library", "bench"):
            part = sum(s for s, t in units if kind(t) == k)
            print(f"  {k:8} {part:8.0f} CPU-s {100 * part / total:5.1f} %")
        for s, t in sorted(units, reverse=True)[:10]:
            print(f"  {s:7.1f} s  {t}")


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--report":
        report(sys.argv[2:])
    else:
        run()
