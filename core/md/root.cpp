// Placeholder entry points until the block pass lands: the document node alone.
#include <lumard/lumard.h>

#include <cstdlib>
#include <new>

struct LumardDoc {
  LumardNode *nodes;
  size_t count;
};

extern "C" int32_t lumard_parse(const uint8_t *, size_t len, LumardDoc **out) {
  *out = nullptr;
  if (len > LUMARD_MAX_INPUT) return LUMARD_TOO_LARGE;
  auto *doc = new (std::nothrow) LumardDoc{new (std::nothrow) LumardNode[1], 1};
  if (!doc || !doc->nodes) return LUMARD_OUT_OF_MEMORY;
  doc->nodes[0] = LumardNode{0, 0, 0, 0, LUMARD_NONE, LUMARD_NONE, LUMARD_NONE, 0, uint32_t(len), 0, 0};
  *out = doc;
  return LUMARD_OK;
}

extern "C" const LumardNode *lumard_doc_nodes(const LumardDoc *doc, size_t *count) {
  *count = doc->count;
  return doc->nodes;
}

extern "C" void lumard_doc_free(LumardDoc *doc) {
  if (!doc) return;
  delete[] doc->nodes;
  delete doc;
}
