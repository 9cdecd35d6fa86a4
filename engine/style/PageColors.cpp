/*
 * Turns the colour texts of a theme into the sRGB values a page and its diagrams are drawn with,
 * and derives a pair of editor and preview papers from one paper. The texts go through one lenient
 * parser that reports no errors, so a malformed text shows up as an unexpected colour. The papers
 * are found by converting to hue, saturation and lightness, changing the lightness alone and
 * converting back.
 */
#include "engine/style/PageColors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace lumard {

using graphics::Color;
using page::LumardThemeDefinition;

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a hexadecimal number the lenient way stored theme texts have always
// been read: leading white space, an optional 0x, digits up to the first
// non-digit; 0 when there are none. Saturates instead of wrapping.
uint64_t scanHex(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    int digit = hexDigit(text[i]);
    if (digit < 0) break;
    // Tested before the shift, which would push out any of the top four bits. The result has all
    // bits set, so each channel reads 255.
    if (value > (std::numeric_limits<uint64_t>::max() >> 4)) return std::numeric_limits<uint64_t>::max();
    value = (value << 4) | static_cast<uint64_t>(digit);
  }
  return value;
}

// Characters, not bytes: a stray non-ASCII character counts once.
std::size_t characterCount(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

double channel(uint64_t value, int shift) { return static_cast<double>((value >> shift) & 0xFF) / 255.0; }

}  // namespace

Color PageColors::color(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  uint64_t value = scanHex(text);
  // Length, not value, tells the forms apart: FF000080 is red with alpha 128/255, about 0.5, while
  // six digits are opaque. Other lengths take the opaque path too, so FFF is not widened and reads
  // as 000FFF.
  if (characterCount(text) == 8) {
    return Color::rgb(channel(value, 24), channel(value, 16), channel(value, 8), channel(value, 0));
  }
  return Color::rgb(channel(value, 16), channel(value, 8), channel(value, 0), 1);
}

DiagramColors::DiagramColors(const LumardThemeDefinition &theme, Color paper)
    : nodeFill(PageColors::color(theme.diagramNode())),
      nodeStroke(PageColors::color(theme.diagramNodeStroke())),
      clusterFill(PageColors::color(theme.diagramCluster())),
      clusterStroke(PageColors::color(theme.rule())),
      edge(PageColors::color(theme.diagramEdge())),
      labelBackground(paper),
      noteFill(PageColors::color(theme.diagramNote())),
      noteStroke(PageColors::color(theme.rule())) {
  for (const std::string &text : theme.series()) series.push_back(PageColors::color(text));
}

// Members are set in the order they are declared, so paper is ready when diagram is built from it.
// It must stay declared ahead of diagram.
PageColors::PageColors(const LumardThemeDefinition &theme, std::optional<Color> paperColor)
    : paper(paperColor ? *paperColor : color(theme.paper())),
      text(color(theme.pageText())),
      muted(color(theme.pageMuted())),
      rule(color(theme.rule())),
      quoteRule(color(theme.quoteRule())),
      codeBackground(color(theme.codeBg())),
      link(color(theme.link())),
      match(color(theme.match())),
      matchCurrent(color(theme.matchCurrent())),
      position(color(theme.position())),
      selection(color(theme.selection())),
      error(color(theme.error())),
      diagram(theme, paper),
      syntax{
          {TextRole::keyword, color(theme.syntaxKeyword())},
          {TextRole::string, color(theme.syntaxString())},
          {TextRole::comment, color(theme.syntaxComment())},
          {TextRole::number, color(theme.syntaxNumber())},
          {TextRole::type, color(theme.syntaxType())},
          {TextRole::function, color(theme.syntaxFunction())},
          {TextRole::variable, color(theme.syntaxVariable())},
      },
      isDark(theme.id().isDark) {}

HSL::HSL(Color color) {
  double r = color.red, g = color.green, b = color.blue;
  if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b) || !std::isfinite(color.alpha)) {
    r = g = b = 0;  // not a usable sRGB colour: count it as opaque black
    color.alpha = 1;
  }
  double hi = std::max({r, g, b});
  double lo = std::min({r, g, b});
  lightness = (hi + lo) / 2;
  alpha = color.alpha;
  double delta = hi - lo;
  // Greys, black and white have no hue; hue and saturation stay 0 and the divisions by delta are
  // skipped.
  if (!(delta > 0)) return;
  saturation = delta / (1 - std::fabs(2 * lightness - 1));
  if (r == hi) {
    // fmod() keeps the sign, so a red leaning to blue gets a negative hue: (1, 0, 0.5) gives -0.5
    // / 6, about -0.083. with() adds the full turn back.
    hue = std::fmod((g - b) / delta, 6.0) / 6;
  } else if (g == hi) {
    hue = ((b - r) / delta + 2) / 6;
  } else {
    hue = ((r - g) / delta + 4) / 6;
  }
}

Color HSL::with(double l) const {
  double chroma = (1 - std::fabs(2 * l - 1)) * saturation;
  double h6 = (hue < 0 ? hue + 1 : hue) * 6;
  if (!std::isfinite(h6)) h6 = 0;
  double x = chroma * (1 - std::fabs(std::fmod(h6, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  int sector = static_cast<int>(std::fmod(std::floor(h6), 6.0));
  switch (sector < 0 ? sector + 6 : sector) {
    case 0: r = chroma, g = x; break;
    case 1: r = x, g = chroma; break;
    case 2: g = chroma, b = x; break;
    case 3: g = x, b = chroma; break;
    case 4: r = x, b = chroma; break;
    default: r = chroma, b = x; break;
  }
  // Lifts all channels so that the middle between the highest and the lowest is l. Pure red at l =
  // 0.25 has chroma 0.5 and m = 0, which gives (0.5, 0, 0).
  double m = l - chroma / 2;
  return Color::rgb(r + m, g + m, b + m, alpha);
}

PageColors::EditPapers PageColors::editPapers(Color paper) {
  HSL hsl(paper);
  double darker = std::max(hsl.lightness - editShade, 0.0);
  Color editor = hsl.with(darker);
  // What the floor at 0 took from the step goes to the preview: lightness 0.02 gives an editor at
  // 0, a shortfall of 0.01 and a preview at 0.03.
  double shortfall = darker - hsl.lightness + editShade;
  // The small threshold absorbs rounding, so a paper that is light enough is returned as it came
  // instead of going through HSL and back.
  Color preview = shortfall > 0.0005 ? hsl.with(std::min(hsl.lightness + shortfall, 1.0)) : paper;
  return {editor, preview};
}

}  // namespace lumard
