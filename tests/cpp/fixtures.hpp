#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/pdf_document.hpp"
#include "core/value_types.hpp"

namespace vellora::test {

// Path of a fixture PDF made by tests/fixtures/make_fixtures.py.
std::string fixture_path(std::string_view name);

// The bytes of a fixture PDF.
ByteArray read_fixture(std::string_view name);

// The fixture opened from its file; throws when it does not open.
std::shared_ptr<PdfDocument> open_fixture(std::string_view name);

// Page `index` of `document`; throws when get_page fails.
std::shared_ptr<PdfPage> open_page(PdfDocument& document, std::int32_t index);

// Whether the PDFium build in use loads page `index` of the fixture, asked of
// PDFium itself: what it makes of a malformed page differs between builds.
// Opens the fixture through the engine first, so that PDFium is initialised.
bool pdfium_loads_page(std::string_view name, std::int32_t index);

}  // namespace vellora::test
