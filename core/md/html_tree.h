// Turns raw HTML into ordinary nodes.
//
// Runs after the inline pass. Raw HTML blocks and inline tags become element
// and span nodes or the matching Markdown kinds (headings, paragraphs, quotes,
// lists, tables, emphasis, links, images ...), all flagged html and covering
// their opening tag, so their attributes can be read later. Markdown written
// between HTML tags moves inside the elements those tags opened. Consumed raw
// HTML nodes and dropped nodes are left unreachable for the final pass.
#ifndef LUMARD_MD_HTML_TREE_H
#define LUMARD_MD_HTML_TREE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "md/tree.h"

namespace lumard::md {

// Rebuilds the tree under node 0; run only when raw HTML blocks or inline
// nodes exist. `htmlContainers` lists the leaves (paragraphs, headings,
// cells) and inline containers with raw inline HTML beneath them, as the
// inline pass made them: the inline content of the others stays as it is.
// Throws std::bad_alloc when memory runs out.
void runHtmlTreePass(Builder &builder, const uint8_t *source, size_t sourceLen,
                     const PodArray<uint32_t> &htmlContainers);

}  // namespace lumard::md

#endif
