// Lists and footnotes.
#include "latex/reader.h"

namespace lumard::latex {

void Reader::list(Text name) { body(name); }

void Reader::item() {
  optional();
  par();
}

void Reader::footnote(Range) {}

void Reader::flushNotes() {}

}  // namespace lumard::latex
