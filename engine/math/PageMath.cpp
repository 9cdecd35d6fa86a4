#include "engine/math/PageMath.h"

#include <algorithm>
#include <cmath>

#include "engine/document/MarkdownDocument.h"
#include "engine/math/MathFont.h"
#include "engine/math/MathLayoutCache.h"
#include "engine/math/MathTypesetter.h"
#include "engine/style/PageLayoutStyle.h"

namespace lumard {

// Extents by (parse number, math size), with their widths in blocks that
// never move, so a span handed out stays valid.
struct PageMath::Extents {
  struct Key {
    uint32_t id = 0;
    double size = 0;
    bool operator==(const Key &other) const { return id == other.id && size == other.size; }
  };
  struct KeyHash {
    size_t operator()(const Key &key) const noexcept {
      return std::hash<uint64_t>{}(uint64_t(key.id) << 20 ^ uint64_t(key.size * 4));
    }
  };
  // None when the formula cannot be set at that size.
  using Entry = std::optional<MathExtent>;

  std::optional<Entry> find(const Key &key) {
    std::lock_guard guard(lock);
    auto found = entries.find(key);
    if (found == entries.end()) return std::nullopt;
    return found->second;
  }

  Entry store(const Key &key, const std::optional<MathBox> &box) {
    std::lock_guard guard(lock);
    if (auto found = entries.find(key); found != entries.end()) return found->second;
    Entry entry;
    if (box) {
      const size_t count = box->segmentCount();
      if (blocks.empty() || used + count > blockLength) {
        blocks.push_back(std::make_unique<double[]>(std::max(blockLength, count)));
        used = 0;
      }
      double *widths = blocks.back().get() + used;
      used += count;
      double x = 0;
      for (size_t i = 0; i < box->breaks.size(); ++i) {
        widths[i] = std::max(0.0, box->breaks[i].second - x);
        x = box->breaks[i].second;
      }
      widths[count - 1] = std::max(0.0, box->width - x);
      entry = MathExtent{box->ascent, box->descent, {widths, count}};
    }
    entries.emplace(key, entry);
    return entry;
  }

  static constexpr size_t blockLength = 1 << 14;
  std::mutex lock;
  std::unordered_map<Key, Entry, KeyHash> entries;
  std::vector<std::unique_ptr<double[]>> blocks;
  size_t used = 0;
};

PageMath::PageMath(std::shared_ptr<const DocumentMath> lists)
    : lists(std::move(lists)), extents_(std::make_unique<Extents>()) {}

PageMath::~PageMath() = default;

double PageMath::scaleFor(const text::Font &body) {
  double r = body.xHeight();
  if (std::optional<text::Font> math = text::Font::named(MathFont::faceName, body.size())) {
    const double mathX = math->xHeight();
    if (mathX >= 1) r = body.xHeight() / mathX;
  }
  if (std::isnan(r)) return 0.95;
  return std::clamp(r, 0.95, 1.3);
}

double PageMath::mathSize(double textSize, double scale) { return std::round(textSize * scale * 4) * 0.25; }

std::shared_ptr<PageMath> PageMath::make(const MarkdownDocument &document, const PageLayoutStyle &style,
                                         const std::function<bool()> &hasTable) {
  using Kind = MarkdownDocument::Kind;
  const bool hasMath = std::any_of(document.nodes().begin(), document.nodes().end(), [](const LumardNode &node) {
    return node.kind == uint8_t(Kind::mathBlock) || node.kind == uint8_t(Kind::mathInline);
  });
  if (!hasMath || !(hasTable ? hasTable() : MathFont::table() != nullptr)) return nullptr;
  auto math = std::make_shared<PageMath>(document.math());
  math->faceID = style.faceID;
  math->scale = scaleFor(style.body);
  math->textFont = [style](bool bold, bool italic, bool mono, double size) {
    const text::Font &pick = mono ? style.mono : bold ? style.bold : italic ? style.italic : style.body;
    return pick.withSize(size);
  };
  return math;
}

std::optional<MathBox> PageMath::box(uint32_t node, double textSize) const { return set(node, textSize, true); }

std::optional<MathBox> PageMath::set(uint32_t node, double textSize, bool keep) const {
  if (!lists) return std::nullopt;
  const std::optional<DocumentMath::Parsed> parsed = lists->find(node);
  if (!parsed) return std::nullopt;
  const MathList &list = *parsed->list;  // held by `parsed` while set
  const double size = mathSize(textSize, scale);
  const MathLayoutCache::Key key{list.form, list.source, list.display, size, faceID};
  MathLayoutCache &cache = MathLayoutCache::shared();
  if (std::optional<MathBox> cached = cache.get(key)) return cached;
  std::shared_ptr<const MathFont> font = MathFont::at(size);
  if (!font || !textFont) return std::nullopt;
  MathBox box = MathTypesetter(list, std::move(font), textFont, 1 / scale).layout();
  if (keep) cache.put(key, box);
  return box;
}

std::optional<MathBox> PageMath::inlineBox(uint32_t node, double textSize) const {
  return withTags(box(node, textSize), textSize);
}

std::optional<MathBox> PageMath::withTags(std::optional<MathBox> typeset, double textSize) const {
  if (typeset && !typeset->tags.empty()) typeset = typeset->withTagsPlaced(mathSize(textSize, scale));
  return typeset;
}

std::optional<MathExtent> PageMath::extent(uint32_t node, double textSize) const {
  if (!lists) return std::nullopt;
  const std::optional<uint32_t> number = lists->number(node);
  if (!number) return std::nullopt;
  const Extents::Key key{*number, mathSize(textSize, scale)};
  if (std::optional<Extents::Entry> known = extents_->find(key)) return *known;
  // Measured once per page, the box is not kept: drawing asks again for
  // the few formulas it shows.
  return extents_->store(key, withTags(set(node, textSize, false), textSize));
}

}  // namespace lumard
