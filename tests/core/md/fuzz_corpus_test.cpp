// Replays the fuzzer's regression corpus (in the sanitizer build as well):
// each input parses or is refused with a status, and its tree is sound.
#include <lumard/lumard.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

TEST(FuzzCorpus, EveryInputParsesToASoundTree) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(LUMARD_FIXTURES_DIR) / "fuzz" / "md-parse";
  size_t files = 0;
  for (const auto &entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string data = buffer.str();
    static const uint8_t empty = 0;
    // An empty file goes through the parser too, with a readable byte behind the pointer and a
    // length of 0.
    const uint8_t *bytes = data.empty() ? &empty : reinterpret_cast<const uint8_t *>(data.data());
    LumardDoc *doc = nullptr;
    int32_t status = lumard_parse(bytes, data.size(), &doc);
    if (status != LUMARD_OK) {
      // A refused input must leave no document behind, so this path has nothing to free.
      EXPECT_EQ(doc, nullptr) << entry.path();
      continue;
    }
    size_t count = 0;
    const LumardNode *nodes = lumard_doc_nodes(doc, &count);
    std::vector<uint8_t> seen(count, 0);
    for (size_t i = 0; i < count; ++i) {
      const LumardNode &n = nodes[i];
      // Added in 64 bits: in 32 bits a start of 4294967295 with a len of 2 would wrap to 1 and
      // pass.
      ASSERT_LE(uint64_t(n.start) + n.len, data.size()) << entry.path() << " node " << i;
      if (n.kind == LUMARD_UNUSED) continue;
      for (uint32_t c = n.first_child; c != LUMARD_NONE; c = nodes[c].next_sibling) {
        // Must come before nodes[c] is read, here and in the loop's step.
        ASSERT_LT(c, count) << entry.path();
        ASSERT_EQ(nodes[c].parent, i) << entry.path();
        // A node met twice is in two child lists or in a cycle; stopping here also keeps a cyclic
        // sibling chain from looping forever.
        ASSERT_FALSE(seen[c]) << entry.path();
        seen[c] = 1;
      }
    }
    lumard_doc_free(doc);
  }
  // Without this, an empty corpus directory would pass.
  EXPECT_GT(files, 0u);
}
