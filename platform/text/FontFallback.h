// Fonts for characters a font lacks, chosen by fontconfig by coverage and
// cached for the process.
#pragma once

#include "platform/text/Font.h"

#include <optional>
#include <string_view>

namespace lumard::text {

// A font that covers the cluster (its scalars that draw a glyph), or at least
// its first scalar, at the base font's size and weight; emoji clusters prefer
// a colour emoji font. None when no installed font has it.
std::optional<Font> fallbackFont(const Font& base, std::u32string_view cluster, bool emoji);

// Whether a grapheme cluster asks for emoji presentation.
bool isEmojiCluster(std::u32string_view cluster);

// Whether a font draws every scalar of the cluster that needs a glyph.
bool coversCluster(const Font& font, std::u32string_view cluster);

}  // namespace lumard::text
