#include <cstdint>
#include <memory>
#include <string>

#include "bindings/bind.hpp"
#include "bindings/engine_errors.hpp"
#include "bindings/value_guard.hpp"

namespace py = pybind11;

namespace vellora::bindings {
namespace {

// Text arguments arrive as std::string: pybind11 takes a str as UTF-8 (refusing
// one it cannot encode) and bytes or bytearray byte for byte.
std::shared_ptr<PdfDocument> py_load_from_file(const std::string& path,
                                               const std::string& password) {
    auto result = load_from_file(path, password);
    return unwrap_or_throw(result);
}

std::shared_ptr<PdfDocument> py_load_from_memory(const py::bytes& data,
                                                 const std::string& password) {
    char* buffer = nullptr;
    Py_ssize_t length = 0;
    if (PyBytes_AsStringAndSize(data.ptr(), &buffer, &length) != 0) {
        throw py::error_already_set();
    }
    // The document copies the bytes for itself; this array goes when we return.
    const ByteArray bytes(reinterpret_cast<const std::uint8_t*>(buffer),
                          reinterpret_cast<const std::uint8_t*>(buffer) + length);
    auto result = load_from_memory(bytes, password);
    return unwrap_or_throw(result);
}

std::shared_ptr<PdfPage> py_get_page(PdfDocument& document, std::int32_t page_index) {
    auto result = document.get_page(page_index);
    return unwrap_or_throw(result);
}

void py_apply_edits(PdfDocument& document, const std::string& edits_json) {
    auto result = document.apply_edits(edits_json);
    unwrap_or_throw(result);
}

py::bytes py_save_incremental(PdfDocument& document) {
    auto result = document.save_incremental();
    const ByteArray saved = unwrap_or_throw(result);
    return py::bytes(reinterpret_cast<const char*>(saved.data()), saved.size());
}

}  // namespace

void bind_pdf_document(py::module_& m) {
    py::class_<PdfDocument, std::shared_ptr<PdfDocument>> cls(m, "PdfDocument");
    cls.def_static("load_from_file", &py_load_from_file, py::arg("path"),
                    py::arg("password") = "")
        .def_static("load_from_memory", &py_load_from_memory, py::arg("data"),
                    py::arg("password") = "")
        // The getters are the interface's own operations, made as methods so that
        // their signatures name `self`. metadata returns a value, which pybind11
        // moves into a new object whatever the policy says.
        .def_property_readonly("page_count",
                               py::cpp_function(&PdfDocument::page_count, py::is_method(cls)),
                               py::return_value_policy::reference_internal)
        .def_property_readonly("metadata",
                               py::cpp_function(&PdfDocument::metadata, py::is_method(cls)),
                               py::return_value_policy::reference_internal)
        // No keep-alive: a page holds its engine document open by itself.
        .def("get_page", &py_get_page, py::arg("page_index"))
        .def("apply_edits", &py_apply_edits, py::arg("edits_json"))
        .def("save_incremental", &py_save_incremental);
}

}  // namespace vellora::bindings
