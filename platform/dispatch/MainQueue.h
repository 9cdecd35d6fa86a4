// The main queue: tasks that must run on the main thread, now or after a
// delay, in order of their due time (posting order among equals).
//
// Without a toolkit it is a headless run loop: whoever drives it (a test, a
// snapshot tool) calls runUntilIdle, runFor or runUntil on the main thread.
// A toolkit backend instead installs a wake handler and calls runDue from
// its own main loop whenever woken or when nextDeadline comes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace lumard::dispatch {

using Clock = std::chrono::steady_clock;

// Whether the calling thread is the process's main thread (the one that ran
// static initialisation).
bool isMainThread();

class MainQueue {
 public:
  using TaskId = uint64_t;

  MainQueue() = default;
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // The process's main queue.
  static MainQueue& shared();

  // From any thread. Ids are never reused.
  TaskId post(std::function<void()> task);
  TaskId postAfter(Clock::duration delay, std::function<void()> task);
  // True when the task had not started; it will not run.
  bool cancel(TaskId id);

  // Runs, on the calling thread, every task due when it was called; returns
  // how many ran.
  size_t runDue();
  // Runs due tasks, and what they post, until none is due (delayed ones stay).
  size_t runUntilIdle();
  // Runs tasks as they fall due until `duration` has passed.
  void runFor(Clock::duration duration);
  // Runs tasks as they fall due until `done` answers true (checked after
  // each task and on every wake) or `timeout` passes; returns `done()`.
  bool runUntil(const std::function<bool()>& done, Clock::duration timeout);

  // Due time of the earliest pending task.
  std::optional<Clock::time_point> nextDeadline() const;
  size_t pendingCount() const;
  // Called, from the posting thread, whenever a task is posted or cancelled.
  void setWakeHandler(std::function<void()> wake);

 private:
  using Key = std::pair<Clock::time_point, TaskId>;
  TaskId enqueue(Clock::time_point due, std::function<void()> task);
  std::optional<std::function<void()>> takeDue(Clock::time_point now);
  void wake();

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::map<Key, std::function<void()>> tasks_;
  std::map<TaskId, Clock::time_point> dueById_;
  TaskId nextId_ = 1;
  std::function<void()> wake_;
};

}  // namespace lumard::dispatch
