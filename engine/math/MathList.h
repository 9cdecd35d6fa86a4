// One parsed formula on the typesetting side. Until the TeX parser is wired
// in, a list records only what the document knows of the formula.
#pragma once

#include <string>

namespace lumard {

struct MathList {
  std::u16string source;
  bool display = false;
};

}  // namespace lumard
