// The plain-text image of one page flow: one string per flow block whose
// UTF-16 offsets are those of the block's laid text, with the formulas,
// diagram labels and diagram descriptions the strings stand in for.
// Selection, copying, find and accessibility work on it. Built from the
// flow alone (no layout), immutable, and readable from any thread.
//
// The page text stage: takes a flow (and a layout for find); gives the text
// that selection, copying, find and accessibility work on.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/PageDecorations.h"
#include "engine/flow/PageFlow.h"
#include "engine/text/PageSearch.h"
#include "engine/text/PageTextFormula.h"
#include "engine/text/TextSelection.h"
#include "engine/diagram/scene/DiagramScene.h"

namespace lumard {

class PageText final {
 public:
  using Match = PageTextMatch;
  using Formula = PageTextFormula;
  using DiagramLabel = lumard::DiagramLabel;
  using FindResult = pagesearch::Result;  // {matches, capped}

  // The most matches one search returns.
  static constexpr size_t matchCap = 5000;
  // Blocks per chunk of the parallel build.
  static constexpr size_t buildChunk = 512;

  // The text of a diagram block: its non-empty labels one per line (line
  // feeds inside a label become spaces), with their ranges and frames.
  struct DiagramText {
    std::u16string text;
    std::vector<DiagramLabel> labels;
  };

  // Builds every block string in parallel chunks, then the diagram and
  // formula entries. `flow` must not be null.
  explicit PageText(std::shared_ptr<const PageFlow> flow);
  PageText(const PageText &) = delete;
  PageText &operator=(const PageText &) = delete;

  // The selection as plain text (blocks joined by a blank line).
  std::u16string plainText(const TextSelection &selection) const;
  // The Markdown source of the top-level document parts the selection
  // touches, without leading or trailing newlines.
  std::u16string markdown(const TextSelection &selection) const;
  // Case-insensitive search of the block strings and formula TeX; at most
  // matchCap matches, in (block, location) order.
  FindResult find(std::u16string_view query) const;

  static DiagramText diagramText(const DiagramScene &scene);

 private:
  struct Contents {
    std::vector<std::u16string> blocks;
    std::map<long, std::vector<Formula>> formulas;
    std::map<long, std::vector<DiagramLabel>> diagramLabels;
    std::map<long, std::u16string> diagramDescriptions;
  };
  static Contents build(const PageFlow &flow);
  PageText(std::shared_ptr<const PageFlow> flow, Contents contents);

 public:
  // Its identity tells whether a kept page text is still current.
  const std::shared_ptr<const PageFlow> flow;
  // One per flow block, same count and order.
  const std::vector<std::u16string> blocks;
  // By block index, in text order; only blocks that hold formulas.
  const std::map<long, std::vector<Formula>> formulas;
  // By diagram block index, for every diagram that has a scene.
  const std::map<long, std::vector<DiagramLabel>> diagramLabels;
  const std::map<long, std::u16string> diagramDescriptions;
};

}  // namespace lumard
