// lumard_format on arbitrary bytes: no crash, no leak, a status from the
// list, and a handed-out text that parses, renders like the input and
// formats to itself again.
#include <lumard/lumard.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "md/html.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::string render(const uint8_t *bytes, size_t len) {
  static const uint8_t empty = 0;
  LumardDoc *doc = nullptr;
  check(lumard_parse(len ? bytes : &empty, len, &doc) == LUMARD_OK);
  size_t count = 0;
  const LumardNode *nodes = lumard_doc_nodes(doc, &count);
  std::string html = lumard::md::renderHtml({nodes, count}, {reinterpret_cast<const char *>(bytes), len});
  lumard_doc_free(doc);
  return html;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const uint8_t empty = 0;
  uint8_t *out = nullptr;
  size_t len = 0;
  bool unchanged = false;
  int32_t status = lumard_format(size ? data : &empty, size, &out, &len, &unchanged);
  check(status >= LUMARD_OK && status <= LUMARD_REFUSED);
  if (status != LUMARD_OK) {
    check(out == nullptr && len == 0 && !unchanged);
    return 0;
  }
  check(out != nullptr);
  check(unchanged == (len == size && (len == 0 || std::memcmp(out, data, len) == 0)));
  check(render(out, len) == render(data, size));

  uint8_t *again = nullptr;
  size_t againLen = 0;
  bool same = false;
  int32_t status2 = lumard_format(out, len, &again, &againLen, &same);
  // Formatting the output again changes nothing.
  check(status2 == LUMARD_OK && same);
  lumard_format_free(again, againLen);
  lumard_format_free(out, len);
  return 0;
}
