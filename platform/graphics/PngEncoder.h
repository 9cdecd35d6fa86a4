// PNG encoding of premultiplied ARGB pixels, tuned for speed: a page image
// is mostly flat colour. Every row is "up"-filtered, so a row equal to the
// one above is all zeros and the parts of a row that match the row above
// are runs of zeros; only what differs is converted and searched for
// repeats. Decodes to exactly what cairo's own writer produces: RGB when
// every pixel is opaque, else RGBA with alpha divided out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace lumard::graphics {

// PNG bytes of a width × height image given as rows of 0xAARRGGBB words
// without padding; empty on failure.
std::vector<uint8_t> encodePng(const uint32_t* pixels, int width, int height);

// Writes a PNG to `out` a band of rows at a time, so a tall image need never
// be held whole. `opaque` picks RGB (alpha dropped) over RGBA up front, as
// encodePng picks it from the pixels. Every call after a failure fails.
class PngRowWriter {
 public:
  PngRowWriter(std::FILE* out, int width, int height, bool opaque);
  ~PngRowWriter();
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;

  // The next `count` rows, given as in encodePng.
  bool addRows(const uint32_t* pixels, int count);
  // `count` more rows equal to the last one added, without their pixels;
  // the same bytes as adding them.
  bool repeatLastRow(int count);
  // Ends the image once every row has been added.
  bool finish();

  struct State;

 private:
  std::unique_ptr<State> state_;
  int width_, height_, written_ = 0;
  bool ok_;
};

}  // namespace lumard::graphics
