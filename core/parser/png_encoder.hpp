#pragma once

#include <cstdint>

#include "core/value_types.hpp"

namespace vellora::parser {

// Encodes a top-down BGRA bitmap as an 8-bit RGBA PNG file with libpng's
// defaults. Returns an empty array when libpng reports an error; throws
// std::bad_alloc when memory runs out.
ByteArray encode_png(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                     std::int32_t stride);

}  // namespace vellora::parser
