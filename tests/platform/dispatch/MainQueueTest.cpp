/*
 * Exercises a task queue that the test's own thread drives by calling its run methods. Tasks
 * arrive through post or postAfter, from this thread or another, and wait until a run call finds
 * them due. The tests fix the order of execution, the handling of deadlines and cancellation, and
 * how much one run call does.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/dispatch/MainQueue.h"

using namespace lumard::dispatch;
using namespace std::chrono_literals;

TEST(MainQueue, RunsPostedTasksInOrderOnTheDrivingThread) {
  MainQueue queue;
  std::vector<int> order;
  queue.post([&] { order.push_back(1); });
  queue.post([&] {
    order.push_back(2);
    queue.post([&] { order.push_back(4); });  // posted while running
  });
  queue.post([&] { order.push_back(3); });
  // The count includes the task posted by a running task, which goes behind those already waiting.
  EXPECT_EQ(queue.runUntilIdle(), 4u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(isMainThread());
}

TEST(MainQueue, DelayedTasksWaitForTheirTime) {
  MainQueue queue;
  std::vector<int> order;
  queue.postAfter(10s, [&] { order.push_back(9); });
  queue.post([&] { order.push_back(0); });
  queue.runUntilIdle();
  EXPECT_EQ(order, (std::vector<int>{0}));
  EXPECT_EQ(queue.pendingCount(), 1u);
  ASSERT_TRUE(queue.nextDeadline());
  EXPECT_GT(*queue.nextDeadline(), Clock::now() + 5s);

  // Earlier due runs first, whatever the posting order, and never early.
  const Clock::time_point start = Clock::now();
  Clock::time_point ranAt;
  queue.postAfter(30ms, [&] {
    order.push_back(2);
    ranAt = Clock::now();
  });
  queue.postAfter(10ms, [&] { order.push_back(1); });
  // The size is 3 because the 0 from the first run is still in the list. The 10 s task stays
  // pending, well past the 5 s limit.
  EXPECT_TRUE(queue.runUntil([&] { return order.size() == 3; }, 5s));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_GE(ranAt - start, 30ms);
}

TEST(MainQueue, CancelStopsATaskThatHasNotRun) {
  MainQueue queue;
  int ran = 0;
  auto later = queue.postAfter(5ms, [&] { ran += 10; });
  auto now = queue.post([&] { ran += 1; });
  EXPECT_TRUE(queue.cancel(later));
  EXPECT_FALSE(queue.cancel(later));
  // Runs past the 5 ms deadline, so a task that survived its cancel would add 10 and show up in
  // the sum.
  queue.runFor(20ms);
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(queue.cancel(now));  // already ran
}

TEST(MainQueue, TasksFromOtherThreadsWakeTheLoop) {
  MainQueue queue;
  std::atomic<int> wakes{0};
  queue.setWakeHandler([&] { ++wakes; });
  std::atomic<bool> ranOnMain{false};
  std::thread worker([&] {
    std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(isMainThread());
    queue.post([&] { ranOnMain = isMainThread(); });
  });
  EXPECT_TRUE(queue.runUntil([&] { return ranOnMain.load(); }, 2s));
  worker.join();
  EXPECT_GE(wakes.load(), 1);
}

TEST(MainQueue, ATaskThatRepostsItselfRunsOncePerPass) {
  MainQueue queue;
  int runs = 0;
  std::function<void()> again = [&] {
    ++runs;
    queue.post(again);
  };
  queue.post(again);
  // A pass leaves alone what its own tasks post, otherwise this call would not return.
  EXPECT_EQ(queue.runDue(), 1u);
  EXPECT_EQ(queue.runDue(), 1u);
  EXPECT_EQ(runs, 2);
}
