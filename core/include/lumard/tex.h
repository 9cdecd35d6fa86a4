/*
 * The TeX math family of liblumard-render: parses one formula into a tree of
 * 32-byte nodes with a string pool and at most one positioned error.
 *
 * A LumardTexContext carries macro definitions from one formula to the next
 * (one context per document, formulas parsed in order). Nothing here throws;
 * every TeX error is reported inside the result, and only running out of
 * memory makes lumard_tex_parse return null.
 */
#ifndef LUMARD_TEX_H
#define LUMARD_TEX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

/* Node kinds. */
enum {
  LUMARD_TEX_LIST = 0,
  LUMARD_TEX_SYMBOL = 1,
  LUMARD_TEX_TEXT = 2,
  LUMARD_TEX_SPACE = 3,
  LUMARD_TEX_SCRIPTS = 4,
  LUMARD_TEX_FRACTION = 5,
  LUMARD_TEX_RADICAL = 6,
  LUMARD_TEX_LARGE_OP = 7,
  LUMARD_TEX_LEFT_RIGHT = 8,
  LUMARD_TEX_DELIMITER = 9,
  LUMARD_TEX_BIG_DELIMITER = 10,
  LUMARD_TEX_ACCENT = 11,
  LUMARD_TEX_OVER_UNDER = 12,
  LUMARD_TEX_XARROW = 13,
  LUMARD_TEX_STYLE_SWITCH = 14,
  LUMARD_TEX_SIZE_SWITCH = 15,
  LUMARD_TEX_FONT_SWITCH = 16,
  LUMARD_TEX_COLOR_SWITCH = 17,
  LUMARD_TEX_PHANTOM = 18,
  LUMARD_TEX_SMASH = 19,
  LUMARD_TEX_ENCLOSE = 20,
  LUMARD_TEX_RULE = 21,
  LUMARD_TEX_RAISE = 22,
  LUMARD_TEX_LAP = 23,
  LUMARD_TEX_CLASSED = 24,
  LUMARD_TEX_ARRAY = 25,
  LUMARD_TEX_ROW = 26,
  LUMARD_TEX_CELL = 27,
  LUMARD_TEX_TAG = 28,
  LUMARD_TEX_MATH_CHOICE = 29,
  LUMARD_TEX_VCENTER = 30,
  LUMARD_TEX_BOLD_COPY = 31,
  LUMARD_TEX_RAW_TEXT = 32
};

/* Atom classes (the cls field). */
enum {
  LUMARD_TEX_ORD = 0,
  LUMARD_TEX_OP = 1,
  LUMARD_TEX_BIN = 2,
  LUMARD_TEX_REL = 3,
  LUMARD_TEX_OPEN = 4,
  LUMARD_TEX_CLOSE = 5,
  LUMARD_TEX_PUNCT = 6,
  LUMARD_TEX_INNER = 7,
  LUMARD_TEX_NO_CLASS = 8
};

/* Environment codes (array node, field a). */
enum {
  LUMARD_TEX_ENV_ARRAY = 0,
  LUMARD_TEX_ENV_DARRAY = 1,
  LUMARD_TEX_ENV_MATRIX = 2,
  LUMARD_TEX_ENV_PMATRIX = 3,
  LUMARD_TEX_ENV_BMATRIX = 4,
  LUMARD_TEX_ENV_BBMATRIX = 5,
  LUMARD_TEX_ENV_VMATRIX = 6,
  LUMARD_TEX_ENV_VVMATRIX = 7,
  LUMARD_TEX_ENV_SMALLMATRIX = 8,
  LUMARD_TEX_ENV_SUBARRAY = 9,
  LUMARD_TEX_ENV_CASES = 10,
  LUMARD_TEX_ENV_DCASES = 11,
  LUMARD_TEX_ENV_RCASES = 12,
  LUMARD_TEX_ENV_DRCASES = 13,
  LUMARD_TEX_ENV_ALIGN = 14,
  LUMARD_TEX_ENV_ALIGNED = 15,
  LUMARD_TEX_ENV_ALIGNAT = 16,
  LUMARD_TEX_ENV_GATHER = 17,
  LUMARD_TEX_ENV_GATHERED = 18,
  LUMARD_TEX_ENV_SPLIT = 19,
  LUMARD_TEX_ENV_EQUATION = 20,
  LUMARD_TEX_ENV_CD = 21
};

/* Unit codes of a space node (field b); amounts are in that unit. */
enum {
  LUMARD_TEX_EM = 0, LUMARD_TEX_EX = 1, LUMARD_TEX_MU = 2, LUMARD_TEX_PT = 3,
  LUMARD_TEX_PC = 4, LUMARD_TEX_CM = 5, LUMARD_TEX_MM = 6, LUMARD_TEX_IN = 7,
  LUMARD_TEX_BP = 8, LUMARD_TEX_DD = 9, LUMARD_TEX_CC = 10, LUMARD_TEX_ND = 11,
  LUMARD_TEX_NC = 12, LUMARD_TEX_SP = 13, LUMARD_TEX_PX = 14
};

/* One node of a formula's tree (32 bytes). Children are reached through
 * first_child and next_sibling (LUMARD_NONE ends a list); the meaning of
 * font, flags, code, a and b depends on the kind. start/len is a byte range
 * of the formula source. */
typedef struct LumardTexNode {
  uint8_t kind;
  uint8_t cls;
  uint8_t font;
  uint8_t flags;
  uint32_t first_child;
  uint32_t next_sibling;
  uint32_t code;
  uint32_t a;
  uint32_t b;
  uint32_t start;
  uint32_t len;
} LumardTexNode;

/* The result of one parse: a 72-byte record owning the node array, the
 * string pool and the error message. Read it through the accessors. */
typedef struct LumardTexResult {
  LumardTexNode *nodes;
  uint64_t node_count;
  uint8_t *strings;
  uint64_t strings_len;
  uint8_t *error;
  uint64_t error_len;
  uint32_t error_offset;
  uint32_t reserved0;
  uint8_t has_error;
  uint8_t reserved1[7];
  uint32_t root;
  uint8_t display;
  uint8_t reserved2[3];
} LumardTexResult;

/* Macro definitions shared by the formulas of one document. */
typedef struct LumardTexContext LumardTexContext;

LumardTexContext *lumard_tex_context_new(void);
void lumard_tex_context_free(LumardTexContext *ctx);

/* All formulas parsed with one context read at most `tokens` tokens and
 * expand at most `expansions` macros together; past either every parse
 * fails. A new context has the budgets below: they bound a document of many
 * expanding formulas, each within its own limits, to about a second. */
#define LUMARD_TEX_CONTEXT_TOKEN_BUDGET 50000000u
#define LUMARD_TEX_CONTEXT_EXPANSION_BUDGET 5000000u
void lumard_tex_context_set_budget(LumardTexContext *ctx, uint64_t tokens, uint64_t expansions);
/* What the context's parses have spent so far. */
void lumard_tex_context_spent(const LumardTexContext *ctx, uint64_t *tokens, uint64_t *expansions);
/* How many definitions the context's parses have made or undone so far:
 * while it stays the same, one source parses to the same result. */
uint64_t lumard_tex_context_changes(const LumardTexContext *ctx);


/* Parses len bytes of TeX math (no delimiters). Null only when memory runs
 * out; TeX errors are inside the result. Definitions go into ctx. */
LumardTexResult *lumard_tex_parse(LumardTexContext *ctx, const uint8_t *src, size_t len, bool display);

/* lumard_tex_parse without a result to free: hands the record to receive(user,
 * record) once, while its arrays still lie in the parse's own memory (they
 * are gone when receive returns, so copy what is kept). Returns false, without
 * calling receive, only when memory runs out. */
typedef void (*LumardTexReceive)(void *user, const LumardTexResult *result);
bool lumard_tex_parse_to(LumardTexContext *ctx, const uint8_t *src, size_t len, bool display,
                         LumardTexReceive receive, void *user);

const LumardTexNode *lumard_tex_nodes(const LumardTexResult *r, size_t *count);
const uint8_t *lumard_tex_strings(const LumardTexResult *r, size_t *len);
/* Null when the result has no error (and the out-parameters are untouched). */
const uint8_t *lumard_tex_error(const LumardTexResult *r, size_t *len, uint32_t *offset);
uint32_t lumard_tex_root(const LumardTexResult *r);
bool lumard_tex_display(const LumardTexResult *r);
void lumard_tex_free(LumardTexResult *r);

/* No parse result's tree is deeper than this (the nesting limit bounds it). */
#define LUMARD_TEX_MAX_TREE_DEPTH 1608u

/* Checks a node array before it is walked: every link reachable from root is
 * in range, no node is reached twice, pool slices of text-bearing kinds lie
 * inside a pool of poolLen bytes and the tree is at most maxDepth deep.
 * Returns 1 when the tree is sound, 0 otherwise. Readers that copy a result
 * (or receive nodes from anywhere else) call it and show the formula as an
 * error when it fails, instead of trusting the indices. */
int32_t lumard_tex_check(const LumardTexNode *nodes, size_t count, uint32_t root, size_t poolLen,
                         uint32_t maxDepth);

#ifdef __cplusplus
} /* extern "C" */
#endif

#ifdef __cplusplus
#define LUMARD_TEX_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define LUMARD_TEX_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

LUMARD_TEX_ASSERT(sizeof(LumardTexNode) == 32, "LumardTexNode is 32 bytes");
LUMARD_TEX_ASSERT(offsetof(LumardTexNode, first_child) == 4, "first_child at 4");
LUMARD_TEX_ASSERT(offsetof(LumardTexNode, next_sibling) == 8, "next_sibling at 8");
LUMARD_TEX_ASSERT(offsetof(LumardTexNode, code) == 12, "code at 12");
LUMARD_TEX_ASSERT(offsetof(LumardTexNode, a) == 16, "a at 16");
LUMARD_TEX_ASSERT(offsetof(LumardTexNode, b) == 20, "b at 20");
LUMARD_TEX_ASSERT(offsetof(LumardTexNode, start) == 24, "start at 24");
LUMARD_TEX_ASSERT(offsetof(LumardTexNode, len) == 28, "len at 28");
LUMARD_TEX_ASSERT(sizeof(LumardTexResult) == 72, "LumardTexResult is 72 bytes");
LUMARD_TEX_ASSERT(offsetof(LumardTexResult, node_count) == 8, "node count at 8");
LUMARD_TEX_ASSERT(offsetof(LumardTexResult, strings) == 16, "pool at 16");
LUMARD_TEX_ASSERT(offsetof(LumardTexResult, strings_len) == 24, "pool length at 24");
LUMARD_TEX_ASSERT(offsetof(LumardTexResult, error) == 32, "message at 32");
LUMARD_TEX_ASSERT(offsetof(LumardTexResult, error_len) == 40, "message length at 40");
LUMARD_TEX_ASSERT(offsetof(LumardTexResult, error_offset) == 48, "error offset at 48");
LUMARD_TEX_ASSERT(offsetof(LumardTexResult, has_error) == 56, "has_error at 56");
LUMARD_TEX_ASSERT(offsetof(LumardTexResult, root) == 64, "root at 64");
LUMARD_TEX_ASSERT(offsetof(LumardTexResult, display) == 68, "display at 68");

#endif /* LUMARD_TEX_H */
