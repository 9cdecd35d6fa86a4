/*
 * Turns a face from a fixed list, a size, a weight and an italic flag into a font. A request first
 * looks in a process-wide font cache; on a miss the face's source decides the way: files are
 * opened from the fonts folder, through a second cache of opened files, and system designs go to
 * the platform. A file that can't be opened leads to a system font of the same category, which is
 * handed out but not cached. Changing the folder raises a generation number and then empties both
 * caches.
 */
#include "engine/style/FontCatalog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace lumard {
namespace {

using text::Font;
using text::FontFileRef;

// Without an italic file the face can still be set in italics: resolve() slants the upright one.
FontFace variable(std::string id, std::string name, FontCategory category, std::string folder, std::string upright,
                  std::optional<std::string> italic) {
  return {std::move(id), std::move(name), category,
          FontFace::Variable{std::move(folder), std::move(upright), std::move(italic)}};
}

FontFace statics(std::string id, std::string name, FontCategory category, std::string folder,
                 std::map<int, std::string> weights, std::map<int, std::string> italics = {}) {
  return {std::move(id), std::move(name), category,
          FontFace::Statics{std::move(folder), std::move(weights), std::move(italics)}};
}

FontFace system(std::string id, std::string name, FontCategory category, std::string design) {
  return {std::move(id), std::move(name), category, FontFace::System{std::move(design)}};
}

// The order here is the order faces() hands out. Ids must be unique, since a repeated one could
// not be looked up and would share the other's cached fonts. "geist" must stay, because face() and
// sizeFactor() rely on finding it.
std::vector<FontFace> makeFaces() {
  using C = FontCategory;
  return {
      statics("geist", "Geist", C::sans, "Geist",
              {{400, "Geist-Regular.ttf"}, {500, "Geist-Medium.ttf"}, {600, "Geist-SemiBold.ttf"}}),
      variable("public-sans", "Public Sans", C::sans, "PublicSans", "PublicSans[wght].ttf",
               "PublicSans-Italic[wght].ttf"),
      variable("source-sans", "Source Sans 3", C::sans, "SourceSans3", "SourceSans3[wght].ttf",
               "SourceSans3-Italic[wght].ttf"),
      variable("noto-sans", "Noto Sans", C::sans, "NotoSans", "NotoSans[wdth,wght].ttf",
               "NotoSans-Italic[wdth,wght].ttf"),
      variable("dm-sans", "DM Sans", C::sans, "DMSans", "DMSans[opsz,wght].ttf", "DMSans-Italic[opsz,wght].ttf"),
      variable("inter", "Inter", C::sans, "Inter", "Inter[opsz,wght].ttf", "Inter-Italic[opsz,wght].ttf"),
      variable("plus-jakarta-sans", "Plus Jakarta Sans", C::sans, "PlusJakartaSans", "PlusJakartaSans[wght].ttf",
               "PlusJakartaSans-Italic[wght].ttf"),
      variable("funnel-sans", "Funnel Sans", C::sans, "FunnelSans", "FunnelSans[wght].ttf",
               "FunnelSans-Italic[wght].ttf"),
      variable("reddit-sans", "Reddit Sans", C::sans, "RedditSans", "RedditSans[wght].ttf",
               "RedditSans-Italic[wght].ttf"),
      variable("space-grotesk", "Space Grotesk", C::sans, "SpaceGrotesk", "SpaceGrotesk[wght].ttf", std::nullopt),
      variable("nunito", "Nunito", C::sans, "Nunito", "Nunito[wght].ttf", "Nunito-Italic[wght].ttf"),
      variable("manrope", "Manrope", C::sans, "Manrope", "Manrope[wght].ttf", std::nullopt),
      variable("figtree", "Figtree", C::sans, "Figtree", "Figtree[wght].ttf", "Figtree-Italic[wght].ttf"),
      variable("instrument-sans", "Instrument Sans", C::sans, "InstrumentSans", "InstrumentSans[wdth,wght].ttf",
               "InstrumentSans-Italic[wdth,wght].ttf"),
      system("sf-pro", "SF Pro (System)", C::sans, "default"),
      system("new-york", "New York (System)", C::serif, "serif"),
      variable("playfair", "Playfair Display", C::serif, "PlayfairDisplay", "PlayfairDisplay[wght].ttf",
               "PlayfairDisplay-Italic[wght].ttf"),
      variable("noto-serif", "Noto Serif", C::serif, "NotoSerif", "NotoSerif[wdth,wght].ttf",
               "NotoSerif-Italic[wdth,wght].ttf"),
      variable("cormorant", "Cormorant", C::serif, "Cormorant", "Cormorant[wght].ttf", "Cormorant-Italic[wght].ttf"),
      variable("eb-garamond", "EB Garamond", C::serif, "EBGaramond", "EBGaramond[wght].ttf",
               "EBGaramond-Italic[wght].ttf"),
      variable("newsreader", "Newsreader", C::serif, "Newsreader", "Newsreader[opsz,wght].ttf",
               "Newsreader-Italic[opsz,wght].ttf"),
      statics("cardo", "Cardo", C::serif, "Cardo", {{400, "Cardo-Regular.ttf"}, {700, "Cardo-Bold.ttf"}},
              {{400, "Cardo-Italic.ttf"}}),
      variable("libre-baskerville", "Libre Baskerville", C::serif, "LibreBaskerville",
               "LibreBaskerville[wght].ttf", "LibreBaskerville-Italic[wght].ttf"),
      statics("neuton", "Neuton", C::serif, "Neuton", {{400, "Neuton-Regular.ttf"}, {700, "Neuton-Bold.ttf"}},
              {{400, "Neuton-Italic.ttf"}}),
      variable("podkova", "Podkova", C::serif, "Podkova", "Podkova[wght].ttf", std::nullopt),
      statics("geist-mono", "Geist Mono", C::mono, "GeistMono",
              {{400, "GeistMono-Regular.ttf"}, {500, "GeistMono-Medium.ttf"}}),
      variable("jetbrains-mono", "JetBrains Mono", C::mono, "JetBrainsMono", "JetBrainsMono[wght].ttf",
               "JetBrainsMono-Italic[wght].ttf"),
      variable("inconsolata", "Inconsolata", C::mono, "Inconsolata", "Inconsolata[wdth,wght].ttf", std::nullopt),
      statics("space-mono", "Space Mono", C::mono, "SpaceMono",
              {{400, "SpaceMono-Regular.ttf"}, {700, "SpaceMono-Bold.ttf"}},
              {{400, "SpaceMono-Italic.ttf"}, {700, "SpaceMono-BoldItalic.ttf"}}),
      variable("spline-sans-mono", "Spline Sans Mono", C::mono, "SplineSansMono", "SplineSansMono[wght].ttf",
               "SplineSansMono-Italic[wght].ttf"),
      variable("cascadia-code", "Cascadia Code", C::mono, "CascadiaCode", "CascadiaCode[wght].ttf",
               "CascadiaCode-Italic[wght].ttf"),
      variable("victor-mono", "Victor Mono", C::mono, "VictorMono", "VictorMono[wght].ttf",
               "VictorMono-Italic[wght].ttf"),
      system("sf-mono", "SF Mono (System)", C::mono, "monospaced"),
  };
}

// What a cached font depends on, apart from the folder. The face counts by id alone, so two faces
// with one id but different sources would share an entry.
struct Key {
  std::string face;
  double size;
  int weight;
  bool italic;
  friend bool operator==(const Key &, const Key &) = default;
};

struct KeyHash {
  std::size_t operator()(const Key &key) const noexcept {
    // Equal keys must hash alike, and == on doubles treats both zeros as equal although their bits
    // differ.
    double size = key.size == 0 ? 0.0 : key.size;  // +0 and -0 alike
    std::size_t h = std::hash<std::string>{}(key.face);
    for (std::size_t part : {std::hash<double>{}(size), std::hash<int>{}(key.weight), std::size_t(key.italic)}) {
      h ^= part + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    }
    return h;
  }
};

// Process-wide catalogue state. Each lock guards one map and is held only for
// one look-up or store; fonts are made and files read outside the locks.
struct State {
  // May be taken while fontLock or descriptorLock is held, as the stores do to check the
  // generation. The reverse order could deadlock, so setDirectory() releases this lock before it
  // takes the others.
  std::mutex directoryLock;
  std::optional<std::string> directory;
  // Bumped when the directory changes, so a font resolved against the old
  // folder is not stored after the caches were emptied.
  uint64_t generation = 0;

  std::mutex fontLock;
  std::unordered_map<Key, Font, KeyHash> fonts;

  std::mutex descriptorLock;
  std::unordered_map<std::string, FontFileRef> descriptors;
  // Full folder paths already passed to registerFonts(). Guarded by descriptorLock, and kept when
  // the directory changes, so returning to an earlier folder does not register it again.
  std::set<std::string> registeredFolders;
};

State &state() {
  static State s;
  return s;
}

std::pair<std::optional<std::string>, uint64_t> currentDirectory() {
  State &s = state();
  std::lock_guard lock(s.directoryLock);
  return {s.directory, s.generation};
}

// The font file folder/file under the directory, opened and registered once.
FontFileRef descriptor(const std::string &folder, const std::string &file) {
  State &s = state();
  std::string key = folder + "/" + file;
  {
    std::lock_guard lock(s.descriptorLock);
    auto it = s.descriptors.find(key);
    if (it != s.descriptors.end()) return it->second;
  }
  auto [directory, generation] = currentDirectory();
  // Neither a missing directory nor a failed open is remembered, so the next call tries again.
  if (!directory) return nullptr;
  std::string folderPath = *directory + "/" + folder;
  FontFileRef ref = text::FontFile::open(folderPath + "/" + file);
  if (!ref) return nullptr;
  bool firstInFolder;
  {
    std::lock_guard lock(s.descriptorLock);
    // The generation is compared while descriptorLock is held. If it is unchanged, a directory
    // change that follows must wait for this lock before clearing, and so removes this entry too.
    if (currentDirectory().second == generation) s.descriptors[key] = ref;
    firstInFolder = s.registeredFolders.insert(folderPath).second;
  }
  // Makes the folder's faces known by name and to fallback.
  if (firstInFolder) text::registerFonts(folderPath);
  return ref;
}

// Any design but the two named ones gives sans-serif, "default" included. The weight is first
// rounded to a system step. If the platform has no font to give, the exception passes through
// font() to its caller.
Font systemFont(const std::string &design, double size, int weight, bool italic) {
  const char *family = design == "monospaced" ? "monospace" : design == "serif" ? "serif" : "sans-serif";
  std::optional<Font> font = text::Font::system(family, size, FontCatalog::systemWeight(weight), italic);
  if (!font) throw std::runtime_error("No system font is installed");
  return *font;
}

Font fallback(const FontFace &face, double size, int weight, bool italic) {
  switch (face.category) {
    case FontCategory::serif: return systemFont("serif", size, weight, italic);
    case FontCategory::mono: return systemFont("monospaced", size, weight, italic);
    case FontCategory::sans: break;
  }
  return systemFont("default", size, weight, italic);
}

Font resolve(const FontFace &face, double size, int weight, bool italic) {
  if (const auto *v = std::get_if<FontFace::Variable>(&face.source)) {
    const std::string &file = italic && v->italic ? *v->italic : v->upright;
    FontFileRef ref = descriptor(v->folder, file);
    if (!ref) return fallback(face, size, weight, italic);
    // Weight and optical size follow the request; other axes stay at default.
    Font font = Font::fromFile(ref, size).withWeight(weight);
    // The slant is added only where no italic file is listed; on a real italic it would lean the
    // letters twice.
    return italic && !v->italic ? font.withMatrix(FontCatalog::obliqueMatrix) : font;
  }
  if (const auto *s = std::get_if<FontFace::Statics>(&face.source)) {
    // A face with any italic file uses only those for italics, even if an upright weight is
    // closer: Cardo asked for 700 italic gives its 400 italic rather than a slanted bold.
    const auto &table = italic && !s->italics.empty() ? s->italics : s->weights;
    if (table.empty()) return fallback(face, size, weight, italic);
    auto nearest = table.begin();
    for (auto it = std::next(table.begin()); it != table.end(); ++it) {
      // The strict comparison keeps the earlier, lighter weight on a tie. With files for 400 and
      // 700, 550 lies 150 from both and gives 400, while 600 gives 700.
      if (std::abs(it->first - weight) < std::abs(nearest->first - weight)) nearest = it;
    }
    FontFileRef ref = descriptor(s->folder, nearest->second);
    if (!ref) return fallback(face, size, weight, italic);
    // A static file has its weight drawn in, so none is set here: Geist at 700 comes out as its
    // 600 file.
    Font font = Font::fromFile(ref, size);
    return italic && s->italics.empty() ? font.withMatrix(FontCatalog::obliqueMatrix) : font;
  }
  return systemFont(std::get<FontFace::System>(face.source).design, size, weight, italic);
}

bool endsWith(std::string_view text, std::string_view suffix) {
  // The size test must come first: with a longer suffix the subtraction would wrap round and
  // substr() would throw.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string_view rawValue(FontCategory category) {
  switch (category) {
    case FontCategory::serif: return "serif";
    case FontCategory::mono: return "mono";
    case FontCategory::sans: break;
  }
  return "sans";
}

std::string_view displayName(FontCategory category) {
  switch (category) {
    case FontCategory::serif: return "Serif";
    case FontCategory::mono: return "Monospaced";
    case FontCategory::sans: break;
  }
  return "Sans";
}

// Matches the exact text of rawValue(), case included: "mono" is found, "Mono" and "Monospaced"
// are not. A new category has to be in allFontCategories() to be found here.
std::optional<FontCategory> fontCategoryFromRawValue(std::string_view text) {
  for (FontCategory category : allFontCategories()) {
    if (rawValue(category) == text) return category;
  }
  return std::nullopt;
}

const std::vector<FontCategory> &allFontCategories() {
  static const std::vector<FontCategory> all = {FontCategory::sans, FontCategory::serif, FontCategory::mono};
  return all;
}

// Tells whether the face has italics of its own, not whether it can be set in italics, since
// resolve() slants the faces that answer false. System faces answer true.
bool FontFace::hasItalic() const {
  if (const auto *v = std::get_if<Variable>(&source)) return v->italic.has_value();
  if (const auto *s = std::get_if<Statics>(&source)) return !s->italics.empty();
  return true;
}

const std::vector<FontFace> &FontCatalog::faces() {
  static const std::vector<FontFace> all = makeFaces();
  return all;
}

const FontFace *FontCatalog::face(std::string_view id) {
  // The keys are views into the ids held by faces(), whose static vector is never changed, so they
  // stay valid.
  static const std::unordered_map<std::string_view, const FontFace *> byID = [] {
    std::unordered_map<std::string_view, const FontFace *> map;
    for (const FontFace &face : faces()) map.emplace(face.id, &face);
    return map;
  }();
  auto it = byID.find(id);
  return it == byID.end() ? nullptr : it->second;
}

// Tries the id, then the fallback, then "geist". The reference points into the static list, so
// callers may keep it.
const FontFace &FontCatalog::face(std::string_view id, std::string_view fallbackID) {
  if (const FontFace *found = face(id)) return *found;
  const FontFace *fallback = face(fallbackID);
  // Callers pass catalogue ids as fallbacks; keep working if one does not.
  return fallback ? *fallback : *face(defaultPage);
}

std::vector<FontFace> FontCatalog::faces(const std::set<FontCategory> &categories) {
  std::vector<FontFace> result;
  for (const FontFace &face : faces()) {
    if (categories.count(face.category)) result.push_back(face);
  }
  return result;
}

std::optional<std::string> FontCatalog::directory() { return currentDirectory().first; }

// The generation goes up before the caches are emptied. The other way round, a font from the old
// folder could be stored between the two steps and stay. Without a folder, file-based faces get
// system fonts.
void FontCatalog::setDirectory(std::optional<std::string> folder) {
  State &s = state();
  {
    std::lock_guard lock(s.directoryLock);
    if (s.directory == folder) return;
    s.directory = std::move(folder);
    ++s.generation;
  }
  // Fonts and files found under the old folder no longer stand for their faces.
  {
    std::lock_guard lock(s.descriptorLock);
    s.descriptors.clear();
  }
  std::lock_guard lock(s.fontLock);
  s.fonts.clear();
}

// Each limit lies halfway between two steps, so a weight goes to the nearest one, and on a tie to
// the heavier: 520 becomes 500, 450 becomes 500 and 900 becomes 800.
int FontCatalog::systemWeight(int weight) {
  if (weight < 350) return 300;
  if (weight < 450) return 400;
  if (weight < 550) return 500;
  if (weight < 650) return 600;
  if (weight < 750) return 700;
  return 800;
}

text::Font FontCatalog::font(const FontFace &face, double size, int weight, bool italic) {
  State &s = state();
  Key key{face.id, size, weight, italic};
  {
    std::lock_guard lock(s.fontLock);
    auto it = s.fonts.find(key);
    if (it != s.fonts.end()) return it->second;
  }
  // Read before resolving, so that a directory change during the work shows up in the comparison
  // below.
  uint64_t generation = currentDirectory().second;
  Font font = resolve(face, size, weight, italic);
  // A system substitute is not stored, so a later call (after the directory
  // is set) tries the files again.
  // Sizes that are not numbers never match a key, so storing them would only
  // grow the cache.
  if (std::isfinite(size) && !isStandIn(font, face)) {
    std::lock_guard lock(s.fontLock);
    if (currentDirectory().second == generation) s.fonts.insert_or_assign(std::move(key), font);
  }
  return font;
}

double FontCatalog::xHeightRatio(const FontFace &face) {
  // Measured at 100 points, so an x-height of 53 gives 0.53. Values up to 1, and not-a-number,
  // count as no report.
  double xHeight = font(face, 100, 400, false).xHeight();
  return xHeight > 1 ? xHeight / 100 : 0.52;
}

double FontCatalog::sizeFactor(const FontFace &face) {
  // The parameter hides the function face(), hence the qualified call. If "geist" measured 0.53
  // and this face 0.40, the factor 1.325 would be cut to 1.3. xHeightRatio() never returns zero,
  // so the division is defined.
  double factor = xHeightRatio(*FontCatalog::face(defaultPage)) / xHeightRatio(face);
  if (!(factor >= 0.9)) return 0.9;  // also when not a number
  return std::min(factor, 1.3);
}

// Judged by the path of the font's file, which must end in the face's folder and one of its files.
// The leading slash stops a folder whose name merely ends the same way from matching.
bool FontCatalog::isStandIn(const text::Font &font, const FontFace &face) {
  auto fromFolder = [&](const std::string &folder, const std::string &file) {
    return endsWith(font.file().path(), "/" + folder + "/" + file);
  };
  if (const auto *v = std::get_if<FontFace::Variable>(&face.source)) {
    return !(fromFolder(v->folder, v->upright) || (v->italic && fromFolder(v->folder, *v->italic)));
  }
  if (const auto *s = std::get_if<FontFace::Statics>(&face.source)) {
    for (const auto *table : {&s->weights, &s->italics}) {
      for (const auto &[weight, file] : *table) {
        if (fromFolder(s->folder, file)) return false;
      }
    }
    return true;
  }
  // A system face has no files to miss, so its font is the face itself and may be cached.
  return false;
}

}  // namespace lumard
