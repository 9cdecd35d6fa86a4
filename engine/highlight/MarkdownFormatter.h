// The engine's front to the core's Markdown normaliser: the normalised text,
// or word that nothing would change or that the normaliser declined, and a
// caret mapped from the old text to the new so an editing host keeps the
// insertion point. The core keeps no state between calls, so any thread
// may format at any time. The preview never calls it.
#pragma once

#include <string>
#include <string_view>

namespace lumard {

class MarkdownFormatter {
 public:
  struct Outcome {
    enum class Kind { formatted, unchanged, refused };
    Kind kind = Kind::unchanged;
    std::u16string text;  // the normalised text, for Kind::formatted

    static Outcome formatted(std::u16string text) { return {Kind::formatted, std::move(text)}; }
    static Outcome unchanged() { return {Kind::unchanged, {}}; }
    static Outcome refused() { return {Kind::refused, {}}; }
    bool operator==(const Outcome &) const = default;
  };

  // Throws MarkdownDocument::ParseError (invalid UTF-8, too large, out of
  // memory).
  static Outcome format(std::u16string_view text);
  // A caret in the old text (UTF-16 units) placed before the same
  // non-white-space character in the new text.
  static long caret(long caret, std::u16string_view from, std::u16string_view to);
};

}  // namespace lumard
