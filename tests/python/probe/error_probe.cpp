// Test-only module: reaches the module's error translation with any 32-bit
// value, also values that no engine call returns (8 and up, negative ones).
// It is compiled by the test session from the module's own engine_errors.cpp
// and is never installed.
#include <cstdint>
#include <string>

#include <pybind11/pybind11.h>

#include "bindings/engine_errors.hpp"

namespace py = pybind11;
using vellora::EngineError;
using vellora::Result;

PYBIND11_MODULE(vellora_error_probe, m) {
    m.def("throw_engine_error", [](std::int32_t value) {
        vellora::bindings::throw_engine_error(static_cast<EngineError>(value));
    });
    m.def("unwrap_error", [](std::int32_t value) {
        Result<std::string> result = vellora::fail(static_cast<EngineError>(value));
        return vellora::bindings::unwrap_or_throw(result);
    });
    m.def("unwrap_void_error", [](std::int32_t value) {
        Result<> result = vellora::fail(static_cast<EngineError>(value));
        vellora::bindings::unwrap_or_throw(result);
    });
    m.def("unwrap_value", [](const std::string& text) {
        Result<std::string> result = text;
        std::string taken = vellora::bindings::unwrap_or_throw(result);
        // The value was moved out, so the result's own string is left empty.
        return py::make_tuple(taken, result.value().empty());
    });
    m.def("unwrap_void_success", [] {
        Result<> result{};
        vellora::bindings::unwrap_or_throw(result);
        return true;
    });
}
