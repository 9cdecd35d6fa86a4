/*
 * Checks how attributed strings keep their text in runs, and how attributes store named values.
 * Neighbouring runs with equal attributes become one when text is appended, changed or replaced,
 * and a change to part of a run splits it. Ranges are a location and a length in UTF-16 units.
 */
#include "FontTestSupport.h"
#include "platform/text/AttributedString.h"

#include <gtest/gtest.h>

namespace lumard::text {
namespace {

using namespace testing;

struct Payload : AttributeObject {
  int value = 7;
};

TEST(AttributedStringTest, AppendsMergesAndSplitsRuns) {
  Attributes body;
  body.font = geist(12);
  body.foregroundFromContext = true;
  body.set("LumardRole", 0.0);
  AttributedString s;
  s.append(u"a ", body);
  s.append(u"", body);  // nothing
  s.append(u"b", body);  // same attributes: one run
  EXPECT_EQ(s.runCount(), 1u);
  EXPECT_EQ(s.text(), u"a b");
  // Changes the space in the middle, so "a b" falls into the runs "a", " " and "b".
  s.setNamed({1, 1}, "LumardRole", 3.0);
  ASSERT_EQ(s.runCount(), 3u);
  TextRange range;
  EXPECT_EQ(s.attributesAt(1, &range).number("LumardRole"), 3.0);
  EXPECT_EQ(range, (TextRange{1, 1}));
  s.setNamed({1, 1}, "LumardRole", 0.0);  // equal again: merged back
  EXPECT_EQ(s.runCount(), 1u);
  // The length is 3, so offset 3 is already one past the last character.
  EXPECT_THROW(s.attributesAt(3), std::out_of_range);
}

TEST(AttributedStringTest, AppendsAndChangesJoinEqualRunsAtTheirSeams) {
  Attributes a, b;
  a.set("LumardRole", 1.0);
  b.set("LumardRole", 2.0);
  AttributedString s;
  s.append(u"x", a);
  s.append(u"y", b);
  AttributedString tail;
  tail.append(u"z", b);  // equal to the last run: joins it
  tail.append(u"w", a);
  s.append(tail);
  // The runs are "x", "yz" and "w": the seam between the two strings has vanished.
  ASSERT_EQ(s.runCount(), 3u);
  EXPECT_EQ(s.run(1).range, (TextRange{1, 2}));
  // A change over several runs that makes them equal to each other and to
  // both neighbours leaves one run; runs elsewhere keep their seams.
  s.append(u"v", b);
  // The range covers "yzw". With the value 1 it equals the "x" before it, which gives {0, 4},
  // while the "v" just appended keeps 2 and stays apart.
  s.setNamed({1, 3}, "LumardRole", 1.0);
  ASSERT_EQ(s.runCount(), 2u);
  EXPECT_EQ(s.run(0).range, (TextRange{0, 4}));
  EXPECT_EQ(s.run(1).range, (TextRange{4, 1}));
  s.setKern({4, 1}, 0);  // no change: still two runs
  EXPECT_EQ(s.runCount(), 2u);
}

TEST(AttributedStringTest, NamedValuesOfEveryKind) {
  Attributes a;
  auto payload = std::make_shared<Payload>();
  a.set("LumardLink", std::string("https://example.org"));
  a.set("LumardStrike", true);
  a.set("LumardBaseline", 5.6);
  a.set("LumardMath", ObjectRef(payload));
  EXPECT_EQ(*a.string("LumardLink"), "https://example.org");
  EXPECT_TRUE(a.flag("LumardStrike"));
  // A name that was never set reads as false.
  EXPECT_FALSE(a.flag("LumardBare"));
  EXPECT_EQ(a.number("LumardBaseline"), 5.6);
  EXPECT_EQ(a.number("LumardLink"), std::nullopt);  // a string, not a number
  // Objects come back as their base type, so the test casts to reach the payload.
  auto back = std::dynamic_pointer_cast<const Payload>(a.object("LumardMath"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->value, 7);
  a.remove("LumardStrike");
  EXPECT_EQ(a.find("LumardStrike"), nullptr);
}

TEST(AttributedStringTest, KernOverComposedSequencesSubstringAndReplace) {
  Attributes plain;
  plain.font = geist(12);
  AttributedString s(u"xe\u0301y", plain);
  // Offset 2 is the combining accent. The range found starts at its base letter: offsets 1 and 2.
  TextRange sequence = s.composedCharacterRange(2);
  EXPECT_EQ(sequence, (TextRange{1, 2}));
  s.update(sequence, [](Attributes& a) { a.kern += 5; });
  EXPECT_EQ(s.attributesAt(1).kern, 5);
  EXPECT_EQ(s.attributesAt(2).kern, 5);
  EXPECT_EQ(s.attributesAt(3).kern, 0);
  AttributedString middle = s.substring({1, 3});
  EXPECT_EQ(middle.text(), u"e\u0301y");
  // Offsets in the substring start again at 0, which is offset 1 of the source.
  EXPECT_EQ(middle.attributesAt(0).kern, 5);
  AttributedString replacement(u"\uFFFC", plain);
  s.replace({1, 2}, replacement);
  EXPECT_EQ(s.text(), u"x\uFFFCy");
  // The replaced units took their kern with them, so the three remaining characters are equal and
  // form one run.
  EXPECT_EQ(s.runCount(), 1u);
  // A range wholly past the end gives an empty string, where attributesAt throws.
  EXPECT_EQ(s.substring({5, 2}).length(), 0);
}

}  // namespace
}  // namespace lumard::text
