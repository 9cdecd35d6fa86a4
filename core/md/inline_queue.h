// What the block pass hands the inline pass: the leaves with inline content
// (paragraphs, headings, table cells), in the order they were completed, each
// with the source ranges of its content lines.
//
// The inline pass visits the queue in order and appends each leaf's inline
// nodes under entry.node through the tree builder. Segments are source byte
// ranges, one per content line, in line order: leading white space of a line
// is already removed, and the last line carries no trailing spaces or tabs.
// A leaf without segments is never queued.
#pragma once

#include <cstdint>

#include "md/pod_array.h"

namespace lumard::md {

struct Segment {
  uint32_t start;
  uint32_t len;
};

struct InlineQueueEntry {
  uint32_t node;          // the leaf node
  uint32_t firstSegment;  // index into InlineQueue::segments
  uint32_t segmentCount;  // at least 1
};

// Record arrays, so a large document's queue grows by remapping, not copying.
struct InlineQueue {
  PodArray<InlineQueueEntry> entries;
  PodArray<Segment> segments;

  void push(uint32_t node, const Segment *lines, uint32_t count) {
    if (count == 0) return;
    entries.push_back({node, uint32_t(segments.size()), count});
    segments.append(lines, count);
  }
};

}  // namespace lumard::md
