// A list of plain items kept either on the heap or in a monotonic buffer
// that many lists share. Threads filling a million small lists at once
// would otherwise each take the heap's lock once per list; with a buffer of
// their own they take it once per slab. Items in a buffer are given back
// with the buffer, which must outlive the list. It reads like a
// std::vector; a copy lives on the heap.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory_resource>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace lumard::memory {

using MonotonicBuffer = std::pmr::monotonic_buffer_resource;

template <class T>
class BufferVector {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  BufferVector() = default;
  explicit BufferVector(MonotonicBuffer *buffer) : buffer_(buffer) {}
  BufferVector(std::initializer_list<T> items) { append(items.begin(), items.end()); }
  BufferVector(const BufferVector &other) { append(other.begin(), other.end()); }
  BufferVector(BufferVector &&other) noexcept
      : items_(std::exchange(other.items_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        buffer_(other.buffer_) {}
  BufferVector &operator=(BufferVector other) noexcept {
    std::swap(items_, other.items_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(buffer_, other.buffer_);
    return *this;
  }
  BufferVector &operator=(std::initializer_list<T> items) {
    clear();
    append(items.begin(), items.end());
    return *this;
  }
  ~BufferVector() { release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T *data() { return items_; }
  const T *data() const { return items_; }
  T *begin() { return items_; }
  T *end() { return items_ + size_; }
  const T *begin() const { return items_; }
  const T *end() const { return items_ + size_; }
  T &operator[](size_t i) { return items_[i]; }
  const T &operator[](size_t i) const { return items_[i]; }
  const T &at(size_t i) const {
    if (i >= size_) throw std::out_of_range("BufferVector::at");
    return items_[i];
  }
  T &front() { return items_[0]; }
  const T &front() const { return items_[0]; }
  T &back() { return items_[size_ - 1]; }
  const T &back() const { return items_[size_ - 1]; }

  void clear() { size_ = 0; }
  void reserve(size_t n) {
    if (n > capacity_) grow(n);
  }
  void push_back(const T &item) {
    if (size_ == capacity_) grow(std::max<size_t>(1, size_t(capacity_) * 2));
    items_[size_++] = item;
  }
  template <class It>
  void append(It from, It to) {
    const size_t wanted = size_ + size_t(std::distance(from, to));
    if (wanted > capacity_) grow(std::max(wanted, size_t(capacity_) * 2));
    for (; from != to; ++from) items_[size_++] = *from;
  }

  bool operator==(const BufferVector &other) const {
    return std::equal(begin(), end(), other.begin(), other.end());
  }

 private:
  void grow(size_t n) {
    T *items = buffer_ ? static_cast<T *>(buffer_->allocate(n * sizeof(T), alignof(T)))
                       : static_cast<T *>(::operator new(n * sizeof(T)));
    if (size_) std::memcpy(static_cast<void *>(items), items_, size_ * sizeof(T));
    release();
    items_ = items;
    capacity_ = uint32_t(n);
  }
  // Memory from a buffer goes back with the buffer.
  void release() {
    if (!buffer_ && items_) ::operator delete(items_);
  }

  T *items_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
  MonotonicBuffer *buffer_ = nullptr;
};

}  // namespace lumard::memory
