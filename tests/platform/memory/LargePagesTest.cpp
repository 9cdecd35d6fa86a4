#include "platform/memory/LargePages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

#include "support/Sanitized.h"

namespace lumard::memory {
namespace {

// What another thread allocates comes from the one heap below the program
// break, as the main thread's does, not from a mapping of its own that
// grows a small page at a time. Run in a fresh process: the choice holds
// for the whole process and is made before any thread starts.
TEST(LargePages, EveryThreadAllocatesFromTheOneHeap) {
#if !defined(__GLIBC__)
  GTEST_SKIP() << "the C library offers no way to ask";
#endif
  if (test::sanitized()) GTEST_SKIP() << "the sanitizer's allocator replaces the C library's";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        preferLargePages();
        void *fromWorker = nullptr;
        std::thread([&] { fromWorker = std::malloc(4096); }).join();
        const bool inHeap = fromWorker && reinterpret_cast<uintptr_t>(fromWorker) < reinterpret_cast<uintptr_t>(sbrk(0));
        std::free(fromWorker);
        std::exit(inHeap ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lumard::memory
