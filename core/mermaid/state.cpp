// State diagrams: one statement per line, a stack of open composites that
// `--` cuts into concurrency regions, start and end nodes per scope, notes
// and descriptions.
#include <string>
#include <unordered_map>
#include <vector>

#include "mermaid/parsers.h"
#include "mermaid/statement.h"
#include "mermaid/text.h"

namespace lumard::mermaid::state {

namespace {

// Reads a state diagram line by line and adds states, transitions, notes, regions and styling to
// the builder as elements that refer to each other by index. parseAll() trims each line and hands
// it to statement(), which deals with braces and `--`, then offers the line to keyword(), then
// tries transitions, descriptions and bare names. Whatever names a state goes through state(),
// which finds the node or creates it in the scope that is open at that moment. Description lines
// are only collected during parsing, so writeDescriptions() has to run after parseAll(). A failure
// is recorded in the outcome and leaves parseAll() as a thrown Stop.
enum : uint8_t {
  kHeader = 0,
  kState = 1,
  kTransition = 2,
  kNote = 3,
  kRegion = 4,
  kClassDef = 5,
  kAssignment = 6,
  kStyle = 7,
};

// Used both as the role in a pseudoKey() and as the node's shape, which is why the shapes below
// leave out 1 and 2.
enum : uint8_t { kStart = 1, kEnd = 2 };
enum : uint8_t { kPlain = 0, kFork = 3, kJoin = 4, kChoice = 5 };
constexpr uint8_t kNoDirection = 0xFF;
constexpr size_t npos = std::string_view::npos;

bool equalsCaseless(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The scope fills the low 32 bits and the role sits above them, so the two cannot overlap: scope 5
// with kEnd gives 0x200000005. The top level uses kNone as its scope.
uint64_t pseudoKey(uint32_t scope, uint8_t role) { return uint64_t(scope) | uint64_t(role) << 32; }

struct Stop {};

class Parser {
 public:
  Parser(Outcome &outcome, Builder &builder, const Source &source, size_t at)
      : outcome_(outcome),
        b_(builder),
        src_(source),
        s_(source.text),
        pos_(at),
        arena_(builder.arena()),
        states_(arena_),
        pseudo_(arena_),
        scopes_(arena_),
        firstChild_(arena_),
        nextChild_(arena_),
        firstPiece_(arena_),
        lastPiece_(arena_),
        pieces_(arena_),
        descriptionText_(arena_) {}

  void parseAll();
  void writeDescriptions();

 private:
  struct Scope {
    uint32_t composite;
    // kNone until the composite's first `--`; from then on the region that new states go into.
    uint32_t region;
  };

  [[noreturn]] void fail(size_t at, std::string_view text) {
    outcome_.fail(src_, at, text);
    throw Stop{};
  }
  uint32_t scope() const {
    if (scopes_.empty()) return kNone;
    return scopes_.back().region != kNone ? scopes_.back().region : scopes_.back().composite;
  }
  void statement(std::string_view st, size_t lineStart);
  bool keyword(std::string_view word, std::string_view rest, size_t at, uint32_t line);
  void regions(uint32_t line);
  void declaration(std::string_view rest, size_t at, uint32_t line);
  void transition(std::string_view st, size_t at, uint32_t line);
  void note(std::string_view rest, size_t at, uint32_t line);
  uint32_t state(std::string_view text, size_t at, uint32_t line, uint8_t role);
  uint32_t newNode(uint8_t shape, std::string_view name, uint32_t line);
  void assign(uint32_t node, std::string_view cls, uint32_t line);
  void describe(uint32_t node, std::string_view text);

  Outcome &outcome_;
  Builder &b_;
  const Source &src_;
  std::string_view s_;
  size_t pos_;
  std::pmr::memory_resource *arena_;
  uint32_t header_ = kNone;
  // The state declared without a brace on its own line, so that a `{` on a following line can
  // still open it. Blank lines in between do no harm, as they never reach statement().
  uint32_t pending_ = kNone;
  // One map for the whole diagram, not one per scope: a name used in two composites is the same
  // node, and its parent comes from where it was first mentioned. The keys are views into the
  // source text.
  std::pmr::unordered_map<std::string_view, uint32_t> states_;
  std::pmr::unordered_map<uint64_t, uint32_t> pseudo_;
  std::pmr::vector<Scope> scopes_;
  // Per element index, kNone where unused. The state nodes whose parent is
  // a composite itself (not one of its regions), chained from the
  // composite: what its first `--` moves into the first region, found
  // without scanning every element so far.
  std::pmr::vector<uint32_t> firstChild_, nextChild_;
  // Description lines collected per state and written once at the end:
  // rewriting the joined text into the append-only pool for every line
  // would grow quadratically. Pieces of one shared buffer, chained per state.
  struct Piece {
    uint32_t off, len, next;
  };
  std::pmr::vector<uint32_t> firstPiece_, lastPiece_;
  std::pmr::vector<Piece> pieces_;
  std::pmr::string descriptionText_;

  // The slot of element i in a per-element table, grown on demand.
  static uint32_t &slot(std::pmr::vector<uint32_t> &table, uint32_t i) {
    // Grows by half the old size beyond what is needed, so filling a table index by index stays
    // linear: with 100 slots, asking for index 100 gives 151. Growth moves the table, so a
    // reference from an earlier call on the same table must not be used afterwards.
    if (i >= table.size()) table.resize(size_t(i) + 1 + table.size() / 2, kNone);
    return table[i];
  }
};

void Parser::parseAll() {
  const size_t n = s_.size();
  header_ = b_.add(element(kHeader, src_.line(pos_)));
  while (pos_ < n) {
    const size_t start = pos_;
    const size_t lf = s_.find('\n', start);
    const size_t end = lf == npos ? n : lf;
    // Moved on before the statement runs, because note() and the `accDescr {` block read further
    // lines and set pos_ past them. Setting it afterwards would parse their bodies again as
    // statements.
    pos_ = lf == npos ? n : lf + 1;
    std::string_view st = s_.substr(start, end - start);
    auto trimmed = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == ';'; };
    while (!st.empty() && trimmed(st.front())) st.remove_prefix(1);
    while (!st.empty() && trimmed(st.back())) st.remove_suffix(1);
    if (st.empty()) continue;
    try {
      statement(st, start);
    } catch (const TooLarge &) {
      fail(start, kTooLarge);
    }
  }
  if (!scopes_.empty()) fail(n, "a composite state is never closed with `}`");
}

void Parser::writeDescriptions() {
  const std::string_view all = descriptionText_;
  for (uint32_t node = 0; node < firstPiece_.size(); ++node) {
    if (firstPiece_[node] == kNone) continue;
    size_t size = 0;
    // One byte extra per piece for its line break, which is at most one more than gets written.
    for (uint32_t p = firstPiece_[node]; p != kNone; p = pieces_[p].next) size += pieces_[p].len + 1;
    const LumardStr start = b_.reserve(size);
    bool any = false;
    for (uint32_t p = firstPiece_[node]; p != kNone; p = pieces_[p].next) {
      // Breaks start only after a piece with text. The pieces "", "a", "", "b" become "a\n\nb":
      // the leading empty line vanishes, the inner one stays.
      if (any) b_.pool += '\n';
      b_.pool.append(all.substr(pieces_[p].off, pieces_[p].len));
      any = any || pieces_[p].len > 0;
    }
    b_[node].style = b_.since(start.off);
  }
}

void Parser::statement(std::string_view st, size_t at) {
  const uint32_t line = src_.line(at);
  if (st == "}") {
    if (scopes_.empty()) fail(at, "`}` without a composite state");
    scopes_.pop_back();
    return;
  }
  if (st == "{") {
    if (pending_ == kNone) fail(at, "`{` without a `state` before it");
    scopes_.push_back({pending_, kNone});
    pending_ = kNone;
    return;
  }
  if (st == "--") {
    if (scopes_.empty()) fail(at, "`--` outside a composite state");
    return regions(line);
  }
  // Must come after the `{` test, which still needs the value. A statement that gets this far ends
  // the wait for a brace.
  pending_ = kNone;
  const size_t blank = st.find_first_of(" \t");
  const std::string_view word = st.substr(0, blank);
  const std::string_view rest = blank == npos ? std::string_view() : trimBlanks(st.substr(blank));
  if (keyword(word, rest, at, line)) return;

  if (const auto acc = accessibilityLine(st)) {
    LumardDiagramElement e = element(acc->kind, line);
    e.label = b_.string(acc->text);
    b_.add(e);
    return;
  }
  if (st.starts_with("accDescr") && st.find('{') != npos) {
    // Searches the whole source instead of `st`, since the closing brace may be many lines further
    // down. What follows the brace on its line is skipped.
    const size_t open = s_.find('{', at);
    const size_t close = s_.find('}', open + 1);
    if (close == npos) fail(at, "`accDescr {` is never closed");
    LumardDiagramElement e = element(LUMARD_DIAGRAM_ACC_DESCR, line);
    e.label = b_.string(text::trim(s_.substr(open + 1, close - open - 1)));
    b_.add(e);
    const size_t lf = s_.find('\n', close);
    pos_ = lf == npos ? s_.size() : lf + 1;
    return;
  }
  // Tested before the colon, because a transition may carry a label: `A --> B: go` would otherwise
  // be taken as a description.
  if (st.find("-->") != npos) return transition(st, at, line);
  if (const size_t colon = st.find(':'); colon != npos) {
    const uint32_t node = state(st.substr(0, colon), at, line, kEnd);
    return describe(node, trimBlanks(st.substr(colon + 1)));
  }
  if (st.find_first_of(" \t\"") != npos)
    fail(at, mermaid::message(arena_, "not a state diagram statement: `", excerpt(st), "`"));
  state(st, at, line, kEnd);
}

// Returns true once the line is used up, even when nothing was added, as for `click` and `hide`.
// Only `note` is matched without regard to case.
bool Parser::keyword(std::string_view word, std::string_view rest, size_t at, uint32_t line) {
  if (equalsCaseless(word, "note")) {
    note(rest, at, line);
    return true;
  }
  if (word == "state") {
    declaration(rest, at, line);
    return true;
  }
  if (word == "click" || word == "hide") return true;
  if (word == "direction") {
    const int code = directionCode(rest);
    if (code < 0) fail(at, "`direction` needs TB, BT, LR, or RL");
    // Set on the composite even when a region is open, and on the header element at the top level.
    b_[scopes_.empty() ? header_ : scopes_.back().composite].extra = uint8_t(code);
    return true;
  }
  if (word == "classDef") {
    const size_t blank = rest.find_first_of(" \t");
    std::string_view decl = blank == npos ? std::string_view() : rest.substr(blank);
    auto drop = [](char c) { return c == ' ' || c == '\t' || c == ';'; };
    while (!decl.empty() && drop(decl.front())) decl.remove_prefix(1);
    while (!decl.empty() && drop(decl.back())) decl.remove_suffix(1);
    LumardDiagramElement e = element(kClassDef, line);
    e.id = b_.string(rest.substr(0, blank));
    e.style = b_.string(decl);
    b_.add(e);
    return true;
  }
  if (word == "class" || word == "style") {
    std::string_view list, value;
    if (word == "class") {
      // The class name is the last word, so the list may hold blanks: `class a, b hot` gives "a,
      // b" and "hot". For `style` the first blank splits instead, because the style text may hold
      // blanks itself.
      const size_t blank = rest.find_last_of(" \t");
      if (blank == npos) fail(at, "`class` needs states and a class name");
      list = trimBlanks(rest.substr(0, blank));
      value = rest.substr(blank + 1);
    } else {
      const size_t blank = rest.find_first_of(" \t");
      list = rest.substr(0, blank);
      value = blank == npos ? std::string_view() : trimBlanks(rest.substr(blank));
    }
    const LumardStr shared = b_.string(value);
    // The `<=` gives the entry after a trailing comma a turn as well: `a,` yields "a" and then an
    // empty name, which state() rejects. For `a,b` the positions are 0 and 2, and 4 ends the loop.
    for (size_t from = 0; from <= list.size();) {
      const size_t comma = std::min(list.find(',', from), list.size());
      LumardDiagramElement e = element(word == "class" ? kAssignment : kStyle, line);
      e.a = state(list.substr(from, comma - from), at, line, kEnd);
      (word == "class" ? e.id : e.style) = shared;
      b_.add(e);
      from = comma + 1;
    }
    return true;
  }
  if (word == "title") {
    std::string_view t = rest;
    auto drop = [](char c) { return c == ' ' || c == '\t' || c == ':'; };
    while (!t.empty() && drop(t.front())) t.remove_prefix(1);
    while (!t.empty() && drop(t.back())) t.remove_suffix(1);
    LumardDiagramElement e = element(LUMARD_DIAGRAM_TITLE, line);
    e.label = b_.string(t);
    b_.add(e);
    return true;
  }
  return false;
}

// The first `--` adds two regions, one for what the composite holds so far and one for what
// follows; each later `--` adds one. With states 5 and 6 in composite 4 and 7 the next free index,
// both states move to region 7 and region 8 becomes current.
void Parser::regions(uint32_t line) {
  Scope &top = scopes_.back();
  const uint32_t composite = top.composite;
  LumardDiagramElement r = element(kRegion, line);
  r.parent = composite;
  if (top.region == kNone) {
    const uint32_t first = b_.add(r);
    for (uint32_t child = slot(firstChild_, composite); child != kNone; child = slot(nextChild_, child))
      b_[child].parent = first;
    // Emptied because a composite can be opened again by a second `state X {`. Its next first `--`
    // must not move these states out of their region.
    slot(firstChild_, composite) = kNone;
    for (uint8_t role : {kStart, kEnd}) {
      auto it = pseudo_.find(pseudoKey(composite, role));
      if (it == pseudo_.end()) continue;
      const uint32_t node = it->second;
      // The start and end nodes have moved too, so their keys follow. Under the old key, a
      // reopened composite's `[*]` would find a node that now sits in a region. The index is
      // copied out first, as erase() invalidates the iterator.
      pseudo_.erase(it);
      pseudo_.emplace(pseudoKey(first, role), node);
    }
  }
  const uint32_t next = b_.add(r);
  scopes_.back().region = next;
}

void Parser::declaration(std::string_view rest, size_t at, uint32_t line) {
  const bool composite = !rest.empty() && rest.back() == '{';
  if (composite) rest = trimBlanks(rest.substr(0, rest.size() - 1));
  uint32_t node;
  if (!rest.empty() && rest.front() == '"') {
    const size_t close = rest.find('"', 1);
    if (close == npos) fail(at, "a quoted state name is never closed");
    const std::string_view after = trimBlanks(rest.substr(close + 1));
    if (after.size() < 3 || !after.starts_with("as ")) fail(at, "`state \"\u2026\"` needs `as` and an id");
    node = state(trimBlanks(after.substr(3)), at, line, kEnd);
    // Replaces the label that newNode() set to the id. A state that already exists gets the new
    // label as well.
    const LumardStr label = text::decodeInto(b_, text::trim(rest.substr(1, close - 1)));
    b_[node].label = label;
  } else {
    const size_t blank = rest.find_first_of(" \t");
    const std::string_view word = rest.substr(0, blank);
    const size_t css = word.find(":::");
    const size_t colon = word.find(':');
    std::string_view name, remainder;
    // Tells `A:go` from `A:::hot`. In the first, css is npos, the largest value, so the colon at 1
    // comes before it; in the second both are 1 and the name ends at the `:::`. The remainder is
    // cut from `rest`, not `word`, to keep the description's later words.
    if (colon != npos && colon < css) {
      name = word.substr(0, colon);
      remainder = rest.substr(colon);
    } else {
      name = word.substr(0, css);
      remainder = blank == npos ? std::string_view() : trimBlanks(rest.substr(blank));
    }
    node = state(name, at, line, kEnd);
    if (remainder.size() >= 2 && (remainder.starts_with("<<") || remainder.starts_with("[["))) {
      // Without a closing pair the count becomes npos - 2, which substr() limits to the end of the
      // text. A word not listed below gives a plain state.
      const std::string_view inner = remainder.substr(2, remainder.find(remainder[0] == '<' ? ">>" : "]]", 2) - 2);
      b_[node].shape = inner == "choice" ? kChoice : inner == "fork" ? kFork : inner == "join" ? kJoin : kPlain;
    } else if (!remainder.empty() && remainder.front() == ':') {
      describe(node, trimBlanks(remainder.substr(1)));
    }
    if (css != npos) assign(node, word.substr(css + 3), line);
  }
  // Opened only now, after state() has run, so that the composite's own parent is the scope around
  // it.
  if (composite)
    scopes_.push_back({node, kNone});
  else
    pending_ = node;
}

void Parser::transition(std::string_view st, size_t at, uint32_t line) {
  const size_t arrow = st.find("-->");
  std::string_view target = st.substr(arrow + 3);
  std::string_view label;
  if (const size_t colon = target.find(':'); colon != npos) {
    label = target.substr(colon + 1);
    target = target.substr(0, colon);
  }
  LumardDiagramElement e = element(kTransition, line);
  // The role matters for `[*]` alone: left of the arrow it is the scope's start node, right of it
  // the end node. Both ends are resolved before the transition is added, so a new state comes
  // earlier in the element list than the transition that points to it.
  e.a = state(st.substr(0, arrow), at, line, kStart);
  e.b = state(target, at, line, kEnd);
  e.label = text::decodeInto(b_, text::trim(label));
  b_.add(e);
}

void Parser::note(std::string_view rest, size_t at, uint32_t line) {
  uint8_t side;
  if (rest.starts_with("left of"))
    side = 0;
  else if (rest.starts_with("right of"))
    side = 1;
  else
    fail(at, "a note is `left of` or `right of` a state");
  rest = trimBlanks(rest.substr(side == 0 ? 7 : 8));
  std::string_view name;
  std::pmr::string body(arena_);
  if (const size_t colon = rest.find(':'); colon != npos) {
    name = trimBlanks(rest.substr(0, colon));
    body = trimBlanks(rest.substr(colon + 1));
  } else {
    name = rest;
    // pos_ is already at the line after `note ...`, so the body starts there. Each body line loses
    // its outer blanks, and the lines are joined with line breaks.
    const size_t stop = s_.find("end note", pos_);
    if (stop == npos) fail(at, "a note is never closed with `end note`");
    const std::string_view lines = text::trim(s_.substr(pos_, stop - pos_));
    for (size_t from = 0; from <= lines.size();) {
      const size_t lf = std::min(lines.find('\n', from), lines.size());
      std::string_view one = lines.substr(from, lf - from);
      while (!one.empty() && (isBlank(one.front()) || one.front() == '\r')) one.remove_prefix(1);
      while (!one.empty() && (isBlank(one.back()) || one.back() == '\r')) one.remove_suffix(1);
      if (from) body += '\n';
      body += one;
      from = lf + 1;
    }
    const size_t lf = s_.find('\n', stop);
    pos_ = lf == npos ? s_.size() : lf + 1;
  }
  LumardDiagramElement e = element(kNote, line);
  e.extra = side;
  e.a = state(name, at, line, kEnd);
  e.label = text::decodeInto(b_, text::trim(body));
  b_.add(e);
}

uint32_t Parser::newNode(uint8_t shape, std::string_view name, uint32_t line) {
  LumardDiagramElement e = element(kState, line);
  e.shape = shape;
  e.extra = kNoDirection;
  e.parent = scope();
  if (!name.empty()) {
    e.id = b_.string(name);
    e.label = e.id;
  }
  const uint32_t index = b_.add(e);
  // Only states placed directly in the composite are chained, each new one at the front. Once a
  // region is open, states have that region as parent and need no later move.
  if (!scopes_.empty() && scopes_.back().region == kNone) {
    const uint32_t head = slot(firstChild_, scopes_.back().composite);
    slot(nextChild_, index) = head;
    slot(firstChild_, scopes_.back().composite) = index;
  }
  return index;
}

// Finds or creates the node for a name, with an optional `:::class` that adds an assignment at
// each mention. `role` picks the start or end node for `[*]`, which is looked up per scope;
// callers other than the left side of a transition pass kEnd.
uint32_t Parser::state(std::string_view text, size_t at, uint32_t line, uint8_t role) {
  text = trimBlanks(text);
  std::string_view cls;
  bool hasClass = false;
  if (const size_t css = text.find(":::"); css != npos) {
    cls = text.substr(css + 3);
    text = trimBlanks(text.substr(0, css));
    hasClass = true;
  }
  if (text.empty()) fail(at, "a state needs a name");
  uint32_t node;
  if (text == "[*]") {
    const uint64_t key = pseudoKey(scope(), role);
    auto it = pseudo_.find(key);
    if (it == pseudo_.end()) it = pseudo_.emplace(key, newNode(role, {}, line)).first;
    node = it->second;
  } else {
    auto it = states_.find(text);
    if (it == states_.end()) it = states_.emplace(text, newNode(kPlain, text, line)).first;
    node = it->second;
  }
  if (hasClass) assign(node, cls, line);
  return node;
}

void Parser::assign(uint32_t node, std::string_view cls, uint32_t line) {
  LumardDiagramElement e = element(kAssignment, line);
  e.a = node;
  e.id = b_.string(cls);
  b_.add(e);
}

// Decodes one line to the end of the shared buffer and links its span behind the state's last
// piece, which keeps source order. An empty line still adds a piece, of length 0.
void Parser::describe(uint32_t node, std::string_view line) {
  const size_t off = descriptionText_.size();
  text::decodeAppend(text::trim(line), descriptionText_);
  const uint32_t piece = uint32_t(pieces_.size());
  pieces_.push_back({uint32_t(off), uint32_t(descriptionText_.size() - off), kNone});
  // The reference stays valid through the slot() call on firstPiece_ below, since that can only
  // grow the other table.
  uint32_t &last = slot(lastPiece_, node);
  if (last == kNone) {
    last = piece;
    slot(firstPiece_, node) = piece;
  } else {
    pieces_[last].next = piece;
    last = piece;
  }
}

}  // namespace

void parse(Outcome &outcome, Builder &builder, const Source &source, size_t at, uint8_t) {
  // Declared outside the try block so that the pieces collected before a Stop are still there for
  // writeDescriptions().
  Parser p(outcome, builder, source, at);
  try {
    p.parseAll();
  } catch (const Stop &) {
    // The failure is recorded; the elements before it stay.
  }
  // Descriptions are written even after a failure, as the states they
  // belong to stay.
  try {
    p.writeDescriptions();
  } catch (const TooLarge &) {
    outcome.fail(source, source.size(), kTooLarge);
  }
}

}  // namespace lumard::mermaid::state
