// Inputs that make a naive inline parser quadratic or deeply recursive,
// shared by the test that each finishes and the benchmark that times them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lumard::test {

// Builds a list of named strings, each stressing one inline construct through sheer repetition.
// Most entries repeat a short piece, with the count found by dividing the wanted size by the
// piece's length, so the total stays close to the size asked for. The name only labels an entry
// for whoever runs it.
struct PathologicalInput {
  // Held as a bare pointer, so it must outlive the list; the string literals used here do.
  const char *name;
  std::string text;
};

// Reserves the full length first, so appending never reallocates. A count of zero, from a size
// below the divisor, gives an empty string.
inline std::string repeat(const std::string &s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Each input is about `size` bytes (one paragraph unless said otherwise).
inline std::vector<PathologicalInput> pathologicalInputs(size_t size) {
  std::vector<PathologicalInput> inputs;
  auto add = [&](const char *name, std::string text) { inputs.push_back({name, std::move(text)}); };

  // Unclosed backtick runs of distinct lengths, well past 32.
  std::string ticks;
  // A code span closes only on a run of equal length, and no two runs here match. At 250000 bytes
  // this makes 706 runs.
  for (size_t n = 1; ticks.size() < size; ++n) ticks += std::string(n, '`') + "a";
  add("backtick runs of distinct lengths", ticks);
  std::string dollarTicks;
  for (size_t n = 1; dollarTicks.size() < size; ++n) dollarTicks += "$" + std::string(n, '`') + "a";
  add("dollar and backtick runs of distinct lengths", dollarTicks);

  add("link openers without a closing parenthesis", repeat("[a](", size / 4));
  add("link openers with an unclosed title", repeat("[a](b (", size / 7));
  add("one run of asterisks", std::string(size, '*') + "a");
  add("one run of underscores", "a" + std::string(size, '_'));
  add("alternating asterisks and underscores", repeat("*_", size / 2) + "a");
  add("asterisk openers", repeat("*a ", size / 3));
  add("underscore closers", repeat("a_ ", size / 3));
  add("open brackets", std::string(size, '['));
  add("open brackets and bare URLs", std::string(size / 4, '[') + repeat(" www.a", size / 8));
  add("closing brackets", std::string(size, ']'));
  add("image openers", repeat("![", size / 2));
  size_t depth = size / 6;
  // Each level costs three bytes to open and three to close, hence the division by six above.
  add("emphasis nested deeply", repeat("*a ", depth) + "b" + repeat("* b", depth));
  add("links nested in images", repeat("![a", size / 6) + repeat("](b)", size / 6));
  // The definition makes `[a]` resolvable, and the blank line ends it. Labels of 1200 characters
  // exceed CommonMark's limit of 999.
  add("reference labels without a closing bracket", "[a]: /u\n\n" + repeat("[a][" + std::string(1200, 'b'), size / 1204));
  add("long shortcut labels", "[a]: /u\n\n" + repeat("[" + std::string(2000, 'b') + "]", size / 2002));
  add("unclosed comments", repeat("<!-- ", size / 5));
  add("unclosed processing instructions", repeat("<? ", size / 3));
  add("unclosed declarations and CDATA", repeat("<!A <![CDATA[ ", size / 14));
  add("unclosed tag attribute values", repeat("<a b='", size / 6));
  add("single dollar openers", repeat("$a ", size / 3));
  add("double dollar openers", repeat("$$a ", size / 4));
  add("dollar openers before code spans", repeat("$a `$$` ", size / 8));
  // The backticks sit inside quoted attribute values, so a scan for code spans that ignores tags
  // would misread them.
  add("dollar openers before backticks in tags", repeat("$a <b c='`'> $$b <b c='``'> ", size / 28));
  // No piece has a semicolon, so no entity ever completes.
  add("entity-like text", repeat("&abcdefghijklmnopqrstuvwxyz012345", size / 33));
  add("emoji-like text", repeat(":abcdefghijklmnopqrstuvwxyz0123456789abcd", size / 41));
  // None of the 200 parentheses has an opener, so all are trailing ones to leave out of the link.
  add("bare URLs with trailing parentheses", repeat("www.a.b" + std::string(200, ')') + " ", size / 208));
  add("many lines with hard breaks", repeat("a  \n", size / 4));
  return inputs;
}

}  // namespace lumard::test
