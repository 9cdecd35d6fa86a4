// A queue that runs its tasks one at a time, in order, on a thread of its own.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace lumard::dispatch {

class SerialQueue {
 public:
  explicit SerialQueue(std::string label);
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;
  // Runs what was posted before returning, as queued work always runs. When
  // the last task itself destroys the queue, the thread finishes on its own.
  ~SerialQueue();

  const std::string& label() const { return label_; }
  void post(std::function<void()> task);
  // Blocks until every task posted so far has run. Not from the queue itself.
  void waitUntilIdle();
  // Whether the calling thread is this queue's.
  bool isCurrent() const;

 private:
  struct State;
  std::string label_;
  std::shared_ptr<State> state_;
};

}  // namespace lumard::dispatch
