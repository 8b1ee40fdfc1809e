#include "fixtures.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vellora::test {

std::string fixture_path(std::string_view name) {
    return std::string(VELLORA_FIXTURE_DIR) + "/" + std::string(name);
}

ByteArray read_fixture(std::string_view name) {
    std::ifstream in(fixture_path(name), std::ios::binary);
    if (!in) {
        throw std::runtime_error("missing fixture " + std::string(name));
    }
    return ByteArray(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vellora::test
