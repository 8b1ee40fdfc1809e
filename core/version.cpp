#include "core/version.hpp"

#include <string>

namespace vellora {

namespace {

constexpr std::string_view version_text = "0.1.0";

std::string build_info_text() {
    std::string text = "vellora ";
    text += version_text;
    text += engine_has_pdfium() ? " (pdfium=on)" : " (pdfium=off)";
    text += engine_has_skia() ? " (skia=on)" : " (skia=off)";
    return text;
}

}  // namespace

std::string_view engine_version() noexcept { return version_text; }

std::string_view engine_build_info() {
    static const std::string text = build_info_text();
    return text;
}

bool engine_has_pdfium() noexcept { return true; }

bool engine_has_skia() noexcept { return false; }

}  // namespace vellora
