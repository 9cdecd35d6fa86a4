// Copying a selection of the page text as plain text: formulas as their TeX,
// display formulas between "$$" lines, Mermaid diagrams as whole fenced
// blocks, list items with their markers, one blank line between blocks.
// Works on plain block data so any holder of block strings can use it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/PageTextFormula.h"
#include "engine/text/TextSelection.h"
#include "platform/text/TextRange.h"

namespace lumard::pagecopy {

// One block as copying reads it; the views must outlive the call.
struct Block {
  std::u16string_view text;
  const std::vector<PageTextFormula> *formulas = nullptr;  // in text order; none without formulas
  std::optional<std::u16string_view> marker;               // the list marker drawn before it
  std::optional<std::u16string_view> diagramSource;        // a Mermaid diagram: copied whole
};

// The selection over `count` blocks read through `blockAt`. A block is
// covered whole when the selection runs past it or ends at or after its
// end, so a display formula or diagram that ends the selection is copied.
// Offsets outside their strings and blocks past `count` (a selection kept
// from an earlier flow) are clamped, never trusted.
std::u16string plainText(const TextSelection &selection, long count, const std::function<Block(long)> &blockAt);

// The part `range` of a block string with the formulas it touches written
// once each as "$" TeX "$".
std::u16string withTeX(std::u16string_view text, text::TextRange range, const std::vector<PageTextFormula> *formulas);

// A Mermaid source as a fenced code block with the info word "mermaid"; the
// fence is longer than any run of backquotes inside, so it stays closed.
std::u16string mermaidFence(std::u16string_view source);

}  // namespace lumard::pagecopy
