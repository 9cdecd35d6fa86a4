// Treemaps: nested rectangles as large as their subtrees' sums, placed by
// the squarified algorithm (rows grown while their worst aspect ratio does
// not get worse). Sections are framed under a header band, leaves tinted
// and labelled with their name and value; each top-level branch takes one
// series colour, classes restyle nodes.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>

#include "engine/diagram/charts/ChartNumbers.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/DiagramStyles.h"
#include "engine/diagram/common/SceneParts.h"
#include "engine/diagram/figures/FigureLayouts.h"
#include "platform/unicode/Utf.h"

namespace lumard::FigureLayouts {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

constexpr double kWidth = 640;
constexpr double kHeight = 400;
constexpr double kSmallest = 3;      // a side below it draws nothing
constexpr double kDegenerate = 0.5;  // a remaining side below it ends squarifying
constexpr double kSectionOpacity = 0.18;
constexpr double kLeafOpacity = 0.55;
constexpr double kMargin = 3;  // a section's children inside its frame
constexpr double kTitleGap = 6;
constexpr size_t kNone = SIZE_MAX;

struct Tree {
  std::vector<std::string> names, classes;
  std::vector<size_t> parent;  // a node position, or kNone
  std::vector<std::vector<size_t>> children;
  std::vector<size_t> roots;
  std::vector<double> sums;
  std::map<std::string, CSSStyle> styles;  // by class name
};

// Nodes by position in element order. A parent always comes before its
// child, so one pass backwards adds every subtree's sum into its parent.
Tree read(const DiagramSource &source) {
  Tree t;
  std::vector<size_t> position(source.elements.size(), kNone);
  std::vector<double> own;
  for (size_t i = 0; i < source.elements.size(); ++i) {
    const LumardDiagramElement &e = source.elements[i];
    if (e.kind == 1) t.styles.insert_or_assign(source.text(e.id), CSSStyle(source.text(e.style)));
    if (e.kind != 0) continue;
    position[i] = t.names.size();
    t.names.push_back(source.text(e.label));
    t.classes.push_back(source.text(e.id));
    // A parent that is no earlier node makes a top-level node.
    t.parent.push_back(e.parent < i ? position[e.parent] : kNone);
    own.push_back((e.flags & 1) ? ChartLayouts::exactValue(source, e) : 0);
  }
  const size_t n = t.names.size();
  t.children.resize(n);
  for (size_t k = 0; k < n; ++k) (t.parent[k] == kNone ? t.roots : t.children[t.parent[k]]).push_back(k);
  t.sums = own;
  for (size_t k = n; k-- > 0;)
    if (t.parent[k] != kNone) t.sums[t.parent[k]] += t.sums[k];
  return t;
}

bool tooSmall(const Rect &r, double side) { return !(r.size.width >= side) || !(r.size.height >= side); }

// Whether a wrapped name still reads as one: in a tile a letter or two
// wide, its lines stack those letters down the tile, and it is better
// counted among the names too small to show.
bool readsAsAName(const DiagramText::Block &b) {
  const std::u16string_view text = b.plain;
  for (size_t i = 0; i + 1 < b.lines.size(); ++i) {
    const text::TextRange r = b.lines[i]->range();
    const size_t end = size_t(r.end());
    const bool insideAWord = end > 0 && end < text.size() && text[end - 1] != u' ' && text[end] != u' ' &&
                             text[end - 1] != u'\n' && text[end] != u'\n';
    if (insideAWord && r.length < 3) return false;
  }
  return true;
}

}  // namespace

// A row keeps its sum and its smallest and largest area, so trying one
// more item costs the same however long the row is.
std::vector<Tile> squarify(const std::vector<double> &values, Rect in) {
  std::vector<size_t> order;
  double total = 0;
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i] > 0) {
      order.push_back(i);
      total += values[i];
    }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] > values[b]; });
  std::vector<Tile> out;
  if (order.empty() || !(total > 0)) return out;
  const double unit = in.size.width * in.size.height / total;
  Rect r = in;
  for (size_t next = 0; next < order.size();) {
    if (tooSmall(r, kDegenerate)) {
      const Rect flat{r.origin, {std::max(r.size.width, 0.0), std::max(r.size.height, 0.0)}};
      for (; next < order.size(); ++next) out.push_back({order[next], flat});
      break;
    }
    const double side = std::min(r.size.width, r.size.height), side2 = side * side;
    double rowArea = 0, smallest = HUGE_VAL, largest = 0, worst = HUGE_VAL;
    size_t end = next;
    while (end < order.size()) {
      const double a = unit * values[order[end]];
      const double s = rowArea + a, low = std::min(smallest, a), high = std::max(largest, a);
      const double ratio = std::max(side2 * high / (s * s), s * s / (side2 * low));
      if (ratio > worst && end > next) break;
      rowArea = s, smallest = low, largest = high, worst = ratio;
      ++end;
    }
    if (r.size.width >= r.size.height) {
      const double thickness = rowArea / r.size.height;
      double y = r.origin.y;
      for (size_t k = next; k < end; ++k) {
        const double length = unit * values[order[k]] / thickness;
        out.push_back({order[k], {{r.origin.x, y}, {thickness, length}}});
        y += length;
      }
      r.origin.x += thickness;
      r.size.width -= thickness;
    } else {
      const double thickness = rowArea / r.size.width;
      double x = r.origin.x;
      for (size_t k = next; k < end; ++k) {
        const double length = unit * values[order[k]] / thickness;
        out.push_back({order[k], {{x, r.origin.y}, {length, thickness}}});
        x += length;
      }
      r.origin.y += thickness;
      r.size.height -= thickness;
    }
    next = end;
  }
  return out;
}

namespace {

// The user's number grouping, read once.
const std::locale &userNumbers() {
  static const std::locale locale = [] {
    try {
      return std::locale("");
    } catch (const std::exception &) {  // a locale named but not installed
      return std::locale::classic();
    }
  }();
  return locale;
}

// A branch's series colour as it shows on a tile: each section's and the
// leaf's translucent fill over the last, the one colour growing stronger.
struct Tint {
  int branch = 0;
  double alpha = 0;  // of the colour as laid down so far

  DiagramPaint add(double opacity) {
    alpha += opacity * (1 - alpha);
    return DiagramPaint::faded(DiagramRole::series(branch), opacity);
  }
};

struct Painter {
  const Tree &tree;
  DiagramText small;
  ValueFormat format;
  const std::locale &numbers;
  DiagramScene scene{{kWidth, kHeight}};
  std::vector<std::u16string> entries;
  // Nodes whose name no tile shows: the description names them and a line
  // below the map counts them, so that none is lost without word.
  size_t unnamed = 0;

  std::string value(double v) const { return format(v, numbers); }

  CSSStyle style(size_t node) const {
    CSSStyle out;
    const std::string &list = tree.classes[node];
    for (size_t from = 0; from < list.size();) {
      const size_t start = list.find_first_not_of(" \t", from);
      if (start == std::string::npos) break;
      const size_t end = std::min(list.find_first_of(" \t", start), list.size());
      if (const auto found = tree.styles.find(list.substr(start, end - start)); found != tree.styles.end())
        out.merge(found->second);
      from = end;
    }
    return out;
  }

  // The small text wrapping at `width` instead when that is narrower.
  DiagramText narrowed(double width) const {
    DiagramText out = small;
    out.maxWidth = std::min(out.maxWidth, width);
    return out;
  }

  void add(std::vector<DiagramItem> items) {
    for (DiagramItem &item : items) scene.items.push_back(std::move(item));
  }

  // A label's ink: its own style's colour, else one that reads on the
  // custom fill under it (its own, or the nearest section's it lies on),
  // else the better of text and paper on the branch's tint under it: the
  // page's text on a mid tint of a dark page reads at barely 3 : 1.
  static DiagramPaint ink(const CSSStyle &style, const std::optional<graphics::Color> &backdrop, const Tint &tint) {
    if (style.textColor) return *style.textColor;
    const std::optional<graphics::Color> under = within(style, backdrop);
    if (under) return readableOn(*under);
    if (style.fill) return DiagramStyles::textPaint(style);
    return DiagramPaint::contrastingRole(DiagramRole::series(tint.branch), tint.alpha);
  }

  // An opaque fill looks the same on every page: black or white, whichever
  // reads better, reads at 4.6 : 1 at least, where the page's own text or
  // paper may not (light text on a mid red of a dark page). A translucent
  // fill mixes with the paper: the better of text and paper on it.
  static DiagramPaint readableOn(const graphics::Color &fill) {
    if (fill.alpha < 1) return DiagramPaint::contrasting(fill);
    const graphics::Color black = graphics::Color::rgb(0, 0, 0), white = graphics::Color::rgb(1, 1, 1);
    return DiagramPaint::custom(graphics::Color::contrast(fill, black) >= graphics::Color::contrast(fill, white) ? black
                                                                                                               : white);
  }

  static std::optional<graphics::Color> within(const CSSStyle &style, const std::optional<graphics::Color> &backdrop) {
    return style.fill && style.fill->kind == DiagramPaint::Kind::custom ? style.fill->color : backdrop;
  }

  // Inside a section of a custom fill a node of no fill of its own keeps
  // that fill, drawn once: the branch's translucent series colour over it
  // would muddy the class's colour.
  void frame(const Rect &r, const CSSStyle &style, const std::optional<graphics::Color> &backdrop, Tint &tint,
             double opacity, DiagramPaint stroke) {
    const std::optional<DiagramPaint> shown =
        style.fill ? style.fill : backdrop ? std::nullopt : std::optional(tint.add(opacity));
    scene.items.push_back(SceneParts::shape(Path::rect(r.insetBy(1, 1)), shown, style.stroke.value_or(stroke),
                                            style.strokeWidth.value_or(1)));
  }

  // One section's frame and header; its children's tiles, in element order.
  std::vector<Tile> section(size_t node, const Rect &r, Tint &tint, std::optional<graphics::Color> &backdrop) {
    const CSSStyle s = style(node);
    DiagramText::Block header = small.block(tree.names[node], false, true);
    // The header shows only inside its band, a third of the section at
    // most, never over the children below it; a name too wide for a
    // narrow section wraps to the section's width.
    const auto fits = [&](const DiagramText::Block &b) {
      return b.size.width < r.size.width - 8 && b.size.height + 3 <= std::min(r.size.height / 3, b.size.height + 6);
    };
    bool shown = fits(header);
    if (!shown && r.size.width > 9) {
      DiagramText::Block narrow = narrowed(r.size.width - 9).block(tree.names[node], false, true);
      if (fits(narrow)) header = std::move(narrow), shown = true;
    }
    frame(r, s, backdrop, tint, kSectionOpacity, DiagramPaint::of(DiagramRole::series(tint.branch)));
    const double band = std::min(r.size.height / 3, header.size.height + 6);
    if (shown)
      add(header.leftItems({r.minX() + 6, r.minY() + 3}, ink(s, backdrop, tint)));
    else
      unshown(node);
    backdrop = within(s, backdrop);
    scene.labels.push_back({unicode::decodeUtf8(tree.names[node]), r});
    const Rect inner{{r.minX() + kMargin, r.minY() + band},
                     {r.size.width - 2 * kMargin, r.size.height - band - kMargin}};
    return place(tree.children[node], inner);
  }

  void leaf(size_t node, const Rect &r, Tint tint, const std::optional<graphics::Color> &backdrop) {
    const std::string shown = value(tree.sums[node]);
    entries.push_back(unicode::decodeUtf8(tree.names[node] + " " + shown));
    if (tooSmall(r, kSmallest)) {
      ++unnamed;
      return;
    }
    const CSSStyle s = style(node);
    frame(r, s, backdrop, tint, kLeafOpacity, DiagramPaint::of(Role::labelBackground));
    const Rect inset = r.insetBy(1, 1);
    // The value's line alone is one line high: a lower tile is not worth
    // typesetting (the many tiny tiles of a large treemap).
    const double line = (small.font.ascent() + small.font.descent()) * 1.2;
    bool named = false;
    if (line < inset.size.height - 4) {
      // Name over value; in a tile too low for two lines, both on one
      // line; else the name alone.
      const auto fits = [&](const DiagramText::Block &b) {
        return b.size.width < inset.size.width - 4 && b.size.height < inset.size.height - 4;
      };
      const std::string &name = tree.names[node];
      const bool twoLines = 2 * line < inset.size.height - 4;
      std::optional<DiagramText::Block> label =
          small.block(twoLines ? name + "\n" + shown : name + " " + shown, false, false);
      if (!fits(*label)) label = small.block(name, false, false);
      // A tile narrower than the name's line wraps it to the tile: a tall
      // narrow tile has room for a name of several lines.
      if (!fits(*label) && inset.size.width > 5) {
        const DiagramText narrow = narrowed(inset.size.width - 5);
        label = narrow.block(twoLines ? name + "\n" + shown : name, false, false);
        if (!fits(*label) && twoLines) label = narrow.block(name, false, false);
      }
      if (fits(*label) && readsAsAName(*label)) {
        add(label->items({inset.midX(), inset.midY()}, ink(s, backdrop, tint)));
        named = true;
      }
    }
    if (!named) ++unnamed;
    scene.labels.push_back({unicode::decodeUtf8(tree.names[node]), inset});
  }

  // A section whose header is not drawn: named in the description.
  void unshown(size_t section) {
    entries.push_back(unicode::decodeUtf8(tree.names[section]));
    ++unnamed;
  }

  // A section too small to draw, and all it holds that has a size.
  void unshownSubtree(size_t section) {
    std::vector<size_t> stack{section};
    while (!stack.empty()) {
      const size_t node = stack.back();
      stack.pop_back();
      if (!(tree.sums[node] > 0)) continue;
      if (tree.children[node].empty()) {
        entries.push_back(unicode::decodeUtf8(tree.names[node] + " " + value(tree.sums[node])));
        ++unnamed;
        continue;
      }
      unshown(node);
      for (size_t i = tree.children[node].size(); i-- > 0;) stack.push_back(tree.children[node][i]);
    }
  }

  std::vector<Tile> place(const std::vector<size_t> &nodes, const Rect &in) const {
    std::vector<double> values;
    for (size_t node : nodes) values.push_back(tree.sums[node]);
    std::vector<Tile> out = squarify(values, in);
    for (Tile &t : out) t.item = nodes[t.item];
    std::sort(out.begin(), out.end(), [](const Tile &a, const Tile &b) { return a.item < b.item; });
    return out;
  }

  // Every placed node and its subtree, depth first in element order. A
  // stack of its own: sections shrink by at least 3 points a level, but a
  // worker's stack is small.
  void draw(const std::vector<Tile> &top) {
    struct Visit {
      Tile tile;
      Tint tint;
      std::optional<graphics::Color> backdrop;  // the nearest custom section fill around it
    };
    std::vector<Visit> stack;
    for (size_t i = top.size(); i-- > 0;) stack.push_back({top[i], {int(i), 0}, std::nullopt});
    while (!stack.empty()) {
      Visit v = stack.back();
      stack.pop_back();
      const size_t node = v.tile.item;
      if (tree.children[node].empty()) {
        leaf(node, v.tile.rect, v.tint, v.backdrop);
        continue;
      }
      if (tooSmall(v.tile.rect, kSmallest)) {
        unshownSubtree(node);
        continue;
      }
      const std::vector<Tile> inner = section(node, v.tile.rect, v.tint, v.backdrop);
      for (size_t i = inner.size(); i-- > 0;) stack.push_back({inner[i], v.tint, v.backdrop});
    }
  }
};

}  // namespace

namespace {

constexpr int kMostDecimals = 20;

// `value` in fixed notation with `decimals` digits after the point, halves
// rounded away from zero as money is; its whole digits grouped as `numbers`
// groups them (by threes with "," where it has no grouping: the C locale),
// or not at all without it.
std::string fixed(double value, int decimals, const std::locale *numbers) {
  decimals = std::clamp(decimals, 0, kMostDecimals);
  const double scale = std::pow(10.0, decimals);
  // Past 2^53 a double holds no fraction left to round.
  const double rounded = std::fabs(value * scale) < 0x1p53 ? std::round(value * scale) / scale : value;
  char buffer[400];  // the largest double has 309 digits, then the point and the decimals
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(rounded), std::chars_format::fixed, decimals).ptr;
  const std::string_view text(buffer, size_t(end - buffer));
  const size_t point = std::min(text.find('.'), text.size());
  const std::string_view digits = text.substr(0, point);
  std::string out = rounded < 0 ? "-" : "";
  char mark = '.';
  if (!numbers) {
    out.append(digits);
  } else {
    const auto &punct = std::use_facet<std::numpunct<char>>(*numbers);
    std::string grouping = punct.grouping();
    char separator = punct.thousands_sep();
    // No grouping (the C locale), or a separator that is no character of
    // its own (a byte of a longer UTF-8 sequence): thousands and ",".
    if (grouping.empty() || grouping[0] <= 0 || separator <= ' ' || (unsigned char)separator >= 0x80)
      grouping = "\3", separator = ',';
    mark = punct.decimal_point();
    if (mark <= ' ' || (unsigned char)mark >= 0x80 || mark == separator) mark = separator == '.' ? ',' : '.';
    // The groups from the right, the last size repeating; CHAR_MAX or a
    // size of 0 or less leaves the rest ungrouped.
    std::vector<size_t> cuts;
    size_t group = 0, at = digits.size();
    for (;;) {
      const char size = grouping[std::min(group, grouping.size() - 1)];
      if (size <= 0 || size == CHAR_MAX || at <= size_t(size)) break;
      at -= size_t(size);
      cuts.push_back(at);
      ++group;
    }
    size_t from = 0;
    for (size_t k = cuts.size(); k-- > 0;) {
      out.append(digits, from, cuts[k] - from);
      out += separator;
      from = cuts[k];
    }
    out.append(digits, from);
  }
  if (point < text.size()) out.append(1, mark).append(text.substr(point + 1));
  return out;
}

}  // namespace

std::string grouped(double value, const std::locale &numbers, int decimals) { return fixed(value, decimals, &numbers); }

ValueFormat::ValueFormat(std::string_view text)
    : prefix(text.starts_with('$') ? "$" : ""), group(text.find(',') != std::string_view::npos) {
  const size_t point = text.find('.');
  if (point == std::string_view::npos) return;
  int n = 0;
  const char *first = text.data() + point + 1, *last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(first, last, n);
  if (end != first) decimals = ec == std::errc() ? std::min(n, kMostDecimals) : kMostDecimals;
}

std::string ValueFormat::operator()(double v, const std::locale &numbers) const {
  if (!std::isfinite(v) || (!group && !decimals)) return prefix + ChartLayouts::format(v);
  if (decimals) return prefix + fixed(v, *decimals, group ? &numbers : nullptr);
  if (v == std::round(v)) return prefix + grouped(v, numbers);
  // Six significant digits, as ChartLayouts::format shows a fraction, but
  // in fixed notation: an exponent never stands beside grouped digits.
  const int shown = std::clamp(5 - int(std::floor(std::log10(std::fabs(v)))), 0, kMostDecimals);
  std::string out = grouped(v, numbers, shown);
  size_t zeros = 0;
  while (zeros < size_t(shown) && out[out.size() - 1 - zeros] == '0') ++zeros;
  // Trailing zeros go, and the point with them when no digit is left.
  out.resize(out.size() - zeros - (shown > 0 && zeros == size_t(shown) ? 1 : 0));
  return prefix + out;
}

DiagramScene treemap(const DiagramSource &source, const DiagramText &text) {
  return treemap(source, text, userNumbers());
}

DiagramScene treemap(const DiagramSource &source, const DiagramText &text, const std::locale &numbers) {
  const Tree tree = read(source);
  const auto config = source.config();
  const auto found = config.find("config.treemap.valueFormat");
  Painter p{tree, text.small(), ValueFormat(found == config.end() ? std::string() : found->second), numbers};

  std::vector<Tile> top;
  if (tree.roots.size() == 1 && !tree.children[tree.roots[0]].empty()) {
    const DiagramText::Block title = text.block(tree.names[tree.roots[0]], false, true);
    p.add(title.items({kWidth / 2, title.size.height / 2}, DiagramPaint::of(Role::text)));
    const double below = title.size.height + kTitleGap;
    top = p.place(tree.children[tree.roots[0]], {{0, below}, {kWidth, kHeight - below}});
  } else {
    top = p.place(tree.roots, {{0, 0}, {kWidth, kHeight}});
  }
  p.draw(top);

  std::u16string description = u"Treemap: ";
  for (size_t i = 0; i < p.entries.size(); ++i) description += (i ? u", " : u"") + p.entries[i];
  p.scene.description = std::move(description);
  DiagramBudget::addMoreLine(p.scene, text, p.unnamed, u"name whose tile is too small to show it",
                             u"names whose tiles are too small to show them");
  return std::move(p.scene);
}

}  // namespace lumard::FigureLayouts
