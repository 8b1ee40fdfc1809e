/*
 * Checks the UTF-16 to UTF-8 conversion in two ways, and the UTF-8 checker it leans on. A table
 * pins exact bytes at the length boundaries, for terminators, for short counts and for unpaired
 * surrogates. Loops then run over single units and a grid of surrogate pairs, testing properties
 * instead of stored answers. The last test feeds the checker good and malformed bytes, since the
 * loops rely on its verdict.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/parser/utf16.hpp"
#include "strict_utf8.hpp"

namespace vellora {
namespace {

using parser::utf16_to_utf8;

struct Utf16Case {
    const char* name;
    std::vector<std::uint16_t> units;
    std::size_t count;  // units handed over; may be fewer than `units`
    std::string utf8;
};

// U+FFFD in UTF-8. It must stay above the table: both are initialized at run time in order of
// definition, and the table's entries read it.
const std::string replacement = "\xEF\xBF\xBD";

// SurrogatePair worked through: 0xD83D gives 0x3D << 10 = 0xF400, 0xDE00 gives 0x200, and with
// 0x10000 added the code point is U+1F600, bytes F0 9F 98 80.
const Utf16Case utf16_cases[] = {
    {"StopsAtTerminator", {0x0041, 0x0042, 0x0000}, 3, "AB"},
    {"TwoBytes", {0x00E9, 0x0000}, 2, "\xC3\xA9"},
    {"ThreeBytes", {0x20AC, 0x0000}, 2, "\xE2\x82\xAC"},
    {"SurrogatePair", {0xD83D, 0xDE00, 0x0000}, 3, "\xF0\x9F\x98\x80"},
    {"ZeroInside", {0x0041, 0x0000, 0x0042}, 3, "A"},
    {"CountZero", {0x0041, 0x0042}, 0, ""},
    {"CountEndsEarly", {0x0041, 0x0042, 0x0043}, 2, "AB"},
    {"NoTerminator", {0x0041, 0x0042}, 2, "AB"},
    {"LastOneByte", {0x007F}, 1, "\x7F"},
    {"FirstTwoBytes", {0x0080}, 1, "\xC2\x80"},
    {"LastTwoBytes", {0x07FF}, 1, "\xDF\xBF"},
    {"FirstThreeBytes", {0x0800}, 1, "\xE0\xA0\x80"},
    {"BeforeSurrogates", {0xD7FF}, 1, "\xED\x9F\xBF"},
    {"AfterSurrogates", {0xE000}, 1, "\xEE\x80\x80"},
    {"LastThreeBytes", {0xFFFF}, 1, "\xEF\xBF\xBF"},
    {"FirstFourBytes", {0xD800, 0xDC00}, 2, "\xF0\x90\x80\x80"},
    {"LastCodePoint", {0xDBFF, 0xDFFF}, 2, "\xF4\x8F\xBF\xBF"},
    {"Mixed", {0x0048, 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0x0021}, 6,
     "H\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80!"},
    // Unpaired surrogates become U+FFFD, so the result is always valid UTF-8.
    {"LoneHigh", {0xD83D, 0x0041}, 2, replacement + "A"},
    {"LoneHighAtEnd", {0x0041, 0xD83D}, 2, "A" + replacement},
    {"LoneHighBeforeTerminator", {0xD83D, 0x0000, 0xDE00}, 3, replacement},
    {"PairCutByCount", {0xD83D, 0xDE00}, 1, replacement},
    {"LoneLow", {0xDE00, 0x0041}, 2, replacement + "A"},
    {"ReversedPair", {0xDE00, 0xD83D}, 2, replacement + replacement},
    {"HighHighLow", {0xD83D, 0xD83D, 0xDE00}, 3, replacement + "\xF0\x9F\x98\x80"},
};

class Utf16ToUtf8Test : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16ToUtf8Test, Converts) {
    const Utf16Case& c = GetParam();
    // Passes the case's count, not units.size(): in PairCutByCount the low half is in memory but
    // must not be used.
    EXPECT_EQ(utf16_to_utf8(c.units.data(), c.count), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Examples, Utf16ToUtf8Test, ::testing::ValuesIn(utf16_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Utf16ToUtf8PropertyTest, EveryUnitAloneGivesOneValidCharacter) {
    // Starts at 1 because a zero unit ends the text and would leave nothing for back() to read.
    // The counter is 32 bits wide, as a 16-bit one would wrap at 0xFFFF and never finish.
    for (std::uint32_t u = 1; u <= 0xFFFF; ++u) {
        // The trailing 'A' shows that a lone surrogate does not swallow the unit after it.
        const std::uint16_t units[] = {static_cast<std::uint16_t>(u), 0x0041};
        const std::string utf8 = utf16_to_utf8(units, 2);
        ASSERT_TRUE(test::is_strict_utf8(utf8)) << "unit " << u;
        ASSERT_EQ(utf8.back(), 'A') << "unit " << u;
        if (u >= 0xD800 && u <= 0xDFFF) {
            ASSERT_EQ(utf8, replacement + "A") << "unit " << u;
        }
    }
}

TEST(Utf16ToUtf8PropertyTest, EveryPairGivesItsCodePoint) {
    // Steps of 63 take 17 values from each range, so 289 pairs are tried, from D800 DC00 up to
    // DBF0 DFF0; the table's LastCodePoint covers the very last pair.
    for (std::uint32_t high = 0xD800; high <= 0xDBFF; high += 0x3F) {
        for (std::uint32_t low = 0xDC00; low <= 0xDFFF; low += 0x3F) {
            const std::uint16_t units[] = {static_cast<std::uint16_t>(high),
                                           static_cast<std::uint16_t>(low)};
            const std::string utf8 = utf16_to_utf8(units, 2);
            // Must stop the test on a mismatch, because the decoding below indexes four bytes.
            ASSERT_EQ(utf8.size(), 4u);
            ASSERT_TRUE(test::is_strict_utf8(utf8));
            const std::uint32_t expected = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
            // Decoded by hand because the checker only says the bytes are valid, not which
            // character they hold: 3 bits from the lead and 6 from each of the others.
            const std::uint32_t decoded = ((static_cast<unsigned char>(utf8[0]) & 0x07u) << 18) |
                                          ((static_cast<unsigned char>(utf8[1]) & 0x3Fu) << 12) |
                                          ((static_cast<unsigned char>(utf8[2]) & 0x3Fu) << 6) |
                                          (static_cast<unsigned char>(utf8[3]) & 0x3Fu);
            ASSERT_EQ(decoded, expected);
        }
    }
}

// The property tests and the fuzz target trust this checker; one that let bad
// sequences through would make them pass on broken output.
TEST(StrictUtf8CheckerTest, AcceptsValidAndRejectsEveryMalformedForm) {
    // Each malformed entry aims at one rule: C0 AF decodes to 0x2F, below the two-byte minimum
    // 0x80; ED A0 80 to the surrogate 0xD800; F4 90 80 80 to 0x110000. "\xC3" "A" is split because
    // A would otherwise be read as another hex digit.
    const struct {
        const char* name;
        std::string text;
        bool valid;
    } cases[] = {
        {"Empty", "", true},
        {"Ascii", "AB", true},
        {"EachLength", "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"LastCodePoint", "\xF4\x8F\xBF\xBF", true},
        {"LoneContinuation", "\x80", false},
        {"TruncatedAtEnd", "A\xE2\x82", false},
        {"ContinuationMissing", "\xC3" "A", false},
        {"OverlongTwo", "\xC0\xAF", false},
        {"OverlongThree", "\xE0\x80\xAF", false},
        {"OverlongFour", "\xF0\x80\x80\xAF", false},
        {"Surrogate", "\xED\xA0\x80", false},
        {"PastLastCodePoint", "\xF4\x90\x80\x80", false},
        {"FiveByteLead", "\xF8\x88\x80\x80\x80", false},
        {"InvalidByte", "\xFF", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::is_strict_utf8(c.text), c.valid) << c.name;
    }
}

}  // namespace
}  // namespace vellora
