// A font: one face of a font file at a size, with variation axis values,
// OpenType feature settings and a glyph transform. Immutable and cheap to
// copy (a shared handle); safe to use from any thread.
#pragma once

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"
#include "platform/text/FontFile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct hb_font_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace lumard::text {

using Glyph = std::uint16_t;

struct Variation {
  Tag tag;
  double value;
  bool operator==(const Variation&) const = default;
};

// An OpenType feature switched on (1), off (0) or to an alternate (ssty 2).
struct Feature {
  Tag tag;
  std::uint32_t value;
  bool operator==(const Feature&) const = default;
};

// Transform of glyph space (y up): x' = a x + c y, y' = b x + d y. A shear of
// c 0.2 slants upright glyphs to the right.
struct FontMatrix {
  double a = 1, b = 0, c = 0, d = 1;
  bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1; }
  bool operator==(const FontMatrix&) const = default;
};

inline constexpr FontMatrix obliqueMatrix{1, 0, 0.2, 1};

// Vertical metrics in points, ascent and descent both positive.
struct FontMetrics {
  double ascent = 0;
  double descent = 0;
  double leading = 0;
  double xHeight = 0;
  double capHeight = 0;
  // Top of the underline, below the baseline (positive down), and its
  // thickness.
  double underlinePosition = 0;
  double underlineThickness = 0;
  unsigned unitsPerEm = 1000;
};

class Font {
 public:
  // The face at index of a font file. None when it cannot be read.
  static std::optional<Font> fromFile(const std::string& path, double size, unsigned index = 0);
  static Font fromFile(FontFileRef file, double size);
  // A face by PostScript name: registered fonts first, then the system's.
  // None when no face has exactly that name (no substitute is made up).
  static std::optional<Font> named(const std::string& postScriptName, double size);
  // The system's best match for a family (fontconfig), at a CSS weight; an
  // italic that the family lacks is made by slanting. Never fails while any
  // font is installed; none when fontconfig knows no font at all.
  static std::optional<Font> system(const std::string& family, double size, int weight = 400, bool italic = false);

  // Copies. Size changes keep the weight-driven axes in step ("opsz"
  // follows the size).
  Font withSize(double size) const;
  // Every variation axis set: "wght" to weight, "opsz" to the size, the rest
  // to their defaults, each clamped to its range. No axes: the same font.
  Font withWeight(double weight) const;
  Font withVariations(std::vector<Variation> variations) const;
  Font withFeatures(std::vector<Feature> features) const;
  Font withMatrix(FontMatrix matrix) const;

  double size() const;
  const FontFile& file() const;
  const FontFileRef& fileRef() const;
  const std::string& postScriptName() const { return file().postScriptName(); }
  const std::string& familyName() const { return file().familyName(); }
  const std::vector<Variation>& variations() const;
  const std::vector<Feature>& features() const;
  const FontMatrix& matrix() const;

  const FontMetrics& metrics() const;
  double ascent() const { return metrics().ascent; }
  double descent() const { return metrics().descent; }
  double leading() const { return metrics().leading; }
  double xHeight() const { return metrics().xHeight; }
  double capHeight() const { return metrics().capHeight; }
  unsigned unitsPerEm() const { return metrics().unitsPerEm; }

  // cmap look-up; none for a character the face lacks.
  std::optional<Glyph> glyph(char32_t scalar) const;
  bool covers(char32_t scalar) const;
  double advance(Glyph glyph) const;
  // Glyph space: points from the glyph's origin, y up, the matrix applied.
  // The ink's bounding box (empty for a blank glyph) and its outline.
  graphics::Rect bounds(Glyph glyph) const;
  graphics::Path outline(Glyph glyph) const;
  // Raw bytes of a table ('MATH', 'GSUB', ...); none when the face has none.
  std::optional<std::vector<std::uint8_t>> table(Tag tag) const;

  // The HarfBuzz font: scaled so that 1024 units are one point, with the
  // variations and slant applied; immutable.
  hb_font_t* harfBuzzFont() const;
  // Cairo's face for drawing (opened by Cairo from the same file), and the
  // variation settings to pass in its font options.
  cairo_font_face_t* cairoFace() const;
  const std::string& cairoVariations() const;

  bool operator==(const Font& other) const;
  bool operator!=(const Font& other) const { return !(*this == other); }
  std::size_t hash() const;
  // Names this font instance for caches in front of it: never reused, so a
  // cache keyed by it needs no copy of the font to stay right.
  std::uint64_t serial() const;

  struct Data;

 private:
  explicit Font(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
  static Font make(FontFileRef file, double size, std::vector<Variation> variations, std::optional<double> weight,
                   std::vector<Feature> features, FontMatrix matrix);

  std::shared_ptr<const Data> data_;
};

// Units of the HarfBuzz fonts per point.
inline constexpr double harfBuzzUnitsPerPoint = 1024;

}  // namespace lumard::text
