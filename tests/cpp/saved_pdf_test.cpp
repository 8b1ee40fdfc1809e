#include <gtest/gtest.h>

#include <cstddef>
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

// The number after the last "startxref" of `file`.
std::size_t last_startxref(const std::string& file) {
    return std::stoul(file.substr(file.rfind("startxref") + 9));
}

// `file` with its last startxref pointing `by` bytes further on: qpdf warns,
// finds the table by scanning and reads the file all the same.
std::string startxref_off(const std::string& file, std::size_t by) {
    const std::size_t at = file.find_first_of("0123456789", file.rfind("startxref"));
    const std::size_t end = file.find_first_not_of("0123456789", at);
    return file.substr(0, at) + std::to_string(last_startxref(file) + by) + file.substr(end);
}

// `file` and an update that changes no object, its cross-reference section
// empty (as builds before 8073 write it) or holding the head of the free list.
std::string with_update(const std::string& file, bool entries) {
    return file + "xref\r\n" + (entries ? "0 1\r\n0000000000 65535 f\r\n" : "") +
           "trailer\r\n<</Root 1 0 R /Size 10/Prev " + std::to_string(last_startxref(file)) +
           ">>\r\nstartxref\r\n" + std::to_string(file.size()) + "\r\n%%EOF\r\n";
}

struct QpdfCase {
    const char* name;
    // The file handed to qpdf, made from multi.pdf.
    std::string (*file)(const std::string& multi);
    bool reads;
};

class QpdfReadsTest : public ::testing::TestWithParam<QpdfCase> {};

// Warnings pass only for the empty section, which qpdf always warns of.
TEST_P(QpdfReadsTest, RefusesErrorsAndWarningsOfAFileWithEntries) {
    const QpdfCase& c = GetParam();
    const ByteArray multi = test::read_fixture("multi.pdf");
    const std::string file = c.file(std::string(multi.begin(), multi.end()));
    ByteArray rewritten;
    const auto read = test::qpdf_reads(bytes(file), multi.size(), rewritten);
    ASSERT_EQ(static_cast<bool>(read), c.reads) << read.message();
    if (c.reads) {
        EXPECT_TRUE(test::reads_back_as(rewritten, *test::open_fixture("multi.pdf")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, QpdfReadsTest,
    ::testing::Values(
        QpdfCase{"Fixture", [](const std::string& multi) { return multi; }, true},
        QpdfCase{"FixtureStartxrefOff",
                 [](const std::string& multi) { return startxref_off(multi, 3); }, false},
        QpdfCase{"UpdateWithEntries",
                 [](const std::string& multi) { return with_update(multi, true); }, true},
        QpdfCase{"UpdateWithEntriesStartxrefOff",
                 [](const std::string& multi) {
                     return startxref_off(with_update(multi, true), 3);
                 },
                 false},
        QpdfCase{"EmptyUpdate",
                 [](const std::string& multi) { return with_update(multi, false); }, true},
        QpdfCase{"NoPdf",
                 [](const std::string&) {
                     const ByteArray corrupt = test::read_fixture("corrupt.pdf");
                     return std::string(corrupt.begin(), corrupt.end());
                 },
                 false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PdfiumSaveTest, SavesExactlyTheBytesItIsGiven) {
    const ByteArray plain = test::read_fixture("plain.pdf");
    const ByteArray save = test::pdfium_save(plain);
    EXPECT_TRUE(test::starts_with(save, plain));
    EXPECT_GT(save.size(), plain.size());
    EXPECT_TRUE(test::same_save(test::pdfium_save(plain), save));
    // One byte more loaded, as a terminator handed on with the data would be,
    // is a save the comparison refuses.
    ByteArray terminated = plain;
    terminated.push_back(0);
    EXPECT_FALSE(test::same_save(test::pdfium_save(terminated), save));
}

TEST(ReadsBackAsTest, TellsDocumentsApart) {
    auto multi = test::open_fixture("multi.pdf");
    EXPECT_TRUE(test::reads_back_as(test::read_fixture("multi.pdf"), *multi));
    // Pages, information, sizes and text, each in turn.
    EXPECT_FALSE(test::reads_back_as(test::read_fixture("plain.pdf"), *multi));
    EXPECT_FALSE(test::reads_back_as(test::read_fixture("retitled.pdf"),
                                     *test::open_fixture("plain.pdf")));
    EXPECT_FALSE(test::reads_back_as(test::read_fixture("huge_mediabox.pdf"),
                                     *test::open_fixture("blank.pdf")));
    EXPECT_FALSE(test::reads_back_as(test::read_fixture("no_info.pdf"),
                                     *test::open_fixture("blank.pdf")));
    EXPECT_FALSE(test::reads_back_as(test::read_fixture("corrupt.pdf"), *multi));
}

}  // namespace
}  // namespace vellora
