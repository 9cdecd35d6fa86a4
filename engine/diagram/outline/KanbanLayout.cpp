// Kanban boards: one rounded panel per top-level node, its title on top and
// its direct children stacked below as cards, each with a small muted line
// of ticket and assignee and its priority on a pill of a priority colour.
#include <algorithm>
#include <optional>
#include <string_view>

#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/SceneParts.h"
#include "engine/diagram/outline/OutlineLayouts.h"
#include "platform/unicode/Utf.h"

namespace lumard::OutlineLayouts {

using graphics::Path;
using graphics::Rect;
using Role = DiagramRole::Kind;

namespace {

constexpr double columnWidth = 220;
constexpr double columnStep = 234;
constexpr double cardWidth = 200;

constexpr double metaGap = 8;  // between the metadata and the priority

// Urgency read from colour: the error red for the most urgent, the warning
// orange next, calm blues below, and no signal colour for anything else. A
// coloured priority stands on a pill of its colour, its name in the ink that
// reads there: the series colours themselves read under 4.5 : 1 as text.
std::optional<DiagramRole> priorityColour(std::string value) {
  std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (value == "very high") return DiagramRole::series(3);
  if (value == "high") return DiagramRole::series(2);
  if (value == "low") return DiagramRole::series(5);
  if (value == "very low") return DiagramRole::series(6);
  return std::nullopt;
}
constexpr double pillPad = 4;  // across, either side of the priority's name

// Whether a line of the block ends inside a word: the block was too narrow
// for one of its words.
bool breaksAWord(const DiagramText::Block &block) {
  const std::u16string_view text = block.plain;
  for (size_t i = 0; i + 1 < block.lines.size(); ++i) {
    const size_t end = size_t(block.lines[i]->range().end());
    if (end == 0 || end >= text.size()) continue;
    const char16_t before = text[end - 1], after = text[end];
    if (before != u' ' && before != u'-' && after != u' ') return true;
  }
  return false;
}

// A card's metadata line and its priority, side by side when the metadata
// fits beside the priority without breaking a word, else the priority on a
// row of its own under the metadata: the two never meet.
struct CardMeta {
  std::optional<DiagramText::Block> meta, priority;
  bool stacked = false;

  double height() const {
    const double m = meta ? meta->size.height : 0, p = priority ? priority->size.height : 0;
    return stacked ? m + metaGap / 2 + p : std::max(m, p);
  }
};

CardMeta cardMeta(const DiagramText &metaText, const std::string &meta, const std::string *priority) {
  CardMeta out;
  if (priority) out.priority = metaText.block(*priority, false, false);
  if (meta.empty()) return out;
  if (!out.priority || out.priority->empty()) {
    out.meta = metaText.block(meta, false, false);
    return out;
  }
  DiagramText beside = metaText;
  const double pill = priorityColour(*priority) ? 2 * pillPad : 0;
  beside.maxWidth = metaText.maxWidth - out.priority->size.width - pill - metaGap;
  if (beside.maxWidth > 0) {
    out.meta = beside.block(meta, false, false);
    if (!breaksAWord(*out.meta)) return out;
  }
  out.meta = metaText.block(meta, false, false);
  out.stacked = true;
  return out;
}

}  // namespace

DiagramScene kanban(const DiagramSource &source, const DiagramText &text) {
  const Tree tree(source);
  DiagramText cardText = text;
  cardText.maxWidth = 180;
  const DiagramText metaText = text.small(0.82, 180);

  DiagramScene scene({1, 1});
  std::u16string columns, cards;
  size_t cardCount = 0, drawnColumns = 0;
  double tallest = 0;
  // Columns have their own bound; the boxes in all, mostly cards stacked
  // in columns, stop at the rows'.
  DiagramBudget::Allowance shown(DiagramBudget::rows);
  DiagramBudget::ColumnRow row;
  size_t columnsLeftOut = 0, cardsLeftOut = 0;
  const std::vector<uint32_t> &tops = tree.of(std::nullopt);
  for (size_t p = 0; p < tops.size(); ++p) {
    const double x0 = columnStep * double(p);
    const std::string name = source.text(source.elements[tops[p]].label);
    const std::vector<uint32_t> &column = tree.of(tops[p]);
    const std::string count = std::to_string(column.size());
    columns += (p ? u", " : u"") + unicode::decodeUtf8(name) + u" (" + std::u16string(count.begin(), count.end()) +
               u")";
    // Columns stand in one row: they also stop at the row's bound.
    if (!row.take(columnStep) || !shown.take()) {
      ++columnsLeftOut;
      for (uint32_t card : column)
        cards += (cardCount++ ? u", " : u"") + DiagramText::plain(source.text(source.elements[card].label));
      continue;
    }
    ++drawnColumns;
    const DiagramText::Block title = text.block(name, false, true);
    const double k = title.size.height;
    double y = k + 20;
    std::vector<DiagramItem> items;
    std::vector<DiagramScene::Label> labels;
    for (uint32_t card : column) {
      if (!shown.take()) {
        ++cardsLeftOut;
        cards += (cardCount++ ? u", " : u"") + DiagramText::plain(source.text(source.elements[card].label));
        continue;
      }
      const DiagramText::Block body = cardText.block(source.text(source.elements[card].label), false, false);
      const std::string *priority = tree.attribute(card, "priority");
      std::string meta;
      for (const char *key : {"ticket", "assigned"})
        if (const std::string *value = tree.attribute(card, key); value && !value->empty())
          meta += (meta.empty() ? "" : " \u00b7 ") + *value;
      const CardMeta extra = cardMeta(metaText, meta, priority);
      double height = body.size.height + 20;
      if (extra.meta || extra.priority) height += extra.height() + 4;
      const Rect rect{{x0 + 10, y}, {cardWidth, height}};
      items.push_back(stroked(Path::roundedRect(rect, 5, 5), DiagramPaint::of(Role::nodeFill),
                              DiagramPaint::of(Role::nodeStroke), 1));
      append(items, body.leftItems({x0 + 20, y + 10}, DiagramPaint::of(Role::text)));
      const double row = y + 10 + body.size.height + 4;
      if (extra.meta) append(items, extra.meta->leftItems({x0 + 20, row}, DiagramPaint::of(Role::mutedText)));
      if (extra.priority) {
        const double top = extra.stacked ? row + extra.meta->size.height + metaGap / 2 : row;
        const graphics::Size size = extra.priority->size;
        if (const std::optional<DiagramRole> colour = priorityColour(*priority)) {
          const Rect pill{{x0 + 200 - size.width - 2 * pillPad, top - 1}, {size.width + 2 * pillPad, size.height + 2}};
          items.push_back(SceneParts::shape(Path::roundedRect(pill, pill.height() / 2, pill.height() / 2),
                                            DiagramPaint::of(*colour), std::nullopt, 0));
          append(items, extra.priority->leftItems({pill.minX() + pillPad, top}, DiagramPaint::contrastingRole(*colour)));
        } else {
          append(items, extra.priority->leftItems({x0 + 200 - size.width, top}, DiagramPaint::of(Role::mutedText)));
        }
      }
      labels.push_back({body.plain, rect});
      cards += (cardCount++ ? u", " : u"") + body.plain;
      y += height + 10;
    }
    const double height = std::max(k + 30, y);
    tallest = std::max(tallest, height);
    const Rect panel{{x0, 0}, {columnWidth, height}};
    scene.items.push_back(stroked(Path::roundedRect(panel, 6, 6), DiagramPaint::of(Role::clusterFill),
                                  DiagramPaint::of(Role::clusterStroke), 1));
    append(scene.items, title.items({x0 + columnWidth / 2, k / 2 + 10}, DiagramPaint::of(Role::text)));
    append(scene.items, std::move(items));
    for (DiagramScene::Label &label : labels) scene.labels.push_back(std::move(label));
    scene.labels.push_back({title.plain, panel});
  }
  scene.size = {std::max(columnStep * double(drawnColumns) - 14, 1.0), std::max(tallest, 1.0)};
  scene.description = u"Kanban board: " + columns;
  if (cardCount) scene.description += u". Cards: " + cards;
  DiagramBudget::addMoreLine(scene, text, columnsLeftOut, u"column", u"columns");
  DiagramBudget::addMoreLine(scene, text, cardsLeftOut, u"card", u"cards");
  return scene;
}

}  // namespace lumard::OutlineLayouts
