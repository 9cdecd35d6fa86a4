/*
 * Turns a flat node array into one line of nested block names, so a test can compare a whole tree
 * with a single string. The array form follows first_child and next_sibling links from node 0 with
 * its own stack, taking each printed name from nameOf and asking hasShownChild whether to open a
 * parenthesis. The text form checks the encoding, runs the block pass, finishes the tree and hands
 * its nodes to the array form.
 */
#include "tree_dump.h"

#include "block_run.h"
#include "md/root.h"

namespace lumard::test {
namespace {

std::string nameOf(const LumardNode *nodes, uint32_t i) {
  const LumardNode &n = nodes[i];
  switch (n.kind) {
    case LUMARD_DOCUMENT: return "doc";
    case LUMARD_HEADING: return "h" + std::to_string(n.level);
    case LUMARD_PARAGRAPH: return "p";
    case LUMARD_QUOTE: return "quote";
    case LUMARD_LIST:
      return std::string(n.flags & LUMARD_FLAG_ORDERED ? "ol" : "ul") + (n.flags & LUMARD_FLAG_TIGHT ? "" : ":loose");
    case LUMARD_LIST_ITEM: return "li";
    case LUMARD_RULE: return "hr";
    case LUMARD_TABLE: return "table";
    case LUMARD_TABLE_ROW: return "tr";
    case LUMARD_TABLE_CELL: return nodes[n.parent].flags & LUMARD_FLAG_HEADER ? "th" : "td";
    case LUMARD_ELEMENT: return "element";
    case LUMARD_HTML_BLOCK:
    case LUMARD_CODE_BLOCK:
    case LUMARD_MATH_BLOCK: {
      // The children of these three kinds are counted as lines: a code block with two children
      // gives `code[2]`, an empty one `code[0]`.
      size_t lines = 0;
      for (uint32_t c = n.first_child; c != LUMARD_NONE; c = nodes[c].next_sibling) ++lines;
      const char *name = n.kind == LUMARD_CODE_BLOCK ? "code[" : n.kind == LUMARD_MATH_BLOCK ? "math[" : "html[";
      return name + std::to_string(lines) + "]";
    }
    default: return "?" + std::to_string(n.kind);
  }
}

bool shown(const LumardNode &n) { return n.kind < 32 && n.kind != LUMARD_UNUSED; }

// False for code, math and HTML blocks even when they have children, because nameOf has already
// put those into the line count.
bool hasShownChild(const LumardNode *nodes, uint32_t i) {
  for (uint32_t c = nodes[i].first_child; c != LUMARD_NONE; c = nodes[c].next_sibling)
    if (shown(nodes[c]) && nodes[i].kind != LUMARD_CODE_BLOCK && nodes[i].kind != LUMARD_MATH_BLOCK &&
        nodes[i].kind != LUMARD_HTML_BLOCK)
      return true;
  return false;
}

}  // namespace

std::string blockTree(const LumardNode *nodes, size_t count) {
  std::string out;
  if (count == 0) return out;
  // Iterative pre-order over the children of the document.
  std::vector<uint32_t> stack;  // next sibling to print at each open level
  // Node 0 is the root and is not printed itself; the empty check above must come before this
  // read.
  uint32_t cur = nodes[0].first_child;
  bool first = true;
  for (;;) {
    while (cur != LUMARD_NONE && !shown(nodes[cur])) cur = nodes[cur].next_sibling;
    if (cur == LUMARD_NONE) {
      if (stack.empty()) break;
      out += ')';
      cur = stack.back();
      stack.pop_back();
      first = false;
      continue;
    }
    if (!first) out += ' ';
    out += nameOf(nodes, cur);
    if (hasShownChild(nodes, cur)) {
      out += '(';
      // This may be LUMARD_NONE. When it is popped, the loop then closes the next outer level as
      // well, or ends if none is open.
      stack.push_back(nodes[cur].next_sibling);
      cur = nodes[cur].first_child;
      first = true;
    } else {
      cur = nodes[cur].next_sibling;
      first = false;
    }
  }
  return out;
}

std::string blockTree(std::string_view text) {
  // The block pass alone, so raw HTML blocks show as the block pass found
  // them (the HTML tree pass rebuilds them later).
  if (!md::isValidUtf8(reinterpret_cast<const uint8_t *>(text.data()), text.size())) return "";
  BlockRun run(text);
  md::finishTree(run.builder.nodes());
  return blockTree(run.builder.nodes().data(), run.builder.size());
}

}  // namespace lumard::test
