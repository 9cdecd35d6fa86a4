// Box sizes against LuaLaTeX with unicode-math on the same font: the
// reference numbers are made by scripts/math-metrics-reference and kept in
// the fixtures, so this test needs no TeX.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "MathSupport.h"
#include "engine/math/MathTypesetter.h"

namespace lumard::test {
namespace {

// The layout runs at this size and its measures are compared with the fixture's numbers without
// any scaling, so the two must be made at the same size. It also sets the floor of the tolerance.
constexpr double size = 10;

// Names the DejaVu families outright, because the width of text inside a formula counts here and a
// generic family could resolve to another face on another machine. The italic flag is ignored, so
// italic text is measured in the upright face.
text::Font textFont(bool bold, bool, bool mono, double at) {
  return *text::Font::system(mono ? "DejaVu Sans Mono" : "DejaVu Sans", at, bold ? 700 : 400);
}

// One row of the fixture: a formula in one style with its reference size in points. The same
// formula in text and in display style takes two rows, since the style changes the layout.
struct Reference {
  std::string formula;
  bool display = false;
  // Height is measured up from the baseline and depth down from it, both as positive numbers, to
  // match the ascent and descent of a box.
  double width = 0, height = 0, depth = 0;
};

// Reads the fixture row by row, in file order. A file that cannot be opened gives an empty list
// rather than an error here; the row count checked in the test is what catches it.
std::vector<Reference> references() {
  // The directory and the file name are joined by the compiler as adjacent literals, so the macro
  // has to expand to a string literal.
  std::ifstream in(LUMARD_FIXTURES_DIR "/math/metrics.tsv");
  std::vector<Reference> out;
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and notes are skipped. A formula therefore cannot begin with # in the fixture,
    // or its row would be dropped as a note.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Reference r;
    std::string style, w, h, d;
    // Fields are split at tabs only, because formulas contain spaces. The order is formula, style,
    // width, height, depth, and anything after the fifth field is ignored.
    std::getline(fields, r.formula, '\t');
    std::getline(fields, style, '\t');
    std::getline(fields, w, '\t');
    std::getline(fields, h, '\t');
    std::getline(fields, d, '\t');
    // Only the exact word display selects display style; any other word means text style.
    r.display = style == "display";
    // A missing or non-numeric field makes stod throw, so a damaged row fails the test instead of
    // passing as a zero size.
    r.width = std::stod(w), r.height = std::stod(h), r.depth = std::stod(d);
    out.push_back(r);
  }
  return out;
}

// Measures outside the tolerance for reasons the layout rules give, by
// formula, style and measure ("w", "h", "d").
const std::map<std::string, const char *> &knownDifferences() {
  // Each key is the formula, its style and the measure's letter with single spaces between, and
  // must equal the key built in the test character for character. An entry excuses that one
  // measure only: a formula listed just for "text w" is still held to the tolerance in its height,
  // its depth and its display style. The test looks only for the key; the reason beside it is for
  // the reader.
  static const std::map<std::string, const char *> known = {
      {"e^{x^2} text w", "script-size letters are looked up by character map, so the wider ssty optical variants LuaTeX takes are not used (glyph lookup rules)"},
      {"e^{x^2} display w", "script-size letters are looked up by character map, so the wider ssty optical variants LuaTeX takes are not used (glyph lookup rules)"},
      {"\\frac{x+1}{y-1} text w", "script-size letters are looked up by character map, so the wider ssty optical variants LuaTeX takes are not used (glyph lookup rules)"},
      {"\\frac{1}{1+\\frac{1}{x}} text w", "script-size letters are looked up by character map, so the wider ssty optical variants LuaTeX takes are not used (glyph lookup rules)"},
      {"\\prod_{k=1}^{\\infty} a_k text d", "the subscript of an operator nucleus placed by the script shifts (construct rules)"},
      {"\\lim_{x \\to 0} \\frac{\\sin x}{x} text w", "script-size letters are looked up by character map, so the wider ssty optical variants LuaTeX takes are not used (glyph lookup rules)"},
      {"\\binom{n}{k} text w", "binomial delimiters at 1.2 or 2.4 of the size, fraction padding 0.12 em (construct rules)"},
      {"\\binom{n}{k} text h", "binomial delimiters at 1.2 or 2.4 of the size, fraction padding 0.12 em (construct rules)"},
      {"\\binom{n}{k} text d", "binomial delimiters at 1.2 or 2.4 of the size, fraction padding 0.12 em (construct rules)"},
      {"\\binom{n}{k} display w", "binomial delimiters at 1.2 or 2.4 of the size, fraction padding 0.12 em (construct rules)"},
      {"\\big( \\Big( \\bigg( \\Bigg( text w", "\\big sizes at 1.2, 1.8, 2.4 and 3.0 of the size (construct rules)"},
      {"\\big( \\Big( \\bigg( \\Bigg( text h", "\\big sizes at 1.2, 1.8, 2.4 and 3.0 of the size (construct rules)"},
      {"\\big( \\Big( \\bigg( \\Bigg( text d", "\\big sizes at 1.2, 1.8, 2.4 and 3.0 of the size (construct rules)"},
      {"\\big( \\Big( \\bigg( \\Bigg( display w", "\\big sizes at 1.2, 1.8, 2.4 and 3.0 of the size (construct rules)"},
      {"\\big( \\Big( \\bigg( \\Bigg( display h", "\\big sizes at 1.2, 1.8, 2.4 and 3.0 of the size (construct rules)"},
      {"\\big( \\Big( \\bigg( \\Bigg( display d", "\\big sizes at 1.2, 1.8, 2.4 and 3.0 of the size (construct rules)"},
      {"\\widehat{xyz} text w", "the widest variant within the base width and a tenth of an em; a wider one widens the box on both sides (construct rules)"},
      {"\\widehat{xyz} display w", "the widest variant within the base width and a tenth of an em; a wider one widens the box on both sides (construct rules)"},
      {"\\overbrace{x+y}^{k} text w", "the first variant reaching the base width; stretch-stack gaps measured to the brace's ink (construct rules)"},
      {"\\overbrace{x+y}^{k} text h", "the first variant reaching the base width; stretch-stack gaps measured to the brace's ink (construct rules)"},
      {"\\overbrace{x+y}^{k} display w", "the first variant reaching the base width; stretch-stack gaps measured to the brace's ink (construct rules)"},
      {"\\overbrace{x+y}^{k} display h", "the first variant reaching the base width; stretch-stack gaps measured to the brace's ink (construct rules)"},
      {"\\underbrace{a+b}_{m} text w", "the first variant reaching the base width; stretch-stack gaps measured to the brace's ink (construct rules)"},
      {"\\underbrace{a+b}_{m} text d", "the first variant reaching the base width; stretch-stack gaps measured to the brace's ink (construct rules)"},
      {"\\underbrace{a+b}_{m} display w", "the first variant reaching the base width; stretch-stack gaps measured to the brace's ink (construct rules)"},
      {"\\underbrace{a+b}_{m} display d", "the first variant reaching the base width; stretch-stack gaps measured to the brace's ink (construct rules)"},
      {"\\overrightarrow{AB} text w", "the first variant reaching the base width; stretch-stack gaps (construct rules)"},
      {"\\overrightarrow{AB} text h", "the first variant reaching the base width; stretch-stack gaps (construct rules)"},
      {"\\overrightarrow{AB} display w", "the first variant reaching the base width; stretch-stack gaps (construct rules)"},
      {"\\overrightarrow{AB} display h", "the first variant reaching the base width; stretch-stack gaps (construct rules)"},
      {"\\begin{pmatrix} 1 & 0 \\\\ 0 & 1 \\end{pmatrix} text w", "delimiters 0.1 em from the grid and as tall as the whole grid (array rules)"},
      {"\\begin{pmatrix} 1 & 0 \\\\ 0 & 1 \\end{pmatrix} text h", "delimiters 0.1 em from the grid and as tall as the whole grid (array rules)"},
      {"\\begin{pmatrix} 1 & 0 \\\\ 0 & 1 \\end{pmatrix} text d", "delimiters 0.1 em from the grid and as tall as the whole grid (array rules)"},
      {"\\begin{pmatrix} 1 & 0 \\\\ 0 & 1 \\end{pmatrix} display w", "delimiters 0.1 em from the grid and as tall as the whole grid (array rules)"},
      {"\\begin{pmatrix} 1 & 0 \\\\ 0 & 1 \\end{pmatrix} display h", "delimiters 0.1 em from the grid and as tall as the whole grid (array rules)"},
      {"\\begin{pmatrix} 1 & 0 \\\\ 0 & 1 \\end{pmatrix} display d", "delimiters 0.1 em from the grid and as tall as the whole grid (array rules)"},
      {"\\begin{bmatrix} x_1 \\\\ x_2 \\\\ x_3 \\end{bmatrix} text w", "delimiters 0.1 em from the grid and as tall as the whole grid (array rules)"},
      {"\\begin{bmatrix} x_1 \\\\ x_2 \\\\ x_3 \\end{bmatrix} text h", "delimiters 0.1 em from the grid and as tall as the whole grid (array rules)"},
      {"\\begin{bmatrix} x_1 \\\\ x_2 \\\\ x_3 \\end{bmatrix} text d", "delimiters 0.1 em from the grid and as tall as the whole grid (array rules)"},
      {"\\begin{bmatrix} x_1 \\\\ x_2 \\\\ x_3 \\end{bmatrix} display w", "delimiters 0.1 em from the grid and as tall as the whole grid (array rules)"},
      {"\\begin{bmatrix} x_1 \\\\ x_2 \\\\ x_3 \\end{bmatrix} display h", "delimiters 0.1 em from the grid and as tall as the whole grid (array rules)"},
      {"\\begin{bmatrix} x_1 \\\\ x_2 \\\\ x_3 \\end{bmatrix} display d", "delimiters 0.1 em from the grid and as tall as the whole grid (array rules)"},
      {"\\begin{vmatrix} a & b \\\\ c & d \\end{vmatrix} text w", "delimiters 0.1 em from the grid and as tall as the whole grid (array rules)"},
      {"\\begin{vmatrix} a & b \\\\ c & d \\end{vmatrix} display w", "delimiters 0.1 em from the grid and as tall as the whole grid (array rules)"},
      {"\\begin{cases} x & x \\ge 0 \\\\ -x & x < 0 \\end{cases} text h", "cases rows use the 1.2 em strut of every array, not amsmath's stretched rows (array rules)"},
      {"\\begin{cases} x & x \\ge 0 \\\\ -x & x < 0 \\end{cases} text d", "cases rows use the 1.2 em strut of every array, not amsmath's stretched rows (array rules)"},
      {"\\begin{cases} x & x \\ge 0 \\\\ -x & x < 0 \\end{cases} display h", "cases rows use the 1.2 em strut of every array, not amsmath's stretched rows (array rules)"},
      {"\\begin{cases} x & x \\ge 0 \\\\ -x & x < 0 \\end{cases} display d", "cases rows use the 1.2 em strut of every array, not amsmath's stretched rows (array rules)"},
      {"\\begin{array}{|c|c|} \\hline a & b \\\\ \\hline \\end{array} text w", "two line widths of space beside each vertical rule; outer rules at the box edges (array rules)"},
      {"\\begin{array}{|c|c|} \\hline a & b \\\\ \\hline \\end{array} display w", "two line widths of space beside each vertical rule; outer rules at the box edges (array rules)"},
      {"\\begin{aligned} a &= b + c \\\\ d &= e \\end{aligned} text h", "a quarter em of extra depth under every row, the last too (array rules)"},
      {"\\begin{aligned} a &= b + c \\\\ d &= e \\end{aligned} text d", "a quarter em of extra depth under every row, the last too (array rules)"},
      {"\\begin{aligned} a &= b + c \\\\ d &= e \\end{aligned} display h", "a quarter em of extra depth under every row, the last too (array rules)"},
      {"\\begin{aligned} a &= b + c \\\\ d &= e \\end{aligned} display d", "a quarter em of extra depth under every row, the last too (array rules)"},
      {"\\begin{gathered} a = b \\\\ c = d \\end{gathered} text h", "a quarter em of extra depth under every row, the last too (array rules)"},
      {"\\begin{gathered} a = b \\\\ c = d \\end{gathered} text d", "a quarter em of extra depth under every row, the last too (array rules)"},
      {"\\begin{gathered} a = b \\\\ c = d \\end{gathered} display h", "a quarter em of extra depth under every row, the last too (array rules)"},
      {"\\begin{gathered} a = b \\\\ c = d \\end{gathered} display d", "a quarter em of extra depth under every row, the last too (array rules)"},
      {"\\begin{smallmatrix} a & b \\\\ c & d \\end{smallmatrix} text w", "a 5/7 strut pitch and 0.5556 em gaps (array rules)"},
      {"\\begin{smallmatrix} a & b \\\\ c & d \\end{smallmatrix} text h", "a 5/7 strut pitch and 0.5556 em gaps (array rules)"},
      {"\\begin{smallmatrix} a & b \\\\ c & d \\end{smallmatrix} text d", "a 5/7 strut pitch and 0.5556 em gaps (array rules)"},
      {"\\begin{smallmatrix} a & b \\\\ c & d \\end{smallmatrix} display w", "a 5/7 strut pitch and 0.5556 em gaps (array rules)"},
      {"\\begin{smallmatrix} a & b \\\\ c & d \\end{smallmatrix} display h", "a 5/7 strut pitch and 0.5556 em gaps (array rules)"},
      {"\\begin{smallmatrix} a & b \\\\ c & d \\end{smallmatrix} display d", "a 5/7 strut pitch and 0.5556 em gaps (array rules)"},
  };
  // The map is static, so the reference stays valid after the return and the entries are built
  // once, on the first call.
  return known;
}

// Each measure within 0.05 em or 5 %, whichever is larger.
TEST(MathMetrics, MatchLuaLaTeX) {
  const std::vector<Reference> refs = references();
  // Without a lower bound, a missing or nearly empty fixture would leave the loop with little to
  // compare and the test would pass. Rows are counted, so a formula given in both styles counts
  // twice.
  ASSERT_GE(refs.size(), 80u);
  const auto font = mathFontAt(size);
  // Misses are gathered rather than reported one by one, so a single run shows every measure that
  // moved after a change to the layout.
  std::vector<std::string> outside;
  for (const Reference &r : refs) {
    // Each formula gets a context of its own, so nothing one formula leaves in it can reach the
    // next. It is freed before layout, which works from the list alone.
    LumardTexContext *context = lumard_tex_context_new();
    const MathList list = MathList::parse(r.formula, r.display, context);
    lumard_tex_context_free(context);
    // A formula that does not parse ends the test at once, before the misses gathered so far are
    // printed.
    ASSERT_FALSE(list.error) << r.formula;
    const MathBox box = MathTypesetter(list, font, textFont, 1).layout();
    // Pairs each measure with its reference, ours first. The letters become the ends of the keys,
    // so they have to stay as they are in the table of known differences.
    const std::pair<const char *, std::pair<double, double>> measures[] = {
        {"w", {box.width, r.width}}, {"h", {box.ascent, r.height}}, {"d", {box.descent, r.depth}}};
    for (const auto &[name, values] : measures) {
      const auto [ours, theirs] = values;
      // At 10 pt the floor is 0.5 pt, and the 5 % takes over once the reference passes 10 pt. A
      // reference of 6 pt allows 0.5 pt, since 5 % would be only 0.3, while one of 40 pt allows 2
      // pt. The floor keeps measures near zero, such as the depth of a formula with no descenders,
      // from needing an almost exact match.
      const double tolerance = std::max(0.05 * size, 0.05 * std::abs(theirs));
      // For example "\frac{x+1}{y-1} text w" is the width of that fraction in text style.
      const std::string key = r.formula + (r.display ? " display " : " text ") + name;
      // A measure exactly at the tolerance passes. The table is consulted only for measures
      // outside it, so an entry has no effect while its measure is within the tolerance.
      if (std::abs(ours - theirs) > tolerance && !knownDifferences().count(key)) {
        std::ostringstream text;
        // The line starts with the key, followed by both values in points, so it shows which entry
        // of the table a miss would belong to.
        text << key << ": " << ours << " pt, LuaLaTeX " << theirs << " pt";
        outside.push_back(text.str());
      }
    }
  }
  std::string list;
  // Joined into one message, one miss to a line, which is printed only if the check below fails.
  for (const std::string &line : outside) list += line + "\n";
  EXPECT_TRUE(outside.empty()) << list;
}

}  // namespace
}  // namespace lumard::test
