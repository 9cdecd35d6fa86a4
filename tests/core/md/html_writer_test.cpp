// The HTML writer over hand-built trees: fixed forms per node kind, escaping,
// allow-listed attributes and dropped destinations.
#include "md/html.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>

#include "core/md/hand_tree.h"

using lumard::md::renderHtml;
using lumard::test::HandTree;

namespace {

// kOpen and kClose frame a render of a tree that has a document node. body() cuts them off, so
// most expectations show content alone. The spot checks at the end of the file spell the frame
// out, so a change to it must be made there too.
const std::string kOpen = "<article class=\"lumard-md\">\n";
const std::string kClose = "</article>\n";

std::string render(const HandTree &t) { return renderHtml(t.span(), t.source); }
// Cuts the frame off by length. rfind(kOpen, 0) can match at offset 0 alone, so the opening must
// be the very start of the output. The text of the closing tag is compared in the empty-document
// test.
std::string body(const HandTree &t) {
  std::string html = render(t);
  EXPECT_EQ(html.rfind(kOpen, 0), 0u) << html;
  EXPECT_GE(html.size(), kOpen.size() + kClose.size());
  return html.substr(kOpen.size(), html.size() - kOpen.size() - kClose.size());
}

}  // namespace

// No nodes at all gives an empty string, without the article. A HandTree starts with its document
// as node 0, which is why the tests add top-level nodes under parent 0.
TEST(HtmlWriter, EmptyNodeArrayGivesNothingAndEmptyDocumentTheArticle) {
  EXPECT_EQ(renderHtml({}, ""), "");
  HandTree t("");
  EXPECT_EQ(render(t), kOpen + kClose);
}

TEST(HtmlWriter, HeadingsCarryTheirOrdinal) {
  HandTree t("# a\n# b\n");
  // The arguments after the kind are flags, level, start, length and aux. Level 1 gives h1, and
  // aux is the ordinal that ends the id. The second heading starts at byte 4, after "# a" and its
  // newline.
  uint32_t h = t.add(0, LUMARD_HEADING, 0, 1, 0, 3, 0);
  t.over(h, LUMARD_TEXT, "a");
  h = t.add(0, LUMARD_HEADING, 0, 1, 4, 3, 1);
  t.over(h, LUMARD_TEXT, "b");
  EXPECT_EQ(body(t), "<h1 id=\"lumard-h-0\">a</h1>\n<h1 id=\"lumard-h-1\">b</h1>\n");
}

// One tree is rendered again after each change to its nodes. The changes add up, so the order of
// the steps matters: the list is still loose and ordered when the task item is checked.
TEST(HtmlWriter, TightAndLooseLists) {
  HandTree t("- a");
  uint32_t list = t.add(0, LUMARD_LIST, LUMARD_FLAG_TIGHT, 0, 0, 3, 1);
  uint32_t item = t.add(list, LUMARD_LIST_ITEM, 0, '-', 0, 3);
  uint32_t p = t.add(item, LUMARD_PARAGRAPH, 0, 0, 2, 1);
  t.over(p, LUMARD_TEXT, "a");
  EXPECT_EQ(body(t), "<ul>\n<li>a\n</li>\n</ul>\n");
  // Without the tight flag the paragraph writes its own p tags. In a tight list they are left out
  // and just the line break after the text remains.
  t.nodes[list].flags = 0;
  EXPECT_EQ(body(t), "<ul>\n<li><p>a</p>\n</li>\n</ul>\n");
  // For an ordered list aux is the first number. Zero must be written as start="0", while 1 is
  // what HTML assumes and is left out.
  t.nodes[list].flags = LUMARD_FLAG_ORDERED;
  t.nodes[list].aux = 0;
  EXPECT_EQ(body(t), "<ol start=\"0\">\n<li><p>a</p>\n</li>\n</ol>\n");
  t.nodes[list].aux = 1;
  t.nodes[item].flags = LUMARD_FLAG_TASK | LUMARD_FLAG_CHECKED;
  EXPECT_EQ(body(t), "<ol>\n<li class=\"task\"><input type=\"checkbox\" disabled checked> <p>a</p>\n</li>\n</ol>\n");
}

TEST(HtmlWriter, FencedCodeTakesTheFirstWordOfItsInfo) {
  HandTree t("```abc extra\nx<y\nz\n```\n");
  // aux and aux_len cover the whole info string "abc extra", 9 bytes. The writer itself has to
  // stop at the space to get language-abc.
  uint32_t code = t.add(0, LUMARD_CODE_BLOCK, 0, 0, 0, 19, t.offset("abc"), 9);
  // Each text child is one line of code. The writer puts a newline between them and none after the
  // last, so the closing tag follows z directly.
  t.over(code, LUMARD_TEXT, "x<y");
  t.over(code, LUMARD_TEXT, "z");
  EXPECT_EQ(body(t), "<pre><code class=\"language-abc\">x&lt;y\nz</code></pre>\n");
}

// One text node covers all 11 bytes, so the five special characters are met inside a single range.
// The double quote is escaped in text as well, and the single quote becomes a numeric reference.
TEST(HtmlWriter, TextIsEscaped) {
  HandTree t("a&b<c>d\"e'f");
  uint32_t p = t.add(0, LUMARD_PARAGRAPH, 0, 0, 0, 11);
  t.add(p, LUMARD_TEXT, 0, 0, 0, 11);
  EXPECT_EQ(body(t), "<p>a&amp;b&lt;c&gt;d&quot;e&#39;f</p>\n");
}

TEST(HtmlWriter, LinkDestinationsAreFilteredBySchemeAfterDecoding) {
  struct Case {
    std::string destination;
    std::string expected;
  };
  // A colon ends a scheme unless a slash, question mark or hash comes before it, so "/a:b" and
  // "a?b:c" stay relative. The comparison ignores case and leading blanks and works on decoded
  // text, where &#58; is a colon. A refused link loses its href but keeps its text, while an empty
  // destination keeps an empty href.
  const Case cases[] = {
      {"file:a", "<a>x</a>"},
      {"/a:b", "<a href=\"/a:b\">x</a>"},
      {"a?b:c", "<a href=\"a?b:c\">x</a>"},
      {"HTTP://a", "<a href=\"HTTP://a\">x</a>"},
      {"mailto:a@b", "<a href=\"mailto:a@b\">x</a>"},
      {"javascript:alert(1)", "<a>x</a>"},
      {"JavaScript:alert(1)", "<a>x</a>"},
      {"javascript&#58;alert(1)", "<a>x</a>"},
      {"data:text/html,<b>", "<a>x</a>"},
      {" javascript:x", "<a>x</a>"},
      {"", "<a href=\"\">x</a>"},
      {"a\"onmouseover=\"x", "<a href=\"a&quot;onmouseover=&quot;x\">x</a>"},
  };
  for (const Case &c : cases) {
    HandTree t("[x](" + c.destination + ")");
    uint32_t p = t.add(0, LUMARD_PARAGRAPH, 0, 0, 0, uint32_t(t.source.size()));
    // The destination starts at byte 4, right after "[x](", and aux and aux_len give its range.
    uint32_t link = t.add(p, LUMARD_LINK, 0, 0, 0, uint32_t(t.source.size()), 4, uint32_t(c.destination.size()));
    t.over(link, LUMARD_TEXT, "x");
    EXPECT_EQ(body(t), "<p>" + c.expected + "</p>\n") << c.destination;
  }
}

TEST(HtmlWriter, Autolinks) {
  struct Case {
    std::string text;
    uint8_t flags;
    std::string expected;
  };
  // An address without a scheme gets mailto: in front. A bare link is written as plain text,
  // without an a element. A refused scheme leaves an empty href here, whereas an ordinary link
  // drops the attribute.
  const Case cases[] = {
      {"a@b", 0, "<a href=\"mailto:a@b\">a@b</a>"},
      {"http://a.b", LUMARD_FLAG_BARE, "http://a.b"},
      {"https://a.b/?x=<y>", 0, "<a href=\"https://a.b/?x=&lt;y&gt;\">https://a.b/?x=&lt;y&gt;</a>"},
      {"javascript:alert(1)", 0, "<a href=\"\">javascript:alert(1)</a>"},
  };
  for (const Case &c : cases) {
    HandTree t("<" + c.text + ">");
    uint32_t p = t.add(0, LUMARD_PARAGRAPH, 0, 0, 0, uint32_t(t.source.size()));
    // The text range and the destination range are the same: both begin at byte 1, past the
    // opening angle bracket.
    t.add(p, LUMARD_AUTOLINK, c.flags, 0, 1, uint32_t(c.text.size()), 1, uint32_t(c.text.size()));
    EXPECT_EQ(body(t), "<p>" + c.expected + "</p>\n") << c.text;
  }
}

TEST(HtmlWriter, ImageWritesItsDescriptionAsPlainText) {
  HandTree t("![a *b*](c)");
  uint32_t p = t.add(0, LUMARD_PARAGRAPH, 0, 0, 0, 11);
  uint32_t image = t.add(p, LUMARD_IMAGE, 0, 0, 0, 11, t.offset("c)"), 1);
  t.over(image, LUMARD_TEXT, "a ");
  // The alt text is gathered from the text below the image at any depth here: "a " and the "b"
  // inside the emphasis give "a b", with no em tag and no stars.
  uint32_t em = t.over(image, LUMARD_EMPHASIS, "*b*");
  t.over(em, LUMARD_TEXT, "b");
  EXPECT_EQ(body(t), "<p><img src=\"c\" alt=\"a b\"></p>\n");
  t.nodes[image].aux = 0;  // destination "!" is relative
  // The source is swapped under the same nodes, so aux 0 and aux_len 12 now cover "javascript:x".
  // The src is dropped for its scheme. With the children cut off the alt is empty, but it is still
  // written.
  t.source = "javascript:x";
  t.nodes[image].aux_len = 12;
  t.nodes[image].first_child = LUMARD_NONE;
  EXPECT_EQ(body(t), "<p><img alt=\"\"></p>\n");
}

TEST(HtmlWriter, TablesGroupHeaderAndBodyRows) {
  HandTree t("|a|b|\n|:-|-:|\n|c|d|\n");
  uint32_t table = t.add(0, LUMARD_TABLE, 0, 0, 0, uint32_t(t.source.size()));
  // The header flag sits on the row, not on its cells. It moves the row into thead and turns the
  // cells into th.
  uint32_t head = t.add(table, LUMARD_TABLE_ROW, LUMARD_FLAG_HEADER);
  // The last argument of over() is the alignment here: 1 gives left and 3 gives right. The text
  // child needs its own range, bytes 1 and 3 of the first line.
  t.add(t.over(head, LUMARD_TABLE_CELL, "a", 0, 0, 1), LUMARD_TEXT, 0, 0, 1, 1);
  t.add(t.over(head, LUMARD_TABLE_CELL, "b", 0, 0, 3), LUMARD_TEXT, 0, 0, 3, 1);
  uint32_t row = t.add(table, LUMARD_TABLE_ROW);
  // These cells cover "c" and "d" but have no text child, and they come out empty: content is
  // taken from the children, not from the range of the cell.
  t.over(row, LUMARD_TABLE_CELL, "c", 0, 0, 1);
  t.over(row, LUMARD_TABLE_CELL, "d", 0, 0, 3);
  EXPECT_EQ(body(t),
            "<div class=\"table-scroll\"><table>\n"
            "<thead>\n<tr><th style=\"text-align:left\">a</th><th style=\"text-align:right\">b</th></tr>\n</thead>\n"
            "<tbody>\n<tr><td style=\"text-align:left\"></td><td style=\"text-align:right\"></td></tr>\n"
            "</tbody>\n</table></div>\n");
}

TEST(HtmlWriter, OnlyAllowListedAttributesOfHtmlNodesAreWrittenEscaped) {
  HandTree t(
      "<div onclick=\"steal()\" ALIGN=center style=\"x\" open>"
      "<span title='\"><script>alert(1)</script>' onmouseover=x>"
      "<img src=\"javascript:alert(1)\" onerror=\"alert(1)\" width=10 title=&quot;t>");
  // The range of an HTML node is its opening tag, and the attributes are read back from there.
  // Names come out in lower case, the unquoted center gets quotes, and open without a value
  // becomes open="".
  uint32_t div = t.add(0, LUMARD_ELEMENT, LUMARD_FLAG_HTML, 21, 0, t.offset("<span"));
  // With the HTML flag and aux 1 this paragraph is written as a div. Once the flags are cleared
  // below, the same node is written as p although aux is still 1.
  uint32_t p = t.add(div, LUMARD_PARAGRAPH, LUMARD_FLAG_HTML, 0, t.offset("<span"), 0, 1);
  uint32_t span = t.add(p, LUMARD_SPAN, LUMARD_FLAG_HTML, 58, t.offset("<span"), t.offset("<img") - t.offset("<span"));
  uint32_t src = t.offset("javascript");
  // The 19 bytes are "javascript:alert(1)", so the src is refused while width and title stay. The
  // title is decoded to a quote and a t, then escaped again, which gives &quot;t once more.
  t.add(span, LUMARD_IMAGE, LUMARD_FLAG_HTML, 0, t.offset("<img"), uint32_t(t.source.size()) - t.offset("<img"), src,
        19);
  EXPECT_EQ(body(t),
            "<div align=\"center\" open=\"\"><div><span title=\"&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\">"
            "<img alt=\"\" width=\"10\" title=\"&quot;t\"></span></div>\n</div>\n");
  // The same tags on nodes the HTML pass did not make give no attributes.
  for (auto &node : t.nodes) node.flags = 0;
  // The alt survives because it comes from the children of the image, not from the attributes of
  // the tag.
  EXPECT_EQ(body(t), "<div><p><span><img alt=\"\"></span></p>\n</div>\n");
}

TEST(HtmlWriter, EntitiesEmojiAndMath) {
  HandTree t("&amp; $x$ $$y$$ z");
  uint32_t p = t.add(0, LUMARD_PARAGRAPH, 0, 0, 0, uint32_t(t.source.size()));
  t.add(p, LUMARD_ENTITY, 0, 0, 0, 5, '&', 0);
  // 0xDFFF is a surrogate, not a character that can stand in UTF-8, and it adds nothing to the
  // output.
  t.add(p, LUMARD_ENTITY, 0, 0, 0, 5, 0xDFFF, 0);
  // The last argument is the level of the formula: 1 is written between \( and \), 3 between \[
  // and \]. The dollar signs lie outside the text child and are not copied.
  uint32_t m = t.over(p, LUMARD_MATH_INLINE, "$x$", 0, 0, 1);
  t.over(m, LUMARD_TEXT, "x");
  m = t.over(p, LUMARD_MATH_INLINE, "$$y$$", 0, 0, 3);
  t.over(m, LUMARD_TEXT, "y");
  t.add(p, LUMARD_HARD_BREAK);
  t.add(p, LUMARD_SOFT_BREAK);
  EXPECT_EQ(body(t),
            "<p>&amp;<span class=\"math inline\">\\(x\\)</span><span class=\"math display\">\\[y\\]</span>"
            "<br>\n\n</p>\n");
}

TEST(HtmlWriter, DeepNestingIsWalkedWithoutRecursion) {
  HandTree t("x");
  uint32_t parent = t.add(0, LUMARD_PARAGRAPH);
  // A writer that called itself once per level could run out of stack at this depth. Each strong
  // adds 8 bytes of opening and 9 of closing tag, so the expected size is 9 + 200000 * 17 =
  // 3400009.
  const int depth = 200000;
  for (int i = 0; i < depth; ++i) parent = t.add(parent, LUMARD_STRONG);
  t.add(parent, LUMARD_TEXT, 0, 0, 0, 1);
  std::string html = body(t);
  EXPECT_EQ(html.size(), std::string("<p>x</p>\n").size() + size_t(depth) * (8 + 9));
}

namespace {

// Every tag in writer output: well formed, an expected name, allow-listed
// attributes, and no unsafe destination.
void expectSafe(const std::string &html, const std::string &input) {
  // This list is kept apart from the one the writer uses, so an attribute newly allowed there
  // fails here until it is added on purpose.
  static const std::string kAttributes[] = {"class", "id",    "type",   "disabled", "checked", "style", "start",
                                            "href",  "src",   "alt",    "width",    "height",  "align", "title",
                                            "valign", "open"};
  size_t pos = 0;
  // Text must come out escaped, so every raw angle bracket found here has to begin a tag. A stray
  // one fails the name check or the check for the closing bracket.
  while ((pos = html.find('<', pos)) != std::string::npos) {
    size_t i = pos + 1;
    if (i < html.size() && html[i] == '/') ++i;
    size_t nameStart = i;
    while (i < html.size() && std::isalnum(static_cast<unsigned char>(html[i]))) ++i;
    std::string name = html.substr(nameStart, i - nameStart);
    // article is the frame and input the task checkbox. Other names must come from the tag table,
    // whose numbers 1 to 97 are tried until one matches.
    bool known = name == "article" || name == "input";
    for (uint32_t tag = 1; tag < 98 && !known; ++tag) known = name == lumard_tag_name(tag);
    EXPECT_TRUE(known) << name << " in " << html << " from " << input;
    // These names fail even when the tag table knows them.
    for (const char *banned : {"script", "style", "iframe", "svg", "math", "object", "embed", "form", "textarea"})
      EXPECT_NE(name, banned) << html << " from " << input;
    // Exactly one space stands before an attribute. A second one would give an empty name, which
    // is not in the list and fails.
    while (i < html.size() && html[i] == ' ') {
      size_t attrStart = ++i;
      while (i < html.size() && (std::isalpha(static_cast<unsigned char>(html[i])) || html[i] == '-')) ++i;
      std::string attr = html.substr(attrStart, i - attrStart);
      EXPECT_NE(std::find(std::begin(kAttributes), std::end(kAttributes), attr), std::end(kAttributes))
          << attr << " in " << html << " from " << input;
      if (i < html.size() && html[i] == '=') {
        // A failed ASSERT leaves this function alone; the caller goes on with its next check.
        ASSERT_EQ(html[i + 1], '"') << html;
        // A quote inside a value is written as &quot;, so the next raw quote ends the value.
        size_t close = html.find('"', i + 2);
        ASSERT_NE(close, std::string::npos) << html;
        std::string value = html.substr(i + 2, close - i - 2);
        EXPECT_EQ(value.find('<'), std::string::npos) << html;
        if (attr == "href" || attr == "src") {
          std::string lower;
          for (char c : value) lower += char(std::tolower(static_cast<unsigned char>(c)));
          size_t colon = lower.find(':');
          // With none of these characters present the search gives npos, which is larger than any
          // offset, so "javascript:x" is checked as a scheme. In "/a:b" the slash at 0 comes
          // before the colon at 2, and nothing is checked.
          if (colon != std::string::npos && lower.find_first_of("/?#") > colon) {
            std::string scheme = lower.substr(0, colon);
            EXPECT_TRUE(scheme == "http" || scheme == "https" || scheme == "mailto") << html << " from " << input;
          }
        }
        i = close + 1;
      }
    }
    // The closing bracket must follow directly, so a form such as "/>" fails too.
    EXPECT_TRUE(i < html.size() && html[i] == '>') << html.substr(pos, 40) << " from " << input;
    pos = i;
  }
}

std::string renderParsed(const std::string &markdown) {
  LumardDoc *doc = nullptr;
  EXPECT_EQ(lumard_parse(reinterpret_cast<const uint8_t *>(markdown.data()), markdown.size(), &doc), LUMARD_OK);
  size_t count = 0;
  const LumardNode *nodes = lumard_doc_nodes(doc, &count);
  // The nodes belong to doc and their ranges are offsets into markdown. Rendering must therefore
  // use the same string and finish before lumard_doc_free; the returned string holds its own
  // bytes.
  std::string html = renderHtml({nodes, count}, markdown);
  lumard_doc_free(doc);
  return html;
}

}  // namespace

TEST(HtmlWriter, HostileHtmlComesOutInert) {
  // The inputs mix event handlers, schemes hidden by case, blanks or character references, tags
  // left open or nested in one another, and elements that are shown as text or dropped with their
  // content.
  const std::string inputs[] = {
      "<img src=x onerror=alert(1)>\n",
      "<img src=\"javascript:alert(1)\" alt=\"a\" onload=\"x\">\n",
      "<div>\n<a href=\"javascript:alert(1)\" onclick=\"x\">x</a>\n<a href=\" javascript:x\">y</a>\n"
      "<a href=\"jav&#x61;script:alert(1)\">z</a><a href=\"JaVaScRiPt&colon;x\">w</a>\n</div>\n",
      "<svg><script>alert(1)</script></svg>\n",
      "<div><svg onload=alert(1)><script>alert(1)</script></svg>after</div>\n",
      "<script>alert(1)</script>\n\n<style>body{}</style>\n",
      "<iframe src=\"https://evil\"></iframe>\n",
      "<div onclick=\"steal()\" style=\"background:url(javascript:x)\" align=\"center\" title='\"><script>'>t</div>\n",
      "<div <b>>broken</div>\n<img src=\"x\n",
      "<scr<script>ipt>alert(1)</script>\n",
      "<table><tr><td width=\"1\" onmouseover=\"x\" valign=top>c</td></tr></table>\n",
      "<details open ontoggle=alert(1)><summary>s</summary>b</details>\n",
      "<p><a href=\"data:text/html;base64,PHNjcmlwdD4=\">d</a><img src=\"data:image/svg+xml,<svg onload=alert(1)>\"></p>\n",
      "<math><mi xlink:href=\"javascript:alert(1)\">x</mi></math>\n",
      "<object data=\"x.swf\"></object><embed src=\"x.swf\">\n",
      "<form action=\"javascript:x\"><input onfocus=alert(1) autofocus></form>\n",
      "text <img src=x onerror=alert(1)> <a href=\"javascript:alert(1)\">l</a> [m](javascript:alert(1)) "
      "<javascript:alert(1)> ![i](javascript:x)\n",
      "<!-- <script>alert(1)</script> -->\n<![CDATA[<script>]]>\n<?php echo 1 ?>\n",
  };
  for (const std::string &input : inputs) {
    std::string html = renderParsed(input);
    expectSafe(html, input);
    // Script text may remain visible as long as its closing tag is escaped, because
    // &lt;/script&gt; does not match this search.
    EXPECT_EQ(html.find("alert(1)</script>"), std::string::npos) << html;
  }
  // Spot checks of what remains.
  EXPECT_EQ(renderParsed("<img src=x onerror=alert(1)>\n"),
            "<article class=\"lumard-md\">\n<div><img src=\"x\" alt=\"\"></div>\n</article>\n");
  // Outside a dropped element the script tags become readable text. The div is the implied
  // paragraph around it.
  EXPECT_EQ(renderParsed("<script>alert(1)</script>\n"),
            "<article class=\"lumard-md\">\n<div>&lt;script&gt;alert(1)&lt;/script&gt;</div>\n</article>\n");
  // Inside svg the script goes away with the whole element, and the outer div is left empty.
  EXPECT_EQ(renderParsed("<div><svg><script>alert(1)</script></svg></div>\n"),
            "<article class=\"lumard-md\">\n<div></div>\n</article>\n");
}
