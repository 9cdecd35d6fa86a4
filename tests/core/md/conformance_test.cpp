// The CommonMark 0.31.2 examples and the GitHub-flavoured extension examples,
// parsed and rendered as cmark would. Every example passes except those whose
// raw HTML the parse rebuilds into element nodes (cmark passes it through) and
// the listed ones, where Lumard's Markdown deliberately differs.
#include "html_render.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Example {
  int number;
  std::string section, markdown, html;
};

// The fixture format: "example N SECTION", then "markdown LEN" and LEN raw
// bytes, then "html LEN" and LEN raw bytes, each followed by a line feed.
std::vector<Example> loadExamples(const std::string &file) {
  std::ifstream in(std::string(LUMARD_FIXTURES_DIR) + "/conformance/" + file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string data = buffer.str();
  std::vector<Example> examples;
  size_t pos = 0;
  auto line = [&]() {
    size_t end = data.find('\n', pos);
    std::string s = data.substr(pos, end - pos);
    pos = end + 1;
    return s;
  };
  auto block = [&](const char *tag) {
    std::string header = line();
    size_t len = std::stoul(header.substr(std::strlen(tag) + 1));
    std::string s = data.substr(pos, len);
    pos += len + 1;
    return s;
  };
  while (pos < data.size()) {
    std::string header = line();
    if (header.rfind("example ", 0) != 0) continue;
    Example e;
    size_t space = header.find(' ', 8);
    e.number = std::stoi(header.substr(8, space - 8));
    e.section = header.substr(space + 1);
    e.markdown = block("markdown");
    e.html = block("html");
    examples.push_back(std::move(e));
  }
  return examples;
}

void runExamples(const std::string &file, size_t expectedCount, const std::map<int, const char *> &divergent) {
  std::vector<Example> examples = loadExamples(file);
  ASSERT_EQ(examples.size(), expectedCount) << file;
  int passed = 0, failed = 0, rebuilt = 0;
  std::vector<int> unexpected, nowPassing;
  for (const Example &e : examples) {
    bool rebuiltHtml = false;
    std::string html = lumard::test::markdownToHtml(e.markdown, &rebuiltHtml);
    bool ok = html == e.html;
    ok ? ++passed : ++failed;
    // Raw HTML is rebuilt into element nodes, never passed through, so an
    // example whose parse holds such nodes cannot give cmark's HTML.
    if (!ok && rebuiltHtml) {
      ++rebuilt;
      continue;
    }
    bool listed = divergent.count(e.number) > 0;
    if (!ok && !listed) {
      unexpected.push_back(e.number);
      ADD_FAILURE() << "example " << e.number << " (" << e.section << ")\n--- markdown\n"
                    << e.markdown << "--- expected\n"
                    << e.html << "--- got\n"
                    << html;
    }
    if (ok && listed) nowPassing.push_back(e.number);
  }
  std::printf("%s: %d passed, %d failed (%d with raw HTML rebuilt into nodes, %zu listed divergences)\n",
              file.c_str(), passed, failed, rebuilt, divergent.size());
  for (int n : nowPassing) std::printf("  listed as divergent but passes: example %d\n", n);
  EXPECT_TRUE(unexpected.empty()) << unexpected.size() << " unexpected failures";
}

// Examples where Lumard's Markdown differs on purpose, by reason.
const std::map<int, const char *> kCommonMarkDivergences = {
    // A tab is never split into spaces: code indented by tabs loses the
    // columns past its indentation.
    {5, "tabs"},
    {6, "tabs"},
    {7, "tabs"},
    // A blank line inside indented code keeps none of its white space.
    {112, "blank code lines"},
    // A definition needs a non-empty destination; `<>` is none.
    {200, "empty definition destination"},
    // Labels fold ASCII case only.
    {206, "ASCII case folding"},
    {540, "ASCII case folding"},
    // A list item's content column counts from the start of the line, across
    // the quote markers before it.
    {259, "item columns across quotes"},
    {260, "item columns across quotes"},
    // A line holding only a quote marker is a blank line for the list around
    // the quote, so the list becomes loose.
    {320, "blank quote line loosens a list"},
    // Whitespace and punctuation are ASCII only (no-break space, currency signs).
    {353, "ASCII whitespace"},
    {354, "ASCII punctuation"},
    // Bare http, https and www links are autolinks.
    {608, "bare autolinks"},
    {611, "bare autolinks"},
};

const std::map<int, const char *> kExtensionDivergences = {
    // The tree keeps a cell's `\|` as written, inside a code span too; the
    // page drops that backslash when it shows the cell.
    {200, "escaped pipe in a code span"},
    // Trailing punctuation is dropped byte by byte; an entity-like tail is not
    // recognised as a whole.
    {627, "entity-like tail of a bare link"},
    // Only http://, https:// and www. start a bare autolink: no bare email,
    // mailto: or xmpp: links.
    {630, "bare email"},
    {631, "bare email"},
    {632, "bare email"},
    {633, "mailto and xmpp"},
    {634, "xmpp"},
    {635, "xmpp"},
};

}  // namespace

TEST(Conformance, CommonMark) { runExamples("commonmark-0.31.2.txt", 652, kCommonMarkDivergences); }

TEST(Conformance, GithubExtensions) { runExamples("gfm-0.29-extensions.txt", 28, kExtensionDivergences); }
