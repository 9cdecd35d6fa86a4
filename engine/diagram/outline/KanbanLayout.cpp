// Kanban boards: one rounded panel per top-level node, its title on top and
// its direct children stacked below as cards, each with a small muted line
// of ticket and assignee and its priority in a priority colour.
#include <algorithm>

#include "engine/diagram/common/DiagramBudget.h"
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
// orange next, calm blues below, and no signal colour for anything else.
DiagramPaint priorityPaint(std::string value) {
  std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (value == "very high") return DiagramPaint::of(DiagramRole::series(3));
  if (value == "high") return DiagramPaint::of(DiagramRole::series(2));
  if (value == "low") return DiagramPaint::of(DiagramRole::series(5));
  if (value == "very low") return DiagramPaint::of(DiagramRole::series(6));
  return DiagramPaint::of(Role::mutedText);
}

}  // namespace

DiagramScene kanban(const DiagramSource &source, const DiagramText &text) {
  const Tree tree(source);
  DiagramText cardText = text;
  cardText.maxWidth = 180;
  const DiagramText metaText = text.small(0.82, 180);
  DiagramText besidePriority = metaText;

  DiagramScene scene({1, 1});
  std::u16string columns, cards;
  size_t cardCount = 0, drawnColumns = 0;
  double tallest = 0;
  DiagramBudget::Allowance shown(DiagramBudget::elements);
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
    if (drawnColumns >= DiagramBudget::columns || !shown.take()) {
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
      const std::optional<DiagramText::Block> priorityBlock =
          priority ? std::optional(metaText.block(*priority, false, false)) : std::nullopt;
      std::string meta;
      for (const char *key : {"ticket", "assigned"})
        if (const std::string *value = tree.attribute(card, key); value && !value->empty())
          meta += (meta.empty() ? "" : " \u00b7 ") + *value;
      // The metadata wraps before the priority rather than running under it.
      besidePriority.maxWidth = priorityBlock && !priorityBlock->empty()
                                    ? std::max(metaText.maxWidth - priorityBlock->size.width - metaGap, 40.0)
                                    : metaText.maxWidth;
      const std::optional<DiagramText::Block> metaBlock =
          meta.empty() ? std::nullopt : std::optional(besidePriority.block(meta, false, false));
      double height = body.size.height + 20;
      if (metaBlock || priorityBlock)
        height += std::max(metaBlock ? metaBlock->size.height : 0, priorityBlock ? priorityBlock->size.height : 0) + 4;
      const Rect rect{{x0 + 10, y}, {cardWidth, height}};
      items.push_back(stroked(Path::roundedRect(rect, 5, 5), DiagramPaint::of(Role::nodeFill),
                              DiagramPaint::of(Role::nodeStroke), 1));
      append(items, body.leftItems({x0 + 20, y + 10}, DiagramPaint::of(Role::text)));
      const double row = y + 10 + body.size.height + 4;
      if (metaBlock) append(items, metaBlock->leftItems({x0 + 20, row}, DiagramPaint::of(Role::mutedText)));
      if (priorityBlock)
        append(items, priorityBlock->leftItems({x0 + 200 - priorityBlock->size.width, row},
                                               priorityPaint(*priority)));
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
