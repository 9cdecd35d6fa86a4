// The exported entry: checks, the two reading passes with the citation
// numbering between them, and the copy of the Markdown for the caller.
#include <cstdlib>
#include <cstring>
#include <memory_resource>
#include <new>
#include <stdexcept>

#include <lumard/lumard.h>

#include "latex/loader.h"
#include "latex/macros.h"
#include "latex/reader.h"
#include "md/root.h"

namespace lumard::latex {
namespace {

// The pointer of an empty result: never read, never freed.
uint8_t *const kEmptyResult = reinterpret_cast<uint8_t *>(~uintptr_t(0));

// With a length of 0 the pointer is not looked at, so a null one is fine for an empty argument.
Text textOf(const uint8_t *bytes, size_t len) {
  return len ? Text(reinterpret_cast<const char *>(bytes), len) : Text();
}

int32_t translate(Text source, Text today, Text folder, uint8_t **out, size_t *outLen) {
  // Declared first so that it is destroyed last: the loader, both readers and the expanded text
  // use its memory.
  std::pmr::unsynchronized_pool_resource arena(std::pmr::new_delete_resource());
  Loader loader(&arena, folder);
  Text expanded = expand(&arena, source, loader);

  // This reader gets no facts and gathers its own; the second reads the same expanded text with
  // them at hand, so a reference can point forward.
  Reader first(&arena, expanded, today, folder, nullptr);
  first.loader = &loader;
  first.document();

  Reader second(&arena, expanded, today, folder, &first.facts);
  second.loader = &loader;
  // Room for a quarter more than the source plus 64 bytes, within the output budget: 1000 bytes of
  // source reserve 1314.
  second.out.reserve(std::min(expanded.size() + expanded.size() / 4 + 64, second.budget.output));
  // Needs the facts of the finished first pass, and has to come before the second pass writes.
  numberCitations(first.facts, second.facts);
  second.document();

  Buffer &markdown = second.out;
  // Running into a limit is no error: the Markdown written so far is kept, the note follows it,
  // and the status is still OK.
  if (second.stopped()) {
    if (!markdown.empty()) markdown += '\n';
    markdown += kTooLongNote;
    markdown += '\n';
  }
  // outLen is still the 0 set by the entry, and the non-null pointer tells an empty result from a
  // failure.
  if (markdown.empty()) {
    *out = kEmptyResult;
    return LUMARD_OK;
  }
  // The Markdown lives in the arena, which ends with this call, so the caller gets a malloc block
  // of its own.
  auto *block = static_cast<uint8_t *>(std::malloc(markdown.size()));
  if (!block) return LUMARD_OUT_OF_MEMORY;
  std::memcpy(block, markdown.data(), markdown.size());
  *out = block;
  *outLen = markdown.size();
  return LUMARD_OK;
}

}  // namespace
}  // namespace lumard::latex

extern "C" int32_t lumard_latex_translate(const uint8_t *src, size_t srcLen, const uint8_t *today, size_t todayLen,
                                          const uint8_t *folder, size_t folderLen, uint8_t **out, size_t *outLen) {
  *out = nullptr;
  *outLen = 0;
  // Tested before the bytes are read, so an oversized input costs no scan.
  if (srcLen > LUMARD_MAX_INPUT) return LUMARD_TOO_LARGE;
  if (srcLen && !lumard::md::isValidUtf8(src, srcLen)) return LUMARD_INVALID_UTF8;
  const size_t mark = lumard::md::byteOrderMark(src, srcLen);
  src += mark;
  srcLen -= mark;
  using lumard::latex::textOf;
  // Exceptions must not cross the C boundary. Both kinds caught here, a failed allocation and a
  // string or vector grown past its maximum, fall through to the out-of-memory return below.
  try {
    return lumard::latex::translate(textOf(src, srcLen), textOf(today, todayLen), textOf(folder, folderLen), out,
                                    outLen);
  } catch (const std::bad_alloc &) {
  } catch (const std::length_error &) {
  }
  *out = nullptr;
  *outLen = 0;
  return LUMARD_OUT_OF_MEMORY;
}
