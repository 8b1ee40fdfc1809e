#include "bindings/engine_errors.hpp"

#include <cstdint>
#include <stdexcept>

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace vellora::bindings {

void throw_engine_error(EngineError error) {
    // Read as unsigned so that negative values fall into the unknown range too.
    switch (static_cast<std::uint32_t>(error)) {
        case 0:
            // Made from the message alone: no errno, no filename.
            PyErr_SetString(PyExc_FileNotFoundError, "PDF file not found");
            throw py::error_already_set();
        case 1:
            throw py::value_error("Invalid PDF format");
        case 2:
            throw py::value_error("Password required to open this PDF");
        case 3:
            throw py::value_error("Invalid password provided for this PDF");
        case 4:
            throw py::index_error("Page index out of bounds");
        case 5:
            throw std::runtime_error("Failed to render PDF page");
        case 6:
            throw std::runtime_error("Failed to write PDF data");
        default:
            throw std::runtime_error("Unknown PDF engine error");
    }
}

}  // namespace vellora::bindings
