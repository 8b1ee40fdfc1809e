#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/pdf_document.hpp"
#include "core/value_types.hpp"

// Checks on what save_incremental gives: what the engine promises of a save,
// not the bytes one PDFium build happens to write.
namespace vellora::test {

// True when `bytes` begins with all of `prefix`.
bool starts_with(const ByteArray& bytes, const ByteArray& prefix);

// [begin, end) of the digits of every hex string in an `/ID [<..> <..>]`
// array of `bytes`, in the order they occur.
std::vector<std::pair<std::size_t, std::size_t>> id_string_spans(const ByteArray& bytes);

// Two saves of the same unchanged bytes. PDFium may write a fresh file
// identifier into the incremental update of a file that has none (build 8073
// into every save, 5058 once for each loaded document), so the saves must be
// equal except inside /ID hex strings: same length, the /ID strings at the
// same places in both, and every byte that differs inside one of them.
::testing::AssertionResult same_save(const ByteArray& first, const ByteArray& second);

// Whether the update after the first `loaded` bytes of `save` has a
// cross-reference section without entries ("xref" and then "trailer"), as
// builds before 8073 write for a document that did not change.
bool update_has_empty_xref(const ByteArray& save, std::size_t loaded);

// `qpdf --check` of `bytes`, whose first `loaded` bytes are the loaded file,
// finds nothing wrong (exit status 0), and qpdf writes its own copy of the
// document into `rewritten`. Warnings alone (status 3) pass only where the
// update has the empty cross-reference section of update_has_empty_xref():
// qpdf warns of that section and rebuilds the table from the objects, and its
// status cannot tell that warning from one of real damage.
::testing::AssertionResult qpdf_reads(const ByteArray& bytes, std::size_t loaded,
                                      ByteArray& rewritten);

// The major version of the qpdf on PATH, 0 when `qpdf --version` tells none.
int qpdf_major_version();

// PDFium's own incremental save of `bytes` (FPDF_SaveWithVersion, as the
// engine calls it) loaded from exactly those bytes, written into a sink of
// this file's own: what save_incremental must give for the same input, up to
// the /ID of same_save(), when it saves straight after loading. Only then:
// PDFium may write into the update the objects it has parsed since loading
// (8073 writes the information dictionary once it was read, the page tree
// once a page was loaded). It calls PDFium through the spy like any caller,
// so take it before spy::reset() in a test that counts calls. Throws when
// PDFium does not load or save the bytes.
ByteArray pdfium_save(const ByteArray& bytes, const std::string& password = "");

// `bytes` load from memory as a document with the page count, page sizes,
// page texts and information of `expected`.
::testing::AssertionResult reads_back_as(const ByteArray& bytes, PdfDocument& expected);

}  // namespace vellora::test
