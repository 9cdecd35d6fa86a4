// ZenUML diagrams: the token readers, the participant registry, the
// statement loop, braces, blocks with their continuations, and titles.
#include "mermaid/zenuml.h"

#include <algorithm>

#include "mermaid/parsers.h"
#include "mermaid/sequence.h"
#include "mermaid/text.h"

namespace lumard::mermaid::zenuml {

using namespace sequence;  // the element kinds

namespace {

// Reads ZenUML text in one forward pass and writes sequence diagram elements into the builder as
// statements are recognised. The statement loop skips separators, chooses a handler from what
// stands at the position, and the handler moves the position on and adds its elements. Nesting is
// kept on an explicit stack of open braces instead of in recursion, and the innermost call entry
// on that stack says who is speaking. A `//` comment waits until a handler knows which participant
// it stands over. The first error is recorded and ends the parse by exception, while the elements
// already written stay.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Only ASCII letters are folded; bytes from 0x80 have to match exactly.
bool equalsCaseless(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Annotation names and their participant type codes; any other name is 0.
uint8_t annotationType(std::string_view annotation) {
  constexpr std::pair<std::string_view, uint8_t> kTypes[] = {
      {"actor", 1},  {"boundary", 2},   {"control", 3},     {"entity", 4},
      {"database", 5}, {"collection", 6}, {"collections", 6}, {"queue", 7},
  };
  // The 0 returned when nothing matches also serves as "no type given": participant() leaves the
  // shape of a known participant alone for it.
  for (auto [word, code] : kTypes)
    if (equalsCaseless(annotation, word)) return code;
  return 0;
}

}  // namespace

std::string_view aliasAndColour(std::string_view alias, std::string_view &colour) {
  // The last `#` is the candidate, and it must follow a blank: `Alice #FFEBE6` splits into `Alice`
  // and `#FFEBE6`, while `C#` stays whole. The test for 0 has to come before the byte ahead of the
  // hash is read, and it also keeps an alias that is nothing but `#word` as an alias.
  const size_t hash = alias.rfind('#');
  if (hash == std::string_view::npos || hash == 0 || (alias[hash - 1] != ' ' && alias[hash - 1] != '\t')) return alias;
  const std::string_view word = alias.substr(hash + 1);
  // Everything after the hash must be a single word, so `Team #1 lead` is an alias without a
  // colour. `colour` is left untouched on each path that returns the alias whole.
  if (word.empty() || !std::all_of(word.begin(), word.end(), isNameByte)) return alias;
  colour = alias.substr(hash);
  return text::trim(alias.substr(0, hash));
}

namespace {

struct BlockKeyword {
  std::string_view word;
  // Written as the fragment's shape, and read again by closeBrace() to decide which continuations
  // may follow the block.
  uint8_t code;
};
// Tested in this order, so `forEach` is tried before `for`.
constexpr BlockKeyword kBlocks[] = {{"if", 1},   {"while", 0},    {"forEach", 0}, {"for", 0}, {"loop", 0},
                                    {"opt", 2},  {"par", 3},      {"critical", 5}, {"try", 8}, {"section", 7}};

}  // namespace

// Members are initialised in the order the class declares them, so `arena_` must stay declared
// ahead of the three containers built on it. The map's keys are views, not copies, so the source
// text must outlive the parser.
Parser::Parser(Outcome &outcome, Builder &builder, const Source &source, size_t at)
    : outcome_(outcome),
      b_(builder),
      src_(source),
      s_(source.text),
      pos_(at),
      arena_(builder.arena()),
      participants_(arena_),
      open_(arena_),
      chain_(arena_) {}

// Callers rely on this not returning: they use a token right after the check that would have
// failed. Stop passes through the statement loop and is caught in parse().
void Parser::fail(size_t where, std::string_view text) {
  outcome_.fail(src_, where, text);
  throw Stop{};
}

void Parser::skip() {
  const size_t n = s_.size();
  while (pos_ < n) {
    const char c = s_[pos_];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ';') {
      ++pos_;
    } else if (c == '/' && pos_ + 1 < n && s_[pos_ + 1] == '/') {
      const size_t end = std::min(s_.find('\n', pos_), n);
      const std::string_view text = text::trim(s_.substr(pos_ + 2, end - pos_ - 2));
      // Only the latest text is kept, so of two comment lines in a row the second wins; an empty
      // `//` does not wipe an earlier one.
      if (!text.empty()) comment_ = text;
      pos_ = end;
    } else {
      break;
    }
  }
}

// A quoted name may hold any byte but a quote, and `""` gives an empty name rather than no name.
// When nothing can be read, an unclosed quote included, the position does not move, so a caller
// can report or retry there.
std::optional<std::string_view> Parser::nameHere() {
  if (at('"')) {
    const size_t close = s_.find('"', pos_ + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view quoted = s_.substr(pos_ + 1, close - pos_ - 1);
    pos_ = close + 1;
    return quoted;
  }
  const size_t start = pos_;
  while (pos_ < s_.size() && isNameByte(s_[pos_])) ++pos_;
  if (pos_ == start) return std::nullopt;
  return s_.substr(start, pos_ - start);
}

std::optional<std::string_view> Parser::name() {
  skip();
  return nameHere();
}

bool Parser::keyword(std::string_view word) {
  skip();
  if (s_.substr(pos_, word.size()) != word) return false;
  // The byte after the word must not continue a name, which keeps `for` from matching the start of
  // `forEach` or `format`. A failed match still leaves the position past the separators.
  const size_t after = pos_ + word.size();
  if (after < s_.size() && isNameByte(s_[after])) return false;
  pos_ = after;
  return true;
}

std::string_view Parser::restOfLine() {
  const size_t end = std::min(s_.find('\n', pos_), s_.size());
  std::string_view t = s_.substr(pos_, end - pos_);
  pos_ = end;
  auto drop = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == ';'; };
  while (!t.empty() && drop(t.front())) t.remove_prefix(1);
  while (!t.empty() && drop(t.back())) t.remove_suffix(1);
  return t;
}

std::string_view Parser::parens() {
  skip();
  if (!at('(')) return {};
  const size_t open = pos_;
  size_t depth = 0;
  // The scan starts on the opening bracket itself, so the depth for `(a(b))` runs 1, 2, 1, 0 and
  // the result is `a(b)`. Quoted text is jumped over whole, so the bracket in `("a)")` does not
  // count. An absent bracket and `()` both give an empty result, but only the second moves the
  // position.
  for (size_t i = open; i < s_.size(); ++i) {
    const char c = s_[i];
    if (c == '"') {
      const size_t close = s_.find('"', i + 1);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      pos_ = i + 1;
      return text::trim(s_.substr(open + 1, i - open - 1));
    }
  }
  fail(open, "`(` is never closed");
}

namespace {

// A participant's shown name: a stereotype, in guillemets, stands on a line
// of its own above it.
LumardStr nameLabel(Builder &b, std::string_view shown, std::string_view stereotype) {
  if (stereotype.empty()) return text::decodeInto(b, text::trim(shown));
  constexpr std::string_view open = "\u00AB", close = "\u00BB\n";
  // The label is assembled in place at the end of the pool, so nothing else may be added there
  // between taking this offset and the closing since(). The stereotype goes in as written; only
  // the name is decoded.
  const uint32_t from = b.reserve(open.size() + stereotype.size() + close.size()).off;
  b.pool.append(open);
  b.pool.append(stereotype);
  b.pool.append(close);
  text::decodeInto(b, text::trim(shown));
  return b.since(from);
}

}  // namespace

uint32_t Parser::participant(std::string_view name, uint8_t type, std::optional<std::string_view> alias,
                             uint8_t flags, std::string_view stereotype, std::string_view colour) {
  // The first mention creates the element and later ones change only what they state. After
  // `A.m()`, a line `@Actor A` sets the shape to 1 but leaves the flags, the box and the line of
  // the first mention.
  if (auto it = participants_.find(name); it != participants_.end()) {
    if (alias || !stereotype.empty()) {
      const LumardStr label = nameLabel(b_, alias ? *alias : name, stereotype);
      b_[it->second].label = label;
    }
    if (type != 0) b_[it->second].shape = type;
    if (!colour.empty()) {
      const LumardStr style = b_.string(colour);
      b_[it->second].style = style;
    }
    return it->second;
  }
  LumardDiagramElement e = element(kParticipant, line());
  e.shape = type;
  e.flags = flags;
  // The box is fixed by where the name is first seen, be it a declaration or a call. Naming a
  // participant inside a group later does not move it there.
  e.parent = group_;
  e.id = b_.string(name);
  e.label = nameLabel(b_, alias ? *alias : name, stereotype);
  if (!colour.empty()) e.style = b_.string(colour);
  const uint32_t index = b_.add(e);
  participants_.emplace(name, index);
  return index;
}

void Parser::push(Open o) {
  // A call entry points at its own coming index, and a block copies the entry below it. With a
  // call at 0 and two blocks above, all three hold 0; a call pushed next holds 3. Blocks with no
  // call beneath them hold kNone.
  o.call = !o.block ? uint32_t(open_.size()) : open_.empty() ? kNone : open_.back().call;
  open_.push_back(o);
}

// The pointer goes into the vector, so it is good only until the next push or pop.
Parser::Open *Parser::innermostCall() {
  if (open_.empty() || open_.back().call == kNone) return nullptr;
  return &open_[open_.back().call];
}

uint32_t Parser::currentIfAny() {
  if (const Open *call = innermostCall()) return call->callee;
  return starter_;
}

uint32_t Parser::current() {
  if (const Open *call = innermostCall()) return call->callee;
  // Made on first need and remembered, so later messages at the top share it. It is not entered in
  // `participants_`, so a participant the text itself names `_STARTER_` is a separate element.
  if (starter_ == kNone) {
    LumardDiagramElement e = element(kParticipant, line());
    e.shape = 1;
    e.flags = 1;
    e.extra = kStarter;
    e.id = b_.string("_STARTER_");
    starter_ = b_.add(e);
  }
  return starter_;
}

// `@Starter(Name)`: the participant whom the messages at the top come from.
void Parser::starter(std::string_view name) {
  // Messages written earlier keep the sender index they were given; only later ones at the top use
  // this participant. Inside a call body the callee still speaks.
  const uint32_t index = participant(name, 0, std::nullopt, 0);
  b_[index].extra = kStarter;
  starter_ = index;
}

void Parser::flushComment(uint32_t over) {
  // Callers flush before adding their message, so the note precedes the arrow it explains.
  // Clearing the text afterwards keeps it from being drawn again.
  if (comment_.empty()) return;
  LumardDiagramElement e = element(kNote, line());
  e.extra = 2;
  e.a = over;
  e.label = b_.string(comment_);
  b_.add(e);
  comment_ = {};
}

uint32_t Parser::message(uint32_t from, uint32_t to, uint8_t shape, uint8_t flags, LumardStr label, uint32_t at) {
  LumardDiagramElement e = element(kMessage, at);
  e.shape = shape;
  e.flags = flags;
  e.a = from;
  e.b = to;
  e.label = label;
  return b_.add(e);
}

void Parser::reply(uint32_t from, uint32_t to, std::string_view text) {
  // The same shape and flag that arrow() gives an annotated `@return A->B: text`, so both ways of
  // writing a reply look alike.
  message(from, to, 0x03, 0x01, b_.string(text), line());
}

void Parser::activationEnd(uint32_t who) {
  LumardDiagramElement e = element(kActivation, line());
  e.a = who;
  b_.add(e);
}

void Parser::parseAll() {
  for (;;) {
    skip();
    // A zero byte ends the diagram just as the end of the text does.
    if (pos_ >= s_.size() || s_[pos_] == '\0') break;
    // Handlers move the position, so the statement's beginning is kept for error places and for
    // the line its message reports.
    const size_t start = pos_;
    try {
      if (at('}')) {
        closeBrace();
      } else if (at('{')) {
        ++pos_;
      } else if (at('@')) {
        annotation();
      } else if (keyword("title")) {
        title();
      } else if (s_.compare(pos_, 2, "<<") == 0) {
        declaration(0, start, {});
      } else if (keyword("return")) {
        returnStatement();
      } else if (group()) {
      } else {
        bool isBlock = false;
        for (const BlockKeyword &k : kBlocks) {
          if (!keyword(k.word)) continue;
          block(k.word, k.code);
          isBlock = true;
          break;
        }
        if (isBlock) continue;
        if (keyword("new"))
          creation(start, {});
        else
          nameStatement(start);
      }
    } catch (const TooLarge &) {
      // Running out of room is reported at the statement that caused it. fail() throws again from
      // inside the handler, which is what leaves the loop.
      fail(start, kTooLarge);
    }
  }
  if (!open_.empty()) fail(s_.size(), "a `{` is never closed");
}

void Parser::title() {
  LumardDiagramElement e = element(LUMARD_DIAGRAM_TITLE, line());
  e.label = b_.string(restOfLine());
  b_.add(e);
}

void Parser::annotation() {
  const size_t atSign = pos_++;
  const auto type = name();
  if (!type) fail(atSign, "`@` needs a type");
  // Tested before declarations, because `return` would otherwise be an unknown type and the word
  // after it a new participant.
  if (equalsCaseless(*type, "reply") || equalsCaseless(*type, "return")) return replyAnnotation();
  if (equalsCaseless(*type, "starter")) {
    const std::string_view who = parens();
    if (who.empty()) fail(atSign, mermaid::message(arena_, "`@", *type, "` needs a name"));
    return starter(who);
  }
  // An unknown annotation is not an error: `@Lambda Foo` declares `Foo` with type 0.
  declaration(annotationType(*type), atSign, *type);
}

// A participant declared with an optional `<<stereotype>>` before its name
// and an alias after `as`; `annotation` is the `@` type as written, empty
// for a declaration that starts with its stereotype.
void Parser::declaration(uint8_t type, size_t start, std::string_view annotation) {
  const std::string_view kind = stereotype();
  const auto who = name();
  if (!who && annotation.empty()) fail(start, "not a ZenUML statement");
  if (!who) fail(start, mermaid::message(arena_, "`@", annotation, "` needs a name"));
  std::string_view fill = colour();
  std::optional<std::string_view> alias;
  if (fill.empty() && keyword("as")) alias = aliasAndColour(restOfLine(), fill);
  participant(*who, type, alias, 0, kind, fill);
}

std::string_view Parser::colour() {
  size_t i = pos_;
  while (i < s_.size() && (s_[i] == ' ' || s_[i] == '\t')) ++i;
  // Blanks are stepped over without skip(), which would cross the newline. The position moves only
  // once at least one name byte follows the `#`.
  if (i >= s_.size() || s_[i] != '#') return {};
  size_t end = i + 1;
  while (end < s_.size() && isNameByte(s_[end])) ++end;
  if (end == i + 1) return {};
  pos_ = end;
  return s_.substr(i, end - i);
}


// `<<text>>` on the current line, trimmed; empty, and nothing read, when
// there is none.
std::string_view Parser::stereotype() {
  skip();
  if (s_.compare(pos_, 2, "<<") != 0) return {};
  const size_t close = s_.find(">>", pos_ + 2);
  // On the last line the newline search gives npos, the largest value, so the comparison still
  // accepts a close found there.
  if (close == std::string_view::npos || close > s_.find('\n', pos_)) return {};
  const std::string_view text = text::trim(s_.substr(pos_ + 2, close - pos_ - 2));
  pos_ = close + 2;
  return text;
}

// `group Title { … }`: the participants declared inside stand in one box.
// Anything else after the word (`group.m()`) is not a group.
bool Parser::group() {
  const size_t before = pos_;
  if (!keyword("group")) return false;
  // Only name bytes, blanks and quotes may stand between the word and its brace, so both must be
  // on one line. `group.m()` stops at the dot, the position goes back, and the word is read again
  // as a participant's name.
  size_t end = pos_;
  while (end < s_.size() && (isNameByte(s_[end]) || s_[end] == ' ' || s_[end] == '\t' || s_[end] == '"')) ++end;
  if (end >= s_.size() || s_[end] != '{') {
    pos_ = before;
    return false;
  }
  std::string_view title = text::trim(s_.substr(pos_, end - pos_));
  if (title.size() >= 2 && title.front() == '"' && title.back() == '"') title = title.substr(1, title.size() - 2);
  pos_ = end + 1;
  LumardDiagramElement e = element(kBox, line());
  e.label = text::decodeInto(b_, title);
  Open o;
  o.block = true;
  o.code = kGroup;
  o.start = b_.add(e);
  o.outerGroup = group_;
  // Participants first seen from here on get this box as parent, until closeBrace() puts the outer
  // group back; that is how groups nest.
  group_ = o.start;
  push(o);
  return true;
}

void Parser::block(std::string_view word, uint8_t code) {
  const std::string_view condition = parens();
  skip();
  if (!at('{')) fail(pos_, mermaid::message(arena_, "`", word, "` needs a `{` block"));
  ++pos_;
  // A block draws no arrow: a comment before one at the top waits for the
  // first message inside rather than calling up the starter.
  if (const uint32_t who = currentIfAny(); who != kNone) flushComment(who);
  LumardDiagramElement e = element(kFragmentStart, line());
  e.shape = code;
  // `try` and `section` carry no label, even when brackets follow the word.
  if (code != 8 && code != 7) e.label = b_.string(condition);
  Open o;
  o.block = true;
  o.start = b_.add(e);
  o.code = code;
  push(o);
}

void Parser::closeBrace() {
  if (open_.empty()) fail(pos_, "`}` without a `{`");
  // A comment that ends a body or block with nothing after it is its last
  // note, over the participant it would have spoken for.
  if (!comment_.empty() && open_.back().code != kGroup) {
    const uint32_t who = currentIfAny();
    flushComment(who != kNone ? who : current());
  }
  ++pos_;
  // Copied, because the entry is popped at once and may be pushed again below.
  const Open o = open_.back();
  open_.pop_back();
  if (!o.block) {
    // For `x = A.m() { … }` the reply labelled `x` is drawn only here, after the body, and not
    // when a `return` inside has already replied.
    if (!o.replied && !o.reply.empty()) reply(o.callee, o.caller, o.reply);
    activationEnd(o.callee);
    return;
  }
  if (o.code == kGroup) {
    group_ = o.outerGroup;
    return;
  }
  // `else`, `catch` and `finally` divide the block they follow and keep it open.
  std::string_view word, label, what;
  if (o.code == 1 && keyword("else")) {
    word = "else";
    label = "else";
    // `else if (x > 0)` is labelled with the bare condition `x > 0`, while a plain `else` shows
    // the word.
    if (keyword("if")) label = parens();
  } else if (o.code == 8 && keyword("catch")) {
    word = "catch";
    label = "catch";
    what = parens();
  } else if (o.code == 8 && keyword("finally")) {
    word = "finally";
    label = "finally";
  } else {
    LumardDiagramElement e = element(kFragmentEnd, line());
    e.a = o.start;
    b_.add(e);
    return;
  }
  skip();
  if (!at('{')) fail(pos_, mermaid::message(arena_, "`", word, "` needs a `{` block"));
  ++pos_;
  LumardDiagramElement e = element(kFragmentSection, line());
  e.parent = o.start;
  if (what.empty()) {
    e.label = b_.string(label);
  } else {
    // For `catch (e)` this is 5 + 1 + 1 bytes, giving `catch e`.
    const uint32_t from = b_.reserve(label.size() + 1 + what.size()).off;
    b_.pool.append(label);
    b_.pool.append(" ");
    b_.pool.append(what);
    e.label = b_.since(from);
  }
  b_.add(e);
  // The entry returns with the same start, so a later `}` ends the original fragment however many
  // sections it gained.
  push(o);
}

void parse(Outcome &outcome, Builder &builder, const Source &source, size_t at, uint8_t) {
  Parser p(outcome, builder, source, at);
  try {
    p.parseAll();
  } catch (const Stop &) {
    // The failure is recorded; the elements before it stay.
  }
}

}  // namespace lumard::mermaid::zenuml
