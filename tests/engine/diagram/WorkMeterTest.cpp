// The work meter: every search of a diagram draws from one count, and once
// it is dry the searches take their first candidate.
#include <gtest/gtest.h>

#include <string>

#include "DiagramPicture.h"
#include "engine/diagram/common/LabelRoom.h"
#include "engine/diagram/common/RectIndex.h"
#include "engine/diagram/common/WorkMeter.h"

namespace lumard {
namespace {

using graphics::Rect;

TEST(WorkMeter, DrawsUntilDryAndStaysDry) {
  DiagramBudget::WorkMeter meter(10);
  EXPECT_TRUE(meter.draw(4));
  EXPECT_TRUE(meter.draw(100));  // more than is left: the rest, and dry
  EXPECT_TRUE(meter.dry());
  EXPECT_EQ(meter.spent(), 10u);
  EXPECT_FALSE(meter.draw());
  EXPECT_EQ(meter.spent(), 10u);
}

// Outside a diagram's layout nothing is metered; inside, each rectangle a
// query looks at is a step, and a dry meter finds nothing in the way.
TEST(WorkMeter, SearchesTakeTheirFirstCandidateOnceDry) {
  RectIndex index;
  LabelRoom room;
  const Rect r{{0, 0}, {10, 10}};
  index.insert(0, r);
  room.take(r);
  const auto hit = [&] { return index.first(r, [](int) { return true; }); };
  EXPECT_EQ(DiagramBudget::meter(), nullptr);
  EXPECT_EQ(hit(), 0);
  DiagramBudget::WorkMeter meter(3);
  {
    DiagramBudget::MeterScope scope(meter);
    EXPECT_EQ(hit(), 0);
    EXPECT_EQ(meter.spent(), 1u);
    EXPECT_FALSE(room.free(r));
    EXPECT_TRUE(DiagramBudget::draw(5));
    EXPECT_EQ(hit(), -1);
    EXPECT_TRUE(room.free(r));
    EXPECT_EQ(room.first(std::vector<Rect>{r}), r);
  }
  EXPECT_EQ(DiagramBudget::meter(), nullptr);
  EXPECT_EQ(hit(), 0);
}

// The renderer gives each diagram a meter of its own, so one diagram that
// spends its meter leaves the next one's searches whole; a caller may put
// its own meter in place to read what a diagram spends.
TEST(WorkMeter, EachDiagramHasAMeterOfItsOwn) {
  // Labelled links round blocks: the router and the label places search.
  std::string busy = "block-beta\ncolumns 5\n";
  for (int i = 0; i < 25; ++i) busy += "b" + std::to_string(i) + "\n";
  for (int i = 0; i < 25; ++i)
    busy += "b" + std::to_string(i) + " -- \"l" + std::to_string(i) + "\" --> b" + std::to_string((i * 7 + 3) % 25) + "\n";
  const DiagramSource source = DiagramSource::parse(busy);
  DiagramBudget::WorkMeter meter;
  DiagramScene first;
  {
    DiagramBudget::MeterScope scope(meter);
    first = test::drawnScene(source);
  }
  EXPECT_GT(meter.spent(), 0u);
  EXPECT_FALSE(meter.dry());
  // A meter run dry by an earlier diagram on this thread changes nothing.
  DiagramBudget::WorkMeter dry(0);
  DiagramScene again;
  {
    DiagramBudget::MeterScope outer(dry);
    ASSERT_TRUE(DiagramBudget::dry());
  }
  again = test::drawnScene(source);
  ASSERT_EQ(first.items.size(), again.items.size());
  EXPECT_EQ(first.size, again.size);
}

}  // namespace
}  // namespace lumard
