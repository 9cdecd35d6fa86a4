// The diagram front end: one Mermaid text to its type, subtype, elements,
// string pool and first error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mermaid/ir.h"

namespace lumard::mermaid {

// Diagram texts longer than this are not parsed past their front matter
// and directives.
constexpr size_t kMaxDiagramBytes = 1048576;

struct Keyword {
  uint8_t type = 0;
  uint8_t subtype = 0;
  size_t end = 0;  // offset just after the keyword
};

// The first keyword row matching after the leading blanks of `text`; type 0
// (end 0) when none does.
Keyword detectKeyword(std::string_view text);

// The front end's result, owning C-heap buffers until moved into a record.
struct RootOutcome {
  LumardDiagramElement *elements = nullptr;
  size_t elementCount = 0;
  char *pool = nullptr;
  size_t poolLen = 0;
  char *message = nullptr;
  size_t messageLen = 0;
  uint32_t line = 0;
  uint32_t column = 0;
  bool hasError = false;
  uint8_t type = 0;
  uint8_t subtype = 0;
  uint8_t supported = 1;

  void release();
};

// Throws std::bad_alloc when memory runs out (nothing leaks).
RootOutcome parse(const char *text, size_t len);

}  // namespace lumard::mermaid
