// What the groups of layout checks share: box tests, the exception table's
// look-up and how a finding names what it is about.
#pragma once

#include <string>
#include <vector>

#include "LayoutChecks.h"

namespace lumard::diagramcheck {

// Whether two boxes overlap by more than `by` both ways.
bool overlaps(const graphics::Rect &a, const graphics::Rect &b, double by);
// Whether `inner` lies within `outer`, give or take a hair.
bool partOf(const graphics::Rect &inner, const graphics::Rect &outer);
// A shape no larger than an arrowhead (a marker of a line not read as an
// edge, a start dot): not a box a line runs through or an arrowhead hides
// under.
bool small(const graphics::Rect &box);
// A filled shape a reader sees as a thing of its own.
bool isShape(Role r);
bool excepted(DiagramSource::Kind kind, Invariant invariant, const Case &c);
std::string where(const graphics::Rect &r);
std::string quote(const SceneItem &text);
// How far apart two boxes stand (0 where they meet).
double gapBetween(const graphics::Rect &a, const graphics::Rect &b);
// How far a segment passes from a box (0 through it).
double distance(const Segment &s, const graphics::Rect &box);
// Points along an item's outline or line, about a point apart.
std::vector<graphics::Point> samples(const SceneItem &item);

// The checks of edges and their heads (3, 4, 8, 9, 10), of lines through
// text (7) and of labels by their marks (11).
void edgeChecks(DiagramSource::Kind kind, const SceneReading &read, std::vector<Finding> &out);
void lineChecks(DiagramSource::Kind kind, const SceneReading &read, std::vector<Finding> &out);
void labelChecks(DiagramSource::Kind kind, const SceneReading &read, std::vector<Finding> &out);
// A link's label by its own line rather than another's (11), where the
// generator noted what the link joins.
void ownLineChecks(DiagramSource::Kind kind, const SceneReading &read, const Generated &generated,
                   std::vector<Finding> &out);
// A point's name beside its own dot (11), where the generator noted the
// point's place.
void pointChecks(DiagramSource::Kind kind, const SceneReading &read, const Generated &generated,
                 std::vector<Finding> &out);
// The text lines of the one label that shows `text` as whole words; none
// where no label or more than one does.
std::vector<const SceneItem *> shownBy(const SceneReading &read, const std::string &text);
// Of those, only the lines its letters stand on: a label drawn under
// another may join its lines as one run, and a name read with a line of
// its neighbour's stands by that neighbour's mark too.
std::vector<const SceneItem *> linesShowing(const SceneReading &read, const std::string &text);
// A link's label as read: its text lines and the edges between the two
// things the link joins (none where the label or either end is not found).
struct LinkLabel {
  std::vector<const SceneItem *> lines;
  std::vector<const SceneItem *> own;
};
LinkLabel linkLabel(const SceneReading &read, const Element &element);
// What a reader makes out of each text: its size on the page (12) and its
// contrast in light and dark (13).
void lookChecks(DiagramSource::Kind kind, const DiagramSource &source, const DiagramScene &scene,
                const SceneReading &read, std::vector<Finding> &out, std::vector<Finding> *listed);

}  // namespace lumard::diagramcheck
