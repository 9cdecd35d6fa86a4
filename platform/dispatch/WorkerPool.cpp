#include "platform/dispatch/WorkerPool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace lumard::dispatch {

namespace {

class Pool {
 public:
  explicit Pool(size_t wanted) {
    // A process short of threads or address space still works, with fewer
    // workers or none; a failed start must not unwind past workers already
    // waiting on this pool.
    for (size_t i = 0; i < wanted; ++i) {
      try {
        std::thread([this] { work(); }).detach();
      } catch (const std::system_error &) {
        break;
      }
      ++count_;
    }
  }

  void post(std::function<void()> task) {
    if (count_ == 0) {
      task();  // no worker to hand it to
      return;
    }
    {
      std::lock_guard<std::mutex> guard(lock_);
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
  }

  size_t count() const { return count_; }

 private:
  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> guard(lock_);
        ready_.wait(guard, [&] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  size_t count_ = 0;
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

// Made once and never destroyed: its detached workers may still be waiting
// on it while the process exits.
Pool& pool() {
  static Pool* shared = new Pool(std::max<size_t>(2, std::thread::hardware_concurrency()));
  return *shared;
}

}  // namespace

void postGlobal(std::function<void()> task) { pool().post(std::move(task)); }

size_t workerCount() { return pool().count(); }

}  // namespace lumard::dispatch
