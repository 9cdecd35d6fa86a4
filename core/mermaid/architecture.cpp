// Architecture diagrams: groups, services and junctions declared one a
// line, edges between sides of items, alignment hints. Names may point
// forward, so parents and edge ends are resolved after the last line.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "mermaid/parsers.h"
#include "mermaid/statement.h"
#include "mermaid/text.h"

namespace lumard::mermaid::architecture {

namespace {

enum : uint8_t {
  kGroup = 0,
  kService = 1,
  kJunction = 2,
  kEdge = 3,
  kAlignment = 4,
};

constexpr size_t npos = std::string_view::npos;

// Codes start at 1 and fit the four bits edge() gives a side in `shape`; -1 marks a letter, lower
// case included, that edge() refuses.
int sideCode(char c) {
  switch (c) {
    case 'L': return 1;
    case 'R': return 2;
    case 'T': return 3;
    case 'B': return 4;
    default: return -1;
  }
}

// `{group}` at the end of an edge end marks the group around the item.
bool dropGroupMark(std::string_view &name) {
  if (name.size() <= 6 || !name.ends_with("{group}")) return false;
  // A name that is just `{group}` becomes empty here and later fails in lookup(), since
  // declaration() refuses empty ids.
  name.remove_suffix(7);
  return true;
}

// Carries no data: fail() records the message in the outcome first, then throws this to unwind to
// parse().
struct Stop {};

// Ids and pending names are views into the source text, so that text must outlive the parser.
// Declarations and edges add their elements at once and queue the names for resolve().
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
        edges_(arena_),
        parents_(arena_) {}

  void parseAll();

 private:
  struct PendingEdge {
    uint32_t element;
    std::string_view from, to;
    size_t at;
  };
  struct PendingParent {
    uint32_t element;
    std::string_view name;
    size_t at;
  };

  [[noreturn]] void fail(size_t at, std::string_view text) {
    outcome_.fail(src_, at, text);
    throw Stop{};
  }
  void statement(std::string_view st, size_t at, uint32_t line);
  void declaration(uint8_t kind, std::string_view keyword, std::string_view rest, size_t at, uint32_t line);
  void edge(std::string_view st, size_t at, uint32_t line);
  void resolve();
  void rejectLoops();
  uint32_t lookup(std::string_view name, std::string_view before, size_t at);

  Outcome &outcome_;
  Builder &b_;
  const Source &src_;
  std::string_view s_;
  size_t pos_;
  std::pmr::memory_resource *arena_;
  std::pmr::unordered_map<std::string_view, uint32_t> ids_;
  std::pmr::vector<PendingEdge> edges_;
  std::pmr::vector<PendingParent> parents_;
};

void Parser::parseAll() {
  const size_t n = s_.size();
  while (pos_ < n) {
    const size_t start = pos_;
    const size_t lf = s_.find('\n', start);
    const size_t end = lf == npos ? n : lf;
    // Moved on before the line is examined, since the `continue` for a blank line would otherwise
    // read it again forever.
    pos_ = lf == npos ? n : lf + 1;
    std::string_view st = s_.substr(start, end - start);
    auto trimmed = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == ';'; };
    while (!st.empty() && trimmed(st.front())) st.remove_prefix(1);
    while (!st.empty() && trimmed(st.back())) st.remove_suffix(1);
    if (st.empty()) continue;
    try {
      statement(st, start, src_.line(start));
    } catch (const TooLarge &) {
      fail(start, kTooLarge);
    }
  }
  resolve();
}

// Keywords match the whole first word: `service db` is a declaration, while `db:R -- L:api` has
// the first word `db:R` and falls through to edge().
void Parser::statement(std::string_view st, size_t at, uint32_t line) {
  const size_t blank = st.find_first_of(" \t");
  const std::string_view word = st.substr(0, blank);
  std::string_view rest = blank == npos ? std::string_view() : st.substr(blank);
  while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
  if (word == "junction") return declaration(kJunction, word, rest, at, line);
  if (word == "service") return declaration(kService, word, rest, at, line);
  if (word == "group") return declaration(kGroup, word, rest, at, line);
  if (word == "align") {
    const size_t gap = rest.find_first_of(" \t");
    LumardDiagramElement e = element(kAlignment, line);
    e.id = b_.string(rest.substr(0, gap));
    e.label = b_.string(gap == npos ? std::string_view() : trimBlanks(rest.substr(gap)));
    b_.add(e);
    return;
  }
  if (word == "title") {
    LumardDiagramElement e = element(LUMARD_DIAGRAM_TITLE, line);
    e.label = b_.string(rest);
    b_.add(e);
    return;
  }
  if (const auto acc = accessibilityLine(st)) {
    LumardDiagramElement e = element(acc->kind, line);
    e.label = b_.string(acc->text);
    b_.add(e);
    return;
  }
  edge(st, at, line);
}

// `db(disk)[Main] in api` gives id `db`, icon `disk`, title `Main` and parent `api`. The parent is
// cut off first; the id is then what stands before the first bracket found.
void Parser::declaration(uint8_t kind, std::string_view keyword, std::string_view rest, size_t at, uint32_t line) {
  std::string_view decl = rest, parent;
  // The parent's " in " comes after the icon and the title, which may say
  // "Sign in" themselves.
  size_t tail = 0;
  // `tail` is where the icon and title end. A missing `)` makes it the full length, so no parent
  // is split off and the bracket error below is reported.
  if (const size_t open = rest.find('('); open != npos) tail = std::min(rest.find(')', open + 1), rest.size());
  // For `login[Sign in here]` tail becomes 19, and the " in " at 10 is not taken for a parent.
  // Without a `]`, rfind gives npos and the + 1 wraps to 0, so max keeps the old tail.
  if (const size_t open = rest.find('[', tail); open != npos) tail = std::max(tail, rest.rfind(']') + 1);
  size_t in = rest.rfind(" in ");
  if (in != npos && in < tail) in = npos;
  const bool hasParent = in != npos;
  if (hasParent) {
    parent = trimBlanks(rest.substr(in + 4));
    decl = trimBlanks(rest.substr(0, in));
  }
  std::string_view icon, title;
  bool hasTitle = false;
  size_t search = 0, idEnd = decl.size();
  if (const size_t open = decl.find('('); open != npos) {
    const size_t close = decl.find(')', open + 1);
    if (close == npos) fail(at, "`(` is never closed");
    icon = decl.substr(open + 1, close - open - 1);
    // The title is looked for after the icon, so a `[` inside the parentheses does not open one.
    search = close + 1;
    idEnd = open;
  }
  if (const size_t open = decl.find('[', search); open != npos) {
    const size_t close = decl.rfind(']');
    if (close == npos || close < open) fail(at, "`[` is never closed");
    title = text::trim(decl.substr(open + 1, close - open - 1));
    if (title.size() >= 2 && title.front() == '"' && title.back() == '"') title = title.substr(1, title.size() - 2);
    if (title.size() >= 2 && title.front() == '`' && title.back() == '`') title = title.substr(1, title.size() - 2);
    hasTitle = true;
    if (idEnd == decl.size()) idEnd = open;
  }
  const std::string_view id = trimBlanks(decl.substr(0, idEnd));
  if (id.empty()) fail(at, mermaid::message(arena_, "`", keyword, "` needs an id"));
  LumardDiagramElement e = element(kind, line);
  e.id = b_.string(id);
  if (hasTitle) e.label = text::decodeInto(b_, title);
  e.style = b_.string(icon);
  const uint32_t index = b_.add(e);
  // A repeated id overwrites the entry while both elements stay; as names are resolved after the
  // last line, they then refer to the later element. Groups, services and junctions share this one
  // map.
  ids_[id] = index;
  if (hasParent) parents_.push_back({index, parent, at});
}

// `db{group}:R <--[reads]--> L:api` is split at its first and last colon, leaving `R <--[reads]-->
// L` in the middle. Side R is 2 and L is 1, so shape is 1 | 2 << 4 = 33; the two arrowheads and
// the mark on `db` give flags 1 + 2 + 4 = 7, and the label is `reads`.
void Parser::edge(std::string_view st, size_t at, uint32_t line) {
  const size_t first = st.find(':');
  if (first == npos) fail(at, mermaid::message(arena_, "not an architecture statement: `", excerpt(st), "`"));
  const size_t last = st.rfind(':');
  if (last == first) fail(at, "an edge is `a:R --> L:b`");
  std::string_view from = trimBlanks(st.substr(0, first));
  std::string_view to = trimBlanks(st.substr(last + 1));
  const std::string_view middle = trimBlanks(st.substr(first + 1, last - first - 1));
  constexpr std::string_view kSides = "an edge side is L, R, T, or B";
  // Two bytes at least, so that front and back are separate letters and `size() - 2` below cannot
  // wrap.
  if (middle.size() < 2) fail(at, kSides);
  const int source = sideCode(middle.front()), target = sideCode(middle.back());
  if (source < 0 || target < 0) fail(at, kSides);
  const std::string_view body = trimBlanks(middle.substr(1, middle.size() - 2));
  LumardDiagramElement e = element(kEdge, line);
  e.shape = uint8_t(target | source << 4);
  if (!body.empty() && body.front() == '<') e.flags |= 1;
  if (!body.empty() && body.back() == '>') e.flags |= 2;
  if (const size_t open = body.find('['); open != npos) {
    const size_t close = body.rfind(']');
    const size_t end = close == npos || close < open ? body.size() : close;
    e.label = b_.string(body.substr(open + 1, end - open - 1));
  }
  if (dropGroupMark(from)) e.flags |= 4;
  if (dropGroupMark(to)) e.flags |= 8;
  edges_.push_back({b_.add(e), from, to, at});
}

uint32_t Parser::lookup(std::string_view name, std::string_view before, size_t at) {
  const auto it = ids_.find(name);
  if (it == ids_.end()) fail(at, mermaid::message(arena_, before, name, "`"));
  return it->second;
}

// Parents come first because rejectLoops() climbs the finished links. A loop is thus reported
// ahead of an unknown edge end.
void Parser::resolve() {
  for (const PendingParent &p : parents_) b_[p.element].parent = lookup(p.name, "no group named `", p.at);
  rejectLoops();
  for (const PendingEdge &e : edges_) {
    b_[e.element].a = lookup(e.from, "no service named `", e.at);
    b_[e.element].b = lookup(e.to, "no service named `", e.at);
  }
}

// The layout climbs parent chains, so an item inside itself (directly or
// through others) is refused. Each chain is walked once: items already
// known to reach the top are not climbed again.
void Parser::rejectLoops() {
  enum : uint8_t { kUnseen, kClimbing, kDone };
  const uint32_t n = b_.count();
  std::pmr::vector<uint8_t> mark(n, kUnseen, arena_);
  // Start of the declaring line per element, for the error. Every member of a loop has a parent
  // and so an entry here.
  std::pmr::vector<size_t> lineOf(n, 0, arena_);
  for (const PendingParent &p : parents_) lineOf[p.element] = p.at;
  for (const PendingParent &p : parents_) {
    uint32_t i = p.element;
    // Stops at the top (kNone), at an item cleared by an earlier climb (kDone), or at one marked
    // in this climb, which means the chain has closed on itself.
    while (i != kNone && mark[i] == kUnseen) {
      mark[i] = kClimbing;
      i = b_[i].parent;
    }
    if (i != kNone && mark[i] == kClimbing) {
      // A loop through i: blame its item declared first.
      uint32_t first = i;
      for (uint32_t j = b_[i].parent; j != i; j = b_[j].parent) first = std::min(first, j);
      const LumardDiagramElement &e = b_[first];
      const std::string_view id(b_.pool.data() + e.id.off, e.id.len);
      fail(lineOf[first], mermaid::message(arena_, "`", id, "` is inside itself"));
    }
    // Clears this climb's marks before the next starts; left as kClimbing, they would make a
    // sibling under the same group look like a loop.
    for (uint32_t j = p.element; j != kNone && mark[j] == kClimbing; j = b_[j].parent) mark[j] = kDone;
  }
}

}  // namespace

// Reads from offset `at` to the end of the text. Stop is caught here, so a caller learns of a
// syntax failure from `outcome`.
void parse(Outcome &outcome, Builder &builder, const Source &source, size_t at, uint8_t) {
  Parser p(outcome, builder, source, at);
  try {
    p.parseAll();
  } catch (const Stop &) {
    // The failure is recorded; the elements before it stay.
  }
}

}  // namespace lumard::mermaid::architecture
