// Flowchart nodes: ids, the lookup every statement uses, bracket shapes,
// labels, suffixes (class, property block, stereotype) and node groups.
#include <string_view>

#include "mermaid/flowchart.h"
#include "mermaid/text.h"

namespace lumard::mermaid::flowchart {

namespace {

struct Opener {
  std::string_view open, close;
  uint8_t code;
};

// Tried in order after the slanted and "[|" forms.
constexpr Opener kOpeners[] = {
    {"(((", ")))", 13}, {"((", "))", 5}, {"(-", "-)", 14}, {"([", "])", 2}, {"(", ")", 1},
    {"[[", "]]", 3},    {"[(", ")]", 4}, {"{{", "}}", 8}, {"{", "}", 7},   {">", "]", 6},
};

// Takes a position rather than a byte because `:`, `=` and `-` depend on what follows. In `a-b`
// the hyphen belongs to the id, while in `a-->b` it does not and the id is `a`. Bytes from 0x80 up
// are accepted, so UTF-8 names pass whole.
bool idByte(std::string_view s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c >= 0x80 || isAlnum(char(c))) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '\'': case '*': case '+': case '.': case '/': case '?':
    case '\\': case '_': case '`':
      return true;
    case ':':
      return s.substr(i, 3) != ":::";
    case '=':
    case '-': {
      if (i + 1 >= s.size()) return false;
      const char next = s[i + 1];
      if (next == '\0' || isSeparator(next)) return false;
      if (c == '=') return next != '=';
      return next != '-' && next != '.' && next != '>';
    }
    default:
      return false;
  }
}

}  // namespace

std::string_view Parser::nodeId() {
  const size_t start = pos_;
  while (pos_ < n_ && idByte(s_, pos_)) ++pos_;
  return s_.substr(start, pos_ - start);
}

// Nodes are looked up before subgraphs, so a name held by both means the node. An unknown id
// becomes a node labelled with its id and flagged kImplicit until node() reads it. The map stores
// the view itself as its key, so the bytes behind `id` must outlive the map.
uint32_t Parser::nodeOrSubgraph(std::string_view id) {
  if (auto it = nodes_.find(id); it != nodes_.end()) return it->second;
  if (auto it = subgraphs_.find(id); it != subgraphs_.end()) return it->second;
  LumardDiagramElement e = element(kNode, line());
  e.flags = kImplicit;
  e.id = e.label = b_.string(id);
  const uint32_t index = b_.add(e);
  nodes_.emplace(id, index);
  return index;
}

uint32_t Parser::node() {
  const size_t start = pos_;
  std::string_view id = nodeId();
  if (id.empty()) expectedNode(start);
  const uint32_t index = nodeOrSubgraph(id);
  if (b_[index].kind == kNode) {
    // This reference must stay inside the block: suffixes() can add elements, which may move the
    // vector, so the later steps take the index.
    LumardDiagramElement &n = b_[index];
    n.flags &= uint8_t(~kImplicit);
    if (global_) n.flags |= kGlobal;
    if (!open_.empty() && !(n.flags & kGlobal)) {
      // A node only moves deeper: from no subgraph, or from an ancestor of
      // the innermost open one (an open subgraph below it), into it.
      const uint32_t t = open_.back();
      // With S1 open and S2 open inside it, a node parented to S1 moves to S2; a node whose parent
      // is not in openSet_ keeps that parent.
      if (n.parent == kNone || (n.parent != t && openSet_.count(n.parent))) n.parent = t;
    }
  }

  // Bracket forms, right after the id.
  if (startsWith("[/") || startsWith("[\\")) {
    const char first = s_[pos_ + 1];
    const size_t from = pos_ + 2;
    // The search starts after the opening pair, so the slash of `[/]` cannot also close it. First
    // and last slash together choose the code: two `/` give 9, two `\` give 10, `/` then `\` gives
    // 11, `\` then `/` gives 12.
    size_t i = from;
    while (i + 1 < n_ && !((s_[i] == '/' || s_[i] == '\\') && s_[i + 1] == ']')) ++i;
    if (i + 1 >= n_) fail(from, "a shape opened here is never closed");
    const char last = s_[i];
    const uint8_t code = first == '/' ? (last == '/' ? 9 : 11) : (last == '\\' ? 10 : 12);
    setLabel(index, s_.substr(from, i - from), code);
    pos_ = i + 2;
  } else if (startsWith("[|")) {
    // In `[|k:v|text]` the part between the bars is passed over and `text` becomes the label.
    const size_t bar = s_.find('|', pos_ + 2);
    if (bar == std::string_view::npos) fail(pos_, "unclosed `[|`");
    pos_ = bar + 1;
    shapeText(index, pos_, "]", 0);
  } else {
    bool matched = false;
    // Longer openers stand before their prefixes, or `((a))` would match `(` and keep brackets in
    // its label. The break matters because shapeText() has moved pos_ past the shape, and the
    // remaining openers would be tried on what follows.
    for (const Opener &o : kOpeners) {
      if (!startsWith(o.open)) continue;
      pos_ += o.open.size();
      shapeText(index, pos_, o.close, o.code);
      matched = true;
      break;
    }
    // With no bracket at all setLabel() is not called, so a later bare `A` keeps the text given by
    // an earlier `A[Text]`.
    if (!matched && startsWith("[")) {
      ++pos_;
      shapeText(index, pos_, "]", 0);
    }
  }
  suffixes(index);
  return index;
}

// The closer counts only outside double quotes and at depth 0. In `A[f(x)]` the `(` raises depth
// to 1 and the `)` lowers it to 0, so `]` closes and the label is `f(x)`.
void Parser::shapeText(uint32_t element, size_t openerEnd, std::string_view closer, uint8_t code) {
  bool quoted = false;
  size_t depth = 0;
  for (size_t i = openerEnd; i < n_; ++i) {
    const char c = s_[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (depth == 0 && s_.substr(i, closer.size()) == closer) {
      setLabel(element, s_.substr(openerEnd, i - openerEnd), code);
      pos_ = i + closer.size();
      return;
    }
    if (c == '(' || c == '[' || c == '{') ++depth;
    // A stray closing bracket at depth 0 is plain text; testing depth keeps the unsigned count
    // from wrapping.
    if ((c == ')' || c == ']' || c == '}') && depth) --depth;
  }
  fail(openerEnd, message(arena_, "a shape opened here is never closed with `", closer, "`"));
}

void Parser::setLabel(uint32_t element, std::string_view raw, uint8_t code) {
  bool markdown = false;
  const LumardStr text = label(raw, true, markdown);
  LumardDiagramElement &e = b_[element];
  e.label = text;
  if (e.kind != kNode) return;
  e.shape = code;
  // The old Markdown flag is cleared first, so a new plain label does not inherit it.
  e.flags = uint8_t((e.flags & ~kMarkdown) | (markdown ? kMarkdown : 0));
}

// Loops until nothing matches, so suffixes may repeat and come in any order.
void Parser::suffixes(uint32_t element) {
  for (;;) {
    if (startsWith(":::")) {
      pos_ += 3;
      const size_t end = tokenEnd(pos_);
      LumardDiagramElement e = mermaid::element(kClassAssign, line());
      e.a = element;
      e.id = b_.string(s_.substr(pos_, end - pos_));
      b_.add(e);
      pos_ = end;
      continue;
    }
    if (startsWith("@{")) {
      propertyBlock(element);
      continue;
    }
    if (dialect_ == 2) {
      // Blanks may stand before `<<`; when it does not follow, pos_ goes back so the caller still
      // sees them.
      const size_t keep = pos_;
      skipInline();
      if (startsWith("<<")) {
        const size_t close = s_.find(">>", pos_ + 2);
        if (close == std::string_view::npos) fail(pos_, "`<<` is never closed");
        std::string_view inner = s_.substr(pos_ + 2, close - pos_ - 2);
        while (!inner.empty() && (inner.front() == ' ' || inner.front() == '\t')) inner.remove_prefix(1);
        while (!inner.empty() && (inner.back() == ' ' || inner.back() == '\t')) inner.remove_suffix(1);
        property(element, "stereotype", inner, line());
        pos_ = close + 2;
        continue;
      }
      pos_ = keep;
    }
    return;
  }
}

void Parser::propertyBlock(uint32_t element) {
  const size_t at = pos_;
  size_t close = pos_ + 2;
  bool quoted = false;
  for (; close < n_; ++close) {
    if (s_[close] == '"') quoted = !quoted;
    if (!quoted && s_[close] == '}') break;
  }
  if (close >= n_) fail(at, "`@{` is never closed");
  pos_ = close + 1;
  // pos_ is already past the `}`, so the properties of a block spread over several lines all get
  // the closing brace's line.
  const uint32_t ln = line();
  std::string_view block = s_.substr(at + 2, close - at - 2);
  size_t i = 0;
  while (i < block.size()) {
    while (i < block.size() && (isSeparator(block[i]) || block[i] == ',')) ++i;
    if (i >= block.size()) break;
    size_t keyEnd = i;
    while (keyEnd < block.size() && block[keyEnd] != ':' && block[keyEnd] != ',' && block[keyEnd] != '\n') ++keyEnd;
    std::string_view key = block.substr(i, keyEnd - i);
    while (!key.empty() && isInlineSpace(key.front())) key.remove_prefix(1);
    while (!key.empty() && isInlineSpace(key.back())) key.remove_suffix(1);
    if (keyEnd >= block.size() || block[keyEnd] != ':') {
      i = keyEnd;
      continue;
    }
    size_t v = keyEnd + 1;
    while (v < block.size() && (block[v] == ' ' || block[v] == '\t')) ++v;
    std::string_view value;
    if (v < block.size() && (block[v] == '"' || block[v] == '\'')) {
      // A quoted value ends at the kind of quote that opened it and may hold commas; one left open
      // runs to the end of the block.
      const size_t end = block.find(block[v], v + 1);
      const size_t stop = end == std::string_view::npos ? block.size() : end;
      value = block.substr(v + 1, stop - v - 1);
      i = stop == block.size() ? stop : stop + 1;
    } else {
      size_t end = v;
      while (end < block.size() && block[end] != ',' && block[end] != '\n') ++end;
      value = block.substr(v, end - v);
      while (!value.empty() && isInlineSpace(value.front())) value.remove_prefix(1);
      while (!value.empty() && isInlineSpace(value.back())) value.remove_suffix(1);
      i = end;
    }
    LumardDiagramElement &target = b_[element];
    if (key == "label" && target.kind != kEdge) {
      // The value reader already took a quoted value's quotes, so the
      // backquotes that mark Markdown may stand outermost here.
      text::Unquoted u = text::unquote(value);
      if (!u.markdown && u.text.size() >= 2 && u.text.front() == '`' && u.text.back() == '`') {
        u.text = u.text.substr(1, u.text.size() - 2);
        u.markdown = true;
      }
      const LumardStr decoded = text::decodeInto(b_, u.text);
      LumardDiagramElement &n = b_[element];
      n.label = decoded;
      if (u.markdown && n.kind == kNode) n.flags |= kMarkdown;
    } else if (key == "shape" && target.kind == kNode) {
      // 0xFF lies outside the bracket codes 0 to 14; the shape's name itself goes to property()
      // below.
      target.shape = 0xFF;
    }
    property(element, key, value, ln);
  }
}

// Appends one index per node of `A & B & C`, repeats included. After an `&` a node must follow, or
// node() ends the parse.
void Parser::nodeGroup(std::pmr::vector<uint32_t> &out) {
  out.push_back(node());
  for (;;) {
    const size_t keep = pos_;
    skipInline();
    if (at(pos_) != '&' || pos_ >= n_) {
      pos_ = keep;
      return;
    }
    ++pos_;
    skipInline();
    out.push_back(node());
  }
}

}  // namespace lumard::mermaid::flowchart
