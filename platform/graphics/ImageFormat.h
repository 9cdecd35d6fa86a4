// Recognising the raster formats we decode, and telling a whole file from a
// truncated one: GdkPixbuf hands back a truncated PNG, JPEG or WebP as if it
// were whole, with the missing rows left as uninitialised memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace lumard::graphics {

enum class RasterFormat { png, jpeg, gif, webp };

// By magic bytes; none for anything else.
std::optional<RasterFormat> sniffRasterFormat(const uint8_t* bytes, size_t length);

// Whether the file's own structure reaches its end: PNG chunks up to IEND,
// JPEG segments and scans up to EOI, the RIFF size of WebP. GIF decoding
// already fails on truncation, so any GIF passes.
bool isComplete(RasterFormat format, const uint8_t* bytes, size_t length);

// GdkPixbuf's name for the format's loader.
const char* loaderName(RasterFormat format);

}  // namespace lumard::graphics
