// Tree views: one node a line, nested by indentation (a tab counts four
// columns). A node is a folder when its label ends in "/" or anything is
// nested under it; " icon(name)" at the end names its symbol.
#include <memory_resource>
#include <vector>

#include "mermaid/parsers.h"
#include "mermaid/statement.h"

namespace lumard::mermaid::treeview {

namespace {

enum : uint8_t { kNode = 0 };
// Bits of an element's `flags`; a node can carry both.
enum : uint8_t { kFolder = 1, kIcon = 2 };

constexpr size_t npos = std::string_view::npos;

// A node that later lines may still nest under. From the bottom of the stack to the top, indents
// strictly increase, so each entry is the parent of the one above it.
struct Open {
  uint64_t indent;
  uint32_t element;
};

std::string_view trimEnd(std::string_view s) {
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

class Parser {
 public:
  Parser(Builder &builder) : b_(builder), stack_(builder.arena()) {}

  void line(std::string_view text, uint32_t number);

 private:
  void node(std::string_view content, uint64_t indent, uint32_t number);

  Builder &b_;
  std::pmr::vector<Open> stack_;
};

void Parser::line(std::string_view text, uint32_t number) {
  while (!text.empty() && (isBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  uint64_t indent = 0;
  size_t i = 0;
  // A tab adds a flat four rather than moving to the next tab stop, so a space and a tab make 5.
  for (; i < text.size() && isBlank(text[i]); ++i) indent += text[i] == '\t' ? 4 : 1;
  const std::string_view content = text.substr(i);
  if (content.empty()) return;
  // These lines leave the stack alone, so nesting carries on across them whatever their indent.
  if (content.size() >= 8 && (content.starts_with("accTitle") || content.starts_with("accDescr"))) {
    LumardDiagramElement e =
        element(content[3] == 'T' ? LUMARD_DIAGRAM_ACC_TITLE : LUMARD_DIAGRAM_ACC_DESCR, number);
    e.label = b_.string(trimBlanksAndColons(content.substr(8)));
    b_.add(e);
    return;
  }
  node(content, indent, number);
}

void Parser::node(std::string_view content, uint64_t indent, uint32_t number) {
  LumardDiagramElement e = element(kNode, number);
  std::string_view label = content;
  if (content.back() == ')') {
    // The last " icon(" wins. In "src icon(folder)" it is found at 3, so the name is the 6 bytes
    // from 9 and the label is "src".
    if (const size_t icon = content.rfind(" icon("); icon != npos) {
      e.style = b_.string(content.substr(icon + 6, content.size() - 1 - (icon + 6)));
      e.flags |= kIcon;
      label = trimEnd(content.substr(0, icon));
    }
  }
  // Quotes go only after the icon is cut off, since until then the closing quote isn't the last
  // byte.
  label = unquote(label);
  if (label.size() >= 2 && label.back() == '/') e.flags |= kFolder;
  while (!stack_.empty() && stack_.back().indent >= indent) stack_.pop_back();
  // Equal or deeper entries are gone, so the top is the parent: after indents 0 and 4, a line at 2
  // lands under the 0. The parent was added before its child was known, hence the late folder
  // flag.
  if (!stack_.empty()) {
    e.parent = stack_.back().element;
    b_[e.parent].flags |= kFolder;
  }
  e.label = b_.string(label);
  const uint32_t index = b_.add(e);
  stack_.push_back({indent, index});
}

}  // namespace

void parse(Outcome &outcome, Builder &builder, const Source &source, size_t at, uint8_t) {
  const std::string_view s = source.text;
  const size_t n = s.size();
  Parser parser(builder);
  // No header is skipped here: the text at `at` is read as the first line.
  size_t pos = at;
  while (pos < n) {
    const size_t start = pos;
    const size_t lf = s.find('\n', start);
    const size_t end = lf == npos ? n : lf;
    pos = lf == npos ? n : lf + 1;
    try {
      parser.line(s.substr(start, end - start), source.line(start));
    } catch (const TooLarge &) {
      outcome.fail(source, start, kTooLarge);
      return;
    }
  }
}

}  // namespace lumard::mermaid::treeview
