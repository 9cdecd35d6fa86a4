// Labels, cross-references, captions and graphics.
#include "latex/reader.h"

namespace lumard::latex {

void Reader::recordLabel(Text name) {
  if (secondPass() || name.empty() || facts.labels.count(name)) return;
  Text kept = keep(arena, name);
  facts.labels.emplace(kept, Label{labelTarget.number, labelTarget.kind, labelTarget.title, owner});
  if (owner != 0) facts.attachLabel(owner, kept);
}

void Reader::reference(Text) {
  star();
  argument();
}

void Reader::hyperref() {
  if (!optional()) return;
  argument();
}

void Reader::caption(Range, bool) {}

void Reader::subfloat() {
  optional();
  optional();
  argument();
}

void Reader::graphicsPath(Range) {}

void Reader::graphic(Text) {}

}  // namespace lumard::latex
