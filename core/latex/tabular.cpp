// Tables. For now the body is read as ordinary content.
#include "latex/reader.h"

namespace lumard::latex {

void Reader::tabular(Text name) { body(name); }

}  // namespace lumard::latex
