/*
 * Moves drawn items in place, the type of each one's payload choosing which coordinates are
 * offset.
 */
#include "engine/diagram/common/ItemShift.h"

#include <memory>
#include <type_traits>
#include <variant>

namespace lumard {

void shiftItems(std::span<DiagramItem> items, double dx, double dy) {
  if (dx == 0 && dy == 0) return;
  const auto shift = graphics::AffineTransform::translation(dx, dy);
  for (DiagramItem &item : items) {
    std::visit(
        [&](auto &payload) {
          using T = std::decay_t<decltype(payload)>;
          if constexpr (std::is_same_v<T, DiagramShape>) {
            // The path is const and held by shared pointer, so a moved copy replaces it and any
            // other holder keeps the unmoved one.
            if (payload.path) payload.path = std::make_shared<const graphics::Path>(payload.path->transformed(shift));
          } else if constexpr (std::is_same_v<T, DiagramTextLine> || std::is_same_v<T, DiagramMath>) {
            payload.at = {payload.at.x + dx, payload.at.y + dy};
          } else {
            // Every remaining payload type lands here, so a new one without a rectangle `in` fails
            // to compile.
            payload.in = payload.in.offsetBy(dx, dy);
          }
        },
        item.payload);
  }
}

}  // namespace lumard
