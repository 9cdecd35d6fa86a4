#include "platform/unicode/TextSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace lumard::unicode {
namespace {

using Hits = std::vector<std::pair<size_t, size_t>>;

Hits all(std::u16string_view query, std::u16string_view text) {
  Hits hits;
  CaseInsensitiveSearch(query).forEach(text, [&](size_t location, size_t length) {
    hits.emplace_back(location, length);
    return true;
  });
  return hits;
}

TEST(TextSearchTest, MatchesUnderCaseFoldingWithoutOverlap) {
  struct Case {
    std::u16string query;
    std::u16string text;
    Hits hits;
  };
  const std::vector<Case> cases = {
      {u"aa", u"aaaa", {{0, 2}, {2, 2}}},
      {u"word", u"A WORD and Word", {{2, 4}, {11, 4}}},
      {u"ÉTÉ", u"un été", {{3, 3}}},
      // Full folding: one character may stand for two.
      {u"strasse", u"Die Straße", {{4, 6}}},
      {u"ß", u"STRASSE", {{4, 2}}},
      // A match inside one character's folding is no match.
      {u"s", u"ßs", {{1, 1}}},
      {u"σ", u"ΣΟΦΟΣ σοφός", {{0, 1}, {4, 1}, {6, 1}, {10, 1}}},
      {u"😀", u"a😀b😀", {{1, 2}, {4, 2}}},
      // Literal: a precomposed letter does not find its decomposed form.
      {u"é", u"e\u0301", {}},
      {u"", u"abc", {}},
      {u"abc", u"", {}},
      {u"longer", u"long", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.query.begin(), c.query.end()));
    EXPECT_EQ(all(c.query, c.text), c.hits);
  }
}

TEST(TextSearchTest, StopsWhenAskedAndSearchesInsideAHit) {
  const CaseInsensitiveSearch search(u"x");
  size_t calls = 0;
  search.forEach(u"xxxx", [&](size_t, size_t) { return ++calls < 2; });
  EXPECT_EQ(calls, 2u);

  // A search started from inside another's hit sees its own text.
  const CaseInsensitiveSearch inner(u"Ä");
  Hits outer;
  search.forEach(u"xäx", [&](size_t location, size_t length) {
    EXPECT_TRUE(inner.isFound(u"bä"));
    EXPECT_FALSE(inner.isFound(u"b"));
    outer.emplace_back(location, length);
    return true;
  });
  EXPECT_EQ(outer, (Hits{{0, 1}, {2, 1}}));
}

}  // namespace
}  // namespace lumard::unicode
