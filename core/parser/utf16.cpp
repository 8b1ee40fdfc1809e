/*
 * Converts UTF-16 to UTF-8 one code point at a time, writing one to four bytes by its value and
 * consuming two units only for a complete surrogate pair.
 */
#include "core/parser/utf16.hpp"

namespace vellora::parser {

namespace {

void append_byte(std::string& out, std::uint32_t byte) { out.push_back(static_cast<char>(byte)); }

// Splits 16 bits into 4, 6 and 6: U+20AC becomes E2 82 AC.
void append_three(std::string& out, std::uint32_t u) {
    append_byte(out, 0xE0 | (u >> 12));
    append_byte(out, 0x80 | ((u >> 6) & 0x3F));
    append_byte(out, 0x80 | (u & 0x3F));
}

constexpr bool is_high_surrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool is_low_surrogate(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

constexpr std::uint32_t replacement_character = 0xFFFD;

}  // namespace

std::string utf16_to_utf8(const std::uint16_t* units, std::size_t count) {
    std::string out;
    std::size_t i = 0;
    while (i < count) {
        const std::uint32_t u = units[i];
        if (u == 0) {
            break;
        }
        if (u < 0x80) {
            append_byte(out, u);
            i += 1;
        } else if (u < 0x800) {
            append_byte(out, 0xC0 | (u >> 6));
            append_byte(out, 0x80 | (u & 0x3F));
            i += 1;
        } else if (is_high_surrogate(u) && i + 1 < count && is_low_surrogate(units[i + 1])) {
            // Each surrogate carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
            // written as F0 9F 98 80.
            const std::uint32_t c = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            append_byte(out, 0xF0 | (c >> 18));
            append_byte(out, 0x80 | ((c >> 12) & 0x3F));
            append_byte(out, 0x80 | ((c >> 6) & 0x3F));
            append_byte(out, 0x80 | (c & 0x3F));
            i += 2;
        } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
            // Encoding a lone surrogate would give invalid UTF-8, which the
            // Python layer refuses to decode.
            append_three(out, replacement_character);
            // Skips the lone surrogate alone, so the unit after it is still converted in its own
            // right.
            i += 1;
        } else {
            append_three(out, u);
            i += 1;
        }
    }
    return out;
}

}  // namespace vellora::parser
