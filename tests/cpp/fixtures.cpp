/*
 * Resolves fixture names to files and opens them through the engine, turning a failed load into an
 * exception. The functions that take a name build on fixture_path, which prefixes the directory
 * compiled in as VELLORA_FIXTURE_DIR. Helpers that return a value cannot use gtest's ASSERT
 * macros, so they throw, and gtest reports the exception as a failure of the running test.
 */
#include "fixtures.hpp"

#include <fpdfview.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vellora::test {

std::string fixture_path(std::string_view name) {
    return std::string(VELLORA_FIXTURE_DIR) + "/" + std::string(name);
}

ByteArray read_fixture(std::string_view name) {
    std::ifstream in(fixture_path(name), std::ios::binary);
    if (!in) {
        throw std::runtime_error("missing fixture " + std::string(name));
    }
    return ByteArray(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::shared_ptr<PdfDocument> open_fixture(std::string_view name) {
    auto document = load_from_file(fixture_path(name), "");
    if (!document) {
        throw std::runtime_error("fixture " + std::string(name) + " does not open: error " +
                                 std::to_string(static_cast<int>(document.error())));
    }
    return *std::move(document);
}

std::shared_ptr<PdfPage> open_page(PdfDocument& document, std::int32_t index) {
    auto page = document.get_page(index);
    if (!page) {
        throw std::runtime_error("page " + std::to_string(index) + " does not open: error " +
                                 std::to_string(static_cast<int>(page.error())));
    }
    return *std::move(page);
}

bool pdfium_loads_page(std::string_view name, std::int32_t index) {
    // Stays open until the return, so the engine's own document outlives the direct PDFium calls
    // below.
    const auto engine_document = open_fixture(name);
    FPDF_DOCUMENT document = FPDF_LoadDocument(fixture_path(name).c_str(), nullptr);
    if (document == nullptr) {
        throw std::runtime_error("PDFium does not load " + std::string(name));
    }
    FPDF_PAGE page = FPDF_LoadPage(document, index);
    const bool loads = page != nullptr;
    // The page goes before its document; a null page is the false answer, not an error.
    if (page != nullptr) {
        FPDF_ClosePage(page);
    }
    FPDF_CloseDocument(document);
    return loads;
}

}  // namespace vellora::test
