// Icons named in diagram text ("fa:fa-user"): the names are mapped through
// a fixed table onto symbol names, and each symbol is drawn from one glyph of
// the bundled Font Awesome fonts into an alpha mask that takes the colour of
// the surrounding text. Unknown names draw a dashed square with a question
// mark.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/text/TextRange.h"

namespace lumard::DiagramIcons {

// Drawn for every name the table does not know.
inline constexpr std::string_view unknownSymbol = "questionmark.square.dashed";
// Symbol images are rendered at most this many points high; larger requests
// get this size (the mask is scaled where it is drawn).
inline constexpr double maxSize = 256;
// The image cache is emptied whole when a store finds it this full.
inline constexpr size_t cacheLimit = 512;

// Every icon name in the text, in order: at a word boundary, "fa" with an
// optional style letter (b, s, r, l, k or d), ":", an optional "fa-" and a
// name of letters, digits and hyphens not starting with a hyphen; any case.
std::vector<text::TextRange> matches(std::u16string_view text);

// The symbol of an icon name written with its prefix ("fa:fa-car" gives
// "car.fill"); never fails.
std::string symbol(std::string_view name);

// The symbol as an alpha mask `size` points high at twice that many pixels,
// its width after the glyph's advance; cached by symbol and size. None when
// the size is not positive and finite, or no image can be made at all.
std::shared_ptr<const graphics::Image> image(std::string_view symbol, double size);

// Every symbol of the table, in table order (for tests and demos).
const std::vector<std::string> &symbols();
// The folder the icon fonts are read from: "Icons/FontAwesome" beside the
// bundled fonts folder; empty without one.
std::string folder();
size_t cachedCount();

}  // namespace lumard::DiagramIcons
