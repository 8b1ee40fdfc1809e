#pragma once

#include <cstdint>

namespace vellora {

// The numbers are part of the contract: the Python layer maps them by value.
enum class EngineError : std::int32_t {
    FileNotFound = 0,
    InvalidFormat = 1,
    PasswordRequired = 2,
    InvalidPassword = 3,
    PageIndexOutOfBounds = 4,
    RenderFailed = 5,
    WriteFailed = 6,
    Unknown = 7,
};

}  // namespace vellora
