// Pie, XY, quadrant and radar charts: one statement scanner for the four,
// each mode with its own few statements. Statements are lines, continued
// over line feeds while a "[" or "{" is open, so lists may span lines.
// Numbers other than pie values are kept as text: the layouts decide what
// an odd one means.
#include <algorithm>
#include <array>
#include <utility>

#include "mermaid/number.h"
#include "mermaid/parsers.h"
#include "mermaid/statement.h"
#include "mermaid/text.h"

namespace lumard::mermaid::charts {

namespace {

constexpr size_t npos = std::string_view::npos;
constexpr char kItem = '\x1F';  // between the items of a packed list
constexpr char kPair = '\x1E';  // between a number and its text

// The mode also gives meaning to the small element kinds: kind 0 is a slice in a pie but an axis
// in the other three, so a reader of the elements needs the mode as well.
enum Mode : uint8_t { kPie = 0, kXY = 1, kQuadrant = 2, kRadar = 3 };

// A ";" is trimmed at the two ends of a statement only. One in the middle stays text and separates
// nothing.
bool isStatementBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == ';'; }

// Unwinds to parse() from any depth. It carries nothing, because the failure is in the Outcome
// before this is thrown.
struct Stop {};

// One parse of one chart. parseAll() reads the header line, cuts the rest into statements and
// hands each to statement(), which tries the texts common to all modes before the mode's own
// method. Those methods append elements to the shared Builder in source order. Their strings share
// its pool, so a list being packed there must be finished before another string is stored.
class Parser {
 public:
  Parser(Outcome &outcome, Builder &builder, const Source &source, uint8_t mode)
      : outcome_(outcome), b_(builder), src_(source), s_(source.text), mode_(mode), first_(builder.count()) {}

  void parseAll(size_t at);

 private:
  // Does not return, which lets callers use a position or an optional right after testing it. `at`
  // is where the statement's line begins, before blanks are trimmed.
  [[noreturn]] void reject(size_t at, std::string_view st) {
    outcome_.fail(src_, at, mermaid::message(b_.arena(), "not a chart statement: `", leadingBytes(st), "`"));
    throw Stop{};
  }
  void header(std::string_view line);
  bool oneText(std::string_view line) const;
  void statement(std::string_view st, size_t at, uint32_t line);
  bool common(std::string_view st, uint32_t line);
  void pie(std::string_view st, size_t at, uint32_t line);
  void xy(std::string_view st, size_t at, uint32_t line);
  void quadrant(std::string_view st, size_t at, uint32_t line);
  void radar(std::string_view st, size_t at, uint32_t line);
  void add(uint8_t kind, uint32_t line, std::string_view id, std::string_view label, std::string_view style = {},
           uint8_t shape = 0, uint8_t flags = 0, float value = 0);
  // Items split at commas, trimmed and joined into a packed list by `each`,
  // which appends one item's text and returns false to skip it.
  template <class Each>
  LumardStr packed(std::string_view list, Each each);

  Outcome &outcome_;
  Builder &b_;
  const Source &src_;
  std::string_view s_;
  uint8_t mode_;
  uint32_t first_;  // this parse's first element
};

void Parser::add(uint8_t kind, uint32_t line, std::string_view id, std::string_view label, std::string_view style,
                 uint8_t shape, uint8_t flags, float value) {
  LumardDiagramElement e = element(kind, line);
  e.id = b_.string(id);
  e.label = b_.string(label);
  e.style = b_.string(style);
  e.shape = shape;
  e.flags = flags;
  e.value = value;
  b_.add(e);
}

// The result is one unbroken run of the pool from `start`, so `each` may append its own item and
// nothing else. With a callback that skips blanks, "1, ,3" packs two items and one separator; with
// one that keeps them, three items and two separators.
template <class Each>
LumardStr Parser::packed(std::string_view list, Each each) {
  const uint32_t start = uint32_t(b_.pool.size());
  bool any = false;
  for (size_t from = 0;;) {
    const size_t comma = list.find(',', from);
    const std::string_view item = text::trim(list.substr(from, comma == npos ? npos : comma - from));
    // The separator goes in before the item is known to be wanted, so a skipped item is undone by
    // cutting the pool back to this size.
    const size_t before = b_.pool.size();
    // `any` is set by an accepted item even when it is empty, so an empty first item still gets a
    // separator after it.
    if (any) b_.pool.push_back(kItem);
    if (each(item))
      any = true;
    else
      b_.pool.resize(before);
    b_.checkPool();
    if (comma == npos) break;
    from = comma + 1;
  }
  return b_.since(start);
}

// `at` must lie within the text. What is left of its line is the header.
void Parser::parseAll(size_t at) {
  const size_t n = s_.size();
  const size_t lf = s_.find('\n', at);
  header(trimSet(s_.substr(at, lf == npos ? npos : lf - at), " \t\r"));
  size_t pos = lf == npos ? n : lf + 1;
  while (pos < n) {
    const size_t start = pos;
    // A stray closing bracket takes this below zero, and the test for less than 1 still ends the
    // statement at its line.
    int depth = 0;
    bool quoted = false;  // inside a double-quoted text of this line, where a bracket opens nothing
    const size_t lineEnd = std::min(s_.find('\n', start), n);
    // For a one-text line the scan starts at its line feed, so none of its brackets are counted.
    size_t end = oneText(s_.substr(start, lineEnd - start)) ? lineEnd : start;
    for (; end < n; ++end) {
      const char c = s_[end];
      if (c == '"') quoted = !quoted;
      else if (c == '\n') {
        // Only an open bracket carries a statement over a line feed; an unclosed quote does not.
        // The quote state is reset so that brackets on the next line count again.
        if (depth < 1) break;
        quoted = false;
      } else if (quoted) continue;
      else if (c == '[' || c == '{') ++depth;
      else if (c == ']' || c == '}') --depth;
    }
    pos = end < n ? end + 1 : n;
    std::string_view st = s_.substr(start, end - start);
    while (!st.empty() && isStatementBlank(st.front())) st.remove_prefix(1);
    while (!st.empty() && isStatementBlank(st.back())) st.remove_suffix(1);
    if (st.empty()) continue;
    try {
      // Trimming does not cross a line feed, so `start` still gives the right line number.
      statement(st, start, src_.line(start));
    } catch (const TooLarge &) {
      outcome_.fail(src_, start, kTooLarge);
      return;
    }
  }
}

// Statements that hold one text and no list: titles, accessible texts
// after a colon, and a quadrant chart's quadrant and axis texts. A bracket
// in their unquoted text is a character, so they end at their line and
// never swallow the next statement.
bool Parser::oneText(std::string_view line) const {
  line = trimSet(line, " \t\r;");
  if (const std::optional<MetaLine> meta = metaLine(line, true); meta && meta->kind) return true;
  // XY axes are left out because theirs may hold a bracketed list that spans lines.
  return mode_ == kQuadrant &&
         (line.starts_with("quadrant-") || line.starts_with("x-axis") || line.starts_with("y-axis"));
}

// Runs outside the try in parseAll(), so it turns TooLarge into a recorded failure and a Stop
// itself. Pie and XY charts get an element here that carries their switch as flag 1; quadrant and
// radar charts get none.
void Parser::header(std::string_view line) {
  try {
    if (mode_ == kPie) {
      // `pie showData title Pets` gives the title "Pets", added before the pie's own element,
      // which is therefore not always the first.
      if (const size_t title = line.find("title"); title != npos)
        add(LUMARD_DIAGRAM_TITLE, 1, {}, trimBlanks(line.substr(title + 5)));
      add(1, 1, {}, {}, {}, 0, line.find("showData") != npos ? 1 : 0);
    } else if (mode_ == kXY) {
      add(2, 1, {}, {}, {}, 0, line.find("horizontal") != npos ? 1 : 0);
    }
  } catch (const TooLarge &) {
    outcome_.fail(src_, 0, kTooLarge);
    throw Stop{};
  }
}

// common() has to go first, or a title would reach the mode's method and be rejected. A mode other
// than the first three is read as radar.
void Parser::statement(std::string_view st, size_t at, uint32_t line) {
  if (common(st, line)) return;
  switch (mode_) {
    case kPie: return pie(st, at, line);
    case kXY: return xy(st, at, line);
    case kQuadrant: return quadrant(st, at, line);
    default: return radar(st, at, line);
  }
}

// Titles and accessible texts, in every mode; the word must stand alone
// ("titles: [0.3, 0.5]" is a quadrant point). An accessible text without a
// colon (the brace block form, gathered into one statement) adds nothing.
bool Parser::common(std::string_view st, uint32_t line) {
  const std::optional<MetaLine> meta = metaLine(st, true);
  if (meta && meta->kind) add(meta->kind, line, {}, meta->text);
  return meta.has_value();
}

void Parser::pie(std::string_view st, size_t at, uint32_t line) {
  if (st == "showData") {
    // The word may also stand on a line of its own, so the flag is set on the element header()
    // added. The search starts at first_ because the builder may hold elements from before this
    // parse.
    for (uint32_t i = first_; i < b_.count(); ++i)
      if (b_[i].kind == 1) b_[i].flags |= 1;
    return;
  }
  if (st.size() < 2 || st.front() != '"') reject(at, st);
  const size_t close = st.find('"', 1);
  if (close == npos) reject(at, st);
  // Searching after the closing quote keeps a colon in the label from matching: `"Dogs: big" : 12`
  // has the label "Dogs: big" and the number "12".
  const size_t colon = st.find(':', close + 1);
  if (colon == npos) reject(at, st);
  const std::string_view number = trimBlanks(st.substr(colon + 1));
  const std::optional<float> value = readNumber(number);
  if (!value) reject(at, st);
  LumardDiagramElement e = element(0, line);
  e.label = text::decodeInto(b_, text::trim(st.substr(1, close - 1)));
  e.value = *value;
  // A text form of the number travels beside the float. The dereference relies on
  // readExactNumber() accepting whatever readNumber() accepted.
  e.style = b_.string(exactText(*readExactNumber(number), *value).view());
  b_.add(e);
}

// An axis becomes kind 0, with flag 1 for a category list and 2 for a range. A series becomes kind
// 1, with shape 0 for bars and 1 for a line.
void Parser::xy(std::string_view st, size_t at, uint32_t line) {
  if (st.size() >= 6 && (st.starts_with("x-axis") || st.starts_with("y-axis"))) {
    const std::string_view rest = trimBlanks(st.substr(6));
    std::string_view title, remainder = rest;
    if (rest.empty() || rest.front() == '[') {
    } else if (rest.front() == '"') {
      const size_t quote = rest.find('"', 1);
      title = rest.substr(1, quote == npos ? npos : quote - 1);
      remainder = quote == npos ? std::string_view() : trimBlanks(rest.substr(quote + 1));
    } else if (!(rest.front() >= '0' && rest.front() <= '9') && rest.front() != '+' && rest.front() != '-' &&
               rest.front() != '.') {
      const size_t gap = rest.find_first_of(" \t[");
      title = rest.substr(0, gap);
      remainder = gap == npos ? std::string_view() : trimBlanks(rest.substr(gap));
    }
    LumardDiagramElement e = element(0, line);
    e.id = b_.string(st.substr(0, 1));
    e.label = b_.string(title);
    if (remainder.starts_with('[')) {
      const size_t close = remainder.rfind(']');
      const std::string_view list = remainder.substr(1, close == 0 || close == npos ? npos : close - 1);
      e.style = packed(list, [&](std::string_view item) {
        // Blank items are kept, so names after a gap keep their place: `[a, , c]` packs three.
        b_.pool.append(unquote(item));
        return true;
      });
      e.flags = 1;
    } else if (const size_t arrow = remainder.find("-->"); arrow != npos) {
      // The range is laid out as low, kItem, high, so nothing else may be stored between here and
      // since().
      const uint32_t start = uint32_t(b_.pool.size());
      b_.string(trimBlanks(remainder.substr(0, arrow)));
      b_.string(std::string_view(&kItem, 1));
      b_.string(trimBlanks(remainder.substr(arrow + 3)));
      e.style = b_.since(start);
      e.flags = 2;
    }
    b_.add(e);
    return;
  }
  const bool bar = st.size() >= 3 && st.starts_with("bar");
  if (!bar && !(st.size() >= 4 && st.starts_with("line"))) reject(at, st);
  const std::string_view rest = trimBlanks(st.substr(bar ? 3 : 4));
  if (rest.empty()) reject(at, st);
  std::string_view name, remainder = rest;
  if (rest.front() == '"') {
    const size_t quote = rest.find('"', 1);
    name = rest.substr(1, quote == npos ? npos : quote - 1);
    remainder = quote == npos ? std::string_view() : trimBlanks(rest.substr(quote + 1));
    // This also catches an unclosed quote, which leaves no remainder.
    if (remainder.empty()) reject(at, st);
  }
  const size_t open = remainder.find('[');
  const size_t close = remainder.rfind(']');
  if (open == npos || close == npos || close < open) reject(at, st);
  LumardDiagramElement e = element(1, line);
  e.shape = bar ? 0 : 1;
  e.label = b_.string(name);
  e.style = packed(remainder.substr(open + 1, close - open - 1), [&](std::string_view item) {
    if (item.empty()) return false;
    // The number ends at a blank or a quote: `5 "five"` packs "5", kPair and "five". kPair is
    // written even when no text follows, so each packed item has one.
    const size_t numberEnd = item.find_first_of(" \t\"");
    b_.pool.append(item.substr(0, numberEnd));
    b_.pool.push_back(kPair);
    if (numberEnd != npos) b_.pool.append(unquote(trimBlanks(item.substr(numberEnd))));
    return true;
  });
  b_.add(e);
}

void Parser::quadrant(std::string_view st, size_t at, uint32_t line) {
  if (st.size() >= 6 && (st.starts_with("x-axis") || st.starts_with("y-axis"))) {
    const std::string_view rest = trimBlanks(st.substr(6));
    const size_t arrow = rest.find("-->");
    // `x-axis Low --> High` stores "Low" as the label and "High" as the style. Without an arrow
    // the whole text is the low end.
    const std::string_view low = arrow == npos ? rest : trimBlanks(rest.substr(0, arrow));
    const std::string_view high = arrow == npos ? std::string_view() : trimBlanks(rest.substr(arrow + 3));
    add(0, line, st.substr(0, 1), unquote(low), unquote(high));
    return;
  }
  // Trailing blanks are gone by now, so a bare `quadrant-1` has 10 bytes, fails this test and is
  // rejected further down for having no "[".
  if (st.size() >= 11 && st.starts_with("quadrant-")) {
    const char digit = st[9];
    if (digit < '1' || digit > '4') reject(at, st);
    add(1, line, {}, unquote(trimBlanks(st.substr(10))), {}, 0, 0, float(digit - '0'));
    return;
  }
  if (st.starts_with("classDef ")) {
    const std::string_view rest = trimBlanks(st.substr(9));
    const size_t gap = rest.find_first_of(" \t");
    add(3, line, rest.substr(0, gap), {}, gap == npos ? std::string_view() : trimBlanks(rest.substr(gap)));
    return;
  }
  // A point: name, optional ":::class", ":", "[x, y]", optional properties.
  const size_t open = st.find('[');
  if (open == npos || open == 0) reject(at, st);
  const size_t close = st.find(']', open + 1);
  if (close == npos) reject(at, st);
  // For `Camp A:::hot: [0.3, 0.6]` this is "Camp A:::hot:". Its last colon comes off first, and
  // the ":::" then splits the name "Camp A" from the class "hot".
  const std::string_view before = trimBlanks(st.substr(0, open));
  if (before.empty() || before.back() != ':') reject(at, st);
  std::string_view name = trimBlanks(before.substr(0, before.size() - 1)), cls;
  if (const size_t mark = name.find(":::"); mark != npos) {
    cls = name.substr(mark + 3);
    name = name.substr(0, mark);
  }
  const std::string_view pair = st.substr(open + 1, close - open - 1);
  const size_t comma = pair.find(',');
  if (comma == npos) reject(at, st);
  const uint32_t start = uint32_t(b_.pool.size());
  // Three fields are written, x, y and the properties, even when one is empty, so they can be told
  // apart by position. since() must run before the label and id are stored, as those go to the
  // same pool.
  for (std::string_view part : {trimBlanks(pair.substr(0, comma)), std::string_view(&kItem, 1),
                                trimBlanks(pair.substr(comma + 1)), std::string_view(&kItem, 1),
                                trimBlanks(st.substr(close + 1))})
    b_.string(part);
  LumardDiagramElement e = element(2, line);
  e.style = b_.since(start);
  e.label = b_.string(unquote(trimBlanks(name)));
  e.id = b_.string(cls);
  b_.add(e);
}

void Parser::radar(std::string_view st, size_t at, uint32_t line) {
  if (st.size() >= 5 && st.starts_with("axis ")) {
    const std::string_view list = st.substr(5);
    for (size_t from = 0;;) {
      const size_t comma = list.find(',', from);
      // Each axis is an element of its own: `axis m["Math"], a["Art"]` adds two, in that order.
      const auto [name, label] = nameAndLabel(trimBlanks(list.substr(from, comma == npos ? npos : comma - from)));
      add(0, line, name, label);
      if (comma == npos) break;
      from = comma + 1;
    }
    return;
  }
  if (st.size() > 5 && st.starts_with("curve ")) {
    const size_t open = st.find('{');
    if (open == npos) reject(at, st);
    const size_t close = st.rfind('}');
    if (close == npos || close < open) reject(at, st);
    // The prefix has six bytes, so `open` is at least 6 and the length cannot wrap.
    const auto [name, label] = nameAndLabel(trimBlanks(st.substr(6, open - 6)));
    LumardDiagramElement e = element(1, line);
    e.id = b_.string(name);
    e.label = b_.string(label);
    e.style = packed(st.substr(open + 1, close - open - 1), [&](std::string_view item) {
      if (item.empty()) return false;
      // A value may be plain or keyed: `{85, math: 90}` packs "85" and "math=90".
      const size_t colon = item.find(':');
      if (colon == npos) {
        b_.pool.append(item);
      } else {
        b_.pool.append(trimSet(item.substr(0, colon), " \t\""));
        b_.pool.push_back('=');
        b_.pool.append(trimBlanks(item.substr(colon + 1)));
      }
      return true;
    });
    b_.add(e);
    return;
  }
  // The keyword is matched as a prefix and becomes the id: `max 100` gives "max" and the text
  // "100".
  for (std::string_view keyword : {"max", "min", "ticks", "graticule", "showLegend"}) {
    if (!st.starts_with(keyword)) continue;
    add(2, line, keyword, trimBlanks(st.substr(keyword.size())));
    return;
  }
  reject(at, st);
}

}  // namespace

// Both results are views into `text`. `m["Math"]` gives "m" and "Math"; without a bracket the text
// serves as both. The last "]" ends the label, so a label may contain one, and without any it runs
// to the end.
std::pair<std::string_view, std::string_view> nameAndLabel(std::string_view text) {
  const size_t open = text.find('[');
  if (open == npos) return {text, text};
  const size_t close = text.rfind(']');
  const std::string_view inside =
      close == npos || close < open ? text.substr(open + 1) : text.substr(open + 1, close - open - 1);
  return {trimBlanks(text.substr(0, open)), unquote(trimBlanks(inside))};
}

void parse(Outcome &outcome, Builder &builder, const Source &source, size_t at, uint8_t mode) {
  Parser p(outcome, builder, source, mode);
  try {
    p.parseAll(at);
  } catch (const Stop &) {
    // The failure is recorded; the elements before it stay.
  }
}

}  // namespace lumard::mermaid::charts
