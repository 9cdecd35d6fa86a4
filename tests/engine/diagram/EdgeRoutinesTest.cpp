#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/diagram/edges/EdgeRoutines.h"
#include "engine/diagram/edges/EndFitting.h"

namespace lumard {
namespace {

using graphics::PathElementKind;
using graphics::Point;
using graphics::Rect;

const DiagramShape &shapeOf(const std::vector<DiagramItem> &items) {
  EXPECT_EQ(items.size(), 1u);
  return std::get<DiagramShape>(items.at(0).payload);
}

TEST(EdgeRoutines, HeadsAtWidthHalf) {
  const DiagramPaint edge = DiagramPaint::of(DiagramRole::Kind::edge);
  // Arriving from the left at (100, 0).
  const DiagramShape arrow = shapeOf(FlowchartLayout::head(1, {100, 0}, {0, 0}, 0.5, edge));
  const auto &e = arrow.path->elements();
  ASSERT_GE(e.size(), 3u);
  EXPECT_EQ(e[0].points[0].x, 100);
  EXPECT_DOUBLE_EQ(e[1].points[0].x, 100 - 7.5);
  EXPECT_DOUBLE_EQ(std::abs(e[1].points[0].y), 3.8);
  EXPECT_EQ(arrow.lineWidth, 1);
  EXPECT_EQ(arrow.fill, edge);
  EXPECT_EQ(shapeOf(FlowchartLayout::head(2, {100, 0}, {0, 0}, 0.5, edge)).lineWidth, 1);
  EXPECT_EQ(shapeOf(FlowchartLayout::head(4, {100, 0}, {0, 0}, 0.5, edge)).lineWidth, 1);
  const DiagramShape cross = shapeOf(FlowchartLayout::head(3, {100, 0}, {0, 0}, 0.5, edge));
  EXPECT_DOUBLE_EQ(cross.lineWidth, 1.2);
  EXPECT_FALSE(cross.fill);
  EXPECT_EQ(shapeOf(FlowchartLayout::head(2, {1, 1}, {0, 0}, 4, edge)).fill,
            DiagramPaint::of(DiagramRole::Kind::labelBackground));
  // Tip on from: the direction is zero, the arrow collapses onto the tip.
  const std::vector<DiagramItem> collapsed = FlowchartLayout::head(1, {5, 5}, {5, 5}, 1, edge);
  for (const auto &el : shapeOf(collapsed).path->elements()) {
    if (el.kind != PathElementKind::closeSubpath) {
      EXPECT_EQ(el.points[0].x, 5);
    }
  }
}

TEST(EdgeRoutines, ShapeCodes) {
  EXPECT_EQ(FlowchartLayout::shape(13), NodeShape::doubleCircle);
  EXPECT_EQ(FlowchartLayout::shape(6), NodeShape::asymmetric);
  EXPECT_EQ(FlowchartLayout::shape(14), NodeShape::ellipse);
  for (uint8_t code : {0, 15, 255}) EXPECT_EQ(FlowchartLayout::shape(code), NodeShape::rect) << int(code);
}

std::vector<PathElementKind> kinds(const graphics::Path &p) {
  std::vector<PathElementKind> out;
  for (const auto &e : p.elements()) out.push_back(e.kind);
  return out;
}

TEST(EdgeRoutines, Curves) {
  using K = PathElementKind;
  const Route two{{0, 0}, {10, 10}}, three{{0, 0}, {60, 0}, {60, 60}};
  EXPECT_EQ(kinds(FlowchartLayout::curve(two, "linear")), (std::vector{K::moveTo, K::lineTo}));
  EXPECT_EQ(kinds(FlowchartLayout::curve(two, "basis")), (std::vector{K::moveTo, K::lineTo}));
  const graphics::Path step = FlowchartLayout::curve(two, "step");
  ASSERT_EQ(kinds(step), (std::vector{K::moveTo, K::lineTo, K::lineTo}));
  EXPECT_EQ(step.elements()[1].points[0].x, 10);
  EXPECT_EQ(step.elements()[1].points[0].y, 0);
  EXPECT_EQ(FlowchartLayout::curve(two, "stepBefore").elements()[1].points[0].y, 10);

  const graphics::Path basis = FlowchartLayout::curve(three, "basis");
  ASSERT_EQ(kinds(basis), (std::vector{K::moveTo, K::lineTo, K::curveTo, K::curveTo}));
  EXPECT_DOUBLE_EQ(basis.elements()[1].points[0].x, 10);  // (5 p0 + p1) / 6
  EXPECT_DOUBLE_EQ(basis.elements()[2].points[2].x, 50);  // (p0 + 4 p1 + p2) / 6
  EXPECT_DOUBLE_EQ(basis.elements()[2].points[2].y, 10);
  EXPECT_EQ(basis.elements()[3].points[2].y, 60);
  // Kinds match exactly: "Linear" is the spline.
  EXPECT_EQ(kinds(FlowchartLayout::curve(three, "Linear")), kinds(basis));
  EXPECT_TRUE(FlowchartLayout::curve({}, "basis").isEmpty());
  EXPECT_EQ(kinds(FlowchartLayout::curve({{1, 1}}, "basis")), (std::vector{K::moveTo}));
}

// Samples stand 16 to a segment; given a spacing, a long segment takes
// enough more that no two stand farther apart, and a path of absurd extent
// stays bounded.
TEST(EdgeRoutines, SamplesAlongLongSegments) {
  const Route corner{{0, 0}, {0, 300}, {4000, 300}, {4000, 900}};
  const struct {
    const char *name;
    graphics::Path path;
    double spacing;
    size_t least, most;  // samples
    double widest;       // farthest apart
  } cases[] = {
      {"short line, default", FlowchartLayout::curve({{0, 0}, {10, 0}}, "linear"), INFINITY, 16, 16, 1},
      {"long line, default", FlowchartLayout::curve({{0, 0}, {4000, 0}}, "linear"), INFINITY, 16, 16, 251},
      {"long line, 4 apart", FlowchartLayout::curve({{0, 0}, {4000, 0}}, "linear"), 4, 1000, 1001, 4},
      {"long curve, 4 apart", FlowchartLayout::curve(corner, "basis"), 4, 1000, 4000, 4},
      {"absurd line", FlowchartLayout::curve({{0, 0}, {1e12, 0}}, "linear"), 4, 4096, 4096, INFINITY},
      {"line not finite", FlowchartLayout::curve({{0, 0}, {INFINITY, 0}}, "linear"), 4, 16, 16, NAN},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Route points = FlowchartLayout::samples(c.path, c.spacing);
    EXPECT_GE(points.size(), c.least);
    EXPECT_LE(points.size(), c.most);
    if (!std::isfinite(c.widest)) continue;
    for (size_t i = 1; i < points.size(); ++i)
      ASSERT_LE(std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y), c.widest) << i;
  }
}

TEST(EdgeRoutines, Cut) {
  const Route route{{0, 0}, {100, 0}};
  EXPECT_EQ(FlowchartLayout::cut(route, Rect{{50, -10}, {100, 20}}), (Route{{0, 0}, {50, 0}}));
  const Route near = FlowchartLayout::cut(route, Rect{{40, -10}, {100, 20}});
  ASSERT_EQ(near.size(), 2u);
  EXPECT_GE(near[1].x, 40);
  EXPECT_LE(near[1].x, 40 + 100 * std::pow(2, -24));
  EXPECT_EQ(FlowchartLayout::cut(route, Rect{{-5, -5}, {10, 10}}), route);        // starts inside
  EXPECT_EQ(FlowchartLayout::cut(route, Rect{{40, 10}, {10, 10}}), route);        // never inside
  EXPECT_EQ(FlowchartLayout::cut({{0, 5}, {100, 5}, {100, -5}}, Rect{{40, -1}, {10, 2}}).size(), 3u);
}

TEST(EdgeRoutines, Split) {
  const auto [first, second] = ERLayout::split({{0, 0}, {10, 0}, {10, 10}});
  EXPECT_EQ(first, (Route{{0, 0}, {10, 0}}));
  EXPECT_EQ(second, (Route{{10, 0}, {10, 0}, {10, 10}}));
  const auto [a, b] = ERLayout::split({{3, 3}, {3, 3}});
  EXPECT_EQ(a, (Route{{3, 3}, {3, 3}}));
  EXPECT_EQ(b, (Route{{3, 3}, {3, 3}}));
  EXPECT_EQ(ERLayout::split({{1, 2}}).second, Route{});
  EXPECT_EQ(ERLayout::split({}).first, Route{});
}

// Ends along a side with pinned ends on it (a loop's) keep a gap from
// them as from each other, in their order; where the room between two
// pins leaves the ends there too close to tell apart, one goes over to the
// room beside.
TEST(EdgeRoutines, EndsSpreadBesidePinnedEnds) {
  const Rect box{{0, 0}, {20, 100}};  // the right side runs down x = 20
  struct Case {
    std::vector<double> pins, ends, spread;
  };
  const Case cases[] = {
      {{}, {40, 45}, {35.5, 49.5}},              // no pins: about their mean
      {{30, 70}, {30, 50}, {16, 50}},            // off a pin it stood on
      {{30, 70}, {48, 52}, {130. / 3, 170. / 3}},  // as far apart as two pins allow
      {{30, 50}, {38, 42}, {16, 40}},            // no room for two between
      {{30, 70}, {10, 90}, {10, 90}},            // clear already: unmoved
      {{}, {2, 99, 99}, {7, 79, 93}},            // a wide gap closes rather than push one off the side
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.ends));
    std::vector<Point> ends, pins;
    for (double y : c.ends) ends.push_back({20, y});
    for (double y : c.pins) pins.push_back({20, y});
    std::vector<Point *> movable;
    for (Point &p : ends) movable.push_back(&p);
    FlowchartLayout::spreadEnds(movable, box, 14, {}, pins);
    for (size_t i = 0; i < ends.size(); ++i) {
      EXPECT_NEAR(ends[i].y, c.spread[i], 1e-9);
      EXPECT_EQ(ends[i].x, 20);
    }
  }
}

// Two lines leaving one point of a box's bottom, one on down, one off to
// the right, spread apart without crossing; each end leg stays square.
TEST(EdgeRoutines, EndsOnOneSpotSpreadTowardTheirLines) {
  const Rect box{{0, 0}, {100, 40}};
  Route down{{50, 40}, {50, 80}, {50, 120}}, right{{50, 40}, {50, 80}, {300, 120}};
  const Route engine[] = {down, right};
  // The line to the right is listed first: its end still goes right.
  FlowchartLayout::spreadEnds({&right.front(), &down.front()}, box, 20, {right.back(), down.back()});
  EXPECT_LT(down.front().x, right.front().x);
  EXPECT_NEAR(right.front().x - down.front().x, 20, 1e-9);
  FlowchartLayout::carryEndLeg(down, engine[0].front(), box);
  FlowchartLayout::carryEndLeg(right, engine[1].front(), box);
  EXPECT_EQ(down[1].x, down.front().x);
  EXPECT_EQ(right[1].x, right.front().x);
  EXPECT_EQ(right.back(), (Point{300, 120}));  // the far end stays
  // A slanting leg, or a straight line's far end, does not move.
  Route slant{{60, 40}, {90, 80}, {90, 120}}, straight{{60, 40}, {60, 120}};
  FlowchartLayout::carryEndLeg(slant, {50, 40}, box);
  FlowchartLayout::carryEndLeg(straight, {50, 40}, box);
  EXPECT_EQ(slant[1], (Point{90, 80}));
  EXPECT_EQ(straight[1], (Point{60, 120}));
  // An end turned round a corner onto another side leaves its leg be.
  Route turned{{10, 0}, {-40, 30}, {-80, -60}};
  FlowchartLayout::carryEndLeg(turned, {0, 30}, box);
  EXPECT_EQ(turned[1], (Point{-40, 30}));
  // A leg with a doubled turn on it moves whole, up to where it turns off.
  Route doubled{{100, 16}, {140, 30}, {140, 30}, {160, 30}, {160, -50}, {200, -50}};
  FlowchartLayout::carryEndLeg(doubled, {100, 30}, box);
  EXPECT_EQ(doubled, (Route{{100, 16}, {140, 16}, {140, 16}, {160, 16}, {160, -50}, {200, -50}}));
}

// Three ends on the left side of a class 42 high, where two stand 16
// apart: the one whose line comes from beyond the top corner turns onto the
// top, and only a marked one turns; a side with room keeps its ends.
TEST(EdgeRoutines, CrowdedEndsTurnRoundTheCornerTheirLineComesFrom) {
  const Rect box{{0, 0}, {40, 42}};
  struct Case {
    std::vector<bool> turns;
    Point turned;  // where the first end goes
  };
  const Case cases[] = {{{}, {16, 0}}, {{true, true, true}, {16, 0}}, {{false, true, true}, {0, 10}}};
  for (const Case &c : cases) {
    Point a{0, 10}, b{0, 21}, d{0, 32};
    FlowchartLayout::turnCrowdedEnds({&a, &b, &d}, box, 16, {{-30, -20}, {-30, 21}, {-30, 30}}, c.turns);
    EXPECT_EQ(a, c.turned);
    EXPECT_EQ(b, (Point{0, 21}));
    EXPECT_EQ(d, (Point{0, 32}));
  }
  Point a{0, 10}, b{0, 30};
  FlowchartLayout::turnCrowdedEnds({&a, &b}, box, 16, {{-30, -20}, {-30, 60}});
  EXPECT_EQ(a, (Point{0, 10}));
  EXPECT_EQ(b, (Point{0, 30}));
}

// Three ends on the left side of a class 42 high whose lines all go as far
// below it, the nearest steepest: that one turns onto the bottom, whatever
// the ends' order, so the lines staying on the side pass outside it
// rather than cross it.
TEST(EdgeRoutines, TheSteepestCrowdedEndTurns) {
  const Rect box{{0, 0}, {40, 42}};
  const std::vector<Point> toward{{-300, 60}, {-200, 60}, {-50, 60}};
  for (const std::vector<size_t> &order : {std::vector<size_t>{0, 1, 2}, std::vector<size_t>{2, 1, 0}}) {
    std::vector<Point> ends{{0, 20}, {0, 28}, {0, 36}}, aims(3);
    std::vector<Point *> at;
    for (size_t i = 0; i < 3; ++i) at.push_back(&ends[order[i]]), aims[i] = toward[order[i]];
    FlowchartLayout::turnCrowdedEnds(at, box, 16, aims);
    EXPECT_EQ(ends[2], (Point{16, 42}));
    EXPECT_EQ(ends[0].x, 0);
    EXPECT_EQ(ends[1].x, 0);
  }
}

// Two tables one above the other, a line from the left ending on each
// one's side facing the other: where the gap between them is narrower
// than a marker's stem and breadth, the stems and markers would meet in
// it, and both ends turn onto the left side their lines come from. A
// wider gap, or an end without a marker, keeps them.
TEST(EdgeRoutines, EndsFacingACloseBoxTurnRoundTheCorner) {
  struct Case {
    double gap, marker;
    bool turns;
  };
  for (const Case &c : {Case{40, 27, true}, Case{100, 27, false}, Case{40, 0, false}}) {
    SCOPED_TRACE(testing::Message() << c.gap << " " << c.marker);
    const Rect upper{{200, 0}, {80, 38}}, lower{{200, 38 + c.gap}, {80, 38}};
    const std::vector<Rect> frames{upper, lower, Rect{{0, 30}, {60, 40}}};
    const std::vector<FlowchartLayout::LineEnds> lines{
        {{{60, 40}, {120, 40}, {201, upper.maxY()}}, 2, 0, {0, c.marker}},
        {{{60, 60}, {120, 60}, {201, lower.minY()}}, 2, 1, {0, c.marker}}};
    const std::vector<Route> fitted = FlowchartLayout::fitEnds(lines, frames, {0, 1, 2}, 18, 20);
    EXPECT_EQ(FlowchartLayout::nearestSide(upper, fitted[0].back()), c.turns ? 0 : 3);
    EXPECT_EQ(FlowchartLayout::nearestSide(lower, fitted[1].back()), c.turns ? 0 : 2);
  }
}

// Ends on a class's side at the height of a line ruled across it move off
// it, to the side of it with more room from the other ends there, or all
// the ends on that side together where none has room of its own; ends on
// the top, or clear of every rule, stay.
TEST(EdgeRoutines, EndsStandOffRulesAcrossTheirBox) {
  const Rect box{{0, 0}, {80, 100}};
  const std::vector<double> rules{30, 60};
  struct Case {
    Point end;
    std::vector<Point> others;  // other ends on the box
    Point moved;
  };
  const Case cases[] = {
      {{0, 28}, {}, {0, 25}},                    // its own side of the rule first
      {{80, 31}, {}, {80, 35}},                  // on the right side, just below
      {{0, 29}, {{0, 10}}, {0, 35}},             // the far side keeps farther from the end above
      {{40, 0}, {}, {40, 0}},                    // on the top: no rule meets it
      {{0, 45}, {}, {0, 45}},                    // between the rules
  };
  for (const Case &c : cases) {
    Point end = c.end;
    std::vector<Point> others = c.others;
    std::vector<Point *> ends{&end};
    for (Point &o : others) ends.push_back(&o);
    FlowchartLayout::offRules(ends, box, rules, 20);
    EXPECT_EQ(end, c.moved) << c.end.x << "," << c.end.y;
    for (size_t i = 0; i < others.size(); ++i) EXPECT_EQ(others[i], c.others[i]);
  }
  // Three ends 18 apart, the middle one on a rule with no room of its own
  // either side: all three move up together, just off it.
  Point a{80, 12}, b{80, 30}, d{80, 48};
  FlowchartLayout::offRules({&a, &b, &d}, box, rules, 18);
  EXPECT_EQ(a, (Point{80, 7}));
  EXPECT_EQ(b, (Point{80, 25}));
  EXPECT_EQ(d, (Point{80, 43}));
}

// Ends squared for their markers unless the squared curve runs into a box
// the engine's route kept clear of.
TEST(EdgeRoutines, SquaredEndsKeepOutOfOtherBoxes) {
  const Rect from{{0, 0}, {40, 40}}, to{{200, 0}, {40, 40}};
  const Route slanting{{40, 20}, {120, 60}, {200, 20}};
  const Route squared = FlowchartLayout::squaredEnds(slanting, slanting, from, to, {20, 20}, {});
  ASSERT_EQ(squared.size(), slanting.size() + 4);
  EXPECT_EQ(squared[1].y, 20);  // straight out of the right side
  EXPECT_EQ(squared[squared.size() - 2].y, 20);
  EXPECT_EQ(FlowchartLayout::boxesEntered(slanting, {Rect{{50, 14}, {14, 10}}}), 0);
  EXPECT_EQ(FlowchartLayout::boxesEntered(squared, {Rect{{50, 14}, {14, 10}}}), 1);
  EXPECT_EQ(FlowchartLayout::squaredEnds(slanting, slanting, from, to, {20, 20}, {Rect{{50, 14}, {14, 10}}}), slanting);
}

// An end turned round a corner whose line would then run into a box
// below keeps its route as given; its end had stood where the layout put
// it, on a neighbour's end spread from there, their markers on one
// another. Fitted again, it stays on its side and the ends spread round it.
TEST(EdgeRoutines, AnEndThatMayNotTurnSpreadsOnItsSide) {
  const std::vector<Rect> frames{{{0, 0}, {80, 38}}, {{0, 45}, {80, 40}}, {{300, 0}, {40, 40}}, {{300, 200}, {40, 40}}};
  // Three ends on a side that holds two 18 apart: the one whose line goes
  // down turns onto the bottom side, and so runs into the box below.
  const std::vector<FlowchartLayout::LineEnds> lines{{{{80, 10}, {300, 10}}, 0, 2, {16, 16}},
                                                     {{{80, 28}, {300, 28}}, 0, 2, {16, 16}},
                                                     {{{80, 28}, {300, 200}}, 0, 3, {16, 16}}};
  const std::vector<Route> fitted = FlowchartLayout::fitEnds(lines, frames, {0, 1, 2, 3}, 18, 20);
  ASSERT_EQ(fitted.size(), 3u);
  const Point a = fitted[1].front(), b = fitted[2].front();
  EXPECT_EQ(a.x, 80);
  EXPECT_EQ(b.x, 80);
  EXPECT_GE(std::fabs(a.y - b.y), 38.0 / 3 - 1e-9);  // as far apart as the side holds three
  for (const Route &line : fitted) EXPECT_EQ(FlowchartLayout::boxesEntered(line, {frames[1]}), 0);
}

// Two lines leaving one side and heading on the same way: the one that
// passes the other's end reaches out at least as far as the other's
// stem, whatever its own marker, so it turns past that stem, not across
// it. The one beyond keeps its own.
TEST(EdgeRoutines, StemsOfLinesTurningOneWayNest) {
  const std::vector<Rect> frames{Rect{{0, 0}, {200, 60}}, Rect{{400, 300}, {100, 40}}, Rect{{450, 400}, {100, 40}}};
  // The length of the stem a route leaves its first end along.
  const auto reach = [](const Route &r) {
    double y = r.front().y;
    for (const Point &p : r)
      if (p.x == r.front().x) y = std::max(y, p.y);
      else break;
    return y - r.front().y;
  };
  for (const double way : {1.0, -1.0}) {
    SCOPED_TRACE(way);
    const double mid = 100, far = mid + way * 300;
    const std::vector<FlowchartLayout::LineEnds> lines{
        {{{mid - way * 10, 60}, {far, 200}, {far, 300}}, 0, 1, {6, 0}},   // a short marker, passing the other end
        {{{mid + way * 10, 60}, {far + way * 30, 200}, {far + way * 30, 400}}, 0, 2, {16, 0}},
    };
    const std::vector<Route> ended = FlowchartLayout::fitEnds(lines, frames, {}, 18, 20);
    EXPECT_GE(reach(ended[0]), reach(ended[1]));
    EXPECT_NEAR(reach(ended[1]), FlowchartLayout::stem(16), 0.5);
  }
}

// A route that leaves its box square and turns onto a track closer than
// its stem: the stem stops at the turn, made square, where the leg holds
// the marker (a stem is 1 / 0.62 of its marker), rather than run on out
// past the track and back, a stub below the turn. Other ends are squared
// as ever.
TEST(EdgeRoutines, StemsStopAtASquareTurn) {
  const Rect box{{0, 0}, {100, 50}};
  // Ending on the box's bottom side at x = 40, its track 25 below it.
  const Route onTrack{{200, 100}, {200, 75}, {200, 75}, {40, 75}, {40, 75}, {40, 52}, {40, 52}, {40, 50}};
  const Route slanting{{200, 100}, {40, 75}, {40, 75}, {40, 50}};
  struct Case {
    const char *name;
    Route route;
    double stem;
    bool stops;
  };
  for (const Case &c : {Case{"stem past the turn", onTrack, 40, true},
                        Case{"leg longer than the stem", onTrack, 20, false},
                        Case{"leg shorter than the marker", onTrack, 50, false},
                        Case{"turning off aslant", slanting, 40, false}}) {
    SCOPED_TRACE(c.name);
    const Route stemmed = FlowchartLayout::stemToTurn(c.route, box, c.stem);
    if (!c.stops) {
      EXPECT_EQ(stemmed, FlowchartLayout::squareEnd(c.route, box, c.stem));
      continue;
    }
    EXPECT_EQ(stemmed.back(), c.route.back());
    EXPECT_EQ(std::count(stemmed.begin(), stemmed.end(), Point{40, 75}), 3);
    for (const Point &p : stemmed) EXPECT_LE(p.y, 100) << p.x;
    for (const Point &p : stemmed)
      if (p.x == 40) EXPECT_LE(p.y, 75);  // nothing below the turn
  }
}

// A line leaving a wide box's side aslant for a point right beyond that
// side, the slant past its stem shallow: its end stands over the point and
// the line leaves straight for it, rather than slant through the gap
// where other lines run across on tracks. A point beyond the side's ends,
// or one far enough out that the line closes on it steeply, keeps the end.
TEST(EdgeRoutines, AnEndStandsOverTheNextPointBeyondItsSide) {
  const std::vector<Rect> frames{Rect{{0, 0}, {300, 60}}, Rect{{240, 300}, {100, 40}}};
  struct Case {
    const char *name;
    Point next;
    double endX;
  };
  for (const Case &c : {Case{"shallow, over the side", {280, 95}, 280}, Case{"beyond the side", {330, 95}, 100},
                        Case{"steep", {150, 200}, 100}}) {
    SCOPED_TRACE(c.name);
    const std::vector<FlowchartLayout::LineEnds> lines{{{{100, 60}, c.next, {c.next.x, 300}}, 0, 1, {14, 0}}};
    const std::vector<Route> fitted = FlowchartLayout::fitEnds(lines, frames, {0, 1}, 18, 20);
    ASSERT_EQ(fitted.size(), 1u);
    EXPECT_EQ(fitted[0].front(), (Point{c.endX, 60}));
  }
}

// An end moved a few points along its side: its old leg, straight out
// from where the end stood, moves with it up to where the route turns, so
// the line neither doubles back toward the box (out along a stem, back to
// the old leg's points two points off the side and out again: a nick) nor
// jogs aside just off it. A last leg that was no straight one is squared.
TEST(EdgeRoutines, AMovedEndTakesItsStraightLegAlong) {
  const Rect box{{0, 0}, {60, 50}};
  // Ending on the box's bottom side, moved from x = 23 to 24.7.
  const Route straight{{80, 125}, {23, 125}, {23, 75}, {23, 52}, {23, 52}, {24.7, 50}};
  const Route moved = FlowchartLayout::squareMovedEnd(straight, box, 20);
  ASSERT_EQ(moved.size(), straight.size());
  EXPECT_EQ(moved.front(), straight.front());  // the route beyond the turn stays
  for (size_t k = 1; k < moved.size(); ++k) {
    EXPECT_EQ(moved[k].x, 24.7) << k;
    EXPECT_LE(moved[k].y, moved[k - 1].y) << k;
  }
  // Coming in aslant: squared as ever, a stem straight out of the side.
  const Route slanting{{80, 125}, {40, 90}, {24.7, 50}};
  const Route squared = FlowchartLayout::squareMovedEnd(slanting, box, 20);
  EXPECT_EQ(squared, FlowchartLayout::squareEnd(slanting, box, 20));
  EXPECT_EQ(squared[squared.size() - 2].x, 24.7);
}

// A line whose port stood a few points off its drop (it left at a slant
// onto a short leg down to its track) and whose end then spread away from
// a neighbour's: the drop stands straight out of the end, not where the
// neighbour's end, spread the other way, now leaves, the two lines running
// down one another. Where a box stands in the way, the drop stays.
TEST(EdgeRoutines, ASpreadEndTakesItsDropAlong) {
  struct Case {
    const char *name;
    std::vector<Rect> blockers;
    bool aligned;
  };
  for (const Case &c : {Case{"clear", {}, true}, Case{"blocked", {Rect{{486, 735}, {10, 20}}}, false}}) {
    SCOPED_TRACE(c.name);
    std::vector<Rect> frames{{{400, 600}, {120, 72}}, {{440, 820}, {80, 40}}, {{760, 820}, {80, 40}}};
    frames.insert(frames.end(), c.blockers.begin(), c.blockers.end());
    std::vector<int> obstacles(frames.size());
    for (size_t v = 0; v < frames.size(); ++v) obstacles[v] = int(v);
    const std::vector<FlowchartLayout::LineEnds> lines{
        {{{480, 672}, {480, 820}}, 0, 1, {16, 0}},  // straight down
        {{{482, 672}, {474, 730}, {474, 760}, {800, 760}, {800, 820}}, 0, 2, {16, 0}},  // off to the right
    };
    const std::vector<Route> fitted = FlowchartLayout::fitEnds(lines, frames, obstacles, 16, 20);
    ASSERT_EQ(fitted.size(), 2u);
    const Point end = fitted[1].front();
    ASSERT_GT(end.x, fitted[0].front().x);  // spread toward where it goes
    // Its points down to the track, at the end's x or not.
    bool straight = true;
    for (const Point &p : fitted[1])
      if (p.y < 760) straight = straight && std::abs(p.x - end.x) <= 0.5;
    EXPECT_EQ(straight, c.aligned);
  }
}

// Fitted lines are drawn as B-splines: one crossing a neighbour's track
// and turning just past it turns square there, rather than close on the
// track along its rounding.
TEST(EdgeRoutines, FittedLinesTurnSquareBesideATrack) {
  // Across from the left at y = 500, crossing a track at x = 95 and
  // turning up at x = 100, then right at y = 0, clear of it.
  const std::vector<Rect> frames{
      {{60, -300}, {80, 60}}, {{60, 700}, {80, 40}}, {{-200, 480}, {40, 40}}, {{300, -20}, {40, 40}}};
  const std::vector<FlowchartLayout::LineEnds> lines{
      {{{95, -240}, {95, 700}}, 0, 1, {0, 0}},
      {{{-160, 500}, {100, 500}, {100, 500}, {100, 0}, {100, 0}, {300, 0}}, 2, 3, {0, 0}},
  };
  const std::vector<Route> fitted = FlowchartLayout::fitEnds(lines, frames, {0, 1, 2, 3}, 16, 20);
  ASSERT_EQ(fitted.size(), 2u);
  EXPECT_EQ(std::count(fitted[1].begin(), fitted[1].end(), Point{100, 500}), 3);
  EXPECT_EQ(std::count(fitted[1].begin(), fitted[1].end(), Point{100, 0}), 2);
}

// Empty, single-point and non-finite routes go through every routine.
TEST(EdgeRoutines, OddRoutesNeverReadPastTheList) {
  std::mt19937 random(11);
  const double specials[] = {0, 1, -1, 1e300, -1e300, NAN, INFINITY, -INFINITY};
  for (int round = 0; round < 2000; ++round) {
    Route route(random() % 5);
    for (Point &p : route) p = {specials[random() % 8], specials[random() % 8]};
    (void)FlowchartLayout::curve(route, round % 2 ? "basis" : "step");
    (void)FlowchartLayout::cut(route, Rect{{-1, -1}, {2, 2}});
    const auto [first, second] = ERLayout::split(route);
    EXPECT_LE(first.size() + second.size(), route.size() + 2);
    for (int k = 0; k < NodeShape::count; k += 5)
      if (!route.empty()) (void)NodeShape(static_cast<NodeShape::Kind>(k)).boundary(Rect{{0, 0}, {4, 4}}, route[0]);
    if (route.size() >= 2) (void)FlowchartLayout::head(int(random() % 6), route[0], route[1], 1, {});
  }
}

// Two lines read as one where they run within a few points of each other
// heading nearly the same way: beside each other, or across at a shallow
// angle for the stretch where they are that close.
TEST(EdgeRoutines, LinesRunAlongOneAnotherOnlyAtShallowAngles) {
  const Point p{0, 0}, q{200, 0};
  const auto slanting = [](double degrees, double length) {
    const double r = degrees * M_PI / 180;
    return std::pair{Point{100 - std::cos(r) * length / 2, -std::sin(r) * length / 2},
                     Point{100 + std::cos(r) * length / 2, std::sin(r) * length / 2}};
  };
  const auto [shallowFrom, shallowTo] = slanting(10, 200);
  const auto [steepFrom, steepTo] = slanting(30, 200);
  const struct {
    const char *name;
    Point a, b;
    double least, most;
  } cases[] = {
      {"beside it, 2 apart", {50, 2}, {150, 2}, 100, 100},
      {"beside it, 5 apart", {50, 5}, {150, 5}, 0, 0},
      {"beside it, past its end", {150, 1}, {300, 1}, 50, 50},
      {"across it at 10 degrees", shallowFrom, shallowTo, 2 * 3 / std::tan(10 * M_PI / 180) - 1,
       2 * 3 / std::sin(10 * M_PI / 180) + 1},
      {"across it at 30 degrees", steepFrom, steepTo, 0, 0},
      {"across it, the other way", {150, 1}, {50, -1}, 100, 100.1},
  };
  for (const auto &c : cases) {
    const double run = FlowchartLayout::runAlong(c.a, c.b, p, q, 3);
    EXPECT_GE(run, c.least) << c.name;
    EXPECT_LE(run, c.most) << c.name;
  }
}

// A curve rounding a square turn just past a neighbouring line closes on
// it slowly, the two reading as one for a stretch: the turn is drawn
// square there (its point taken a third time), and only there.
TEST(EdgeRoutines, TurnsRoundedBesideAnotherLineTurnSquare) {
  // Across from the left at y = 500, turning up at x = 100 (a track): the
  // curve cuts the corner on its inside, from x = 83 on.
  const Route turning{{0, 500}, {100, 500}, {100, 500}, {100, 0}, {100, 0}, {160, 0}};
  const struct {
    const char *name;
    Route other;
    bool curved;
    bool squared;
  } cases[] = {
      {"a track 5 points short of the turn", {{95, 700}, {95, 100}}, true, true},
      {"a track 5 points past the turn, outside the curve", {{105, 700}, {105, 100}}, true, false},
      {"a track 40 points short of the turn", {{60, 700}, {60, 100}}, true, false},
      {"a line crossing square far along", {{50, 300}, {150, 300}}, true, false},
      {"a track beside a straight line's turn", {{95, 700}, {95, 100}}, false, false},
      // Squared, the turn would run up along it.
      {"a leg through the turn's corner", {{101, 700}, {101, 480}}, true, false},
  };
  for (const auto &c : cases) {
    std::vector<Route> routes{turning, c.other};
    FlowchartLayout::squareTurnsBeside(routes, {c.curved, false}, 3);
    Route expected = turning;
    if (c.squared) expected.insert(expected.begin() + 2, Point{100, 500});
    EXPECT_EQ(routes[0], expected) << c.name;
    EXPECT_EQ(routes[1], c.other) << c.name;
  }
}

// A curve bending by a point, rather than through it, crosses a line it
// nears at a shallower slant than its route does, and reads as running
// along it: the bend is drawn square there (its point taken thrice), and
// only there.
TEST(EdgeRoutines, BendsCurvingAlongAnotherLineTurnSquare) {
  // Across from the left at y = 0, bending at x = 100 down to (300, 70):
  // the route's leg crosses y = 15 at about 19 degrees, the curve flatter.
  const Route bending{{0, 0}, {100, 0}, {300, 70}};
  const struct {
    const char *name;
    Route other;
    bool curved;
    bool squared;
  } cases[] = {
      {"a level line the curve crosses", {{120, 15}, {290, 15}}, true, true},
      {"a level line well below it", {{120, 90}, {290, 90}}, true, false},
      {"a line crossing it square", {{200, -20}, {200, 120}}, true, false},
      {"a level line beside a straight route", {{120, 15}, {290, 15}}, false, false},
      // Squared there, the corner would stand on the other line.
      {"a line through the bend", {{100, -40}, {100, 15}, {290, 15}}, true, false},
      // The route's own leg runs along it too: squaring helps nothing.
      {"a line along the route's leg", {{100, 2}, {300, 72}}, true, false},
  };
  for (const auto &c : cases) {
    std::vector<Route> routes{bending, c.other};
    FlowchartLayout::squareBendsBeside(routes, {c.curved, false}, 3, 13);
    Route expected = bending;
    if (c.squared) expected.insert(expected.begin() + 1, 2, Point{100, 0});
    EXPECT_EQ(routes[0], expected) << c.name;
    EXPECT_EQ(routes[1], c.other) << c.name;
  }
}

}  // namespace
}  // namespace lumard
