// Turns one parsed formula into a box: walks the node tree, makes each node
// at most one atom (a class and a box) and joins each list of atoms into a
// row with TeX's inter-atom spacing and, inline, its break points.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/MathBox.h"
#include "engine/math/MathFont.h"
#include "engine/math/MathList.h"

namespace lumard {

class MathTypesetter final {
 public:
  // The caller's text faces by (bold, italic, mono, size), for text inside
  // formulas and for error text.
  using TextFont = std::function<text::Font(bool bold, bool italic, bool mono, double size)>;

  enum class AtomClass : uint8_t { ord, op, bin, rel, open, close, punct, inner, none };

  struct Context {
    MathStyle style;
    std::shared_ptr<const MathFont> font;
    uint16_t face = 0;  // low byte: math alphabet; high byte: text font
    double delimiterHeight = 0;
  };

  struct Atom {
    AtomClass cls = AtomClass::ord;
    MathBox box;
  };

  // The environment of an array node (its `a`).
  enum class Env : uint8_t {
    array, darray, matrix, pmatrix, bmatrix, Bmatrix, vmatrix, Vmatrix, smallmatrix, subarray, cases, dcases,
    rcases, drcases, align, aligned, alignat, gather, gathered, split, equation, cd, multline
  };
  enum class ColumnAlign : uint8_t { left, center, right };
  // Vertical rules: 0 none, 1 solid, 2 dashed.
  struct ColumnSpec {
    std::vector<ColumnAlign> alignments;
    std::vector<int> rules;  // before each column, and one after the last
  };
  static ColumnSpec columnSpec(Env env, std::string_view spec, size_t count);

  MathTypesetter(const MathList &list, std::shared_ptr<const MathFont> font, TextFont textFont, double textScale);

  MathBox layout();
  // One array node laid out as a grid with its rules, delimiters and
  // pending row tags.
  MathBox array(uint32_t node, const Context &context);

  // Leaves and helpers, public for tests.
  static std::u32string alphabet(std::u32string_view text, uint8_t variant, bool italic);
  static char32_t alphabet(char32_t c, uint8_t variant, bool italic);
  double spacing(AtomClass left, AtomClass right, const Context &context) const;
  MathBox glyphBox(std::u32string_view text, const Context &context, const MathInk &ink) const;
  MathBox lineBox(std::u16string_view text, const text::Font &font, MathInk ink) const;

  // A line of text in a font with its ink bounds, shaped once per process
  // (until `clearLines`) and shared.
  struct MadeLine {
    std::shared_ptr<const text::Line> line;
    graphics::Rect ink;
  };
  static MadeLine madeLine(std::u16string_view text, const text::Font &font);
  static void clearLines();

 private:
  MathBox errorBox() const;
  // What the error box shows of a formula's source: all of it, or its
  // start and an ellipsis when it is longer than a line can show.
  static std::u16string shownSource(std::string_view source);
  // A list's children from the `skip`th on.
  MathBox layoutList(uint32_t node, const Context &context, size_t skip = 0);
  void collect(uint32_t node, const Context &context, std::vector<Atom> &atoms);
  void collectChildren(uint32_t node, Context context, std::vector<Atom> &atoms, size_t skip = 0);
  std::optional<Atom> atom(uint32_t node, const Context &context);
  MathBox join(std::vector<Atom> &atoms, const Context &context, bool breakable) const;

  MathBox glyphRun(std::u16string_view text, const Context &context) const;
  MathBox textRun(std::u16string_view text, const Context &context) const;
  MathBox textNode(uint32_t node, const Context &context);
  MathBox space(const LumardTexNode &node, const Context &context) const;
  MathBox symbol(const LumardTexNode &node, const Context &context) const;
  MathBox rawText(const LumardTexNode &node, const Context &context) const;

  // A row's atom list whose storage is kept per thread: a formula makes
  // and drops a row for every group, script and cell.
  class Row {
   public:
    Row();
    ~Row();
    Row(const Row &) = delete;
    Row &operator=(const Row &) = delete;
    operator std::vector<Atom> &() { return atoms_; }
    std::vector<Atom> *operator->() { return &atoms_; }

   private:
    std::vector<Atom> atoms_;
  };

  // Constructs.
  struct Operator {
    MathBox box;
    bool limits = false;
    double italic = 0;
  };
  Atom scripts(uint32_t node, const Context &context);
  Operator largeOperator(uint32_t node, const Context &context);
  MathBox fraction(uint32_t node, const Context &context);
  MathBox radical(uint32_t node, const Context &context);
  MathBox leftRight(uint32_t node, const Context &context);
  MathBox accent(uint32_t node, const Context &context);
  MathBox overUnder(uint32_t node, const Context &context);
  MathBox extensibleArrow(uint32_t node, const Context &context);
  MathBox enclose(uint32_t node, const Context &context);
  MathBox stretchedBox(uint16_t glyph, const text::Font &font, double size, bool vertical, const MathFont &math) const;
  MathBox wideAccent(uint16_t glyph, const text::Font &font, double width, const MathFont &math) const;
  MathBox delimiterAt(uint32_t scalar, double height, const Context &context) const;
  MathBox listWith(uint32_t node, const Context &context, MathStyle style, size_t skip = 0);
  size_t leadingPrimes(uint32_t list) const;
  MathBox primes(uint32_t list, size_t count, const Context &context);
  static MathStyle scriptStyle(MathStyle style) {
    return {style.level <= MathStyle::text ? MathStyle::script : MathStyle::scriptScript, style.cramped};
  }
  // Arrays and environments.
  struct ArrayRow;
  ArrayRow arrayRow(uint32_t row, Env env, const Context &cells);
  // Switches a context as a switch node asks; false for other kinds (asked
  // of every bare node, so those are answered inline).
  bool switched(const LumardTexNode &node, Context &context) const {
    const bool isSwitch = node.kind == LUMARD_TEX_STYLE_SWITCH || node.kind == LUMARD_TEX_SIZE_SWITCH ||
                          node.kind == LUMARD_TEX_FONT_SWITCH;
    return isSwitch && applySwitch(node, context);
  }
  bool applySwitch(const LumardTexNode &node, Context &context) const;

  // A node's children walked in place (a checked tree has no cycle).
  class Children {
   public:
    class iterator {
     public:
      iterator(const MathList *list, uint32_t node) : list_(list), node_(list->holds(node) ? node : MathList::none) {}
      uint32_t operator*() const { return node_; }
      iterator &operator++() {
        const uint32_t next = list_->nodes[node_].next_sibling;
        node_ = list_->holds(next) ? next : MathList::none;
        return *this;
      }
      bool operator!=(const iterator &other) const { return node_ != other.node_; }

     private:
      const MathList *list_;
      uint32_t node_;
    };
    Children(const MathList &list, uint32_t node)
        : list_(&list), first_(list.holds(node) ? list.nodes[node].first_child : MathList::none) {}
    iterator begin() const { return {list_, first_}; }
    iterator end() const { return {list_, MathList::none}; }

   private:
    const MathList *list_;
    uint32_t first_;
  };
  // A construct's first few children and how many it has in all.
  struct Parts {
    std::array<uint32_t, 4> at{};
    size_t count = 0;
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    uint32_t operator[](size_t i) const { return at[i]; }
  };
  Children childrenOf(uint32_t node) const { return {list_, node}; }
  Parts partsOf(uint32_t node) const {
    Parts out;
    for (uint32_t child : childrenOf(node)) {
      if (out.count < out.at.size()) out.at[out.count] = child;
      ++out.count;
    }
    return out;
  }

  double styleSize(const Context &context) const { return context.font->sizeFor(context.style); }

  const MathList &list_;
  std::shared_ptr<const MathFont> font_;
  TextFont textFont_;
  double textScale_;
  // Set when a construct finds fewer children than it reads: the formula
  // is then drawn as its source.
  bool broken_ = false;
};

}  // namespace lumard
