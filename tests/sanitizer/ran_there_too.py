"""Fails unless every test that passed in the plain run ran in the sanitizer run.

Usage: ran_there_too.py PLAIN_REPORT SANITIZER_REPORT (pytest's JUnit XML files)

A test that the sanitizer run skips, fails (a failure, or an error in its
set-up or tear-down), leaves out (deselected, or never collected) or skips
with its whole module (one entry with an empty class name) says nothing about
the sanitized module, so each is named and fails the check. A report that cannot be read, or that holds no test, fails it too.
Exit status: 0 when every test ran, 1 when some did not, 2 for a bad report.
"""

from __future__ import annotations

import sys
import xml.etree.ElementTree as ElementTree


class BadReport(Exception):
    pass


def outcomes(report: str) -> tuple[dict[str, str], set[str]]:
    """({test id: "passed" | "skipped" | "failed"}, {modules skipped whole})
    of one pytest JUnit report; a test id is "class name::name"."""
    try:
        cases = list(ElementTree.parse(report).iter("testcase"))
    except (OSError, ElementTree.ParseError) as error:
        raise BadReport(f"{report}: cannot be read: {error}") from error
    if not cases:
        raise BadReport(f"{report}: holds no test case")
    tests, skipped_modules = {}, set()
    for case in cases:
        kinds = {child.tag for child in case}
        outcome = ("skipped" if "skipped" in kinds else
                   "failed" if kinds & {"failure", "error"} else "passed")
        name = case.get("name")
        if name is None or case.get("classname") is None:
            raise BadReport(f"{report}: a test case without a name or class name")
        if case.get("classname") == "":
            # A module that did not collect: pytest names the module alone.
            if outcome == "skipped":
                skipped_modules.add(name)
            continue
        tests[f"{case.get('classname')}::{name}"] = outcome
    return tests, skipped_modules


def in_module(test: str, modules: set[str]) -> str | None:
    """The skipped module that holds `test`, if any (tests of a class carry
    the module and the class in their class name)."""
    class_name = test.split("::", 1)[0]
    return next((module for module in sorted(modules)
                 if class_name == module or class_name.startswith(module + ".")), None)


def main(plain_report: str, sanitizer_report: str) -> int:
    try:
        plain, _ = outcomes(plain_report)
        sanitized, skipped_modules = outcomes(sanitizer_report)
    except BadReport as error:
        print(f"sanitizer run: {error}")
        return 2
    problems = []
    for test in sorted(name for name, outcome in plain.items() if outcome == "passed"):
        outcome = sanitized.get(test)
        if outcome == "passed":
            continue
        if outcome is not None:
            problems.append(f"{test}: {outcome} here")
        elif (module := in_module(test, skipped_modules)) is not None:
            problems.append(f"{test}: skipped with its whole module {module}")
        else:
            problems.append(f"{test}: missing from the report")
    if problems:
        print("sanitizer run: these passed in the plain run and did not pass here:",
              *problems, sep="\n  ")
        return 1
    ran = sum(outcome == "passed" for outcome in plain.values())
    skipped = sum(outcome == "skipped" for outcome in sanitized.values()) + len(skipped_modules)
    print(f"sanitizer run: all {ran} tests that passed in the plain run passed here;"
          f" {skipped} skipped, none of which passed there")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
