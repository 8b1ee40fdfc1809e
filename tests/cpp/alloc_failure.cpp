#include "alloc_failure.hpp"

#include <cstdlib>
#include <new>
#include <utility>

namespace vellora::test::alloc {

namespace {

// Plain globals: the tests run on one thread, and these must be usable before
// any static constructor has run.
bool armed = false;
int successes_left = 0;
int refused_count = 0;

bool should_fail() noexcept {
    if (!armed) {
        return false;
    }
    if (successes_left > 0) {
        --successes_left;
        return false;
    }
    ++refused_count;
    return true;
}

}  // namespace

void fail_after(int successes) {
    successes_left = successes;
    refused_count = 0;
    armed = true;
}

void disarm() { armed = false; }

int refused() { return refused_count; }

Pause::Pause() : was_armed(std::exchange(armed, false)) {}

Pause::~Pause() { armed = was_armed; }

}  // namespace vellora::test::alloc

// Every unaligned form is replaced together, so each block is freed by the
// allocator that made it (AddressSanitizer checks that).
void* operator new(std::size_t size) {
    if (vellora::test::alloc::should_fail()) {
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return ::operator new(size); }

void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return ::operator new(size, tag);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t /*size*/) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t /*size*/) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t& /*tag*/) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t& /*tag*/) noexcept { std::free(block); }
