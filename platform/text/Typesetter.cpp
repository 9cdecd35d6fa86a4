#include "platform/text/Typesetter.h"

#include "platform/text/FontFallback.h"
#include "platform/unicode/Boundaries.h"
#include "platform/unicode/Category.h"
#include "platform/unicode/Utf.h"

#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <optional>
#include <mutex>
#include <span>
#include <unordered_map>

namespace lumard::text {

namespace {

constexpr double fitTolerance = 1e-6;
// A line holds at most this many UTF-16 units, however narrow they are:
// text of zero-width characters (combining marks stacked on nothing,
// joiners) never fills a line, and one line of a million of them would be
// shaped whole, again for every window that tries to end it.
constexpr long maxLineUnits = 4096;

// Caller-given numbers (kern, delegate metrics) that are not finite count as
// 0, so one bad value cannot turn a whole line's geometry into NaN.
double finite(double value) { return std::isfinite(value) ? value : 0; }

bool isLineControl(char32_t c) {
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

double nextTabStop(double pen, double interval) {
  if (!(interval > 0) || !std::isfinite(interval)) interval = defaultTabInterval;
  return interval * (std::floor(pen / interval + fitTolerance) + 1);
}

enum class Kind { text, tab, control, delegate };

// A glyph as HarfBuzz placed it, in points; clusters are string indices.
struct ShapedGlyph {
  Glyph glyph;
  // HarfBuzz may shape the text on either side of this glyph's cluster
  // start differently once cut there (a ligature, kerning, joining).
  bool unsafeToBreak;
  long cluster;
  double advance;
  double dx;
  double dy;
};

struct Segment {
  long start;
  long end;
  int level;
  hb_script_t script;
  Font font;
  AttributesRef attributes;
  Kind kind;
  // The whole segment's glyphs, in visual order, in the typesetter's
  // glyph array: a text of a million tiny segments makes no vector each.
  std::size_t glyphStart = 0;
  std::size_t glyphEnd = 0;
  // The rest of a cluster cut for its length: shaped apart, and alike
  // wherever the same marks recur between the same neighbours.
  bool cut = false;
};

}  // namespace

struct Typesetter::Impl {
  AttributedString string;
  // A deque: a text that changes font at every character has a segment
  // per character, and a vector would move them all each time it grew.
  std::deque<Segment> segments;
  std::vector<ShapedGlyph> glyphs;  // every segment's, in segment order
  std::vector<double> unitAdvance;  // per UTF-16 unit: its cluster's advance on the cluster's first unit
  mutable std::once_flag breaksOnce;  // found on the first break asked for
  mutable std::vector<unicode::LineBreak> breaks;
  std::vector<std::size_t> graphemeEnds;
  bool rightToLeft = false;
  long base = 0;  // where `string` starts in the whole string, for a part

  // `continued`: the first paragraph is read in this direction (true: right
  // to left) instead of finding its own.
  void typeset(std::optional<bool> continued = std::nullopt);
  // Keeps the part of `whole` in `range` (clamped), with its start as the base.
  void take(const AttributedString& whole, TextRange range) {
    const long first = std::clamp(range.location, 0L, whole.length());
    const long last = std::clamp(range.end(), first, whole.length());
    string = whole.substring({first, last - first});
    base = first;
  }

  const std::u16string& text() const { return string.text(); }
  long length() const { return string.length(); }

  void itemize(const std::vector<UBiDiLevel>& levels);
  // Appends the glyphs of [first, last) of a segment to `out`.
  void shape(const Segment& segment, long first, long last, std::vector<ShapedGlyph>& out) const;
  std::span<const ShapedGlyph> glyphsOf(const Segment& segment) const {
    return std::span<const ShapedGlyph>(glyphs).subspan(segment.glyphStart, segment.glyphEnd - segment.glyphStart);
  }
  // The glyphs of [first, last) of a text segment: its own shaped glyphs
  // where both ends are safe to cut, else the piece shaped again into
  // `reshaped`.
  std::span<const ShapedGlyph> glyphsOf(const Segment& segment, long first, long last,
                                        std::vector<ShapedGlyph>& reshaped) const;
  void advance(long from, long to, double& pen, double& inked, double limit) const;
  long clusterFit(long start, double width) const;
};

namespace {

std::vector<UBiDiLevel> bidiLevels(std::u16string_view text, bool* rightToLeft,
                                   UBiDiLevel paragraphLevel = UBIDI_DEFAULT_LTR) {
  std::vector<UBiDiLevel> levels(text.size(), 0);
  *rightToLeft = paragraphLevel == 1;
  bool needed = false;
  for (char16_t c : text) needed = needed || (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFEFC) ||
                                   (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
                                   unicode::isHighSurrogate(c);
  if (!needed || text.empty()) return levels;
  UErrorCode status = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(text.size()), 0, &status);
  ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                paragraphLevel, nullptr, &status);
  if (U_SUCCESS(status)) {
    const UBiDiLevel* resolved = ubidi_getLevels(bidi, &status);
    if (U_SUCCESS(status) && resolved) std::copy(resolved, resolved + text.size(), levels.begin());
    *rightToLeft = ubidi_getParaLevel(bidi) & 1;
  }
  ubidi_close(bidi);
  return levels;
}

// Bidi class B: where the algorithm starts a new paragraph.
bool isParagraphSeparator(char16_t c) {
  return c == u'\n' || c == u'\r' || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2029;
}

hb_script_t scriptOf(char32_t c) { return hb_unicode_script(hb_unicode_funcs_get_default(), c); }

bool isRealScript(hb_script_t s) {
  return s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN && s != HB_SCRIPT_INVALID;
}

// HarfBuzz works within one cluster in time that grows with the square of
// its length, and a cluster can be endless (a letter with a million accents,
// emoji joined by ZWJ without end). A cluster is cut after this many
// non-starters in a row, as Unicode's stream-safe text format does, or after
// this many scalars in all, which no real cluster reaches.
constexpr int maxNonStarters = 30;
constexpr int maxClusterScalars = 32;

// The ends of the text's grapheme clusters with every cluster cut to the
// bounds above; `cut[i]` tells that the cluster after end i continues the
// one before it. Text without a cluster long enough to cut (nearly all
// text; words are measured by the thousand) comes back as it is, `cut`
// empty.
std::vector<std::size_t> boundedClusters(const std::u16string& s, std::vector<std::size_t> ends,
                                         std::vector<bool>& cut) {
  cut.clear();
  bool longCluster = false;
  for (std::size_t i = 0, first = 0; i < ends.size() && !longCluster; first = ends[i++])
    longCluster = ends[i] - first > std::size_t(maxNonStarters);
  if (!longCluster) return ends;
  std::vector<std::size_t> bounded;
  bounded.reserve(ends.size());
  cut.reserve(ends.size());
  std::size_t first = 0;
  for (std::size_t end : ends) {
    int scalars = 0;
    int nonStarters = 0;
    for (std::size_t i = first; end - first > 1 && i < end;) {  // one unit is one scalar: never cut
      const std::size_t at = i;
      const bool nonStarter = u_getCombiningClass(static_cast<UChar32>(unicode::decodeUtf16Scalar(s, i))) != 0;
      if (scalars > 0 && ((nonStarter && nonStarters == maxNonStarters) || scalars == maxClusterScalars)) {
        bounded.push_back(at);
        cut.push_back(true);
        scalars = 0;
        nonStarters = 0;
      }
      ++scalars;
      nonStarters = nonStarter ? nonStarters + 1 : 0;
    }
    bounded.push_back(end);
    cut.push_back(false);
    first = end;
  }
  return bounded;
}

}  // namespace

namespace {

// The fallback fonts of one typesetting: each asked of fontconfig once per
// primary font and cluster (as the fallback choice is cached: by its first
// two scalars), each font made once, so a page of CJK text does not make a
// font per character.
class Fallbacks {
 public:
  const Font& font(const Font& primary, const std::u32string& cluster, bool emoji) {
    const Key key{primary, emoji, cluster[0], cluster.size() > 1 ? cluster[1] : U'\0'};
    auto chosen = chosen_.find(key);
    if (chosen == chosen_.end()) chosen = chosen_.emplace(key, made(fallbackFont(primary, cluster, emoji))).first;
    return chosen->second ? *chosen->second : primary;
  }

 private:
  struct Key {
    Font primary;
    bool emoji;
    char32_t first;
    char32_t second;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept {
      return key.primary.hash() * 31 + (std::size_t(key.first) << 22 ^ key.second) * 2 + key.emoji;
    }
  };

  const Font* made(std::optional<Font> fallback) {
    if (!fallback) return nullptr;
    auto key = std::make_pair(&fallback->file(), fallback->size());
    auto found = fonts_.find(key);
    if (found == fonts_.end()) found = fonts_.emplace(key, *fallback).first;
    return &found->second;
  }

  std::unordered_map<Key, const Font*, KeyHash> chosen_;
  std::map<std::pair<const FontFile*, double>, Font> fonts_;  // one font per face and size
};

}  // namespace

void Typesetter::Impl::itemize(const std::vector<UBiDiLevel>& levels) {
  const std::u16string& s = text();
  std::vector<bool> cutAfter;
  graphemeEnds = boundedClusters(s, unicode::boundaries(unicode::BoundaryKind::grapheme, s), cutAfter);
  Fallbacks fallbacks;
  std::size_t runIndex = 0;
  long runEnd = 0;
  AttributesRef attributes;
  // Set by the first run; the default font (a fontconfig match) is looked
  // up only for a run without a font.
  std::optional<Font> primary;
  long clusterStart = 0;
  std::u32string scalars;
  for (std::size_t index = 0; index < graphemeEnds.size(); ++index) {
    const std::size_t end = graphemeEnds[index];
    const bool continuation = index > 0 && !cutAfter.empty() && cutAfter[index - 1];
    const long first = clusterStart;
    const long last = static_cast<long>(end);
    clusterStart = last;
    if (first >= runEnd) {
      AttributedString::Run run = string.run(runIndex++);
      runEnd = run.range.end();
      attributes = run.attributes;
      primary = attributes->font ? *attributes->font : defaultFont();
    }
    scalars.clear();
    for (std::size_t i = static_cast<std::size_t>(first); i < end;) scalars.push_back(unicode::decodeUtf16Scalar(s, i));
    const char32_t lead = scalars.front();
    Kind kind = Kind::text;
    if (attributes->delegate) {
      kind = Kind::delegate;
    } else if (lead == U'\t') {
      kind = Kind::tab;
    } else if (isLineControl(lead)) {
      kind = Kind::control;
    }
    Font font = *primary;
    if (kind == Kind::text) {
      const bool emoji = isEmojiCluster(scalars);
      const bool fontIsEmoji = primary->file().hasColorGlyphs();
      if ((emoji && !fontIsEmoji) || !coversCluster(*primary, scalars)) font = fallbacks.font(*primary, scalars, emoji);
    }
    hb_script_t script = HB_SCRIPT_COMMON;
    for (char32_t c : scalars) {
      const hb_script_t found = scriptOf(c);
      if (isRealScript(found)) {
        script = found;
        break;
      }
    }
    const int level = levels.empty() ? 0 : levels[static_cast<std::size_t>(first)];
    Segment* current = segments.empty() ? nullptr : &segments.back();
    // A cut cluster's rest is shaped apart: one shaping call never holds
    // more of a cluster than the bounds allow.
    const bool joins = !continuation && current && current->end == first && kind == Kind::text &&
                       current->kind == Kind::text &&
                       current->attributes == attributes && current->level == level && current->font == font &&
                       (!isRealScript(script) || !isRealScript(current->script) || current->script == script);
    if (joins) {
      current->end = last;
      if (!isRealScript(current->script)) current->script = script;
    } else {
      segments.push_back({first, last, level, script, font, attributes, kind, {}, {}, continuation});
    }
  }
}

namespace {

// One shaping buffer per thread, emptied for each use: making a buffer
// costs more than shaping a short word, and layout measures words by the
// thousand. A buffer grown by a long segment is let go.
class ShapingBuffer {
 public:
  ShapingBuffer() {
    if (!buffer_) buffer_ = hb_buffer_create();
    hb_buffer_clear_contents(buffer_);
  }
  ~ShapingBuffer() {
    if (hb_buffer_get_length(buffer_) > 4096) {
      hb_buffer_destroy(buffer_);
      buffer_ = nullptr;
    }
  }
  ShapingBuffer(const ShapingBuffer&) = delete;
  ShapingBuffer& operator=(const ShapingBuffer&) = delete;
  hb_buffer_t* get() const { return buffer_; }

 private:
  struct Owner {
    hb_buffer_t* buffer = nullptr;
    ~Owner() { hb_buffer_destroy(buffer); }
  };
  static thread_local Owner owner_;
  hb_buffer_t*& buffer_ = owner_.buffer;
};

thread_local ShapingBuffer::Owner ShapingBuffer::owner_;

}  // namespace

void Typesetter::Impl::shape(const Segment& segment, long first, long last, std::vector<ShapedGlyph>& out) const {
  if (segment.kind != Kind::text || first >= last) return;
  const ShapingBuffer shaping;
  hb_buffer_t* buffer = shaping.get();
  hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text().data()), static_cast<int>(length()),
                      static_cast<unsigned>(first), static_cast<int>(last - first));
  hb_buffer_set_direction(buffer, (segment.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  if (isRealScript(segment.script)) hb_buffer_set_script(buffer, segment.script);
  hb_buffer_guess_segment_properties(buffer);
  std::vector<hb_feature_t> features;
  for (const Feature& f : segment.font.features()) {
    features.push_back({f.tag, f.value, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
  }
  hb_shape(segment.font.harfBuzzFont(), buffer, features.data(), static_cast<unsigned>(features.size()));
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  const std::size_t start = out.size();
  out.reserve(start + count);
  for (unsigned i = 0; i < count; ++i) {
    const bool unsafe = hb_glyph_info_get_glyph_flags(&infos[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK;
    out.push_back({static_cast<Glyph>(infos[i].codepoint), unsafe, static_cast<long>(infos[i].cluster),
                      positions[i].x_advance / harfBuzzUnitsPerPoint, positions[i].x_offset / harfBuzzUnitsPerPoint,
                      positions[i].y_offset / harfBuzzUnitsPerPoint});
  }
  // Kern widens every cluster after its last glyph in reading order: the
  // last glyph of a left-to-right cluster, the first (leftmost) of a
  // right-to-left one.
  const double kern = finite(segment.attributes->kern);
  const std::span<ShapedGlyph> result = std::span<ShapedGlyph>(out).subspan(start);
  if (kern != 0 && !result.empty()) {
    const bool rtl = segment.level & 1;
    for (std::size_t i = 0; i < result.size(); ++i) {
      const bool groupEnd = rtl ? (i == 0 || result[i - 1].cluster != result[i].cluster)
                                : (i + 1 == result.size() || result[i + 1].cluster != result[i].cluster);
      if (groupEnd) result[i].advance += kern;
    }
  }
}

std::span<const ShapedGlyph> Typesetter::Impl::glyphsOf(const Segment& segment, long first, long last,
                                                       std::vector<ShapedGlyph>& reshaped) const {
  const std::span<const ShapedGlyph> all = glyphsOf(segment);
  if (first <= segment.start && last >= segment.end) return all;
  // Clusters run one way in visual order: up, or down for right to left.
  const bool rtl = segment.level & 1;
  // The index of the first glyph (in visual order) past the clusters before
  // `at` in reading order; none when no cluster starts at `at` or a glyph
  // of the one that does may not be cut from its neighbour.
  const auto cut = [&](long at) -> std::optional<std::size_t> {
    if (at <= segment.start) return rtl ? all.size() : 0;
    if (at >= segment.end) return rtl ? 0 : all.size();
    const std::size_t edge = std::size_t(std::partition_point(all.begin(), all.end(), [&](const ShapedGlyph& g) {
                                           return rtl ? g.cluster >= at : g.cluster < at;
                                         }) - all.begin());
    // The cluster starting at `at`: after the edge, or before it right to left.
    bool starts = false;
    for (std::size_t i = edge; rtl ? i > 0 : i < all.size(); rtl ? --i : ++i) {
      const ShapedGlyph& g = all[rtl ? i - 1 : i];
      if (g.cluster != at) break;
      if (g.unsafeToBreak) return std::nullopt;
      starts = true;
    }
    if (!starts) return std::nullopt;
    return edge;
  };
  const std::optional<std::size_t> from = cut(first), to = cut(last);
  if (from && to) return rtl ? all.subspan(*to, *from - *to) : all.subspan(*from, *to - *from);
  shape(segment, first, last, reshaped);
  return reshaped;
}

namespace {

// Characters HarfBuzz shapes the same whatever text surrounds them: no
// joining script reads its neighbours here, and no combining mark (which
// may get a dotted circle when nothing precedes it) is among them.
bool shapesAlone(char16_t c) {
  return (c >= 0x20 && c < 0x300) || (c >= 0x3000 && c < 0x302A) || (c >= 0x3030 && c < 0x3097) ||
         (c >= 0x309B && c < 0x3100) || (c >= 0x4E00 && c < 0xA000) || (c >= 0xFF01 && c < 0xFFF0);
}

// Glyphs of short segments by font, direction, script, kern and text, so a
// text that changes font every few characters (alternating emphasis,
// Japanese switching between kanji and kana) shapes each distinct piece
// once rather than every time it recurs.
class ShortRuns {
 public:
  // Only a text of several segments can repeat one: a word measured alone
  // pays nothing.
  explicit ShortRuns(std::size_t segmentCount) : used_(segmentCount > 2) {}

  // Appends the segment's glyphs to `out` when shaped before.
  bool find(const std::u16string& text, const Segment& segment, std::vector<ShapedGlyph>& out) const {
    if (!used_ || !cacheable(text, segment)) return false;
    auto found = runs_.find(keyOf(text, segment));
    if (found == runs_.end()) return false;
    for (ShapedGlyph g : found->second) {
      g.cluster += segment.start;
      out.push_back(g);
    }
    return true;
  }

  void store(const std::u16string& text, const Segment& segment, std::span<const ShapedGlyph> shaped) {
    if (!used_ || runs_.size() >= limit || !cacheable(text, segment)) return;
    std::vector<ShapedGlyph> glyphs(shaped.begin(), shaped.end());
    for (ShapedGlyph& g : glyphs) g.cluster -= segment.start;
    runs_.emplace(keyOf(text, segment), std::move(glyphs));
  }

 private:
  static constexpr long longest = 8;
  static constexpr long longestCut = 64;  // a cut cluster's rest: at most 32 scalars
  static constexpr long contextUnits = 10;  // five scalars, surrogate pairs or not
  static constexpr std::size_t limit = 4096;

  struct Key {
    Font font;
    int level;
    hb_script_t script;
    double kern;
    long lead;  // a cut rest's context units before it; -1 for a plain segment
    std::u16string text;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept {
      return key.font.hash() * 31 + std::hash<std::u16string>()(key.text) * 7 + std::size_t(key.level) * 3 +
             std::size_t(key.script);
    }
  };

  static bool cacheable(const std::u16string& text, const Segment& segment) {
    if (segment.cut) return segment.end - segment.start <= longestCut;
    if (segment.end - segment.start > longest) return false;
    for (long i = segment.start; i < segment.end; ++i) {
      if (!shapesAlone(text[static_cast<std::size_t>(i)])) return false;
    }
    return true;
  }

  // A cut cluster's rest is shaped with the units round it as context
  // (HarfBuzz reads a few on each side), so they are part of its key.
  static Key keyOf(const std::u16string& text, const Segment& segment) {
    const long context = segment.cut ? contextUnits : 0;
    const std::size_t start = static_cast<std::size_t>(std::max(0L, segment.start - context));
    const std::size_t end = std::min(text.size(), static_cast<std::size_t>(segment.end + context));
    return {segment.font, segment.level, segment.script, finite(segment.attributes->kern),
            segment.cut ? long(segment.start - long(start)) : -1L, text.substr(start, end - start)};
  }

  const bool used_;
  std::unordered_map<Key, std::vector<ShapedGlyph>, KeyHash> runs_;
};

}  // namespace

Typesetter::Typesetter(AttributedString string) : impl_(std::make_unique<Impl>()) {
  Impl& t = *impl_;
  t.string = std::move(string);
  if (t.length() == 0) return;
  t.typeset();
}

Typesetter::Typesetter(const AttributedString& string, TextRange paragraphs) : impl_(std::make_unique<Impl>()) {
  Impl& t = *impl_;
  t.take(string, paragraphs);
  if (t.length() == 0) return;
  t.typeset();
  // Bidi levels are found per paragraph, so the part's levels are the
  // whole string's; only the direction a line reports is the first
  // paragraph's.
  const std::u16string& whole = string.text();
  const auto separator = std::find_if(whole.begin(), whole.end(), isParagraphSeparator);
  const long firstEnd = separator == whole.end() ? string.length() : long(separator - whole.begin()) + 1;
  bidiLevels(whole.substr(0, std::size_t(firstEnd)), &t.rightToLeft);
}

Typesetter::Typesetter(const AttributedString& string, TextRange window, std::optional<bool> continued)
    : impl_(std::make_unique<Impl>()) {
  Impl& t = *impl_;
  t.take(string, window);
  if (t.length() == 0) return;
  t.typeset(continued);
}

bool Typesetter::readsRightToLeft(std::u16string_view paragraph) {
  const UBiDiDirection direction =
      ubidi_getBaseDirection(reinterpret_cast<const UChar*>(paragraph.data()), static_cast<int32_t>(paragraph.size()));
  return direction == UBIDI_RTL;
}

bool Typesetter::rightToLeft() const { return impl_->rightToLeft; }

// Levels per paragraph, as one bidi run over the text finds them; where the
// first paragraph is continued from before the text, it takes the given
// direction and the rest are found apart.
static std::vector<UBiDiLevel> windowLevels(std::u16string_view text, std::optional<bool> continued,
                                            bool* rightToLeft) {
  if (!continued) return bidiLevels(text, rightToLeft);
  const size_t separator = std::find_if(text.begin(), text.end(), isParagraphSeparator) - text.begin();
  const size_t firstEnd = std::min(separator + 1, text.size());
  std::vector<UBiDiLevel> levels = bidiLevels(text.substr(0, firstEnd), rightToLeft, *continued ? 1 : 0);
  bool unused = false;
  const std::vector<UBiDiLevel> rest = bidiLevels(text.substr(firstEnd), &unused);
  levels.insert(levels.end(), rest.begin(), rest.end());
  return levels;
}

void Typesetter::Impl::typeset(std::optional<bool> continued) {
  Impl& t = *this;
  std::vector<UBiDiLevel> levels = windowLevels(t.text(), continued, &t.rightToLeft);
  t.itemize(levels);
  t.unitAdvance.assign(static_cast<std::size_t>(t.length()), 0);
  ShortRuns shortRuns(t.segments.size());
  t.glyphs.reserve(static_cast<std::size_t>(t.length()));  // about a glyph a unit
  for (Segment& segment : t.segments) {
    switch (segment.kind) {
      case Kind::text:
        segment.glyphStart = t.glyphs.size();
        if (!shortRuns.find(t.text(), segment, t.glyphs)) {
          t.shape(segment, segment.start, segment.end, t.glyphs);
          shortRuns.store(t.text(), segment, std::span<const ShapedGlyph>(t.glyphs).subspan(segment.glyphStart));
        }
        segment.glyphEnd = t.glyphs.size();
        for (const ShapedGlyph& g : t.glyphsOf(segment)) t.unitAdvance[static_cast<std::size_t>(g.cluster)] += g.advance;
        break;
      case Kind::delegate:
        for (long i = segment.start; i < segment.end; ++i) {
          t.unitAdvance[static_cast<std::size_t>(i)] = std::max(finite(segment.attributes->delegate->width), 0.0);
        }
        break;
      case Kind::tab:
      case Kind::control:
        break;
    }
  }
}

Typesetter::~Typesetter() = default;
Typesetter::Typesetter(Typesetter&&) noexcept = default;
Typesetter& Typesetter::operator=(Typesetter&&) noexcept = default;

const AttributedString& Typesetter::string() const { return impl_->string; }

long Typesetter::Impl::clusterFit(long start, double width) const {
  auto it = std::upper_bound(graphemeEnds.begin(), graphemeEnds.end(), static_cast<std::size_t>(start));
  if (it == graphemeEnds.end()) return length() - start;
  long fit = static_cast<long>(*it);  // at least one cluster
  double pen = 0;
  double inked = 0;
  long position = start;
  for (; it != graphemeEnds.end(); ++it) {
    const long end = static_cast<long>(*it);
    if (end - start > maxLineUnits) break;
    advance(position, end, pen, inked, width + fitTolerance);
    position = end;
    if (inked > width + fitTolerance) break;
    fit = end;
    if (isLineControl(text()[static_cast<std::size_t>(end - 1)])) break;
  }
  return fit - start;
}

// Moves the pen over [from, to) of a line; tab stops are measured from the
// line's start (pen 0). inked is the pen after the last non-white-space.
// Stops once inked passes limit: the caller breaks there, and a long word
// must cost the line it fills, not the rest of the word.
void Typesetter::Impl::advance(long from, long to, double& pen, double& inked, double limit) const {
  for (long i = from; i < to && inked <= limit; ++i) {
    const char16_t c = text()[static_cast<std::size_t>(i)];
    pen = c == u'\t' ? nextTabStop(pen, string.attributesAt(i).tabInterval)
                     : pen + unitAdvance[static_cast<std::size_t>(i)];
    if (!unicode::isWhiteSpace(c)) inked = pen;
  }
}

long Typesetter::suggestClusterBreak(long start, double width) const {
  const Impl& t = *impl_;
  start -= t.base;
  if (start < 0 || start >= t.length()) return 0;
  return t.clusterFit(start, width);
}

long Typesetter::suggestLineBreak(long start, double width) const {
  const Impl& t = *impl_;
  start -= t.base;
  if (start < 0 || start >= t.length()) return 0;
  std::call_once(t.breaksOnce, [&t] { t.breaks = unicode::lineBreaks(t.text()); });
  auto it = std::upper_bound(t.breaks.begin(), t.breaks.end(), static_cast<std::size_t>(start),
                             [](std::size_t offset, const unicode::LineBreak& b) { return offset < b.offset; });
  long fit = -1;
  double pen = 0;
  double inked = 0;
  long position = start;
  for (; it != t.breaks.end(); ++it) {
    const long end = static_cast<long>(it->offset);
    if (end - start > maxLineUnits) break;
    t.advance(position, end, pen, inked, width + fitTolerance);
    position = end;
    if (inked > width + fitTolerance) break;
    fit = end;
    if (it->mandatory) break;
  }
  if (fit > start) return fit - start;
  return t.clusterFit(start, width);
}

Line Typesetter::line(TextRange range) const {
  const long base = impl_->base;
  Line line = partLine({range.location - base, range.length});
  if (base == 0) return line;
  line.range_.location += base;
  for (GlyphRun& run : line.runs_) {
    run.range.location += base;
    for (long& index : run.stringIndices) index += base;
  }
  for (Line::Caret& caret : line.carets_) {
    caret.first += base;
    caret.last += base;
  }
  return line;
}

double Typesetter::width(TextRange range) const {
  const Impl& t = *impl_;
  // The range and pen arithmetic of `line`, without making its runs.
  const long first = std::clamp(range.location - t.base, 0L, t.length());
  const long last = std::clamp(range.location - t.base + range.length, first, t.length());
  if (first == last) return 0;
  struct Piece {
    const Segment* segment;
    long first;
    long last;
  };
  std::vector<Piece> pieces;
  std::vector<UBiDiLevel> levels;
  auto segmentAt = std::upper_bound(t.segments.begin(), t.segments.end(), first,
                                    [](long i, const Segment& s) { return i < s.end; });
  for (; segmentAt != t.segments.end() && segmentAt->start < last; ++segmentAt) {
    pieces.push_back({&*segmentAt, std::max(segmentAt->start, first), std::min(segmentAt->end, last)});
    levels.push_back(static_cast<UBiDiLevel>(segmentAt->level));
  }
  std::vector<int32_t> visual(pieces.size());
  ubidi_reorderVisual(levels.data(), static_cast<int32_t>(levels.size()), visual.data());
  double pen = 0;
  for (int32_t logical : visual) {
    const Piece& piece = pieces[static_cast<std::size_t>(logical)];
    const Segment& segment = *piece.segment;
    if (segment.kind == Kind::text) {
      std::vector<ShapedGlyph> reshaped;
      for (const ShapedGlyph& g : t.glyphsOf(segment, piece.first, piece.last, reshaped)) pen += g.advance;
      continue;
    }
    for (long i = piece.first; i < piece.last; ++i) {
      double advance = 0;
      if (segment.kind == Kind::tab) {
        advance = nextTabStop(pen, segment.attributes->tabInterval) - pen;
      } else if (segment.kind == Kind::delegate) {
        advance = std::max(finite(segment.attributes->delegate->width), 0.0);
      }
      pen += advance;
    }
  }
  return pen;
}

Line Typesetter::partLine(TextRange range) const {
  const Impl& t = *impl_;
  Line line;
  const long first = std::clamp(range.location, 0L, t.length());
  const long last = std::clamp(range.end(), first, t.length());
  line.range_ = {first, last - first};
  line.rightToLeft_ = t.rightToLeft;
  if (first == last) return line;

  // Logical pieces of the segments inside the range.
  struct Piece {
    const Segment* segment;
    long first;
    long last;
    std::vector<ShapedGlyph> reshaped;  // for a segment cut by the range
    std::span<const ShapedGlyph> glyphs;
  };
  std::vector<Piece> pieces;
  auto segmentAt = std::upper_bound(t.segments.begin(), t.segments.end(), first,
                                    [](long i, const Segment& s) { return i < s.end; });
  for (; segmentAt != t.segments.end() && segmentAt->start < last; ++segmentAt) {
    const long a = std::max(segmentAt->start, first);
    const long b = std::min(segmentAt->end, last);
    pieces.push_back({&*segmentAt, a, b, {}, {}});
  }
  // A piece cut from its segment takes the segment's glyphs where it may be
  // cut there, as nearly every line end is: a line is not shaped again.
  for (Piece& p : pieces) {
    if (p.segment->kind == Kind::text) p.glyphs = t.glyphsOf(*p.segment, p.first, p.last, p.reshaped);
  }

  std::vector<UBiDiLevel> levels;
  for (const Piece& p : pieces) levels.push_back(static_cast<UBiDiLevel>(p.segment->level));
  std::vector<int32_t> visual(pieces.size());
  ubidi_reorderVisual(levels.data(), static_cast<int32_t>(levels.size()), visual.data());

  // One caret per glyph cluster or special character, counted exactly: a
  // line keeps its carets, and a line of marks has far fewer clusters than
  // glyphs.
  std::size_t caretCount = 0;
  for (const Piece& p : pieces) {
    if (p.segment->kind != Kind::text) {
      caretCount += static_cast<std::size_t>(p.last - p.first);
      continue;
    }
    for (std::size_t i = 0; i < p.glyphs.size(); ++i)
      caretCount += i == 0 || p.glyphs[i].cluster != p.glyphs[i - 1].cluster;
  }
  line.carets_.reserve(caretCount);
  line.runs_.reserve(pieces.size());

  double pen = 0;
  for (int32_t logical : visual) {
    const Piece& piece = pieces[static_cast<std::size_t>(logical)];
    const Segment& segment = *piece.segment;
    GlyphRun run{{piece.first, piece.last - piece.first}, segment.attributes, segment.font, {}, {}, {}, {}};
    run.level = segment.level;
    run.x = pen;
    const bool rtl = run.rightToLeft();
    if (segment.kind == Kind::text) {
      run.ascent = segment.font.ascent();
      run.descent = segment.font.descent();
      run.leading = segment.font.leading();
      const std::span<const ShapedGlyph> glyphs = piece.glyphs;
      run.glyphs.reserve(glyphs.size());
      run.positions.reserve(glyphs.size());
      run.advances.reserve(glyphs.size());
      run.stringIndices.reserve(glyphs.size());
      std::size_t groupStart = 0;
      for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const ShapedGlyph& g = glyphs[i];
        run.glyphs.push_back(g.glyph);
        run.positions.push_back({pen + g.dx, g.dy});
        run.advances.push_back(g.advance);
        run.stringIndices.push_back(g.cluster);
        const double groupX0 = i == groupStart ? pen : line.carets_.back().x0;
        pen += g.advance;
        if (i == groupStart) {
          long end;
          if (rtl) {
            end = groupStart == 0 ? piece.last : glyphs[groupStart - 1].cluster;
          } else {
            std::size_t next = i;
            while (next < glyphs.size() && glyphs[next].cluster == g.cluster) ++next;
            end = next < glyphs.size() ? glyphs[next].cluster : piece.last;
          }
          line.carets_.push_back({g.cluster, end, groupX0, pen, rtl});
        } else {
          line.carets_.back().x1 = pen;
        }
        if (i + 1 < glyphs.size() && glyphs[i + 1].cluster != g.cluster) groupStart = i + 1;
      }
    } else {
      const Font& font = segment.font;
      run.ascent = font.ascent();
      run.descent = font.descent();
      run.leading = font.leading();
      for (long i = piece.first; i < piece.last; ++i) {
        double advance = 0;
        if (segment.kind == Kind::tab) {
          advance = nextTabStop(pen, segment.attributes->tabInterval) - pen;
        } else if (segment.kind == Kind::delegate) {
          const RunDelegate& d = *segment.attributes->delegate;
          advance = std::max(finite(d.width), 0.0);
          run.ascent = finite(d.ascent);
          run.descent = finite(d.descent);
          run.leading = 0;
        }
        line.carets_.push_back({i, i + 1, pen, pen + advance, rtl});
        pen += advance;
      }
    }
    run.width = pen - run.x;
    line.bounds_.ascent = std::max(line.bounds_.ascent, run.ascent);
    line.bounds_.descent = std::max(line.bounds_.descent, run.descent);
    line.bounds_.leading = std::max(line.bounds_.leading, run.leading);
    line.runs_.push_back(std::move(run));
  }
  line.bounds_.width = pen;

  // Trailing white space: the logical end of the range.
  long trailingStart = last;
  while (trailingStart > first && unicode::isWhiteSpace(t.text()[static_cast<std::size_t>(trailingStart - 1)])) {
    --trailingStart;
  }
  for (const Line::Caret& caret : line.carets_) {
    if (caret.first >= trailingStart) line.trailingWhitespace_ += caret.x1 - caret.x0;
  }
  line.indexCarets();
  return line;
}

Line Line::make(const AttributedString& string) {
  return Typesetter(string).line({0, string.length()});
}

graphics::Rect Line::imageBounds() const {
  graphics::Rect ink;
  for (const GlyphRun& run : runs_) {
    if (run.delegate()) continue;
    const std::size_t n = std::min(run.glyphs.size(), run.positions.size());
    for (std::size_t i = 0; i < n; ++i) {
      const graphics::Rect glyph = run.font.bounds(run.glyphs[i]);
      if (glyph.isEmpty()) continue;
      ink = ink.unionWith(glyph.offsetBy(run.positions[i].x, run.positions[i].y));
    }
  }
  return ink;
}

double Line::offsetForStringIndex(long index) const {
  if (carets_.empty()) return 0;
  if (index >= range_.end()) return rightToLeft_ ? 0 : bounds_.width;
  if (index <= range_.location) index = range_.location;
  const Caret* found = caretAt(index);
  if (!found) return 0;
  const Caret& caret = *found;
  const double fraction = caret.last > caret.first ? double(index - caret.first) / double(caret.last - caret.first) : 0;
  return caret.rightToLeft ? caret.x1 - fraction * (caret.x1 - caret.x0) : caret.x0 + fraction * (caret.x1 - caret.x0);
}

void Line::indexCarets() {
  const auto byFirst = [](const Caret& a, const Caret& b) { return a.first < b.first; };
  logicalOrder_.clear();
  if (std::is_sorted(carets_.begin(), carets_.end(), byFirst)) return;
  logicalOrder_.resize(carets_.size());
  for (std::size_t i = 0; i < carets_.size(); ++i) logicalOrder_[i] = i;
  std::stable_sort(logicalOrder_.begin(), logicalOrder_.end(),
                   [&](std::size_t a, std::size_t b) { return byFirst(carets_[a], carets_[b]); });
}

// The caret holding index: the last one starting at or before it, found by
// halving (carets never overlap).
const Line::Caret* Line::caretAt(long index) const {
  const auto at = [&](std::size_t i) -> const Caret& { return logicalOrder_.empty() ? carets_[i] : carets_[logicalOrder_[i]]; };
  std::size_t low = 0, high = carets_.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (at(middle).first <= index) low = middle + 1;
    else high = middle;
  }
  // Empty carets (no characters) hold nothing: the one before them may.
  while (low > 0 && at(low - 1).first == at(low - 1).last) --low;
  if (low > 0 && index < at(low - 1).last) return &at(low - 1);
  return nullptr;
}

long Line::stringIndexForPosition(double x) const {
  if (carets_.empty()) return range_.location;
  if (x <= carets_.front().x0) return carets_.front().rightToLeft ? carets_.front().last : carets_.front().first;
  for (const Caret& caret : carets_) {
    if (x >= caret.x1) continue;
    const long count = caret.last - caret.first;
    double fraction = caret.x1 > caret.x0 ? (x - caret.x0) / (caret.x1 - caret.x0) : 0;
    if (caret.rightToLeft) fraction = 1 - fraction;
    // Nearest caret among the cluster's characters (ligatures split evenly).
    return caret.first + std::clamp(static_cast<long>(std::lround(fraction * count)), 0L, count);
  }
  const Caret& lastCaret = carets_.back();
  return lastCaret.rightToLeft ? lastCaret.first : range_.end();
}

}  // namespace lumard::text
