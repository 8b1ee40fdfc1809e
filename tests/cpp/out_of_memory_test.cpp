#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "alloc_failure.hpp"
#include "fixtures.hpp"
#include "pdfium_spy.hpp"

namespace vellora {
namespace {

// Memory running out while the engine wraps a fresh PDFium handle leaves the
// engine as std::bad_alloc, and the handle is closed on the way out.
// Made before the failures start: building them allocates too.
struct Inputs {
    std::string path;
    ByteArray bytes;
    std::shared_ptr<PdfDocument> document;
};

struct CreationCase {
    const char* name;
    int successes;  // engine allocations that succeed before the failure
    std::function<void(const Inputs&)> create;
    std::vector<std::string> pdfium_calls;
};

const CreationCase creation_cases[] = {
    {"FileDocument", 0, [](const Inputs& in) { load_from_file(in.path, ""); },
     {"FPDF_LoadDocument", "FPDF_CloseDocument"}},
    // The document's own copy of the bytes is made before PDFium is asked.
    {"MemoryCopy", 0, [](const Inputs& in) { load_from_memory(in.bytes, ""); }, {}},
    {"MemoryDocument", 1, [](const Inputs& in) { load_from_memory(in.bytes, ""); },
     {"FPDF_LoadMemDocument", "FPDF_CloseDocument"}},
    {"Page", 0, [](const Inputs& in) { in.document->get_page(2); },
     {"FPDF_LoadPage", "FPDF_ClosePage"}},
};

class CreationOutOfMemoryTest : public ::testing::TestWithParam<CreationCase> {};

TEST_P(CreationOutOfMemoryTest, ThrowsBadAllocAndClosesTheHandle) {
    const CreationCase& c = GetParam();
    const Inputs inputs{test::fixture_path("plain.pdf"), test::read_fixture("plain.pdf"),
                        test::open_fixture("multi.pdf")};
    ASSERT_EQ(inputs.document->page_count(), 3);
    test::spy::reset();
    bool threw = false;
    {
        test::alloc::ScopedFailure failure(c.successes);
        try {
            c.create(inputs);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
    }
    EXPECT_TRUE(threw);
    EXPECT_EQ(test::spy::events(), c.pdfium_calls);
}

INSTANTIATE_TEST_SUITE_P(Objects, CreationOutOfMemoryTest, ::testing::ValuesIn(creation_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vellora
