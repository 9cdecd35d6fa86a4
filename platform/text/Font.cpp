/*
 * Makes immutable font instances on HarfBuzz and answers for their glyphs, metrics and tables.
 * Faces come from a path, from the registered fonts or from a fontconfig match; make then hands
 * out a shared Data from a process-wide table or builds a new one. After that only the glyph
 * bounds in a Data change, under its own mutex and behind a small cache per thread. Lengths come
 * back from HarfBuzz at 1024 units per point. The glyph matrix is applied here, to outlines and
 * bounds, not inside the HarfBuzz font.
 */
#include "platform/text/Font.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace lumard::text {

// State shared by the copies of a Font. make fills it before other threads can see it, so the
// plain fields need no lock; bounds grows later from const methods, hence mutable and boundsMutex.
struct Font::Data {
  FontFileRef file;
  double size = 0;
  std::vector<Variation> variations;
  std::optional<double> weight;  // set when the variations follow a weight request
  std::vector<Feature> features;
  FontMatrix matrix;
  hb_font_t* hb = nullptr;
  std::string cairoVariations;
  FontMetrics metrics;
  // Ink bounds by glyph, measured once: a CFF face's extents run its
  // charstrings, far dearer than a look-up, and math asks for the same
  // glyphs over and over.
  mutable std::mutex boundsMutex;
  mutable std::unordered_map<Glyph, graphics::Rect> bounds;
  // Names this font in the per-thread front cache of `bounds`; never reused,
  // so an entry left by a freed font cannot answer for a new one at its address.
  const uint64_t serial = nextSerial();

  // Counts from 1, since serial 0 marks an empty BoundsEntry. Relaxed order is enough because the
  // numbers need only differ.
  static uint64_t nextSerial() {
    static std::atomic<uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
  }

  Data() = default;
  Data(const Data&) = delete;
  ~Data() {
    if (hb) hb_font_destroy(hb);
  }
};

namespace {

// Unpacks the bytes from the highest down, so the tag made from "wght" gives "wght" again.
std::string tagName(Tag tag) {
  char name[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0};
  return name;
}

double fromUnits(hb_position_t value) { return value / harfBuzzUnitsPerPoint; }

// Gives one clamped value per axis, so a face without axes yields an empty list. Weight 950 on a
// wght axis of 100 to 900 becomes 900; size 12 on an opsz axis starting at 14 becomes 14.
std::vector<Variation> weightVariations(const FontFile& file, double weight, double size) {
  std::vector<Variation> result;
  for (const VariationAxis& axis : file.axes()) {
    double value = axis.defaultValue;
    if (axis.tag == makeTag("wght")) value = weight;
    if (axis.tag == makeTag("opsz")) value = size;
    result.push_back({axis.tag, std::min(std::max(value, axis.minimum), axis.maximum)});
  }
  return result;
}

// Metrics as the platform text stack conventionally reports them: ascent, descent and leading from 'hhea'
// (or OS/2's typographic values when its USE_TYPO_METRICS bit asks for them:
// that is HarfBuzz's rule), so line heights match the font's design for
// Mac-style line spacing; x-height and cap height from OS/2 (sxHeight,
// sCapHeight), measured from the glyphs 'x' and 'H' when the table lacks them;
// the underline from 'post'.
FontMetrics readMetrics(hb_font_t* font, unsigned unitsPerEm) {
  FontMetrics m;
  hb_position_t value = 0;
  // These three keep their default 0 when the font lacks the metric; the _with_fallback calls
  // below always give a value.
  if (hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &value)) m.ascent = fromUnits(value);
  if (hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &value)) m.descent = -fromUnits(value);
  if (hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP, &value)) m.leading = fromUnits(value);
  hb_ot_metrics_get_position_with_fallback(font, HB_OT_METRICS_TAG_X_HEIGHT, &value);
  m.xHeight = fromUnits(value);
  hb_ot_metrics_get_position_with_fallback(font, HB_OT_METRICS_TAG_CAP_HEIGHT, &value);
  m.capHeight = fromUnits(value);
  // 'post' underline position is the centre of the line, y up.
  hb_ot_metrics_get_position_with_fallback(font, HB_OT_METRICS_TAG_UNDERLINE_SIZE, &value);
  m.underlineThickness = std::max(fromUnits(value), 0.0);
  hb_ot_metrics_get_position_with_fallback(font, HB_OT_METRICS_TAG_UNDERLINE_OFFSET, &value);
  // Turns the centre into the top edge and flips to y down: a centre at -1.5 with thickness 1
  // gives 1.5 - 0.5 = 1 point below the baseline.
  m.underlinePosition = -fromUnits(value) - m.underlineThickness / 2;
  m.leading = std::max(m.leading, 0.0);
  m.unitsPerEm = unitsPerEm;
  return m;
}

}  // namespace

Font Font::make(FontFileRef file, double size, std::vector<Variation> variations, std::optional<double> weight,
                std::vector<Feature> features, FontMatrix matrix) {
  // Written as a negated test so that NaN is caught along with zero and negative sizes. A NaN size
  // would never compare equal in the instance look-up.
  if (!(size > 0) || !std::isfinite(size)) size = 0.01;
  // A weight request replaces the variations passed in. Working it out here, for the new size and
  // before the key, makes opsz follow withSize and lets the look-up compare final values.
  if (weight) variations = weightVariations(*file, *weight, size);
  // Instances are made once per (file, size, variations, weight, features,
  // matrix) and shared: a HarfBuzz font and its metrics are dear to set up,
  // the glyph bounds it gathers are worth keeping, and callers resize the
  // same few faces over and over. Emptied whole past its limit.
  struct Instances {
    std::mutex mutex;
    std::unordered_multimap<std::size_t, std::shared_ptr<const Data>> fonts;
  };
  static Instances instances;
  constexpr std::size_t instanceLimit = 1024;
  // Different fonts may share a key, hence the multimap and the full comparison in same; weight
  // and matrix are told apart only there.
  std::size_t key = std::hash<const void*>()(file.get()) * 31 + std::hash<double>()(size);
  for (const Variation& v : variations) key = key * 31 + std::hash<double>()(v.value) + v.tag;
  for (const Feature& f : features) key = key * 31 + f.tag + f.value;
  // Reads the arguments by reference, so it must run before the moves below empty them.
  const auto same = [&](const Data& d) {
    return d.file == file && d.size == size && d.variations == variations && d.weight == weight &&
           d.features == features && d.matrix == matrix;
  };
  {
    std::lock_guard lock(instances.mutex);
    for (auto [at, end] = instances.fonts.equal_range(key); at != end; ++at)
      if (same(*at->second)) return Font(at->second);
  }

  // Built without the lock, so a slow set-up does not hold up other threads. Two threads that miss
  // together each store an instance; the two compare equal but have their own serials and bounds.
  auto data = std::make_shared<Data>();
  data->file = std::move(file);
  data->size = size;
  data->weight = weight;
  data->variations = std::move(variations);
  data->features = std::move(features);
  data->matrix = matrix;

  hb_font_t* hb = hb_font_create(data->file->face());
  // At 12 points the em is 12 * 1024 = 12288 units, so half an em comes back as 6144 units, or 6
  // points.
  const int scale = static_cast<int>(std::lround(size * harfBuzzUnitsPerPoint));
  hb_font_set_scale(hb, scale, scale);
  hb_font_set_ptem(hb, static_cast<float>(size));
  if (!data->variations.empty()) {
    std::vector<hb_variation_t> settings;
    for (const Variation& v : data->variations) settings.push_back({v.tag, static_cast<float>(v.value)});
    hb_font_set_variations(hb, settings.data(), static_cast<unsigned>(settings.size()));
  }
  // Scale and variations must be set before this, as HarfBuzz ignores setters on an immutable
  // font. Being immutable lets several threads read it at once.
  hb_font_make_immutable(hb);
  data->hb = hb;
  data->metrics = readMetrics(hb, data->file->unitsPerEm());

  for (const Variation& v : data->variations) {
    if (!data->cairoVariations.empty()) data->cairoVariations += ',';
    data->cairoVariations += tagName(v.tag) + '=' + std::to_string(v.value);
  }
  std::lock_guard lock(instances.mutex);
  // With 1024 instances stored, the next one empties the table and becomes its only entry. Fonts
  // still held elsewhere live on through their shared_ptr; asking for one again builds a new
  // instance with a new serial.
  if (instances.fonts.size() >= instanceLimit) instances.fonts.clear();
  instances.fonts.emplace(key, data);
  return Font(std::move(data));
}

std::optional<Font> Font::fromFile(const std::string& path, double size, unsigned index) {
  FontFileRef file = FontFile::open(path, index);
  if (!file) return std::nullopt;
  return fromFile(std::move(file), size);
}

Font Font::fromFile(FontFileRef file, double size) { return make(std::move(file), size, {}, std::nullopt, {}, {}); }

namespace {

// fontconfig's answer for a pattern, as a file and face index.
struct Match {
  std::string path;
  unsigned index = 0;
  int slant = FC_SLANT_ROMAN;
  std::string postScriptName;
};

// Leaves the pattern for the caller to destroy. Both substitution calls must come before
// FcFontMatch, which expects a completed pattern. Strings are copied out before the found pattern
// that owns them is destroyed.
std::optional<Match> matchPattern(FcPattern* pattern) {
  addRegisteredFontsToFontconfig();
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, pattern, &result);
  if (!found) return std::nullopt;
  Match match;
  FcChar8* path = nullptr;
  if (FcPatternGetString(found, FC_FILE, 0, &path) != FcResultMatch) {
    FcPatternDestroy(found);
    return std::nullopt;
  }
  match.path = reinterpret_cast<const char*>(path);
  int index = 0;
  FcPatternGetInteger(found, FC_INDEX, 0, &index);
  match.index = static_cast<unsigned>(index) & 0xFFFF;  // high bits name a variable instance
  FcPatternGetInteger(found, FC_SLANT, 0, &match.slant);
  FcChar8* name = nullptr;
  if (FcPatternGetString(found, FC_POSTSCRIPT_NAME, 0, &name) == FcResultMatch) {
    match.postScriptName = reinterpret_cast<const char*>(name);
  }
  FcPatternDestroy(found);
  return match;
}

}  // namespace

std::optional<Font> Font::named(const std::string& postScriptName, double size) {
  if (FontFileRef file = registeredFont(postScriptName)) return fromFile(std::move(file), size);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(postScriptName.c_str()));
  std::optional<Match> match = matchPattern(pattern);
  FcPatternDestroy(pattern);
  if (!match) return std::nullopt;
  FontFileRef file = FontFile::open(match->path, match->index);
  // fontconfig answers with its nearest face when none has the name, so the opened file's own name
  // decides.
  if (!file || file->postScriptName() != postScriptName) return std::nullopt;
  return fromFile(std::move(file), size);
}

std::optional<Font> Font::system(const std::string& family, double size, int weight, bool italic) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  std::optional<Match> match = matchPattern(pattern);
  FcPatternDestroy(pattern);
  if (!match) return std::nullopt;
  FontFileRef file = FontFile::open(match->path, match->index);
  if (!file) return std::nullopt;
  Font font = fromFile(std::move(file), size);
  // The match keeps only the face index, without the variable instance, so the axes are set from
  // the request. This also records the weight for later size changes.
  if (!font.file().axes().empty()) font = font.withWeight(weight);
  // fontconfig may answer an italic request with an upright face (and its own
  // synthetic matrix): the face's own style bits decide.
  if (italic && !font.file().isItalic()) font = font.withMatrix(obliqueMatrix);
  return font;
}

// With a weight request make works the axes out anew, so opsz goes from 12 to 24 at size 24 if the
// axis reaches that far; without one, the explicit values are kept.
Font Font::withSize(double size) const {
  const Data& d = *data_;
  return make(d.file, size, d.variations, d.weight, d.features, d.matrix);
}

Font Font::withWeight(double weight) const {
  const Data& d = *data_;
  if (d.file->axes().empty()) return *this;
  return make(d.file, d.size, {}, weight, d.features, d.matrix);
}

// Drops the weight request, or make would overwrite the values given here.
Font Font::withVariations(std::vector<Variation> variations) const {
  const Data& d = *data_;
  return make(d.file, d.size, std::move(variations), std::nullopt, d.features, d.matrix);
}

Font Font::withFeatures(std::vector<Feature> features) const {
  const Data& d = *data_;
  return make(d.file, d.size, d.variations, d.weight, std::move(features), d.matrix);
}

Font Font::withMatrix(FontMatrix matrix) const {
  const Data& d = *data_;
  return make(d.file, d.size, d.variations, d.weight, d.features, matrix);
}

double Font::size() const { return data_->size; }
std::uint64_t Font::serial() const { return data_->serial; }
const FontFile& Font::file() const { return *data_->file; }
const FontFileRef& Font::fileRef() const { return data_->file; }
const std::vector<Variation>& Font::variations() const { return data_->variations; }
const std::vector<Feature>& Font::features() const { return data_->features; }
const FontMatrix& Font::matrix() const { return data_->matrix; }
const FontMetrics& Font::metrics() const { return data_->metrics; }
hb_font_t* Font::harfBuzzFont() const { return data_->hb; }
cairo_font_face_t* Font::cairoFace() const { return data_->file->cairoFace(); }
const std::string& Font::cairoVariations() const { return data_->cairoVariations; }

// Glyph 0 is .notdef, the missing-glyph shape, so it counts as none. Ids above 16 bits do not fit
// Glyph and are refused rather than cut short.
std::optional<Glyph> Font::glyph(char32_t scalar) const {
  hb_codepoint_t glyph = 0;
  if (!hb_font_get_nominal_glyph(data_->hb, scalar, &glyph) || glyph == 0 || glyph > 0xFFFF) return std::nullopt;
  return static_cast<Glyph>(glyph);
}

bool Font::covers(char32_t scalar) const {
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(data_->hb, scalar, &glyph) && glyph != 0;
}

double Font::advance(Glyph glyph) const { return fromUnits(hb_font_get_glyph_h_advance(data_->hb, glyph)); }

namespace {

// A small direct-mapped cache per thread in front of each font's shared,
// locked map: math asks for the bounds of the same few glyphs thousands of
// times, from several threads at once.
struct BoundsEntry {
  uint64_t serial = 0;  // 0: empty
  Glyph glyph = 0;
  graphics::Rect rect;
};
constexpr size_t boundsSlots = 512;

// Glyphs 5 and 517 of one font share a slot, being 512 apart, and replace each other. A caller
// must therefore check both serial and glyph before using an entry.
BoundsEntry& boundsSlot(uint64_t serial, Glyph glyph) {
  thread_local std::array<BoundsEntry, boundsSlots> slots;
  return slots[(serial * 0x9E3779B97F4A7C15ull + glyph) % boundsSlots];
}

}  // namespace

// Looks in this thread's slot, then in the font's locked map, and measures only when both miss.
// The result goes into the slot, so a repeat needs no lock.
graphics::Rect Font::bounds(Glyph glyph) const {
  const Data& d = *data_;
  BoundsEntry& slot = boundsSlot(d.serial, glyph);
  if (slot.serial == d.serial && slot.glyph == glyph) return slot.rect;
  {
    std::lock_guard lock(d.boundsMutex);
    if (auto found = d.bounds.find(glyph); found != d.bounds.end()) {
      slot = {d.serial, glyph, found->second};
      return found->second;
    }
  }
  // Measured without the lock, so other threads can go on reading. When HarfBuzz has no extents
  // the default rectangle is stored, and the question is not asked again.
  graphics::Rect measured;
  if (!d.matrix.isIdentity()) {
    // HarfBuzz's extents do not include the matrix, so the transformed outline is measured
    // instead.
    measured = outline(glyph).bounds();
  } else {
    hb_glyph_extents_t extents{};
    if (hb_font_get_glyph_extents(d.hb, glyph, &extents)) {
      // HarfBuzz gives the top edge and a height that is negative downwards, while the rectangle
      // starts at the lower edge: top 8 and height -10 give y -2 and height 10.
      const double top = fromUnits(extents.y_bearing);
      const double height = -fromUnits(extents.height);
      measured = {fromUnits(extents.x_bearing), top - height, fromUnits(extents.width), height};
    }
  }
  std::lock_guard lock(d.boundsMutex);
  // Another thread may have measured it first: keep and hand out the first.
  const graphics::Rect kept = d.bounds.emplace(glyph, measured).first->second;
  slot = {d.serial, glyph, kept};
  return kept;
}

namespace {

graphics::Point point(float x, float y) { return {x / harfBuzzUnitsPerPoint, y / harfBuzzUnitsPerPoint}; }

void drawMove(hb_draw_funcs_t*, void* path, hb_draw_state_t*, float x, float y, void*) {
  static_cast<graphics::Path*>(path)->moveTo(point(x, y));
}
void drawLine(hb_draw_funcs_t*, void* path, hb_draw_state_t*, float x, float y, void*) {
  static_cast<graphics::Path*>(path)->lineTo(point(x, y));
}
void drawQuad(hb_draw_funcs_t*, void* path, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
  static_cast<graphics::Path*>(path)->quadCurveTo(point(cx, cy), point(x, y));
}
void drawCubic(hb_draw_funcs_t*, void* path, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
               float y, void*) {
  static_cast<graphics::Path*>(path)->curveTo(point(c1x, c1y), point(c2x, c2y), point(x, y));
}
void drawClose(hb_draw_funcs_t*, void* path, hb_draw_state_t*, void*) {
  static_cast<graphics::Path*>(path)->closeSubpath();
}

// Made once, on first use; the immutable table can then serve outline calls from several threads.
hb_draw_funcs_t* outlineFuncs() {
  static hb_draw_funcs_t* funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(f, drawMove, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(f, drawLine, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(f, drawQuad, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(f, drawCubic, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(f, drawClose, nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

}  // namespace

graphics::Path Font::outline(Glyph glyph) const {
  graphics::Path path;
  hb_font_get_glyph_shape(data_->hb, glyph, outlineFuncs(), &path);
  const FontMatrix& m = data_->matrix;
  if (m.isIdentity()) return path;
  // Under obliqueMatrix the point (0, 10) moves to x = 0.2 * 10 = 2 with y still 10. The zero
  // offsets keep the glyph's origin in place.
  return path.transformed({m.a, m.b, m.c, m.d, 0, 0});
}

// HarfBuzz returns an empty blob for a table the face lacks, so length 0 becomes none. The bytes
// are copied because the blob reference is given up here.
std::optional<std::vector<std::uint8_t>> Font::table(Tag tag) const {
  hb_blob_t* blob = hb_face_reference_table(data_->file->face(), tag);
  unsigned length = 0;
  const char* bytes = hb_blob_get_data(blob, &length);
  std::optional<std::vector<std::uint8_t>> result;
  if (length > 0) result.emplace(bytes, bytes + length);
  hb_blob_destroy(blob);
  return result;
}

bool Font::operator==(const Font& other) const {
  if (data_ == other.data_) return true;
  const Data& a = *data_;
  const Data& b = *other.data_;
  return a.file == b.file && a.size == b.size && a.variations == b.variations && a.features == b.features &&
         a.matrix == b.matrix;
}

// Uses only fields that operator== compares, so equal fonts hash alike. The matrix is left out: an
// upright and a slanted copy collide, and operator== separates them.
std::size_t Font::hash() const {
  std::size_t h = std::hash<const void*>()(data_->file.get());
  h = h * 31 + std::hash<double>()(data_->size == 0 ? 0.0 : data_->size);
  for (const Variation& v : data_->variations) h = h * 31 + std::hash<double>()(v.value) + v.tag;
  for (const Feature& f : data_->features) h = h * 31 + f.tag + f.value;
  return h;
}

}  // namespace lumard::text
