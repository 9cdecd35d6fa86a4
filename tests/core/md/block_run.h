// Test helper: the block pass alone, with the inline queue, reference map
// and definitions it leaves for the later passes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "md/block.h"

namespace lumard::test {

struct BlockRun {
  std::string source;
  md::Builder builder;
  md::InlineQueue queue;
  md::ReferenceMap references;
  std::vector<LumardDefinition> definitions;
  uint32_t headings = 0;

  explicit BlockRun(std::string_view text) : source(text) {
    builder.add(LUMARD_NONE, {.kind = LUMARD_DOCUMENT, .len = uint32_t(source.size())});
    md::BlockOutput out{builder, queue, references, definitions};
    md::BlockParser(reinterpret_cast<const uint8_t *>(source.data()), uint32_t(source.size()), out).run();
    headings = out.headingCount;
  }

  const LumardNode &operator[](uint32_t i) const { return builder[i]; }

  // Source text of a node's range.
  std::string text(uint32_t node) const { return source.substr(builder[node].start, builder[node].len); }

  // A queued leaf's content lines joined with "\n"; "<not queued>" when absent.
  std::string queued(uint32_t node) const {
    for (const md::InlineQueueEntry &e : queue.entries) {
      if (e.node != node) continue;
      std::string s;
      for (uint32_t k = 0; k < e.segmentCount; ++k) {
        const md::Segment &seg = queue.segments[e.firstSegment + k];
        if (k) s += '\n';
        s += source.substr(seg.start, seg.len);
      }
      return s;
    }
    return "<not queued>";
  }

  // Index of the n-th node of `kind` in creation order, or LUMARD_NONE.
  uint32_t find(uint8_t kind, size_t n = 0) const {
    for (uint32_t i = 0; i < builder.size(); ++i)
      if (builder[i].kind == kind && n-- == 0) return i;
    return LUMARD_NONE;
  }

  // Source texts of a node's children.
  std::vector<std::string> childTexts(uint32_t node) const {
    std::vector<std::string> out;
    for (uint32_t c = builder[node].first_child; c != LUMARD_NONE; c = builder[c].next_sibling) out.push_back(text(c));
    return out;
  }

  // The reference a normalised label resolves to, as source text.
  std::string destination(std::string_view label) const {
    auto it = references.find(label);
    if (it == references.end()) return "<none>";
    return source.substr(it->second.start, it->second.len);
  }
};

}  // namespace lumard::test
