// Sankey, treemap, packet and Venn diagrams: one line scanner for the four
// (titles and accessible texts in every mode), each mode with its own line
// grammar. A line is one statement; the first line that cannot be read ends
// the parse at its column 1.
#include <memory_resource>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mermaid/number.h"
#include "mermaid/parsers.h"
#include "mermaid/statement.h"
#include "mermaid/text.h"

namespace lumard::mermaid::figures {

namespace {

constexpr size_t npos = std::string_view::npos;

enum Mode : uint8_t { kSankey = 0, kTreemap = 1, kPacket = 2, kVenn = 3 };

struct Stop {};

// One statement line: its text without leading and trailing blanks, where
// it starts in the source, its number and its indentation (a tab counts 4).
struct Line {
  std::string_view text;
  size_t start;
  uint32_t number;
  size_t indent;
};

using Names = std::pmr::unordered_map<std::pmr::string, uint32_t>;

class Parser {
 public:
  Parser(Outcome &outcome, Builder &builder, const Source &source, uint8_t mode)
      : outcome_(outcome), b_(builder), src_(source), mode_(mode & 3), names_(builder.arena()),
        nesting_(builder.arena()) {}

  void parseAll(size_t at);

 private:
  [[noreturn]] void fail(std::string_view message) {
    outcome_.fail(src_, line_.start, message);
    throw Stop{};
  }
  [[noreturn]] void failQuoting(std::string_view before, std::string_view piece, std::string_view after) {
    fail(mermaid::message(b_.arena(), before, piece, after));
  }
  bool meta(std::string_view st);
  void sankey(std::string_view st);
  void treemap(std::string_view st);
  void packet(std::string_view st);
  void venn(std::string_view st);
  uint32_t add(uint8_t kind, std::string_view label, std::string_view id = {}, std::string_view style = {});
  uint32_t sankeyNode(std::string_view name);

  Outcome &outcome_;
  Builder &b_;
  const Source &src_;
  uint8_t mode_;
  Line line_{};
  Names names_;                                       // Sankey nodes; Venn sets and texts
  std::pmr::vector<std::pair<size_t, uint32_t>> nesting_;  // treemap: (indentation, node)
  uint64_t nextBit_ = 0;                              // packet: may pass 2^32 - 1 after the last bit
  uint32_t current_ = kNone;                          // Venn: the last set or union
};

uint32_t Parser::add(uint8_t kind, std::string_view label, std::string_view id, std::string_view style) {
  LumardDiagramElement e = element(kind, line_.number);
  e.id = b_.string(id);
  e.label = b_.string(label);
  e.style = b_.string(style);
  return b_.add(e);
}

void Parser::parseAll(size_t at) {
  const std::string_view s = src_.text;
  const size_t header = s.find('\n', at);
  if (header == npos) return;
  for (size_t pos = header + 1; pos < s.size();) {
    const size_t lf = s.find('\n', pos);
    const size_t end = lf == npos ? s.size() : lf;
    std::string_view text = s.substr(pos, end - pos);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    size_t indent = 0;
    while (!text.empty() && isBlank(text.front())) {
      indent += text.front() == '\t' ? 4 : 1;
      text.remove_prefix(1);
    }
    line_ = {text, pos, src_.line(pos), indent};
    pos = lf == npos ? s.size() : lf + 1;
    if (text.empty()) continue;
    try {
      if (meta(text)) continue;
      switch (mode_) {
        case kSankey: sankey(text); break;
        case kTreemap: treemap(text); break;
        case kPacket: packet(text); break;
        default: venn(text); break;
      }
    } catch (const TooLarge &) {
      fail(kTooLarge);
    }
  }
}

// Titles and accessible texts, in every mode; the word must stand alone, so
// a row "titles,Books,3" or a leaf "titles: 5" stays data. An accessible
// text without a colon adds nothing.
bool Parser::meta(std::string_view st) {
  const std::optional<MetaLine> found = metaLine(st, true);
  if (found && found->kind) add(found->kind, found->text);
  return found.has_value();
}

// --- Sankey: CSV rows of source, target and value.

// The fields of a CSV row, quotes resolved; stops collecting past `most`
// fields (the count still says there were more).
struct Fields {
  std::pmr::vector<std::pmr::string> items;
  size_t count = 0;
};

Fields splitRow(std::string_view row, size_t most, std::pmr::memory_resource *arena) {
  Fields out{std::pmr::vector<std::pmr::string>(arena)};
  size_t at = 0;
  for (;;) {
    std::pmr::string field(arena);
    size_t next;  // where the comma after this field stands, or npos
    if (at < row.size() && row[at] == '"') {
      size_t i = at + 1;
      for (; i < row.size(); ++i) {
        if (row[i] != '"') continue;
        if (i + 1 < row.size() && row[i + 1] == '"') {
          field.append(row.substr(at + 1, i + 1 - (at + 1)));
          at = i + 1;
          ++i;
          continue;
        }
        break;
      }
      field.append(row.substr(at + 1, std::min(i, row.size()) - (at + 1)));
      next = i < row.size() ? row.find(',', i) : npos;
    } else {
      next = row.find(',', at);
      field.assign(row.substr(at, next == npos ? npos : next - at));
    }
    if (++out.count <= most) out.items.push_back(std::move(field));
    if (next == npos) return out;
    at = next + 1;
  }
}

uint32_t Parser::sankeyNode(std::string_view name) {
  std::pmr::string key(name, b_.arena());
  if (const auto found = names_.find(key); found != names_.end()) return found->second;
  const uint32_t index = add(0, name);
  names_.emplace(std::move(key), index);
  return index;
}

void Parser::sankey(std::string_view st) {
  const Fields row = splitRow(st, 3, b_.arena());
  if (row.count != 3) fail("a Sankey row is `source,target,value`");
  // The value first: a row that fails leaves no node behind.
  const std::string_view number = trimBlanks(row.items[2]);
  const std::optional<float> value = readFigureNumber(number);
  if (!value) failQuoting("`", row.items[2], "` isn't a number");
  LumardDiagramElement link = element(1, line_.number);
  link.a = sankeyNode(trimBlanks(row.items[0]));
  link.b = sankeyNode(trimBlanks(row.items[1]));
  link.value = *value;
  link.style = b_.string(exactText(*readExactFigureNumber(number), *value).view());
  b_.add(link);
}

// --- Treemap: nodes nested by indentation, and class definitions.

void Parser::treemap(std::string_view st) {
  if (st.starts_with("classDef ")) {
    const std::string_view rest = trimBlanks(st.substr(9));
    const size_t gap = rest.find_first_of(" \t");
    const std::string_view name = rest.substr(0, gap);
    add(1, {}, name, gap == npos ? std::string_view() : trimSet(rest.substr(gap), " \t;"));
    return;
  }
  std::string_view node = st, className;
  if (const size_t marker = st.find(":::"); marker != npos) {
    className = trimBlanks(st.substr(marker + 3));
    node = st.substr(0, marker);
    while (!node.empty() && isBlank(node.back())) node.remove_suffix(1);
  }
  // A quoted name may hold colons: the value's colon comes after its quote.
  size_t from = 0;
  if (node.size() > 1 && node.front() == '"') {
    const size_t close = node.find('"', 1);
    from = close == npos ? 0 : close;
  }
  std::string_view name = node;
  uint8_t flags = 0;
  float value = 0;
  ExactText exact;
  if (const size_t colon = node.find(':', from); colon != npos) {
    name = trimBlanks(node.substr(0, colon));
    const std::string_view after = node.substr(colon + 1);
    const std::optional<float> read = readFigureNumber(trimBlanks(after));
    if (!read) failQuoting("`", after, "` isn't a number");
    value = *read;
    exact = exactText(*readExactFigureNumber(trimBlanks(after)), *read);
    flags = 1;
  }
  while (!nesting_.empty() && nesting_.back().first >= line_.indent) nesting_.pop_back();
  LumardDiagramElement e = element(0, line_.number);
  e.parent = nesting_.empty() ? kNone : nesting_.back().second;
  e.label = b_.string(unquote(name));
  e.id = b_.string(className);
  e.style = b_.string(exact.view());
  e.flags = flags;
  e.value = value;
  nesting_.emplace_back(line_.indent, b_.add(e));
}

// --- Packet: bit fields, "start-end: label" or "+count: label".

void Parser::packet(std::string_view st) {
  const size_t colon = st.find(':');
  if (colon == npos) fail("a packet field is `start-end: \"label\"`");
  const std::string_view spec = trimBlanks(st.substr(0, colon));
  const std::string_view label = unquote(trimBlanks(st.substr(colon + 1)));
  uint64_t first, last;
  if (spec.starts_with('+')) {
    const std::optional<uint32_t> count = readBitNumber(spec.substr(1));
    if (!count) failQuoting("`", spec, "` isn't a bit count");
    // In 64 bits: a count past the last bit number fails instead of wrapping.
    first = nextBit_;
    last = first + std::max<uint64_t>(*count, 1) - 1;
    if (last > 0xFFFFFFFFull) failQuoting("`", spec, "` isn't a bit count");
  } else if (const size_t hyphen = spec.find('-'); hyphen != npos) {
    const std::optional<uint32_t> low = readBitNumber(spec.substr(0, hyphen));
    const std::optional<uint32_t> high = readBitNumber(spec.substr(hyphen + 1));
    if (!low || !high) failQuoting("`", spec, "` isn't a bit range");
    first = *low;
    last = *high;
  } else {
    const std::optional<uint32_t> bit = readBitNumber(spec);
    if (!bit) failQuoting("`", spec, "` isn't a bit number");
    first = last = *bit;
  }
  if (last < first) fail("a field's last bit comes before its first");
  LumardDiagramElement e = element(0, line_.number);
  e.value = float(first);
  e.a = uint32_t(last);
  e.b = uint32_t(first);  // exact: a float holds whole numbers exactly only up to 2^24
  e.label = b_.string(label);
  b_.add(e);
  nextBit_ = last + 1;
}

// --- Venn: sets, unions of sets, texts placed in them, and styles.

void Parser::venn(std::string_view st) {
  const size_t gap = st.find_first_of(" \t");
  const std::string_view keyword = st.substr(0, gap);
  const std::string_view rest = gap == npos ? std::string_view() : trimBlanks(st.substr(gap));
  if (keyword == "style") {
    const size_t end = rest.find_first_of(" \t");
    add(3, {}, rest.substr(0, end), end == npos ? std::string_view() : trimSet(rest.substr(end), " \t;"));
    return;
  }
  if (keyword != "set" && keyword != "union" && keyword != "text")
    failQuoting("not a Venn statement: `", excerpt(st), "`");

  std::string_view name = rest;
  std::optional<std::string_view> bracketed;
  if (const size_t open = rest.find('['); open != npos) {
    const size_t close = rest.rfind(']');
    const std::string_view inside =
        close == npos || close < open ? rest.substr(open + 1) : rest.substr(open + 1, close - open - 1);
    bracketed = unquote(trimBlanks(inside));
    name = trimBlanks(rest.substr(0, open));
  }
  float value = 0;
  if (const size_t colon = name.find(':'); colon != npos) {
    value = readFigureNumber(trimBlanks(name.substr(colon + 1))).value_or(0);
    name = trimBlanks(name.substr(0, colon));
  }
  LumardDiagramElement e = element(0, line_.number);
  e.id = b_.string({});
  e.style = b_.string({});
  if (keyword == "set") {
    e.id = b_.string(name);
    e.label = text::decodeInto(b_, text::trim(bracketed.value_or(name)));
    e.value = value;
    current_ = b_.add(e);
    names_.insert_or_assign(std::pmr::string(name, b_.arena()), current_);
  } else if (keyword == "union") {
    e.kind = 1;
    const uint32_t start = uint32_t(b_.pool.size());
    for (size_t from = 0;;) {
      const size_t comma = name.find(',', from);
      const std::string_view member = trimBlanks(name.substr(from, comma == npos ? npos : comma - from));
      if (!member.empty()) {
        if (!names_.contains(std::pmr::string(member, b_.arena())))
          failQuoting("no set named `", member, "`");
        if (b_.pool.size() > start) b_.pool.push_back(',');
        b_.pool.append(member);
        b_.checkPool();
      }
      if (comma == npos) break;
      from = comma + 1;
    }
    e.id = b_.since(start);
    e.label = text::decodeInto(b_, text::trim(bracketed.value_or(std::string_view())));
    e.value = value;
    current_ = b_.add(e);
  } else {
    e.kind = 2;
    e.parent = current_;
    const std::string_view id = bracketed ? name : std::string_view();
    e.id = b_.string(id);
    e.label = text::decodeInto(b_, text::trim(bracketed ? *bracketed : unquote(name)));
    const uint32_t index = b_.add(e);
    if (!id.empty()) names_.insert_or_assign(std::pmr::string(id, b_.arena()), index);
  }
}

}  // namespace

void parse(Outcome &outcome, Builder &builder, const Source &source, size_t at, uint8_t mode) {
  Parser p(outcome, builder, source, mode);
  try {
    p.parseAll(at);
  } catch (const Stop &) {
    // The failure is recorded; the elements before it stay.
  }
}

}  // namespace lumard::mermaid::figures
