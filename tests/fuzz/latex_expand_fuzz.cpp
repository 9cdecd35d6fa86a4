// The macro pre-pass on arbitrary bytes over a small fixed folder (files
// that include each other and themselves): no crash, no hang, output
// within its limit.
#include <cstdint>
#include <cstdlib>
#include <memory_resource>
#include <new>
#include <string>
#include <string_view>

#include "latex/loader.h"
#include "latex/macros.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string folder = [] {
    std::string file = __FILE__;
    return file.substr(0, file.rfind('/')) + "/latex_folder";
  }();
  std::pmr::unsynchronized_pool_resource arena;
  lumard::latex::Loader loader(&arena, folder);
  lumard::latex::ExpandLimits limits;
  limits.output = 1 << 20;  // small enough to stay quick
  limits.work = 4 << 20;
  try {
    std::string_view text = lumard::latex::expand(
        &arena, std::string_view(reinterpret_cast<const char *>(data), size), loader, limits);
    if (text.size() > limits.output + lumard::latex::kNotReadNote.size()) std::abort();
  } catch (const std::bad_alloc &) {
  }
  return 0;
}
