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
#include "engine/diagram/text/DiagramText.h"

namespace lumard::diagramcheck {

enum class Invariant : uint8_t {
  sourceRead,        // the generated source reads without an error box
  textOverText,      // 1. no two text frames meet
  textUnderShape,    // 2. no text under an opaque shape drawn after it
  edgeThroughNode,   // 3. no edge through a node it does not end at
  arrowheadCovered,  // 4. no part of an arrowhead under a text or a later shape
  elementLost,       // 5. every element drawn, or named and counted as "more"
  oversized,         // 6. within the width a page shows, tall only where the kind scrolls
  lineThroughText,   // 7. no stroked line through a text's ink
  edgeEndAway,       // 8. an edge's end touches its node's outline
  edgesTogether,     // 9. no two edges run along one another
  headsMeet,         // 10. no two arrowheads meet
  labelAway,         // 11. a label stays by its mark
  illegible,         // 12. no text below the smallest size a page shows
  lowContrast,       // 13. every text stands out from what lies under it
};
inline constexpr int invariantCount = 14;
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

// How near (points) an edge's end, or the tip of its head, comes to its
// node's outline.
inline constexpr double endTouch = 2;
// How far two edges may run along one another (closer than
// `togetherGap`) away from an end they share.
inline constexpr double togetherRun = 8;
inline constexpr double togetherGap = 2;
// Lines closer to one heading than this (degrees) run along one another.
inline constexpr double togetherAngle = 15;
// The smallest text a reader makes out on a page, in points, once the page
// has shrunk the diagram to its column.
inline constexpr double smallestText = 5;
// WCAG contrast ratios: ordinary text, and large text (18 pt, or 14 pt bold).
inline constexpr double textContrast = 4.5;
inline constexpr double largeTextContrast = 3;

// How the invariants read one kind's scene.
struct KindRules {
  DiagramSource::Kind kind;
  bool edges;    // its unfilled paths between nodes are edges (3, 4, 8, 9, 10 apply)
  bool scrolls;  // grows down with its elements, as a page does
  // Its lines join the middles of small marks drawn over their ends (a
  // commit's dot), so such a mark is the node a line ends at.
  bool marksOverEnds = false;
};
const KindRules &rulesOf(DiagramSource::Kind kind);

// The width of the page's default text column: a wider diagram is shrunk
// to it.
double pageColumn();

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

// A width a kind's rules take from the source alone, whatever the layout
// chooses: a text too small on the page even at that width is listed with
// the reason, not counted, while the scene stays within `forcedSlack` of
// it. A kind without a row has every such text counted.
struct ForcedWidth {
  DiagramSource::Kind kind;
  std::string_view what;    // what stands in the row the source forces
  std::string_view reason;  // why the kind's rules make it that wide
  // A lower bound on the width, in points, measured with the page's label
  // typesetter.
  double (*bound)(const DiagramSource &source, const DiagramText &text);
};
const std::vector<ForcedWidth> &forcedWidths();
const ForcedWidth *forcedWidth(DiagramSource::Kind kind);
double forcedWidthOf(const ForcedWidth &row, const DiagramSource &source);
// How much wider than its forced width a scene may be and still stand for
// it: the bounds leave out a title, and notes, icons and
// frames hanging past the row.
inline constexpr double forcedSlack = 1.2;

struct Finding {
  Invariant invariant;
  std::string detail;
};

// A kind and invariant whose violations on the CI seed are known and not
// yet mended: at most `count` of them are allowed; any other pair none.
struct OpenPair {
  std::string_view kind;  // as KindSource names it
  Invariant invariant;
  int count;
};
const std::vector<OpenPair> &openPairs();

// Every finding of one scene made from `generated`; the cases the
// source forces (see ForcedWidth) go to `listed`, when given, and never
// among the findings.
std::vector<Finding> check(DiagramSource::Kind kind, const DiagramSource &source, const DiagramScene &scene,
                           const Generated &generated, std::vector<Finding> *listed = nullptr);
// The same of `generated` as read and drawn in the reader's page style:
// what a test of a shape's variants asks to be empty.
std::vector<Finding> checkGenerated(DiagramSource::Kind kind, const Generated &generated);

}  // namespace lumard::diagramcheck
