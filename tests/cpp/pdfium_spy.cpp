/*
 * Defines PDFium's C entry points in front of the real library, so that calls can be counted,
 * logged and made to fail. A call pauses injected allocation failures, finds the library's
 * function with dlsym, records itself in one shared State and then either reports failure or
 * forwards its arguments. The functions in the spy namespace read that State or plant instructions
 * in it, and an instruction has to be planted before the call it is meant for. For saves the spy
 * can also slip its own sink between PDFium and the caller, to starve the write callback of
 * memory.
 */
#include "pdfium_spy.hpp"

#include <dlfcn.h>
#include <fpdf_doc.h>
#include <fpdf_save.h>
#include <fpdf_text.h>
#include <fpdfview.h>

#include <cstddef>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "alloc_failure.hpp"

namespace vellora::test::spy {

namespace {

// Everything a test can observe or plant, kept in one object so that reset() can replace it whole.
// Nothing here is locked, so spied calls and queries must not run on two threads at once.
struct State {
    // The transparent std::less<> lets count() look up a string_view without building a
    // std::string.
    std::map<std::string, int, std::less<>> counts;
    // Failures still to be delivered, by function name. An entry that has reached 0 stays in the
    // map and has no effect.
    std::map<std::string, int, std::less<>> failures;
    std::vector<std::string> events;
    // Used up by the next FPDF_GetLastError; empty means PDFium's own code is returned.
    std::optional<unsigned long> last_error;
    std::map<std::string, std::vector<double>, std::less<>> arguments;
    // The first block to starve and whether to hide the refusal. It is taken out by the save it
    // applies to, so one request affects one save.
    std::optional<std::pair<int, bool>> exhaust_write_block;
    int refused_write_blocks = 0;
};

// Built on first use, so a spied call made during static initialisation still finds a constructed
// State.
State& state() {
    static State instance;
    return instance;
}

// Records the call; true when this call is to fail.
bool record(const char* function) {
    // The call is counted and logged before failure is decided, so refused calls show up in
    // count() and events() too. After fail_next(name, 2) the next two calls return true here and
    // the third returns false. Wrappers that ignore the result still use up a planted failure, but
    // forward the call regardless.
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

// Replaces what the previous call of the same function left. Doubles hold 32-bit integers exactly,
// so a colour such as 0xFFFFFFFF compares equal afterwards. Handles must be left out by the
// caller, because a pointer does not cast to double.
template <class... Args>
void keep_arguments(const char* function, Args... values) {
    state().arguments[function] = {static_cast<double>(values)...};
}

// Stands in front of the engine's FPDF_FILEWRITE during one save.
struct ExhaustingWrite : FPDF_FILEWRITE {
    // Borrowed from the caller of the save; it has to outlive that one call.
    FPDF_FILEWRITE* engine_sink;
    int from_block;
    bool hide_refusal;
    // Number of blocks PDFium has delivered so far in this save.
    int block = 0;
};

// Matches the WriteBlock signature, so PDFium calls it as an ordinary sink. The downcast holds
// because the save passes PDFium the address of an ExhaustingWrite.
int exhausting_write_block(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
    auto* write = static_cast<ExhaustingWrite*>(self);
    // The index is compared before it is raised: with from_block 1, block 0 goes through normally
    // and blocks 1, 2 and so on are starved.
    const bool exhaust = write->block++ >= write->from_block;
    if (exhaust) {
        vellora::test::alloc::fail_after(0);
    }
    const int written = write->engine_sink->WriteBlock(write->engine_sink, data, size);
    // Disarmed straight after the engine's callback, so that PDFium's own work between blocks does
    // not run with failing allocations.
    vellora::test::alloc::disarm();
    if (written == 0) {
        // Counted before the answer is replaced below, so hidden refusals are included in
        // refused_write_blocks().
        ++state().refused_write_blocks;
    }
    return write->hide_refusal ? 1 : written;
}

// The definitions at the end take every type from PDFium's own declaration
// of the function they stand in for, so that a build whose header changes a
// return or parameter type still compiles, and the real result is passed on.
template <class F>
struct Declared;

// Only pointers to functions match; the primary template has no definition, so another kind of
// type stops the build. Params are indexed from 0, in declaration order.
template <class R, class... Params>
struct Declared<R (*)(Params...)> {
    using Result = R;
    template <std::size_t I>
    using Param = std::tuple_element_t<I, std::tuple<Params...>>;
};

// Naming the function here relies on PDFium's header having declared it already, since the
// definitions below use this in their own return type.
template <auto function>
using Result = typename Declared<decltype(function)>::Result;

template <auto function, std::size_t I>
using Arg = typename Declared<decltype(function)>::template Param<I>;

// RTLD_NEXT searches the objects loaded after this one. A plain call by name would reach the spy's
// own definition again and recurse without end.
template <class F>
F real(const char* function) {
    void* symbol = dlsym(RTLD_NEXT, function);
    // Stops with the missing name printed, since calling through a null pointer would crash
    // without saying which function was absent.
    if (symbol == nullptr) {
        std::fprintf(stderr, "pdfium_spy: %s not found in PDFium\n", function);
        std::abort();
    }
    return reinterpret_cast<F>(symbol);
}

}  // namespace

// Uses find rather than operator[], so asking about a function that was not called adds no entry
// and gives 0.
int count(std::string_view function) {
    auto found = state().counts.find(function);
    return found == state().counts.end() ? 0 : found->second;
}

// Refers to the live log: later spied calls append to it and reset() empties it. Copy it to
// compare two moments.
const std::vector<std::string>& events() { return state().events; }

// Also drops the forced error code, the kept arguments and a pending write-block request. The
// looked-up PDFium pointers live outside State and stay valid.
void reset() { state() = State{}; }

// Sets the number rather than adding to it, so a second call replaces the first and 0 cancels. The
// name is not checked: a misspelt one simply never matches a call.
void fail_next(std::string_view function, int times) {
    state().failures[std::string(function)] = times;
}

void force_last_error(unsigned long code) { state().last_error = code; }

// The shared empty vector gives a valid reference for a function with no kept arguments. Other
// results point into State: the next call of that function overwrites them and reset() leaves them
// dangling.
const std::vector<double>& arguments(std::string_view function) {
    static const std::vector<double> none;
    auto found = state().arguments.find(function);
    return found == state().arguments.end() ? none : found->second;
}

// Only plants the request; nothing is starved until a save reaches PDFium.
void exhaust_memory_in_write_block(int from_block, bool hide_refusal) {
    state().exhaust_write_block = std::pair(from_block, hide_refusal);
}

int refused_write_blocks() { return state().refused_write_blocks; }

}  // namespace vellora::test::spy

using vellora::test::spy::Arg;
using vellora::test::spy::record;
using vellora::test::spy::real;
using vellora::test::spy::ExhaustingWrite;
using vellora::test::spy::exhausting_write_block;
using vellora::test::spy::keep_arguments;
using vellora::test::spy::Result;
using vellora::test::spy::state;

// Every spied call runs with the allocation failures of alloc_failure.hpp paused.
#define SPY_REAL(name)                        \
    const vellora::test::alloc::Pause pause; \
    static const auto real_fn = real<decltype(&name)>(#name)

extern "C" {

FPDF_EXPORT auto FPDF_CALLCONV FPDF_InitLibrary() -> Result<&FPDF_InitLibrary> {
    // The pause comes first and, being a local, covers the whole call, so the allocations made by
    // record() are not refused. The static pointer is looked up on the first call only.
    SPY_REAL(FPDF_InitLibrary);
    record("FPDF_InitLibrary");
    return real_fn();
}

FPDF_EXPORT auto FPDF_CALLCONV FPDF_LoadDocument(Arg<&FPDF_LoadDocument, 0> file_path,
                                                 Arg<&FPDF_LoadDocument, 1> password)
    -> Result<&FPDF_LoadDocument> {
    SPY_REAL(FPDF_LoadDocument);
    // An injected failure does not enter PDFium, so PDFium's last error is not updated. A test
    // that needs a particular code plants it with force_last_error().
    return record("FPDF_LoadDocument") ? nullptr : real_fn(file_path, password);
}

FPDF_EXPORT auto FPDF_CALLCONV FPDF_LoadMemDocument(Arg<&FPDF_LoadMemDocument, 0> data_buf,
                                                    Arg<&FPDF_LoadMemDocument, 1> size,
                                                    Arg<&FPDF_LoadMemDocument, 2> password)
    -> Result<&FPDF_LoadMemDocument> {
    SPY_REAL(FPDF_LoadMemDocument);
    // The buffer pointer is forwarded as it is; the spy keeps no copy that would extend its
    // lifetime.
    return record("FPDF_LoadMemDocument") ? nullptr : real_fn(data_buf, size, password);
}

FPDF_EXPORT auto FPDF_CALLCONV FPDF_GetLastError() -> Result<&FPDF_GetLastError> {
    SPY_REAL(FPDF_GetLastError);
    record("FPDF_GetLastError");
    // Exchanging with nullopt takes the code out: after force_last_error(4) one call returns 4 and
    // the next asks PDFium.
    if (auto forced = std::exchange(state().last_error, std::nullopt)) {
        return *forced;
    }
    return real_fn();
}

FPDF_EXPORT auto FPDF_CALLCONV FPDF_CloseDocument(Arg<&FPDF_CloseDocument, 0> document)
    -> Result<&FPDF_CloseDocument> {
    SPY_REAL(FPDF_CloseDocument);
    record("FPDF_CloseDocument");
    return real_fn(document);
}

FPDF_EXPORT auto FPDF_CALLCONV FPDF_LoadPage(Arg<&FPDF_LoadPage, 0> document,
                                             Arg<&FPDF_LoadPage, 1> page_index)
    -> Result<&FPDF_LoadPage> {
    SPY_REAL(FPDF_LoadPage);
    // A refused load still counts, so comparing this count with that of FPDF_ClosePage has to
    // allow for injected failures.
    return record("FPDF_LoadPage") ? nullptr : real_fn(document, page_index);
}

FPDF_EXPORT auto FPDF_CALLCONV FPDF_ClosePage(Arg<&FPDF_ClosePage, 0> page)
    -> Result<&FPDF_ClosePage> {
    SPY_REAL(FPDF_ClosePage);
    record("FPDF_ClosePage");
    return real_fn(page);
}

FPDF_EXPORT auto FPDF_CALLCONV FPDFText_LoadPage(Arg<&FPDFText_LoadPage, 0> page)
    -> Result<&FPDFText_LoadPage> {
    SPY_REAL(FPDFText_LoadPage);
    // The page passed in is already loaded, so a failure here leaves it open until FPDF_ClosePage.
    return record("FPDFText_LoadPage") ? nullptr : real_fn(page);
}

FPDF_EXPORT auto FPDF_CALLCONV FPDFText_ClosePage(Arg<&FPDFText_ClosePage, 0> text_page)
    -> Result<&FPDFText_ClosePage> {
    SPY_REAL(FPDFText_ClosePage);
    record("FPDFText_ClosePage");
    return real_fn(text_page);
}

FPDF_EXPORT auto FPDF_CALLCONV FPDF_SaveWithVersion(Arg<&FPDF_SaveWithVersion, 0> document,
                                                    Arg<&FPDF_SaveWithVersion, 1> file_write,
                                                    Arg<&FPDF_SaveWithVersion, 2> flags,
                                                    Arg<&FPDF_SaveWithVersion, 3> file_version)
    -> Result<&FPDF_SaveWithVersion> {
    SPY_REAL(FPDF_SaveWithVersion);
    // Kept before the outcome is decided, so a save that is made to fail leaves its arguments as
    // well.
    keep_arguments("FPDF_SaveWithVersion", flags, file_version);
    if (record("FPDF_SaveWithVersion")) {
        // A save that fails half-way: some bytes reached the sink first.
        static const char partial[] = "%PDF-partial";
        // The size excludes the terminating null: 13 - 1 = 12 bytes reach the sink. The sink's
        // answer is ignored, because the save fails either way.
        file_write->WriteBlock(file_write, partial, sizeof(partial) - 1);
        // Returns before the write-block request is looked at, so a pending one waits for the next
        // save.
        return 0;
    }
    if (auto exhaust = std::exchange(state().exhaust_write_block, std::nullopt)) {
        // Cleared only for a save with a request; an ordinary save leaves the earlier total
        // readable.
        state().refused_write_blocks = 0;
        ExhaustingWrite write{};
        // PDFium's interface requires version 1 in this structure.
        write.version = 1;
        write.WriteBlock = &exhausting_write_block;
        write.engine_sink = file_write;
        write.from_block = exhaust->first;
        write.hide_refusal = exhaust->second;
        return real_fn(document, &write, flags, file_version);
    }
    return real_fn(document, file_write, flags, file_version);
}

FPDF_EXPORT auto FPDF_CALLCONV FPDFBitmap_Create(Arg<&FPDFBitmap_Create, 0> width,
                                                 Arg<&FPDFBitmap_Create, 1> height,
                                                 Arg<&FPDFBitmap_Create, 2> alpha)
    -> Result<&FPDFBitmap_Create> {
    SPY_REAL(FPDFBitmap_Create);
    keep_arguments("FPDFBitmap_Create", width, height, alpha);
    // PDFium may also refuse the size itself and return null; the call is counted and its
    // arguments are kept in that case too.
    return record("FPDFBitmap_Create") ? nullptr : real_fn(width, height, alpha);
}

FPDF_EXPORT auto FPDF_CALLCONV FPDF_GetMetaText(Arg<&FPDF_GetMetaText, 0> document,
                                                Arg<&FPDF_GetMetaText, 1> tag,
                                                Arg<&FPDF_GetMetaText, 2> buffer,
                                                Arg<&FPDF_GetMetaText, 3> buflen)
    -> Result<&FPDF_GetMetaText> {
    SPY_REAL(FPDF_GetMetaText);
    // A call that asks for the length and a second one that fetches the text count as two.
    record("FPDF_GetMetaText");
    return real_fn(document, tag, buffer, buflen);
}

FPDF_EXPORT auto FPDF_CALLCONV FPDFBitmap_FillRect(Arg<&FPDFBitmap_FillRect, 0> bitmap,
                                                   Arg<&FPDFBitmap_FillRect, 1> left,
                                                   Arg<&FPDFBitmap_FillRect, 2> top,
                                                   Arg<&FPDFBitmap_FillRect, 3> width,
                                                   Arg<&FPDFBitmap_FillRect, 4> height,
                                                   Arg<&FPDFBitmap_FillRect, 5> color)
    -> Result<&FPDFBitmap_FillRect> {
    SPY_REAL(FPDFBitmap_FillRect);
    // The result is ignored, so fail_next() cannot make this function fail.
    record("FPDFBitmap_FillRect");
    keep_arguments("FPDFBitmap_FillRect", left, top, width, height, color);
    return real_fn(bitmap, left, top, width, height, color);
}

FPDF_EXPORT auto FPDF_CALLCONV FPDFBitmap_Destroy(Arg<&FPDFBitmap_Destroy, 0> bitmap)
    -> Result<&FPDFBitmap_Destroy> {
    SPY_REAL(FPDFBitmap_Destroy);
    record("FPDFBitmap_Destroy");
    return real_fn(bitmap);
}

FPDF_EXPORT auto FPDF_CALLCONV FPDF_RenderPageBitmap(Arg<&FPDF_RenderPageBitmap, 0> bitmap,
                                                     Arg<&FPDF_RenderPageBitmap, 1> page,
                                                     Arg<&FPDF_RenderPageBitmap, 2> start_x,
                                                     Arg<&FPDF_RenderPageBitmap, 3> start_y,
                                                     Arg<&FPDF_RenderPageBitmap, 4> size_x,
                                                     Arg<&FPDF_RenderPageBitmap, 5> size_y,
                                                     Arg<&FPDF_RenderPageBitmap, 6> rotate,
                                                     Arg<&FPDF_RenderPageBitmap, 7> flags)
    -> Result<&FPDF_RenderPageBitmap> {
    SPY_REAL(FPDF_RenderPageBitmap);
    record("FPDF_RenderPageBitmap");
    // Without the two handles, the rotation is at index 4 and the flags are at index 5.
    keep_arguments("FPDF_RenderPageBitmap", start_x, start_y, size_x, size_y, rotate, flags);
    return real_fn(bitmap, page, start_x, start_y, size_x, size_y, rotate, flags);
}

FPDF_EXPORT auto FPDF_CALLCONV FPDF_PageToDevice(Arg<&FPDF_PageToDevice, 0> page,
                                                 Arg<&FPDF_PageToDevice, 1> start_x,
                                                 Arg<&FPDF_PageToDevice, 2> start_y,
                                                 Arg<&FPDF_PageToDevice, 3> size_x,
                                                 Arg<&FPDF_PageToDevice, 4> size_y,
                                                 Arg<&FPDF_PageToDevice, 5> rotate,
                                                 Arg<&FPDF_PageToDevice, 6> page_x,
                                                 Arg<&FPDF_PageToDevice, 7> page_y,
                                                 Arg<&FPDF_PageToDevice, 8> device_x,
                                                 Arg<&FPDF_PageToDevice, 9> device_y)
    -> Result<&FPDF_PageToDevice> {
    SPY_REAL(FPDF_PageToDevice);
    // The page coordinates are inputs here, at indexes 5 and 6; the device outputs are left out.
    keep_arguments("FPDF_PageToDevice", start_x, start_y, size_x, size_y, rotate, page_x, page_y);
    if (record("FPDF_PageToDevice")) {
        return 0;
    }
    return real_fn(page, start_x, start_y, size_x, size_y, rotate, page_x, page_y, device_x,
                   device_y);
}

FPDF_EXPORT auto FPDF_CALLCONV FPDF_DeviceToPage(Arg<&FPDF_DeviceToPage, 0> page,
                                                 Arg<&FPDF_DeviceToPage, 1> start_x,
                                                 Arg<&FPDF_DeviceToPage, 2> start_y,
                                                 Arg<&FPDF_DeviceToPage, 3> size_x,
                                                 Arg<&FPDF_DeviceToPage, 4> size_y,
                                                 Arg<&FPDF_DeviceToPage, 5> rotate,
                                                 Arg<&FPDF_DeviceToPage, 6> device_x,
                                                 Arg<&FPDF_DeviceToPage, 7> device_y,
                                                 Arg<&FPDF_DeviceToPage, 8> page_x,
                                                 Arg<&FPDF_DeviceToPage, 9> page_y)
    -> Result<&FPDF_DeviceToPage> {
    SPY_REAL(FPDF_DeviceToPage);
    // The reverse of FPDF_PageToDevice: indexes 5 and 6 now hold the device coordinates, and the
    // page outputs are left out.
    keep_arguments("FPDF_DeviceToPage", start_x, start_y, size_x, size_y, rotate, device_x,
                   device_y);
    if (record("FPDF_DeviceToPage")) {
        return 0;
    }
    return real_fn(page, start_x, start_y, size_x, size_y, rotate, device_x, device_y, page_x,
                   page_y);
}

}  // extern "C"
