#include <gtest/gtest.h>

#include "core/pdf_document.hpp"
#include "fixtures.hpp"
#include "pdfium_spy.hpp"

namespace vellora {
namespace {

// Runs alone in its own process, so nothing has loaded a document before it.
TEST(PdfiumLifetimeTest, InitialisedOnceByTheFirstLoad) {
    EXPECT_EQ(test::spy::count("FPDF_InitLibrary"), 0);

    // Even a load that fails before PDFium is asked initialises it.
    EXPECT_FALSE(load_from_memory({}, "").has_value());
    EXPECT_EQ(test::spy::count("FPDF_InitLibrary"), 1);

    ASSERT_TRUE(load_from_file(test::fixture_path("plain.pdf"), "").has_value());
    ASSERT_TRUE(load_from_memory(test::read_fixture("plain.pdf"), "").has_value());
    EXPECT_EQ(test::spy::count("FPDF_InitLibrary"), 1);
}

}  // namespace
}  // namespace vellora
