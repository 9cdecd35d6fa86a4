// Canonical Markdown rewrite.
//
// One style: ATX headings, `-` bullets, aligned pipe tables, fenced code
// with computed fences, `**` strong and `~~` strike, backslash hard breaks,
// one blank line between blocks. Whatever cannot be re-expressed (raw HTML,
// HTML-made nodes, blocks whose inline content holds raw HTML) is copied
// from the source unchanged. lumard_format proves each rewrite harmless
// before handing it out.
#ifndef LUMARD_MD_FORMAT_H
#define LUMARD_MD_FORMAT_H

#include <string>

#include "md/tree.h"

namespace lumard::md {

// The document rewritten; with `normaliseDelimiters` false every emphasis
// delimiter stays as written. Throws std::bad_alloc when memory runs out.
std::string emitMarkdown(const Document &doc, bool normaliseDelimiters);

// Display columns of UTF-8 text (combining marks 0, wide characters 2);
// invalid UTF-8 counts its bytes.
size_t displayWidth(std::string_view text);

}  // namespace lumard::md

#endif
