// Requirement diagrams: one pass over lines; requirement and element blocks
// whose field lines become packed records, relations written forward or
// backward, classes and styles.
#include <string>
#include <unordered_map>

#include "mermaid/parsers.h"
#include "mermaid/statement.h"

namespace lumard::mermaid::requirement {

namespace {

enum : uint8_t {
  kHeader = 0,
  kRequirement = 1,
  kElement = 2,
  kRelation = 3,
  kClassDef = 4,
  kAssignment = 5,
  kStyle = 6,
};

constexpr size_t npos = std::string_view::npos;
// Pack a block's fields into one string: `id: 1` and `text: x` are stored as id, kUnit, 1,
// kRecord, text, kUnit, x.
constexpr char kUnit = '\x1f';
constexpr char kRecord = '\x1e';

std::string_view trimBlanksAndDashes(std::string_view s) {
  auto drop = [](char c) { return isBlank(c) || c == '-'; };
  while (!s.empty() && drop(s.front())) s.remove_prefix(1);
  while (!s.empty() && drop(s.back())) s.remove_suffix(1);
  return s;
}

// The requirement type of a block word; -1 for `element`, -2 for none.
int blockType(std::string_view word) {
  // The index goes out as the element's shape, so the order matters: `interfaceRequirement` is 2.
  static constexpr std::string_view kTypes[] = {"requirement",        "functionalRequirement", "interfaceRequirement",
                                                "performanceRequirement", "physicalRequirement", "designConstraint"};
  for (size_t i = 0; i < std::size(kTypes); ++i)
    if (word == kTypes[i]) return int(i);
  return word == "element" ? -1 : -2;
}

// Appends field text with its separator bytes turned into spaces, so a
// name or value can neither end a record nor split one.
void appendField(std::pmr::string &out, std::string_view text) {
  for (char c : text) out += c == kUnit || c == kRecord ? ' ' : c;
}

struct Stop {};

// Walks the lines with one piece of mode: open_ is kNone outside braces and otherwise the index of
// the element whose fields are being gathered. Names are resolved through names_, so a name gets
// one element however often it is mentioned, and mentioning it before its block is allowed.
class Parser {
 public:
  Parser(Outcome &outcome, Builder &builder, const Source &source, size_t at)
      : outcome_(outcome),
        b_(builder),
        src_(source),
        s_(source.text),
        pos_(at),
        arena_(builder.arena()),
        names_(arena_),
        fields_(arena_) {}

  void parseAll();

 private:
  [[noreturn]] void fail(size_t at, std::string_view text) {
    outcome_.fail(src_, at, text);
    throw Stop{};
  }

  void statement(std::string_view st, size_t at);
  void field(std::string_view st, size_t at);
  void classStatement(std::string_view rest, size_t at);
  void styleStatement(std::string_view rest);
  void classDef(std::string_view rest);
  void block(std::string_view st, size_t at);
  void forward(std::string_view st, size_t at);
  void backward(std::string_view st, size_t at);
  void relation(std::string_view firstName, std::string_view secondName, bool firstIsSource, std::string_view kind);
  uint32_t node(std::string_view name, uint8_t kind);
  void add(uint8_t kind, uint32_t a, LumardStr id, LumardStr label, LumardStr style);

  Outcome &outcome_;
  Builder &b_;
  const Source &src_;
  std::string_view s_;
  size_t pos_;
  std::pmr::memory_resource *arena_;
  std::pmr::unordered_map<std::string_view, uint32_t> names_;
  std::pmr::string fields_;  // the records of the open block
  uint32_t open_ = kNone;
  uint32_t header_ = kNone;
  uint32_t line_ = 0;
};

void Parser::parseAll() {
  const size_t n = s_.size();
  // The header is added first and found again by index, so that a later `direction` can be written
  // into it.
  header_ = b_.add(element(kHeader, src_.line(pos_)));
  while (pos_ < n) {
    const size_t start = pos_;
    const size_t lf = s_.find('\n', start);
    const size_t end = lf == npos ? n : lf;
    pos_ = lf == npos ? n : lf + 1;
    std::string_view st = s_.substr(start, end - start);
    auto trimmed = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == ';'; };
    while (!st.empty() && trimmed(st.front())) st.remove_prefix(1);
    while (!st.empty() && trimmed(st.back())) st.remove_suffix(1);
    // Handlers rely on this: statement() reads st.back() and field() st.front(), which need a
    // non-empty line.
    if (st.empty()) continue;
    line_ = src_.line(start);
    try {
      statement(st, start);
    } catch (const TooLarge &) {
      fail(start, kTooLarge);
    }
  }
  // An open block's records are dropped: only a closed block gives a node
  // its fields.
  if (open_ != kNone) fail(n, "a `{` is never closed");
}

void Parser::statement(std::string_view st, size_t at) {
  // Inside a block a line is a field or the closing brace, even if it looks like a relation.
  if (open_ != kNone) return field(st, at);
  const size_t blank = st.find_first_of(" \t");
  // Keywords match the whole first word, so `classDef` is not mistaken for `class`.
  const std::string_view word = st.substr(0, blank);
  const std::string_view rest = blank == npos ? std::string_view() : trimBlanks(st.substr(blank));
  if (word == "class") return classStatement(rest, at);
  if (word == "style") return styleStatement(rest);
  if (word == "classDef") return classDef(rest);
  if (word == "direction") {
    const int code = directionCode(rest);
    if (code < 0) fail(at, "`direction` needs TB, BT, LR, or RL");
    b_[header_].extra = uint8_t(code);
    return;
  }
  if (const auto acc = accessibilityLine(st)) return add(acc->kind, kNone, {}, b_.string(acc->text), {});
  // Tested before the arrows, so a line ending in `{` opens a block even when its name holds `->`.
  if (st.back() == '{') return block(st, at);
  if (st.find("->") != npos) return forward(st, at);
  if (st.find("<-") != npos) return backward(st, at);
  fail(at, mermaid::message(arena_, "not a requirement diagram statement: `", excerpt(st), "`"));
}

void Parser::field(std::string_view st, size_t at) {
  if (st.front() == '}') {
    // Replaces what the element had, so a second block for the same name discards the fields of
    // the first.
    b_[open_].style = b_.string(fields_);
    fields_.clear();
    open_ = kNone;
    return;
  }
  // The first colon splits the line: `text: a: b` has the value `a: b`.
  const size_t colon = st.find(':');
  if (colon == npos) fail(at, "a field is `name: value`");
  const std::string_view name = trimBlanks(st.substr(0, colon));
  const std::string_view value = unquote(trimBlanks(st.substr(colon + 1)));
  // kUnit is in each finished record, so the buffer is non-empty from the second field on, even
  // when the first had no name or value.
  if (!fields_.empty()) fields_ += kRecord;
  appendField(fields_, name);
  fields_ += kUnit;
  appendField(fields_, value);
}

void Parser::classStatement(std::string_view rest, size_t at) {
  // The last blank sets the class apart, since the names may have blanks after their commas:
  // `class a, b hot` gives `a, b` and `hot`.
  const size_t last = rest.find_last_of(" \t");
  if (rest.empty() || last == npos) fail(at, "`class` needs names and a class");
  const std::string_view cls = rest.substr(last + 1);
  const std::string_view names = rest.substr(0, last);
  // The end of the names acts as a final comma. For `a,b` from goes 0, 2, 4 and the loop ends
  // after two names.
  for (size_t from = 0; from <= names.size();) {
    const size_t comma = std::min(names.find(',', from), names.size());
    const uint32_t target = node(unquote(trimBlanks(names.substr(from, comma - from))), kRequirement);
    add(kAssignment, target, b_.string(cls), {}, {});
    from = comma + 1;
  }
}

void Parser::styleStatement(std::string_view rest) {
  const size_t blank = rest.find_first_of(" \t");
  const std::string_view name = unquote(rest.substr(0, blank));
  const std::string_view declarations = blank == npos ? std::string_view() : trimBlanks(rest.substr(blank));
  // A name not seen before becomes a requirement here; a later `element` block can still change
  // its kind.
  const uint32_t target = node(name, kRequirement);
  add(kStyle, target, {}, {}, b_.string(declarations));
}

void Parser::classDef(std::string_view rest) {
  const size_t blank = rest.find_first_of(" \t");
  const LumardStr id = b_.string(rest.substr(0, blank));
  add(kClassDef, kNone, id, {}, b_.string(blank == npos ? std::string_view() : trimBlanks(rest.substr(blank))));
}

void Parser::block(std::string_view st, size_t at) {
  const size_t blank = st.find_first_of(" \t");
  const std::string_view word = blank == npos ? st : st.substr(0, blank);
  // The count leaves out the final `{`: for `element sim {`, 13 - 1 - 7 = 5 bytes from the blank,
  // trimmed to `sim`.
  std::string_view name = blank == npos ? std::string_view() : trimBlanks(st.substr(blank, st.size() - 1 - blank));
  std::string_view cls;
  bool hasClass = false;
  if (const size_t css = name.find(":::"); css != npos) {
    cls = name.substr(css + 3);
    name = trimBlanks(name.substr(0, css));
    hasClass = true;
  }
  name = unquote(name);
  const int type = blockType(word);
  if (type == -2) fail(at, mermaid::message(arena_, "unknown requirement type `", word, "`"));
  uint32_t target;
  if (type >= 0) {
    target = node(name, kRequirement);
    // node() returns a known name with its kind as it was, so a block has to set kRequirement
    // itself to override an earlier `element`.
    b_[target].kind = kRequirement;
    b_[target].shape = uint8_t(type);
  } else {
    target = node(name, kElement);
  }
  if (hasClass) add(kAssignment, target, b_.string(cls), {}, {});
  open_ = target;
}

// `a - kind -> b`: the separator is the first " - ", else the first "-".
void Parser::forward(std::string_view st, size_t at) {
  const size_t arrow = st.find("->");
  // Spaces around the hyphen win, so `my-sys - traces -> r` keeps the name `my-sys`.
  size_t sep = st.find(" - ");
  if (sep == npos) sep = st.find('-');
  // In `a -> b` the first hyphen is the arrow's own, so sep equals arrow and the line fails. Past
  // this test the subtraction below cannot wrap around.
  if (sep >= arrow) fail(at, "a relation is `a - kind -> b`");
  // For `a - traces -> b`, sep is 1 and arrow 11; the slice `- traces ` still holds the
  // separator's hyphen, which the trim removes.
  const std::string_view kind = trimBlanksAndDashes(st.substr(sep + 1, arrow - sep - 1));
  relation(trimBlanks(st.substr(0, sep)), trimBlanks(st.substr(arrow + 2)), true, kind);
}

// `b <- kind - a`: the separator is the last " - ", else the last "-".
void Parser::backward(std::string_view st, size_t at) {
  const size_t arrow = st.find("<-");
  size_t sep = st.rfind(" - ");
  if (sep == npos) sep = st.rfind('-');
  // The last hyphen in `b <- a` is the arrow's, at arrow + 1, so the line fails.
  if (sep < arrow + 2) fail(at, "a relation is `b <- kind - a`");
  const std::string_view kind = trimBlanksAndDashes(st.substr(arrow + 2, sep - arrow - 2));
  // A ` - ` separator leaves its hyphen at the front of the last name.
  relation(trimBlanks(st.substr(0, arrow)), trimBlanksAndDashes(st.substr(sep + 1)), false, kind);
}

// The names are looked up in the order they are written.
void Parser::relation(std::string_view firstName, std::string_view secondName, bool firstIsSource,
                      std::string_view kind) {
  const uint32_t first = node(unquote(firstName), kRequirement);
  const uint32_t second = node(unquote(secondName), kRequirement);
  LumardDiagramElement e = element(kRelation, line_);
  // Just the ends swap: `b <- traces - a` has a's index in e.a, though b was looked up first.
  e.a = firstIsSource ? first : second;
  e.b = firstIsSource ? second : first;
  e.label = b_.string(kind);
  b_.add(e);
}

uint32_t Parser::node(std::string_view name, uint8_t kind) {
  if (auto it = names_.find(name); it != names_.end()) {
    // Mentions pass kRequirement as a default and must not turn an element back, so kElement alone
    // changes a known name.
    if (kind == kElement) b_[it->second].kind = kElement;
    return it->second;
  }
  LumardDiagramElement e = element(kind, line_);
  e.id = b_.string(name);
  e.label = b_.string(name);
  const uint32_t index = b_.add(e);
  names_.emplace(name, index);
  return index;
}

void Parser::add(uint8_t kind, uint32_t a, LumardStr id, LumardStr label, LumardStr style) {
  LumardDiagramElement e = element(kind, line_);
  e.a = a;
  e.id = id;
  e.label = label;
  e.style = style;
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

}  // namespace lumard::mermaid::requirement
