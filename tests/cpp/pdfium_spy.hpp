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
// FPDFText_LoadPage, FPDF_SaveWithVersion, FPDFBitmap_Create.
void fail_next(std::string_view function, int times = 1);

// The next FPDF_GetLastError returns `code` instead of PDFium's own.
void force_last_error(unsigned long code);

}  // namespace vellora::test::spy
