// A vector of trivially copyable values that holds its first N in place:
// a formula's glyph operations almost all hold one glyph, and would
// otherwise cost two allocations each.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace lumard {

// A null heap_ means the elements sit in inline_ and the capacity is N; otherwise heap_ is an
// owned array of capacity_ elements. data() makes that choice on each call, so pointers and
// iterators go stale when the vector grows or is moved from.
template <typename T, size_t N>
class InlineVector {
  // Growth and copies use memcpy, which needs trivially copyable values, and N above zero lets
  // doubling the capacity make progress.
  static_assert(std::is_trivially_copyable_v<T> && N > 0);

 public:
  using value_type = T;
  using iterator = T *;
  using const_iterator = const T *;

  InlineVector() = default;
  InlineVector(std::initializer_list<T> values) { assign(values.begin(), values.size()); }
  InlineVector(const std::vector<T> &values) { assign(values.data(), values.size()); }
  InlineVector(const InlineVector &other) { assign(other.data(), other.size_); }
  InlineVector(InlineVector &&other) noexcept { steal(other); }
  InlineVector &operator=(const InlineVector &other) {
    if (this != &other) {
      // Emptied first, so that a grow() inside assign() doesn't copy old elements about to be
      // overwritten.
      size_ = 0;
      assign(other.data(), other.size_);
    }
    return *this;
  }
  InlineVector &operator=(InlineVector &&other) noexcept {
    if (this != &other) {
      // steal() overwrites heap_ without freeing it, so the old array has to go first.
      release();
      steal(other);
    }
    return *this;
  }
  ~InlineVector() { release(); }

  T *data() { return heap_ ? heap_ : inline_; }
  const T *data() const { return heap_ ? heap_ : inline_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T *begin() { return data(); }
  T *end() { return data() + size_; }
  const T *begin() const { return data(); }
  const T *end() const { return data() + size_; }
  T &operator[](size_t i) { return data()[i]; }
  const T &operator[](size_t i) const { return data()[i]; }
  T &front() { return data()[0]; }
  const T &front() const { return data()[0]; }
  T &back() { return data()[size_ - 1]; }
  const T &back() const { return data()[size_ - 1]; }

  void push_back(const T &value) {
    if (size_ == capacity()) grow(2 * capacity());
    data()[size_++] = value;
  }
  void reserve(size_t count) {
    if (count > capacity()) grow(count);
  }
  // Keeps any heap array, so refilling up to the same size allocates nothing.
  void clear() { size_ = 0; }

  friend bool operator==(const InlineVector &a, const InlineVector &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  size_t capacity() const { return heap_ ? capacity_ : N; }
  void assign(const T *values, size_t count) {
    reserve(count);
    if (count) std::memcpy(data(), values, count * sizeof(T));
    size_ = uint32_t(count);
  }
  void grow(size_t count) {
    T *grown = new T[count];
    if (size_) std::memcpy(grown, data(), size_ * sizeof(T));
    delete[] heap_;
    heap_ = grown;
    capacity_ = uint32_t(count);
  }
  // Expects this vector to own no heap array. The source ends up empty and back on its inline
  // storage; its stale capacity_ does no harm, since capacity() reads N while heap_ is null.
  void steal(InlineVector &other) {
    size_ = other.size_;
    capacity_ = other.capacity_;
    heap_ = other.heap_;
    if (!heap_) std::memcpy(inline_, other.inline_, sizeof(inline_));
    other.heap_ = nullptr;
    other.size_ = 0;
  }
  // Leaves size_ alone, so steal() or the end of the object's life must follow.
  void release() {
    delete[] heap_;
    heap_ = nullptr;
  }

  T *heap_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
  T inline_[N]{};
};

}  // namespace lumard
