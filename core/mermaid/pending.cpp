// Entries whose parsers have not landed: they read nothing and report no
// failure, so a diagram of their type parses to its front-end elements.
#include "mermaid/parsers.h"

namespace lumard::mermaid {

#define LUMARD_PENDING_PARSER(ns, fn) \
  void ns::fn(Outcome &, Builder &, const Source &, size_t, uint8_t) {}

LUMARD_PENDING_PARSER(wardley, parse)

#undef LUMARD_PENDING_PARSER

}  // namespace lumard::mermaid
