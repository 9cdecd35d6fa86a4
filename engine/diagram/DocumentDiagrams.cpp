#include "engine/diagram/DocumentDiagrams.h"

#include "engine/MarkdownDocument.h"

namespace lumard {

DocumentDiagrams::DocumentDiagrams(const MarkdownDocument &) {
  // No diagram parser yet: nothing is parsed, and the page shows each
  // Mermaid block as code.
}

}  // namespace lumard
