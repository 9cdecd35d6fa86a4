// The closed list of typefaces a page can be set in, and the one place where
// a face, a size, a weight and an italic flag become a font. Faces come from
// font files in the bundled fonts folder or from the system; a face whose
// files are missing falls back to the system's face for its category.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/text/Font.h"

namespace lumard {

enum class FontCategory { sans, serif, mono };

std::string_view rawValue(FontCategory category);
std::string_view displayName(FontCategory category);
std::optional<FontCategory> fontCategoryFromRawValue(std::string_view text);
const std::vector<FontCategory> &allFontCategories();

struct FontFace {
  // One variable font file per style.
  struct Variable {
    std::string folder;
    std::string upright;
    std::optional<std::string> italic;
    friend bool operator==(const Variable &, const Variable &) = default;
  };
  // One static file per CSS weight.
  struct Statics {
    std::string folder;
    std::map<int, std::string> weights;
    std::map<int, std::string> italics;
    friend bool operator==(const Statics &, const Statics &) = default;
  };
  // A system design: "default", "serif" or "monospaced".
  struct System {
    std::string design;
    friend bool operator==(const System &, const System &) = default;
  };
  using Source = std::variant<Variable, Statics, System>;

  std::string id;  // stable key: lower case, words joined by "-"
  std::string displayName;
  FontCategory category;
  Source source;

  bool hasItalic() const;

  friend bool operator==(const FontFace &, const FontFace &) = default;
};

struct FontCatalog {
  static const std::vector<FontFace> &faces();
  static constexpr std::string_view defaultPage = "geist";
  static constexpr std::string_view defaultCode = "geist-mono";
  static constexpr std::string_view defaultUI = "funnel-sans";

  static const FontFace *face(std::string_view id);
  // fallbackID must be a catalogue id.
  static const FontFace &face(std::string_view id, std::string_view fallbackID);
  static std::vector<FontFace> faces(const std::set<FontCategory> &categories);

  // The folder holding one subfolder per file-based face. Set it before the
  // first page is made; changing it empties the font caches.
  static std::optional<std::string> directory();
  static void setDirectory(std::optional<std::string> folder);

  // Never fails while the system has any font: a face without its files is
  // drawn with the system face of its category. Fonts made from the face's
  // own files (and system faces) are cached for the process.
  static text::Font font(const FontFace &face, double size, int weight, bool italic);
  // x-height as a fraction of the point size (0.52 when the face reports none).
  static double xHeightRatio(const FontFace &face);
  // Brings a face's x-height to that of "geist", clamped to 0.9 ... 1.3.
  static double sizeFactor(const FontFace &face);
  static constexpr text::FontMatrix obliqueMatrix = text::obliqueMatrix;

  // Whether font is a system substitute for a file-based face (its files
  // were not found), rather than the face itself.
  static bool isStandIn(const text::Font &font, const FontFace &face);
  // The weight a system face is asked for: light 300 below 350, regular,
  // medium, semibold, bold, and heavy 800 from 750.
  static int systemWeight(int weight);
};

}  // namespace lumard

template <>
struct std::hash<lumard::FontFace> {
  std::size_t operator()(const lumard::FontFace &face) const noexcept {
    return std::hash<std::string>{}(face.id);
  }
};
