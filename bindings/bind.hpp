#pragma once

#include <pybind11/pybind11.h>

namespace vellora::bindings {

// Each registers one class on the module and then adds its members.
void bind_point2d(pybind11::module_& m);
void bind_device_point(pybind11::module_& m);
void bind_document_metadata(pybind11::module_& m);
void bind_page_image(pybind11::module_& m);
void bind_pdf_page(pybind11::module_& m);
void bind_pdf_document(pybind11::module_& m);

}  // namespace vellora::bindings
