// A test-only HTML renderer over the node array, written to produce the HTML
// that the CommonMark and GitHub-flavoured examples expect (cmark's style).
#pragma once

#include <lumard/lumard.h>

#include <string>

namespace lumard::test {

// Renders a parse of `source`; the walk is iterative.
std::string renderHtml(const LumardDoc *doc, const std::string &source);

// Parses and renders; "<status N>" when the parse fails. `rebuiltHtml`, when
// given, tells whether the parse rebuilt raw HTML into nodes.
std::string markdownToHtml(const std::string &source, bool *rebuiltHtml = nullptr);

}  // namespace lumard::test
