// The BibTeX reader on arbitrary bytes: no crash, no hang, values within
// their caps, one entry per key, and the name routines on every author.
#include <cstdint>
#include <cstdlib>
#include <memory_resource>
#include <new>
#include <string_view>
#include <unordered_set>

#include "latex/bib.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace lumard::latex;
  std::pmr::unsynchronized_pool_resource arena;
  bib::Limits limits;
  limits.value = 4096;  // small enough to reach with short inputs
  limits.strings = 16384;
  limits.expansions = 65536;
  std::string_view text(reinterpret_cast<const char *>(data), size);
  try {
    bib::Entries entries(&arena);
    bib::Parser(&arena, text, limits).read(entries);
    std::unordered_set<std::string_view> keys;
    for (const bib::Entry &entry : entries.list()) {
      check(!entry.key.empty() && keys.insert(entry.key).second);
      check(entries.find(entry.key) == &entry);
      for (const bib::Field &field : entry.fields) {
        check(field.value.size() <= limits.value);
        check(field.value.empty() || (field.value.front() != ' ' && field.value.back() != ' '));
        check(field.value.find("  ") == std::string_view::npos);
      }
      if (const bib::Field *author = entry.field("author")) {
        auto persons = bib::names(&arena, author->value);
        check(!persons.empty());
        for (std::string_view person : persons) {
          std::string_view family = bib::family(person);
          check(family.size() <= person.size());
        }
      }
    }
  } catch (const std::bad_alloc &) {
  }
  return 0;
}
