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

#include "alloc_failure.hpp"

namespace vellora::test::spy {

namespace {

struct State {
    std::map<std::string, int, std::less<>> counts;
    std::map<std::string, int, std::less<>> failures;
    std::vector<std::string> events;
    std::optional<unsigned long> last_error;
    std::map<std::string, std::vector<double>, std::less<>> arguments;
    std::optional<std::pair<int, bool>> exhaust_write_block;
    int refused_write_blocks = 0;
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

template <class... Args>
void keep_arguments(const char* function, Args... values) {
    state().arguments[function] = {static_cast<double>(values)...};
}

// Stands in front of the engine's FPDF_FILEWRITE during one save.
struct ExhaustingWrite : FPDF_FILEWRITE {
    FPDF_FILEWRITE* engine_sink;
    int from_block;
    bool hide_refusal;
    int block = 0;
};

int exhausting_write_block(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
    auto* write = static_cast<ExhaustingWrite*>(self);
    const bool exhaust = write->block++ >= write->from_block;
    if (exhaust) {
        vellora::test::alloc::fail_after(0);
    }
    const int written = write->engine_sink->WriteBlock(write->engine_sink, data, size);
    vellora::test::alloc::disarm();
    if (written == 0) {
        ++state().refused_write_blocks;
    }
    return write->hide_refusal ? 1 : written;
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

const std::vector<double>& arguments(std::string_view function) {
    static const std::vector<double> none;
    auto found = state().arguments.find(function);
    return found == state().arguments.end() ? none : found->second;
}

void exhaust_memory_in_write_block(int from_block, bool hide_refusal) {
    state().exhaust_write_block = std::pair(from_block, hide_refusal);
}

int refused_write_blocks() { return state().refused_write_blocks; }

}  // namespace vellora::test::spy

using vellora::test::spy::record;
using vellora::test::spy::real;
using vellora::test::spy::ExhaustingWrite;
using vellora::test::spy::exhausting_write_block;
using vellora::test::spy::keep_arguments;
using vellora::test::spy::state;

// Every spied call runs with the allocation failures of alloc_failure.hpp paused.
#define SPY_REAL(name)                        \
    const vellora::test::alloc::Pause pause; \
    static const auto real_fn = real<decltype(&name)>(#name)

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
    keep_arguments("FPDF_SaveWithVersion", flags, file_version);
    if (record("FPDF_SaveWithVersion")) {
        // A save that fails half-way: some bytes reached the sink first.
        static const char partial[] = "%PDF-partial";
        file_write->WriteBlock(file_write, partial, sizeof(partial) - 1);
        return 0;
    }
    if (auto exhaust = std::exchange(state().exhaust_write_block, std::nullopt)) {
        state().refused_write_blocks = 0;
        ExhaustingWrite write{};
        write.version = 1;
        write.WriteBlock = &exhausting_write_block;
        write.engine_sink = file_write;
        write.from_block = exhaust->first;
        write.hide_refusal = exhaust->second;
        return real_fn(document, &write, flags, file_version);
    }
    return real_fn(document, file_write, flags, file_version);
}

FPDF_EXPORT FPDF_BITMAP FPDF_CALLCONV FPDFBitmap_Create(int width, int height, int alpha) {
    SPY_REAL(FPDFBitmap_Create);
    keep_arguments("FPDFBitmap_Create", width, height, alpha);
    return record("FPDFBitmap_Create") ? nullptr : real_fn(width, height, alpha);
}

FPDF_EXPORT unsigned long FPDF_CALLCONV FPDF_GetMetaText(FPDF_DOCUMENT document, FPDF_BYTESTRING tag,
                                                     void* buffer, unsigned long buflen) {
    SPY_REAL(FPDF_GetMetaText);
    record("FPDF_GetMetaText");
    return real_fn(document, tag, buffer, buflen);
}

FPDF_EXPORT void FPDF_CALLCONV FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int left, int top,
                                                   int width, int height, FPDF_DWORD color) {
    SPY_REAL(FPDFBitmap_FillRect);
    record("FPDFBitmap_FillRect");
    keep_arguments("FPDFBitmap_FillRect", left, top, width, height, color);
    real_fn(bitmap, left, top, width, height, color);
}

FPDF_EXPORT void FPDF_CALLCONV FPDFBitmap_Destroy(FPDF_BITMAP bitmap) {
    SPY_REAL(FPDFBitmap_Destroy);
    record("FPDFBitmap_Destroy");
    real_fn(bitmap);
}

FPDF_EXPORT void FPDF_CALLCONV FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page,
                                                     int start_x, int start_y, int size_x,
                                                     int size_y, int rotate, int flags) {
    SPY_REAL(FPDF_RenderPageBitmap);
    record("FPDF_RenderPageBitmap");
    keep_arguments("FPDF_RenderPageBitmap", start_x, start_y, size_x, size_y, rotate, flags);
    real_fn(bitmap, page, start_x, start_y, size_x, size_y, rotate, flags);
}

FPDF_EXPORT FPDF_BOOL FPDF_CALLCONV FPDF_PageToDevice(FPDF_PAGE page, int start_x, int start_y,
                                                      int size_x, int size_y, int rotate,
                                                      double page_x, double page_y,
                                                      int* device_x, int* device_y) {
    SPY_REAL(FPDF_PageToDevice);
    keep_arguments("FPDF_PageToDevice", start_x, start_y, size_x, size_y, rotate, page_x, page_y);
    if (record("FPDF_PageToDevice")) {
        return 0;
    }
    return real_fn(page, start_x, start_y, size_x, size_y, rotate, page_x, page_y, device_x,
                   device_y);
}

FPDF_EXPORT FPDF_BOOL FPDF_CALLCONV FPDF_DeviceToPage(FPDF_PAGE page, int start_x, int start_y,
                                                      int size_x, int size_y, int rotate,
                                                      int device_x, int device_y,
                                                      double* page_x, double* page_y) {
    SPY_REAL(FPDF_DeviceToPage);
    keep_arguments("FPDF_DeviceToPage", start_x, start_y, size_x, size_y, rotate, device_x,
                   device_y);
    if (record("FPDF_DeviceToPage")) {
        return 0;
    }
    return real_fn(page, start_x, start_y, size_x, size_y, rotate, device_x, device_y, page_x,
                   page_y);
}

}  // extern "C"
