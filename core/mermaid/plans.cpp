// Gantt charts, user journeys, Git graphs, Cynefin frameworks and the info
// diagram: one statement reader for the five, each mode with its own
// grammar. A statement is a line, continued over line feeds while it holds
// an odd number of double quotes, so a quoted text may span lines.
#include <array>

#include "mermaid/number.h"
#include "mermaid/parsers.h"
#include "mermaid/statement.h"
#include "mermaid/text.h"

namespace lumard::mermaid::plans {

namespace {

constexpr size_t npos = std::string_view::npos;

enum Mode : uint8_t { kGantt = 0, kJourney = 1, kGitGraph = 2, kCynefin = 3, kInfo = 4 };

// Tried in this order; a keyword matches when the statement ends after it
// or goes on with a blank or a colon.
constexpr std::array<std::string_view, 11> kGanttDirectives = {
    "dateFormat", "axisFormat",  "tickInterval",      "excludes", "includes",   "weekday",
    "weekend",    "todayMarker", "inclusiveEndDates", "topAxis",  "displayMode"};

struct Stop {};

class Parser {
 public:
  Parser(Outcome &outcome, Builder &builder, const Source &source, uint8_t mode)
      : outcome_(outcome), b_(builder), src_(source), s_(source.text), mode_(mode) {}

  void parseAll(size_t at);

 private:
  void header(std::string_view rest);
  void statement(std::string_view st, size_t at, uint32_t line);
  void gantt(std::string_view st, size_t at, uint32_t line);
  void journey(std::string_view st, size_t at, uint32_t line);
  [[noreturn]] void fail(size_t at, std::string_view message);
  uint32_t add(uint8_t kind, uint32_t line, std::string_view id, std::string_view label, std::string_view style = {});

  Outcome &outcome_;
  Builder &b_;
  const Source &src_;
  std::string_view s_;
  uint8_t mode_;
  uint32_t section_ = kNone;  // the current Gantt or journey section
};

uint32_t Parser::add(uint8_t kind, uint32_t line, std::string_view id, std::string_view label,
                     std::string_view style) {
  LumardDiagramElement e = element(kind, line);
  e.id = b_.string(id);
  e.label = b_.string(label);
  e.style = b_.string(style);
  return b_.add(e);
}

void Parser::parseAll(size_t at) {
  const size_t n = s_.size();
  const size_t lf = s_.find('\n', at);
  try {
    header(trimSet(s_.substr(at, lf == npos ? npos : lf - at), " \t\r:"));
  } catch (const TooLarge &) {
    outcome_.fail(src_, 0, kTooLarge);
    return;
  }
  size_t pos = lf == npos ? n : lf + 1;
  while (pos < n) {
    const size_t start = pos;
    // The quote parity runs along as the statement grows, so one unmatched
    // quote costs one pass over the rest of the text, not one per line.
    bool odd = false;
    size_t end = start;
    for (;;) {
      for (; end < n && s_[end] != '\n'; ++end)
        if (s_[end] == '"') odd = !odd;
      if (!odd || end >= n) break;
      ++end;  // the line feed stays inside the statement
    }
    pos = end < n ? end + 1 : n;
    const std::string_view st = trimSet(s_.substr(start, end - start), " \t\r;");
    if (st.empty()) continue;
    try {
      statement(st, start, src_.line(start));
    } catch (const TooLarge &) {
      outcome_.fail(src_, start, kTooLarge);
      return;
    }
  }
}

void Parser::header(std::string_view rest) {
  if (mode_ == kGitGraph) {
    LumardDiagramElement e = element(0, 1);
    e.extra = rest.starts_with("TB") ? 1 : rest.starts_with("BT") ? 2 : 0;
    b_.add(e);
  } else if (mode_ == kInfo) {
    LumardDiagramElement e = element(0, 1);
    e.flags = rest.find("showInfo") != npos ? 1 : 0;
    b_.add(e);
  }
}

void Parser::statement(std::string_view st, size_t at, uint32_t line) {
  if (const std::optional<MetaLine> meta = metaLine(st)) {
    if (meta->kind != 0) add(meta->kind, line, {}, meta->text);
    return;
  }
  // The statements of the other modes are read by their own grammars once
  // those land; until then they add nothing.
  if (mode_ == kGantt) gantt(st, at, line);
  else if (mode_ == kJourney) journey(st, at, line);
}

void Parser::fail(size_t at, std::string_view message) {
  outcome_.fail(src_, at, message);
  throw Stop{};
}

void Parser::gantt(std::string_view st, size_t at, uint32_t line) {
  for (std::string_view keyword : kGanttDirectives) {
    if (!st.starts_with(keyword)) continue;
    if (st.size() > keyword.size() && !isBlank(st[keyword.size()]) && st[keyword.size()] != ':') continue;
    add(0, line, keyword, trimSet(st.substr(keyword.size()), " \t:"));
    return;
  }
  if (st.starts_with("section")) {
    section_ = add(1, line, {}, trimBlanks(st.substr(7)));
    return;
  }
  if (st.starts_with("click ")) return;
  const size_t colon = st.find(':');
  if (colon == npos) fail(at, "a task is `name : metadata`");
  LumardDiagramElement e = element(2, line);
  e.parent = section_;
  e.label = text::decodeInto(b_, text::trim(st.substr(0, colon)));
  e.style = b_.string(trimBlanks(st.substr(colon + 1)));
  b_.add(e);
}

// A section, or a task `name: score: actors` whose score is read before
// anything of it is added, so a bad score leaves no element behind.
void Parser::journey(std::string_view st, size_t at, uint32_t line) {
  if (st.starts_with("section")) {
    section_ = add(0, line, {}, trimBlanks(st.substr(7)));
    return;
  }
  const size_t colon = st.find(':');
  if (colon == npos) fail(at, "a journey task is `name: score: actors`");
  const size_t second = st.find(':', colon + 1);
  const std::string_view scoreText =
      trimBlanks(st.substr(colon + 1, second == npos ? npos : second - colon - 1));
  const std::optional<float> score = readNumber(scoreText);
  if (!score) fail(at, message(b_.arena(), "`", scoreText, "` isn't a score"));
  LumardDiagramElement e = element(1, line);
  e.parent = section_;
  e.label = text::decodeInto(b_, text::trim(st.substr(0, colon)));
  e.value = *score;
  if (second != npos) e.style = b_.string(trimBlanks(st.substr(second + 1)));
  b_.add(e);
}

}  // namespace

void parse(Outcome &outcome, Builder &builder, const Source &source, size_t at, uint8_t mode) {
  Parser p(outcome, builder, source, uint8_t(mode & 7));
  try {
    p.parseAll(at);
  } catch (const Stop &) {
    // The failure is recorded; the elements before it stay.
  }
}

}  // namespace lumard::mermaid::plans
