// lumard_latex_translate on arbitrary bytes: no crash, no leak, a status
// from the documented set, and on success Markdown the core accepts that
// ends with a line feed and never starts with a blank line.
#include <lumard/lumard.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const uint8_t empty = 0;
  static const char today[] = "1 May 2026";
  uint8_t *out = nullptr;
  size_t len = 0;
  // No folder: nothing is read from disk.
  int32_t status = lumard_latex_translate(size ? data : &empty, size, reinterpret_cast<const uint8_t *>(today),
                                          sizeof today - 1, nullptr, 0, &out, &len);
  check(status >= LUMARD_OK && status <= LUMARD_OUT_OF_MEMORY);
  if (status != LUMARD_OK) {
    check(out == nullptr && len == 0);
    return 0;
  }
  check(out != nullptr);
  check(len <= LUMARD_MAX_INPUT);
  if (len) {
    check(out[len - 1] == '\n');
    check(out[0] != '\n');
    LumardDoc *doc = nullptr;
    check(lumard_parse(out, len, &doc) == LUMARD_OK);
    lumard_doc_free(doc);
  }
  lumard_format_free(out, len);
  return 0;
}
