"""The save checks of saved_pdf.py: they let through only what PDFium may vary."""

from __future__ import annotations

from pathlib import Path

import pytest

from saved_pdf import assert_reads_back_as, assert_same_save, id_string_spans, qpdf_rewrite
from vellora import PdfDocument

TRAILER = (b"xref\r\ntrailer\r\n<</Size 7/Prev 665/ID[<1D121DAF><1D121DAF>]/IDS [<00AA> <00AA>]>>"
           b"\r\nstartxref\r\n878\r\n%%EOF\r\n")


def replaced(text: bytes, *pairs: tuple[bytes, bytes]) -> bytes:
    for old, new in pairs:
        assert old in text
        text = text.replace(old, new, 1)
    return text


@pytest.mark.parametrize("second, same", [
    (TRAILER, True),
    (replaced(TRAILER, (b"<1D121DAF><1D121DAF>", b"<9e00ff01><77AB0C3D>")), True),
    (replaced(TRAILER, (b"><1D121DAF>", b"><1D121DA0>")), True),
    (replaced(TRAILER, (b"/Prev 665", b"/Prev 667")), False),
    (replaced(TRAILER, (b"878", b"879")), False),
    # A hex string in an array of a longer name than /ID.
    (replaced(TRAILER, (b"<00AA> <00AA>", b"<00AB> <00AA>")), False),
    (replaced(TRAILER, (b"/ID[<", b"/ID(<")), False),
    (replaced(TRAILER, (b"<1D121DAF>]", b"<1D121DAF0>]")), False),
    # Same length, but the /ID strings one byte further on.
    (replaced(TRAILER, (b"/ID[", b"/ID ["), (b"/IDS [", b"/IDS[")), False),
    (TRAILER[:-1], False),
], ids=["identical", "both id strings", "second id string", "prev offset", "startxref",
        "hex string outside id", "id bracket", "longer id string", "moved id", "shorter"])
def test_same_save_allows_differences_inside_id_strings_only(second, same):
    for a, b in ((TRAILER, second), (second, TRAILER)):
        if same:
            assert_same_save(a, b)
        else:
            with pytest.raises(AssertionError):
                assert_same_save(a, b)


def test_id_string_spans_are_the_digits_of_both_strings():
    spans = id_string_spans(TRAILER)
    assert [TRAILER[start:end] for start, end in spans] == [b"1D121DAF", b"1D121DAF"]
    assert spans[1][0] == spans[0][1] + 2


def test_qpdf_rewrites_a_file_and_refuses_what_is_no_pdf(pdf, tmp_path):
    multi = PdfDocument.load_from_file(pdf("multi"))
    assert_reads_back_as(qpdf_rewrite(Path(pdf("multi")).read_bytes(), tmp_path), multi)
    with pytest.raises(AssertionError):
        qpdf_rewrite(Path(pdf("corrupt")).read_bytes(), tmp_path)


@pytest.mark.parametrize("data, expected", [
    ("plain", "multi"),            # pages
    ("no_info", "plain"),          # information
    ("huge_mediabox", "blank"),    # page size
    ("no_info", "blank"),          # text
], ids=["pages", "information", "size", "text"])
def test_reads_back_as_tells_documents_apart(pdf, data, expected):
    document = PdfDocument.load_from_file(pdf(expected))
    assert_reads_back_as(Path(pdf(expected)).read_bytes(), document)
    with pytest.raises(AssertionError):
        assert_reads_back_as(Path(pdf(data)).read_bytes(), document)
