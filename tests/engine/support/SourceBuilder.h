// Diagram sources made element by element, for the cases no parser writes
// (cyclic parents, unknown codes, missing ends).
#pragma once

#include <lumard/lumard.h>

#include <cstdint>
#include <string_view>

#include "engine/diagram/DiagramSource.h"

namespace lumard::test {

struct SourceBuilder {
  DiagramSource source;

  explicit SourceBuilder(DiagramSource::Kind kind) {
    source.kind = kind;
    source.supported = true;
  }

  LumardStr string(std::string_view s) {
    const LumardStr out{uint32_t(source.strings.size()), uint32_t(s.size())};
    source.strings.insert(source.strings.end(), s.begin(), s.end());
    return out;
  }

  // Appends an element and returns its index.
  uint32_t add(uint8_t kind, std::string_view label = {}, std::string_view id = {}, std::string_view style = {}) {
    LumardDiagramElement e{};
    e.kind = kind;
    e.parent = e.a = e.b = LUMARD_NONE;
    e.id = string(id);
    e.label = string(label);
    e.style = string(style);
    source.elements.push_back(e);
    return uint32_t(source.elements.size() - 1);
  }

  LumardDiagramElement &operator[](uint32_t i) { return source.elements[i]; }
};

}  // namespace lumard::test
