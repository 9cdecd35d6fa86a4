// Class and state diagrams written for other renderers, and one line per
// statement form their grammars accept: all parse without error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "diagram_support.h"

namespace lumard::mermaid::testing {
namespace {

TEST(ClassStatePeers, EverySampleParsesWithoutError) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(LUMARD_FIXTURES_DIR) / "mermaid" / "class-state-peers";
  size_t samples = 0;
  for (const auto &entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".mmd") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const Parsed p = parse(text.str());
    const bool isClass = entry.path().filename().string().starts_with("class");
    EXPECT_EQ(p.type, isClass ? 3 : 4) << entry.path();
    EXPECT_FALSE(p.hasError) << entry.path() << ": " << p.where();
    EXPECT_GT(p.elements.size(), 3u) << entry.path();
    ++samples;
  }
  EXPECT_GE(samples, 9u);
}

}  // namespace
}  // namespace lumard::mermaid::testing
