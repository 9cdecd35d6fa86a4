// The translator's entry: statuses, the empty result, blocks and lines, the
// output budget and the numbering of citations between the passes.
#include <lumard/lumard.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory_resource>
#include <vector>
#include <string>

#include "core/latex/latex_support.h"
#include "core/md/md_parse.h"
#include "latex/facts.h"

namespace lumard::test {
namespace {

TEST(LatexEntry, StatusesComeFromSizeThenEncoding) {
  std::string exact(LUMARD_MAX_INPUT, 'a');
  EXPECT_EQ(translateLatex(exact).status, LUMARD_OK);
  std::string over(LUMARD_MAX_INPUT + 1, 'a');
  over[10] = '\xFF';  // never validated: the size is checked first
  EXPECT_EQ(translateLatex(over).status, LUMARD_TOO_LARGE);
  EXPECT_EQ(translateLatex("ok \xFF").status, LUMARD_INVALID_UTF8);
  EXPECT_EQ(translateLatex("\xC3").status, LUMARD_INVALID_UTF8);
}

TEST(LatexEntry, EmptyResultIsAPlaceholderThatIsNeverFreed) {
  for (const char *source : {"", "   \n\n  % only a comment\n\n"}) {
    uint8_t *out = nullptr;
    size_t len = 7;
    EXPECT_EQ(lumard_latex_translate(reinterpret_cast<const uint8_t *>(source), std::strlen(source), nullptr, 0,
                                     nullptr, 0, &out, &len),
              LUMARD_OK);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(out, reinterpret_cast<uint8_t *>(~uintptr_t(0)));
    lumard_format_free(out, len);  // does nothing (ASan would catch a free)
  }
  lumard_format_free(nullptr, 0);
  lumard_format_free(nullptr, 3);
}

TEST(LatexEntry, TextAndBlocks) {
  struct Case {
    const char *source;
    const char *markdown;
  } cases[] = {
      {"a*b [c] x_y", "a\\*b \\[c\\] x\\_y\n"},
      {"a\n\n\n  \nb\n", "a\n\nb\n"},                // one blank line between blocks
      {"\n\n \n a", "a\n"},                          // never a leading blank line
      {"a%comment\nb", "ab\n"},                      // a comment joins the lines
      {"a %c\n   b", "a b\n"},                       // the comment's line feed is no space
      {"a\n\n   % x\n  \t\n% y\n\nb", "a\n\nb\n"},  // spaces and comments leave nothing
      {"one\ntwo   three\t four", "one two three four\n"},
      {"caf\xC3\xA9 \xE2\x80\x94 #1 <b> & |x| !", "caf\xC3\xA9 \xE2\x80\x94 \\#1 \\<b\\> \\& \\|x\\| \\!\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(markdownOf(c.source), c.markdown) << c.source;
  // A leading byte-order mark is no text.
  EXPECT_EQ(markdownOf("\xEF\xBB\xBF\\section{A}\nb"), markdownOf("\\section{A}\nb"));
}

TEST(LatexEntry, LongOutputEndsWithOneNoteWithinTheMarkdownLimit) {
  if (test::sanitized()) GTEST_SKIP() << "8 MiB through the translator and the parser: too slow under the sanitizers";
  // Every 5 bytes become 6: the whole would pass the Markdown core's limit.
  std::string source;
  while (source.size() + 5 <= LUMARD_MAX_INPUT) source += "a *\n\n";
  Translated t = translateLatex(source);
  ASSERT_EQ(t.status, LUMARD_OK);
  EXPECT_LE(t.text.size(), size_t(LUMARD_MAX_INPUT));
  const std::string note = "\n<small>The rest of this document is too long to show.</small>\n";
  ASSERT_GT(t.text.size(), note.size());
  EXPECT_EQ(t.text.substr(t.text.size() - note.size() - 1), "\n" + note);
  EXPECT_EQ(t.text.find("<small>"), t.text.size() - note.size() + 1);
  Parsed parsed(t.text);
  EXPECT_EQ(parsed.status(), LUMARD_OK);
}

// A paragraph that meets the output cap is written up to it (in a quote,
// in bold; a run of footnote marks), then the closing note.
TEST(LatexEntry, ParagraphAtTheCapIsWrittenUpToIt) {
  if (test::sanitized()) GTEST_SKIP() << "8 MiB through the translator and the parser: too slow under the sanitizers";
  std::string dots, marks = "Marks: ";
  while (dots.size() < 6000000) dots += "a.b. ";
  for (int i = 0; i < 600000; ++i) marks += "\\footnotemark";
  const std::string note = "\n<small>The rest of this document is too long to show.</small>\n";
  const std::string sources[] = {"\\begin{quote}\\textbf{" + dots + "}\\end{quote}", marks};
  std::string lastLines[2];
  for (int i = 0; i < 2; ++i) {
    Translated t = translateLatex(sources[i]);
    ASSERT_EQ(t.status, LUMARD_OK);
    EXPECT_LE(t.text.size(), size_t(LUMARD_MAX_INPUT));
    EXPECT_GT(t.text.size(), size_t(LUMARD_MAX_INPUT) - 200);
    ASSERT_GT(t.text.size(), note.size());
    EXPECT_EQ(t.text.substr(t.text.size() - note.size() - 1), "\n" + note);
    if (i == 0) {
      EXPECT_EQ(Parsed(t.text).status(), LUMARD_OK);
    }
    t.text.resize(t.text.size() - note.size());
    lastLines[i] = t.text.substr(t.text.rfind('\n', t.text.size() - 2) + 1);
  }
  // The paragraph's last line ends with a whole word and closes its tags.
  EXPECT_EQ(lastLines[0].substr(0, 10), "> <strong>");
  EXPECT_TRUE(lastLines[0].ends_with(" a\\.b\\.</strong>\n")) << lastLines[0].substr(lastLines[0].size() - 40);
  EXPECT_TRUE(lastLines[1].ends_with("</sup>\n"));
}

void addEntry(latex::Facts &facts, std::string_view key) {
  latex::bib::Entry entry(facts.citedKeys.get_allocator().resource());
  entry.key = key;
  facts.bibEntries.add(std::move(entry));
}

TEST(CitationNumbers, BibitemsDecideAlone) {
  std::pmr::monotonic_buffer_resource arena;
  latex::Facts first(&arena), second(&arena);
  first.cite("b");
  first.cite("a");
  first.bibItems.push_back({"a", ""});
  first.bibItems.push_back({"knuth", "Knu84"});
  first.bibItems.push_back({"b", ""});
  addEntry(first, "zzz");
  latex::numberCitations(first, second);
  EXPECT_EQ(second.numbers.at("a"), "1");
  EXPECT_EQ(second.numbers.at("knuth"), "Knu84");
  EXPECT_EQ(second.numbers.at("b"), "3");
  EXPECT_EQ(second.numbers.count("zzz"), 0u);
  EXPECT_TRUE(second.printList.empty());
}

TEST(CitationNumbers, FileEntriesNumberByFirstCitation) {
  std::pmr::monotonic_buffer_resource arena;
  for (bool all : {false, true}) {
    latex::Facts first(&arena), second(&arena);
    for (const char *key : {"e3", "missing", "e1", "e3"}) first.cite(key);
    for (const char *key : {"e1", "e2", "e3", "e4"}) addEntry(first, key);
    first.nociteAll = all;
    latex::numberCitations(first, second);
    EXPECT_EQ(second.numbers.at("e3"), "1");
    EXPECT_EQ(second.numbers.at("e1"), "2");
    EXPECT_EQ(second.numbers.count("missing"), 0u);
    if (all) {
      EXPECT_EQ(second.numbers.at("e2"), "3");
      EXPECT_EQ(second.numbers.at("e4"), "4");
      EXPECT_EQ(std::vector<std::string_view>(second.printList.begin(), second.printList.end()),
                (std::vector<std::string_view>{"e3", "e1", "e2", "e4"}));
    } else {
      EXPECT_EQ(second.numbers.count("e2"), 0u);
      EXPECT_EQ(second.printList.size(), 2u);
    }
  }
}

}  // namespace
}  // namespace lumard::test
