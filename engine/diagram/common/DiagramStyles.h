// Class definitions, class statements and style statements as every diagram
// family with CSS styling reads them, and the text paint a styled shape's
// label takes. One reading for all families, so "default", merging order
// and the contrast rule never drift apart between them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/scene/CSSStyle.h"

namespace lumard::DiagramStyles {

// The names of a comma-separated list, trimmed of blanks, empty ones dropped.
std::vector<std::string> names(std::string_view list);

struct Table {
  std::map<std::string, CSSStyle> classes;           // a later definition of a name replaces it
  std::unordered_map<uint32_t, CSSStyle> elements;   // by element index

  // The element's own style, else class "default", else the empty style.
  CSSStyle of(uint32_t element) const;
};

// The element kinds of a family's styling statements; `none` where the
// family has no such statement. classDef: id is a comma list of class
// names, style the declarations. Class statement: `a` the element, id a
// comma list of class names. Style statement: `a` the element, style the
// declarations.
struct Kinds {
  static constexpr int none = -1;
  int classDef = none;
  int classAssign = none;
  int style = none;
  // The class statement's id is one class name, trimmed whole, not a list.
  bool oneClass = false;
};

// Every class statement is applied before every style statement, whatever
// their order in the source.
Table read(const DiagramSource &source, Kinds kinds);

// A label's paint on a styled shape: the style's colour, else the
// contrasting paint of a custom fill, else the text role.
DiagramPaint textPaint(const CSSStyle &style);

}  // namespace lumard::DiagramStyles
