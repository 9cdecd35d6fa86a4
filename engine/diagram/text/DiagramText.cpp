/*
 * Turns a label into wrapped, measured lines and then into scene items. `block` cuts the text at
 * newlines, builds one attributed string per paragraph, swaps icon names and then "$$" pairs for
 * single object characters, and breaks the string into lines, noting the line and index where each
 * object landed. `placed` reads those notes to set every icon and formula at its offset on the
 * baseline, and `items`, `leftItems` and `inkAt` build on it. `TextRows::rows` breaks a ready
 * attributed paragraph with the same cluster rule and the same ellipsis cut.
 */
#include "engine/diagram/text/DiagramText.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <lumard/tex.h>

#include "engine/diagram/text/DiagramIcons.h"
#include "engine/diagram/text/TextRows.h"
#include "engine/math/MathFont.h"
#include "engine/math/MathRun.h"
#include "engine/math/MathTypesetter.h"
#include "engine/math/PageMath.h"
#include "platform/text/Typesetter.h"
#include "platform/unicode/Boundaries.h"
#include "platform/unicode/Category.h"
#include "platform/unicode/Utf.h"

namespace lumard {

using text::AttributedString;
using text::Attributes;

namespace {

text::Attributes runIn(const text::Font &font) {
  Attributes a;
  a.font = font;
  a.foregroundFromContext = true;
  return a;
}

// Slants by matrix only when the font has none yet; a font that already carries one comes back
// unchanged, so its transform is not replaced.
text::Font italicOf(const text::Font &font) {
  return font.matrix().isIdentity() ? font.withMatrix(text::obliqueMatrix) : font;
}

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view trimBlanks(std::u16string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Wider than the break `block` honours: that one starts a new paragraph only at '\n', while
// `plainOf` turns every character listed here into a joint.
bool isLineBreak(char16_t c) {
  return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The label on one line: pieces between line breaks, trimmed, joined by one
// space.
std::u16string plainOf(std::u16string_view text) {
  std::u16string out;
  size_t start = 0;
  // The extra round at `i == text.size()` closes the last piece, which no break ends. "a \n\n b"
  // gives the pieces "a ", "" and " b", and so "a b": the empty one adds no second space.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !isLineBreak(text[i])) continue;
    std::u16string_view piece = text.substr(start, i - start);
    while (!piece.empty() && isBlank(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && isBlank(piece.back())) piece.remove_suffix(1);
    if (!piece.empty()) {
      if (!out.empty()) out += u' ';
      out += piece;
    }
    start = i + 1;
  }
  return out;
}

// A formula's object character in a finished paragraph; `location` is its UTF-16 index there,
// after all replacements.
struct FormulaRun {
  long location;
  std::shared_ptr<const MathBox> box;
};

struct IconRun {
  long location;
  std::shared_ptr<const InlineIcon> icon;
};

std::vector<FormulaRun> formulaRuns(const AttributedString &s) {
  std::vector<FormulaRun> runs;
  for (size_t i = 0; i < s.runCount(); ++i) {
    const AttributedString::Run run = s.run(i);
    // The cast gives null both for a run without the attribute and for an object of another type,
    // so plain text drops out here. The box is copied, so the block does not depend on the run's
    // object.
    if (auto object = std::dynamic_pointer_cast<const MathRun>(run.attributes->object("LumardMath")))
      runs.push_back({run.range.location, std::make_shared<const MathBox>(object->box)});
  }
  return runs;
}

// One entry per icon character: neighbouring icons with equal attributes
// may share a run.
std::vector<IconRun> iconRuns(const AttributedString &s) {
  std::vector<IconRun> runs;
  for (size_t i = 0; i < s.runCount(); ++i) {
    const AttributedString::Run run = s.run(i);
    auto icon = std::dynamic_pointer_cast<const InlineIcon>(run.attributes->object("LumardIcon"));
    if (!icon) continue;
    for (long at = run.range.location; at < run.range.end(); ++at) runs.push_back({at, icon});
  }
  return runs;
}

using TextRows::mostLines;
using TextRows::widestLine;

// A line holds at most this many UTF-16 units at the widest line and the
// smallest size a diagram sets.
constexpr size_t kMostUnitsPerLine = 1024;

// The last line of `b`, whose own string is `line` (starting at `at` in its
// paragraph), ended by "…" in `plain` attributes instead, cut back as far
// as it must to stay within `wrap`.
void endWithEllipsis(DiagramText::Block &b, const AttributedString &line, long at, double wrap,
                     const text::Attributes &plain) {
  // Builds the line cut to `keep` units plus the ellipsis, and returns the length really kept.
  // Blanks and half a surrogate pair at the cut are dropped first: "ab cd" with `keep` 3 becomes
  // "ab…" and returns 2.
  const auto made = [&](long keep) {
    while (keep > 0 && (isBlank(line.text()[size_t(keep - 1)]) || unicode::isHighSurrogate(line.text()[size_t(keep - 1)])))
      --keep;
    AttributedString s = line.substring({0, keep});
    s.append(u"\u2026", plain);
    return std::make_pair(keep, std::make_shared<const text::Line>(text::Typesetter(s).line({0, s.length()})));
  };
  const auto width = [](const std::shared_ptr<const text::Line> &l) { return l->typographicBounds().width; };
  auto best = made(line.length());
  if (width(best.second) > wrap) {
    // Binary search: `fits` is a length that stays within `wrap`, `over` one that does not. With
    // 10 units of which 6 fit, it tries 5, 7 and 6 and stops at 6. Length 0 is taken to fit
    // untested, so a very narrow wrap still gets a lone "…".
    long fits = 0, over = line.length();
    while (over - fits > 1) {
      const long mid = fits + (over - fits) / 2;
      (width(made(mid).second) <= wrap ? fits : over) = mid;
    }
    best = made(fits);
  }
  b.lines.back() = best.second;
  const size_t last = b.lines.size() - 1;
  // Object indices still count from the paragraph's start here, so the cut is moved there too: a
  // line starting at 40 that keeps 12 units loses objects from 52 on. The erasing must therefore
  // come before the indices are shifted.
  const long end = at + best.first;
  // What stays on the line is found in its own string now, which starts at 0.
  std::erase_if(b.formulas, [&](const DiagramText::PlacedFormula &f) { return f.line == last && f.index >= end; });
  std::erase_if(b.icons, [&](const DiagramText::PlacedIcon &i) { return i.line == last && i.index >= end; });
  for (DiagramText::PlacedFormula &f : b.formulas)
    if (f.line == last) f.index -= at;
  for (DiagramText::PlacedIcon &i : b.icons)
    if (i.line == last) i.index -= at;
}

// At least the whole grapheme cluster at `at`: a line never ends inside a
// surrogate pair or a combining sequence, even when nothing fits.
long atLeastOneCluster(const std::u16string &text, long at, long suggested) {
  // The line loops advance by this result, so a zero would keep them at the same place forever.
  if (suggested >= 1) return suggested;
  const unicode::TextSpan cluster = unicode::graphemeAt(text, size_t(at));
  return std::max(1L, long(cluster.last) - at);
}

// Takes `amount` from a diagram's budget, stopping at zero: formulas of one
// diagram may be typeset on several threads at once.
void spend(std::atomic<uint64_t> &left, uint64_t amount) {
  // A failed exchange reloads `now`, so the next try subtracts from the newest value. Taking 30
  // from 100 leaves 70; taking 30 from 20 leaves 0 instead of wrapping round the unsigned range.
  uint64_t now = left.load();
  while (!left.compare_exchange_weak(now, now > amount ? now - amount : 0)) {
  }
}

}  // namespace

// Returns an empty function when there is no math table, which `block` tests before looking for
// formulas. The counters sit behind shared pointers because copies of the returned function must
// draw on one budget, not on one each.
DiagramText::Formula DiagramText::formulaTypesetter(const text::Font &font, int budget) {
  if (!MathFont::table()) return {};
  const double ratio = PageMath::scaleFor(font);
  auto left = std::make_shared<std::atomic<int>>(budget);
  auto tokensLeft = std::make_shared<std::atomic<uint64_t>>(diagramTokenBudget);
  auto expansionsLeft = std::make_shared<std::atomic<uint64_t>>(diagramExpansionBudget);
  return [font, ratio, left, tokensLeft, expansionsLeft](std::string_view tex) -> std::optional<MathBox> {
    // Bounds per diagram on the number of formulas and on the tokens and
    // expansions they spend together, so a source of many costly formulas
    // cannot freeze the page.
    if (left->fetch_sub(1) <= 0) return std::nullopt;
    // The attempt is already counted by now, so a formula that fails from here on still uses up
    // one of the budget.
    std::shared_ptr<const MathFont> math = MathFont::at(PageMath::mathSize(font.size(), ratio));
    if (!math) return std::nullopt;
    std::unique_ptr<LumardTexContext, void (*)(LumardTexContext *)> context(lumard_tex_context_new(),
                                                                           lumard_tex_context_free);
    if (!context) return std::nullopt;
    // A formula may use everything left when it starts; what it really used is taken off after
    // parsing. Once either allowance reaches zero, later formulas stay text.
    const uint64_t tokens = tokensLeft->load(), expansions = expansionsLeft->load();
    if (tokens == 0 || expansions == 0) return std::nullopt;
    lumard_tex_context_set_budget(context.get(), tokens, expansions);
    const MathList list = MathList::parse(tex, false, context.get());
    uint64_t tokensSpent = 0, expansionsSpent = 0;
    lumard_tex_context_spent(context.get(), &tokensSpent, &expansionsSpent);
    spend(*tokensLeft, tokensSpent);
    spend(*expansionsLeft, expansionsSpent);
    // Ignores the three flags and answers with the label's own face at the size asked for.
    auto textFont = [font](bool, bool, bool, double size) { return font.withSize(size); };
    return MathTypesetter(list, math, textFont, 1 / ratio).layout().withTagsPlaced(math->size);
  };
}

// `self` must own this very object: the delegate keeps it alive for as long as the line does. The
// 2 extra points of width are the margins that `placed` steps over by 1, and the descent is held
// at zero for an icon that stands wholly above the baseline.
text::RunDelegate InlineIcon::delegate(std::shared_ptr<const InlineIcon> self) const {
  return text::RunDelegate{size.width + 2, ascent, std::max(size.height - ascent, 0.0), std::move(self)};
}

void DiagramText::placeIcons(AttributedString &s, const text::Font &font) {
  const std::vector<text::TextRange> found = DiagramIcons::matches(s.text());
  // With capitals 10 high the icon is 13.5 high and stands 11.5 above the baseline, so 2 hang
  // below it.
  const double cap = font.capHeight(), h = cap * 1.35;
  // Last to first, so the earlier ranges stay where they were found.
  for (auto match = found.rbegin(); match != found.rend(); ++match) {
    const std::string name = unicode::encodeUtf8(std::u16string_view(s.text()).substr(match->location, match->length));
    std::shared_ptr<const graphics::Image> image = DiagramIcons::image(DiagramIcons::symbol(name), h);
    if (!image) continue;
    // The width follows the image's proportions: a 20 by 10 image at height 13.5 becomes 27 wide.
    // The lower bound of 1 prevents a division by zero.
    const graphics::Size size{h * image->width() / std::max(image->height(), 1), h};
    auto icon = std::make_shared<const InlineIcon>(image, size, cap * 1.15);
    // The object character takes over the attributes of the name's first character, then adds its
    // delegate and the icon that `iconRuns` looks for.
    Attributes a = s.attributesAt(match->location);
    a.delegate = std::make_shared<const text::RunDelegate>(icon->delegate(icon));
    a.set("LumardIcon", text::AttributeValue(text::ObjectRef(icon)));
    s.replace(*match, AttributedString(u"\uFFFC", a));
  }
}

// Gathers text in `pending` and flushes it before a switch flips, so each stretch gets the style
// that held while it was read. Bold wins when both are on. "*" and "_" flip the same flag, and an
// unclosed switch holds to the end of this call's text.
AttributedString DiagramText::markdown(std::u16string_view text, const text::Font &font, const text::Font &bold) {
  AttributedString out;
  const text::Font italic = italicOf(font);
  bool isBold = false, isItalic = false;
  std::u16string pending;
  auto flush = [&] {
    if (pending.empty()) return;
    out.append(pending, runIn(isBold ? bold : isItalic ? italic : font));
    pending.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    // A closed formula is copied with its delimiters, so the "_" in "$$x_1$$" reaches the TeX
    // parser instead of switching italic. Without a closing pair the dollars are ordinary text.
    if (text.substr(i, 2) == u"$$") {
      const size_t close = text.find(u"$$", i + 2);
      if (close != std::u16string_view::npos) {
        pending += text.substr(i, close + 2 - i);
        i = close + 2;
        continue;
      }
    }
    // Must be tested before the single "*", or "**" would flip italic twice and never reach bold.
    if (text.substr(i, 2) == u"**") {
      flush();
      isBold = !isBold;
      i += 2;
    } else if (text[i] == u'*' || text[i] == u'_') {
      flush();
      isItalic = !isItalic;
      i += 1;
    } else {
      pending += text[i++];
    }
  }
  flush();
  return out;
}

void DiagramText::placeFormulas(AttributedString &s, const Formula &typeset) {
  long p = 0;
  while (p < s.length()) {
    // Fetched anew each round, since a replacement changes the string and its length.
    const std::u16string &t = s.text();
    const size_t open = t.find(u"$$", size_t(p));
    if (open == std::u16string::npos) return;
    const size_t close = t.find(u"$$", open + 2);
    if (close == std::u16string::npos) return;
    const std::string tex = unicode::encodeUtf8(std::u16string_view(t).substr(open + 2, close - open - 2));
    std::optional<MathBox> box = typeset(tex);
    if (!box) {
      // Steps past the closing pair as well, so that it is not taken for the opening of the next
      // formula.
      p = long(close + 2);
      continue;
    }
    Attributes a = s.attributesAt(long(open));
    auto run = std::make_shared<const MathRun>(*box);
    a.delegate = std::make_shared<const text::RunDelegate>(
        text::RunDelegate{box->width, box->ascent, box->descent, run});
    a.set("LumardMath", text::AttributeValue(text::ObjectRef(run)));
    s.replace({long(open), long(close + 2 - open)}, AttributedString(u"\uFFFC", a));
    // The whole formula is one character now. In "a $$x$$ b" the pair opens at 2, five units
    // become one, and the search goes on at 3.
    p = long(open) + 1;
  }
}

// The decoded temporary lives until the call returns, and the block copies what it keeps of it.
DiagramText::Block DiagramText::block(std::string_view utf8, bool markdown, bool boldText) const {
  return block(std::u16string_view(unicode::decodeUtf8(utf8)), markdown, boldText);
}

std::u16string DiagramText::plain(std::string_view utf8) {
  const std::u16string text = unicode::decodeUtf8(utf8);
  // One visible character is enough. `plainOf` trims only spaces and tabs, so without this check a
  // label of no-break spaces would not come back empty, as it does from `block`.
  for (char16_t c : text)
    if (!isLineBreak(c) && !unicode::isWhiteSpace(c)) return plainOf(text);
  return {};
}

DiagramText::Block DiagramText::block(std::u16string_view text, bool markdown, bool boldText) const {
  Block b;
  const double a = font.ascent(), d = font.descent();
  // Set before the blank check, so an empty block still reports its line metrics. Ascent 8 and
  // descent 2 give a line height of 12 and a leading of 2, with the first baseline at 10.
  b.lineHeight = (a + d) * 1.2;
  b.ascent = a;
  const double leading = b.lineHeight - (a + d);
  // Any Unicode white space (a no-break or ideographic space too) leaves
  // nothing to show.
  bool blank = true;
  for (char16_t c : text) blank = blank && (isLineBreak(c) || unicode::isWhiteSpace(c));
  if (blank) return b;

  double y = 0;
  size_t start = 0;
  const double wrap = std::min(maxWidth, widestLine);
  bool shortened = false;  // some of the text is not shown
  text::AttributedString lastLine;  // the last line's own string, and where it starts in its paragraph
  long lastAt = 0;
  for (size_t i = 0; i <= text.size() && !shortened; ++i) {
    if (i < text.size() && text[i] != u'\n') continue;
    std::u16string_view paragraph = trimBlanks(std::u16string_view(text).substr(start, i - start));
    start = i + 1;
    // Blank paragraphs take no line and no height. The check comes before the line limit, so
    // trailing blank lines do not cause an ellipsis.
    if (paragraph.empty()) continue;
    if (b.lines.size() == mostLines) {
      shortened = true;
      break;
    }
    // The lines left hold no more than this much of a paragraph: the rest
    // is never typeset.
    const size_t room = kMostUnitsPerLine * (mostLines - b.lines.size());
    if (paragraph.size() > room) {
      paragraph = paragraph.substr(0, room);
      if (unicode::isHighSurrogate(paragraph.back())) paragraph.remove_suffix(1);
      shortened = true;
    }
    // With `markdown` set, the switches alone choose bold for the text; `boldText` then affects
    // only the ellipsis of a cut block.
    AttributedString s = markdown ? DiagramText::markdown(paragraph, font, bold)
                                  : AttributedString(std::u16string(paragraph), runIn(boldText ? bold : font));
    if (icons && paragraph.find(u':') != std::u16string_view::npos) placeIcons(s, font);
    if (formula && paragraph.find(u"$$") != std::u16string_view::npos) placeFormulas(s, formula);
    // Collected after both replacements, because the indices must match the final string that the
    // typesetter breaks.
    const std::vector<FormulaRun> formulas = formulaRuns(s);
    const std::vector<IconRun> inlineIcons = iconRuns(s);

    const text::Typesetter typesetter(s);
    long at = 0;
    while (at < s.length()) {
      if (b.lines.size() == mostLines) {
        shortened = true;
        break;
      }
      const long n = atLeastOneCluster(s.text(), at, typesetter.suggestLineBreak(at, wrap));
      const long count = std::min(n, s.length() - at);
      // Kept because a finished line cannot be shortened: the ellipsis cut rebuilds it from its
      // string.
      lastLine = s.substring({at, count});
      lastAt = at;
      auto line = std::make_shared<const text::Line>(typesetter.line({at, count}));
      const text::TypographicBounds &bounds = line->typographicBounds();
      // Only what rises above or hangs below the font's own metrics adds room. With ascent 8,
      // descent 2 and a formula 14 high, the first baseline moves from 10 to 16 and the line takes
      // 18 instead of 12.
      const double extraUp = std::max(bounds.ascent - a, 0.0), extraDown = std::max(bounds.descent - d, 0.0);
      b.baselines.push_back(y + leading + a + extraUp);
      for (const FormulaRun &f : formulas)
        if (f.location >= at && f.location < at + count) b.formulas.push_back({b.lines.size(), f.location, f.box});
      for (const IconRun &icon : inlineIcons)
        if (icon.location >= at && icon.location < at + count)
          b.icons.push_back({b.lines.size(), icon.location, icon.icon});
      // Comes after the two loops above, which use the current count as this line's index.
      b.lines.push_back(line);
      y += b.lineHeight + extraUp + extraDown;
      at += n;
    }
  }
  // Must run before the width is measured, since it replaces the last line. The height stays that
  // of the uncut line.
  if (shortened && !b.lines.empty()) endWithEllipsis(b, lastLine, lastAt, wrap, runIn(boldText ? bold : font));
  double width = 0;
  for (const auto &line : b.lines) width = std::max(width, line->typographicBounds().width - line->trailingWhitespaceWidth());
  b.size = {std::ceil(width), std::ceil(y)};
  b.plain = plainOf(text);
  return b;
}

std::vector<std::shared_ptr<const text::Line>> TextRows::rows(const AttributedString &paragraph, size_t lines,
                                                              double width) {
  lines = std::clamp<size_t>(lines, 1, mostLines);
  // Zero or a negative width becomes 1, and an infinite or NaN width becomes the widest line,
  // since clamping would let NaN through.
  width = std::isfinite(width) ? std::clamp(width, 1.0, widestLine) : widestLine;
  // The lines held no more than this much of the paragraph: the rest is
  // never typeset.
  const long room = long(kMostUnitsPerLine * lines);
  bool shortened = paragraph.length() > room;
  long keep = std::min(paragraph.length(), room);
  if (shortened && unicode::isHighSurrogate(paragraph.text()[size_t(keep - 1)])) --keep;
  const AttributedString s = shortened ? paragraph.substring({0, keep}) : paragraph;
  const text::Typesetter typesetter(s);
  // A row that fits is made as it always was, whole.
  if (!shortened && typesetter.suggestLineBreak(0, width) >= s.length())
    return {std::make_shared<const text::Line>(text::Line::make(s))};
  // Only a carrier for the lines, because the ellipsis cut works on a block; its formula and icon
  // lists stay empty.
  DiagramText::Block b;
  long at = 0, lastAt = 0;
  while (at < s.length()) {
    if (b.lines.size() == lines) {
      shortened = true;
      break;
    }
    const long n = atLeastOneCluster(s.text(), at, typesetter.suggestLineBreak(at, width));
    lastAt = at;
    b.lines.push_back(std::make_shared<const text::Line>(typesetter.line({at, std::min(n, s.length() - at)})));
    at += n;
  }
  if (shortened) {
    // `at` may have stepped past the end, so the last row's length is held within the string.
    const AttributedString last = s.substring({lastAt, std::min(s.length(), at) - lastAt});
    endWithEllipsis(b, last, lastAt, width, s.attributesAt(std::max(0L, s.length() - 1)));
  }
  return std::move(b.lines);
}

std::vector<DiagramItem> DiagramText::Block::items(graphics::Point center, const DiagramPaint &paint) const {
  return placed(center.x, center.y - size.height / 2, true, paint);
}

std::optional<graphics::Rect> DiagramText::Block::inkAt(graphics::Point center) const {
  std::optional<graphics::Rect> ink;
  // The first rectangle starts the union by itself; joining it to a default one would stretch the
  // result to the origin.
  const auto add = [&](const graphics::Rect &r) { ink = ink ? ink->unionWith(r) : r; };
  for (const DiagramItem &item : items(center, DiagramPaint::of(DiagramRole::Kind::text)))
    if (const auto *line = std::get_if<DiagramTextLine>(&item.payload)) {
      // Image bounds count upwards from the baseline while scene y grows downwards: a baseline at
      // 50 with ink up to 8 has its top at 42.
      const graphics::Rect image = line->line ? line->line->imageBounds() : graphics::Rect{};
      // A line without ink is skipped, as its empty rectangle would still widen the union.
      if (image.width() > 0) add({{line->at.x + image.minX(), line->at.y - image.maxY()}, image.size});
    } else if (const std::optional<graphics::Rect> r = item.bounds()) {
      add(*r);
    }
  return ink;
}

std::vector<DiagramItem> DiagramText::Block::leftItems(graphics::Point topLeft, const DiagramPaint &paint) const {
  return placed(topLeft.x, topLeft.y, false, paint);
}

std::vector<DiagramItem> DiagramText::Block::placed(double x, double top, bool centred,
                                                    const DiagramPaint &paint) const {
  std::vector<DiagramItem> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const text::Line &line = *lines[i];
    const double w = centred ? line.typographicBounds().width - line.trailingWhitespaceWidth() : 0;
    const graphics::Point at{x - w / 2, top + baselines[i]};
    out.push_back({DiagramTextLine{lines[i], at, paint}});
    for (const PlacedFormula &f : formulas) {
      if (f.line != i) continue;
      out.push_back({DiagramMath{f.box, {at.x + line.offsetForStringIndex(f.index), at.y}, paint}});
    }
    for (const PlacedIcon &placed : icons) {
      if (placed.line != i) continue;
      const InlineIcon &icon = *placed.icon;
      // The 1 is the left half of the margin the delegate reserved; the top lies the icon's ascent
      // above the baseline.
      const graphics::Rect in{{at.x + line.offsetForStringIndex(placed.index) + 1, at.y - icon.ascent}, icon.size};
      out.push_back({DiagramSymbol{icon.image, in, paint}});
    }
  }
  return out;
}

DiagramText DiagramText::small(double scale, double wrap) const {
  DiagramText copy = *this;
  copy.font = font.withSize(font.size() * scale);
  if (italic) copy.italic = italic->withSize(italic->size() * scale);
  copy.maxWidth = wrap;
  // A function from `formulaTypesetter` holds the font it was made with and would go on setting
  // formulas at the unscaled size. `block` skips the formula step when there is none.
  copy.formula = nullptr;
  return copy;
}

}  // namespace lumard
