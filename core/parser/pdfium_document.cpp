/*
 * Implements the open document on top of a PDFium handle: it reads metadata, hands out pages and
 * saves into memory. A null handle marks a closed or moved-from object, and each method that
 * passes the handle to PDFium tests for it first. Every page from get_page holds a shared
 * reference to this document, so the handle stays open while a page lives. Saving goes through
 * write_block_to_vector, which PDFium calls back with each block.
 */
#include "core/parser/pdfium_document.hpp"

#include <fpdf_doc.h>
#include <fpdf_save.h>

#include <new>
#include <utility>
#include <vector>

#include "core/parser/pdfium_page.hpp"
#include "core/parser/utf16.hpp"
#include "core/parser/vector_file_write.hpp"

namespace vellora::parser {

namespace {

// FPDF_SaveWithVersion flag: write the loaded file unchanged, then the update.
constexpr FPDF_DWORD save_incremental_flag = FPDF_INCREMENTAL;
constexpr int saved_file_version = 14;

std::string read_meta_text(FPDF_DOCUMENT document, FPDF_BYTESTRING key) {
    // The length is in bytes and includes the two-byte terminator.
    const unsigned long length = FPDF_GetMetaText(document, key, nullptr, 0);
    // Covers 0, when PDFium has nothing for the key, and 2, when the text is the terminator alone.
    if (length <= 2) {
        return {};
    }
    // "Abc" is reported as 8 bytes, which makes 4 units; the last one is the zero at which
    // utf16_to_utf8 stops.
    std::vector<std::uint16_t> buffer(length / 2, 0);
    // The buffer's own size in bytes, so an odd length can never overrun it.
    FPDF_GetMetaText(document, key, buffer.data(), buffer.size() * sizeof(std::uint16_t));
    return utf16_to_utf8(buffer.data(), buffer.size());
}

}  // namespace

int write_block_to_vector(FPDF_FILEWRITE* sink, const void* data, unsigned long size) noexcept {
    // The downcast holds because VectorFileWrite's constructor installs this callback and PDFium
    // passes back the pointer it was given.
    auto* vector_sink = static_cast<VectorFileWrite*>(sink);
    const auto* first = static_cast<const std::uint8_t*>(data);
    try {
        vector_sink->bytes.insert(vector_sink->bytes.end(), first, first + size);
    } catch (...) {
        // Nothing may unwind through PDFium; 0 tells it the block was not written.
        vector_sink->write_failed = true;
        return 0;
    }
    return 1;
}

PdfiumDocument::PdfiumDocument(FPDF_DOCUMENT handle) noexcept : document(handle) {}

PdfiumDocument::PdfiumDocument(FPDF_DOCUMENT handle, ByteArray bytes) noexcept
    : document(handle), memory_data(std::move(bytes)) {}

PdfiumDocument::~PdfiumDocument() { close(); }

// The members' default initialisers leave a null handle here, so the close() inside the assignment
// has nothing to release.
PdfiumDocument::PdfiumDocument(PdfiumDocument&& other) noexcept : PdfDocument() {
    *this = std::move(other);
}

PdfiumDocument& PdfiumDocument::operator=(PdfiumDocument&& other) noexcept {
    if (this != &other) {
        close();
        // PDFium keeps reading from the bytes' storage, so handle and bytes must move together,
        // and the storage itself has to change hands instead of being copied.
        document = std::exchange(other.document, nullptr);
        memory_data = std::exchange(other.memory_data, {});
    }
    return *this;
}

void PdfiumDocument::close() noexcept {
    // The handle goes before the bytes it reads from.
    if (document != nullptr) {
        FPDF_CloseDocument(document);
        document = nullptr;
    }
    memory_data = {};
}

std::int32_t PdfiumDocument::page_count() const {
    return document == nullptr ? 0 : FPDF_GetPageCount(document);
}

DocumentMetadata PdfiumDocument::metadata() const {
    DocumentMetadata info;
    if (document == nullptr) {
        return info;
    }
    info.title = read_meta_text(document, "Title");
    info.author = read_meta_text(document, "Author");
    info.creator = read_meta_text(document, "Creator");
    info.producer = read_meta_text(document, "Producer");
    info.creation_date = read_meta_text(document, "CreationDate");
    info.modification_date = read_meta_text(document, "ModDate");
    return info;
}

Result<std::shared_ptr<PdfPage>> PdfiumDocument::get_page(std::int32_t page_index) {
    if (document == nullptr) {
        return fail(EngineError::Unknown);
    }
    // With 3 pages, 0 to 2 pass, while -1 and 3 give PageIndexOutOfBounds.
    if (page_index < 0 || page_index >= page_count()) {
        return fail(EngineError::PageIndexOutOfBounds);
    }
    FPDF_PAGE page = FPDF_LoadPage(document, page_index);
    if (page == nullptr) {
        return fail(EngineError::Unknown);
    }
    try {
        // shared_from_this throws unless a shared_ptr already owns this document; the handler
        // below covers that as well as a failed allocation.
        return std::make_shared<PdfiumPage>(page, page_index, shared_from_this());
    } catch (...) {
        // The page object never took the handle; close it before the failure leaves.
        FPDF_ClosePage(page);
        throw;
    }
}

Result<> PdfiumDocument::apply_edits(const std::string& /*edits_json*/) { return {}; }

Result<ByteArray> PdfiumDocument::save_incremental() {
    if (document == nullptr) {
        return fail(EngineError::Unknown);
    }
    VectorFileWrite sink;
    const bool saved =
        FPDF_SaveWithVersion(document, &sink, save_incremental_flag, saved_file_version) != 0;
    if (!saved || sink.write_failed) {
        return fail(EngineError::WriteFailed);
    }
    // A member of a local is not moved implicitly; without std::move the whole file would be
    // copied.
    return std::move(sink.bytes);
}

}  // namespace vellora::parser
