// The process's fixed pool of worker threads, behind the global queue and
// concurrentPerform.
#pragma once

#include <cstddef>
#include <functional>

namespace lumard::dispatch {

// Runs `task` on a worker thread, concurrently with other posted tasks.
void postGlobal(std::function<void()> task);

// Number of worker threads (at least 2).
size_t workerCount();

}  // namespace lumard::dispatch
