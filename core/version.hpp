#pragma once

#include <string_view>

namespace vellora {

std::string_view engine_version() noexcept;

// "vellora <version> (pdfium=on|off) (skia=on|off)"; the view stays valid until exit.
std::string_view engine_build_info();

bool engine_has_pdfium() noexcept;
bool engine_has_skia() noexcept;

// Writes the build text to the default logger at info level.
void log_build_info();

}  // namespace vellora
