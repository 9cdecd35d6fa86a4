/*
 * Builds math fonts from a face and its MATH table, shares them by quarter-point size, and answers
 * glyph, metric and stretched-assembly questions in points. `at` takes the shared table from its
 * slot and has `make` derive the script faces; the result goes into a locked, process-wide map. A
 * font draws a serial when constructed, and the thread-local arrays behind `glyph`, `metrics` and
 * `glyphWithMetrics` compare serials before using a slot, so a hit there takes no lock.
 */
#include "engine/math/MathFont.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "engine/style/FontCatalog.h"

namespace lumard {
namespace {

// Tested before an insert, so the map can reach 65 fonts before the next new size empties it.
constexpr size_t cacheLimit = 64;
constexpr int maxCopies = 199;

struct FontCache {
  std::mutex mutex;
  std::unordered_map<double, std::shared_ptr<const MathFont>> fonts;
};

FontCache &fontCache() {
  static FontCache cache;
  return cache;
}

MathTableSlot &sharedSlot() {
  static MathTableSlot slot;
  return slot;
}

// Glyphs and metrics met last on this thread, by font: formulas ask for
// the same few glyphs over and over, and the font's own look-ups go
// through HarfBuzz and a lock. Text fonts and math fonts are keyed by
// serials, never reused, so a slot holds no font and is plain data.
constexpr size_t recentSlots = 512;

// Multiplying carries the low bits upwards, and the shift by 40 keeps the top 24 bits, where they
// are mixed best. Two keys can still share a slot, so callers compare the whole key and overwrite
// on a mismatch.
size_t slotOf(uint64_t serial, uint32_t key) {
  return size_t(((key ^ (serial << 20) ^ serial) * 0x9E3779B97F4A7C15ull) >> 40) % recentSlots;
}

// Starts at 1, since 0 marks an empty slot. Relaxed order is enough: only uniqueness matters, and
// no other data is published through the counter.
uint64_t nextSerial() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

struct RecentGlyph {
  uint64_t serial = 0;  // 0: empty
  char32_t scalar = 0;
  std::optional<uint16_t> glyph;
};

// With 8-byte doubles the members take 56 bytes, so aligning to 64 keeps a slot within one cache
// line of the common size.
struct alignas(64) RecentMetrics {
  uint64_t serial = 0;  // 0: empty
  uint64_t math = 0;
  uint16_t glyph = 0;
  MathFont::GlyphMetrics metrics;
};

struct alignas(64) RecentCharacter {
  uint64_t serial = 0;  // 0: empty
  uint64_t math = 0;
  char32_t scalar = 0;
  bool found = false;
  MathFont::GlyphWithMetrics glyph;
};

// 70 gives 0.7; zero or a negative percentage, which would leave a script font without a usable
// size, gives the fallback.
double percentOr(int32_t percent, double fallback) {
  const double factor = percent / 100.0;
  return factor > 0 ? factor : fallback;
}

}  // namespace

double quarterPoints(double size) { return std::round(size * 4) * 0.25; }

// Threads that arrive before the first result is stored may each run `load`, and the last to
// finish sets the table kept. `loaded_` is separate from the pointer so that a null result also
// counts as an answer.
std::shared_ptr<const MathTable> MathTableSlot::get(const std::function<std::shared_ptr<const MathTable>()> &load) {
  {
    std::lock_guard lock(mutex_);
    if (loaded_) return table_;
  }
  std::shared_ptr<const MathTable> made = load();
  std::lock_guard lock(mutex_);
  loaded_ = true;
  table_ = made;
  return table_;
}

std::shared_ptr<const MathTable> MathFont::loadTable(const std::string &face) {
  const std::optional<text::Font> font = text::Font::named(face, 12);
  // Only an exact PostScript name is accepted, so a substitute face cannot supply its table under
  // this name.
  if (!font || font->postScriptName() != face) return nullptr;
  std::optional<MathTable> table = MathTable::read(*font);
  return table ? std::make_shared<const MathTable>(std::move(*table)) : nullptr;
}

std::shared_ptr<const MathTable> MathFont::table() {
  return sharedSlot().get([] {
    // The math face is bundled beside the catalogue's faces, not in it.
    if (std::optional<std::string> folder = FontCatalog::directory()) text::registerFonts(*folder + "/STIXTwoMath");
    return loadTable(faceName);
  });
}

std::shared_ptr<const MathFont> MathFont::make(double size, std::shared_ptr<const MathTable> table,
                                               const std::string &face) {
  // Requiring the full set of constants here keeps later indexing by constant, in `value` as well,
  // within range.
  if (!table || table->constants.size() != size_t(MathTable::constantCount)) return nullptr;
  std::optional<text::Font> base = text::Font::named(face, size);
  if (!base) return nullptr;
  // At size 10, a table value of 70 gives a 7-point script face; both factors apply to the text
  // size, not one on top of the other.
  const double scriptSize = size * percentOr((*table)[MathTable::scriptPercentScaleDown], 0.7);
  const double scriptScriptSize = size * percentOr((*table)[MathTable::scriptScriptPercentScaleDown], 0.5);
  const text::Tag ssty = text::makeTag("ssty");
  text::Font script = base->withSize(scriptSize).withFeatures({{ssty, 1}});
  text::Font scriptScript = base->withSize(scriptScriptSize).withFeatures({{ssty, 2}});
  return std::make_shared<const MathFont>(size, *base, std::move(script), std::move(scriptScript), std::move(table));
}

std::shared_ptr<const MathFont> MathFont::twin(const MathFont &font, unsigned worker) {
  // Instances are shared by face, size and features: a feature no face
  // has (it changes no glyph, advance or bound) keeps the twins apart.
  const text::Feature apart{text::makeTag("LWRK"), worker + 1};
  // The tag is added to the features already present, so the script faces keep their "ssty"
  // setting.
  const auto own = [&](const text::Font &face) {
    std::vector<text::Feature> features = face.features();
    features.push_back(apart);
    return face.withFeatures(std::move(features));
  };
  return std::make_shared<const MathFont>(font.size, own(font.text), own(font.script), own(font.scriptScript),
                                          font.mathTable);
}

std::shared_ptr<const MathFont> MathFont::at(double size) {
  // The font is made at the rounded size, so requests that share a key get the same size whichever
  // came first.
  const double key = quarterPoints(size);
  FontCache &cache = fontCache();
  {
    std::lock_guard lock(cache.mutex);
    auto found = cache.fonts.find(key);
    if (found != cache.fonts.end()) return found->second;
  }
  // The lock is not held while the table loads and the font is made. Two threads may therefore
  // make the same size; both fonts work, and the later one stays in the map.
  std::shared_ptr<const MathTable> shared = table();
  if (!shared) return nullptr;
  std::shared_ptr<const MathFont> font = make(key, std::move(shared));
  if (!font) return nullptr;
  std::lock_guard lock(cache.mutex);
  // Clearing drops only the map's references; fonts still held by callers live on.
  if (cache.fonts.size() > cacheLimit) cache.fonts.clear();
  cache.fonts.insert_or_assign(key, font);
  return font;
}

size_t MathFont::cachedCount() {
  FontCache &cache = fontCache();
  std::lock_guard lock(cache.mutex);
  return cache.fonts.size();
}

// The later initialisers read the members, not the parameters, which have been moved from by then.
// This relies on `text`, `script` and `scriptScript` being declared before `unitsPerEm` and
// `sizes`. The floor of 1 keeps the scaling from dividing by zero.
MathFont::MathFont(double size_, text::Font text_, text::Font script_, text::Font scriptScript_,
                   std::shared_ptr<const MathTable> table_)
    : size(size_),
      text(std::move(text_)),
      script(std::move(script_)),
      scriptScript(std::move(scriptScript_)),
      mathTable(std::move(table_)),
      unitsPerEm(std::max(1u, text.unitsPerEm())),
      serial(nextSerial()),
      sizes{text.size(), script.size(), scriptScript.size()} {}

double MathFont::value(MathTable::Constant constant, MathStyle style) const {
  return double((*mathTable)[constant]) * sizeFor(style) / unitsPerEm;
}

// The key needs this font's serial as well as the face's, because the italic correction comes from
// this font's table. Ascent and descent are distances from the baseline, never negative: a glyph
// lying wholly above it has descent 0.
MathFont::GlyphMetrics MathFont::metrics(uint16_t glyph, const text::Font &font) const {
  thread_local std::array<RecentMetrics, recentSlots> recent;
  const uint64_t fontSerial = font.serial();
  RecentMetrics &slot = recent[slotOf(fontSerial, glyph)];
  if (slot.serial == fontSerial && slot.math == serial && slot.glyph == glyph) return slot.metrics;
  GlyphMetrics m;
  m.advance = font.advance(glyph);
  const graphics::Rect bounds = font.bounds(glyph);
  if (!bounds.isEmpty()) {
    m.ascent = std::max(bounds.maxY(), 0.0);
    m.descent = std::max(-bounds.minY(), 0.0);
  }
  auto italic = mathTable->italicCorrections.find(glyph);
  if (italic != mathTable->italicCorrections.end()) m.italic = scaled(italic->second, font);
  slot = {fontSerial, serial, glyph, m};
  return m;
}

std::optional<uint16_t> MathFont::glyph(char32_t scalar, const text::Font &font) {
  thread_local std::array<RecentGlyph, recentSlots> recent;
  const uint64_t serial = font.serial();
  RecentGlyph &slot = recent[slotOf(serial, uint32_t(scalar))];
  if (slot.serial == serial && slot.scalar == scalar) return slot.glyph;
  std::optional<text::Glyph> g = font.glyph(scalar);
  // Glyph 0 is the font's "missing" glyph, so it counts as not found. The miss is stored too, and
  // repeated requests for it stay cheap.
  std::optional<uint16_t> found = g && *g != 0 ? std::optional<uint16_t>(*g) : std::nullopt;
  slot = {serial, scalar, found};
  return found;
}

const MathFont::GlyphWithMetrics *MathFont::glyphWithMetrics(char32_t scalar, const text::Font &font) const {
  thread_local std::array<RecentCharacter, recentSlots> recent;
  const uint64_t fontSerial = font.serial();
  RecentCharacter &slot = recent[slotOf(fontSerial, uint32_t(scalar))];
  if (slot.serial != fontSerial || slot.math != serial || slot.scalar != scalar) {
    const std::optional<uint16_t> g = glyph(scalar, font);
    slot = {fontSerial, serial, scalar, g.has_value(), g ? GlyphWithMetrics{*g, metrics(*g, font)} : GlyphWithMetrics{}};
  }
  return slot.found ? &slot.glyph : nullptr;
}

// Repeats the extenders until the parts can span `length`, then spreads the surplus over the
// joints as extra overlap. Without an extender, or without parts, there is no result. If
// `maxCopies` is not enough, the longest try is returned, shorter than asked.
std::optional<MathFont::Stretched> MathFont::assemble(const std::vector<MathTable::Part> &parts,
                                                      const text::Font &font, double length) const {
  if (std::none_of(parts.begin(), parts.end(), [](const MathTable::Part &p) { return p.isExtender; })) return std::nullopt;
  const double o = scaled(mathTable->minConnectorOverlap, font);
  std::vector<const MathTable::Part *> chosen;
  double sum = 0;
  for (int r = 0; r <= maxCopies; ++r) {
    chosen.clear();
    sum = 0;
    for (const MathTable::Part &p : parts) {
      const int copies = p.isExtender ? std::max(r, 1) : 1;
      for (int c = 0; c < copies; ++c) {
        chosen.push_back(&p);
        sum += scaled(p.fullAdvance, font);
      }
    }
    // The right side is the longest span, with each joint at minimum overlap. For three parts of
    // 10, the middle one an extender, overlap 1 and length 40: two copies reach 37, three reach 46
    // and end the loop.
    if (length <= sum - o * double(chosen.size() - 1)) break;
  }
  const size_t n = chosen.size();
  // The overlap that would hit the length exactly, here (50 - 40) / 4 = 2.5.
  const double g = n >= 2 ? std::max(o, (sum - length) / double(n - 1)) : std::max(o, 0.0);
  Stretched out;
  double position = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) {
      const double connectors = std::min(scaled(chosen[i - 1]->endConnector, font), scaled(chosen[i]->startConnector, font));
      // Connectors shorter than that overlap limit it, so the assembly then comes out somewhat
      // longer than asked.
      position -= std::min(std::max(connectors, o), g);
    }
    out.parts.emplace_back(chosen[i]->glyph, position);
    position += scaled(chosen[i]->fullAdvance, font);
  }
  out.length = position;
  return out;
}

}  // namespace lumard
