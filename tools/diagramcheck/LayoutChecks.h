// What a reader trips over in a diagram scene, checked the same way for
// every kind: text over text, text hidden by a shape, an edge through a
// node it does not end at, a hidden arrowhead, an element lost without
// word, a picture too large to read. The few places where a kind puts
// things together by design are named in one table, each with its reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "SceneReading.h"
#include "SourceKit.h"
#include "engine/diagram/DiagramSource.h"

namespace lumard::diagramcheck {

enum class Invariant : uint8_t {
  sourceRead,        // the generated source reads without an error box
  textOverText,      // 1. no two text frames meet
  textUnderShape,    // 2. no text under an opaque shape drawn after it
  edgeThroughNode,   // 3. no edge through a node it does not end at
  arrowheadCovered,  // 4. no arrowhead under a label or a later node
  elementLost,       // 5. every element drawn, or named and counted as "more"
  oversized,         // 6. within the width a page shows, tall only where the kind scrolls
};
inline constexpr int invariantCount = 7;
std::string_view invariantName(Invariant invariant);

// Overlaps up to this (points) are text or shapes touching by a hair.
inline constexpr double hair = 1;
// How deep into a node's box an edge may run at its ends before it counts
// as running through; the ends themselves are reached within `endReach`.
inline constexpr double edgeInset = 2;
// The widest scene a page still shows legibly: a page shrinks a diagram to
// its column, and the project's own bound on side-by-side columns
// (DiagramBudget::columns, 50) at the label wrap width (200) is this wide.
inline constexpr double maxWidth = 50 * 200;
// The tallest scene of a kind that does not grow down with its elements
// (charts, maps, single pictures): two screens.
inline constexpr double maxFixedHeight = 3000;

// How the invariants read one kind's scene.
struct KindRules {
  DiagramSource::Kind kind;
  bool edges;    // its unfilled paths between nodes are edges (3 and 4 apply)
  bool scrolls;  // grows down with its elements, as a page does
};
const KindRules &rulesOf(DiagramSource::Kind kind);

// What a finding is about: the scene items it joins (b may equal a; both
// null for a lost element) or the element it misses.
struct Case {
  const SceneReading &scene;
  const SceneItem *a = nullptr;
  const SceneItem *b = nullptr;
  const Element *element = nullptr;
};

// A place where a kind's rules put things together, or leave one out, on
// purpose.
struct Exception {
  DiagramSource::Kind kind;
  Invariant invariant;
  std::string_view what;    // which items or elements
  std::string_view reason;  // why the kind draws them so
  bool (*applies)(const Case &c);
};
const std::vector<Exception> &exceptions();

struct Finding {
  Invariant invariant;
  std::string detail;
};

// Every finding of one scene made from `generated`.
std::vector<Finding> check(DiagramSource::Kind kind, const DiagramSource &source, const DiagramScene &scene,
                           const Generated &generated);

}  // namespace lumard::diagramcheck
