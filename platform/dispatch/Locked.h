// A value behind its own mutex: the platform's stand-in for an unfair lock
// around a value. Hold it only to read or store, never around slow work.
#pragma once

#include <mutex>
#include <utility>

namespace lumard::dispatch {

template <typename T>
class Locked {
 public:
  Locked() = default;
  explicit Locked(T value) : value_(std::move(value)) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  // Calls `f(value)` under the lock and returns what it returns.
  template <typename F>
  decltype(auto) withLock(F&& f) {
    std::lock_guard<std::mutex> guard(lock_);
    return std::forward<F>(f)(value_);
  }
  template <typename F>
  decltype(auto) withLock(F&& f) const {
    std::lock_guard<std::mutex> guard(lock_);
    return std::forward<F>(f)(value_);
  }

  T load() const {
    std::lock_guard<std::mutex> guard(lock_);
    return value_;
  }
  void store(T value) {
    std::lock_guard<std::mutex> guard(lock_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex lock_;
  T value_{};
};

}  // namespace lumard::dispatch
