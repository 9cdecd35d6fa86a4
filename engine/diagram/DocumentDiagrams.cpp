#include "engine/diagram/DocumentDiagrams.h"

#include "engine/document/MarkdownDocument.h"

namespace lumard {

DocumentDiagrams::DocumentDiagrams(const MarkdownDocument &) {
  // No diagram parser yet: nothing is parsed, and the page shows each
  // Mermaid block as code.
}

std::shared_ptr<const DocumentDiagrams> MarkdownDocument::diagrams() const {
  return companion(diagramsLock_, parsedDiagrams_);
}

}  // namespace lumard
