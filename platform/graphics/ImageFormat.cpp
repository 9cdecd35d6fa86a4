/*
 * Recognises a raster format by its leading bytes and walks the file's structure to see whether it
 * reaches its end. The completeness checks start past the signature without testing it again, so
 * sniffRasterFormat must have chosen the format first.
 */
#include "platform/graphics/ImageFormat.h"

#include <cstring>

namespace lumard::graphics {

namespace {

bool startsWith(const uint8_t* b, size_t n, const char* magic, size_t len, size_t at = 0) {
  // The length test comes first, so memcmp never reads past the buffer.
  return n >= at + len && std::memcmp(b + at, magic, len) == 0;
}

uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

uint32_t le32(const uint8_t* p) {
  return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

bool pngComplete(const uint8_t* b, size_t n) {
  size_t at = 8;
  while (at + 12 <= n) {
    uint64_t dataLength = be32(b + at);
    if (std::memcmp(b + at + 4, "IEND", 4) == 0) return true;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum. A 13-byte IHDR at
    // 8 thus leads to 8 + 12 + 13 = 33.
    at += 12 + dataLength;
  }
  return false;
}

// Segments carry their length; entropy-coded data after a scan header runs to
// the next marker that is neither a stuffed 0xFF00 nor a restart marker.
bool jpegComplete(const uint8_t* b, size_t n) {
  size_t at = 2;
  while (at + 1 < n) {
    if (b[at] != 0xff) return false;
    uint8_t marker = b[at + 1];
    if (marker == 0xff) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xd9) return true;  // EOI
    // These markers stand alone, with no length field to read.
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      at += 2;
      continue;
    }
    if (at + 4 > n) return false;
    size_t segment = (size_t{b[at + 2]} << 8) | b[at + 3];
    // The length counts its own two bytes but not the marker's: a field of 16 moves on by 18.
    at += 2 + segment;
    if (marker == 0xda) {  // SOS: skip the entropy-coded data
      // Stops on the marker itself so that the outer loop handles it, which lets files with
      // several scans through. If the data runs out first, the outer loop ends and the file counts
      // as truncated.
      while (at + 1 < n && !(b[at] == 0xff && b[at + 1] != 0 &&
                             !(b[at + 1] >= 0xd0 && b[at + 1] <= 0xd7))) {
        ++at;
      }
    }
  }
  return false;
}

bool webpComplete(const uint8_t* b, size_t n) {
  // The RIFF size leaves out the first 8 bytes. The sum is made in 64 bits so that it cannot wrap,
  // and bytes after the end are accepted.
  return n >= 12 && uint64_t{le32(b + 4)} + 8 <= n;
}

}  // namespace

std::optional<RasterFormat> sniffRasterFormat(const uint8_t* b, size_t n) {
  if (!b) return std::nullopt;
  if (startsWith(b, n, "\x89PNG\r\n\x1a\n", 8)) return RasterFormat::png;
  if (startsWith(b, n, "\xff\xd8\xff", 3)) return RasterFormat::jpeg;
  if (startsWith(b, n, "GIF87a", 6) || startsWith(b, n, "GIF89a", 6)) return RasterFormat::gif;
  // RIFF also holds other kinds of file, such as WAV, so the type at offset 8 must match as well.
  if (startsWith(b, n, "RIFF", 4) && startsWith(b, n, "WEBP", 4, 8)) return RasterFormat::webp;
  return std::nullopt;
}

bool isComplete(RasterFormat format, const uint8_t* b, size_t n) {
  switch (format) {
    case RasterFormat::png: return pngComplete(b, n);
    case RasterFormat::jpeg: return jpegComplete(b, n);
    case RasterFormat::gif: return true;
    case RasterFormat::webp: return webpComplete(b, n);
  }
  return false;
}

const char* loaderName(RasterFormat format) {
  switch (format) {
    case RasterFormat::png: return "png";
    case RasterFormat::jpeg: return "jpeg";
    case RasterFormat::gif: return "gif";
    case RasterFormat::webp: return "webp";
  }
  return "";
}

}  // namespace lumard::graphics
