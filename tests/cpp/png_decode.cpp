/*
 * Reads PNG files back for the tests in two independent ways. decode_png() runs libpng over a
 * memory buffer, first the header and then the rows, and returns an image only when both stages
 * succeed. png_chunk_types() walks the chunk framing by hand, without libpng.
 */
#include "png_decode.hpp"

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace vellora::test {

namespace {

// A borrowed view of the file; offset never exceeds size, which keeps the subtraction in
// read_from_memory() from wrapping.
struct ReadSource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t offset;
};

void read_from_memory(png_structp png, png_bytep out, std::size_t length) {
    auto* source = static_cast<ReadSource*>(png_get_io_ptr(png));
    if (length > source->size - source->offset) {
        // Does not return: libpng jumps to the setjmp point of the stage that is running.
        png_error(png, "read past the end of the file");
    }
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

struct Header {
    png_uint_32 width;
    png_uint_32 height;
    int bit_depth;
    int color_type;
    int interlace_method;
    int compression_method;
    int filter_method;
    int channels;
    std::size_t row_bytes;
};

// These two frames hold nothing with a destructor, so libpng's long jump out
// of an error skips nothing.
bool read_header(png_structp png, png_infop info, ReadSource* source, Header* header) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_read_fn(png, source, &read_from_memory);
    png_read_info(png, info);
    png_get_IHDR(png, info, &header->width, &header->height, &header->bit_depth,
                 &header->color_type, &header->interlace_method, &header->compression_method,
                 &header->filter_method);
    header->channels = png_get_channels(png, info);
    header->row_bytes = png_get_rowbytes(png, info);
    return true;
}

bool read_rows(png_structp png, png_infop info, png_bytepp rows) {
    // Set anew for this stage, because the point set in read_header() died when that function
    // returned.
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_read_image(png, rows);
    // Reads on to IEND, so a file damaged after its pixel data is rejected too.
    png_read_end(png, info);
    return true;
}

// Most significant byte first: 00 00 01 02 gives 258.
std::uint32_t big_endian(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

Rgba DecodedPng::at(std::uint32_t x, std::uint32_t y) const {
    if (bit_depth != 8 || channels != 4 || x >= width || y >= height) {
        throw std::out_of_range("no such RGBA pixel");
    }
    // Widened before multiplying, so large images do not overflow 32 bits. In an image 3 pixels
    // wide, (2, 1) starts at (1 * 3 + 2) * 4 = 20.
    const std::size_t offset = (std::size_t{y} * width + x) * 4;
    return {pixels[offset], pixels[offset + 1], pixels[offset + 2], pixels[offset + 3]};
}

std::optional<DecodedPng> decode_png(const ByteArray& file) {
    // With no handlers given, libpng's default error handling applies, which ends in the jump that
    // the two stages catch.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return std::nullopt;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return std::nullopt;
    }
    ReadSource source{file.data(), file.size(), 0};
    Header header{};
    std::optional<DecodedPng> decoded;
    if (read_header(png, info, &source, &header)) {
        DecodedPng image;
        image.width = header.width;
        image.height = header.height;
        image.bit_depth = header.bit_depth;
        image.color_type = header.color_type;
        image.interlace_method = header.interlace_method;
        image.compression_method = header.compression_method;
        image.filter_method = header.filter_method;
        image.channels = header.channels;
        image.pixels.resize(header.row_bytes * header.height);
        std::vector<png_bytep> rows(header.height);
        for (std::size_t y = 0; y < rows.size(); ++y) {
            // libpng writes through these pointers, so the pixel buffer must not be resized after
            // this.
            rows[y] = image.pixels.data() + y * header.row_bytes;
        }
        if (read_rows(png, info, rows.data())) {
            decoded = std::move(image);
        }
    }
    // Reached after success and failure alike, so both structures are released once.
    png_destroy_read_struct(&png, &info, nullptr);
    return decoded;
}

// Checks framing only: the CRCs are not verified and chunk order is not judged.
std::vector<std::string> png_chunk_types(const ByteArray& file) {
    if (file.size() < sizeof(signature) ||
        std::memcmp(file.data(), signature, sizeof(signature)) != 0) {
        return {};
    }
    std::vector<std::string> types;
    std::size_t offset = sizeof(signature);
    while (offset < file.size()) {
        // length, type, data, CRC
        if (file.size() - offset < 12) {
            return {};
        }
        const std::size_t length = big_endian(file.data() + offset);
        // Subtracting avoids overflow from a huge stated length. The 12 bytes are already known to
        // be there, so the left side cannot wrap.
        if (file.size() - offset - 12 < length) {
            return {};
        }
        types.emplace_back(reinterpret_cast<const char*>(file.data() + offset + 4), 4);
        // An IHDR with 13 data bytes at offset 8 moves the offset to 8 + 12 + 13 = 33.
        offset += 12 + length;
    }
    return types;
}

}  // namespace vellora::test
