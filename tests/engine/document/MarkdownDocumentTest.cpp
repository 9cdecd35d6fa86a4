/*
 * Pins down how a MarkdownDocument is made, read and opened from disk. Some tests build the node
 * array by hand through NodeTree, which lets them store values and links a parse would not be
 * asked for, such as a sibling cycle. Others parse a string with make(). The fixture tests write
 * real files into a scratch folder and open them with contentsOf(), where the file name's
 * extension decides whether the bytes are taken as Markdown, wrapped in a mermaid fence or
 * translated from LaTeX. Their results are mostly read back through source(), which holds the
 * finished page rather than the file's own bytes.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "NodeTree.h"
#include "engine/document/MarkdownDocument.h"
#include "engine/document/SourceFile.h"
#include "engine/document/SourceText.h"
#include "engine/diagram/DocumentDiagrams.h"
#include "engine/math/DocumentMath.h"

namespace lumard::test {
namespace {

namespace fs = std::filesystem;
using ParseError = MarkdownDocument::ParseError;

// A scratch folder removed after each test.
class DocumentFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumard-document-XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array. Each
    // test gets a folder of its own, and tests that run side by side cannot meet each other's
    // files.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  // Deleting needs write access to the folder, not to the file, so a file stripped of its
  // permissions goes too. A symlink is removed itself and not followed.
  void TearDown() override { fs::remove_all(dir); }
  // The stream is a temporary that closes at the end of its statement, so the bytes are on hand
  // for a reader when the path is returned. The explicit size keeps NUL bytes, and an existing
  // file of that name is replaced.
  fs::path write(const std::string &name, std::string_view bytes) {
    fs::path path = dir / name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
  }
  fs::path dir;
};

// Gives the message of the expected error type, or "opened" when nothing is thrown. An exception
// of another type passes through and fails the test, so comparing the result checks the type and
// the wording at once.
template <class Error>
std::string failure(const fs::path &path) {
  try {
    MarkdownDocument::contentsOf(path);
  } catch (const Error &error) {
    return error.what();
  }
  return "opened";
}

TEST(ParseErrors, DescribeThemselves) {
  EXPECT_STREQ(ParseError(ParseError::Code::invalidUTF8).what(), "The file is not UTF-8 text");
  EXPECT_STREQ(ParseError(ParseError::Code::tooLarge).what(), "The file is too large to open (the limit is 8 MB)");
  EXPECT_STREQ(ParseError(ParseError::Code::outOfMemory).what(), "Not enough memory to open the file");
  // Errors compare by their code: two objects built separately are equal when the codes match.
  EXPECT_EQ(ParseError(ParseError::Code::tooLarge), ParseError(ParseError::Code::tooLarge));
  EXPECT_FALSE(ParseError(ParseError::Code::tooLarge) == ParseError(ParseError::Code::invalidUTF8));
}

TEST(MarkdownDocument, EmptySourceIsTheDocumentNodeAlone) {
  auto doc = MarkdownDocument::make(std::string());
  // Node 0 is the document node, and it exists even when there is nothing to parse.
  ASSERT_EQ(doc->nodes().size(), 1u);
  EXPECT_EQ(doc->kind(0), Kind::document);
  EXPECT_TRUE(doc->headings().empty());
  EXPECT_TRUE(doc->definitions().empty());
}

TEST(MarkdownDocument, SourceIsCheckedAgainstTheLimitBeforeParsing) {
  // One byte over the limit is the smallest source that has to be refused.
  std::string big(MarkdownDocument::maxFileSize + 1, 'a');
  try {
    MarkdownDocument::make(std::move(big));
    FAIL() << "a source over the limit parsed";
  } catch (const ParseError &error) {
    EXPECT_EQ(error.code(), ParseError::Code::tooLarge);
  }
}

TEST(MarkdownDocument, KindBytesThatNameNoKind) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int raw = 0; raw < 256; ++raw) {
    // The named kinds form two ranges, 0 to 13 and 31 to 46. The bytes between and above them give
    // an empty optional.
    bool named = raw <= 13 || (raw >= 31 && raw <= 46);
    EXPECT_EQ(MarkdownDocument::kindFromRaw(uint8_t(raw)).has_value(), named) << raw;
  }
  NodeTree t;
  // 20 falls in the gap between the two ranges. kind() has no way to report that, so it reads such
  // a node as text.
  uint32_t odd = t.node(0, uint8_t(20), "x");
  EXPECT_EQ(t.document()->kind(odd), Kind::text);
}

TEST(MarkdownDocument, ByteAndSourceTextClampOffsets) {
  auto doc = MarkdownDocument::make(std::string("abcdef"));
  EXPECT_EQ(doc->byte(0), 'a');
  // Outside the source byte() gives 0 on either side; offset 6 is the first one past the six
  // letters.
  EXPECT_EQ(doc->byte(-1), 0);
  EXPECT_EQ(doc->byte(6), 0);
  // sourceText() returns whatever part of the request lies inside the source: a start of -5 begins
  // at a, a start of 10 leaves nothing, and a request that runs past the end stops after f.
  EXPECT_EQ(doc->sourceText(-5, 3), u"abc");
  EXPECT_EQ(doc->sourceText(10, 5), u"");
  EXPECT_EQ(doc->sourceText(4, 100), u"ef");
}

TEST(MarkdownDocument, NodeTextRepairsIllFormedBytes) {
  NodeTree t;
  // A lone continuation byte, a truncated sequence and an encoded surrogate.
  uint32_t bad = t.node(0, Kind::text, "a\x80" "b\xE2\x82" "c\xED\xA0\x80" "d");
  // The truncated pair E2 82 is one ill-formed part and gives one U+FFFD. ED cannot be followed by
  // A0, so the encoded surrogate breaks into three parts and gives three.
  EXPECT_EQ(t.document()->text(bad), u"a\uFFFDb\uFFFDc\uFFFD\uFFFD\uFFFDd");
}

// Generated pages start from repaired bytes: well-formed text, ASCII runs
// and sequences alike, comes through as it stands, each ill-formed subpart
// as one U+FFFD, also at a run's edges and at the end.
TEST(SourceText, RepairedKeepsWellFormedTextAndReplacesEachIllFormedPart) {
  // EF BF BD is U+FFFD in UTF-8. Literals are split after an escape because a hex escape takes in
  // every hex digit that follows, and letters such as b and c would be read as part of it.
  const struct {
    std::string_view bytes;
    std::string_view repaired;
  } cases[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"a\xC3\xA9" "b\xF0\x9F\x98\x80" "c", "a\xC3\xA9" "b\xF0\x9F\x98\x80" "c"},
      {"\x80" "ab", "\xEF\xBF\xBD" "ab"},
      {"ab\xE2\x82", "ab\xEF\xBF\xBD"},
      {"a\xED\xA0\x80" "b", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
      {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto &c : cases) EXPECT_EQ(sourcetext::repaired(c.bytes), c.repaired) << c.bytes;
}

TEST(MarkdownDocument, EntityTextLeavesInvalidScalarsOut) {
  NodeTree t;
  uint32_t surrogate = t.node(0, Kind::entity, "&x;");
  // A lone low surrogate is no Unicode scalar, so nothing of this entity is left.
  t[surrogate].aux = 0xDC00;
  uint32_t secondBad = t.node(0, Kind::entity, "&y;");
  t[secondBad].aux = 'A';
  // An entity can carry two scalars, the first in aux and the second in aux_len. 0x110000 is one
  // past the last code point, and dropping it must not take the valid A with it.
  t[secondBad].aux_len = 0x110000;
  uint32_t astral = t.node(0, Kind::entity, "&#x1F600;");
  t[astral].aux = 0x1F600;
  auto doc = t.document();
  EXPECT_EQ(doc->entityText(surrogate), u"");
  EXPECT_EQ(doc->entityText(secondBad), u"A");
  EXPECT_EQ(doc->entityText(astral), u"\U0001F600");
}

TEST(MarkdownDocument, TexJoinsBlockLinesAndSoftBreaks) {
  NodeTree t;
  uint32_t block = t.node(0, Kind::mathBlock, "$$");
  t.node(block, Kind::text, "a = b");
  t.node(block, Kind::text, "+ c");
  uint32_t inlineMath = t.node(0, Kind::mathInline, "$x$", 0, 1);
  t.node(inlineMath, Kind::text, "x +");
  t.node(inlineMath, Kind::softBreak);
  t.node(inlineMath, Kind::text, "y");
  auto doc = t.document();
  // The TeX is put together from the child nodes, not from the bytes of the math node itself. A
  // block gets a line end between its text children, while inline math gets one where a soft break
  // stands.
  EXPECT_EQ(doc->tex(block), u"a = b\n+ c");
  EXPECT_EQ(doc->tex(inlineMath), u"x +\ny");
}

TEST(MarkdownDocument, PlainTextAndWalkFollowDocumentOrder) {
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph);
  t.node(p, Kind::text, "a");
  uint32_t em = t.node(p, Kind::emphasis);
  t.node(em, Kind::text, "b");
  t.node(p, Kind::hardBreak);
  uint32_t img = t.withAux(p, Kind::image, "![c](x)", "x");
  t.node(img, Kind::text, "c");
  t.node(p, Kind::codeSpan, "d");
  auto doc = t.document();
  // The hard break turns into the space, the image gives the text of its children, and the code
  // span gives its own bytes: a, b, space, c, d.
  EXPECT_EQ(doc->plainText(p), u"ab cd");
  std::vector<uint32_t> order;
  MarkdownDocument::walk(doc->nodes(), em, [&](uint32_t n) { order.push_back(n); });
  // A walk covers the start node and what lies below it, not the siblings after it. The text "b"
  // was added straight after the emphasis, hence em + 1.
  EXPECT_EQ(order, (std::vector<uint32_t>{em, em + 1}));
  order.clear();
  MarkdownDocument::walk(doc->nodes(), 0, [&](uint32_t n) { order.push_back(n); });
  EXPECT_EQ(order.size(), doc->nodes().size());
  std::vector<uint32_t> children(doc->children(p).begin(), doc->children(p).end());
  // Direct children alone are counted: text, emphasis, break, image and code span. The "b" and "c"
  // nodes lie one level deeper.
  EXPECT_EQ(children.size(), 5u);
}

TEST(MarkdownDocument, WalksStopOnDamagedLinks) {
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph);
  uint32_t a = t.node(p, Kind::text, "a");
  uint32_t b = t.node(p, Kind::text, "b");
  t[b].next_sibling = a;  // a cycle
  t.node(0, Kind::paragraph)  ;
  auto doc = t.document();
  size_t visits = 0;
  MarkdownDocument::walk(doc->nodes(), 0, [&](uint32_t) { ++visits; });
  // Following the links alone would circle between a and b for good, so the walk needs a bound
  // tied to the node count. With five nodes it may make at most 12 visits.
  EXPECT_LE(visits, 2 * doc->nodes().size() + 2);
  EXPECT_FALSE(doc->inlineText(p, false, {}, nullptr).empty());
}

TEST(MarkdownDocument, CompanionsAreBuiltOnceAndShared) {
  auto doc = MarkdownDocument::make(std::string("text"));
  std::shared_ptr<const DocumentMath> a, b;
  // Both threads may make the first request at the same time, and they still have to end up with
  // one object.
  std::thread one([&] { a = doc->math(); });
  std::thread two([&] { b = doc->math(); });
  // Joining first makes the writes to a and b visible here.
  one.join();
  two.join();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(doc->math(), a);
  EXPECT_NE(doc->diagrams(), nullptr);
  EXPECT_EQ(doc->diagrams(), doc->diagrams());
}

TEST(FileTypes, ExtensionsAreComparedLowerCased) {
  EXPECT_TRUE(MarkdownDocument::isMarkdownFile("notes.MD"));
  // A name without an extension counts as Markdown.
  EXPECT_TRUE(MarkdownDocument::isMarkdownFile("README"));
  EXPECT_TRUE(MarkdownDocument::isMarkdownFile("data.txt"));
  EXPECT_TRUE(MarkdownDocument::isDiagramFile("flow.MMD"));
  EXPECT_TRUE(MarkdownDocument::isDiagramFile("flow.Mermaid"));
  EXPECT_TRUE(MarkdownDocument::isLatexFile("paper.LaTeX"));
  EXPECT_TRUE(MarkdownDocument::isLatexFile("paper.ltx"));
  EXPECT_TRUE(MarkdownDocument::isLatexFile("paper.tex"));
  EXPECT_FALSE(MarkdownDocument::isMarkdownFile("paper.TEX"));
  // The last extension decides, so this is a Markdown file.
  EXPECT_FALSE(MarkdownDocument::isDiagramFile("flow.mmd.md"));
}

TEST(FileTypes, DiagramPageFenceOutrunsTheSource) {
  // The fence is one backtick longer than the longest run in the source, and at least three long:
  // a run of three gives four, a run of five gives six. Otherwise a run in the source could close
  // the fence early. A line end is added when the source does not end in one.
  EXPECT_EQ(MarkdownDocument::diagramPage("graph TD\nA-->B"), "```mermaid\ngraph TD\nA-->B\n```\n");
  EXPECT_EQ(MarkdownDocument::diagramPage("graph TD\n"), "```mermaid\ngraph TD\n```\n");
  EXPECT_EQ(MarkdownDocument::diagramPage("a ``` b\n"), "````mermaid\na ``` b\n````\n");
  EXPECT_EQ(MarkdownDocument::diagramPage("a ````` b"), "``````mermaid\na ````` b\n``````\n");
  // A source that ends in \r\n gets a further \n, unlike one that ends in \n alone.
  EXPECT_EQ(MarkdownDocument::diagramPage("a\r\n"), "```mermaid\na\r\n\n```\n");
  EXPECT_EQ(MarkdownDocument::diagramPage(""), "```mermaid\n\n```\n");
}

TEST_F(DocumentFiles, MarkdownIsReadIntoMemoryTheDocumentOwns) {
  fs::path path = write("notes.md", "# Title\n\nSome text that the preview keeps.\n");
  auto doc = MarkdownDocument::contentsOf(path);
  // Truncating or rewriting the file afterwards cannot touch the document.
  fs::resize_file(path, 0);
  write("notes.md", "changed");
  EXPECT_EQ(doc->source(), "# Title\n\nSome text that the preview keeps.\n");
  // If the source were a mapping of the file, touching pages past its new end would raise SIGBUS,
  // so every node's text is read after the truncation.
  for (uint32_t n = 0; n < doc->nodes().size(); ++n) (void)doc->text(n);
  EXPECT_EQ(doc->sourceText(0, 7), u"# Title");
}

TEST_F(DocumentFiles, EmptyFilesOpen) {
  EXPECT_EQ(MarkdownDocument::contentsOf(write("empty.md", ""))->nodes().size(), 1u);
  EXPECT_EQ(MarkdownDocument::contentsOf(write("empty.mmd", ""))->source(), "```mermaid\n\n```\n");
}

TEST_F(DocumentFiles, TooLargeFilesFailBeforeTheyAreRead) {
  // Sparse, so the test writes nothing: the size alone must decide.
  for (const char *name : {"big.md", "big.mmd", "big.tex"}) {
    fs::path path = dir / name;
    { std::ofstream(path, std::ios::binary); }
    // Extending an empty file to ten million bytes puts it over the limit under all three
    // extensions, so the size check has to come before any fencing or translation.
    fs::resize_file(path, 10 * 1000 * 1000);
    EXPECT_EQ(failure<ParseError>(path), "The file is too large to open (the limit is 8 MB)") << name;
  }
  fs::path exact = dir / "exact.md";
  { std::ofstream(exact, std::ios::binary); }
  fs::resize_file(exact, MarkdownDocument::maxFileSize + 1);
  EXPECT_EQ(failure<ParseError>(exact), "The file is too large to open (the limit is 8 MB)");
}

TEST_F(DocumentFiles, UnreadableFilesGiveClearErrors) {
  // The message carries the file's name without its folder.
  EXPECT_EQ(failure<FileReadError>(dir / "missing.md"), "Cannot read \"missing.md\": No such file or directory");
  fs::create_directory(dir / "folder.md");
  EXPECT_EQ(failure<FileReadError>(dir / "folder.md"), "Cannot read \"folder.md\": it is a folder, not a file");
  // A FIFO with no writer must not block the open.
  fs::path fifo = dir / "pipe.md";
  // Opening a FIFO for reading normally waits for a writer, so a mistake here would show as a
  // hanging test rather than a failed one.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(failure<FileReadError>(fifo), "Cannot read \"pipe.md\": it is not a regular file");
  fs::path diagramFifo = dir / "pipe.mmd";
  ASSERT_EQ(::mkfifo(diagramFifo.c_str(), 0600), 0);
  EXPECT_EQ(failure<FileReadError>(diagramFifo), "Cannot read \"pipe.mmd\": it is not a regular file");
  // A device would never end.
  EXPECT_EQ(failure<FileReadError>("/dev/zero"), "Cannot read \"zero\": it is not a regular file");
  // Root reads files whatever their permission bits say, so the refusal can be seen only as
  // another user.
  if (::geteuid() != 0) {
    fs::path locked = write("locked.md", "x");
    fs::permissions(locked, fs::perms::none);
    EXPECT_EQ(failure<FileReadError>(locked), "Cannot read \"locked.md\": Permission denied");
  }
}

TEST(FileTypes, DiagramPageNodesAreTheParsersOwn) {
  using namespace std::string_literals;
  // The s suffix keeps the text after the NUL byte; a plain literal would end there when turned
  // into a string.
  const std::string texts[] = {"",          "graph TD\nA-->B",    "a\r\n",          "a\r\nb\r\n\n", "a\rb\n",
                               "\n\n\n",    "a ``` b\n```\n",   "  a\tb\n",        "x\0y\n"s,      "~~~\nq\n~~~",
                               "é 漢\n  \n", "    indented\n\tt"};
  for (const std::string &text : texts) {
    const std::string page = MarkdownDocument::diagramPage(text);
    const auto document = MarkdownDocument::make(page);
    const auto parsed = document->nodes();
    const std::vector<LumardNode> made = MarkdownDocument::diagramPageNodes(page);
    // The sizes must agree before the loop, which indexes both arrays with the same i.
    ASSERT_EQ(made.size(), parsed.size()) << text;
    // Nodes are compared as raw bytes, so the nodes built directly must match the parsed ones in
    // every field and in any padding.
    for (size_t i = 0; i < made.size(); ++i)
      EXPECT_EQ(std::memcmp(&made[i], &parsed[i], sizeof(LumardNode)), 0) << "node " << i << " of " << text;
  }
}

TEST_F(DocumentFiles, ADiagramFileAtTheLimitOpensThoughItsFencesPassIt) {
  std::string text = "pie\n";
  // "pie\n" takes four bytes and the last line end one, so the file is exactly at the limit. The
  // fence lines push the page past it, which shows that the limit is held against the file and not
  // against the generated page.
  text += std::string(MarkdownDocument::maxFileSize - text.size() - 1, '%') + "\n";
  auto doc = MarkdownDocument::contentsOf(write("exact.mmd", text));
  EXPECT_EQ(doc->source(), MarkdownDocument::diagramPage(text));
  ASSERT_EQ(doc->nodes().size(), 4u);
  // Node 3 is the line of percent signs without its line end: the limit less the five other bytes.
  EXPECT_EQ(doc->text(3).size(), MarkdownDocument::maxFileSize - 5);
}

TEST_F(DocumentFiles, DiagramFilesBecomeOneMermaidFenceWithRepairedText) {
  fs::path path = write("flow.MMD", "graph TD\n  A[\xFF] --> B\n");
  auto doc = MarkdownDocument::contentsOf(path);
  EXPECT_EQ(doc->source(), "```mermaid\ngraph TD\n  A[\xEF\xBF\xBD] --> B\n```\n");
}

TEST_F(DocumentFiles, LatexFilesOpenAsTheirTranslatedPage) {
  fs::path path = write("paper.tex", "Hello *world*\n\n% a note\n");
  // A star is plain text in LaTeX but markup in Markdown, so the translation escapes it. The
  // comment line leaves nothing behind.
  EXPECT_EQ(MarkdownDocument::contentsOf(path)->source(), "Hello \\*world\\*\n");
  // Invalid UTF-8 is repaired before the translator sees it.
  fs::path broken = write("broken.TEX", "a\xFF b\n");
  EXPECT_EQ(MarkdownDocument::contentsOf(broken)->source(), "a\xEF\xBF\xBD b\n");
  // An empty document is an empty page.
  EXPECT_EQ(MarkdownDocument::contentsOf(write("empty.latex", ""))->source(), "");
  // Included files come from the document's own folder.
  write("chapter.tex", "From the \\emph{chapter}.");
  // The input name has no extension, yet chapter.tex is found. A path that leaves the folder is
  // answered with a note in the page, and the rest still opens.
  fs::path main = write("main.ltx", "\\input{chapter}\n\n\\input{../outside}\n");
  EXPECT_EQ(MarkdownDocument::contentsOf(main)->source(),
            "From the <em>chapter</em>\\.\n\n<small>Included file “\\.\\./outside” isn’t available here.</small>\n");
}

// The desktop hands over every name its "text/x-tex" type globs as LaTeX:
// each opens as a translated page, a Latin-1 byte repaired, not refused.
TEST_F(DocumentFiles, EveryNameTheLatexTypeClaimsOpensAsLatex) {
  for (const char *extension : {"tex", "ltx", "latex", "sty", "cls", "dtx", "ins", "STY"}) {
    const std::string name = std::string("pkg.") + extension;
    EXPECT_TRUE(MarkdownDocument::isLatexFile(name)) << name;
    fs::path path = write(name, "\\ProvidesPackage{pkg}\n% caf\xE9\nHello \\emph{w\xE9}\n");
    // Declared outside the macro so that the next check can read it. After a throw it is empty,
    // and that check fails too.
    std::string page;
    EXPECT_NO_THROW(page = MarkdownDocument::contentsOf(path)->source()) << name;
    EXPECT_NE(page.find("Hello <em>w\xEF\xBF\xBD</em>"), std::string::npos) << name << ": " << page;
  }
}

TEST_F(DocumentFiles, AByteOrderMarkIsDroppedFromEveryKindOfFile) {
  const std::string mark = "\xEF\xBB\xBF";
  auto markdown = MarkdownDocument::contentsOf(write("bom.md", mark + "# Title\n"));
  EXPECT_EQ(markdown->source(), "# Title\n");
  ASSERT_EQ(markdown->headings().size(), 1u);
  EXPECT_EQ(MarkdownDocument::contentsOf(write("bom.mmd", mark + "graph LR\n"))->source(),
            "```mermaid\ngraph LR\n```\n");
  EXPECT_EQ(MarkdownDocument::contentsOf(write("bom.tex", mark + "Hello\n"))->source(), "Hello\n");
  // Only one, and a Markdown document made from bytes keeps them as given.
  EXPECT_EQ(MarkdownDocument::contentsOf(write("two.md", mark + mark + "x"))->source(), mark + "x");
  auto bytes = MarkdownDocument::make(mark + "# Title\n");
  EXPECT_EQ(bytes->source(), mark + "# Title\n");
  EXPECT_EQ(bytes->headings().size(), 1u);
}

TEST_F(DocumentFiles, SymlinksToFilesOpen) {
  fs::path target = write("real.md", "hello");
  // The check for a regular file has to look at the link's target, not at the link.
  fs::create_symlink(target, dir / "link.md");
  EXPECT_EQ(MarkdownDocument::contentsOf(dir / "link.md")->source(), "hello");
}

}  // namespace
}  // namespace lumard::test
