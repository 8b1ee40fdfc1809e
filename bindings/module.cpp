#include <pybind11/pybind11.h>

#include "bindings/bind.hpp"
#include "bindings/value_guard.hpp"
#include "core/version.hpp"

namespace py = pybind11;

// pybind11's multi-phase definition: its create slot reuses the module this
// interpreter completed before, and sub-interpreters are refused. No binding of
// the module releases the GIL, so engine code never runs on two threads at once.
PYBIND11_MODULE(vellora, m, py::multiple_interpreters::not_supported()) {
    m.doc() = "Python bindings for the Vellora C++ Core SDK";

    // Bound straight to the engine functions: no wrapper of our own in between.
    m.def("engine_version", &vellora::engine_version, "Get the engine version string");
    m.def("engine_build_info", &vellora::engine_build_info, "Get the engine build info string");
    m.def("engine_has_pdfium", &vellora::engine_has_pdfium,
          "Check if the engine was built with PDFium support");
    m.def("engine_has_skia", &vellora::engine_has_skia,
          "Check if the engine was built with Skia support");

    // The order matters: pybind11 writes a member's signature when the member is
    // added, and names a class there as vellora.<Name> only if that class is
    // already registered. So the value classes come before PdfPage, whose methods
    // take and return them, and PdfPage before PdfDocument, whose get_page
    // returns it; each bind_* registers its class before adding its members.
    vellora::bindings::bind_point2d(m);
    vellora::bindings::bind_device_point(m);
    vellora::bindings::bind_document_metadata(m);
    vellora::bindings::bind_page_image(m);
    vellora::bindings::bind_pdf_page(m);
    vellora::bindings::bind_pdf_document(m);
}
