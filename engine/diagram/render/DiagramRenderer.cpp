#include "engine/diagram/render/DiagramRenderer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/diagram/architecture/ArchitectureLayout.h"
#include "engine/diagram/block/BlockLayout.h"
#include "engine/diagram/c4/C4Layout.h"
#include "engine/diagram/charts/ChartLayouts.h"
#include "engine/diagram/class/ClassLayout.h"
#include "engine/diagram/common/ItemShift.h"
#include "engine/diagram/common/WorkMeter.h"
#include "engine/diagram/common/SceneParts.h"
#include "engine/diagram/er/ERLayout.h"
#include "engine/diagram/figures/FigureLayouts.h"
#include "engine/diagram/flowchart/FlowchartLayout.h"
#include "engine/diagram/maps/MapLayouts.h"
#include "engine/diagram/outline/OutlineLayouts.h"
#include "engine/diagram/plans/PlanLayouts.h"
#include "engine/diagram/render/ThemeInk.h"
#include "engine/diagram/requirement/RequirementLayout.h"
#include "engine/diagram/sequence/SequenceLayout.h"
#include "engine/diagram/state/StateLayout.h"
#include "engine/diagram/timeline/TimelineLayout.h"
#include "engine/diagram/treeview/TreeViewLayout.h"
#include "platform/unicode/Utf.h"

namespace lumard {

using graphics::Path;
using graphics::Point;
using graphics::Rect;

namespace {

using Role = DiagramRole::Kind;

// The layout of a kind; none for kinds without one yet.
std::optional<DiagramScene> layout(const DiagramSource &source, const DiagramText &text) {
  using Kind = DiagramSource::Kind;
  switch (source.kind) {
    case Kind::flowchart:
    case Kind::usecase:
    case Kind::swimlane:
    case Kind::agentflow: return FlowchartLayout::scene(source, text);
    case Kind::block: return BlockLayout::scene(source, text);
    case Kind::c4: return C4Layout::scene(source, text);
    case Kind::architecture: return ArchitectureLayout::scene(source, text);
    case Kind::mindmap: return OutlineLayouts::mindmap(source, text);
    case Kind::kanban: return OutlineLayouts::kanban(source, text);
    case Kind::ishikawa: return OutlineLayouts::ishikawa(source, text);
    case Kind::sequence:
    case Kind::zenuml: return SequenceLayout::scene(source, text);
    case Kind::pie: return ChartLayouts::pie(source, text);
    case Kind::classDiagram: return ClassLayout::scene(source, text);
    case Kind::state: return StateLayout::scene(source, text);
    case Kind::er: return ERLayout::scene(source, text);
    case Kind::requirement: return RequirementLayout::scene(source, text);
    case Kind::timeline: return TimelineLayout::scene(source, text);
    case Kind::treeview: return TreeViewLayout::scene(source, text);
    case Kind::xychart: return ChartLayouts::xy(source, text);
    case Kind::quadrant: return ChartLayouts::quadrant(source, text);
    case Kind::radar: return ChartLayouts::radar(source, text);
    case Kind::sankey: return FigureLayouts::sankey(source, text);
    case Kind::treemap: return FigureLayouts::treemap(source, text);
    case Kind::packet: return FigureLayouts::packet(source, text);
    case Kind::venn: return FigureLayouts::venn(source, text);
    case Kind::eventmodeling: return MapLayouts::eventModel(source, text);
    case Kind::railroad: return MapLayouts::railroad(source, text);
    case Kind::wardley: return MapLayouts::wardley(source, text);
    case Kind::gantt: return PlanLayouts::gantt(source, text);
    case Kind::journey: return PlanLayouts::journey(source, text);
    case Kind::gitgraph: return PlanLayouts::git(source, text);
    case Kind::cynefin: return PlanLayouts::cynefin(source, text);
    case Kind::info: return PlanLayouts::info(source, text);
    default: return std::nullopt;
  }
}

// What a kind's layout declines to draw, as the error shown instead.
std::optional<DiagramSource::Error> refusal(const DiagramSource &source) {
  using Kind = DiagramSource::Kind;
  switch (source.kind) {
    case Kind::flowchart:
    case Kind::usecase:
    case Kind::swimlane:
    case Kind::agentflow: return FlowchartLayout::tooLarge(source);
    case Kind::sankey: return FigureLayouts::sankeyCycle(source);
    default: return std::nullopt;
  }
}

// Every item and label moved by (dx, dy).
DiagramScene moved(DiagramScene scene, double dx, double dy) {
  DiagramScene out = std::move(scene);
  shiftItems(out.items, dx, dy);
  for (DiagramScene::Label &label : out.labels) label.frame = label.frame.offsetBy(dx, dy);
  return out;
}

// The source as written: only its lines are drawn, so an icon placed in
// them would leave a gap where its name was.
DiagramText listingText(const PageLayoutStyle &style) {
  return DiagramText{style.mono.withSize(style.fontSize * style.codeScale * 0.95), style.monoBold, 10000, {}, false, std::nullopt};
}

std::u16string u16(std::string_view s) { return unicode::decodeUtf8(s); }

// A message box lists this much of its source: nobody reads a megabyte of it
// in a box, and typesetting it would cost seconds and a box millions of
// points tall. The whole source stays the box's label, to find and copy.
constexpr size_t kListedLines = 200;
// A listed line is cut at the width a page shows at its own size (the
// listing is monospaced): one long word would widen the box, and a page
// fits a box to its width, until its text is a point high.
constexpr size_t kListedLineLength = 100;  // characters

// Trimmed as the listing's typesetter trims each line.
std::u16string_view trimmed(std::u16string_view line) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  return line;
}

}  // namespace

std::u16string DiagramRenderer::listed(std::u16string_view source) {
  std::u16string out;
  size_t shown = 0, more = 0;
  for (size_t start = 0; start <= source.size();) {
    const size_t end = std::min(source.find(u'\n', start), source.size());
    const std::u16string_view line = trimmed(source.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    if (shown == kListedLines) {
      ++more;
      continue;
    }
    ++shown;
    size_t cut = 0;
    for (size_t characters = 0; cut < line.size() && characters < kListedLineLength; ++characters)
      cut += unicode::isHighSurrogate(line[cut]) && cut + 1 < line.size() ? 2 : 1;
    out.append(line.substr(0, cut));
    if (cut < line.size()) out += u'\u2026';
    out += u'\n';
  }
  if (more > 0) out += u"\u2026 and " + u16(std::to_string(more)) + (more == 1 ? u" more line" : u" more lines");
  return out;
}

namespace {

// The error box of a diagram: the message in the error colour over the
// source.
DiagramScene errorBox(const DiagramSource::Error &error, const DiagramSource &source, const PageLayoutStyle &style) {
  const std::string line = std::to_string(error.line);
  return DiagramRenderer::normalized(
      DiagramRenderer::message("Mermaid error on line " + line + ": " + error.message, source.source, style, true),
      DiagramRenderer::sceneMargin);
}

DiagramScene laidOut(const DiagramSource &source, const PageLayoutStyle &style) {
  const DiagramText text = DiagramRenderer::labelText(style);
  std::optional<DiagramSource::Error> error = source.error;
  if (!error && source.supported) error = refusal(source);
  if (error) return errorBox(*error, source, style);
  const std::string notDrawn = "This " + std::string(DiagramSource::kindName(source.kind)) +
                               " isn't drawn yet. Its Mermaid source:";
  if (!source.supported)
    return DiagramRenderer::normalized(DiagramRenderer::message(notDrawn, source.source, style, false),
                                       DiagramRenderer::sceneMargin);
  std::optional<DiagramScene> laid = layout(source, text);
  if (!laid) {
    // A kind whose layout has not come yet: the same box, no title or
    // theme colours, and so does an unknown kind until then.
    return DiagramRenderer::normalized(DiagramRenderer::message(notDrawn, source.source, style, false),
                                       DiagramRenderer::sceneMargin);
  }
  DiagramScene done = std::move(*laid);
  if (std::optional<std::string> title = source.title())
    done = DiagramRenderer::titled(DiagramRenderer::normalized(std::move(done), 0), *title, text);
  done.overrides = DiagramThemeVariables::overrides(source.config());
  ThemeInk::keepReadable(done);
  done = DiagramRenderer::normalized(std::move(done), DiagramRenderer::sceneMargin);
  // A scene of no finite size cannot be drawn or reserve a block.
  if (!std::isfinite(done.size.width) || !std::isfinite(done.size.height))
    return DiagramRenderer::normalized(
        DiagramRenderer::message("This diagram could not be laid out. Its Mermaid source:", source.source, style, true),
        DiagramRenderer::sceneMargin);
  return done;
}

}  // namespace

namespace DiagramRenderer {

DiagramText labelText(const PageLayoutStyle &style) {
  const double size = 0.9 * style.fontSize;
  const text::Font body = style.body.withSize(size);
  DiagramText text{body, style.bold.withSize(size), 200, DiagramText::formulaTypesetter(body), true, std::nullopt};
  if (style.pageFace.hasItalic()) text.italic = style.italic.withSize(size);
  return text;
}

DiagramScene message(std::string_view text, std::u16string_view source, const PageLayoutStyle &style,
                     bool isError) {
  const DiagramText::Block m = labelText(style).block(text, false, true);
  const DiagramText::Block s = listingText(style).block(DiagramRenderer::listed(source), false, false);
  const double w = std::max(m.size.width, s.size.width) + 24;
  const double h = m.size.height + s.size.height + 36;
  DiagramScene scene({w, h});
  scene.items.push_back({DiagramShape{
      std::make_shared<const Path>(Path::roundedRect(Rect{{0, 0}, {w, h}}.insetBy(0.5, 0.5), 6, 6)),
      DiagramPaint::of(Role::clusterFill), DiagramPaint::of(isError ? Role::error : Role::clusterStroke), 1, {}}});
  for (DiagramItem &item : m.items({m.size.width / 2 + 12, m.size.height / 2 + 12},
                                   DiagramPaint::of(isError ? Role::error : Role::mutedText)))
    scene.items.push_back(std::move(item));
  for (size_t i = 0; i < s.lines.size(); ++i) {
    const double y = m.size.height + 24 + s.ascent + double(i) * s.lineHeight;
    scene.items.push_back({DiagramTextLine{s.lines[i], {12, y}, DiagramPaint::of(Role::text)}});
  }
  scene.description = u16(text);
  scene.labels.push_back({std::u16string(source), Rect{{0, 0}, {w, h}}});
  return scene;
}

DiagramScene titled(const DiagramScene &scene, std::string_view title, const DiagramText &text) {
  // Wrapped at the diagram's width, not a label's: a wide chart keeps its
  // title on one line.
  DiagramText wide = text;
  wide.maxWidth = std::max(text.maxWidth, scene.size.width);
  const DiagramText::Block t = wide.block(title, false, true);
  const double shift = t.size.height + 12;
  DiagramScene out = moved(scene, 0, shift);
  out.size = {std::max(t.size.width, scene.size.width), shift + scene.size.height};
  for (DiagramItem &item : t.items({out.size.width / 2, t.size.height / 2 + 4}, DiagramPaint::of(Role::text)))
    out.items.push_back(std::move(item));
  out.description = u16(title) + u". " + scene.description;
  return out;
}

DiagramScene normalized(DiagramScene scene, double margin) {
  const std::optional<Rect> all = SceneParts::extent(scene.items);
  if (!all || !std::isfinite(all->size.width) || !std::isfinite(all->size.height) ||
      !std::isfinite(all->minX()) || !std::isfinite(all->minY()))
    return scene;
  DiagramScene out = moved(std::move(scene), margin - all->minX(), margin - all->minY());
  out.size = {std::ceil(all->size.width + 2 * margin), std::ceil(all->size.height + 2 * margin)};
  return out;
}

DiagramScene withinMemory(const DiagramSource &source, const PageLayoutStyle &style,
                          const std::function<DiagramScene()> &draw) {
  try {
    return draw();
  } catch (const std::bad_alloc &) {
  } catch (const std::length_error &) {
  }
  // The layout's working state is gone by now; the box needs little.
  return errorBox({"the diagram is too large", 1, 1}, source, style);
}

DiagramScene pastPageBudget(const DiagramSource &source, const PageLayoutStyle &style) {
  return normalized(message("This diagram isn't drawn: the diagrams above it are as large as one page draws. Its "
                            "Mermaid source:",
                            source.source, style, false),
                    sceneMargin);
}

DiagramScene scene(const DiagramSource &source, const PageLayoutStyle &style) {
  // A fresh work meter for this diagram, unless the caller has put one in
  // place to read what the diagram spent.
  DiagramBudget::WorkMeter fresh;
  std::optional<DiagramBudget::MeterScope> scope;
  if (!DiagramBudget::meter()) scope.emplace(fresh);
  return withinMemory(source, style, [&] { return laidOut(source, style); });
}

}  // namespace DiagramRenderer

namespace DiagramThemeVariables {

DiagramOverrides overrides(const std::map<std::string, std::string> &config) {
  static constexpr std::pair<const char *, Role> named[] = {
      {"primaryColor", Role::nodeFill},        {"mainBkg", Role::nodeFill},
      {"actorBkg", Role::nodeFill},            {"primaryBorderColor", Role::nodeStroke},
      {"nodeBorder", Role::nodeStroke},        {"actorBorder", Role::nodeStroke},
      {"primaryTextColor", Role::text},        {"textColor", Role::text},
      {"lineColor", Role::edge},               {"clusterBkg", Role::clusterFill},
      {"clusterBorder", Role::clusterStroke},  {"noteBkgColor", Role::noteFill},
      {"noteBorderColor", Role::noteStroke},   {"edgeLabelBackground", Role::labelBackground},
  };
  auto colorOf = [&](const std::string &name) -> std::optional<graphics::Color> {
    auto found = config.find("config.themeVariables." + name);
    return found == config.end() ? std::nullopt : CSSStyle::color(found->second);
  };
  DiagramOverrides out;
  for (const auto &[name, role] : named) {
    const DiagramRole key = DiagramRole::of(role);
    if (out.count(key)) continue;  // an earlier name won
    if (auto c = colorOf(name)) out[key] = *c;
  }
  for (int i = 0; i < 8; ++i) {
    std::optional<graphics::Color> c = colorOf("cScale" + std::to_string(i));
    if (!c) c = colorOf("pie" + std::to_string(i + 1));
    if (c) out[DiagramRole::series(i)] = *c;
  }
  return out;
}

}  // namespace DiagramThemeVariables

}  // namespace lumard
