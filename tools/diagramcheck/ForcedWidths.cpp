#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>

#include "LayeredRows.h"
#include "LayoutChecks.h"
#include "engine/diagram/common/Ancestry.h"
#include "engine/diagram/block/BlockLayout.h"
#include "engine/diagram/c4/C4Layout.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/outline/OutlineLayouts.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/diagram/sequence/SequenceLayout.h"
#include "engine/style/PageLayoutStyle.h"

namespace lumard::diagramcheck {

namespace {

using K = DiagramSource::Kind;
using Element = LumardDiagramElement;

double width(const DiagramText &text, const DiagramSource &source, LumardStr s, bool bold = false) {
  return text.block(source.text(s), false, bold).size.width;
}

DiagramText wrappingAt(const DiagramText &text, double wrap) {
  DiagramText out = text;
  out.maxWidth = wrap;
  return out;
}

// Participants stand side by side in the source's order, each header as
// wide as its name (never wrapped) and 50 apart; a message's label keeps
// its two ends apart and clear of its number's mark, an arrow that meets a
// created participant's header ends at its drawing, a note pushes its
// neighbour, a box its members apart for its title. The columns are placed
// as those rules place them.
double sequenceWidth(const DiagramSource &source, const DiagramText &text) {
  const std::map<std::string, std::string> config = source.config();
  const auto is = [&](const char *key) {
    const auto at = config.find(key);
    return at != config.end() && at->second == "true";
  };
  const DiagramText names = wrappingAt(text, 100000);
  const DiagramText messages = wrappingAt(text, is("config.sequence.wrap") || is("config.wrap") ? 200 : 100000);
  const DiagramText forced = wrappingAt(text, 200);
  constexpr uint8_t participant = 0, message = 1, note = 2, activation = 3, box = 7;
  std::map<uint32_t, size_t> actorOf;
  std::vector<SequenceLayout::Actor> actors;
  std::vector<std::optional<uint32_t>> boxOf;
  // Each box's title width and its first and last member.
  struct Members {
    double title = 0;
    size_t first = SIZE_MAX, last = 0;
  };
  std::map<uint32_t, Members> boxes;
  for (uint32_t k = 0; k < source.elements.size(); ++k) {
    const Element &e = source.elements[k];
    if (e.kind == box) boxes[k].title = width(text, source, e.label, true);
    if (e.kind != participant) continue;
    actorOf[k] = actors.size();
    SequenceLayout::Actor a;
    a.width = std::max(width(names, source, e.label) + 20, 150.0);
    a.symbol = e.shape >= 8 ? SequenceLayout::Symbol::participant : SequenceLayout::Symbol(e.shape);
    a.created = e.flags & 2;
    const auto in = boxes.find(e.parent);
    boxOf.push_back(in != boxes.end() ? std::optional(e.parent) : std::nullopt);
    if (in != boxes.end()) {
      in->second.first = std::min(in->second.first, actors.size());
      in->second.last = actors.size();
    }
    actors.push_back(a);
  }
  if (actors.empty()) return 0;
  const size_t n = actors.size();
  const auto w = [&](size_t i) { return actors[i].width; };
  struct Apart {
    size_t from, to;
    double distance;
  };
  std::vector<Apart> rules;
  const auto neighbours = [&](size_t i) { return w(i - 1) / 2 + w(i) / 2 + 50 + (boxOf[i - 1] != boxOf[i] ? 20 : 0); };
  for (size_t i = 1; i < n; ++i) rules.push_back({i - 1, i, neighbours(i)});
  const auto actor = [&](uint32_t element) -> std::optional<size_t> {
    const auto at = actorOf.find(element);
    return at == actorOf.end() ? std::nullopt : std::optional(at->second);
  };
  // Beside a lifeline: a self message's label right of it, a note left or
  // right of it (participant, how far, which side).
  struct Beside {
    size_t actor;
    double reach;
    bool right;
  };
  std::vector<Beside> beside;
  std::vector<bool> placed(n, false);
  SequenceLayout::BarRoom bars(n);
  for (const Element &e : source.elements) {
    const std::optional<size_t> i = actor(e.a), j = actor(e.b);
    if (e.kind == activation && i) bars.activation(e, *i);
    if ((e.kind != message && e.kind != note) || !i) continue;
    const double w = width(e.flags & 0x40 ? forced : messages, source, e.label) +
                     (e.kind == message && j ? bars.message(e, *i, *j) : 0);
    double header = 0;
    for (const auto &[p, q] : {std::pair{j, i}, std::pair{i, j}}) {
      if (e.kind != message || !p || !q || !actors[*p].created || placed[*p]) continue;
      placed[*p] = true;
      if (*p != *q) header += SequenceLayout::reach(actors[*p], *q > *p);
    }
    const double number = SequenceLayout::numberRoom(text, source, e, 15);
    if (e.kind == message && j && *i == *j) beside.push_back({*i, number + w, true});
    if (e.kind == note && e.extra < 2) beside.push_back({*i, 10 + w + 20, e.extra == 1});
    if (e.kind == message && j && *i == *j && *i + 1 < n) rules.push_back({*i, *i + 1, w + 45 + number + actors[*i + 1].width / 2});
    else if (e.kind == message && j && *i != *j)
      rules.push_back({std::min(*i, *j), std::max(*i, *j), w + 2 * SequenceLayout::numberRoom(text, source, e, 20) + header});
    else if (e.kind == note && e.extra == 1 && *i + 1 < n) rules.push_back({*i, *i + 1, w + 45});
    else if (e.kind == note && e.extra == 0 && *i > 0) rules.push_back({*i - 1, *i, w + 45});
    else if (e.kind == note && e.extra == 2 && j && *j != *i)
      rules.push_back({std::min(*i, *j), std::max(*i, *j), std::max(w - 30, 0.0)});
  }
  // A box stands 10 outside its members' headers and is as wide as its
  // title: its members stand apart for it, and a lone member's box grows
  // past it and its neighbours stand off.
  double left = -w(0) / 2, right = 0;
  struct Frame {
    size_t first, last;
    double grow;
  };
  std::vector<Frame> frames;
  for (const auto &[element, b] : boxes) {
    if (b.first == SIZE_MAX) continue;
    if (b.last > b.first) rules.push_back({b.first, b.last, b.title + 20 - w(b.first) / 2 - w(b.last) / 2});
    const double grow = b.last == b.first ? std::max(0.0, (b.title + 20 - w(b.first)) / 2) : 0;
    frames.push_back({b.first, b.last, grow});
    if (grow <= 0) continue;
    if (b.first > 0) rules.push_back({b.first - 1, b.first, neighbours(b.first) + grow});
    if (b.last + 1 < n) rules.push_back({b.last, b.last + 1, neighbours(b.last + 1) + grow});
  }
  std::stable_sort(rules.begin(), rules.end(), [](const Apart &a, const Apart &b) { return a.to < b.to; });
  std::vector<double> centre(n, 0);
  for (size_t i = 1; i < n; ++i) centre[i] = centre[i - 1] + w(i - 1) / 2 + w(i) / 2 + 50;
  for (const Apart &r : rules)
    if (const double short_ = r.distance - (centre[r.to] - centre[r.from]); short_ > 0)
      for (size_t i = r.to; i < n; ++i) centre[i] += short_;
  right = centre[n - 1] + w(n - 1) / 2;
  for (const Frame &f : frames) {
    left = std::min(left, centre[f.first] - w(f.first) / 2 - 10 - f.grow);
    right = std::max(right, centre[f.last] + w(f.last) / 2 + 10 + f.grow);
  }
  for (const Beside &b : beside) {
    if (b.right) right = std::max(right, centre[b.actor] + b.reach);
    else left = std::min(left, centre[b.actor] - b.reach);
  }
  return right - left;
}

// A horizontal timeline's periods stand in one row, 170 wide and 16
// apart; a vertical one is 394 wide.
double timelineWidth(const DiagramSource &source, const DiagramText &) {
  const auto first = std::find_if(source.elements.begin(), source.elements.end(),
                                  [](const Element &e) { return e.kind == 0; });
  if (first != source.elements.end() && first->extra == 1) return 394;
  const auto periods = std::count_if(source.elements.begin(), source.elements.end(),
                                     [](const Element &e) { return e.kind == 2; });
  return double(periods) * 186 - 16;
}

// An event model's frames stand in one row of columns 174 apart, in the
// source's order, after the column of lane captions.
double eventModelWidth(const DiagramSource &source, const DiagramText &text) {
  const DiagramText captions = text.small(0.85, 160);
  double column = 0;
  for (const char *caption : {"UI / automation", "Commands / read models", "Events"})
    column = std::max(column, captions.block(caption, false, true).size.width);
  const auto frames = std::count_if(source.elements.begin(), source.elements.end(),
                                    [](const Element &e) { return e.kind == 0; });
  return double(frames) * 174 + column + 20;
}

// Categories stand in pairs along the spine, each pair as far from the
// next as its wider category's causes reach plus the run of a bone, whose
// slant the longest cause list sets; the effect's box ends the spine.
double ishikawaWidth(const DiagramSource &source, const DiagramText &text) {
  const OutlineLayouts::Tree tree(source);
  const std::optional<uint32_t> root = tree.root();
  if (!root) return 0;
  const DiagramText causes = wrappingAt(text, 180);
  std::vector<double> extents;
  size_t longest = 0;
  for (uint32_t category : tree.of(*root)) {
    double extent = width(text, source, source.elements[category].label, true);
    size_t count = 0;
    std::vector<std::pair<uint32_t, int>> stack;
    for (auto it = tree.of(category).rbegin(); it != tree.of(category).rend(); ++it) stack.push_back({*it, 0});
    while (!stack.empty()) {
      const auto [node, depth] = stack.back();
      stack.pop_back();
      ++count;
      extent = std::max(extent, depth * 16 + width(causes, source, source.elements[node].label));
      for (auto it = tree.of(node).rbegin(); it != tree.of(node).rend(); ++it) stack.push_back({*it, depth + 1});
    }
    extents.push_back(extent + 40);
    longest = std::max(longest, count);
  }
  const double line = (text.font.ascent() + text.font.descent()) * 1.2 + 6;
  const double run = 0.45 * (line * double(std::max<size_t>(3, longest + 1)) + 20);
  double spine = 30;
  for (size_t k = 0; k < extents.size(); k += 2)
    spine += run + std::max(extents[k], k + 1 < extents.size() ? extents[k + 1] : 0);
  return spine + width(text, source, source.elements[*root].label, true) + 30;
}

// A mind map grows sideways: each level stands 50 beyond its parent's
// outer edge, the first 75 beyond the root's, the first half of the
// root's children to the right and the rest to the left.
double mindmapWidth(const DiagramSource &source, const DiagramText &text) {
  const OutlineLayouts::Tree tree(source);
  const std::optional<uint32_t> root = tree.root();
  if (!root) return 0;
  const auto node = [&](uint32_t v) { return OutlineLayouts::mindmapNodeSize(source, text, v, v == *root).width; };
  // How far a subtree reaches from its node's inner edge, deepest first
  // so that no walk recurses.
  std::map<uint32_t, double> reach;
  std::vector<std::pair<uint32_t, bool>> walk{{*root, false}};
  while (!walk.empty()) {
    const auto [v, done] = walk.back();
    walk.pop_back();
    if (!done) {
      walk.push_back({v, true});
      for (uint32_t c : tree.of(v)) walk.push_back({c, false});
      continue;
    }
    double beyond = 0;
    for (uint32_t c : tree.of(v)) beyond = std::max(beyond, 50 + reach[c]);
    reach[v] = node(v) + beyond;
  }
  const std::vector<uint32_t> &first = tree.of(*root);
  const size_t right = (first.size() + 1) / 2;
  double sides[2] = {0, 0};
  for (size_t k = 0; k < first.size(); ++k) sides[k < right ? 0 : 1] = std::max(sides[k < right ? 0 : 1], 75 + reach[first[k]]);
  return node(*root) + sides[0] + sides[1];
}

// A railroad rule runs on one track: a sequence's items one after the
// other, a choice as wide as its widest branch, a loop around its item.
double railroadWidth(const DiagramSource &source, const DiagramText &text) {
  enum : uint8_t { rule = 0, terminal, nonterminal, sequence, choice, optional, zeroOrMore, oneOrMore, special };
  const DiagramText small = text.small();
  std::vector<std::vector<uint32_t>> children(source.elements.size());
  for (uint32_t k = 0; k < source.elements.size(); ++k)
    if (source.elements[k].parent < children.size()) children[source.elements[k].parent].push_back(k);
  // Widths of the pieces, children before parents: elements name their
  // parents before them, so a pass from the last element back finds every
  // child measured.
  const auto quotedWidth = [&](LumardStr label) {
    return small.block("\"" + source.text(label) + "\"", false, false).size.width;
  };
  const auto pointedWidth = [&](LumardStr label) {
    const graphics::Size b = small.block(source.text(label), false, false).size;
    return b.width + (b.height + 10) / 2;
  };
  std::vector<double> piece(source.elements.size(), 0);
  double widest = 0;
  for (size_t k = source.elements.size(); k-- > 0;) {
    const Element &e = source.elements[k];
    const std::vector<uint32_t> &kids = children[k];
    double sum = 0, most = 0;
    for (uint32_t c : kids) {
      sum += piece[c];
      most = std::max(most, piece[c]);
    }
    const double first = kids.empty() ? 0 : piece[kids.front()];
    switch (e.kind) {
      // Text to type stands in quotes; a set of characters in a box with
      // pointed ends as deep as half its height.
      case terminal: piece[k] = (e.flags & 1 ? pointedWidth(e.label) : quotedWidth(e.label)) + 20; break;
      case nonterminal: piece[k] = width(small, source, e.label) + 20; break;
      // A predicate's bold mark stands before the item it tests, padded
      // round both.
      case special:
        piece[k] = kids.empty() ? width(small, source, e.label) + 20 : first + width(text, source, e.label, true) + 18;
        break;
      case sequence: piece[k] = kids.empty() ? 0 : sum + 14 * double(kids.size() - 1); break;
      case choice:
      case optional: piece[k] = most + 40; break;
      case zeroOrMore:
      case oneOrMore: piece[k] = first + 40; break;
      case rule: widest = std::max(widest, first + 52); break;
      default: break;
    }
  }
  return widest;
}

// C4 elements stand on a grid of a fixed count per row (the
// configuration's, else 4), every box of a group as wide as the widest
// one's text (a queue's with its caps beside it), 100 apart; boundaries stand a fixed count to a row (else 2),
// each as wide as what it holds plus its margins.
double c4Width(const DiagramSource &source, const DiagramText &text) {
  constexpr uint8_t element = 1, boundary = 2;
  const std::map<std::string, std::string> config = source.config();
  const auto setting = [&](const char *key, int fallback) {
    const auto at = config.find(key);
    if (at == config.end()) return fallback;
    std::string digits = at->second;
    const bool negative = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '+' || negative)) digits.erase(0, 1);
    if (digits.empty() || digits.size() > 8 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return fallback;
    return negative ? 1 : std::max(1, std::stoi(digits));
  };
  const size_t perRow = size_t(setting("config.c4.c4ShapeInRow", 4));
  const size_t boundariesPerRow = size_t(setting("config.c4.c4BoundaryInRow", 2));
  const size_t n = source.elements.size();
  const auto parentOf = [&](const Element &e) -> int64_t {
    return e.parent < n && source.elements[e.parent].kind == boundary ? int64_t(e.parent) : -1;
  };
  struct Group {
    std::vector<C4Layout::Box> elements;
    std::vector<uint32_t> boundaries;
  };
  std::map<int64_t, Group> groups;
  for (uint32_t k = 0; k < n; ++k) {
    const Element &e = source.elements[k];
    if (e.kind == boundary) groups[parentOf(e)].boundaries.push_back(k);
    if (e.kind == element) groups[parentOf(e)].elements.push_back(C4Layout::elementBox(source, e, text));
  }
  // Widths of groups, inner boundaries first: a boundary is declared before
  // what it holds, so the last declared is measured first.
  std::map<int64_t, double> widths;
  std::vector<int64_t> order{-1};
  for (uint32_t k = 0; k < n; ++k)
    if (source.elements[k].kind == boundary) order.push_back(k);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const Group &g = groups[*it];
    const double columns = double(std::min(g.elements.size(), perRow));
    const double box = C4Layout::groupCell(g.elements).width;
    double content = g.elements.empty() ? 0 : columns * box + (columns - 1) * 100;
    for (size_t i = 0; i < g.boundaries.size(); i += boundariesPerRow) {
      const size_t end = std::min(g.boundaries.size(), i + boundariesPerRow);
      double row = double(end - i - 1) * 100;
      for (size_t k = i; k < end; ++k) row += widths[g.boundaries[k]];
      content = std::max(content, row);
    }
    widths[*it] = *it < 0 ? content : 32 + std::max(content, width(text, source, source.elements[size_t(*it)].label, true));
  }
  return widths[-1];
}

// A block grid with a given column count has that many columns, each as
// wide as the widest member's share of its span, at least 10 apart; a
// composite's grid stands 10 inside its frame, which is as wide as its
// title. The top grid shows only the columns its rows fill: those left
// empty at a row's end are not drawn. A grid that chooses its own columns
// could stand them all in one.
double blockWidth(const DiagramSource &source, const DiagramText &text) {
  using namespace BlockLayout;
  constexpr double gap = 10, inset = 20, least = 20;
  const size_t n = source.elements.size();
  std::optional<uint32_t> topColumns;
  for (const Element &e : source.elements)
    if (e.kind == header) {
      topColumns = e.b;
      break;
    }
  const auto isBlock = [](const Element &e) { return e.kind == block && !(e.flags & superseded); };
  const auto gridOf = [&](const Element &e) -> int64_t {
    return !(e.flags & referencedOnly) && e.parent < n && isBlock(source.elements[e.parent]) ? int64_t(e.parent) : -1;
  };
  // Members' widths and spans by grid, filled from the last element back:
  // a composite comes before its members, so they are measured first.
  std::map<int64_t, std::vector<std::pair<double, float>>> members;
  const auto widthOf = [&](int64_t key, std::optional<uint32_t> given, double frame) {
    double column = least, widest = least;
    const std::vector<std::pair<double, float>> &of = members[key];
    const int C = given && *given != UINT32_MAX ? int(std::clamp<uint32_t>(*given, 1, DiagramBudget::columns)) : 0;
    for (const auto &[w, value] : of) {
      widest = std::max(widest, w);
      if (C) column = std::max(column, (w - (span(value, C) - 1) * gap) / span(value, C));
    }
    int shown = C;
    if (C && key < 0) {
      shown = 0;
      int used = 0;
      for (auto it = of.rbegin(); it != of.rend(); ++it) {
        const int s = span(it->second, C);
        if (used + s > C && used > 0) used = 0;
        used += s;
        shown = std::max(shown, used);
      }
      shown = std::max(shown, 1);
    }
    return frame + (C ? shown * column + (shown - 1) * gap : widest);
  };
  for (size_t k = n; k-- > 0;) {
    const Element &e = source.elements[k];
    if (!isBlock(e)) continue;
    double w = least;
    if (e.flags & composite) {
      const std::string title = source.text(e.label);
      w = widthOf(int64_t(k), e.b, inset);
      if (!title.empty() && title != source.text(e.id)) w = std::max(w, width(text, source, e.label, true) + inset);
    } else if (!(e.flags & space)) {
      w = naturalSize(text, e, source.text(e.label)).width;
    }
    members[gridOf(e)].push_back({w, e.value});
  }
  return widthOf(-1, topColumns, 0);
}

// Architecture nodes stand where their edges' sides put them: an edge from
// one's right side to the other's left sets the other beside it on the
// right, the two boxes 50 apart (wider for a label on the line); a service
// is as wide as its name (its icon at least 56), a junction 10, a group as
// wide as its title plus 24, its widest member or its own longest row,
// and 18 more each side. The longest such row of each group, innermost
// first; none claimed past the drawing budget, where nodes are left out.
double architectureWidth(const DiagramSource &source, const DiagramText &text) {
  constexpr uint8_t group = 0, service = 1, junction = 2, edge = 3;
  constexpr double gap = 50, iconBox = 56, margin = 18, headRoom = 2 * 14;
  const size_t n = source.elements.size();
  const auto isNode = [&](uint32_t k) { return k < n && source.elements[k].kind <= junction; };
  std::vector<int> raw(n, -1);
  size_t nodes = 0, edges = 0;
  for (uint32_t k = 0; k < n; ++k) {
    nodes += isNode(k);
    edges += source.elements[k].kind == edge;
    if (isNode(k) && isNode(source.elements[k].parent)) raw[k] = int(source.elements[k].parent);
  }
  if (nodes > DiagramBudget::elements || edges > DiagramBudget::links) return 0;
  const Ancestry tree(std::move(raw));
  // Each node's group: its nearest group ancestor (-1 the top).
  std::vector<int> groupOf(n, -1), depth(n, 0);
  for (int v : tree.order) {
    const int p = tree.parent[size_t(v)];
    if (p < 0) continue;
    groupOf[size_t(v)] = source.elements[size_t(p)].kind == group ? p : groupOf[size_t(p)];
    depth[size_t(v)] = groupOf[size_t(v)] < 0 ? 0 : depth[size_t(groupOf[size_t(v)])] + 1;
    if (depth[size_t(v)] + 1 > int(DiagramBudget::nesting)) return 0;
  }
  // Per group (n the top) the steps right between its members.
  std::vector<std::vector<std::vector<std::pair<uint32_t, double>>>> rows(n + 1);
  for (const Element &e : source.elements) {
    const int from = e.shape >> 4, to = e.shape & 0xF;
    if (e.kind != edge || !isNode(e.a) || !isNode(e.b) || !((from == 2 && to == 1) || (from == 1 && to == 2))) continue;
    int a = int(e.a), b = int(e.b);
    while (depth[size_t(a)] > depth[size_t(b)]) a = groupOf[size_t(a)];
    while (depth[size_t(b)] > depth[size_t(a)]) b = groupOf[size_t(b)];
    if (a == b) continue;
    while (groupOf[size_t(a)] != groupOf[size_t(b)]) a = groupOf[size_t(a)], b = groupOf[size_t(b)];
    const std::string label = source.text(e.label);
    const double step = label.empty() ? gap : std::max(gap, width(text, source, e.label) + 8 + headRoom);
    const size_t g = groupOf[size_t(a)] < 0 ? n : size_t(groupOf[size_t(a)]);
    if (rows[g].empty()) rows[g].resize(n);
    if (from == 2) rows[g][size_t(a)].push_back({uint32_t(b), step});
    else rows[g][size_t(b)].push_back({uint32_t(a), step});
  }
  std::vector<double> widths(n, -1);
  std::vector<std::vector<uint32_t>> members(n + 1);
  for (int v : tree.order)
    if (isNode(uint32_t(v))) members[groupOf[size_t(v)] < 0 ? n : size_t(groupOf[size_t(v)])].push_back(uint32_t(v));
  // The widest row of a group's members, each member at its width.
  const auto content = [&](size_t g) {
    double widest = 0;
    std::vector<double> of(n, -1);
    for (uint32_t m : members[g]) widest = std::max(widest, of[m] = widths[m]);
    return rows[g].empty() ? widest : std::max(widest, longestPath(of, rows[g]));
  };
  for (auto it = tree.order.rbegin(); it != tree.order.rend(); ++it) {
    const Element &e = source.elements[size_t(*it)];
    if (!isNode(uint32_t(*it))) continue;
    if (e.kind == junction) widths[size_t(*it)] = 10;
    if (e.kind == service) widths[size_t(*it)] = std::max(width(text, source, e.label), iconBox);
    if (e.kind == group)
      widths[size_t(*it)] = 2 * margin + std::max(width(text, source, e.label, true) + 24, content(size_t(*it)));
  }
  return content(n);
}

// What the layered kinds' rows say.
constexpr std::string_view sideways = "the longest chain of nodes side by side";
constexpr std::string_view flowsSideways =
    "a graph the source sets left to right or right to left puts each node of a chain one rank beyond the last, "
    "each as wide as its box and a label's rank between, and never wraps its ranks: the longest chain is as wide as "
    "the source makes it";

}  // namespace

const std::vector<ForcedWidth> &forcedWidths() {
  static const std::vector<ForcedWidth> table = {
      {K::sequence, "the participants' row",
       "participants stand side by side in the source's order, names never wrap and messages wrap only where the "
       "configuration asks: the row is as wide as the source makes it",
       sequenceWidth},
      {K::zenuml, "the participants' row", "as in a sequence diagram, participants stand in one row in the source's order",
       sequenceWidth},
      {K::timeline, "the periods' row",
       "a horizontal timeline sets its periods side by side in the source's order, each box as wide as every other",
       timelineWidth},
      {K::eventmodeling, "the frames' row",
       "an event model is a time axis: every frame is a column of its own, in the source's order", eventModelWidth},
      {K::ishikawa, "the spine of bones",
       "categories stand in pairs along one spine, each pair as far apart as its causes reach and its bones run, "
       "and the longest cause list sets every bone's slant",
       ishikawaWidth},
      {K::mindmap, "the deepest branches on either side",
       "a mind map grows sideways from its root, every level a fixed step beyond its parent", mindmapWidth},
      {K::c4, "the grid's widest row",
       "elements stand on a grid of a fixed count per row, every box of a group as wide as the widest text among "
       "them (a queue's with its caps beside it), a fixed gap apart, and boundaries a fixed count to a row around their grids",
       c4Width},
      {K::block, "the grid's given columns",
       "blocks fill the columns the source gives a grid, every column as wide as the widest block's share of "
       "it, and a composite holds its own grid inside its frame",
       blockWidth},
      {K::architecture, "the longest row of nodes side by side",
       "an edge from one node's right side to another's left sets the other beside it, a gap apart: a chain of "
       "such edges stands in one row, each group at least as wide as what it holds",
       architectureWidth},
      {K::railroad, "the widest rule's track",
       "a rule's expression runs along one track, a sequence's items one after the other", railroadWidth},
      {K::flowchart, sideways, flowsSideways, flowchartRow},
      {K::usecase, sideways, flowsSideways, flowchartRow},
      {K::swimlane, sideways, flowsSideways, flowchartRow},
      {K::agentflow, sideways, flowsSideways, flowchartRow},
      {K::state, sideways, flowsSideways, stateRow},
      {K::classDiagram, sideways, flowsSideways, classRow},
      {K::er, sideways, flowsSideways, erRow},
      {K::requirement, sideways, flowsSideways, requirementRow},
  };
  return table;
}

const ForcedWidth *forcedWidth(DiagramSource::Kind kind) {
  for (const ForcedWidth &row : forcedWidths())
    if (row.kind == kind) return &row;
  return nullptr;
}

// The row's own width and the margin every drawn diagram keeps around it.
double forcedWidthOf(const ForcedWidth &row, const DiagramSource &source) {
  return row.bound(source, DiagramRenderer::labelText(PageLayoutStyle::readerDefault())) +
         2 * DiagramRenderer::sceneMargin;
}

}  // namespace lumard::diagramcheck
