// lumard_diagram_parse and the accessors of its result record.
#include <lumard/diagram.h>

#include <cstdlib>
#include <new>

#include "md/root.h"
#include "mermaid/root.h"

// The record behind the opaque handle: 72 bytes, owning three C-heap buffers.
struct LumardDiagramResult {
  // Null when element_count is 0; otherwise a malloc buffer that lumard_diagram_free gives back.
  LumardDiagramElement *elements;
  uint64_t element_count;
  uint8_t *strings;
  uint64_t strings_len;
  // Null also for an error with an empty message, so has_error, not this pointer, tells whether
  // the parse failed.
  uint8_t *error;
  uint64_t error_len;
  uint32_t error_line;
  uint32_t error_column;
  uint8_t has_error;
  // Fills the gap after the one byte at 56: 57 + 7 puts `type` at 64.
  uint8_t reserved0[7];
  uint8_t type;
  uint8_t subtype;
  uint8_t supported;
  uint8_t reserved1[5];
};

// Six 8-byte fields, two 4-byte ones and two groups of 8 single bytes: 48 + 8 + 16 = 72.
static_assert(sizeof(LumardDiagramResult) == 72);
static_assert(offsetof(LumardDiagramResult, element_count) == 8);
static_assert(offsetof(LumardDiagramResult, strings) == 16);
static_assert(offsetof(LumardDiagramResult, strings_len) == 24);
static_assert(offsetof(LumardDiagramResult, error) == 32);
static_assert(offsetof(LumardDiagramResult, error_len) == 40);
static_assert(offsetof(LumardDiagramResult, error_line) == 48);
static_assert(offsetof(LumardDiagramResult, error_column) == 52);
static_assert(offsetof(LumardDiagramResult, has_error) == 56);
static_assert(offsetof(LumardDiagramResult, type) == 64);
static_assert(offsetof(LumardDiagramResult, subtype) == 65);
static_assert(offsetof(LumardDiagramResult, supported) == 66);

// Returns null when memory runs out. A text that fails to parse still gives a record, with
// has_error set and the elements made before the failure. The caller owns the record and ends it
// with lumard_diagram_free.
extern "C" LumardDiagramResult *lumard_diagram_parse(const uint8_t *text, uint64_t len) {
  using lumard::mermaid::RootOutcome;
  RootOutcome out;
  // A leading byte-order mark is no part of the diagram: skipped, it moves
  // no line or column.
  if (text) {
    const size_t mark = lumard::md::byteOrderMark(text, size_t(len));
    text += mark;
    len -= mark;
  }
  try {
    // A null text is parsed as an empty one, whatever `len` says.
    out = lumard::mermaid::parse(reinterpret_cast<const char *>(text ? text : reinterpret_cast<const uint8_t *>("")),
                                 text ? size_t(len) : 0);
  } catch (const std::bad_alloc &) {
    // A C caller can't catch an exception, so it becomes null here. `out` is still empty, which
    // leaves nothing to release.
    return nullptr;
  }
  auto *r = static_cast<LumardDiagramResult *>(std::calloc(1, sizeof(LumardDiagramResult)));
  if (!r) {
    // RootOutcome has no destructor, so its buffers would leak without this call.
    out.release();
    return nullptr;
  }
  // From here the record owns the buffers; `out` goes out of scope without freeing them.
  r->elements = out.elements;
  r->element_count = out.elementCount;
  r->strings = reinterpret_cast<uint8_t *>(out.pool);
  r->strings_len = out.poolLen;
  r->error = reinterpret_cast<uint8_t *>(out.message);
  r->error_len = out.messageLen;
  r->error_line = out.line;
  r->error_column = out.column;
  r->has_error = out.hasError;
  r->type = out.type;
  r->subtype = out.subtype;
  r->supported = out.supported;
  return r;
}

extern "C" uint8_t lumard_diagram_type(const LumardDiagramResult *r) { return r->type; }
extern "C" uint8_t lumard_diagram_subtype(const LumardDiagramResult *r) { return r->subtype; }
extern "C" uint8_t lumard_diagram_supported(const LumardDiagramResult *r) { return r->supported; }

extern "C" const LumardDiagramElement *lumard_diagram_elements(const LumardDiagramResult *r, uint64_t *count) {
  *count = r->element_count;
  return r->elements;
}

extern "C" const uint8_t *lumard_diagram_strings(const LumardDiagramResult *r, uint64_t *len) {
  *len = r->strings_len;
  // An empty pool has no buffer; hand out a valid empty pointer.
  return r->strings ? r->strings : reinterpret_cast<const uint8_t *>("");
}

extern "C" const uint8_t *lumard_diagram_error(const LumardDiagramResult *r, uint64_t *len, uint32_t *line,
                                               uint32_t *column) {
  // The three out-parameters stay unwritten in this case.
  if (!r->has_error) return nullptr;
  *len = r->error_len;
  *line = r->error_line;
  *column = r->error_column;
  return r->error ? r->error : reinterpret_cast<const uint8_t *>("");
}

extern "C" void lumard_diagram_free(LumardDiagramResult *r) {
  if (!r) return;
  // Plain free matches the malloc in copyOut and accepts the null pointers of empty buffers.
  std::free(r->elements);
  std::free(r->strings);
  std::free(r->error);
  std::free(r);
}
