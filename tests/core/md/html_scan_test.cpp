// The HTML lexer: tag table, block starts and ends, tag and markup
// matchers, attribute values and the tokenizer.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "md/html_scan.h"

namespace {

using namespace lumard::md;

// Just a cast: the pointer is valid as long as the text behind s, and the length has to be passed
// separately.
const uint8_t *bytes(std::string_view s) { return reinterpret_cast<const uint8_t *>(s.data()); }

TEST(TagTable, LookupAndRoles) {
  EXPECT_EQ(lookupTag("DIV"), Tag::div);
  // These two ids are pinned as numbers, so adding or moving a tag ahead of them in the table
  // fails here.
  EXPECT_EQ(unsigned(lookupTag("div")), 21u);
  EXPECT_EQ(unsigned(lookupTag("head")), 97u);
  EXPECT_EQ(lookupTag("abcdefghijklmnopq"), Tag::unknown);  // 17 bytes
  EXPECT_EQ(lookupTag("divx"), Tag::unknown);
  EXPECT_EQ(lookupTag(""), Tag::unknown);
  // Each name must lead back to its own id, which fails if two ids share a name or the lookup
  // misses one. Id 0 is left out.
  for (unsigned t = 1; t < kTagCount; ++t) EXPECT_EQ(unsigned(lookupTag(tagName(Tag(t)))), t) << tagName(Tag(t));

  EXPECT_EQ(tagRole(Tag::unknown), TagRole::unknown);
  EXPECT_EQ(tagRole(Tag::li), TagRole::block);
  EXPECT_EQ(tagRole(Tag::hr), TagRole::void_);
  EXPECT_EQ(tagRole(Tag::caption), TagRole::block);
  EXPECT_EQ(tagRole(Tag::a), TagRole::inline_);
  EXPECT_EQ(tagRole(Tag::picture), TagRole::inline_);  // it stands in text as its image does
  EXPECT_EQ(tagRole(Tag::img), TagRole::void_);
  EXPECT_EQ(tagRole(Tag::rp), TagRole::inline_);
  EXPECT_EQ(tagRole(Tag::col), TagRole::void_);
  EXPECT_EQ(tagRole(Tag::colgroup), TagRole::dropped);
  EXPECT_EQ(tagRole(Tag::script), TagRole::rawText);
  EXPECT_EQ(tagRole(Tag::plaintext), TagRole::rawText);
  EXPECT_EQ(tagRole(Tag::noscript), TagRole::dropped);
  EXPECT_EQ(tagRole(Tag::head), TagRole::dropped);

  // Takes the bare name without brackets, in either case.
  EXPECT_TRUE(isType6("BlockQuote"));
  EXPECT_TRUE(isType6("ul"));
  EXPECT_FALSE(isType6("span"));
}

int start(std::string_view line) { return htmlBlockStart(bytes(line), 0, line.size()); }

TEST(HtmlBlockStart, TypesInOrder) {
  // The character after the name decides: script is type 1, but scripts is merely a complete tag
  // alone on its line, type 7. An unclosed divx is nothing, while an unclosed div is still type 6.
  // Text after a type 7 tag rules it out, but trailing spaces do not, and a closing pre tag starts
  // no block.
  struct {
    const char *line;
    int type;
  } cases[] = {
      {"<script>", 1},   {"<PRE class=x>", 1}, {"<style", 1},          {"<textarea\t", 1},
      {"<scripts>", 7},  {"<!-- x", 2},        {"<?php", 3},           {"<![CDATA[", 5},
      {"<!DOCTYPE", 4},  {"<!x", 4},           {"<!1", 0},             {"<div", 6},
      {"</DIV>", 6},     {"<p/>", 6},          {"<div-x>", 7},         {"<divx", 0},
      {"<a href=\"x\">", 7}, {"<a href=\"x\"> t", 0}, {"</ins>  ", 7}, {"<pre", 1},
      {"</pre>", 0},     {"<", 0},             {"a<div>", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(start(c.line), c.type) << c.line;
  // Starts only at the given position and within the line.
  std::string_view two = "x <div>";
  EXPECT_EQ(htmlBlockStart(bytes(two), 2, two.size()), 6);
  // The limit of 3 leaves just the opening bracket visible, so there is no name to read.
  EXPECT_EQ(htmlBlockStart(bytes(two), 2, 3), 0);
}

TEST(HtmlBlockEnds, Conditions) {
  // The closing tag may be in either case and have text around it. The call gets just the type, so
  // any of the type's closing tags will do, not just the one that matches the opening tag.
  EXPECT_TRUE(htmlBlockEnds(1, "x </SCRIPT> y"));
  EXPECT_TRUE(htmlBlockEnds(1, "</textarea>"));
  EXPECT_FALSE(htmlBlockEnds(1, "</scrip>"));
  EXPECT_TRUE(htmlBlockEnds(2, "a -->"));
  EXPECT_FALSE(htmlBlockEnds(2, "a ->"));
  EXPECT_TRUE(htmlBlockEnds(3, "?>"));
  EXPECT_TRUE(htmlBlockEnds(4, ">"));
  EXPECT_TRUE(htmlBlockEnds(5, "]]>"));
  // By CommonMark, types 6 and 7 end at a blank line, so nothing within a line ends them here.
  EXPECT_FALSE(htmlBlockEnds(6, "</div>"));
  EXPECT_FALSE(htmlBlockEnds(7, ">"));
}

// The three matchers return the offset just past the match, counted from the start of the text, or
// kNoMatch.
size_t open(std::string_view s) { return matchOpenTag(bytes(s), s.size(), 0); }
size_t closing(std::string_view s) { return matchClosingTag(bytes(s), s.size(), 0); }
size_t special(std::string_view s) { return matchSpecial(bytes(s), s.size(), 0); }

TEST(TagMatchers, OpenAndClosingTags) {
  EXPECT_EQ(open("<a>x"), 3u);
  EXPECT_EQ(open("<a/>"), 4u);
  EXPECT_EQ(open("<a  />"), 6u);
  // Quoted values may hold a closing bracket and the other kind of quote, so the match runs to the
  // full 28 bytes and does not stop at the bracket inside the first value.
  EXPECT_EQ(open("<x-1 b c=d e = 'f\">' g=\"h'\">"), 28u);
  EXPECT_EQ(open("<a\nhref='x\ny'>"), 14u);
  // An equals sign must be followed by a value; without one the whole tag fails, and the closing
  // bracket is not taken as the value.
  EXPECT_EQ(open("<a b=>"), kNoMatch);
  EXPECT_EQ(open("<a b= >"), kNoMatch);
  EXPECT_EQ(open("<a b='x>"), kNoMatch);
  EXPECT_EQ(open("<a b=`x`>"), kNoMatch);
  // The equals sign cannot be part of a tag name, and an attribute needs white space before it.
  EXPECT_EQ(open("<ab=c>"), kNoMatch);
  EXPECT_EQ(open("<1a>"), kNoMatch);
  EXPECT_EQ(open("<a _b:c.d-e>"), 12u);
  EXPECT_EQ(open("<a"), kNoMatch);
  EXPECT_EQ(closing("</a >"), 5u);
  EXPECT_EQ(closing("</a b>"), kNoMatch);
  EXPECT_EQ(closing("</>"), kNoMatch);
}

TEST(TagMatchers, CommentsAndOtherMarkup) {
  // The dashes that open the comment may also close it, which makes this a complete comment of 5
  // bytes.
  EXPECT_EQ(special("<!-->x"), 5u);
  EXPECT_EQ(special("<!--->x"), 6u);
  // Two dashes alone do not end a comment; the match runs on to the closing mark at the end, 15
  // bytes in.
  EXPECT_EQ(special("<!-- a -- b -->x"), 15u);
  EXPECT_EQ(special("<!-- a"), kNoMatch);
  EXPECT_EQ(special("<?x ?>y"), 6u);
  EXPECT_EQ(special("<!DOCTYPE html>z"), 15u);
  EXPECT_EQ(special("<![CDATA[ a ]] ]]>"), 18u);
  EXPECT_EQ(special("<![CDATA[ a"), kNoMatch);
  EXPECT_EQ(special("<a>"), kNoMatch);
}

TEST(AttributeValue, FirstMatchRawValue) {
  EXPECT_EQ(attributeValue("<img SRC=a src=b>", "src"), "a");
  EXPECT_EQ(attributeValue("<a href='x \"y\" &amp;'>", "HREF"), "x \"y\" &amp;");
  // An attribute without a value gives an empty string, which differs from the nullopt of an
  // absent one.
  EXPECT_EQ(attributeValue("<input disabled value = \"v\">", "disabled"), "");
  EXPECT_EQ(attributeValue("<input disabled value = \"v\">", "value"), "v");
  // In an unquoted value the slash belongs to the value.
  EXPECT_EQ(attributeValue("<a href=x/>", "href"), "x/");
  EXPECT_EQ(attributeValue("<a title=x>", "href"), std::nullopt);
  // Names must match as a whole, so href is not found in hreflang.
  EXPECT_EQ(attributeValue("<a hreflang=x>", "href"), std::nullopt);
  EXPECT_EQ(attributeValue("not a tag", "href"), std::nullopt);
}

std::vector<std::string> tokens(std::string_view s) {
  std::vector<std::string> out;
  HtmlTokenizer t{bytes(s), s.size()};
  while (auto tok = t.next()) {
    // Indexed by the token's kind, so the order must follow the values of HtmlToken's kinds; the
    // last test in this file relies on 0 for text and 3 for markup as well.
    static const char *kinds[] = {"text", "open", "close", "markup"};
    std::string piece = std::string(kinds[tok->kind]) + ":" + std::string(s.substr(tok->start, tok->end - tok->start));
    if (tok->kind == HtmlToken::openTag || tok->kind == HtmlToken::closingTag)
      piece += "=" + std::string(s.substr(tok->nameStart, tok->nameEnd - tok->nameStart));
    // This slash is the self-closing flag and not part of the name: a br tag written with a slash
    // ends in =br/.
    if (tok->selfClosing) piece += "/";
    out.push_back(piece);
  }
  return out;
}

TEST(Tokenizer, SplitsTagsTextAndMarkup) {
  // A bracket followed by a space opens no tag and stays text, while a comment that is never
  // closed becomes markup up to the end of the input.
  EXPECT_EQ(tokens("a<b c=d>e</b ><br/><a href=x/>< p<!-- z"),
            (std::vector<std::string>{"text:a", "open:<b c=d>=b", "text:e", "close:</b >=b", "open:<br/>=br/",
                                      "open:<a href=x/>=a/", "text:< p", "markup:<!-- z"}));
  EXPECT_EQ(tokens("<?x?><!X>"), (std::vector<std::string>{"markup:<?x?>", "markup:<!X>"}));
  EXPECT_TRUE(tokens("").empty());
}

}  // namespace

TEST(HtmlTokenizer, UnterminatedMarkupIsSearchedOnce) {
  // After the first `<?` finds no `?>`, the later ones are text at once; a
  // different kind of markup is still matched.
  std::string s = "<? a <? b <!DOCTYPE x> <!-- c";
  lumard::md::HtmlTokenizer t{reinterpret_cast<const uint8_t *>(s.data()), s.size()};
  std::vector<std::pair<int, std::string>> tokens;
  while (auto tok = t.next()) tokens.push_back({tok->kind, s.substr(tok->start, tok->end - tok->start)});
  // The two unclosed openers stay separate text tokens, each running up to the next bracket. The
  // unclosed comment at the end is still markup.
  std::vector<std::pair<int, std::string>> expected = {
      {0, "<? a "}, {0, "<? b "}, {3, "<!DOCTYPE x>"}, {0, " "}, {3, "<!-- c"}};
  EXPECT_EQ(tokens, expected);
}
