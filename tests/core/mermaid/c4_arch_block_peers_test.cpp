// C4, block and architecture diagrams written for other renderers, and one
// line per statement form their grammars accept: all parse without error.
// The few forms those grammars accept and these parsers refuse are listed
// with the message that refuses them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "diagram_support.h"

namespace lumard::mermaid::testing {
namespace {

TEST(C4ArchitectureBlockPeers, EverySampleParsesWithoutError) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(LUMARD_FIXTURES_DIR) / "mermaid" / "c4-arch-block-peers";
  size_t samples = 0;
  for (const auto &entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".mmd") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const Parsed p = parse(text.str());
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(p.type, name.starts_with("c4") ? 12 : name.starts_with("block") ? 18 : 21) << name;
    EXPECT_FALSE(p.hasError) << name << ": " << p.where();
    EXPECT_GT(p.elements.size(), 5u) << name;
    ++samples;
  }
  EXPECT_GE(samples, 11u);
}

TEST(C4ArchitectureBlockPeers, FormsThePartsRefuse) {
  struct Case {
    const char *text;
    const char *error;
  };
  const Case cases[] = {
      // Statements without a macro call.
      {"C4Context\ndirection TB", "2:1 not a C4 statement: `direction TB`"},
      {"C4Context\naccDescription text", "2:1 not a C4 statement: `accDescription text`"},
      {"C4Context\naccDescr {\n  text\n}", "2:1 not a C4 statement: `accDescr {`"},
      // No block form of accDescr, no invisible link.
      {"block-beta\naccDescr {\n  text\n}", "2:10 expected a block, found `{`"},
      {"block-beta\na ~~~ b", "2:3 expected a block, found `~~~ b`"},
      {"architecture-beta\naccDescr {\n  text\n}", "2:1 not an architecture statement: `accDescr {`"},
  };
  for (const Case &c : cases) EXPECT_EQ(parse(c.text).where(), c.error) << c.text;
}

}  // namespace
}  // namespace lumard::mermaid::testing
