"""Shared fixtures: the fixture PDFs, PDFium itself, a subprocess runner and the
error probe.

The tests run against the installed ``vellora`` module. The fixture PDFs are
written once per session by tests/fixtures/make_fixtures.py.
"""

from __future__ import annotations

import ctypes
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
def long_calls_pdf(tmp_path_factory: pytest.TempPathFactory) -> Path:
    """long_calls.pdf, on which every engine call takes milliseconds or more
    (make_fixtures.py --long-calls)."""
    out = tmp_path_factory.mktemp("long-calls")
    subprocess.run([sys.executable, str(FIXTURE_SCRIPT), "--long-calls", str(out)], check=True,
                   capture_output=True, text=True)
    return out / "long_calls.pdf"


@pytest.fixture(scope="session")
def pdf(fixtures_dir: Path):
    """pdf("plain") -> the path of plain.pdf, as str."""

    def path(name: str) -> str:
        p = fixtures_dir / f"{name}.pdf"
        assert p.is_file(), f"fixture {p.name} was not written"
        return str(p)

    return path


@pytest.fixture(scope="session")
def pdfium_library(pdf) -> ctypes.CDLL:
    """The PDFium library that the module runs on, for asking PDFium itself.

    It is found among the objects mapped into this process once the module
    has loaded a document, which also initialises PDFium for the life of the
    process.
    """
    import vellora

    assert vellora.PdfDocument.load_from_file(pdf("plain")).page_count == 1
    mapped = {Path(line.split(None, 5)[5]) for line in
              Path("/proc/self/maps").read_text().splitlines() if len(line.split(None, 5)) == 6}
    found = sorted(str(path) for path in mapped if "pdfium" in path.name.lower())
    assert len(found) == 1, f"expected one PDFium library in this process, found {found}"
    library = ctypes.CDLL(found[0])
    library.FPDF_LoadDocument.restype = ctypes.c_void_p
    library.FPDF_LoadDocument.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    library.FPDF_LoadMemDocument.restype = ctypes.c_void_p
    library.FPDF_LoadMemDocument.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p]
    library.FPDF_LoadPage.restype = ctypes.c_void_p
    library.FPDF_LoadPage.argtypes = [ctypes.c_void_p, ctypes.c_int]
    library.FPDF_ClosePage.argtypes = [ctypes.c_void_p]
    library.FPDF_CloseDocument.argtypes = [ctypes.c_void_p]
    return library


@pytest.fixture(scope="session")
def pdfium_loads_page(pdf, pdfium_library):
    """pdfium_loads_page(name, index): whether the PDFium build that the module
    runs on loads that page of a fixture, asked of that PDFium itself.

    What PDFium makes of a malformed page differs between builds, so a test of
    one takes the build's own answer.
    """

    def loads(name: str, index: int) -> bool:
        document = pdfium_library.FPDF_LoadDocument(os.fsencode(pdf(name)), None)
        assert document, f"PDFium does not load {name}.pdf"
        page = pdfium_library.FPDF_LoadPage(document, index)
        if page:
            pdfium_library.FPDF_ClosePage(page)
        pdfium_library.FPDF_CloseDocument(document)
        return bool(page)

    return loads


class _FileWrite(ctypes.Structure):
    """PDFium's FPDF_FILEWRITE: a version and the write callback."""


_WRITE_BLOCK = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(_FileWrite), ctypes.c_void_p,
                                ctypes.c_ulong)
_FileWrite._fields_ = [("version", ctypes.c_int), ("WriteBlock", _WRITE_BLOCK)]
_FPDF_INCREMENTAL = 1


@pytest.fixture(scope="session")
def pdfium_save(pdfium_library):
    """pdfium_save(data, password=None): PDFium's own incremental save of
    exactly `data`, as the engine asks for it (FPDF_SaveWithVersion, version
    14), into a sink of this file's own: what save_incremental must give for
    the same bytes, up to the /ID strings that assert_same_save allows, when
    it saves straight after loading. Only then: PDFium may write into the
    update the objects it has parsed since loading (8073 writes the
    information dictionary once it was read, the page tree once a page was
    loaded).
    """
    library = pdfium_library
    library.FPDF_SaveWithVersion.restype = ctypes.c_int
    library.FPDF_SaveWithVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(_FileWrite),
                                             ctypes.c_ulong, ctypes.c_int]

    def save(data: bytes, password: bytes | None = None) -> bytes:
        # PDFium reads this buffer for as long as the document is open.
        buffer = (ctypes.c_char * len(data)).from_buffer_copy(data)
        document = library.FPDF_LoadMemDocument(buffer, len(data), password)
        assert document, "PDFium does not load the bytes to save"
        blocks: list[bytes] = []

        def write(_sink, block, size):
            blocks.append(ctypes.string_at(block, size))
            return 1

        sink = _FileWrite(1, _WRITE_BLOCK(write))
        try:
            saved = library.FPDF_SaveWithVersion(document, ctypes.byref(sink), _FPDF_INCREMENTAL,
                                                 14)
        finally:
            library.FPDF_CloseDocument(document)
        assert saved, "PDFium does not save the bytes"
        return b"".join(blocks)

    return save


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
