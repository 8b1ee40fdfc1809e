"""Inputs that a user can get wrong or an attacker can craft.

Each case runs in a fresh interpreter, so that a crash fails only its own case:
the case's call must give its exception (or its result), and afterwards the
same process must still load, render and read a document.
"""

from __future__ import annotations

from typing import NamedTuple

import pytest

# The child's frame. argv: the plain fixture, then the case's own fixture (or
# the plain one again). OUTCOME is the case's result; HEALTHY follows only if
# the module still works after it. The engine logs failed loads on stdout, so
# the two lines are found by their tags.
CHILD = r'''
import random, sys
import vellora
D = vellora.PdfDocument
PLAIN_PATH, FIXTURE = sys.argv[1], sys.argv[2]
with open(PLAIN_PATH, "rb") as f:
    PLAIN = f.read()
with open(FIXTURE, "rb") as f:
    DATA = f.read()

def cut(where):
    kind, value = where
    if kind == "before":
        return PLAIN[:PLAIN.rindex(value)]
    if kind == "minus":
        return PLAIN[:len(PLAIN) - value]
    return PLAIN[:value]

def pages(document):
    return [(p.width, p.height, p.extract_text(), p.render(36).data[:8])
            for p in (document.get_page(i) for i in range(document.page_count))]

try:
    result = ACTION
except BaseException as error:
    outcome = (type(error).__name__, str(error).splitlines()[0] if str(error) else "")
else:
    outcome = ("ok", result)
print("OUTCOME", repr(outcome), flush=True)

page = D.load_from_memory(PLAIN).get_page(0)
assert page.render(36).data.startswith(b"\x89PNG\r\n\x1a\n")
assert page.extract_text().startswith("Hello Vellora")
print("HEALTHY", flush=True)
'''

PNG = b"\x89PNG\r\n\x1a\n"
PLAIN_TEXT = "Hello Vellora\r\nGrüße café"
BAD_FORMAT = ("ValueError", "Invalid PDF format")
NOT_FOUND = ("FileNotFoundError", "PDF file not found")
WRONG_PASSWORD = ("ValueError", "Invalid password provided for this PDF")
OUT_OF_BOUNDS = ("IndexError", "Page index out of bounds")
RENDER_FAILED = ("RuntimeError", "Failed to render PDF page")
UNKNOWN = ("RuntimeError", "Unknown PDF engine error")
PLAIN_PAGES = ("ok", [(612.0, 792.0, PLAIN_TEXT, PNG)])


class PdfiumDecides(NamedTuple):
    """The outcome of a malformed page whose fate differs between PDFium builds:
    `loads` when the build in use loads page `index` of the case's fixture,
    `refused` when it does not."""

    index: int
    loads: tuple
    refused: tuple


def refused(member: str) -> tuple[str, str]:
    """pybind11's TypeError for arguments that do not convert, first line."""
    return ("TypeError", f"{member}(): incompatible function arguments. "
                         "The following argument types are supported:")


# (case, fixture whose path is FIXTURE and bytes DATA, call, expected outcome)
CASES = [
    # Truncated copies of the plain fixture: cut inside the header, the
    # objects or before the trailer, nothing can be read; once the trailer is
    # there, PDFium rebuilds the missing cross-reference offsets.
    ("empty", None, "D.load_from_memory(b'')", BAD_FORMAT),
    ("truncated_1", None, "D.load_from_memory(cut(('len', 1)))", BAD_FORMAT),
    ("truncated_header", None, "D.load_from_memory(cut(('len', 8)))", BAD_FORMAT),
    ("truncated_100", None, "D.load_from_memory(cut(('len', 100)))", BAD_FORMAT),
    ("truncated_half", None, "D.load_from_memory(cut(('len', len(PLAIN) // 2)))", BAD_FORMAT),
    ("truncated_before_trailer", None, "D.load_from_memory(cut(('before', b'trailer')))",
     BAD_FORMAT),
    ("truncated_before_startxref", None,
     "pages(D.load_from_memory(cut(('before', b'startxref'))))", PLAIN_PAGES),
    ("truncated_last_byte", None, "pages(D.load_from_memory(cut(('minus', 1))))", PLAIN_PAGES),
    ("random_bytes", None, "D.load_from_memory(random.Random(6).randbytes(65536))", BAD_FORMAT),
    ("random_bytes_after_header", None,
     "D.load_from_memory(b'%PDF-1.7\\n' + random.Random(7).randbytes(65536))", BAD_FORMAT),
    # Broken structure.
    ("broken_xref", "broken_xref", "pages(D.load_from_file(FIXTURE))",
     ("ok", [(612.0, 792.0, "Hello Vellora", PNG)])),
    ("huge_mediabox_size", "huge_mediabox",
     "(lambda p: (p.width, p.height, p.extract_text()))(D.load_from_memory(DATA).get_page(0))",
     ("ok", (1e9, 1e9, ""))),
    # 5e8 x 5e8 pixels: PDFium refuses the bitmap.
    ("huge_mediabox_render_36", "huge_mediabox", "D.load_from_memory(DATA).get_page(0).render(36)",
     RENDER_FAILED),
    # Beyond the 32-bit range before PDFium is asked.
    ("huge_mediabox_render_300", "huge_mediabox",
     "D.load_from_memory(DATA).get_page(0).render(300)", RENDER_FAILED),
    ("nested_tree", "nested_tree", "pages(D.load_from_file(FIXTURE))",
     ("ok", [(612.0, 792.0, "Deep page", PNG)])),
    # The root's second kid is a /Pages node that leads back to the root, and
    # bad_page's second kid a font dictionary: a blank page on some builds,
    # refused by others.
    ("page_tree_cycle_pages", "page_tree_cycle",
     "[(p.width, p.height, p.render(36).data[:8]) for p in"
     " (D.load_from_memory(DATA).get_page(i) for i in (0, 1))]",
     PdfiumDecides(1, ("ok", [(612.0, 792.0, PNG), (612.0, 792.0, PNG)]), UNKNOWN)),
    ("page_tree_cycle_first_page", "page_tree_cycle",
     "(lambda p: (p.width, p.height, p.extract_text(), p.render(36).data[:8]))"
     "(D.load_from_memory(DATA).get_page(0))", ("ok", (612.0, 792.0, "", PNG))),
    ("kid_that_is_not_a_page", "bad_page",
     "(lambda p: (p.width, p.height, p.extract_text(), p.render(36).data[:8]))"
     "(D.load_from_file(FIXTURE).get_page(1))",
     PdfiumDecides(1, ("ok", (612.0, 792.0, "", PNG)), UNKNOWN)),
    ("page_tree_cycle_past_end", "page_tree_cycle",
     "(lambda d: d.get_page(d.page_count))(D.load_from_memory(DATA))", OUT_OF_BOUNDS),
    # Page indices and resolutions at the ends of the 32-bit range.
    ("page_index_int32_max", None, "D.load_from_memory(PLAIN).get_page(2**31 - 1)", OUT_OF_BOUNDS),
    ("page_index_int32_min", None, "D.load_from_memory(PLAIN).get_page(-2**31)", OUT_OF_BOUNDS),
    ("page_index_beyond_int32", None, "D.load_from_memory(PLAIN).get_page(2**31)",
     refused("get_page")),
    ("dpi_int32_max", None, "D.load_from_memory(PLAIN).get_page(0).render(2**31 - 1)",
     RENDER_FAILED),
    ("dpi_int32_min", None, "D.load_from_memory(PLAIN).get_page(0).render(-2**31)", RENDER_FAILED),
    ("dpi_beyond_int32", None, "D.load_from_memory(PLAIN).get_page(0).render(2**31)",
     refused("render")),
    # libpng's limit is 1,000,000 pixels a side. 792 points at 90910 dpi are
    # 1,000,010 pixels high; wide.pdf (14400 x 10 points) is 1,000,000 pixels
    # wide at 5000 dpi and 1,000,200 at 5001, each with a bitmap of over 2 GiB
    # that PDFium refuses. At 360 dpi it is 72,000 pixels wide and renders.
    ("dpi_height_past_libpng_limit", None, "D.load_from_memory(PLAIN).get_page(0).render(90910)",
     RENDER_FAILED),
    ("dpi_width_at_libpng_limit", "wide", "D.load_from_memory(DATA).get_page(0).render(5000)",
     RENDER_FAILED),
    ("dpi_width_past_libpng_limit", "wide", "D.load_from_memory(DATA).get_page(0).render(5001)",
     RENDER_FAILED),
    # strips.pdf pages are 14400 x 0.1 and 0.1 x 14400 points: the same
    # sides with bitmaps of a few MB, so libpng's own limit decides.
    ("strip_width_at_libpng_limit", "strips",
     "(lambda i: (i.width, i.height, i.data[:8]))(D.load_from_memory(DATA).get_page(0).render(5000))",
     ("ok", (1000000, 6, PNG))),
    ("strip_width_past_libpng_limit", "strips",
     "D.load_from_memory(DATA).get_page(0).render(5001)", RENDER_FAILED),
    ("strip_height_past_libpng_limit", "strips",
     "D.load_from_memory(DATA).get_page(1).render(5001)", RENDER_FAILED),
    ("dpi_wide_page", "wide",
     "(lambda i: (i.width, i.height, i.data[:8]))(D.load_from_memory(DATA).get_page(0).render(360))",
     ("ok", (72000, 50, PNG))),
    # Strings with zero bytes: a path cut at the zero would name another file,
    # and a password cut there another password.
    ("path_with_nul", None, "D.load_from_file(PLAIN_PATH + '\\0.txt')", NOT_FOUND),
    ("path_bytes_with_nul", None, "D.load_from_file(PLAIN_PATH.encode() + b'\\0')", NOT_FOUND),
    ("password_with_nul", "encrypted", "D.load_from_file(FIXTURE, 'secret\\0')", WRONG_PASSWORD),
    ("password_with_nul_memory", "encrypted", "D.load_from_memory(DATA, 'secret\\0x')",
     WRONG_PASSWORD),
    ("password_with_nul_not_needed", None, "D.load_from_memory(PLAIN, '\\0').page_count",
     ("ok", 1)),
    ("edits_with_nul", None, "D.load_from_memory(PLAIN).apply_edits('{\\0}')", ("ok", None)),
    # Strings that UTF-8 cannot encode never reach the engine.
    ("path_unpaired_surrogate", None, "D.load_from_file(PLAIN_PATH + '\\udc80')",
     refused("load_from_file")),
    ("password_unpaired_surrogate", "encrypted", "D.load_from_file(FIXTURE, '\\ud800')",
     refused("load_from_file")),
    ("memory_password_unpaired_surrogate", None, "D.load_from_memory(PLAIN, 'x\\udfff')",
     refused("load_from_memory")),
    ("edits_unpaired_surrogate", None, "D.load_from_memory(PLAIN).apply_edits('\\ud83d')",
     refused("apply_edits")),
    # Data of the wrong type.
    ("data_as_str", None, "D.load_from_memory(PLAIN.decode('latin-1'))",
     refused("load_from_memory")),
    ("data_as_bytearray", None, "D.load_from_memory(bytearray(PLAIN))",
     refused("load_from_memory")),
]


@pytest.mark.parametrize(("fixture", "call", "expected"),
                         [pytest.param(*case[1:], id=case[0]) for case in CASES])
def test_bad_input_gets_its_answer_and_leaves_the_module_working(run_python, pdf,
                                                                 pdfium_loads_page, fixture, call,
                                                                 expected):
    if isinstance(expected, PdfiumDecides):
        loads = pdfium_loads_page(fixture, expected.index)
        expected = expected.loads if loads else expected.refused
    result = run_python(CHILD.replace("ACTION", call), pdf("plain"), pdf(fixture or "plain"))
    assert result.returncode == 0, result.stderr
    tagged = {line.split(" ", 1)[0]: line for line in result.stdout.splitlines()
              if line.startswith(("OUTCOME ", "HEALTHY"))}
    assert tagged.get("OUTCOME") == f"OUTCOME {expected!r}", result.stdout
    assert "HEALTHY" in tagged, result.stdout + result.stderr
