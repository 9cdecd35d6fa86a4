// The node builder the parser writes through: nodes, each node's last
// child (for constant-time appends) and the string pool.
#pragma once

#include <lumard/tex.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <string_view>
#include <vector>

namespace lumard::tex {

constexpr uint32_t kNone = 0xFFFFFFFFu;

inline LumardTexNode makeNode(uint8_t kind, uint32_t start = 0, uint32_t len = 0) {
  LumardTexNode n{};
  n.kind = kind;
  n.first_child = kNone;
  n.next_sibling = kNone;
  n.start = start;
  n.len = len;
  return n;
}

inline uint32_t floatBits(float f) {
  uint32_t u;
  static_assert(sizeof u == sizeof f);
  __builtin_memcpy(&u, &f, sizeof u);
  return u;
}

// Its storage lives in the parse's arena, which the result is copied out of.
// A growable array of plain records in an arena: appends are a bounds
// check and a store; growing doubles into fresh arena memory.
template <class T>
class ArenaArray {
 public:
  explicit ArenaArray(std::pmr::memory_resource *arena) : arena_(arena) {}
  ArenaArray(const ArenaArray &) = delete;
  ArenaArray &operator=(const ArenaArray &) = delete;

  void reserve(size_t n) {
    if (n > capacity_) grow(n);
  }
  void push_back(const T &v) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = v;
  }
  // Appends n records, left unset, and returns the first.
  T *extend(size_t n) {
    if (size_ + n > capacity_) grow(size_ + n);
    T *out = data_ + size_;
    size_ += n;
    return out;
  }
  T &operator[](size_t i) { return data_[i]; }
  const T &operator[](size_t i) const { return data_[i]; }
  T *data() { return data_; }
  const T *data() const { return data_; }
  size_t size() const { return size_; }

 private:
  [[gnu::noinline]] void grow(size_t atLeast) {
    size_t capacity = std::max<size_t>(16, 2 * capacity_);
    while (capacity < atLeast) capacity *= 2;
    T *data = static_cast<T *>(arena_->allocate(capacity * sizeof(T), alignof(T)));
    if (size_) std::memcpy(data, data_, size_ * sizeof(T));
    data_ = data;
    capacity_ = capacity;
  }

  std::pmr::memory_resource *arena_;
  T *data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
};

// lumard_tex_check with its work lists taken from `scratch`.
bool checkTree(const LumardTexNode *nodes, size_t count, uint32_t root, size_t poolLen, uint32_t maxDepth,
               std::pmr::memory_resource *scratch);

class Builder {
 public:
  explicit Builder(std::pmr::memory_resource *arena) : arena_(arena), pool_(arena) {}

  // Room for a typical formula of this many bytes (about a node for every
  // other byte), so short formulas never grow their storage.
  void reserve(size_t sourceLength) {
    const size_t n = std::min<size_t>(sourceLength / 2 + 8, 4096);
    if (n > capacity_) grow(n);
    pool_.reserve(std::min<size_t>(sourceLength + 16, 8192));
  }
  uint32_t add(const LumardTexNode &n) {
    next() = n;
    return uint32_t(size_ - 1);
  }
  // Appends a node to be filled in where it lies: a node assembled field by
  // field in a local and then copied stalls on the copy's wide loads.
  LumardTexNode &make(uint8_t kind, uint32_t start, uint32_t len) {
    LumardTexNode &n = next();
    n = LumardTexNode{kind, 0, 0, 0, kNone, kNone, 0, 0, 0, start, len};
    return n;
  }
  uint32_t indexOf(const LumardTexNode &n) const { return uint32_t(&n - nodes_); }
  uint32_t list(uint32_t start) { return indexOf(make(LUMARD_TEX_LIST, start, 0)); }

  void append(uint32_t parent, uint32_t child) {
    if (last_[parent] == kNone)
      nodes_[parent].first_child = child;
    else
      nodes_[last_[parent]].next_sibling = child;
    last_[parent] = child;
  }

  void moveChildren(uint32_t from, uint32_t to) {
    uint32_t c = nodes_[from].first_child;
    nodes_[from].first_child = kNone;
    last_[from] = kNone;
    while (c != kNone) {
      uint32_t next = nodes_[c].next_sibling;
      nodes_[c].next_sibling = kNone;
      append(to, c);
      c = next;
    }
  }

  // Unlinks the last child of parent (it must be the only node after its
  // previous sibling, as the combining-\not rule needs).
  void removeLast(uint32_t parent) {
    uint32_t last = last_[parent];
    if (last == kNone) return;
    uint32_t c = nodes_[parent].first_child;
    if (c == last) {
      nodes_[parent].first_child = kNone;
      last_[parent] = kNone;
      return;
    }
    while (nodes_[c].next_sibling != last) c = nodes_[c].next_sibling;
    nodes_[c].next_sibling = kNone;
    last_[parent] = c;
  }

  uint32_t pool(std::string_view bytes) {
    const size_t off = pool_.size();
    const size_t n = bytes.size();
    if (n == 0) return uint32_t(off);
    char *to = pool_.extend(n);
    // Most texts are one character: copied in place, without a library call.
    if (n <= 4) {
      for (size_t i = 0; i < n; ++i) to[i] = bytes[i];
    } else {
      copyLong(to, bytes);
    }
    return uint32_t(off);
  }

  LumardTexNode &operator[](uint32_t i) { return nodes_[i]; }
  const LumardTexNode &operator[](uint32_t i) const { return nodes_[i]; }
  uint32_t lastChild(uint32_t i) const { return last_[i]; }
  uint32_t count() const { return uint32_t(size_); }
  uint32_t childCount(uint32_t i) const {
    uint32_t n = 0;
    for (uint32_t c = nodes_[i].first_child; c != kNone; c = nodes_[c].next_sibling) ++n;
    return n;
  }

  LumardTexNode *nodeData() { return nodes_; }
  char *poolData() { return pool_.data(); }
  const ArenaArray<char> &poolBytes() const { return pool_; }

 private:
  [[gnu::noinline]] static void copyLong(char *to, std::string_view bytes) {
    std::memcpy(to, bytes.data(), bytes.size());
  }

  // A new node, its last child none: nodes and last children grow together,
  // so a node is one check for room.
  LumardTexNode &next() {
    if (size_ == capacity_) grow(size_ + 1);
    last_[size_] = kNone;
    return nodes_[size_++];
  }
  [[gnu::noinline]] void grow(size_t atLeast) {
    size_t capacity = std::max<size_t>(16, 2 * capacity_);
    while (capacity < atLeast) capacity *= 2;
    static_assert(sizeof(LumardTexNode) % alignof(uint32_t) == 0);
    auto *block = static_cast<char *>(
        arena_->allocate(capacity * (sizeof(LumardTexNode) + sizeof(uint32_t)), alignof(LumardTexNode)));
    auto *nodes = reinterpret_cast<LumardTexNode *>(block);
    auto *last = reinterpret_cast<uint32_t *>(block + capacity * sizeof(LumardTexNode));
    if (size_) {
      std::memcpy(nodes, nodes_, size_ * sizeof(LumardTexNode));
      std::memcpy(last, last_, size_ * sizeof(uint32_t));
    }
    nodes_ = nodes, last_ = last, capacity_ = capacity;
  }

  std::pmr::memory_resource *arena_;
  LumardTexNode *nodes_ = nullptr;
  uint32_t *last_ = nullptr;   // each node's last child, kNone for none
  size_t size_ = 0, capacity_ = 0;
  ArenaArray<char> pool_;
};

}  // namespace lumard::tex
