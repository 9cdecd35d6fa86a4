// Measuring and placing a block diagram's grids: members fill a row's
// columns, the grid's gaps apart, and wrap when it is full; a composite's
// grid sits 10 inside its border, below its title. A grid has at most the
// budget's columns, given or not, and a grid that chooses its own columns
// wraps before its row is wider than that many labels: a row of more would
// shrink each to a sliver on the page.
#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "engine/diagram/block/BlockLayout.h"
#include "engine/diagram/common/Ancestry.h"
#include "engine/diagram/common/DiagramBudget.h"

namespace lumard::BlockLayout {

namespace {

constexpr int64_t top = -1;

// The given column count: the first header's `b` for the top level, a
// composite's own `b`; none when absent or "automatic" (all bits set).
std::optional<int> columnsOf(const DiagramSource &source, int64_t key) {
  uint32_t b = UINT32_MAX;
  if (key == top) {
    for (const LumardDiagramElement &e : source.elements)
      if (e.kind == header) {
        b = e.b;
        break;
      }
  } else {
    b = source.elements[size_t(key)].b;
  }
  if (b == UINT32_MAX) return std::nullopt;
  return int(std::min<uint32_t>(b, INT32_MAX));
}

double titleRoomOf(const Grid &grid, int64_t key) {
  if (key == top) return 0;
  auto found = grid.titleRoom.find(uint32_t(key));
  return found == grid.titleRoom.end() ? 0 : found->second;
}

const std::vector<uint32_t> &membersOf(const Grid &grid, int64_t key) {
  static const std::vector<uint32_t> none;
  auto found = grid.children.find(key);
  return found == grid.children.end() ? none : found->second;
}

graphics::Size memberSize(const DiagramSource &source, const Grid &grid, uint32_t member) {
  const LumardDiagramElement &e = source.elements[member];
  if (e.flags & composite) {
    auto found = grid.measured.find(member);
    return found == grid.measured.end() ? graphics::Size{40, 30} : found->second.size;
  }
  if (e.flags & space) return {20, 20};
  auto found = grid.natural.find(member);
  return found == grid.natural.end() ? graphics::Size{40, 30} : found->second;
}

// The width one of C columns needs for every member to fit its span.
double columnWidthOf(const DiagramSource &source, const Grid &grid, const std::vector<uint32_t> &members, int C,
                     double gap) {
  double width = 20;
  for (uint32_t member : members) {
    const int s = span(source.elements[member].value, C);
    width = std::max(width, (memberSize(source, grid, member).width - (s - 1) * gap) / s);
  }
  return width;
}

Measured measure(const DiagramSource &source, const Grid &grid, int64_t key, double widest) {
  const std::vector<uint32_t> &members = membersOf(grid, key);
  const double down = grid.down(key);
  Measured m;
  int columns = 0;
  if (std::optional<int> given = columnsOf(source, key)) {
    columns = *given;
  } else {
    int64_t sum = 0;
    for (uint32_t member : members) sum += span(source.elements[member].value, INT32_MAX);
    columns = int(std::min<int64_t>(sum, INT32_MAX));
  }
  m.columns = std::clamp<int>(columns, 1, int(DiagramBudget::columns));
  m.columnWidth = columnWidthOf(source, grid, members, m.columns, grid.gap);
  // A row of its own choosing wraps before it grows past its share of the
  // widest row a page still shows legibly; a given count is the writer's.
  const double inset = key == top ? 0 : 20;
  while (!columnsOf(source, key) && m.columns > 1 &&
         inset + m.columns * m.columnWidth + grid.gapsBefore(key, m.columns - 1) > widest) {
    --m.columns;
    m.columnWidth = columnWidthOf(source, grid, members, m.columns, grid.gap);
  }
  const int C = m.columns;
  m.rows.emplace_back();
  int used = 0;
  for (uint32_t member : members) {
    const int s = span(source.elements[member].value, C);
    if (used + int64_t(s) > C && !m.rows.back().empty()) {
      m.rows.emplace_back();
      used = 0;
    }
    m.rows.back().push_back(member);
    used += s;
  }
  double heights = 0;
  for (const auto &row : m.rows) {
    double h = 0;
    for (uint32_t member : row) h = std::max(h, memberSize(source, grid, member).height);
    m.rowHeights.push_back(h);
    heights += h;
  }
  // A composite is at least as wide as its title and a margin each side:
  // its outline would otherwise strike the title through.
  double titleWidth = 0;
  if (auto title = key == top ? grid.titleWidth.end() : grid.titleWidth.find(uint32_t(key)); title != grid.titleWidth.end())
    titleWidth = title->second + inset;
  m.size = {std::max(inset + grid.gapsBefore(key, C - 1) + C * m.columnWidth, titleWidth),
            titleRoomOf(grid, key) + inset + double(m.rows.size() - 1) * down + heights};
  return m;
}

// The gaps before each of C columns of grid `key`, added up (C of them,
// then their sum): its gaps, and the room its labels wish for besides as
// far as `room` (the width its columns leave) allows, all of it where it
// can, else each the same share.
std::vector<double> gapsOf(const Grid &grid, int64_t key, int C, double room) {
  std::vector<double> gaps(size_t(std::max(C - 1, 0)));
  double sum = 0;
  for (int c = 0; c + 1 < C; ++c) sum += gaps[size_t(c)] = grid.across(key, c);
  if (auto wish = grid.gapWish.find(key); wish != grid.gapWish.end()) {
    std::vector<double> more(gaps.size(), 0);
    double wanted = 0;
    for (size_t c = 0; c < gaps.size() && c < wish->second.size(); ++c)
      wanted += more[c] = std::max(0.0, wish->second[c] - gaps[c]);
    const double share = wanted > 0 ? std::clamp((room - sum) / wanted, 0.0, 1.0) : 0;
    for (size_t c = 0; c < gaps.size(); ++c) gaps[c] += more[c] * share;
  }
  std::vector<double> before{0};
  for (double g : gaps) before.push_back(before.back() + g);
  return before;
}

void place(const DiagramSource &source, Grid &grid, int64_t key, const graphics::Rect &in) {
  auto found = grid.measured.find(key);
  if (found == grid.measured.end()) return;
  const Measured &m = found->second;
  const double down = grid.down(key);
  const double u = key == top ? 0 : 10;
  const double room = titleRoomOf(grid, key);
  const graphics::Rect content{{in.minX() + u, in.minY() + u + room},
                               {in.width() - 2 * u, in.height() - 2 * u - room}};
  const int C = m.columns;
  const std::vector<double> before = gapsOf(grid, key, C, content.width() - C * m.columnWidth);
  const double columnWidth = std::max(m.columnWidth, (content.width() - before.back()) / C);
  double y = content.minY();
  for (size_t r = 0; r < m.rows.size(); ++r) {
    int column = 0;
    std::vector<bool> spanned(size_t(std::max(C - 1, 0)), false);
    for (uint32_t member : m.rows[r]) {
      const int s = span(source.elements[member].value, C);
      const double x = content.minX() + column * columnWidth + before[size_t(column)];
      grid.frames[member] = {{x, y},
                             {s * columnWidth + before[size_t(column + s - 1)] - before[size_t(column)],
                              m.rowHeights[r]}};
      grid.cells[member] = {column, s};
      for (int c = column; c < column + s - 1 && c < C - 1; ++c) spanned[size_t(c)] = true;
      column += s;
    }
    const double next = r + 1 < m.rows.size() ? y + m.rowHeights[r] + down : std::max(y + m.rowHeights[r], content.maxY());
    for (int c = 0; c + 1 < C; ++c)
      if (!spanned[size_t(c)])
        grid.strips.push_back({key, c,
                               {{content.minX() + (c + 1) * columnWidth + before[size_t(c)], y},
                                {before[size_t(c + 1)] - before[size_t(c)], next - y}}});
    y += m.rowHeights[r] + down;
  }
}

}  // namespace

int span(float value, int columns) {
  // Not finite or out of range: the parser writes whole spans, so anything
  // else counts as the smallest span.
  const double v = std::isfinite(value) ? std::trunc(double(value)) : 1;
  const int64_t s = v >= 2 ? int64_t(std::min(v, 2147483647.0)) : 1;
  return int(std::min<int64_t>(s, std::max(columns, 1)));
}

void measureAndPlace(const DiagramSource &source, Grid &grid) {
  std::vector<int> parents(source.elements.size(), -1);
  for (const auto &[key, members] : grid.children)
    if (key != top)
      for (uint32_t member : members) parents[member] = int(key);
  const Ancestry ancestry(std::move(parents));
  // Outermost first, each composite's share of the widest row: the spans it
  // takes of its parent's given columns, gaps and border kept out. A parent
  // that chooses its own columns wraps round whatever its members need, so
  // passes on its share less its border.
  std::unordered_map<int64_t, double> widest{{top, widestRow}};
  for (int v : ancestry.order) {
    const LumardDiagramElement &e = source.elements[size_t(v)];
    if (e.kind != block || !(e.flags & composite)) continue;
    const int64_t parent = ancestry.parent[size_t(v)] < 0 ? top : ancestry.parent[size_t(v)];
    const double inside = widest.at(parent) - (parent == top ? 0 : 20);
    const std::optional<int> given = columnsOf(source, parent);
    if (!given) {
      widest[v] = inside;
      continue;
    }
    const int C = std::clamp<int>(*given, 1, int(DiagramBudget::columns)), s = span(e.value, C);
    const double column = (inside - grid.gapsBefore(parent, C - 1)) / C;
    widest[v] = s * column + (s - 1) * grid.gap;
  }
  // Innermost grids first, so a composite's size is known to its parent.
  for (auto it = ancestry.order.rbegin(); it != ancestry.order.rend(); ++it) {
    const uint32_t v = uint32_t(*it);
    if (source.elements[v].kind == block && (source.elements[v].flags & composite))
      grid.measured[v] = measure(source, grid, v, widest.at(v));
  }
  grid.measured[top] = measure(source, grid, top, widestRow);
  grid.strips.clear();
  place(source, grid, top, {{0, 0}, grid.measured[top].size});
  for (int v : ancestry.order) {
    auto frame = grid.frames.find(uint32_t(v));
    if (frame == grid.frames.end() || !grid.measured.count(v)) continue;
    const graphics::Rect in = frame->second;  // placing adds frames
    place(source, grid, v, in);
  }
}

graphics::Rect shownExtent(const DiagramSource &source, const Grid &grid) {
  std::optional<graphics::Rect> out;
  for (uint32_t member : membersOf(grid, top)) {
    auto frame = grid.frames.find(member);
    if (frame == grid.frames.end() || (source.elements[member].flags & space)) continue;
    out = out ? out->unionWith(frame->second) : frame->second;
  }
  auto whole = grid.measured.find(top);
  return out ? *out : graphics::Rect{{0, 0}, whole == grid.measured.end() ? graphics::Size{} : whole->second.size};
}

}  // namespace lumard::BlockLayout
