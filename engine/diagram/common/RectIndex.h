// A uniform grid over rectangles, for layouts that must find "the first
// rectangle in order that meets this one" among thousands: each query
// looks only at the cells it covers instead of every rectangle.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/diagram/common/WorkMeter.h"
#include "platform/graphics/Geometry.h"

namespace lumard {

class RectIndex {
 public:
  explicit RectIndex(double cell = 256) : cell_(cell) {}

  // Adds rectangle `id`; ids are the caller's (an order, an element index).
  void insert(int id, const graphics::Rect &r);

  // The smallest id whose rectangle meets `probe` (the point rectangle of
  // a point included) and satisfies `accept`; -1 when none does. Each
  // rectangle looked at is a step of the diagram's work meter: once it is
  // dry, every query finds none (rectangles piled on one spot would make
  // each query look at all of them).
  template <class Accept>
  int first(const graphics::Rect &probe, Accept accept) const {
    if (DiagramBudget::dry()) return -1;
    int best = -1;
    uint64_t looked = 0;
    auto consider = [&](int id) {
      ++looked;
      if ((best < 0 || id < best) && accept(id)) best = id;
    };
    for (int id : oversize_) consider(id);
    Span s;
    if (span(probe, s)) {
      for (int64_t x = s.x0; x <= s.x1; ++x)
        for (int64_t y = s.y0; y <= s.y1; ++y)
          if (auto found = cells_.find(key(x, y)); found != cells_.end())
            for (int id : found->second) consider(id);
    } else {
      // A probe over more cells than are filled: every filled cell it may
      // cover, so that normal-size rectangles under it are not missed.
      for (const auto &[k, ids] : cells_)
        if (covers(probe, k))
          for (int id : ids) consider(id);
    }
    DiagramBudget::draw(looked);
    return best;
  }

 private:
  struct Span {
    int64_t x0, y0, x1, y1;
  };
  // The cells a rectangle covers; false for one that is not finite or too
  // large to list cell by cell.
  bool span(const graphics::Rect &r, Span &s) const;
  static int64_t key(int64_t x, int64_t y) { return (x << 32) ^ (y & 0xffffffff); }
  // Whether the cell of `key` may meet `probe` (true for a probe that is
  // not finite).
  bool covers(const graphics::Rect &probe, int64_t key) const;

  double cell_;
  std::unordered_map<int64_t, std::vector<int>> cells_;
  std::vector<int> oversize_;  // checked by every query
};

}  // namespace lumard
