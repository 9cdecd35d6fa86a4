// The diagram front end of one page build: the document's parsed Mermaid
// blocks at the page's style.
//
// The diagram stage: takes the document's Mermaid blocks; gives their parsed
// sources and, laid out, their scenes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/style/PageLayoutStyle.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/DocumentDiagrams.h"

namespace lumard {

class MarkdownDocument;

class PageDiagrams final {
 public:
  // None unless some code block of the document is a `mermaid` fence.
  static std::shared_ptr<const PageDiagrams> make(const MarkdownDocument &document, const PageLayoutStyle &style);

  PageDiagrams(std::shared_ptr<const DocumentDiagrams> sources, PageLayoutStyle style);

  // Whether the node is a Mermaid code block with a diagram source.
  bool has(uint32_t node) const;
  // The laid-out scene of a Mermaid code block, or none when the node has
  // no diagram source. A diagram past the page's budget gets a box saying
  // so over its source, not its layout.
  std::shared_ptr<const DiagramScene> scene(uint32_t node) const;
  // The scene when it is laid out already (the page has drawn it before),
  // else none: never lays one out.
  std::shared_ptr<const DiagramScene> laidScene(uint32_t node) const;

  // Whether a fence info string names Mermaid: its first word (split at
  // space, tab and comma), trimmed of "{", "}" and "." and lower-cased.
  static bool isMermaidInfo(std::string_view info);

  std::shared_ptr<const DocumentDiagrams> sources;
  PageLayoutStyle style;

 private:
  // The diagrams the page's budget leaves out, and the boxes made for them
  // (cheap, but drawn on every frame).
  std::unordered_set<uint32_t> pastBudget_;
  mutable std::mutex refusedLock_;
  mutable std::unordered_map<uint32_t, std::shared_ptr<const DiagramScene>> refused_;
};

}  // namespace lumard
