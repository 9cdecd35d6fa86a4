// A parallel loop over the worker pool.
#pragma once

#include <cstddef>
#include <functional>

namespace lumard::dispatch {

// Calls `body(i)` once for every i in [0, iterations), spread over the worker
// pool and the calling thread, and returns when all calls have returned.
// The calling thread takes iterations itself, so a loop started from a worker
// (or while every worker is busy) still finishes. The first exception thrown
// by a call is rethrown here after the others have finished; iterations not
// yet started are then skipped.
void concurrentPerform(size_t iterations, const std::function<void(size_t)>& body);

}  // namespace lumard::dispatch
