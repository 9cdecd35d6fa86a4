// The node tree every pass of the Markdown core appends to, and the parse
// result that owns it.
//
// Out of memory is reported by std::bad_alloc from any append; lumard_parse
// turns it into status 3 and frees the partial result. A failed append
// leaves the builder unchanged.
#pragma once

#include <lumard/lumard.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "md/pod_array.h"

namespace lumard::md {

// What a pass gives Builder::add; links and parent are filled in by add.
// `depth` is read only for a node without a parent.
struct NodeTemplate {
  uint8_t kind = 0;
  uint8_t flags = 0;
  uint8_t level = 0;
  uint8_t depth = 0;
  uint32_t start = 0;
  uint32_t len = 0;
  uint32_t aux = 0;
  uint32_t auxLen = 0;
};

// Most nodes one parse may make: 512 MiB of records, and at most 16 per
// input byte (plus some slack for tiny inputs). Ordinary Markdown makes about
// one node per byte at worst; only amplifying input, such as a 64-column
// table followed by millions of one-byte rows (65 nodes per 2 bytes), gets
// near, and is then refused as out of memory instead of taking gigabytes.
inline constexpr uint32_t kMaxNodes = 1u << 24;
inline uint32_t nodeLimit(size_t inputLen) {
  return inputLen >= (kMaxNodes - 65536) / 16 ? kMaxNodes : uint32_t(inputLen * 16 + 65536);
}

// Block kinds are below 32; an inline node has its parent's depth.
inline bool isBlockKind(uint8_t kind) { return kind < 32; }

// Appends nodes in creation order and keeps, per node, its last child so a
// child is linked in constant time. Passes that move nodes edit the links and
// lastChild directly, with the same meaning. The inline pass, which knows
// the last child of every parent it appends to, appends without that list,
// which is made up from the links once it is needed again.
class Builder {
 public:
  // Room for `n` nodes up front. Pages of a large reservation that are never
  // written cost nothing, and the final cut returns the rest.
  void reserve(size_t n) {
    nodes_.ensureRoom(n);
    lastChild_.ensureRoom(n);
  }

  // Appends a node as the last child of `parent` (LUMARD_NONE for a root)
  // and returns its index. Throws std::bad_alloc past the node limit.
  uint32_t add(uint32_t parent, const NodeTemplate &t) {
    if (lastChild_.size() != nodes_.size()) [[unlikely]]
      listLastChildren();
    uint8_t depth = t.depth;
    if (parent != LUMARD_NONE) {
      depth = nodes_[parent].depth;
      if (isBlockKind(t.kind)) depth = uint8_t(depth + 1);  // kept modulo 256
    }
    const uint32_t index = uint32_t(nodes_.size());
    if (index >= limit_) throw std::bad_alloc();
    // Grow both arrays first so a failure leaves them unchanged.
    nodes_.ensureRoom(1);
    lastChild_.ensureRoom(1);
    nodes_.appendInRoom(LumardNode{t.kind, t.flags, t.level, depth, parent, LUMARD_NONE, LUMARD_NONE, t.start,
                                   t.len, t.aux, t.auxLen});
    lastChild_.appendInRoom(LUMARD_NONE);
    if (parent != LUMARD_NONE) {
      uint32_t last = lastChild_[parent];
      if (last == LUMARD_NONE)
        nodes_[parent].first_child = index;
      else
        nodes_[last].next_sibling = index;
      lastChild_[parent] = index;
    }
    return index;
  }

  // Appends a node to `parent` (not LUMARD_NONE) after its child
  // `previous` (LUMARD_NONE: as its first child), which the caller knows to
  // be its last; no last child is kept for the new node. Throws
  // std::bad_alloc past the node limit.
  uint32_t append(uint32_t parent, uint32_t previous, const NodeTemplate &t) {
    uint8_t depth = nodes_[parent].depth;
    if (isBlockKind(t.kind)) depth = uint8_t(depth + 1);
    const uint32_t index = uint32_t(nodes_.size());
    if (index >= limit_) throw std::bad_alloc();
    nodes_.push_back(LumardNode{t.kind, t.flags, t.level, depth, parent, LUMARD_NONE, LUMARD_NONE, t.start, t.len,
                                t.aux, t.auxLen});
    if (previous == LUMARD_NONE)
      nodes_[parent].first_child = index;
    else
      nodes_[previous].next_sibling = index;
    if (parent < lastChild_.size()) lastChild_[parent] = index;
    return index;
  }

  LumardNode &operator[](uint32_t i) { return nodes_[i]; }
  const LumardNode &operator[](uint32_t i) const { return nodes_[i]; }
  uint32_t size() const { return uint32_t(nodes_.size()); }
  void setLimit(uint32_t limit) { limit_ = limit; }

  // Last child of every node, LUMARD_NONE when it has none.
  PodArray<uint32_t> &lastChild() {
    if (lastChild_.size() != nodes_.size()) listLastChildren();
    return lastChild_;
  }
  uint32_t lastChildOf(uint32_t i) { return lastChild()[i]; }
  // The last child of a node made by add, kept by append too: no listing.
  uint32_t lastChildOfAdded(uint32_t i) const { return lastChild_[i]; }

  PodArray<LumardNode> &nodes() { return nodes_; }
  const PodArray<LumardNode> &nodes() const { return nodes_; }

  // Hands the node array over (the builder is empty afterwards).
  PodArray<LumardNode> release();

 private:
  // The last children of the nodes appended since the list was last whole,
  // read from their links.
  void listLastChildren();

  PodArray<LumardNode> nodes_;
  PodArray<uint32_t> lastChild_;
  uint32_t limit_ = kMaxNodes;
};

// One parse result: the caller's bytes (not copied), the node array, the
// link reference definitions and the number of reachable headings.
struct Document {
  const uint8_t *source = nullptr;
  size_t sourceLen = 0;
  PodArray<LumardNode> nodes;
  std::vector<LumardDefinition> definitions;
  uint32_t headingCount = 0;
};

}  // namespace lumard::md
