// Page render to PNG: the engine against PDFium + libpng called directly.
//
//   render_bench --pdf=FILE [--page=N] [--pdfium-build=TEXT] [--pair-time=S] [benchmark flags]
//   render_bench --pdf=FILE --memory=engine|limit|pdfium [--dpi=300] [--warm] [--page=N]
//   render_bench --pdf=FILE --serve [--page=N]
//
// The first form runs the timing benchmarks (Google Benchmark); --pair-time=S
// sets the seconds spent on (a)/(c) pairs per repetition (default 2). The
// second renders once in this fresh process and prints one JSON line with
// the peak resident memory that the render added (see measure_memory). The
// third renders with the engine on request: each dpi read from a line of
// standard input is answered with one line "<milliseconds> <png bytes>", so
// that bench.py can time its Python renders in turns with the C++ ones.

#include <benchmark/benchmark.h>
#include <fpdfview.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/pdf_document.hpp"

namespace {

using vellora::ByteArray;

constexpr int bench_dpis[] = {72, 150, 300};

// ---- PDFium + libpng, called the plain way: the physical limit of the road ----

struct PngOutput {
    ByteArray bytes;
    bool out_of_memory = false;
};

void append_to_output(png_structp png, png_bytep data, std::size_t length) {
    auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
    try {
        out->bytes.insert(out->bytes.end(), data, data + length);
        return;
    } catch (const std::bad_alloc&) {
        out->out_of_memory = true;
    }
    png_error(png, "out of memory");  // outside the handler: the longjmp skips no live object
}

void flush_nothing(png_structp /*png*/) {}

// Every libpng call that can long-jump is in this frame, which owns nothing.
bool write_rgba(png_structp png, png_infop info, PngOutput* out, png_bytepp rows, int width,
                int height) {
    if (setjmp(*png_set_longjmp_fn(png, &std::longjmp, sizeof(std::jmp_buf))) != 0) {
        return false;
    }
    png_set_write_fn(png, out, &append_to_output, &flush_nothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);  // PDFium's BGRA becomes RGBA in the file
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

// libpng with its default compression and filtering; empty on a libpng error.
ByteArray encode_png_direct(const std::uint8_t* pixels, int width, int height, int stride) {
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = const_cast<png_bytep>(pixels) + static_cast<std::ptrdiff_t>(i) * stride;
    }
    PngOutput out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return {};
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    const bool written = write_rgba(png, info, &out, rows.data(), width, height);
    png_destroy_write_struct(&png, &info);
    if (out.out_of_memory) {
        throw std::bad_alloc();
    }
    return written ? std::move(out.bytes) : ByteArray{};
}

struct PixelSize {
    int width;
    int height;
};

PixelSize pixel_size(FPDF_PAGE page, int dpi) {
    const double scale = dpi / 72.0;
    return {static_cast<int>(FPDF_GetPageWidthF(page) * scale),
            static_cast<int>(FPDF_GetPageHeightF(page) * scale)};
}

// Bitmap with alpha, opaque white, page drawn with no flags. The caller destroys it.
FPDF_BITMAP render_bitmap_direct(FPDF_PAGE page, PixelSize size) {
    FPDF_BITMAP bitmap = FPDFBitmap_Create(size.width, size.height, 1);
    if (bitmap == nullptr) {
        return nullptr;
    }
    FPDFBitmap_FillRect(bitmap, 0, 0, size.width, size.height, 0xFFFFFFFF);
    FPDF_RenderPageBitmap(bitmap, page, 0, 0, size.width, size.height, 0, 0);
    return bitmap;
}

const std::uint8_t* bitmap_pixels(FPDF_BITMAP bitmap) {
    return static_cast<const std::uint8_t*>(FPDFBitmap_GetBuffer(bitmap));
}

ByteArray render_png_direct(FPDF_PAGE page, int dpi) {
    const PixelSize size = pixel_size(page, dpi);
    FPDF_BITMAP bitmap = render_bitmap_direct(page, size);
    if (bitmap == nullptr) {
        return {};
    }
    ByteArray png;
    try {
        png = encode_png_direct(bitmap_pixels(bitmap), size.width, size.height,
                                FPDFBitmap_GetStride(bitmap));
    } catch (...) {
        FPDFBitmap_Destroy(bitmap);
        throw;
    }
    FPDFBitmap_Destroy(bitmap);
    return png;
}

// ---- The document under test, opened twice: by the engine and by PDFium directly ----

struct Subject {
    ByteArray pdf;
    std::shared_ptr<vellora::PdfDocument> document;
    std::shared_ptr<vellora::PdfPage> page;
    FPDF_DOCUMENT raw_document = nullptr;
    FPDF_PAGE raw_page = nullptr;
    std::map<int, FPDF_BITMAP> prerendered;  // dpi -> bitmap, input of the PNG-only case

    ~Subject() {
        for (const auto& [dpi, bitmap] : prerendered) {
            FPDFBitmap_Destroy(bitmap);
        }
        if (raw_page != nullptr) {
            FPDF_ClosePage(raw_page);
        }
        if (raw_document != nullptr) {
            FPDF_CloseDocument(raw_document);
        }
    }
};

std::optional<ByteArray> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return ByteArray(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Both copies start unrendered. The engine's loader initialises PDFium for
// the process (and tears it down at exit), so it goes first.
bool open_subject(Subject& s, const std::string& path, int page_index) {
    auto bytes = read_file(path);
    if (!bytes || bytes->empty()) {
        std::fprintf(stderr, "render_bench: cannot read %s\n", path.c_str());
        return false;
    }
    s.pdf = std::move(*bytes);
    auto document = vellora::load_from_memory(s.pdf, "");
    if (!document) {
        std::fprintf(stderr, "render_bench: engine cannot open %s\n", path.c_str());
        return false;
    }
    s.document = *document;
    auto page = s.document->get_page(page_index);
    if (!page) {
        std::fprintf(stderr, "render_bench: engine has no page %d\n", page_index);
        return false;
    }
    s.page = *page;
    s.raw_document = FPDF_LoadMemDocument(s.pdf.data(), static_cast<int>(s.pdf.size()), nullptr);
    s.raw_page = s.raw_document != nullptr ? FPDF_LoadPage(s.raw_document, page_index) : nullptr;
    if (s.raw_page == nullptr) {
        std::fprintf(stderr, "render_bench: PDFium cannot open page %d\n", page_index);
        return false;
    }
    return true;
}

Subject* subject = nullptr;

// ---- Timing ----

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    if (values.size() % 2 != 0) {
        return *mid;
    }
    return (*mid + *std::max_element(values.begin(), mid)) / 2.0;
}

double time_limit(int dpi, std::size_t& png_bytes) {
    const auto start = Clock::now();
    ByteArray png = render_png_direct(subject->raw_page, dpi);
    benchmark::DoNotOptimize(png.data());
    const double t = seconds_since(start);
    png_bytes = png.size();
    return t;
}

double time_engine(int dpi, std::size_t& png_bytes) {
    const auto start = Clock::now();
    auto image = subject->page->render(dpi);
    if (image) {
        benchmark::DoNotOptimize(image->data.data());
    }
    const double t = seconds_since(start);
    png_bytes = image ? image->data.size() : 0;
    return t;
}

// (a) and (c) in adjacent pairs, the order alternating: whatever the machine
// does (clock, neighbours, caches) hits both sides of a pair alike, so the
// median of the per-pair ratios is steadier than a ratio of two separate runs.
// (a) is the limit: create, fill, draw, encode, destroy, called directly.
// (c) is the engine's render through its public contract.
void paired_render(benchmark::State& state, int dpi) {
    std::vector<double> limit, engine, ratio;
    std::size_t limit_png = 0;
    std::size_t engine_png = 0;
    bool engine_first = false;
    for (auto _ : state) {
        double a = 0.0;
        double c = 0.0;
        if (engine_first) {
            c = time_engine(dpi, engine_png);
            a = time_limit(dpi, limit_png);
        } else {
            a = time_limit(dpi, limit_png);
            c = time_engine(dpi, engine_png);
        }
        engine_first = !engine_first;
        if (engine_png == 0 || limit_png == 0) {
            state.SkipWithError("render failed");
            break;
        }
        limit.push_back(a);
        engine.push_back(c);
        ratio.push_back(c / a);
        state.SetIterationTime(a + c);
    }
    if (ratio.empty()) {
        return;
    }
    const PixelSize size = pixel_size(subject->raw_page, dpi);
    state.counters["width"] = size.width;
    state.counters["height"] = size.height;
    state.counters["png_bytes"] = static_cast<double>(engine_png);
    state.counters["limit_ms"] = median(limit) * 1e3;
    state.counters["engine_ms"] = median(engine) * 1e3;
    state.counters["limit_min_ms"] = *std::min_element(limit.begin(), limit.end()) * 1e3;
    state.counters["engine_min_ms"] = *std::min_element(engine.begin(), engine.end()) * 1e3;
    state.counters["ratio"] = median(ratio);
    state.counters["pairs"] = static_cast<double>(ratio.size());
}

// (b1) PDFium's share: create, fill, draw, destroy.
void split_pdfium(benchmark::State& state, int dpi) {
    const PixelSize size = pixel_size(subject->raw_page, dpi);
    for (auto _ : state) {
        FPDF_BITMAP bitmap = render_bitmap_direct(subject->raw_page, size);
        benchmark::DoNotOptimize(bitmap);
        FPDFBitmap_Destroy(bitmap);
    }
}

// (b2) libpng's share: encode a bitmap drawn once beforehand.
void split_png(benchmark::State& state, int dpi) {
    FPDF_BITMAP bitmap = subject->prerendered.at(dpi);
    if (bitmap == nullptr) {
        state.SkipWithError("bitmap not created");
        return;
    }
    const int width = FPDFBitmap_GetWidth(bitmap);
    const int height = FPDFBitmap_GetHeight(bitmap);
    const int stride = FPDFBitmap_GetStride(bitmap);
    for (auto _ : state) {
        ByteArray png = encode_png_direct(bitmap_pixels(bitmap), width, height, stride);
        benchmark::DoNotOptimize(png.data());
    }
}

// A trivial member, for the cost of the call itself.
void engine_width(benchmark::State& state) {
    const vellora::PdfPage& page = *subject->page;
    for (auto _ : state) {
        benchmark::DoNotOptimize(page.width());
    }
}

void pdfium_width(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(FPDF_GetPageWidthF(subject->raw_page));
    }
}

// Loading from memory: the engine copies the bytes for the document to keep,
// PDFium alone reads them in place; the difference is that copy.
void engine_load_from_memory(benchmark::State& state) {
    for (auto _ : state) {
        auto document = vellora::load_from_memory(subject->pdf, "");
        if (!document) {
            state.SkipWithError("engine load failed");
            break;
        }
        benchmark::DoNotOptimize(document->get());
    }
    state.counters["pdf_bytes"] = static_cast<double>(subject->pdf.size());
}

void pdfium_load_mem_document(benchmark::State& state) {
    for (auto _ : state) {
        FPDF_DOCUMENT document =
            FPDF_LoadMemDocument(subject->pdf.data(), static_cast<int>(subject->pdf.size()), nullptr);
        if (document == nullptr) {
            state.SkipWithError("PDFium load failed");
            break;
        }
        FPDF_CloseDocument(document);
    }
}

// `pair_seconds`: time to spend on pairs per repetition; at least 3 pairs.
void register_benchmarks(const std::map<int, double>& render_seconds, double pair_seconds) {
    for (const int dpi : bench_dpis) {
        const std::string suffix = "/dpi:" + std::to_string(dpi);
        const double per_pair = 2.0 * std::max(render_seconds.at(dpi), 1e-3);
        const auto pairs = static_cast<benchmark::IterationCount>(
            std::max(3.0, std::ceil(pair_seconds / per_pair)));
        benchmark::RegisterBenchmark(("paired_render" + suffix).c_str(), paired_render, dpi)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(pairs);
        benchmark::RegisterBenchmark(("split_pdfium" + suffix).c_str(), split_pdfium, dpi)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("split_png" + suffix).c_str(), split_png, dpi)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("engine_width", engine_width)->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("pdfium_width", pdfium_width)->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("engine_load_from_memory", engine_load_from_memory)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("pdfium_load_mem_document", pdfium_load_mem_document)
        ->Unit(benchmark::kMicrosecond);
}

// The engine must produce the very file that the plain road produces, else
// the comparison would not be between equal work. Also times one engine
// render per resolution, to size the paired runs.
std::string check_same_output(std::map<int, double>& render_seconds) {
    std::string verdict;
    for (const int dpi : bench_dpis) {
        const auto start = Clock::now();
        auto image = subject->page->render(dpi);
        render_seconds[dpi] = seconds_since(start);
        const ByteArray direct = render_png_direct(subject->raw_page, dpi);
        const bool same = image && !direct.empty() && image->data == direct;
        if (!same) {
            std::fprintf(stderr, "render_bench: engine PNG differs from direct PNG at %d dpi\n",
                         dpi);
        }
        if (!verdict.empty()) {
            verdict.append(",");
        }
        verdict.append(std::to_string(dpi)).append(same ? ":yes" : ":no");
    }
    return verdict;
}

// Engine renders on request, the C++ side of the Python comparison: bench.py
// writes a dpi, waits for the answer, then times its own render of the same
// page, so both sides of a pair see the machine in the same state. A line
// that is not a positive dpi, or the end of input, ends the loop.
int serve_engine_renders() {
    std::string line;
    while (std::getline(std::cin, line)) {
        const int dpi = std::atoi(line.c_str());
        if (dpi <= 0) {
            break;
        }
        std::size_t png_bytes = 0;
        const double t = time_engine(dpi, png_bytes);
        std::printf("%.6f %zu\n", t * 1e3, png_bytes);
        std::fflush(stdout);
        if (png_bytes == 0) {
            return 1;
        }
    }
    return 0;
}

// ---- Memory ----

// One field of /proc/self/status, in kB; -1 if absent.
long status_kb(std::string_view field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        }
    }
    return -1;
}

// Resets the peak (VmHWM) to the current resident size (Linux 4.0 and later).
bool reset_peak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

// Peak resident memory added by one render: the peak is reset to the current
// resident size just before the render, read again after it with the result
// still alive, and the difference is the render's own high-water mark.
// Mode "pdfium" draws the bitmap only (no PNG), to show PDFium's own share.
int measure_memory(const std::string& mode, int dpi, bool warm) {
    auto render_once = [&](int at_dpi) -> ByteArray {
        if (mode == "engine") {
            auto image = subject->page->render(at_dpi);
            return image ? std::move(image->data) : ByteArray{};
        }
        if (mode == "pdfium") {
            FPDF_BITMAP bitmap = render_bitmap_direct(subject->raw_page,
                                                      pixel_size(subject->raw_page, at_dpi));
            const bool drawn = bitmap != nullptr;
            FPDFBitmap_Destroy(bitmap);
            return drawn ? ByteArray{0} : ByteArray{};
        }
        return render_png_direct(subject->raw_page, at_dpi);
    };
    if (warm) {
        // Fonts, decoded image and code pages are then loaded before the measure.
        render_once(72);
    }
    const bool reset = reset_peak();
    const long rss_before = status_kb("VmRSS");
    const long hwm_before = status_kb("VmHWM");
    const ByteArray png = render_once(dpi);
    const long hwm_after = status_kb("VmHWM");
    const std::size_t png_bytes = mode == "pdfium" ? 0 : png.size();
    const long baseline = reset ? rss_before : hwm_before;
    const PixelSize size = pixel_size(subject->raw_page, dpi);
    const auto bitmap_bytes = static_cast<long long>(size.width) * size.height * 4;
    std::printf(
        "{\"mode\": \"%s\", \"dpi\": %d, \"warm\": %s, \"width\": %d, \"height\": %d, "
        "\"bitmap_bytes\": %lld, \"png_bytes\": %zu, \"rss_before_kib\": %ld, "
        "\"hwm_after_kib\": %ld, \"peak_reset\": %s, \"added_bytes\": %lld}\n",
        mode.c_str(), dpi, warm ? "true" : "false", size.width, size.height, bitmap_bytes,
        png_bytes, rss_before, hwm_after, reset ? "true" : "false",
        static_cast<long long>(hwm_after - baseline) * 1024);
    return png.empty() ? 1 : 0;
}

// Takes --name=value out of argv, leaving the rest for Google Benchmark.
std::optional<std::string> take_flag(int& argc, char** argv, std::string_view name) {
    const std::string prefix = "--" + std::string(name);
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == prefix || arg.starts_with(prefix + "=")) {
            std::string value = arg == prefix ? "" : std::string(arg.substr(prefix.size() + 1));
            for (int j = i; j + 1 < argc; ++j) {
                argv[j] = argv[j + 1];
            }
            --argc;
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    const auto pdf = take_flag(argc, argv, "pdf");
    const int page_index = std::atoi(take_flag(argc, argv, "page").value_or("0").c_str());
    const auto memory_mode = take_flag(argc, argv, "memory");
    const int memory_dpi = std::atoi(take_flag(argc, argv, "dpi").value_or("300").c_str());
    const bool warm = take_flag(argc, argv, "warm").has_value();
    const std::string pdfium_build = take_flag(argc, argv, "pdfium-build").value_or("unknown");
    const bool serve = take_flag(argc, argv, "serve").has_value();
    const double pair_seconds = std::atof(take_flag(argc, argv, "pair-time").value_or("2").c_str());
    if (!pdf) {
        std::fprintf(stderr, "usage: %s --pdf=FILE [--page=N] [benchmark flags]\n", argv[0]);
        return 2;
    }

    int status = 0;
    {
        Subject s;
        if (!open_subject(s, *pdf, page_index)) {
            return 1;
        }
        subject = &s;
        if (memory_mode) {
            status = measure_memory(*memory_mode, memory_dpi, warm);
        } else if (serve) {
            status = serve_engine_renders();
        } else {
            for (const int dpi : bench_dpis) {
                s.prerendered[dpi] = render_bitmap_direct(s.raw_page, pixel_size(s.raw_page, dpi));
            }
            std::map<int, double> render_seconds;
            const std::string identical = check_same_output(render_seconds);
            benchmark::Initialize(&argc, argv);
            if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
                return 2;
            }
            benchmark::AddCustomContext("pdf", *pdf);
            benchmark::AddCustomContext("page_index", std::to_string(page_index));
            std::ostringstream page_size;
            page_size << FPDF_GetPageWidthF(s.raw_page) << " x " << FPDF_GetPageHeightF(s.raw_page);
            benchmark::AddCustomContext("page_size_pt", page_size.str());
            benchmark::AddCustomContext("pdfium_build", pdfium_build);
            benchmark::AddCustomContext("libpng", png_get_libpng_ver(nullptr));
            benchmark::AddCustomContext("zlib", zlibVersion());
            benchmark::AddCustomContext("engine_png_identical", identical);
            register_benchmarks(render_seconds, pair_seconds);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
        subject = nullptr;
    }  // pages and documents close here, before the library goes at exit
    return status;
}
