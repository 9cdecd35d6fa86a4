// PNG encoding of premultiplied ARGB pixels, tuned for speed: a page image
// is mostly flat colour, which the "up" filter and zlib's fastest level
// compress well at a fraction of the default settings' cost. Decodes to
// exactly what cairo's own writer produces: RGB when every pixel is opaque,
// else RGBA with alpha divided out.
#pragma once

#include <cstdint>
#include <vector>

namespace lumard::graphics {

// PNG bytes of a width × height image given as rows of 0xAARRGGBB words
// without padding; empty on failure.
std::vector<uint8_t> encodePng(const uint32_t* pixels, int width, int height);

}  // namespace lumard::graphics
