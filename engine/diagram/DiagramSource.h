// One parsed Mermaid diagram held by the engine. Until the diagram parser is
// wired in it records only its source.
#pragma once

#include <string>

namespace lumard {

struct DiagramSource {
  // The Mermaid text handed to the parser: the code block's lines joined
  // with line feeds.
  std::u16string source;
};

}  // namespace lumard
