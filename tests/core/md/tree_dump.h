// Test helper: a compact, one-line picture of a parse result's block tree.
#pragma once

#include <lumard/lumard.h>

#include <string>
#include <string_view>
#include <vector>

namespace lumard::test {

// Blocks as names with their children in parentheses, siblings separated by
// spaces: "quote(p ul(li(p) li(p)))". Lists show "ol"/"ul" and ":loose"; code
// math and HTML blocks their line count ("code[2]"); headings "h1".."h6"; table
// cells "th"/"td". Inline nodes and unused nodes are left out.
std::string blockTree(const LumardNode *nodes, size_t count);

// Parses `text` and returns its block tree ("" when the parse fails).
std::string blockTree(std::string_view text);

}  // namespace lumard::test
