// lumard_parse on arbitrary bytes: no crash, no leak, and a well-formed tree.
#include <lumard/lumard.h>

#include <cstdlib>
#include <vector>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The invariants every reader relies on, checked with an iterative walk.
void checkTree(const LumardNode *nodes, size_t count, size_t len) {
  check(count >= 1 && nodes[0].kind == LUMARD_DOCUMENT && nodes[0].parent == LUMARD_NONE);
  std::vector<uint8_t> seen(count, 0);
  for (size_t i = 0; i < count; ++i) {
    const LumardNode &n = nodes[i];
    // Widening before the addition keeps a huge start and length from wrapping round to a small
    // sum that would pass.
    check(uint64_t(n.start) + n.len <= len);
    if (n.kind == LUMARD_UNUSED) continue;
    // The index is checked before its next_sibling is read. A child met twice aborts, so a looping
    // sibling chain cannot keep this walk going.
    for (uint32_t c = n.first_child; c != LUMARD_NONE; c = nodes[c].next_sibling) {
      check(c < count && nodes[c].parent == i && !seen[c]);
      seen[c] = 1;
    }
    if (n.kind == LUMARD_EMOJI) {
      size_t emojiLen = 0;
      lumard_emoji(n.aux, &emojiLen);
      check(emojiLen > 0);
    }
    if (n.kind == LUMARD_LINK || n.kind == LUMARD_IMAGE || n.kind == LUMARD_AUTOLINK)
      check(uint64_t(n.aux) + n.aux_len <= len);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Stands in for the data pointer when the input is empty, so the parser is given a valid address
  // along with length 0.
  static const uint8_t empty = 0;
  LumardDoc *doc = nullptr;
  int32_t status = lumard_parse(size ? data : &empty, size, &doc);
  if (status != LUMARD_OK) {
    check(doc == nullptr);
    return 0;
  }
  size_t count = 0;
  const LumardNode *nodes = lumard_doc_nodes(doc, &count);
  checkTree(nodes, count, size);
  // Decoding any destination never writes past its buffer.
  for (size_t i = 0; i < count; ++i) {
    if (nodes[i].kind != LUMARD_LINK || nodes[i].aux_len == 0) continue;
    uint8_t buf[16];
    // The result is measured against the source length, not the buffer, so it may exceed 16: ten
    // source bytes may report up to 40.
    size_t full = lumard_decode(data + nodes[i].aux, nodes[i].aux_len, buf, sizeof buf);
    check(full <= size_t(nodes[i].aux_len) * 4);
  }
  lumard_doc_free(doc);
  return 0;
}
