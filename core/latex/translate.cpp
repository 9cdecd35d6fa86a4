// Placeholder until the LaTeX translator exists: every document is refused,
// so the engine can tell the user that LaTeX is not supported yet.
#include <lumard/lumard.h>

extern "C" int32_t lumard_latex_translate(const uint8_t *, size_t srcLen, const uint8_t *, size_t,
                                          const uint8_t *, size_t, uint8_t **out, size_t *outLen) {
  *out = nullptr;
  *outLen = 0;
  if (srcLen > LUMARD_MAX_INPUT) return LUMARD_TOO_LARGE;
  return LUMARD_REFUSED;
}
