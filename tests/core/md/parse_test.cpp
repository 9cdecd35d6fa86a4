// The exported parse functions: statuses, the handle's arrays, the final
// pass, and inputs built to break a naive parser.
#include <lumard/lumard.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/md/block_run.h"
#include "core/md/tree_dump.h"
#include "md/root.h"

namespace {

using lumard::test::Parsed;

// Every reachable node has a consistent parent, depth and range; every other
// node is a clean unused record.
void expectSoundTree(const Parsed &p, size_t sourceLen) {
  ASSERT_GT(p.count, 0u);
  std::vector<bool> reached(p.count);
  std::vector<uint32_t> stack{0};
  while (!stack.empty()) {
    uint32_t i = stack.back();
    stack.pop_back();
    ASSERT_FALSE(reached[i]) << "node " << i << " reached twice";
    reached[i] = true;
    const LumardNode &n = p.nodes[i];
    EXPECT_LE(size_t(n.start) + n.len, sourceLen) << "node " << i;
    for (uint32_t c = n.first_child; c != LUMARD_NONE; c = p.nodes[c].next_sibling) {
      ASSERT_LT(c, p.count);
      EXPECT_EQ(p.nodes[c].parent, i);
      EXPECT_EQ(p.nodes[c].depth, uint8_t(n.depth + (p.nodes[c].kind < 32 ? 1 : 0)));
      stack.push_back(c);
    }
  }
  for (size_t i = 0; i < p.count; ++i) {
    if (reached[i]) continue;
    const LumardNode &n = p.nodes[i];
    EXPECT_EQ(n.kind, LUMARD_UNUSED) << "node " << i;
    EXPECT_EQ(n.first_child, LUMARD_NONE);
    EXPECT_EQ(n.next_sibling, LUMARD_NONE);
    EXPECT_EQ(n.parent | n.start | n.len | n.aux | n.aux_len | n.flags | n.level | n.depth, 0u);
  }
}

TEST(Parse, EmptyInputIsTheDocumentAlone) {
  Parsed p("");
  ASSERT_EQ(p.status, LUMARD_OK);
  ASSERT_EQ(p.count, 1u);
  EXPECT_EQ(p.nodes[0].kind, LUMARD_DOCUMENT);
  EXPECT_EQ(p.nodes[0].start, 0u);
  EXPECT_EQ(p.nodes[0].len, 0u);
  EXPECT_EQ(p.nodes[0].parent, LUMARD_NONE);
  EXPECT_EQ(p.defCount, 0u);
  EXPECT_EQ(lumard_doc_heading_count(p.doc), 0u);
}

TEST(Parse, TooLargeIsRefusedBeforeTheBytesAreRead) {
  // One real byte behind a length past the limit: any read past it would be
  // caught by the sanitizer build.
  static const uint8_t byte = 'a';
  LumardDoc *doc = reinterpret_cast<LumardDoc *>(1);
  EXPECT_EQ(lumard_parse(&byte, size_t(LUMARD_MAX_INPUT) + 1, &doc), LUMARD_TOO_LARGE);
  EXPECT_EQ(doc, nullptr);
}

TEST(Parse, InputAtTheLimitParses) {
  std::string text;
  text.reserve(LUMARD_MAX_INPUT);
  while (text.size() < LUMARD_MAX_INPUT) text += "Some words of a paragraph.\n\n";
  text.resize(LUMARD_MAX_INPUT);
  Parsed p(text);
  ASSERT_EQ(p.status, LUMARD_OK);
  EXPECT_EQ(p.nodes[0].len, LUMARD_MAX_INPUT);
}

TEST(Parse, InvalidUtf8IsRefused) {
  const std::vector<std::string> bad = {
      "\xFF",              // never valid
      "a\xED\xA0\x80",     // U+D800, a surrogate
      "\xC0\xAF",          // overlong '/'
      "\xE0\x80\xAF",      // overlong, three bytes
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "abc\xE2\x82",       // cut short at the end
      "12345678\x80",      // a lone continuation byte after the fast path
  };
  for (const std::string &text : bad) {
    Parsed p(text);
    EXPECT_EQ(p.status, LUMARD_INVALID_UTF8) << testing::PrintToString(text);
    EXPECT_EQ(p.doc, nullptr);
  }
  Parsed good("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF");
  EXPECT_EQ(good.status, LUMARD_OK);
}

TEST(Parse, DefinitionOnlyParagraphIsLeftUnused) {
  const std::string text = "[foo]: /url \"title\"\n";
  Parsed p(text);
  ASSERT_EQ(p.status, LUMARD_OK);
  ASSERT_EQ(p.count, 2u);
  EXPECT_EQ(p.nodes[0].first_child, LUMARD_NONE);
  EXPECT_EQ(p.nodes[1].kind, LUMARD_UNUSED);
  ASSERT_EQ(p.defCount, 1u);
  EXPECT_EQ(p.defs[0].start, 0u);
  EXPECT_EQ(p.defs[0].len, text.size() - 1);
  EXPECT_EQ(p.defs[0].parent, 0u);
  expectSoundTree(p, text.size());
}

TEST(Parse, HeadingsAreNumberedInDocumentOrder) {
  // The item's heading is created before the setext heading that closes
  // later but both come after the first ATX heading in document order.
  const std::string text = "# one\n\n- ## two\n\n  three\n  =====\n\n> # four\n\nfive\n---\n";
  Parsed p(text);
  ASSERT_EQ(p.status, LUMARD_OK);
  EXPECT_EQ(lumard_doc_heading_count(p.doc), 5u);
  std::vector<std::string> order(5);
  for (size_t i = 0; i < p.count; ++i) {
    if (p.nodes[i].kind != LUMARD_HEADING) continue;
    ASSERT_LT(p.nodes[i].aux, 5u);
    order[p.nodes[i].aux] = text.substr(p.nodes[i].start, p.nodes[i].len);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"# one", "## two", "three\n  =====", "# four", "five\n---"}));
  expectSoundTree(p, text.size());
}

TEST(Parse, CrLfGivesTheSameTreeAsLf) {
  const std::string lf = "# T\n\n> a\n> b\n\n- x\n- y\n\n```\ncode\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(lumard::test::blockTree(crlf), lumard::test::blockTree(lf));

  // A lone CR stays inside its line.
  Parsed p("a\rb\n");
  ASSERT_EQ(p.status, LUMARD_OK);
  EXPECT_EQ(lumard::test::blockTree(p.nodes, p.count), "p");
  EXPECT_EQ(p.nodes[1].len, 3u);
}

TEST(Parse, ALeadingByteOrderMarkIsSkipped) {
  const std::string plain = "# T\n\n\tcode\n";
  const std::string marked = "\xEF\xBB\xBF" + plain;
  EXPECT_EQ(lumard::test::blockTree(marked), lumard::test::blockTree(plain));
  // Offsets still count from the start of the buffer the caller passed.
  Parsed p(marked);
  ASSERT_EQ(p.status, LUMARD_OK);
  ASSERT_EQ(p.nodes[1].kind, LUMARD_HEADING);
  EXPECT_EQ(marked.substr(p.nodes[1].start, p.nodes[1].len), "# T");
  // Only one mark, and only at the very start.
  EXPECT_EQ(lumard::test::blockTree("\xEF\xBB\xBF\xEF\xBB\xBF# T"), "p");
  EXPECT_EQ(lumard::test::blockTree(" \xEF\xBB\xBF# T"), "p");
  expectSoundTree(p, marked.size());
}

TEST(Parse, ContainerNestingIsCapped) {
  // 32 markers open 31 quotes; the last `>` starts the paragraph.
  Parsed p(std::string(32, '>') + " x\n");
  ASSERT_EQ(p.status, LUMARD_OK);
  size_t quotes = 0;
  uint32_t deepest = 0;
  for (size_t i = 0; i < p.count; ++i) {
    if (p.nodes[i].kind == LUMARD_QUOTE) ++quotes, deepest = uint32_t(i);
  }
  EXPECT_EQ(quotes, 31u);
  uint32_t para = p.nodes[deepest].first_child;
  ASSERT_NE(para, LUMARD_NONE);
  EXPECT_EQ(p.nodes[para].kind, LUMARD_PARAGRAPH);
  EXPECT_EQ(p.nodes[para].start, 31u);
}

TEST(Parse, DeepNestingNeitherOverflowsNorCrawls) {
  const std::vector<std::string> inputs = {
      std::string(100000, '>') + " deep\n",
      [] {  // a list nested 10,000 deep, each item indented under the last
        std::string s;
        for (int i = 0; i < 10000; ++i) s += std::string(size_t(i) * 2 % 400, ' ') + "- item\n";
        return s;
      }(),
      [] {  // 10,000 lines each one quote deeper
        std::string s;
        for (int i = 1; i <= 10000; ++i) s += std::string(size_t(i % 200), '>') + " q\n";
        return s;
      }(),
      [] {
        std::string s;
        for (int i = 0; i < 10000; ++i) s += "> - ";
        return s + "x\n";
      }(),
  };
  for (const std::string &text : inputs) {
    Parsed p(text);
    ASSERT_EQ(p.status, LUMARD_OK);
    expectSoundTree(p, text.size());
    for (size_t i = 0; i < p.count; ++i) EXPECT_LE(p.nodes[i].depth, 64u);
  }
}

TEST(Parse, ManyDefinitionOnlyParagraphsStayLinear) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "[d" + std::to_string(i) + "]: /u\n\n";
  text += "end\n";
  Parsed p(text);
  ASSERT_EQ(p.status, LUMARD_OK);
  EXPECT_EQ(p.defCount, 20000u);
  EXPECT_EQ(lumard::test::blockTree(p.nodes, p.count), "p");
  expectSoundTree(p, text.size());
}

TEST(Parse, NullHandleIsIgnoredByTheAccessors) {
  lumard_doc_free(nullptr);
  size_t count = 7;
  EXPECT_EQ(lumard_doc_nodes(nullptr, &count), nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(lumard_doc_heading_count(nullptr), 0u);
}

TEST(Attributes, OnlyHtmlNodesAnswer) {
  const std::string text = "<div class=\"x\">\n</div>\n";
  Parsed p(text);
  ASSERT_EQ(p.status, LUMARD_OK);
  const uint8_t name[] = {'c', 'l', 'a', 's', 's'};
  uint8_t out[8];
  // The HTML tree pass makes the div element; only it answers.
  for (uint32_t i = 0; i < p.count; ++i) {
    bool html = p.nodes[i].flags & LUMARD_FLAG_HTML;
    EXPECT_EQ(lumard_attr(p.doc, i, name, sizeof name, out, sizeof out), html ? 1 : -1) << "node " << i;
  }
  EXPECT_EQ(lumard_attr(p.doc, uint32_t(p.count), name, sizeof name, out, sizeof out), -1);
}

TEST(TagNames, CoverTheTableAndNothingElse) {
  EXPECT_STREQ(lumard_tag_name(0), "unknown");
  EXPECT_STREQ(lumard_tag_name(1), "h1");
  EXPECT_STREQ(lumard_tag_name(21), "div");
  EXPECT_STREQ(lumard_tag_name(96), "option");
  EXPECT_STREQ(lumard_tag_name(97), "head");
  EXPECT_STREQ(lumard_tag_name(98), "");
  EXPECT_STREQ(lumard_tag_name(0xFFFFFFFFu), "");
}

}  // namespace

namespace {

TEST(Attributes, DecodedValueAndBufferSizing) {
  // A document whose node 1 stands for an HTML tag, as the HTML pass makes.
  const std::string source = "<a HREF=\"x&amp;y\" title=t>";
  lumard::md::Document doc;
  doc.source = reinterpret_cast<const uint8_t *>(source.data());
  doc.sourceLen = source.size();
  doc.nodes.push_back({LUMARD_DOCUMENT, 0, 0, 0, LUMARD_NONE, 1, LUMARD_NONE, 0, uint32_t(source.size()), 0, 0});
  doc.nodes.push_back({LUMARD_LINK, LUMARD_FLAG_HTML, 0, 0, 0, LUMARD_NONE, LUMARD_NONE, 0, uint32_t(source.size()), 0, 0});

  uint8_t out[8] = {};
  EXPECT_EQ(lumard::md::attribute(doc, 1, "href", nullptr, 0), 3);
  EXPECT_EQ(lumard::md::attribute(doc, 1, "href", out, 2), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 3), std::string("x&\0", 3));
  EXPECT_EQ(lumard::md::attribute(doc, 1, "Href", out, sizeof out), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 3), "x&y");
  EXPECT_EQ(lumard::md::attribute(doc, 1, "title", out, sizeof out), 1);
  EXPECT_EQ(lumard::md::attribute(doc, 1, "alt", out, sizeof out), -1);
  EXPECT_EQ(lumard::md::attribute(doc, 0, "href", out, sizeof out), -1);  // not from HTML
  EXPECT_EQ(lumard::md::attribute(doc, 2, "href", out, sizeof out), -1);
}

}  // namespace

namespace {

// Random documents stitched from the pieces that steer the block pass: every
// parse must succeed with a sound tree and ranges inside the source.
TEST(Parse, RandomBlockSoupGivesSoundTrees) {
  const char *const pieces[] = {
      "> ",   ">",     "- ",     "* ",    "+ ",    "1. ",  "2) ",   "\t",     "  ",    "    ",  "\n",   "\r\n",
      "\r",   "a",     "word ",  "# ",    "###### ", "#",  "---",   "***",    "___",   "===",  "```",  "~~~",
      "$$",   "|",     "| a |",  ":-:",   "-|-",   "[a]: /u", "[b]:", " \"t\"", "<div>", "</div>", "<!--", "-->",
      "<?",   "?>",    "<![CDATA[", "]]>", "<script>", "</script>", "<a href=x>", "[ ] ", "[x] ", "\\", "caf\xC3\xA9",
  };
  const size_t n = sizeof pieces / sizeof *pieces;
  uint64_t seed = 12345;
  auto next = [&](size_t m) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return size_t(seed >> 33) % m;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (size_t k = 0, len = 1 + next(60); k < len; ++k) text += pieces[next(n)];
    Parsed p(text);
    ASSERT_EQ(p.status, LUMARD_OK) << testing::PrintToString(text);
    expectSoundTree(p, text.size());
    for (size_t i = 0; i < p.defCount; ++i) EXPECT_LE(size_t(p.defs[i].start) + p.defs[i].len, text.size());
    // What the inline pass will get: non-empty lines inside the source, under
    // paragraphs, headings and cells.
    lumard::test::BlockRun blocks(text);
    for (const auto &e : blocks.queue.entries) {
      uint8_t kind = blocks[e.node].kind;
      EXPECT_TRUE(kind == LUMARD_PARAGRAPH || kind == LUMARD_HEADING || kind == LUMARD_TABLE_CELL);
      EXPECT_GT(e.segmentCount, 0u);
      for (uint32_t k = 0; k < e.segmentCount; ++k) {
        const auto &seg = blocks.queue.segments[e.firstSegment + k];
        EXPECT_GT(seg.len, 0u);
        EXPECT_LE(size_t(seg.start) + seg.len, text.size());
      }
    }
    if (HasFailure()) {
      ADD_FAILURE() << "input " << testing::PrintToString(text);
      break;
    }
  }
}

}  // namespace

namespace {

TEST(Parse, AmplifyingTablesAreRefusedNotBloated) {
  // Every one-byte row of a 64-column table makes 65 nodes: 8 MiB of them
  // would need 270 million records.
  std::string header, rows;
  for (int i = 0; i < 64; ++i) header += "|a";
  header += "\n";
  for (int i = 0; i < 64; ++i) header += "|-";
  header += "\n";
  for (int i = 0; i < 8000; ++i) rows += "x\n";
  Parsed bloated(header + rows);
  EXPECT_EQ(bloated.status, LUMARD_OUT_OF_MEMORY);
  EXPECT_EQ(bloated.doc, nullptr);

  // The same table with rows that fill their cells is fine.
  std::string full;
  for (int i = 0; i < 64; ++i) full += "| a ";
  full += "|\n";
  std::string text = header;
  for (int i = 0; i < 300; ++i) text += full;
  Parsed fine(text);
  EXPECT_EQ(fine.status, LUMARD_OK);
}

}  // namespace
