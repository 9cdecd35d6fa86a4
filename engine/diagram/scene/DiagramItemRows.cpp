// Drawing a part of a scene: the items indexed by rows of y, so that a band
// or tile of a diagram a hundred thousand rows tall visits only the items
// whose ink may reach it, still in drawing order.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/diagram/scene/DiagramScene.h"

namespace lumard {

using graphics::Rect;

namespace {

// Rows per item beyond which an item is checked by every query instead of
// being listed in each row it crosses (lifelines, boxes, long edges).
constexpr double kMaxRowsPerItem = 16;
// Items per row aimed at, and the most rows an index has.
constexpr size_t kItemsPerRow = 4;
constexpr size_t kMaxRows = size_t(1) << 16;

// Where an item's ink may fall: its bounds grown by a point for
// antialiasing, and by a line's own height for glyphs that stand out of
// their typographic box (accents, swashes, italic overhang).
std::optional<Rect> reach(const DiagramItem &item) {
  std::optional<Rect> r = item.bounds();
  if (!r) return std::nullopt;
  double grow = 1;
  if (std::holds_alternative<DiagramTextLine>(item.payload) || std::holds_alternative<DiagramMath>(item.payload))
    grow += r->height();
  const Rect out = r->standardized().insetBy(-grow, -grow);
  if (!std::isfinite(out.minX()) || !std::isfinite(out.maxX()) || !std::isfinite(out.minY()) ||
      !std::isfinite(out.maxY()))
    return std::nullopt;
  return out;
}

bool meets(const Rect &a, const Rect &b) {
  return !(a.maxX() < b.minX() || a.minX() > b.maxX() || a.maxY() < b.minY() || a.minY() > b.maxY());
}

}  // namespace

class DiagramScene::ItemRows {
 public:
  explicit ItemRows(const std::vector<DiagramItem> &items) {
    reach_.reserve(items.size());
    std::vector<bool> known(items.size());
    double top = INFINITY, bottom = -INFINITY;
    for (size_t i = 0; i < items.size(); ++i) {
      std::optional<Rect> r = reach(items[i]);
      known[i] = r.has_value();
      reach_.push_back(r.value_or(Rect{}));
      if (!r) {
        unknown_.push_back(uint32_t(i));  // drawn by every query
        continue;
      }
      top = std::min(top, r->minY());
      bottom = std::max(bottom, r->maxY());
      all_ = all_ ? all_->unionWith(*r) : *r;
    }
    if (!all_) return;
    top_ = top;
    rowCount_ = std::clamp<size_t>(items.size() / kItemsPerRow, 1, kMaxRows);
    rowHeight_ = std::max((bottom - top) / double(rowCount_), 1e-9);
    // Rows as one list of item numbers with a start per row: counted, then
    // filled in item order, so each row lists its items in drawing order.
    start_.assign(rowCount_ + 1, 0);
    for (size_t i = 0; i < items.size(); ++i) {
      if (!known[i]) continue;
      const auto [first, last] = rowsOf(reach_[i]);
      if (double(last - first + 1) > kMaxRowsPerItem) {
        tall_.push_back(uint32_t(i));
        continue;
      }
      for (size_t r = first; r <= last; ++r) ++start_[r + 1];
    }
    std::partial_sum(start_.begin(), start_.end(), start_.begin());
    ids_.resize(start_.back());
    std::vector<uint32_t> next(start_.begin(), start_.end() - 1);
    size_t t = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      if (!known[i]) continue;
      if (t < tall_.size() && tall_[t] == i) {
        ++t;
        continue;
      }
      const auto [first, last] = rowsOf(reach_[i]);
      for (size_t r = first; r <= last; ++r) ids_[next[r]++] = uint32_t(i);
    }
  }

  // The whole area the items' ink may cover; none when no item has bounds.
  const std::optional<Rect> &all() const { return all_; }

  std::vector<uint32_t> meeting(const Rect &area) const {
    std::vector<uint32_t> out(unknown_);
    if (all_) {
      const auto [first, last] = rowsOf(area);
      for (size_t r = first; r <= last; ++r)
        for (size_t k = start_[r]; k < start_[r + 1]; ++k) {
          const uint32_t id = ids_[k];
          // Listed once: in its own first row, or in the first row asked.
          if (r != first && rowsOf(reach_[id]).first != r) continue;
          if (meets(reach_[id], area)) out.push_back(id);
        }
      for (uint32_t id : tall_)
        if (meets(reach_[id], area)) out.push_back(id);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::pair<size_t, size_t> rowsOf(const Rect &r) const {
    auto row = [&](double y) {
      const double k = std::floor((y - top_) / rowHeight_);
      if (std::isnan(k)) return size_t(0);
      return size_t(std::clamp(k, 0.0, double(rowCount_ - 1)));
    };
    return {row(r.minY()), row(r.maxY())};
  }

  std::vector<Rect> reach_;        // by item
  std::vector<uint32_t> unknown_;  // items without bounds
  std::vector<uint32_t> tall_;     // items crossing too many rows
  std::optional<Rect> all_;
  double top_ = 0, rowHeight_ = 1;
  size_t rowCount_ = 1;
  std::vector<uint32_t> start_, ids_;
};

std::shared_ptr<const DiagramScene::ItemRows> DiagramScene::rows() const {
  std::lock_guard guard(rows_.lock);
  if (!rows_.rows) rows_.rows = std::make_shared<const ItemRows>(items);
  return rows_.rows;
}

std::vector<uint32_t> DiagramScene::itemsMeeting(const Rect &area) const {
  const std::shared_ptr<const ItemRows> index = rows();
  const std::optional<Rect> &all = index->all();
  const bool whole = !all || (area.minX() <= all->minX() && area.maxX() >= all->maxX() &&
                              area.minY() <= all->minY() && area.maxY() >= all->maxY());
  if (!whole) return index->meeting(area);
  std::vector<uint32_t> every(items.size());
  std::iota(every.begin(), every.end(), 0);
  return every;
}

void DiagramScene::draw(graphics::Context &context, const PageColors &colors, const std::optional<Rect> &area,
                        const DiagramImages &images) const {
  // An area taking in the whole scene, or none, draws every item without
  // making the index.
  const bool whole = !area || (area->minX() <= 0 && area->minY() <= 0 && area->maxX() >= size.width &&
                               area->maxY() >= size.height && std::isfinite(size.width) &&
                               std::isfinite(size.height));
  if (whole) {
    for (const DiagramItem &item : items) item.draw(context, colors, overrides, images);
    return;
  }
  for (uint32_t i : itemsMeeting(*area)) items[i].draw(context, colors, overrides, images);
}

}  // namespace lumard
