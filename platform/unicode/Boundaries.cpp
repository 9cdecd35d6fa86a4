/*
 * Finds grapheme, word and line boundaries in UTF-16 text through ICU. A BreakIterator owns a
 * clone of a shared prototype and answers questions about single offsets, while boundaries and
 * lineBreaks borrow an iterator kept per kind and thread and walk it from start to end. Offsets
 * count UTF-16 code units from 0 to the text's length, and both ends are answered without an
 * error.
 */
#include "platform/unicode/Boundaries.h"

#include <unicode/ubrk.h>

#include <mutex>
#include <stdexcept>

namespace lumard::unicode {

namespace {

UBreakIteratorType icuType(BoundaryKind kind) {
  switch (kind) {
    case BoundaryKind::grapheme: return UBRK_CHARACTER;
    case BoundaryKind::word: return UBRK_WORD;
    case BoundaryKind::line: return UBRK_LINE;
  }
  // Reached only by a value outside the enumeration.
  return UBRK_CHARACTER;
}

// Opening an iterator loads rules; cloning a prototype is much cheaper.
// The prototypes are only cloned (under the lock), never iterated.
UBreakIterator* cloneOf(BoundaryKind kind) {
  static std::mutex lock;
  // Indexed by the value of BoundaryKind, so a new kind needs a larger array here and in
  // threadIterator, and a case in icuType.
  static UBreakIterator* prototypes[3] = {};
  std::lock_guard guard(lock);
  auto& prototype = prototypes[static_cast<int>(kind)];
  UErrorCode status = U_ZERO_ERROR;
  if (!prototype) {
    prototype = ubrk_open(icuType(kind), "", nullptr, 0, &status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU break iterator unavailable");
  }
  UBreakIterator* clone = ubrk_clone(prototype, &status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU break iterator unavailable");
  return clone;
}

// One iterator per kind and thread for the whole-text functions below, so a
// call costs no clone; they never nest, and set the text on every use.
UBreakIterator* threadIterator(BoundaryKind kind) {
  struct Iterators {
    UBreakIterator* kinds[3] = {};
    // Runs when the thread ends; slots for kinds the thread did not ask for are still null.
    ~Iterators() {
      for (UBreakIterator* i : kinds) {
        if (i) ubrk_close(i);
      }
    }
  };
  thread_local Iterators iterators;
  // A reference to the slot, so that the clone made below is kept for the next call.
  UBreakIterator*& iterator = iterators.kinds[static_cast<int>(kind)];
  if (!iterator) iterator = cloneOf(kind);
  return iterator;
}

// Below U+0300 every character is a grapheme cluster of its own, except a
// carriage return followed by a line feed.
bool simpleGraphemes(std::u16string_view text) {
  // Surrogates lie above U+0300 too, so a text with any of them goes to ICU.
  for (char16_t c : text) {
    if (c >= 0x300) return false;
  }
  return true;
}

}  // namespace

struct BreakIterator::Impl {
  UBreakIterator* iterator;
  ~Impl() { ubrk_close(iterator); }
};

BreakIterator::BreakIterator(BoundaryKind kind, std::u16string_view text)
    : impl_(new Impl{cloneOf(kind)}), length_(text.size()) {
  UErrorCode status = U_ZERO_ERROR;
  ubrk_setText(impl_->iterator, reinterpret_cast<const UChar*>(text.data()),
               static_cast<int32_t>(text.size()), &status);
}

// Defined here, where Impl is complete, because unique_ptr has to see Impl's destructor.
BreakIterator::~BreakIterator() = default;

std::size_t BreakIterator::following(std::size_t offset) const {
  // ICU is asked only about offsets inside the text. With "e", U+0301, "x", offsets 0 and 1 both
  // give 2, and offset 2 gives 3.
  if (offset >= length_) return length_;
  const int32_t next = ubrk_following(impl_->iterator, static_cast<int32_t>(offset));
  return next == UBRK_DONE ? length_ : static_cast<std::size_t>(next);
}

std::size_t BreakIterator::preceding(std::size_t offset) const {
  if (offset == 0) return 0;
  // An offset past the end counts as the end, so the answer is the last boundary before the end.
  if (offset > length_) offset = length_;
  const int32_t previous = ubrk_preceding(impl_->iterator, static_cast<int32_t>(offset));
  return previous == UBRK_DONE ? 0 : static_cast<std::size_t>(previous);
}

bool BreakIterator::isBoundary(std::size_t offset) const {
  if (offset == 0 || offset >= length_) return true;
  return ubrk_isBoundary(impl_->iterator, static_cast<int32_t>(offset)) != 0;
}

bool BreakIterator::isMandatoryBreak(std::size_t offset) const {
  if (offset == 0 || offset > length_) return false;
  // This call also moves the iterator to offset, and the rule status read next belongs to that
  // position, so the order matters. In "a\nb" offset 2 is mandatory.
  if (!ubrk_isBoundary(impl_->iterator, static_cast<int32_t>(offset))) return false;
  const int32_t status = ubrk_getRuleStatus(impl_->iterator);
  return status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT;
}

std::vector<std::size_t> boundaries(BoundaryKind kind, std::u16string_view text) {
  std::vector<std::size_t> result;
  if (text.empty()) return result;
  if (kind == BoundaryKind::grapheme && simpleGraphemes(text)) {
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      // The pair is one cluster, so no boundary is recorded between its halves: "a\r\nb" gives 1,
      // 3, 4.
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
      result.push_back(i + 1);
    }
    return result;
  }
  UBreakIterator* iterator = threadIterator(kind);
  UErrorCode status = U_ZERO_ERROR;
  ubrk_setText(iterator, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
  // On failure the whole text counts as one segment.
  if (U_FAILURE(status)) return {text.size()};
  ubrk_first(iterator);
  // ubrk_next starts from the boundary at 0, so 0 itself is left out.
  for (int32_t at; (at = ubrk_next(iterator)) != UBRK_DONE;) result.push_back(static_cast<std::size_t>(at));
  return result;
}

std::vector<LineBreak> lineBreaks(std::u16string_view text) {
  std::vector<LineBreak> result;
  if (text.empty()) return result;
  UBreakIterator* iterator = threadIterator(BoundaryKind::line);
  UErrorCode status = U_ZERO_ERROR;
  ubrk_setText(iterator, reinterpret_cast<const UChar*>(text.data()),
               static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return {{text.size(), false}};
  ubrk_first(iterator);
  for (int32_t at; (at = ubrk_next(iterator)) != UBRK_DONE;) {
    // The status describes the boundary just reached, so it is read before the next step. In "a\nb
    // c" the break at 2 is mandatory and the one at 4 is not.
    const int32_t rule = ubrk_getRuleStatus(iterator);
    result.push_back({static_cast<std::size_t>(at), rule >= UBRK_LINE_HARD && rule < UBRK_LINE_HARD_LIMIT});
  }
  return result;
}

TextSpan graphemeAt(std::u16string_view text, std::size_t offset) {
  // At or past the end there is no cluster, only an empty span at the text's length.
  if (offset >= text.size()) return {text.size(), text.size()};
  BreakIterator iterator(BoundaryKind::grapheme, text);
  // preceding would step back from an offset that already starts a cluster, hence the check. With
  // "x", "e", U+0301, offsets 1 and 2 both give [1, 3).
  const std::size_t first = iterator.isBoundary(offset) ? offset : iterator.preceding(offset);
  return {first, iterator.following(offset)};
}

}  // namespace lumard::unicode
