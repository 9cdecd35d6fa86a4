// The formatter over every CommonMark example and the sample documents:
// each result renders like its input and formats to itself again.
#include <lumard/lumard.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "md/html.h"

namespace {

// Binary mode keeps line endings as stored, which matters because the fixture's LEN fields count
// raw bytes. A file that cannot be opened gives an empty string.
std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The markdown of each example in the conformance fixture ("example N ...",
// "markdown LEN" and LEN bytes, "html LEN" and LEN bytes).
std::vector<std::pair<std::string, std::string>> examples(const std::string &file) {
  std::string data = readFile(std::string(LUMARD_FIXTURES_DIR) + "/conformance/" + file);
  std::vector<std::pair<std::string, std::string>> out;
  size_t pos = 0;
  auto line = [&] {
    size_t end = data.find('\n', pos);
    std::string s = data.substr(pos, end - pos);
    // Without the check, a last line with no line feed would wrap the position round to 0 and the
    // loop below would read the file again without end.
    pos = end == std::string::npos ? data.size() : end + 1;
    return s;
  };
  auto block = [&](const char *tag) {
    std::string header = line();
    if (header.rfind(tag, 0) != 0) return std::string("\x01");
    // Skips the tag and one space to reach the number: for "markdown 12" parsing starts at offset
    // 9.
    size_t len = std::stoul(header.substr(std::strlen(tag) + 1));
    std::string bytes = data.substr(pos, len);
    // The extra byte is the line feed that follows the block.
    pos += len + 1;
    return bytes;
  };
  while (pos < data.size()) {
    std::string header = line();
    if (header.rfind("example ", 0) != 0) continue;
    std::string markdown = block("markdown");
    // The result is dropped, but the call is needed to move past the HTML, whose lines could
    // otherwise be taken for headers.
    block("html");
    out.emplace_back(header, markdown);
  }
  return out;
}

struct Result {
  int32_t status;
  std::string text;
  bool unchanged;
};

Result format(const std::string &input) {
  static const uint8_t empty = 0;
  uint8_t *out = nullptr;
  size_t len = 0;
  bool unchanged = false;
  // Empty input is passed as a valid pointer with length zero rather than as null.
  const uint8_t *bytes = input.empty() ? &empty : reinterpret_cast<const uint8_t *>(input.data());
  int32_t status = lumard_format(bytes, input.size(), &out, &len, &unchanged);
  Result r{status, out ? std::string(reinterpret_cast<const char *>(out), len) : std::string(), unchanged};
  // The buffer came from the library and goes back to it, after its bytes were copied into the
  // result.
  lumard_format_free(out, len);
  return r;
}

std::string render(const std::string &markdown) {
  static const uint8_t empty = 0;
  LumardDoc *doc = nullptr;
  const uint8_t *bytes = markdown.empty() ? &empty : reinterpret_cast<const uint8_t *>(markdown.data());
  if (lumard_parse(bytes, markdown.size(), &doc) != LUMARD_OK) return "(no parse)";
  size_t count = 0;
  const LumardNode *nodes = lumard_doc_nodes(doc, &count);
  std::string html = lumard::md::renderHtml({nodes, count}, markdown);
  // The node array belongs to the document, so it may be freed only once the HTML has been built.
  lumard_doc_free(doc);
  return html;
}

// Formats each input twice; returns how many were refused.
size_t checkStable(const std::vector<std::pair<std::string, std::string>> &inputs) {
  size_t refused = 0, changed = 0;
  for (const auto &[name, input] : inputs) {
    Result once = format(input);
    // A refusal is counted, not failed here; the calling test decides how many it accepts.
    if (once.status == LUMARD_REFUSED) {
      ++refused;
      continue;
    }
    EXPECT_EQ(once.status, LUMARD_OK) << name;
    if (once.status != LUMARD_OK) continue;
    if (!once.unchanged) ++changed;
    // Formatting may change the spelling of the Markdown but not the HTML it renders to.
    EXPECT_EQ(render(once.text), render(input)) << name << "\n" << input << "---\n" << once.text;
    Result twice = format(once.text);
    EXPECT_EQ(twice.status, LUMARD_OK) << name << "\n" << once.text;
    EXPECT_TRUE(twice.unchanged) << name << "\n" << input << "--- once\n" << once.text << "--- twice\n" << twice.text;
  }
  std::printf("%zu inputs: %zu rewritten, %zu refused\n", inputs.size(), changed, refused);
  return refused;
}

}  // namespace

TEST(FormatConformance, CommonMarkExamplesFormatToAFixedPoint) {
  auto inputs = examples("commonmark-0.31.2.txt");
  ASSERT_EQ(inputs.size(), 652u);
  size_t refused = checkStable(inputs);
  // Refusal is the safe answer to what cannot be rewritten, and it is rare.
  EXPECT_LT(refused, inputs.size() / 20);
}

TEST(FormatConformance, ExtensionExamplesAndSamplesFormatToAFixedPoint) {
  auto inputs = examples("gfm-0.29-extensions.txt");
  inputs.emplace_back("sample.md", readFile(std::string(LUMARD_FIXTURES_DIR) + "/sample.md"));
  // Unlike the CommonMark run, no refusal is accepted for these inputs.
  EXPECT_EQ(checkStable(inputs), 0u);
}
