"""PdfDocument: the two loaders, page_count, metadata, get_page, apply_edits, save_incremental."""

from __future__ import annotations

import decimal
import os
import pathlib

import pytest

from argument_types import INCOMPATIBLE, Index
from saved_pdf import (assert_reads_back_as, assert_same_save, qpdf_major_version, qpdf_rewrite,
                       update_has_empty_xref)
from vellora import DocumentMetadata, PdfDocument, PdfPage


class Str(str):
    pass


class Bytes(bytes):
    pass


def read(path: str) -> bytes:
    return pathlib.Path(path).read_bytes()


@pytest.fixture
def multi(pdf) -> PdfDocument:
    return PdfDocument.load_from_file(pdf("multi"))


@pytest.mark.parametrize("convert", [str, Str, os.fsencode, lambda p: bytearray(os.fsencode(p)),
                                     lambda p: Bytes(os.fsencode(p))],
                         ids=["str", "str subclass", "bytes", "bytearray", "bytes subclass"])
def test_load_from_file_path_types(pdf, convert):
    document = PdfDocument.load_from_file(convert(pdf("multi")))
    assert type(document) is PdfDocument
    assert document.page_count == 3
    assert document.get_page(2).extract_text() == "Page three"


def test_non_ascii_path_as_str_and_as_utf8_bytes(pdf, tmp_path):
    target = tmp_path / "Grüße ☃.pdf"
    target.write_bytes(read(pdf("plain")))
    by_str = PdfDocument.load_from_file(str(target))
    by_bytes = PdfDocument.load_from_file(str(target).encode("utf-8"))
    assert by_str.metadata.title == by_bytes.metadata.title == "Plain fixture"


@pytest.mark.parametrize("path", [pathlib.Path("x.pdf"), None, 1, 1.5, ["x.pdf"], memoryview(b"x")],
                         ids=["Path", "None", "int", "float", "list", "memoryview"])
def test_load_from_file_refuses_path_types(path):
    with pytest.raises(TypeError, match=INCOMPATIBLE):
        PdfDocument.load_from_file(path)


def test_path_object_is_refused_even_for_an_existing_file(pdf):
    with pytest.raises(TypeError, match=INCOMPATIBLE):
        PdfDocument.load_from_file(pathlib.Path(pdf("plain")))


def test_unencodable_path_never_reaches_the_engine(run_python, pdf):
    # A failed load is logged on standard output; a refused argument is not.
    result = run_python("""
        import sys
        import vellora
        try:
            vellora.PdfDocument.load_from_file(sys.argv[1] + "\\udc80")
        except TypeError:
            print("TypeError", flush=True)
        try:
            vellora.PdfDocument.load_from_file(sys.argv[1] + ".missing")
        except FileNotFoundError:
            pass
    """, pdf("plain"))
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[0] == "TypeError"
    assert len(lines) == 2 and "Failed to load PDF file from path:" in lines[1]
    assert ".missing" in lines[1]


PASSWORD_FORMS = [("secret",), ("owner",), (b"secret",), (bytearray(b"secret"),), (Str("secret"),)]


@pytest.mark.parametrize("password", PASSWORD_FORMS, ids=repr)
def test_password_forms_open_the_encrypted_fixture(pdf, password):
    by_file = PdfDocument.load_from_file(pdf("encrypted"), *password)
    by_keyword = PdfDocument.load_from_file(path=pdf("encrypted"), password=password[0])
    by_memory = PdfDocument.load_from_memory(read(pdf("encrypted")), password=password[0])
    for document in (by_file, by_keyword, by_memory):
        assert document.metadata.title == "Plain fixture"
        assert document.get_page(0).extract_text().startswith("Hello Vellora")


@pytest.mark.parametrize("password", [None, 0, ["secret"], "\udc80"], ids=repr)
def test_password_refused_types(pdf, password):
    with pytest.raises(TypeError, match=INCOMPATIBLE):
        PdfDocument.load_from_file(pdf("encrypted"), password)
    with pytest.raises(TypeError, match=INCOMPATIBLE):
        PdfDocument.load_from_memory(read(pdf("encrypted")), password=password)


def test_password_on_a_plain_document_is_ignored(pdf):
    assert PdfDocument.load_from_file(pdf("plain"), "unused").page_count == 1


@pytest.mark.parametrize("convert", [bytes, Bytes], ids=["bytes", "bytes subclass"])
def test_load_from_memory(pdf, convert):
    document = PdfDocument.load_from_memory(convert(read(pdf("multi"))))
    assert type(document) is PdfDocument
    assert document.page_count == 3
    assert document.get_page(1).extract_text() == "Page two"


@pytest.mark.parametrize("make", [bytearray, memoryview, lambda b: b.decode("latin-1"),
                                  lambda b: None, lambda b: list(b[:4])],
                         ids=["bytearray", "memoryview", "str", "None", "list"])
def test_load_from_memory_takes_bytes_only(pdf, make):
    with pytest.raises(TypeError, match=INCOMPATIBLE):
        PdfDocument.load_from_memory(make(read(pdf("plain"))))


def test_loaders_reject_unknown_and_doubled_arguments(pdf):
    with pytest.raises(TypeError, match=INCOMPATIBLE):
        PdfDocument.load_from_file(pdf("plain"), "", "extra")
    with pytest.raises(TypeError, match=INCOMPATIBLE):
        PdfDocument.load_from_file(pdf("plain"), pwd="")
    with pytest.raises(TypeError, match=INCOMPATIBLE):
        PdfDocument.load_from_memory(read(pdf("plain")), data=read(pdf("plain")))
    with pytest.raises(TypeError, match=INCOMPATIBLE):
        PdfDocument.load_from_file()


def test_every_load_makes_a_new_document(pdf):
    first, second = PdfDocument.load_from_file(pdf("plain")), PdfDocument.load_from_file(pdf("plain"))
    assert first is not second


def test_loader_called_on_an_instance(pdf, multi):
    other = multi.load_from_file(pdf("plain"))
    assert type(other) is PdfDocument and other is not multi
    assert (other.page_count, multi.page_count) == (1, 3)
    assert multi.load_from_memory(read(pdf("plain"))).page_count == 1


@pytest.mark.parametrize("name, count", [("plain", 1), ("multi", 3), ("sizes", 2),
                                         ("no_pages", 0)])
def test_page_count(pdf, name, count):
    document = PdfDocument.load_from_file(pdf(name))
    assert document.page_count == count
    assert type(document.page_count) is int


def test_read_only_attributes(multi):
    for name in ("page_count", "metadata"):
        with pytest.raises(AttributeError):
            setattr(multi, name, 1)
        with pytest.raises(AttributeError):
            delattr(multi, name)
    with pytest.raises(AttributeError):
        multi.get_page = None
    assert multi.page_count == 3


INFO = {
    "info": ("Smile \U0001F600 \u03a9", "A", "", "Vellora", "D:20230415103000Z",
             "D:20230416110000Z"),
    "no_info": ("", "", "", "", "", ""),
}
FIELDS = ("title", "author", "creator", "producer", "creation_date", "modification_date")


@pytest.mark.parametrize("name", ["info", "no_info"])
def test_metadata_fields(pdf, name):
    info = PdfDocument.load_from_file(pdf(name)).metadata
    assert type(info) is DocumentMetadata
    assert tuple(getattr(info, field) for field in FIELDS) == INFO[name]


def test_metadata_is_a_new_independent_object_on_every_read(pdf):
    document = PdfDocument.load_from_file(pdf("plain"))
    first, second = document.metadata, document.metadata
    assert first is not second
    assert [getattr(first, f) for f in FIELDS] == [getattr(second, f) for f in FIELDS]
    del document
    assert first.title == "Plain fixture" and first.author == "Vellora tests"
    assert repr(second) == "DocumentMetadata(title='Plain fixture', author='Vellora tests')"


def test_metadata_of_a_memory_document(pdf):
    info = PdfDocument.load_from_memory(read(pdf("info"))).metadata
    assert info.title == INFO["info"][0]


@pytest.mark.parametrize("index, expected", [
    (0, (612.0, 792.0)), (2, (842.0, 595.0)), (True, (595.0, 842.0)), (False, (612.0, 792.0)),
    (Index(2), (842.0, 595.0)), (decimal.Decimal("1.9"), (595.0, 842.0)),
], ids=repr)
def test_get_page_accepted_indices(multi, index, expected):
    page = multi.get_page(index)
    assert type(page) is PdfPage
    assert (page.width, page.height) == expected
    by_keyword = multi.get_page(page_index=index)
    assert (by_keyword.width, by_keyword.height) == expected


@pytest.mark.parametrize("index", [0.0, 1.0, "0", b"0", None, 2**31, -(2**31) - 1, Index(2**31)],
                         ids=repr)
def test_get_page_refused_indices(multi, index):
    with pytest.raises(TypeError, match=INCOMPATIBLE):
        multi.get_page(index)


@pytest.mark.parametrize("index", [-1, 3, 2**31 - 1, -(2**31)])
def test_get_page_out_of_bounds(multi, index):
    with pytest.raises(IndexError) as caught:
        multi.get_page(index)
    assert caught.value.args == ("Page index out of bounds",)
    assert multi.get_page(0).width == 612.0


def test_get_page_of_a_page_pdfium_cannot_load(pdf):
    # too_deep_tree counts its page, but PDFium refuses a tree that deep.
    document = PdfDocument.load_from_file(pdf("too_deep_tree"))
    assert document.page_count == 1
    with pytest.raises(RuntimeError) as caught:
        document.get_page(0)
    assert caught.value.args == ("Unknown PDF engine error",)


@pytest.mark.parametrize("path_suffix, password, error, message", [
    ("\0.junk", "secret", FileNotFoundError, "PDF file not found"),
    ("", "secret\0junk", ValueError, "Invalid password provided for this PDF"),
], ids=["path", "password"])
def test_zero_byte_in_path_or_password_is_not_cut_off(pdf, path_suffix, password, error, message):
    # Cut at the zero byte, each would open the encrypted fixture.
    with pytest.raises(error) as caught:
        PdfDocument.load_from_file(pdf("encrypted") + path_suffix, password)
    assert caught.value.args == (message,)


def test_get_page_gives_a_new_page_every_time(multi):
    first, second = multi.get_page(1), multi.get_page(1)
    assert first is not second
    assert first.extract_text() == second.extract_text() == "Page two"


@pytest.mark.parametrize("edits", ["", "{}", "not json", '{"pages": [1, 2]}', b"{}",
                                   bytearray(b"[]"), "\u00e9\x00"], ids=repr)
def test_apply_edits_accepts_any_text_and_changes_nothing(pdf, pdfium_save, edits):
    document = PdfDocument.load_from_file(pdf("multi"))
    # Saved straight after loading, as pdfium_save is (see there).
    before = document.save_incremental()
    assert_same_save(before, pdfium_save(read(pdf("multi"))))
    assert document.apply_edits(edits) is None
    assert document.apply_edits(edits_json=edits) is None
    after = document.save_incremental()
    assert_same_save(after, before)
    assert document.page_count == 3
    assert_reads_back_as(after, PdfDocument.load_from_file(pdf("multi")))


@pytest.mark.parametrize("edits", [None, 1, {"a": 1}, "\udc80"], ids=repr)
def test_apply_edits_refuses_non_text(multi, edits):
    with pytest.raises(TypeError, match=INCOMPATIBLE):
        multi.apply_edits(edits)


@pytest.mark.parametrize("load", ["file", "memory"])
def test_save_incremental_appends_to_the_loaded_bytes(pdf, fixtures_dir, tmp_path, pdfium_save,
                                                      load):
    original = read(pdf("multi"))
    listing = sorted(os.listdir(fixtures_dir))
    document = (PdfDocument.load_from_file(pdf("multi")) if load == "file"
                else PdfDocument.load_from_memory(original))
    saved = document.save_incremental()
    assert type(saved) is bytes
    assert saved.startswith(original) and len(saved) > len(original)
    again = document.save_incremental()
    assert again is not saved
    assert_same_save(again, saved)
    # What PDFium itself writes for the caller's bytes, not one byte more.
    assert_same_save(saved, pdfium_save(original))
    assert sorted(os.listdir(fixtures_dir)) == listing  # nothing was written
    # The update is read back as the same document, by PDFium and by qpdf.
    assert_reads_back_as(saved, document)
    assert_reads_back_as(qpdf_rewrite(saved, len(original), tmp_path), document)
    assert PdfDocument.load_from_memory(saved).get_page(2).extract_text() == "Page three"


SAVED_FIXTURES = ["plain", "multi", "info", "no_pages"]


@pytest.mark.parametrize("name", SAVED_FIXTURES)
def test_save_incremental_is_pdfiums_own_save_of_the_callers_bytes(pdf, pdfium_save, name):
    original = read(pdf(name))
    by_pdfium = pdfium_save(original)
    from_file = PdfDocument.load_from_file(pdf(name)).save_incremental()
    from_memory = PdfDocument.load_from_memory(original).save_incremental()
    assert_same_save(from_file, by_pdfium)
    assert_same_save(from_memory, by_pdfium)
    assert_same_save(from_memory, from_file)


@pytest.mark.parametrize("name", SAVED_FIXTURES)
def test_qpdf_reads_the_save_as_the_same_document(pdf, tmp_path, name):
    original = read(pdf(name))
    document = PdfDocument.load_from_file(pdf(name))
    # Read first: builds that write what they parsed into the update (8073)
    # then write the information dictionary and the page tree too.
    assert document.metadata is not None
    for index in range(document.page_count):
        document.get_page(index)
    saved = document.save_incremental()
    try:
        rewritten = qpdf_rewrite(saved, len(original), tmp_path)
    except AssertionError as refused:
        # Builds before 8073 write the update of an unchanged document as a
        # cross-reference section without entries, which qpdf reads only by
        # rebuilding the table from the objects; qpdf 12 rebuilds no document
        # without pages (qpdf 11 does).
        version = qpdf_major_version()
        if (document.page_count == 0 and update_has_empty_xref(saved, len(original))
                and version >= 12):
            pytest.skip(f"qpdf {version} cannot rebuild a document without pages from an empty "
                        f"cross-reference section: {refused}")
        raise
    assert_reads_back_as(rewritten, document)


def test_save_incremental_of_an_encrypted_document(pdf, pdfium_save):
    document = PdfDocument.load_from_file(pdf("encrypted"), "secret")
    saved = document.save_incremental()
    assert saved.startswith(read(pdf("encrypted")))
    assert_same_save(saved, pdfium_save(read(pdf("encrypted")), b"secret"))
    with pytest.raises(ValueError, match="Password required"):
        PdfDocument.load_from_memory(saved)
    assert PdfDocument.load_from_memory(saved, "secret").metadata.title == "Plain fixture"


def test_save_incremental_takes_no_arguments(multi):
    with pytest.raises(TypeError, match=INCOMPATIBLE):
        multi.save_incremental(1)


@pytest.mark.parametrize("call", [
    lambda page: PdfDocument.get_page(page, 0),
    lambda page: PdfDocument.get_page(None, 0),
    lambda page: PdfDocument.page_count.fget(page),
    lambda page: PdfDocument.metadata.fget(None),
    lambda page: PdfDocument.apply_edits("{}", "{}"),
    lambda page: PdfDocument.save_incremental(page),
], ids=["get_page(page)", "get_page(None)", "page_count(page)", "metadata(None)",
        "apply_edits(str)", "save_incremental(page)"])
def test_members_called_through_the_class_refuse_other_objects(multi, call):
    with pytest.raises(TypeError, match=INCOMPATIBLE):
        call(multi.get_page(0))
