// A value most records lack, kept behind one pointer so the common record
// stays small (a page holds millions of block records). It reads like
// std::optional; a copy copies the value.
#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace lumard::memory {

template <class T>
class OutOfLine {
 public:
  OutOfLine() = default;
  OutOfLine(std::nullopt_t) {}
  OutOfLine(T value) : value_(std::make_unique<T>(std::move(value))) {}
  OutOfLine(std::optional<T> value) {
    if (value) value_ = std::make_unique<T>(std::move(*value));
  }
  OutOfLine(const OutOfLine &other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  OutOfLine(OutOfLine &&) noexcept = default;
  OutOfLine &operator=(OutOfLine other) noexcept {
    value_ = std::move(other.value_);
    return *this;
  }

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const T &operator*() const { return *value_; }
  T &operator*() { return *value_; }
  const T *operator->() const { return value_.get(); }
  T *operator->() { return value_.get(); }

  bool operator==(const OutOfLine &other) const {
    return value_ ? other.value_ && *value_ == *other.value_ : !other.value_;
  }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace lumard::memory
