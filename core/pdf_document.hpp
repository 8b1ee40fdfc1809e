#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/pdf_page.hpp"
#include "core/result.hpp"
#include "core/value_types.hpp"

namespace vellora {

// An open PDF document. Documents exist only as shared objects made by the
// two loaders below; the last reference (a caller's or a page's) closes it.
class PdfDocument {
public:
    virtual ~PdfDocument() = default;

    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    virtual std::int32_t page_count() const = 0;
    virtual DocumentMetadata metadata() const = 0;

    // A new, independent page object on every call.
    virtual Result<std::shared_ptr<PdfPage>> get_page(std::int32_t page_index) = 0;

    // Accepts any text and changes nothing.
    virtual Result<> apply_edits(const std::string& edits_json) = 0;

    // The document saved as an incremental update (PDF 1.4), in memory.
    virtual Result<ByteArray> save_incremental() = 0;

protected:
    PdfDocument() = default;
};

// `path` is UTF-8. An empty `password` means no password.
Result<std::shared_ptr<PdfDocument>> load_from_file(const std::string& path,
                                                    const std::string& password);

// The document keeps its own copy of `data`; the caller's array may go at once.
Result<std::shared_ptr<PdfDocument>> load_from_memory(const ByteArray& data,
                                                      const std::string& password);

}  // namespace vellora
