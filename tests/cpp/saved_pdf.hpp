#pragma once

#include <gtest/gtest.h>

#include <cstddef>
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

// Two saves of a document that did not change in between. PDFium may write a
// fresh file identifier into every incremental update of a file that has none
// (build 8073 does, 5058 repeats one), so the saves must be equal except
// inside /ID hex strings: same length, the /ID strings at the same places in
// both, and every byte that differs inside one of them.
::testing::AssertionResult same_save(const ByteArray& first, const ByteArray& second);

// Whether the update after the first `loaded` bytes of `save` has a
// cross-reference section without entries ("xref" and then "trailer"), as
// builds before 8073 write for a document that did not change.
bool update_has_empty_xref(const ByteArray& save, std::size_t loaded);

// `qpdf --check` of `bytes` reports no error, and qpdf writes its own copy of
// the document into `rewritten`. Warnings are allowed: the empty
// cross-reference section of update_has_empty_xref() is one, after which
// qpdf reads the file by scanning its objects.
::testing::AssertionResult qpdf_reads(const ByteArray& bytes, ByteArray& rewritten);

// `bytes` load from memory as a document with the page count, page sizes,
// page texts and information of `expected`.
::testing::AssertionResult reads_back_as(const ByteArray& bytes, PdfDocument& expected);

}  // namespace vellora::test
