/*
 * Draws a page into a bitmap at the requested resolution and returns it as PNG. The scaled size is
 * checked before it is cast to pixels, then the bitmap is created, filled, drawn on and encoded.
 * An unusable size, a missing bitmap or an empty PNG gives RenderFailed, while an exception from
 * the encoder passes through.
 */
#include <fpdfview.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>

#include "core/parser/pdfium_page.hpp"
#include "core/parser/png_encoder.hpp"

namespace vellora::parser {

namespace {

constexpr double points_per_inch = 72.0;
constexpr unsigned long opaque_white = 0xFFFFFFFF;
constexpr int alpha_channel = 1;

// Destroys the bitmap also when encoding throws.
struct BitmapDeleter {
    void operator()(FPDF_BITMAP bitmap) const noexcept { FPDFBitmap_Destroy(bitmap); }
};
using ScopedBitmap = std::unique_ptr<std::remove_pointer_t<FPDF_BITMAP>, BitmapDeleter>;

// Whether truncating `value` toward zero gives a 32-bit signed integer.
bool truncates_to_int32(double value) {
    // An out-of-range cast would be undefined behaviour. The bounds are exclusive and one wider
    // than the type: 2147483647.9 passes because it truncates to the maximum, 2147483648.0 does
    // not.
    return std::isfinite(value) &&
           value > static_cast<double>(std::numeric_limits<std::int32_t>::min()) - 1.0 &&
           value < static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 1.0;
}

}  // namespace

Result<PageImage> PdfiumPage::render(std::int32_t dpi) const {
    if (page == nullptr) {
        return fail(EngineError::Unknown);
    }
    // The scale first, then each side: trunc(612 * (110 / 72.0)) is 934, not 935.
    const double scale = static_cast<double>(dpi) / points_per_inch;
    const double scaled_width = width() * scale;
    const double scaled_height = height() * scale;
    if (!truncates_to_int32(scaled_width) || !truncates_to_int32(scaled_height)) {
        return fail(EngineError::RenderFailed);
    }
    const auto w = static_cast<std::int32_t>(scaled_width);
    const auto h = static_cast<std::int32_t>(scaled_height);

    // A dpi of 0 passes the range test but gives a 0 by 0 size, for which PDFium creates no
    // bitmap.
    ScopedBitmap bitmap(FPDFBitmap_Create(w, h, alpha_channel));
    if (!bitmap) {
        return fail(EngineError::RenderFailed);
    }
    FPDFBitmap_FillRect(bitmap.get(), 0, 0, w, h, opaque_white);
    // Flags 0: no annotations, no other options.
    FPDF_RenderPageBitmap(bitmap.get(), page, 0, 0, w, h, 0, 0);
    const auto* pixels = static_cast<const std::uint8_t*>(FPDFBitmap_GetBuffer(bitmap.get()));
    const int stride = FPDFBitmap_GetStride(bitmap.get());
    ByteArray png = encode_png(pixels, w, h, stride);
    // `pixels` points into the bitmap, so it can be released only after encoding.
    bitmap.reset();
    if (png.empty()) {
        return fail(EngineError::RenderFailed);
    }
    return PageImage{w, h, std::move(png)};
}

}  // namespace vellora::parser
