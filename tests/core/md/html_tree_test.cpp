// Raw HTML rebuilt into element, span and Markdown-kind nodes.
#include <gtest/gtest.h>

#include <string>

#include "core/md/md_parse.h"

using lumard::test::Parsed;

namespace {

struct Case {
  const char *markdown;
  const char *tree;
  bool needsInlines = false;  // Markdown text outside the HTML
};

}  // namespace

TEST(HtmlTree, BlocksBecomeNodes) {
  const Case cases[] = {
      // Markdown between tags moves into the element the tags opened.
      {"<div>\n\npara\n\n</div>\n", "document(div(p('para')))", true},
      // Loose text in a block element gets an implied paragraph.
      {"<div>\ntext\n</div>\n", "document(div(p*(sb 'text' sb)))"},
      {"<p>text</p>\n", "document(p('text'))"},
      {"<h2>T</h2>\n", "document(h2('T'))"},
      {"<blockquote>q</blockquote>\n", "document(quote(p*('q')))"},
      {"<ol start=\"3\">\n<li>a</li>\n</ol>\n", "document(ol3(li(p*('a'))))"},
      {"<ol start=\"x\"><li>a</li></ol>\n", "document(ol1(li(p*('a'))))"},
      {"<ol start=\"-00\"><li>a</li></ol>\n", "document(ol0(li(p*('a'))))"},
      {"<ol start=\"1_000\"><li>a</li></ol>\n", "document(ol1000(li(p*('a'))))"},
      {"<ol start=\"99999999999\"><li>a</li></ol>\n", "document(ol1(li(p*('a'))))"},
      // An item without a list gets one; a second item closes the first.
      {"<li>a<li>b\n", "document(ul(li(p*('a')) li(p*('b'))))"},
      {"<details>\n<summary>Title</summary>\nBody\n</details>\n",
       "document(details(summary(p*('Title')) p*(sb 'Body' sb)))"},
      {"<table>\n<tr><th>h</th></tr>\n<tr><td ALIGN=RIGHT>x</td></tr>\n</table>\n",
       "document(table(thead(td('h')) tr(td3('x'))))"},
      // Cells without a table or row get implied ones.
      {"<td>x</td>\n", "document(table(tr(td('x'))))"},
      {"<div><hr></div>\n", "document(div(hr))"},
      // Raw-text tags show as text; dropped tags take their content along.
      {"<script>alert(1)</script>\n", "document(p*('<script>' 'alert(1)' '</script>'))"},
      {"<form>\n<p>x</p>\n</form>\n\nafter\n", "document(p('after'))", true},
      {"<div><svg><svg></svg><script>x</script></svg>y</div>\n", "document(div(p*('y')))"},
      {"<!-- note -->\n", "document"},
      // An inline element never closed ends with its HTML block.
      {"<div>\n<b>bold\n</div>\n", "document(div(p*(strong('bold' sb))))"},
      // A Markdown list in a cell is dropped, a paragraph joins the cell.
      {"<table><tr><td>\n\n- item\n\npara\n\nmore\n\n</td></tr></table>\n",
       "document(table(tr(td('para' br 'more'))))", true},
      // Blocks between a table and its rows have no place and are dropped.
      {"<table><div><hr><tr><td>x</td></tr></table>\n", "document(table(tr(td('x'))))"},
      // Legacy references without a semicolon count inside raw HTML only.
      {"<div>&copy 2024 :smile:</div>\n", "document(div(p*(&169 ' 2024 ' :emoji)))"},
      {"&copy 2024\n", "document(p('&copy 2024'))", true},
      {"<div>\n<img src=\"a.png\" alt=\"A\"><br>x\n</div>\n", "document(div(p*(img('A') br 'x' sb)))"},
  };
  const bool inlines = lumard::test::inlinePassRan();
  for (const Case &c : cases) {
    if (c.needsInlines && !inlines) continue;
    Parsed p(c.markdown);
    ASSERT_EQ(p.status(), LUMARD_OK) << c.markdown;
    EXPECT_EQ(p.tree(), c.tree) << c.markdown;
  }
}

TEST(HtmlTree, InlineTagsBecomeNodes) {
  if (!lumard::test::inlinePassRan()) GTEST_SKIP() << "no inline pass yet";
  const Case cases[] = {
      {"a <span>*b*</span> c\n", "document(p('a ' span:span(em('b')) ' c'))"},
      {"<b>bold\n", "document(p(strong('bold')))"},
      {"<i>a</i><em>b</em><s>c</s><del>d</del><strong>e</strong>\n",
       "document(p(em('a') em('b') del('c') del('d') strong('e')))"},
      {"<a name=\"x\">y</a>\n", "document(p(span:span('y')))"},
      {"<a href=\"y\">z</a>\n", "document(p(a('z')))"},
      // A picture wraps its image where it stands: a heading keeps it.
      {"<h1 align=\"center\"><a href=\"k\"><picture><source srcset=\"d.svg\"><img alt=\"KaTeX\" src=\"k.svg\"></picture></a></h1>\n",
       "document(h1(a(span:picture(img('KaTeX')))))"},
      {"x<br>y <img src=\"i.png\" alt=\"I\">\n", "document(p('x' br 'y ' img('I')))"},
      {"a <script> b\n", "document(p('a ' '<script>' ' b'))"},
      {"a <!-- c --> <foo> b\n", "document(p('a ' ' ' ' b'))"},
      {"<abbr title=\"t\">x</abbr>\n", "document(p(span:abbr('x')))"},
  };
  for (const Case &c : cases) {
    Parsed p(c.markdown);
    ASSERT_EQ(p.status(), LUMARD_OK) << c.markdown;
    EXPECT_EQ(p.tree(), c.tree) << c.markdown;
  }
}

TEST(HtmlTree, HtmlNodesAnswerAttributesAndCoverTheirTag) {
  if (!lumard::test::inlinePassRan()) GTEST_SKIP() << "no inline pass yet";
  Parsed p("<div align=\"center\" title='a &amp; b'>\n\ntext <a href=\"https://x.y/?a=1&amp;b=2\">l</a>\n\n</div>\n");
  ASSERT_EQ(p.status(), LUMARD_OK);
  uint32_t div = p.find(LUMARD_ELEMENT, 21);
  ASSERT_NE(div, LUMARD_NONE);
  EXPECT_EQ(p.nodes()[div].flags, LUMARD_FLAG_HTML);
  EXPECT_EQ(p.source().substr(p.nodes()[div].start, p.nodes()[div].len), "<div align=\"center\" title='a &amp; b'>");
  EXPECT_EQ(p.attr(div, "ALIGN"), "center");
  EXPECT_EQ(p.attr(div, "title"), "a & b");
  EXPECT_EQ(p.attr(div, "class"), "(none)");

  uint32_t link = p.find(LUMARD_LINK);
  ASSERT_NE(link, LUMARD_NONE);
  const LumardNode &a = p.nodes()[link];
  EXPECT_EQ(a.flags, LUMARD_FLAG_HTML);
  EXPECT_EQ(p.source().substr(a.aux, a.aux_len), "https://x.y/?a=1&amp;b=2");  // raw, the engine decodes
  EXPECT_EQ(p.attr(link, "href"), "https://x.y/?a=1&b=2");

  // The paragraph the block pass made is not HTML-made.
  uint32_t para = p.find(LUMARD_PARAGRAPH);
  EXPECT_EQ(p.attr(para, "align"), "(none)");
}

TEST(HtmlTree, ListsTablesAndCellsCarryTheirAttributes) {
  Parsed p("<ol start=\"+7\"><li>a</li></ol>\n\n<table><tr><th align=\"Center\">h</th><td align=left>d</td></tr></table>\n");
  ASSERT_EQ(p.status(), LUMARD_OK);
  uint32_t list = p.find(LUMARD_LIST);
  EXPECT_EQ(p.nodes()[list].aux, 7u);
  EXPECT_EQ(p.nodes()[list].flags, LUMARD_FLAG_HTML | LUMARD_FLAG_TIGHT | LUMARD_FLAG_ORDERED);
  EXPECT_EQ(p.nodes()[list].level, 10);
  uint32_t row = p.find(LUMARD_TABLE_ROW);
  EXPECT_EQ(p.nodes()[row].flags, LUMARD_FLAG_HTML | LUMARD_FLAG_HEADER);  // a th marks its row
  EXPECT_EQ(p.nodes()[row].level, 18);
  uint32_t cell = p.nodes()[row].first_child;
  EXPECT_EQ(p.nodes()[cell].level, 2);
  EXPECT_EQ(p.nodes()[p.nodes()[cell].next_sibling].level, 1);
  EXPECT_EQ(p.attr(cell, "align"), "Center");
}

TEST(HtmlTree, PreformattedTextReachesTheFlowAsAParagraphOfLines) {
  // The flow shows blocks only: the content of pre sits in an implied
  // paragraph whose lines end in hard breaks, under the pre element.
  Parsed p("<pre>\nint a = 1;\n  b &lt; <b>c</b>\n</pre>\n");
  ASSERT_EQ(p.status(), LUMARD_OK);
  EXPECT_EQ(p.tree(), "document(pre(p*('int a = 1;' br '  b ' &60 ' ' strong('c'))))");
  uint32_t pre = p.find(LUMARD_ELEMENT, 13);
  ASSERT_NE(pre, LUMARD_NONE);
  EXPECT_EQ(p.nodes()[pre].flags, LUMARD_FLAG_HTML);

  Parsed empty("<pre></pre>\n");
  EXPECT_EQ(empty.tree(), "document(pre)");
}

TEST(HtmlTree, DeepNestingNeedsNoStack) {
  std::string open, close;
  for (int i = 0; i < 10000; ++i) {
    open += "<div>";
    close += "</div>";
  }
  Parsed p(open + "x" + close + "\n");
  ASSERT_EQ(p.status(), LUMARD_OK);
  uint32_t deepest = p.find(LUMARD_TEXT);
  ASSERT_NE(deepest, LUMARD_NONE);

  // Markdown blocks between 10,000 open divs: each moves inside the last.
  Parsed blocks(open + "\n\npara\n\n" + close + "\n");
  ASSERT_EQ(blocks.status(), LUMARD_OK);
  EXPECT_NE(blocks.find(LUMARD_PARAGRAPH), LUMARD_NONE);

  // Inline tags nested 50,000 deep inside one paragraph.
  std::string spans = "x ";
  for (int i = 0; i < 50000; ++i) spans += "<span>";
  Parsed inlines(spans + "y\n");
  ASSERT_EQ(inlines.status(), LUMARD_OK);
}
