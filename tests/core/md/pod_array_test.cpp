// The record array across the move from the C heap to a mapped block: growth,
// the final cut and growth again after it keep every record.
#include "md/pod_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace lumard::md {
namespace {

bool holdsCount(const PodArray<uint32_t> &a, uint32_t n) {
  if (a.size() != n) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (a[i] != i * 2654435761u) return false;
  return true;
}

void fill(PodArray<uint32_t> &a, uint32_t to) {
  for (uint32_t i = uint32_t(a.size()); i < to; ++i) a.push_back(i * 2654435761u);
}

TEST(PodArray, RecordsSurviveGrowthCutAndRegrowth) {
  // Sizes across the mapping threshold (4 bytes a record).
  for (uint32_t n : {3u, 200'000u, 300'000u, 1'500'000u}) {
    PodArray<uint32_t> a;
    fill(a, n);
    ASSERT_TRUE(holdsCount(a, n)) << n;
    a.shrinkToFit();
    ASSERT_TRUE(holdsCount(a, n)) << n;
    fill(a, n + n / 2 + 1);  // grows again from the cut length
    ASSERT_TRUE(holdsCount(a, n + n / 2 + 1)) << n;
    PodArray<uint32_t> b(std::move(a));
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(holdsCount(b, n + n / 2 + 1)) << n;
    b.shrinkToFit();
    a = std::move(b);  // frees a's own (empty) storage, takes b's
    EXPECT_TRUE(holdsCount(a, n + n / 2 + 1)) << n;
  }
}

TEST(PodArray, ReservedBlockIsCutToNothingWhenUnused) {
  PodArray<uint64_t> a;
  a.ensureRoom(1 << 20);  // 8 MiB, mapped where the system allows
  a.shrinkToFit();
  EXPECT_EQ(a.data(), nullptr);
  a.push_back(7);
  EXPECT_EQ(a[0], 7u);
}

}  // namespace
}  // namespace lumard::md
