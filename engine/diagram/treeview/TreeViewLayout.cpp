#include "engine/diagram/treeview/TreeViewLayout.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/SceneParts.h"
#include "engine/diagram/text/DiagramIcons.h"

namespace lumard::TreeViewLayout {

namespace {

using graphics::Path;
using graphics::Rect;
using Role = DiagramRole::Kind;

enum : uint8_t { kNode = 0 };
enum : uint8_t { kFolder = 1, kIcon = 2 };

constexpr double kIndent = 22, kConnectorX = 8, kTick = 16, kChildInset = 4, kSymbolGap = 6, kMinWidth = 40;

struct Row {
  const LumardDiagramElement *element;
  int parent = -1;  // row
  int depth = 0;
  int lastChild = -1;  // row
};

// The nodes in element order with their parent rows and depths; a parent
// link that does not point at an earlier node is dropped.
std::vector<Row> rows(const DiagramSource &source) {
  std::vector<int> rowOf(source.elements.size(), -1);
  std::vector<Row> out;
  for (size_t i = 0; i < source.elements.size(); ++i) {
    const LumardDiagramElement &e = source.elements[i];
    if (e.kind != kNode) continue;
    Row r{&e};
    if (e.parent < i && rowOf[e.parent] >= 0) {
      r.parent = rowOf[e.parent];
      r.depth = out[size_t(r.parent)].depth + 1;
      out[size_t(r.parent)].lastChild = int(out.size());
    }
    rowOf[i] = int(out.size());
    out.push_back(r);
  }
  return out;
}

// The rows nested within the bound, each parent and last child given as a
// row among them: a row deeper stands a step further right, and a script's
// thousand levels would make a scene tens of thousands of points wide.
std::vector<Row> withinNesting(const std::vector<Row> &nodes) {
  std::vector<Row> out;
  std::vector<int> kept(nodes.size(), -1);
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (size_t(nodes[i].depth) > DiagramBudget::nesting) continue;
    Row r = nodes[i];
    r.parent = r.parent >= 0 ? kept[size_t(r.parent)] : -1;
    r.lastChild = -1;
    kept[i] = int(out.size());
    if (r.parent >= 0) out[size_t(r.parent)].lastChild = kept[i];
    out.push_back(r);
  }
  return out;
}

// The symbol a row asks for; empty for none.
std::string symbolName(const DiagramSource &source, const LumardDiagramElement &e) {
  if (!(e.flags & kIcon)) return e.flags & kFolder ? "folder.fill" : "doc";
  const std::string name = source.text(e.style);
  if (name.empty() || name == "none") return {};
  return DiagramIcons::symbol(name.find(':') == std::string::npos ? "fa:" + name : name);
}

// One connector per parent among the first `drawn` rows: down from under
// its row to its last child's middle (to the last drawn row when that child
// is left out), and a tick into every drawn child's row.
std::vector<DiagramItem> connectors(const std::vector<Row> &nodes, size_t drawn, double h) {
  std::vector<Path> paths(drawn);
  for (size_t row = 0; row < drawn; ++row) {
    const Row &r = nodes[row];
    if (r.lastChild < 0) continue;
    const double x = kIndent * r.depth + kConnectorX;
    const double end = size_t(r.lastChild) < drawn ? h * r.lastChild + 0.5 * h : h * double(drawn);
    SceneParts::segment(paths[row], {x, h * double(row) + 0.8 * h}, {x, end});
  }
  for (size_t row = 0; row < drawn; ++row) {
    const Row &r = nodes[row];
    if (r.parent < 0) continue;
    const double x = kIndent * nodes[size_t(r.parent)].depth + kConnectorX, y = h * double(row) + 0.5 * h;
    SceneParts::segment(paths[size_t(r.parent)], {x, y}, {x + kTick, y});
  }
  std::vector<DiagramItem> out;
  for (size_t row = 0; row < drawn; ++row)
    if (nodes[row].lastChild >= 0)
      out.push_back(SceneParts::shape(std::move(paths[row]), std::nullopt, DiagramPaint::of(Role::edge), 1));
  return out;
}

}  // namespace

DiagramScene scene(const DiagramSource &source, const DiagramText &text) {
  const std::vector<Row> all = rows(source), nodes = withinNesting(all);
  const double h = (text.font.ascent() + text.font.descent()) * 1.2 * 1.35;
  const double symbolSize = text.font.capHeight() * 1.5;
  const auto config = source.config();
  const auto setting = config.find("config.treeView.showIcons");
  const bool showIcons = setting != config.end() && setting->second == "true";
  // Rows never wrap: an unbounded width keeps every label on one line. A
  // row names a file as written: "$$" and "fa:" are part of the name, and
  // a row's symbol comes from its own icon statement.
  DiagramText rowText = text;
  rowText.maxWidth = std::numeric_limits<double>::infinity();
  rowText.formula = {};
  rowText.icons = false;

  const size_t drawn = std::min(nodes.size(), DiagramBudget::rows);
  DiagramScene scene;
  scene.items = connectors(nodes, drawn, h);
  // Every row is described, drawn or not, in the source's order.
  std::vector<std::u16string> entries;
  entries.reserve(all.size());
  for (const Row &r : all) entries.push_back(DiagramText::plain(source.text(r.element->label)));
  double right = 0;
  for (size_t row = 0; row < drawn; ++row) {
    const LumardDiagramElement &e = *nodes[row].element;
    const bool folder = e.flags & kFolder;
    const double top = h * double(row);
    double x = kIndent * nodes[row].depth + (nodes[row].parent >= 0 ? kChildInset : 0);
    if (showIcons) {
      const std::string symbol = symbolName(source, e);
      if (auto image = symbol.empty() ? nullptr : DiagramIcons::image(symbol, symbolSize)) {
        const double width = symbolSize * double(image->width()) / std::max(double(image->height()), 1.0);
        const Rect in{{x, top + (h - symbolSize) / 2}, {width, symbolSize}};
        scene.items.push_back({DiagramSymbol{image, in, DiagramPaint::of(folder ? Role::nodeStroke : Role::mutedText)}});
        x += width + kSymbolGap;
      }
    }
    const DiagramText::Block label = rowText.block(source.text(e.label), false, folder);
    for (DiagramItem &item : label.leftItems({x, top + (h - label.size.height) / 2}, DiagramPaint::of(Role::text)))
      scene.items.push_back(std::move(item));
    scene.labels.push_back({label.plain, {{x, top}, {label.size.width, h}}});
    right = std::max(right, x + label.size.width);
  }
  scene.size = {nodes.empty() ? kMinWidth : std::max(right + 4, kMinWidth), std::max(h * double(drawn), h)};
  scene.description = SceneParts::description(u"Tree view", source, entries, u", ");
  DiagramBudget::addMoreLine(scene, text, all.size() - drawn, u"row", u"rows");
  return scene;
}

}  // namespace lumard::TreeViewLayout
