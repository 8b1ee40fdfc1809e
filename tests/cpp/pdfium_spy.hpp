#pragma once

#include <string>
#include <string_view>
#include <vector>

// The test binaries define PDFium's entry points themselves (pdfium_spy.cpp);
// the engine, linked statically into them, calls these, which forward to the
// real library. That lets a test count calls, see their order and make a call
// fail, without any seam in the engine.
namespace vellora::test::spy {

// Calls of `function` since the last reset().
int count(std::string_view function);

// Every spied call since the last reset(), in order.
const std::vector<std::string>& events();

// Forgets counts and events and cancels every injected failure.
void reset();

// The next `times` calls of `function` fail as PDFium reports failure: a null
// handle, or 0 for FPDF_SaveWithVersion (after writing a partial block).
// Spied: FPDF_LoadDocument, FPDF_LoadMemDocument, FPDF_LoadPage,
// FPDFText_LoadPage, FPDF_SaveWithVersion, FPDFBitmap_Create,
// FPDF_PageToDevice, FPDF_DeviceToPage.
void fail_next(std::string_view function, int times = 1);

// The next FPDF_GetLastError returns `code` instead of PDFium's own.
void force_last_error(unsigned long code);

// The numeric arguments of the last call of `function`, in declaration order
// and without handles or output pointers. Recorded for FPDFBitmap_Create,
// FPDFBitmap_FillRect, FPDF_RenderPageBitmap, FPDF_PageToDevice,
// FPDF_DeviceToPage and FPDF_SaveWithVersion (flags, version).
// FPDF_PageToDevice and FPDF_DeviceToPage can also be made to fail with
// fail_next(): they then return false and leave their outputs alone.
const std::vector<double>& arguments(std::string_view function);

// During the next FPDF_SaveWithVersion, the spy stands between PDFium and the
// engine's write callback, and from block number `from_block` (0 is the
// first) on makes every C++ allocation inside that callback fail. With
// `hide_refusal`, PDFium is told each such block was written, as if it had
// ignored the callback's answer.
void exhaust_memory_in_write_block(int from_block, bool hide_refusal);

// Blocks for which the engine's write callback returned 0 during the last
// save that exhaust_memory_in_write_block() applied to.
int refused_write_blocks();

}  // namespace vellora::test::spy
