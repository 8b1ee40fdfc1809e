"""The save checks of saved_pdf.py: they let through only what PDFium may vary."""

from __future__ import annotations

import re
from pathlib import Path

import pytest

from saved_pdf import (assert_reads_back_as, assert_same_save, id_string_spans, qpdf_rewrite,
                       update_has_empty_xref)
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


def test_update_has_empty_xref_looks_at_the_update_only():
    loaded = b"%PDF-1.7\nxref\ntrailer\n<<>>\n"
    assert update_has_empty_xref(loaded + TRAILER, len(loaded))
    assert not update_has_empty_xref(loaded + b"startxref\n9\n", len(loaded))
    with_entries = replaced(TRAILER, (b"xref\r\n", b"xref\r\n0 1\r\n"))
    assert not update_has_empty_xref(loaded + with_entries, len(loaded))
    assert not update_has_empty_xref(replaced(TRAILER, (b"xref\r\n", b"startxref")), 0)


def last_startxref(data: bytes) -> re.Match[bytes]:
    return list(re.finditer(rb"startxref\s+(\d+)", data))[-1]


def startxref_off(data: bytes, by: int) -> bytes:
    """`data` with its last startxref pointing `by` bytes further on: qpdf
    warns, finds the table by scanning and reads the file all the same."""
    number = last_startxref(data)
    return data[:number.start(1)] + b"%d" % (int(number.group(1)) + by) + data[number.end(1):]


def with_update(data: bytes, entries: bool) -> bytes:
    """`data` and an update that changes no object, its cross-reference
    section empty (as builds before 8073 write it) or holding the head of the
    free list."""
    return (data + b"xref\r\n" + (b"0 1\r\n0000000000 65535 f\r\n" if entries else b"")
            + b"trailer\r\n<</Root 1 0 R /Size 10/Prev %s>>\r\nstartxref\r\n%d\r\n%%%%EOF\r\n"
            % (last_startxref(data).group(1), len(data)))


# Warnings pass only for the empty section, which qpdf always warns of.
@pytest.mark.parametrize("make, reads", [
    (lambda multi, corrupt: multi, True),
    (lambda multi, corrupt: startxref_off(multi, 3), False),
    (lambda multi, corrupt: with_update(multi, True), True),
    (lambda multi, corrupt: startxref_off(with_update(multi, True), 3), False),
    (lambda multi, corrupt: with_update(multi, False), True),
    (lambda multi, corrupt: corrupt, False),
], ids=["fixture", "fixture startxref off", "update with entries",
        "update with entries startxref off", "empty update", "no pdf"])
def test_qpdf_refuses_errors_and_warnings_of_a_file_with_entries(pdf, tmp_path, make, reads):
    multi = Path(pdf("multi")).read_bytes()
    data = make(multi, Path(pdf("corrupt")).read_bytes())
    if not reads:
        with pytest.raises(AssertionError):
            qpdf_rewrite(data, len(multi), tmp_path)
        return
    assert_reads_back_as(qpdf_rewrite(data, len(multi), tmp_path),
                         PdfDocument.load_from_file(pdf("multi")))


def test_pdfium_save_saves_exactly_the_bytes_it_is_given(pdf, pdfium_save):
    plain = Path(pdf("plain")).read_bytes()
    save = pdfium_save(plain)
    assert save.startswith(plain) and len(save) > len(plain)
    assert_same_save(pdfium_save(plain), save)
    # One byte more loaded, as a terminator handed on with the data would be,
    # is a save the comparison refuses.
    with pytest.raises(AssertionError):
        assert_same_save(pdfium_save(plain + b"\0"), save)


@pytest.mark.parametrize("data, expected", [
    ("plain", "multi"),            # pages
    ("retitled", "plain"),         # information
    ("huge_mediabox", "blank"),    # page size
    ("no_info", "blank"),          # text
], ids=["pages", "information", "size", "text"])
def test_reads_back_as_tells_documents_apart(pdf, data, expected):
    document = PdfDocument.load_from_file(pdf(expected))
    assert_reads_back_as(Path(pdf(expected)).read_bytes(), document)
    with pytest.raises(AssertionError):
        assert_reads_back_as(Path(pdf(data)).read_bytes(), document)
