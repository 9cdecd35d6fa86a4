#include "engine/math/DocumentMath.h"

#include "engine/document/MarkdownDocument.h"

namespace lumard {

DocumentMath::DocumentMath(const MarkdownDocument &) {
  // No TeX parser yet, so no macro context: the map stays empty and the
  // page shows each formula's source.
}

std::shared_ptr<const DocumentMath> MarkdownDocument::math() const { return companion(mathLock_, parsedMath_); }

}  // namespace lumard
