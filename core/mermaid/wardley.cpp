// Wardley maps: one statement per line. Components, anchors and markets
// are placed by `[visibility, evolution]`; links and evolve arrows name
// them, and those names are resolved after the last line, so a statement
// may name a component declared further down (the last declaration of a
// name wins). Positions are kept as text: the layout reads the numbers.
#include <charconv>
#include <cmath>
#include <memory_resource>
#include <optional>
#include <string>
#include <unordered_map>

#include "mermaid/number.h"
#include "mermaid/parsers.h"
#include "mermaid/statement.h"

namespace lumard::mermaid::wardley {

namespace {

constexpr size_t npos = std::string_view::npos;
constexpr char kField = '\x1F';

// Decoration flags of components and anchors.
constexpr uint8_t kInertia = 1, kBuild = 2, kBuy = 4, kOutsource = 8, kMarket = 16;
// Link flags.
constexpr uint8_t kForward = 1, kBackward = 2, kFlow = 4;

struct Stop {};

// Text after the first `c` in `s`, or none.
std::optional<std::string_view> after(std::string_view s, char c) {
  const size_t at = s.find(c);
  if (at == npos) return std::nullopt;
  return s.substr(at + 1);
}

// The two fields of a position or coordinate pair: before the first comma,
// and after it up to the next one; both trimmed.
std::pair<std::string_view, std::string_view> fields(std::string_view text) {
  const size_t comma = text.find(',');
  if (comma == npos) return {trimBlanks(text), {}};
  const std::string_view rest = text.substr(comma + 1);
  return {trimBlanks(text.substr(0, comma)), trimBlanks(rest.substr(0, rest.find(',')))};
}

// The farthest a label offset moves a name from its component, in points:
// the width a page shows at its own size. A name farther off would shrink
// the map, fitted to the page with it, out of sight.
constexpr double kLabelReach = 1000;

// A field that reads as a number outside `low`…`high`: a finite number out
// of range, one too large to read, or "nan" and "inf" (the layout would
// quietly read those as 0 and put them on the map's edge). Text that is no
// number stays allowed (the layout reads its default).
bool outside(std::string_view field, double low, double high) {
  const std::string_view unsigned_ = field.substr(field.starts_with('+') || field.starts_with('-') ? 1 : 0);
  for (std::string_view word : {"nan", "inf", "infinity"})
    if (equalsCaseless(unsigned_, word)) return true;
  if (field.find_first_not_of("0123456789+-.eE") != npos) return false;
  if (field.starts_with('+')) field.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  if (ec == std::errc::result_out_of_range) return !readNumber(field);  // too small reads as 0
  return ec == std::errc() && end == field.data() + field.size() && std::isfinite(v) && (v < low || v > high);
}

bool offMap(std::string_view field) { return outside(field, 0, 1); }

}  // namespace

std::string pair(std::string_view text) {
  const auto [first, second] = fields(text);
  std::string out;
  out.reserve(first.size() + second.size() + 1);
  out.append(first).push_back(kField);
  out.append(second);
  return out;
}

std::optional<Quoted> quoted(std::string_view text) {
  const size_t open = text.find('"');
  if (open == npos) return std::nullopt;
  const size_t close = text.find('"', open + 1);
  if (close == npos) return std::nullopt;
  return Quoted{text.substr(open + 1, close - open - 1), open, close + 1};
}

std::optional<std::string_view> bracket(std::string_view text) {
  const size_t open = text.find('[');
  if (open == npos) return std::nullopt;
  const size_t close = text.find(']', open + 1);
  if (close == npos) return std::nullopt;
  return text.substr(open + 1, close - open - 1);
}

namespace {

class Parser {
 public:
  Parser(Outcome &outcome, Builder &builder, const Source &source)
      : outcome_(outcome), b_(builder), src_(source), s_(source.text), names_(builder.arena()),
        pending_(builder.arena()) {}

  void parseAll(size_t at);

 private:
  // A link or evolve statement whose names resolve after the last line.
  struct Pending {
    uint32_t element;
    std::string_view first;
    std::string_view second;
    size_t at;  // the statement's line start
  };

  [[noreturn]] void fail(size_t at, std::string_view message) {
    outcome_.fail(src_, at, message);
    throw Stop{};
  }
  [[noreturn]] void failQuoting(size_t at, std::string_view before, std::string_view piece, std::string_view after) {
    fail(at, message(b_.arena(), before, piece, after));
  }
  void statement(std::string_view st, size_t at);
  void positioned(std::string_view keyword, std::string_view rest, size_t at);
  void evolve(std::string_view rest, size_t at);
  void pipeline(std::string_view rest, size_t at);
  void note(std::string_view rest, size_t at);
  void annotation(std::string_view rest, size_t at);
  void evolution(std::string_view rest, size_t at);
  void accelerator(std::string_view keyword, std::string_view rest, size_t at);
  void link(std::string_view st, size_t at);
  void resolve();
  uint32_t lookup(std::string_view name, size_t at) {
    const auto found = names_.find(name);
    if (found == names_.end()) failQuoting(at, "no component named `", name, "`");
    return found->second;
  }
  uint32_t add(LumardDiagramElement e) { return b_.add(e); }
  LumardDiagramElement make(uint8_t kind, size_t at) { return element(kind, src_.line(at)); }
  // Fields joined by U+001F straight into the pool.
  LumardStr joined(std::initializer_list<std::string_view> parts) {
    const uint32_t start = uint32_t(b_.pool.size());
    bool first = true;
    for (std::string_view part : parts) {
      if (!first) b_.string(std::string_view(&kField, 1));
      b_.string(part);
      first = false;
    }
    return b_.since(start);
  }
  LumardStr pairOf(std::string_view text, size_t at) {
    const auto [visibility, evolution] = fields(text);
    onMap(visibility, at);
    onMap(evolution, at);
    return b_.string(pair(text));
  }
  // One coordinate far off the map would stretch the whole scene around it.
  void onMap(std::string_view field, size_t at) {
    if (offMap(field)) failQuoting(at, "`", field, "` is off the map: coordinates run from 0 to 1");
  }

  Outcome &outcome_;
  Builder &b_;
  const Source &src_;
  std::string_view s_;
  uint32_t pipeline_ = kNone;
  std::pmr::unordered_map<std::string_view, uint32_t> names_;
  std::pmr::vector<Pending> pending_;
};

void Parser::parseAll(size_t at) {
  const size_t n = s_.size();
  const size_t lf = s_.find('\n', std::min(at, n));
  if (lf == npos) return;
  for (size_t pos = lf + 1; pos < n;) {
    const size_t start = pos;
    size_t end = s_.find('\n', start);
    if (end == npos) end = n;
    pos = end < n ? end + 1 : n;
    const std::string_view st = trimSet(s_.substr(start, end - start), " \t\r;");
    if (st.empty()) continue;
    try {
      statement(st, start);
    } catch (const TooLarge &) {
      fail(start, kTooLarge);
    }
  }
  resolve();
}

void Parser::statement(std::string_view st, size_t at) {
  if (st == "}") {
    pipeline_ = kNone;
    return;
  }
  size_t wordEnd = 0;
  while (wordEnd < st.size() && !isBlank(st[wordEnd])) ++wordEnd;
  const std::string_view first = st.substr(0, wordEnd);
  const std::string_view rest = trimBlanks(st.substr(wordEnd));
  if (first == "title") {
    LumardDiagramElement e = make(LUMARD_DIAGRAM_TITLE, at);
    e.label = b_.string(rest);
    add(e);
    return;
  }
  if (st.size() >= 8 && (st.starts_with("accTitle") || st.starts_with("accDescr"))) {
    if (const auto value = after(st, ':')) {
      LumardDiagramElement e = make(st[3] == 'T' ? LUMARD_DIAGRAM_ACC_TITLE : LUMARD_DIAGRAM_ACC_DESCR, at);
      e.label = b_.string(trimBlanks(*value));
      add(e);
    }
    return;
  }
  if (first == "size" || first == "style") return;
  if (first == "component" || first == "anchor" || first == "market") return positioned(first, rest, at);
  if (first == "evolve") return evolve(rest, at);
  if (first == "pipeline") return pipeline(rest, at);
  if (first == "note") return note(rest, at);
  if (first == "annotation") return annotation(rest, at);
  if (first == "annotations") {
    if (const auto coordinates = bracket(rest)) {
      LumardDiagramElement e = make(7, at);
      e.style = pairOf(*coordinates, at);
      add(e);
    }
    return;
  }
  if (first == "evolution") return evolution(rest, at);
  if (first == "accelerator" || first == "deaccelerator") return accelerator(first, rest, at);
  link(st, at);
}

void Parser::positioned(std::string_view keyword, std::string_view rest, size_t at) {
  const size_t open = rest.find('[');
  if (open == npos) failQuoting(at, "`", keyword, "` needs a position `[visibility, evolution]`");
  const size_t close = rest.find(']', open + 1);
  if (close == npos) fail(at, "`[` is never closed");
  const std::string_view name = trimBlanks(rest.substr(0, open));

  auto [visibility, evolution] = fields(rest.substr(open + 1, close - open - 1));
  // A single value is the evolution; the visibility is the pipeline's row.
  std::string inherited = "0.5";
  if (evolution.empty()) {
    evolution = visibility;
    if (pipeline_ != kNone) {
      const LumardStr owner = b_[b_[pipeline_].a].style;
      const std::string_view position(b_.pool.data() + owner.off, owner.len);
      inherited = std::string(position.substr(0, position.find(kField)));
    }
    visibility = inherited;
  }
  onMap(visibility, at);
  onMap(evolution, at);

  const std::string_view tail = rest.substr(close + 1);
  std::string_view labelX, labelY;
  if (const size_t word = tail.find("label"); word != npos) {
    if (const size_t from = tail.find('[', word + 5); from != npos) {
      const std::string_view offset = tail.substr(from + 1);
      std::tie(labelX, labelY) = fields(offset.substr(0, offset.find(']')));
    }
  }
  for (const std::string_view offset : {labelX, labelY})
    if (outside(offset, -kLabelReach, kLabelReach))
      failQuoting(at, "`", offset, "` is off the map: a label offset runs from -1000 to 1000 points");
  uint8_t flags = keyword == "market" ? kMarket : 0;
  static constexpr std::pair<std::string_view, uint8_t> kDecorations[] = {
      {"(inertia)", kInertia}, {"(build)", kBuild}, {"(buy)", kBuy}, {"(outsource)", kOutsource}, {"(market)", kMarket}};
  for (const auto &[word, bit] : kDecorations)
    if (tail.find(word) != npos) flags |= bit;

  LumardDiagramElement e = make(keyword == "anchor" ? 1 : 0, at);
  e.flags = flags;
  e.parent = pipeline_;
  e.label = b_.string(name);
  e.style = joined({visibility, evolution, labelX, labelY});
  names_.insert_or_assign(name, add(e));
}

void Parser::evolve(std::string_view rest, size_t at) {
  const size_t split = rest.find_last_of(" \t");
  if (split == npos) fail(at, "`evolve` needs a component and an evolution");
  const std::string_view value = rest.substr(split + 1);
  // Only finite values: an overflowing one would put the arrow at infinity.
  const std::optional<float> number = readNumber(value);
  if (!number) failQuoting(at, "`", value, "` isn't an evolution");
  onMap(value, at);
  LumardDiagramElement e = make(3, at);
  e.value = *number;
  pending_.push_back({add(e), trimBlanks(rest.substr(0, split)), {}, at});
}

void Parser::pipeline(std::string_view rest, size_t at) {
  LumardDiagramElement e = make(4, at);
  e.a = lookup(trimBlanks(rest.substr(0, rest.find('{'))), at);
  pipeline_ = add(e);
}

void Parser::note(std::string_view rest, size_t at) {
  const auto text = quoted(rest);
  if (!text) fail(at, "a note is `note \"text\" [v, e]`");
  const auto coordinates = bracket(rest.substr(text->end));
  if (!coordinates) fail(at, "a note needs `[visibility, evolution]`");
  LumardDiagramElement e = make(5, at);
  e.label = b_.string(text->text);
  e.style = pairOf(*coordinates, at);
  add(e);
}

void Parser::annotation(std::string_view rest, size_t at) {
  const size_t comma = rest.find(',');
  if (comma == npos) fail(at, "an annotation is `annotation n,[v, e] \"text\"`");
  const auto text = quoted(rest);
  if (!text) fail(at, "an annotation needs its text");
  LumardDiagramElement e = make(6, at);
  e.id = b_.string(trimBlanks(rest.substr(0, comma)));
  e.label = b_.string(text->text);
  // Groups between the comma and the text; an outer "[[" is stepped over.
  const uint32_t start = uint32_t(b_.pool.size());
  for (size_t from = comma + 1;;) {
    const size_t open = rest.find('[', from);
    if (open == npos || open >= text->open) break;
    if (open + 1 < rest.size() && rest[open + 1] == '[') {
      from = open + 1;
      continue;
    }
    const size_t close = rest.find(']', open + 1);
    if (close == npos) break;
    if (b_.pool.size() > start) b_.string(";");
    pairOf(rest.substr(open + 1, close - open - 1), at);
    from = close + 1;
  }
  e.style = b_.since(start);
  add(e);
}

void Parser::evolution(std::string_view rest, size_t at) {
  const uint32_t start = uint32_t(b_.pool.size());
  for (size_t from = 0;;) {
    const size_t arrow = rest.find("->", from);
    const std::string_view stage = trimBlanks(rest.substr(from, arrow == npos ? npos : arrow - from));
    if (b_.pool.size() > start) b_.string(std::string_view(&kField, 1));
    b_.string(stage);
    if (arrow == npos) break;
    from = arrow + 2;
  }
  LumardDiagramElement e = make(8, at);
  e.label = b_.since(start);
  add(e);
}

void Parser::accelerator(std::string_view keyword, std::string_view rest, size_t at) {
  const size_t open = rest.find('[');
  if (open == npos) failQuoting(at, "`", keyword, "` needs a position");
  const auto coordinates = bracket(rest);
  if (!coordinates) fail(at, "`[` is never closed");
  LumardDiagramElement e = make(9, at);
  e.flags = keyword.front() == 'd' ? 1 : 0;
  e.label = b_.string(trimBlanks(rest.substr(0, open)));
  e.style = pairOf(*coordinates, at);
  add(e);
}

void Parser::link(std::string_view line, size_t at) {
  std::string_view st = line, label;
  if (const size_t semicolon = line.find(';'); semicolon != npos) {
    label = trimBlanks(line.substr(semicolon + 1));
    st = line.substr(0, semicolon);
  }
  static constexpr std::pair<std::string_view, uint8_t> kOperators[] = {
      {"+<>", kForward | kBackward | kFlow}, {"+>", kForward | kFlow}, {"+<", kBackward | kFlow}, {"->", 0}};
  size_t op = npos, opEnd = 0;
  uint8_t flags = 0;
  for (const auto &[text, bits] : kOperators) {
    op = st.find(text);
    if (op == npos) continue;
    opEnd = op + text.size();
    flags = bits;
    break;
  }
  if (op == npos) {
    // A labelled flow: +'text'>.
    const size_t open = st.find("+'");
    const size_t close = open == npos ? npos : st.find('\'', open + 2);
    if (close != npos && close + 1 < st.size() && st[close + 1] == '>') {
      op = open;
      opEnd = close + 2;
      flags = kForward | kFlow;
      if (close > open + 2) label = st.substr(open + 2, close - open - 2);
    }
  }
  if (op == npos) failQuoting(at, "not a Wardley map statement: `", excerpt(line), "`");
  LumardDiagramElement e = make(2, at);
  e.flags = flags;
  e.label = b_.string(label);
  pending_.push_back({add(e), trimBlanks(st.substr(0, op)), trimBlanks(st.substr(opEnd)), at});
}

void Parser::resolve() {
  for (const Pending &p : pending_) {
    const uint32_t a = lookup(p.first, p.at);
    const uint32_t b = p.second.empty() ? kNone : lookup(p.second, p.at);
    b_[p.element].a = a;
    b_[p.element].b = b;
  }
}

}  // namespace

void parse(Outcome &outcome, Builder &builder, const Source &source, size_t at, uint8_t) {
  Parser p(outcome, builder, source);
  try {
    p.parseAll(at);
  } catch (const Stop &) {
    // The failure is recorded; the elements before it stay, names unresolved.
  }
}

}  // namespace lumard::mermaid::wardley
