// Flowchart statements and dialects: the statement loop, subgraphs, styles,
// accessibility, the use-case and agent-flow statements, vertex statements
// and the end-of-input pass.
#include "mermaid/flowchart.h"

#include <algorithm>
#include <string>

#include "mermaid/parsers.h"
#include "mermaid/statement.h"
#include "mermaid/text.h"

namespace lumard::mermaid::flowchart {

namespace {

// Returns a subrange of the same storage and copies nothing. Callers depend on this: subgraph and
// json subtract data() pointers to turn a trimmed view back into an offset.
std::string_view trimSet(std::string_view s, bool (*drop)(char)) {
  while (!s.empty() && drop(s.front())) s.remove_prefix(1);
  while (!s.empty() && drop(s.back())) s.remove_suffix(1);
  return s;
}
bool isStyleTrim(char c) { return c == ' ' || c == '\t' || c == '\r' || c == ';'; }
bool isSpaceTab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// The containers take the builder's arena, and the mask keeps the dialect within 0 to 3. Value 1
// turns on the `flow`, `global` and `connector` statements; value 2 turns on the use-case ones.
Parser::Parser(Outcome &outcome, Builder &builder, const Source &source, size_t at, uint8_t dialect)
    : outcome_(outcome),
      b_(builder),
      src_(source),
      s_(source.text),
      n_(source.size()),
      pos_(at),
      arena_(builder.arena()),
      nodes_(arena_),
      subgraphs_(arena_),
      edgeIds_(arena_),
      open_(arena_),
      openSet_(arena_),
      dialect_(dialect & 3) {}

// ---- shared helpers ----

void Parser::fail(size_t at, std::string_view message) {
  // The message is recorded before the throw, and control never returns to the caller. Code after
  // a failed check can therefore rely on the checked condition.
  outcome_.fail(src_, at, message);
  throw Stop{};
}

void Parser::unexpected(size_t at) {
  fail(at, message(arena_, "unexpected `", excerpt(s_.substr(at), 12), "`"));
}

void Parser::expectedNode(size_t at) {
  // The offset is clamped because substr throws when its start lies past the end, and a node may
  // be expected right at the end of input.
  fail(at, message(arena_, "expected a node, found `", excerpt(s_.substr(std::min(at, n_)), 12), "`"));
}

void Parser::skipInline() {
  while (pos_ < n_ && isInlineSpace(s_[pos_])) ++pos_;
}

void Parser::skipSeparators() {
  while (pos_ < n_ && isSeparator(s_[pos_])) ++pos_;
}

// Gives the position of the newline or `;` itself, or n_ when neither follows. The terminator is
// left for the loop in parseAll to consume.
size_t Parser::statementEnd(size_t from) const {
  while (from < n_ && s_[from] != '\n' && s_[from] != ';') ++from;
  return from;
}

size_t Parser::tokenEnd(size_t from) const {
  while (from < n_ && !isTokenEnd(s_[from])) ++from;
  return from;
}

// Tests without moving pos_, so each caller advances past the word itself. Requiring white space
// or the end of input after it keeps `class` from matching `classDef`, and a node called `styled`
// from reading as `style`.
bool Parser::keyword(std::string_view word) const {
  if (!startsWith(word)) return false;
  size_t after = pos_ + word.size();
  return after >= n_ || isWhite(s_[after]);
}

// The markdown result is set only when the caller allows markdown and the unquoted text was marked
// as such; decoding runs either way.
LumardStr Parser::label(std::string_view raw, bool keepMarkdown, bool &markdown) {
  text::Unquoted u = text::unquote(raw);
  markdown = keepMarkdown && u.markdown;
  return text::decodeInto(b_, u.text);
}

// Called before a statement emits `count` edges, so a statement over budget
// adds none of them.
void Parser::spendEdges(size_t count) {
  // Both totals grow before the test, one for the current statement and one for the whole diagram.
  // The TooLarge thrown here is caught in parseAll, which reports it at the start of the
  // statement.
  statementEdges_ += count;
  diagramEdges_ += count;
  if (statementEdges_ > kMaxStatementEdges || diagramEdges_ > kMaxDiagramEdges) throw TooLarge{};
}

void Parser::emitEdge(uint32_t from, uint32_t to, const Link &l) {
  LumardDiagramElement e = element(kEdge, l.line);
  e.shape = l.shape;
  e.flags = l.flags;
  e.extra = l.extra;
  e.a = from;
  e.b = to;
  e.id = l.id;
  e.label = l.label;
  // The index is kept so that a later `e1@{ … }` statement can find this edge through edgeIds_. If
  // an id is used again, the newest edge replaces the earlier one in the map.
  const uint32_t index = b_.add(e);
  if (!l.idText.empty()) edgeIds_[l.idText] = index;
}

void Parser::property(uint32_t node, std::string_view key, std::string_view value, uint32_t line) {
  LumardDiagramElement e = element(kProperty, line);
  e.a = node;
  e.id = b_.string(key);
  e.label = b_.string(value);
  b_.add(e);
}

// Tries the two-letter names first, then the single arrows. Codes are 0 for down, 1 for up, 2 for
// right and 3 for left, so `LR` and `>` both give 2. A following letter or digit rejects the
// match, as in `TBx`. On failure code and after are left untouched.
bool Parser::directionAt(std::string_view s, size_t at, uint8_t &code, size_t &after) {
  if (at >= s.size()) return false;
  if (at + 2 <= s.size()) {
    std::string_view two = s.substr(at, 2);
    int c = two == "TB" || two == "TD" ? 0 : two == "BT" ? 1 : two == "LR" ? 2 : two == "RL" ? 3 : -1;
    if (c >= 0 && (at + 2 == s.size() || !isAlnum(s[at + 2]))) {
      code = uint8_t(c);
      after = at + 2;
      return true;
    }
  }
  const char one = s[at];
  int c = one == 'v' ? 0 : one == '^' ? 1 : one == '>' ? 2 : one == '<' ? 3 : -1;
  if (c >= 0 && (at + 1 == s.size() || isTokenEnd(s[at + 1]))) {
    code = uint8_t(c);
    after = at + 1;
    return true;
  }
  return false;
}

// ---- the loop ----

void Parser::parseAll() {
  skipInline();
  uint8_t dir = 0;
  size_t after = 0;
  // The direction is optional here: without one pos_ stays put and dir keeps 0, the same code as
  // `TB`.
  if (directionAt(s_, pos_, dir, after)) pos_ = after;
  LumardDiagramElement h = element(kHeader, line());
  h.extra = dir;
  // The header's index is remembered because a `direction` statement outside any subgraph later
  // overwrites its extra field.
  header_ = b_.add(h);
  for (;;) {
    while (pos_ < n_ && (isSeparator(s_[pos_]) || s_[pos_] == ';')) ++pos_;
    if (pos_ >= n_) break;
    // Kept for the whole statement, since messages and line numbers are taken from where it began,
    // not from wherever pos_ has moved to.
    statementStart_ = pos_;
    statementEdges_ = 0;
    try {
      statement();
    } catch (const TooLarge &) {
      fail(statementStart_, kTooLarge);
    }
  }
  // Reached only when every statement parsed; a Stop leaves the loop and skips this pass.
  endOfInput();
}

// Picks a handler by the words at pos_, and the order matters: keywords come before
// vertexStatement, which takes whatever is left and would read them as node names.
void Parser::statement() {
  if (keyword("subgraph")) return subgraph(8);
  if (startsWith("end")) {
    // `end` closes a block only when the next character could not continue a node. `endpoint`,
    // `end-->B` and `end[Done]` fall through to the later checks, while `end;` or `end` at the end
    // of input closes.
    char c = at(pos_ + 3);
    if (pos_ + 3 >= n_ || !(isAlnum(c) || c == '(' || c == '-' || c == '[' || c == '_' || c == '{'))
      return endStatement();
  }
  if (dialect_ == 1) {
    if (keyword("flow")) return subgraph(4);
    if (keyword("global")) {
      pos_ += 6;
      // Only the word is consumed, so what follows is parsed as ordinary statements. Nothing is
      // pushed on open_; the flag lets the matching `end` pass without closing a subgraph.
      global_ = true;
      return;
    }
    if (keyword("connector")) return declared("connector");
  }
  if (dialect_ == 2) {
    if (keyword("systemBoundary")) return subgraph(14);
    if (keyword("actor")) return declared("actor");
    if (keyword("usecase")) return declared("usecase");
    if (keyword("note")) return note();
    if (keyword("json")) return json();
    // Tried before the general accessibility form further down. It accepts only a quoted value and
    // leaves pos_ alone otherwise, so `accTitle: text` still reaches accessibility().
    if (quotedAccessibility()) return;
  }
  if (keyword("direction")) return direction();
  for (std::string_view k : {"classDef", "class", "style", "linkStyle"})
    if (keyword(k)) return styleStatement(k);
  if (keyword("click") || keyword("call") || keyword("href")) {
    // Interaction is never wired up in a preview: nothing is emitted.
    pos_ = statementEnd(pos_);
    return;
  }
  if (accessibility()) return;
  vertexStatement();
}

// The length is that of the keyword already matched: 8 for `subgraph`, 4 for `flow`, 14 for
// `systemBoundary`. All three are closed by `end`.
void Parser::subgraph(size_t keywordLength) {
  pos_ += keywordLength;
  skipInline();
  const size_t end = statementEnd(pos_);
  std::string_view header = trimSet(s_.substr(pos_, end - pos_), isStyleTrim);
  pos_ = end;
  std::string_view id, title;
  // `id@{ … }`: the id's properties (a use-case boundary's `type: package`),
  // not part of its title.
  size_t metadata = std::string_view::npos;
  // The text before `@{` must be a bare id. A blank, quote or bracket in it means the `@{` sits
  // inside a title, and the header is then read in the usual way.
  if (const size_t at = header.find("@{"); dialect_ == 2 && at != std::string_view::npos && at > 0 &&
      header.substr(0, at).find_first_of(" \t\"[") == std::string_view::npos)
    metadata = at;
  size_t bracket = header.find('[');
  if (metadata != std::string_view::npos) {
    id = title = header.substr(0, metadata);
  } else if (bracket != std::string_view::npos) {
    id = trimSet(header.substr(0, bracket), isSpaceTab);
    // Searching from the back keeps inner brackets in the title: `sg [List [a]]` gives id `sg` and
    // title `List [a]`. With no closing bracket the title is the rest of the header.
    size_t close = header.rfind(']');
    title = close == std::string_view::npos || close < bracket ? header.substr(bracket + 1)
                                                               : header.substr(bracket + 1, close - bracket - 1);
  } else if (header.empty() || header.front() == '"' || header.find_first_of(" \t") != std::string_view::npos) {
    // A quoted, blank-containing or empty header is a title without an id. Outside dialect 2 the
    // id stays empty and one is generated below.
    title = header;
    if (dialect_ == 2) id = underscored(title);
  } else {
    id = title = header;
  }
  LumardDiagramElement e = element(kSubgraph, lineAt(statementStart_));
  bool markdown = false;
  e.label = label(title, true, markdown);
  e.flags = markdown ? 1 : 0;
  if (id.empty()) {
    // Map keys must outlive pool growth: a generated id lives in the arena.
    std::string generated = "subGraph" + std::to_string(counter_++);
    char *copy = static_cast<char *>(arena_->allocate(generated.size(), 1));
    std::copy(generated.begin(), generated.end(), copy);
    id = {copy, generated.size()};
  }
  e.id = b_.string(id);
  // 0xFF lies outside the codes 0 to 3 that `direction` stores here, so a subgraph without its own
  // direction can be told apart.
  e.extra = 0xFF;
  // Must be read before this subgraph is pushed on open_, or it could be named as its own parent.
  e.parent = innermost();
  const uint32_t index = b_.add(e);
  if (metadata != std::string_view::npos) {
    // The header is a view into the source, so the pointer difference is its offset, and pos_
    // lands on the `@{`. The block may run past the statement's end, which is why the later max
    // never moves pos_ backwards.
    pos_ = size_t(header.data() - s_.data()) + metadata;
    propertyBlock(index);
    pos_ = std::max(pos_, end);
  }
  subgraphs_[id] = index;
  // open_ holds the nesting order and openSet_ the same indexes for lookup; endStatement removes
  // from both together.
  open_.push_back(index);
  openSet_.insert(index);
}

// A use-case boundary named `"Admin Panel"` is the one `Admin_Panel` names
// later (its `@{ … }`, its links): the name unquoted, blanks as underscores,
// copied to the arena since map keys must outlive pool growth.
std::string_view Parser::underscored(std::string_view name) {
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  name = trimSet(name, isSpaceTab);
  if (name.empty()) return {};
  char *copy = static_cast<char *>(arena_->allocate(name.size(), 1));
  std::transform(name.begin(), name.end(), copy, [](char c) { return isSpaceTab(c) ? '_' : c; });
  return {copy, name.size()};
}

void Parser::endStatement() {
  pos_ += 3;
  // The global flag is answered first, so an `end` that belongs to `global` leaves open_
  // untouched.
  if (global_) {
    global_ = false;
    return;
  }
  if (open_.empty()) fail(statementStart_, "`end` without a subgraph");
  openSet_.erase(open_.back());
  open_.pop_back();
}

void Parser::direction() {
  pos_ += 9;
  skipInline();
  uint8_t code = 0;
  size_t after = 0;
  if (!directionAt(s_, pos_, code, after)) fail(statementStart_, "`direction` needs TB, BT, LR, or RL");
  pos_ = after;
  // Applies to the innermost open subgraph, or to the whole diagram when none is open. A later
  // `direction` in the same scope replaces the earlier one.
  b_[open_.empty() ? header_ : open_.back()].extra = code;
}

void Parser::styleStatement(std::string_view keyword) {
  pos_ += keyword.size();
  skipInline();
  const uint32_t ln = lineAt(statementStart_);
  // `class` takes a comma-separated list of ids, the other keywords a single token.
  const size_t idEnd = keyword == "class" ? pos_ + listLength(s_.substr(pos_), isTokenEnd) : tokenEnd(pos_);
  std::string_view id = s_.substr(pos_, idEnd - pos_);
  pos_ = idEnd;
  skipInline();
  const size_t end = statementEnd(pos_);
  if (keyword == "class") {
    size_t nameEnd = tokenEnd(pos_);
    std::string_view name = s_.substr(pos_, nameEnd - pos_);
    // Stored once, ahead of the loop, so all assignments made by this statement share the same
    // pooled name.
    LumardStr nameStr = b_.string(name);
    // Emits one element for each id: `class A,B hot` gives two, both naming `hot`. Empty pieces,
    // as in `A,,B`, are skipped.
    while (!id.empty()) {
      size_t comma = id.find(',');
      std::string_view piece = trimSet(id.substr(0, comma), isSpaceTab);
      id = comma == std::string_view::npos ? std::string_view() : id.substr(comma + 1);
      if (piece.empty()) continue;
      LumardDiagramElement e = element(kClassAssign, ln);
      e.a = nodeOrSubgraph(piece);
      e.id = nameStr;
      b_.add(e);
    }
    pos_ = std::max(pos_, end);
    return;
  }
  if (keyword == "style") {
    LumardDiagramElement e = element(kStyle, ln);
    e.a = nodeOrSubgraph(id);
    e.style = b_.string(trimSet(s_.substr(pos_, end - pos_), isStyleTrim));
    b_.add(e);
    pos_ = end;
    return;
  }
  LumardDiagramElement e = element(keyword == "classDef" ? kClassDef : kLinkStyle, ln);
  e.id = b_.string(id);
  // For `linkStyle 0 interpolate basis stroke:red` the id is `0`, the label becomes `basis` and
  // the style `stroke:red`.
  if (keyword == "linkStyle" && startsWith("interpolate")) {
    pos_ += 11;
    skipInline();
    size_t curveEnd = tokenEnd(pos_);
    e.label = b_.string(s_.substr(pos_, curveEnd - pos_));
    pos_ = curveEnd;
    skipInline();
  }
  const size_t styleEnd = statementEnd(pos_);
  e.style = b_.string(trimSet(s_.substr(pos_, styleEnd - pos_), isStyleTrim));
  b_.add(e);
  pos_ = styleEnd;
}

// Accepts `accTitle: …`, `accDescr: …` and the braced `accDescr { … }`. When it returns false pos_
// has not moved, so a node whose name begins with these letters can still be parsed as a vertex.
bool Parser::accessibility() {
  auto keywordColon = [&](std::string_view word, std::string_view &value) {
    if (!startsWith(word)) return false;
    size_t i = pos_ + word.size();
    while (i < n_ && isSpaceTab(s_[i])) ++i;
    if (at(i) != ':' || i >= n_) return false;
    // The value runs to the end of the line, not to a `;`, so `accTitle: a; b` keeps `a; b` as one
    // title.
    size_t end = i + 1;
    while (end < n_ && s_[end] != '\n') ++end;
    value = trimSet(s_.substr(i + 1, end - i - 1), isInlineSpace);
    pos_ = end;
    return true;
  };
  std::string_view value;
  const uint32_t ln = lineAt(statementStart_);
  for (auto [word, kind] : {std::pair{std::string_view("accTitle"), uint8_t(LUMARD_DIAGRAM_ACC_TITLE)},
                            std::pair{std::string_view("accDescr"), uint8_t(LUMARD_DIAGRAM_ACC_DESCR)}}) {
    if (keywordColon(word, value)) {
      LumardDiagramElement e = element(kind, ln);
      e.label = b_.string(value);
      b_.add(e);
      return true;
    }
  }
  if (!startsWith("accDescr")) return false;
  size_t i = pos_ + 8;
  while (i < n_ && isSpaceTab(s_[i])) ++i;
  if (at(i) != '{' || i >= n_) return false;
  // The first `}` ends the text, which may span several lines; statement ends play no part here.
  size_t close = s_.find('}', i + 1);
  if (close == std::string_view::npos) fail(i, "`accDescr {` is never closed");
  LumardDiagramElement e = element(LUMARD_DIAGRAM_ACC_DESCR, ln);
  e.label = b_.string(trimSet(s_.substr(i + 1, close - i - 1), isWhite));
  b_.add(e);
  pos_ = close + 1;
  return true;
}

bool Parser::quotedAccessibility() {
  uint8_t kind;
  if (startsWith("accTitle"))
    kind = LUMARD_DIAGRAM_ACC_TITLE;
  else if (startsWith("accDescr"))
    kind = LUMARD_DIAGRAM_ACC_DESCR;
  else
    return false;
  size_t i = pos_ + 8;
  while (i < n_ && isSpaceTab(s_[i])) ++i;
  if (i >= n_ || s_[i] != '"') return false;
  size_t close = s_.find('"', i + 1);
  if (close == std::string_view::npos) fail(i, "a quoted string is never closed");
  LumardDiagramElement e = element(kind, lineAt(statementStart_));
  // The text between the quotes is stored as written, with neither trimming nor entity decoding at
  // this point.
  e.label = b_.string(s_.substr(i + 1, close - i - 1));
  b_.add(e);
  pos_ = close + 1;
  return true;
}

void Parser::note() {
  pos_ += 4;
  skipInline();
  if (!(startsWith("on") && (pos_ + 2 >= n_ || isWhite(s_[pos_ + 2]))))
    fail(statementStart_, "a note is `note on id: \"text\"`");
  pos_ += 2;
  skipInline();
  std::string_view id = nodeId();
  // nodeId can take the colon along with the name, so it is cut off before the target is looked
  // up.
  if (!id.empty() && id.back() == ':') id.remove_suffix(1);
  const uint32_t target = nodeOrSubgraph(id);
  const size_t end = statementEnd(pos_);
  // Starts one character back because nodeId may already have stepped over the colon. Searching
  // from pos_ would then miss it.
  size_t colon = s_.find(':', pos_ > 0 ? pos_ - 1 : 0);
  if (colon == std::string_view::npos) fail(statementStart_, "a note needs `:` and its text");
  bool markdown = false;
  std::string_view raw = colon < end ? s_.substr(colon + 1, end - colon - 1) : std::string_view();
  LumardDiagramElement n = element(kNode, lineAt(statementStart_));
  std::string noteId = "note" + std::to_string(counter_++);
  n.id = b_.string(noteId);
  // 0xFF goes together with a `shape` property that names the shape, here `note`; json and
  // declared use the same pairing.
  n.shape = 0xFF;
  n.parent = innermost();
  n.label = label(raw, false, markdown);
  const uint32_t noteIndex = b_.add(n);
  property(noteIndex, "shape", "note", lineAt(statementStart_));
  Link dotted;
  dotted.flags = 2;
  dotted.extra = 1;
  dotted.line = lineAt(statementStart_);
  // Charged before the edge is emitted, like every other edge. The edge runs from the note to its
  // target.
  spendEdges(1);
  emitEdge(noteIndex, target, dotted);
  pos_ = end;
}

void Parser::json() {
  pos_ += 4;
  skipInline();
  const size_t idEnd = tokenEnd(pos_);
  std::string_view id = s_.substr(pos_, idEnd - pos_);
  size_t open = idEnd >= n_ ? std::string_view::npos : s_.find('{', idEnd);
  if (open == std::string_view::npos) fail(statementStart_, "`json` needs a `{` object");
  // Depth rises and falls with each brace, so the scan stops at the one that matches the opening
  // brace, not at the first `}` of a nested object.
  size_t depth = 0, close = open;
  for (; close < n_; ++close) {
    if (s_[close] == '{') ++depth;
    if (s_[close] == '}' && --depth == 0) break;
  }
  if (close >= n_) fail(statementStart_, "a `json` object is never closed");
  const uint32_t node = nodeOrSubgraph(id);
  if (b_[node].kind == kNode) {
    // Clearing the flag and setting a nonzero shape are both needed: endOfInput hides a node that
    // shares a subgraph's id if it is implicit or its shape is 0.
    b_[node].flags &= uint8_t(~kImplicit);
    b_[node].shape = 0xFF;
  }
  // The object reformatted as indented lines; indentation stops at 32
  // levels so a deeply nested body stays linear in size.
  std::string_view body = s_.substr(open + 1, close - open - 1);
  // The label is built directly at the tail of the pool and later addressed by offset and length.
  // No other string may be added until it is finished.
  uint32_t start = uint32_t(b_.pool.size());
  b_.reserve(body.size());
  size_t level = 0;
  bool lineStart = true;
  auto newline = [&] {
    b_.pool.push_back('\n');
    lineStart = true;
  };
  // Quotes are dropped, commas and line breaks start a new line, and braces change only the level.
  // So `"a": 1, "b": {"c": 2}` becomes `a: 1`, then `b: `, then `c: 2` indented by two spaces.
  for (char c : body) {
    if (c == '"') continue;
    if (c == '{') {
      newline();
      ++level;
    } else if (c == '}') {
      if (level) --level;
    } else if (c == ',' || c == '\n' || c == '\r') {
      // A line break is added only after something was written, so a comma followed by a newline
      // does not leave an empty line.
      if (!lineStart) newline();
    } else if (c == ' ' || c == '\t') {
      if (!lineStart) b_.pool.push_back(c);
    } else {
      if (lineStart && level) b_.pool.append(2 * std::min<size_t>(level, 32), ' ');
      b_.pool.push_back(c);
      lineStart = false;
    }
    b_.checkPool();
  }
  // These views are taken only after the last append, because growth can move the pool. They must
  // be used before the property calls below, which add more strings to it.
  std::string_view made = std::string_view(b_.pool).substr(start);
  std::string_view trimmed = trimSet(made, [](char c) { return c == '\n' || c == ' '; });
  size_t lead = size_t(trimmed.data() - made.data());
  if (b_[node].kind == kNode) b_[node].label = {uint32_t(start + lead), uint32_t(trimmed.size())};
  const uint32_t ln = lineAt(statementStart_);
  property(node, "shape", "json", ln);
  property(node, "title", id, ln);
  pos_ = close + 1;
}

// Handles `actor`, `usecase` and `connector`: the word becomes the node's shape unless the
// statement names one itself, and a `with` list or a link may follow.
void Parser::declared(std::string_view word) {
  pos_ += word.size();
  skipInline();
  const uint32_t ln = lineAt(statementStart_);
  const uint32_t before = b_.count();
  const uint32_t declaredNode = node();
  bool named = false;
  // Looks only at elements added while this node was parsed. If one is a `shape` property of the
  // node, the explicit shape wins over the keyword.
  for (uint32_t i = before; i < b_.count(); ++i) {
    const LumardDiagramElement &e = b_[i];
    named = named || (e.kind == kProperty && e.a == declaredNode &&
                      std::string_view(b_.pool).substr(e.id.off, e.id.len) == "shape");
  }
  if (!named) {
    if (b_[declaredNode].kind == kNode) b_[declaredNode].shape = 0xFF;
    property(declaredNode, "shape", word, ln);
  }
  skipInline();
  if (keyword("with")) {
    pos_ += 4;
    const size_t end = statementEnd(pos_);
    std::string_view rest = s_.substr(pos_, end - pos_);
    // Each `key: value` piece becomes a property, with quotes trimmed from the value: `with team:
    // "Ops", level: 2` adds two. Pieces without a colon are passed over.
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      std::string_view piece = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      size_t colon = piece.find(':');
      if (colon == std::string_view::npos) continue;
      property(declaredNode, trimSet(piece.substr(0, colon), isSpaceTab),
               trimSet(piece.substr(colon + 1), [](char c) { return c == ' ' || c == '\t' || c == '"'; }), ln);
    }
    pos_ = end;
    return;
  }
  if (pos_ >= n_ || s_[pos_] == '\n' || s_[pos_] == ';') return;
  // Saved because link() may move pos_ before giving up; the error should point at where the link
  // was expected.
  const size_t failAt = pos_;
  Link l = link();
  if (!l.found) unexpected(failAt);
  skipSeparators();
  std::pmr::vector<uint32_t> targets(arena_);
  nodeGroup(targets);
  spendEdges(targets.size());
  // The declared node is the single source, with one edge to each target. No chain is followed as
  // in vertexStatement.
  for (uint32_t t : targets) emitEdge(declaredNode, t, l);
  pos_ = statementEnd(pos_);
}

// `e1@{ animate: true }` after `A e1@--> B`: properties of that edge, and
// no node named e1.
bool Parser::edgeProperties() {
  const size_t start = pos_;
  const std::string_view id = nodeId();
  const auto edge = edgeIds_.find(id);
  if (id.empty() || edge == edgeIds_.end() || !startsWith("@{")) {
    pos_ = start;
    return false;
  }
  propertyBlock(edge->second);
  skipInline();
  if (pos_ < n_ && s_[pos_] != '\n' && s_[pos_] != ';') unexpected(pos_);
  return true;
}

// Parses a chain of node groups joined by links. Each round connects all sources to all targets,
// then the targets become the next sources, so `A --> B --> C` yields A to B and B to C.
void Parser::vertexStatement() {
  if (edgeProperties()) return;
  std::pmr::vector<uint32_t> sources(arena_), targets(arena_);
  nodeGroup(sources);
  for (;;) {
    const size_t mark = pos_;
    skipSeparators();
    Link l = link();
    if (!l.found) {
      // Separators were skipped only to look for a link. Without one, going back lets the end test
      // see what directly follows the group instead of the start of the next statement.
      pos_ = mark;
      skipInline();
      if (pos_ >= n_ || s_[pos_] == '\n' || s_[pos_] == ';') return;
      unexpected(pos_);
    }
    skipSeparators();
    targets.clear();
    nodeGroup(targets);
    if (dialect_ == 2) {
      const size_t keep = pos_;
      skipInline();
      // In this dialect a link may carry its label after the target, as in `A --> B : text`. `:::`
      // is excluded so it is not taken for a label, and without a label pos_ returns to where it
      // was.
      if (at(pos_) == ':' && pos_ < n_ && !startsWith(":::")) {
        const size_t end = statementEnd(pos_);
        bool markdown = false;
        l.label = label(s_.substr(pos_ + 1, end - pos_ - 1), false, markdown);
        pos_ = end;
      } else {
        pos_ = keep;
      }
    }
    // The cost is the product of the group sizes. Two sources and two targets cost 4; a further
    // link from those two to one node adds 2, bringing the statement to 6.
    spendEdges(sources.size() * targets.size());
    for (uint32_t from : sources)
      for (uint32_t to : targets) emitEdge(from, to, l);
    // Swapping reuses both buffers; the old sources are cleared at the start of the next round.
    sources.swap(targets);
  }
}

void Parser::endOfInput() {
  if (!open_.empty()) fail(n_, "a subgraph is never closed with `end`");
  // Nodes that only stand for a subgraph of the same id are hidden, and
  // every reference to them goes to the subgraph: one table, one pass.
  std::pmr::unordered_map<uint32_t, uint32_t> repoint(arena_);
  for (const auto &[id, sub] : subgraphs_) {
    auto it = nodes_.find(id);
    if (it == nodes_.end()) continue;
    LumardDiagramElement &n = b_[it->second];
    // A node that was only mentioned, or that has shape 0, gives way to the subgraph. It is
    // flagged rather than removed, so the indexes held by other elements stay valid.
    if ((n.flags & kImplicit) || n.shape == 0) {
      n.flags |= kHidden;
      repoint[it->second] = sub;
    }
  }
  if (repoint.empty()) return;
  for (uint32_t i = 0; i < b_.count(); ++i) {
    LumardDiagramElement &e = b_[i];
    if (e.kind == kNode) continue;
    // If node 5 stands for subgraph 2, an edge from 5 to 7 becomes one from 2 to 7. Properties and
    // class assignments refer to their owner through the same field, so they move to the subgraph
    // too.
    if (auto it = repoint.find(e.a); it != repoint.end()) e.a = it->second;
    if (auto it = repoint.find(e.b); it != repoint.end()) e.b = it->second;
  }
}

// Stop is thrown by fail() and ends here, so callers learn of a syntax error from the outcome, not
// from an exception.
void parseDialect(Outcome &outcome, Builder &builder, const Source &source, size_t at, uint8_t dialect) {
  Parser p(outcome, builder, source, at, dialect);
  try {
    p.parseAll();
  } catch (const Stop &) {
    // The failure is recorded; the elements before it stay.
  }
}

}  // namespace lumard::mermaid::flowchart
