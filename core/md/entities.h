// Character references (named, decimal, hexadecimal) and emoji shortcodes:
// recognisers over a byte slice, the byte-level decoder behind lumard_decode
// and lumard_attr, and the two generated tables behind them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lumard::md {

// ---- Tables (generated: scripts/gen/entities.py, scripts/gen/emoji.mjs) ----

// One named reference, its name (without `&` and `;`) a slice of the pool.
struct NamedReference {
  uint16_t nameOffset;
  uint8_t nameLength;
  uint32_t first;
  uint32_t second;  // 0 when the reference stands for one code point
};

// One shortcode (without its colons) and its emoji, both slices of pools.
struct EmojiRecord {
  uint16_t nameOffset;
  uint8_t nameLength;
  uint16_t emojiOffset;
  uint8_t emojiLength;
};

inline constexpr size_t kNamedReferenceCount = 2125;
inline constexpr size_t kLegacyReferenceCount = 106;
inline constexpr size_t kEmojiCount = 1913;
inline constexpr size_t kMaxReferenceName = 32;
inline constexpr size_t kMaxShortcode = 40;

// Sorted by the bytes of the name.
extern const char kReferenceNamePool[];
extern const NamedReference kNamedReferences[kNamedReferenceCount];
// Indices into kNamedReferences of the names also valid without `;`, byte order.
extern const uint16_t kLegacyReferences[kLegacyReferenceCount];
// Sorted by the bytes of the shortcode; the index is what emoji nodes carry.
extern const char kEmojiNamePool[];
extern const char kEmojiBytePool[];
extern const EmojiRecord kEmojiTable[kEmojiCount];

inline std::string_view referenceName(size_t index) {
  const NamedReference &r = kNamedReferences[index];
  return {kReferenceNamePool + r.nameOffset, r.nameLength};
}
inline std::string_view emojiShortcode(size_t index) {
  const EmojiRecord &r = kEmojiTable[index];
  return {kEmojiNamePool + r.nameOffset, r.nameLength};
}
inline std::string_view emojiBytes(size_t index) {
  const EmojiRecord &r = kEmojiTable[index];
  return {kEmojiBytePool + r.emojiOffset, r.emojiLength};
}

// ---- Recognisers ----

struct ReferenceMatch {
  uint32_t end;     // position after the `;`
  uint32_t first;   // code point
  uint32_t second;  // second code point or 0
};

struct EmojiMatch {
  uint32_t end;  // position after the closing colon
  uint32_t index;
};

// A character reference starting at the `&` at `pos`.
std::optional<ReferenceMatch> matchReference(const uint8_t *bytes, size_t len, size_t pos);

// The longest name that HTML accepts without its `;` (AElig, amp, ... yuml)
// at the `&` at `pos`; for text inside raw HTML.
std::optional<ReferenceMatch> matchLegacyReference(const uint8_t *bytes, size_t len, size_t pos);

// An emoji shortcode starting at the `:` at `pos`.
std::optional<EmojiMatch> matchEmoji(const uint8_t *bytes, size_t len, size_t pos);

// Table lookups by exact, case-sensitive name; -1 when absent.
ptrdiff_t findNamedReference(std::string_view name);
ptrdiff_t findEmoji(std::string_view shortcode);

// ---- Decoding ----

enum class DecodeMode : uint8_t {
  references = 0,            // attribute values
  referencesAndEscapes = 1,  // link destinations: also drops `\` before ASCII punctuation
};

// Decodes `src` into `out`, writing at most `cap` bytes; returns the full
// decoded length so a caller can size its buffer with a first call.
size_t decode(uint8_t *out, size_t cap, const uint8_t *src, size_t len, DecodeMode mode);

// UTF-8 length of `cp` (1-4), writing only the bytes of out[pos..] below cap;
// 0 for surrogates and values above U+10FFFF.
size_t encode(uint8_t *out, size_t cap, size_t pos, uint32_t cp);

inline bool isAsciiPunctuation(uint8_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

}  // namespace lumard::md
