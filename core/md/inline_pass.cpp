// The inline pass: every queued leaf, in queue order, with one parser.
#include "md/inline_pass.h"

#include "md/inline_parser.h"

namespace lumard::md {

std::vector<uint32_t> parseInlines(Builder &builder, const uint8_t *src, size_t len, const InlineQueue &queue,
                                   const ReferenceMap &references) {
  InlineParser parser(src, len, references.empty() ? nullptr : &references);
  std::vector<uint32_t> htmlContainers;
  for (const InlineQueueEntry &entry : queue.entries) {
    parser.parse(builder, queue.segments.data() + entry.firstSegment, entry.segmentCount, entry.node);
    const std::vector<uint32_t> &found = parser.htmlContainers();
    htmlContainers.insert(htmlContainers.end(), found.begin(), found.end());
  }
  return htmlContainers;
}

}  // namespace lumard::md
