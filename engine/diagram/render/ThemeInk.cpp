// One pass in drawing order: filled shapes that make a ground go into an
// index as they are met, so each text or line asks only the grounds drawn
// before it, and the last of those under its middle wins.
#include "engine/diagram/render/ThemeInk.h"

#include <optional>

#include "engine/diagram/common/RectIndex.h"

namespace lumard::ThemeInk {

namespace {

using graphics::Color;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

const DiagramPaint kInk = DiagramPaint::of(Role::text);

// Whether a fill is a ground texts stand on, not ink itself: heads, marks
// and dots are filled in the colours of text, lines and strokes.
bool isGround(const DiagramPaint &fill) {
  switch (fill.kind) {
    case DiagramPaint::Kind::custom:
    case DiagramPaint::Kind::faded: return true;
    case DiagramPaint::Kind::role:
      switch (fill.role.kind) {
        case Role::series:
        case Role::nodeFill:
        case Role::clusterFill:
        case Role::labelBackground:
        case Role::noteFill: return true;
        default: return false;
      }
    default: return false;
  }
}

// The ink that reads on a ground; on no ground, on the page itself (a
// clear colour shows the paper).
DiagramPaint inkOn(const DiagramPaint *ground) {
  if (!ground) return DiagramPaint::contrasting(Color::clear());
  switch (ground->kind) {
    case DiagramPaint::Kind::custom: return DiagramPaint::contrasting(ground->color);
    case DiagramPaint::Kind::faded: return DiagramPaint::contrastingRole(ground->role, ground->factor);
    default: return DiagramPaint::contrastingRole(ground->role);
  }
}

// The paints of an item drawn in the page's ink.
std::vector<DiagramPaint *> inkOf(DiagramItem &item) {
  std::vector<DiagramPaint *> out;
  auto take = [&](DiagramPaint *p) {
    if (p && *p == kInk) out.push_back(p);
  };
  if (auto *s = std::get_if<DiagramShape>(&item.payload)) {
    take(s->fill ? &*s->fill : nullptr);
    take(s->stroke ? &*s->stroke : nullptr);
  } else if (auto *t = std::get_if<DiagramTextLine>(&item.payload)) {
    take(&t->paint);
  } else if (auto *m = std::get_if<DiagramMath>(&item.payload)) {
    take(&m->paint);
  } else if (auto *y = std::get_if<DiagramSymbol>(&item.payload)) {
    take(&y->paint);
  }
  return out;
}

}  // namespace

void keepReadable(DiagramScene &scene) {
  if (scene.overrides.empty()) return;
  // Grounds by drawing order, numbered from the end: the index answers
  // with its smallest number, the last ground drawn.
  const int last = int(scene.items.size());
  RectIndex grounds;
  std::vector<std::pair<Rect, const DiagramPaint *>> ground(scene.items.size());
  for (size_t i = 0; i < scene.items.size(); ++i) {
    DiagramItem &item = scene.items[i];
    const std::optional<Rect> box = item.bounds();
    if (!box) continue;
    const std::vector<DiagramPaint *> inks = inkOf(item);
    if (!inks.empty()) {
      const Point middle{box->midX(), box->midY()};
      const int under = grounds.first({middle, {0, 0}}, [&](int id) { return ground[size_t(last - id)].first.contains(middle); });
      const DiagramPaint ink = inkOn(under < 0 ? nullptr : ground[size_t(last - under)].second);
      for (DiagramPaint *p : inks) *p = ink;
    }
    const auto *shape = std::get_if<DiagramShape>(&item.payload);
    if (shape && shape->fill && isGround(*shape->fill)) {
      ground[i] = {*box, &*shape->fill};
      grounds.insert(last - int(i), *box);
    }
  }
}

}  // namespace lumard::ThemeInk
