// The node builder the parser writes through: nodes, each node's last
// child (for constant-time appends) and the string pool.
#pragma once

#include <lumard/tex.h>

#include <algorithm>
#include <cstdint>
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

class Builder {
 public:
  // Room for a typical formula of this many bytes (about a node for every
  // other byte), so short formulas grow their storage once, not step by step.
  void reserve(size_t sourceLength) {
    const size_t n = std::min<size_t>(sourceLength / 2 + 8, 4096);
    nodes_.reserve(n);
    last_.reserve(n);
    pool_.reserve(std::min<size_t>(sourceLength + 16, 8192));
  }
  uint32_t add(const LumardTexNode &n) {
    nodes_.push_back(n);
    last_.push_back(kNone);
    return uint32_t(nodes_.size() - 1);
  }
  uint32_t list(uint32_t start) { return add(makeNode(LUMARD_TEX_LIST, start)); }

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
    uint32_t off = uint32_t(pool_.size());
    pool_.insert(pool_.end(), bytes.begin(), bytes.end());
    return off;
  }

  LumardTexNode &operator[](uint32_t i) { return nodes_[i]; }
  const LumardTexNode &operator[](uint32_t i) const { return nodes_[i]; }
  uint32_t lastChild(uint32_t i) const { return last_[i]; }
  uint32_t count() const { return uint32_t(nodes_.size()); }
  uint32_t childCount(uint32_t i) const {
    uint32_t n = 0;
    for (uint32_t c = nodes_[i].first_child; c != kNone; c = nodes_[c].next_sibling) ++n;
    return n;
  }

  const std::vector<LumardTexNode> &nodes() const { return nodes_; }
  const std::vector<char> &poolBytes() const { return pool_; }

 private:
  std::vector<LumardTexNode> nodes_;
  std::vector<uint32_t> last_;
  std::vector<char> pool_;
};

}  // namespace lumard::tex
