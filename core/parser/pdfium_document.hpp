#pragma once

#include <fpdfview.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/pdf_document.hpp"

namespace vellora::parser {

// A PDFium document. Made only by shared creation in the loaders, so that
// get_page can hand each page a shared reference that keeps it open.
class PdfiumDocument : public PdfDocument, public std::enable_shared_from_this<PdfiumDocument> {
public:
    explicit PdfiumDocument(FPDF_DOCUMENT handle) noexcept;
    // Takes over the storage of `bytes`: PDFium reads those very bytes.
    PdfiumDocument(FPDF_DOCUMENT handle, ByteArray bytes) noexcept;
    ~PdfiumDocument() override;

    PdfiumDocument(PdfiumDocument&& other) noexcept;
    PdfiumDocument& operator=(PdfiumDocument&& other) noexcept;

    std::int32_t page_count() const override;
    DocumentMetadata metadata() const override;
    Result<std::shared_ptr<PdfPage>> get_page(std::int32_t page_index) override;
    Result<> apply_edits(const std::string& edits_json) override;
    Result<ByteArray> save_incremental() override;

private:
    void close() noexcept;

    FPDF_DOCUMENT document = nullptr;
    // For a memory document, the bytes PDFium reads while `document` is open.
    ByteArray memory_data;
};

}  // namespace vellora::parser
