/*
 * Collects the readable text of a node subtree into a caller's string, which is appended to and
 * not cleared. plainText walks the subtree and passes its nodes to Visitor::enter, which copies
 * source bytes, turns breaks into spaces and writes entities and emoji as UTF-8. Other kinds add
 * nothing themselves.
 */
#include "md/plain_text.h"

namespace lumard::md {

void appendCodePoint(std::string &out, uint32_t cp) {
  // Surrogates and values past the Unicode range have no UTF-8 form and add nothing.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+20AC becomes E2 82 AC.
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

namespace plain_text {

namespace {

std::string_view slice(std::string_view source, uint32_t start, uint32_t len) {
  // substr throws when start is past the end; a len that is too long is merely cut.
  if (start >= source.size()) return {};
  return source.substr(start, len);
}

}  // namespace

void Visitor::enter(uint32_t index) {
  const LumardNode &node = nodes_[index];
  switch (node.kind) {
    case LUMARD_TEXT:
    case LUMARD_CODE_SPAN:
    case LUMARD_AUTOLINK:
      out_.append(slice(source_, node.start, node.len));
      break;
    case LUMARD_SOFT_BREAK:
    case LUMARD_HARD_BREAK:
      out_.push_back(' ');
      break;
    case LUMARD_ENTITY:
      appendCodePoint(out_, node.aux);
      // For an entity, aux_len holds a second code point, or zero for none.
      if (node.aux_len != 0) appendCodePoint(out_, node.aux_len);
      break;
    case LUMARD_EMOJI: {
      size_t len = 0;
      const uint8_t *bytes = lumard_emoji(node.aux, &len);
      out_.append(reinterpret_cast<const char *>(bytes), len);
      break;
    }
    default:
      break;
  }
}

void plainText(std::span<const LumardNode> nodes, std::string_view source, uint32_t root,
               std::string &out) {
  Visitor visitor(nodes, source, out);
  visitSubtree(nodes, root, [&](uint32_t node) { visitor.enter(node); });
}

}  // namespace plain_text
}  // namespace lumard::md
