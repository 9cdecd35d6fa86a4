#include "platform/memory/BufferVector.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace lumard::memory {
namespace {

struct Item {
  int a;
  double b;
  bool operator==(const Item &) const = default;
};

// Lists filled from one buffer take their items from it one after another:
// no list asks the heap for its own.
TEST(BufferVector, ListsOfOneBufferLieBackToBack) {
  MonotonicBuffer buffer(1024);
  std::vector<BufferVector<Item>> lists;
  for (int i = 0; i < 4; ++i) {
    lists.emplace_back(&buffer);
    lists.back().reserve(2);
    lists.back().push_back({i, 0.5});
    lists.back().push_back({i, 1.5});
  }
  for (size_t i = 1; i < lists.size(); ++i) EXPECT_EQ(lists[i].data(), lists[i - 1].data() + 2);
  EXPECT_EQ(lists[3][1], (Item{3, 1.5}));
}

// Whatever its items live in, a list is a value: a copy is on the heap and
// outlives the buffer, a move takes the items along, growing keeps them.
TEST(BufferVector, ReadsAsAValue) {
  BufferVector<Item> copy;
  BufferVector<Item> moved;
  {
    MonotonicBuffer buffer(64);
    BufferVector<Item> list(&buffer);
    for (int i = 0; i < 100; ++i) list.push_back({i, double(i)});
    copy = list;
    moved = std::move(list);
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(moved.size(), 100u);
    EXPECT_EQ(moved.back(), (Item{99, 99}));
    EXPECT_EQ(moved, copy);
  }
  ASSERT_EQ(copy.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(copy[size_t(i)], (Item{i, double(i)}));
  BufferVector<Item> listed = {{1, 2}, {3, 4}};
  const std::vector<Item> more = {{5, 6}, {7, 8}, {9, 10}};
  listed.append(more.begin(), more.end());
  EXPECT_EQ(listed, (BufferVector<Item>{{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}}));
  listed = {{0, 0}};
  EXPECT_EQ(listed.size(), 1u);
  EXPECT_THROW((void)listed.at(1), std::out_of_range);
}

}  // namespace
}  // namespace lumard::memory
