// Sequence and ZenUML diagrams (both parsers write the same elements):
// participants side by side in source order, each a header over a
// lifeline, and every message, note, activation and fragment line on the
// next row down. Participants past a bound are left out with all that names
// them, and one line says how many. No layered layout: the columns come from spacing
// constraints, the rows from one pass over the elements. Pure and
// re-entrant: every working table lives inside one call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard::SequenceLayout {

// How a participant's header is drawn; the element's shape byte, 8 and
// above reading as `participant`.
enum class Symbol : uint8_t { participant, actor, boundary, control, entity, database, collections, queue };

// A message end's head; the element's shape nibble, 8 and above reading
// as `none`.
enum class Head : uint8_t { none, filled, cross, open, upperHalf, lowerHalf, upperHalfOpen, lowerHalfOpen };

// One participant while the diagram is laid out.
struct Actor {
  uint32_t element = 0;
  std::string id;
  DiagramText::Block label;
  Symbol symbol = Symbol::participant;
  std::optional<graphics::Color> fill;  // its own colour, when the source gives one
  std::optional<size_t> box;
  double width = 150;
  double center = 0;
  bool created = false;
  std::optional<double> createdTop;  // set by the message that creates it
  double lifelineStart = 0;
  std::optional<double> end;  // where a destroyed lifeline stops
  bool pendingDestroy = false;
  std::vector<double> open;  // start of each open activation bar, innermost last
};

// A later branch of a fragment: its separator's y and its text.
struct Branch {
  double y = 0;
  std::string label;
};

// Participant `to` stands at least `distance` right of `from`, centre to
// centre.
struct Constraint {
  size_t from = 0;
  size_t to = 0;
  double distance = 0;
};

// The header (or footer) of a participant with its top edge at `top`.
std::vector<DiagramItem> symbol(const Actor &actor, double top, double height);
// How far the drawing of a header reaches from its centre to the right
// (or left): half the box, or the figure of an actor-like symbol, whose
// name below it is no place for an arrow to end.
double reach(const Actor &actor, bool right);
// A head with its tip at `tip`; `direction` is +1 when the arrow points
// toward larger x. Empty for `none`.
std::vector<DiagramItem> head(Head head, graphics::Point tip, double direction, const DiagramPaint &paint);
// A fragment's dashed frame and branch separators.
std::vector<DiagramItem> frameOutline(const graphics::Rect &frame, const std::vector<Branch> &branches);
// A fragment's title and branch texts, each with its centre.
struct FrameText {
  DiagramText::Block block;
  graphics::Point centre;
};
std::vector<FrameText> frameTexts(const graphics::Rect &frame, const DiagramText::Block &tag,
                                  const std::optional<DiagramText::Block> &title,
                                  const std::vector<Branch> &branches, const DiagramText &text);
// A fragment's tag pentagon, title and branch texts, drawn over activation
// bars so that none of them loses letters.
std::vector<DiagramItem> frameLabels(const graphics::Rect &frame, const DiagramText::Block &tag,
                                     const std::optional<DiagramText::Block> &title,
                                     const std::vector<Branch> &branches, const DiagramText &text);
// Both of the above: the outline, then the labels.
std::vector<DiagramItem> frameItems(const graphics::Rect &frame, const DiagramText::Block &tag,
                                    const std::optional<DiagramText::Block> &title,
                                    const std::vector<Branch> &branches, const DiagramText &text);
// An autonumber's float value as printed, for a message that lacks the
// parser's exact text: whole numbers below 10^9 as integers, others as C's
// "%g" whatever the process locale.
std::string numberText(float value);
// A numbered message's number as its mark shows it: the parser writes the
// exact text beside the float value.
std::string numberLabel(const DiagramSource &source, const LumardDiagramElement &e);
// How far a message's label keeps from its arrow's start: clear of its
// number's mark when it is numbered, `least` at the least.
double numberRoom(const DiagramText &text, const DiagramSource &source, const LumardDiagramElement &e, double least);
// The activation bars open on each lifeline as the rows go down, for the
// room a message's label needs: bars stand right of their lifeline and an
// arrow runs between their edges, so bars at its ends shorten it.
class BarRoom {
 public:
  explicit BarRoom(size_t participants) : bars_(participants, 0) {}
  // An activation element of participant `p`, in source order.
  void activation(const LumardDiagramElement &e, size_t p);
  // Message `e` from `from` to `to`, in source order: how much more room
  // its label needs for the bars at its ends (a message to itself: how far
  // right of its lifeline its loop starts).
  double message(const LumardDiagramElement &e, size_t from, size_t to);

 private:
  double offset(size_t p, bool right) const;
  std::vector<size_t> bars_;
};
// The word in a fragment's tag, by fragment code; larger codes take the last.
const char *fragmentWord(int code);

// `linear` hands a fragment's extent to its enclosing one when it ends and
// shifts columns by a running offset. `direct` widens every open fragment
// at each step and moves every later column at each constraint: quadratic
// on hostile input, kept as the plain reference the linear form must match.
enum class Passes { linear, direct };

// Columns placed left to right, then pushed apart as the constraints ask,
// in order of `to` (stable).
std::vector<double> columns(const std::vector<double> &widths, std::vector<Constraint> constraints, Passes passes);

// The whole road for kinds sequence and zenuml.
DiagramScene scene(const DiagramSource &source, const DiagramText &text, Passes passes = Passes::linear);

}  // namespace lumard::SequenceLayout
