// Every field of every element as one line of text, so a table of cases can
// state a whole parse at once: kind, shape, flags, extra, parent, a, b, id,
// label, style, line and value (U+001F shown as `|`).
#pragma once

#include <cstdio>
#include <string>

#include "diagram_support.h"

namespace lumard::mermaid::testing {

inline std::string dumpIndex(uint32_t i) { return i == LUMARD_NONE ? "-" : std::to_string(i); }

inline std::string dumpText(std::string s) {
  for (char &c : s)
    if (c == '\x1F') c = '|';
  return s;
}

inline std::string dumpElement(const Element &e) {
  char head[96];
  std::snprintf(head, sizeof head, "%u %x %x %u %s %s %s", e.raw.kind, e.raw.shape, e.raw.flags, e.raw.extra,
                dumpIndex(e.raw.parent).c_str(), dumpIndex(e.raw.a).c_str(), dumpIndex(e.raw.b).c_str());
  char value[32];
  std::snprintf(value, sizeof value, "%g", double(e.raw.value));
  return std::string(head) + " [" + dumpText(e.id) + "] [" + dumpText(e.label) + "] {" + dumpText(e.style) + "} @" +
         std::to_string(e.raw.line) + (e.raw.value != 0 ? " =" + std::string(value) : "");
}

// Elements from `first` on, one a line, then the error if any.
inline std::string dumpAll(const Parsed &p, size_t first = 1) {
  std::string out;
  for (size_t i = first; i < p.elements.size(); ++i) out += dumpElement(p.elements[i]) + "\n";
  if (p.hasError) out += "error " + p.where() + "\n";
  return out;
}

}  // namespace lumard::mermaid::testing
