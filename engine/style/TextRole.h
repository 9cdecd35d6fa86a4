// The colour role a run of text is drawn in. Runs store the raw value, so the
// numbers are fixed.
#pragma once

#include <optional>

namespace lumard {

enum class TextRole : int {
  text = 0,  // the block's base colour
  muted = 1,
  link = 2,
  code = 3,  // base colour over the code background
  keyword = 4,
  string = 5,
  comment = 6,
  number = 7,
  type = 8,
  function = 9,
  variable = 10,
};

constexpr std::optional<TextRole> textRoleFromRawValue(int raw) {
  if (raw < 0 || raw > static_cast<int>(TextRole::variable)) return std::nullopt;
  return static_cast<TextRole>(raw);
}

constexpr int rawValue(TextRole role) { return static_cast<int>(role); }

}  // namespace lumard
