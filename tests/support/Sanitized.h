#pragma once
// Whether this test program runs under a sanitizer. Test sources are
// compiled once and linked both into the plain suites and, against the
// sanitized libraries, into the sanitized ones; the sanitizer runtimes
// define these symbols only in the latter.

extern "C" void __asan_init() __attribute__((weak));
extern "C" void __tsan_init() __attribute__((weak));

namespace lumard::test {

inline bool sanitized() { return __asan_init != nullptr || __tsan_init != nullptr; }

}  // namespace lumard::test
