// The units of a page flow: blocks to lay out, boxes that group runs of
// blocks (quotes, lists, items, HTML containers) and the events that open
// boxes, place blocks and close boxes in document order. Every geometric
// decision that depends on the Markdown structure is recorded here, so that
// layout never looks at the node tree.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/Geometry.h"
#include "platform/memory/OutOfLine.h"
#include "platform/text/Font.h"
#include "engine/style/TextRole.h"

namespace lumard {

// The name of a block's geometry ("h1".."h6", "p", "list", "quote", "image",
// "code", "diagram", "math", "rule", "table") in one byte: it reads as its
// name; any other name reads as "".
class GeometryKind {
 public:
  static constexpr std::string_view names[] = {"",     "h1",   "h2",    "h3",   "h4",      "h5",   "h6",  "p",
                                               "list", "quote", "image", "code", "diagram", "math", "rule", "table"};

  constexpr GeometryKind() = default;
  constexpr GeometryKind(std::string_view name) {
    for (uint8_t i = 0; i < std::size(names); ++i)
      if (names[i] == name) index_ = i;
  }
  constexpr GeometryKind(const char *name) : GeometryKind(std::string_view(name)) {}

  constexpr operator std::string_view() const { return names[index_]; }
  friend constexpr bool operator==(GeometryKind a, std::string_view b) { return std::string_view(a) == b; }

 private:
  uint8_t index_ = 0;
};

struct FlowBlock {
  static constexpr uint32_t none = 0xFFFFFFFF;

  // What the block is, with what layout needs to size it.
  struct Kind {
    enum class Tag : uint8_t { heading, image, math, diagram, paragraph, code, rule, table, placeholder };
    Tag tag = Tag::placeholder;
    int level = 0;         // heading: 1 to 6
    int ordinal = 0;       // heading: 0-based heading number
    uint32_t node = none;  // image: the image node; math, diagram: the block node
    // image, math; diagram: its scene's when laid out before the flow was
    // built, else zero (layout reads the scene)
    graphics::Size size;
    memory::OutOfLine<std::u16string> link;  // image: safe destination of a wrapping link

    static Kind heading(int level, int ordinal) { return {Tag::heading, level, ordinal, none, {}, {}}; }
    static Kind image(uint32_t node, graphics::Size size, std::optional<std::u16string> link) {
      return {Tag::image, 0, 0, node, size, std::move(link)};
    }
    static Kind math(uint32_t node, graphics::Size size) { return {Tag::math, 0, 0, node, size, {}}; }
    static Kind diagram(uint32_t node, graphics::Size size) { return {Tag::diagram, 0, 0, node, size, {}}; }
    static Kind simple(Tag tag) { return {tag, 0, 0, none, {}, {}}; }

    bool operator==(const Kind &) const = default;
  };

  // Where the block's text comes from.
  struct Content {
    enum class Tag : uint8_t { inlines, label, none, code, table };
    Tag tag = Tag::none;
    bool bold = false;   // inlines: the whole block bold
    double size = 0;     // inlines: base size
    double kern = 0;     // inlines: added after every character of text runs
    memory::OutOfLine<std::u16string> label;  // label: always set

    static Content inlines(double size, bool bold, double kern) { return {Tag::inlines, bold, size, kern, {}}; }
    static Content fixedLabel(std::u16string text) { return {Tag::label, false, 0, 0, std::move(text)}; }
    static Content simple(Tag tag) { return {tag, false, 0, 0, {}}; }

    bool operator==(const Content &) const = default;
  };

  // The small fields share words (the node's, the last): a page holds a
  // record per block, millions for a long list of headings.
  uint32_t node = none;
  TextRole baseRole = TextRole::text;
  Kind kind{};
  double indent = 0;  // from the text column's left edge: enclosing quotes and items
  double marginTop = 0;
  double marginBottom = 0;
  double paddingTop = 0;
  double paddingBottom = 0;
  double paddingLeft = 0;
  double paddingRight = 0;
  Content content{};
  text::Font baseFont;  // its ascent and descent place the lines
  double lineHeight = 0;  // points; a picture's height for pictures
  memory::OutOfLine<std::u16string> marker{};  // drawn in the hanging space left of the first line
  double hangingIndent = 0;              // continuation lines of a wrapped code line
  std::optional<uint32_t> disclosure{};  // the details node a click on the block toggles
  uint32_t characterCount = 0;  // source bytes (its node's length), for height estimates
  bool bottomRule = false;
  uint8_t align = 0;       // 0 left, 1 centre, 2 right
  bool hasImages = false;  // inline pictures or formulas: lines grow to fit them
  GeometryKind geometryKind{};
};

// A box around a run of events; its margins collapse with the blocks'
// margins, its paddings stop the collapse.
struct FlowBox {
  enum class Kind : uint8_t { quote, list, item, element };
  Kind kind;
  double marginTop = 0;
  double marginBottom = 0;
  double paddingTop = 0;
  double paddingBottom = 0;
  double left = 0;  // the indent where the box opens (a quote's bar stands there)

  bool operator==(const FlowBox &) const = default;
};

struct FlowEvent {
  enum class Kind : uint8_t { open, block, close };
  Kind kind;
  int index;  // into boxes (open, close) or blocks (block)

  static FlowEvent open(int box) { return {Kind::open, box}; }
  static FlowEvent block(int block) { return {Kind::block, block}; }
  static FlowEvent close(int box) { return {Kind::close, box}; }
  bool operator==(const FlowEvent &) const = default;
};

}  // namespace lumard
