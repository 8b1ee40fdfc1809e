"""ran_there_too.py: the sanitizer run must run every test that passed in the
plain run, and says which did not."""

from __future__ import annotations

import subprocess
import sys
from pathlib import Path

import pytest

SCRIPT = Path(__file__).with_name("ran_there_too.py")
PAGE, LOCK = "tests.python.test_page", "tests.python.test_lock"


def case(classname: str, name: str, outcome: str = "passed") -> str:
    inner = {"passed": "", "skipped": '<skipped message="no">why</skipped>',
             "failed": '<failure message="assert">trace</failure>',
             # pytest's entry for a failed set-up or tear-down.
             "error": '<error message="failed on teardown">trace</error>',
             "module skipped": '<skipped message="collection skipped">why</skipped>'}[outcome]
    return f'<testcase classname="{classname}" name="{name}" time="0.001">{inner}</testcase>'


def report(*cases: str) -> str:
    return ('<?xml version="1.0" encoding="utf-8"?><testsuites name="pytest tests">'
            '<testsuite name="pytest">' + "".join(cases) + "</testsuite></testsuites>")


PLAIN = report(case(PAGE, "test_a"), case(PAGE, "test_b[72]"), case(PAGE, "test_c", "skipped"),
               case(LOCK, "test_d"), case(f"{LOCK}.TestThreads", "test_e"))
LOCK_CASES = case(LOCK, "test_d") + case(f"{LOCK}.TestThreads", "test_e")


def run(plain: str | None, sanitized: str | None, tmp_path: Path) -> subprocess.CompletedProcess:
    paths = []
    for name, text in (("plain.xml", plain), ("sanitized.xml", sanitized)):
        path = tmp_path / name
        if text is not None:
            path.write_text(text)
        paths.append(str(path))
    return subprocess.run([sys.executable, str(SCRIPT), *paths], capture_output=True, text=True)


@pytest.mark.parametrize("sanitized", [
    PLAIN,
    # A test skipped in the plain run may pass here.
    report(case(PAGE, "test_a"), case(PAGE, "test_b[72]"), case(PAGE, "test_c"), LOCK_CASES),
], ids=["the same", "one more passes here"])
def test_reports_that_agree_pass(tmp_path, sanitized):
    result = run(PLAIN, sanitized, tmp_path)
    assert result.returncode == 0, result.stdout
    assert "all 4 tests that passed in the plain run passed here" in result.stdout


@pytest.mark.parametrize("sanitized, named", [
    (report(case(PAGE, "test_a"), case(PAGE, "test_b[72]", "skipped"), LOCK_CASES),
     [f"{PAGE}::test_b[72]: skipped here"]),
    (report(case(PAGE, "test_a"), case(PAGE, "test_b[72]", "failed"), LOCK_CASES),
     [f"{PAGE}::test_b[72]: failed here"]),
    (report(case(PAGE, "test_a"), case(PAGE, "test_b[72]", "error"), LOCK_CASES),
     [f"{PAGE}::test_b[72]: failed here"]),
    (report(case(PAGE, "test_a"), LOCK_CASES),
     [f"{PAGE}::test_b[72]: missing from the report"]),
    (report(case(PAGE, "test_a"), case(PAGE, "test_b[72]"), case("", LOCK, "module skipped")),
     [f"{LOCK}.TestThreads::test_e: skipped with its whole module {LOCK}",
      f"{LOCK}::test_d: skipped with its whole module {LOCK}"]),
    (report(case(PAGE, "test_a"), case(PAGE, "test_b[72]")),
     [f"{LOCK}.TestThreads::test_e: missing from the report",
      f"{LOCK}::test_d: missing from the report"]),
    # A module that fails to import: one error entry with its name alone.
    (report(case(PAGE, "test_a"), case(PAGE, "test_b[72]"), case("", LOCK, "error")),
     [f"{LOCK}.TestThreads::test_e: missing from the report",
      f"{LOCK}::test_d: missing from the report"]),
], ids=["skipped here", "failed here", "error here", "one missing", "module skipped whole",
        "module deselected", "module did not collect"])
def test_a_test_that_did_not_pass_here_fails_and_is_named(tmp_path, sanitized, named):
    result = run(PLAIN, sanitized, tmp_path)
    assert result.returncode == 1, result.stdout
    listed = [line.strip() for line in result.stdout.splitlines()[1:]]
    assert listed == named


@pytest.mark.parametrize("plain, sanitized, reason", [
    (PLAIN, None, "cannot be read"),
    (PLAIN, "<testsuites><testsuite>", "cannot be read"),
    (PLAIN, "pytest crashed\n", "cannot be read"),
    (PLAIN, report(), "holds no test case"),
    (None, PLAIN, "cannot be read"),
    (report(), PLAIN, "holds no test case"),
], ids=["no sanitizer report", "cut short", "not XML", "no test case", "no plain report",
        "empty plain report"])
def test_a_report_that_cannot_be_read_fails(tmp_path, plain, sanitized, reason):
    result = run(plain, sanitized, tmp_path)
    assert result.returncode == 2, result.stdout
    assert reason in result.stdout
