#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellora {

using ByteArray = std::vector<std::uint8_t>;

// A point in page space, in PDF points (1/72 inch).
struct Point2D {
    double x = 0.0;
    double y = 0.0;
};

// A point in device space, in pixels.
struct DevicePoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The six document information strings, UTF-8, as the document stores them.
struct DocumentMetadata {
    std::string title;
    std::string author;
    std::string creator;
    std::string producer;
    std::string creation_date;
    std::string modification_date;
};

// A rendered page: its size in pixels and the bytes of a complete PNG file.
struct PageImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    ByteArray data;
};

}  // namespace vellora
