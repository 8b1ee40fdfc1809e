#pragma once

#include <utility>

#include "core/engine_error.hpp"
#include "core/result.hpp"

namespace vellora::bindings {

// Raises the Python exception of an engine error; pybind11 translates it at the
// call boundary. Values outside the enumeration count as Unknown.
[[noreturn]] void throw_engine_error(EngineError error);

// Moves the value out of a result, or raises the exception of its error.
template <class T>
T unwrap_or_throw(Result<T>& result) {
    if (!result.has_value()) {
        throw_engine_error(result.error());
    }
    return std::move(*result);
}

inline void unwrap_or_throw(Result<>& result) {
    if (!result.has_value()) {
        throw_engine_error(result.error());
    }
}

}  // namespace vellora::bindings
