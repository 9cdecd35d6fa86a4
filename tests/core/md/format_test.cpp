// The Markdown formatter: canonical output, its proofs and its C interface.
#include <lumard/lumard.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "md/format.h"
#include "md/html.h"
#include "core/md/md_parse.h"

namespace {

struct Formatted {
  int32_t status = -1;
  std::string text;
  bool unchanged = false;
};

// Calls the formatter with its outputs preset to junk, so a failing call passes only if it resets
// them to null, zero and false itself. The bytes are copied before the buffer is released.
Formatted format(const std::string &input) {
  Formatted f;
  uint8_t *out = reinterpret_cast<uint8_t *>(1);  // must be reset by the call
  size_t len = 99;
  f.unchanged = true;
  f.status = lumard_format(reinterpret_cast<const uint8_t *>(input.data()), input.size(), &out, &len, &f.unchanged);
  if (f.status == LUMARD_OK) {
    // Holds for an empty result too: success is told by a non-null pointer, not by a length above
    // zero.
    EXPECT_NE(out, nullptr);
    f.text.assign(reinterpret_cast<const char *>(out), len);
  } else {
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(len, 0u);
    EXPECT_FALSE(f.unchanged);
  }
  // Also runs after a failure, where the pointer is null and the call has nothing to release.
  lumard_format_free(out, len);
  return f;
}

// Renders through the parser and the HTML writer, so that two spellings of a document can be
// compared by what they show. The nodes are read before the document that owns them is freed.
std::string render(const std::string &markdown) {
  LumardDoc *doc = nullptr;
  if (lumard_parse(reinterpret_cast<const uint8_t *>(markdown.data()), markdown.size(), &doc) != LUMARD_OK)
    return "(no parse)";
  size_t count = 0;
  const LumardNode *nodes = lumard_doc_nodes(doc, &count);
  std::string html = lumard::md::renderHtml({nodes, count}, markdown);
  lumard_doc_free(doc);
  return html;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Case {
  const char *input;
  const char *output;
};

}  // namespace

// Pairs each input with its one canonical spelling. Where the usual form would change the meaning,
// another is kept: a two-line heading stays underlined because a # heading holds one line, "a*b*c"
// keeps its stars because underscores do not open emphasis inside a word, and a fence whose info
// string has a backtick keeps its tildes. Neighbouring lists alternate between - and * because
// equal markers would join them. Table columns are padded to their widest cell, with a minimum of
// three.
TEST(Format, CanonicalForms) {
  if (!lumard::test::inlinePassRan()) GTEST_SKIP() << "no inline pass yet";
  const Case cases[] = {
      {"Title\n===\n", "# Title\n"},
      {"Sub\n---\n", "## Sub\n"},
      {"Two\nlines\n===\n", "Two\nlines\n===\n"},
      {"## Title ##\n", "## Title\n"},
      {"#   Spaced   #\n", "# Spaced\n"},
      {"#\n", "#\n"},
      {"*a*\n", "_a_\n"},
      {"a*b*c\n", "a*b*c\n"},
      {"__a__\n", "**a**\n"},
      {"~a~\n", "~~a~~\n"},
      {"***a***\n", "_**a**_\n"},
      {"a  \nb\n", "a\\\nb\n"},
      {"a\\\nb\n", "a\\\nb\n"},
      {"a\n   b\n", "a\nb\n"},
      {"* a\n* b\n", "- a\n- b\n"},
      {"- a\n\n* b\n", "- a\n\n* b\n"},
      {"+ a\n\n\n- b\n\n* c\n", "- a\n\n* b\n\n- c\n"},
      {"- a\n\n- b\n", "- a\n\n- b\n"},
      {"3. a\n4. b\n", "3. a\n4. b\n"},
      {"1) a\n1) b\n", "1) a\n1) b\n"},
      {"1. a\n1. b\n1. c\n", "1. a\n1. b\n1. c\n"},
      {"- [x] done\n- [ ] open\n", "- [x] done\n- [ ] open\n"},
      {"- a\n  - b\n    continued\n", "- a\n  - b\n    continued\n"},
      {"10. a\n\n    more\n", "10. a\n\n    more\n"},
      {"> a\n>\n> b\n", "> a\n>\n> b\n"},
      {"> a\nlazy\n", "> a\n> lazy\n"},
      {"***\n", "---\n"},
      {"    code\n\n    more\n", "    code\n\n    more\n"},
      {"~~~ js \ncode\n~~~\n", "```js\ncode\n```\n"},
      {"````\n```\n````\n", "````\n```\n````\n"},
      {"~~~ a`b\nx\n~~~\n", "~~~a`b\nx\n~~~\n"},
      {"$$\nx^2\n$$\n", "$$\nx^2\n$$\n"},
      {"$$x$$\n", "$$x$$\n"},
      {"|a|b|\n|:-:|-:|\n|longer|x|\n", "|   a    |   b |\n| :----: | --: |\n| longer |   x |\n"},
      {"| 名前 | x |\n|---|---|\n| ab | y |\n", "| 名前 | x   |\n| ---- | --- |\n| ab   | y   |\n"},
      {"[a]: /x\n[b]: /y\n\ntext [a] [b]\n", "[a]: /x\n[b]: /y\n\ntext [a] [b]\n"},
      {"para\n[a]: /x\n", "para\n[a]: /x\n"},
      {"[link](/u \"t\") ![img *x*](/i) `code` <https://a.b> :tada: &amp; $x$\n",
       "[link](/u \"t\") ![img _x_](/i) `code` <https://a.b> :tada: &amp; $x$\n"},
      {"\\*not emphasis\\*\n", "\\*not emphasis\\*\n"},
      {"a\n\n\n\nb\n", "a\n\nb\n"},
  };
  for (const Case &c : cases) {
    Formatted f = format(c.input);
    ASSERT_EQ(f.status, LUMARD_OK) << c.input;
    EXPECT_EQ(f.text, c.output) << c.input;
    // The flag has to agree with the text in both directions: set when the output equals the
    // input, clear when it differs.
    EXPECT_EQ(f.unchanged, f.text == c.input) << c.input;
  }
}

// Inputs with raw HTML must come back byte for byte, even where plain text would be rewritten: the
// two trailing spaces in the first one stay, although "a  \nb" elsewhere becomes a backslash
// break, and *x* keeps its stars.
TEST(Format, RawHtmlIsCopiedAsWritten) {
  if (!lumard::test::inlinePassRan()) GTEST_SKIP() << "no inline pass yet";
  const char *inputs[] = {
      "a <span>b</span>  \nc\n",
      "<div>\n*x*\n</div>\n",
      "<div>\n\n*x*\n\n</div>\n",
      "<p>a</p>\n<p>b</p>\n\n<p>c</p>\n",
      "> <div>\n> x\n> </div>\n",
      // A comment spanning lines in a paragraph renders as nothing, and is
      // still kept in the text.
      "a <!--\nnote\n--> *b*\n",
  };
  for (const char *input : inputs) {
    Formatted f = format(input);
    ASSERT_EQ(f.status, LUMARD_OK) << input;
    EXPECT_EQ(f.text, input);
    EXPECT_TRUE(f.unchanged) << input;
  }
}

TEST(Format, KeepsRawHtmlThatMadeNoNode) {
  // Comments and dropped elements render as nothing, so the proofs cannot
  // see them go: they are kept where they stood.
  const Case cases[] = {
      {"para\n\n<!-- note -->\n\npara2\n", "para\n\n<!-- note -->\n\npara2\n"},
      {"<!-- c -->\n\n# T\n", "<!-- c -->\n\n# T\n"},
      {"```\nx\n```\n<!-- c -->\n", "```\nx\n```\n\n<!-- c -->\n"},
      {"- a\n\n  <!-- c -->\n- b\n", "- a\n\n  <!-- c -->\n\n- b\n"},
      {"> a\n>\n> <!-- c -->\n\nb\n", "> a\n>\n> <!-- c -->\n\nb\n"},
      {"[a]: /x\n<!-- c -->\n\ntext [a]\n", "[a]: /x\n\n<!-- c -->\n\ntext [a]\n"},
      {"# T\n<svg><g>\n\n</svg>\n", "# T\n\n<svg><g>\n\n</svg>\n"},
      // What a fence or a math block leaves after its range is its own.
      {"$$x$$\n", "$$x$$\n"},
      {"> ~~~\n> x\n> ~~~\n", "> ```\n> x\n> ```\n"},
  };
  for (const Case &c : cases) {
    Formatted f = format(c.input);
    ASSERT_EQ(f.status, LUMARD_OK) << c.input;
    // Kept HTML is set off by blank lines, as between the closing fence and the comment in the
    // third case, so the output may differ from the input although nothing is lost.
    EXPECT_EQ(f.text, c.output) << c.input;
  }
}

TEST(Format, KeepsDelimitersWhenNormalisingWouldChangeTheResult) {
  // `_*a*_` normalised would read `__a__`, which is strong: the second
  // attempt keeps every delimiter as written.
  Formatted f = format("_*a*_ and *b*\n");
  ASSERT_EQ(f.status, LUMARD_OK);
  // The fallback covers the whole document: *b* would become _b_ on its own, yet it stays as
  // written because of the emphasis before it.
  EXPECT_EQ(f.text, "_*a*_ and *b*\n");
  EXPECT_TRUE(f.unchanged);
}

TEST(Format, StatusesAndBuffers) {
  // Empty input is its own canonical form, so it succeeds and counts as unchanged.
  Formatted empty = format("");
  EXPECT_EQ(empty.status, LUMARD_OK);
  EXPECT_EQ(empty.text, "");
  EXPECT_TRUE(empty.unchanged);

  // An empty result that differs from the input is still handed out.
  Formatted blank = format("\n\n  \n");
  EXPECT_EQ(blank.status, LUMARD_OK);
  EXPECT_EQ(blank.text, "");
  EXPECT_FALSE(blank.unchanged);

  // The byte 0xFF cannot occur in UTF-8, so the call reports the encoding instead of formatting.
  EXPECT_EQ(format("a\xff\n").status, LUMARD_INVALID_UTF8);

  // Too large is reported before the bytes are read.
  uint8_t *out = nullptr;
  size_t len = 0;
  bool unchanged = true;
  uint8_t byte = 'a';
  // The pointer covers a single byte while the length claims more than the limit, so the size has
  // to be checked before the input is touched.
  EXPECT_EQ(lumard_format(&byte, LUMARD_MAX_INPUT + 1, &out, &len, &unchanged), LUMARD_TOO_LARGE);
  EXPECT_EQ(out, nullptr);
  lumard_format_free(nullptr, 0);
  // Freeing null is allowed whatever length comes with it, so callers may free after a failed call
  // without a test.
  lumard_format_free(nullptr, 5);
}

TEST(Format, OutputIsStableAndRendersTheSame) {
  const std::string samples[] = {
      readFile(LUMARD_FIXTURES_DIR "/sample.md"),
      "# A\n\nText *em* **strong** ~~del~~ `code` [l](http://x \"t\")\n\n> q\n> > nested\n\n"
      "1. one\n2. two\n   - inner\n\n```c\nint x;\n```\n\n| h | i |\n|---|:-:|\n| 1 | 2 |\n\n---\n",
      "<details>\n<summary>S</summary>\n\nbody\n\n</details>\n\ntext\n",
  };
  for (const std::string &input : samples) {
    // Catches a sample file that could not be read, which would otherwise pass as an empty
    // document.
    ASSERT_FALSE(input.empty());
    Formatted once = format(input);
    ASSERT_EQ(once.status, LUMARD_OK) << input;
    // Compares rendered HTML, since the Markdown itself may have been respelled.
    EXPECT_EQ(render(once.text), render(input));
    Formatted twice = format(once.text);
    ASSERT_EQ(twice.status, LUMARD_OK);
    // A second run must find nothing left to change, so canonical output is a fixed point.
    EXPECT_EQ(twice.text, once.text);
    EXPECT_TRUE(twice.unchanged);
  }
}

TEST(Format, ConcurrentCallsDoNotShareState) {
  // Each document decodes long destinations and attribute values, which
  // go through the writer's decode scratch.
  std::vector<std::string> documents;
  for (int t = 0; t < 8; ++t) {
    std::string doc;
    for (int i = 0; i < 200; ++i) {
      // Length and letter both depend on the thread, so text leaking from one document into
      // another would show. Lengths run from 100 bytes, for the first link of the first document,
      // to 558: 100 + 7 * 37 + 199.
      std::string tail(size_t(100 + (t * 37 + i) % 900), char('a' + t));
      // The "&amp;" here and the "&lt;" below make the destination and the attribute value need
      // decoding instead of a plain copy.
      doc += "[x" + std::to_string(i) + "](http://h" + std::to_string(t) + "/&amp;" + tail + ") *e*\n\n";
      doc += "<div title=\"&lt;" + tail + "\">\n\nin\n\n</div>\n\n";
    }
    documents.push_back(doc);
  }
  std::vector<Formatted> expected;
  // The expected results are made on one thread before the others start, so they cannot suffer
  // from the sharing being tested.
  for (const std::string &d : documents) expected.push_back(format(d));
  // Sized up front so that the outer vector does not move while threads run. Each thread appends
  // only to its own element, so no lock is needed.
  std::vector<std::vector<Formatted>> results(documents.size());
  std::vector<std::thread> threads;
  for (size_t t = 0; t < documents.size(); ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 4; ++round) results[t].push_back(format(documents[t]));
    });
  // The results may be read only after the joins, which end the writing.
  for (std::thread &t : threads) t.join();
  for (size_t t = 0; t < documents.size(); ++t) {
    ASSERT_EQ(expected[t].status, LUMARD_OK);
    for (const Formatted &f : results[t]) {
      EXPECT_EQ(f.status, LUMARD_OK);
      EXPECT_EQ(f.text, expected[t].text);
    }
  }
}

// Recursion with one stack frame per nesting level could exhaust the stack on these inputs, so
// finishing at all is the main check. The heading puts 100000 stars on each side of one letter.
TEST(Format, DeepNestingNeedsNoStack) {
  std::string stars(100000, '*');
  std::string heading = "# " + stars + "a" + stars + "\n";
  Formatted f = format(heading);
  // Refusing the heading is accepted as well as formatting it; what counts is that the call
  // returns with a defined status.
  EXPECT_TRUE(f.status == LUMARD_OK || f.status == LUMARD_REFUSED) << f.status;
  EXPECT_FALSE(render(heading).empty());

  std::string divs;
  for (int i = 0; i < 10000; ++i) divs += "<div>";
  divs += "x\n";
  Formatted d = format(divs);
  ASSERT_EQ(d.status, LUMARD_OK);
  // The divs are never closed, and no closing tags may be added for them.
  EXPECT_EQ(d.text, divs);
}

// Widths are in display columns, not bytes or code points, and table padding depends on them: each
// of the two CJK characters takes two columns, so that cell needs four. Bytes that are not UTF-8
// count one column each.
TEST(Format, DisplayWidth) {
  using lumard::md::displayWidth;
  EXPECT_EQ(displayWidth("abc"), 3u);
  EXPECT_EQ(displayWidth("名前"), 4u);
  EXPECT_EQ(displayWidth("e\u0301"), 1u);      // combining accent
  EXPECT_EQ(displayWidth("\U0001F389"), 2u);  // emoji
  EXPECT_EQ(displayWidth("\xff\xfe"), 2u);    // not UTF-8: bytes
}

TEST(Format, AdversarialHtmlStaysLinear) {
  // Each would take quadratic time with a scan per tag or per item: stray
  // closing tags under a deep stack, inline closers under many spans,
  // thousands of header rows before the body rows, many HTML blocks on one
  // line. They must simply finish.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<div>";
  // Neither closing tag has an open element to match, since only divs are open.
  for (int i = 0; i < 100000; ++i) deep += "</p></i>";
  // The single <i> lies beneath the div and the spans, so the </i> tags added below far outnumber
  // the elements they could close.
  std::string spans = "<i><div>";
  for (int i = 0; i < 100000; ++i) spans += "<span>";
  for (int i = 0; i < 100000; ++i) spans += "</i>";
  // The leading text makes this a paragraph, so the spans and the stray </b> tags are handled as
  // inline HTML.
  std::string inlineSpans = "x ";
  for (int i = 0; i < 100000; ++i) inlineSpans += "<span>";
  for (int i = 0; i < 100000; ++i) inlineSpans += "</b>";
  std::string table = "<table>";
  for (int i = 0; i < 50000; ++i) table += "<tr><th>h</th></tr>";
  for (int i = 0; i < 50000; ++i) table += "<tr><td>d</td></tr>";
  std::string paragraphs;
  for (int i = 0; i < 100000; ++i) paragraphs += "<p>a</p>";
  for (const std::string &input : {deep, spans, inlineSpans, table, paragraphs}) {
    // Only the status is checked. No time is measured, so a slowdown shows as a test that takes
    // far too long rather than as a failed expectation.
    EXPECT_EQ(format(input + "\n").status, LUMARD_OK);
  }
}
