/*
 * Parses Markdown and turns the resulting node array into HTML text. markdownToHtml parses, looks
 * over the node flags if asked, renders and frees the document, while renderHtml runs a fresh
 * Renderer over a parse the caller already holds. The Renderer follows the child, sibling and
 * parent links, calling enter on the way down and leave on the way up, and both append to one
 * output string. Text, destinations and titles are cut from the source by offset, so the source
 * must be the very text that was parsed. A few state fields tell the walk what enter has already
 * written and whether it is inside an image description.
 */
#include "html_render.h"

#include <cstring>
#include <vector>

namespace lumard::test {
namespace {

// Works byte by byte and passes everything but four ASCII characters through, so UTF-8 sequences
// stay whole. The single quote needs no escape because the attributes written here are in double
// quotes.
void escapeHtml(std::string &out, const char *p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    switch (p[i]) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += p[i];
    }
  }
}
void escapeHtml(std::string &out, const std::string &s) { escapeHtml(out, s.data(), s.size()); }

// cmark's href escaping: URL-safe bytes stay, `&` and `'` become entities,
// everything else is percent-encoded.
void escapeHref(std::string &out, const std::string &url) {
  // The percent sign is in the list, so an escape already in the URL stays as it is: %20 does not
  // turn into %2520.
  static const char *safe = "-_.+!*(),%#@?=;:/$~";
  for (unsigned char c : url) {
    // The test for a nonzero c matters: strchr also finds the terminator, so a zero byte would
    // otherwise pass as URL-safe.
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c && std::strchr(safe, c))) {
      out += char(c);
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '\'') {
      out += "&#x27;";
    } else {
      char buf[4];
      // A space becomes %20. The unsigned c keeps bytes above 127 to two digits, which with the
      // percent sign and the terminator just fill buf.
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
}

// Calls lumard_decode twice: first without a buffer to learn the decoded length, then into a
// string of that size.
std::string decoded(const std::string &s) {
  const uint8_t *p = reinterpret_cast<const uint8_t *>(s.data());
  size_t n = lumard_decode(p, s.size(), nullptr, 0);
  std::string out(n, '\0');
  lumard_decode(p, s.size(), reinterpret_cast<uint8_t *>(out.data()), n);
  return out;
}

// The size of the code point picks the number of bytes: 0xE9 is below 0x800, so it is split into 3
// and 0x29 and written as C3 A9.
void appendUtf8(std::string &out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Line ends count as blank, so title finds a title that stands on the line after its destination.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Good for one render, since the output and the walk state are not reset. It keeps a reference to
// the source and a pointer to the document's nodes, so both must outlive it; the definitions are
// copied.
class Renderer {
 public:
  Renderer(const LumardDoc *doc, const std::string &source) : source_(source) {
    size_t count = 0;
    nodes_ = lumard_doc_nodes(doc, &count);
    count_ = count;
    size_t defs = 0;
    const LumardDefinition *d = lumard_doc_definitions(doc, &defs);
    definitions_.assign(d, d + defs);
  }

  // Starts below node 0 and stops on climbing back to it, so the document node itself is neither
  // entered nor left. A document without children gives an empty string.
  std::string render() {
    if (count_ == 0) return out_;
    uint32_t node = nodes_[0].first_child;
    while (node != LUMARD_NONE) {
      enter(node);
      // enter has written a whole run of code span pieces. Going on from the last one keeps the
      // pieces between from being written again.
      if (skipTo_ != LUMARD_NONE) {
        node = skipTo_;
        skipTo_ = LUMARD_NONE;
        leafRendered_ = true;
      }
      if (nodes_[node].first_child != LUMARD_NONE && !leafRendered_) {
        node = nodes_[node].first_child;
        continue;
      }
      // Cleared before moving on, or the next container would lose its children.
      leafRendered_ = false;
      // Leave this node and every ancestor that has no next sibling.
      for (;;) {
        leave(node);
        if (nodes_[node].next_sibling != LUMARD_NONE) {
          node = nodes_[node].next_sibling;
          break;
        }
        // After a last child, the loop goes round again with the parent, so closing tags come out
        // from the inside to the outside.
        node = nodes_[node].parent;
        if (node == 0 || node == LUMARD_NONE) return out_;
      }
    }
    return out_;
  }

 private:
  std::string text(const LumardNode &n) const { return source_.substr(n.start, n.len); }

  // Starts a new line unless the output is empty or already at one, so block tags get their own
  // line without blank lines between them.
  void cr() {
    if (!out_.empty() && out_.back() != '\n') out_ += '\n';
  }

  // True for a paragraph directly in an item of a tight list, which gets no p tags. A paragraph in
  // a quote inside that item keeps them, because just the direct parent counts. enter and leave
  // must both ask, or the tags would not balance.
  bool tightParagraph(const LumardNode &n) const {
    if (n.parent == LUMARD_NONE) return false;
    const LumardNode &item = nodes_[n.parent];
    if (item.kind != LUMARD_LIST_ITEM || item.parent == LUMARD_NONE) return false;
    return nodes_[item.parent].flags & LUMARD_FLAG_TIGHT;
  }

  // The title of a link or image, read back from the source: after an
  // inline destination, or after the destination inside its definition.
  std::string title(const LumardNode &n) const {
    size_t from, to;
    if (n.aux_len == 0) return "";
    // For an inline link with text a, destination /u and title t, the destination is at 4 with
    // length 2, so the search starts at 6, skips the space and finds the opening quote at 7.
    from = n.aux + n.aux_len;
    to = n.start + n.len;
    bool inDefinition = false;
    for (const LumardDefinition &d : definitions_) {
      // A destination inside a definition belongs to a reference link, so its title must end
      // within that definition and not within the link.
      if (n.aux >= d.start && n.aux < d.start + d.len) {
        to = d.start + d.len;
        inDefinition = true;
        break;
      }
    }
    // A destination ahead of the node and in no definition has no title to look for.
    if (!inDefinition && n.aux < n.start) return "";
    // Steps over the bracket that closes a destination written in angle brackets.
    if (from < source_.size() && source_[from] == '>') ++from;
    while (from < to && isBlank(source_[from])) ++from;
    if (from >= to) return "";
    char open = source_[from];
    char close = open == '(' ? ')' : open;
    // An inline link without a title arrives here at its closing parenthesis and is turned away.
    if (open != '"' && open != '\'' && open != '(') return "";
    std::string raw;
    for (size_t i = from + 1; i < to && source_[i] != close; ++i) {
      // Copies the backslash and then the character after it without comparing that to close, so
      // an escaped quote does not end the title.
      if (source_[i] == '\\' && i + 1 < to) raw += source_[i++];
      raw += source_[i];
    }
    return decoded(raw);
  }

  // Pieces of one code span are siblings joined by soft breaks; a piece
  // continues on the next line when no backtick stands between them.
  bool codeContinues(uint32_t node) const {
    const LumardNode &n = nodes_[node];
    uint32_t br = n.next_sibling;
    if (br == LUMARD_NONE || nodes_[br].kind != LUMARD_SOFT_BREAK) return false;
    uint32_t next = nodes_[br].next_sibling;
    if (next == LUMARD_NONE || nodes_[next].kind != LUMARD_CODE_SPAN) return false;
    size_t end = n.start + n.len;
    // With no backtick left, find gives npos, which is larger than any start, so the span goes on.
    // For two spans a and b on separate lines, the backtick at 2 comes before b's start at 5, so
    // they stay apart.
    return source_.find('`', end) >= nodes_[next].start;
  }

  // Writes the opening part of a node, or all of it where no closing part is due. A case that
  // writes children or siblings itself must set leafRendered_ or skipTo_, or render would write
  // them again.
  void enter(uint32_t index) {
    const LumardNode &n = nodes_[index];
    if (plain_) {
      plainNode(index);
      return;
    }
    switch (n.kind) {
      case LUMARD_PARAGRAPH:
        if (!tightParagraph(n)) {
          cr();
          out_ += "<p>";
        }
        break;
      case LUMARD_HEADING:
        cr();
        out_ += "<h" + std::to_string(n.level) + ">";
        break;
      case LUMARD_QUOTE:
        cr();
        out_ += "<blockquote>\n";
        break;
      case LUMARD_LIST:
        cr();
        if (!(n.flags & LUMARD_FLAG_ORDERED))
          out_ += "<ul>\n";
        else if (n.aux == 1)
          out_ += "<ol>\n";
        else
          out_ += "<ol start=\"" + std::to_string(n.aux) + "\">\n";
        break;
      case LUMARD_LIST_ITEM:
        cr();
        out_ += "<li>";
        if (n.flags & LUMARD_FLAG_TASK)
          out_ += n.flags & LUMARD_FLAG_CHECKED ? "<input checked=\"\" disabled=\"\" type=\"checkbox\"> "
                                                : "<input disabled=\"\" type=\"checkbox\"> ";
        break;
      case LUMARD_CODE_BLOCK:
      case LUMARD_MATH_BLOCK: {
        cr();
        out_ += "<pre><code";
        std::string info = n.aux_len ? decoded(source_.substr(n.aux, n.aux_len)) : "";
        size_t space = info.find_first_of(" \t");
        // Just the first word of the info string names the language: "rust ignore" gives
        // language-rust.
        if (space != std::string::npos) info.resize(space);
        if (!info.empty()) {
          out_ += " class=\"language-";
          escapeHtml(out_, info);
          out_ += '"';
        }
        out_ += '>';
        // The children are the lines of the block, and each gets its newline here, the last one
        // included.
        for (uint32_t c = n.first_child; c != LUMARD_NONE; c = nodes_[c].next_sibling) {
          escapeHtml(out_, text(nodes_[c]));
          out_ += '\n';
        }
        out_ += "</code></pre>\n";
        leafRendered_ = true;
        break;
      }
      case LUMARD_HTML_BLOCK:
        cr();
        for (uint32_t c = n.first_child; c != LUMARD_NONE; c = nodes_[c].next_sibling) out_ += text(nodes_[c]) + "\n";
        leafRendered_ = true;
        break;
      case LUMARD_RULE:
        cr();
        out_ += "<hr />\n";
        break;
      case LUMARD_TABLE:
        cr();
        out_ += "<table>\n";
        break;
      case LUMARD_TABLE_ROW: {
        bool header = n.flags & LUMARD_FLAG_HEADER;
        if (header) out_ += "<thead>\n";
        // The body opens at the first row that is not a header and is closed by leave at the end
        // of the table, so a table with just a header has no tbody.
        if (!header && !inBody_) {
          out_ += "<tbody>\n";
          inBody_ = true;
        }
        out_ += "<tr>\n";
        break;
      }
      case LUMARD_TABLE_CELL: {
        bool header = nodes_[n.parent].flags & LUMARD_FLAG_HEADER;
        static const char *align[] = {"", " align=\"left\"", " align=\"center\"", " align=\"right\""};
        out_ += header ? "<th" : "<td";
        // The mask keeps the index within the four entries; a level of 2 picks center.
        out_ += align[n.level & 3];
        out_ += '>';
        break;
      }
      case LUMARD_TEXT: escapeHtml(out_, text(n)); break;
      case LUMARD_SOFT_BREAK: out_ += '\n'; break;
      case LUMARD_HARD_BREAK: out_ += "<br />\n"; break;
      case LUMARD_EMPHASIS: out_ += "<em>"; break;
      case LUMARD_STRONG: out_ += "<strong>"; break;
      case LUMARD_STRIKE: out_ += "<del>"; break;
      case LUMARD_CODE_SPAN: {
        out_ += "<code>";
        uint32_t piece = index;
        escapeHtml(out_, text(nodes_[piece]));
        while (codeContinues(piece)) {
          // Two steps: over the soft break and on to the next piece. codeContinues has just
          // checked that both are there.
          piece = nodes_[nodes_[piece].next_sibling].next_sibling;
          out_ += ' ';
          escapeHtml(out_, text(nodes_[piece]));
        }
        out_ += "</code>";
        // Set for a single piece too, where it names the node itself and merely marks it as
        // written.
        skipTo_ = piece;
        break;
      }
      case LUMARD_LINK: {
        out_ += "<a href=\"";
        escapeHref(out_, decoded(source_.substr(n.aux, n.aux_len)));
        out_ += '"';
        std::string t = title(n);
        if (!t.empty()) {
          out_ += " title=\"";
          escapeHtml(out_, t);
          out_ += '"';
        }
        out_ += '>';
        break;
      }
      case LUMARD_IMAGE:
        out_ += "<img src=\"";
        escapeHref(out_, decoded(source_.substr(n.aux, n.aux_len)));
        out_ += "\" alt=\"";
        // Doubles as a flag: 0 is the document, so an image never has that index. The alt
        // attribute stays open until leave reaches this same node.
        plain_ = index;
        break;
      case LUMARD_AUTOLINK: {
        std::string url = source_.substr(n.aux, n.aux_len);
        std::string href = url;
        if (n.flags & LUMARD_FLAG_BARE) {
          // The scheme goes into the href alone; the visible text stays as written.
          if (url.compare(0, 4, "www.") == 0) href = "http://" + url;
        } else if (url.find(':') == std::string::npos) {
          // An autolink that is not bare and has no colon is taken as a mail address.
          href = "mailto:" + url;
        }
        out_ += "<a href=\"";
        escapeHref(out_, href);
        out_ += "\">";
        escapeHtml(out_, url);
        out_ += "</a>";
        break;
      }
      case LUMARD_HTML_INLINE: out_ += text(n); break;
      case LUMARD_ENTITY: {
        std::string s;
        appendUtf8(s, n.aux);
        // For an entity, aux_len is not a length but a second code point, 0 when there is none.
        if (n.aux_len) appendUtf8(s, n.aux_len);
        escapeHtml(out_, s);
        break;
      }
      case LUMARD_EMOJI: {
        size_t len = 0;
        const uint8_t *p = lumard_emoji(n.aux, &len);
        out_.append(reinterpret_cast<const char *>(p), len);
        break;
      }
      case LUMARD_MATH_INLINE:
        escapeHtml(out_, text(n));
        leafRendered_ = true;
        break;
      default: break;
    }
  }

  // Inside an image: the plain text of the description.
  void plainNode(uint32_t index) {
    const LumardNode &n = nodes_[index];
    switch (n.kind) {
      case LUMARD_TEXT:
      case LUMARD_CODE_SPAN:
      case LUMARD_HTML_INLINE: escapeHtml(out_, text(n)); break;
      case LUMARD_SOFT_BREAK:
      case LUMARD_HARD_BREAK: out_ += ' '; break;
      case LUMARD_ENTITY: {
        std::string s;
        appendUtf8(s, n.aux);
        if (n.aux_len) appendUtf8(s, n.aux_len);
        escapeHtml(out_, s);
        break;
      }
      case LUMARD_AUTOLINK: escapeHtml(out_, text(n)); break;
      // Emphasis, links and nested images write nothing themselves, but the walk still goes into
      // their children, so their text reaches the alt attribute.
      default: break;
    }
  }

  void leave(uint32_t index) {
    const LumardNode &n = nodes_[index];
    // Inside an image, closing tags are held back until the walk leaves the image that opened the
    // description; a nested image does not end it.
    if (plain_ && plain_ != index) return;
    switch (n.kind) {
      case LUMARD_PARAGRAPH:
        if (!tightParagraph(n)) out_ += "</p>\n";
        break;
      case LUMARD_HEADING: out_ += "</h" + std::to_string(n.level) + ">\n"; break;
      case LUMARD_QUOTE:
        cr();
        out_ += "</blockquote>\n";
        break;
      case LUMARD_LIST: out_ += n.flags & LUMARD_FLAG_ORDERED ? "</ol>\n" : "</ul>\n"; break;
      case LUMARD_LIST_ITEM: out_ += "</li>\n"; break;
      case LUMARD_TABLE:
        if (inBody_) out_ += "</tbody>\n";
        inBody_ = false;
        out_ += "</table>\n";
        break;
      case LUMARD_TABLE_ROW:
        out_ += "</tr>\n";
        if (n.flags & LUMARD_FLAG_HEADER) out_ += "</thead>\n";
        break;
      case LUMARD_TABLE_CELL: out_ += nodes_[n.parent].flags & LUMARD_FLAG_HEADER ? "</th>\n" : "</td>\n"; break;
      case LUMARD_EMPHASIS: out_ += "</em>"; break;
      case LUMARD_STRONG: out_ += "</strong>"; break;
      case LUMARD_STRIKE: out_ += "</del>"; break;
      case LUMARD_LINK: out_ += "</a>"; break;
      case LUMARD_IMAGE: {
        plain_ = 0;
        out_ += '"';
        std::string t = title(n);
        if (!t.empty()) {
          out_ += " title=\"";
          escapeHtml(out_, t);
          out_ += '"';
        }
        out_ += " />";
        break;
      }
      default: break;
    }
  }

  const std::string &source_;
  const LumardNode *nodes_ = nullptr;
  size_t count_ = 0;
  std::vector<LumardDefinition> definitions_;
  std::string out_;
  uint32_t plain_ = 0;  // the image whose description is being written
  // Tells render not to go into the children of the node just entered.
  bool leafRendered_ = false;
  // True from a table's first body row until the table is left.
  bool inBody_ = false;
  uint32_t skipTo_ = LUMARD_NONE;  // the last code span piece its first piece wrote
};

}  // namespace

std::string renderHtml(const LumardDoc *doc, const std::string &source) { return Renderer(doc, source).render(); }

std::string markdownToHtml(const std::string &source, bool *rebuiltHtml) {
  LumardDoc *doc = nullptr;
  int32_t status = lumard_parse(reinterpret_cast<const uint8_t *>(source.data()), source.size(), &doc);
  // Returns before rebuiltHtml is touched, so after a failed parse the caller's value is
  // unchanged.
  if (status != LUMARD_OK) return "<status " + std::to_string(status) + ">";
  if (rebuiltHtml) {
    // Nodes made for tags carry the html flag; consumed or dropped raw HTML
    // leaves unused nodes beyond the one a definition-only paragraph leaves.
    size_t count = 0, definitions = 0, unused = 0;
    const LumardNode *nodes = lumard_doc_nodes(doc, &count);
    lumard_doc_definitions(doc, &definitions);
    *rebuiltHtml = false;
    for (size_t i = 0; i < count; ++i) {
      if (nodes[i].kind == LUMARD_UNUSED)
        ++unused;
      else if (nodes[i].flags & LUMARD_FLAG_HTML)
        *rebuiltHtml = true;
    }
    // With two definitions, two unused nodes prove nothing, but a third means raw HTML was
    // consumed or dropped.
    if (unused > definitions) *rebuiltHtml = true;
  }
  // Must come before the free, since the Renderer reads the document's own nodes; the string it
  // returns is independent of them.
  std::string html = renderHtml(doc, source);
  lumard_doc_free(doc);
  return html;
}

}  // namespace lumard::test
