// The hand-written routines come with their own files; until then their
// languages are chosen but give no ranges.
#include "engine/highlight/Scanner.h"

namespace lumard {

void Scanner::shell() {}
void Scanner::markup() {}
void Scanner::json() {}
void Scanner::yaml() {}
void Scanner::toml() {}
void Scanner::css() {}
void Scanner::diff() {}
void Scanner::tex() {}
bool Scanner::isValue(size_t) const { return false; }

}  // namespace lumard
