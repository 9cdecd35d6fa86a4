#include "engine/math/DocumentMath.h"

#include "engine/MarkdownDocument.h"

namespace lumard {

DocumentMath::DocumentMath(const MarkdownDocument &) {
  // No TeX parser yet, so no macro context: the map stays empty and the
  // page shows each formula's source.
}

}  // namespace lumard
