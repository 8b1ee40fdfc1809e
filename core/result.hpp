#pragma once

#include <expected>

#include "core/engine_error.hpp"

namespace vellora {

// Every fallible engine operation returns its value or an EngineError, never both.
template <class T = void>
using Result = std::expected<T, EngineError>;

// Shorthand for the error side when returning from a function.
inline constexpr std::unexpected<EngineError> fail(EngineError error) noexcept {
    return std::unexpected<EngineError>(error);
}

}  // namespace vellora
