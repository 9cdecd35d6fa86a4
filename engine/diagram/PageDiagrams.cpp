/*
 * Finds a document's Mermaid blocks and supplies their laid-out scenes. The constructor shares out
 * a page-wide limit on source length in document order and notes the blocks that do not fit.
 * Scenes within the limit come from a cache shared between pages and are rendered on a miss;
 * refused blocks get a substitute scene kept by this object.
 */
#include "engine/diagram/PageDiagrams.h"

#include <algorithm>
#include <vector>

#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/render/DiagramCache.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/document/MarkdownDocument.h"
#include "engine/document/NodeWalk.h"
#include "engine/document/SourceText.h"

namespace lumard {

// Tests the first word of the info string, cut at spaces, tabs and commas, without braces and dots
// at its ends and ignoring ASCII case. "{.mermaid}" and "Mermaid,x" match; "js mermaid" does not.
bool PageDiagrams::isMermaidInfo(std::string_view info) {
  // Repaired first, so a broken byte is one U+FFFD rather than part of a
  // word that could compare equal.
  const std::string text = sourcetext::repaired(info);
  std::string_view rest = text;
  std::string_view word;
  while (!rest.empty()) {
    size_t cut = rest.find_first_of(" \t,");
    std::string_view piece = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    // Leading or doubled separators give empty pieces, which are passed over.
    if (!piece.empty()) {
      word = piece;
      break;
    }
  }
  auto trimmed = [](char c) { return c == '{' || c == '}' || c == '.'; };
  while (!word.empty() && trimmed(word.front())) word.remove_prefix(1);
  while (!word.empty() && trimmed(word.back())) word.remove_suffix(1);
  // Also keeps the index into the seven-letter constant below in range.
  if (word.size() != 7) return false;
  static constexpr std::string_view mermaid = "mermaid";
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != mermaid[i]) return false;
  }
  return true;
}

std::shared_ptr<const PageDiagrams> PageDiagrams::make(const MarkdownDocument &document,
                                                       const PageLayoutStyle &style) {
  bool found = false;
  visitBlocks(document.nodes(), 0, [&](uint32_t n) {
    // Each visit overwrites found, so the walk has to stop at the first match. A page without
    // diagrams gets null and does not ask for the parsed diagrams.
    found = document.kind(n) == MarkdownDocument::Kind::codeBlock && isMermaidInfo(document.auxBytes(n));
    return !found;
  });
  return found ? std::make_shared<PageDiagrams>(document.diagrams(), style) : nullptr;
}

PageDiagrams::PageDiagrams(std::shared_ptr<const DocumentDiagrams> sources_, PageLayoutStyle style_)
    : sources(std::move(sources_)), style(std::move(style_)) {
  if (!sources) return;
  // Nodes are numbered in document order.
  std::vector<uint32_t> nodes;
  nodes.reserve(sources->sources.size());
  for (const auto &entry : sources->sources) nodes.push_back(entry.first);
  // The map has no useful order; sorting gives earlier blocks on the page first claim on the
  // budget.
  std::sort(nodes.begin(), nodes.end());
  size_t taken = 0;
  for (uint32_t node : nodes) {
    const size_t units = (*sources)[node]->source.size();
    // Subtracting cannot wrap because taken never exceeds the budget. A refused block uses up
    // nothing: were the budget 100, sizes 60, 50 and 30 would admit the first and third.
    if (units <= DiagramBudget::pageSource - taken)
      taken += units;
    else
      pastBudget_.insert(node);
  }
}

bool PageDiagrams::has(uint32_t node) const { return sources && (*sources)[node]; }

namespace {

DiagramCache::Key cacheKey(const DiagramSource &source, const PageLayoutStyle &style) {
  // These are the only inputs that tell cached scenes apart; if rendering came to depend on
  // another style field, it would have to join the key.
  return {source.source, source.sourceHash, style.faceID, style.fontSize};
}

}  // namespace

std::shared_ptr<const DiagramScene> PageDiagrams::laidScene(uint32_t node) const {
  const DiagramSource *source = sources ? (*sources)[node] : nullptr;
  if (!source) return nullptr;
  // Unlike the cache look-up below, which gives null for a scene not yet rendered, this can build
  // the substitute scene on the spot.
  if (pastBudget_.count(node)) return scene(node);
  return DiagramCache::shared().get(cacheKey(*source, style));
}

std::shared_ptr<const DiagramScene> PageDiagrams::scene(uint32_t node) const {
  const DiagramSource *source = sources ? (*sources)[node] : nullptr;
  if (!source) return nullptr;
  if (pastBudget_.count(node)) {
    // Refusal depends on the other diagrams of this page, so these scenes stay out of the shared
    // cache, where the same text on another page would find them. The lock covers both the look-up
    // and the creation.
    std::lock_guard lock(refusedLock_);
    auto &box = refused_[node];
    if (!box) box = std::make_shared<const DiagramScene>(DiagramRenderer::pastPageBudget(*source, style));
    return box;
  }
  const DiagramCache::Key key = cacheKey(*source, style);
  DiagramCache &cache = DiagramCache::shared();
  if (auto hit = cache.get(key)) return hit;
  // Rendered outside the cache's lock; two threads may both render one key.
  auto scene = std::make_shared<const DiagramScene>(DiagramRenderer::scene(*source, style));
  // A thread returns the scene it rendered itself, even if another thread stored one for the same
  // key meanwhile.
  cache.put(key, scene);
  return scene;
}

}  // namespace lumard
