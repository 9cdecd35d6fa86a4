/*
 * Walks a document's nodes once, rebuilds the text of each Mermaid code block from its line nodes
 * and stores the parsed diagram under the block's node index.
 */
#include "engine/diagram/DocumentDiagrams.h"

#include "engine/diagram/PageDiagrams.h"
#include "engine/document/MarkdownDocument.h"
#include "engine/document/SourceText.h"

namespace lumard {

DocumentDiagrams::DocumentDiagrams(const MarkdownDocument &document) {
  const auto nodes = document.nodes();
  const std::string_view source = document.source();
  for (uint32_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].kind != uint8_t(MarkdownDocument::Kind::codeBlock)) continue;
    if (!PageDiagrams::isMermaidInfo(document.auxBytes(i))) continue;
    // The block's lines (its children), joined with line feeds.
    std::string text;
    // Follows the sibling links until the end mark; the size test also stops at an index outside
    // the node array.
    for (uint32_t c = nodes[i].first_child; c != MarkdownDocument::none && c < nodes.size();
         c = nodes[c].next_sibling) {
      if (c != nodes[i].first_child) text += '\n';
      const LumardNode &line = nodes[c];
      // A line whose range leaves the source adds no text, but its line feed stays, so later lines
      // keep their numbers in parser errors.
      if (uint64_t(line.start) + line.len <= source.size()) text += source.substr(line.start, line.len);
    }
    sources.emplace(i, DiagramSource::parse(sourcetext::repaired(text)));
  }
}

std::shared_ptr<const DocumentDiagrams> MarkdownDocument::diagrams() const {
  return companion(diagramsLock_, parsedDiagrams_);
}

}  // namespace lumard
