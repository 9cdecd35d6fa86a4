// A failure message quotes at most 40 bytes of the source, whatever the
// size of the word it quotes: a megabyte word makes no megabyte message.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "diagram_support.h"

namespace lumard::mermaid::testing {
namespace {

TEST(FailureQuote, AHugeWordIsQuotedByItsFirstFortyBytes) {
  const std::string word(200000, 'w');
  for (const char *header : {"gitGraph", "C4Context", "eventmodeling", "requirementDiagram", "sequenceDiagram",
                             "wardley-beta", "architecture-beta", "xychart-beta", "venn-beta"}) {
    SCOPED_TRACE(header);
    const Parsed p = parse(std::string(header) + "\n" + word + "\n");
    ASSERT_TRUE(p.hasError);
    EXPECT_EQ(p.line, 2);
    EXPECT_NE(p.error.find(std::string(40, 'w')), std::string::npos) << p.error;
    EXPECT_EQ(std::count(p.error.begin(), p.error.end(), 'w'), 40) << p.error.substr(0, 120);
  }
}

}  // namespace
}  // namespace lumard::mermaid::testing
