#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "engine/diagram/edges/ElbowTracks.h"

namespace lumard {
namespace {

using ElbowTracks::Elbow;
using graphics::Rect;

// Three rows of boxes, the flow running down: rows at 0, 100 and 200,
// each box 20 tall.
Rect box(double x, int row, double width = 20) { return {{x - width / 2, 100.0 * row}, {width, 20}}; }

// Legs across in two gaps (rows 0-1 and rows 1-2) over one stretch, and
// legs between rows 0 and 2 whose room reaches over both gaps: each of
// those lies beside the legs of one gap, so a chain of legs side by side
// runs from one gap to the other. The upper gap's legs end inside the
// stretch of the lower's, so they had rather lie below them. However they
// chain, legs side by side end on lines of their own, each within the
// rows it joins.
TEST(ElbowTracks, LegsOfTwoGapsChainedBySideKeepApart) {
  const std::vector<Rect> frames{
      box(400, 0), box(600, 1),  // an upper gap's ends
      box(500, 1), box(800, 2),  // a lower gap's ends
      box(520, 0), box(580, 2),  // ends of legs that may cross either gap
  };
  std::vector<int> members(frames.size());
  std::iota(members.begin(), members.end(), 0);
  struct Case {
    const char *name;
    int upper, lower, both;  // legs in each gap, and reaching over both
  };
  for (const Case &c : {Case{"one of each", 1, 1, 2}, Case{"crowded gaps", 3, 3, 2}, Case{"crowded upper", 4, 1, 2},
                        Case{"crowded lower", 1, 4, 2}, Case{"many over both", 2, 2, 4}}) {
    std::vector<Elbow> elbows;
    std::vector<std::pair<double, double>> rows;  // per elbow: the rows it must stay between
    for (int i = 0; i < c.upper; ++i) {
      elbows.push_back({0, 1, 400.0 + i, 600.0 - i, 55.0 + i});
      rows.push_back({20, 100});
    }
    for (int i = 0; i < c.lower; ++i) {
      elbows.push_back({2, 3, 500.0 + i, 800.0 - i, 155.0 + i});
      rows.push_back({120, 200});
    }
    for (int i = 0; i < c.both; ++i) {
      // Half of them cross in the upper gap, half in the lower.
      elbows.push_back({4, 5, 522.0 + i, 578.0 - i, i % 2 ? 160.0 + i : 60.0 + i});
      rows.push_back({20, 200});
    }
    ElbowTracks::separateLegs(elbows, frames, members, 10, 12, 8);
    for (size_t i = 0; i < elbows.size(); ++i) {
      EXPECT_GT(elbows[i].across, rows[i].first) << c.name << " leg " << i;
      EXPECT_LT(elbows[i].across, rows[i].second) << c.name << " leg " << i;
      for (size_t j = i + 1; j < elbows.size(); ++j)
        EXPECT_GE(std::abs(elbows[i].across - elbows[j].across), 4 - 1e-9)
            << c.name << " legs " << i << " and " << j << " at " << elbows[i].across;
    }
  }
}

// The stretches along the flow an elbow's lines take: from its upper node
// down to its leg across at one end's x, from there to its lower node at
// the other's.
struct Along {
  double x, from, to;
};

std::vector<Along> alongOf(const Elbow &e, const std::vector<Rect> &frames) {
  const Rect &a = frames[size_t(e.from)], &b = frames[size_t(e.to)];
  const bool down = b.midY() >= a.midY();
  const Rect &upper = down ? a : b, &lower = down ? b : a;
  return {{down ? e.fromX : e.toX, upper.maxY(), e.across}, {down ? e.toX : e.fromX, e.across, lower.minY()}};
}

// One elbow drops onto the line along which another leaves its node above,
// its leg across in a gap of its own (a box beside the other's stretch
// parts their rooms): neither leg along runs on the other's line, going
// down the page or up it, wherever the legs across first stood, and where
// other legs across hold the tracks just past the other's.
TEST(ElbowTracks, LegsAlongKeepOffEachOthersLines) {
  const std::vector<Rect> frames{box(400, 0), box(600, 2), box(600, 0), box(800, 2), box(700, 1),
                                 box(380, 1), box(620, 2), box(580, 0), box(820, 1)};
  const std::vector<int> members{0, 1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    double first, second;  // where the legs across stood
    bool up;               // the elbows run up the page
    bool held;             // the tracks just past each other's taken
  };
  for (const Case &c : {Case{60, 160, false, false}, Case{40, 140, false, false}, Case{90, 170, false, false},
                        Case{60, 160, true, false}, Case{60, 160, false, true}}) {
    std::vector<Elbow> elbows{{0, 1, 400, 600, c.first}, {2, 3, 600, 800, c.second}};
    if (c.held) elbows.insert(elbows.end(), {{5, 6, 380, 620, c.second + 10}, {7, 8, 580, 820, c.first - 10}});
    if (c.up)
      for (Elbow &e : elbows) std::swap(e.from, e.to), std::swap(e.fromX, e.toX);
    ElbowTracks::separateLegs(elbows, frames, members, 10, 12, 8);
    for (const Along &a : alongOf(elbows[0], frames))
      for (const Along &b : alongOf(elbows[1], frames)) {
        if (std::abs(a.x - b.x) >= 4) continue;
        EXPECT_LE(std::min(a.to, b.to) - std::max(a.from, b.from), 0)
            << c.first << " " << c.second << " up " << c.up << " at x " << a.x;
      }
  }
}

// Two elbows between one pair, one dropping onto the line the other
// leaves by, where a box beside both lines, between their legs across,
// holds each leg across on its side of it: they trade their ends at the
// lower node, and their lines cross once rather than run as one. Down the
// page and up it.
TEST(ElbowTracks, TwinsTradeEndsWhereNeitherLegAcrossMayMove) {
  const std::vector<Rect> frames{box(400, 0, 60), box(410, 2, 60), box(432.5, 1, 55)};
  const std::vector<int> members{0, 1, 2};
  for (const bool up : {false, true}) {
    std::vector<Elbow> elbows{{0, 1, 380, 400, 60}, {0, 1, 400, 420, 160}};
    if (up)
      for (Elbow &e : elbows) std::swap(e.from, e.to), std::swap(e.fromX, e.toX);
    ElbowTracks::separateLegs(elbows, frames, members, 10, 12, 8);
    for (const Along &a : alongOf(elbows[0], frames))
      for (const Along &b : alongOf(elbows[1], frames)) {
        if (std::abs(a.x - b.x) >= 4) continue;
        EXPECT_LE(std::min(a.to, b.to) - std::max(a.from, b.from), 0) << "up " << up << " at x " << a.x;
      }
    // Each end stays on its node's side.
    for (const Elbow &e : elbows)
      for (const auto &[node, x] : {std::pair{e.from, e.fromX}, std::pair{e.to, e.toX}}) {
        EXPECT_GT(x, frames[size_t(node)].minX()) << "up " << up;
        EXPECT_LT(x, frames[size_t(node)].maxX()) << "up " << up;
      }
  }
}

// A leg across that stood on or beside the line of a leg out of a flank
// over a stretch they share (nothing else near, so its room let it stay)
// moves off that line, a track's width away, within the rows it joins:
// on either side of it, down the page and up it.
TEST(ElbowTracks, LegsAcrossKeepOffLegsOutOfFlanks) {
  // A wide box in the middle row whose elbow leaves its right flank for a
  // box below; an elbow from the top row to the bottom row crosses the
  // middle gap's stretch beside that flank leg.
  const std::vector<Rect> frames{box(300, 1, 40), box(600, 2), box(450, 0), box(520, 2)};
  const std::vector<int> members{0, 1, 2, 3};
  constexpr double flankAt = 110;
  for (const double beside : {-3.0, 0.0, 2.5, 6.0})
    for (const bool up : {false, true}) {
      std::vector<Elbow> elbows{{0, 1, 300, 600, flankAt}, {2, 3, 450, 520, flankAt + beside}};
      elbows[0].fromFlank = 1;
      if (up) std::swap(elbows[1].from, elbows[1].to), std::swap(elbows[1].fromX, elbows[1].toX);
      ElbowTracks::separateLegs(elbows, frames, members, 10, 12, 8);
      EXPECT_EQ(elbows[0].across, flankAt) << beside << " up " << up;
      EXPECT_GE(std::abs(elbows[1].across - flankAt), 10 - 1e-9) << beside << " up " << up;
      EXPECT_GT(elbows[1].across, 20 + 12) << beside << " up " << up;
      EXPECT_LT(elbows[1].across, 200 - 12) << beside << " up " << up;
    }
}

}  // namespace
}  // namespace lumard
