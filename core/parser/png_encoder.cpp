#include "core/parser/png_encoder.hpp"

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <exception>
#include <vector>

namespace vellora::parser {

namespace {

struct PngSink {
    ByteArray& bytes;
    // The failure of a write, kept for encode_png to rethrow once libpng is done.
    std::exception_ptr failure;
};

void png_write_to_vector(png_structp png, png_bytep data, std::size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    try {
        sink->bytes.insert(sink->bytes.end(), data, data + length);
        return;
    } catch (...) {
        // No exception may unwind through libpng's C frames.
        sink->failure = std::current_exception();
    }
    // Outside the handler, so nothing of it is live when libpng long-jumps
    // out of this frame.
    png_error(png, "out of memory");
}

void png_flush_noop(png_structp /*png*/) {}

// Every libpng call that can long-jump sits in this frame, which holds no
// object with a destructor: an error jumps back here and skips nothing.
bool write_png(png_structp png, png_infop info, PngSink* sink, png_bytepp rows,
               std::int32_t width, std::int32_t height) {
    if (setjmp(*png_set_longjmp_fn(png, &std::longjmp, sizeof(std::jmp_buf))) != 0) {
        return false;
    }
    png_set_write_fn(png, sink, &png_write_to_vector, &png_flush_noop);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // After the header: libpng swaps blue and red in its own row buffer.
    png_set_bgr(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

ByteArray encode_png(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                     std::int32_t stride) {
    // Built before libpng is involved, so a failed allocation leaves nothing behind.
    std::vector<png_bytep> rows(height > 0 ? static_cast<std::size_t>(height) : 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // libpng only reads the rows; the offset is computed in full address width.
        rows[i] = const_cast<png_bytep>(pixels) + static_cast<std::ptrdiff_t>(i) * stride;
    }

    ByteArray bytes;
    PngSink sink{bytes, nullptr};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return {};
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    const bool written = write_png(png, info, &sink, rows.data(), width, height);
    png_destroy_write_struct(&png, &info);
    if (sink.failure) {
        std::rethrow_exception(sink.failure);
    }
    if (!written) {
        return {};
    }
    return bytes;
}

}  // namespace vellora::parser
