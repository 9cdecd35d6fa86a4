// Citations, `\bibitem`, bibliography files and the reference list. For now
// each command reads its arguments and writes nothing, so no key or option
// shows on the page.
#include "latex/reader.h"

namespace lumard::latex {

void Reader::citation(Text) {
  star();
  optional();
  optional();
  argument();
}

void Reader::bibitem() {
  optional();
  argument();
  par();
}

void Reader::bibliographyFiles(Text command) {
  if (command == "addbibresource") optional();
  argument();
}

void Reader::printBibliography() {}

void Reader::referencesHeading() { par(); }

}  // namespace lumard::latex
