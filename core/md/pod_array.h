// A growable array of trivially copyable records: on the C heap while small,
// in a mapped block of its own once large (see page_memory.h). Growth moves
// large blocks by remapping pages instead of copying them, and the final
// array is cut to its exact length (whole pages, when mapped) in place.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "md/page_memory.h"

namespace lumard::md {

template <typename T>
class PodArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PodArray() = default;
  PodArray(const PodArray &) = delete;
  PodArray &operator=(const PodArray &) = delete;
  PodArray(PodArray &&o) noexcept { swap(o); }
  PodArray &operator=(PodArray &&o) noexcept {
    PodArray(std::move(o)).swap(*this);
    return *this;
  }
  ~PodArray() { release(); }

  void swap(PodArray &o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(cap_, o.cap_);
    std::swap(mapped_, o.mapped_);
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T *data() { return data_; }
  const T *data() const { return data_; }
  T &operator[](size_t i) { return data_[i]; }
  const T &operator[](size_t i) const { return data_[i]; }
  T &back() { return data_[size_ - 1]; }
  T *begin() { return data_; }
  T *end() { return data_ + size_; }
  const T *begin() const { return data_; }
  const T *end() const { return data_ + size_; }

  // Grows by half plus four; throws std::bad_alloc and leaves the array
  // unchanged when memory runs out.
  void push_back(const T &v) {
    ensureRoom(1);
    data_[size_++] = v;
  }
  void append(const T *v, size_t n) {
    ensureRoom(n);
    if (n) std::memcpy(data_ + size_, v, n * sizeof(T));
    size_ += n;
  }
  void pop_back() { --size_; }
  void clear() { size_ = 0; }

  // Makes room for `n` more records, growing geometrically.
  void ensureRoom(size_t n) {
    if (cap_ - size_ >= n) [[likely]]
      return;
    growFor(n);
  }

  // Appends into room made by ensureRoom.
  void appendInRoom(const T &v) { data_[size_++] = v; }

  // Cuts the storage to the exact length (keeps it when that fails).
  void shrinkToFit() {
    if (size_ == cap_) return;
    if (size_ == 0) {
      release();
      data_ = nullptr;
      cap_ = 0;
      mapped_ = 0;
      return;
    }
    if (mapped_) {
      MappedBlock b = trimBlock({data_, mapped_}, size_ * sizeof(T));
      mapped_ = b.length;
      cap_ = b.length / sizeof(T);
      return;
    }
    if (T *p = static_cast<T *>(std::realloc(data_, size_ * sizeof(T)))) {
      data_ = p;
      cap_ = size_;
    }
  }

 private:
  [[gnu::noinline]] void growFor(size_t n) {
    size_t cap = cap_ + cap_ / 2 + 4;
    grow(cap - size_ >= n ? cap : size_ + n);
  }

  void grow(size_t cap) {
    if (cap > size_t(-1) / sizeof(T)) throw std::bad_alloc();
    const size_t bytes = cap * sizeof(T);
    if (mapped_ || mappedBlocks(bytes)) {
      MappedBlock b = mapped_ ? remapBlock({data_, mapped_}, bytes) : mapBlock(bytes);
      if (!b.data) throw std::bad_alloc();
      if (!mapped_ && size_) std::memcpy(b.data, data_, size_ * sizeof(T));
      if (!mapped_) std::free(data_);
      data_ = static_cast<T *>(b.data);
      mapped_ = b.length;
      cap_ = b.length / sizeof(T);
      return;
    }
    T *p = static_cast<T *>(std::realloc(data_, cap * sizeof(T)));
    if (!p) throw std::bad_alloc();
    data_ = p;
    cap_ = cap;
  }

  void release() {
    if (mapped_)
      unmapBlock({data_, mapped_});
    else
      std::free(data_);
  }

  T *data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
  size_t mapped_ = 0;  // length of the mapping holding data_, 0 on the C heap
};

}  // namespace lumard::md
