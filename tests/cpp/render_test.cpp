/*
 * Tests page rendering from the requested dpi to the finished PNG. Fixture documents are opened
 * and rendered, the spy shows what PDFium was asked to do, and the PNG is decoded again to check
 * its size and pixels. Tables cover sizes, failures and turned pages; separate tests look at
 * chunks, text, colours and annotations. The spy's records are shared by the whole process, so
 * tests that count calls reset them first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "pdfium_spy.hpp"
#include "png_decode.hpp"

namespace vellora {
namespace {

// In the decoded PNG's order: red, green, blue, alpha.
const test::Rgba white = {255, 255, 255, 255};
const test::Rgba red = {255, 0, 0, 255};

// Resets on both sides, so a failure planted here cannot leak into a later test, even when an
// assertion ends this one early.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override { test::spy::reset(); }
    void TearDown() override { test::spy::reset(); }
};

// sizes ------------------------------------------------------------------------

struct SizeCase {
    const char* name;
    const char* fixture;
    std::int32_t index;
    std::int32_t dpi;
    std::int32_t width;
    std::int32_t height;
};

// Expected sizes are points * dpi / 72 with the fraction dropped: 612 x 792 at 96 dpi gives 816 x
// 1056. At 110 dpi the exact width is 935, so a calculation that multiplies before dividing would
// fail that row. A quarter turn swaps the sides. A strip that gives 1,000,000 pixels at 5000 dpi
// is about 14400 points long.
const SizeCase size_cases[] = {
    {"Letter72", "plain.pdf", 0, 72, 612, 792},
    {"Letter96", "plain.pdf", 0, 96, 816, 1056},
    {"Letter1", "plain.pdf", 0, 1, 8, 11},               // 8.5 truncated
    {"A4Rounded96", "sizes.pdf", 0, 96, 793, 1122},      // 1122.67 truncated
    {"A4InPoints96", "sizes.pdf", 1, 96, 793, 1122},
    {"Letter110", "plain.pdf", 0, 110, 934, 1210},       // 612 * (110 / 72.0) is 934.99...
    {"Landscape150", "multi.pdf", 2, 150, 1754, 1239},
    {"TurnedQuarter150", "rotated.pdf", 0, 150, 1650, 1275},
    {"TurnedHalf150", "rotated.pdf", 1, 150, 1275, 1650},
    {"TurnedThreeQuarters150", "rotated.pdf", 2, 150, 1650, 1275},
    {"WidthAtLibpngLimit", "strips.pdf", 0, 5000, 1000000, 6},
    {"HeightAtLibpngLimit", "strips.pdf", 1, 5000, 6, 1000000},
};

class RenderSizeTest : public ::testing::TestWithParam<SizeCase> {
protected:
    // Needed for the exact count of destroyed bitmaps below, which would otherwise include earlier
    // cases.
    void SetUp() override { test::spy::reset(); }
};

TEST_P(RenderSizeTest, IsTruncatedFromTheScaledPageSize) {
    const SizeCase& c = GetParam();
    auto document = test::open_fixture(c.fixture);
    auto page = test::open_page(*document, c.index);
    auto image = page->render(c.dpi);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);

    // The bitmap PDFium was asked for, filled white and drawn without flags.
    const double w = c.width;
    // The spy keeps arguments as doubles, and a braced list does not accept an int32 variable as a
    // double without a cast.
    const double h = c.height;
    // The final 1 asks for an alpha channel.
    EXPECT_EQ(test::spy::arguments("FPDFBitmap_Create"), (std::vector<double>{w, h, 1}));
    EXPECT_EQ(test::spy::arguments("FPDFBitmap_FillRect"),
              (std::vector<double>{0, 0, w, h, 0xFFFFFFFF}));
    EXPECT_EQ(test::spy::arguments("FPDF_RenderPageBitmap"),
              (std::vector<double>{0, 0, w, h, 0, 0}));
    // The bitmap is released on the successful path as well, exactly once.
    EXPECT_EQ(test::spy::count("FPDFBitmap_Destroy"), 1);

    // The size in the file has to agree with the size reported beside it.
    auto decoded = test::decode_png(image->data);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width, static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(decoded->height, static_cast<std::uint32_t>(c.height));
}

INSTANTIATE_TEST_SUITE_P(Table, RenderSizeTest, ::testing::ValuesIn(size_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// failures -----------------------------------------------------------------------

struct FailureCase {
    const char* name;
    const char* fixture;
    std::int32_t index;
    std::int32_t dpi;
    bool bitmap_asked;  // whether PDFium was asked for a bitmap (a size that fits 32 bits)
    bool bitmap_made;   // whether PDFium made it before the failure
};

// The rows follow how far a render gets: no request, a refused request, or a bitmap that is drawn
// but cannot be encoded. At 1000 dpi, 1e9 points become about 1.4e10 pixels, past the 32-bit
// maximum of 2147483647. At 5001 dpi the long side of a strip is about 1,000,200 pixels, just over
// libpng's limit.
const FailureCase failure_cases[] = {
    // PDFium refuses bitmaps of no size and of negative sizes.
    {"DpiZero", "plain.pdf", 0, 0, true, false},
    {"DpiMinusOne", "plain.pdf", 0, -1, true, false},
    {"DpiMinus96", "plain.pdf", 0, -96, true, false},
    // Neither side fits in 32 bits: PDFium is not asked.
    {"DpiLowest", "plain.pdf", 0, std::numeric_limits<std::int32_t>::min(), false, false},
    // PDFium refuses a 1e9 x 1e9 bitmap.
    {"HugePage72", "huge_mediabox.pdf", 0, 72, true, false},
    // 1e9 points at 1000 dpi does not fit in 32 bits: PDFium is not asked.
    {"HugePage1000", "huge_mediabox.pdf", 0, 1000, false, false},
    {"DpiHighest", "plain.pdf", 0, std::numeric_limits<std::int32_t>::max(), false, false},
    // PDFium makes the bitmap, libpng refuses more than 1,000,000 pixels a side.
    {"WidthPastLibpngLimit", "strips.pdf", 0, 5001, true, true},
    {"HeightPastLibpngLimit", "strips.pdf", 1, 5001, true, true},
};

class RenderFailureTest : public ::testing::TestWithParam<FailureCase> {
protected:
    void SetUp() override { test::spy::reset(); }
};

TEST_P(RenderFailureTest, IsRenderFailed) {
    const FailureCase& c = GetParam();
    auto document = test::open_fixture(c.fixture);
    auto page = test::open_page(*document, c.index);
    // A second reset after opening, so the counts below belong to render() alone.
    test::spy::reset();
    auto image = page->render(c.dpi);
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error(), EngineError::RenderFailed);
    // A request that PDFium refuses counts as well, so this tells "not asked" from "asked and
    // refused".
    EXPECT_EQ(test::spy::count("FPDFBitmap_Create"), c.bitmap_asked ? 1 : 0);
    // Whatever bitmap was made is gone again.
    EXPECT_EQ(test::spy::count("FPDFBitmap_Destroy"), c.bitmap_made ? 1 : 0);
    // Drawing comes before encoding, so a page that libpng refuses has still been drawn once.
    EXPECT_EQ(test::spy::count("FPDF_RenderPageBitmap"), c.bitmap_made ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, RenderFailureTest, ::testing::ValuesIn(failure_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(RenderTest, BitmapThatPdfiumCannotMakeIsRenderFailed) {
    auto document = test::open_fixture("plain.pdf");
    auto page = test::open_page(*document, 0);
    // Plants one failure only, for a size that PDFium would otherwise accept.
    test::spy::fail_next("FPDFBitmap_Create");
    auto image = page->render(72);
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error(), EngineError::RenderFailed);
    EXPECT_EQ(test::spy::count("FPDF_RenderPageBitmap"), 0);
    // The planted failure is used up, so this call succeeds and shows that the page is still
    // usable after a failed render.
    EXPECT_TRUE(page->render(72).has_value());
}

// the picture --------------------------------------------------------------------

TEST_F(RenderTest, PngHasOnlyHeaderDataAndEnd) {
    auto document = test::open_fixture("plain.pdf");
    auto image = test::open_page(*document, 0)->render(96);
    ASSERT_TRUE(image.has_value());
    const auto chunks = test::png_chunk_types(image->data);
    // Three is the minimum, not the exact number: libpng may split the compressed data over
    // several IDAT chunks. The check also keeps front() and back() off an empty list.
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front(), "IHDR");
    EXPECT_EQ(chunks.back(), "IEND");
    // Visits what lies between the first and last chunk; with 3 chunks that is index 1 alone.
    for (std::size_t i = 1; i + 1 < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i], "IDAT") << "chunk " << i;
    }

    auto decoded = test::decode_png(image->data);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->bit_depth, 8);
    // Colour type 6 is truecolour with alpha, which at 8 bits gives the 4 channels checked below.
    EXPECT_EQ(decoded->color_type, 6);
    EXPECT_EQ(decoded->compression_method, 0);
    EXPECT_EQ(decoded->filter_method, 0);
    EXPECT_EQ(decoded->interlace_method, 0);
    EXPECT_EQ(decoded->channels, 4);
}

TEST_F(RenderTest, EmptyPageIsOpaqueWhite) {
    auto document = test::open_fixture("blank.pdf");
    auto image = test::open_page(*document, 0)->render(24);
    ASSERT_TRUE(image.has_value());
    auto decoded = test::decode_png(image->data);
    ASSERT_TRUE(decoded.has_value());
    for (std::uint32_t y = 0; y < decoded->height; ++y) {
        for (std::uint32_t x = 0; x < decoded->width; ++x) {
            // ASSERT rather than EXPECT, so a wrong background reports one pixel instead of
            // thousands.
            ASSERT_EQ(decoded->at(x, y), white) << "pixel " << x << "," << y;
        }
    }
}

TEST_F(RenderTest, TextIsDrawnDarkOnWhite) {
    auto document = test::open_fixture("plain.pdf");
    auto image = test::open_page(*document, 0)->render(72);
    ASSERT_TRUE(image.has_value());
    auto decoded = test::decode_png(image->data);
    ASSERT_TRUE(decoded.has_value());
    // "Hello Vellora" sits on the baseline 720 points up, from x = 72.
    int dark = 0;
    // At 72 dpi one point is one pixel, so the baseline lies 792 - 720 = 72 rows from the top.
    // Rows 50 to 74 take in the letters above it.
    for (std::uint32_t y = 50; y < 75; ++y) {
        for (std::uint32_t x = 72; x < 250; ++x) {
            const test::Rgba pixel = decoded->at(x, y);
            dark += pixel[0] < 128 && pixel[1] < 128 && pixel[2] < 128 ? 1 : 0;
        }
    }
    // A loose lower bound among the 25 * 178 = 4450 pixels examined, so the test does not depend
    // on exact glyph shapes.
    EXPECT_GT(dark, 100);
    // A spot far from the text, which shows that the dark pixels are not a dark background.
    EXPECT_EQ(decoded->at(300, 400), white);
}

// The red rectangle covers (100,100)-(300,300) in page space; the annotation,
// whose appearance fills blue, covers (350,500)-(550,700).
class RedPageTest : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(RedPageTest, RedIsRedAndTheAnnotationIsNotDrawn) {
    const std::int32_t dpi = GetParam();
    auto document = test::open_fixture("red.pdf");
    auto image = test::open_page(*document, 0)->render(dpi);
    ASSERT_TRUE(image.has_value());
    auto decoded = test::decode_png(image->data);
    ASSERT_TRUE(decoded.has_value());
    const double scale = dpi / 72.0;
    // Truncates as the render size does: at 150 dpi, 105 points become 218 pixels and 295 become
    // 614.
    const auto device = [&](double points) { return static_cast<std::uint32_t>(points * scale); };
    // Page space counts upwards and image rows downwards, so a page y is subtracted from this
    // height. At 150 dpi the height is 1650, and the red rows checked run from 1650 - 614 = 1036
    // up to, but not including, 1650 - 218 = 1432.
    const std::uint32_t page_height = device(792);

    // Inside the rectangle, clear of its anti-aliased edges.
    for (std::uint32_t y = page_height - device(295); y < page_height - device(105); ++y) {
        // The 5-point margin on each side leaves out edge pixels that blend red with white.
        for (std::uint32_t x = device(105); x < device(295); ++x) {
            ASSERT_EQ(decoded->at(x, y), red) << "pixel " << x << "," << y;
        }
    }
    // The whole annotation area, edges included, is untouched.
    for (std::uint32_t y = page_height - device(702); y < page_height - device(498); ++y) {
        // Here the margin goes outwards by 2 points, so a blue fringe at the annotation's edge
        // would be caught too.
        for (std::uint32_t x = device(348); x < device(552); ++x) {
            ASSERT_EQ(decoded->at(x, y), white) << "pixel " << x << "," << y;
        }
    }
    EXPECT_EQ(decoded->at(device(50), page_height - device(50)), white);
}

INSTANTIATE_TEST_SUITE_P(Dpi, RedPageTest, ::testing::Values(72, 96, 150));

// A page turned by /Rotate is drawn as a viewer shows it: upright, in the
// turned page's size, not stretched into the unturned one's. Each page of
// rotated.pdf holds a black 100-point square; `left` to `bottom` are where a
// viewer shows it, in points from the image's top left corner.
struct TurnedCase {
    const char* name;
    std::int32_t index;
    std::int32_t dpi;
    double left;
    double top;
    double right;
    double bottom;
};

// The square sits 36 points from two edges, at a different corner for each turn: top left, top
// right (612 - 576 = 36) and bottom right (792 - 756 = 36). A page turned the wrong way therefore
// puts it in the wrong place.
const TurnedCase turned_cases[] = {
    {"QuarterAt72", 0, 72, 36, 36, 136, 136},
    {"QuarterAt150", 0, 150, 36, 36, 136, 136},
    {"HalfAt150", 1, 150, 476, 36, 576, 136},
    {"ThreeQuartersAt72", 2, 72, 656, 476, 756, 576},
    {"ThreeQuartersAt150", 2, 150, 656, 476, 756, 576},
};

class TurnedPageTest : public ::testing::TestWithParam<TurnedCase> {};

TEST_P(TurnedPageTest, IsDrawnUprightAndUnstretched) {
    const TurnedCase& c = GetParam();
    auto document = test::open_fixture("rotated.pdf");
    auto image = test::open_page(*document, c.index)->render(c.dpi);
    ASSERT_TRUE(image.has_value());
    auto decoded = test::decode_png(image->data);
    ASSERT_TRUE(decoded.has_value());

    // The box of the dark pixels; anti-aliased edges are lighter and left out.
    std::uint32_t left = decoded->width, top = decoded->height, right = 0, bottom = 0;
    for (std::uint32_t y = 0; y < decoded->height; ++y) {
        for (std::uint32_t x = 0; x < decoded->width; ++x) {
            const test::Rgba pixel = decoded->at(x, y);
            if (pixel[0] < 128 && pixel[1] < 128 && pixel[2] < 128) {
                left = std::min(left, x);
                top = std::min(top, y);
                // One past the last dark column, so right - left is the width: columns 36 to 135
                // give 136 - 36 = 100.
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
        }
    }
    // With no dark pixel, left is still the image width and right still 0. Stopping here also
    // keeps the unsigned subtractions below from wrapping.
    ASSERT_LT(left, right) << "no square drawn";
    const double scale = c.dpi / 72.0;
    // One pixel of tolerance covers truncation and the lighter edge pixels.
    EXPECT_NEAR(left, c.left * scale, 1.0);
    EXPECT_NEAR(top, c.top * scale, 1.0);
    EXPECT_NEAR(right, c.right * scale, 1.0);
    EXPECT_NEAR(bottom, c.bottom * scale, 1.0);
    // Drawing the unturned 612 x 792 page stretched into 792 x 612 would make the square about 129
    // by 77 points, far outside this tolerance.
    EXPECT_NEAR(right - left, bottom - top, 1.0) << "the square is stretched";
}

INSTANTIATE_TEST_SUITE_P(Table, TurnedPageTest, ::testing::ValuesIn(turned_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vellora
