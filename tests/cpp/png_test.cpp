#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "core/parser/png_encoder.hpp"
#include "alloc_failure.hpp"
#include "png_decode.hpp"

namespace vellora {
namespace {

using parser::encode_png;

// A 3 x 2 top-down bitmap in blue, green, red, alpha order, with four bytes
// of padding after each row.
constexpr std::int32_t bitmap_width = 3;
constexpr std::int32_t bitmap_height = 2;
constexpr std::int32_t bitmap_stride = 16;

std::vector<std::uint8_t> small_bitmap() {
    return {
        // row 0: blue, green, red; padding
        255, 0, 0, 255,   0, 255, 0, 255,   0, 0, 255, 255,   7, 7, 7, 7,
        // row 1: half-transparent grey, white, BGRA 1 2 3 4; padding
        128, 128, 128, 128,   255, 255, 255, 255,   1, 2, 3, 4,   9, 9, 9, 9,
    };
}

TEST(EncodePngTest, WritesRgbaFromBgraRowsAndLeavesTheBitmapAlone) {
    const std::vector<std::uint8_t> bitmap = small_bitmap();
    const ByteArray png = encode_png(bitmap.data(), bitmap_width, bitmap_height, bitmap_stride);
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(bitmap, small_bitmap());

    auto decoded = test::decode_png(png);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width, 3u);
    EXPECT_EQ(decoded->height, 2u);
    EXPECT_EQ(decoded->at(0, 0), (test::Rgba{0, 0, 255, 255}));
    EXPECT_EQ(decoded->at(1, 0), (test::Rgba{0, 255, 0, 255}));
    EXPECT_EQ(decoded->at(2, 0), (test::Rgba{255, 0, 0, 255}));
    EXPECT_EQ(decoded->at(0, 1), (test::Rgba{128, 128, 128, 128}));
    EXPECT_EQ(decoded->at(1, 1), (test::Rgba{255, 255, 255, 255}));
    EXPECT_EQ(decoded->at(2, 1), (test::Rgba{3, 2, 1, 4}));
}

TEST(EncodePngTest, WritesNoAncillaryChunk) {
    const std::vector<std::uint8_t> bitmap = small_bitmap();
    const ByteArray png = encode_png(bitmap.data(), bitmap_width, bitmap_height, bitmap_stride);
    EXPECT_EQ(test::png_chunk_types(png), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

struct LimitCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    bool encodes;
};

class EncodePngLimitTest : public ::testing::TestWithParam<LimitCase> {};

// libpng's default limit is 1,000,000 pixels a side; its error comes back
// through the recovery point as an empty result.
TEST_P(EncodePngLimitTest, HonoursLibpngsDefaultLimit) {
    const LimitCase& c = GetParam();
    const std::int32_t stride = c.width * 4;
    const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) *
                                               static_cast<std::size_t>(c.height),
                                           255);
    const ByteArray png = encode_png(pixels.data(), c.width, c.height, stride);
    EXPECT_EQ(!png.empty(), c.encodes);
    if (c.encodes) {
        auto decoded = test::decode_png(png);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->width, static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(decoded->height, static_cast<std::uint32_t>(c.height));
    }
}

INSTANTIATE_TEST_SUITE_P(Sides, EncodePngLimitTest,
                         ::testing::Values(LimitCase{"WidthAtLimit", 1000000, 1, true},
                                           LimitCase{"WidthPastLimit", 1000001, 1, false},
                                           LimitCase{"HeightAtLimit", 1, 1000000, true},
                                           LimitCase{"HeightPastLimit", 1, 1000001, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Memory running out at any C++ allocation of the encoder, also inside the
// write callback that libpng calls, comes out of encode_png as std::bad_alloc
// and never through libpng's frames (under AddressSanitizer, nothing leaks).
TEST(EncodePngMemoryTest, EveryAllocationFailureIsBadAlloc) {
    const std::vector<std::uint8_t> bitmap = small_bitmap();
    int failures = 0;
    bool encoded = false;
    for (int successes = 0; successes < 64; ++successes) {
        SCOPED_TRACE("allocations allowed: " + std::to_string(successes));
        ByteArray png;
        bool threw = false;
        int refused = 0;
        {
            test::alloc::ScopedFailure failure(successes);
            try {
                png = encode_png(bitmap.data(), bitmap_width, bitmap_height, bitmap_stride);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            refused = test::alloc::refused();
        }
        if (refused == 0) {
            // Enough allocations for the whole file.
            EXPECT_FALSE(threw);
            EXPECT_TRUE(test::decode_png(png).has_value());
            encoded = true;
            break;
        }
        EXPECT_TRUE(threw);
        ++failures;
    }
    EXPECT_TRUE(encoded);
    // The row table and at least one growth of the output were made to fail.
    EXPECT_GE(failures, 2);
}

}  // namespace
}  // namespace vellora
