// How far any text in a diagram may reach, and one paragraph set in rows
// within that reach: text that is not a block of its own (a class member
// with its underline or italic, a table cell) is cut as every block is.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/text/AttributedString.h"
#include "platform/text/Line.h"

namespace lumard::TextRows {

// Whatever the wrap width, no line is wider than this, and a text is cut
// after this many lines, its last line ended by "…": a megabyte of text
// would make a block millions of points wide or tall, and nobody reads a
// label that long in a picture (an error box lists 200 lines of its source
// in one block). A block's `plain` (the description, the text a reader
// copies) keeps the text whole.
inline constexpr double widestLine = 2000;
inline constexpr size_t mostLines = 250;

// `paragraph` in its own attributes on one line, as it always was, unless
// that is wider than `width` (at most `widestLine`): then broken into lines
// no wider, cut with "…" after `lines` of them (at most `mostLines`).
// Defined with the block typesetter, whose cut it shares.
std::vector<std::shared_ptr<const text::Line>> rows(const text::AttributedString &paragraph,
                                                    size_t lines = mostLines, double width = widestLine);

}  // namespace lumard::TextRows
