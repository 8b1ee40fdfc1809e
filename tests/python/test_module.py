"""The module itself: initialisation, module functions, exported symbols."""

from __future__ import annotations

import os
import shutil
import sysconfig
from importlib import metadata
from pathlib import Path

import pytest

import vellora
from tools import run_tool

MODULE_FILE = Path(vellora.__file__)

FUNCTIONS = [
    ("engine_version", "str", "Get the engine version string", "0.1.0"),
    ("engine_build_info", "str", "Get the engine build info string",
     "vellora 0.1.0 (pdfium=on) (skia=off)"),
    ("engine_has_pdfium", "bool", "Check if the engine was built with PDFium support", True),
    ("engine_has_skia", "bool", "Check if the engine was built with Skia support", False),
]


def test_module_doc():
    assert vellora.__doc__ == "Python bindings for the Vellora C++ Core SDK"


def test_module_holds_only_its_functions_and_classes():
    standard = {"__doc__", "__file__", "__loader__", "__name__", "__package__", "__spec__"}
    assert set(vars(vellora)) - standard == {
        "engine_version", "engine_build_info", "engine_has_pdfium", "engine_has_skia",
        "Point2D", "DevicePoint", "DocumentMetadata", "PageImage", "PdfPage", "PdfDocument",
    }


@pytest.mark.parametrize("name, result_type, doc, expected", FUNCTIONS)
def test_module_function(name, result_type, doc, expected):
    function = getattr(vellora, name)
    assert function.__doc__ == f"{name}() -> {result_type}\n\n{doc}\n"
    assert function() == expected
    assert type(function()) is type(expected)


def test_engine_version_is_the_package_version():
    # Both come from the one version in CMakeLists.txt.
    assert vellora.engine_version() == metadata.version("vellora")


@pytest.mark.parametrize("name", [f[0] for f in FUNCTIONS])
@pytest.mark.parametrize("args, kwargs", [((1,), {}), ((), {"x": 1}), ((None,), {})])
def test_module_function_takes_no_arguments(name, args, kwargs):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        getattr(vellora, name)(*args, **kwargs)


def test_module_functions_work_before_any_document(run_python):
    result = run_python("""
        import vellora
        print(vellora.engine_version(), vellora.engine_build_info(),
              vellora.engine_has_pdfium(), vellora.engine_has_skia())
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "0.1.0 vellora 0.1.0 (pdfium=on) (skia=off) True False\n"


def test_reimport_gives_the_same_module_and_objects(run_python):
    result = run_python("""
        import sys
        import vellora
        first = vellora
        # The import system gives the module a new __spec__; the body's own
        # objects must be the very same ones.
        members = {name: getattr(vellora, name) for name in dir(vellora)
                   if not name.startswith("__")}
        assert len(members) == 10
        del sys.modules["vellora"]
        import vellora
        assert vellora is first
        assert all(getattr(vellora, name) is obj for name, obj in members.items())
        assert vellora.Point2D(1, 2).x == 1.0
        print("ok")
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "ok\n"


def test_module_file_has_the_platform_suffix():
    assert MODULE_FILE.name == "vellora" + sysconfig.get_config_var("EXT_SUFFIX")


@pytest.mark.skipif(shutil.which("nm") is None, reason="nm is not installed")
def test_only_pyinit_is_exported():
    listing = run_tool(["nm", "-D", "--defined-only", str(MODULE_FILE)],
                       capture_output=True, text=True, check=True).stdout
    assert [line.split()[-1] for line in listing.splitlines()] == ["PyInit_vellora"]


@pytest.mark.skipif(shutil.which("readelf") is None, reason="readelf is not installed")
def test_pdfium_is_shipped_beside_the_module():
    dynamic = run_tool(["readelf", "-d", str(MODULE_FILE)],
                       capture_output=True, text=True, check=True).stdout
    assert "(RUNPATH)" in dynamic and "[$ORIGIN/vellora.libs]" in dynamic
    assert "[libpdfiumlo.so]" in dynamic
    assert (MODULE_FILE.parent / "vellora.libs" / "libpdfiumlo.so").is_file()


PYENV = Path(os.environ.get("PYENV_ROOT") or Path.home() / ".pyenv")
OTHER_PYTHONS = [str(PYENV / "versions" / "3.11.7" / "bin" / "python3.11"),
                 str(PYENV / "versions" / "3.13.0" / "bin" / "python3.13")]


@pytest.mark.parametrize("interpreter", OTHER_PYTHONS)
def test_other_interpreter_versions_are_refused(interpreter, run_python, tmp_path):
    if not Path(interpreter).is_file():
        pytest.skip(f"{interpreter} is not installed")
    # The plain ".so" suffix is one that every CPython loads, whatever its version.
    shutil.copy(MODULE_FILE, tmp_path / "vellora.so")
    (tmp_path / "vellora.libs").symlink_to(MODULE_FILE.parent / "vellora.libs")
    # Lazy binding: the module refers to functions of 3.12's C interface that other
    # versions lack, and the version check must run before any of them is called.
    result = run_python("""
        import os, sys
        sys.path.insert(0, sys.argv[1])
        sys.setdlopenflags(os.RTLD_LAZY)
        try:
            import vellora
        except ImportError as error:
            print(error)
            print(sys.version)
        else:
            print("imported")
    """, str(tmp_path), executable=interpreter)
    assert result.returncode == 0, result.stderr
    message, version = result.stdout.splitlines()[0], result.stdout.splitlines()[1]
    assert message == ("Python version mismatch: module was compiled for Python 3.12, but the "
                       f"interpreter version is incompatible: {version}.")


def test_a_failed_body_is_not_cached_and_runs_again(run_python):
    # Loading the same file under a second name runs the body again in this
    # interpreter, where the classes are registered already: the import fails
    # with pybind11's message, leaves nothing behind, and fails the same way
    # when tried again. The module under its own name is untouched.
    result = run_python("""
        import importlib.util, sys
        import vellora
        for attempt in range(2):
            spec = importlib.util.spec_from_file_location("again.vellora", vellora.__file__)
            module = importlib.util.module_from_spec(spec)
            try:
                spec.loader.exec_module(module)
            except ImportError as error:
                print(type(error).__name__, error.__cause__, "|", error)
        del sys.modules["vellora"]
        import vellora as again
        print(again is vellora, again.Point2D is vellora.Point2D)
    """)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert len(lines) == 3
    for line in lines[:2]:
        assert line.startswith("ImportError None | generic_type: type \"Point2D\" is already "
                               "registered!"), line
    assert lines[2] == "True True"


def test_isolated_subinterpreters_refuse_the_module(run_python):
    result = run_python("""
        try:
            import _xxsubinterpreters as interpreters
        except ImportError:
            print("no-subinterpreters")
            raise SystemExit
        sub = interpreters.create()
        try:
            interpreters.run_string(sub, "import vellora")
        except interpreters.RunFailedError as error:
            print(error)
        else:
            print("imported")
        interpreters.destroy(sub)
        import vellora
        print(vellora.engine_version())
    """)
    assert result.returncode == 0, result.stderr
    if result.stdout == "no-subinterpreters\n":
        pytest.skip("this interpreter offers no subinterpreters")
    assert result.stdout == ("<class 'ImportError'>: module vellora does not support loading in "
                             "subinterpreters\n0.1.0\n")
