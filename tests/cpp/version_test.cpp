/*
 * Pins the exact version and build texts, and checks that reading them makes no recorded PDFium
 * call and that logging them writes a single info record.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/version.hpp"
#include "log_capture.hpp"
#include "pdfium_spy.hpp"

namespace vellora {
namespace {

TEST(VersionTest, TextsAreExact) {
    EXPECT_EQ(engine_version(), "0.1.0");
    EXPECT_TRUE(engine_has_pdfium());
    EXPECT_FALSE(engine_has_skia());
    EXPECT_EQ(engine_build_info(), "vellora 0.1.0 (pdfium=on) (skia=off)");
}

TEST(VersionTest, BuildInfoIsOneStoredText) {
    const auto first = engine_build_info();
    const auto second = engine_build_info();
    // Compares addresses, not characters: a text built anew on each call could have equal contents
    // and still fail.
    EXPECT_EQ(first.data(), second.data());
}

TEST(VersionTest, NoneOfThemTouchesPdfium) {
    test::spy::reset();
    (void)engine_version();
    (void)engine_build_info();
    (void)engine_has_pdfium();
    (void)engine_has_skia();
    EXPECT_TRUE(test::spy::events().empty());
}

TEST(VersionTest, LogBuildInfoWritesOneInfoRecord) {
    // Created before the logging call so that its record is captured.
    test::LogCapture log;
    log_build_info();
    EXPECT_EQ(log.text(), "info|vellora 0.1.0 (pdfium=on) (skia=off)\n");
}

}  // namespace
}  // namespace vellora
