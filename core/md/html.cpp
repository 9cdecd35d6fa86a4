/*
 * Turns a flat array of parsed Markdown nodes and their source text into HTML. renderHtml walks
 * the tree through index links, calling enter before a node's children and exit after them, and
 * both append to one output string. Many elements are opened in enter and closed in exit, so the
 * conditions in the two must agree. Source text, destinations and attribute values are escaped on
 * the way out. Tables also share the bodyRows_ stack, pushed in enter and popped in exit, so calls
 * must come in matched pairs.
 */
#include "md/html.h"

#include <charconv>
#include <optional>

#include "md/entities.h"
#include "md/html_scan.h"
#include "md/plain_text.h"

namespace lumard::md {
namespace html {

namespace {

// These lists name the attributes that may be copied from a raw HTML tag; others are dropped.
// Output follows the order here, not the order in the source.
constexpr std::string_view kAlign[] = {"align"};
constexpr std::string_view kElementAttributes[] = {"align", "open"};
constexpr std::string_view kCellAttributes[] = {"width", "valign"};
constexpr std::string_view kImageAttributes[] = {"width", "height", "align", "title"};
constexpr std::string_view kSpanAttributes[] = {"title"};


}  // namespace

bool safeDestination(std::string_view destination) {
  size_t colon = destination.find(':');
  if (colon == std::string_view::npos) return true;
  std::string_view scheme = destination.substr(0, colon);
  if (scheme.find_first_of("/?#") != std::string_view::npos) return true;
  return equalsIgnoringCase(scheme, "http") || equalsIgnoringCase(scheme, "https") ||
         equalsIgnoringCase(scheme, "mailto");
}

// The check matters because substr throws when start lies beyond the end; a len that runs past the
// end is merely cut short.
std::string_view Writer::text(uint32_t start, uint32_t len) const {
  if (start >= source_.size()) return {};
  return source_.substr(start, len);
}

// Copies unchanged stretches in one append; run is the first byte not yet written. For a<b the
// loop stops at i = 1, writes "a" and the entity, sets run to 2, and the final append writes "b".
// Quotes are replaced too, so the result also fits inside a quoted attribute.
void Writer::escaped(std::string_view bytes) {
  size_t run = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string_view entity;
    switch (bytes[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&#39;"; break;
      default: continue;
    }
    out_.append(bytes.substr(run, i - run));
    out_.append(entity);
    run = i + 1;
  }
  out_.append(bytes.substr(run));
}

// The result may point into decodeBuffer_, which the next call overwrites, so use it up before
// decoding again. Text whose decoded form would not fit comes back undecoded.
std::string_view Writer::decoded(std::string_view raw) {
  size_t full = decode(decodeBuffer_.data(), decodeBuffer_.size(),
                       reinterpret_cast<const uint8_t *>(raw.data()), raw.size(),
                       DecodeMode::references);
  if (full > decodeBuffer_.size()) return raw;
  return {reinterpret_cast<const char *>(decodeBuffer_.data()), full};
}

// The largest uint32_t has ten digits, so twelve bytes suffice and to_chars cannot run out of
// room.
void Writer::number(uint32_t value) {
  char digits[12];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out_.append(digits, size_t(end - digits));
}

void Writer::tagName(uint8_t tag) { out_.append(lumard_tag_name(tag)); }

// Only nodes flagged as HTML have a tag to read. Values are decoded and then escaped again, so
// &amp; in the source stays &amp; instead of being escaped twice.
void Writer::attributes(uint32_t index, std::span<const std::string_view> names) {
  const LumardNode &node = nodes_[index];
  if (!(node.flags & LUMARD_FLAG_HTML)) return;
  std::string_view tag = text(node);
  for (std::string_view name : names) {
    std::optional<std::string_view> value = attributeValue(tag, name);
    if (!value) continue;
    out_.push_back(' ');
    out_.append(name);
    out_.append("=\"");
    escaped(decoded(*value));
    out_.push_back('"');
  }
}

// Both enter and exit ask this, so the opening and closing paragraph tags are left out together.
bool Writer::tightItemParagraph(const LumardNode &node) const {
  if (node.parent >= nodes_.size()) return false;
  const LumardNode &item = nodes_[node.parent];
  if (item.kind != LUMARD_LIST_ITEM || item.parent >= nodes_.size()) return false;
  return nodes_[item.parent].flags & LUMARD_FLAG_TIGHT;
}

// Returns LUMARD_NONE when the table has no body rows, which later keeps exit from closing a tbody
// that was never opened.
uint32_t Writer::firstBodyRow(uint32_t table) const {
  for (uint32_t row = nodes_[table].first_child; row < nodes_.size(); row = nodes_[row].next_sibling)
    if (!(nodes_[row].flags & LUMARD_FLAG_HEADER)) return row;
  return LUMARD_NONE;
}

void Writer::enterImage(uint32_t index) {
  const LumardNode &node = nodes_[index];
  put("<img");
  // This view may sit in decodeBuffer_, so it must be written before attributes() decodes
  // anything. A refused destination drops only src; the description still appears.
  std::string_view destination = decoded(text(node.aux, node.aux_len));
  if (safeDestination(destination)) {
    put(" src=\"");
    escaped(destination);
    put("\"");
  }
  put(" alt=\"");
  std::string alt;
  plain_text::plainText(nodes_, source_, index, alt);
  escaped(alt);
  put("\"");
  attributes(index, kImageAttributes);
  put(">");
}

void Writer::enterAutolink(const LumardNode &node) {
  std::string_view link = text(node);
  if (node.flags & LUMARD_FLAG_BARE) {
    escaped(link);
    return;
  }
  put("<a href=\"");
  if (link.find('@') != std::string_view::npos && link.find(':') == std::string_view::npos) {
    put("mailto:");
    escaped(link);
  } else if (safeDestination(link)) {
    escaped(link);
  }
  put("\">");
  escaped(link);
  put("</a>");
}

void Writer::enter(uint32_t index) {
  const LumardNode &node = nodes_[index];
  switch (node.kind) {
    case LUMARD_DOCUMENT: put("<article class=\"lumard-md\">\n"); break;
    case LUMARD_HEADING:
      put("<h");
      number(node.level);
      put(" id=\"lumard-h-");
      number(node.aux);
      put("\"");
      attributes(index, kAlign);
      put(">");
      break;
    case LUMARD_PARAGRAPH:
      // exit repeats this test to choose between the closing div and p; change both together.
      if ((node.flags & LUMARD_FLAG_HTML) && node.aux == 1) {
        put("<div>");
      } else if (!tightItemParagraph(node)) {
        put("<p");
        attributes(index, kAlign);
        put(">");
      }
      break;
    case LUMARD_QUOTE: put("<blockquote>\n"); break;
    case LUMARD_LIST:
      if (!(node.flags & LUMARD_FLAG_ORDERED)) {
        put("<ul>\n");
      } else if (node.aux == 1) {
        put("<ol>\n");
      } else {
        put("<ol start=\"");
        number(node.aux);
        put("\">\n");
      }
      break;
    case LUMARD_LIST_ITEM:
      if (node.flags & LUMARD_FLAG_TASK) {
        put("<li class=\"task\"><input type=\"checkbox\" disabled");
        if (node.flags & LUMARD_FLAG_CHECKED) put(" checked");
        put("> ");
      } else {
        put("<li>");
      }
      break;
    case LUMARD_CODE_BLOCK: {
      put("<pre><code");
      std::string_view info = text(node.aux, node.aux_len);
      // Only the first word of the info string names the language: "cpp title=x" gives
      // language-cpp.
      if (!info.empty()) {
        put(" class=\"language-");
        escaped(info.substr(0, info.find_first_of(" \t")));
        put("\"");
      }
      put(">");
      break;
    }
    case LUMARD_RULE: put("<hr>\n"); break;
    // A stack, so that a table inside another would not disturb the outer one's entry.
    case LUMARD_TABLE:
      // Found once per table: rows ask for it as they are written.
      bodyRows_.push_back(firstBodyRow(index));
      put("<div class=\"table-scroll\"><table>\n");
      break;
    case LUMARD_TABLE_ROW:
      // A header row opens and closes its own thead, while tbody opens at the first body row and
      // stays open until the table exits.
      if (node.flags & LUMARD_FLAG_HEADER) put("<thead>\n");
      else if (!bodyRows_.empty() && bodyRows_.back() == index) put("<tbody>\n");
      put("<tr>");
      break;
    case LUMARD_TABLE_CELL: {
      bool header = node.parent < nodes_.size() && (nodes_[node.parent].flags & LUMARD_FLAG_HEADER);
      put(header ? "<th" : "<td");
      attributes(index, kCellAttributes);
      switch (node.level) {
        case 1: put(" style=\"text-align:left\""); break;
        case 2: put(" style=\"text-align:center\""); break;
        case 3: put(" style=\"text-align:right\""); break;
        default: break;
      }
      put(">");
      break;
    }
    case LUMARD_ELEMENT:
      put("<");
      tagName(node.level);
      attributes(index, kElementAttributes);
      put(">");
      break;
    case LUMARD_MATH_BLOCK: put("<div class=\"math display\">\\["); break;
    case LUMARD_TEXT:
      // Text children of code and math blocks are joined by newlines: the first gets none, so a,
      // b, c become three lines with no leading break.
      if (node.parent < nodes_.size()) {
        const LumardNode &parent = nodes_[node.parent];
        if ((parent.kind == LUMARD_CODE_BLOCK || parent.kind == LUMARD_MATH_BLOCK) &&
            parent.first_child != index)
          put("\n");
      }
      escaped(text(node));
      break;
    case LUMARD_SOFT_BREAK: put("\n"); break;
    case LUMARD_HARD_BREAK: put("<br>\n"); break;
    case LUMARD_EMPHASIS: put("<em>"); break;
    case LUMARD_STRONG: put("<strong>"); break;
    case LUMARD_STRIKE: put("<del>"); break;
    case LUMARD_CODE_SPAN:
      put("<code>");
      escaped(text(node));
      break;
    case LUMARD_LINK: {
      std::string_view destination = decoded(text(node.aux, node.aux_len));
      if (safeDestination(destination)) {
        put("<a href=\"");
        escaped(destination);
        put("\">");
      } else {
        // The anchor is written even without a destination, because exit closes it regardless.
        put("<a>");
      }
      break;
    }
    case LUMARD_IMAGE: enterImage(index); break;
    case LUMARD_AUTOLINK: enterAutolink(node); break;
    case LUMARD_ENTITY: {
      // An entity can stand for two code points; here aux_len holds the second, or zero for none.
      // Escaping follows because the character may itself be special in HTML.
      std::string chars;
      appendCodePoint(chars, node.aux);
      if (node.aux_len != 0) appendCodePoint(chars, node.aux_len);
      escaped(chars);
      break;
    }
    case LUMARD_SPAN:
      put("<");
      tagName(node.level);
      attributes(index, kSpanAttributes);
      put(">");
      break;
    case LUMARD_EMOJI: {
      size_t len = 0;
      const uint8_t *bytes = lumard_emoji(node.aux, &len);
      put({reinterpret_cast<const char *>(bytes), len});
      break;
    }
    case LUMARD_MATH_INLINE:
      put(node.level == 3 ? "<span class=\"math display\">\\[" : "<span class=\"math inline\">\\(");
      break;
    default: break;  // raw HTML, detached nodes: nothing
  }
}

// Kinds that enter completes alone, such as breaks, rules, images and autolinks, fall through to
// the default.
void Writer::exit(uint32_t index) {
  const LumardNode &node = nodes_[index];
  switch (node.kind) {
    case LUMARD_DOCUMENT: put("</article>\n"); break;
    case LUMARD_HEADING:
      put("</h");
      number(node.level);
      put(">\n");
      break;
    case LUMARD_PARAGRAPH:
      if ((node.flags & LUMARD_FLAG_HTML) && node.aux == 1) put("</div>\n");
      else if (tightItemParagraph(node)) put("\n");
      else put("</p>\n");
      break;
    case LUMARD_QUOTE: put("</blockquote>\n"); break;
    case LUMARD_LIST: put(node.flags & LUMARD_FLAG_ORDERED ? "</ol>\n" : "</ul>\n"); break;
    case LUMARD_LIST_ITEM: put("</li>\n"); break;
    case LUMARD_CODE_BLOCK: put("</code></pre>\n"); break;
    case LUMARD_TABLE:
      // Test before popping: the top entry belongs to this table only until then.
      if (!bodyRows_.empty() && bodyRows_.back() != LUMARD_NONE) put("</tbody>\n");
      if (!bodyRows_.empty()) bodyRows_.pop_back();
      put("</table></div>\n");
      break;
    case LUMARD_TABLE_ROW:
      put("</tr>\n");
      if (node.flags & LUMARD_FLAG_HEADER) put("</thead>\n");
      break;
    case LUMARD_TABLE_CELL: {
      bool header = node.parent < nodes_.size() && (nodes_[node.parent].flags & LUMARD_FLAG_HEADER);
      put(header ? "</th>" : "</td>");
      break;
    }
    case LUMARD_ELEMENT:
      put("</");
      tagName(node.level);
      put(">\n");
      break;
    case LUMARD_MATH_BLOCK: put("\\]</div>\n"); break;
    case LUMARD_EMPHASIS: put("</em>"); break;
    case LUMARD_STRONG: put("</strong>"); break;
    case LUMARD_STRIKE: put("</del>"); break;
    case LUMARD_CODE_SPAN: put("</code>"); break;
    case LUMARD_LINK: put("</a>"); break;
    case LUMARD_SPAN:
      put("</");
      tagName(node.level);
      put(">");
      break;
    case LUMARD_MATH_INLINE: put(node.level == 3 ? "\\]</span>" : "\\)</span>"); break;
    default: break;
  }
}

}  // namespace html

// Node 0 is the root, and any index outside the array means no such link. For a document holding a
// paragraph holding a text, the calls are enter 0, 1, 2, then exit 2, 1, 0.
std::string renderHtml(std::span<const LumardNode> nodes, std::string_view source) {
  if (nodes.empty()) return {};
  html::Writer writer(nodes, source);
  // Pre-order with enter/exit, climbing through parent links: no recursion,
  // so nesting depth costs no stack. An image writes its own description.
  uint32_t node = 0;
  for (;;) {
    writer.enter(node);
    uint32_t child = nodes[node].first_child;
    if (child < nodes.size() && nodes[node].kind != LUMARD_IMAGE) {
      node = child;
      continue;
    }
    for (;;) {
      writer.exit(node);
      // Stops at the root before its sibling link is read.
      if (node == 0) return std::move(writer.output());
      uint32_t next = nodes[node].next_sibling;
      if (next < nodes.size()) {
        node = next;
        break;
      }
      // With no sibling left, the parent's children are done, so the inner loop goes on to exit
      // the parent.
      node = nodes[node].parent;
      if (node >= nodes.size()) return std::move(writer.output());
    }
  }
}

}  // namespace lumard::md
