/*
 * The LaTeX family of liblumard-render: a LaTeX document translated into
 * Markdown for the rest of the pipeline. Included by lumard.h.
 */
#ifndef LUMARD_LATEX_H
#define LUMARD_LATEX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Translates a LaTeX source into Markdown. `today` is the text shown where
 * the document asks for the current date; `folder` is the document's folder
 * as a file-system path, where included files and bibliographies are read
 * (folderLen 0: nothing is read from disk). Sets *out to null and *outLen to
 * 0 first. Returns 2 when srcLen exceeds LUMARD_MAX_INPUT (tested first), 1
 * when the source is not valid UTF-8, 3 on any other failure, and 0 with
 * *out = a new UTF-8 text of *outLen bytes (not terminated), released with
 * lumard_format_free. An empty result has *outLen 0 and a placeholder
 * pointer (all bits set) that is neither read nor freed. Reentrant. */
int32_t lumard_latex_translate(const uint8_t *src, size_t srcLen, const uint8_t *today, size_t todayLen,
                               const uint8_t *folder, size_t folderLen, uint8_t **out, size_t *outLen);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* LUMARD_LATEX_H */
