#include <fpdfview.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "core/parser/pdfium_document.hpp"

namespace vellora {

namespace {

// Initialises PDFium for the life of the process; the static's destructor
// tears it down at exit.
class PdfiumLibrary {
public:
    PdfiumLibrary() { FPDF_InitLibrary(); }
    ~PdfiumLibrary() { FPDF_DestroyLibrary(); }

    PdfiumLibrary(const PdfiumLibrary&) = delete;
    PdfiumLibrary& operator=(const PdfiumLibrary&) = delete;
};

void ensure_pdfium_initialized() { static const PdfiumLibrary library; }

EngineError map_pdfium_error(std::uint32_t code, bool password_given) {
    switch (code) {
        case FPDF_ERR_FILE:
            return EngineError::FileNotFound;
        case FPDF_ERR_FORMAT:
            return EngineError::InvalidFormat;
        case FPDF_ERR_PASSWORD:
            return password_given ? EngineError::InvalidPassword : EngineError::PasswordRequired;
        default:
            return EngineError::Unknown;
    }
}

// PDFium reads both texts up to their first zero byte. A password holding one
// cannot be handed over faithfully, and a cut-off password could open a
// document that the whole one does not: such a password is not passed on, so
// the document opens only if it needs no password, and a password failure
// still reads as InvalidPassword.
FPDF_BYTESTRING password_or_null(const std::string& password) {
    if (password.empty() || password.find('\0') != std::string::npos) {
        return nullptr;
    }
    return password.c_str();
}

}  // namespace

Result<std::shared_ptr<PdfDocument>> load_from_file(const std::string& path,
                                                    const std::string& password) {
    ensure_pdfium_initialized();
    // No file has a name with a zero byte; cut at it, the path would name
    // another file.
    if (path.find('\0') != std::string::npos) {
        return fail(EngineError::FileNotFound);
    }
    FPDF_DOCUMENT document = FPDF_LoadDocument(path.c_str(), password_or_null(password));
    if (document == nullptr) {
        const auto code = static_cast<std::uint32_t>(FPDF_GetLastError());
        spdlog::default_logger_raw()->log(spdlog::source_loc{}, spdlog::level::err,
                                          "Failed to load PDF file from path: {} (error code: {})",
                                          path, code);
        return fail(map_pdfium_error(code, !password.empty()));
    }
    try {
        return std::make_shared<parser::PdfiumDocument>(document);
    } catch (...) {
        FPDF_CloseDocument(document);
        throw;
    }
}

Result<std::shared_ptr<PdfDocument>> load_from_memory(const ByteArray& data,
                                                      const std::string& password) {
    ensure_pdfium_initialized();
    if (data.empty()) {
        return fail(EngineError::InvalidFormat);
    }
    // PDFium takes the size as a 32-bit signed count; a larger buffer would be
    // read truncated, so it is refused before anything is copied.
    if (data.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return fail(EngineError::InvalidFormat);
    }
    ByteArray copy(data);
    FPDF_DOCUMENT document = FPDF_LoadMemDocument(copy.data(), static_cast<int>(copy.size()),
                                                  password_or_null(password));
    if (document == nullptr) {
        const auto code = static_cast<std::uint32_t>(FPDF_GetLastError());
        spdlog::default_logger_raw()->log(spdlog::source_loc{}, spdlog::level::err,
                                          "Failed to load PDF from memory (error code: {})", code);
        return fail(map_pdfium_error(code, !password.empty()));
    }
    try {
        return std::make_shared<parser::PdfiumDocument>(document, std::move(copy));
    } catch (...) {
        FPDF_CloseDocument(document);
        throw;
    }
}

}  // namespace vellora
