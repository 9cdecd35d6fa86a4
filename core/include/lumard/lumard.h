/*
 * liblumard-render: the language work of Lumard on byte buffers.
 *
 * Every function takes pointers and lengths and never throws. Statuses:
 * 0 success, 1 invalid UTF-8, 2 too large, 3 out of memory (4 refused, for
 * the formatter). Everything handed out is released by its matching
 * lumard_*_free call. Records are little-endian with natural alignment;
 * LUMARD_NONE (0xFFFFFFFF) means "no node" in every index field.
 */
#ifndef LUMARD_LUMARD_H
#define LUMARD_LUMARD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <cstddef>
#define LUMARD_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#include <stdbool.h>
#define LUMARD_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define LUMARD_NONE 0xFFFFFFFFu
#define LUMARD_MAX_INPUT 8388608u

enum {
  LUMARD_OK = 0,
  LUMARD_INVALID_UTF8 = 1,
  LUMARD_TOO_LARGE = 2,
  LUMARD_OUT_OF_MEMORY = 3,
  LUMARD_REFUSED = 4
};

/* A slice of a result's string pool: bytes, not terminated. */
typedef struct LumardStr {
  uint32_t off;
  uint32_t len;
} LumardStr;

/* ---- Markdown ---------------------------------------------------------- */

/* Node kinds: blocks below 32, inlines 32 and above. */
enum {
  LUMARD_DOCUMENT = 0,
  LUMARD_HEADING = 1,
  LUMARD_PARAGRAPH = 2,
  LUMARD_QUOTE = 3,
  LUMARD_LIST = 4,
  LUMARD_LIST_ITEM = 5,
  LUMARD_CODE_BLOCK = 6,
  LUMARD_RULE = 7,
  LUMARD_TABLE = 8,
  LUMARD_TABLE_ROW = 9,
  LUMARD_TABLE_CELL = 10,
  LUMARD_HTML_BLOCK = 11,
  LUMARD_ELEMENT = 12,
  LUMARD_MATH_BLOCK = 13,
  LUMARD_UNUSED = 31,
  LUMARD_TEXT = 32,
  LUMARD_SOFT_BREAK = 33,
  LUMARD_HARD_BREAK = 34,
  LUMARD_EMPHASIS = 35,
  LUMARD_STRONG = 36,
  LUMARD_STRIKE = 37,
  LUMARD_CODE_SPAN = 38,
  LUMARD_LINK = 39,
  LUMARD_IMAGE = 40,
  LUMARD_AUTOLINK = 41,
  LUMARD_HTML_INLINE = 42,
  LUMARD_ENTITY = 43,
  LUMARD_SPAN = 44,
  LUMARD_EMOJI = 45,
  LUMARD_MATH_INLINE = 46
};

/* Node flag bits. */
enum {
  LUMARD_FLAG_ORDERED = 0x01,
  LUMARD_FLAG_TIGHT = 0x02,
  LUMARD_FLAG_TASK = 0x04,
  LUMARD_FLAG_CHECKED = 0x08,
  LUMARD_FLAG_HEADER = 0x10,
  LUMARD_FLAG_BARE = 0x20,
  LUMARD_FLAG_INDENTED = 0x40,
  LUMARD_FLAG_HTML = 0x80
};

/* One node of the parsed tree (32 bytes). start/len is a byte range of the
 * caller's source; level, aux and aux_len mean something per kind. */
typedef struct LumardNode {
  uint8_t kind;
  uint8_t flags;
  uint8_t level;
  uint8_t depth;
  uint32_t parent;
  uint32_t first_child;
  uint32_t next_sibling;
  uint32_t start;
  uint32_t len;
  uint32_t aux;
  uint32_t aux_len;
} LumardNode;

/* One link reference definition (12 bytes) and the container it stood in. */
typedef struct LumardDefinition {
  uint32_t start;
  uint32_t len;
  uint32_t parent;
} LumardDefinition;

/* A parse result. Keeps a pointer to the caller's bytes, which must stay
 * alive and unchanged until lumard_doc_free. */
typedef struct LumardDoc LumardDoc;

int32_t lumard_parse(const uint8_t *bytes, size_t len, LumardDoc **out);
const LumardNode *lumard_doc_nodes(const LumardDoc *doc, size_t *count);
const LumardDefinition *lumard_doc_definitions(const LumardDoc *doc, size_t *count);
uint32_t lumard_doc_heading_count(const LumardDoc *doc);
void lumard_doc_free(LumardDoc *doc);

/* Attribute `name` of an HTML-made node's opening tag, references decoded.
 * Writes at most outCap bytes and returns the full length, or -1. */
ptrdiff_t lumard_attr(const LumardDoc *doc, uint32_t node, const uint8_t *name, size_t nameLen,
                      uint8_t *out, size_t outCap);

/* Decodes character references and backslash escapes. Writes at most outCap
 * bytes and returns the full length. */
size_t lumard_decode(const uint8_t *src, size_t srcLen, uint8_t *out, size_t outCap);

/* UTF-8 bytes of emoji-table entry `index`; empty past the table. */
const uint8_t *lumard_emoji(uint32_t index, size_t *len);

/* Lower-case name of a tag number; "" for numbers outside the table. */
const char *lumard_tag_name(uint32_t tag);

/* Canonical Markdown rewrite; see the formatter. *out is released with
 * lumard_format_free, which does nothing for a null pointer or a length of
 * 0: an empty result is a placeholder pointer, not a buffer. */
int32_t lumard_format(const uint8_t *bytes, size_t len, uint8_t **out, size_t *outLen, bool *unchanged);
void lumard_format_free(uint8_t *ptr, size_t len);

#ifdef __cplusplus
} /* extern "C" */
#endif

LUMARD_STATIC_ASSERT(sizeof(LumardStr) == 8, "LumardStr is 8 bytes");
LUMARD_STATIC_ASSERT(sizeof(LumardNode) == 32, "LumardNode is 32 bytes");
LUMARD_STATIC_ASSERT(offsetof(LumardNode, parent) == 4, "LumardNode.parent at 4");
LUMARD_STATIC_ASSERT(offsetof(LumardNode, first_child) == 8, "LumardNode.first_child at 8");
LUMARD_STATIC_ASSERT(offsetof(LumardNode, next_sibling) == 12, "LumardNode.next_sibling at 12");
LUMARD_STATIC_ASSERT(offsetof(LumardNode, start) == 16, "LumardNode.start at 16");
LUMARD_STATIC_ASSERT(offsetof(LumardNode, len) == 20, "LumardNode.len at 20");
LUMARD_STATIC_ASSERT(offsetof(LumardNode, aux) == 24, "LumardNode.aux at 24");
LUMARD_STATIC_ASSERT(offsetof(LumardNode, aux_len) == 28, "LumardNode.aux_len at 28");
LUMARD_STATIC_ASSERT(sizeof(LumardDefinition) == 12, "LumardDefinition is 12 bytes");
LUMARD_STATIC_ASSERT(offsetof(LumardDefinition, parent) == 8, "LumardDefinition.parent at 8");

/* The other families live in their own headers. */
#include <lumard/tex.h>
#include <lumard/latex.h>
#include <lumard/diagram.h>

#endif /* LUMARD_LUMARD_H */
