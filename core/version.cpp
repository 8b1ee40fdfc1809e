/*
 * Answers version and feature queries from values fixed when the program is built, and joins them
 * into one line of build text on first use.
 */
#include "core/version.hpp"

#include <string>

namespace vellora {

namespace {

#ifndef VELLORA_VERSION
#error "VELLORA_VERSION (the CMake project's version) must be defined by the build"
#endif

// A string literal: the view points into static storage.
constexpr std::string_view version_text = VELLORA_VERSION;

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
    // Built once, on the first call, even if threads race; the returned view points into it, so a
    // plain local would leave the caller with a dangling view.
    static const std::string text = build_info_text();
    return text;
}

bool engine_has_pdfium() noexcept { return true; }

bool engine_has_skia() noexcept { return false; }

}  // namespace vellora
