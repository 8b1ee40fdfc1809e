#include <gtest/gtest.h>

#include <string>

#include "fixtures.hpp"
#include "saved_pdf.hpp"

namespace vellora {
namespace {

// The save comparison itself: it lets through only what PDFium may vary.
ByteArray bytes(const std::string& text) { return ByteArray(text.begin(), text.end()); }

const std::string trailer =
    "xref\r\ntrailer\r\n<</Size 7/Prev 665/ID[<1D121DAF><1D121DAF>]/IDS [<00AA> <00AA>]>>\r\n"
    "startxref\r\n878\r\n%%EOF\r\n";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

struct SameSaveCase {
    const char* name;
    std::string second;
    bool same;
};

class SameSaveTest : public ::testing::TestWithParam<SameSaveCase> {};

TEST_P(SameSaveTest, AllowsDifferencesInsideIdStringsOnly) {
    const SameSaveCase& c = GetParam();
    EXPECT_EQ(static_cast<bool>(test::same_save(bytes(trailer), bytes(c.second))), c.same);
    EXPECT_EQ(static_cast<bool>(test::same_save(bytes(c.second), bytes(trailer))), c.same);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SameSaveTest,
    ::testing::Values(
        SameSaveCase{"Identical", trailer, true},
        SameSaveCase{"BothIdStrings",
                     replaced(trailer, "<1D121DAF><1D121DAF>", "<9e00ff01><77AB0C3D>"), true},
        SameSaveCase{"SecondIdString", replaced(trailer, "><1D121DAF>", "><1D121DA0>"), true},
        SameSaveCase{"PrevOffset", replaced(trailer, "/Prev 665", "/Prev 667"), false},
        SameSaveCase{"StartXref", replaced(trailer, "878", "879"), false},
        // A hex string in an array of a longer name than /ID.
        SameSaveCase{"HexStringOutsideId", replaced(trailer, "<00AA> <00AA>", "<00AB> <00AA>"),
                     false},
        SameSaveCase{"IdBracket", replaced(trailer, "/ID[<", "/ID(<"), false},
        SameSaveCase{"LongerIdString", replaced(trailer, "<1D121DAF>]", "<1D121DAF0>]"), false},
        // Same length, but the /ID strings one byte further on.
        SameSaveCase{"MovedId", replaced(replaced(trailer, "/ID[", "/ID ["), "/IDS [", "/IDS["),
                     false},
        SameSaveCase{"Shorter", trailer.substr(0, trailer.size() - 1), false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(IdStringSpansTest, FindsTheDigitsOfBothStrings) {
    const ByteArray save = bytes(trailer);
    const auto spans = test::id_string_spans(save);
    ASSERT_EQ(spans.size(), 2U);
    EXPECT_EQ(std::string(save.begin() + static_cast<std::ptrdiff_t>(spans[0].first),
                          save.begin() + static_cast<std::ptrdiff_t>(spans[0].second)),
              "1D121DAF");
    EXPECT_EQ(spans[1].first, spans[0].second + 2);
    EXPECT_EQ(spans[1].second - spans[1].first, 8U);
}

TEST(UpdateHasEmptyXrefTest, LooksAtTheUpdateOnly) {
    const std::string loaded = "%PDF-1.7\nxref\ntrailer\n<<>>\n";
    EXPECT_TRUE(test::update_has_empty_xref(bytes(loaded + trailer), loaded.size()));
    EXPECT_FALSE(test::update_has_empty_xref(bytes(loaded + "startxref\n9\n"), loaded.size()));
    const std::string with_entries = replaced(trailer, "xref\r\n", "xref\r\n0 1\r\n");
    EXPECT_FALSE(test::update_has_empty_xref(bytes(loaded + with_entries), loaded.size()));
    EXPECT_FALSE(test::update_has_empty_xref(bytes(replaced(trailer, "xref\r\n", "startxref")),
                                             0));
}

TEST(QpdfReadsTest, RewritesAFileAndRefusesWhatIsNoPdf) {
    ByteArray rewritten;
    ASSERT_TRUE(test::qpdf_reads(test::read_fixture("multi.pdf"), rewritten));
    EXPECT_TRUE(test::reads_back_as(rewritten, *test::open_fixture("multi.pdf")));
    EXPECT_FALSE(test::qpdf_reads(test::read_fixture("corrupt.pdf"), rewritten));
}

TEST(ReadsBackAsTest, TellsDocumentsApart) {
    auto multi = test::open_fixture("multi.pdf");
    EXPECT_TRUE(test::reads_back_as(test::read_fixture("multi.pdf"), *multi));
    // Pages, information, sizes and text, each in turn.
    EXPECT_FALSE(test::reads_back_as(test::read_fixture("plain.pdf"), *multi));
    EXPECT_FALSE(test::reads_back_as(test::read_fixture("no_info.pdf"),
                                     *test::open_fixture("plain.pdf")));
    EXPECT_FALSE(test::reads_back_as(test::read_fixture("huge_mediabox.pdf"),
                                     *test::open_fixture("blank.pdf")));
    EXPECT_FALSE(test::reads_back_as(test::read_fixture("no_info.pdf"),
                                     *test::open_fixture("blank.pdf")));
    EXPECT_FALSE(test::reads_back_as(test::read_fixture("corrupt.pdf"), *multi));
}

}  // namespace
}  // namespace vellora
