/*
 * Checks a queue that runs its tasks one by one on a thread of its own, and a small lock wrapper
 * around a value. The queue tests post closures that record into locals, then wait for the queue
 * to go idle or be destroyed before reading them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/dispatch/Locked.h"
#include "platform/dispatch/SerialQueue.h"

using namespace lumard::dispatch;

TEST(SerialQueue, RunsTasksInOrderOneAtATime) {
  SerialQueue queue("test.serial");
  std::vector<int> order;  // touched only by the queue
  // Counts the tasks running at this moment and the highest count seen; any overlap would lift the
  // latter above 1.
  std::atomic<int> inside{0}, most{0};
  for (int i = 0; i < 200; ++i) {
    queue.post([&, i] {
      int now = ++inside;
      most = std::max(most.load(), now);
      order.push_back(i);
      // Lingering inside every fiftieth task gives an overlapping one time to be noticed.
      if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      --inside;
    });
  }
  queue.waitUntilIdle();
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(most.load(), 1);
}

TEST(SerialQueue, KnowsItsOwnThread) {
  SerialQueue queue("test.current");
  std::atomic<bool> inside{false};
  queue.post([&] { inside = queue.isCurrent(); });
  queue.waitUntilIdle();
  EXPECT_TRUE(inside);
  EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, DestructionRunsWhatWasPosted) {
  std::atomic<int> ran{0};
  {
    // The inner scope ends while tasks are likely still waiting, as 20 sleeps of 200 µs take at
    // least 4 ms. The destructor has to run them all before the count is read.
    SerialQueue queue("test.drain");
    for (int i = 0; i < 20; ++i) {
      queue.post([&] {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++ran;
      });
    }
  }
  EXPECT_EQ(ran.load(), 20);
}

TEST(SerialQueue, ATaskMayDestroyItsOwnQueue) {
  auto queue = std::make_shared<SerialQueue>("test.self");
  std::atomic<bool> done{false};
  // Taken before the shared pointer moves into the closure, which leaves the local one empty.
  SerialQueue* raw = queue.get();
  raw->post([owner = std::move(queue), &done]() mutable {
    owner.reset();  // the last reference: the queue goes away on its own thread
    done = true;
  });
  for (int i = 0; i < 2000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(done);
}

TEST(Locked, GuardsItsValueAcrossThreads) {
  Locked<int> counter(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // Unguarded increments from four threads could be lost, leaving less than 4 × 1000.
      for (int i = 0; i < 1000; ++i) counter.withLock([](int& v) { ++v; });
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter.load(), 4000);
  counter.store(7);
  EXPECT_EQ(counter.withLock([](const int& v) { return v * 2; }), 14);
}
