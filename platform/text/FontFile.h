// A font file opened once per process: its HarfBuzz face (for shaping,
// metrics, outlines and tables) and its names. Cairo opens the same file on
// its own for drawing; the two never share an FT_Face, since Cairo drawing
// through a shared face changed HarfBuzz's advances.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct hb_face_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace lumard::text {

using Tag = std::uint32_t;

constexpr Tag makeTag(const char (&name)[5]) {
  return (Tag(std::uint8_t(name[0])) << 24) | (Tag(std::uint8_t(name[1])) << 16) |
         (Tag(std::uint8_t(name[2])) << 8) | Tag(std::uint8_t(name[3]));
}

struct VariationAxis {
  Tag tag;
  double minimum;
  double defaultValue;
  double maximum;
};

class FontFile {
 public:
  // The file's face at index, opened once per process (cached by path and
  // index). None when the file is missing or holds no such face.
  static std::shared_ptr<const FontFile> open(const std::string& path, unsigned index = 0);

  ~FontFile();
  FontFile(const FontFile&) = delete;
  FontFile& operator=(const FontFile&) = delete;

  const std::string& path() const { return path_; }
  unsigned index() const { return index_; }
  const std::string& postScriptName() const { return postScriptName_; }
  const std::string& familyName() const { return familyName_; }
  unsigned unitsPerEm() const { return unitsPerEm_; }
  const std::vector<VariationAxis>& axes() const { return axes_; }
  bool isItalic() const { return italic_; }
  // OS/2 usWeightClass (CSS scale); 400 when the table lacks it.
  int weightClass() const { return weightClass_; }
  // Colour glyphs (bitmaps, layers or SVG): emoji fonts.
  bool hasColorGlyphs() const { return color_; }
  hb_face_t* face() const { return face_; }
  // Cairo's face on the same file, made on first use; shared by every size
  // and instance (those travel in the font matrix and font options).
  cairo_font_face_t* cairoFace() const;

 private:
  FontFile(std::string path, unsigned index, hb_face_t* face);

  std::string path_;
  unsigned index_;
  hb_face_t* face_;
  mutable std::once_flag cairoOnce_;
  mutable cairo_font_face_t* cairo_ = nullptr;
  std::string postScriptName_;
  std::string familyName_;
  unsigned unitsPerEm_ = 1000;
  std::vector<VariationAxis> axes_;
  bool italic_ = false;
  int weightClass_ = 400;
  bool color_ = false;
};

using FontFileRef = std::shared_ptr<const FontFile>;

// Makes every font file under folder (.ttf, .otf, .ttc, recursively) known by
// its PostScript name to this process, and to fontconfig's application fonts
// so that family look-ups and fallback see them too (given to fontconfig by
// addRegisteredFontsToFontconfig, before its first query). Returns how many
// faces were registered; registering a file twice is harmless.
std::size_t registerFonts(const std::string& folder);

// Hands the files registered since the last call to fontconfig; called
// before every fontconfig match or sort.
void addRegisteredFontsToFontconfig();

// A face registered by registerFonts, by PostScript name.
FontFileRef registeredFont(const std::string& postScriptName);

}  // namespace lumard::text
