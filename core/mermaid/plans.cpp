// Gantt charts, user journeys, Git graphs, Cynefin frameworks and the info
// diagram: one statement reader for the five, each mode with its own
// grammar. A statement is a line, continued over line feeds while it holds
// an odd number of double quotes, so a quoted text may span lines. In Gantt
// charts, journeys and Git graphs a quote continues only over lines that
// could not start a statement of their own and must close, and a line that
// is already a whole task never continues, so one stray quote (an inch
// mark in a name) keeps the statements below it; in a Cynefin framework a
// quote never runs over a domain's name or a transition from one.
#include <algorithm>
#include <array>
#include <memory_resource>
#include <string_view>
#include <unordered_set>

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

// Directives whose values are words and never hold a colon: a colon after
// one makes the statement a task ("excludes check : 1d").
bool takesWords(std::string_view keyword) {
  return keyword != "dateFormat" && keyword != "axisFormat" && keyword != "tickInterval" && keyword != "todayMarker";
}

// Whether a directive value is a list of dates and times ("2024-01-02
// 00:00, 2024-01-05"), whose colons belong to the times, not to a task.
bool listsDates(std::string_view value) {
  bool any = false;
  for (size_t from = 0; from <= value.size();) {
    const size_t comma = std::min(value.find(',', from), value.size());
    const std::string_view piece = trimBlanks(value.substr(from, comma - from));
    if (!piece.empty()) {
      if (piece.front() < '0' || piece.front() > '9' ||
          piece.find_first_not_of("0123456789-/.:T ") != std::string_view::npos)
        return false;
      any = true;
    }
    from = comma + 1;
  }
  return any;
}

// The command words of a Git graph; a line that begins with one starts a
// command of its own.
constexpr std::array<std::string_view, 6> kGitCommands = {"commit", "branch",      "checkout",
                                                          "switch", "cherry-pick", "merge"};

// The Cynefin domains in the order their slots are kept.
constexpr std::array<std::string_view, 5> kDomains = {"complex", "complicated", "clear", "chaotic", "confusion"};

int domainSlot(std::string_view name) {
  for (size_t i = 0; i < kDomains.size(); ++i)
    if (name == kDomains[i]) return int(i);
  return -1;
}

// The text up to the first blank, and the trimmed rest after it.
std::pair<std::string_view, std::string_view> firstWord(std::string_view s) {
  const size_t blank = s.find_first_of(" \t");
  if (blank == npos) return {s, {}};
  return {s.substr(0, blank), trimBlanks(s.substr(blank))};
}

struct Stop {};

class Parser {
 public:
  Parser(Outcome &outcome, Builder &builder, const Source &source, uint8_t mode)
      : outcome_(outcome), b_(builder), src_(source), s_(source.text), mode_(mode) {}

  void parseAll(size_t at);

 private:
  void header(std::string_view rest);
  void statement(std::string_view st, size_t at, uint32_t line);
  bool startsStatement(size_t at, bool afterKeyword) const;
  bool keywordLine(std::string_view line) const;
  bool wholeTask(std::string_view line) const;
  void accDescrBlock(size_t at, BraceBlock block);
  void gantt(std::string_view st, size_t at, uint32_t line);
  void journey(std::string_view st, size_t at, uint32_t line);
  void git(std::string_view st, size_t at, uint32_t line);
  void cynefin(std::string_view st, size_t at, uint32_t line);
  uint32_t domain(int slot, uint32_t line);
  [[noreturn]] void fail(size_t at, std::string_view message);
  uint32_t add(uint8_t kind, uint32_t line, std::string_view id, std::string_view label, std::string_view style = {});
  uint32_t section(uint8_t kind, uint32_t line, std::string_view st);
  std::pmr::string mainBranch() const;

  Outcome &outcome_;
  Builder &b_;
  const Source &src_;
  std::string_view s_;
  uint8_t mode_;
  uint32_t section_ = kNone;  // the current Gantt or journey section
  uint32_t options_ = kNone;  // the info options element
  std::array<uint32_t, 5> domains_ = {kNone, kNone, kNone, kNone, kNone};
  uint32_t current_ = kNone;  // the current Cynefin domain
  // The Git branches made so far, main aside (views into the source).
  std::pmr::unordered_set<std::string_view> branches_{b_.arena()};
  std::pmr::string main_{b_.arena()};
};

void Parser::fail(size_t at, std::string_view message) {
  outcome_.fail(src_, at, message);
  throw Stop{};
}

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
  if (mode_ == kGitGraph) main_ = mainBranch();
  size_t pos = lf == npos ? n : lf + 1;
  const bool lineWise = mode_ != kInfo;
  while (pos < n) {
    const size_t start = pos;
    if (const std::optional<BraceBlock> block = mermaid::accDescrBlock(s_, start)) {
      accDescrBlock(start, *block);
      pos = block->close + 1;
      continue;
    }
    // The quote parity runs along as the statement grows, so one unmatched
    // quote costs one pass over the rest of the text, not one per line.
    bool odd = false, afterKeyword = false;
    size_t end = start, firstEnd = npos;
    for (;;) {
      for (; end < n && s_[end] != '\n'; ++end)
        if (s_[end] == '"') odd = !odd;
      if (firstEnd == npos) {
        firstEnd = end;
        const std::string_view first = s_.substr(start, end - start);
        if (odd && wholeTask(first)) break;
        afterKeyword = odd && keywordLine(first);
      }
      if (!odd || end >= n || (lineWise && startsStatement(end + 1, afterKeyword))) break;
      ++end;  // the line feed stays inside the statement
    }
    // A quote never closed stays a character of its own line; the lines it
    // ran over could start no statement, so reading them again ends soon.
    if (odd && lineWise) end = firstEnd;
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

// Whether a line begins with a keyword of its own: a meta word, a section,
// a directive or a command; in a Cynefin framework, a domain's name or a
// transition from one.
bool Parser::keywordLine(std::string_view line) const {
  line = trimSet(line, " \t\r");
  for (std::string_view word : {"title", "accTitle", "accDescr"})
    if (startsWithKeyword(line, word)) return true;
  if (mode_ == kCynefin) {
    // A domain's name, or a transition leaving one.
    if (domainSlot(trimSet(line, " \t\r;")) >= 0) return true;
    const size_t arrow = line.find("-->");
    return arrow != npos && domainSlot(trimSet(line.substr(0, arrow), " \t\r")) >= 0;
  }
  if (mode_ == kGitGraph) {
    const std::string_view word = firstWord(line).first;
    return std::find(kGitCommands.begin(), kGitCommands.end(), word) != kGitCommands.end();
  }
  if (startsWithKeyword(line, "section")) return true;
  if (mode_ != kGantt) return false;
  if (line.starts_with("click ")) return true;
  return std::any_of(kGanttDirectives.begin(), kGanttDirectives.end(),
                     [&](std::string_view keyword) { return startsWithKeyword(line, keyword); });
}

// Whether the line at `at` could be a statement by itself: it begins with a
// keyword, or, a task, holds a colon and closes no quote. After a keyword
// statement, whose quote a task line cannot close, a whole task with an
// inch mark in its name is one too.
bool Parser::startsStatement(size_t at, bool afterKeyword) const {
  const size_t lf = s_.find('\n', at);
  const std::string_view line = trimSet(s_.substr(at, lf == npos ? npos : lf - at), " \t\r");
  if (line.empty()) return false;
  if (keywordLine(line)) return true;
  if (mode_ == kGitGraph || mode_ == kCynefin) return false;
  const size_t quotes = size_t(std::count(line.begin(), line.end(), '"'));
  return (quotes % 2 == 0 && line.find(':') != npos) || (afterKeyword && wholeTask(line));
}

// Whether a line holding an odd number of quotes is a Gantt or journey task
// by itself, the odd quote in its name (an inch mark: Fit 3" pipe): after
// the first colon come metadata, or a score, with no quote left open.
bool Parser::wholeTask(std::string_view line) const {
  if (mode_ != kGantt && mode_ != kJourney) return false;
  const size_t colon = line.find(':');
  if (colon == npos) return false;
  const std::string_view rest = trimSet(line.substr(colon + 1), " \t\r;");
  if (std::count(rest.begin(), rest.end(), '"') % 2 != 0) return false;
  if (mode_ == kGantt) return !rest.empty();
  const size_t second = rest.find(':');
  return readNumber(trimBlanks(rest.substr(0, second))).has_value();
}

void Parser::accDescrBlock(size_t at, BraceBlock block) {
  if (block.close == npos) fail(at, "`accDescr {` is never closed");
  try {
    add(LUMARD_DIAGRAM_ACC_DESCR, src_.line(at), {}, text::trim(s_.substr(block.open + 1, block.close - block.open - 1)));
  } catch (const TooLarge &) {
    fail(at, kTooLarge);
  }
}

// A Gantt or journey section, its name decoded as task names are.
uint32_t Parser::section(uint8_t kind, uint32_t line, std::string_view st) {
  LumardDiagramElement e = element(kind, line);
  e.label = text::decodeInto(b_, trimBlanks(st.substr(7)));
  return b_.add(e);
}

// The name of the Git graph's first branch: the configured one, the last
// setting winning, else "main".
std::pmr::string Parser::mainBranch() const {
  auto text = [&](LumardStr s) { return std::string_view(b_.pool).substr(s.off, s.len); };
  std::string_view name = "main";
  for (const LumardDiagramElement &e : b_.elements)
    if (e.kind == LUMARD_DIAGRAM_CONFIG && text(e.id) == "config.gitGraph.mainBranchName") name = text(e.label);
  return std::pmr::string(name, b_.arena());
}

void Parser::header(std::string_view rest) {
  if (mode_ == kGitGraph) {
    LumardDiagramElement e = element(0, 1);
    e.extra = rest.starts_with("TB") ? 1 : rest.starts_with("BT") ? 2 : 0;
    b_.add(e);
  } else if (mode_ == kInfo) {
    LumardDiagramElement e = element(0, 1);
    e.flags = rest.find("showInfo") != npos ? 1 : 0;
    options_ = b_.add(e);
  }
}

void Parser::statement(std::string_view st, size_t at, uint32_t line) {
  // The meta words stand alone, so a task may be named "titles review".
  if (startsWithKeyword(st, "title") || startsWithKeyword(st, "accTitle") || startsWithKeyword(st, "accDescr"))
    if (const std::optional<MetaLine> meta = metaLine(st)) {
      if (meta->kind != 0) add(meta->kind, line, {}, meta->text);
      return;
    }
  switch (mode_) {
    case kGantt: gantt(st, at, line); break;
    case kGitGraph: git(st, at, line); break;
    case kCynefin: cynefin(st, at, line); break;
    case kInfo:
      if (st == "showInfo") b_[options_].flags |= 1;
      break;
    case kJourney: journey(st, at, line); break;
    default: break;
  }
}

void Parser::git(std::string_view st, size_t at, uint32_t line) {
  const auto [word, rest] = firstWord(st);
  auto text = [&](std::optional<std::string_view> v) { return b_.string(v.value_or(std::string_view{})); };
  if (word == "commit") {
    const std::optional<std::string_view> id = prop(rest, "id");
    LumardDiagramElement e = element(1, line);
    e.shape = typeOf(prop(rest, "type"));
    e.flags = id ? 1 : 0;
    e.id = text(id);
    e.label = text(prop(rest, "msg"));
    e.style = text(prop(rest, "tag"));
    b_.add(e);
  } else if (word == "branch") {
    const std::string_view name = unquote(firstWord(rest).first);
    if (name == main_ || !branches_.insert(name).second)
      fail(at, message(b_.arena(), "`", name, "` is already a branch"));
    LumardDiagramElement e = element(2, line);
    e.id = b_.string(name);
    const std::optional<std::string_view> order = prop(rest, "order");
    e.value = (order ? readNumber(*order) : std::nullopt).value_or(-1.0f);
    b_.add(e);
  } else if (word == "checkout" || word == "switch") {
    add(3, line, unquote(rest), {});
  } else if (word == "merge") {
    LumardDiagramElement e = element(4, line);
    e.id = b_.string(unquote(firstWord(rest).first));
    e.label = text(prop(rest, "id"));
    e.style = text(prop(rest, "tag"));
    e.shape = typeOf(prop(rest, "type"));
    b_.add(e);
  } else if (word == "cherry-pick") {
    LumardDiagramElement e = element(5, line);
    e.id = text(prop(rest, "id"));
    e.label = text(prop(rest, "parent"));
    e.style = text(prop(rest, "tag"));
    b_.add(e);
  } else {
    fail(at, message(b_.arena(), "not a Git graph command: `", word, "`"));
  }
}

uint32_t Parser::domain(int slot, uint32_t line) {
  uint32_t &index = domains_[size_t(slot)];
  if (index == kNone) index = add(0, line, kDomains[size_t(slot)], {});
  return index;
}

void Parser::cynefin(std::string_view st, size_t at, uint32_t line) {
  if (const int slot = domainSlot(st); slot >= 0) {
    current_ = domain(slot, line);
    return;
  }
  if (const size_t arrow = st.find("-->"); arrow != npos) {
    auto notDomain = [&](std::string_view name) { return message(b_.arena(), "`", name, "` isn't a Cynefin domain"); };
    const std::string_view source = trimBlanks(st.substr(0, arrow));
    const int from = domainSlot(source);
    if (from < 0) fail(at, notDomain(source));
    const uint32_t a = domain(from, line);
    const std::string_view after = st.substr(arrow + 3);
    const size_t colon = after.find(':');
    const std::string_view target = trimBlanks(after.substr(0, colon));
    const int to = domainSlot(target);
    if (to < 0) fail(at, notDomain(target));
    LumardDiagramElement e = element(2, line);
    e.a = a;
    e.b = domain(to, line);
    if (colon != npos) e.label = b_.string(unquote(trimBlanks(after.substr(colon + 1))));
    b_.add(e);
    return;
  }
  if (current_ == kNone) fail(at, "an item needs a domain above it");
  LumardDiagramElement e = element(1, line);
  e.parent = current_;
  e.label = text::decodeInto(b_, trimSet(unquote(st), " \t\r\n"));
  b_.add(e);
}

void Parser::gantt(std::string_view st, size_t at, uint32_t line) {
  for (std::string_view keyword : kGanttDirectives) {
    if (!startsWithKeyword(st, keyword)) continue;
    const std::string_view value = trimSet(st.substr(keyword.size()), " \t:");
    if (takesWords(keyword) && value.find(':') != npos && !listsDates(value)) break;
    add(0, line, keyword, value);
    return;
  }
  if (startsWithKeyword(st, "section")) {
    section_ = section(1, line, st);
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
  if (startsWithKeyword(st, "section")) {
    section_ = section(0, line, st);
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

std::optional<std::string_view> prop(std::string_view rest, std::string_view key) {
  if (key.empty()) return std::nullopt;
  // Quoted values are whole: a key inside one ("msg: \"see id: 7\"") is text.
  bool quoted = false;
  size_t scanned = 0;
  for (size_t at = rest.find(key); at != npos; at = rest.find(key, at + key.size())) {
    for (; scanned < at; ++scanned)
      if (rest[scanned] == '"') quoted = !quoted;
    if (quoted) continue;
    if (at > 0 && !isBlank(rest[at - 1]) && rest[at - 1] != ',') continue;
    size_t i = at + key.size();
    while (i < rest.size() && isBlank(rest[i])) ++i;
    if (i >= rest.size() || rest[i] != ':') continue;
    ++i;
    while (i < rest.size() && isBlank(rest[i])) ++i;
    if (i < rest.size() && rest[i] == '"') {
      const size_t close = rest.find('"', i + 1);
      return rest.substr(i + 1, close == npos ? npos : close - i - 1);
    }
    const size_t end = rest.find_first_of(" \t", i);
    return rest.substr(i, end == npos ? npos : end - i);
  }
  return std::nullopt;
}

uint8_t typeOf(std::optional<std::string_view> type) {
  if (type == "REVERSE") return 1;
  if (type == "HIGHLIGHT") return 2;
  return 0;
}

void parse(Outcome &outcome, Builder &builder, const Source &source, size_t at, uint8_t mode) {
  Parser p(outcome, builder, source, uint8_t(mode & 7));
  try {
    p.parseAll(at);
  } catch (const Stop &) {
    // The failure is recorded; the elements before it stay.
  }
}

}  // namespace lumard::mermaid::plans
