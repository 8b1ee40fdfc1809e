/*
 * Shows DocumentMetadata to Python as a record of read-only fields with a short text form.
 */
#include <string>

#include "bindings/bind.hpp"
#include "bindings/value_guard.hpp"

namespace py = pybind11;

namespace vellora::bindings {

void bind_document_metadata(py::module_& m) {
    // No constructor is bound, so Python cannot create one itself and receives instances from
    // bound calls such as the metadata property of PdfDocument; assigning to a field raises
    // AttributeError.
    py::class_<DocumentMetadata>(m, "DocumentMetadata")
        .def_readonly("title", &DocumentMetadata::title)
        .def_readonly("author", &DocumentMetadata::author)
        .def_readonly("creator", &DocumentMetadata::creator)
        .def_readonly("producer", &DocumentMetadata::producer)
        .def_readonly("creation_date", &DocumentMetadata::creation_date)
        .def_readonly("modification_date", &DocumentMetadata::modification_date)
        .def("__repr__", [](const DocumentMetadata& info) {
            // Fields go in as they are, unquoted; the str is decoded strictly.
            return "DocumentMetadata(title='" + info.title + "', author='" + info.author + "')";
        });
}

}  // namespace vellora::bindings
