/*
 * Owns a PDFium page handle and its text page, and converts points between page and device space.
 * The handles are closed before the reference to the document is dropped, because the document
 * must still be open at that moment. A moved-from page has a null handle and answers with zero
 * sizes and zero points.
 */
#include "core/parser/pdfium_page.hpp"

#include <utility>

#include "core/parser/pdfium_document.hpp"

namespace vellora::parser {

PdfiumPage::PdfiumPage(FPDF_PAGE handle, std::int32_t index,
                       std::shared_ptr<PdfiumDocument> document) noexcept
    : owner_document(std::move(document)), page(handle), page_index(index) {}

PdfiumPage::~PdfiumPage() {
    std::lock_guard lock(mutex);
    close_handles();
    // owner_document is released after this body, once the handles are closed.
}

// A mutex cannot be moved, so the new page starts with its own and takes over the handles, the
// index and the document.
PdfiumPage::PdfiumPage(PdfiumPage&& other) : PdfPage() { *this = std::move(other); }

PdfiumPage& PdfiumPage::operator=(PdfiumPage&& other) {
    if (this == &other) {
        return *this;
    }
    std::lock_guard lock(mutex);
    close_handles();
    page = std::exchange(other.page, nullptr);
    text_page = std::exchange(other.text_page, nullptr);
    page_index = std::exchange(other.page_index, 0);
    // Releases this page's previous document only now, after its page is closed.
    owner_document = std::exchange(other.owner_document, nullptr);
    return *this;
}

// The text page was built from the page, so it goes first. Each handle is nulled once closed,
// which makes a second call do nothing.
void PdfiumPage::close_handles() noexcept {
    if (text_page != nullptr) {
        FPDFText_ClosePage(text_page);
        text_page = nullptr;
    }
    if (page != nullptr) {
        FPDF_ClosePage(page);
        page = nullptr;
    }
}

double PdfiumPage::width() const {
    return page == nullptr ? 0.0 : static_cast<double>(FPDF_GetPageWidthF(page));
}

double PdfiumPage::height() const {
    return page == nullptr ? 0.0 : static_cast<double>(FPDF_GetPageHeightF(page));
}

// Page space starts at the bottom left, device space at the top left: an unrotated 612 by 792 page
// with its box at the origin, shown at that size, maps (0, 792) to (0, 0).
DevicePoint PdfiumPage::page_to_device(const Point2D& page_point, std::int32_t device_width,
                                       std::int32_t device_height, std::int32_t rotate) const {
    if (page == nullptr) {
        return {};
    }
    // PDFium leaves the outputs alone when it refuses; the zeros are the answer then.
    int device_x = 0;
    int device_y = 0;
    FPDF_PageToDevice(page, 0, 0, device_width, device_height, rotate, page_point.x, page_point.y,
                      &device_x, &device_y);
    return {device_x, device_y};
}

Point2D PdfiumPage::device_to_page(const DevicePoint& device_point, std::int32_t device_width,
                                   std::int32_t device_height, std::int32_t rotate) const {
    if (page == nullptr) {
        return {};
    }
    double page_x = 0.0;
    double page_y = 0.0;
    FPDF_DeviceToPage(page, 0, 0, device_width, device_height, rotate, device_point.x,
                      device_point.y, &page_x, &page_y);
    return {page_x, page_y};
}

}  // namespace vellora::parser
