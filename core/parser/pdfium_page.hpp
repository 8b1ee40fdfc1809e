#pragma once

#include <fpdf_text.h>
#include <fpdfview.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/pdf_page.hpp"

namespace vellora::parser {

class PdfiumDocument;

// A PDFium page. Holds its document, so the PDFium document outlives the page.
class PdfiumPage : public PdfPage {
public:
    PdfiumPage(FPDF_PAGE handle, std::int32_t index,
               std::shared_ptr<PdfiumDocument> document) noexcept;
    ~PdfiumPage() override;

    PdfiumPage(PdfiumPage&& other);
    PdfiumPage& operator=(PdfiumPage&& other);

    double width() const override;
    double height() const override;
    Result<PageImage> render(std::int32_t dpi) const override;
    Result<std::string> extract_text() override;
    DevicePoint page_to_device(const Point2D& page_point, std::int32_t device_width,
                               std::int32_t device_height, std::int32_t rotate) const override;
    Point2D device_to_page(const DevicePoint& device_point, std::int32_t device_width,
                           std::int32_t device_height, std::int32_t rotate) const override;

private:
    // Creates the text page on first need; a failure is retried next time.
    void load_text_page();
    // Closes the text page, then the page. Caller holds `mutex`.
    void close_handles() noexcept;

    // Declared first so that it is released last, after both handles are closed.
    std::shared_ptr<PdfiumDocument> owner_document;
    FPDF_PAGE page = nullptr;
    FPDF_TEXTPAGE text_page = nullptr;
    std::int32_t page_index = 0;
    std::recursive_mutex mutex;
};

}  // namespace vellora::parser
