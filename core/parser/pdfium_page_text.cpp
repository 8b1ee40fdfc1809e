/*
 * Extracts a page's text through a PDFium text page that is created on first use and kept for
 * later calls until the page closes its handles.
 */
#include <mutex>
#include <vector>

#include "core/parser/pdfium_page.hpp"
#include "core/parser/utf16.hpp"

namespace vellora::parser {

void PdfiumPage::load_text_page() {
    std::lock_guard lock(mutex);
    if (text_page == nullptr && page != nullptr) {
        text_page = FPDFText_LoadPage(page);
    }
}

Result<std::string> PdfiumPage::extract_text() {
    if (page == nullptr) {
        return fail(EngineError::Unknown);
    }
    load_text_page();
    if (text_page == nullptr) {
        return fail(EngineError::Unknown);
    }
    const int count = FPDFText_CountChars(text_page);
    // A page without characters is a success with empty text, not an error.
    if (count <= 0) {
        return std::string();
    }
    // One unit more than the characters for the terminator PDFium writes.
    std::vector<std::uint16_t> buffer(static_cast<std::size_t>(count) + 1, 0);
    const int written = FPDFText_GetText(text_page, 0, count, buffer.data());
    if (written <= 0) {
        return std::string();
    }
    // `written` counts the terminator too; the conversion stops at that zero, so it never reaches
    // the result.
    return utf16_to_utf8(buffer.data(), static_cast<std::size_t>(written));
}

}  // namespace vellora::parser
