// Link reference definitions: taken off the front of a paragraph by the block
// pass, recorded for the caller, and kept in a map from normalised label to
// destination that the inline pass resolves reference links through.
#pragma once

#include <lumard/lumard.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "md/inline_queue.h"

namespace lumard::md {

// Longest label accepted, in source bytes, both in a definition and in a
// reference. Longer labels are rejected, never cut, so two different long
// labels can never meet on one key.
inline constexpr size_t kMaxLabel = 999;

// Source range of a definition's destination (without angle brackets).
struct Reference {
  uint32_t start;
  uint32_t len;
};

struct LabelHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Normalised label -> the first definition's destination. Look up with a
// std::string_view key from normalizeLabel.
using ReferenceMap = std::unordered_map<std::string, Reference, LabelHash, std::equal_to<>>;

// Normalises a raw label (the bytes between the brackets): runs of space,
// tab, CR and LF become one space, leading and trailing ones are dropped,
// ASCII capitals become lower case. Returns false, leaving `out` empty, for a
// label longer than kMaxLabel bytes. The result may be empty.
bool normalizeLabel(const uint8_t *label, size_t len, std::string &out);

// Where extraction records what it finds.
struct DefinitionSink {
  ReferenceMap &map;
  std::vector<LumardDefinition> &definitions;
  std::string &scratch;  // reused buffer for the joined lines
};

// Takes the definitions off the front of a paragraph whose content lines are
// `lines` (source ranges) and whose container node is `parent`. Returns the
// number of lines they consumed (0 when the first is no definition).
uint32_t extractDefinitions(const uint8_t *src, const Segment *lines, uint32_t count,
                            uint32_t parent, DefinitionSink sink);

}  // namespace lumard::md
