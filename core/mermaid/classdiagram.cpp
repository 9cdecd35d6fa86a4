// Class diagrams: statements that may span lines inside quotes, classes made
// on first mention and patched in place, members and annotations, relations
// with their heads and cardinalities, namespaces and class bodies.
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "mermaid/parsers.h"
#include "mermaid/statement.h"
#include "mermaid/text.h"

namespace lumard::mermaid::classdiagram {

namespace {

// Members and annotations name their class in `parent`, and classes and namespaces name the
// enclosing namespace there. Notes, assignments and styles name their target in `a`, and a
// relation names its two classes in `a` and `b`. These are element indices, not pointers.
enum : uint8_t {
  kHeader = 0,
  kClass = 1,
  kMember = 2,
  kAnnotation = 3,
  kRelation = 4,
  kNote = 5,
  kNamespace = 6,
  kClassDef = 7,
  kAssignment = 8,
  kStyle = 9,
};

constexpr size_t npos = std::string_view::npos;

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A byte that may belong to a type name inside generic notation.
bool isNameByte(char c) {
  return !(isWhite(c) || c == '~' || c == ',' || c == '(' || c == ')' || c == ':' || c == ';' || c == '"' ||
           c == '{' || c == '}' || c == '<' || c == '>');
}

// A ":" that introduces a label or a member: outside double quotes, not part
// of ":::" and not after another ":"; a ":::" met first means there is none.
size_t colonOutsideQuotes(std::string_view s) {
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"') quoted = !quoted;
    if (quoted || s[i] != ':') continue;
    if (s.substr(i, 3) == ":::") return npos;
    if (i > 0 && s[i - 1] == ':') continue;
    return i;
  }
  return npos;
}

// Heads are numbered alike on both sides: 0 none, 1 `<|` or `|>`, 2 `*`, 3 `o`, 4 `<` or `>`, 5
// `()`. relation() packs the two into one byte, so a number must fit in four bits.
struct Relation {
  bool found = false;
  bool dotted = false;
  uint8_t left = 0, right = 0;
  size_t leftEnd = 0;     // where the left head (or the line) begins
  size_t rightStart = 0;  // just after the right head
};

// Finds the first unquoted `--` or `..`, then reads a head on either side of it. For `A <|-- B`
// the line is at 4, the left head is 1 with leftEnd 2, and there is no right head, so rightStart
// is 6.
Relation findRelation(std::string_view s) {
  Relation r;
  // The search stops at the colon, because a `--` in a label or member text must not count: `A : x
  // -- y` holds no relation.
  size_t limit = colonOutsideQuotes(s);
  if (limit == npos) limit = s.size();
  if (limit < 2) return r;
  bool quoted = false;
  size_t at = npos;
  for (size_t i = 0; i + 1 < limit; ++i) {
    if (s[i] == '"') quoted = !quoted;
    // A cardinality such as `"0..*"` contains the dots of a dotted line, so quoted text is
    // skipped.
    if (quoted) continue;
    if ((s[i] == '-' && s[i + 1] == '-') || (s[i] == '.' && s[i + 1] == '.')) {
      at = i;
      break;
    }
  }
  if (at == npos) return r;
  r.found = true;
  r.dotted = s[at] == '.';
  r.leftEnd = at;
  // Two-byte heads are tried first, as the other branch looks at the last byte alone and would
  // miss them.
  if (at >= 2 && (s.substr(at - 2, 2) == "<|" || s.substr(at - 2, 2) == "()")) {
    r.left = s[at - 2] == '<' ? 1 : 5;
    r.leftEnd = at - 2;
  } else if (at >= 1) {
    const char c = s[at - 1];
    if (c == '*') r.left = 2;
    if (c == '<') r.left = 4;
    // An `o` is a head only when it stands apart, at the start or after a space or a quote. In
    // `Foo-- B` it is the last letter of the name.
    if (c == 'o' && (at == 1 || s[at - 2] == ' ' || s[at - 2] == '"')) r.left = 3;
    if (r.left) r.leftEnd = at - 1;
  }
  // The loop's bound keeps this at or before the end of the text, where substr() still accepts it
  // and gives an empty view.
  const size_t j = at + 2;
  r.rightStart = j;
  if (s.substr(j, 2) == "|>" || s.substr(j, 2) == "()") {
    r.right = s[j] == '|' ? 1 : 5;
    r.rightStart = j + 2;
  } else if (j < s.size()) {
    const char c = s[j];
    if (c == '*') r.right = 2;
    if (c == '>') r.right = 4;
    // Mirrors the left side: `--o B` has the head, while `--order` begins a name.
    if (c == 'o' && (j + 1 == s.size() || s[j + 1] == ' ' || s[j + 1] == '"')) r.right = 3;
    if (r.right) r.rightStart = j + 1;
  }
  return r;
}

// Generic notation: `List~int~` reads `List<int>`. Tildes alternate between
// opening and closing, except that a tilde inside an open generic and
// followed by a name opens a nested one when the same word still holds
// enough closing tildes (before a tilde, a comma, a separator or the end) to
// close it and every generic around it: `List~List~int~~` is
// `List<List<int>>`, while `List~int~List~int~` stays two generics.
std::pmr::string generics(std::string_view text, std::pmr::memory_resource *arena) {
  // One byte replaces one byte, so indices into `text` stay valid in `out`.
  std::pmr::string out(text, arena);
  if (text.find('~') == npos) return out;
  auto closes = [&](size_t i) { return i + 1 >= text.size() || !isNameByte(text[i + 1]); };
  // Closing tildes still ahead in the current word, counted afresh at each
  // word start so the whole conversion stays linear.
  size_t ahead = 0, wordEnd = 0, depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i >= wordEnd) {
      wordEnd = i;
      ahead = 0;
      while (wordEnd < text.size() && (isNameByte(text[wordEnd]) || text[wordEnd] == '~' || text[wordEnd] == ','))
        ahead += text[wordEnd] == '~' && closes(wordEnd), ++wordEnd;
      if (wordEnd == i) wordEnd = i + 1;
    }
    if (text[i] != '~') continue;
    const bool closing = closes(i);
    // `ahead` leaves out the current tilde. At the second tilde of `List~List~int~~` it is 2, more
    // than the depth of 1, so that tilde opens. In `List~int~List~int~` it is 1 there, so that
    // tilde closes.
    if (closing && ahead) --ahead;
    bool open;
    // Depth is not reset between words, so `Map~K, V~` opens in one word and closes in a later
    // one. A tilde at depth 0 has to open, which also keeps the depth from wrapping below zero.
    if (depth == 0)
      open = true;
    else if (closing)
      open = false;
    else
      open = ahead > depth;
    out[i] = open ? '<' : '>';
    depth = open ? depth + 1 : depth - 1;
  }
  return out;
}

// A `["label"]` inside a declaration: where it starts and its text.
struct Bracketed {
  size_t start = npos;
  std::string_view label;
};

// Callers test `start` and not the label, since `[""]` is a label that happens to be empty. The
// last `"]` ends the label; without one it runs to the end.
Bracketed bracketed(std::string_view text) {
  Bracketed b;
  b.start = text.find("[\"");
  if (b.start == npos) return b;
  const std::string_view after = text.substr(b.start + 2);
  const size_t close = after.rfind("\"]");
  b.label = close == npos ? after : after.substr(0, close);
  return b;
}

struct Stop {};

// Because of `first`, a `namespace B` block inside A and the path `A.B` have different keys and
// stay two namespaces.
struct NamespaceKey {
  uint32_t parent;
  bool first;  // the first level of a path, under the enclosing namespace
  std::string_view segment;
  bool operator==(const NamespaceKey &) const = default;
};

struct NamespaceHash {
  size_t operator()(const NamespaceKey &k) const {
    return std::hash<std::string_view>()(k.segment) ^ (size_t(k.parent) * 0x9E3779B97F4A7C15ull) ^ k.first;
  }
};

// One parse of one diagram. parseAll() cuts the text into statements and passes each to
// statement(), which reads it as a member inside a class body, and otherwise tries a keyword, an
// accessible text, an annotation, a relation, a `:` member and a bare class name, in that order.
// Classes are found or made by classNamed() and patched through their index in the Builder. The
// maps hold views into the source or the arena, so both must outlive the parser.
class Parser {
 public:
  Parser(Outcome &outcome, Builder &builder, const Source &source, size_t at)
      : outcome_(outcome),
        b_(builder),
        src_(source),
        s_(source.text),
        pos_(at),
        arena_(builder.arena()),
        classes_(arena_),
        namespaces_(arena_),
        namespaceIds_(arena_),
        open_(arena_) {}

  void parseAll();

 private:
  // One `{` still open. Its element is the class that takes the lines as members, or the namespace
  // that newly declared classes join.
  struct Open {
    uint32_t element;
    bool classBody;
  };

  [[noreturn]] void fail(size_t at, std::string_view text) {
    outcome_.fail(src_, at, text);
    throw Stop{};
  }
  std::string_view entities(std::string_view st);
  void statement(std::string_view st, size_t offset);
  bool keyword(std::string_view word, std::string_view rest, size_t offset, uint32_t line);
  void namespaceStatement(std::string_view rest, size_t offset, uint32_t line);
  void classStatement(std::string_view rest, size_t offset, uint32_t line);
  uint32_t classNamed(std::string_view text, uint32_t line, bool implicit);
  uint32_t styled(std::string_view text, uint32_t line);
  void memberOrAnnotation(uint32_t cls, std::string_view text, uint32_t line);
  void relation(std::string_view st, const Relation &r, size_t offset, uint32_t line);
  void annotation(uint32_t cls, std::string_view text, uint32_t line);
  // kNone means that no namespace is open, and it is also the parent of a class outside any
  // namespace.
  uint32_t innermostNamespace() const {
    for (size_t i = open_.size(); i-- > 0;)
      if (!open_[i].classBody) return open_[i].element;
    return kNone;
  }
  LumardStr decoded(std::string_view text) { return text::decodeInto(b_, text::trim(text)); }
  LumardStr converted(std::string_view text) { return b_.string(generics(text, arena_)); }

  Outcome &outcome_;
  Builder &b_;
  const Source &src_;
  std::string_view s_;
  size_t pos_;
  std::pmr::memory_resource *arena_;
  // Kept as an index so that a `direction` statement further down can still patch the header.
  uint32_t header_ = kNone;
  // Keyed by the name without its generic part, so `Box` and `Box~T~` are one class.
  std::pmr::unordered_map<std::string_view, uint32_t> classes_;
  std::pmr::unordered_map<NamespaceKey, uint32_t, NamespaceHash> namespaces_;
  std::pmr::unordered_map<std::string_view, uint32_t> namespaceIds_;  // first namespace of each id
  std::pmr::vector<Open> open_;
};

// The statement with its four entities replaced, in a copy that lives as
// long as the parse (class keys point into it).
std::string_view Parser::entities(std::string_view st) {
  if (st.find('&') == npos) return st;
  char *copy = static_cast<char *>(arena_->allocate(st.size(), 1));
  size_t n = 0;
  for (size_t i = 0; i < st.size();) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}};
    bool replaced = false;
    for (auto [name, c] : kEntities) {
      if (st.substr(i, name.size()) != name) continue;
      copy[n++] = c;
      i += name.size();
      replaced = true;
      break;
    }
    if (!replaced) copy[n++] = st[i++];
  }
  return {copy, n};
}

void Parser::parseAll() {
  const size_t n = s_.size();
  {
    LumardDiagramElement h = element(kHeader, src_.line(pos_));
    header_ = b_.add(h);
  }
  while (pos_ < n) {
    const size_t start = pos_;
    size_t end = npos;
    // An `accDescr {` block runs to the line of its "}".
    size_t i = start;
    const size_t window = std::min(n, start + 64);
    while (i < window && isBlank(s_[i])) ++i;
    // Only a short window is examined, and a colon in it means the one-line form, left to the scan
    // below. The second test runs only after the word has matched, so `i + 8` is within the text.
    if (s_.substr(i, window - i).starts_with("accDescr") &&
        s_.substr(i + 8, window > i + 8 ? window - i - 8 : 0).find(':') == npos) {
      // Only this line is searched for the "{", so a run of `accDescr`
      // lines without one stays linear.
      const size_t lf = std::min(s_.find('\n', start), n);
      const size_t brace = s_.substr(start, lf - start).find('{');
      if (brace != npos) {
        // The block may span lines, so its "}" is sought in the whole text. Without one the
        // statement takes everything that is left.
        const size_t close = s_.find('}', start + brace + 1);
        end = close == npos ? n : std::min(n, s_.find('\n', close));
      }
    }
    if (end == npos) {
      // A line feed inside double quotes or backticks belongs to the statement. Each mark is plain
      // text within the other, so a lone `"` between backticks opens nothing.
      bool quote = false, tick = false;
      for (end = start; end < n; ++end) {
        const char c = s_[end];
        if (c == '"' && !tick) quote = !quote;
        if (c == '`' && !quote) tick = !tick;
        if (c == '\n' && !quote && !tick) break;
      }
    }
    pos_ = end < n ? end + 1 : n;
    std::string_view st = s_.substr(start, end - start);
    auto trimmed = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == ';'; };
    size_t lead = 0;
    while (lead < st.size() && trimmed(st[lead])) ++lead;
    st.remove_prefix(lead);
    while (!st.empty() && trimmed(st.back())) st.remove_suffix(1);
    if (st.empty()) continue;
    // Failures and line numbers refer to the first byte after the blanks, which is still on the
    // statement's first line.
    const size_t offset = start + lead;
    try {
      // Entities are replaced only once the statement's end is known, so `&quot;` cannot join
      // lines, while `A &lt;|-- B` is still read as a relation.
      statement(entities(st), offset);
    } catch (const TooLarge &) {
      fail(offset, kTooLarge);
    }
  }
  if (!open_.empty()) fail(n, "a `{` is never closed");
}

// The order of the tests decides the reading. `st` must not be empty, as back() is called on it;
// parseAll() skips empty statements.
void Parser::statement(std::string_view st, size_t offset) {
  const uint32_t line = src_.line(offset);
  if (st == "}") {
    if (open_.empty()) fail(offset, "`}` without a `{`");
    open_.pop_back();
    return;
  }
  // Inside a class body no keyword or relation is looked for, so a line starting with `note` is a
  // member there.
  if (!open_.empty() && open_.back().classBody) {
    const uint32_t cls = open_.back().element;
    if (st.back() == '}') {
      // The last member may share its line with the brace: `+int x }` adds the member and then
      // closes the body.
      memberOrAnnotation(cls, trimBlanks(st.substr(0, st.size() - 1)), line);
      open_.pop_back();
    } else {
      memberOrAnnotation(cls, st, line);
    }
    return;
  }
  const size_t blank = st.find_first_of(" \t");
  const std::string_view word = st.substr(0, blank);
  const std::string_view rest = blank == npos ? std::string_view() : trimBlanks(st.substr(blank));
  if (keyword(word, rest, offset, line)) return;

  for (auto [name, kind] : {std::pair{std::string_view("accTitle"), uint8_t(LUMARD_DIAGRAM_ACC_TITLE)},
                            std::pair{std::string_view("accDescr"), uint8_t(LUMARD_DIAGRAM_ACC_DESCR)}}) {
    // The name is matched as a prefix. When neither a colon nor a block follows, the statement
    // falls through and may still be a class such as `accTitleBar`.
    if (!st.starts_with(name)) continue;
    const std::string_view after = trimBlanks(st.substr(name.size()));
    if (!after.empty() && after.front() == ':') {
      LumardDiagramElement e = element(kind, line);
      e.label = b_.string(trimBlanks(after.substr(1)));
      b_.add(e);
      return;
    }
    if (kind == LUMARD_DIAGRAM_ACC_DESCR && st.find('{') != npos) {
      const size_t open = st.find('{');
      const size_t close = st.rfind('}');
      const std::string_view inner =
          close == npos || close < open ? st.substr(open + 1) : st.substr(open + 1, close - open - 1);
      LumardDiagramElement e = element(kind, line);
      e.label = b_.string(text::trim(inner));
      b_.add(e);
      return;
    }
  }
  if (st.starts_with("<<")) {
    const size_t close = st.find(">>", 2);
    if (close == npos) fail(offset, "`<<` is never closed");
    // `<<interface>> Shape` finds or makes Shape first, because the annotation needs its index as
    // the parent.
    annotation(classNamed(st.substr(close + 2), line, true), st.substr(2, close - 2), line);
    return;
  }
  // Has to come before the colon test: `A --> B : uses` has a colon too and would be taken for a
  // member of a class.
  if (const Relation r = findRelation(st); r.found) return relation(st, r, offset, line);
  if (const size_t colon = colonOutsideQuotes(st); colon != npos) {
    const uint32_t cls = classNamed(st.substr(0, colon), line, true);
    memberOrAnnotation(cls, trimBlanks(st.substr(colon + 1)), line);
    return;
  }
  if (st.find_first_of(" \t\"") != npos)
    fail(offset, mermaid::message(arena_, "not a class diagram statement: `", excerpt(st), "`"));
  // What is left is a bare name, which declares the class just as `class` would.
  classNamed(st, line, false);
}

// Returns true once the word is claimed, even when no element was added, so that statement() does
// not read the line a second way.
bool Parser::keyword(std::string_view word, std::string_view rest, size_t offset, uint32_t line) {
  // These are accepted without adding an element; otherwise they would go on to the tests for
  // relations and members.
  if (word == "callback" || word == "link" || word == "click") return true;
  if (word == "cssClass") {
    if (rest.empty() || rest.front() != '"') fail(offset, "`cssClass` needs quoted class names");
    const size_t close = rest.find('"', 1);
    if (close == npos) fail(offset, "`cssClass` needs quoted class names");
    const std::string_view list = rest.substr(1, close - 1);
    // The name is stored once and shared by all assignments of the list.
    const LumardStr css = b_.string(trimBlanks(rest.substr(close + 1)));
    // `"A,B"` takes two rounds, ending at the comma at 1 and at the size, 3. `from` is then 4 and
    // the loop stops.
    for (size_t from = 0; from <= list.size();) {
      const size_t comma = std::min(list.find(',', from), list.size());
      LumardDiagramElement e = element(kAssignment, line);
      // styled() may add a class, so the target is in the builder before the assignment that
      // points to it.
      e.a = styled(list.substr(from, comma - from), line);
      e.id = css;
      b_.add(e);
      from = comma + 1;
    }
    return true;
  }
  if (word == "classDef" || word == "style") {
    const size_t blank = rest.find_first_of(" \t");
    const std::string_view first = rest.substr(0, blank);
    const std::string_view decl = blank == npos ? std::string_view() : trimBlanks(rest.substr(blank));
    LumardDiagramElement e = element(word == "style" ? kStyle : kClassDef, line);
    // `style` needs the index of what it acts on, while `classDef` introduces a name that is
    // stored as text.
    if (word == "style")
      e.a = styled(first, line);
    else
      e.id = b_.string(first);
    e.style = b_.string(decl);
    b_.add(e);
    return true;
  }
  if (word == "direction") {
    const int code = directionCode(rest);
    // Tested before the cast, where a negative code would wrap. There is one header, so the last
    // `direction` wins, even one inside a namespace block.
    if (code < 0) fail(offset, "`direction` needs TB, BT, LR, or RL");
    b_[header_].extra = uint8_t(code);
    return true;
  }
  if (word == "namespace") {
    namespaceStatement(rest, offset, line);
    return true;
  }
  if (word == "note") {
    std::string_view text = rest;
    // Stays kNone for a note that is not attached to a class.
    uint32_t cls = kNone;
    if (text.starts_with("for ")) {
      text = trimBlanks(text.substr(4));
      const size_t blank = text.find_first_of(" \t");
      cls = classNamed(text.substr(0, blank), line, true);
      text = blank == npos ? std::string_view() : text.substr(blank);
    }
    text = text::trim(text);
    if (!text.empty() && text.front() == '"') {
      // The last quote ends the note, so quotes within it stay. A lone quote gives 0 here and is
      // kept as text.
      const size_t close = text.rfind('"');
      if (close > 0) text = text.substr(1, close - 1);
    }
    LumardDiagramElement e = element(kNote, line);
    e.a = cls;
    e.label = decoded(text);
    b_.add(e);
    return true;
  }
  if (word == "class") {
    classStatement(rest, offset, line);
    return true;
  }
  if (word == "title") {
    std::string_view t = rest;
    // `title : Shop` arrives with the rest ": Shop", and dropping the colon leaves "Shop".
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

// `namespace A.B["Shop"] {` has the path "A.B" and walks two levels: A, then one with the id "A.B"
// and the label "B", which "Shop" replaces at the end.
void Parser::namespaceStatement(std::string_view rest, size_t offset, uint32_t line) {
  if (rest.empty() || rest.back() != '{') fail(offset, "`namespace` needs a `{` block");
  std::string_view text = trimBlanks(rest.substr(0, rest.size() - 1));
  const Bracketed label = bracketed(text);
  const std::string_view path = trimBlanks(text.substr(0, label.start == npos ? text.size() : label.start));
  // Each level is keyed by its parent and its own segment, which names the
  // same namespace as the parent and the dotted prefix without hashing
  // ever longer prefixes.
  uint32_t parent = innermostNamespace();
  bool first = true;
  for (size_t from = 0;;) {
    const size_t dot = std::min(path.find('.', from), path.size());
    const std::string_view segment = path.substr(from, dot - from);
    const NamespaceKey key{parent, first, segment};
    auto it = namespaces_.find(key);
    // A level seen before is reused, so a second block with the same path adds its classes to the
    // existing namespace.
    if (it == namespaces_.end()) {
      LumardDiagramElement e = element(kNamespace, line);
      e.parent = parent;
      e.id = b_.string(path.substr(0, dot));
      e.label = b_.string(segment);
      it = namespaces_.emplace(key, b_.add(e)).first;
      namespaceIds_.try_emplace(path.substr(0, dot), it->second);
    }
    parent = it->second;
    first = false;
    if (dot == path.size()) break;
    from = dot + 1;
  }
  // The bracketed label goes to the innermost level, which `parent` holds after the loop.
  if (label.start != npos) {
    const LumardStr l = decoded(label.label);
    b_[parent].label = l;
  }
  // One entry stands for the whole path, so a single `}` closes all its levels.
  open_.push_back({parent, false});
}

// Takes the declaration apart from the right. `A["Car"]:::hot {` loses the brace, then `:::hot`,
// then the label, and the name "A" is left.
void Parser::classStatement(std::string_view rest, size_t offset, uint32_t line) {
  const bool body = !rest.empty() && rest.back() == '{';
  if (body) rest = trimBlanks(rest.substr(0, rest.size() - 1));
  // A body closed on the same line (`class A {}`, `class A { <<abstract>> }`)
  // is no part of the name: what stands between the braces is one member
  // line.
  std::string_view oneLine;
  if (!body && rest.ends_with('}')) {
    if (const size_t open = rest.rfind('{'); open != npos) {
      // The length leaves out both braces. For `A {}` it is 4 - 2 - 2 = 0, and the empty text adds
      // no member.
      oneLine = trimBlanks(rest.substr(open + 1, rest.size() - open - 2));
      rest = trimBlanks(rest.substr(0, open));
    }
  }
  std::string_view css;
  bool hasCss = false;
  if (const size_t at = rest.find(":::"); at != npos) {
    css = trimBlanks(rest.substr(at + 3));
    rest = trimBlanks(rest.substr(0, at));
    hasCss = true;
  }
  const Bracketed label = bracketed(rest);
  const std::string_view name = trimBlanks(rest.substr(0, label.start == npos ? rest.size() : label.start));
  if (name.empty()) fail(offset, "`class` needs a name");
  const uint32_t cls = classNamed(name, line, false);
  if (label.start != npos) {
    const LumardStr l = decoded(label.label);
    b_[cls].label = l;
  }
  if (hasCss) {
    LumardDiagramElement e = element(kAssignment, line);
    e.a = cls;
    e.id = b_.string(css);
    b_.add(e);
  }
  memberOrAnnotation(cls, oneLine, line);
  // Pushed last, so the following lines become members of this class. `oneLine` is empty in this
  // case, as it is filled only when no body is left open.
  if (body) open_.push_back({cls, true});
}

// What `style` and `cssClass` name: a known class, else a namespace of that
// id (styling its frame, adding no class), else a new class.
uint32_t Parser::styled(std::string_view text, uint32_t line) {
  const std::string_view name = trimBlanks(text);
  // The text is looked up as written. A backticked or generic spelling misses here, but
  // classNamed() reduces it to the key and can still find the class.
  if (!classes_.contains(name))
    if (auto ns = namespaceIds_.find(name); ns != namespaceIds_.end()) return ns->second;
  return classNamed(text, line, true);
}

// Class elements are made here alone. The text is reduced in steps: a `:::` suffix goes first,
// then enclosing backticks, and `Box~T~` then gives the key "Box" and the label "Box<T>". Flag 1
// marks a class that has been mentioned, as in a relation, but not declared.
uint32_t Parser::classNamed(std::string_view text, uint32_t line, bool implicit) {
  text = trimBlanks(text);
  if (const size_t at = text.find(":::"); at != npos) text = trimBlanks(text.substr(0, at));
  if (text.size() >= 2 && text.front() == '`' && text.back() == '`') text = text.substr(1, text.size() - 2);
  const std::string_view key = text.substr(0, text.find('~'));
  if (auto it = classes_.find(key); it != classes_.end()) {
    const uint32_t index = it->second;
    // A declaration after a mention clears the flag. It sets the namespace only if the class has
    // none, so the first namespace to declare a class keeps it.
    if (!implicit) {
      b_[index].flags &= uint8_t(~1);
      if (b_[index].parent == kNone) b_[index].parent = innermostNamespace();
    }
    // A later mention with type arguments replaces the label, while a plain one leaves it alone.
    if (text.size() != key.size()) {
      const LumardStr l = converted(text);
      b_[index].label = l;
    }
    return index;
  }
  LumardDiagramElement e = element(kClass, line);
  e.flags = implicit ? 1 : 0;
  e.parent = implicit ? kNone : innermostNamespace();
  e.id = b_.string(key);
  e.label = converted(text);
  const uint32_t index = b_.add(e);
  classes_.emplace(key, index);
  return index;
}

void Parser::annotation(uint32_t cls, std::string_view text, uint32_t line) {
  LumardDiagramElement e = element(kAnnotation, line);
  e.parent = cls;
  e.label = b_.string(trimBlanks(text));
  b_.add(e);
}

void Parser::memberOrAnnotation(uint32_t cls, std::string_view text, uint32_t line) {
  // Normal for `class A` and `class A {}`, which pass an empty member line.
  if (text.empty()) return;
  if (text.starts_with("<<")) {
    const size_t close = text.find(">>", 2);
    return annotation(cls, text.substr(2, close == npos ? npos : close - 2), line);
  }
  LumardDiagramElement e = element(kMember, line);
  e.parent = cls;
  // The visibility mark is kept as its byte. It has to come off before generics() runs, or a
  // leading `~` would be read as an opening bracket. A mark with nothing after it stays text.
  if (text.size() >= 2 && (text[0] == '+' || text[0] == '-' || text[0] == '#' || text[0] == '~')) {
    e.extra = uint8_t(text[0]);
    text.remove_prefix(1);
  }
  // `$` sets flag 2 and `*` flag 4, at the end or right after a ")". `+count()$ int` is "count()$
  // int" by now; `)$` is found at 6, byte 7 is erased, and "count() int" is left with flags 2 and
  // 1, the latter for its "(".
  std::pmr::string t(text, arena_);
  if (!t.empty() && t.back() == '$') {
    t.pop_back();
    e.flags |= 2;
  } else if (!t.empty() && t.back() == '*') {
    t.pop_back();
    e.flags |= 4;
  } else if (const size_t at = t.find(")$"); at != npos) {
    t.erase(at + 1, 1);
    e.flags |= 2;
  } else if (const size_t at2 = t.find(")*"); at2 != npos) {
    t.erase(at2 + 1, 1);
    e.flags |= 4;
  }
  if (t.find('(') != npos) e.flags |= 1;
  e.label = converted(trimBlanks(t));
  b_.add(e);
}

void Parser::relation(std::string_view st, const Relation &r, size_t offset, uint32_t line) {
  std::string_view left = trimBlanks(st.substr(0, r.leftEnd));
  std::string_view right = st.substr(r.rightStart);
  std::string_view label;
  if (const size_t colon = colonOutsideQuotes(right); colon != npos) {
    label = right.substr(colon + 1);
    right = right.substr(0, colon);
  }
  right = trimBlanks(right);
  std::string_view leftCard, rightCard;
  if (left.size() >= 2 && left.back() == '"') {
    // The search starts just before the closing quote. In `A "1"` it finds the opening quote at 2,
    // which gives the cardinality "1" and leaves the name "A".
    const size_t open = left.rfind('"', left.size() - 2);
    if (open != npos) {
      leftCard = left.substr(open + 1, left.size() - open - 2);
      left = trimBlanks(left.substr(0, open));
    }
  }
  if (!right.empty() && right.front() == '"') {
    const size_t close = right.find('"', 1);
    if (close != npos) {
      rightCard = right.substr(1, close - 1);
      right = trimBlanks(right.substr(close + 1));
    }
  }
  // Tested before the classNamed() calls, so a relation with a missing end adds no class.
  if (left.empty() || right.empty()) fail(offset, "a relation needs a class at each end");
  // The text fields are put to special use here: `id` holds the left cardinality and `style` the
  // right one.
  LumardDiagramElement e = element(kRelation, line);
  // The left end goes first, so new classes are added in reading order.
  e.a = classNamed(left, line, true);
  e.b = classNamed(right, line, true);
  // The left head takes the high four bits: `<|--` gives 0x10 and `*--o` gives 0x23.
  e.shape = uint8_t(r.left << 4 | r.right);
  e.flags = r.dotted ? 1 : 0;
  // Cardinalities are label text: `<br>` breaks the line.
  e.id = decoded(leftCard);
  e.label = decoded(label);
  e.style = decoded(rightCard);
  b_.add(e);
}

}  // namespace

// The mode has no parameter name because class diagrams have no variants to choose from.
void parse(Outcome &outcome, Builder &builder, const Source &source, size_t at, uint8_t) {
  Parser p(outcome, builder, source, at);
  try {
    p.parseAll();
  } catch (const Stop &) {
    // The failure is recorded; the elements before it stay.
  }
}

}  // namespace lumard::mermaid::classdiagram
