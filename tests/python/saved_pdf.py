"""Checks on what save_incremental gives: what the engine promises of a save,
not the bytes that one PDFium build happens to write."""

from __future__ import annotations

import re
import shutil
import subprocess
from pathlib import Path

from vellora import PdfDocument

# An /ID array of two hex strings; PDF white space includes the zero byte.
_SPACE = rb"[ \t\r\n\f\0]*"
_ID_ARRAY = re.compile(rb"/ID" + _SPACE + rb"\[" + _SPACE + rb"<([0-9A-Fa-f \t\r\n\f\0]*)>"
                       + _SPACE + rb"<([0-9A-Fa-f \t\r\n\f\0]*)>" + _SPACE + rb"\]")

INFO_FIELDS = ("title", "author", "creator", "producer", "creation_date", "modification_date")


def id_string_spans(data: bytes) -> list[tuple[int, int]]:
    """(start, end) of the digits of every hex string in an /ID array of `data`."""
    return [match.span(group) for match in _ID_ARRAY.finditer(data) for group in (1, 2)]


def assert_same_save(first: bytes, second: bytes) -> None:
    """Two saves of a document that did not change in between.

    PDFium may write a fresh file identifier into every incremental update of
    a file that has none (build 8073 does, 5058 repeats one), so the saves
    must be equal except inside /ID hex strings: same length, the /ID strings
    at the same places in both, and every differing byte inside one of them.
    """
    assert len(first) == len(second), f"the saves have {len(first)} and {len(second)} bytes"
    spans = id_string_spans(first)
    assert spans == id_string_spans(second), "the /ID arrays are not at the same places"
    for index, (a, b) in enumerate(zip(first, second)):
        if a != b:
            assert any(start <= index < end for start, end in spans), (
                f"the saves differ at byte {index}, outside an /ID string: "
                f"{first[index - 40:index + 40]!r} against {second[index - 40:index + 40]!r}")


def qpdf_rewrite(data: bytes, workdir: Path) -> bytes:
    """`qpdf --check` of `data` finds no error; returns qpdf's own copy of it.

    Warnings are allowed: PDFium builds before 8073 end the update of an
    unchanged document with a cross-reference section without entries, which
    qpdf reports and then reads by scanning the objects. qpdf's exit status:
    0 clean, 2 errors, 3 warnings only.
    """
    qpdf = shutil.which("qpdf")
    assert qpdf is not None, "qpdf is needed (scripts/setup.sh installs it)"
    saved, rewritten = workdir / "saved.pdf", workdir / "rewritten.pdf"
    saved.write_bytes(data)
    check = subprocess.run([qpdf, "--check", str(saved)], capture_output=True, text=True)
    assert check.returncode in (0, 3), check.stdout + check.stderr
    rewrite = subprocess.run([qpdf, str(saved), str(rewritten)], capture_output=True, text=True)
    assert rewrite.returncode in (0, 3), rewrite.stdout + rewrite.stderr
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
