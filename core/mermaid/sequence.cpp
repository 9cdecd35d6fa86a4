// Sequence diagrams: the statement loop, participants and their registry,
// boxes and fragments, notes, numbering, titles.
#include "mermaid/sequence.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "mermaid/parsers.h"
#include "mermaid/statement.h"
#include "mermaid/text.h"
#include "tex/tables.h"

namespace lumard::mermaid::sequence {

namespace {

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string_view trimWhite(std::string_view s) {
  while (!s.empty() && isWhite(s.front())) s.remove_prefix(1);
  while (!s.empty() && isWhite(s.back())) s.remove_suffix(1);
  return s;
}

// The first word: up to the first space, tab or ":".
std::string_view firstWord(std::string_view s) { return s.substr(0, s.find_first_of(" \t:")); }

// The value of `key` in an `@{ … }` block, if any.
std::optional<std::string_view> property(std::string_view block, std::string_view key) {
  // Tries each occurrence of the key until one is followed by a colon. With key `type` in `alias:
  // "type A", type: actor`, the first hit is followed by `A` and passed over; the second gives
  // `actor`.
  for (size_t from = 0;;) {
    const size_t at = block.find(key, from);
    if (at == std::string_view::npos) return std::nullopt;
    size_t i = at + key.size();
    from = i;
    // Steps over the closing quote of a quoted key, as in `"type": "actor"`.
    if (i < block.size() && (block[i] == '"' || block[i] == '\'')) ++i;
    while (i < block.size() && isWhite(block[i])) ++i;
    if (i >= block.size() || block[i] != ':') continue;
    ++i;
    while (i < block.size() && isWhite(block[i])) ++i;
    if (i < block.size() && (block[i] == '"' || block[i] == '\'')) {
      const size_t close = block.find(block[i], i + 1);
      // A quoted value that is never closed runs to the end of the block.
      const size_t stop = close == std::string_view::npos ? block.size() : close;
      return block.substr(i + 1, stop - i - 1);
    }
    size_t end = i;
    while (end < block.size() && block[end] != ',' && block[end] != '}') ++end;
    return trimBlanks(block.substr(i, end - i));
  }
}

// The alias in a text that starts with "as": all the rest, so an alias may
// hold " as " itself ("Service as a Platform").
std::string_view aliasAfterAs(std::string_view text) { return trimBlanks(text.substr(2)); }

// Where a blank + "as" + blank-or-end begins (the "a"), or npos.
size_t findAs(std::string_view text) {
  // In "A as Alice" the blank at 1 is followed by "as" and another blank, so 2 is returned. The
  // first match wins, which leaves later "as" words to the alias.
  for (size_t i = 0; i + 3 <= text.size(); ++i) {
    if (isBlank(text[i]) && equalsCaseless(text.substr(i + 1, 2), "as") &&
        (i + 3 == text.size() || isBlank(text[i + 3])))
      return i + 1;
  }
  return std::string_view::npos;
}

bool isNamedColor(std::string_view word) {
  for (const tex::NamedColor &c : tex::namedColors())
    if (equalsCaseless(c.name, word)) return true;
  return false;
}

// The position in this list is the code stored in a participant's `shape`. `statement` passes 0
// and 1 as literals for participant and actor, so those two must stay first.
constexpr std::string_view kTypes[] = {"participant", "actor", "boundary", "control",
                                       "entity", "database", "collections", "queue"};
// The position is the fragment's `shape` code. `fragment` tests for 7, so `rect` must keep that
// place.
constexpr std::string_view kFragments[] = {"loop", "alt", "opt", "par", "par_over", "critical", "break", "rect"};

}  // namespace

// `at` is the offset just past the header keyword, where parseAll begins. The registry and the
// stack of open blocks take their memory from the builder's arena.
Parser::Parser(Outcome &outcome, Builder &builder, const Source &source, size_t at)
    : outcome_(outcome),
      b_(builder),
      src_(source),
      s_(source.text),
      pos_(at),
      arena_(builder.arena()),
      participants_(arena_),
      open_(arena_) {}

// Records the error and throws Stop, which `parse` catches. It does not return, and callers rely
// on that: the code after a failed check assumes the check held.
void Parser::fail(size_t at, std::string_view text) {
  outcome_.fail(src_, at, text);
  throw Stop{};
}

// The parameter does not hide the namespace in `text::decodeInto`, because name lookup before `::`
// ignores variables.
LumardStr Parser::decoded(std::string_view text) { return text::decodeInto(b_, trimWhite(text)); }

// Searches from the top of the stack and skips boxes, so a block directly inside a box has kNone
// as its parent.
uint32_t Parser::innermostFragment() const {
  for (size_t i = open_.size(); i-- > 0;)
    if (!open_[i].box) return open_[i].element;
  return kNone;
}

// Returns the element index for a name, adding the participant on first mention. Since it may add
// an element, callers that use it before their own b_.add get the participant placed ahead of the
// element that refers to it.
uint32_t Parser::participant(std::string_view name, uint32_t line) {
  name = trimBlanks(name);
  if (auto it = participants_.find(name); it != participants_.end()) return it->second;
  LumardDiagramElement e = element(kParticipant, line);
  // Flag 1 marks a participant that was mentioned but not yet declared; `declare` clears it.
  e.flags = 1;
  e.id = b_.string(name);
  e.label = decoded(name);
  const uint32_t index = b_.add(e);
  participants_.emplace(name, index);
  return index;
}

// Cuts the text into statements and hands each to `statement`. The first piece is whatever follows
// the keyword on the header line; it is usually empty and skipped.
void Parser::parseAll() {
  const size_t n = s_.size();
  while (pos_ < n) {
    size_t i = pos_;
    while (i < n && (s_[i] == ' ' || s_[i] == '\t' || s_[i] == '\r')) ++i;
    // An `accDescr { … }` block may span lines and hold `;`, so it is taken whole before the text
    // is cut into statements. Without the brace it falls through to the ordinary path.
    if (startsWithWord(s_.substr(i), "accDescr")) {
      size_t j = i + 8;
      while (j < n && (s_[j] == ' ' || s_[j] == '\t' || s_[j] == '\r')) ++j;
      if (j < n && s_[j] == '{') {
        const size_t close = s_.find('}', j + 1);
        if (close == std::string_view::npos) fail(j, "`accDescr {` is never closed");
        LumardDiagramElement e = element(LUMARD_DIAGRAM_ACC_DESCR, src_.line(i));
        e.label = b_.string(trimWhite(s_.substr(j + 1, close - j - 1)));
        b_.add(e);
        // Goes on right after the brace, so text behind it on the same line is read as the next
        // statement.
        pos_ = close + 1;
        continue;
      }
    }
    // The statement ends at a line feed or a ";" that does not end a
    // `#name;` reference (its "#" at most 33 bytes back).
    size_t end = pos_;
    size_t hash = std::string_view::npos;
    for (; end < n && s_[end] != '\n'; ++end) {
      if (s_[end] == '#') hash = end;
      if (s_[end] != ';') continue;
      // In `#35;` the `;` is 3 bytes after the `#` with alphanumerics between, so the statement
      // goes on. In `#;` the distance is 1, and the `;` ends it.
      bool reference = hash != std::string_view::npos && end - hash >= 2 && end - hash <= 33;
      for (size_t k = hash + 1; reference && k < end; ++k) reference = isAlnum(s_[k]);
      if (!reference) break;
    }
    const size_t start = pos_;
    // Moves past the separator before the statement is handled, so the loop advances even when the
    // statement is empty.
    pos_ = end < n ? end + 1 : n;
    std::string_view st = s_.substr(start, end - start);
    size_t lead = 0;
    while (lead < st.size() && (st[lead] == ' ' || st[lead] == '\t' || st[lead] == '\r')) ++lead;
    st.remove_prefix(lead);
    while (!st.empty() && (st.back() == ' ' || st.back() == '\t' || st.back() == '\r')) st.remove_suffix(1);
    if (st.empty()) continue;
    // Counts the trimmed lead back in, so errors and line numbers point at the first visible
    // character.
    const size_t offset = start + lead;
    try {
      statement(st, offset);
    } catch (const TooLarge &) {
      // Reports the size limit at the statement that hit it; the elements already in the builder
      // remain.
      fail(offset, kTooLarge);
    }
  }
  // The innermost open entry decides the wording, and the error is placed at the end of the text.
  if (!open_.empty())
    fail(n, open_.back().box ? "a box is never closed with `end`" : "a block is never closed with `end`");
}

// Picks the handler by the first word, ignoring case. Keywords are tested before arrows, so `title
// ->> B: x` is a title and not a message.
void Parser::statement(std::string_view st, size_t offset) {
  const uint32_t line = src_.line(offset);
  const std::string_view keyword = st.substr(0, st.find_first_of(" \t:"));
  const std::string_view rest = trimBlanks(st.substr(keyword.size()));
  auto is = [&](std::string_view k) { return equalsCaseless(keyword, k); };

  if (is("participant") || is("actor")) return declare(rest, is("actor") ? 1 : 0, 0, offset, line);
  if (is("create")) {
    const std::string_view word = firstWord(rest);
    if (!equalsCaseless(word, "participant") && !equalsCaseless(word, "actor"))
      fail(offset, "`create` needs `participant` or `actor`");
    // Flag 2 marks a participant introduced with `create`; a plain declaration passes 0.
    return declare(trimBlanks(rest.substr(word.size())), equalsCaseless(word, "actor") ? 1 : 0, 2, offset, line);
  }
  if (is("destroy")) {
    if (rest.empty()) fail(offset, "`destroy` needs a participant");
    LumardDiagramElement e = element(kDestroy, line);
    // Destroying a name not seen before registers it first, so `a` refers to an existing element.
    e.a = participant(rest, line);
    b_.add(e);
    return;
  }
  if (is("activate") || is("deactivate")) {
    // The `mermaid::` qualifier is needed because Parser has a member of its own called `message`,
    // which would be found first.
    if (rest.empty()) fail(offset, mermaid::message(arena_, "`", keyword, "` needs a participant"));
    LumardDiagramElement e = element(kActivation, line);
    e.a = participant(rest, line);
    e.flags = is("activate") ? 1 : 0;
    b_.add(e);
    return;
  }
  if (is("autonumber")) return autonumber(rest, offset);
  if (is("note")) return note(rest, offset, line);
  if (is("box")) return box(rest, offset, line);
  if (is("end")) return end(offset, line);
  for (uint8_t code = 0; code < std::size(kFragments); ++code)
    if (is(kFragments[code])) return fragment(code, rest, line);
  if (is("else") || is("and") || is("option")) return section(keyword, rest, offset, line);
  if (is("title")) {
    // Colons are stripped along with blanks at both ends, so `title: Login` and `title Login` give
    // the same label.
    std::string_view t = rest;
    auto drop = [](char c) { return c == ' ' || c == '\t' || c == ':'; };
    while (!t.empty() && drop(t.front())) t.remove_prefix(1);
    while (!t.empty() && drop(t.back())) t.remove_suffix(1);
    LumardDiagramElement e = element(LUMARD_DIAGRAM_TITLE, line);
    e.label = b_.string(t);
    b_.add(e);
    return;
  }
  // Both need a colon after the word, with blanks allowed before it. Otherwise the statement goes
  // on to the arrow test below.
  for (auto [word, kind] : {std::pair{std::string_view("accTitle"), uint8_t(LUMARD_DIAGRAM_ACC_TITLE)},
                            std::pair{std::string_view("accDescr"), uint8_t(LUMARD_DIAGRAM_ACC_DESCR)}}) {
    if (!startsWithWord(st, word)) continue;
    const std::string_view after = trimBlanks(st.substr(word.size()));
    if (after.empty() || after.front() != ':') continue;
    LumardDiagramElement e = element(kind, line);
    e.label = b_.string(trimBlanks(after.substr(1)));
    b_.add(e);
    return;
  }
  if (is("link") || is("links") || is("properties") || is("details")) return;  // nothing is opened from a diagram
  if (findArrow(st).found) return message(st, offset, line);
  fail(offset, mermaid::message(arena_, "not a sequence diagram statement: `", excerpt(st), "`"));
}

// Handles three forms: a bare name, `name as alias`, and `name@{ … }` with an optional `as` behind
// the brace. `type` and `flags` come from the keyword, and a `type` property in the block replaces
// the former.
void Parser::declare(std::string_view text, uint8_t type, uint8_t flags, size_t offset, uint32_t line) {
  std::string_view name, alias;
  bool hasAlias = false;
  const size_t block = text.find("@{");
  if (block != std::string_view::npos) {
    const size_t close = text.find('}', block + 2);
    if (close == std::string_view::npos) fail(offset, "`@{` is never closed");
    name = trimBlanks(text.substr(0, block));
    const std::string_view body = text.substr(block + 2, close - block - 2);
    if (auto t = property(body, "type")) {
      size_t code = std::size(kTypes);
      for (size_t k = 0; k < std::size(kTypes); ++k)
        if (equalsCaseless(*t, kTypes[k])) code = k;
      if (code == std::size(kTypes)) fail(offset, mermaid::message(arena_, "unknown participant type `", *t, "`"));
      type = uint8_t(code);
    }
    if (auto a = property(body, "alias")) {
      alias = *a;
      hasAlias = true;
    }
    const std::string_view after = trimBlanks(text.substr(close + 1));
    // findAs wants a blank before "as", but `after` is trimmed, so an "as" at its very start needs
    // this test of its own.
    const size_t as = after.size() >= 3 && equalsCaseless(after.substr(0, 2), "as") && isBlank(after[2])
                          ? 0
                          : findAs(after);
    if (as != std::string_view::npos) {
      // An alias behind the brace replaces one given as a property inside it.
      alias = aliasAfterAs(after.substr(as));
      hasAlias = true;
    }
  } else if (const size_t as = findAs(text); as != std::string_view::npos) {
    name = trimBlanks(text.substr(0, as));
    alias = aliasAfterAs(text.substr(as));
    hasAlias = true;
  } else {
    name = trimBlanks(text);
  }
  if (name.empty()) fail(offset, "a participant needs a name");
  const std::string_view display = hasAlias ? alias : name;
  // `box` refuses to open unless the stack is empty, so at most one box is found here, even with
  // blocks open inside it.
  uint32_t box = kNone;
  for (const Open &o : open_)
    if (o.box) box = o.element;
  if (auto it = participants_.find(name); it != participants_.end()) {
    LumardDiagramElement &p = b_[it->second];
    // A repeated declaration without an alias keeps the label set earlier: after `participant A as
    // Alice`, a plain `participant A` still shows Alice. One that was merely mentioned gets its
    // label written again.
    if (hasAlias || (p.flags & 1)) {
      const LumardStr label = decoded(display);
      b_[it->second].label = label;
    }
    // Indexed afresh, so these writes do not depend on `p` staying valid across the call to
    // `decoded`, which writes to the builder.
    LumardDiagramElement &q = b_[it->second];
    q.shape = type;
    // Drops the mention flag and adds the new ones: a mentioned participant (1) that is then
    // created (2) ends with 2.
    q.flags = uint8_t((q.flags & ~1) | flags);
    // The first box a participant is declared in keeps it; a later declaration in another box does
    // not move it.
    if (q.parent == kNone) q.parent = box;
    return;
  }
  LumardDiagramElement e = element(kParticipant, line);
  e.shape = type;
  e.flags = flags;
  e.parent = box;
  e.id = b_.string(name);
  e.label = decoded(display);
  participants_.emplace(name, b_.add(e));
}

// Takes an optional colour and then a label. The element is added here, and the stack entry lets
// `declare` find the box until `end` removes it.
void Parser::box(std::string_view rest, size_t offset, uint32_t line) {
  if (!open_.empty()) fail(offset, "a box can't sit inside a block or another box");
  std::string_view color;
  const size_t paren = rest.find(')');
  if (rest.size() >= 3 && (equalsCaseless(rest.substr(0, 3), "hsl") || equalsCaseless(rest.substr(0, 3), "rgb")) &&
      paren != std::string_view::npos) {
    // A colour function may hold blanks, so it is taken up to its parenthesis: `rgb(200, 220, 255)
    // Team` gives that colour and the label `Team`. firstWord would stop after `200,`.
    color = rest.substr(0, paren + 1);
  } else {
    const std::string_view word = firstWord(rest);
    // A first word that is no colour leaves `color` empty, and the whole text becomes the label.
    if ((!rest.empty() && rest.front() == '#') || word == "transparent" || isNamedColor(word)) color = word;
  }
  LumardDiagramElement e = element(kBox, line);
  e.style = b_.string(color);
  e.label = decoded(trimBlanks(rest.substr(color.size())));
  open_.push_back({b_.add(e), true});
}

void Parser::fragment(uint8_t code, std::string_view rest, uint32_t line) {
  LumardDiagramElement e = element(kFragmentStart, line);
  e.shape = code;
  // Read before this block is pushed; afterwards the block would find itself as its parent.
  e.parent = innermostFragment();
  // Code 7 is `rect`, whose argument is kept as a style instead of a label.
  if (code == 7)
    e.style = b_.string(rest);
  else
    e.label = decoded(rest);
  open_.push_back({b_.add(e), false});
}

// Splits the innermost block. `else`, `and` and `option` give the same kind of element; the word
// itself is used in the error message.
void Parser::section(std::string_view keyword, std::string_view rest, size_t offset, uint32_t line) {
  const uint32_t parent = innermostFragment();
  if (parent == kNone) {
    const std::string_view name = equalsCaseless(keyword, "else") ? "else" : equalsCaseless(keyword, "and") ? "and" : "option";
    fail(offset, mermaid::message(arena_, "`", name, "` outside a block"));
  }
  LumardDiagramElement e = element(kFragmentSection, line);
  e.parent = parent;
  e.label = decoded(rest);
  b_.add(e);
}

void Parser::end(size_t offset, uint32_t line) {
  if (open_.empty()) fail(offset, "`end` without a block or box");
  const Open o = open_.back();
  open_.pop_back();
  // Closing a box adds no element; it just stops later declarations from joining it.
  if (o.box) return;
  LumardDiagramElement e = element(kFragmentEnd, line);
  // Points back at the element that opened the block, so a reader can pair the two.
  e.a = o.element;
  b_.add(e);
}

void Parser::note(std::string_view rest, size_t offset, uint32_t line) {
  // The first colon splits placement from text, so the note's own text may hold more of them.
  const size_t colon = rest.find(':');
  if (colon == std::string_view::npos) fail(offset, "a note needs `:` and its text");
  const std::string_view placement = trimBlanks(rest.substr(0, colon));
  std::string_view noteText = rest.substr(colon + 1);
  const std::string_view word = firstWord(placement);
  std::string_view list = trimBlanks(placement.substr(word.size()));
  uint8_t extra;
  if (equalsCaseless(word, "left") || equalsCaseless(word, "right")) {
    extra = equalsCaseless(word, "left") ? 0 : 1;
    if (!startsWithWord(list, "of")) fail(offset, mermaid::message(arena_, "`note ", word, "` needs `of`"));
    list = list.substr(2);
  } else if (equalsCaseless(word, "over")) {
    extra = 2;
  } else {
    fail(offset, "a note is `left of`, `right of`, or `over`");
  }
  // Catches a list of nothing but blanks and commas before `participant` could register an empty
  // name from it.
  if (list.find_first_not_of(" \t,") == std::string_view::npos) fail(offset, "a note needs a participant");
  const size_t comma = list.find(',');
  LumardDiagramElement e = element(kNote, line);
  e.extra = extra;
  e.a = participant(list.substr(0, comma), line);
  // `over A,B` fills `a` and `b`; anything after a second comma is ignored.
  if (comma != std::string_view::npos) {
    const std::string_view second = list.substr(comma + 1);
    e.b = participant(second.substr(0, second.find(',')), line);
  }
  uint8_t flags = 0;
  noteText = wrapPrefix(noteText, flags);
  e.flags = flags;
  e.label = decoded(noteText);
  b_.add(e);
}

void Parser::autonumber(std::string_view rest, size_t offset) {
  if (equalsCaseless(rest, "off")) {
    // The counter and step are kept, so a later bare `autonumber` goes on with them.
    numbering_ = false;
    return;
  }
  numbering_ = true;
  // from_chars, never the locale's strtod: "0.5" must parse under any locale.
  auto number = [&](std::string_view word, double &out) {
    double v = 0;
    const char *first = word.data();
    // from_chars does not accept a leading plus sign, so it is stepped over.
    if (!word.empty() && word.front() == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, word.data() + word.size(), v);
    // The whole word must be used up, so `5x` fails. The finite check is needed because from_chars
    // also reads `inf` and `nan`.
    if (ec != std::errc() || ptr != word.data() + word.size() || !std::isfinite(v))
      fail(offset, "`autonumber` takes a start and a step");
    out = v;
  };
  if (rest.empty()) return;
  const size_t blank = rest.find_first_of(" \t");
  // `autonumber 10 5` sets the counter to 10 and the step to 5; with one number the step stays as
  // it was.
  number(rest.substr(0, blank), counter_);
  if (blank == std::string_view::npos) return;
  const std::string_view second = trimBlanks(rest.substr(blank));
  if (!second.empty()) number(second.substr(0, second.find_first_of(" \t")), step_);
}

// The entry that kDispatch calls for type 2; its mode argument is ignored. Stop ends here, while
// other exceptions such as bad_alloc pass on to the caller.
void parse(Outcome &outcome, Builder &builder, const Source &source, size_t at, uint8_t) {
  Parser p(outcome, builder, source, at);
  try {
    p.parseAll();
  } catch (const Stop &) {
    // The failure is recorded; the elements before it stay.
  }
}

}  // namespace lumard::mermaid::sequence
