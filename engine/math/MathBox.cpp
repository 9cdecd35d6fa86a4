/*
 * Stores the drawing operations of a math box, combines boxes into larger ones and paints the
 * result. Copied boxes share one operation list, and a box about to change a shared list clones it
 * first. Placing a box adds its operations, moved to the new position, and widens the bounds; a
 * long list goes in as one group that refers to it, so nested formulas form a tree that drawing
 * and flattening walk recursively. Colours stay symbolic as inks until drawing supplies the text
 * and error colours. Lists that boxes drop are recycled per thread.
 */
#include "engine/math/MathBox.h"

#include <algorithm>

#include "engine/math/MathBoxDrawing.h"

namespace lumard {
namespace {

// Lets ops() return a reference for a box that has no list, without allocating one.
const std::vector<MathDrawOp> &noOps() {
  static const std::vector<MathDrawOp> empty;
  return empty;
}

// Boxes with more operations than this are placed as a shared group.
constexpr size_t shareAbove = 8;

// Operation lists given back by boxes that held them alone, kept per thread
// for the next box: setting a formula makes and drops one list per atom,
// each an allocation for the list and one for its operations.
class SpareOps {
 public:
  // Lists were cleared when given back, so a recycled one is empty but still has its storage.
  static std::shared_ptr<std::vector<MathDrawOp>> take() {
    if (SpareOps *spare = current(); spare && !spare->lists_.empty()) {
      std::shared_ptr<std::vector<MathDrawOp>> ops = std::move(spare->lists_.back());
      spare->lists_.pop_back();
      return ops;
    }
    return std::make_shared<std::vector<MathDrawOp>>();
  }

  // Leaves the caller's pointer null in every case. A list is kept only if the caller was its sole
  // owner, since clearing a shared one would empty other boxes, and the two limits bound the
  // memory a thread holds on to.
  static void giveBack(std::shared_ptr<std::vector<MathDrawOp>> &ops) {
    if (!ops) return;
    SpareOps *spare = current();
    if (spare && ops.use_count() == 1 && ops->capacity() <= keptCapacity && spare->lists_.size() < kept) {
      ops->clear();
      spare->lists_.push_back(std::move(ops));
    }
    ops.reset();
  }

 private:
  static constexpr size_t kept = 256, keptCapacity = 64;

  // None once the thread's spares are gone: boxes that outlive them (in
  // static caches) free their lists as usual.
  static SpareOps *current() {
    // Both are plain values without destructors, so they can still be read while the thread shuts
    // down, after holder itself is destroyed.
    thread_local SpareOps *live = nullptr;
    thread_local bool gone = false;
    // Returning here once gone is set keeps late callers from touching the destroyed holder.
    if (live || gone) return live;
    thread_local struct Holder {
      SpareOps spare;
      Holder() { live = &spare; }
      ~Holder() {
        live = nullptr;
        gone = true;
      }
    } holder;
    return live;
  }

  std::vector<std::shared_ptr<std::vector<MathDrawOp>>> lists_;
};

// Offsets add up on the way down: a group at (5, 2) inside one at (10, 0) puts its operations at
// (15, 2). The output holds no groups and keeps the drawing order.
void flatten(const std::vector<MathDrawOp> &ops, double x, double y, std::vector<MathDrawOp> &out) {
  for (const MathDrawOp &op : ops) {
    if (auto *group = std::get_if<MathDrawOp::Group>(&op.op))
      flatten(*group->ops, x + group->offset.x, y + group->offset.y, out);
    else
      out.push_back(x == 0 && y == 0 ? op : op.offset(x, y));
  }
}

void tintOps(std::vector<MathDrawOp> &ops, const MathInk &ink) {
  for (MathDrawOp &op : ops) {
    std::visit(
        [&](auto &o) {
          using T = std::decay_t<decltype(o)>;
          if constexpr (std::is_same_v<T, MathDrawOp::Group>) {
            // Other boxes may refer to the same group, so its operations are cloned before tinting
            // rather than recoloured in place.
            auto copy = std::make_shared<std::vector<MathDrawOp>>(*o.ops);
            tintOps(*copy, ink);
            o.ops = std::move(copy);
          } else if constexpr (!std::is_same_v<T, MathDrawOp::Fill>) {
            // A colour switch outranks the ink chosen for a fill.
            if (o.ink.kind == MathInk::Kind::text || (o.ink.kind == MathInk::Kind::onFill && ink.kind == MathInk::Kind::custom))
              o.ink = ink;
          }
        },
        op.op);
  }
}

// Moves the operation in place. For a group only the offset changes, which leaves the shared list
// untouched.
void shift(MathDrawOp &op, double x, double y) {
  if (x == 0 && y == 0) return;
  std::visit(
      [&](auto &o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, MathDrawOp::Glyphs>) {
          for (graphics::Point &p : o.positions) p = {p.x + x, p.y + y};
        } else if constexpr (std::is_same_v<T, MathDrawOp::Line>) {
          o.origin = {o.origin.x + x, o.origin.y + y};
        } else if constexpr (std::is_same_v<T, MathDrawOp::Stroke>) {
          o.path = o.path.transformed(graphics::AffineTransform::translation(x, y));
        } else if constexpr (std::is_same_v<T, MathDrawOp::Group>) {
          o.offset = {o.offset.x + x, o.offset.y + y};
        } else {
          o.rect = o.rect.offsetBy(x, y);
        }
      },
      op.op);
}

}  // namespace

graphics::Color MathInk::resolve(const graphics::Color &text, const graphics::Color &error) const {
  switch (kind) {
    case Kind::custom: return color;
    case Kind::text: return text;
    case Kind::error: return error;
    // Here color is the fill behind the text. Black text makes white the opposite: on a dark fill
    // white has more contrast and wins, on a pale one the text colour stays. A tie also keeps the
    // text colour.
    case Kind::onFill: {
      const graphics::Color opposite = graphics::Color::white(text.luminance() > 0.5 ? 0 : 1);
      const graphics::Color shown = graphics::Color::rgb(color.red, color.green, color.blue);
      return graphics::Color::contrast(opposite, shown) > graphics::Color::contrast(text, shown) ? opposite : text;
    }
  }
  return text;
}

MathDrawOp MathDrawOp::offset(double x, double y) const {
  MathDrawOp moved = *this;
  shift(moved, x, y);
  return moved;
}

void MathDrawOp::draw(graphics::Context &context, const graphics::Color &text, const graphics::Color &error) const {
  // Nested translations accumulate, and restore() undoes each one before the next sibling is
  // drawn.
  if (auto *group = std::get_if<Group>(&op)) {
    context.save();
    context.translate(group->offset.x, group->offset.y);
    for (const MathDrawOp &inner : *group->ops) inner.draw(context, text, error);
    context.restore();
    return;
  }
  std::visit(
      [&](const auto &o) {
        using T = std::decay_t<decltype(o)>;
        // draw() has already handled groups, but the visitor is compiled for every alternative.
        if constexpr (std::is_same_v<T, Group>) {
          return;
        } else {
          const graphics::Color color = o.ink.resolve(text, error);
          if constexpr (std::is_same_v<T, Glyphs>) {
            context.setFillColor(color);
            const size_t n = std::min(o.glyphs.size(), o.positions.size());
            // Several glyphs are filled as one shape. Under the nonzero rule, overlapping outlines
            // that wind the same way stay solid and are painted once, which matters for
            // translucent colours.
            if (n > 1) {
              context.fill(assemblyShape(o), graphics::FillRule::nonZero);
              return;
            }
            context.setTextPosition({0, 0});
            text::drawGlyphs(context, o.font, std::span(o.glyphs.data(), n), std::span(o.positions.data(), n));
          } else if constexpr (std::is_same_v<T, Line>) {
            if (!o.line) return;
            context.save();
            context.setFillColor(color);
            context.setTextPosition(o.origin);
            text::drawLine(context, *o.line);
            context.restore();
          } else if constexpr (std::is_same_v<T, Stroke>) {
            context.save();
            context.setStrokeColor(color);
            context.setLineWidth(o.width);
            // Dashes scale with the rule: a width of 0.5 gives 1.5 on and 1 off. The surrounding
            // save and restore keep the pattern from later strokes.
            if (o.dashed) context.setLineDash(0, {3 * o.width, 2 * o.width});
            context.stroke(o.path);
            context.restore();
          } else {
            context.setFillColor(color);
            context.fillRect(o.rect);
          }
        }
      },
      op);
}

// Copying shares the operation list; the two boxes separate when one of them calls mutableOps().
MathBox::MathBox(const MathBox &) = default;
MathBox &MathBox::operator=(const MathBox &) = default;

void MathBox::releaseOps() { SpareOps::giveBack(ops_); }

const std::vector<MathDrawOp> &MathBox::ops() const { return ops_ ? *ops_ : noOps(); }

std::vector<MathDrawOp> &MathBox::mutableOps() {
  // Copy on write: another box may share these operations, maybe on
  // another thread, so they are never changed in place while shared.
  if (!ops_)
    ops_ = SpareOps::take();
  else if (ops_.use_count() > 1)
    ops_ = std::make_shared<std::vector<MathDrawOp>>(*ops_);
  return *ops_;
}

void MathBox::append(MathDrawOp op) { mutableOps().push_back(std::move(op)); }

void MathBox::clearOps() { SpareOps::giveBack(ops_); }

std::vector<MathDrawOp> MathBox::flattened() const {
  std::vector<MathDrawOp> out;
  flatten(ops(), 0, 0, out);
  return out;
}

// Leaves the placed box as it was. A group holds another reference to the list, so a later change
// to that box clones it first. Tags, breaks and italic are not carried over; a caller that needs
// them must copy them.
void MathBox::place(const MathBox &box, double x, double y) {
  if (box.ops().size() > shareAbove) {
    mutableOps().push_back({MathDrawOp::Group{box.ops_, {x, y}}});
  } else if (!box.ops().empty()) {
    std::vector<MathDrawOp> &ops = roomFor(box.ops().size());
    for (const MathDrawOp &op : box.ops()) ops.push_back(op.offset(x, y));
  }
  grow(box, x, y);
}

// Like place(), but may empty the source to save copies. That is allowed only while the source is
// the list's sole owner; otherwise it falls back to place() and the source keeps its operations.
void MathBox::take(MathBox &box, double x, double y) {
  if (!box.ops_ || box.ops_->empty() || box.ops_.use_count() != 1) return place(box, x, y);
  if (box.ops_->size() > shareAbove) {
    mutableOps().push_back({MathDrawOp::Group{std::move(box.ops_), {x, y}}});
  } else if (!ops_) {
    // Nothing here yet: the moved operations become this box's own.
    for (MathDrawOp &op : *box.ops_) shift(op, x, y);
    ops_ = std::move(box.ops_);
  } else {
    std::vector<MathDrawOp> &ops = roomFor(box.ops_->size());
    for (MathDrawOp &op : *box.ops_) {
      // Glyphs, the commonest, moved as themselves rather than through
      // the variant's visitors.
      if (auto *glyphs = std::get_if<MathDrawOp::Glyphs>(&op.op)) {
        if (x != 0 || y != 0)
          for (graphics::Point &p : glyphs->positions) p = {p.x + x, p.y + y};
        emplaceOp(ops, std::move(*glyphs));
        continue;
      }
      shift(op, x, y);
      ops.push_back(std::move(op));
    }
  }
  // Recycles the list of moved-from operations; does nothing if the list itself was moved above.
  SpareOps::giveBack(box.ops_);
  // The source's measurements survive the loss of its operations, so the bounds can still be read.
  grow(box, x, y);
}

void MathBox::reserve(size_t count) { roomFor(count); }

// Has to agree with place(): 8 operations take 8 slots, 9 take one as a group.
size_t MathBox::placedCount(const MathBox &box) {
  const size_t count = box.ops().size();
  return count > shareAbove ? 1 : count;
}

std::vector<MathDrawOp> &MathBox::roomFor(size_t count) {
  std::vector<MathDrawOp> &ops = mutableOps();
  // Never an exact reserve: placing cell after cell must grow the
  // storage geometrically, not once per cell.
  if (ops.capacity() < ops.size() + count) ops.reserve(std::max(2 * ops.capacity(), ops.size() + count));
  return ops;
}

// y points up, so raising a box adds to its ascent and takes from its descent: ascent 5 and
// descent 2 placed at y = 3 reach 8 above and -1 below. Bounds never shrink.
void MathBox::grow(const MathBox &box, double x, double y) {
  width = std::max(width, x + box.width);
  ascent = std::max(ascent, y + box.ascent);
  descent = std::max(descent, box.descent - y);
}

MathBox MathBox::withTagsPlaced(double gap) const {
  if (tags.empty()) return *this;
  MathBox out = *this;
  // The tags become ordinary operations below, so placing them again on the result adds nothing.
  out.tags.clear();
  // Taken from the original width, so every tag starts at the same x even as out grows wider.
  const double x0 = width + gap;
  for (const MathTag &tag : tags) {
    for (const MathDrawOp &op : tag.box.ops()) out.append(op.offset(x0, tag.y));
    out.width = std::max(out.width, x0 + tag.box.width);
    out.ascent = std::max(out.ascent, tag.y + tag.box.ascent);
    out.descent = std::max(out.descent, tag.box.descent - tag.y);
  }
  return out;
}

// Each break pairs an operation index with an x. With 5 operations, width 50 and a break at (3,
// 20), the first piece gets operations 0 to 2 and width 20, the second gets 3 and 4 moved left by
// 20 and width 30.
std::vector<MathBox> MathBox::segments() const {
  if (breaks.empty()) return {*this};
  std::vector<std::pair<size_t, double>> cuts = breaks;
  cuts.emplace_back(ops().size(), width);
  std::vector<MathBox> pieces;
  pieces.reserve(cuts.size());
  size_t fromOp = 0;
  double fromX = 0;
  for (size_t k = 0; k < cuts.size(); ++k) {
    MathBox piece;
    const size_t toOp = std::min(cuts[k].first, ops().size());
    for (size_t i = fromOp; i < toOp; ++i) piece.append(ops()[i].offset(-fromX, 0));
    piece.width = cuts[k].second - fromX;
    // Pieces keep the full height of the whole box, not that of their own content.
    piece.ascent = ascent;
    piece.descent = descent;
    piece.italic = k + 1 == cuts.size() ? italic : 0;
    pieces.push_back(std::move(piece));
    // Never steps back, so a break with a smaller index than the one before can't repeat
    // operations.
    fromOp = std::max(fromOp, toOp);
    fromX = cuts[k].second;
  }
  return pieces;
}

// Recolours only ink that is still the text colour or was chosen for a fill. Ink that is already
// custom stays, so a colour set on an inner box wins over one set later around it.
void MathBox::tint(const graphics::Color &color) {
  if (ops().empty()) return;
  tintOps(mutableOps(), MathInk::custom(color));
}

void MathBox::setOnFill(const graphics::Color &fill) {
  if (ops().empty()) return;
  tintOps(mutableOps(), MathInk::onFill(fill));
}

}  // namespace lumard
