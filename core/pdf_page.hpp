#pragma once

#include <cstdint>
#include <string>

#include "core/result.hpp"
#include "core/value_types.hpp"

namespace vellora {

// One page of an open document. Pages are shared objects handed out by
// PdfDocument::get_page; each keeps its document open while it lives.
class PdfPage {
public:
    virtual ~PdfPage() = default;

    PdfPage(const PdfPage&) = delete;
    PdfPage& operator=(const PdfPage&) = delete;

    // Page size in PDF points.
    virtual double width() const = 0;
    virtual double height() const = 0;

    // The page drawn on white at `dpi` dots per inch, as a PNG image.
    virtual Result<PageImage> render(std::int32_t dpi) const = 0;

    // All text of the page, UTF-8.
    virtual Result<std::string> extract_text() = 0;

    // Conversions for a device rectangle at (0, 0) of the given size;
    // `rotate` is PDFium's orientation code (0 to 3), passed on unchanged.
    virtual DevicePoint page_to_device(const Point2D& page_point, std::int32_t device_width,
                                       std::int32_t device_height, std::int32_t rotate) const = 0;
    virtual Point2D device_to_page(const DevicePoint& device_point, std::int32_t device_width,
                                   std::int32_t device_height, std::int32_t rotate) const = 0;

protected:
    PdfPage() = default;
};

}  // namespace vellora
