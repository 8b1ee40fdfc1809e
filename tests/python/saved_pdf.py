"""Checks on what save_incremental gives: what the engine promises of a save,
not the bytes that one PDFium build happens to write."""

from __future__ import annotations

import re
import shutil
from pathlib import Path

from tools import run_tool
from vellora import PdfDocument

# An /ID array of two hex strings; PDF white space includes the zero byte.
_SPACE = rb"[ \t\r\n\f\0]*"
_ID_ARRAY = re.compile(rb"/ID" + _SPACE + rb"\[" + _SPACE + rb"<([0-9A-Fa-f \t\r\n\f\0]*)>"
                       + _SPACE + rb"<([0-9A-Fa-f \t\r\n\f\0]*)>" + _SPACE + rb"\]")

# A cross-reference section without entries: "xref", then straight "trailer".
_EMPTY_XREF = re.compile(rb"xref[ \t\r\n\f\0]+trailer")

INFO_FIELDS = ("title", "author", "creator", "producer", "creation_date", "modification_date")


def id_string_spans(data: bytes) -> list[tuple[int, int]]:
    """(start, end) of the digits of every hex string in an /ID array of `data`."""
    return [match.span(group) for match in _ID_ARRAY.finditer(data) for group in (1, 2)]


def assert_same_save(first: bytes, second: bytes) -> None:
    """Two saves of the same unchanged bytes.

    PDFium may write a fresh file identifier into the incremental update of a
    file that has none (build 8073 into every save, 5058 once for each loaded
    document), so the saves must be equal except inside /ID hex strings: same
    length, the /ID strings at the same places in both, and every differing
    byte inside one of them.
    """
    assert len(first) == len(second), f"the saves have {len(first)} and {len(second)} bytes"
    spans = id_string_spans(first)
    assert spans == id_string_spans(second), "the /ID arrays are not at the same places"
    for index, (a, b) in enumerate(zip(first, second)):
        if a != b:
            assert any(start <= index < end for start, end in spans), (
                f"the saves differ at byte {index}, outside an /ID string: "
                f"{first[index - 40:index + 40]!r} against {second[index - 40:index + 40]!r}")


def update_has_empty_xref(save: bytes, loaded: int) -> bool:
    """Whether the update after the first `loaded` bytes of `save` has a
    cross-reference section without entries, as builds before 8073 write for a
    document that did not change."""
    return _EMPTY_XREF.search(save, loaded) is not None


def _qpdf() -> str:
    qpdf = shutil.which("qpdf")
    assert qpdf is not None, "qpdf is needed (scripts/setup.sh installs it)"
    return qpdf


def qpdf_major_version() -> int:
    """The major version of the qpdf on PATH, 0 when `qpdf --version` tells none."""
    version = run_tool([_qpdf(), "--version"], capture_output=True, text=True)
    found = re.search(r"qpdf version (\d+)\.", version.stdout)
    return int(found.group(1)) if version.returncode == 0 and found else 0


def qpdf_rewrite(data: bytes, loaded: int, workdir: Path) -> bytes:
    """`qpdf --check` of `data`, whose first `loaded` bytes are the loaded
    file, finds nothing wrong; returns qpdf's own copy of it.

    qpdf's exit status: 0 clean, 2 errors, 3 warnings only. Warnings pass only
    where the update has the empty cross-reference section of
    update_has_empty_xref(): qpdf warns of that section and rebuilds the table
    from the objects, and its status cannot tell that warning from one of real
    damage.
    """
    allowed = (0, 3) if update_has_empty_xref(data, loaded) else (0,)
    saved, rewritten = workdir / "saved.pdf", workdir / "rewritten.pdf"
    saved.write_bytes(data)
    check = run_tool([_qpdf(), "--check", str(saved)], capture_output=True, text=True)
    assert check.returncode in allowed, (
        f"qpdf --check gave status {check.returncode}:\n{check.stdout}{check.stderr}")
    rewrite = run_tool([_qpdf(), str(saved), str(rewritten)], capture_output=True, text=True)
    assert rewrite.returncode in allowed, (
        f"qpdf could not rewrite the save (status {rewrite.returncode}):\n"
        f"{rewrite.stdout}{rewrite.stderr}")
    return rewritten.read_bytes()


def assert_reads_back_as(data: bytes, expected: PdfDocument) -> None:
    """`data` loads as a document with the pages (sizes and text) and information of `expected`."""
    actual = PdfDocument.load_from_memory(data)
    assert actual.page_count == expected.page_count
    assert ([getattr(actual.metadata, f) for f in INFO_FIELDS]
            == [getattr(expected.metadata, f) for f in INFO_FIELDS])
    for index in range(expected.page_count):
        page, original = actual.get_page(index), expected.get_page(index)
        assert (page.width, page.height) == (original.width, original.height)
        assert page.extract_text() == original.extract_text()
