/*
 * Recognises character references and emoji shortcodes at a given byte position, and decodes whole
 * byte strings to UTF-8. The matchers check the syntax first and then look the name up in sorted,
 * read-only tables; malformed input and unknown names both give nullopt. The decoder asks for a
 * match at each `&`, copies the byte as plain text when there is none, and encodes the code points
 * when there is one. Nothing here allocates or keeps state between calls.
 */
#include "md/entities.h"

#include <lumard/lumard.h>

namespace lumard::md {
namespace {

bool isAsciiAlnum(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int hexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isShortcodeByte(uint8_t c) { return isAsciiAlnum(c) || c == '_' || c == '+' || c == '-'; }

// Binary search over a byte-sorted table (string_view compares bytes as
// unsigned char, which is the order the generators sort by).
template <typename NameAt>
ptrdiff_t search(size_t count, std::string_view key, NameAt nameAt) {
  size_t lo = 0, hi = count;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int c = nameAt(mid).compare(key);
    if (c == 0) return ptrdiff_t(mid);
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return -1;
}

std::optional<ReferenceMatch> matchNumeric(const uint8_t *bytes, size_t len, size_t pos) {
  // pos is at `#`.
  size_t i = pos + 1;
  bool hex = i < len && (bytes[i] == 'x' || bytes[i] == 'X');
  if (hex) ++i;
  // Six hexadecimal digits reach at most 0xFFFFFF and seven decimal ones 9999999, so `value`
  // cannot overflow. A longer number leaves a digit where the `;` is expected and is rejected
  // below.
  size_t maxDigits = hex ? 6 : 7;
  size_t first = i;
  uint32_t value = 0;
  while (i < len && i - first < maxDigits) {
    int d = hex ? hexValue(bytes[i]) : (bytes[i] >= '0' && bytes[i] <= '9' ? bytes[i] - '0' : -1);
    if (d < 0) break;
    value = value * (hex ? 16 : 10) + uint32_t(d);
    ++i;
  }
  if (i == first || i >= len || bytes[i] != ';') return std::nullopt;
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
  return ReferenceMatch{uint32_t(i + 1), value, 0};
}

}  // namespace

ptrdiff_t findNamedReference(std::string_view name) {
  return search(kNamedReferenceCount, name, referenceName);
}

ptrdiff_t findEmoji(std::string_view shortcode) {
  return search(kEmojiCount, shortcode, emojiShortcode);
}

std::optional<ReferenceMatch> matchReference(const uint8_t *bytes, size_t len, size_t pos) {
  if (pos + 2 >= len || bytes[pos] != '&') return std::nullopt;
  if (bytes[pos + 1] == '#') return matchNumeric(bytes, len, pos + 1);
  // The scan may take one byte more than kMaxReferenceName, so a name of 33 bytes is seen as too
  // long instead of being cut to 32.
  size_t i = pos + 1;
  while (i < len && i - (pos + 1) <= kMaxReferenceName && isAsciiAlnum(bytes[i])) ++i;
  size_t nameLength = i - (pos + 1);
  if (nameLength == 0 || nameLength > kMaxReferenceName || i >= len || bytes[i] != ';')
    return std::nullopt;
  ptrdiff_t found =
      findNamedReference({reinterpret_cast<const char *>(bytes + pos + 1), nameLength});
  if (found < 0) return std::nullopt;
  const NamedReference &r = kNamedReferences[found];
  return ReferenceMatch{uint32_t(i + 1), r.first, r.second};
}

std::optional<ReferenceMatch> matchLegacyReference(const uint8_t *bytes, size_t len, size_t pos) {
  if (pos >= len || bytes[pos] != '&') return std::nullopt;
  // Few names, all short: try each and keep the longest that fits.
  std::string_view rest(reinterpret_cast<const char *>(bytes + pos + 1), len - pos - 1);
  const NamedReference *best = nullptr;
  for (uint16_t index : kLegacyReferences) {
    std::string_view name = referenceName(index);
    // substr clamps at the end of the input, so a name longer than what is left compares unequal
    // without reading past it.
    if (rest.substr(0, name.size()) == name && (!best || name.size() > best->nameLength))
      best = &kNamedReferences[index];
  }
  if (!best) return std::nullopt;
  return ReferenceMatch{uint32_t(pos + 1 + best->nameLength), best->first, best->second};
}

std::optional<EmojiMatch> matchEmoji(const uint8_t *bytes, size_t len, size_t pos) {
  if (pos + 2 >= len || bytes[pos] != ':') return std::nullopt;
  size_t i = pos + 1;
  // The run is cut at 40 bytes: a longer name never reaches its colon.
  while (i < len && i - (pos + 1) < kMaxShortcode && isShortcodeByte(bytes[i])) ++i;
  // For `:ab:` at pos 0 the scan stops at i = 3, the name length is 2 and a match would end at 4.
  size_t nameLength = i - (pos + 1);
  if (nameLength == 0 || i >= len || bytes[i] != ':') return std::nullopt;
  ptrdiff_t found = findEmoji({reinterpret_cast<const char *>(bytes + pos + 1), nameLength});
  if (found < 0) return std::nullopt;
  return EmojiMatch{uint32_t(i + 1), uint32_t(found)};
}

size_t encode(uint8_t *out, size_t cap, size_t pos, uint32_t cp) {
  uint8_t buf[4];
  size_t n;
  if (cp < 0x80) {
    buf[0] = uint8_t(cp);
    n = 1;
  } else if (cp < 0x800) {
    buf[0] = uint8_t(0xC0 | (cp >> 6));
    buf[1] = uint8_t(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    buf[0] = uint8_t(0xE0 | (cp >> 12));
    buf[1] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
    buf[2] = uint8_t(0x80 | (cp & 0x3F));
    n = 3;
  } else if (cp <= 0x10FFFF) {
    buf[0] = uint8_t(0xF0 | (cp >> 18));
    buf[1] = uint8_t(0x80 | ((cp >> 12) & 0x3F));
    buf[2] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
    buf[3] = uint8_t(0x80 | (cp & 0x3F));
    n = 4;
  } else {
    return 0;
  }
  // Each byte is tested against cap on its own, and the length returned does not depend on cap.
  // U+20AC, for example, counts as 3 and gives E2 82 AC.
  for (size_t i = 0; i < n; ++i)
    if (pos + i < cap) out[pos + i] = buf[i];
  return n;
}

size_t decode(uint8_t *out, size_t cap, const uint8_t *src, size_t len, DecodeMode mode) {
  size_t n = 0;
  size_t i = 0;
  while (i < len) {
    uint8_t c = src[i];
    if (c == '&') {
      if (auto ref = matchReference(src, len, i)) {
        n += encode(out, cap, n, ref->first);
        if (ref->second) n += encode(out, cap, n, ref->second);
        i = ref->end;
        continue;
      }
    } else if (c == '\\' && mode == DecodeMode::referencesAndEscapes && i + 1 < len &&
               isAsciiPunctuation(src[i + 1])) {
      // The escaped byte is copied without being examined again, so `\&amp;` decodes to `&amp;`
      // and not to `&`.
      ++i;
      c = src[i];
    }
    // `n` keeps counting past cap, which is what makes the sizing call work.
    if (n < cap) out[n] = c;
    ++n;
    ++i;
  }
  return n;
}

}  // namespace lumard::md

extern "C" size_t lumard_decode(const uint8_t *src, size_t srcLen, uint8_t *out, size_t outCap) {
  // A null source counts as empty, and a null output turns the call into a pure size query.
  if (!src) srcLen = 0;
  if (!out) outCap = 0;
  return lumard::md::decode(out, outCap, src, srcLen, lumard::md::DecodeMode::referencesAndEscapes);
}

extern "C" const uint8_t *lumard_emoji(uint32_t index, size_t *len) {
  static const uint8_t empty[1] = {0};
  // An index out of range yields a valid pointer with length 0, not null.
  if (index >= lumard::md::kEmojiCount) {
    if (len) *len = 0;
    return empty;
  }
  std::string_view bytes = lumard::md::emojiBytes(index);
  if (len) *len = bytes.size();
  // The result points into the static pool: the caller must go by the length and must not free it.
  return reinterpret_cast<const uint8_t *>(bytes.data());
}
