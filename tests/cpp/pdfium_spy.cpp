#include "pdfium_spy.hpp"

#include <dlfcn.h>
#include <fpdf_doc.h>
#include <fpdf_save.h>
#include <fpdf_text.h>
#include <fpdfview.h>

#include <cstdlib>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>

namespace vellora::test::spy {

namespace {

struct State {
    std::map<std::string, int, std::less<>> counts;
    std::map<std::string, int, std::less<>> failures;
    std::vector<std::string> events;
    std::optional<unsigned long> last_error;
};

State& state() {
    static State instance;
    return instance;
}

// Records the call; true when this call is to fail.
bool record(const char* function) {
    State& s = state();
    ++s.counts[function];
    s.events.emplace_back(function);
    auto failure = s.failures.find(function);
    if (failure != s.failures.end() && failure->second > 0) {
        --failure->second;
        return true;
    }
    return false;
}

template <class F>
F real(const char* function) {
    void* symbol = dlsym(RTLD_NEXT, function);
    if (symbol == nullptr) {
        std::fprintf(stderr, "pdfium_spy: %s not found in PDFium\n", function);
        std::abort();
    }
    return reinterpret_cast<F>(symbol);
}

}  // namespace

int count(std::string_view function) {
    auto found = state().counts.find(function);
    return found == state().counts.end() ? 0 : found->second;
}

const std::vector<std::string>& events() { return state().events; }

void reset() { state() = State{}; }

void fail_next(std::string_view function, int times) {
    state().failures[std::string(function)] = times;
}

void force_last_error(unsigned long code) { state().last_error = code; }

}  // namespace vellora::test::spy

using vellora::test::spy::record;
using vellora::test::spy::real;
using vellora::test::spy::state;

#define SPY_REAL(name) static const auto real_fn = real<decltype(&name)>(#name)

extern "C" {

FPDF_EXPORT void FPDF_CALLCONV FPDF_InitLibrary() {
    SPY_REAL(FPDF_InitLibrary);
    record("FPDF_InitLibrary");
    real_fn();
}

FPDF_EXPORT FPDF_DOCUMENT FPDF_CALLCONV FPDF_LoadDocument(FPDF_STRING file_path,
                                                         FPDF_BYTESTRING password) {
    SPY_REAL(FPDF_LoadDocument);
    return record("FPDF_LoadDocument") ? nullptr : real_fn(file_path, password);
}

FPDF_EXPORT FPDF_DOCUMENT FPDF_CALLCONV FPDF_LoadMemDocument(const void* data_buf, int size,
                                                            FPDF_BYTESTRING password) {
    SPY_REAL(FPDF_LoadMemDocument);
    return record("FPDF_LoadMemDocument") ? nullptr : real_fn(data_buf, size, password);
}

FPDF_EXPORT unsigned long FPDF_CALLCONV FPDF_GetLastError() {
    SPY_REAL(FPDF_GetLastError);
    record("FPDF_GetLastError");
    if (auto forced = std::exchange(state().last_error, std::nullopt)) {
        return *forced;
    }
    return real_fn();
}

FPDF_EXPORT void FPDF_CALLCONV FPDF_CloseDocument(FPDF_DOCUMENT document) {
    SPY_REAL(FPDF_CloseDocument);
    record("FPDF_CloseDocument");
    real_fn(document);
}

FPDF_EXPORT FPDF_PAGE FPDF_CALLCONV FPDF_LoadPage(FPDF_DOCUMENT document, int page_index) {
    SPY_REAL(FPDF_LoadPage);
    return record("FPDF_LoadPage") ? nullptr : real_fn(document, page_index);
}

FPDF_EXPORT void FPDF_CALLCONV FPDF_ClosePage(FPDF_PAGE page) {
    SPY_REAL(FPDF_ClosePage);
    record("FPDF_ClosePage");
    real_fn(page);
}

FPDF_EXPORT FPDF_TEXTPAGE FPDF_CALLCONV FPDFText_LoadPage(FPDF_PAGE page) {
    SPY_REAL(FPDFText_LoadPage);
    return record("FPDFText_LoadPage") ? nullptr : real_fn(page);
}

FPDF_EXPORT void FPDF_CALLCONV FPDFText_ClosePage(FPDF_TEXTPAGE text_page) {
    SPY_REAL(FPDFText_ClosePage);
    record("FPDFText_ClosePage");
    real_fn(text_page);
}

FPDF_EXPORT FPDF_BOOL FPDF_CALLCONV FPDF_SaveWithVersion(FPDF_DOCUMENT document,
                                                        FPDF_FILEWRITE* file_write,
                                                        FPDF_DWORD flags, int file_version) {
    SPY_REAL(FPDF_SaveWithVersion);
    if (record("FPDF_SaveWithVersion")) {
        // A save that fails half-way: some bytes reached the sink first.
        static const char partial[] = "%PDF-partial";
        file_write->WriteBlock(file_write, partial, sizeof(partial) - 1);
        return 0;
    }
    return real_fn(document, file_write, flags, file_version);
}

FPDF_EXPORT FPDF_BITMAP FPDF_CALLCONV FPDFBitmap_Create(int width, int height, int alpha) {
    SPY_REAL(FPDFBitmap_Create);
    return record("FPDFBitmap_Create") ? nullptr : real_fn(width, height, alpha);
}

FPDF_EXPORT unsigned long FPDF_CALLCONV FPDF_GetMetaText(FPDF_DOCUMENT document, FPDF_BYTESTRING tag,
                                                     void* buffer, unsigned long buflen) {
    SPY_REAL(FPDF_GetMetaText);
    record("FPDF_GetMetaText");
    return real_fn(document, tag, buffer, buflen);
}

}  // extern "C"
