"""Shared fixtures: the fixture PDFs, a subprocess runner and the error probe.

The tests run against the installed ``vellora`` module. The fixture PDFs are
written once per session by tests/fixtures/make_fixtures.py.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import sysconfig
import textwrap
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
FIXTURE_SCRIPT = REPO / "tests" / "fixtures" / "make_fixtures.py"


@pytest.fixture(scope="session")
def fixtures_dir(tmp_path_factory: pytest.TempPathFactory) -> Path:
    out = tmp_path_factory.mktemp("pdf-fixtures")
    subprocess.run([sys.executable, str(FIXTURE_SCRIPT), str(out)], check=True,
                   capture_output=True, text=True)
    return out


@pytest.fixture(scope="session")
def pdf(fixtures_dir: Path):
    """pdf("plain") -> the path of plain.pdf, as str."""

    def path(name: str) -> str:
        p = fixtures_dir / f"{name}.pdf"
        assert p.is_file(), f"fixture {p.name} was not written"
        return str(p)

    return path


@pytest.fixture(scope="session")
def run_python(tmp_path_factory: pytest.TempPathFactory):
    """Runs code in a fresh interpreter, so that a crash fails only its test.

    Returns the CompletedProcess; the working directory is an empty temporary
    directory, so ``import vellora`` finds the installed module.
    """
    cwd = tmp_path_factory.mktemp("subprocess")

    def run(code: str, *args: str, executable: str = sys.executable,
            env: dict[str, str] | None = None) -> subprocess.CompletedProcess[str]:
        return subprocess.run([executable, "-c", textwrap.dedent(code), *args], cwd=cwd,
                              capture_output=True, text=True, timeout=120, env=env)

    return run


@pytest.fixture(scope="session")
def error_probe(tmp_path_factory: pytest.TempPathFactory):
    """The test-only module that raises the exception of any engine error value.

    It is compiled here from the module's own bindings/engine_errors.cpp, since
    the installed module offers no way to feed it values that the engine never
    returns.
    """
    pybind11 = pytest.importorskip("pybind11", reason="pybind11 headers are needed for the probe")
    cxx = os.environ.get("CXX", "c++")
    if shutil.which(cxx) is None:
        pytest.skip(f"no C++ compiler ({cxx}) to build the error probe")
    out = tmp_path_factory.mktemp("error-probe")
    target = out / ("vellora_error_probe" + sysconfig.get_config_var("EXT_SUFFIX"))
    command = [
        cxx, "-std=c++23", "-O0", "-shared", "-fPIC", "-fvisibility=hidden",
        f"-I{REPO}", f"-I{pybind11.get_include()}", f"-I{sysconfig.get_paths()['include']}",
        str(REPO / "tests" / "python" / "probe" / "error_probe.cpp"),
        str(REPO / "bindings" / "engine_errors.cpp"),
        "-o", str(target),
    ]
    built = subprocess.run(command, capture_output=True, text=True)
    assert built.returncode == 0, built.stderr
    sys.path.insert(0, str(out))
    try:
        import vellora_error_probe
    finally:
        sys.path.remove(str(out))
    return vellora_error_probe
