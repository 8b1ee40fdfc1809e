// libFuzzer target for the engine: every input is a candidate PDF. It goes
// through the whole engine surface that a caller can reach with untrusted
// bytes, checks what must hold for any input, and loads the saved
// incremental update again.
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "core/pdf_document.hpp"
#include "core/pdf_page.hpp"
#include "tests/cpp/strict_utf8.hpp"

namespace {

// Bounds per input, so that one input costs milliseconds, not seconds.
constexpr std::int32_t max_pages = 4;
constexpr std::int32_t small_dpi = 9;
// PDFium allocates the whole bitmap before drawing: a page with a huge
// MediaBox would make it ask for gigabytes. Such a page is drawn at 1 dpi or,
// beyond that budget, only at sizes the engine must refuse before PDFium.
constexpr double max_render_pixels = 4.0 * 1024 * 1024;
constexpr double points_per_inch = 72.0;

// A broken promise of the engine: stop here, so libFuzzer keeps the input.
[[noreturn]] void violated() { __builtin_trap(); }

void require(bool condition) {
    if (!condition) {
        violated();
    }
}

// The engine's own size rule: the scale first, then each side, truncated.
double scaled(double points, std::int32_t dpi) {
    return points * (static_cast<double>(dpi) / points_per_inch);
}

bool fits_int32(double value) {
    return std::isfinite(value) &&
           value > static_cast<double>(std::numeric_limits<std::int32_t>::min()) - 1.0 &&
           value < static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 1.0;
}

bool has_png_signature(const vellora::ByteArray& data) {
    constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return data.size() > signature.size() &&
           std::equal(signature.begin(), signature.end(), data.begin());
}

void render_and_check(const vellora::PdfPage& page, std::int32_t dpi) {
    const double w = scaled(page.width(), dpi);
    const double h = scaled(page.height(), dpi);
    const auto image = page.render(dpi);
    if (!fits_int32(w) || !fits_int32(h)) {
        // Refused before PDFium is asked for a bitmap.
        require(!image && image.error() == vellora::EngineError::RenderFailed);
        return;
    }
    if (image) {
        require(image->width == static_cast<std::int32_t>(w));
        require(image->height == static_cast<std::int32_t>(h));
        require(image->width > 0 && image->height > 0);
        require(has_png_signature(image->data));
    } else {
        require(image.error() == vellora::EngineError::RenderFailed);
    }
}

void exercise_page(vellora::PdfPage& page) {
    const double width = page.width();
    const double height = page.height();

    const vellora::DevicePoint device =
        page.page_to_device(vellora::Point2D{width / 2, height / 3}, 200, 100, 0);
    static_cast<void>(page.device_to_page(device, 200, 100, 1));
    static_cast<void>(page.page_to_device(vellora::Point2D{-1e300, 1e300}, -5, 7, 3));
    static_cast<void>(page.device_to_page(
        vellora::DevicePoint{std::numeric_limits<std::int32_t>::max(),
                             std::numeric_limits<std::int32_t>::min()},
        0, 0, 9));

    for (const std::int32_t dpi : {small_dpi, 1}) {
        const double pixels = scaled(width, dpi) * scaled(height, dpi);
        if (std::isfinite(pixels) && std::fabs(pixels) <= max_render_pixels) {
            render_and_check(page, dpi);
            break;
        }
    }
    // Sizes the engine must refuse without drawing (or, for a tiny page, draw).
    for (const std::int32_t dpi : {0, std::numeric_limits<std::int32_t>::max()}) {
        const double pixels = scaled(width, dpi) * scaled(height, dpi);
        const bool cheap = std::isfinite(pixels) && std::fabs(pixels) <= max_render_pixels;
        if (cheap || !fits_int32(scaled(width, dpi)) || !fits_int32(scaled(height, dpi))) {
            render_and_check(page, dpi);
        }
    }

    // The text page is made once and reused: a second read gives the same text.
    const auto text = page.extract_text();
    const auto again = page.extract_text();
    require(text.has_value() == again.has_value());
    if (text) {
        require(vellora::test::is_strict_utf8(*text));
        require(*text == *again);
    } else {
        require(text.error() == vellora::EngineError::Unknown);
    }
}

void check_metadata(const vellora::PdfDocument& document) {
    const vellora::DocumentMetadata info = document.metadata();
    for (const std::string* field : {&info.title, &info.author, &info.creator, &info.producer,
                                     &info.creation_date, &info.modification_date}) {
        require(vellora::test::is_strict_utf8(*field));
    }
}

void exercise_document(std::shared_ptr<vellora::PdfDocument> document,
                       const std::string& password, bool reload) {
    const std::int32_t count = document->page_count();
    // The first page outlives the caller's reference to the document.
    std::shared_ptr<vellora::PdfPage> kept;
    for (std::int32_t i = 0; i < count && i < max_pages; ++i) {
        if (auto page = document->get_page(i)) {
            exercise_page(**page);
            if (!kept) {
                kept = std::move(*page);
            }
        } else {
            require(page.error() == vellora::EngineError::Unknown);
        }
    }
    // Out-of-range indices are refused before PDFium is asked.
    for (const std::int32_t index : {count, -1, std::numeric_limits<std::int32_t>::max()}) {
        if (index >= count || index < 0) {
            const auto page = document->get_page(index);
            require(!page && page.error() == vellora::EngineError::PageIndexOutOfBounds);
        }
    }
    check_metadata(*document);
    require(document->apply_edits("{\"bad\": ").has_value());
    require(document->page_count() == count);

    auto saved = document->save_incremental();
    if (!saved) {
        require(saved.error() == vellora::EngineError::WriteFailed);
    }
    document.reset();
    if (kept) {
        static_cast<void>(kept->width());
        static_cast<void>(kept->extract_text());
        kept.reset();
    }
    if (reload && saved && !saved->empty()) {
        if (auto again = vellora::load_from_memory(*saved, password)) {
            exercise_document(std::move(*again), password, false);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // Failed loads log at error level; the records are still formatted, but
    // go nowhere instead of flooding the fuzzer's output.
    spdlog::set_default_logger(
        std::make_shared<spdlog::logger>("fuzz", std::make_shared<spdlog::sinks::null_sink_mt>()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vellora::ByteArray bytes(data, data + size);
    for (const std::string password : {"", "secret"}) {
        auto document = vellora::load_from_memory(bytes, password);
        if (document) {
            exercise_document(std::move(*document), password, true);
        } else if (size == 0) {
            require(document.error() == vellora::EngineError::InvalidFormat);
        }
    }
    return 0;
}
