/*
 * Picks a replacement font for a character cluster and fits it to the base font. fallbackFont
 * turns the base's weight and slant into a ListKey, and choose walks the charsets of the sorted
 * fontconfig list for that key. The choice is cached, then the file is opened at the base's size.
 * Lists and choices sit in one process-wide Cache, used under its lock. isEmojiCluster and
 * coversCluster are tests that need neither the cache nor fontconfig.
 */
#include "platform/text/FontFallback.h"

#include "platform/unicode/Category.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <tuple>

namespace lumard::text {

namespace {

// One sorted candidate list per kind of request; the first time a list is
// needed fontconfig sorts every installed font (milliseconds), after that a
// look-up walks charsets in memory.
struct ListKey {
  bool emoji;
  int weight;
  bool italic;
  bool operator<(const ListKey& o) const {
    return std::tie(emoji, weight, italic) < std::tie(o.emoji, o.weight, o.italic);
  }
};

struct Candidate {
  std::string path;
  unsigned index;
  FcCharSet* charset;  // owned by the font set below
};

// The candidates' charset pointers lead into set, so it is kept alive beside them.
struct CandidateList {
  FcFontSet* set = nullptr;
  std::vector<Candidate> candidates;
};

struct Cache {
  std::mutex lock;
  std::map<ListKey, CandidateList> lists;
  std::map<std::tuple<ListKey, char32_t, char32_t>, std::optional<std::pair<std::string, unsigned>>> choices;
};

Cache& cache() {
  static Cache instance;
  return instance;
}

CandidateList sortedList(const ListKey& key) {
  addRegisteredFontsToFontconfig();
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(key.emoji ? "emoji" : "sans-serif"));
  if (key.emoji) FcPatternAddBool(pattern, FC_COLOR, FcTrue);
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(key.weight));
  FcPatternAddInteger(pattern, FC_SLANT, key.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  CandidateList list;
  // FcTrue trims fonts that add no characters to those before them, which shortens the walk in
  // choose.
  list.set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
  FcPatternDestroy(pattern);
  if (!list.set) return list;
  for (int i = 0; i < list.set->nfont; ++i) {
    FcPattern* font = list.set->fonts[i];
    FcChar8* path = nullptr;
    FcCharSet* charset = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch) continue;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) continue;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    list.candidates.push_back({reinterpret_cast<const char*>(path), static_cast<unsigned>(index) & 0xFFFF, charset});
  }
  return list;
}

// In the sequence '1', U+FE0F, U+20E3 only the digit has to be in the font.
bool needsGlyph(char32_t c) {
  return !unicode::isDefaultIgnorable(c) && c != 0xFE0F && c != 0xFE0E && c != 0x20E3;
}

// Returns the first candidate covering the whole cluster, or else the first that has its leading
// scalar. For 'a' with U+0301, a font with only 'a' is remembered, but a later one with both wins.
// The cluster must not be empty, since front is read.
std::optional<std::pair<std::string, unsigned>> choose(const CandidateList& list, std::u32string_view cluster) {
  const Candidate* partial = nullptr;
  for (const Candidate& candidate : list.candidates) {
    bool all = true;
    for (char32_t c : cluster) {
      if (needsGlyph(c) && !FcCharSetHasChar(candidate.charset, c)) {
        all = false;
        break;
      }
    }
    if (all) return std::make_pair(candidate.path, candidate.index);
    if (!partial && FcCharSetHasChar(candidate.charset, cluster.front())) partial = &candidate;
  }
  if (partial) return std::make_pair(partial->path, partial->index);
  return std::nullopt;
}

// A wght value set on the instance comes before the file's weight class.
int baseWeight(const Font& base) {
  for (const Variation& v : base.variations()) {
    if (v.tag == makeTag("wght")) return static_cast<int>(v.value);
  }
  return base.file().weightClass();
}

}  // namespace

// The first selector or keycap mark met decides: U+00A9 alone is not emoji, but followed by U+FE0F
// it is.
bool isEmojiCluster(std::u32string_view cluster) {
  if (cluster.empty()) return false;
  for (char32_t c : cluster) {
    if (c == 0xFE0E) return false;
    if (c == 0xFE0F || c == 0x20E3) return true;
  }
  // Nothing below U+231A (watch) is drawn as emoji by default.
  return cluster.front() >= 0x231A && unicode::isEmojiPresentation(cluster.front());
}

bool coversCluster(const Font& font, std::u32string_view cluster) {
  for (char32_t c : cluster) {
    if (needsGlyph(c) && !font.covers(c)) return false;
  }
  return true;
}

std::optional<Font> fallbackFont(const Font& base, std::u32string_view cluster, bool emoji) {
  if (cluster.empty()) return std::nullopt;
  const int weight = baseWeight(base);
  // Two weights, two slants and the emoji flag keep this to at most 8 sorted lists. A base of 650
  // uses the 700 list, yet a variable fallback face is still asked for 650 below.
  const ListKey key{emoji, weight >= 600 ? 700 : 400, !base.matrix().isIdentity() || base.file().isItalic()};
  // Clusters are cached by their first two scalars: enough to tell a lone
  // character from a sequence and cheap to key.
  const auto choiceKey = std::make_tuple(key, cluster[0], cluster.size() > 1 ? cluster[1] : U'\0');
  std::optional<std::pair<std::string, unsigned>> choice;
  {
    Cache& c = cache();
    // Held while sorting, so a second thread waits for the list instead of sorting it again.
    std::lock_guard guard(c.lock);
    if (auto found = c.choices.find(choiceKey); found != c.choices.end()) {
      choice = found->second;
    } else {
      auto list = c.lists.find(key);
      if (list == c.lists.end()) list = c.lists.emplace(key, sortedList(key)).first;
      choice = choose(list->second, cluster);
      // A failed search is stored too, so it is not repeated.
      c.choices.emplace(choiceKey, choice);
    }
  }
  if (!choice) return std::nullopt;
  FontFileRef file = FontFile::open(choice->first, choice->second);
  if (!file) return std::nullopt;
  Font font = Font::fromFile(std::move(file), base.size());
  if (!font.file().axes().empty()) font = font.withWeight(weight);
  // Slant a fallback run with its neighbours, but never colour emoji.
  if (!base.matrix().isIdentity() && !font.file().hasColorGlyphs()) font = font.withMatrix(base.matrix());
  if (!base.features().empty()) font = font.withFeatures(base.features());
  return font;
}

}  // namespace lumard::text
