// A range of UTF-16 offsets.
#pragma once

namespace lumard::text {

struct TextRange {
  long location = 0;
  long length = 0;
  long end() const { return location + length; }
  bool contains(long index) const { return index >= location && index < end(); }
  bool operator==(const TextRange&) const = default;
};

}  // namespace lumard::text
