// Event models: one statement per line, except a `data` block, which runs
// from its opening brace to the brace that balances it. Entities name their
// frame number, type and name, then optional data (inline `{...}` or a
// `[[name]]` reference to a data block written anywhere in the text) and
// optional flows after "->>". References are resolved after the last line.
#include <memory_resource>
#include <unordered_map>
#include <vector>

#include "mermaid/parsers.h"
#include "mermaid/statement.h"

namespace lumard::mermaid::eventmodel {

namespace {

constexpr size_t npos = std::string_view::npos;

struct Stop {};

// The word at the start of `s` (after blanks) and what follows it.
std::pair<std::string_view, std::string_view> word(std::string_view s) {
  s = trimBlanks(s);
  size_t end = 0;
  while (end < s.size() && !isBlank(s[end])) ++end;
  return {s.substr(0, end), s.substr(end)};
}

int entityType(std::string_view w) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"ui", "ui"}, {"pcr", "processor"}, {"cmd", "command"}, {"rmo", "readmodel"}, {"evt", "event"}};
  for (int i = 0; i < 5; ++i)
    if (w == kTypes[i].first || w == kTypes[i].second) return i;
  return -1;
}

class Parser {
 public:
  Parser(Outcome &outcome, Builder &builder, const Source &source)
      : outcome_(outcome), b_(builder), src_(source), s_(source.text), blocks_(builder.arena()),
        pending_(builder.arena()) {}

  void parseAll(size_t at);

 private:
  struct Reference {
    uint32_t entity;
    std::string_view name;
  };

  [[noreturn]] void fail(size_t at, std::string_view message) {
    outcome_.fail(src_, at, message);
    throw Stop{};
  }
  // `at` is the line's start, where failures are reported (column 1). Returns
  // the offset of the line after the statement (a data block may span lines).
  size_t statement(std::string_view st, size_t at, size_t lineEnd);
  void entity(std::string_view rest, size_t at, bool reset);
  size_t data(std::string_view rest, size_t at, size_t lineEnd);
  void add(uint8_t kind, size_t at, std::string_view label) {
    LumardDiagramElement e = element(kind, src_.line(at));
    e.label = b_.string(label);
    b_.add(e);
  }

  Outcome &outcome_;
  Builder &b_;
  const Source &src_;
  std::string_view s_;
  // Data name → its element's label slice; a later block replaces an earlier.
  std::pmr::unordered_map<std::string_view, LumardStr> blocks_;
  std::pmr::vector<Reference> pending_;
};

void Parser::parseAll(size_t at) {
  const size_t n = s_.size();
  const size_t lf = s_.find('\n', std::min(at, n));
  size_t pos = lf == npos ? n : lf + 1;
  while (pos < n) {
    const size_t start = pos;
    size_t end = s_.find('\n', start);
    if (end == npos) end = n;
    pos = end < n ? end + 1 : n;
    const std::string_view raw = s_.substr(start, end - start);
    const size_t lead = raw.find_first_not_of(" \t\r");
    if (lead == npos) continue;
    const std::string_view st = trimSet(raw, " \t\r");
    try {
      pos = std::max(pos, statement(st, start, pos));
    } catch (const TooLarge &) {
      fail(start, kTooLarge);
    }
  }
  for (const Reference &r : pending_)
    if (const auto found = blocks_.find(r.name); found != blocks_.end()) b_[r.entity].style = found->second;
}

size_t Parser::statement(std::string_view st, size_t at, size_t next) {
  if (st.size() >= 5 && st.starts_with("title")) {
    add(LUMARD_DIAGRAM_TITLE, at, trimSet(st.substr(5), " \t:"));
    return next;
  }
  if (st.size() >= 8 && (st.starts_with("accTitle") || st.starts_with("accDescr"))) {
    if (const size_t colon = st.find(':'); colon != npos)
      add(st[3] == 'T' ? LUMARD_DIAGRAM_ACC_TITLE : LUMARD_DIAGRAM_ACC_DESCR, at, trimBlanks(st.substr(colon + 1)));
    return next;
  }
  const auto [first, rest] = word(st);
  if (first == "tf" || first == "timeframe") {
    entity(rest, at, false);
  } else if (first == "rf" || first == "resetframe") {
    entity(rest, at, true);
  } else if (first == "data") {
    return data(rest, at, next);
  } else {
    fail(at, message(b_.arena(), "not an event model statement: `", first, "`"));
  }
  return next;
}

void Parser::entity(std::string_view rest, size_t at, bool reset) {
  const auto [frame, afterFrame] = word(rest);
  if (frame.empty()) fail(at, "a timeframe needs a number");
  const auto [typeWord, afterType] = word(afterFrame);
  if (typeWord.empty()) fail(at, "a timeframe needs an entity type");
  const int type = entityType(typeWord);
  if (type < 0) fail(at, message(b_.arena(), "`", typeWord, "` isn't an entity type (ui, pcr, cmd, rmo, evt)"));
  const auto [name, afterName] = word(afterType);
  if (name.empty()) fail(at, "a timeframe needs an entity name");

  std::string_view attachment = trimBlanks(afterName), targets;
  if (const size_t arrow = attachment.find("->>"); arrow != npos) {
    targets = attachment.substr(arrow + 3);
    attachment = trimBlanks(attachment.substr(0, arrow));
    // Data may follow the flows too: it starts at its brace or "[[".
    const size_t data = std::min(targets.find('{'), targets.find("[["));
    if (data != npos) {
      if (attachment.empty()) attachment = trimBlanks(targets.substr(data));
      targets = targets.substr(0, data);
    }
  }

  LumardDiagramElement e = element(0, src_.line(at));
  e.shape = uint8_t(type);
  e.flags = reset ? 1 : 0;
  e.id = b_.string(frame);
  e.label = b_.string(name);
  if (!attachment.empty() && attachment.front() == '{') e.style = b_.string(attachment);
  const uint32_t index = b_.add(e);
  if (attachment.size() >= 2 && attachment.starts_with("[[")) {
    std::string_view ref = attachment.substr(2);
    ref = trimBlanks(ref.substr(0, ref.find("]]")));
    if (!ref.empty()) pending_.push_back({index, ref});
  }

  // Targets are separated by blanks, commas and further arrows ("->> 9 ->> 10").
  const auto separator = [&](size_t i) {
    if (isBlank(targets[i]) || targets[i] == ',') return size_t(1);
    return targets.substr(i, 3) == "->>" ? size_t(3) : size_t(0);
  };
  for (size_t i = 0; i < targets.size();) {
    for (size_t skip; i < targets.size() && (skip = separator(i)) > 0;) i += skip;
    const size_t from = i;
    while (i < targets.size() && separator(i) == 0) ++i;
    if (i == from) break;
    LumardDiagramElement flow = element(1, e.line);
    flow.a = index;
    flow.id = b_.string(targets.substr(from, i - from));
    b_.add(flow);
  }
}

size_t Parser::data(std::string_view rest, size_t at, size_t next) {
  const std::string_view name = word(rest).first;
  if (name.empty()) fail(at, "`data` needs a name");
  // The brace stands on the `data` line or opens the next line that is not
  // blank: a block never swallows the statements after a forgotten brace.
  size_t open = s_.find('{', at);
  if (open != npos && open >= next) {
    const size_t first = s_.find_first_not_of(" \t\r\n", next);
    if (first != open) open = npos;
  }
  if (open == npos) fail(at, "`data` needs a `{` block");
  size_t depth = 0, close = s_.size();
  for (size_t i = open; i < s_.size(); ++i) {
    if (s_[i] == '{') ++depth;
    else if (s_[i] == '}' && --depth == 0) {
      close = i;
      break;
    }
  }
  const size_t end = close < s_.size() ? close + 1 : s_.size();
  LumardDiagramElement e = element(2, src_.line(at));
  e.id = b_.string(name);
  e.label = b_.string(trimSet(s_.substr(open, end - open), " \t\r\n"));
  b_.add(e);
  // References point at this slice rather than copying the block again.
  blocks_.insert_or_assign(name, e.label);
  if (close == s_.size()) return s_.size();
  const size_t lf = s_.find('\n', close);
  return std::max(next, lf == npos ? s_.size() : lf + 1);
}

}  // namespace

void parse(Outcome &outcome, Builder &builder, const Source &source, size_t at, uint8_t) {
  Parser p(outcome, builder, source);
  try {
    p.parseAll(at);
  } catch (const Stop &) {
    // The failure is recorded; the elements before it stay, references unresolved.
  }
}

}  // namespace lumard::mermaid::eventmodel
