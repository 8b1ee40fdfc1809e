#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fixtures.hpp"
#include "png_decode.hpp"

namespace vellora {
namespace {

// Files with broken structure open, or fail, with an EngineError: never a
// crash or a hang. What each gives is what PDFium makes of it.
struct HostileCase {
    const char* name;
    const char* fixture;
    std::int32_t pages;
    const char* first_page_text;
    bool first_page_renders;  // at 72 dpi
};

const HostileCase hostile_cases[] = {
    // PDFium rebuilds the cross-reference table by scanning the objects.
    {"BrokenXref", "broken_xref.pdf", 1, "Hello Vellora", true},
    // The page opens at its full size; no bitmap can be that large.
    {"HugeMediaBox", "huge_mediabox.pdf", 1, "", false},
    {"NestedTree", "nested_tree.pdf", 1, "Deep page", true},
    // The count comes from the root's /Count.
    {"PageTreeCycle", "page_tree_cycle.pdf", 2, "", true},
};

class HostileFixtureTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFixtureTest, OpensAndEveryOperationAnswers) {
    const HostileCase& c = GetParam();
    for (const bool from_memory : {false, true}) {
        SCOPED_TRACE(from_memory ? "from memory" : "from file");
        auto loaded = from_memory ? load_from_memory(test::read_fixture(c.fixture), "")
                                  : load_from_file(test::fixture_path(c.fixture), "");
        ASSERT_TRUE(loaded.has_value());
        auto& document = *loaded;
        ASSERT_EQ(document->page_count(), c.pages);
        EXPECT_EQ(document->get_page(c.pages).error(), EngineError::PageIndexOutOfBounds);

        auto page = test::open_page(*document, 0);
        auto text = page->extract_text();
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.first_page_text);
        auto image = page->render(72);
        EXPECT_EQ(image.has_value(), c.first_page_renders);
        if (image) {
            EXPECT_TRUE(test::decode_png(image->data).has_value());
        } else {
            EXPECT_EQ(image.error(), EngineError::RenderFailed);
        }
        auto saved = document->save_incremental();
        ASSERT_TRUE(saved.has_value());
        auto reloaded = load_from_memory(*saved, "");
        ASSERT_TRUE(reloaded.has_value());
        EXPECT_EQ((*reloaded)->page_count(), c.pages);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HostileFixtureTest, ::testing::ValuesIn(hostile_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Deeper than PDFium follows: the count is there, the page is not.
TEST(TooDeepTreeTest, PageInRangeThatPdfiumCannotLoadIsUnknown) {
    auto document = test::open_fixture("too_deep_tree.pdf");
    ASSERT_EQ(document->page_count(), 1);
    auto page = document->get_page(0);
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error(), EngineError::Unknown);
    EXPECT_EQ(document->get_page(1).error(), EngineError::PageIndexOutOfBounds);
    auto saved = document->save_incremental();
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(load_from_memory(*saved, "").has_value());
}

// The second kid is a /Pages node whose only kid is the root. Builds 5058,
// 6764 and 8073 hand it out as a blank page of its own; as the fate of a kid
// that is not a page differs between builds (see bad_page.pdf), the test takes
// the build's own answer: that blank page, or Unknown when PDFium refuses it.
TEST(PageTreeCycleTest, SecondPageGivesWhatPdfiumGives) {
    const bool pdfium_loads = test::pdfium_loads_page("page_tree_cycle.pdf", 1);
    auto document = test::open_fixture("page_tree_cycle.pdf");
    auto loaded = document->get_page(1);
    ASSERT_EQ(loaded.has_value(), pdfium_loads);
    if (!pdfium_loads) {
        EXPECT_EQ(loaded.error(), EngineError::Unknown);
        return;
    }
    auto& page = *loaded;
    EXPECT_EQ(page->width(), 612.0);
    EXPECT_EQ(page->height(), 792.0);
    auto text = page->extract_text();
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "");
    auto image = page->render(36);
    ASSERT_TRUE(image.has_value());
    auto decoded = test::decode_png(image->data);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->at(150, 200), (test::Rgba{255, 255, 255, 255}));
}

}  // namespace
}  // namespace vellora
