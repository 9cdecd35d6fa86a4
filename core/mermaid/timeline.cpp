// Timelines: an options element, then sections, periods and their events,
// one statement a line. Nothing fails to parse: an unknown line is a
// period, and an event line with no period above it is dropped.
#include "mermaid/parsers.h"
#include "mermaid/statement.h"
#include "mermaid/text.h"

namespace lumard::mermaid::timeline {

namespace {

enum : uint8_t { kOptions = 0, kSection = 1, kPeriod = 2, kEvent = 3 };

constexpr size_t npos = std::string_view::npos;

std::string_view trimLine(std::string_view s) {
  auto drop = [](char c) { return isBlank(c) || c == '\r'; };
  while (!s.empty() && drop(s.front())) s.remove_prefix(1);
  while (!s.empty() && drop(s.back())) s.remove_suffix(1);
  return s;
}

class Parser {
 public:
  Parser(Builder &builder, const Source &source) : b_(builder), src_(source) {}

  void statement(std::string_view st, uint32_t line);

 private:
  uint32_t add(uint8_t kind, uint32_t parent, LumardStr label, uint32_t line) {
    LumardDiagramElement e = element(kind, line);
    e.parent = parent;
    e.label = label;
    return b_.add(e);
  }
  void segments(std::string_view st, uint32_t line);

  Builder &b_;
  const Source &src_;
  uint32_t section_ = kNone;
  uint32_t period_ = kNone;
};

void Parser::statement(std::string_view st, uint32_t line) {
  if (st.starts_with("title")) {
    add(LUMARD_DIAGRAM_TITLE, kNone, b_.string(trimBlanksAndColons(st.substr(5))), line);
    return;
  }
  if (st.starts_with("accTitle") || st.starts_with("accDescr")) {
    const size_t colon = st.find(':');
    if (colon == npos) return;
    const uint8_t kind = st[3] == 'T' ? LUMARD_DIAGRAM_ACC_TITLE : LUMARD_DIAGRAM_ACC_DESCR;
    add(kind, kNone, b_.string(trimBlanks(st.substr(colon + 1))), line);
    return;
  }
  if (st == "section" || st.starts_with("section ")) {
    section_ = add(kSection, kNone, text::decodeInto(b_, text::trim(st.substr(7))), line);
    period_ = kNone;
    return;
  }
  if (st.front() == ':' && period_ == kNone) return;
  segments(st, line);
}

// The next colon from `from` that ends a segment: one followed by a blank
// or standing last. A colon inside a word ("https://", "3:1", "10:30") is
// part of the text.
size_t separator(std::string_view st, size_t from) {
  for (size_t colon = st.find(':', from); colon != npos; colon = st.find(':', colon + 1))
    if (colon + 1 == st.size() || isBlank(st[colon + 1])) return colon;
  return npos;
}

// A period line "2021 : a : b", or a continuation ": a : b" of the period
// above; a colon splits where a blank or the line's end follows it, and
// empty events add nothing.
void Parser::segments(std::string_view st, uint32_t line) {
  size_t from = 0;
  bool first = st.front() != ':';
  if (!first) from = 1;
  while (true) {
    const size_t colon = separator(st, from);
    const std::string_view piece = text::trim(st.substr(from, colon == npos ? npos : colon - from));
    if (first) {
      period_ = add(kPeriod, section_, text::decodeInto(b_, piece), line);
      first = false;
    } else if (!piece.empty()) {
      add(kEvent, period_, text::decodeInto(b_, piece), line);
    }
    if (colon == npos) break;
    from = colon + 1;
  }
}

}  // namespace

void parse(Outcome &outcome, Builder &builder, const Source &source, size_t at, uint8_t) {
  const std::string_view s = source.text;
  const size_t n = s.size();
  at = std::min(at, n);
  const size_t headerEnd = std::min(s.find('\n', at), n);
  const std::string_view header = s.substr(at, headerEnd - at);
  size_t pos = headerEnd < n ? headerEnd + 1 : n;
  Parser parser(builder, source);
  size_t start = at;
  try {
    LumardDiagramElement options = element(kOptions, source.line(at));
    options.extra = header.find("TD") != npos || header.find("TB") != npos ? 1 : 0;
    builder.add(options);
    while (pos < n) {
      start = pos;
      const size_t lf = s.find('\n', start);
      const size_t end = lf == npos ? n : lf;
      pos = lf == npos ? n : lf + 1;
      const std::string_view st = trimLine(s.substr(start, end - start));
      if (!st.empty()) parser.statement(st, source.line(start));
    }
  } catch (const TooLarge &) {
    outcome.fail(source, start, kTooLarge);
  }
}

}  // namespace lumard::mermaid::timeline
