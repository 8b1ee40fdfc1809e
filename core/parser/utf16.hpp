#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vellora::parser {

// UTF-16 code units (as PDFium returns them) to UTF-8, up to the first zero
// unit or `count` units. An unpaired surrogate becomes U+FFFD, so the result
// is always valid UTF-8.
std::string utf16_to_utf8(const std::uint16_t* units, std::size_t count);

}  // namespace vellora::parser
