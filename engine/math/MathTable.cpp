/*
 * Decodes the binary MATH table into plain numbers and glyph maps. Every access goes through a
 * bounds-checked reader, so a bad offset yields 0 or nothing. Subtables name their glyphs in a
 * separate coverage list, and the position of a glyph in that list selects its record; the helpers
 * therefore read the coverage first and then pair it with values or constructions by index. The
 * result keeps no reference to the bytes.
 */
#include "engine/math/MathTable.h"

#include "platform/text/Font.h"

namespace lumard {
namespace {

// Big-endian reads that give 0 (or none) outside the bytes.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  long size() const { return long(bytes_.size()); }
  bool holds(long at, long length) const { return at >= 0 && length >= 0 && at + length <= size(); }
  uint16_t u16(long at) const { return holds(at, 2) ? uint16_t(bytes_[size_t(at)] << 8 | bytes_[size_t(at) + 1]) : 0; }
  int16_t i16(long at) const { return int16_t(u16(at)); }

  // The 16-bit offset at base + at made absolute; none when outside or 0.
  std::optional<long> offset(long base, long at) const {
    // Offsets count from the start of the subtable that stores them, so each caller must pass that
    // subtable's own position as base.
    if (!holds(base + at, 2)) return std::nullopt;
    const uint16_t stored = u16(base + at);
    if (stored == 0) return std::nullopt;
    return base + stored;
  }

 private:
  std::span<const uint8_t> bytes_;
};

// The order of the result matters: element k belongs to record k of the table that refers to this
// coverage. Records past the end are dropped, and since those after them lie further out still, no
// index shifts. An unknown format gives an empty list.
std::vector<uint16_t> coverage(const Reader &r, long position) {
  std::vector<uint16_t> glyphs;
  if (!r.holds(position, 4)) return glyphs;
  const uint16_t format = r.u16(position);
  const uint16_t count = r.u16(position + 2);
  if (format == 1) {
    for (long k = 0; k < count; ++k) {
      const long at = position + 4 + 2 * k;
      if (r.holds(at, 2)) glyphs.push_back(r.u16(at));
    }
  } else if (format == 2) {
    for (long k = 0; k < count; ++k) {
      const long at = position + 4 + 6 * k;
      if (!r.holds(at, 6)) continue;
      const uint16_t start = r.u16(at);
      const uint16_t end = r.u16(at + 2);
      // g is wider than 16 bits so that a range ending at 65535 can finish; a uint16_t would wrap
      // to 0 and loop for ever. A range with end below start adds nothing.
      for (long g = start; g <= end; ++g) glyphs.push_back(uint16_t(g));
    }
  }
  return glyphs;
}

std::unordered_map<uint16_t, int32_t> valueTable(const Reader &r, long position) {
  std::unordered_map<uint16_t, int32_t> values;
  const std::optional<long> cov = r.offset(position, 0);
  if (!cov) return values;
  const std::vector<uint16_t> glyphs = coverage(r, *cov);
  const long count = r.u16(position + 2);
  // Records are 4 bytes, of which only the leading value is read. Stops at the shorter of the
  // stored count and the coverage, so a surplus on either side is ignored.
  for (long i = 0; i < count && i < long(glyphs.size()); ++i) values[glyphs[size_t(i)]] = r.i16(position + 4 + 4 * i);
  return values;
}

MathTable::Construction construction(const Reader &r, long position) {
  MathTable::Construction c;
  const long variants = r.u16(position + 2);
  for (long i = 0; i < variants; ++i) {
    const long at = position + 4 + 4 * i;
    if (r.holds(at, 4)) c.variants.push_back({r.u16(at), int32_t(r.u16(at + 2))});
  }
  const std::optional<long> assembly = r.offset(position, 0);
  // The variants already read are kept when the assembly is absent or its 6-byte header does not
  // fit.
  if (!assembly || *assembly + 6 > r.size()) return c;
  c.assemblyItalic = r.i16(*assembly);
  const long parts = r.u16(*assembly + 4);
  std::vector<MathTable::Part> read;
  for (long j = 0; j < parts; ++j) {
    const long at = *assembly + 6 + 10 * j;
    // Whole parts before the cut are kept: if 3 are declared and 2 fit, the assembly has 2.
    if (!r.holds(at, 10)) break;
    read.push_back({r.u16(at), int32_t(r.u16(at + 2)), int32_t(r.u16(at + 4)), int32_t(r.u16(at + 6)),
                    (r.u16(at + 8) & 1) != 0});
  }
  if (!read.empty()) c.assembly = std::move(read);
  return c;
}

void constructions(const Reader &r, long variantsTable, long coverageAt, long firstWord, long count,
                   std::unordered_map<uint16_t, MathTable::Construction> &into) {
  const std::optional<long> cov = r.offset(variantsTable, coverageAt);
  if (!cov) return;
  const std::vector<uint16_t> glyphs = coverage(r, *cov);
  for (long k = 0; k < long(glyphs.size()) && k < count; ++k) {
    const long at = firstWord + 2 * k;
    if (!r.holds(at, 2)) continue;
    const uint16_t word = r.u16(at);
    // The stored word counts from variantsTable, not from the array it sits in; 0 means the glyph
    // has no construction.
    if (word != 0) into[glyphs[size_t(k)]] = construction(r, variantsTable + word);
  }
}

}  // namespace

std::optional<MathTable> MathTable::read(const text::Font &font) {
  const std::optional<std::vector<uint8_t>> bytes = font.table(text::makeTag("MATH"));
  if (!bytes) return std::nullopt;
  return read(std::span<const uint8_t>(*bytes));
}

std::optional<MathTable> MathTable::read(std::span<const uint8_t> bytes) {
  const Reader r(bytes);
  if (r.size() < 6 || r.u16(0) != 1) return std::nullopt;
  const long constantsAt = r.u16(4);
  // 214 bytes are four 2-byte values (8), 51 records of 4 bytes (204) and a last 2-byte value.
  // They give 4 + 51 + 1 = 56 constants, matching constantCount, so indexing by Constant stays in
  // range for a table returned from here.
  if (constantsAt == 0 || constantsAt + 214 > r.size()) return std::nullopt;
  const long glyphInfo = r.size() >= 8 ? r.u16(6) : 0;
  const long variants = r.size() >= 10 ? r.u16(8) : 0;

  MathTable t;
  t.constants.reserve(constantCount);
  t.constants.push_back(r.i16(constantsAt));
  t.constants.push_back(r.i16(constantsAt + 2));
  t.constants.push_back(r.u16(constantsAt + 4));
  t.constants.push_back(r.u16(constantsAt + 6));
  // The pushes must follow the enum's order: axisHeight is index 5, so it comes from i = 1 at
  // constantsAt + 12.
  for (long i = 0; i <= 50; ++i) t.constants.push_back(r.i16(constantsAt + 8 + 4 * i));
  t.constants.push_back(r.i16(constantsAt + 212));

  if (glyphInfo > 0) {
    if (auto at = r.offset(glyphInfo, 0)) t.italicCorrections = valueTable(r, *at);
    if (auto at = r.offset(glyphInfo, 2)) t.topAccentAttachments = valueTable(r, *at);
    if (auto at = r.offset(glyphInfo, 4))
      for (uint16_t g : coverage(r, *at)) t.extendedShapes.insert(g);
  }
  if (variants > 0 && variants + 10 <= r.size()) {
    t.minConnectorOverlap = r.u16(variants);
    const long vertical = r.u16(variants + 6);
    const long horizontal = r.u16(variants + 8);
    constructions(r, variants, 2, variants + 10, vertical, t.vertical);
    // The horizontal offsets follow the vertical ones directly: with 3 vertical glyphs they start
    // at variants + 16.
    constructions(r, variants, 4, variants + 10 + 2 * vertical, horizontal, t.horizontal);
  }
  return t;
}

}  // namespace lumard
