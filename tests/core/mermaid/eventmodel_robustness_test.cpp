// Hostile event models on a worker-sized stack, under a memory limit in the
// plain build: each parses to its elements or stops with a clear error.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "diagram_support.h"
#include "worker_limits.h"

namespace lumard::mermaid::testing {
namespace {

// Sends large and random event models through the parser on a small stack and under a memory
// limit. The first test uses texts whose element count is known, so it demands that count and no
// error. The second uses random bytes, where either outcome will do as long as an error has a
// message and a position.
constexpr size_t kMiB = 1 << 20;
constexpr int kEventModel = 29;

std::string base36(size_t n) {
  std::string out;
  // Runs at least once so that 0 gives "0". The lowest digit comes first, so each one goes in at
  // the front: 50 gives `e` and then `1`, making "1e".
  do {
    out.insert(out.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36]);
    n /= 36;
  } while (n);
  return out;
}

TEST(EventModelRobustness, HostileModelsGiveTheirElementsOrAClearError) {
  std::string references = "eventmodeling\ndata B {" + std::string(500000, 'x') + "}\n";
  for (int i = 0; i < 30000; ++i) references += "tf 1 evt E [[B]]\n";
  std::string contexts = "eventmodeling\n";
  // Base 36 needs at most four digits here, so a line takes at most 19 bytes and the text stays
  // below the 1 MiB checked later.
  for (size_t i = 0; i < 50000; ++i) contexts += "tf " + base36(i) + " evt " + base36(i) + ".E\n";
  // The 32 bytes held back leave room for the header and `data D `.
  const std::string nested = "eventmodeling\ndata D " + std::string(kMiB - 32, '{');
  std::string balanced = "eventmodeling\ndata D ";
  balanced += std::string(kMiB / 2 - 32, '{') + std::string(kMiB / 2 - 32, '}') + "\ntf 1 evt After\n";
  const std::string unbalanced = "eventmodeling\ndata D {\n" + std::string(kMiB - 64, '\n') + "tf 1 evt Inside\n";
  const struct {
    const char *name;
    // Refers to the strings built above, which have to outlive this table.
    const std::string &text;
    uint64_t elements;  // expected count
  } inputs[] = {
      {"a 500 KB block with 30,000 references", references, 30001},
      {"50,000 events with contexts of their own", contexts, 50000},
      {"1 MiB of opening braces", nested, 1},
      {"half a MiB of nesting, then an entity", balanced, 2},
      {"an unbalanced block over the rest", unbalanced, 1},
  };
  underMemoryLimit([&] {
    onSmallStack([&] {
      for (const auto &input : inputs) {
        EXPECT_LE(input.text.size(), kMiB) << input.name;
        const Summary s = summarize(input.text);
        EXPECT_EQ(s.type, kEventModel) << input.name;
        EXPECT_FALSE(s.hasError) << input.name << ": " << s.where();
        EXPECT_EQ(s.elements, input.elements) << input.name;
        // References share the block's bytes instead of copying them.
        EXPECT_LT(s.poolBytes, 2 * input.text.size()) << input.name;
      }
    });
  });
}

TEST(EventModelRobustness, RandomBytesGiveAResultOrAClearError) {
  std::mt19937 rng(69);
  std::string bytes(1 << 18, '\0');
  for (char &c : bytes) c = char(rng());
  // The same bytes, and again with statement words scattered through them.
  std::string words = bytes;
  static const char *const pieces[] = {"\ntf 1 evt ", "\ndata x {", "}", " ->> ", " [[x]]", "\nrf 2 ui "};
  // The step of 97 leaves remainder 1 on division by 6, so the pieces take turns. A piece shorter
  // than nine bytes shrinks the text, which is why the size is read again each time round.
  for (size_t at = 0; at + 16 < words.size(); at += 97) words.replace(at, 9, std::string(pieces[at % 6]).substr(0, 9));
  underMemoryLimit([&] {
    onSmallStack([&] {
      for (const std::string *body : {&bytes, &words}) {
        const Summary s = summarize("eventmodeling\n" + *body);
        EXPECT_EQ(s.type, kEventModel);
        if (s.hasError) {
          EXPECT_FALSE(s.error.empty());
          EXPECT_GE(s.line, 1u);
          EXPECT_EQ(s.column, 1u);
        }
      }
    });
  });
}

}  // namespace
}  // namespace lumard::mermaid::testing
