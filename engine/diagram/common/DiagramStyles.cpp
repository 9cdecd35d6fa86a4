/*
 * Turns a diagram's class and style statements into one table of CSS styles, and picks the paint
 * of a styled label. `read` fills the classes first, then merges styles per element; `Table::of`
 * answers from the finished table, and `textPaint` needs only the style.
 */
#include "engine/diagram/common/DiagramStyles.h"

namespace lumard::DiagramStyles {

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<std::string> names(std::string_view list) {
  std::vector<std::string> out;
  size_t start = 0;
  // With no comma left, `start` becomes size + 1 and ends the loop. "a, ,b" gives "a" and "b": the
  // middle piece trims to nothing.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view piece = trimmed(list.substr(start, comma - start));
    if (!piece.empty()) out.emplace_back(piece);
    start = comma + 1;
  }
  return out;
}

// An element with an entry of its own takes nothing from "default", which is not merged beneath
// it.
CSSStyle Table::of(uint32_t element) const {
  if (auto own = elements.find(element); own != elements.end()) return own->second;
  if (auto fallback = classes.find("default"); fallback != classes.end()) return fallback->second;
  return {};
}

Table read(const DiagramSource &source, Kinds kinds) {
  Table t;
  const size_t count = source.elements.size();
  // Definitions get their own pass, so a class statement may stand before the definition it names.
  for (const LumardDiagramElement &e : source.elements) {
    if (int(e.kind) != kinds.classDef) continue;
    const CSSStyle style(source.text(e.style));
    for (const std::string &name : names(source.text(e.id))) t.classes[name] = style;
  }
  for (const LumardDiagramElement &e : source.elements) {
    if (int(e.kind) != kinds.classAssign || e.a >= count) continue;
    const std::string id = source.text(e.id);
    const std::vector<std::string> named = kinds.oneClass ? std::vector<std::string>{std::string(trimmed(id))} : names(id);
    for (const std::string &name : named) {
      auto found = t.classes.find(name);
      // An undefined name adds no entry, so an element given only such names still falls back to
      // "default".
      if (found != t.classes.end()) t.elements[e.a].merge(found->second);
    }
  }
  for (const LumardDiagramElement &e : source.elements)
    if (int(e.kind) == kinds.style && e.a < count) t.elements[e.a].merge(CSSStyle(source.text(e.style)));
  return t;
}

DiagramPaint textPaint(const CSSStyle &style) {
  if (style.textColor) return *style.textColor;
  if (style.fill && style.fill->kind == DiagramPaint::Kind::custom) return DiagramPaint::contrasting(style.fill->color);
  return DiagramPaint::of(DiagramRole::Kind::text);
}

}  // namespace lumard::DiagramStyles
