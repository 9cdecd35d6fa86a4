/*
 * Checks that a pasteboard holds one string per type in the order first set and counts its
 * changes, and that the process-wide pasteboard can be replaced. Double overrides the change hook
 * to record how many types are held after each change, which shows that clearing and setting each
 * notify once.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Pasteboard.h"

using namespace lumard::ui;

TEST(Pasteboard, HoldsPlainTextAndMarkdownAtOnce) {
  Pasteboard board;
  EXPECT_EQ(board.changeCount(), 0);
  int64_t cleared = board.clearContents();
  // The UTF-16 text reads back as UTF-8: é becomes two bytes, and the emoji, a surrogate pair,
  // becomes four.
  board.setString(Pasteboard::plainTextType, std::u16string(u"caf\u00e9 \U0001F600"));
  board.setString(Pasteboard::markdownType, std::string("**café**"));
  EXPECT_EQ(board.types(), (std::vector<std::string>{"text/plain", "text/markdown"}));
  EXPECT_EQ(board.string("text/plain"), "caf\xc3\xa9 \xf0\x9f\x98\x80");
  EXPECT_EQ(board.string("text/markdown"), "**café**");
  EXPECT_EQ(board.string("text/html"), std::nullopt);
  EXPECT_GT(board.changeCount(), cleared);

  board.setString(Pasteboard::plainTextType, std::string("again"));  // replaces, keeps order
  EXPECT_EQ(board.types().front(), "text/plain");
  EXPECT_EQ(board.string("text/plain"), "again");
  board.clearContents();
  EXPECT_TRUE(board.types().empty());
  EXPECT_EQ(board.string("text/plain"), std::nullopt);
}

namespace {
// A stand-in for a system clipboard: sees every change.
class Double : public Pasteboard {
 public:
  std::vector<size_t> published;

 protected:
  void contentsDidChange() override { published.push_back(contents().size()); }
};
}  // namespace

TEST(Pasteboard, TheGeneralPasteboardCanBeSwapped) {
  auto original = Pasteboard::general();
  ASSERT_TRUE(original);
  auto fake = std::make_shared<Double>();
  // Hands back the pasteboard it replaces, which is what lets a caller restore it later.
  auto previous = Pasteboard::setGeneral(fake);
  EXPECT_EQ(previous, original);
  EXPECT_EQ(Pasteboard::general(), fake);
  Pasteboard::general()->clearContents();
  Pasteboard::general()->setString(Pasteboard::plainTextType, std::string("x"));
  Pasteboard::general()->setString(Pasteboard::markdownType, std::string("`x`"));
  EXPECT_EQ(fake->published, (std::vector<size_t>{0, 1, 2}));

  auto back = Pasteboard::setGeneral(nullptr);  // a fresh in-memory one
  EXPECT_EQ(back, fake);
  EXPECT_NE(Pasteboard::general(), fake);
  EXPECT_TRUE(Pasteboard::general()->types().empty());
  // The general pasteboard outlives this test, so the original goes back for the tests that
  // follow.
  Pasteboard::setGeneral(original);
}
