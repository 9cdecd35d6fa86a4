// Packet diagrams: rows of bit cells, a tinted box per field and row (a
// field crossing a row's end splits), the first and last bit numbers in a
// small band above each box.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/diagram/common/SceneParts.h"
#include "engine/diagram/figures/FigureLayouts.h"
#include "platform/unicode/Utf.h"

namespace lumard::FigureLayouts {

namespace {

using graphics::Path;
using graphics::Rect;
using Role = DiagramRole::Kind;

constexpr double kWidth = 640;
constexpr double kBoxHeight = 44;
constexpr double kBand = 14;  // the bit numbers' band, when shown
constexpr uint64_t kLargestRow = 0xFFFFFFFF;
// Rows past it are not drawn (a field of all 2^32 bits would be billions
// of boxes); their fields stay in the description.
constexpr uint64_t kDrawnRows = 1024;
// As many boxes as 1,024 rows of 32 one-bit fields: fields laid over each
// other stop there too.
constexpr size_t kDrawnBoxes = 1024 * 32;
// The smallest size a label shrinks to in a narrow box; a label that does
// not fit even so stands beside its row.
constexpr double kSmallestLabel = 6;
constexpr double kNoteGap = 10;  // between a row's end and the notes beside it

// `config.packet.bitsPerRow`: a sign and decimal digits, 32 when absent or
// unreadable, 1 below 2, and at most 2^32 - 1 however many digits follow.
uint64_t bitsPerRow(const std::map<std::string, std::string> &config) {
  const auto found = config.find("config.packet.bitsPerRow");
  if (found == config.end()) return 32;
  std::string_view s = found->second;
  const bool negative = s.starts_with('-');
  if (s.starts_with('-') || s.starts_with('+')) s.remove_prefix(1);
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return 32;
  uint64_t n = 0;
  for (char c : s) n = std::min(n * 10 + uint64_t(c - '0'), kLargestRow + 1);
  if (negative || n < 2) return 1;
  return std::min(n, kLargestRow);
}

struct Field {
  std::string label;
  uint64_t first, last;
};

// A field's label in a box: on one line at the label size, or smaller down
// to the floor where the box is narrow; none where even that does not fit.
// Typesets each label once, and once again a box width, in sizes of
// quarter points (a copy of the fonts for each size used).
class LabelFitter {
 public:
  explicit LabelFitter(const DiagramText &labels) : labels_(labels) { labels_.maxWidth = 1e9; }

  // The block, valid until the next call with another label; none when it
  // does not fit.
  const DiagramText::Block *in(const std::string &label, double width, double height) {
    if (label != label_) {
      label_ = label;
      natural_ = labels_.block(label, false, false);
      shrunk_.clear();
    }
    const auto fits = [&](const DiagramText::Block &b) { return b.size.width < width && b.size.height < height; };
    if (fits(natural_)) return &natural_;
    if (!(natural_.size.width > 0)) return nullptr;
    auto found = shrunk_.find(width);
    if (found == shrunk_.end()) {
      std::optional<DiagramText::Block> out;
      // Widths follow the size all but the hinting and the rounding up of
      // a block's width (hence the point kept spare): a second try scaled
      // by how far the first missed.
      const auto quartersFor = [&](double size, double measured) {
        return int(std::floor(size * std::min((width - 1) / measured, 1.0) * 4 - 1e-9));
      };
      int q = quartersFor(labels_.font.size(), natural_.size.width);
      for (int attempt = 0; attempt < 2 && q >= kSmallestLabel * 4; ++attempt) {
        DiagramText::Block b = sized(q).block(label_, false, false);
        if (fits(b)) {
          out = std::move(b);
          break;
        }
        q = std::min(q - 1, quartersFor(q / 4.0, b.size.width));
      }
      found = shrunk_.emplace(width, std::move(out)).first;
    }
    return found->second ? &*found->second : nullptr;
  }

 private:
  const DiagramText &sized(int quarters) {
    auto found = sizes_.find(quarters);
    if (found == sizes_.end())
      found = sizes_.emplace(quarters, labels_.small(quarters / 4.0 / labels_.font.size(), 1e9)).first;
    return found->second;
  }

  DiagramText labels_;
  std::string label_;
  DiagramText::Block natural_;
  std::map<double, std::optional<DiagramText::Block>> shrunk_;
  std::map<int, DiagramText> sizes_;
};

}  // namespace

DiagramScene packet(const DiagramSource &source, const DiagramText &text) {
  std::vector<Field> fields;
  for (const LumardDiagramElement &e : source.elements)
    // The first bit's exact number is in `b`; `value` rounds it past 2^24.
    if (e.kind == 0) fields.push_back({source.text(e.label), e.b, e.a});
  const auto config = source.config();
  const uint64_t perRow = bitsPerRow(config);
  const bool showBits = [&] {
    const auto found = config.find("config.packet.showBits");
    return found == config.end() || found->second != "false";
  }();
  const double band = showBits ? kBand : 0, pitch = band + kBoxHeight, bit = kWidth / double(perRow);
  const DiagramText numbers = text.small(0.65, 100);
  LabelFitter fitter(text.small());
  // Labels too long for their boxes, by row: "bits: label" beside the row.
  std::map<uint64_t, std::vector<std::string>> notes;
  // Fields laid over each other repeat their numbers: each typeset once.
  std::unordered_map<uint64_t, DiagramText::Block> typeset;
  const auto number = [&](uint64_t n, bool left, const Rect &box, std::vector<DiagramItem> &items) {
    auto found = typeset.find(n);
    if (found == typeset.end()) found = typeset.emplace(n, numbers.block(std::to_string(n), false, false)).first;
    const DiagramText::Block &b = found->second;
    const double x = left ? box.minX() + b.size.width / 2 + 2 : box.maxX() - b.size.width / 2 - 2;
    for (DiagramItem &item : b.items({x, box.minY() - b.size.height / 2 - 1}, DiagramPaint::of(Role::mutedText)))
      items.push_back(std::move(item));
  };

  std::vector<DiagramItem> items;
  std::vector<DiagramScene::Label> searchable;
  uint64_t highest = 0;
  std::u16string description = u"Packet: ";
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field &f = fields[i];
    description += (i ? u", " : u"") + unicode::decodeUtf8(f.label + " bits " + std::to_string(f.first) + "\u2013" +
                                                           std::to_string(f.last));
    if (f.last < f.first || f.first / perRow >= kDrawnRows || searchable.size() >= kDrawnBoxes) continue;
    const std::u16string searchText = unicode::decodeUtf8(f.label);
    // In 64 bits: a row's end of 2^32 or more must not wrap.
    for (uint64_t s = f.first;;) {
      const uint64_t row = s / perRow, rowEnd = perRow * (row + 1) - 1, e = std::min(rowEnd, f.last);
      if (row >= kDrawnRows) break;
      highest = std::max(highest, row);
      const Rect box{{bit * double(s - perRow * row), band + pitch * double(row)}, {bit * double(e - s + 1), kBoxHeight}};
      items.push_back(SceneParts::shape(Path::rect(box.insetBy(0.5, 0.5)),
                                        DiagramPaint::faded(DiagramRole::series(int(i)), 0.3),
                                        DiagramPaint::of(Role::nodeStroke), 1));
      if (const auto label = fitter.in(f.label, box.size.width - 4, kBoxHeight - 4))
        for (DiagramItem &item : label->items({box.midX(), box.midY()}, DiagramPaint::of(Role::text)))
          items.push_back(std::move(item));
      else if (!f.label.empty())
        notes[row].push_back(std::to_string(s) + (e > s ? "\u2013" + std::to_string(e) : "") + ": " + f.label);
      if (showBits) {
        number(s, true, box, items);
        if (e > s) number(e, false, box, items);
      }
      searchable.push_back({searchText, box});
      if (rowEnd >= f.last || searchable.size() >= kDrawnBoxes) break;
      s = e + 1;
    }
  }

  // The notes of a row from its top down, below those of the rows before
  // where they run long.
  const DiagramText noteText = text.small();
  double below = 0;
  for (const auto &[row, lines] : notes) {
    double y = std::max(band + pitch * double(row), below);
    for (const std::string &line : lines) {
      const DiagramText::Block b = noteText.block(line, false, false);
      for (DiagramItem &item : b.leftItems({kWidth + kNoteGap, y}, DiagramPaint::of(Role::text)))
        items.push_back(std::move(item));
      y += b.size.height;
    }
    below = y + 2;
  }

  DiagramScene scene({bit * double(perRow), pitch * double(highest + 1)});
  scene.items = std::move(items);
  scene.labels = std::move(searchable);
  scene.description = std::move(description);
  return scene;
}

}  // namespace lumard::FigureLayouts
