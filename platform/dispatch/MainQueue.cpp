/*
 * Keeps pending tasks in a map ordered by due time and id, with a second map from id to due time
 * so that cancel can rebuild the key. Both maps change together under one lock. The run methods
 * take tasks out through takeDue and call them with the lock released, so a task may itself post
 * or cancel. Posting and cancelling both notify a blocked runUntil and call the wake handler.
 */
#include "platform/dispatch/MainQueue.h"

#include <thread>

namespace lumard::dispatch {

namespace {
const std::thread::id kMainThread = std::this_thread::get_id();
}  // namespace

bool isMainThread() { return std::this_thread::get_id() == kMainThread; }

MainQueue& MainQueue::shared() {
  static MainQueue* queue = new MainQueue();  // never destroyed: posts may come late
  return *queue;
}

MainQueue::TaskId MainQueue::enqueue(Clock::time_point due, std::function<void()> task) {
  TaskId id;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Ids only grow, and as the second half of the key they put tasks with equal due times in
    // posting order.
    id = nextId_++;
    tasks_.emplace(Key{due, id}, std::move(task));
    dueById_.emplace(id, due);
  }
  changed_.notify_all();
  wake();
  return id;
}

MainQueue::TaskId MainQueue::post(std::function<void()> task) {
  // Due "now" as of posting keeps posting order among immediate tasks.
  return enqueue(Clock::now(), std::move(task));
}

MainQueue::TaskId MainQueue::postAfter(Clock::duration delay, std::function<void()> task) {
  if (delay < Clock::duration::zero()) delay = Clock::duration::zero();
  return enqueue(Clock::now() + delay, std::move(task));
}

bool MainQueue::cancel(TaskId id) {
  std::function<void()> dropped;  // destroyed outside the lock
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = dueById_.find(id);
    // takeDue removes the id before the task is called, so cancelling a running or finished task
    // answers false.
    if (found == dueById_.end()) return false;
    auto task = tasks_.find(Key{found->second, id});
    dropped = std::move(task->second);
    tasks_.erase(task);
    dueById_.erase(found);
  }
  changed_.notify_all();
  wake();
  return true;
}

std::optional<std::function<void()>> MainQueue::takeDue(Clock::time_point now) {
  std::lock_guard<std::mutex> guard(lock_);
  if (tasks_.empty() || tasks_.begin()->first.first > now) return std::nullopt;
  auto first = tasks_.begin();
  std::function<void()> task = std::move(first->second);
  dueById_.erase(first->first.second);
  tasks_.erase(first);
  return task;
}

size_t MainQueue::runDue() {
  // Due by the start of this pass: a task that posts itself again runs once.
  const Clock::time_point now = Clock::now();
  size_t ran = 0;
  while (auto task = takeDue(now)) {
    (*task)();
    ++ran;
  }
  return ran;
}

size_t MainQueue::runUntilIdle() {
  // Each pass takes a new cut-off time and so picks up what the last one posted. A task that keeps
  // posting itself without delay keeps this from returning.
  size_t ran = 0;
  while (size_t n = runDue()) ran += n;
  return ran;
}

void MainQueue::runFor(Clock::duration duration) {
  runUntil([] { return false; }, duration);
}

bool MainQueue::runUntil(const std::function<bool()>& done, Clock::duration timeout) {
  const Clock::time_point end = Clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (auto task = takeDue(Clock::now())) {
      (*task)();
      continue;
    }
    // Looked at only when no task is due, so even a zero timeout runs what is due now.
    if (Clock::now() >= end) return done();
    std::unique_lock<std::mutex> guard(lock_);
    Clock::time_point until = end;
    // Read again under the lock: a task posted since takeDue looked shortens the wait instead of
    // being missed.
    if (!tasks_.empty()) until = std::min(until, tasks_.begin()->first.first);
    // Also wakes on posts from other threads, and at least every few
    // milliseconds so that `done` can watch state that posts nothing.
    changed_.wait_until(guard, std::min(until, Clock::now() + std::chrono::milliseconds(5)));
  }
}

std::optional<Clock::time_point> MainQueue::nextDeadline() const {
  std::lock_guard<std::mutex> guard(lock_);
  if (tasks_.empty()) return std::nullopt;
  return tasks_.begin()->first.first;
}

size_t MainQueue::pendingCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return tasks_.size();
}

void MainQueue::setWakeHandler(std::function<void()> wake) {
  std::lock_guard<std::mutex> guard(lock_);
  wake_ = std::move(wake);
}

void MainQueue::wake() {
  // Called from a copy, without the lock, so that the handler may use nextDeadline, which locks
  // the same mutex.
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> guard(lock_);
    handler = wake_;
  }
  if (handler) handler();
}

}  // namespace lumard::dispatch
