#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/value_types.hpp"

namespace vellora::test {

using Rgba = std::array<std::uint8_t, 4>;

// A PNG file as libpng's read interface sees it, with no transformation.
struct DecodedPng {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bit_depth = 0;
    int color_type = 0;
    int interlace_method = 0;
    int compression_method = 0;
    int filter_method = 0;
    int channels = 0;
    // Rows top to bottom, each width * channels bytes.
    std::vector<std::uint8_t> pixels;

    // The pixel at column x of row y; only for 8-bit RGBA images.
    Rgba at(std::uint32_t x, std::uint32_t y) const;
};

// Decodes `file` with libpng; nullopt when libpng reports an error.
std::optional<DecodedPng> decode_png(const ByteArray& file);

// The chunk types in file order, read from the chunk framing itself; empty
// when the signature is wrong or a chunk runs past the end.
std::vector<std::string> png_chunk_types(const ByteArray& file);

}  // namespace vellora::test
