// The document over real parses. Each test first asks whether the core
// already makes the nodes it needs, and skips with the reason otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/document/MarkdownDocument.h"
#include "engine/document/NodeWalk.h"
#include "engine/document/SourceText.h"
#include "platform/unicode/Utf.h"

namespace lumard::test {
namespace {

using Kind = MarkdownDocument::Kind;
using Flag = MarkdownDocument::Flag;

// Looks through the flat node array, so a node of that kind counts at any depth.
bool coreMakes(std::string_view markdown, Kind kind) {
  auto doc = MarkdownDocument::make(std::string(markdown));
  for (uint32_t n = 0; n < doc->nodes().size(); ++n)
    if (doc->kind(n) == kind) return true;
  return false;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, and inside a helper
// it would leave the test running. The last argument must be a string literal, since it is joined
// to its neighbours at compile time.
#define REQUIRE_CORE(markdown, kind, what) \
  if (!coreMakes(markdown, kind)) GTEST_SKIP() << "the Markdown core does not parse " what " yet"

// The search includes the node at "after" itself, so a caller going on from a match passes the
// next index. The result is "none" when nothing matches, and that value must not be used as a
// node.
uint32_t first(const MarkdownDocument &doc, Kind kind, uint32_t after = 0) {
  for (uint32_t n = after; n < doc.nodes().size(); ++n)
    if (doc.kind(n) == kind) return n;
  return MarkdownDocument::none;
}

// Turns the pieces that walkInlines reports into strings a test can compare. Text is followed by
// its style, a collapsed space shows as "_", a line break as a backslash and n, and other pieces
// as "?". The bytes are copied, so the list does not depend on the piece after the callback
// returns.
std::vector<std::string> texts(const MarkdownDocument &doc, uint32_t block) {
  std::vector<std::string> out;
  doc.walkInlines(block, false, {}, nullptr, [&](const InlinePiece &piece) {
    // Italic hides bold when a piece has both.
    std::string style = piece.style.italic ? "/i" : piece.style.bold ? "/b" : "";
    if (piece.style.link) style += "/link=" + unicode::encodeUtf8(*piece.style.link);
    switch (piece.kind) {
      case InlinePiece::Kind::text:
        out.push_back(std::string(piece.bytes) + style);
        break;
      case InlinePiece::Kind::space:
        out.push_back("_" + style);
        break;
      case InlinePiece::Kind::lineBreak:
        out.push_back("\\n");
        break;
      default:
        out.push_back("?");
        break;
    }
  });
  return out;
}

TEST(ParsedDocument, HeadingsAndTheirAnchors) {
  REQUIRE_CORE("# a", Kind::text, "inline text");
  REQUIRE_CORE("a\n\n- b", Kind::listItem, "lists");
  // Five headings: one sits inside a list item, one is underlined, and one has nothing but
  // punctuation. The literal is split after \x9C because the b that follows is a hex digit.
  auto doc = MarkdownDocument::make(std::string(
      "# Hello, World!\n\n- ## Hello World\n\nhello world\n===========\n\n## \xC3\x9C" "ber uns\n\n### !!!\n"));
  ASSERT_EQ(doc->headings().size(), 5u);
  EXPECT_EQ(doc->headings()[0].text, u"Hello, World!");
  EXPECT_EQ(doc->headings()[2].text, u"hello world");
  // The id is built from the heading's position, so it does not change with the text.
  EXPECT_EQ(doc->headings()[3].id(), u"lumard-h-3");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(doc->headings()[size_t(i)].ordinal, i);
  // Three headings reduce to the same anchor once case and punctuation are gone. The first keeps
  // the bare name and the later ones get -1 and -2 in document order.
  EXPECT_EQ(doc->anchorTarget(u"hello-world"), doc->headings()[0].node);
  EXPECT_EQ(doc->anchorTarget(u"hello-world-1"), doc->headings()[1].node);
  // A "user-content-" prefix is accepted in front of an anchor.
  EXPECT_EQ(doc->anchorTarget(u"user-content-hello-world-2"), doc->headings()[2].node);
  // The percent-encoded and the plain form lead to the same heading, whose capital letter has been
  // lowered in its anchor.
  EXPECT_EQ(doc->anchorTarget(u"%C3%BCber-uns"), doc->headings()[3].node);
  EXPECT_EQ(doc->anchorTarget(u"\u00FCber-uns"), doc->headings()[3].node);
  // An empty anchor finds nothing, even though the "!!!" heading has no letters to make a name
  // from.
  EXPECT_EQ(doc->anchorTarget(u""), std::nullopt);
}

TEST(ParsedDocument, InlinePiecesOfAParagraph) {
  REQUIRE_CORE("*a*", Kind::emphasis, "emphasis");
  auto doc = MarkdownDocument::make(std::string("plain *word* plain\nnext  \nline"));
  uint32_t p = first(*doc, Kind::paragraph);
  // The plain line end becomes a space piece of its own. Two blanks before a line end make a
  // break, and those blanks do not show up in "next".
  EXPECT_EQ(texts(*doc, p), (std::vector<std::string>{"plain ", "word/i", " plain", "_", "next", "\\n", "line"}));
}

TEST(ParsedDocument, AutolinksAndLinksAreCheckedAlike) {
  REQUIRE_CORE("<https://a.example>", Kind::autolink, "autolinks");
  REQUIRE_CORE("[a](b)", Kind::link, "links");
  // Both ways of writing a link appear with a refused scheme and with an accepted target. A
  // refused link loses its link style but its text stays readable, and a mail address gains the
  // "mailto:" scheme.
  auto doc = MarkdownDocument::make(
      std::string("<javascript:alert(1)> [x](javascript:alert(1)) <a@b.example> [y](https://ok.example)"));
  uint32_t p = first(*doc, Kind::paragraph);
  EXPECT_EQ(texts(*doc, p),
            (std::vector<std::string>{"javascript:alert(1)", " ", "x", " ", "a@b.example/link=mailto:a@b.example", " ",
                                      "y/link=https://ok.example"}));
}

TEST(ParsedDocument, ImagesFormulasAndReferences) {
  REQUIRE_CORE("$x$", Kind::mathInline, "inline math");
  REQUIRE_CORE("![a](b)", Kind::image, "images");
  auto doc = MarkdownDocument::make(std::string("![](a.png) ![*alt*](b.png) $x^2$ &copy; &bogus;"));
  uint32_t p = first(*doc, Kind::paragraph);
  // An image without alternative text reads as "image", and emphasis inside alternative text adds
  // nothing. A formula gives its TeX source, a known entity its character, and an unknown one
  // stays as written.
  EXPECT_EQ(doc->inlineText(p, false, {}, nullptr), u"\u25A3 image \u25A3 alt x^2 \u00A9 &bogus;");
  std::vector<bool> code;
  doc->walkInlines(p, false, {}, nullptr, [&](const InlinePiece &piece) {
    if (piece.kind == InlinePiece::Kind::text && std::string(piece.bytes) == "x^2") code.push_back(piece.style.code);
  });
  // One entry means that the formula arrived as a single piece, and its value that the piece is
  // styled as code.
  EXPECT_EQ(code, std::vector<bool>{true});
}

// Walks that skip inline content (a paragraph of a million formulas) must
// still meet every block, wherever raw HTML put it.
TEST(ParsedDocument, BlockWalksMeetEveryBlock) {
  // Blocks are nested in quotes, lists, tables and several HTML elements, some of which open in
  // one raw HTML block and close in another.
  const std::string markdown =
      "# T *e*\n\n> - a\n>   ```mermaid\n>   x\n>   ```\n\n| a | b |\n|---|---|\n| `c` | d |\n\n"
      "<div>text <span>\n\n```\ncode\n```\n\n</span> more</div>\n\n<p>\n\n```mermaid\ny\n```\n\n</p>\n\n"
      "<table><tr><td>\n\n```\nz\n```\n\n</td></tr></table>\n\n<ul><li>\n\n$$\nm\n$$\n\n</li></ul>\n\n"
      "1. x <b>y</b>\n\n   ---\n\n   <details><summary>s</summary>\n\n   ```\nw\n   ```\n\n   </details>\n";
  auto doc = MarkdownDocument::make(markdown);
  std::vector<uint32_t> scanned, walked;
  // The flat scan is the reference, since it sees each node whatever its links say. Kinds with a
  // raw value below LUMARD_UNUSED count as blocks. Rows, cells and HTML blocks are left out on
  // both sides, so the test makes no demand on whether the walk reports them.
  for (uint32_t n = 0; n < doc->nodes().size(); ++n)
    if (doc->nodes()[n].kind < LUMARD_UNUSED && doc->kind(n) != Kind::tableRow && doc->kind(n) != Kind::tableCell &&
        doc->kind(n) != Kind::htmlBlock)
      scanned.push_back(n);
  visitBlocks(doc->nodes(), 0, [&](uint32_t n) {
    if (doc->kind(n) != Kind::tableRow && doc->kind(n) != Kind::tableCell && doc->kind(n) != Kind::htmlBlock)
      walked.push_back(n);
    return true;
  });
  // The scan gives index order and the walk its own, so sorting leaves the membership to compare.
  // A block met twice would still show as a difference.
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked, scanned);
  // Keeps the comparison from passing on two nearly empty lists.
  EXPECT_GE(std::count_if(walked.begin(), walked.end(), [&](uint32_t n) { return doc->kind(n) == Kind::codeBlock; }),
            3);
}

TEST(ParsedDocument, HtmlIdsAndNamesAreAnchors) {
  REQUIRE_CORE("<div id=\"a\">\n\nx\n\n</div>\n", Kind::element, "raw HTML into elements");
  auto doc = MarkdownDocument::make(std::string(
      "<div id=\"Top\">\n\ntext\n\n</div>\n\nSee <a name=\"here\"></a> there.\n"));
  uint32_t div = first(*doc, Kind::element);
  EXPECT_EQ(doc->anchorTarget(u"Top"), div);
  // Unlike heading anchors, ids from HTML are matched with their case.
  EXPECT_EQ(doc->anchorTarget(u"top"), std::nullopt);
  auto here = doc->anchorTarget(u"here");
  ASSERT_TRUE(here.has_value());
  // An <a> that has a name but no target becomes a span, and it can still be jumped to.
  EXPECT_EQ(doc->kind(*here), Kind::span);
}

TEST(ParsedDocument, HtmlParagraphTextCollapses) {
  REQUIRE_CORE("<div id=\"a\">\n\nx\n\n</div>\n", Kind::element, "raw HTML into elements");
  auto doc = MarkdownDocument::make(std::string("<p>\n   Hello\n     big   world\n</p>\n"));
  uint32_t p = MarkdownDocument::none;
  // Takes the last paragraph that came from HTML; this source has a single one.
  for (uint32_t n = 0; n < doc->nodes().size(); ++n)
    if (doc->kind(n) == Kind::paragraph && doc->flags(n).contains(Flag::html)) p = n;
  ASSERT_NE(p, MarkdownDocument::none);
  // Each run of blanks and line ends becomes one space, and those at the paragraph's edges vanish.
  EXPECT_EQ(doc->inlineText(p, false, {}, nullptr), u"Hello big world");
}

TEST(ParsedDocument, HtmlPreTextKeepsItsSpacesAndLineEnds) {
  REQUIRE_CORE("<div id=\"a\">\n\nx\n\n</div>\n", Kind::element, "raw HTML into elements");
  auto doc = MarkdownDocument::make(std::string("<pre>\n  pre line 1\n    two  spaces <b>b  c</b>\n</pre>\n"));
  uint32_t p = MarkdownDocument::none;
  for (uint32_t n = 0; n < doc->nodes().size(); ++n)
    if (doc->kind(n) == Kind::paragraph && doc->flags(n).contains(Flag::html)) p = n;
  ASSERT_NE(p, MarkdownDocument::none);
  // The line ends right after <pre> and right before its close are dropped. The one between the
  // two lines turns into U+2028, and runs of blanks stay as they are, also inside <b>.
  EXPECT_EQ(doc->inlineText(p, false, {}, nullptr), u"  pre line 1\u2028    two  spaces b  c");
}

TEST(ParsedDocument, LongAttributeValuesComeBackWhole) {
  REQUIRE_CORE("<div id=\"a\">\n\nx\n\n</div>\n", Kind::element, "raw HTML into elements");
  // Both lengths are above 255, the most a single byte can count. A length cut down to one byte
  // would turn 256 into 0 and 300 into 44.
  for (size_t length : {size_t(256), size_t(300)}) {
    std::string value(length, 'v');
    auto doc = MarkdownDocument::make("<div title=\"" + value + "\">\n\nx\n\n</div>\n");
    uint32_t div = first(*doc, Kind::element);
    ASSERT_NE(div, MarkdownDocument::none);
    EXPECT_EQ(doc->attribute(div, "title"), unicode::decodeUtf8(value)) << length;
    // An attribute that is not there gives no value at all, which a caller can tell from an empty
    // one.
    EXPECT_EQ(doc->attribute(div, "missing"), std::nullopt);
  }
}

TEST(ParsedDocument, DefinitionsAreCopied) {
  REQUIRE_CORE("# a", Kind::heading, "headings");
  auto doc = MarkdownDocument::make(std::string("[ref]: https://example.com\n\nUse [ref].\n"));
  // Definitions have a list of their own, so the document is asked directly instead of through
  // REQUIRE_CORE.
  if (doc->definitions().empty()) GTEST_SKIP() << "the Markdown core keeps no definitions yet";
  ASSERT_EQ(doc->definitions().size(), 1u);
  EXPECT_EQ(doc->definitions()[0].start, 0u);
  // Parent 0 is the document node: the definition stands at the top level.
  EXPECT_EQ(doc->definitions()[0].parent, 0u);
}

TEST(ParsedDocument, InvalidUtf8MarkdownFileIsRefused) {
  const uint8_t bad = 0xFF;
  LumardDoc *probe = nullptr;
  int32_t status = lumard_parse(&bad, 1, &probe);
  // Released before the status is looked at, so that a skip does not leak a document the parse did
  // make.
  lumard_doc_free(probe);
  if (status != LUMARD_INVALID_UTF8) GTEST_SKIP() << "the Markdown core does not check UTF-8 yet";

  auto path = std::filesystem::temp_directory_path() / "lumard-invalid-utf8-test.md";
  // C0 AF is an overlong form of "/", which UTF-8 forbids even though it has the shape of a
  // two-byte sequence.
  std::ofstream(path, std::ios::binary) << "# Title\n\nbad \xC0\xAF byte\n";
  try {
    MarkdownDocument::contentsOf(path);
    // ADD_FAILURE does not return, unlike FAIL, so the file is still removed at the end.
    ADD_FAILURE() << "ill-formed UTF-8 opened";
  } catch (const MarkdownDocument::ParseError &error) {
    // A Markdown file is refused here, whereas diagram and LaTeX files with bad bytes are repaired
    // and opened.
    EXPECT_STREQ(error.what(), "The file is not UTF-8 text");
  }
  std::filesystem::remove(path);
}

// The text of every block of a kind, in document order.
std::vector<std::u16string> blockTexts(const std::string &markdown, Kind kind) {
  auto doc = MarkdownDocument::make(markdown);
  std::vector<std::u16string> out;
  for (uint32_t n = 0; n < doc->nodes().size(); ++n)
    if (doc->kind(n) == kind) out.push_back(doc->inlineText(n, false, {}, nullptr));
  return out;
}

// HTML drops white space at the start of a line: after a `<br>`, the blanks
// and the line end that follow it.
TEST(ParsedDocument, TheBlankAfterALineBreakIsDropped) {
  REQUIRE_CORE("a<br>b", Kind::hardBreak, "<br> as a line break");
  struct Case {
    const char *markdown;
    Kind kind;
    std::vector<std::u16string> texts;
  };
  // Each row lists the text of every block of its kind, so the table row expects four cells. Only
  // blanks after the break go: "1 <br>  2" keeps the one before it. Neither a comment nor a second
  // <br> ends the dropping.
  const Case cases[] = {
      {"a<br> b\n", Kind::paragraph, {u"a\u2028b"}},
      {"a<br>\nb\n", Kind::paragraph, {u"a\u2028b"}},
      {"a<br/> \t *b* c\n", Kind::paragraph, {u"a\u2028b c"}},
      {"a<br>\n<br> b\n", Kind::paragraph, {u"a\u2028\u2028b"}},
      {"a<br> <!-- note --> b\n", Kind::paragraph, {u"a\u2028b"}},
      {"| x<br> y | z |\n|---|---|\n| 1 <br>  2 | 3 |\n", Kind::tableCell, {u"x\u2028y", u"z", u"1 \u20282", u"3"}},
      // Blanks elsewhere stay.
      {"a <b>b</b> c  \nd\n", Kind::paragraph, {u"a b c\u2028d"}},
  };
  for (const Case &c : cases) EXPECT_EQ(blockTexts(c.markdown, c.kind), c.texts) << c.markdown;
  // A <pre> keeps its white space.
  auto doc = MarkdownDocument::make(std::string("<pre>\na<br>  b\n</pre>\n"));
  for (uint32_t n = 0; n < doc->nodes().size(); ++n)
    if (doc->kind(n) == Kind::paragraph && doc->flags(n).contains(Flag::html))
      EXPECT_EQ(doc->inlineText(n, false, {}, nullptr), u"a\u2028  b");
}

// In a table `\|` is a pipe that does not end the cell, and it reads as a
// pipe in code too; elsewhere code keeps its backslash.
TEST(ParsedDocument, AnEscapedPipeInACellReadsAsAPipeInCode) {
  REQUIRE_CORE("| a |\n|---|\n", Kind::tableCell, "tables");
  const std::string markdown =
      "| name | type |\n|---|---|\n| `string\\|null` | `\\|` or `a\\\\|b` or *c\\|d* |\n\n`p\\|q`\n";
  // The table takes one backslash off an escaped pipe before the code is read. With the C++
  // escapes removed, the source `a\\|b` therefore becomes a\|b, and `\|` becomes a bare pipe.
  EXPECT_EQ(blockTexts(markdown, Kind::tableCell),
            (std::vector<std::u16string>{u"name", u"type", u"string|null", u"| or a\\|b or c|d"}));
  EXPECT_EQ(blockTexts(markdown, Kind::paragraph), std::vector<std::u16string>{u"p\\|q"});
  // The pieces of one code span make one run of code.
  auto doc = MarkdownDocument::make(markdown);
  std::vector<uint32_t> cells;
  for (uint32_t n = 0; n < doc->nodes().size(); ++n)
    if (doc->kind(n) == Kind::tableCell) cells.push_back(n);
  // Two header cells come first, so index 2 is the first cell of the body.
  ASSERT_EQ(cells.size(), 4u);
  std::vector<std::string> pieces;
  doc->walkInlines(cells[2], false, {}, nullptr, [&](const InlinePiece &piece) {
    pieces.push_back(std::string(piece.bytes) + (isCodePiece(piece) ? "/code" : ""));
  });
  // The skipped backslash splits the span: the bytes on either side of it arrive as two pieces,
  // and both must count as code.
  EXPECT_EQ(pieces, (std::vector<std::string>{"string/code", "|null/code"}));
}

TEST(ParsedDocument, SampleDocumentOpensAndEveryBlockFlattens) {
  // The checks here are light: the file has to open, and each paragraph, heading and cell has to
  // flatten without an error.
  auto doc = MarkdownDocument::contentsOf(LUMARD_FIXTURES_DIR "/sample.md");
  size_t blocks = 0;
  for (uint32_t n = 0; n < doc->nodes().size(); ++n) {
    auto kind = doc->kind(n);
    if (kind == Kind::paragraph || kind == Kind::heading || kind == Kind::tableCell) {
      (void)doc->inlineText(n, false, {}, nullptr);
      ++blocks;
    }
  }
  // The plain text may be empty just when the parse gave nothing but the document node.
  EXPECT_EQ(doc->plainText(0).empty(), doc->nodes().size() == 1);
  (void)blocks;
}

}  // namespace
}  // namespace lumard::test
