/*
 * Runs an indexed loop on the calling thread and on helpers posted to the worker pool, all
 * claiming indices from one shared atomic counter. The caller drains the counter too, then waits
 * until no helper is inside drain() before it returns or rethrows. Helpers share ownership of the
 * loop state, since some may start only after the caller has left.
 */
#include "platform/dispatch/ConcurrentPerform.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/dispatch/WorkerPool.h"

namespace lumard::dispatch {

namespace {

struct Loop {
  const std::function<void(size_t)>* body;
  size_t iterations;
  std::atomic<size_t> next{0};
  std::mutex lock;
  std::condition_variable done;
  size_t active = 0;  // helpers inside drain()
  std::exception_ptr error;

  // Claims and runs iterations until none are left.
  void drain() {
    for (;;) {
      size_t i = next.fetch_add(1);
      if (i >= iterations) return;
      try {
        (*body)(i);
      } catch (...) {
        std::lock_guard<std::mutex> guard(lock);
        if (!error) error = std::current_exception();
        next.store(iterations);
      }
    }
  }
};

}  // namespace

void concurrentPerform(size_t iterations, const std::function<void(size_t)>& body) {
  if (iterations == 0) return;
  if (iterations == 1) {
    body(0);
    return;
  }
  auto loop = std::make_shared<Loop>();
  loop->body = &body;
  loop->iterations = iterations;
  // The caller is a runner itself, so 3 iterations ask for at most 2 helpers.
  size_t helpers = std::min(iterations - 1, workerCount());
  for (size_t h = 0; h < helpers; ++h) {
    postGlobal([loop] {
      {
        std::lock_guard<std::mutex> guard(loop->lock);
        // Tested under the same lock as the increment: a late helper must leave here, because
        // `body` points at the caller's argument, which may be gone.
        if (loop->next.load() >= loop->iterations) return;  // nothing left to help with
        ++loop->active;
      }
      loop->drain();
      std::lock_guard<std::mutex> guard(loop->lock);
      if (--loop->active == 0) loop->done.notify_all();
    });
  }
  loop->drain();
  std::unique_lock<std::mutex> guard(loop->lock);
  loop->done.wait(guard, [&] { return loop->active == 0; });
  if (loop->error) std::rethrow_exception(loop->error);
}

}  // namespace lumard::dispatch
