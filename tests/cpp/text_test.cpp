/*
 * Checks text extraction by pairing its result with the PDFium calls that test::spy recorded. The
 * table covers pages that load normally, where two extractions must share one text page; the other
 * tests make the load fail and look at retry and closing. The spy's record is shared state, so it
 * is cleared before each test acts and again where only later calls should count.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fixtures.hpp"
#include "pdfium_spy.hpp"

namespace vellora {
namespace {

struct TextCase {
    // Becomes part of the test's name, so GoogleTest needs it unique and limited to letters,
    // digits and underscores.
    const char* name;
    const char* fixture;
    std::int32_t index;
    const char* text;
};

const TextCase text_cases[] = {
    // PDFium puts CR LF between lines; the WinAnsi text comes out as UTF-8.
    {"TwoLines", "plain.pdf", 0, "Hello Vellora\r\nGr\xC3\xBC\xC3\x9F" "e caf\xC3\xA9"},
    {"SecondPage", "multi.pdf", 1, "Page two"},
    {"NoText", "blank.pdf", 0, ""},
    // A well-formed page without /Contents or /Resources.
    {"NoContentAtAll", "no_contents.pdf", 0, ""},
};

class ExtractTextTest : public ::testing::TestWithParam<TextCase> {
protected:
    void SetUp() override { test::spy::reset(); }
    void TearDown() override { test::spy::reset(); }
};

TEST_P(ExtractTextTest, GivesThePageTextAndLoadsTheTextPageOnce) {
    const TextCase& c = GetParam();
    auto document = test::open_fixture(c.fixture);
    auto page = test::open_page(*document, c.index);
    auto first = page->extract_text();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, c.text);
    auto second = page->extract_text();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, *first);
    // One load for two extractions shows the text page was reused; no close yet, since the page is
    // still alive.
    EXPECT_EQ(test::spy::count("FPDFText_LoadPage"), 1);
    EXPECT_EQ(test::spy::count("FPDFText_ClosePage"), 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ExtractTextTest, ::testing::ValuesIn(text_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ExtractTextRetryTest, FailedTextPageIsTriedAgain) {
    test::spy::reset();
    auto document = test::open_fixture("plain.pdf");
    auto page = test::open_page(*document, 0);

    test::spy::fail_next("FPDFText_LoadPage");
    auto failed = page->extract_text();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), EngineError::Unknown);
    EXPECT_EQ(test::spy::count("FPDFText_LoadPage"), 1);

    auto text = page->extract_text();
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->substr(0, 13), "Hello Vellora");
    EXPECT_EQ(test::spy::count("FPDFText_LoadPage"), 2);

    // Only the text page that was made is closed.
    test::spy::reset();
    // The record was just cleared, so the count covers this destruction alone: two load attempts,
    // one success, one close.
    page.reset();
    EXPECT_EQ(test::spy::count("FPDFText_ClosePage"), 1);
}

TEST(ExtractTextRetryTest, PageWhoseTextPageNeverLoadsStillCloses) {
    test::spy::reset();
    auto document = test::open_fixture("plain.pdf");
    auto page = test::open_page(*document, 0);
    // Two failures, one for each extraction below.
    test::spy::fail_next("FPDFText_LoadPage", 2);
    EXPECT_FALSE(page->extract_text().has_value());
    EXPECT_FALSE(page->extract_text().has_value());
    test::spy::reset();
    page.reset();
    // Comparing the whole list also catches a close call for a text page that never loaded.
    EXPECT_EQ(test::spy::events(), std::vector<std::string>{"FPDF_ClosePage"});
}

}  // namespace
}  // namespace vellora
