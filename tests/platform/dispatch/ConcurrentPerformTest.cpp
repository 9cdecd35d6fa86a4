#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/dispatch/ConcurrentPerform.h"
#include "platform/dispatch/WorkerPool.h"

using namespace lumard::dispatch;

TEST(ConcurrentPerform, EveryIterationRunsExactlyOnce) {
  for (size_t n : {0u, 1u, 7u, 1000u}) {
    std::vector<std::atomic<int>> hits(n);
    concurrentPerform(n, [&](size_t i) { ++hits[i]; });
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(hits[i].load(), 1) << "n " << n << " i " << i;
  }
}

TEST(ConcurrentPerform, SpreadsOverThreads) {
  std::mutex lock;
  std::set<std::thread::id> threads;
  concurrentPerform(64, [&](size_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard<std::mutex> guard(lock);
    threads.insert(std::this_thread::get_id());
  });
  EXPECT_GT(threads.size(), 1u);
}

// Loops inside loops, and loops started from workers while every worker is
// busy, still finish: the calling thread does the work nobody else takes.
TEST(ConcurrentPerform, NestedLoopsFinish) {
  std::atomic<size_t> total{0};
  concurrentPerform(workerCount() * 2, [&](size_t) {
    concurrentPerform(50, [&](size_t) { ++total; });
  });
  EXPECT_EQ(total.load(), workerCount() * 2 * 50);

  std::atomic<bool> finished{false};
  postGlobal([&] {
    concurrentPerform(10, [](size_t) {});
    finished = true;
  });
  for (int i = 0; i < 5000 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(finished);
}

TEST(ConcurrentPerform, RethrowsTheFirstError) {
  std::atomic<int> ran{0};
  EXPECT_THROW(concurrentPerform(100,
                                 [&](size_t i) {
                                   ++ran;
                                   if (i == 3) throw std::runtime_error("chunk failed");
                                 }),
               std::runtime_error);
  EXPECT_GE(ran.load(), 1);
  EXPECT_LE(ran.load(), 100);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A process that cannot start its workers (no address space left for their
// stacks) still runs what it posts, instead of hanging while it starts.
TEST(WorkerPoolDeathTest, RunsTasksWhenNoWorkerCanStart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        struct rlimit cap {};
        getrlimit(RLIMIT_AS, &cap);
        // Room for this process as it is, not for an 8 MiB thread stack.
        std::ifstream status("/proc/self/statm");
        size_t pages = 0;
        status >> pages;
        cap.rlim_cur = pages * size_t(sysconf(_SC_PAGESIZE)) + (2 << 20);
        setrlimit(RLIMIT_AS, &cap);
        std::atomic<bool> ran{false};
        postGlobal([&] { ran = true; });
        std::atomic<size_t> total{0};
        concurrentPerform(100, [&](size_t) { ++total; });
        std::exit(ran && total == 100 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif
