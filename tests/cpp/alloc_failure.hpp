#pragma once

// The test binaries replace the global operator new (alloc_failure.cpp) so
// that a test can make C++ allocations fail on demand, the way they fail
// when memory runs out. Allocations made by C code (malloc) are untouched.
namespace vellora::test::alloc {

// From now on, let `successes` more operator new calls succeed, then make
// every later one throw std::bad_alloc until disarm().
void fail_after(int successes);

// Lets every allocation succeed again.
void disarm();

// operator new calls refused since the last fail_after().
int refused();

// Lets every allocation succeed while alive and then restores the previous
// state; the PDFium spy holds one around each call, so that only the engine's
// own allocations fail and no exception is thrown inside PDFium.
class Pause {
public:
    Pause();
    ~Pause();
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

private:
    bool was_armed;
};

// Arms on construction, disarms when it goes.
class ScopedFailure {
public:
    explicit ScopedFailure(int successes = 0) { fail_after(successes); }
    ~ScopedFailure() { disarm(); }
    ScopedFailure(const ScopedFailure&) = delete;
    ScopedFailure& operator=(const ScopedFailure&) = delete;
};

}  // namespace vellora::test::alloc
