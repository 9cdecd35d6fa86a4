// C4 diagrams: macro calls such as `Person(alias, "Label")` that may span
// lines inside their parentheses, boundaries opened by `{` (on the same
// line or later) and closed by `}`, relations to aliases declared anywhere.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include "mermaid/parsers.h"
#include "mermaid/statement.h"
#include "mermaid/text.h"

namespace lumard::mermaid::c4 {

namespace {

enum : uint8_t {
  kHeader = 0,
  kElement = 1,
  kBoundary = 2,
  kRelation = 3,
  kElementStyle = 4,
  kRelationStyle = 5,
};

constexpr size_t npos = std::string_view::npos;
// Separates the two fields that packed() writes into one string; spaced() keeps it out of the
// fields themselves.
constexpr char kUnit = '\x1F';

std::string_view skipBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  return s;
}

struct ElementMacro {
  std::string_view name;
  uint8_t code;
};
// The code becomes the element's shape, and elementMacro() also tests it: up to 3 the third
// argument is the description, from 4 on it is the technology. Names stand here without `_Ext`,
// which call() strips before the lookup.
constexpr ElementMacro kElements[] = {
    {"Person", 0},    {"System", 1},      {"SystemDb", 2},       {"SystemQueue", 3},
    {"Container", 4}, {"ContainerDb", 5}, {"ContainerQueue", 6}, {"Component", 7},
    {"ComponentDb", 8}, {"ComponentQueue", 9},
};

struct BoundaryMacro {
  std::string_view name;
  uint8_t code;
  std::string_view defaultType;
};
// Matched against the full name, so `_Ext` is not accepted here. Code 4 makes boundaryMacro() read
// a fourth argument as description and ignore defaultType.
constexpr BoundaryMacro kBoundaries[] = {
    {"Boundary", 0, ""},          {"Enterprise_Boundary", 1, "Enterprise"},
    {"System_Boundary", 2, "System"}, {"Container_Boundary", 3, "Container"},
    {"Node", 4, ""},              {"Node_L", 4, ""},
    {"Node_R", 4, ""},            {"Deployment_Node", 4, ""},
};

// Membership is what admits a name; relation() then treats only `BiRel`, `Rel_Back` and `RelIndex`
// differently, so `Rel_U` and `Rel_Left` give the same element as `Rel`.
constexpr std::string_view kRelations[] = {"Rel",   "BiRel",  "Rel_Back", "Rel_U",     "Rel_Up",  "Rel_D",
                                           "Rel_Down", "Rel_L", "Rel_Left", "Rel_R", "Rel_Right", "RelIndex"};

// Carries no data: fail() records the message in the outcome before throwing it, and parse()
// catches it to end the run.
struct Stop {};

// Single-pass parser. parseAll() cuts the text into pieces, statements() consumes braces, titles
// and macro calls from a piece, and call() splits the arguments and dispatches to a handler that
// adds elements to the builder. State outlives a piece: aliases_ maps names to element indices,
// boundaries_ is the stack of open boundaries, and pending_ holds the last boundary until its `{`.
class Parser {
 public:
  Parser(Outcome &outcome, Builder &builder, const Source &source, size_t at, uint8_t variant)
      : outcome_(outcome),
        b_(builder),
        src_(source),
        s_(source.text),
        pos_(at),
        variant_(variant),
        arena_(builder.arena()),
        aliases_(arena_),
        boundaries_(arena_),
        positional_(arena_),
        named_(arena_) {}

  void parseAll();

 private:
  struct Named {
    std::string_view key, value;
  };

  [[noreturn]] void fail(size_t at, std::string_view text) {
    outcome_.fail(src_, at, text);
    throw Stop{};
  }
  size_t piece(size_t from, std::string_view &out);
  void statements(std::string_view st, size_t at, uint32_t line);
  std::string_view call(std::string_view st, size_t at, uint32_t line);
  void splitArguments(std::string_view args);
  // A missing argument reads as empty, so the handlers need no count checks.
  std::string_view arg(size_t i) const { return i < positional_.size() ? positional_[i] : std::string_view(); }
  const std::string_view *named(std::string_view key) const;
  void elementMacro(uint8_t code, bool external, uint32_t line);
  void boundaryMacro(const BoundaryMacro &m, uint32_t line);
  void relation(std::string_view name, uint32_t line);
  LumardStr namedArguments();
  LumardStr spaced(std::string_view text);
  LumardStr packed(std::string_view first, std::string_view second);
  uint32_t add(LumardDiagramElement e, std::string_view alias, std::string_view label);
  uint32_t ref(std::string_view alias, uint32_t line);
  uint32_t known(std::string_view alias) const;

  Outcome &outcome_;
  Builder &b_;
  const Source &src_;
  std::string_view s_;
  size_t pos_;
  uint8_t variant_;
  // Must stay declared before the containers below: members are initialised in declaration order,
  // and their constructors take this pointer.
  std::pmr::memory_resource *arena_;
  // Keys are views, not copies, so the text they point into must outlive the parser. Values are
  // builder indices.
  std::pmr::unordered_map<std::string_view, uint32_t> aliases_;
  std::pmr::vector<uint32_t> boundaries_;
  // Index of the boundary whose `{` has not come yet, or kNone. It survives across pieces, which
  // is what lets the brace stand on a later line.
  uint32_t pending_ = kNone;
  // The arguments of the call being read, kept to reuse their storage.
  std::pmr::vector<std::string_view> positional_;
  std::pmr::vector<Named> named_;
};

void Parser::parseAll() {
  LumardDiagramElement header = element(kHeader, src_.line(pos_));
  // Variants 1 to 5 are stored as 0 to 4; anything above 5 is held at 4, and 0 stays 0.
  header.extra = uint8_t(variant_ >= 1 && variant_ <= 5 ? variant_ - 1 : variant_ > 5 ? 4 : 0);
  b_.add(header);
  const size_t n = s_.size();
  while (pos_ < n) {
    const size_t start = pos_;
    std::string_view st;
    pos_ = piece(start, st);
    if (st.empty()) continue;
    try {
      statements(st, start, src_.line(start));
    } catch (const TooLarge &) {
      // Running out of room is reported at the start of the piece being handled, and ends the
      // parse like any other failure.
      fail(start, kTooLarge);
    }
  }
  // Only `{` pushes onto the stack, so a boundary call that had no brace at all does not count as
  // unclosed.
  if (!boundaries_.empty()) fail(n, "a boundary is never closed with `}`");
}

// The piece from `from` up to the first line feed outside double quotes and
// outside parentheses, trimmed; returns where the next piece starts.
size_t Parser::piece(size_t from, std::string_view &out) {
  const size_t n = s_.size();
  bool quoted = false;
  // Signed, since a stray `)` takes it below zero; the `depth <= 0` test then still ends the piece
  // at the line feed. An unclosed `(` runs the piece to the end of the text, and call() reports
  // it.
  long depth = 0;
  size_t i = from;
  for (; i < n; ++i) {
    const char c = s_[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      if (c == '(') ++depth;
      else if (c == ')') --depth;
      else if (c == '\n' && depth <= 0) break;
    }
  }
  std::string_view st = s_.substr(from, i - from);
  // Carriage returns are dropped for CRLF text, and semicolons so that `Person(a, "A");` ends at
  // its parenthesis.
  auto trimmed = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == ';'; };
  while (!st.empty() && trimmed(st.front())) st.remove_prefix(1);
  while (!st.empty() && trimmed(st.back())) st.remove_suffix(1);
  out = st;
  return i < n ? i + 1 : n;
}

// Loops because one piece may hold several statements, as in `Boundary(b, "B") { Person(p, "P")
// }`. Errors and elements carry the start of the piece, not of the statement within it.
void Parser::statements(std::string_view st, size_t at, uint32_t line) {
  while (!st.empty()) {
    if (st.front() == '{') {
      if (pending_ == kNone) fail(at, "`{` without a boundary");
      boundaries_.push_back(pending_);
      // Cleared so that a second `{` without a new boundary call fails instead of opening the same
      // boundary twice.
      pending_ = kNone;
      st = skipBlanks(st.substr(1));
      continue;
    }
    if (st.front() == '}') {
      if (boundaries_.empty()) fail(at, "`}` without a boundary");
      boundaries_.pop_back();
      st = skipBlanks(st.substr(1));
      continue;
    }
    // A title takes the rest of the piece, closing braces included: `title: Shop` gives the label
    // `Shop`.
    if (st.starts_with("title")) {
      std::string_view t = st.substr(5);
      while (!t.empty() && (isBlank(t.front()) || t.front() == ':')) t.remove_prefix(1);
      LumardDiagramElement e = element(LUMARD_DIAGRAM_TITLE, line);
      e.label = b_.string(t);
      b_.add(e);
      return;
    }
    if (const auto acc = accessibilityLine(st)) {
      LumardDiagramElement e = element(acc->kind, line);
      e.label = b_.string(acc->text);
      b_.add(e);
      return;
    }
    st = call(st, at, line);
    while (!st.empty() && (isBlank(st.front()) || st.front() == ';')) st.remove_prefix(1);
  }
}

// One macro call at the start of `st`; returns the text after its `)`.
std::string_view Parser::call(std::string_view st, size_t at, uint32_t line) {
  const size_t open = st.find('(');
  if (open == npos) fail(at, mermaid::message(arena_, "not a C4 statement: `", excerpt(st), "`"));
  const std::string_view name = trimBlanks(st.substr(0, open));
  // Parentheses inside quotes do not count: in `System(s, "Shop (EU)") }` the call ends at the
  // last `)`, and ` }` is returned to statements().
  bool quoted = false;
  size_t depth = 1, close = open + 1;
  for (; close < st.size(); ++close) {
    const char c = st[close];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) break;
  }
  if (close >= st.size()) fail(at, "`(` is never closed");
  splitArguments(st.substr(open + 1, close - open - 1));
  const std::string_view rest = st.substr(close + 1);

  std::string_view base = name;
  // `SystemDb_Ext` becomes `SystemDb` with external set. The later comparisons use the full name.
  const bool external = base.ends_with("_Ext");
  if (external) base.remove_suffix(4);
  for (const ElementMacro &m : kElements)
    if (m.name == base) {
      elementMacro(m.code, external, line);
      return rest;
    }
  for (const BoundaryMacro &m : kBoundaries)
    if (m.name == name) {
      boundaryMacro(m, line);
      return rest;
    }
  for (std::string_view r : kRelations)
    if (r == name) {
      relation(name, line);
      return rest;
    }
  // Aliases are resolved at this point, so a style call placed before its element is first
  // mentioned is dropped.
  if (name == "UpdateElementStyle" || name == "UpdateRelStyle") {
    const bool rel = name == "UpdateRelStyle";
    LumardDiagramElement e = element(rel ? kRelationStyle : kElementStyle, line);
    // An alias never declared names nothing: no implicit element for it.
    e.a = known(arg(0));
    if (rel) e.b = known(arg(1));
    if (e.a == kNone || (rel && e.b == kNone)) return rest;
    e.style = namedArguments();
    b_.add(e);
    return rest;
  }
  if (name == "UpdateLayoutConfig") {
    for (const Named &arg : named_) {
      LumardDiagramElement e = element(LUMARD_DIAGRAM_CONFIG, line);
      // 10 is the length of `config.c4.`. The reserved range has to be filled by the appends below
      // before the label is written to the builder. `$c4ShapeInRow="3"` gives the id
      // `config.c4.c4ShapeInRow`.
      const LumardStr id = b_.reserve(10 + arg.key.size());
      b_.pool.append("config.c4.");
      b_.pool.append(arg.key);
      e.id = id;
      e.label = b_.string(arg.value);
      b_.add(e);
    }
    return rest;
  }
  // Accepted without effect. This prefix test has to follow the exact `Update` names above, or it
  // would swallow them.
  if (name.starts_with("Add") || name.starts_with("Update") || name == "SHOW_LEGEND" || name == "LAYOUT_WITH_LEGEND")
    return rest;
  fail(at, mermaid::message(arena_, "not a C4 statement: `", name, "`"));
}

// Sorts arguments into positional_ and named_, replacing those of the previous call. Commas split
// outside quotes only; parentheses do not protect them. Named arguments take no position, so `a,
// $techn="X", b` has `b` as argument 1, while an empty argument keeps its place.
void Parser::splitArguments(std::string_view args) {
  positional_.clear();
  named_.clear();
  auto one = [&](std::string_view a) {
    a = text::trim(a);
    if (!a.empty() && a.front() == '$') {
      const size_t eq = a.find('=');
      // A `$` argument without `=` is ignored. The first `=` splits, so the value may contain
      // more.
      if (eq == npos) return;
      named_.push_back({trimBlanks(a.substr(1, eq - 1)), unquote(trimBlanks(a.substr(eq + 1)))});
      return;
    }
    positional_.push_back(unquote(a));
  };
  bool quoted = false;
  size_t from = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == '"') quoted = !quoted;
    if (!quoted && args[i] == ',') {
      one(args.substr(from, i - from));
      from = i + 1;
    }
  }
  one(args.substr(from));
}

// The first match wins. The null result separates an absent argument from an empty one, so
// `$descr=""` overrides a positional description. The pointer is good until the next
// splitArguments().
const std::string_view *Parser::named(std::string_view key) const {
  for (const Named &n : named_)
    if (n.key == key) return &n.value;
  return nullptr;
}

void Parser::elementMacro(uint8_t code, bool external, uint32_t line) {
  std::string_view technology, description;
  if (code <= 3) {
    description = arg(2);
    if (auto *d = named("descr")) description = *d;
    if (auto *t = named("techn")) technology = *t;
  } else {
    technology = arg(2);
    description = arg(3);
    if (auto *t = named("techn")) technology = *t;
    if (auto *d = named("descr")) description = *d;
  }
  LumardDiagramElement e = element(kElement, line);
  e.shape = code;
  e.flags = external ? 1 : 0;
  e.style = packed(technology, description);
  add(e, arg(0), arg(1));
}

void Parser::boundaryMacro(const BoundaryMacro &m, uint32_t line) {
  std::string_view type = arg(2);
  if (auto *t = named("type")) type = *t;
  LumardDiagramElement e = element(kBoundary, line);
  e.shape = m.code;
  if (m.code == 4) {
    std::string_view description = arg(3);
    if (auto *d = named("descr")) description = *d;
    e.style = packed(type, description);
  } else {
    e.style = spaced(type.empty() ? m.defaultType : type);
  }
  // add() runs before the push at `{`, so the parent is the enclosing boundary and not the new
  // one.
  pending_ = add(e, arg(0), arg(1));
}

void Parser::relation(std::string_view name, uint32_t line) {
  LumardDiagramElement e = element(kRelation, line);
  size_t first = 0;
  if (name == "RelIndex") {
    // Read without the locale; what is not a finite float counts as 0.
    const std::string_view index = arg(0);
    double value = 0;
    const auto [end, ec] = std::from_chars(index.data(), index.data() + index.size(), value);
    // The whole argument must be a number, so `2a` gives 0. The range check precedes the cast
    // because converting a double beyond float's range, such as 1e39, is undefined.
    const bool number = ec == std::errc() && end == index.data() + index.size() && std::isfinite(value) &&
                        std::fabs(value) <= std::numeric_limits<float>::max();
    e.value = number ? float(value) : 0.0f;
    // Shifts the later arguments by one: in `RelIndex(2, a, b, "Uses", "HTTP")` the ends are
    // arguments 1 and 2, the label 3 and the technology 4.
    first = 1;
  }
  std::string_view technology = arg(first + 3);
  if (auto *t = named("techn")) technology = *t;
  const uint32_t from = ref(arg(first), line);
  const uint32_t to = ref(arg(first + 1), line);
  // Both ends are looked up in written order before the swap, so implicit elements are created in
  // that order too. `Rel_Back(a, b)` runs from b to a.
  const bool back = name == "Rel_Back";
  e.a = back ? to : from;
  e.b = back ? from : to;
  e.shape = name == "BiRel" ? 1 : 0;
  e.label = text::decodeInto(b_, text::trim(arg(first + 2)));
  // Decoded as the label is: `<br>` breaks the technology line too.
  e.style = text::decodeInto(b_, technology);
  b_.add(e);
}

LumardStr Parser::namedArguments() {
  const uint32_t start = uint32_t(b_.pool.size());
  size_t size = 0;
  // An upper bound, with two separators per argument although the first has no `;`: `a=1;b=2`
  // reserves 8 and writes 7. The result is therefore measured with since(), not taken from
  // reserve().
  for (const Named &n : named_) size += n.key.size() + n.value.size() + 2;
  b_.reserve(size);
  for (size_t i = 0; i < named_.size(); ++i) {
    if (i) b_.pool += ';';
    b_.pool.append(named_[i].key);
    b_.pool += '=';
    b_.pool.append(named_[i].value);
  }
  return b_.since(start);
}

// A unit separator inside a packed field would split it for the layout, so
// it becomes a space.
LumardStr Parser::spaced(std::string_view text) {
  // The replacement is byte for byte, so exactly the reserved length is written.
  const LumardStr s = b_.reserve(text.size());
  for (char c : text) b_.pool += c == kUnit ? ' ' : c;
  return s;
}

// Two fields joined by a unit separator, decoded as labels are (`<br>` a
// line break).
LumardStr Parser::packed(std::string_view first, std::string_view second) {
  // Decoding comes before spaced(), so a separator that appears in the decoded text is replaced as
  // well. The joining one is written even when both fields are empty.
  const std::pmr::string one = text::decode(first, arena_), two = text::decode(second, arena_);
  const uint32_t start = spaced(one).off;
  b_.reserve(1);
  b_.pool += kUnit;
  spaced(two);
  return b_.since(start);
}

// Adds an element under the innermost open boundary, or overwrites the one that already has this
// alias. Overwriting keeps the index, so relations and styles that point at it stay valid.
uint32_t Parser::add(LumardDiagramElement e, std::string_view alias, std::string_view label) {
  e.parent = boundaries_.empty() ? kNone : boundaries_.back();
  e.id = b_.string(alias);
  e.label = text::decodeInto(b_, text::trim(label));
  const auto it = aliases_.find(alias);
  if (it != aliases_.end()) {
    // A boundary declared again inside itself is the same boundary: it
    // keeps its place, or it would hold itself and vanish with its contents.
    if (std::find(boundaries_.begin(), boundaries_.end(), it->second) != boundaries_.end())
      e.parent = b_[it->second].parent;
    b_[it->second] = e;
    return it->second;
  }
  const uint32_t index = b_.add(e);
  aliases_.emplace(alias, index);
  return index;
}

// Lookup only: unlike ref(), it gives kNone for an unknown alias and adds nothing.
uint32_t Parser::known(std::string_view alias) const {
  const auto it = aliases_.find(alias);
  return it == aliases_.end() ? kNone : it->second;
}

// An unknown alias gets a placeholder with shape 1, the code of `System`, labelled with the alias
// itself. If the declaration comes later, add() finds the alias and fills the same slot, so the
// relation's index still holds.
uint32_t Parser::ref(std::string_view alias, uint32_t line) {
  const auto it = aliases_.find(alias);
  if (it != aliases_.end()) return it->second;
  LumardDiagramElement e = element(kElement, line);
  e.shape = 1;
  e.id = b_.string(alias);
  e.label = e.id;
  const uint32_t index = b_.add(e);
  aliases_.emplace(alias, index);
  return index;
}

}  // namespace

// Only Stop is caught here; other exceptions pass to the caller.
void parse(Outcome &outcome, Builder &builder, const Source &source, size_t at, uint8_t variant) {
  Parser p(outcome, builder, source, at, variant);
  try {
    p.parseAll();
  } catch (const Stop &) {
    // The failure is recorded; the elements before it stay.
  }
}

}  // namespace lumard::mermaid::c4
