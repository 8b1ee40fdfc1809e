"""Fails when the sanitizer run skipped a test that the plain run ran.

Usage: ran_there_too.py PLAIN_REPORT SANITIZER_REPORT (pytest's JUnit XML files)

A skip says nothing, so a test that the sanitizer runtime keeps from running
(a helper program that inherits the preload and fails) would pass unseen.
"""

from __future__ import annotations

import sys
import xml.etree.ElementTree as ElementTree


def outcomes(report: str) -> dict[str, str]:
    """{test id: "passed" | "skipped" | "failed"} of one pytest JUnit report."""
    result = {}
    for case in ElementTree.parse(report).iter("testcase"):
        name = f"{case.get('classname')}::{case.get('name')}"
        kinds = {child.tag for child in case}
        result[name] = ("skipped" if "skipped" in kinds else
                        "failed" if kinds & {"failure", "error"} else "passed")
    return result


def main(plain_report: str, sanitizer_report: str) -> int:
    plain, sanitized = outcomes(plain_report), outcomes(sanitizer_report)
    only_skipped_here = sorted(name for name, outcome in sanitized.items()
                               if outcome == "skipped" and plain.get(name) == "passed")
    skipped = sum(outcome == "skipped" for outcome in sanitized.values())
    if only_skipped_here:
        print("sanitizer run: skipped, though the plain run ran them:", *only_skipped_here,
              sep="\n  ")
        return 1
    print(f"sanitizer run: {skipped} skipped, each skipped in the plain run too")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
