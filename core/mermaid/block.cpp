// Block diagrams: rows of blocks and links, composites opened by `block`
// and closed by `end`, spaces, block arrows, and class and style lines.
// A block met first as a link target stays "referenced only" until a row
// places it, when a new element takes over its references.
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mermaid/parsers.h"
#include "mermaid/statement.h"
#include "mermaid/text.h"

namespace lumard::mermaid::block {

namespace {

enum : uint8_t {
  kHeader = 0,
  kBlock = 1,
  kLink = 2,
  kClassDef = 3,
  kAssignment = 4,
  kStyle = 5,
};

// kReferenced marks a block known from a link, class or style line but not yet placed; kSuperseded
// marks the element left behind once place() has copied such a block. Superseded elements stay in
// the list, so indices do not shift.
enum : uint8_t { kSpace = 1, kComposite = 2, kArrow = 4, kReferenced = 8, kSuperseded = 16 };

constexpr size_t npos = std::string_view::npos;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An unsigned 32-bit decimal: an optional sign (a minus only before zero),
// digits with underscores between them.
std::optional<uint32_t> number(std::string_view s) {
  bool minus = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    minus = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.front() == '_' || s.back() == '_') return std::nullopt;
  uint64_t value = 0;
  for (char c : s) {
    if (c == '_') continue;
    if (!isDigit(c)) return std::nullopt;
    value = value * 10 + uint64_t(c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the run is.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  if (minus && value != 0) return std::nullopt;
  return uint32_t(value);
}

// The width a `:N` suffix gives: at least 1, and 1 for a run too large.
float width(std::string_view digits) {
  const std::optional<uint32_t> n = number(digits);
  return !n || *n <= 1 ? 1.0f : float(*n);
}

// Trimmed, one pair of double quotes and then one of backquotes dropped.
std::string_view unwrap(std::string_view s) {
  s = text::trim(s);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  if (s.size() >= 2 && s.front() == '`' && s.back() == '`') s = s.substr(1, s.size() - 2);
  return s;
}

struct Shape {
  std::string_view opener, closer;
  uint8_t code;
};
// Order matters: shapeAt() takes the first row whose opener matches and whose closer is found, so
// longer openers stand before their prefixes. Rows that share an opener, such as `[/`, are told
// apart by the closer.
constexpr Shape kShapes[] = {
    {"(((", ")))", 13}, {"((", "))", 5}, {"([", "])", 2}, {"[(", ")]", 4},  {"[[", "]]", 3},
    {"{{", "}}", 8},    {"[/", "/]", 9}, {"[/", "\\]", 11}, {"[\\", "\\]", 10}, {"[\\", "/]", 12},
    {"{", "}", 7},      {"(", ")", 1},   {"[", "]", 0},   {">", "]", 6},
};

struct Direction {
  std::string_view word;
  uint8_t bit;
};
constexpr Direction kDirections[] = {{"right", 1}, {"left", 2}, {"up", 4}, {"down", 8}, {"x", 16}, {"y", 32}};

// One link as link() reads it. `end` is the offset just past it; heads are 1 for an angle, 2 for
// `o`, 3 for `x` and 0 for none; `line` is 0 for `--`, 1 for `==` and 2 for `-.-`.
struct Link {
  size_t end = 0;
  uint8_t endHead = 0, startHead = 0, line = 0;
  std::string_view text;
};

struct Stop {};

// One trimmed line: its bytes, where it stands in the source, and what the
// item reader learnt while walking it forward.
class Line {
 public:
  Line(std::string_view text, size_t offset) : text(text), offset(offset) {}

  std::string_view text;
  size_t offset;

  // `needle` at or after `from`. A search that failed from some offset
  // fails from every later one, so it is not run again on this line: a row
  // of `a((x)` items would otherwise rescan the rest of the line per item.
  size_t find(std::string_view needle, size_t from) {
    // Slots fill in order: the first empty one ends the search.
    Failed *slot = nullptr;
    for (Failed &f : failed_)
      if (f.needle == needle || f.needle.empty()) {
        slot = &f;
        break;
      }
    if (slot && slot->needle == needle && from >= slot->from) return npos;
    const size_t at = text.find(needle, from);
    if (at == npos && slot) {
      slot->needle = needle;
      slot->from = std::min(slot->from, from);
    }
    return at;
  }

  // Whether the byte at i belongs to an id. Called with i never
  // decreasing, so the start of the blank-separated word is tracked, not
  // searched for.
  bool isIdChar(size_t i) {
    const std::string_view t = text;
    const char c = t[i];
    if (isAlnum(c) || c == '_' || static_cast<unsigned char>(c) >= 128) return true;
    const bool next = i + 1 < t.size() && isAlnum(t[i + 1]);
    // `a-b` is one id, while `a--b` ends at `a` so that a link can follow. Before `x` or `o` the
    // hyphen also needs a further non-space byte.
    if (c == '-') {
      if (!next) return false;
      if (t[i + 1] == 'x' || t[i + 1] == 'o') return i + 2 < t.size() && t[i + 2] != ' ';
      return true;
    }
    if (c == '.') return next;
    // `block:grp:2` is read as one word for compositeName() to split; in `a:2` the colon ends the
    // id and leaves the width to item().
    if (c == ':') return t.substr(wordStart(i)).starts_with("block:");
    return false;
  }

 private:
  // Resumes where the last call stopped, so a line is scanned once in total. In `a block:b` the
  // blank at 1 sets word_ to 2, the start of `block:b`.
  size_t wordStart(size_t i) {
    for (; scanned_ < i; ++scanned_)
      if (isBlank(text[scanned_])) word_ = scanned_ + 1;
    return word_;
  }

  struct Failed {
    std::string_view needle;
    size_t from = npos;
  };
  // find() is called with a double quote and with the closers in kShapes, 12 different needles, so
  // the slots do not run out. `needle` is a view, so callers must pass text that outlives the
  // line, such as a literal.
  Failed failed_[16];
  size_t scanned_ = 0, word_ = 0;
};

// Lines go from parseAll() to statement(), and those that no keyword claims on to row(), which
// alternates item() and link(). ids_ maps an id to its current element; composites_ is the stack
// of open composites, whose top becomes the parent of new blocks.
class Parser {
 public:
  Parser(Outcome &outcome, Builder &builder, const Source &source, size_t at)
      : outcome_(outcome),
        b_(builder),
        src_(source),
        s_(source.text),
        pos_(at),
        arena_(builder.arena()),
        ids_(arena_),
        composites_(arena_),
        firstReferrer_(arena_),
        referrers_(arena_) {}

  void parseAll();

 private:
  // A chain entry: `element` is the index of a link, class assignment or style in the builder,
  // `next` the index of the following entry in referrers_, kNone at the end.
  struct Referrer {
    uint32_t element, next;
  };

  [[noreturn]] void fail(size_t at, std::string_view text) {
    outcome_.fail(src_, at, text);
    throw Stop{};
  }
  uint32_t composite() const { return composites_.empty() ? kNone : composites_.back(); }
  void statement(std::string_view st, size_t lineStart, size_t at);
  void row(Line &l);
  uint32_t item(Line &l, size_t &pos, bool referencing);
  void compositeName(Line &l, size_t &pos, std::string_view id, std::string_view &name, float &w);
  void shapeAt(Line &l, size_t &pos, uint32_t block);
  void arrow(Line &l, size_t &pos, uint32_t block);
  std::optional<Link> link(Line &l, size_t pos);
  uint32_t newBlock(std::string_view id, uint8_t flags);
  uint32_t place(std::string_view id);
  uint32_t ref(std::string_view id);
  uint32_t addReferring(const LumardDiagramElement &e);
  void noteReferrer(uint32_t block, uint32_t element);

  Outcome &outcome_;
  Builder &b_;
  const Source &src_;
  std::string_view s_;
  size_t pos_;
  std::pmr::memory_resource *arena_;
  std::pmr::unordered_map<std::string_view, uint32_t> ids_;
  std::pmr::vector<uint32_t> composites_;
  // Per referenced-only block, the links, class assignments and style
  // elements pointing at it, chained: what placing it re-points.
  std::pmr::vector<uint32_t> firstReferrer_;
  std::pmr::vector<Referrer> referrers_;
  uint32_t header_ = kNone;
  uint32_t counter_ = 0;
  uint32_t line_ = 0;
};

void Parser::parseAll() {
  const size_t n = s_.size();
  // Added before any statement because `columns` outside a composite is stored in the header's
  // `b`.
  header_ = b_.add(element(kHeader, src_.line(pos_)));
  while (pos_ < n) {
    const size_t start = pos_;
    const size_t lf = s_.find('\n', start);
    const size_t end = lf == npos ? n : lf;
    pos_ = lf == npos ? n : lf + 1;
    size_t from = start, to = end;
    auto trimmed = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == ';'; };
    while (from < to && trimmed(s_[from])) ++from;
    while (to > from && trimmed(s_[to - 1])) --to;
    if (from == to) continue;
    line_ = src_.line(start);
    try {
      statement(s_.substr(from, to - from), start, from);
    } catch (const TooLarge &) {
      fail(start, kTooLarge);
    }
  }
  if (!composites_.empty()) fail(n, "a `block` is never closed with `end`");
}

void Parser::statement(std::string_view st, size_t lineStart, size_t at) {
  const size_t blank = st.find_first_of(" \t");
  const std::string_view word = st.substr(0, blank);
  const std::string_view rest = blank == npos ? std::string_view() : trimBlanks(st.substr(blank));
  if (word == "columns") {
    // kNone stands for `auto`; item() gives a composite the same value when it opens. A later
    // `columns` at the same level overwrites an earlier one.
    uint32_t columns = kNone;
    if (rest != "auto") {
      const std::optional<uint32_t> n = number(rest);
      if (!n) fail(lineStart, "`columns` takes a number or `auto`");
      columns = *n;
    }
    b_[composites_.empty() ? header_ : composites_.back()].b = columns;
    return;
  }
  if (st == "end") {
    if (composites_.empty()) fail(lineStart, "`end` without a `block`");
    composites_.pop_back();
    return;
  }
  if (word == "class") {
    // The last blank splits off the class, so `class a, b big` assigns `big` to `a` and to `b`,
    // one element per name with the class string shared.
    const size_t last = rest.find_last_of(" \t");
    if (last == npos) fail(lineStart, "`class` needs blocks and a class");
    const std::string_view names = rest.substr(0, last);
    const LumardStr cls = b_.string(rest.substr(last + 1));
    for (size_t from = 0; from <= names.size();) {
      const size_t comma = std::min(names.find(',', from), names.size());
      LumardDiagramElement e = element(kAssignment, line_);
      e.a = ref(trimBlanks(names.substr(from, comma - from)));
      e.id = cls;
      addReferring(e);
      from = comma + 1;
    }
    return;
  }
  if (word == "style") {
    const size_t gap = rest.find_first_of(" \t");
    LumardDiagramElement e = element(kStyle, line_);
    // The block may not exist yet: ref() then makes a referenced-only one, and addReferring() lets
    // place() re-point this element later.
    e.a = ref(rest.substr(0, gap));
    e.style = b_.string(gap == npos ? std::string_view() : trimBlanks(rest.substr(gap)));
    addReferring(e);
    return;
  }
  if (word == "classDef") {
    const size_t gap = rest.find_first_of(" \t");
    std::string_view decl = gap == npos ? std::string_view() : rest.substr(gap);
    auto drop = [](char c) { return c == ' ' || c == '\t' || c == ';'; };
    while (!decl.empty() && drop(decl.front())) decl.remove_prefix(1);
    while (!decl.empty() && drop(decl.back())) decl.remove_suffix(1);
    LumardDiagramElement e = element(kClassDef, line_);
    e.id = b_.string(rest.substr(0, gap));
    e.style = b_.string(decl);
    b_.add(e);
    return;
  }
  if (const auto acc = accessibilityLine(st)) {
    LumardDiagramElement e = element(acc->kind, line_);
    e.label = b_.string(acc->text);
    b_.add(e);
    return;
  }
  Line l(st, at);
  row(l);
}

// `a --> b c` places `a`, reads `b` as a link target, adds a link from `a` to `b`, then places
// `c`. In `a --> b --> c` the first target becomes the start of the second link.
void Parser::row(Line &l) {
  const std::string_view t = l.text;
  size_t pos = 0;
  uint32_t previous = item(l, pos, false);
  for (;;) {
    while (pos < t.size() && isBlank(t[pos])) ++pos;
    if (pos >= t.size()) return;
    // link() works on a copy of pos, so when it finds nothing item() starts from the same byte.
    // item() fails unless it reads at least one byte, which is what ends this loop on stray text.
    const std::optional<Link> found = link(l, pos);
    if (!found) {
      previous = item(l, pos, false);
      continue;
    }
    pos = found->end;
    while (pos < t.size() && isBlank(t[pos])) ++pos;
    const uint32_t target = item(l, pos, true);
    LumardDiagramElement e = element(kLink, line_);
    // End head in the low four bits, start head above: `<-->` gives 1 | 1 << 4 = 17.
    e.shape = uint8_t(found->endHead | found->startHead << 4);
    e.flags = found->line;
    e.a = previous;
    e.b = target;
    e.label = b_.string(found->text);
    addReferring(e);
    previous = target;
  }
}

// Reads one id with its shape, arrow and width, leaving pos after them. `referencing` matters for
// plain blocks: a target unknown so far is created by ref() as referenced-only, while place() puts
// the block in this row.
uint32_t Parser::item(Line &l, size_t &pos, bool referencing) {
  const std::string_view t = l.text;
  const size_t start = pos;
  while (pos < t.size() && l.isIdChar(pos)) ++pos;
  if (pos == start)
    fail(l.offset + start, mermaid::message(arena_, "expected a block, found `", excerpt(t.substr(start), 12), "`"));
  const std::string_view id = t.substr(start, pos - start);
  auto widthSuffix = [&](float &w) {
    if (pos + 1 >= t.size() || t[pos] != ':' || !isDigit(t[pos + 1])) return false;
    size_t end = pos + 1;
    while (end < t.size() && isDigit(t[end])) ++end;
    w = width(t.substr(pos + 1, end - pos - 1));
    pos = end;
    return true;
  };
  if (id == "space") {
    float w = 1;
    widthSuffix(w);
    LumardDiagramElement e = element(kBlock, line_);
    e.flags = kSpace;
    const std::string name = "space" + std::to_string(counter_++);
    e.id = b_.string(name);
    e.parent = composite();
    e.value = w;
    return b_.add(e);
  }
  if (id == "block" || id.starts_with("block:")) {
    std::string_view name;
    float w = 1;
    compositeName(l, pos, id, name, w);
    // place() may return a block that is already there, so flags, width and columns are set
    // afresh.
    const uint32_t index = place(name);
    b_[index].flags = kComposite;
    b_[index].value = w;
    b_[index].b = kNone;
    shapeAt(l, pos, index);
    // `block:id["Title"]:2`: the span may follow the title as it does a
    // plain block's shape.
    if (widthSuffix(w)) b_[index].value = w;
    // Pushed last, so a newly placed composite gets the enclosing one as its parent, and blocks
    // later on this line land inside it.
    composites_.push_back(index);
    return index;
  }
  const uint32_t index = referencing ? ref(id) : place(id);
  shapeAt(l, pos, index);
  if (t.substr(pos, 2) == "<[") arrow(l, pos, index);
  float w = 1;
  if (widthSuffix(w)) b_[index].value = w;
  return index;
}

// The name and width of a composite opened by `block`, `block:name` or
// `block:name:width`; a bare `block` takes the next id on the line, or a
// generated one.
void Parser::compositeName(Line &l, size_t &pos, std::string_view id, std::string_view &name, float &w) {
  const std::string_view t = l.text;
  // Longer than `block:` itself. `block:grp:2` leaves `grp:2`, so the name is `grp` and the width
  // 2; text from a third colon on is cut off.
  if (id.size() > 6) {
    const std::string_view after = id.substr(6);
    const size_t colon = after.find(':');
    name = after.substr(0, colon);
    if (colon != npos) {
      const std::string_view third = after.substr(colon + 1);
      const std::optional<uint32_t> n = number(third.substr(0, third.find(':')));
      if (n) w = float(*n);
    }
  }
  if (!name.empty()) return;
  size_t at = pos;
  while (at < t.size() && isBlank(t[at])) ++at;
  const size_t start = at;
  while (at < t.size() && l.isIdChar(at)) ++at;
  if (at > start) {
    name = t.substr(start, at - start);
    pos = at;
    return;
  }
  // The generated id lives in the pool; the map keeps a view of it there,
  // which stays valid only if the pool never moves, so it is copied to the
  // arena instead.
  const std::string generated = "block" + std::to_string(counter_++);
  char *copy = static_cast<char *>(arena_->allocate(generated.size(), 1));
  std::copy(generated.begin(), generated.end(), copy);
  name = std::string_view(copy, generated.size());
}

// On success sets shape and label and moves pos past the closer. When nothing matches, the block
// keeps the label it has, which is its id if new, and pos stays put.
void Parser::shapeAt(Line &l, size_t &pos, uint32_t block) {
  const std::string_view t = l.text;
  if (pos >= t.size() || t.substr(pos, 2) == "<[") return;
  // `["…"]` and its slanted forms: the quoted text as written, but for HTML
  // character references.
  if (t[pos] == '[') {
    size_t q = pos + 1;
    char open = '[';
    if (q < t.size() && (t[q] == '/' || t[q] == '\\')) open = t[q++];
    if (q < t.size() && t[q] == '"') {
      const size_t close = l.find("\"", q + 1);
      if (close != npos) {
        size_t r = close + 1;
        char shut = ']';
        if (r < t.size() && (t[r] == '/' || t[r] == '\\')) shut = t[r++];
        if (r < t.size() && t[r] == ']') {
          uint8_t code;
          // The slants on both sides pick the same codes as in kShapes: 9 for two forward slashes,
          // 10 for two backslashes. A plain `[` closed by a slanted bracket takes the code of a
          // leading backslash, 12 or 10.
          if (open == '/') code = shut == '\\' ? 11 : 9;
          else if (open == '\\') code = shut == '/' ? 12 : 10;
          else code = shut == '/' ? 12 : shut == '\\' ? 10 : 0;
          b_[block].shape = code;
          b_[block].label = text::decodeHtmlInto(b_, t.substr(q + 1, close - q - 1), false);
          pos = r + 1;
          return;
        }
      }
    }
  }
  for (const Shape &s : kShapes) {
    if (!t.substr(pos).starts_with(s.opener)) continue;
    const size_t inner = pos + s.opener.size();
    size_t close = npos, after = npos;
    // A quoted text may hold the closer: in `a("f(x)")` the first `)` is inside the quotes, so the
    // search goes from quote to quote and the label is `f(x)`.
    if (inner < t.size() && t[inner] == '"') {
      const size_t quote = l.find("\"", inner + 1);
      if (quote != npos && t.substr(quote + 1).starts_with(s.closer)) {
        close = quote + 1;
        after = close + s.closer.size();
      }
    }
    if (close == npos) {
      close = l.find(s.closer, inner);
      // Falls through to a shorter opener: `a((x)` has no `))`, so the row for `(` matches, with
      // shape 1 and the label `(x`.
      if (close == npos) continue;
      after = close + s.closer.size();
    }
    const LumardStr label = text::decodeHtmlInto(b_, unwrap(t.substr(inner, close - inner)));
    b_[block].shape = s.code;
    b_[block].label = label;
    pos = after;
    return;
  }
}

// `a<[Go]>(right, down)` sets the label `Go` and `extra` to 1 | 8 = 9. Without parentheses `extra`
// is 0.
void Parser::arrow(Line &l, size_t &pos, uint32_t block) {
  const std::string_view t = l.text;
  const size_t close = t.find("]>", pos + 2);
  if (close == npos) fail(l.offset + pos, "a block arrow's `<[` is never closed");
  const text::Unquoted u = text::unquote(t.substr(pos + 2, close - pos - 2));
  const LumardStr label = text::decodeHtmlInto(b_, u.text);
  b_[block].label = label;
  pos = close + 2;
  uint8_t directions = 0;
  if (pos < t.size() && t[pos] == '(') {
    const size_t end = t.find(')', pos + 1);
    if (end == npos) fail(l.offset + pos, "`(` is never closed");
    const std::string_view list = t.substr(pos + 1, end - pos - 1);
    for (size_t from = 0; from < list.size();) {
      const size_t stop = std::min(list.find_first_of(", ", from), list.size());
      for (const Direction &d : kDirections)
        if (list.substr(from, stop - from) == d.word) directions |= d.bit;
      from = stop + 1;
    }
    pos = end + 1;
  }
  // Or-ed in, not assigned, so a link target keeps kReferenced and place() can still take it over.
  b_[block].flags |= kArrow;
  b_[block].extra = directions;
}

// Reads `-->` in one turn of the loop and `-- "yes" -->` in two. The start head and the text come
// from the first part, the line style and end head from the last.
std::optional<Link> Parser::link(Line &l, size_t pos) {
  const std::string_view t = l.text;
  const size_t n = t.size();
  Link out;
  bool first = true;
  size_t p = pos;
  for (;;) {
    const size_t part = p;
    uint8_t start = 0;
    if (p < n && t[p] == '<') {
      start = 1;
      ++p;
    }
    uint8_t code;
    if (t.substr(p, 2) == "--") {
      p += 2;
      while (p < n && t[p] == '-') ++p;
      code = 0;
    } else if (t.substr(p, 2) == "==") {
      p += 2;
      while (p < n && t[p] == '=') ++p;
      code = 1;
    } else if (t.substr(p, 2) == "-.") {
      p += 2;
      while (p < n && t[p] == '.') ++p;
      if (p >= n || t[p] != '-') return std::nullopt;
      ++p;
      code = 2;
    } else {
      return std::nullopt;
    }
    if (first) out.startHead = start;
    size_t q = p;
    while (q < n && t[q] == ' ') ++q;
    // A text may follow strokes of up to three bytes, a `<` included; after a longer run such as
    // `----` a quote is not read as the link's text.
    if (q < n && t[q] == '"' && p - part < 4) {
      // `-- "text" -->`: the text, then the link that ends it. Read in a
      // loop, as the second part may itself carry a text.
      const size_t close = l.find("\"", q + 1);
      if (close == npos) return std::nullopt;
      if (first) out.text = t.substr(q + 1, close - q - 1);
      first = false;
      p = close + 1;
      while (p < n && t[p] == ' ') ++p;
      continue;
    }
    out.line = code;
    if (p < n && (t[p] == 'x' || t[p] == 'o' || t[p] == '>')) {
      out.endHead = t[p] == 'x' ? 3 : t[p] == 'o' ? 2 : 1;
      ++p;
    }
    out.end = p;
    return out;
  }
}

// Callers have checked that the id is not in ids_, as emplace would leave an old entry in place.
// The key is a view, so the id must point into the source text or the arena.
uint32_t Parser::newBlock(std::string_view id, uint8_t flags) {
  LumardDiagramElement e = element(kBlock, line_);
  e.flags = flags;
  e.parent = composite();
  e.id = b_.string(id);
  e.label = b_.string(id);
  e.value = 1;
  const uint32_t index = b_.add(e);
  ids_.emplace(id, index);
  return index;
}

// A new id gets a block, a placed one is returned as it is, and a referenced-only one is copied to
// a new element here. With the header at 0, `a --> b` makes `a` 1, `b` 2 and the link 3; a later
// row `b` makes element 4 and changes the link's target from 2 to 4.
uint32_t Parser::place(std::string_view id) {
  const auto it = ids_.find(id);
  if (it == ids_.end()) return newBlock(id, 0);
  const uint32_t old = it->second;
  if (!(b_[old].flags & kReferenced)) return old;
  LumardDiagramElement e = b_[old];
  e.flags &= uint8_t(~kReferenced);
  e.parent = composite();
  e.line = line_;
  const uint32_t index = b_.add(e);
  b_[old].flags |= kSuperseded;
  if (old < firstReferrer_.size()) {
    for (uint32_t r = firstReferrer_[old]; r != kNone; r = referrers_[r].next) {
      LumardDiagramElement &user = b_[referrers_[r].element];
      if (user.a == old) user.a = index;
      // In class and style elements `b` is no block reference, so it is compared for links alone.
      if (user.kind == kLink && user.b == old) user.b = index;
    }
    firstReferrer_[old] = kNone;
  }
  it->second = index;
  return index;
}

uint32_t Parser::ref(std::string_view id) {
  const auto it = ids_.find(id);
  return it != ids_.end() ? it->second : newBlock(id, kReferenced);
}

// Adds a link, class assignment or style element, noting it with the
// referenced-only blocks it points at.
uint32_t Parser::addReferring(const LumardDiagramElement &e) {
  const uint32_t index = b_.add(e);
  noteReferrer(e.a, index);
  // A link from a block to itself is noted once; place() updates both ends from that entry.
  if (e.kind == kLink && e.b != e.a) noteReferrer(e.b, index);
  return index;
}

void Parser::noteReferrer(uint32_t block, uint32_t element) {
  // A placed block keeps its index from then on, so nothing pointing at it needs noting.
  if (block == kNone || !(b_[block].flags & kReferenced)) return;
  // Half the old size is added on top so that repeated growth stays cheap; new slots start as
  // empty chains.
  if (block >= firstReferrer_.size()) firstReferrer_.resize(size_t(block) + 1 + firstReferrer_.size() / 2, kNone);
  referrers_.push_back({element, firstReferrer_[block]});
  firstReferrer_[block] = uint32_t(referrers_.size() - 1);
}

}  // namespace

// Reads from offset `at` on. Stop ends here, so a syntax failure reaches the caller through
// `outcome`.
void parse(Outcome &outcome, Builder &builder, const Source &source, size_t at, uint8_t) {
  Parser p(outcome, builder, source, at);
  try {
    p.parseAll();
  } catch (const Stop &) {
    // The failure is recorded; the elements before it stay.
  }
}

}  // namespace lumard::mermaid::block
