// Stand-in until the inline parser exists: leaves keep no inline children.
// The inline parser's own source defines parseInlines and replaces this file.
#include "md/inline_pass.h"

namespace lumard::md {

void parseInlines(Builder &, const uint8_t *, size_t, const InlineQueue &, const ReferenceMap &) {}

}  // namespace lumard::md
