// The parse driver and the exported Markdown functions.
#include "md/root.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "md/block.h"
#include "md/entities.h"
#include "md/html_scan.h"
#include "md/html_tree.h"
#include "md/inline_pass.h"

struct LumardDoc {
  lumard::md::Document doc;
};

namespace lumard::md {

bool isValidUtf8(const uint8_t *s, size_t n) {
  size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {  // eight ASCII bytes at a time
      uint64_t w;
      std::memcpy(&w, s + i, 8);
      if ((w & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    uint8_t c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t more;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1, cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2, cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3, cp = c & 0x07u;
    } else {
      return false;
    }
    if (n - i <= more) return false;
    for (size_t k = 1; k <= more; ++k) {
      uint8_t b = s[i + k];
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3Fu);
    }
    if (more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
    if (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
    i += more + 1;
  }
  return true;
}

namespace {

bool unreached(const PodArray<LumardNode> &nodes, const uint8_t *reached, uint32_t i) {
  return i != LUMARD_NONE && i < nodes.size() && !reached[i];
}

// The node after `cur` in pre-order, or none after the last one.
uint32_t nextInPreorder(const PodArray<LumardNode> &nodes, const uint8_t *reached, uint32_t cur) {
  if (unreached(nodes, reached, nodes[cur].first_child)) return nodes[cur].first_child;
  while (cur != 0) {
    uint32_t next = nodes[cur].next_sibling;
    if (unreached(nodes, reached, next)) return next;
    cur = nodes[cur].parent;
    if (cur >= nodes.size()) break;
  }
  return LUMARD_NONE;
}

}  // namespace

uint32_t finishTree(PodArray<LumardNode> &nodes) {
  if (nodes.empty()) return 0;
  // A record array, so a large one comes from the blocks a thread keeps.
  PodArray<uint8_t> reachedFlags;
  reachedFlags.ensureRoom(nodes.size());
  uint8_t *reached = reachedFlags.data();
  std::memset(reached, 0, nodes.size());
  size_t reachedCount = 0;
  uint32_t headings = 0;
  uint32_t cur = 0;
  nodes[0].depth = 0;
  // Pre-order over first_child / next_sibling, climbing through parent when
  // a subtree ends. Each node is entered once; a link to a node already
  // reached (a broken tree) is not followed, so the walk always ends.
  for (;;) {
    reached[cur] = 1;
    ++reachedCount;
    LumardNode &n = nodes[cur];
    if (cur != 0) {
      uint8_t d = nodes[n.parent].depth;
      n.depth = isBlockKind(n.kind) ? uint8_t(d + 1) : d;
    }
    if (n.kind == LUMARD_HEADING) n.aux = headings++;
    cur = nextInPreorder(nodes, reached, cur);
    if (cur == LUMARD_NONE) break;
  }
  const size_t count = nodes.size();
  for (size_t i = 0; reachedCount < count && i < count;) {
    if (i + 8 <= count) {  // eight reached nodes at a time
      uint64_t w;
      std::memcpy(&w, reached + i, 8);
      if (w == 0x0101010101010101ull) {
        i += 8;
        continue;
      }
    }
    if (!reached[i]) nodes[i] = LumardNode{LUMARD_UNUSED, 0, 0, 0, 0, LUMARD_NONE, LUMARD_NONE, 0, 0, 0, 0};
    ++i;
  }
  return headings;
}

ptrdiff_t attribute(const Document &doc, uint32_t node, std::string_view name, uint8_t *out, size_t cap) {
  if (node >= doc.nodes.size()) return -1;
  const LumardNode &n = doc.nodes[node];
  if (!(n.flags & LUMARD_FLAG_HTML) || size_t(n.start) + n.len > doc.sourceLen) return -1;
  std::string_view tag(reinterpret_cast<const char *>(doc.source) + n.start, n.len);
  std::optional<std::string_view> value = attributeValue(tag, name);
  if (!value) return -1;
  return ptrdiff_t(
      decode(out, cap, reinterpret_cast<const uint8_t *>(value->data()), value->size(), DecodeMode::references));
}

int32_t parse(const uint8_t *bytes, size_t len, Document &doc) {
  doc = Document{};
  if (len > LUMARD_MAX_INPUT) return LUMARD_TOO_LARGE;
  if (!isValidUtf8(bytes, len)) return LUMARD_INVALID_UTF8;
  try {
    Builder builder;
    InlineQueue queue;
    ReferenceMap references;
    std::vector<LumardDefinition> definitions;
    // Typical Markdown makes about one node per 6 bytes. Reserving that up
    // front saves copying on growth; pages never written cost nothing, and
    // the final cut returns them.
    builder.reserve(len / 6 + 16);
    // About one leaf per 130 bytes and one content line per 100.
    queue.entries.ensureRoom(len / 96 + 16);
    queue.segments.ensureRoom(len / 64 + 16);
    builder.setLimit(nodeLimit(len));
    builder.add(LUMARD_NONE, {.kind = LUMARD_DOCUMENT, .len = uint32_t(len)});

    BlockOutput out{builder, queue, references, definitions};
    BlockParser(bytes, uint32_t(len), out).run();
    PodArray<uint32_t> htmlContainers = parseInlines(builder, bytes, len, queue, references);
    // Raw HTML blocks and inline tags become element, span and Markdown
    // nodes; only documents that hold some pay for the pass.
    if (out.htmlBlockCount || !htmlContainers.empty())
      runHtmlTreePass(builder, bytes, len, htmlContainers);

    doc.source = bytes;
    doc.sourceLen = len;
    doc.nodes = builder.release();
    doc.headingCount = finishTree(doc.nodes);
    doc.nodes.shrinkToFit();
    definitions.shrink_to_fit();
    doc.definitions = std::move(definitions);
  } catch (const std::bad_alloc &) {
    doc = Document{};
    return LUMARD_OUT_OF_MEMORY;
  } catch (const std::length_error &) {
    doc = Document{};
    return LUMARD_OUT_OF_MEMORY;
  }
  return LUMARD_OK;
}

}  // namespace lumard::md

using lumard::md::Document;

extern "C" int32_t lumard_parse(const uint8_t *bytes, size_t len, LumardDoc **out) {
  *out = nullptr;
  if (len > LUMARD_MAX_INPUT) return LUMARD_TOO_LARGE;  // before touching the bytes
  std::unique_ptr<LumardDoc> handle(new (std::nothrow) LumardDoc);
  if (!handle) return LUMARD_OUT_OF_MEMORY;
  int32_t status = lumard::md::parse(bytes, len, handle->doc);
  if (status == LUMARD_OK) *out = handle.release();
  return status;
}

extern "C" const LumardNode *lumard_doc_nodes(const LumardDoc *doc, size_t *count) {
  *count = doc ? doc->doc.nodes.size() : 0;
  return doc ? doc->doc.nodes.data() : nullptr;
}

extern "C" const LumardDefinition *lumard_doc_definitions(const LumardDoc *doc, size_t *count) {
  *count = doc ? doc->doc.definitions.size() : 0;
  return doc ? doc->doc.definitions.data() : nullptr;
}

extern "C" uint32_t lumard_doc_heading_count(const LumardDoc *doc) { return doc ? doc->doc.headingCount : 0; }

extern "C" void lumard_doc_free(LumardDoc *doc) { delete doc; }

extern "C" ptrdiff_t lumard_attr(const LumardDoc *doc, uint32_t node, const uint8_t *name, size_t nameLen,
                                 uint8_t *out, size_t outCap) {
  if (!doc) return -1;
  return lumard::md::attribute(doc->doc, node, {reinterpret_cast<const char *>(name), nameLen}, out, outCap);
}

extern "C" const char *lumard_tag_name(uint32_t tag) {
  return tag < lumard::md::kTagCount ? lumard::md::tagName(lumard::md::Tag(tag)) : "";
}
