// A compact text form of a parsed tree, for tests that check structure:
// kind names, with an element's or span's tag, and text in quotes.
//   document(div(p*('a' br 'b')))
#pragma once

#include <lumard/lumard.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumard::test {

// The label comes from the kind plus whichever field matters for it: an ordered list with aux 3
// gives ol3, and a heading uses its level. Text has no case because fullTree writes it from the
// source. A kind without a case prints its number, so it stands out in a failed comparison.
inline std::string kindName(const LumardNode &n) {
  switch (n.kind) {
    case LUMARD_DOCUMENT: return "document";
    case LUMARD_HEADING: return "h" + std::to_string(n.level);
    // The star needs both the HTML flag and an aux of 1; a flagged paragraph with another aux
    // prints as a plain p.
    case LUMARD_PARAGRAPH: return (n.flags & LUMARD_FLAG_HTML) && n.aux == 1 ? "p*" : "p";
    case LUMARD_QUOTE: return "quote";
    case LUMARD_LIST:
      return (n.flags & LUMARD_FLAG_ORDERED) ? "ol" + std::to_string(n.aux) : "ul";
    case LUMARD_LIST_ITEM: return "li";
    case LUMARD_CODE_BLOCK: return "code";
    case LUMARD_RULE: return "hr";
    case LUMARD_TABLE: return "table";
    case LUMARD_TABLE_ROW: return (n.flags & LUMARD_FLAG_HEADER) ? "thead" : "tr";
    case LUMARD_TABLE_CELL: return "td" + (n.level ? std::to_string(n.level) : std::string());
    case LUMARD_HTML_BLOCK: return "htmlBlock";
    case LUMARD_ELEMENT: return lumard_tag_name(n.level);
    case LUMARD_MATH_BLOCK: return "math";
    case LUMARD_SOFT_BREAK: return "sb";
    case LUMARD_HARD_BREAK: return "br";
    case LUMARD_EMPHASIS: return "em";
    case LUMARD_STRONG: return "strong";
    case LUMARD_STRIKE: return "del";
    case LUMARD_CODE_SPAN: return "codespan";
    case LUMARD_LINK: return "a";
    case LUMARD_IMAGE: return "img";
    case LUMARD_AUTOLINK: return "autolink";
    case LUMARD_HTML_INLINE: return "htmlInline";
    case LUMARD_ENTITY: return "&" + std::to_string(n.aux);
    case LUMARD_SPAN: return std::string("span:") + lumard_tag_name(n.level);
    case LUMARD_EMOJI: return ":emoji";
    case LUMARD_MATH_INLINE: return "$";
    default: return "?" + std::to_string(n.kind);
  }
}

// Pre-order dump of node's subtree, iterative.
inline std::string fullTree(std::span<const LumardNode> nodes, std::string_view source, uint32_t root = 0) {
  std::string out;
  std::vector<uint32_t> stack{root};
  // Runs parallel to stack, so pushes and pops must touch both. A true entry means the node's
  // subtree is already written and just its closing parenthesis is due.
  std::vector<bool> closing{false};
  while (!stack.empty()) {
    uint32_t n = stack.back();
    bool close = closing.back();
    stack.pop_back();
    closing.pop_back();
    if (close) {
      out += ")";
      continue;
    }
    // The first child follows its parenthesis directly; later siblings get a space.
    if (!out.empty() && out.back() != '(') out += " ";
    const LumardNode &node = nodes[n];
    if (node.kind == LUMARD_TEXT) {
      out += "'" + std::string(source.substr(node.start, node.len)) + "'";
    } else {
      out += kindName(node);
    }
    if (node.first_child == LUMARD_NONE) continue;
    out += "(";
    // The node goes back beneath its children, so its closing entry surfaces after their whole
    // subtrees.
    stack.push_back(n);
    closing.push_back(true);
    std::vector<uint32_t> children;
    for (uint32_t c = node.first_child; c != LUMARD_NONE; c = nodes[c].next_sibling) children.push_back(c);
    // Pushed in reverse, so that the first child is on top and is written first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      stack.push_back(*it);
      closing.push_back(false);
    }
  }
  return out;
}

}  // namespace lumard::test
