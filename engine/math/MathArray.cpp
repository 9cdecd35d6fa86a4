// Arrays and environments: every matrix, cases, alignment and equation
// environment is one grid of cells with per-environment styles, alignments,
// gaps and struts, horizontal and vertical rules, delimiters and row tags.
// The grid stays sparse: each row keeps only its own cells and each column
// only its width, so a very long row or a very tall column costs what its
// cells cost.
#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "engine/math/MathTypesetter.h"

namespace lumard {
namespace {

using Env = MathTypesetter::Env;
using ColumnAlign = MathTypesetter::ColumnAlign;

bool alignFamily(Env e) { return e == Env::align || e == Env::aligned || e == Env::alignat || e == Env::split; }

bool empty(const MathBox &box) { return box.ops().empty() && box.width == 0; }

bool matrixFamily(Env e) { return e >= Env::matrix && e <= Env::smallmatrix; }

// How an environment is laid out, in ems of the context size.
struct Layout {
  MathStyle::Level cellLevel = MathStyle::text;
  double gap = 1;  // between columns; the align family alternates
  double padding = 0;
  double extraDepth = 0;
  uint32_t left = 0, right = 0;  // delimiters, 0 for none
};

Layout layoutOf(Env e) {
  Layout l;
  switch (e) {
    case Env::array:
      l.padding = 0.5;
      break;
    case Env::darray:
      l.cellLevel = MathStyle::display;
      l.padding = 0.5;
      break;
    case Env::subarray:
      l.cellLevel = MathStyle::script;
      l.padding = 0.5;
      break;
    case Env::pmatrix:
      l.left = '(', l.right = ')';
      break;
    case Env::bmatrix:
      l.left = '[', l.right = ']';
      break;
    case Env::Bmatrix:
      l.left = '{', l.right = '}';
      break;
    case Env::vmatrix:
      l.left = l.right = '|';
      break;
    case Env::Vmatrix:
      l.left = l.right = 0x2016;
      break;
    case Env::smallmatrix:
      l.cellLevel = MathStyle::script;
      l.gap = 0.5556;
      break;
    case Env::cases:
      l.left = '{';
      break;
    case Env::dcases:
      l.cellLevel = MathStyle::display;
      l.left = '{';
      break;
    case Env::rcases:
      l.right = '}';
      break;
    case Env::drcases:
      l.cellLevel = MathStyle::display;
      l.right = '}';
      break;
    case Env::align:
    case Env::aligned:
    case Env::split:
    case Env::alignat:
    case Env::gather:
    case Env::gathered:
    case Env::multline:
      l.cellLevel = MathStyle::display;
      l.gap = 0;
      l.extraDepth = 0.25;
      break;
    case Env::equation:
      l.cellLevel = MathStyle::display;
      l.gap = 0;
      break;
    default:
      break;
  }
  return l;
}

// The gap after column i, in ems.
double gapAfter(Env e, const Layout &l, size_t i) {
  if (e == Env::align || e == Env::aligned || e == Env::split) return i % 2 == 0 ? 0 : 2;
  return l.gap;
}

}  // namespace

MathTypesetter::ColumnSpec MathTypesetter::columnSpec(Env env, std::string_view spec, size_t count) {
  ColumnSpec out;
  if (env == Env::array || env == Env::darray || env == Env::subarray) {
    int depth = 0, pending = 0;
    auto column = [&](ColumnAlign a) {
      out.alignments.push_back(a);
      out.rules.push_back(pending);
      pending = 0;
    };
    for (char c : spec) {
      if (depth > 0) {
        depth += c == '{' ? 1 : c == '}' ? -1 : 0;
        continue;
      }
      switch (c) {
        case 'l':
        case 'p':
        case 'm':
        case 'b':
          column(ColumnAlign::left);
          break;
        case 'c':
          column(ColumnAlign::center);
          break;
        case 'r':
          column(ColumnAlign::right);
          break;
        case '|':
          pending = 1;
          break;
        case ':':
          pending = 2;
          break;
        case '{':
          depth = 1;
          break;
        default:
          break;
      }
    }
    out.rules.push_back(pending);
  } else {
    ColumnAlign all = ColumnAlign::center;
    if (env == Env::cases || env == Env::dcases || env == Env::rcases || env == Env::drcases)
      all = ColumnAlign::left;
    else if (matrixFamily(env))
      all = spec == "l" ? ColumnAlign::left : spec == "r" ? ColumnAlign::right : ColumnAlign::center;
    if (alignFamily(env)) {
      out.alignments.reserve(count);
      for (size_t i = 0; i < count; ++i) out.alignments.push_back(i % 2 == 0 ? ColumnAlign::right : ColumnAlign::left);
    } else {
      out.alignments.assign(count, all);
    }
  }
  if (out.alignments.size() < count) out.alignments.resize(count, ColumnAlign::center);
  out.rules.resize(count + 1, 0);
  return out;
}

struct MathTypesetter::ArrayRow {
  std::vector<MathBox> cells;
  std::optional<MathBox> tag;
  uint32_t rules = 0;
  bool dashed = false;
  double below = 0;  // extra space, in ems
};

MathTypesetter::ArrayRow MathTypesetter::arrayRow(uint32_t row, Env env, const Context &cells) {
  const LumardTexNode &r = list_.nodes[row];
  ArrayRow out;
  out.rules = r.b;
  out.dashed = (r.flags & 3) == 2;
  out.below = std::bit_cast<float>(r.a);
  if (!std::isfinite(out.below)) out.below = 0;
  for (uint32_t child : childrenOf(row)) {
    Row atoms;
    if (list_.nodes[child].kind == LUMARD_TEX_TAG) {
      Context tag = cells;
      tag.style = {MathStyle::text, false};
      collectChildren(child, tag, atoms);
      out.tag = join(atoms, tag, false);
      continue;
    }
    // An empty ordinary first, so that "&= b" spaces its relation as
    // after a symbol.
    if (alignFamily(env) && out.cells.size() % 2 == 1) atoms->push_back(Atom{AtomClass::ord, MathBox{}});
    collectChildren(child, cells, atoms);
    out.cells.push_back(join(atoms, cells, false));
  }
  return out;
}

MathBox MathTypesetter::array(uint32_t node, const Context &context) {
  const LumardTexNode &n = list_.nodes[node];
  const Env env = n.a <= uint32_t(Env::multline) ? Env(n.a) : Env::array;
  const Layout l = layoutOf(env);
  const std::string_view spec = list_.text(n.code, n.font);
  const double s = styleSize(context);
  const double lw = 0.04 * s;
  Context cells = context;
  cells.style = {l.cellLevel, false};

  std::vector<ArrayRow> rows;
  size_t columns = 1;
  for (uint32_t row : childrenOf(node)) {
    rows.push_back(arrayRow(row, env, cells));
    columns = std::max(columns, rows.back().cells.size());
  }
  // A last row of rules alone ("\\ \hline" before \end) closes the grid:
  // no strut, its rules at the bottom.
  const auto rulesOnly = [&](size_t i) {
    const ArrayRow &row = rows[i];
    return i > 0 && i + 1 == rows.size() && row.rules > 0 && row.cells.size() == 1 && empty(row.cells[0]) &&
           !row.tag;
  };
  const ColumnSpec cs = columnSpec(env, spec, columns);

  std::vector<double> widths(columns, 0);
  for (const ArrayRow &row : rows)
    for (size_t i = 0; i < row.cells.size(); ++i) widths[i] = std::max(widths[i], row.cells[i].width);
  // A long equation's first line starts at the left and its last ends at the
  // right, a quad further than the widest line reaches.
  const bool stepped = env == Env::multline && rows.size() > 1;
  if (stepped) widths[0] += 2 * s;

  // Row struts.
  const double R = 1.2 * s * (env == Env::smallmatrix ? 5.0 / 7.0 : 1.0);
  std::vector<std::pair<double, double>> extents;  // ascent, descent
  extents.reserve(rows.size());
  double H = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ArrayRow &row = rows[i];
    double ascent = 0.7 * R, descent = 0.3 * R;
    if (rulesOnly(i)) {
      ascent = 0;
      descent = 3 * lw * (row.rules - 1);
    } else {
      for (const MathBox &cell : row.cells) {
        ascent = std::max(ascent, cell.ascent);
        descent = std::max(descent, cell.descent);
      }
      descent += l.extraDepth * s;
      // Each rule past the first stands 3 lw below the one before: the row
      // makes room for it.
      if (row.rules > 1) ascent += 3 * lw * (row.rules - 1);
    }
    extents.emplace_back(ascent, descent);
    H += ascent + descent + row.below * s;
  }

  // Column positions.
  std::vector<double> starts(columns, 0);
  double x = l.padding * s;
  for (size_t i = 0; i < columns; ++i) {
    if (cs.rules[i] != 0) x += 2 * lw;
    starts[i] = x;
    x += widths[i];
    if (i + 1 < columns) x += gapAfter(env, l, i) * s;
  }
  if (cs.rules[columns] != 0) x += 2 * lw;
  const double end = x;
  const double W = x + l.padding * s;

  // Rows from the top down, centred on the axis.
  const double T = H / 2 + context.font->value(MathTable::axisHeight, context.style);
  MathBox grid;
  std::vector<std::pair<double, bool>> hrules;  // y, dashed
  std::vector<MathTag> tags;
  double top = T;
  for (size_t i = 0; i < rows.size(); ++i) {
    ArrayRow &row = rows[i];
    for (uint32_t k = 0; k < row.rules; ++k) hrules.emplace_back(top - 3 * lw * k, row.dashed);
    const double baseline = top - extents[i].first;
    for (size_t c = 0; c < row.cells.size(); ++c) {
      const MathBox &cell = row.cells[c];
      ColumnAlign align = c < cs.alignments.size() ? cs.alignments[c] : ColumnAlign::center;
      if (stepped && i == 0) align = ColumnAlign::left;
      if (stepped && i + 1 == rows.size()) align = ColumnAlign::right;
      const double offset = align == ColumnAlign::left     ? 0
                            : align == ColumnAlign::center ? (widths[c] - cell.width) / 2
                                                           : widths[c] - cell.width;
      grid.place(cell, starts[c] + offset, baseline);
    }
    row.cells = {};
    if (row.tag) tags.push_back({std::move(*row.tag), baseline});
    top = baseline - extents[i].second - row.below * s;
  }
  for (const auto &[y, dashed] : hrules) {
    graphics::Path path;
    path.moveTo({0, y});
    path.lineTo({W, y});
    grid.append({MathDrawOp::Stroke{std::move(path), lw, dashed, MathInk::text()}});
  }
  // Outer rules stand at the box's edges, where horizontal rules end, with
  // the padding between them and the cells; inner ones in the middle of
  // their column gap.
  for (size_t j = 0; j <= columns; ++j) {
    if (cs.rules[j] == 0) continue;
    const double xj = j == 0 ? (l.padding > 0 ? lw / 2 : starts[0] - lw)
                      : j == columns ? (l.padding > 0 ? W - lw / 2 : end - lw)
                                     : (starts[j - 1] + widths[j - 1] + starts[j]) / 2;
    graphics::Path path;
    path.moveTo({xj, T});
    path.lineTo({xj, T - H});
    grid.append({MathDrawOp::Stroke{std::move(path), lw, cs.rules[j] == 2, MathInk::text()}});
  }
  grid.width = W;
  grid.ascent = std::max(grid.ascent, T);
  grid.descent = std::max(grid.descent, H - T);

  MathBox box;
  if (!l.left && !l.right) {
    box = std::move(grid);
  } else {
    const double height = grid.ascent + grid.descent;
    double at = 0;
    if (l.left) {
      const MathBox left = delimiterAt(l.left, height, context);
      box.place(left, 0, 0);
      at = left.width + 0.1 * s;
    }
    box.place(grid, at, 0);
    at += grid.width;
    if (l.right) {
      const MathBox right = delimiterAt(l.right, height, context);
      at += 0.1 * s;
      box.place(right, at, 0);
      at += right.width;
    }
    box.width = at;
  }
  box.tags = std::move(tags);
  return box;
}

}  // namespace lumard
