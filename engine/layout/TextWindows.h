// Texts too long to typeset whole (a paragraph or line of megabytes) are
// typeset a window of some thousand units at a time, both to break them
// into lines and to draw them, so neither time nor memory goes past a
// window per line. Shorter texts are typeset whole, as before.
#pragma once

#include <memory>

#include "platform/text/AttributedString.h"
#include "platform/text/Typesetter.h"

namespace lumard {

// Texts longer than this (UTF-16 units) are typeset in windows.
constexpr long windowedTextLength = 1 << 16;
// A window's first size; one line that does not fit doubles it.
constexpr long textWindowLength = 1 << 14;

// Whether `at` starts a paragraph of `text`.
bool startsParagraph(const std::u16string &text, long at);

// The direction of the paragraph starting at `start`, found from its first
// window, so that every window of one paragraph reads it alike.
bool paragraphReadsRightToLeft(const std::u16string &text, long start);

// A typesetter of `window`, which starts a paragraph or continues one
// beginning at `paragraphStart`.
std::unique_ptr<const text::Typesetter> typesetWindow(const text::AttributedString &text, text::TextRange window,
                                                      long paragraphStart);

}  // namespace lumard
