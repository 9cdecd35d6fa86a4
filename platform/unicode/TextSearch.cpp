#include "platform/unicode/TextSearch.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

#include "platform/unicode/CaseMapping.h"
#include "platform/unicode/Utf.h"

namespace lumard::unicode {
namespace {

// A text under case folding, with the offset in the original text of the
// character each folded unit came from. `origin` stays empty when folding
// kept every offset (ASCII text).
struct Folded {
  std::u16string text;
  std::vector<uint32_t> origin;

  bool identity() const { return origin.empty(); }
  // Whether folded offset k lies between two original characters.
  bool isBoundary(size_t k) const {
    return identity() || k == 0 || k >= text.size() || origin[k] != origin[k - 1];
  }
  size_t originalOffset(size_t k, size_t originalLength) const {
    if (identity()) return k;
    return k >= text.size() ? originalLength : origin[k];
  }
};

char16_t foldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

void fold(std::u16string_view text, Folded &out) {
  out.text.clear();
  out.origin.clear();
  bool ascii = true;
  for (char16_t c : text) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  out.text.reserve(text.size());
  if (ascii) {
    for (char16_t c : text) out.text.push_back(foldAscii(c));
    return;
  }
  out.origin.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char16_t c = text[i];
    if (c < 0x80) {
      out.text.push_back(foldAscii(c));
      out.origin.push_back(uint32_t(i));
      ++i;
      continue;
    }
    // One code point (a lone surrogate stays one unit); full folding makes
    // at most three code points of it.
    const size_t n = isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1]) ? 2 : 1;
    UChar buffer[8];
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_strFoldCase(buffer, 8, reinterpret_cast<const UChar *>(text.data() + i), int32_t(n),
                                   U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status) || length <= 0 || length > 8) {
      length = int32_t(n);
      for (size_t j = 0; j < n; ++j) buffer[j] = text[i + j];
    }
    for (int32_t j = 0; j < length; ++j) {
      out.text.push_back(char16_t(buffer[j]));
      out.origin.push_back(uint32_t(i));
    }
    i += n;
  }
}

}  // namespace

CaseInsensitiveSearch::CaseInsensitiveSearch(std::u16string_view query) : folded_(foldCase(query)) {}

void CaseInsensitiveSearch::forEach(std::u16string_view text, const std::function<bool(size_t, size_t)> &hit) const {
  if (folded_.empty() || text.empty()) return;
  // Each thread folds into its own buffers, kept between calls (a search
  // started from inside `hit` gets fresh ones).
  thread_local Folded kept;
  thread_local bool keptInUse = false;
  Folded fresh;
  const bool useKept = !keptInUse;
  Folded &scratch = useKept ? kept : fresh;
  struct Release {
    bool active;
    Folded &folded;
    ~Release() {
      if (!active) return;
      keptInUse = false;
      // A huge text's buffers are not kept for the life of the thread.
      if (folded.text.capacity() > (size_t(1) << 20)) folded = Folded();
    }
  } release{useKept, scratch};
  if (useKept) keptInUse = true;
  fold(text, scratch);
  const std::u16string_view haystack = scratch.text;
  size_t from = 0;
  while (from + folded_.size() <= haystack.size()) {
    const size_t k = haystack.find(folded_, from);
    if (k == std::u16string_view::npos) return;
    const size_t end = k + folded_.size();
    // A match inside one character's folding (the second "s" of "ß") is
    // not a match of the text.
    if (!scratch.isBoundary(k) || !scratch.isBoundary(end)) {
      from = k + 1;
      continue;
    }
    const size_t location = scratch.originalOffset(k, text.size());
    const size_t stop = scratch.originalOffset(end, text.size());
    if (!hit(location, stop - location)) return;
    from = end;
  }
}

bool CaseInsensitiveSearch::isFound(std::u16string_view text) const {
  bool found = false;
  forEach(text, [&](size_t, size_t) {
    found = true;
    return false;
  });
  return found;
}

}  // namespace lumard::unicode
