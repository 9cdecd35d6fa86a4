// A parse result copied into plain values, for the diagram parser tests.
#pragma once

#include <lumard/diagram.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace lumard::mermaid::testing {

// Runs the C parser on a text and turns its result into plain values that a test can keep. Parsing
// in full copies each element with its id, label and style, which are looked up in the result's
// string pool under a bounds check. The short form keeps only the type, the two sizes and the
// error. Both record a test failure and return defaults when no result comes back, and both free
// the result before they return.
struct Element {
  LumardDiagramElement raw;
  std::string id, label, style;
};

struct Parsed {
  // Stays -1 when no result came back, so a comparison with an expected type fails.
  int type = -1;
  int subtype = -1;
  std::vector<Element> elements;
  bool hasError = false;
  std::string error;
  uint32_t line = 0, column = 0;

  // The elements of one kind, in order.
  std::vector<Element> ofKind(uint8_t kind) const {
    std::vector<Element> out;
    for (const Element &e : elements)
      if (e.raw.kind == kind) out.push_back(e);
    return out;
  }
  // "key=value" of every config element, in order.
  std::vector<std::string> config() const {
    std::vector<std::string> out;
    for (const Element &e : ofKind(LUMARD_DIAGRAM_CONFIG)) out.push_back(e.id + "=" + e.label);
    return out;
  }
  // Gives the form that failure tables compare with, such as "2:3 `end` without a subgraph".
  std::string where() const { return std::to_string(line) + ":" + std::to_string(column) + " " + error; }
};

inline std::string poolText(const uint8_t *pool, uint64_t len, LumardStr s) {
  // Widening before the addition keeps the sum from wrapping in a narrower type, which could let a
  // bad range pass.
  EXPECT_LE(uint64_t(s.off) + s.len, len);
  // EXPECT_LE records a failure and carries on, so the range is tested again to keep the read
  // below inside the pool.
  if (uint64_t(s.off) + s.len > len) return "<out of range>";
  return std::string(reinterpret_cast<const char *>(pool) + s.off, s.len);
}

inline Parsed parse(std::string_view text) {
  Parsed out;
  LumardDiagramResult *r = lumard_diagram_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function has
  // to return one.
  EXPECT_NE(r, nullptr);
  if (!r) return out;
  out.type = lumard_diagram_type(r);
  out.subtype = lumard_diagram_subtype(r);
  EXPECT_EQ(lumard_diagram_supported(r), 1);
  uint64_t count = 0, poolLen = 0;
  const LumardDiagramElement *elements = lumard_diagram_elements(r, &count);
  const uint8_t *pool = lumard_diagram_strings(r, &poolLen);
  for (uint64_t i = 0; i < count; ++i)
    out.elements.push_back({elements[i], poolText(pool, poolLen, elements[i].id),
                            poolText(pool, poolLen, elements[i].label), poolText(pool, poolLen, elements[i].style)});
  uint64_t len = 0;
  // A null message means that the parse had no error.
  if (const uint8_t *m = lumard_diagram_error(r, &len, &out.line, &out.column)) {
    out.hasError = true;
    out.error.assign(reinterpret_cast<const char *>(m), len);
  }
  // Comes last, after the elements, strings and message have been copied out of the result.
  lumard_diagram_free(r);
  return out;
}

// Type, error and sizes only, for inputs whose elements are too many or too
// large to copy.
struct Summary {
  int type = -1;
  uint64_t elements = 0;
  uint64_t poolBytes = 0;
  bool hasError = false;
  std::string error;
  uint32_t line = 0, column = 0;
  std::string where() const { return std::to_string(line) + ":" + std::to_string(column) + " " + error; }
};

inline Summary summarize(std::string_view text) {
  Summary out;
  LumardDiagramResult *r = lumard_diagram_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  EXPECT_NE(r, nullptr);
  if (!r) return out;
  out.type = lumard_diagram_type(r);
  // Only the count is wanted here, so the returned pointer is dropped.
  lumard_diagram_elements(r, &out.elements);
  lumard_diagram_strings(r, &out.poolBytes);
  uint64_t len = 0;
  if (const uint8_t *m = lumard_diagram_error(r, &len, &out.line, &out.column)) {
    out.hasError = true;
    out.error.assign(reinterpret_cast<const char *>(m), len);
  }
  lumard_diagram_free(r);
  return out;
}

}  // namespace lumard::mermaid::testing
