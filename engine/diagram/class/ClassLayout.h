// Class diagrams: each class measured as a box of title, attribute and
// method compartments, notes and namespaces made nodes, all placed by the
// nested layered layout, then drawn: namespace frames, relations with their
// end markers, cardinalities and labels, note connectors, class boxes and
// notes. Pure and re-entrant: every working table lives inside one call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/scene/CSSStyle.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/text/DiagramText.h"
#include "engine/diagram/text/TextRows.h"

namespace lumard::ClassLayout {

using LinePtr = std::shared_ptr<const text::Line>;

// A measured class.
struct Box {
  std::vector<DiagramText::Block> title;  // one per annotation, then the name
  std::vector<LinePtr> attributes;
  std::vector<LinePtr> methods;
  graphics::Size size;
};

// The end marker of a relation, by the parser's head code.
enum class Head : uint8_t { none = 0, triangle, filledDiamond, openDiamond, arrow, lollipop };

// Codes 0 to 5; none for any other.
std::optional<Head> headOf(uint8_t raw);
// How far a relation's line stops short of the tip so it ends at the
// marker's back.
double setback(Head head);

// Member flag bits.
enum : uint8_t { method = 1, isStatic = 2, abstract = 4 };

// One member row: the visibility character (none for 0) straight before the
// text, in `font`, coloured by the context; a method's return type after
// " : "; static members underlined, abstract ones in `italic` when the face
// has one. One line unless it is wider than `width` (at most any diagram
// text may be): then wrapped and cut as every diagram text is.
std::vector<LinePtr> memberLines(std::string_view text, uint8_t visibility, uint8_t flags, const text::Font &font,
                                 const std::optional<text::Font> &italic, double width = TextRows::widestLine);

// A class's box, its members wrapped at `memberWidth`.
Box measure(std::string_view name, const std::vector<std::string> &annotations,
            const std::vector<LumardDiagramElement> &members, const DiagramSource &source, const DiagramText &text,
            double memberWidth = TextRows::widestLine);

// The heights of the box's compartment lines in `rect`, none for a box
// without members.
std::vector<double> rules(const Box &box, const graphics::Rect &rect);

// The box's frame, titles, compartment lines and rows in `rect`.
std::vector<DiagramItem> draw(const Box &box, const graphics::Rect &rect, const CSSStyle &style);

// The marker with its point at `tip`, facing away from `from`; empty for
// none.
std::vector<DiagramItem> head(Head head, graphics::Point tip, graphics::Point from);

DiagramScene scene(const DiagramSource &source, const DiagramText &text);

}  // namespace lumard::ClassLayout
