/*
 * Judges saved PDFs in three ways: byte by byte against another save, through the external qpdf
 * program, and by loading them again and comparing pages and information. The byte scanners share
 * skip_space() and hex_string(), which work on offsets into a ByteArray and report the end of the
 * data by position or by nullopt. same_save() takes from id_string_spans() the only ranges where
 * two saves may differ. qpdf_reads() passes a temporary file to qpdf through run() and lets
 * update_has_empty_xref() decide whether warnings are acceptable. Comparisons answer with an
 * AssertionResult that explains the failure, while pdfium_save() throws because it has no result
 * to give.
 */
#include "saved_pdf.hpp"

#include <fpdf_save.h>
#include <fpdfview.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace vellora::test {

namespace {

bool is_pdf_space(std::uint8_t c) {
    // NUL counts as white space in PDF syntax, which std::isspace would not accept.
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// Gives bytes.size() when nothing but white space is left, so callers must check the bound before
// they index with the result.
std::size_t skip_space(const ByteArray& bytes, std::size_t at) {
    while (at < bytes.size() && is_pdf_space(bytes[at])) {
        ++at;
    }
    return at;
}

// The digits of the hex string that starts at `at` (its '<'), and the
// position after its '>'; nothing when there is no hex string there.
std::optional<std::pair<std::pair<std::size_t, std::size_t>, std::size_t>> hex_string(
    const ByteArray& bytes, std::size_t at) {
    if (at >= bytes.size() || bytes[at] != '<') {
        return std::nullopt;
    }
    const std::size_t begin = at + 1;
    std::size_t end = begin;
    // White space may stand between the digits. The "<<" that opens a dictionary is turned down
    // here: the second '<' is no digit, so the loop stops at once and the test for '>' fails.
    while (end < bytes.size() && (std::isxdigit(bytes[end]) != 0 || is_pdf_space(bytes[end]))) {
        ++end;
    }
    if (end >= bytes.size() || bytes[end] != '>') {
        return std::nullopt;
    }
    // For "<1D>" with its '<' at 5, the digits are [6, 8) and the scan goes on at 9. An empty "<>"
    // gives an empty range, not nullopt.
    return std::pair(std::pair(begin, end), end + 1);
}

std::string show(const ByteArray& bytes, std::size_t at) {
    // The offsets are unsigned, so at - 40 would wrap near the start: at 10 gives 0, at 100 gives
    // 60. The excerpt is at most 80 bytes long.
    const std::size_t from = at < 40 ? 0 : at - 40;
    const std::size_t to = std::min(bytes.size(), at + 40);
    std::string text;
    for (std::size_t i = from; i < to; ++i) {
        const auto c = static_cast<char>(bytes[i]);
        // Bytes from 0x80 up become dots whether char is signed or not: they are either negative
        // or above '~'.
        text += (c >= ' ' && c <= '~') ? c : '.';
    }
    return text;
}

// Owns a fresh directory for one check and deletes it with all its contents when it goes out of
// scope.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // mkdtemp overwrites the six X in place, so the pattern must be a writable string, and
        // afterwards it holds the real name.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vellora-save-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path = pattern;
    }
    ~TempDir() {
        // The overload with an error code reports failure without throwing a filesystem error out
        // of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // A copy would remove the directory while the other object still refers to it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// A status of -1 means there is no exit code: the pipe did not open, pclose failed or the process
// did not exit normally.
struct Run {
    int status;
    std::string output;
};

// Runs `command` with stderr joined to stdout.
Run run(const std::string& command) {
    Run result{-1, {}};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 4096> chunk{};
    std::size_t got = 0;
    // The output is drained before pclose waits, since a command that fills the pipe would
    // otherwise block or be cut off.
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
        result.output.append(chunk.data(), got);
    }
    const int status = pclose(pipe);
    // popen goes through the shell, so a program that is not installed shows up as the shell's
    // status 127, not as -1.
    result.status = (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The exit status that qpdf may give `bytes`: 0, or 3 (warnings) where the
// update is the empty cross-reference section that qpdf always warns of.
bool qpdf_status_allowed(int status, const ByteArray& bytes, std::size_t loaded) {
    return status == 0 || (status == 3 && update_has_empty_xref(bytes, loaded));
}

// A write sink of the tests' own, so that the reference save shares nothing
// with the engine's VectorFileWrite.
struct ReferenceSink : FPDF_FILEWRITE {
    ByteArray bytes;
    bool failed = false;
};

// PDFium calls this from its own code, which an exception must not cross. Running out of memory is
// therefore recorded in the sink and reported as 0, PDFium's sign for a failed write.
int append_to_reference(FPDF_FILEWRITE* self, const void* data, unsigned long size) noexcept {
    // The cast holds because pdfium_save() registers this function only on a ReferenceSink.
    auto* sink = static_cast<ReferenceSink*>(self);
    const auto* first = static_cast<const std::uint8_t*>(data);
    try {
        sink->bytes.insert(sink->bytes.end(), first, first + size);
    } catch (...) {
        sink->failed = true;
        return 0;
    }
    return 1;
}

}  // namespace

bool starts_with(const ByteArray& bytes, const ByteArray& prefix) {
    // The size test must come first: std::equal reads prefix.size() bytes from `bytes` without a
    // bound of its own.
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::vector<std::pair<std::size_t, std::size_t>> id_string_spans(const ByteArray& bytes) {
    static constexpr std::string_view key = "/ID";
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    auto at = bytes.begin();
    while ((at = std::search(at, bytes.end(), key.begin(), key.end())) != bytes.end()) {
        const auto offset = static_cast<std::size_t>(at - bytes.begin());
        // Stepping past the key before any `continue` keeps the loop moving; otherwise the next
        // search would find the same match for ever.
        at += static_cast<std::ptrdiff_t>(key.size());
        // The name is /ID itself, not a longer one, and its value an array.
        std::size_t next = skip_space(bytes, offset + key.size());
        // For "/IDS [" the byte after the key is 'S', so the longer name drops out here.
        if (next >= bytes.size() || bytes[next] != '[') {
            continue;
        }
        auto first = hex_string(bytes, skip_space(bytes, next + 1));
        if (!first) {
            continue;
        }
        auto second = hex_string(bytes, skip_space(bytes, first->second));
        if (!second) {
            continue;
        }
        next = skip_space(bytes, second->second);
        if (next >= bytes.size() || bytes[next] != ']') {
            continue;
        }
        // Nothing is stored until the closing ']' is seen, so the spans come in pairs and a
        // malformed array adds none.
        spans.push_back(first->first);
        spans.push_back(second->first);
    }
    return spans;
}

bool update_has_empty_xref(const ByteArray& save, std::size_t loaded) {
    static constexpr std::string_view xref = "xref";
    static constexpr std::string_view trailer = "trailer";
    // Starting at `loaded` keeps the loaded file's own table out of the search. The clamp turns an
    // offset past the end into an empty range, which gives false.
    auto at = save.begin() + static_cast<std::ptrdiff_t>(std::min(loaded, save.size()));
    while ((at = std::search(at, save.end(), xref.begin(), xref.end())) != save.end()) {
        const auto after = static_cast<std::size_t>(at - save.begin()) + xref.size();
        const std::size_t next = skip_space(save, after);
        // The search also hits the end of "startxref", but an offset follows there, not "trailer".
        // A section with entries, such as "xref 0 1", stops at the '0' in the same way. At least
        // one white-space byte must separate the two words.
        if (next > after && save.size() - next >= trailer.size() &&
            std::equal(trailer.begin(), trailer.end(),
                       save.begin() + static_cast<std::ptrdiff_t>(next))) {
            return true;
        }
        at += static_cast<std::ptrdiff_t>(xref.size());
    }
    return false;
}

::testing::AssertionResult same_save(const ByteArray& first, const ByteArray& second) {
    // Equal lengths are settled first because the loop below indexes both saves with one counter.
    if (first.size() != second.size()) {
        return ::testing::AssertionFailure()
               << "the saves have " << first.size() << " and " << second.size() << " bytes";
    }
    const auto spans = id_string_spans(first);
    // Once the spans are equal, the list of the first save serves for both.
    if (spans != id_string_spans(second)) {
        return ::testing::AssertionFailure() << "the /ID arrays are not at the same places";
    }
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (first[i] == second[i]) {
            continue;
        }
        const bool in_id = std::any_of(spans.begin(), spans.end(), [i](const auto& span) {
            // The angle brackets lie outside the half-open span: for "<1D>" at 5 only bytes 6 and
            // 7 may differ.
            return span.first <= i && i < span.second;
        });
        if (!in_id) {
            return ::testing::AssertionFailure()
                   << "the saves differ at byte " << i << ", outside an /ID string: \""
                   << show(first, i) << "\" against \"" << show(second, i) << "\"";
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult qpdf_reads(const ByteArray& bytes, std::size_t loaded,
                                      ByteArray& rewritten) {
    // Declared first and so destroyed last, after the stream that reads the copy has been closed.
    const TempDir dir;
    const auto saved = dir.path / "saved.pdf";
    const auto copy = dir.path / "rewritten.pdf";
    {
        // The inner scope closes the stream, which flushes it before qpdf opens the file.
        std::ofstream out(saved, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            return ::testing::AssertionFailure() << "cannot write " << saved;
        }
    }
    // qpdf's exit status: 0 clean, 2 errors, 3 warnings only.
    const Run check = run("qpdf --check " + quoted(saved));
    if (!qpdf_status_allowed(check.status, bytes, loaded)) {
        return ::testing::AssertionFailure()
               << "qpdf --check gave status " << check.status << ":\n" << check.output;
    }
    // qpdf reads the same file again and repeats its warnings, so the rewrite is held to the same
    // status rule as the check.
    const Run rewrite = run("qpdf " + quoted(saved) + " " + quoted(copy));
    if (!qpdf_status_allowed(rewrite.status, bytes, loaded)) {
        return ::testing::AssertionFailure()
               << "qpdf could not rewrite the save (status " << rewrite.status << "):\n"
               << rewrite.output;
    }
    // A copy that does not exist leaves the stream failed and `rewritten` empty, which the next
    // test catches. Returns before this point leave the caller's array as it was.
    std::ifstream in(copy, std::ios::binary);
    rewritten.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (rewritten.empty()) {
        return ::testing::AssertionFailure() << "qpdf wrote nothing";
    }
    return ::testing::AssertionSuccess();
}

int qpdf_major_version() {
    static constexpr std::string_view prefix = "qpdf version ";
    const Run version = run("qpdf --version");
    // The prefix is searched for rather than expected at the start, since run() mixes stderr into
    // the output and other lines may come first.
    const std::size_t at = version.output.find(prefix);
    if (version.status != 0 || at == std::string::npos) {
        return 0;
    }
    const std::size_t digits = at + prefix.size();
    int major = 0;
    // Digits add up from the left until the first other character: '1' and then '0' give 1 and
    // then 10. No digit at all leaves 0.
    for (std::size_t i = digits; i < version.output.size() &&
                                 std::isdigit(static_cast<unsigned char>(version.output[i])) != 0;
         ++i) {
        major = major * 10 + (version.output[i] - '0');
    }
    return major;
}

ByteArray pdfium_save(const ByteArray& bytes, const std::string& password) {
    // Through the engine first, only so that PDFium is initialised.
    if (!load_from_memory(bytes, password)) {
        throw std::runtime_error("the engine does not load the bytes to save");
    }
    // PDFium reads this copy for as long as the document is open.
    const ByteArray copy = bytes;
    // The size passed is exactly that of the input, with no terminator added, because an
    // incremental save repeats the loaded bytes.
    FPDF_DOCUMENT document =
        FPDF_LoadMemDocument(copy.data(), static_cast<int>(copy.size()),
                             password.empty() ? nullptr : password.c_str());
    if (document == nullptr) {
        throw std::runtime_error("PDFium does not load the bytes to save");
    }
    ReferenceSink sink;
    sink.version = 1;
    sink.WriteBlock = &append_to_reference;
    const bool saved = FPDF_SaveWithVersion(document, &sink, FPDF_INCREMENTAL, 14) != 0;
    // Closed before the outcome is tested, so that the throw below does not leak the document, and
    // while `copy` is still alive.
    FPDF_CloseDocument(document);
    if (!saved || sink.failed) {
        throw std::runtime_error("PDFium does not save the bytes");
    }
    // A member of a local is not moved implicitly on return; without std::move the whole save
    // would be copied.
    return std::move(sink.bytes);
}

::testing::AssertionResult reads_back_as(const ByteArray& bytes, PdfDocument& expected) {
    auto loaded = load_from_memory(bytes, "");
    if (!loaded) {
        return ::testing::AssertionFailure()
               << "does not load: error " << static_cast<int>(loaded.error());
    }
    // The reference points into what `loaded` owns, so `loaded` has to stay in scope to the end of
    // the function.
    PdfDocument& actual = **loaded;
    if (actual.page_count() != expected.page_count()) {
        return ::testing::AssertionFailure() << actual.page_count() << " pages instead of "
                                             << expected.page_count();
    }
    const DocumentMetadata a = actual.metadata();
    const DocumentMetadata e = expected.metadata();
    if (a.title != e.title || a.author != e.author || a.creator != e.creator ||
        a.producer != e.producer || a.creation_date != e.creation_date ||
        a.modification_date != e.modification_date) {
        // Only the titles are printed; if they are equal, another of the compared fields differs.
        return ::testing::AssertionFailure() << "other information: title \"" << a.title
                                             << "\" instead of \"" << e.title << "\"";
    }
    for (std::int32_t index = 0; index < expected.page_count(); ++index) {
        auto page = actual.get_page(index);
        auto expected_page = expected.get_page(index);
        // A page that opens in neither document counts as equal and is skipped below. Past that
        // `continue` both pages are known to be open, so both may be dereferenced.
        if (page.has_value() != expected_page.has_value()) {
            return ::testing::AssertionFailure()
                   << "page " << index << (page ? " opens" : " does not open")
                   << ", unlike the original's";
        }
        if (!page) {
            continue;
        }
        // Sizes are compared exactly, without a tolerance.
        if ((*page)->width() != (*expected_page)->width() ||
            (*page)->height() != (*expected_page)->height()) {
            return ::testing::AssertionFailure() << "page " << index << " is "
                                                 << (*page)->width() << " x "
                                                 << (*page)->height();
        }
        auto text = (*page)->extract_text();
        auto expected_text = (*expected_page)->extract_text();
        // Failed extraction on either side is a mismatch, even when both fail, and it is tested
        // before the texts are dereferenced.
        if (!text || !expected_text || *text != *expected_text) {
            return ::testing::AssertionFailure() << "page " << index << " has other text";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace vellora::test
