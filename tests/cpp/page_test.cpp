/*
 * Checks a page's size, its conversions between page and device coordinates, and which PDFium
 * handles are closed when pages are closed or moved. Sizes and conversions are compared with
 * tables; for lifetimes the spy's list of PDFium calls gives the order. The lifetime tests reset
 * the spy, directly or through expect_empty_page, before the step they watch, so that opening the
 * fixtures does not show in the list. The move tests go through concrete, as they need PdfiumPage
 * rather than the PdfPage interface.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/parser/pdfium_page.hpp"
#include "fixtures.hpp"
#include "pdfium_spy.hpp"

namespace vellora {
namespace {

using parser::PdfiumPage;

// The reset on both sides keeps calls recorded by one test out of the next, also when a test stops
// early.
class PageTest : public ::testing::Test {
protected:
    void SetUp() override { test::spy::reset(); }
    void TearDown() override { test::spy::reset(); }
};

// A cast to a reference throws std::bad_cast when the page is of another type, so a wrong type
// fails the test instead of giving a null pointer.
PdfiumPage& concrete(const std::shared_ptr<PdfPage>& page) {
    return dynamic_cast<PdfiumPage&>(*page);
}

// size -----------------------------------------------------------------------

struct SizeCase {
    const char* name;
    const char* fixture;
    std::int32_t index;
    // Compared exactly, so a size that no float can hold is written here as the float nearest to
    // it, widened.
    double width;
    double height;
};

const SizeCase size_cases[] = {
    {"Letter", "plain.pdf", 0, 612.0, 792.0},
    {"A4Rounded", "sizes.pdf", 0, 595.0, 842.0},
    // 595.276 x 841.89 as PDFium keeps them, in single precision, widened exactly.
    {"A4InPoints", "sizes.pdf", 1, 595.2760009765625, 841.8900146484375},
    {"Landscape", "multi.pdf", 2, 842.0, 595.0},
    // 612 x 792 turned by /Rotate: PDFium's size is the turned page's.
    {"TurnedQuarter", "rotated.pdf", 0, 792.0, 612.0},
    {"TurnedHalf", "rotated.pdf", 1, 612.0, 792.0},
    {"TurnedThreeQuarters", "rotated.pdf", 2, 792.0, 612.0},
    {"Huge", "huge_mediabox.pdf", 0, 1e9, 1e9},
};

class PageSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PageSizeTest, IsPdfiumsSinglePrecisionSizeWidened) {
    const SizeCase& c = GetParam();
    auto document = test::open_fixture(c.fixture);
    auto page = test::open_page(*document, c.index);
    EXPECT_EQ(page->width(), c.width);
    EXPECT_EQ(page->height(), c.height);
    // Guards the table: an expected width must survive the trip through float, as
    // 595.2760009765625 does and 595.276 does not.
    EXPECT_EQ(page->width(), static_cast<double>(static_cast<float>(c.width)));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PageSizeTest, ::testing::ValuesIn(size_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PageWidthTest, A4WidthIsNotRoundedToTheDecimal) {
    auto document = test::open_fixture("sizes.pdf");
    // The widened float lies about 0.000001 above the decimal, enough for an exact comparison to
    // tell them apart.
    EXPECT_NE(test::open_page(*document, 1)->width(), 595.276);
}

// coordinates ------------------------------------------------------------------

struct ConversionCase {
    const char* name;
    Point2D page_point;
    std::int32_t device_width;
    std::int32_t device_height;
    // Quarter turns clockwise: with 1 the page's lower left corner lands on the device's top left,
    // with 2 an x of 72 becomes 612 - 72 = 540.
    std::int32_t rotate;
    // Page y runs up and device y down: y 720 on the 792 high page gives 792 - 720 = 72, and twice
    // that at double size.
    DevicePoint device_point;
};

// On the 612 x 792 page of plain.pdf.
const ConversionCase conversion_cases[] = {
    {"SameSize", {72.0, 720.0}, 612, 792, 0, {72, 72}},
    {"DoubleSize", {72.0, 720.0}, 1224, 1584, 0, {144, 144}},
    {"Origin", {0.0, 0.0}, 612, 792, 0, {0, 792}},
    {"UpsideDown", {72.0, 720.0}, 612, 792, 2, {540, 720}},
    {"QuarterClockwise", {0.0, 0.0}, 792, 612, 1, {0, 0}},
    {"QuarterClockwiseTop", {0.0, 792.0}, 792, 612, 1, {792, 0}},
    {"QuarterCounterClockwise", {0.0, 0.0}, 792, 612, 3, {792, 612}},
};

// Each row is tried in both directions, so its page point has to fall on a whole pixel: rounding
// to a pixel would otherwise lose the way back.
class ConversionTest : public ::testing::TestWithParam<ConversionCase> {
protected:
    void SetUp() override {
        test::spy::reset();
        document = test::open_fixture("plain.pdf");
        page = test::open_page(*document, 0);
    }
    std::shared_ptr<PdfDocument> document;
    std::shared_ptr<PdfPage> page;
};

TEST_P(ConversionTest, PageToDevice) {
    const ConversionCase& c = GetParam();
    const DevicePoint device = page->page_to_device(c.page_point, c.device_width,
                                                    c.device_height, c.rotate);
    EXPECT_EQ(device.x, c.device_point.x);
    EXPECT_EQ(device.y, c.device_point.y);
}

TEST_P(ConversionTest, DeviceToPage) {
    const ConversionCase& c = GetParam();
    const Point2D point = page->device_to_page(c.device_point, c.device_width,
                                               c.device_height, c.rotate);
    EXPECT_DOUBLE_EQ(point.x, c.page_point.x);
    EXPECT_DOUBLE_EQ(point.y, c.page_point.y);
}

INSTANTIATE_TEST_SUITE_P(Examples, ConversionTest, ::testing::ValuesIn(conversion_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct PassThroughCase {
    const char* name;
    std::int32_t device_width;
    std::int32_t device_height;
    std::int32_t rotate;
};

class ConversionArgumentsTest : public ::testing::TestWithParam<PassThroughCase> {
protected:
    void SetUp() override { test::spy::reset(); }
};

// Nothing is checked or clamped on the way to PDFium.
TEST_P(ConversionArgumentsTest, ReachPdfiumUnchanged) {
    const PassThroughCase& c = GetParam();
    auto document = test::open_fixture("plain.pdf");
    auto page = test::open_page(*document, 0);
    page->page_to_device({12.5, -3.25}, c.device_width, c.device_height, c.rotate);
    // The list begins with the offset 0, 0 and ends with the point: RotateMinusOne expects {0, 0,
    // 612, 792, -1, 12.5, -3.25}.
    EXPECT_EQ(test::spy::arguments("FPDF_PageToDevice"),
              (std::vector<double>{0, 0, static_cast<double>(c.device_width),
                                   static_cast<double>(c.device_height),
                                   static_cast<double>(c.rotate), 12.5, -3.25}));
    // The largest 32-bit int shows that the device point is not clamped either; a double holds it
    // exactly.
    page->device_to_page({-7, 2147483647}, c.device_width, c.device_height, c.rotate);
    EXPECT_EQ(test::spy::arguments("FPDF_DeviceToPage"),
              (std::vector<double>{0, 0, static_cast<double>(c.device_width),
                                   static_cast<double>(c.device_height),
                                   static_cast<double>(c.rotate), -7, 2147483647}));
}

INSTANTIATE_TEST_SUITE_P(Arguments, ConversionArgumentsTest,
                         ::testing::Values(PassThroughCase{"RotateFour", 612, 792, 4},
                                           PassThroughCase{"RotateMinusOne", 612, 792, -1},
                                           PassThroughCase{"ZeroSize", 0, 0, 0},
                                           PassThroughCase{"NegativeSize", -612, -792, 1}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(PageTest, RefusedConversionGivesZeros) {
    auto document = test::open_fixture("plain.pdf");
    auto page = test::open_page(*document, 0);
    test::spy::fail_next("FPDF_PageToDevice");
    const DevicePoint device = page->page_to_device({72.0, 720.0}, 612, 792, 0);
    EXPECT_EQ(device.x, 0);
    EXPECT_EQ(device.y, 0);
    test::spy::fail_next("FPDF_DeviceToPage");
    const Point2D point = page->device_to_page({72, 72}, 612, 792, 0);
    EXPECT_EQ(point.x, 0.0);
    EXPECT_EQ(point.y, 0.0);
    // One call each: the zeros come from PDFium's refusal, not from a skipped call, and there is
    // no second try.
    EXPECT_EQ(test::spy::count("FPDF_PageToDevice"), 1);
    EXPECT_EQ(test::spy::count("FPDF_DeviceToPage"), 1);
}

// life and moves ------------------------------------------------------------------

void expect_empty_page(PdfPage& page) {
    // Drops earlier events, so a caller has to check its own before it comes here, and its later
    // counts start from this point.
    test::spy::reset();
    EXPECT_EQ(page.width(), 0.0);
    EXPECT_EQ(page.height(), 0.0);
    const DevicePoint device = page.page_to_device({72.0, 720.0}, 612, 792, 0);
    EXPECT_EQ(device.x, 0);
    EXPECT_EQ(device.y, 0);
    const Point2D point = page.device_to_page({72, 72}, 612, 792, 0);
    EXPECT_EQ(point.x, 0.0);
    EXPECT_EQ(point.y, 0.0);
    auto image = page.render(72);
    // Ends only this function on failure; the calling test goes on.
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error(), EngineError::Unknown);
    auto text = page.extract_text();
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error(), EngineError::Unknown);
    EXPECT_TRUE(test::spy::events().empty()) << "PDFium was called without a page";
}

TEST_F(PageTest, ClosingWithoutTextClosesOnlyThePage) {
    auto document = test::open_fixture("plain.pdf");
    auto page = test::open_page(*document, 0);
    // extract_text was not called, so no text page was loaded and there is none to close.
    test::spy::reset();
    page.reset();
    EXPECT_EQ(test::spy::events(), std::vector<std::string>{"FPDF_ClosePage"});
}

TEST_F(PageTest, ClosingAfterTextClosesTheTextPageFirst) {
    auto document = test::open_fixture("plain.pdf");
    auto page = test::open_page(*document, 0);
    // Loads the text page, which depends on the page and has to be closed before it.
    ASSERT_TRUE(page->extract_text().has_value());
    test::spy::reset();
    page.reset();
    EXPECT_EQ(test::spy::events(),
              (std::vector<std::string>{"FPDFText_ClosePage", "FPDF_ClosePage"}));
}

TEST_F(PageTest, MovedFromPageIsEmptyAndTheTextPageMovesAlong) {
    auto document = test::open_fixture("multi.pdf");
    auto source = test::open_page(*document, 1);
    auto before = source->extract_text();
    ASSERT_TRUE(before.has_value());

    auto target = std::make_shared<PdfiumPage>(std::move(concrete(source)));
    expect_empty_page(*source);
    source.reset();
    // The reset inside expect_empty_page came before source went, so an empty list means that its
    // destructor made no recorded call.
    EXPECT_TRUE(test::spy::events().empty()) << "a moved-from page closed something";

    EXPECT_EQ(target->width(), 595.0);
    auto after = target->extract_text();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(*after, *before);
    // The text came from the text page that moved along; a lost one would have been loaded anew.
    EXPECT_EQ(test::spy::count("FPDFText_LoadPage"), 0);

    // The target also took the document pointer: dropping the caller's keeps it open.
    document.reset();
    EXPECT_TRUE(target->render(9).has_value());
    target.reset();
    EXPECT_EQ(test::spy::count("FPDF_CloseDocument"), 1);
}

TEST_F(PageTest, MoveAssignmentClosesTheTargetsHandlesFirst) {
    auto document = test::open_fixture("multi.pdf");
    auto target = test::open_page(*document, 0);
    auto source = test::open_page(*document, 2);
    ASSERT_TRUE(target->extract_text().has_value());
    ASSERT_TRUE(source->extract_text().has_value());

    test::spy::reset();
    // Both pages belong to one document that is still referenced, so the list has the target's old
    // handles and no FPDF_CloseDocument. The source's handles change owner without a close.
    concrete(target) = std::move(concrete(source));
    EXPECT_EQ(test::spy::events(),
              (std::vector<std::string>{"FPDFText_ClosePage", "FPDF_ClosePage"}));
    EXPECT_EQ(target->width(), 842.0);
    EXPECT_EQ(*target->extract_text(), "Page three");
    EXPECT_EQ(test::spy::count("FPDFText_LoadPage"), 0);
    expect_empty_page(*source);
}

TEST_F(PageTest, MoveAssignmentOntoAPageOfAnotherDocumentReleasesThatDocumentAfterItsPage) {
    auto first_document = test::open_fixture("plain.pdf");
    auto target = test::open_page(*first_document, 0);
    // Leaves target as the only owner of plain.pdf, so the assignment has to release that document
    // as well. The page goes first because its handle is valid only while the document is open.
    first_document.reset();
    auto second_document = test::open_fixture("multi.pdf");
    auto source = test::open_page(*second_document, 1);

    test::spy::reset();
    concrete(target) = std::move(concrete(source));
    EXPECT_EQ(test::spy::events(),
              (std::vector<std::string>{"FPDF_ClosePage", "FPDF_CloseDocument"}));
    EXPECT_EQ(target->width(), 595.0);
}

// A moved-from page that outlives the page it moved into, and the caller's
// document: it holds no document any more, so the document closes once, with
// the page that took it over.
class MovedFromPageTest : public PageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MovedFromPageTest, LetsTheDocumentCloseWithTheLastRealOwner) {
    auto document = test::open_fixture("multi.pdf");
    auto source = test::open_page(*document, 1);
    std::shared_ptr<PdfPage> target;
    if (GetParam()) {
        target = test::open_page(*document, 0);
        // Closes page 0, which target held; that happens before the reset below and so is not in
        // the list.
        concrete(target) = std::move(concrete(source));
    } else {
        target = std::make_shared<PdfiumPage>(std::move(concrete(source)));
    }
    // From here target should hold the only reference. If the move had left one in source,
    // FPDF_CloseDocument would be missing from the list when target goes.
    document.reset();
    test::spy::reset();
    target.reset();
    EXPECT_EQ(test::spy::events(),
              (std::vector<std::string>{"FPDF_ClosePage", "FPDF_CloseDocument"}));
    source.reset();
    EXPECT_EQ(test::spy::count("FPDF_CloseDocument"), 1);
    EXPECT_EQ(test::spy::events().size(), 2U) << "the moved-from page closed something";
}

INSTANTIATE_TEST_SUITE_P(By, MovedFromPageTest, ::testing::Bool(),
                         [](const auto& param_info) {
                             return std::string(param_info.param ? "Assignment" : "Construction");
                         });

TEST_F(PageTest, SelfMoveAssignmentChangesNothing) {
    auto document = test::open_fixture("plain.pdf");
    auto page = test::open_page(*document, 0);
    ASSERT_TRUE(page->extract_text().has_value());
    PdfiumPage& self = concrete(page);
    PdfiumPage& alias = self;
    test::spy::reset();
    // An assignment that closed its own handles first would close the very page it then takes
    // over, so nothing at all may be called here.
    self = std::move(alias);
    EXPECT_TRUE(test::spy::events().empty());
    EXPECT_EQ(page->width(), 612.0);
    EXPECT_TRUE(page->extract_text().has_value());
    EXPECT_EQ(test::spy::count("FPDFText_LoadPage"), 0);
}

}  // namespace
}  // namespace vellora
