/*
 * Checks loading, metadata, page access, moves, editing and incremental saving of documents
 * against real PDFium. A spy between the engine and PDFium counts calls, records their order and
 * arguments, and makes chosen calls fail. Its record is shared by the whole process, so tests that
 * count calls first open their fixture, then reset the spy, and only then act. Saves are compared
 * with what PDFium itself writes for the same bytes, and are read back by PDFium and qpdf. The
 * last two tests drive the write callback directly, without a document.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "core/parser/pdfium_document.hpp"
#include "core/parser/vector_file_write.hpp"
#include "alloc_failure.hpp"
#include "fixtures.hpp"
#include "pdfium_spy.hpp"
#include "saved_pdf.hpp"

namespace vellora {
namespace {

using parser::PdfiumDocument;
using test::starts_with;

// Uses EXPECT for each field, so one run reports every entry that differs. An expected value of {}
// demands six empty strings.
void expect_same_metadata(const DocumentMetadata& actual, const DocumentMetadata& expected) {
    EXPECT_EQ(actual.title, expected.title);
    EXPECT_EQ(actual.author, expected.author);
    EXPECT_EQ(actual.creator, expected.creator);
    EXPECT_EQ(actual.producer, expected.producer);
    EXPECT_EQ(actual.creation_date, expected.creation_date);
    EXPECT_EQ(actual.modification_date, expected.modification_date);
}

// Resets on both sides of a test, so that calls recorded before it are not counted and nothing it
// recorded is left for the next one.
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override { test::spy::reset(); }
    void TearDown() override { test::spy::reset(); }
};

// A case's name from its fixture ("no_pages.pdf" is NoPages). Not its index:
// CTest would name such a case after the bytes of its parameter.
std::string case_name(std::string_view fixture) {
    // Without a dot, find() gives npos and substr() keeps the whole name.
    fixture = fixture.substr(0, fixture.find('.'));
    std::string name;
    bool upper = true;
    for (const char c : fixture) {
        if (c == '_') {
            // The underscore itself is dropped and only marks the next letter: "no_pages" gives N,
            // o, then P, a, g, e, s.
            upper = true;
            continue;
        }
        // toupper() is undefined for negative values other than EOF, and a plain char may be
        // negative, hence the cast to unsigned char first.
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name;
}

// page_count ----------------------------------------------------------------

struct PageCountCase {
    const char* fixture;
    std::int32_t pages;
};

class PageCountTest : public ::testing::TestWithParam<PageCountCase> {};

// bad_page.pdf counts 2 although one of its kids is no page: the count comes from the tree and
// does not depend on whether a page can be loaded.
TEST_P(PageCountTest, CountsThePagesOfTheTree) {
    EXPECT_EQ(test::open_fixture(GetParam().fixture)->page_count(), GetParam().pages);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PageCountTest,
                         ::testing::Values(PageCountCase{"plain.pdf", 1},
                                           PageCountCase{"multi.pdf", 3},
                                           PageCountCase{"sizes.pdf", 2},
                                           PageCountCase{"no_pages.pdf", 0},
                                           PageCountCase{"bad_page.pdf", 2}),
                         [](const auto& param_info) { return case_name(param_info.param.fixture); });

// metadata ------------------------------------------------------------------

struct MetadataCase {
    const char* name;
    const char* fixture;
    DocumentMetadata expected;
    int meta_text_calls;  // one for an empty entry, two for any other
};

// The call counts follow from the entries: six filled ones give 6 * 2 = 12, five filled and one
// empty give 5 * 2 + 1 = 11, and six empty ones give 6. MetadataIsTheSameFromMemory picks the
// info.pdf case by its position, so a new case belongs at the end.
const MetadataCase metadata_cases[] = {
    {"FullInformation", "plain.pdf",
     {"Plain fixture", "Vellora tests", "make_fixtures.py", "Vellora fixture writer",
      "D:20240101120000Z", "D:20240202134500+01'00'"},
     12},
    // U+1F600 as four bytes, the author cut at its zero character, an empty creator.
    {"Utf16Entries", "info.pdf",
     {"Smile \xF0\x9F\x98\x80 \xCE\xA9", "A", "", "Vellora", "D:20230415103000Z",
      "D:20230416110000Z"},
     11},
    {"NoInformationDictionary", "no_info.pdf", {}, 6},
};

// A parameterized fixture that does not derive from DocumentTest, so it has to reset the spy
// itself.
class MetadataTest : public ::testing::TestWithParam<MetadataCase> {
protected:
    void SetUp() override { test::spy::reset(); }
};

TEST_P(MetadataTest, ReadsTheSixEntries) {
    const MetadataCase& c = GetParam();
    auto document = test::open_fixture(c.fixture);
    // Drops whatever opening the fixture recorded, so that the counts below belong to metadata()
    // alone.
    test::spy::reset();
    expect_same_metadata(document->metadata(), c.expected);
    EXPECT_EQ(test::spy::count("FPDF_GetMetaText"), c.meta_text_calls);
    // Nothing is cached: a second call asks PDFium again and gives the same.
    expect_same_metadata(document->metadata(), c.expected);
    // The spy was not reset in between, so the count covers both calls: 24 for plain.pdf.
    EXPECT_EQ(test::spy::count("FPDF_GetMetaText"), 2 * c.meta_text_calls);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MetadataTest, ::testing::ValuesIn(metadata_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(DocumentTest, MetadataIsTheSameFromMemory) {
    ByteArray bytes = test::read_fixture("info.pdf");
    auto document = load_from_memory(bytes, "");
    ASSERT_TRUE(document.has_value());
    // Zeroing the buffer instead of freeing it makes any remaining use of it show up as wrong
    // text, not as a read of freed memory that might still look right.
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});  // the caller's copy may go
    expect_same_metadata((*document)->metadata(), metadata_cases[1].expected);
}

// get_page --------------------------------------------------------------------

struct GetPageCase {
    const char* name;
    const char* fixture;
    std::int32_t index;
    bool opens;
};

// Valid indices run from 0 to the page count minus one, so the count itself is the first refused
// value, and a document without pages refuses 0 as well. The two int32 limits catch a range check
// that does arithmetic on the index and overflows.
const GetPageCase get_page_cases[] = {
    {"MinusOne", "plain.pdf", -1, false},
    {"First", "plain.pdf", 0, true},
    {"PageCount", "plain.pdf", 1, false},
    {"LastOfThree", "multi.pdf", 2, true},
    {"PageCountOfThree", "multi.pdf", 3, false},
    {"Lowest", "multi.pdf", std::numeric_limits<std::int32_t>::min(), false},
    {"Highest", "multi.pdf", std::numeric_limits<std::int32_t>::max(), false},
    {"NoPagesZero", "no_pages.pdf", 0, false},
    {"NoPagesMinusOne", "no_pages.pdf", -1, false},
};

class GetPageTest : public ::testing::TestWithParam<GetPageCase> {
protected:
    void SetUp() override { test::spy::reset(); }
};

TEST_P(GetPageTest, ChecksTheIndexBeforePdfium) {
    const GetPageCase& c = GetParam();
    auto document = test::open_fixture(c.fixture);
    test::spy::reset();
    auto page = document->get_page(c.index);
    // An ASSERT, because both branches below read the result on the strength of this answer.
    ASSERT_EQ(page.has_value(), c.opens);
    if (c.opens) {
        EXPECT_NE(page->get(), nullptr);
        EXPECT_GT((*page)->width(), 0.0);
        EXPECT_EQ(test::spy::count("FPDF_LoadPage"), 1);
    } else {
        EXPECT_EQ(page.error(), EngineError::PageIndexOutOfBounds);
        // No load call at all shows that the engine refused the index by itself, not that PDFium
        // failed to find the page.
        EXPECT_EQ(test::spy::count("FPDF_LoadPage"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Indices, GetPageTest, ::testing::ValuesIn(get_page_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// bad_page.pdf's second kid is a font dictionary. What PDFium makes of it
// depends on the build (5058 and 6764 hand out a blank page, 8073 none), so
// the test takes the build's own answer: a page when PDFium gives one, Unknown
// when it refuses, and never an index error for an index in range.
TEST_F(DocumentTest, KidThatIsNotAPageGivesWhatPdfiumGives) {
    const bool pdfium_loads = test::pdfium_loads_page("bad_page.pdf", 1);
    auto document = test::open_fixture("bad_page.pdf");
    ASSERT_EQ(document->page_count(), 2);
    // Clears the record after the probe and the opening, so that the single load counted below is
    // the one made by get_page().
    test::spy::reset();
    auto page = document->get_page(1);
    // Holds for both outcomes: an index in range goes to PDFium even when the page is then
    // refused.
    EXPECT_EQ(test::spy::count("FPDF_LoadPage"), 1);
    ASSERT_EQ(page.has_value(), pdfium_loads);
    if (pdfium_loads) {
        EXPECT_GT((*page)->width(), 0.0);
        EXPECT_TRUE((*page)->extract_text().has_value());
    } else {
        EXPECT_EQ(page.error(), EngineError::Unknown);
    }
    // The page before it is an ordinary page on every build.
    EXPECT_EQ(test::open_page(*document, 0)->width(), 612.0);
}

// Index 1 is in range for the three pages of multi.pdf, so a failed load must be reported as
// Unknown and not as an index error. The planned failure is used up by the first call, which lets
// the second one succeed.
TEST_F(DocumentTest, PageThatPdfiumCannotLoadIsUnknown) {
    auto document = test::open_fixture("multi.pdf");
    test::spy::fail_next("FPDF_LoadPage");
    auto page = document->get_page(1);
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error(), EngineError::Unknown);
    // Nothing is remembered of the failure.
    EXPECT_TRUE(document->get_page(1).has_value());
}

// Each get_page() call has to load its own page handle. If two pages shared one, closing the first
// would leave the second with a dead handle.
TEST_F(DocumentTest, TwoCallsGiveIndependentPages) {
    auto document = test::open_fixture("plain.pdf");
    test::spy::reset();
    auto first = test::open_page(*document, 0);
    auto second = test::open_page(*document, 0);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(test::spy::count("FPDF_LoadPage"), 2);

    // Creates the first page's text page, so that there is one to close when the page goes.
    ASSERT_TRUE(first->extract_text().has_value());
    first.reset();
    EXPECT_EQ(test::spy::count("FPDF_ClosePage"), 1);
    EXPECT_EQ(test::spy::count("FPDFText_ClosePage"), 1);

    // The other page has its own handle and its own text page.
    EXPECT_EQ(second->width(), 612.0);
    auto text = second->extract_text();
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->substr(0, 13), "Hello Vellora");
    // One text page for each of the two pages: the second page made its own and did not reuse the
    // one already closed.
    EXPECT_EQ(test::spy::count("FPDFText_LoadPage"), 2);
}

struct OutliveCase {
    const char* name;
    bool from_memory;
};

// A page has to keep its document open. The memory case also checks that the bytes PDFium reads
// from live as long as the page, not just as long as the caller's buffer.
class PageOutlivesDocumentTest : public ::testing::TestWithParam<OutliveCase> {
protected:
    void SetUp() override { test::spy::reset(); }
};

TEST_P(PageOutlivesDocumentTest, DocumentClosesAfterItsLastPage) {
    std::shared_ptr<PdfDocument> document;
    if (GetParam().from_memory) {
        ByteArray bytes = test::read_fixture("plain.pdf");
        auto loaded = load_from_memory(bytes, "");
        ASSERT_TRUE(loaded.has_value());
        // Copies the shared pointer. `loaded` ends with this block, so `document` is then the
        // test's only reference, and resetting it below really gives the document up.
        document = *loaded;
        std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    } else {
        document = test::open_fixture("plain.pdf");
    }
    auto page = test::open_page(*document, 0);
    ASSERT_TRUE(page->extract_text().has_value());

    test::spy::reset();
    document.reset();
    // Still open: the page now holds the last reference to the document.
    EXPECT_EQ(test::spy::count("FPDF_CloseDocument"), 0);

    // Fully usable without any caller's pointer to its document.
    EXPECT_EQ(page->height(), 792.0);
    auto text = page->extract_text();
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->substr(0, 13), "Hello Vellora");
    auto image = page->render(18);
    ASSERT_TRUE(image.has_value());
    // 612 points at 18 dpi are 612 * 18 / 72 = 153 pixels.
    EXPECT_EQ(image->width, 153);

    test::spy::reset();
    page.reset();
    // PDFium needs a text page closed before its page, and a page before its document. The whole
    // event list is compared, so a missing, repeated or additional call fails as well as a wrong
    // order.
    const std::vector<std::string> closing = {"FPDFText_ClosePage", "FPDF_ClosePage",
                                              "FPDF_CloseDocument"};
    EXPECT_EQ(test::spy::events(), closing);
}

INSTANTIATE_TEST_SUITE_P(Loaders, PageOutlivesDocumentTest,
                         ::testing::Values(OutliveCase{"FromFile", false},
                                           OutliveCase{"FromMemory", true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// moves -------------------------------------------------------------------------

PdfiumDocument& concrete(const std::shared_ptr<PdfDocument>& document) {
    return dynamic_cast<PdfiumDocument&>(*document);
}

// States what a document without a handle answers: no pages, empty metadata, edits accepted, and
// Unknown for loading a page or saving. Index 0 gives Unknown here, not PageIndexOutOfBounds,
// although the count is 0. The spy is reset on entry, so callers must check their own counts
// before calling this. A failed ASSERT leaves only this helper; the calling test goes on.
void expect_empty_document(PdfDocument& document) {
    test::spy::reset();
    EXPECT_EQ(document.page_count(), 0);
    expect_same_metadata(document.metadata(), {});
    auto page = document.get_page(0);
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error(), EngineError::Unknown);
    EXPECT_TRUE(document.apply_edits("{}").has_value());
    auto saved = document.save_incremental();
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), EngineError::Unknown);
    EXPECT_TRUE(test::spy::events().empty()) << "PDFium was called without a document";
}

TEST_F(DocumentTest, MovedFromDocumentIsEmpty) {
    for (const bool from_memory : {false, true}) {
        SCOPED_TRACE(from_memory ? "from memory" : "from file");
        auto source = from_memory ? *load_from_memory(test::read_fixture("plain.pdf"), "")
                                  : test::open_fixture("plain.pdf");
        // Moves the document object itself, not the shared pointer, so `source` still points to a
        // live but emptied object that can be examined.
        auto target = std::make_shared<PdfiumDocument>(std::move(concrete(source)));
        expect_empty_document(*source);

        source.reset();
        // Destroying the emptied object must not close a handle that now belongs to the target.
        // The count runs from the reset inside expect_empty_document().
        EXPECT_EQ(test::spy::count("FPDF_CloseDocument"), 0);

        // The target has the handle (and, from memory, the bytes PDFium reads).
        EXPECT_EQ(target->page_count(), 1);
        EXPECT_EQ(target->metadata().title, "Plain fixture");
        auto page = test::open_page(*target, 0);
        EXPECT_TRUE(page->render(9).has_value());
        ASSERT_TRUE(target->save_incremental().has_value());
        // The page holds a reference to the target too, so both have to go before the handle is
        // closed, exactly once.
        page.reset();
        target.reset();
        EXPECT_EQ(test::spy::count("FPDF_CloseDocument"), 1);
    }
}

TEST_F(DocumentTest, MoveAssignmentClosesTheOldHandleFirst) {
    auto target = test::open_fixture("plain.pdf");
    auto source = test::open_fixture("multi.pdf");
    test::spy::reset();
    concrete(target) = std::move(concrete(source));
    // The one close is that of plain.pdf, which the target held before. It has to be checked here,
    // since expect_empty_document() clears the record.
    EXPECT_EQ(test::spy::count("FPDF_CloseDocument"), 1);
    EXPECT_EQ(target->page_count(), 3);
    expect_empty_document(*source);
}

TEST_F(DocumentTest, SelfMoveAssignmentChangesNothing) {
    auto document = test::open_fixture("multi.pdf");
    PdfiumDocument& self = concrete(document);
    // Moving through a second name for the same object avoids the compiler warning for an obvious
    // self-move. An assignment that closed its old handle without comparing addresses would close
    // the very handle it is about to keep.
    PdfiumDocument& alias = self;
    test::spy::reset();
    self = std::move(alias);
    EXPECT_TRUE(test::spy::events().empty());
    EXPECT_EQ(document->page_count(), 3);
}

// apply_edits -------------------------------------------------------------------

class ApplyEditsTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { test::spy::reset(); }
};

// apply_edits() accepts its argument whatever it holds, makes no PDFium call, and leaves page
// count, metadata and saved output as they were. The save made before the edit is the reference
// for the one made after it.
TEST_P(ApplyEditsTest, AcceptsAnyTextAndTouchesNothing) {
    const ByteArray by_pdfium = test::pdfium_save(test::read_fixture("plain.pdf"));
    auto document = test::open_fixture("plain.pdf");
    // Saved straight after loading, as pdfium_save() is (see there).
    auto saved_before = document->save_incremental();
    ASSERT_TRUE(saved_before.has_value());
    EXPECT_TRUE(test::same_save(*saved_before, by_pdfium));

    test::spy::reset();
    EXPECT_TRUE(document->apply_edits(GetParam()).has_value());
    EXPECT_TRUE(test::spy::events().empty());

    auto saved_after = document->save_incremental();
    ASSERT_TRUE(saved_after.has_value());
    EXPECT_TRUE(test::same_save(*saved_after, *saved_before));
    auto unedited = test::open_fixture("plain.pdf");
    EXPECT_EQ(document->page_count(), 1);
    expect_same_metadata(document->metadata(), unedited->metadata());
    EXPECT_TRUE(test::reads_back_as(*saved_after, *unedited));
}

// The last text contains a zero character, so its length of 10 is given explicitly; built from the
// literal alone, the string would end after the colon, at 5 characters.
INSTANTIATE_TEST_SUITE_P(Texts, ApplyEditsTest,
                         ::testing::Values(std::string(), std::string("{}"),
                                           std::string(R"({"pages":[{"rotate":90}]})"),
                                           std::string("not json {"),
                                           std::string("{\"a\":\0\"b\"}", 10)));

// save_incremental --------------------------------------------------------------

struct SaveCase {
    const char* fixture;
    bool from_memory;
};

class SaveIncrementalTest : public ::testing::TestWithParam<SaveCase> {
protected:
    void SetUp() override { test::spy::reset(); }
};

// `original` must hold the bytes of `c.fixture`. It is read only in the memory case; otherwise the
// fixture is opened by name.
std::shared_ptr<PdfDocument> open_case(const SaveCase& c, const ByteArray& original) {
    return c.from_memory ? *load_from_memory(original, "") : test::open_fixture(c.fixture);
}

TEST_P(SaveIncrementalTest, TwoIndependentArraysThatStartWithTheLoadedFile) {
    const SaveCase& c = GetParam();
    const ByteArray original = test::read_fixture(c.fixture);
    // PDFium's own save of the caller's bytes; it went through the spy too.
    const ByteArray by_pdfium = test::pdfium_save(original);
    auto document = open_case(c, original);
    // Without this reset the save made by pdfium_save() would be counted below as one of the
    // engine's.
    test::spy::reset();

    // Saved straight after loading, as pdfium_save() is (see there).
    auto first = document->save_incremental();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(test::spy::count("FPDF_SaveWithVersion"), 1);
    // The recorded numbers are the save flags and the file version. Flag 1 is FPDF_INCREMENTAL,
    // which makes PDFium append an update to the original bytes instead of writing the file anew.
    EXPECT_EQ(test::spy::arguments("FPDF_SaveWithVersion"), (std::vector<double>{1, 14}));
    auto second = document->save_incremental();
    ASSERT_TRUE(second.has_value());

    EXPECT_TRUE(starts_with(*first, original));
    EXPECT_GT(first->size(), original.size());
    EXPECT_TRUE(test::same_save(*first, *second));
    // Byte for byte what PDFium writes for the caller's bytes: no byte of the
    // loaded file more or less, nothing of the update changed or cut off.
    EXPECT_TRUE(test::same_save(*first, by_pdfium));
    if (c.from_memory) {
        EXPECT_TRUE(test::same_save(*first, *test::open_fixture(c.fixture)->save_incremental()));
    }
    // Two empty vectors may both return a null data(), so the pointer comparison below means
    // something only for arrays with content.
    ASSERT_FALSE(first->empty());
    EXPECT_NE(first->data(), second->data());
    const ByteArray kept = *second;
    // Overwriting the first result must not show in the second, which would happen if both used
    // one buffer.
    std::fill(first->begin(), first->end(), std::uint8_t{0});
    EXPECT_EQ(*second, kept);

    // The document stays usable, and what was saved is the same document
    // again for PDFium (for qpdf: the test below).
    auto unsaved = open_case(c, original);
    // Compared with a freshly opened document that was never saved, so that a change caused by
    // saving would show.
    EXPECT_EQ(document->page_count(), unsaved->page_count());
    expect_same_metadata(document->metadata(), unsaved->metadata());
    EXPECT_TRUE(test::reads_back_as(*second, *document));
    auto reloaded = load_from_memory(*second, "");
    ASSERT_TRUE(reloaded.has_value());
    // Updates stack: saving the reloaded file appends to it, so the new output begins with the
    // previous one in full, the original included.
    EXPECT_TRUE(starts_with(*(*reloaded)->save_incremental(), *second));
}

TEST_P(SaveIncrementalTest, QpdfReadsTheSameDocument) {
    const SaveCase& c = GetParam();
    const ByteArray original = test::read_fixture(c.fixture);
    auto document = open_case(c, original);
    // Read first: builds that write what they parsed into the update (8073)
    // then write the information dictionary and the page tree too.
    document->metadata();
    for (std::int32_t index = 0; index < document->page_count(); ++index) {
        ASSERT_TRUE(document->get_page(index).has_value());
    }
    auto saved = document->save_incremental();
    ASSERT_TRUE(saved.has_value());
    ByteArray by_qpdf;
    const auto read = test::qpdf_reads(*saved, original.size(), by_qpdf);
    // Builds before 8073 write the update of an unchanged document as a
    // cross-reference section without entries, which qpdf reads only by
    // rebuilding the table from the objects; qpdf 12 rebuilds no document
    // without pages (qpdf 11 does).
    if (!read && document->page_count() == 0 &&
        test::update_has_empty_xref(*saved, original.size()) && test::qpdf_major_version() >= 12) {
        // Reached only when qpdf failed, the document has no pages, the update's cross-reference
        // section is empty and qpdf is version 12 or later. Any other qpdf failure goes on to the
        // ASSERT below and fails the test.
        GTEST_SKIP() << "qpdf " << test::qpdf_major_version()
                     << " cannot rebuild a document without pages from an empty cross-reference"
                        " section: "
                     << read.message();
    }
    ASSERT_TRUE(read);
    EXPECT_TRUE(test::reads_back_as(by_qpdf, *document));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SaveIncrementalTest,
                         ::testing::Values(SaveCase{"plain.pdf", false},
                                           SaveCase{"plain.pdf", true},
                                           SaveCase{"multi.pdf", false},
                                           SaveCase{"info.pdf", true},
                                           SaveCase{"no_pages.pdf", false}),
                         [](const auto& param_info) {
                             // plain.pdf occurs twice, and GoogleTest requires unique names within
                             // a suite, so the loader is added: PlainFromFile and PlainFromMemory.
                             return case_name(param_info.param.fixture) +
                                    (param_info.param.from_memory ? "FromMemory" : "FromFile");
                         });

TEST_F(DocumentTest, FailedSaveReturnsNoPartialBytes) {
    auto document = test::open_fixture("plain.pdf");
    // The spy writes a partial block, then reports failure.
    test::spy::fail_next("FPDF_SaveWithVersion");
    auto failed = document->save_incremental();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), EngineError::WriteFailed);

    // Each save starts from an empty sink.
    auto saved = document->save_incremental();
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(starts_with(*saved, test::read_fixture("plain.pdf")));
    // A block left over from the failed attempt, or a remembered failure, would make this save
    // differ from PDFium's own.
    EXPECT_TRUE(test::same_save(*saved, test::pdfium_save(test::read_fixture("plain.pdf"))));
}

// The parameter chooses what PDFium is told about the refused block. With true it sees success and
// may itself report a good save, so the engine has to remember the refusal on its own; with false
// the refusal reaches PDFium.
class SaveOutOfMemoryTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { test::spy::reset(); }
};

// Memory runs out inside the write callback, which PDFium calls from its C
// frames: no exception may leave it, and the save must not pass off a file
// with a block missing, also when PDFium ignores the callback's refusal.
TEST_P(SaveOutOfMemoryTest, IsWriteFailed) {
    auto document = test::open_fixture("plain.pdf");
    test::spy::exhaust_memory_in_write_block(0, GetParam());
    auto saved = document->save_incremental();
    // Proves that an allocation in the callback really failed, so that WriteFailed cannot come
    // from some other cause. More than one is allowed, since PDFium may go on writing after a
    // refusal it did not see.
    EXPECT_GE(test::spy::refused_write_blocks(), 1);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), EngineError::WriteFailed);

    auto again = document->save_incremental();
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(starts_with(*again, test::read_fixture("plain.pdf")));
    EXPECT_TRUE(test::same_save(*again, test::pdfium_save(test::read_fixture("plain.pdf"))));
}

INSTANTIATE_TEST_SUITE_P(PdfiumSees, SaveOutOfMemoryTest, ::testing::Bool(),
                         [](const auto& param_info) {
                             return std::string(param_info.param ? "Success" : "Refusal");
                         });

// The callback is a C-style function that gets its sink as an argument and returns 1 when it has
// taken the block. An empty block with a null pointer counts as taken and adds nothing.
TEST(WriteBlockToVectorTest, AppendsEveryBlockInOrder) {
    parser::VectorFileWrite sink;
    EXPECT_EQ(sink.version, 1);
    EXPECT_EQ(sink.WriteBlock(&sink, "%PDF", 4), 1);
    EXPECT_EQ(sink.WriteBlock(&sink, nullptr, 0), 1);
    EXPECT_EQ(sink.WriteBlock(&sink, "-1.4", 4), 1);
    EXPECT_EQ(sink.bytes, (ByteArray{'%', 'P', 'D', 'F', '-', '1', '.', '4'}));
}

TEST(WriteBlockToVectorTest, RefusesTheBlockWhenMemoryRunsOut) {
    parser::VectorFileWrite sink;
    ASSERT_EQ(sink.WriteBlock(&sink, "%PDF", 4), 1);
    // Allocated before failures are armed, since otherwise the string itself would throw. Its 4096
    // bytes are far more than the 4 already stored, so the sink has to ask for new memory.
    const std::string block(4096, 'x');
    // Starts at a value the callback is not expected to return, so a call that never stored its
    // result cannot pass for a refusal.
    int written = -1;
    {
        // Limited to this block, so that allocations work again before the checks below, which may
        // need memory to report a failure.
        test::alloc::ScopedFailure no_memory;
        written = sink.WriteBlock(&sink, block.data(), block.size());
    }
    EXPECT_EQ(written, 0);
    // Disarming keeps the counter; only the next fail_after() sets it back to zero.
    EXPECT_GE(test::alloc::refused(), 1);
    // A refused block leaves the sink exactly as it was, with the earlier bytes intact and no part
    // of the new block.
    EXPECT_EQ(sink.bytes, (ByteArray{'%', 'P', 'D', 'F'}));
}

}  // namespace
}  // namespace vellora
