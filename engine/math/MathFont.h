// The math font prepared at one point size: the face, its script and
// script-script faces (with "ssty"), the shared MATH table and the scaling
// of its design units to points. Fonts are shared per quarter-point size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/MathTable.h"
#include "platform/text/Font.h"

namespace lumard {

// A style level with its cramped flag; as a word, the level | 0x100 when
// cramped.
struct MathStyle {
  enum Level : uint8_t { display = 0, text = 1, script = 2, scriptScript = 3 };
  Level level = text;
  bool cramped = false;

  static MathStyle fromWord(uint16_t word) {
    const unsigned l = word & 0xFF;
    return {l <= 3 ? Level(l) : text, (word & 0x100) != 0};
  }
  uint16_t word() const { return uint16_t(level | (cramped ? 0x100 : 0)); }
  MathStyle numerator() const { return {smaller(), cramped}; }
  MathStyle denominator() const { return {smaller(), true}; }
  friend bool operator==(const MathStyle &, const MathStyle &) = default;

 private:
  Level smaller() const { return level == display ? text : scriptScript < level + 1 ? scriptScript : Level(level + 1); }
};

class MathFont final {
 public:
  static constexpr const char *faceName = "STIXTwoMath-Regular";

  struct GlyphMetrics {
    double advance = 0;
    double ascent = 0;
    double descent = 0;
    double italic = 0;
  };

  // An assembly laid out: each part's glyph with the offset of its origin
  // along the stretch, and the total length.
  struct Stretched {
    std::vector<std::pair<uint16_t, double>> parts;
    double length = 0;
  };

  // The shared MATH table, loaded on first use; none when the face or its
  // table is missing (never retried). The face's folder is registered from
  // the font catalogue's folder first, so set that before asking.
  static std::shared_ptr<const MathTable> table();
  // The shared font for a size (rounded to quarter points), or none when
  // there is no table.
  static std::shared_ptr<const MathFont> at(double size);
  // A font set over a given table, outside every cache (tests, other faces).
  static std::shared_ptr<const MathFont> make(double size, std::shared_ptr<const MathTable> table,
                                              const std::string &face = faceName);
  // A twin of `font` for one of several workers setting at once: the same
  // face, sizes and metrics, in font instances of its own, so the workers
  // share no reference count, glyph cache or lock.
  static std::shared_ptr<const MathFont> twin(const MathFont &font, unsigned worker);
  // How many fonts the shared cache holds.
  static size_t cachedCount();
  // The table of a face by name, read without the shared slot.
  static std::shared_ptr<const MathTable> loadTable(const std::string &face);

  MathFont(double size, text::Font text, text::Font script, text::Font scriptScript,
           std::shared_ptr<const MathTable> table);

  const double size;
  const text::Font text;
  const text::Font script;
  const text::Font scriptScript;
  const std::shared_ptr<const MathTable> mathTable;
  const double unitsPerEm;
  // Names this font for the per-thread glyph caches; never reused.
  const uint64_t serial;
  // The point sizes of text, script and script-script, asked for at every atom.
  const std::array<double, 3> sizes;

  const text::Font &fontFor(MathStyle style) const {
    return style.level == MathStyle::script ? script : style.level == MathStyle::scriptScript ? scriptScript : text;
  }
  double sizeFor(MathStyle style) const {
    return sizes[style.level == MathStyle::script ? 1 : style.level == MathStyle::scriptScript ? 2 : 0];
  }
  // A constant in points at the style's font size.
  double value(MathTable::Constant constant, MathStyle style) const;
  // Design units to points in a font.
  double scaled(double units, const text::Font &font) const { return units * font.size() / unitsPerEm; }
  GlyphMetrics metrics(uint16_t glyph, const text::Font &font) const;
  static std::optional<uint16_t> glyph(char32_t scalar, const text::Font &font);
  // A character's glyph with its metrics, as `glyph` then `metrics` give
  // them, in one look-up: the path of most symbols. None when the font
  // lacks the character; the answer stays valid until the thread's next
  // look-up.
  struct GlyphWithMetrics {
    uint16_t glyph = 0;
    GlyphMetrics metrics;
  };
  const GlyphWithMetrics *glyphWithMetrics(char32_t scalar, const text::Font &font) const;
  std::optional<Stretched> assemble(const std::vector<MathTable::Part> &parts, const text::Font &font,
                                    double length) const;
};

// The slot of the shared table: loads once and keeps the result, available
// or not. Its lock covers only the slot, never the loading.
class MathTableSlot final {
 public:
  std::shared_ptr<const MathTable> get(const std::function<std::shared_ptr<const MathTable>()> &load);

 private:
  std::mutex mutex_;
  bool loaded_ = false;
  std::shared_ptr<const MathTable> table_;
};

// Sizes in quarter points, halves away from zero.
double quarterPoints(double size);

}  // namespace lumard
