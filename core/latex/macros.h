// The macro pre-pass: records the document's own macro and environment
// definitions and drops them, replaces their uses by their bodies, splices
// in included files, and copies everything else through.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <string_view>

#include "latex/loader.h"

namespace lumard::latex {

struct ExpandLimits {
  size_t output = size_t(32) << 20;
  size_t expansions = 200000;
  size_t frames = 256;
  size_t openFiles = 8;
  // Distinct names an include looks up on the disk; past it a name not seen
  // yet is missing, so inputs of many names that are not there cost no
  // more than a book's chapters.
  size_t lookups = 10000;
  // Bytes substituted, copied or scanned for arguments, over all uses.
  size_t work = size_t(4) * (size_t(32) << 20);
};

// The note that ends a text cut at the output limit.
inline constexpr std::string_view kNotReadNote =
    "\n\n\\par The rest of this document was not read: it expands to more than 32 MiB.\n";

std::string_view expand(std::pmr::memory_resource *arena, std::string_view source, Loader &loader,
                        const ExpandLimits &limits = {});

// `#1`…`#9` replaced by the arguments (up to `count` of them), `##` by `#`;
// at most `cap` bytes are produced.
std::string_view substitute(std::pmr::memory_resource *arena, std::string_view body,
                            const std::string_view (&arguments)[9], size_t count, size_t cap);

}  // namespace lumard::latex
