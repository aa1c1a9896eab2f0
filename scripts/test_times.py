#!/usr/bin/env python3
"""Prints the time each group of tests took, from the JUnit file CTest writes.

    scripts/test_times.py JUNIT.xml [--build BUILD_DIR] [--slowest N]

A group is the CTest label of a test (unit, e2e, fuzz, structure), and below it the test
program (unit_module7, e2e_lumora, ...) for labels whose programs hold many tests. The
program of each test comes from the build folder (`ctest --show-only=json-v1`); without
--build the file's own names are grouped by what comes before their first dot (the
GoogleTest suite, or fuzz and structure). Each row gives the number of tests, their summed
time, the share of the whole and the slowest few. The test phase takes about the summed
time divided by the jobs it ran with, when the slowest test is shorter than that.
"""

import argparse
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree


def read_junit(path):
    """(name, seconds, status) of every test case in the file."""
    cases = []
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        cases.append((case.get("name", ""), float(case.get("time", "0") or 0), case.get("status", "")))
    return cases


def read_programs(build):
    """{test name: (label, program)} as CTest knows the tests of the build folder."""
    try:
        listed = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], check=True,
                                capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        print("test_times: cannot list the tests of %s (%s); grouping by name" % (build, error), file=sys.stderr)
        return {}
    programs = {}
    for test in json.loads(listed).get("tests", []):
        labels = []
        for prop in test.get("properties", []):
            if prop.get("name") == "LABELS":
                labels = prop.get("value") or []
        command = test.get("command") or [""]
        programs[test["name"]] = (labels[0] if labels else "", os.path.basename(command[0]))
    return programs


def group_of(name, programs):
    """(label, program or "") of a test."""
    if name in programs:
        label, program = programs[name]
        return (label or program or "other", program)
    return (name.split(".", 1)[0], "")


def row(title, cases, whole, slowest):
    total = sum(seconds for _, seconds, _ in cases)
    share = 100.0 * total / whole if whole > 0 else 0.0
    top = sorted(cases, key=lambda case: -case[1])[:slowest]
    names = ", ".join("%s %.1f" % (name, seconds) for name, seconds, _ in top)
    return "%-24s %6d %9.1f %6.1f%%  %s" % (title, len(cases), total, share, names)


def main():
    parser = argparse.ArgumentParser(description="Per-group test times from CTest's JUnit output.")
    parser.add_argument("junit", help="the file of ctest --output-junit (or the preset's outputJUnitFile)")
    parser.add_argument("--build", help="the build folder, to group by test program")
    parser.add_argument("--slowest", type=int, default=3, help="slowest tests shown per group (3)")
    args = parser.parse_args()

    if not os.path.isfile(args.junit):
        print("test_times: %s does not exist (did the tests run?)" % args.junit, file=sys.stderr)
        return 1
    cases = read_junit(args.junit)
    programs = read_programs(args.build) if args.build else {}

    labels = {}
    for case in cases:
        label, program = group_of(case[0], programs)
        labels.setdefault(label, {}).setdefault(program, []).append(case)

    whole = sum(seconds for _, seconds, _ in cases)
    failed = [name for name, _, status in cases if status == "fail"]
    print("Test times from %s: %d tests, %.1f s of test time%s" %
          (args.junit, len(cases), whole, ", %d failed" % len(failed) if failed else ""))
    print("%-24s %6s %9s %7s  %s" % ("group", "tests", "seconds", "share", "slowest (seconds)"))
    for label, by_program in sorted(labels.items(), key=lambda item: -sum(c[1] for p in item[1].values() for c in p)):
        every = [case for program_cases in by_program.values() for case in program_cases]
        print(row(label, every, whole, args.slowest))
        # Programs of many tests get a row of their own (one-test programs such as the fuzz
        # targets stay in their label's row).
        many = {program: c for program, c in by_program.items() if program and len(c) > 1}
        if len(many) > 1 or (many and len(by_program) > 1):
            for program, program_cases in sorted(many.items(), key=lambda item: -sum(c[1] for c in item[1])):
                print(row("  " + program, program_cases, whole, args.slowest))
    return 0


if __name__ == "__main__":
    sys.exit(main())
