// One entity's table, measured and drawn, and the cardinality markers at
// the ends of its relationships.
#include <algorithm>
#include <cmath>
#include <span>

#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/DiagramStyles.h"
#include "engine/diagram/common/GraphDrawing.h"
#include "engine/diagram/edges/EdgeRoutines.h"
#include "engine/diagram/er/ERLayout.h"
#include "engine/diagram/text/TextRows.h"
#include "platform/unicode/Utf.h"

namespace lumard::ERLayout {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

// Parts the keys from the comment inside an attribute's style text: "PK", this character, then
// "row id" gives the keys "PK" and the comment "row id".
constexpr char16_t kUnitSeparator = 0x1f;

// A cell's lines within `width`: as many as hold about one line of the
// widest any diagram text has, the last cut with "…".
Table::Cell lines(std::string_view text, const text::Font &font, double width) {
  // No lines at all, rather than one blank line, so the cell measures 0 wide and a column of such
  // cells is left out of the table.
  if (text.empty()) return {};
  text::Attributes attributes;
  attributes.font = font;
  attributes.foregroundFromContext = true;
  // Infinity and NaN are caught before the clamp and mean the widest line. The lower bound of 1
  // keeps the division below away from zero and the line count finite.
  width = std::isfinite(width) ? std::clamp(width, 1.0, TextRows::widestLine) : TextRows::widestLine;
  // A width of 0.4 of the widest gives ceil(2.5), so 3 lines; the widest itself gives 1.
  const size_t most = size_t(std::ceil(TextRows::widestLine / width));
  return TextRows::rows(text::AttributedString(unicode::decodeUtf8(text), std::move(attributes)), most, width);
}

double widthOf(const Table::Cell &cell) {
  double width = 0;
  for (const auto &line : cell) width = std::max(width, line->typographicBounds().width);
  return width;
}

struct Shown {
  std::vector<int> columns;  // the columns wider than 0, in order
  double sum = 0;            // their widths
  // Each column has 8 of padding on either side of its text: columns of 50 and 30 need 80 + 32 =
  // 112. The drawing loop steps by the same 16.
  double padded() const { return 16 * double(columns.size()) + sum; }
};

// Both measuring and drawing choose their columns here, so the width reserved and the places of
// the cells agree.
Shown shown(const std::array<double, 4> &columns) {
  Shown s;
  for (int c = 0; c < 4; ++c)
    if (columns[c] > 0) {
      s.columns.push_back(c);
      s.sum += columns[c];
    }
  return s;
}

}  // namespace

std::optional<Cardinality> cardinality(uint8_t raw) {
  // `one` is the last enumerator, so the cast below only ever sees a code that has a name.
  if (raw > uint8_t(Cardinality::one)) return std::nullopt;
  return Cardinality(raw);
}

double cellSize(const DiagramText &text) { return 0.9 * text.font.size(); }

// The cell with the most lines sets the row's height: three lines make rowHeight + 2 * lineHeight.
// A row of empty cells, or an index past the end, counts as one line.
double Table::height(size_t row) const {
  size_t most = 1;
  if (row < rows.size())
    for (const Cell &cell : rows[row]) most = std::max(most, cell.size());
  return rowHeight + lineHeight * double(most - 1);
}

Table measure(std::string_view name, const std::vector<LumardDiagramElement> &attributes,
              const DiagramSource &source, const DiagramText &text, double cellWidth) {
  Table t;
  t.title = text.block(name, false, true);
  const double size = cellSize(text);
  const text::Font regular = text.font.withSize(size);
  const text::Font bold = text.bold.withSize(size);
  // An entity of thousands of attributes would be a table taller than any
  // page: past the rows a diagram stacks, one row counts the rest.
  const size_t drawn = std::min(attributes.size(), DiagramBudget::rows);
  for (const LumardDiagramElement &a : std::span(attributes).first(drawn)) {
    // Keys, then a unit separator and the comment; a second separator
    // stays in the comment.
    const std::string style = source.text(a.style);
    // Without a separator `split` is npos, and substr(0, npos) takes the whole text as keys. Both
    // views point into `style`, so it has to stay a named local until the cells are set.
    const size_t split = style.find(char(kUnitSeparator));
    const std::string_view keys = std::string_view(style).substr(0, split);
    const std::string_view comment = split == std::string::npos ? "" : std::string_view(style).substr(split + 1);
    std::array<Table::Cell, 4> row{lines(source.text(a.id), regular, cellWidth),
                                   lines(source.text(a.label), regular, cellWidth), lines(keys, bold, cellWidth),
                                   lines(comment, regular, cellWidth)};
    for (int c = 0; c < 4; ++c) t.columns[c] = std::max(t.columns[c], widthOf(row[c]));
    t.rows.push_back(std::move(row));
  }
  if (drawn < attributes.size()) {
    const std::u16string more = DiagramBudget::moreText(attributes.size() - drawn, u"attribute", u"attributes");
    // Set at the widest line whatever `cellWidth` is, so the count isn't wrapped to the cells'
    // width. It stands in the first column, which therefore shows even if no attribute has a type.
    Table::Cell cell = lines(unicode::encodeUtf8(more), regular, TextRows::widestLine);
    t.columns[0] = std::max(t.columns[0], widthOf(cell));
    t.rows.push_back({std::move(cell), {}, {}, {}});
  }
  t.rowHeight = (regular.ascent() + regular.descent()) * 1.5;
  t.lineHeight = (regular.ascent() + regular.descent()) * 1.2;
  double rows = 0;
  // height() reads rowHeight and lineHeight, so both must be set before this sum.
  for (size_t i = 0; i < t.rows.size(); ++i) rows += t.height(i);
  const Shown s = shown(t.columns);
  // The widest of the title with 16 either side, the padded columns and a floor of 80. The title's
  // height plus 16 is the header band, which rules() and draw() work out the same way.
  t.size = {std::ceil(std::max({t.title.size.width + 32, s.padded(), 80.0})),
            std::ceil(t.title.size.height + 16 + rows)};
  return t;
}

// Only the top of `rect` and the table's own heights count, so a rect of another height doesn't
// stretch the rows. The first line is also the bottom of the header.
std::vector<double> rules(const Table &table, const Rect &rect) {
  std::vector<double> out;
  double y = rect.minY() + table.title.size.height + 16;
  for (size_t i = 0; i < table.rows.size(); ++i) {
    out.push_back(y);
    y += table.height(i);
  }
  return out;
}

std::vector<DiagramItem> draw(const Table &table, const Rect &rect, const CSSStyle &style) {
  DiagramScene out;
  GraphDrawing::Canvas c{out};
  const DiagramPaint text = DiagramStyles::textPaint(style);
  const DiagramPaint stroke = style.stroke.value_or(DiagramPaint::of(Role::nodeStroke));
  const double header = table.title.size.height + 16;
  // Painting order matters: the fill lies under everything, and the outline comes last so that the
  // row bands can't cover its inner half.
  c.shape(Path::rect(rect), style.fill.value_or(DiagramPaint::of(Role::nodeFill)), std::nullopt, 0);
  c.add(table.title.items({rect.midX(), rect.minY() + header / 2}, text));
  // With 112 padded in a rect 152 wide, two columns get 20 more each. A narrower rect gives no
  // negative spare, and a table without columns divides by 1.
  const Shown s = shown(table.columns);
  // A title wider than the columns spreads them evenly.
  const double spare = std::max(rect.size.width - s.padded(), 0.0) / double(std::max<size_t>(s.columns.size(), 1));
  const std::vector<double> tops = rules(table, rect);
  for (size_t i = 0; i < table.rows.size(); ++i) {
    const double y = tops[i];
    if (i % 2 == 1)
      c.shape(Path::rect(Rect{{rect.minX(), y}, {rect.size.width, table.height(i)}}),
              DiagramPaint::of(Role::labelBackground), std::nullopt, 0);
    double x = rect.minX();
    // A cell's first line stands where a one-line row's does; the lines
    // of a wrapped cell follow under it.
    for (int column : s.columns) {
      const Table::Cell &cell = table.rows[i][column];
      for (size_t k = 0; k < cell.size(); ++k) {
        const text::TypographicBounds &b = cell[k]->typographicBounds();
        // Centres the glyphs on the middle of a one-line row: with rowHeight 18, ascent 9 and
        // descent 3 the baseline is 12 down, and the text spans 3 to 15.
        const double baseline = y + table.rowHeight / 2 + (b.ascent - b.descent) / 2 + table.lineHeight * double(k);
        c.scene.items.push_back({DiagramTextLine{cell[k], {x + 8, baseline}, text}});
      }
      x += table.columns[column] + 16 + spare;
    }
    // Ruled after its own row's band, which starts at the same y and would hide the lower half of
    // the line.
    c.rule({rect.minX(), y}, {rect.maxX(), y}, stroke, 0.75);
  }
  c.shape(Path::rect(rect), std::nullopt, stroke, style.strokeWidth.value_or(1.2),
          style.dash.value_or(std::vector<double>{}));
  return std::move(out.items);
}

Point sideAt(const Rect &rect, Point tip) {
  // Sides numbered 2 and up count as horizontal edges, the others as vertical. The sign carries no
  // meaning, as marker() turns the direction to suit the line.
  return FlowchartLayout::nearestSide(rect, tip) >= 2 ? Point{1, 0} : Point{0, 1};
}

// These lengths repeat the offsets drawn in marker(), the outermost bar or the ring's far edge, so
// the two must change together.
double markerLength(Cardinality kind) {
  switch (kind) {
    case Cardinality::none: return 0;
    case Cardinality::zeroOrOne: return 25;  // the ring at 20, 5 round
    case Cardinality::exactlyOne: return 14;
    case Cardinality::zeroOrMore: return 27;  // the ring at 22
    case Cardinality::oneOrMore: return 18;
    case Cardinality::one: return 8;
  }
  return 0;
}

std::vector<DiagramItem> marker(Cardinality kind, Point tip, Point toward, Point side) {
  // The floor avoids dividing by zero: when both points coincide, `u` is zero and the strokes
  // shrink onto the tip.
  const double d = std::max(std::hypot(toward.x - tip.x, toward.y - tip.y), 0.001);
  const Point u{(toward.x - tip.x) / d, (toward.y - tip.y) / d};
  // `u` turned a quarter: for a line running right, `n` is (0, -1), so at(8, 7) is 8 along and 7
  // up the page.
  const Point n{u.y, -u.x};
  auto at = [&](double along, double across) {
    return Point{tip.x + along * u.x + across * n.x, tip.y + along * u.y + across * n.y};
  };
  // A prong's foot on the table's edge, on the side `across` points to.
  const double facing = side.x * n.x + side.y * n.y;
  // For a unit `side` this is the sine of the angle between line and edge. Below 0.3, about 17
  // degrees, or with a zero `side`, the prongs stand across the line instead.
  const bool onSide = std::abs(facing) > 0.3;
  auto toe = [&](double across) {
    if (!onSide) return at(0, across);
    // Keeps toe(8) on the same side of the line as at(0, 8), whichever way `side` points.
    const double s = facing > 0 ? across : -across;
    return Point{tip.x + s * side.x, tip.y + s * side.y};
  };
  Path strokes;
  auto bar = [&](double along) {
    strokes.moveTo(at(along, 7));
    strokes.lineTo(at(along, -7));
  };
  // Three prongs spread 16 wide on the table's edge, meeting 12 out.
  auto foot = [&] {
    // The two outer prongs are one stroke through their meeting point; the middle one runs along
    // the line itself.
    strokes.moveTo(toe(8));
    strokes.lineTo(at(12, 0));
    strokes.lineTo(toe(-8));
    strokes.moveTo(tip);
    strokes.lineTo(at(12, 0));
  };
  std::optional<double> ring;
  // A ring at 20 spans 15 to 25, clear of the bar at 8; at 22 it spans 17 to 27, clear of the foot
  // that ends at 12.
  switch (kind) {
    case Cardinality::none: return {};
    case Cardinality::zeroOrOne: bar(8); ring = 20; break;
    case Cardinality::exactlyOne: bar(8); bar(14); break;
    case Cardinality::zeroOrMore: foot(); ring = 22; break;
    case Cardinality::oneOrMore: foot(); bar(18); break;
    case Cardinality::one: bar(8); break;
  }
  const DiagramPaint edge = DiagramPaint::of(Role::edge);
  DiagramScene out;
  GraphDrawing::Canvas c{out};
  c.shape(std::move(strokes), std::nullopt, edge, 1.3);
  if (ring) {
    const Point m = at(*ring, 0);
    // Filled, so the relationship's line does not show through it.
    c.shape(Path::ellipse(Rect{{m.x - 5, m.y - 5}, {10, 10}}), DiagramPaint::of(Role::labelBackground), edge, 1.3);
  }
  return std::move(out.items);
}

}  // namespace lumard::ERLayout
