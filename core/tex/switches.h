// The switch commands (\displaystyle, \large, \rm, \color, ...): a node that
// applies to what follows it in its list.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace lumard::tex {

struct Switch {
  std::string_view name;
  uint8_t kind;    // styleSwitch, sizeSwitch, fontSwitch or colorSwitch
  uint8_t value;   // the node's `a` (the colour is read instead)
};

std::span<const Switch> switches();
const Switch *findSwitch(std::string_view name);
inline bool isSwitchName(std::string_view name) { return findSwitch(name) != nullptr; }

}  // namespace lumard::tex
