"""Engine errors as Python exceptions: the full table, then the public roads."""

from __future__ import annotations

from pathlib import Path

import pytest

import vellora

ERROR_TABLE = [
    (0, FileNotFoundError, "PDF file not found"),
    (1, ValueError, "Invalid PDF format"),
    (2, ValueError, "Password required to open this PDF"),
    (3, ValueError, "Invalid password provided for this PDF"),
    (4, IndexError, "Page index out of bounds"),
    (5, RuntimeError, "Failed to render PDF page"),
    (6, RuntimeError, "Failed to write PDF data"),
    (7, RuntimeError, "Unknown PDF engine error"),
    # No enumerator: read as unsigned, all of these are above 6.
    (8, RuntimeError, "Unknown PDF engine error"),
    (1000, RuntimeError, "Unknown PDF engine error"),
    (2**31 - 1, RuntimeError, "Unknown PDF engine error"),
    (-1, RuntimeError, "Unknown PDF engine error"),
    (-(2**31), RuntimeError, "Unknown PDF engine error"),
]


def check_exception(error: BaseException, kind: type[BaseException], message: str) -> None:
    assert type(error) is kind
    assert error.args == (message,)
    assert str(error) == message
    assert error.__cause__ is None
    assert error.__context__ is None


@pytest.mark.parametrize("value, kind, message", ERROR_TABLE)
@pytest.mark.parametrize("road", ["throw_engine_error", "unwrap_error", "unwrap_void_error"])
def test_error_translation_table(error_probe, road, value, kind, message):
    with pytest.raises(kind) as caught:
        getattr(error_probe, road)(value)
    check_exception(caught.value, kind, message)


def test_file_not_found_carries_only_its_message(error_probe):
    with pytest.raises(FileNotFoundError) as caught:
        error_probe.throw_engine_error(0)
    error = caught.value
    assert isinstance(error, OSError)
    assert (error.errno, error.strerror, error.filename, error.filename2) == (None,) * 4


def test_unwrap_moves_the_value_out(error_probe):
    assert error_probe.unwrap_value("kept") == ("kept", True)
    assert error_probe.unwrap_void_success() is True


# What the installed module raises for the errors that documents and pages can meet.
PUBLIC_ROADS = [
    ("missing file", lambda pdf: vellora.PdfDocument.load_from_file(pdf("plain") + ".missing"),
     FileNotFoundError, "PDF file not found"),
    ("not a PDF", lambda pdf: vellora.PdfDocument.load_from_file(pdf("corrupt")),
     ValueError, "Invalid PDF format"),
    ("not a PDF in memory",
     lambda pdf: vellora.PdfDocument.load_from_memory(Path(pdf("corrupt")).read_bytes()),
     ValueError, "Invalid PDF format"),
    ("empty memory", lambda pdf: vellora.PdfDocument.load_from_memory(b""),
     ValueError, "Invalid PDF format"),
    ("no password", lambda pdf: vellora.PdfDocument.load_from_file(pdf("encrypted")),
     ValueError, "Password required to open this PDF"),
    ("empty password", lambda pdf: vellora.PdfDocument.load_from_file(pdf("encrypted"), ""),
     ValueError, "Password required to open this PDF"),
    ("wrong password", lambda pdf: vellora.PdfDocument.load_from_file(pdf("encrypted"), "nope"),
     ValueError, "Invalid password provided for this PDF"),
    ("no password in memory",
     lambda pdf: vellora.PdfDocument.load_from_memory(Path(pdf("encrypted")).read_bytes()),
     ValueError, "Password required to open this PDF"),
    ("wrong password in memory",
     lambda pdf: vellora.PdfDocument.load_from_memory(Path(pdf("encrypted")).read_bytes(),
                                                      password="nope"),
     ValueError, "Invalid password provided for this PDF"),
    ("page -1", lambda pdf: vellora.PdfDocument.load_from_file(pdf("multi")).get_page(-1),
     IndexError, "Page index out of bounds"),
    ("page == count", lambda pdf: vellora.PdfDocument.load_from_file(pdf("multi")).get_page(3),
     IndexError, "Page index out of bounds"),
    ("page of an empty document",
     lambda pdf: vellora.PdfDocument.load_from_file(pdf("no_pages")).get_page(0),
     IndexError, "Page index out of bounds"),
    ("render at 0 dpi",
     lambda pdf: vellora.PdfDocument.load_from_file(pdf("plain")).get_page(0).render(0),
     RuntimeError, "Failed to render PDF page"),
    ("render at -72 dpi",
     lambda pdf: vellora.PdfDocument.load_from_file(pdf("plain")).get_page(0).render(-72),
     RuntimeError, "Failed to render PDF page"),
]


@pytest.mark.parametrize("call, kind, message",
                         [case[1:] for case in PUBLIC_ROADS], ids=[case[0] for case in PUBLIC_ROADS])
def test_engine_failures_raise_their_exception(pdf, call, kind, message):
    with pytest.raises(kind) as caught:
        call(pdf)
    check_exception(caught.value, kind, message)


def test_missing_file_error_is_an_oserror_without_errno(pdf):
    with pytest.raises(OSError) as caught:
        vellora.PdfDocument.load_from_file(pdf("plain") + ".missing")
    assert type(caught.value) is FileNotFoundError
    assert caught.value.errno is None and caught.value.filename is None


def test_objects_stay_usable_after_a_failure(pdf):
    document = vellora.PdfDocument.load_from_file(pdf("multi"))
    page = document.get_page(0)
    with pytest.raises(IndexError):
        document.get_page(99)
    with pytest.raises(RuntimeError):
        page.render(0)
    assert document.page_count == 3
    assert document.get_page(2).extract_text() == "Page three"
    assert page.render(10).width == 85
    assert page.extract_text() == "Page one"
