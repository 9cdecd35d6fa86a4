/*
 * The Mermaid family of liblumard-render: parses one diagram into a flat
 * array of 48-byte element records with a string pool, the diagram type and
 * subtype, and at most one positioned error.
 *
 * Nothing here throws. A diagram that does not parse still yields a result
 * carrying its error and the elements read before it; only running out of
 * memory makes lumard_diagram_parse return null.
 */
#ifndef LUMARD_DIAGRAM_H
#define LUMARD_DIAGRAM_H

#include <stddef.h>
#include <stdint.h>

#include <lumard/lumard.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Diagram types (lumard_diagram_type); 35 and above read as unknown. */
enum {
  LUMARD_DIAGRAM_UNKNOWN = 0,
  LUMARD_DIAGRAM_FLOWCHART = 1,
  LUMARD_DIAGRAM_SEQUENCE = 2,
  LUMARD_DIAGRAM_CLASS = 3,
  LUMARD_DIAGRAM_STATE = 4,
  LUMARD_DIAGRAM_ER = 5,
  LUMARD_DIAGRAM_JOURNEY = 6,
  LUMARD_DIAGRAM_GANTT = 7,
  LUMARD_DIAGRAM_PIE = 8,
  LUMARD_DIAGRAM_QUADRANT = 9,
  LUMARD_DIAGRAM_REQUIREMENT = 10,
  LUMARD_DIAGRAM_GITGRAPH = 11,
  LUMARD_DIAGRAM_C4 = 12,
  LUMARD_DIAGRAM_MINDMAP = 13,
  LUMARD_DIAGRAM_TIMELINE = 14,
  LUMARD_DIAGRAM_ZENUML = 15,
  LUMARD_DIAGRAM_SANKEY = 16,
  LUMARD_DIAGRAM_XYCHART = 17,
  LUMARD_DIAGRAM_BLOCK = 18,
  LUMARD_DIAGRAM_PACKET = 19,
  LUMARD_DIAGRAM_KANBAN = 20,
  LUMARD_DIAGRAM_ARCHITECTURE = 21,
  LUMARD_DIAGRAM_RADAR = 22,
  LUMARD_DIAGRAM_TREEMAP = 23,
  LUMARD_DIAGRAM_VENN = 24,
  LUMARD_DIAGRAM_ISHIKAWA = 25,
  LUMARD_DIAGRAM_USECASE = 26,
  LUMARD_DIAGRAM_SWIMLANE = 27,
  LUMARD_DIAGRAM_AGENTFLOW = 28,
  LUMARD_DIAGRAM_EVENTMODELING = 29,
  LUMARD_DIAGRAM_WARDLEY = 30,
  LUMARD_DIAGRAM_CYNEFIN = 31,
  LUMARD_DIAGRAM_TREEVIEW = 32,
  LUMARD_DIAGRAM_RAILROAD = 33,
  LUMARD_DIAGRAM_INFO = 34
};

/* Element kinds every diagram type shares. */
enum {
  LUMARD_DIAGRAM_CONFIG = 250,    /* id: dotted key ("config.theme"), label: value */
  LUMARD_DIAGRAM_TITLE = 251,     /* label: the title (readers take the last) */
  LUMARD_DIAGRAM_ACC_TITLE = 252, /* label: the accessible title */
  LUMARD_DIAGRAM_ACC_DESCR = 253  /* label: the accessible description */
};

/* One element (48 bytes). Elements refer to each other by index (their
 * position in the array); LUMARD_NONE means none in parent, a and b. The
 * meaning of shape, flags, extra, a, b and value depends on the kind. */
typedef struct LumardDiagramElement {
  uint8_t kind;
  uint8_t shape;
  uint8_t flags;
  uint8_t extra;
  uint32_t parent;
  uint32_t a;
  uint32_t b;
  LumardStr id;
  LumardStr label;
  LumardStr style;
  uint32_t line;
  float value;
} LumardDiagramElement;

/* The result of one parse (opaque): owns the elements, the pool and the
 * error message. */
typedef struct LumardDiagramResult LumardDiagramResult;

/* Parses len bytes of UTF-8 Mermaid text (a fence body or a diagram file).
 * Only the first MiB is read; longer texts get "the diagram is too large".
 * Null only when memory runs out. */
LumardDiagramResult *lumard_diagram_parse(const uint8_t *text, uint64_t len);

uint8_t lumard_diagram_type(const LumardDiagramResult *r);
uint8_t lumard_diagram_subtype(const LumardDiagramResult *r);
uint8_t lumard_diagram_supported(const LumardDiagramResult *r);
const LumardDiagramElement *lumard_diagram_elements(const LumardDiagramResult *r, uint64_t *count);
/* Never null, also for an empty pool. */
const uint8_t *lumard_diagram_strings(const LumardDiagramResult *r, uint64_t *len);
/* Null when the result has no error; the out-parameters are then untouched.
 * Line and column count from 1; the column is in bytes. */
const uint8_t *lumard_diagram_error(const LumardDiagramResult *r, uint64_t *len, uint32_t *line, uint32_t *column);
/* Null is ignored. */
void lumard_diagram_free(LumardDiagramResult *r);

#ifdef __cplusplus
} /* extern "C" */
#endif

LUMARD_STATIC_ASSERT(sizeof(LumardDiagramElement) == 48, "LumardDiagramElement is 48 bytes");
LUMARD_STATIC_ASSERT(offsetof(LumardDiagramElement, shape) == 1, "shape at 1");
LUMARD_STATIC_ASSERT(offsetof(LumardDiagramElement, flags) == 2, "flags at 2");
LUMARD_STATIC_ASSERT(offsetof(LumardDiagramElement, extra) == 3, "extra at 3");
LUMARD_STATIC_ASSERT(offsetof(LumardDiagramElement, parent) == 4, "parent at 4");
LUMARD_STATIC_ASSERT(offsetof(LumardDiagramElement, a) == 8, "a at 8");
LUMARD_STATIC_ASSERT(offsetof(LumardDiagramElement, b) == 12, "b at 12");
LUMARD_STATIC_ASSERT(offsetof(LumardDiagramElement, id) == 16, "id at 16");
LUMARD_STATIC_ASSERT(offsetof(LumardDiagramElement, label) == 24, "label at 24");
LUMARD_STATIC_ASSERT(offsetof(LumardDiagramElement, style) == 32, "style at 32");
LUMARD_STATIC_ASSERT(offsetof(LumardDiagramElement, line) == 40, "line at 40");
LUMARD_STATIC_ASSERT(offsetof(LumardDiagramElement, value) == 44, "value at 44");

#endif /* LUMARD_DIAGRAM_H */
