// The parsed diagrams of one document, built at most once per document by
// MarkdownDocument::diagrams().
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/diagram/DiagramSource.h"

namespace lumard {

class MarkdownDocument;

class DocumentDiagrams final {
 public:
  explicit DocumentDiagrams(const MarkdownDocument &document);
  DocumentDiagrams() = default;

  // The diagram of a Mermaid code block, or none.
  const DiagramSource *operator[](uint32_t node) const {
    auto it = sources.find(node);
    return it == sources.end() ? nullptr : &it->second;
  }

  // By code block node: every `mermaid` fence, parsed once.
  std::unordered_map<uint32_t, DiagramSource> sources;
};

}  // namespace lumard
