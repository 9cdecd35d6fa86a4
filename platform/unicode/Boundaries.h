// Text boundaries from ICU's break iterators (UAX #29 graphemes and words,
// UAX #14 line breaks), over UTF-16 text.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace lumard::unicode {

enum class BoundaryKind { grapheme, word, line };

// One iterator over one text; cheap to make (a clone of a cached prototype).
// Not shared between threads; the text must outlive it.
class BreakIterator {
 public:
  BreakIterator(BoundaryKind kind, std::u16string_view text);
  ~BreakIterator();
  BreakIterator(const BreakIterator&) = delete;
  BreakIterator& operator=(const BreakIterator&) = delete;

  // The first boundary after offset, or the text's length.
  std::size_t following(std::size_t offset) const;
  // The last boundary before offset, or 0.
  std::size_t preceding(std::size_t offset) const;
  bool isBoundary(std::size_t offset) const;
  // For line breaks: whether the break before offset is mandatory (after a
  // line feed, a line or paragraph separator, ...). Call at a boundary.
  bool isMandatoryBreak(std::size_t offset) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::size_t length_;
};

struct LineBreak {
  std::size_t offset;
  bool mandatory;
};

// Every boundary after 0, up to and including the text's length.
std::vector<std::size_t> boundaries(BoundaryKind kind, std::u16string_view text);
std::vector<LineBreak> lineBreaks(std::u16string_view text);

// The grapheme cluster (composed character sequence) holding offset, as
// [first, last).
struct TextSpan {
  std::size_t first;
  std::size_t last;
};
TextSpan graphemeAt(std::u16string_view text, std::size_t offset);

}  // namespace lumard::unicode
