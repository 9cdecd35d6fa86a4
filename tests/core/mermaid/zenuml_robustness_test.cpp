// Hostile ZenUML texts on a worker-sized stack: deep nesting, unclosed
// blocks and strings, long chains and random bytes each give a result, with
// a clear error or none.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "diagram_support.h"
#include "worker_limits.h"

namespace lumard::mermaid::testing {
namespace {

// Units appended while they fit in `size` bytes.
std::string repeated(std::string head, std::string_view unit, size_t size) {
  while (head.size() + unit.size() <= size) head += unit;
  // The result stays within `size` unless the head alone was longer. The unit must not be empty,
  // or the loop would never end.
  return head;
}

struct Hostile {
  const char *name;
  std::string text;
  // Null means that either outcome is accepted, as for the random inputs.
  const char *error;  // the expected message, or "" for none
};

std::vector<Hostile> hostileZenUML() {
  // The 16 bytes held back leave room for an ending added after the repeats, such as the `()` of
  // the call chain.
  constexpr size_t kMiB = (1 << 20) - 16;  // the front end takes up to 1 MiB
  std::vector<Hostile> out;
  std::string calls = "zenuml\n";
  for (int i = 0; i < 50000; ++i) calls += "A.m() {\n";
  out.push_back({"50,000 nested call bodies, closed", calls + std::string(50000, '}'), ""});
  out.push_back({"50,000 nested blocks never closed", repeated("zenuml\n", "if (x) {\n", 50000 * 9), "a `{` is never closed"});
  out.push_back({"parentheses never closed", repeated("zenuml\nA.m", "(", kMiB), "`(` is never closed"});
  // The open quote hides any later `)`, so the error names the parenthesis.
  out.push_back({"quotes never closed", "zenuml\nA.m(\"" + std::string(kMiB - 20, 'q'), "`(` is never closed"});
  out.push_back({"one long call chain", repeated("zenuml\nA", ".b", kMiB) + "()", ""});
  out.push_back({"names after blanks", repeated("zenuml\n", "a ", kMiB), ""});
  out.push_back({"blanks before parentheses", repeated("zenuml\n", "A (x)\n", kMiB), ""});
  out.push_back({"comment lines", repeated("zenuml\n", "// a comment\n", kMiB), ""});
  out.push_back({"else-if chains", repeated("zenuml\nif (x) {}", " else if (y) {}", kMiB), ""});
  out.push_back({"the most elements per byte", repeated("zenuml\n", "x=m()", kMiB), ""});
  // The length is passed because a plain C string would stop at the zero byte. The unclosed `(`
  // after it would give an error if it were read.
  out.push_back({"a zero byte ends the body", std::string("zenuml\nA.m()\n\0B.n(", 18), ""});

  // The fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937 rng(13);
  std::string tokens = "zenuml\n";
  const char alphabet[] = "AB.=(){}@\"/;,-> \nif else try catch new return ";
  // The `- 1` keeps the literal's closing zero byte out of the draw.
  for (int i = 0; i < 200000; ++i) tokens += alphabet[rng() % (sizeof alphabet - 1)];
  out.push_back({"random ZenUML tokens", tokens, nullptr});
  std::string bytes = "zenuml\n";
  for (int i = 0; i < 200000; ++i) bytes += char(rng());
  out.push_back({"random bytes", bytes, nullptr});
  return out;
}

TEST(ZenUMLRobustness, HostileInputsGiveAResultOrAClearError) {
  const auto inputs = hostileZenUML();
  // The inputs are built before the small stack is entered, so only the parsing has to fit in it.
  onSmallStack([&] {
    for (const Hostile &input : inputs) {
      Summary s = summarize(input.text);
      EXPECT_EQ(s.type, 15) << input.name;
      if (input.error) {
        EXPECT_EQ(s.error, input.error) << input.name << ": " << s.where();
      } else if (s.hasError) {
        EXPECT_GE(s.line, 1u) << input.name;
      }
    }
  });
}

}  // namespace
}  // namespace lumard::mermaid::testing
