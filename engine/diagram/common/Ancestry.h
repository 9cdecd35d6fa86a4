// Parent links as the diagram gives them, made safe to walk: links that
// point nowhere or close a cycle are dropped, and an order is given in
// which every parent comes before its children, so per-element facts
// (depth, an enclosing element of some kind) are computed once each in one
// pass instead of by a walk per element.
#pragma once

#include <vector>

namespace lumard {

struct Ancestry {
  std::vector<int> parent;  // -1: none
  std::vector<int> order;   // parents before children

  // `parents` holds one entry per element; anything outside 0..size-1
  // counts as none. Linear in the number of elements.
  explicit Ancestry(std::vector<int> parents);

  // The number of ancestors of every element.
  std::vector<int> depths() const;
};

}  // namespace lumard
