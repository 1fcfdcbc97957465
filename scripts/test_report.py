#!/usr/bin/env python3
"""Lists every test of a suite run with its result and time, then the ten
slowest, from the GoogleTest JSON reports that each CTest entry writes
(<build>/test-results/<executable>/<suite>.json, cmake/HostbindTestGroups.cmake).

usage: test_report.py <build>/test-results
"""
import json
import pathlib
import sys


def seconds(text):
    return float(text.rstrip("s") or 0)


def main():
    folder = pathlib.Path(sys.argv[1])
    tests = []
    reports = sorted(folder.glob("*/*.json"))
    for report in reports:
        executable = report.parent.name
        try:
            data = json.loads(report.read_text())
        except (OSError, ValueError) as error:
            print(f"unreadable report {report}: {error}")
            continue
        for suite in data.get("testsuites", []):
            for test in suite.get("testsuite", []):
                if test.get("status") == "NOTRUN":
                    continue
                if test.get("failures"):
                    result = "FAILED"
                elif test.get("result") == "SKIPPED":
                    result = "skipped"
                else:
                    result = "ok"
                name = f"{executable} {suite['name']}.{test['name']}"
                tests.append((seconds(test.get("time", "0s")), result, name))
    for time, result, name in tests:
        print(f"  {result:<7} {time:8.3f} s  {name}")
    counts = {r: sum(1 for t in tests if t[1] == r) for r in ("ok", "skipped", "FAILED")}
    print(f"{len(tests)} tests in {len(reports)} processes: {counts['ok']} passed, "
          f"{counts['skipped']} skipped, {counts['FAILED']} failed")
    print("The ten slowest tests:")
    for time, result, name in sorted(tests, reverse=True)[:10]:
        print(f"  {time:8.3f} s  {name}")


if __name__ == "__main__":
    main()
