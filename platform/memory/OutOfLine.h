// A value most records lack, kept behind one pointer so the common record
// stays small (a page holds millions of block records). It reads like
// std::optional; a copy copies the value.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

// A list most records leave empty, one pointer while it is: it reads like a
// std::vector; a copy copies the items.
template <class T>
class OutOfLineVector {
 public:
  size_t size() const { return items_ ? items_->size() : 0; }
  bool empty() const { return size() == 0; }
  const T *begin() const { return items_ ? items_->data() : nullptr; }
  const T *end() const { return begin() + size(); }
  const T &operator[](size_t i) const { return (*items_)[i]; }

  void reserve(size_t n) { items().reserve(n); }
  void push_back(T item) { items().push_back(std::move(item)); }

  bool operator==(const OutOfLineVector &other) const {
    return std::equal(begin(), end(), other.begin(), other.end());
  }

 private:
  std::vector<T> &items() {
    if (!items_) items_ = std::vector<T>();
    return *items_;
  }

  OutOfLine<std::vector<T>> items_;
};

}  // namespace lumard::memory
