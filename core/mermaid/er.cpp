// Entity-relationship diagrams: one statement per line, entities made on
// first mention, attribute blocks, crow's-foot relationships written with
// symbols or words, subgraphs, classes and styles.
#include <string>
#include <unordered_map>
#include <vector>

#include "mermaid/parsers.h"
#include "mermaid/statement.h"
#include "mermaid/text.h"

namespace lumard::mermaid::er {

namespace {

// `element()` takes one of these as its kind, and the kind decides how the common fields are read.
// `parent` is the enclosing subgraph for an entity or a subgraph, but the owning entity for an
// attribute. `id` is the entity's name on an entity and the class name on an assignment.
enum : uint8_t {
  kHeader = 0,
  kEntity = 1,
  kAttribute = 2,
  kRelationship = 3,
  kSubgraph = 4,
  kClassDef = 5,
  kAssignment = 6,
  kStyle = 7,
};

// The line styles of a relationship.
enum : uint8_t { kSolid = 0, kDotted = 3 };

constexpr size_t npos = std::string_view::npos;
constexpr char kUnit = '\x1f';

// The cardinality written just before the line operator at `op`, with the
// offset where it starts; 0 when there is none.
std::pair<uint8_t, size_t> leftCardinality(std::string_view s, size_t op) {
  if (op >= 2) {
    const std::string_view two = s.substr(op - 2, 2);
    for (auto [text, code] : {std::pair{"|o", 1}, {"||", 2}, {"}o", 3}, {"}|", 4}})
      if (two == text) return {uint8_t(code), op - 2};
  }
  // The one-character forms need a blank before them, so the last character of a name such as
  // `A1--` is not taken for a cardinality. A `1` gives the same code as `||`.
  if (op >= 2 && isBlank(s[op - 2]) && (s[op - 1] == '1' || s[op - 1] == 'u'))
    return {uint8_t(s[op - 1] == '1' ? 2 : 5), op - 1};
  return {0, 0};
}

// The cardinality written just after the line operator at `op`, with the
// offset just after it.
std::pair<uint8_t, size_t> rightCardinality(std::string_view s, size_t op) {
  const size_t at = op + 2;
  if (at + 2 <= s.size()) {
    const std::string_view two = s.substr(at, 2);
    for (auto [text, code] : {std::pair{"o|", 1}, {"||", 2}, {"o{", 3}, {"|{", 4}})
      if (two == text) return {uint8_t(code), at + 2};
  }
  // Mirrors the left side: a blank must follow the character, so in `--1B` the `1` stays part of
  // the name.
  if (at + 1 < s.size() && isBlank(s[at + 1]) && (s[at] == '1' || s[at] == 'u'))
    return {uint8_t(s[at] == '1' ? 2 : 5), at + 1};
  return {0, 0};
}

uint8_t lineStyle(std::string_view op) {
  // The result goes into `flags`. The fall-through value equals `kDotted`, so `..` and the words
  // "optionally to" store the same style.
  if (op == "--") return 0;
  if (op == ".-") return 1;
  if (op == "-.") return 2;
  return 3;
}

// Where the label starts: the first ":" outside double quotes that is not
// part of ":::".
size_t labelColon(std::string_view s) {
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"') quoted = !quoted;
    if (quoted || s[i] != ':') continue;
    // Skips all three colons at once; otherwise the second or third would be taken for the label's
    // start. In `A:::big ||--|| B : has` the colon before `has` is returned.
    if (s.substr(i, 3) == ":::") {
      i += 2;
      continue;
    }
    return i;
  }
  return npos;
}

// `left` and `right` are views into the statement, blanks and `:::` class included; `entity()`
// takes them apart. `shape` holds the left cardinality code in its high four bits and the right
// one in its low four, which fits because the codes end at 5.
struct Relationship {
  std::string_view left, right;
  uint8_t shape = 0;
  uint8_t flags = 0;
};

// Tries each operator outside quotes and accepts the first with a cardinality on both sides, so
// the hyphens in `line--item ||--|| B` are passed over. For `A ||--o{ B` the operator is at 4, the
// codes are 2 and 3, and `shape` becomes 2 * 16 + 3 = 35. `r` is written only on success, so
// `wordForm` can reuse it after a miss.
bool symbolForm(std::string_view s, Relationship &r) {
  bool quoted = false;
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] == '"') quoted = !quoted;
    if (quoted) continue;
    const std::string_view op = s.substr(i, 2);
    if (op != "--" && op != ".." && op != ".-" && op != "-.") continue;
    const auto [first, start] = leftCardinality(s, i);
    if (!first) continue;
    const auto [second, end] = rightCardinality(s, i);
    if (!second) continue;
    r.left = s.substr(0, start);
    r.right = s.substr(end);
    r.shape = uint8_t(first * 16 + second);
    r.flags = lineStyle(op);
    return true;
  }
  return false;
}

// A word cardinality at the start of the text, or at its end: its length
// and code, or a code of 0.
std::pair<size_t, uint8_t> wordCardinality(std::string_view text, bool atEnd) {
  static constexpr std::pair<std::string_view, uint8_t> kWords[] = {
      {"one or zero", 1}, {"zero or one", 1},  {"one or more", 4},  {"one or many", 4},
      {"many(1)", 4},     {"1+", 4},           {"zero or more", 3}, {"zero or many", 3},
      {"many(0)", 3},     {"0+", 3},           {"only one", 2},
  };
  // Codes start at 1, so 0 can mean that nothing matched. The length lets the caller cut the words
  // off the entity's name.
  for (auto [word, code] : kWords)
    if (atEnd ? text.ends_with(word) : text.starts_with(word)) return {word.size(), code};
  return {0, 0};
}

bool wordForm(std::string_view s, Relationship &r) {
  // " optionally to " also contains " to ", so the longer joint is tried first. Splitting it at "
  // to " would leave "optionally" at the end of the left side, where no cardinality matches.
  for (auto [joint, flags] : {std::pair{std::string_view(" optionally to "), kDotted}, {" to ", kSolid}}) {
    const size_t at = s.find(joint);
    if (at == npos) continue;
    const std::string_view before = trimBlanks(s.substr(0, at));
    const std::string_view after = trimBlanks(s.substr(at + joint.size()));
    // The left cardinality ends its side and the right one begins its side. `CAR 1+ to zero or
    // more DRIVER` gives codes 4 and 3, a shape of 67, and the names `CAR` and `DRIVER` once
    // `entity()` has trimmed them.
    const auto [firstLen, first] = wordCardinality(before, true);
    const auto [secondLen, second] = wordCardinality(after, false);
    if (!first || !second) continue;
    r.left = before.substr(0, before.size() - firstLen);
    r.right = after.substr(secondLen);
    r.shape = uint8_t(first * 16 + second);
    r.flags = flags;
    return true;
  }
  return false;
}

// Carries no data: `fail()` records the message in the outcome before throwing this, and `parse()`
// catches it.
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
        entities_(arena_),
        subgraphs_(arena_),
        groups_(arena_) {}

  void parseAll();

 private:
  [[noreturn]] void fail(size_t at, std::string_view text) {
    outcome_.fail(src_, at, text);
    throw Stop{};
  }
  uint32_t innermost() const { return subgraphs_.empty() ? kNone : subgraphs_.back(); }

  void statement(std::string_view st, size_t at);
  bool keyword(std::string_view st, size_t at);
  void subgraph(std::string_view rest);
  void fanOut(std::string_view word, std::string_view rest, size_t at);
  bool relationship(std::string_view st, size_t at);
  void declaration(std::string_view st, size_t at);
  uint32_t entity(std::string_view text, size_t at);
  uint32_t styled(std::string_view text, size_t at);
  void attribute(uint32_t entity, std::string_view row);
  void shared(uint8_t kind, std::string_view label);

  Outcome &outcome_;
  Builder &b_;
  const Source &src_;
  std::string_view s_;
  size_t pos_;
  // Must stay declared before the containers below: members are initialised in declaration order,
  // and each container is built from this pointer.
  std::pmr::memory_resource *arena_;
  uint32_t header_ = kNone;
  // Set by `statement()` before it dispatches, because every element built for a statement takes
  // its line number from here.
  uint32_t line_ = 0;
  uint32_t block_ = kNone;  // the entity whose attribute block is open
  // The keys are views, not copies, so the source text must outlive the parser.
  std::pmr::unordered_map<std::string_view, uint32_t> entities_;
  // A stack of element indices, innermost last: `subgraph` pushes and `end` pops.
  std::pmr::vector<uint32_t> subgraphs_;
  std::pmr::unordered_map<std::string_view, uint32_t> groups_;  // subgraphs by id
};

void Parser::parseAll() {
  const size_t n = s_.size();
  // The header element comes first because a later `direction` writes into it. Scanning then
  // starts at `pos_` itself, so any text between there and the first newline is read as a
  // statement.
  header_ = b_.add(element(kHeader, src_.line(pos_)));
  while (pos_ < n) {
    const size_t start = pos_;
    const size_t lf = s_.find('\n', start);
    const size_t end = lf == npos ? n : lf;
    pos_ = lf == npos ? n : lf + 1;
    std::string_view st = s_.substr(start, end - start);
    auto trimmed = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == ';'; };
    size_t lead = 0;
    while (lead < st.size() && trimmed(st[lead])) ++lead;
    st.remove_prefix(lead);
    while (!st.empty() && trimmed(st.back())) st.remove_suffix(1);
    if (st.empty()) continue;
    // Failures point at the first character left after trimming, not at the start of the line.
    const size_t offset = start + lead;
    try {
      statement(st, offset);
    } catch (const TooLarge &) {
      fail(offset, kTooLarge);
    }
  }
  // These checks wait for the end of the text, since a block or subgraph may close on any later
  // line. If both are open, the missing brace is the one reported.
  if (block_ != kNone) fail(n, "an entity's `{` is never closed");
  if (!subgraphs_.empty()) fail(n, "a subgraph is never closed with `end`");
}

void Parser::statement(std::string_view st, size_t at) {
  line_ = src_.line(at);
  // Inside a block every line is a row, even one that starts with a keyword. Only a `}` as the
  // last character closes it, and text before that brace is still a row. Reading `st.back()`
  // relies on `parseAll` having skipped empty statements.
  if (block_ != kNone) {
    if (st.back() != '}') return attribute(block_, st);
    const std::string_view row = trimBlanks(st.substr(0, st.size() - 1));
    if (!row.empty()) attribute(block_, row);
    block_ = kNone;
    return;
  }
  if (keyword(st, at)) return;
  // Relationships must be tried before declarations: the `{` in `A ||--o{ B` would otherwise open
  // an attribute block.
  if (!relationship(st, at)) declaration(st, at);
}

bool Parser::keyword(std::string_view st, size_t at) {
  const size_t blank = st.find_first_of(" \t");
  const std::string_view word = st.substr(0, blank);
  const std::string_view rest = blank == npos ? std::string_view() : trimBlanks(st.substr(blank));
  if (word == "subgraph") {
    subgraph(rest);
    return true;
  }
  // Compares the whole statement, not its first word, so `end` followed by more text does not
  // close a subgraph.
  if (st == "end") {
    if (subgraphs_.empty()) fail(at, "`end` without a subgraph");
    subgraphs_.pop_back();
    return true;
  }
  if (word == "direction") {
    const int code = directionCode(rest);
    if (code < 0) fail(at, "`direction` needs TB, BT, LR, or RL");
    // There is one direction for the diagram: a `direction` inside a subgraph also lands here, and
    // the last one read wins.
    b_[header_].extra = uint8_t(code);
    return true;
  }
  if (word == "classDef") {
    const size_t gap = rest.find_first_of(" \t");
    LumardDiagramElement e = element(kClassDef, line_);
    e.id = b_.string(rest.substr(0, gap));
    e.style = b_.string(gap == npos ? std::string_view() : trimBlanks(rest.substr(gap)));
    b_.add(e);
    return true;
  }
  if (word == "class" || word == "style") {
    fanOut(word, rest, at);
    return true;
  }
  if (word == "title") {
    std::string_view t = rest;
    while (!t.empty() && (isBlank(t.front()) || t.front() == ':')) t.remove_prefix(1);
    shared(LUMARD_DIAGRAM_TITLE, t);
    return true;
  }
  if (const auto acc = accessibilityLine(st)) {
    shared(acc->kind, acc->text);
    return true;
  }
  return false;
}

void Parser::shared(uint8_t kind, std::string_view label) {
  LumardDiagramElement e = element(kind, line_);
  e.label = b_.string(label);
  b_.add(e);
}

void Parser::subgraph(std::string_view rest) {
  std::string_view id = rest, title;
  // `shop ["Web shop"]` gives the id `shop` and the title `Web shop`. Without a bracket, the whole
  // text serves as both id and title, unquoted only for the title.
  if (const size_t open = rest.find('['); open != npos) {
    id = trimBlanks(rest.substr(0, open));
    title = rest.substr(open + 1);
    auto drop = [](char c) { return isBlank(c) || c == '"' || c == ']'; };
    while (!title.empty() && drop(title.front())) title.remove_prefix(1);
    while (!title.empty() && drop(title.back())) title.remove_suffix(1);
  } else {
    title = unquote(rest);
  }
  LumardDiagramElement e = element(kSubgraph, line_);
  // Read before this subgraph is pushed, or it would become its own parent.
  e.parent = innermost();
  e.id = b_.string(id);
  e.label = b_.string(title);
  const uint32_t index = b_.add(e);
  // The first subgraph with an id keeps it, and the entry stays after `end`, so later styles still
  // find it. Empty ids are left out so that an empty name in a list cannot resolve to a subgraph.
  if (!id.empty()) groups_.try_emplace(id, index);
  subgraphs_.push_back(index);
}

// `class a,b cls` and `style a,b css`: one element per listed entity, all
// pointing at one copy of the class name or the declarations.
void Parser::fanOut(std::string_view word, std::string_view rest, size_t at) {
  const bool isClass = word == "class";
  const size_t gap = listLength(rest, isBlank);
  const std::string_view list = rest.substr(0, gap);
  std::string_view value;
  if (isClass) {
    const size_t last = rest.find_last_of(" \t");
    // `gap` is where the entity list ends. A last blank before it lies within the list, which
    // means no class name follows.
    if (rest.empty() || last == npos || last < gap) fail(at, "`class` needs entities and a class name");
    value = rest.substr(last + 1);
  } else {
    value = trimBlanks(rest.substr(gap));
  }
  const LumardStr text = b_.string(value);
  // The bound is inclusive so that an empty last piece is visited too. An empty piece, as in
  // `A,,B`, reaches `entity()` and fails there for want of a name.
  for (size_t from = 0; from <= list.size();) {
    const size_t comma = std::min(list.find(',', from), list.size());
    LumardDiagramElement e = element(isClass ? kAssignment : kStyle, line_);
    // A name seen for the first time adds its entity here, so the entity precedes the element that
    // refers to it.
    e.a = styled(list.substr(from, comma - from), at);
    (isClass ? e.id : e.style) = text;
    b_.add(e);
    from = comma + 1;
  }
}

bool Parser::relationship(std::string_view st, size_t at) {
  const size_t colon = labelColon(st);
  // The label is cut off first, so that dashes or " to " inside it are not searched for an
  // operator.
  const std::string_view head = colon == npos ? st : st.substr(0, colon);
  Relationship r;
  if (!symbolForm(head, r) && !wordForm(head, r)) return false;
  LumardDiagramElement e = element(kRelationship, line_);
  // Entities are made only once a form has matched; a `false` return leaves nothing behind for
  // `declaration()` to duplicate.
  e.a = entity(r.left, at);
  e.b = entity(r.right, at);
  e.shape = r.shape;
  e.flags = r.flags;
  if (colon != npos) e.label = text::decodeInto(b_, text::trim(unquote(text::trim(st.substr(colon + 1)))));
  b_.add(e);
  return true;
}

void Parser::declaration(std::string_view st, size_t at) {
  const size_t brace = st.find('{');
  if (brace == npos) {
    entity(st, at);
    return;
  }
  const uint32_t node = entity(st.substr(0, brace), at);
  const std::string_view after = trimBlanks(st.substr(brace + 1));
  // `A {` opens a block, `A { string x` adds a row and leaves the block open, and `A { string x }`
  // adds the row without opening one. `A {}` adds only the entity. Naming a known entity again
  // appends rows to it.
  if (after.empty()) {
    block_ = node;
  } else if (after.back() != '}') {
    attribute(node, after);
    block_ = node;
  } else if (const std::string_view row = trimBlanks(after.substr(0, after.size() - 1)); !row.empty()) {
    attribute(node, row);
  }
}

// What a `class` or `style` statement names: a known entity, else a
// subgraph of that id (styling its frame, adding no entity), else a new
// entity.
uint32_t Parser::styled(std::string_view text, size_t at) {
  const std::string_view name = unquote(trimBlanks(text));
  if (!entities_.contains(name))
    if (auto group = groups_.find(name); group != groups_.end()) return group->second;
  return entity(text, at);
}

uint32_t Parser::entity(std::string_view text, size_t at) {
  text = trimBlanks(text);
  std::string_view cls;
  bool hasClass = false;
  // The class is cut first so that the alias's `]` becomes the last character. `p["Person
  // A"]:::big` gives class `big`, alias `Person A` and name `p`.
  if (const size_t css = text.find(":::"); css != npos) {
    cls = text.substr(css + 3);
    text = trimBlanks(text.substr(0, css));
    hasClass = true;
  }
  std::string_view name = text, alias;
  bool hasAlias = false;
  if (const size_t open = text.find('['); open != npos && text.back() == ']') {
    alias = unquote(text::trim(text.substr(open + 1, text.size() - open - 2)));
    name = trimBlanks(text.substr(0, open));
    hasAlias = true;
  }
  name = unquote(name);
  if (name.empty()) fail(at, "an entity needs a name");
  auto it = entities_.find(name);
  // The parent is fixed at first mention; naming the entity again inside another subgraph does not
  // move it.
  if (it == entities_.end()) {
    LumardDiagramElement e = element(kEntity, line_);
    e.parent = innermost();
    e.id = b_.string(name);
    // A `<br>` in a name breaks the shown line, as in any label; the id
    // keeps the name as written.
    if (name.find('<') != npos) e.label = text::decodeInto(b_, name);
    it = entities_.emplace(name, b_.add(e)).first;
  }
  const uint32_t node = it->second;
  // An alias applies on any mention, so a later one replaces the label set earlier.
  if (hasAlias) {
    const LumardStr label = text::decodeInto(b_, alias);
    b_[node].label = label;
  }
  if (hasClass) {
    LumardDiagramElement e = element(kAssignment, line_);
    e.a = node;
    e.id = b_.string(cls);
    b_.add(e);
  }
  return node;
}

// A row: type, name, keys, and a comment in double quotes at its end.
void Parser::attribute(uint32_t owner, std::string_view row) {
  std::string_view comment;
  // The size check excludes a lone quote and keeps `size() - 2` from wrapping. From `string name
  // PK "full name"` the comment is `full name` and the row shrinks to `string name PK`.
  if (row.size() >= 2 && row.back() == '"') {
    const size_t open = row.find_last_of('"', row.size() - 2);
    if (open != npos) {
      comment = row.substr(open + 1, row.size() - open - 2);
      row = trimBlanks(row.substr(0, open));
    }
  }
  std::string_view words[2];
  size_t count = 0;
  size_t from = 0;
  std::pmr::string style(arena_);
  while (from < row.size()) {
    while (from < row.size() && isBlank(row[from])) ++from;
    if (from >= row.size()) break;
    size_t end = from;
    while (end < row.size() && !isBlank(row[end])) ++end;
    const std::string_view word = row.substr(from, end - from);
    from = end;
    if (count < 2) {
      words[count++] = word;
      continue;
    }
    // Keys may be split by commas, blanks or both: `PK, FK` arrives as two words, the empty piece
    // after the comma is ignored, and the result is `PK,FK`. Other words are dropped.
    for (size_t k = 0; k <= word.size();) {
      const size_t comma = std::min(word.find(',', k), word.size());
      const std::string_view key = word.substr(k, comma - k);
      if (key == "PK" || key == "FK" || key == "UK") {
        if (!style.empty()) style += ',';
        style += key;
      }
      k = comma + 1;
    }
  }
  // The separator is written even when keys or comment are empty, so a reader can split at it in
  // every case.
  style += kUnit;
  style += comment;
  LumardDiagramElement e = element(kAttribute, line_);
  e.parent = owner;
  // A row of fewer than two words has no type and name to separate, so what remains of it becomes
  // the label and `id` is not set.
  if (count < 2) {
    e.label = b_.string(row);
  } else {
    e.id = b_.string(words[0]);
    e.label = b_.string(words[1]);
  }
  e.style = b_.string(style);
  b_.add(e);
}

}  // namespace

void parse(Outcome &outcome, Builder &builder, const Source &source, size_t at, uint8_t) {
  Parser p(outcome, builder, source, at);
  try {
    p.parseAll();
  } catch (const Stop &) {
    // The failure is recorded; the elements before it stay.
  }
}

}  // namespace lumard::mermaid::er
