/*
 * Loads good, corrupt, encrypted, missing and empty input through load_from_file and
 * load_from_memory, and compares the result, the log and the calls to PDFium. LoadTest sends each
 * table row through both loaders; the later tests cover single edge cases, some with the spy
 * forcing a failure and an error code. LogCapture has to exist before the load whose records it
 * collects, and spy::reset has to come before a load whose calls are counted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "core/pdf_document.hpp"
#include "fixtures.hpp"
#include "log_capture.hpp"
#include "pdfium_spy.hpp"

namespace vellora {
namespace {

struct LoadCase {
    const char* name;
    const char* fixture;
    const char* password;
    bool opens;
    EngineError error;  // when it does not open
    int pdfium_code;    // PDFium's code in the log record
};

// NoPassword and WrongPassword both get PDFium's code 4; the engine tells them apart by the
// password given: an empty one yields PasswordRequired, a non-empty one InvalidPassword.
const LoadCase load_cases[] = {
    {"Plain", "plain.pdf", "", true, {}, 0},
    {"UnneededPasswordIsPassedOn", "plain.pdf", "unneeded", true, {}, 0},
    {"UserPassword", "encrypted.pdf", "secret", true, {}, 0},
    {"OwnerPassword", "encrypted.pdf", "owner", true, {}, 0},
    {"Corrupt", "corrupt.pdf", "", false, EngineError::InvalidFormat, 3},
    {"NoPassword", "encrypted.pdf", "", false, EngineError::PasswordRequired, 4},
    {"WrongPassword", "encrypted.pdf", "wrong", false, EngineError::InvalidPassword, 4},
};

class LoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadTest, FromFile) {
    const LoadCase& c = GetParam();
    const std::string path = test::fixture_path(c.fixture);
    test::LogCapture log;
    auto document = load_from_file(path, c.password);
    // Stops here on a mismatch, as the branches below read the value or the error without asking
    // again.
    ASSERT_EQ(document.has_value(), c.opens);
    if (c.opens) {
        EXPECT_EQ((*document)->page_count(), 1);
        EXPECT_EQ(log.text(), "");
    } else {
        EXPECT_EQ(document.error(), c.error);
        // Comparing the whole log also proves that there is just one record: for corrupt.pdf it
        // ends in "(error code: 3)".
        EXPECT_EQ(log.text(), "error|Failed to load PDF file from path: " + path +
                                  " (error code: " + std::to_string(c.pdfium_code) + ")\n");
    }
}

TEST_P(LoadTest, FromMemory) {
    const LoadCase& c = GetParam();
    test::LogCapture log;
    auto document = load_from_memory(test::read_fixture(c.fixture), c.password);
    ASSERT_EQ(document.has_value(), c.opens);
    if (c.opens) {
        EXPECT_EQ((*document)->page_count(), 1);
        EXPECT_EQ(log.text(), "");
    } else {
        EXPECT_EQ(document.error(), c.error);
        // A load from memory has no path to name, so the record carries the code alone.
        EXPECT_EQ(log.text(), "error|Failed to load PDF from memory (error code: " +
                                  std::to_string(c.pdfium_code) + ")\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LoadTest, ::testing::ValuesIn(load_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(LoadFromFileTest, MissingFileIsFileNotFound) {
    const std::string path = test::fixture_path("no such file.pdf");
    test::LogCapture log;
    auto document = load_from_file(path, "");
    ASSERT_FALSE(document.has_value());
    EXPECT_EQ(document.error(), EngineError::FileNotFound);
    EXPECT_EQ(log.text(),
              "error|Failed to load PDF file from path: " + path + " (error code: 2)\n");
}

TEST(LoadFromFileTest, PathIsUtf8) {
    // PDFium reads the path as UTF-8; a name outside ASCII must reach the file.
    const std::string path = test::fixture_path("plain-\xC3\xA9t\xC3\xA9.pdf");
    {
        const ByteArray bytes = test::read_fixture("plain.pdf");
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        // Closing flushes the copy, so that the load sees the complete file.
        std::fclose(out);
    }
    // An EXPECT, so that a failed load still goes on to remove the copy.
    EXPECT_TRUE(load_from_file(path, "").has_value());
    std::remove(path.c_str());
}

// Codes PDFium may report that have no meaning of their own here.
TEST(LoadErrorMappingTest, OtherCodesAreUnknown) {
    // Each row goes through both loaders, so code 2 gives FileNotFound even for a load from
    // memory. 0xFFFFFFFF must reach the log as 4294967295, which a signed 32-bit conversion would
    // turn into -1.
    const struct {
        unsigned long code;
        const char* password;
        EngineError expected;
    } table[] = {
        {0, "", EngineError::Unknown},          {1, "", EngineError::Unknown},
        {5, "", EngineError::Unknown},          {6, "x", EngineError::Unknown},
        {0xFFFFFFFF, "", EngineError::Unknown}, {2, "x", EngineError::FileNotFound},
        {3, "x", EngineError::InvalidFormat},   {4, "", EngineError::PasswordRequired},
        {4, "x", EngineError::InvalidPassword},
    };
    for (const auto& row : table) {
        test::LogCapture log;
        // plain.pdf itself is good, so the failure and the code both come from the spy. They are
        // set up anew before the second load, which calls another PDFium function.
        test::spy::fail_next("FPDF_LoadDocument");
        test::spy::force_last_error(row.code);
        auto from_file = load_from_file(test::fixture_path("plain.pdf"), row.password);
        ASSERT_FALSE(from_file.has_value());
        EXPECT_EQ(from_file.error(), row.expected) << "code " << row.code;

        test::spy::fail_next("FPDF_LoadMemDocument");
        test::spy::force_last_error(row.code);
        auto from_memory = load_from_memory(test::read_fixture("plain.pdf"), row.password);
        ASSERT_FALSE(from_memory.has_value());
        EXPECT_EQ(from_memory.error(), row.expected) << "code " << row.code;

        EXPECT_NE(log.text().find("(error code: " + std::to_string(row.code) + ")\n"),
                  std::string::npos);
    }
}

// PDFium reads paths and passwords up to the first zero byte; the cut-off
// text must never open a file or a document that the whole text does not.
TEST(LoadZeroByteTest, PathWithZeroByteIsFileNotFoundWithoutPdfium) {
    // The explicit length keeps the zero byte; without it the literal would end there and add
    // nothing. Cut at that byte the path names plain.pdf, which exists, so a load by the cut path
    // would succeed.
    const std::string path = test::fixture_path("plain.pdf") + std::string("\0.junk", 6);
    test::spy::reset();
    test::LogCapture log;
    auto document = load_from_file(path, "");
    ASSERT_FALSE(document.has_value());
    EXPECT_EQ(document.error(), EngineError::FileNotFound);
    EXPECT_EQ(test::spy::count("FPDF_LoadDocument"), 0);
    EXPECT_EQ(log.text(), "");
}

TEST(LoadZeroByteTest, PasswordWithZeroByte) {
    const struct {
        const char* fixture;
        // A std::string rather than a const char*, so that the zero bytes and what follows them
        // are kept: "secret\0junk" counts 6 + 1 + 4 = 11 bytes. The password of one zero byte is
        // not empty, hence InvalidPassword and not PasswordRequired.
        std::string password;
        bool opens;
    } cases[] = {
        {"encrypted.pdf", std::string("secret\0junk", 11), false},
        {"encrypted.pdf", std::string("owner\0", 6), false},
        {"encrypted.pdf", std::string("\0", 1), false},
        {"plain.pdf", std::string("x\0y", 3), true},  // needs no password
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " / password of " +
                     std::to_string(c.password.size()) + " bytes");
        const auto from_file = load_from_file(test::fixture_path(c.fixture), c.password);
        const auto from_memory = load_from_memory(test::read_fixture(c.fixture), c.password);
        for (const auto* document : {&from_file, &from_memory}) {
            EXPECT_EQ(document->has_value(), c.opens);
            // The EXPECT above does not stop the test, so the error is read only when there is
            // one.
            if (!c.opens && !document->has_value()) {
                EXPECT_EQ(document->error(), EngineError::InvalidPassword);
            }
        }
    }
}

TEST(LoadFromMemoryTest, EmptyDataIsInvalidFormatWithoutPdfium) {
    test::spy::reset();
    test::LogCapture log;
    auto document = load_from_memory({}, "secret");
    ASSERT_FALSE(document.has_value());
    EXPECT_EQ(document.error(), EngineError::InvalidFormat);
    EXPECT_EQ(test::spy::count("FPDF_LoadMemDocument"), 0);
    // The refusal comes before PDFium has any code to report, so nothing is logged.
    EXPECT_EQ(log.text(), "");
}

TEST(LoadFromMemoryTest, DataBeyondPdfiumsCountIsRefusedBeforePdfium) {
    // PDFium's byte count is a signed 32-bit int: 2^31 bytes must not reach it
    // as a truncated (here: negative) count.
    ByteArray huge(static_cast<std::size_t>(std::numeric_limits<int>::max()) + 1);
    test::spy::reset();
    test::LogCapture log;
    auto document = load_from_memory(huge, "");
    ASSERT_FALSE(document.has_value());
    EXPECT_EQ(document.error(), EngineError::InvalidFormat);
    EXPECT_EQ(test::spy::count("FPDF_LoadMemDocument"), 0);
    EXPECT_EQ(log.text(), "");
}

TEST(LoadFromMemoryTest, DocumentKeepsItsOwnCopy) {
    // Held by pointer so that the buffer can be freed before the document is used.
    auto bytes = std::make_unique<ByteArray>(test::read_fixture("plain.pdf"));
    auto document = load_from_memory(*bytes, "");
    ASSERT_TRUE(document.has_value());
    // Overwrite, then free, the caller's buffer: the document must not notice.
    std::fill(bytes->begin(), bytes->end(), std::uint8_t{0});
    bytes.reset();
    EXPECT_EQ((*document)->page_count(), 1);
    EXPECT_EQ((*document)->metadata().title, "Plain fixture");
    auto page = (*document)->get_page(0);
    ASSERT_TRUE(page.has_value());
    auto text = (*page)->extract_text();
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("Hello Vellora"), std::string::npos);
    auto saved = (*document)->save_incremental();
    ASSERT_TRUE(saved.has_value());
    const ByteArray original = test::read_fixture("plain.pdf");
    // std::equal below reads original.size() bytes from saved, so saved must be at least that
    // long. An incremental save appends to the original bytes, which must still be there unaltered
    // after the caller's buffer was wiped.
    ASSERT_GE(saved->size(), original.size());
    EXPECT_TRUE(std::equal(original.begin(), original.end(), saved->begin()));
}

TEST(LoadFromMemoryTest, ClosesTheDocumentWhenTheLastReferenceGoes) {
    test::spy::reset();
    {
        // document is the only owner, so the end of this scope drops the last reference and the
        // close is counted right after it.
        auto document = load_from_memory(test::read_fixture("plain.pdf"), "");
        ASSERT_TRUE(document.has_value());
        EXPECT_EQ(test::spy::count("FPDF_CloseDocument"), 0);
    }
    EXPECT_EQ(test::spy::count("FPDF_CloseDocument"), 1);
}

}  // namespace
}  // namespace vellora
