// Outline diagrams (mind maps, kanban boards, Ishikawa diagrams): every
// non-blank line is a node placed by its indentation; icon, class and
// accessibility lines attach to the node above. Nothing is a syntax error.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "mermaid/parsers.h"
#include "mermaid/statement.h"
#include "mermaid/text.h"

namespace lumard::mermaid::outline {

namespace {

// Reads a diagram one line at a time and appends its nodes and their attributes as flat elements
// linked by index. The parse loop measures each line's indentation and hands the trimmed text to
// the Parser, which either attaches it to the latest node or splits it into metadata, classes,
// shape and label for a new one. A stack of still open ancestors turns indentation into parent
// links. A node is added before its attributes, because they refer to its index.
constexpr size_t npos = std::string_view::npos;
constexpr uint8_t kNode = 0;
constexpr uint8_t kAttribute = 1;
// Depth lives in one byte of the element, so it stops growing here instead of wrapping to 0.
constexpr uint8_t kMaxDepth = 254;

struct Delimiters {
  std::string_view open, close;
  uint8_t shape;
};

// Tried in order: the first pair that fits wins.
constexpr Delimiters kShapes[] = {
    {"((", "))", 3}, {"))", "((", 4}, {"{{", "}}", 6}, {")", "(", 5}, {"(", ")", 2}, {"[", "]", 1},
};

std::string_view trimEnd(std::string_view s) {
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Trimmed of blanks, then of double and single quotes, at both ends.
std::string_view trimValue(std::string_view s) {
  // Blanks go first so that outer quotes become the end characters; blanks inside the quotes stay,
  // and the quotes need not pair up.
  s = text::trim(s);
  auto quote = [](char c) { return c == '"' || c == '\''; };
  while (!s.empty() && quote(s.front())) s.remove_prefix(1);
  while (!s.empty() && quote(s.back())) s.remove_suffix(1);
  return s;
}

// The four HTML entities a node text may carry, replaced in one pass.
std::pmr::string entities(std::string_view in, std::pmr::memory_resource *arena) {
  // Replaced text is not scanned again, so "&amp;lt;" gives "&lt;" and not "<".
  static constexpr std::pair<std::string_view, char> kTable[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}};
  std::pmr::string out(arena);
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    bool replaced = false;
    if (in[i] == '&') {
      for (auto [name, c] : kTable) {
        if (in.substr(i).starts_with(name)) {
          out += c;
          i += name.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += in[i++];
  }
  return out;
}

struct Shaped {
  uint8_t shape = 0;
  std::string_view id;
  std::string_view label;
};

// For "a((b))" the first pair fits at offset 1: shape 3, id "a", label "b". In "a b(c)" the id
// would hold a blank, so no pair fits and the whole text becomes the label.
Shaped shapeOf(std::string_view node) {
  for (const Delimiters &d : kShapes) {
    const size_t k = node.find(d.open);
    if (k == npos || !node.ends_with(d.close) || k + d.open.size() + d.close.size() > node.size()) continue;
    const std::string_view id = node.substr(0, k);
    if (id.find_first_of(" \t") != npos) continue;
    return {d.shape, id, node.substr(k + d.open.size(), node.size() - k - d.open.size() - d.close.size())};
  }
  return {0, {}, node};
}

struct Entry {
  uint64_t indent;
  uint32_t index;
};

class Parser {
 public:
  Parser(Builder &builder, uint8_t mode)
      : b_(builder), kanban_((mode & 3) == 1), stack_(builder.arena()) {}

  void line(std::string_view content, uint64_t indent, uint32_t lineNo) {
    if (content.size() >= 7 && content.starts_with("::icon(")) return icon(content);
    if (content.size() >= 3 && content.starts_with(":::")) {
      if (current_ != kNone) attribute(current_, "class", trimBlanks(content.substr(3)), lineNo);
      return;
    }
    // A line with either prefix never becomes a node; without a colon it is dropped.
    if (content.size() >= 8 && (content.starts_with("accTitle") || content.starts_with("accDescr")))
      return accessibility(content, lineNo);
    node(content, indent, lineNo);
  }

 private:
  void icon(std::string_view content) {
    if (current_ == kNone) return;
    std::string_view name = content.substr(7);
    // The last parenthesis ends the name, so the name may hold others; with none, the rest of the
    // line is taken.
    const size_t close = name.rfind(')');
    if (close != npos) name = name.substr(0, close);
    b_[current_].style = b_.string(trimBlanks(name));
  }

  void accessibility(std::string_view content, uint32_t lineNo) {
    const size_t colon = content.find(':');
    if (colon == npos) return;
    LumardDiagramElement e =
        element(content[3] == 'T' ? uint8_t(LUMARD_DIAGRAM_ACC_TITLE) : uint8_t(LUMARD_DIAGRAM_ACC_DESCR), lineNo);
    e.label = b_.string(trimBlanks(content.substr(colon + 1)));
    b_.add(e);
  }

  void attribute(uint32_t owner, std::string_view key, std::string_view value, uint32_t lineNo) {
    LumardDiagramElement e = element(kAttribute, lineNo);
    e.a = owner;
    e.id = b_.string(key);
    e.label = b_.string(value);
    b_.add(e);
  }

  void node(std::string_view content, uint64_t indent, uint32_t lineNo) {
    std::string_view nodeText = content, metadata;
    bool hasMetadata = false;
    // Metadata and then classes are cut off before the shape is read, since a closing delimiter
    // must end the text: "id[Task]@{ priority: high }" leaves "id[Task]".
    if (const size_t at = content.find("@{"); at != npos) {
      hasMetadata = true;
      const std::string_view after = content.substr(at + 2);
      const size_t close = content.rfind('}');
      if (close == npos) metadata = after;
      else if (close >= at + 2) metadata = content.substr(at + 2, close - at - 2);
      nodeText = trimEnd(content.substr(0, at));
    }
    std::string_view classes;
    if (const size_t at = nodeText.find(":::"); at != npos) {
      classes = trimBlanks(nodeText.substr(at + 3));
      nodeText = trimEnd(nodeText.substr(0, at));
    }
    const Shaped shaped = shapeOf(nodeText);

    LumardDiagramElement e = element(kNode, lineNo);
    e.shape = shaped.shape;
    e.label = labelOf(shaped.label, e.flags);
    // The counter moves only for nodes without an id of their own, which become n0, n1 and so on.
    e.id = shaped.id.empty() ? b_.string("n" + std::to_string(counter_++)) : b_.string(shaped.id);
    placeInTree(e, indent);
    const uint32_t index = b_.add(e);
    current_ = index;
    // Outside kanban the first node stays off the stack, so no later indentation can pop it;
    // placeInTree falls back to it when the stack runs empty.
    if (!(root_ == kNone && !kanban_)) stack_.push_back({indent, index});
    else root_ = index;

    if (!classes.empty()) attribute(index, "class", classes, lineNo);
    if (hasMetadata) metadataOf(index, metadata, lineNo);
  }

  LumardStr labelOf(std::string_view raw, uint8_t &flags) {
    // Declared at function scope because raw may view into it until decodeInto has run.
    std::pmr::string replaced(b_.arena());
    if (raw.find('&') != npos) {
      replaced = entities(raw, b_.arena());
      raw = replaced;
    }
    // Entities are already replaced here, so "&quot;" can serve as an enclosing quote. Backticks
    // count only directly inside double quotes, and set flag 1.
    raw = text::trim(raw);
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
      raw = raw.substr(1, raw.size() - 2);
      if (raw.size() >= 2 && raw.front() == '`' && raw.back() == '`') {
        raw = raw.substr(1, raw.size() - 2);
        flags |= 1;
      }
    }
    return text::decodeInto(b_, raw);
  }

  // Parent and depth from the indentation stack; in a mind map or Ishikawa
  // diagram every node after the first sits inside the root's tree.
  void placeInTree(LumardDiagramElement &e, uint64_t indent) {
    if (!kanban_ && root_ == kNone) return;
    while (!stack_.empty() && stack_.back().indent >= indent) stack_.pop_back();
    // Entries indented as far or further are gone by now. With mind map indents 0, 2, 4, 2, the
    // last node pops both 4 and 2 and lands under the root; in kanban an empty stack means a
    // top-level node.
    const uint32_t parent = !stack_.empty() ? stack_.back().index : kanban_ ? kNone : root_;
    if (parent == kNone) return;
    e.parent = parent;
    const uint8_t depth = b_[parent].extra;
    e.extra = uint8_t(std::min<int>(depth, kMaxDepth - 1) + 1);
  }

  // Each entry splits at its first colon, so " link: 'a:b' " gives key link and value a:b. Entries
  // without a colon or with an empty key are skipped.
  void metadataOf(uint32_t owner, std::string_view metadata, uint32_t lineNo) {
    while (true) {
      const size_t comma = metadata.find(',');
      const std::string_view entry = metadata.substr(0, comma);
      if (const size_t colon = entry.find(':'); colon != npos) {
        const std::string_view key = text::trim(entry.substr(0, colon));
        if (!key.empty()) attribute(owner, key, trimValue(entry.substr(colon + 1)), lineNo);
      }
      if (comma == npos) break;
      metadata.remove_prefix(comma + 1);
    }
  }

  Builder &b_;
  const bool kanban_;
  uint32_t current_ = kNone;
  uint32_t root_ = kNone;
  uint64_t counter_ = 0;
  std::pmr::vector<Entry> stack_;
};

}  // namespace

void parse(Outcome &outcome, Builder &builder, const Source &source, size_t at, uint8_t mode) {
  const std::string_view s = source.text;
  Parser parser(builder, mode);
  uint32_t lineNo = source.line(at);
  // The line number advances in the loop header so that skipped blank lines are counted too.
  for (size_t pos = at; pos < s.size(); ++lineNo) {
    const size_t end = std::min(s.find('\n', pos), s.size());
    std::string_view raw = s.substr(pos, end - pos);
    const size_t start = pos;
    pos = end + 1;
    while (!raw.empty() && (isBlank(raw.back()) || raw.back() == '\r')) raw.remove_suffix(1);
    uint64_t indent = 0;
    size_t lead = 0;
    // A tab adds a flat 4 whatever its column, so a tab and a space make 5.
    for (; lead < raw.size() && isBlank(raw[lead]); ++lead) indent += raw[lead] == '\t' ? 4 : 1;
    const std::string_view content = raw.substr(lead);
    if (content.empty()) continue;
    try {
      parser.line(content, indent, lineNo);
    } catch (const TooLarge &) {
      // Reported at the start of the line being read, as pos has already moved past it; elements
      // added earlier are not removed.
      outcome.fail(source, start, kTooLarge);
      return;
    }
  }
}

}  // namespace lumard::mermaid::outline
