// The diagram front end of one page build: the document's parsed Mermaid
// blocks at the page's style.
//
// The diagram stage: takes the document's Mermaid blocks; gives their parsed
// sources and, laid out, their scenes.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/style/PageLayoutStyle.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/DocumentDiagrams.h"

namespace lumard {

class MarkdownDocument;

class PageDiagrams final {
 public:
  // None unless some code block of the document is a `mermaid` fence.
  static std::shared_ptr<const PageDiagrams> make(const MarkdownDocument &document, const PageLayoutStyle &style);

  PageDiagrams(std::shared_ptr<const DocumentDiagrams> sources, PageLayoutStyle style)
      : sources(std::move(sources)), style(std::move(style)) {}

  // The laid-out scene of a Mermaid code block, or none when the node has
  // no diagram source.
  std::shared_ptr<const DiagramScene> scene(uint32_t node) const;

  // Whether a fence info string names Mermaid: its first word (split at
  // space, tab and comma), trimmed of "{", "}" and "." and lower-cased.
  static bool isMermaidInfo(std::string_view info);

  std::shared_ptr<const DocumentDiagrams> sources;
  PageLayoutStyle style;
};

}  // namespace lumard
