// The inline pass: every queued leaf, in queue order, with one parser.
#include "md/inline_pass.h"

#include "md/inline_parser.h"

namespace lumard::md {

PodArray<uint32_t> parseInlines(Builder &builder, const uint8_t *src, size_t len, const InlineQueue &queue,
                                   const ReferenceMap &references) {
  InlineParser parser(src, len, references.empty() ? nullptr : &references);
  PodArray<uint32_t> htmlContainers;
  for (const InlineQueueEntry &entry : queue.entries) {
    parser.parse(builder, queue.segments.data() + entry.firstSegment, entry.segmentCount, entry.node);
    const std::vector<uint32_t> &found = parser.htmlContainers();
    htmlContainers.append(found.data(), found.size());
  }
  return htmlContainers;
}

}  // namespace lumard::md
