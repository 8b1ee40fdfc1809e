#pragma once

#include <string>
#include <string_view>

#include "core/value_types.hpp"

namespace vellora::test {

// Path of a fixture PDF made by tests/fixtures/make_fixtures.py.
std::string fixture_path(std::string_view name);

// The bytes of a fixture PDF.
ByteArray read_fixture(std::string_view name);

}  // namespace vellora::test
