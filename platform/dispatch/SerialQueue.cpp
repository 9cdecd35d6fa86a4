/*
 * Runs posted tasks one after another on a thread started by the first post. Queue and thread
 * share ownership of the State, so the thread can outlive the queue object. One condition variable
 * serves both directions: it tells the thread of new work or stopping, and waitUntilIdle of a
 * finished task.
 */
#include "platform/dispatch/SerialQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace lumard::dispatch {

struct SerialQueue::State {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::function<void()>> tasks;
  bool running = false;  // a task is executing
  bool stopping = false;
  std::thread thread;
  std::thread::id threadId;

  void run() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      changed.wait(guard, [&] { return stopping || !tasks.empty(); });
      if (tasks.empty()) return;  // stopping and drained
      std::function<void()> task = std::move(tasks.front());
      tasks.pop_front();
      // Set before unlocking: the deque may already be empty while the last task runs, and
      // waitUntilIdle must not take that for idle.
      running = true;
      guard.unlock();
      task();
      task = nullptr;  // release captures before reporting idle
      guard.lock();
      running = false;
      changed.notify_all();
    }
  }
};

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), state_(std::make_shared<State>()) {}

SerialQueue::~SerialQueue() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->stopping = true;
    // Moved out so that the join happens without the lock, which run() needs to finish.
    thread = std::move(state_->thread);
  }
  state_->changed.notify_all();
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();  // the thread keeps the state alive until it returns
  } else {
    thread.join();
  }
}

void SerialQueue::post(std::function<void()> task) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->tasks.push_back(std::move(task));
  if (!state_->thread.joinable() && !state_->stopping) {
    std::shared_ptr<State> state = state_;
    state_->thread = std::thread([state] { state->run(); });
    // Stored under the lock, so even the first task finds it set in isCurrent.
    state_->threadId = state_->thread.get_id();
  }
  state_->changed.notify_all();
}

void SerialQueue::waitUntilIdle() {
  std::unique_lock<std::mutex> guard(state_->lock);
  state_->changed.wait(guard, [&] { return state_->tasks.empty() && !state_->running; });
}

bool SerialQueue::isCurrent() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->threadId == std::this_thread::get_id();
}

}  // namespace lumard::dispatch
