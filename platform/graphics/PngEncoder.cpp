#include "platform/graphics/PngEncoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/graphics/ZlibStream.h"

namespace lumard::graphics {

namespace {

// Compressed bytes gathered before they go out as one data chunk.
constexpr size_t chunkBytes = size_t(1) << 16;
constexpr uint8_t upFilter = 2;

bool isOpaque(const uint32_t* pixels, size_t count) {
  return std::all_of(pixels, pixels + count, [](uint32_t p) { return (p >> 24) == 0xff; });
}

// Pixels [from, to) of a row in PNG byte order; alpha is divided out with
// cairo's rounding so the decoded colours match its writer's.
void convertPixels(const uint32_t* in, int from, int to, bool opaque, uint8_t* out) {
  for (int x = from; x < to; ++x) {
    const uint32_t p = in[x];
    const uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    if (opaque) {
      *out++ = uint8_t(r);
      *out++ = uint8_t(g);
      *out++ = uint8_t(b);
      continue;
    }
    const uint32_t a = p >> 24;
    if (a == 0) {
      out[0] = out[1] = out[2] = out[3] = 0;
    } else {
      out[0] = uint8_t((r * 255 + a / 2) / a);
      out[1] = uint8_t((g * 255 + a / 2) / a);
      out[2] = uint8_t((b * 255 + a / 2) / a);
      out[3] = uint8_t(a);
    }
    out += 4;
  }
}

// The first pixel that differs (there is one), two at a time.
int firstDifference(const uint32_t* row, const uint32_t* above, int width) {
  int x = 0;
  for (; x + 2 <= width; x += 2) {
    uint64_t a, b;
    std::memcpy(&a, row + x, 8);
    std::memcpy(&b, above + x, 8);
    if (a != b) break;
  }
  while (row[x] == above[x]) ++x;
  return x;
}

// One past the last pixel at or after `from` that differs.
int lastDifference(const uint32_t* row, const uint32_t* above, int from, int width) {
  int x = width;
  for (; x - 2 >= from; x -= 2) {
    uint64_t a, b;
    std::memcpy(&a, row + x - 2, 8);
    std::memcpy(&b, above + x - 2, 8);
    if (a != b) break;
  }
  while (x > from && row[x - 1] == above[x - 1]) --x;
  return x;
}

// Opaque pixels [from, to) as RGB bytes less those of the pixels above,
// each byte on its own (no borrow between them). Writes one byte past the
// last pixel's three.
void upFilterOpaque(const uint32_t* row, const uint32_t* above, int from, int to, uint8_t* out) {
  for (int x = from; x < to; ++x, out += 3) {
    const uint32_t p = row[x], q = above[x];
    const uint32_t difference = ((p | 0x80808080u) - (q & 0x7f7f7f7fu)) ^ ((p ^ ~q) & 0x80808080u);
    // 0xAARRGGBB to the bytes R, G, B (and one spare).
    const uint32_t bytes = __builtin_bswap32(difference) >> 8;
    std::memcpy(out, &bytes, 4);
  }
}

void putBigEndian(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value >> 24);
  at[1] = uint8_t(value >> 16);
  at[2] = uint8_t(value >> 8);
  at[3] = uint8_t(value);
}

}  // namespace

struct PngRowWriter::State {
  // Where the bytes go: a file, or else a byte vector.
  std::FILE* file = nullptr;
  std::vector<uint8_t>* bytes = nullptr;
  bool opaque = true;
  size_t pixelBytes = 3;
  ZlibStream stream;
  // The last row as given, and as converted (zeros before the first row,
  // as the up filter counts it).
  std::vector<uint32_t> above;
  std::vector<uint8_t> aboveBytes;  // of a translucent image only
  std::vector<uint8_t> filtered;
  size_t rowBytes = 0;

  bool write(const void* data, size_t count) {
    if (file) return std::fwrite(data, 1, count, file) == count;
    const auto* p = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), p, p + count);
    return true;
  }

  bool chunk(std::string_view type, const uint8_t* data, size_t count) {
    uint8_t head[8];
    putBigEndian(head, uint32_t(count));
    std::memcpy(head + 4, type.data(), 4);
    uLong crc = crc32_z(0, head + 4, 4);
    if (count) crc = crc32_z(crc, data, count);
    uint8_t tail[4];
    putBigEndian(tail, uint32_t(crc));
    return write(head, 8) && (!count || write(data, count)) && write(tail, 4);
  }

  bool start(int width, int height) {
    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    uint8_t header[13] = {};
    putBigEndian(header, uint32_t(width));
    putBigEndian(header + 4, uint32_t(height));
    header[8] = 8;                 // bits per channel
    header[9] = opaque ? 2 : 6;    // RGB or RGBA
    // A white background for viewers that show one.
    const uint8_t background[6] = {0, 0xff, 0, 0xff, 0, 0xff};
    return write(signature, 8) && chunk("IHDR", header, 13) && chunk("bKGD", background, 6);
  }

  bool drain(bool all) {
    std::vector<uint8_t>& out = stream.output();
    if (out.empty() || (!all && out.size() < chunkBytes)) return true;
    const bool ok = chunk("IDAT", out.data(), out.size());
    out.clear();
    return ok;
  }

  // Rows equal to the one above, not yet handed to the stream: a run of
  // them goes as one.
  size_t repeats = 0;

  void repeatRow() { ++repeats; }

  void endRepeats() {
    stream.addRepeated(upFilter, rowBytes, repeats);
    repeats = 0;
  }

  // Only the pixels that differ from the row above are converted and
  // searched; the rest are zeros after the filter.
  void addRow(const uint32_t* row, bool first) {
    const int width = int(above.size());
    int from = 0, to = width;
    if (!first) {
      if (std::memcmp(row, above.data(), above.size() * sizeof(uint32_t)) == 0) return repeatRow();
      from = firstDifference(row, above.data(), width);
      to = lastDifference(row, above.data(), from, width);
    }
    endRepeats();
    const size_t begin = size_t(from) * pixelBytes, end = size_t(to) * pixelBytes;
    if (opaque) {
      upFilterOpaque(row, above.data(), from, to, filtered.data() + begin);
    } else {
      // Dividing alpha out is dear: the row above is kept converted.
      convertPixels(row, from, to, opaque, filtered.data() + begin);
      for (size_t i = begin; i < end; ++i) {
        const uint8_t value = filtered[i];
        filtered[i] = uint8_t(value - aboveBytes[i]);
        aboveBytes[i] = value;
      }
    }
    std::copy(row + from, row + to, above.begin() + from);
    stream.add(&upFilter, 1);
    stream.addZeros(begin);
    stream.add(filtered.data() + begin, end - begin);
    stream.addZeros(rowBytes - end);
  }

  bool finish() {
    endRepeats();
    stream.finish();
    return drain(true) && chunk("IEND", nullptr, 0);
  }
};

namespace {

std::unique_ptr<PngRowWriter::State> stateFor(std::FILE* file, std::vector<uint8_t>* bytes, int width, bool opaque) {
  auto state = std::make_unique<PngRowWriter::State>();
  state->file = file;
  state->bytes = bytes;
  state->opaque = opaque;
  state->pixelBytes = opaque ? 3 : 4;
  state->above.assign(size_t(width), 0);
  state->rowBytes = size_t(width) * state->pixelBytes;
  if (!opaque) state->aboveBytes.assign(state->rowBytes, 0);
  // One spare byte: opaque pixels are stored four bytes at a time.
  state->filtered.assign(state->rowBytes + 1, 0);
  return state;
}

}  // namespace

PngRowWriter::PngRowWriter(std::FILE* out, int width, int height, bool opaque)
    : width_(width), height_(height), ok_(out && width > 0 && height > 0) {
  if (!ok_) return;
  state_ = stateFor(out, nullptr, width, opaque);
  ok_ = state_->start(width, height);
}

PngRowWriter::~PngRowWriter() = default;

bool PngRowWriter::addRows(const uint32_t* pixels, int count) {
  ok_ = ok_ && pixels && count >= 0 && count <= height_ - written_;
  for (int y = 0; ok_ && y < count; ++y) {
    state_->addRow(pixels + size_t(y) * size_t(width_), written_ == 0);
    ++written_;
    ok_ = state_->drain(false);
  }
  return ok_;
}

bool PngRowWriter::repeatLastRow(int count) {
  ok_ = ok_ && written_ > 0 && count >= 0 && count <= height_ - written_;
  for (int y = 0; ok_ && y < count; ++y) {
    state_->repeatRow();
    ++written_;
    ok_ = state_->drain(false);
  }
  return ok_;
}

bool PngRowWriter::finish() {
  ok_ = ok_ && written_ == height_ && state_->finish();
  return ok_;
}

std::vector<uint8_t> encodePng(const uint32_t* pixels, int width, int height) {
  std::vector<uint8_t> out;
  if (!pixels || width <= 0 || height <= 0) return out;
  auto state = stateFor(nullptr, &out, width, isOpaque(pixels, size_t(width) * size_t(height)));
  bool ok = state->start(width, height);
  for (int y = 0; ok && y < height; ++y) {
    state->addRow(pixels + size_t(y) * size_t(width), y == 0);
    ok = state->drain(false);
  }
  ok = ok && state->finish();
  if (!ok) out.clear();
  return out;
}

}  // namespace lumard::graphics
