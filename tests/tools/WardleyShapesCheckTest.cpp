// Wardley maps whose texts crowd one another read cleanly: pipelines of
// close members with short and long names beside a foreign component, its
// link and an anchor, crowds of names placed by given offsets, and anchors
// with short and long names linked every way round, each drawn in a few
// dozen variants, give the layout checker nothing to report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>

#include "diagramcheck/LayoutChecks.h"
#include "engine/diagram/charts/ChartDrawing.h"
#include "engine/diagram/common/SceneParts.h"
#include "engine/style/FontCatalog.h"

namespace lumard::diagramcheck {
namespace {

constexpr int variants = 36;

std::string number(double v) {
  char out[16];
  std::snprintf(out, sizeof out, "%.2f", v);
  return out;
}

std::string pairOf(double visibility, double evolution) {
  return "[" + number(visibility) + ", " + number(evolution) + "]";
}

const std::vector<std::string> memberNames = {"v1",         "Local disk",   "Network attached storage",
                                              "Object store", "Tape library archive", "Cold"};

// A pipeline of two to four members 0.03 to 0.15 apart with its
// component, and on one side of them (the bar's place, unless it takes
// the other) another component with a link to it, a link across, or
// both, and now and then an anchor.
Generated pipelineMap(Rng &rng) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const double v = rng.between(30, 70) / 100.0, e = rng.between(20, 60) / 100.0;
  out.line("component " + out.name("Platform") + " " + pairOf(v, e), 0);
  const double side = rng.chance(0.5) ? -1 : 1;
  const double start = rng.between(5, 35) / 100.0, members = rng.between(2, 4);
  double across = start;
  std::vector<double> places;
  for (int m = 0; m < members; ++m, across += rng.between(3, 15) / 100.0) places.push_back(across);
  const double foreignE = places[rng.below(places.size())] + 0.01;
  const bool billing = rng.chance(0.6);
  if (billing) {
    out.line("component " + out.name("Billing") + " " + pairOf(v + side * rng.between(3, 5) / 100.0, foreignE), 0);
    out.line(rng.chance(0.5) ? "Platform -> Billing" : "Billing -> Platform", 0);
  }
  // A link across the bar's place, beyond Billing.
  if (!billing || rng.chance(0.5)) {
    const double at = v + side * rng.between(8, 10) / 100.0;
    out.line("component " + out.name("Ledger") + " " + pairOf(at, std::max(0.02, start - 0.04)), 0);
    out.line("component " + out.name("Cache") + " " + pairOf(at, std::min(0.85, across + 0.1)), 0);
    out.line("Ledger -> Cache", 0);
  }
  if (rng.chance(0.5)) out.line("anchor " + out.name("Business") + " " + pairOf(v + side * 0.2, e), 0);
  out.line("pipeline Platform {", 0);
  for (int m = 0; m < members; ++m)
    out.line("component " + out.name(rng.pick(memberNames) + " " + std::to_string(m)) + " [" + number(places[size_t(m)]) + "]", 1);
  out.line("}", 0);
  return out.g;
}

// A pipeline whose component is an anchor, its bold name short, long or
// one long word set on two lines: the bar stands clear of the name, so no
// edge of it strikes the letters and no member's circle lies under them.
Generated anchorPipeline(Rng &rng) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const std::vector<std::string> anchors = {"Business", "Customer relationship management",
                                            "Interoperabilityconsiderationswithoutanyspaces"};
  const double v = rng.between(30, 80) / 100.0, e = rng.between(10, 50) / 100.0;
  const std::string anchor = out.name(rng.pick(anchors));
  out.line("anchor " + anchor + " " + pairOf(v, e), 0);
  out.line("pipeline " + anchor + " {", 0);
  double across = std::max(0.03, e - 0.1);
  for (int m = 0; m < rng.between(2, 4); ++m, across += rng.between(4, 12) / 100.0)
    out.line("component " + out.name(rng.pick(memberNames) + " " + std::to_string(m)) + " [" + number(across) + "]", 1);
  out.line("}", 0);
  return out.g;
}

// Three to six components close together, each name placed by an offset
// that would put it over a neighbour's, a link or two among them, and now
// and then an anchor in the crowd.
Generated offsetCrowd(Rng &rng) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const double v = rng.between(30, 70) / 100.0, e = rng.between(25, 65) / 100.0;
  const int n = rng.between(3, 6);
  const std::vector<std::string> offsets = {"[-60, 20]", "[10, -20]", "[-40, 8]", "[5, 12]", "[-30, -15]"};
  const std::vector<std::string> names = {"Kettle", "Power", "Electric kettle", "Campfire", "Cup of tea", "Hot water"};
  std::vector<std::string> placed;
  // Distinct places on a grid whose circles stand just apart.
  std::vector<int> cells(25);
  for (int c = 0; c < 25; ++c) cells[size_t(c)] = c;
  for (int i = 0; i < n; ++i) {
    std::swap(cells[size_t(i)], cells[size_t(i) + rng.below(cells.size() - size_t(i))]);
    const double dv = (cells[size_t(i)] / 5 - 2) * 0.03, de = (cells[size_t(i)] % 5 - 2) * 0.025;
    placed.push_back(out.name(names[size_t(i)]));
    out.line("component " + placed.back() + " " + pairOf(v + dv, e + de) + " label " + rng.pick(offsets), 0);
  }
  for (int k = 0; k < rng.between(1, 2); ++k) {
    const size_t a = rng.below(placed.size() - 1);
    out.line(placed[a] + " -> " + placed[a + 1 + rng.below(placed.size() - 1 - a)], 0);
  }
  if (rng.chance(0.4)) out.line("anchor " + out.name("Business") + " " + pairOf(v + 0.1, e), 0);
  return out.g;
}

// An anchor with a short or a long name, linked (either way round, some
// links flows) to two to four components in distinct directions around
// it, a little or far off: no line runs through the anchor's name.
Generated anchorLinks(Rng &rng) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const double v = rng.between(35, 65) / 100.0, e = rng.between(35, 65) / 100.0;
  const std::vector<std::string> anchors = {"User", "Business", "Public", "Customer relationship management"};
  const std::string anchor = out.name(rng.pick(anchors));
  out.line("anchor " + anchor + " " + pairOf(v, e), 0);
  const std::vector<std::string> names = {"Cup of tea", "Kettle", "Power", "Water"};
  const int n = rng.between(2, 4);
  const double turn = rng.between(0, 89) * M_PI / 180;
  for (int i = 0; i < n; ++i) {
    const double angle = turn + i * 2 * M_PI / n, reach = rng.between(18, 30) / 100.0;
    const std::string name = out.name(names[size_t(i)]);
    out.line("component " + name + " " + pairOf(v + reach * std::sin(angle), e + reach * std::cos(angle)), 0);
    const std::string arrow = rng.chance(0.3) ? " +> " : " -> ";
    out.line(rng.chance(0.5) ? anchor + arrow + name : name + arrow + anchor, 0);
  }
  return out.g;
}

// A pair written to four decimals: a hundredth of the map is 4.4 points
// up and 7.3 across.
std::string finePair(double visibility, double evolution) {
  char pair[48];
  std::snprintf(pair, sizeof pair, "[%.4f, %.4f]", visibility, evolution);
  return pair;
}

// A point `points` across and `up` points up from (visibility v,
// evolution e), as a coordinate pair: the map is 730 points across and
// 440 up.
std::string movedPair(double v, double e, double across, double up) { return pairOf(v + up / 440, e + across / 730); }

// A hub linked (either way round) to three or four components 300 to 380
// points off, each 2 to 3 degrees round from the last, so that their
// lines leave the hub at close angles; now and then the hub evolves the
// other way.
Generated hubFan(Rng &rng) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const double v = rng.between(40, 60) / 100.0, e = rng.between(10, 20) / 100.0;
  const std::string hub = out.name("Hub");
  out.line("component " + hub + " " + pairOf(v, e), 0);
  double angle = rng.between(-25, 15) * M_PI / 180;
  const std::vector<std::string> names = {"Power", "Kettle", "Water", "Cup"};
  const int n = rng.between(3, 4);
  for (int i = 0; i < n; ++i, angle += rng.between(20, 30) * M_PI / 1800) {
    const double reach = rng.between(300, 380);
    const std::string name = out.name(names[size_t(i)]);
    out.line("component " + name + " " + movedPair(v, e, reach * std::cos(angle), reach * std::sin(angle)), 0);
    out.line(rng.chance(0.5) ? hub + " -> " + name : name + " -> " + hub, 0);
  }
  if (rng.chance(0.3)) out.line("evolve " + hub + " 0.03", 0);
  return out.g;
}

// A component amid links that cross round it: eight to twelve pairs of
// components on a ring 40 to 80 points round it, each pair linked across
// it: every name finds a place near its circle that no link crosses.
Generated linkThicket(Rng &rng) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const double v = rng.between(35, 65) / 100.0, e = rng.between(35, 65) / 100.0;
  out.line("component " + out.name("Kettle on the hob for tea") + " " + pairOf(v, e), 0);
  const int pairs = rng.between(8, 12);
  for (int k = 0; k < pairs; ++k) {
    const double from = rng.between(0, 359) * M_PI / 180, to = from + rng.between(120, 170) * M_PI / 180;
    const double reach = rng.between(40, 80);
    const std::string a = out.name("a" + std::to_string(k)), b = out.name("b" + std::to_string(k));
    out.line("component " + a + " " + movedPair(v, e, reach * std::cos(from), reach * std::sin(from)), 0);
    out.line("component " + b + " " + movedPair(v, e, reach * std::cos(to), reach * std::sin(to)), 0);
    out.line(a + " -> " + b, 0);
  }
  return out.g;
}

// A pipeline whose member's name would stand over a component's circle
// on either side of the bar: a component just under the bar's row and one
// as far over its component, each linked far off, a few points right of
// a member.
Generated barOverCircles(Rng &rng) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const double v = rng.between(35, 65) / 100.0, e = rng.between(20, 50) / 100.0;
  out.line("component " + out.name("Platform") + " " + pairOf(v, e), 0);
  const int members = rng.between(2, 3);
  std::vector<double> places;
  for (double across = e - 0.05; int(places.size()) < members; across += rng.between(8, 15) / 100.0)
    places.push_back(across);
  const double under = places[rng.below(places.size())] + rng.between(3, 7) / 100.0;
  for (const auto &[name, up] : {std::pair{"Billing", -1}, std::pair{"Ledger", 1}}) {
    const std::string at = out.name(name), far = out.name(std::string("Far ") + name);
    out.line("component " + at + " " + movedPair(v, under, 0, up * rng.between(33, 37)), 0);
    out.line("component " + far + " " + pairOf(v + up * 0.3, under + 0.2), 0);
    out.line(at + " -> " + far, 0);
  }
  out.line("pipeline Platform {", 0);
  for (int m = 0; m < members; ++m)
    out.line("component " + out.name(rng.pick(memberNames) + " " + std::to_string(m)) + " [" + number(places[size_t(m)]) + "]", 1);
  out.line("}", 0);
  return out.g;
}

// Components whose names begin with an emoji, whose ink stands deeper
// below the baseline than letters do, each linked to another below and
// left of it: at its usual place up and right, such a name reached its
// own circle's ring.
Generated emojiNames(Rng &rng) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const std::vector<std::string> names = {"📦 ship", "🚚 deliver", "☕ tea", "🔥 heat"};
  const int n = rng.between(2, 4);
  for (int i = 0; i < n; ++i) {
    const double v = 0.25 + 0.2 * i, e = rng.between(15, 60) / 100.0;
    const std::string name = out.name(names[size_t(i)] + " " + std::to_string(i)), other = out.name("Part " + std::to_string(i));
    out.line("component " + name + " " + pairOf(v, e), 0);
    out.line("component " + other + " " + pairOf(v - 0.12, e - 0.08), 0);
    out.line(rng.chance(0.5) ? name + " -> " + other : other + " -> " + name, 0);
  }
  return out.g;
}

// A component with a long name and three or four links between far
// components passing within 12 points of it at spread slopes, and now and
// then a neighbour 30 to 45 points off: each name stands beside its own
// circle (over a link, on a backing, where every place beside it is
// crossed), or at the end of a leader from its ring, never loose farther
// off.
Generated crowdedNames(Rng &rng) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const double v = rng.between(35, 65) / 100.0, e = rng.between(35, 60) / 100.0;
  const std::vector<std::string> names = {"Electric kettle on the hob", "Hot water for the tea", "Cup of tea", "Power from the grid"};
  out.line("component " + out.name(rng.pick(names) + " 0") + " " + pairOf(v, e), 0);
  out.notePointPlace();
  if (rng.chance(0.5)) {
    const double angle = rng.between(0, 359) * M_PI / 180, reach = rng.between(30, 45);
    out.line("component " + out.name(rng.pick(names) + " 1") + " " +
                 movedPair(v, e, reach * std::cos(angle), reach * std::sin(angle)),
             0);
    out.notePointPlace();
  }
  const int links = rng.between(3, 4);
  double slope = rng.between(0, 179) * M_PI / 180;
  for (int k = 0; k < links; ++k, slope += M_PI / links + rng.between(-10, 10) * M_PI / 180) {
    const double off = rng.between(-12, 12), nx = -std::sin(slope) * off, ny = std::cos(slope) * off;
    const std::string a = out.name("From " + std::to_string(k)), b = out.name("To " + std::to_string(k));
    out.line("component " + a + " " + movedPair(v, e, nx - 120 * std::cos(slope), ny - 120 * std::sin(slope)), 0);
    out.notePointPlace();
    out.line("component " + b + " " + movedPair(v, e, nx + 120 * std::cos(slope), ny + 120 * std::sin(slope)), 0);
    out.notePointPlace();
    out.line(a + " -> " + b, 0);
  }
  return out.g;
}

// Two links between four components at one slope, a point or so apart
// side by side over 60 to 120 points of their length: the later moves
// across on its rings, so that they do not read as one line.
Generated sideBySide(Rng &rng, bool crowded) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const double v = rng.between(35, 65) / 100.0, e = rng.between(25, 45) / 100.0;
  const double slope = rng.between(-30, 30) * M_PI / 180, apart = rng.between(5, 15) / 10.0;
  const double along = rng.between(120, 180), shift = along - rng.between(60, 120);
  const double ux = std::cos(slope), uy = std::sin(slope), nx = -uy * apart, ny = ux * apart;
  const auto at = [&](double across, double up) { return finePair(v + up / 440, e + across / 730); };
  const std::vector<std::string> ids = {out.name("Kettle"), out.name("Power"), out.name("Water"), out.name("Cup")};
  out.line("component " + ids[0] + " " + at(0, 0), 0);
  out.line("component " + ids[1] + " " + at(along * ux, along * uy), 0);
  out.line("component " + ids[2] + " " + at(shift * ux + nx, shift * uy + ny), 0);
  out.line("component " + ids[3] + " " + at((shift + along) * ux + nx, (shift + along) * uy + ny), 0);
  out.line(ids[0] + " -> " + ids[1], 0);
  out.line(ids[2] + " -> " + ids[3], 0);
  if (crowded) {
    // A circle touching the later link's far one, off the line's side.
    const double reach = rng.between(125, 140) / 10.0, turn = rng.between(60, 120) * M_PI / 180 * (rng.chance(0.5) ? 1 : -1);
    const double tx = (shift + along) * ux + nx, ty = (shift + along) * uy + ny;
    out.line("component " + out.name("Tea") + " " +
                 at(tx + reach * (ux * std::cos(turn) - uy * std::sin(turn)), ty + reach * (uy * std::cos(turn) + ux * std::sin(turn))),
             0);
  }
  return out.g;
}

Generated sideBySideLinks(Rng &rng) { return sideBySide(rng, false); }

// As those, with a circle touching the later link's far circle: that end
// stays where it points at its circle's middle, and the line turns on it,
// or the earlier link moves instead.
Generated sideBySideAtATouchedCircle(Rng &rng) { return sideBySide(rng, true); }

// An anchor on the map's left or bottom edge, its name wider than the
// room left of or under the axis, linked to a component inside: the name
// stands on a backing, so the axis breaks round its letters.
Generated edgeAnchors(Rng &rng) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const std::vector<std::string> names = {"Business", "Public", "Customer relationship management"};
  const bool left = rng.chance(0.5);
  const double along = rng.between(20, 80) / 100.0;
  const std::string anchor = out.name(rng.pick(names));
  out.line("anchor " + anchor + " " + (left ? pairOf(along, 0) : pairOf(0, along)), 0);
  const std::string part = out.name("Kettle");
  out.line("component " + part + " " + pairOf(rng.between(30, 70) / 100.0, rng.between(30, 70) / 100.0), 0);
  out.line(rng.chance(0.5) ? anchor + " -> " + part : part + " -> " + anchor, 0);
  return out.g;
}

// A note whose given corner puts it over a component's circle, the circle
// linked (some links flows) to one or two others: the note moves a little
// way off the circle and its heads.
Generated notesOverCircles(Rng &rng) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const double v = rng.between(30, 70) / 100.0, e = rng.between(20, 60) / 100.0;
  const std::string kettle = out.name("Kettle");
  out.line("component " + kettle + " " + pairOf(v, e), 0);
  for (int k = 0; k < rng.between(1, 2); ++k) {
    const std::string other = out.name(k == 0 ? "Power" : "Water");
    out.line("component " + other + " " + pairOf(v - rng.between(10, 25) / 100.0, e + rng.between(-20, 25) / 100.0), 0);
    out.line(other + (rng.chance(0.5) ? " +> " : " -> ") + kettle, 0);
  }
  const std::vector<std::string> notes = {"Standard kettles are a commodity", "Boiling water", "Most homes own one"};
  out.line("note \"" + out.name(rng.pick(notes)) + "\" " + pairOf(v + rng.between(0, 2) / 100.0, e - rng.between(1, 6) / 100.0), 0);
  return out.g;
}

// A component linked (either way round) to one 80 to 200 points off and to
// another 250 to 400 points off in nearly the same direction, the nearer
// within a point and a half of the line to the farther, now and then with
// a third link leaving the nearer the other way: past the shared circle
// the two lines stand apart, rather than closing up toward the nearer.
Generated linksInLine(Rng &rng) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const double v = rng.between(35, 65) / 100.0, e = rng.between(10, 25) / 100.0;
  const double slope = rng.between(-20, 20) * M_PI / 180, ux = std::cos(slope), uy = std::sin(slope);
  const double near = rng.between(80, 200), far = rng.between(250, 400), off = rng.between(-15, 15) / 10.0;
  const auto at = [&](double along, double across) {
    return finePair(v + (along * uy + across * ux) / 440, e + (along * ux - across * uy) / 730);
  };
  const std::string hub = out.name("Hub"), nearer = out.name("Kettle"), farther = out.name("Power");
  out.line("component " + hub + " " + at(0, 0), 0);
  out.line("component " + nearer + " " + at(near, off), 0);
  out.line("component " + farther + " " + at(far, 0), 0);
  out.line(rng.chance(0.5) ? hub + " -> " + nearer : nearer + " -> " + hub, 0);
  out.line(rng.chance(0.5) ? hub + " -> " + farther : farther + " -> " + hub, 0);
  if (rng.chance(0.5)) {
    const std::string below = out.name("Water");
    out.line("component " + below + " " + at(near + rng.between(-20, 20), rng.chance(0.5) ? 90 : -90), 0);
    out.line(nearer + " -> " + below, 0);
  }
  return out.g;
}

// A component 13 to 24 points before or after the place it evolves to:
// the arrow's head shrinks to keep off the component's circle, or the two
// circles stand side by side without one where even half a head finds no
// room between them.
Generated shortEvolve(Rng &rng) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const double v = rng.between(20, 80) / 100.0, to = rng.between(30, 70) / 100.0;
  const double apart = (rng.chance(0.5) ? 1 : -1) * rng.between(13, 24);
  const std::string kettle = out.name("Kettle");
  out.line("component " + kettle + " " + finePair(v, to + apart / 730), 0);
  if (rng.chance(0.5)) {
    const std::string power = out.name("Power");
    out.line("component " + power + " " + pairOf(v - 0.2, to - 0.1), 0);
    out.line(kettle + " -> " + power, 0);
  }
  out.line("evolve " + kettle + " " + number(to), 0);
  return out.g;
}

// An anchor on the map's bottom edge with a component with inertia a
// little above it and to one side, the bar near the anchor's name but
// clear of it: the name stands on a backing, so the axis breaks round its
// letters.
Generated anchorBesideInertia(Rng &rng) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const std::vector<std::string> names = {"Business", "Public", "Customer"};
  const double along = rng.between(20, 80) / 100.0;
  const std::string anchor = out.name(rng.pick(names));
  out.line("anchor " + anchor + " " + pairOf(0, along), 0);
  const std::string kettle = out.name("Kettle");
  const double side = rng.chance(0.5) ? 1 : -1;
  out.line("component " + kettle + " " +
               finePair(rng.between(70, 90) / 1000.0, along + side * rng.between(30, 50) / 1000.0) + " (inertia)",
           0);
  const std::string power = out.name("Power");
  out.line("component " + power + " " + pairOf(rng.between(40, 70) / 100.0, rng.between(30, 70) / 100.0), 0);
  out.line(anchor + " -> " + power, 0);
  return out.g;
}

// Two components the source places `least` to `most` points apart,
// `linked` to one another or not, and each linked to another far off.
Generated twoComponentsApart(Rng &rng, int least, int most, bool linked) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const double v = rng.between(30, 70) / 100.0, e = rng.between(30, 70) / 100.0;
  const double apart = rng.between(10 * least, 10 * most) / 10.0, turn = rng.between(0, 359) * M_PI / 180;
  const std::string kettle = out.name("Kettle"), power = out.name("Power");
  out.line("component " + kettle + " " + finePair(v, e), 0);
  out.line("component " + power + " " + finePair(v + apart * std::sin(turn) / 440, e + apart * std::cos(turn) / 730), 0);
  if (linked) out.line(kettle + " -> " + power, 0);
  for (const auto &[name, from, up] : {std::tuple{"Water", kettle, 0.25}, std::tuple{"Cup", power, -0.25}}) {
    const std::string other = out.name(name);
    out.line("component " + other + " " + pairOf(v + up, e + rng.between(-20, 20) / 100.0), 0);
    out.line(from + " -> " + other, 0);
  }
  return out.g;
}

// Two components the source places 3 to 11 points apart, each linked to
// another far off: their circles touch or overlap where their
// coordinates put them, which the reading must not take for two heads
// drawn on one another.
Generated touchingComponents(Rng &rng) { return twoComponentsApart(rng, 3, 11, false); }

// Two components the source places 26 to 36 points apart, linked to one
// another and each to another far off: the short link between them is a
// line from ring to ring, which the reading must not take for a head
// meeting the circles and lines at its ends.
Generated nearComponentsLinked(Rng &rng) { return twoComponentsApart(rng, 26, 36, true); }

// Two links between four components far apart, crossing near their
// middles at 6 to 11 degrees, every circle well off the other line: the
// source fixes both lines, no end moved round its ring uncrosses them,
// and the checker takes no finding of them.
Generated shallowCrossing(Rng &rng) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const double v = rng.between(40, 60) / 100.0, e = rng.between(40, 60) / 100.0;
  const double slope = rng.between(-30, 30) * M_PI / 180;
  const double slant = (rng.chance(0.5) ? 1 : -1) * rng.between(60, 110) * M_PI / 1800;
  const std::vector<std::string> ids = {out.name("Kettle"), out.name("Power"), out.name("Water"), out.name("Cup")};
  for (size_t k = 0; k < 2; ++k) {
    const double angle = slope + double(k) * slant, before = rng.between(120, 200), after = rng.between(120, 200);
    const double ux = std::cos(angle), uy = std::sin(angle);
    out.line("component " + ids[2 * k] + " " + finePair(v - before * uy / 440, e - before * ux / 730), 0);
    out.line("component " + ids[2 * k + 1] + " " + finePair(v + after * uy / 440, e + after * ux / 730), 0);
    out.line(ids[2 * k] + " -> " + ids[2 * k + 1], 0);
  }
  return out.g;
}

// A link between two components far apart crossing an evolve arrow near
// the arrow's middle at 6 to 11 degrees, every circle well off the other
// line: the source fixes the arrow along its component's row as it fixes
// the link, and the checker takes no finding of them.
Generated crossingAnEvolveArrow(Rng &rng) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const double v = rng.between(40, 60) / 100.0, e = rng.between(15, 25) / 100.0;
  const std::string kettle = out.name("Kettle"), water = out.name("Water"), cup = out.name("Cup");
  out.line("component " + kettle + " " + finePair(v, e), 0);
  out.line("evolve " + kettle + " " + std::to_string(e + 0.5), 0);
  const double slant = (rng.chance(0.5) ? 1 : -1) * rng.between(60, 110) * M_PI / 1800;
  const double before = rng.between(120, 160), after = rng.between(120, 160), middle = e + 0.25;
  const double ux = std::cos(slant), uy = std::sin(slant);
  out.line("component " + water + " " + finePair(v - before * uy / 440, middle - before * ux / 730), 0);
  out.line("component " + cup + " " + finePair(v + after * uy / 440, middle + after * ux / 730), 0);
  out.line(water + " -> " + cup, 0);
  return out.g;
}

// A link that runs through a component's circle, 0 to 2 points from its
// middle, and a link from that component leaving it at 6 to 11 degrees
// across the first: the end moves round its ring to the first line's far
// side, so that the two no longer cross just off the circle and read as
// one line there.
Generated crossingAtACircle(Rng &rng) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const double v = rng.between(35, 50) / 100.0, e = rng.between(10, 25) / 100.0;
  const double slope = rng.between(-20, 20) * M_PI / 180;
  const double slant = (rng.chance(0.5) ? 1 : -1) * rng.between(60, 110) * M_PI / 1800;
  const double ux = std::cos(slope), uy = std::sin(slope), nx = -uy, ny = ux;
  // Points `along` the first line and `across` it, in map points (up is up).
  const auto at = [&](double along, double across) {
    return finePair(v + (along * uy + across * ny) / 440, e + (along * ux + across * nx) / 730);
  };
  const double length = rng.between(250, 350), near = rng.between(80, 150), off = rng.between(0, 20) / 10.0;
  // The second line turns toward the first's left for a positive slant, so
  // its circle stands a little to the right.
  const double side = slant > 0 ? -1 : 1, reach = rng.between(150, 250);
  const std::vector<std::string> ids = {out.name("Power"), out.name("Water"), out.name("Kettle"), out.name("Cup")};
  out.line("component " + ids[0] + " " + at(0, 0), 0);
  out.line("component " + ids[1] + " " + at(length, 0), 0);
  out.line("component " + ids[2] + " " + at(near, side * off), 0);
  out.line("component " + ids[3] + " " + at(near + reach * std::cos(slant), side * off + reach * std::sin(slant)), 0);
  out.line(ids[0] + " -> " + ids[1], 0);
  out.line(rng.chance(0.5) ? ids[2] + " -> " + ids[3] : ids[3] + " -> " + ids[2], 0);
  return out.g;
}

// A component that evolves along its row and a link from it to another
// component 150 to 300 points along that row, a point or less off it:
// the link stands beside the arrow's dashed line, not along it.
Generated linkAlongAnEvolveRow(Rng &rng) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const double v = rng.between(20, 80) / 100.0, e = rng.between(5, 25) / 100.0;
  const std::string kettle = out.name("Kettle"), power = out.name("Power");
  out.line("component " + kettle + " " + finePair(v, e), 0);
  out.line("component " + power + " " + finePair(v + rng.between(-10, 10) / 10.0 / 440, e + rng.between(150, 300) / 730.0), 0);
  out.line(rng.chance(0.5) ? kettle + " -> " + power : power + " -> " + kettle, 0);
  out.line("evolve " + kettle + " 0.9", 0);
  return out.g;
}

// Runs every variant of each shape through the checker and fails on any
// finding of the invariants its shape was mended for.
void expectClean(std::initializer_list<std::pair<const char *, Generated (*)(Rng &)>> shapes,
                 std::initializer_list<Invariant> invariants) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  for (const auto &[name, make] : shapes)
    for (int n = 0; n < variants; ++n) {
      Rng rng(0x5EED0000u + uint64_t(n));
      const Generated g = make(rng);
      for (const Finding &f : checkGenerated(DiagramSource::Kind::wardley, g))
        if (std::find(invariants.begin(), invariants.end(), f.invariant) != invariants.end())
          ADD_FAILURE() << name << " " << n << ": " << invariantName(f.invariant) << ": " << f.detail << "\n" << g.source;
    }
}

TEST(WardleyShapesCheck, LinksLeavingOneComponentAtCloseAnglesFanApart) {
  expectClean({{"hub fan", hubFan}}, {Invariant::edgesTogether});
}

TEST(WardleyShapesCheck, LinksToTargetsInLineStandApartPastTheirSharedCircle) {
  expectClean({{"links in line", linksInLine}}, {Invariant::edgesTogether});
}

TEST(WardleyShapesCheck, ShortEvolveArrowsKeepTheirHeadOffTheCircle) {
  expectClean({{"short evolve", shortEvolve}}, {Invariant::headsMeet});
}

TEST(WardleyShapesCheck, ANameStandsOnABackingBesideAMarkItClears) {
  expectClean({{"anchor beside inertia", anchorBesideInertia}}, {Invariant::lineThroughText});
}

TEST(WardleyShapesCheck, ComponentsTouchingAtTheirCoordinatesAreNoHeadsMeeting) {
  expectClean({{"touching components", touchingComponents}, {"near components linked", nearComponentsLinked}},
              {Invariant::headsMeet});
}

TEST(WardleyShapesCheck, LinksCrossingWhereTheSourcePutsThemAreNoEdgesTogether) {
  expectClean({{"shallow crossing", shallowCrossing}, {"crossing an evolve arrow", crossingAnEvolveArrow}},
              {Invariant::edgesTogether});
}

TEST(WardleyShapesCheck, ALinkAlongAnEvolveArrowsRowStandsBesideIt) {
  expectClean({{"link along an evolve row", linkAlongAnEvolveRow}}, {Invariant::edgesTogether});
}

TEST(WardleyShapesCheck, ALinkCrossingAnotherJustOffACircleItRunsThroughUncrosses) {
  expectClean({{"crossing at a circle", crossingAtACircle}}, {Invariant::edgesTogether});
}

// Component circles and lines between them drawn as a map draws them: how
// many pairs of lines the checker finds running together. Each line is a
// polyline from its first circle's ring through `via` to its second's.
struct Drawn {
  std::vector<graphics::Point> circles;
  struct Line {
    size_t from, to;
    std::vector<graphics::Point> via;
  };
  std::vector<Line> lines;
};

size_t togetherIn(const Drawn &d) {
  const auto ring = [](graphics::Point c, graphics::Point toward) {
    const double length = std::hypot(toward.x - c.x, toward.y - c.y);
    return graphics::Point{c.x + 6 * (toward.x - c.x) / length, c.y + 6 * (toward.y - c.y) / length};
  };
  DiagramScene scene{graphics::Size{800, 500}};
  for (const Drawn::Line &l : d.lines) {
    std::vector<graphics::Point> points = l.via;
    const graphics::Point a = d.circles[l.from], b = d.circles[l.to];
    points.insert(points.begin(), ring(a, points.empty() ? b : points.front()));
    points.push_back(ring(b, l.via.empty() ? a : l.via.back()));
    graphics::Path path;
    path.addLines(points);
    scene.items.push_back(SceneParts::shape(std::move(path), std::nullopt, DiagramPaint::of(DiagramRole::Kind::edge), 1));
  }
  for (const graphics::Point c : d.circles)
    scene.items.push_back(SceneParts::shape(ChartLayouts::circle(c, 6), DiagramPaint::of(DiagramRole::Kind::labelBackground),
                                            DiagramPaint::of(DiagramRole::Kind::nodeStroke), 1.5));
  const Generated g;
  const DiagramSource source = DiagramSource::parse("wardley-beta\n");
  const std::vector<Finding> found = check(DiagramSource::Kind::wardley, source, scene, g);
  return size_t(std::count_if(found.begin(), found.end(),
                              [](const Finding &f) { return f.invariant == Invariant::edgesTogether; }));
}

// A point `along` from (250, 250) at `degrees` below the level.
graphics::Point from250(double along, double degrees) {
  return {250 + along * std::cos(degrees * M_PI / 180), 250 + along * std::sin(degrees * M_PI / 180)};
}

// Lines drawn, and how many pairs of them a reader sees run together.
struct TogetherCase {
  const char *name;
  Drawn drawn;
  size_t together;
};

// A crossing the source fixes is no finding; lines the layout could have
// set apart without a line through a circle, or that share a way it
// chose, still are.
TEST(WardleyShapesCheck, OnlyCrossingsTheSourceFixesAreExcepted) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const TogetherCase cases[] = {
      {"long lines crossing at 8 degrees in their middles",
       {{from250(-150, 0), from250(150, 0), from250(-150, 8), from250(150, 8)}, {{0, 1, {}}, {2, 3, {}}}}, 0},
      {"lines 160 long crossing at 12 degrees, every circle 16 points off the other line",
       {{from250(-80, 0), from250(80, 0), from250(-80, 12), from250(80, 12)}, {{0, 1, {}}, {2, 3, {}}}}, 0},
      {"a crossing beside a circle 7 points off the other line, which only a line through the circle would part",
       {{{50, 250}, {450, 250}, {60, 243}, {460, 283}}, {{0, 1, {}}, {2, 3, {}}}}, 0},
      {"a crossing just off a circle the other line runs through, which an end moved round its ring undoes",
       {{{50, 250}, {450, 250}, {60, 247}, {460, 287}}, {{0, 1, {}}, {2, 3, {}}}}, 1},
      {"lines side by side a point and a half apart",
       {{{100, 250}, {400, 250}, {130, 251.5}, {430, 251.5}}, {{0, 1, {}}, {2, 3, {}}}}, 1},
      {"a bent line along the other before crossing it",
       {{{100, 250}, {400, 250}, {150, 300}, {420, 200}}, {{0, 1, {}}, {2, 3, {{180, 251.5}, {300, 251.5}}}}}, 1},
  };
  for (const auto &c : cases) EXPECT_EQ(togetherIn(c.drawn), c.together) << c.name;
}

// Lines ending at one circle's ring end there as at a node, though the
// circle is read as the head of one of them: near it they read as a fan
// from it. The same lines from two circles a ring apart still run
// together.
TEST(WardleyShapesCheck, LinesLeavingOneCircleReadAsAFanFromIt) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const TogetherCase cases[] = {
      {"two lines leaving one ring 2.6 points apart, 4 degrees between them",
       {{{250, 250}, from250(300, 10), from250(300, 14)}, {{0, 1, {from250(7, 100)}}, {0, 2, {from250(7, 75)}}}}, 0},
      {"the same two lines leaving two circles",
       {{{250, 250}, from250(300, 10), from250(300, 14), from250(-14, 0)},
        {{0, 1, {from250(7, 100)}}, {3, 2, {from250(7, 75)}}}},
       1},
  };
  for (const auto &c : cases) EXPECT_EQ(togetherIn(c.drawn), c.together) << c.name;
}

TEST(WardleyShapesCheck, LinksSideBySideStandApart) {
  expectClean({{"side by side", sideBySideLinks}, {"side by side at a touched circle", sideBySideAtATouchedCircle}},
              {Invariant::edgesTogether});
}

TEST(WardleyShapesCheck, AnchorsOnTheAxesStandOnABacking) {
  expectClean({{"edge anchors", edgeAnchors}}, {Invariant::lineThroughText});
}

TEST(WardleyShapesCheck, NotesStandOffCirclesAndHeads) {
  expectClean({{"notes over circles", notesOverCircles}}, {Invariant::arrowheadCovered, Invariant::textUnderShape});
}

TEST(WardleyShapesCheck, AnAnchorsBarStandsClearOfItsName) {
  expectClean({{"anchor pipeline", anchorPipeline}},
              {Invariant::lineThroughText, Invariant::arrowheadCovered, Invariant::textUnderShape});
}

TEST(WardleyShapesCheck, MemberNamesStandOffCirclesTheBarPasses) {
  expectClean({{"bar over circles", barOverCircles}}, {Invariant::arrowheadCovered, Invariant::lineThroughText});
}

TEST(WardleyShapesCheck, EmojiNamesKeepOffTheirCircles) {
  expectClean({{"emoji names", emojiNames}}, {Invariant::arrowheadCovered, Invariant::lineThroughText});
}

TEST(WardleyShapesCheck, NamesAmidLinksStandWhereFewestCross) {
  expectClean({{"link thicket", linkThicket}}, {Invariant::lineThroughText});
}

TEST(WardleyShapesCheck, NamesInACrowdStandBesideTheirCircles) {
  expectClean({{"crowded names", crowdedNames}}, {Invariant::labelAway, Invariant::lineThroughText});
}

TEST(WardleyShapesCheck, PipelinesAndNamesWithOffsetsReadCleanly) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const struct {
    const char *name;
    Generated (*make)(Rng &);
  } shapes[] = {{"pipeline", pipelineMap}, {"offset crowd", offsetCrowd}, {"anchor links", anchorLinks}};
  for (const auto &shape : shapes)
    for (int n = 0; n < variants; ++n) {
      Rng rng(0x5EED0000u + uint64_t(n));
      const Generated g = shape.make(rng);
      for (const Finding &f : checkGenerated(DiagramSource::Kind::wardley, g))
        ADD_FAILURE() << shape.name << " " << n << ": " << invariantName(f.invariant) << ": " << f.detail << "\n"
                      << g.source;
    }
}

}  // namespace
}  // namespace lumard::diagramcheck
