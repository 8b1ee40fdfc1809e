/*
 * Exposes a page's size, rendering, text extraction and point conversion to Python. Rendering and
 * extraction go through wrappers that turn an engine error into a Python exception; the other
 * members bind straight to PdfPage.
 */
#include <cstdint>
#include <memory>
#include <string>

#include "bindings/bind.hpp"
#include "bindings/engine_errors.hpp"
#include "bindings/value_guard.hpp"

namespace py = pybind11;

namespace vellora::bindings {
namespace {

PageImage py_render(const PdfPage& page, std::int32_t dpi) {
    // The result needs a name: unwrap_or_throw takes a non-const reference, which a temporary
    // cannot bind to, and moves the value out.
    auto result = page.render(dpi);
    return unwrap_or_throw(result);
}

std::string py_extract_text(PdfPage& page) {
    auto result = page.extract_text();
    return unwrap_or_throw(result);
}

}  // namespace

// The shared_ptr holder matches what get_page returns, so Python shares ownership of the page.
void bind_pdf_page(py::module_& m) {
    // No keep-alive to the document: the engine page holds its document itself.
    py::class_<PdfPage, std::shared_ptr<PdfPage>>(m, "PdfPage")
        .def_property_readonly("width", &PdfPage::width)
        .def_property_readonly("height", &PdfPage::height)
        .def("render", &py_render, py::arg("dpi") = 96)
        .def("extract_text", &py_extract_text)
        .def("page_to_device", &PdfPage::page_to_device, py::arg("page_point"),
             py::arg("device_width"), py::arg("device_height"), py::arg("rotate") = 0)
        .def("device_to_page", &PdfPage::device_to_page, py::arg("device_point"),
             py::arg("device_width"), py::arg("device_height"), py::arg("rotate") = 0);
}

}  // namespace vellora::bindings
