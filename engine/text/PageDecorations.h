// What is drawn over a page's text: the selection, find matches and the
// current match, and the diagram labels that hold matches.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/text/TextSelection.h"
#include "platform/graphics/Geometry.h"
#include "platform/text/TextRange.h"

namespace lumard {

// A find match: a UTF-16 range of one block's text.
struct PageTextMatch {
  long block = 0;
  text::TextRange range;
  bool operator==(const PageTextMatch &) const = default;
};

// A searchable label of a diagram: its range in the diagram block's text
// and its frame in the scene's own coordinates (points, origin top left,
// before the scene is scaled to the block).
struct DiagramLabel {
  text::TextRange range;
  graphics::Rect frame;
  bool operator==(const DiagramLabel &) const = default;
};

struct PageDecorations {
  std::optional<TextSelection> selection{};
  std::map<long, std::vector<text::TextRange>> matches{};  // by block, in match order
  std::optional<PageTextMatch> current{};
  std::map<long, std::vector<DiagramLabel>> diagramLabels{};  // diagram blocks holding matches

  bool operator==(const PageDecorations &) const = default;
};

}  // namespace lumard
