// The math alphabets: one letter, digit or Greek letter mapped into the
// Mathematical Alphanumeric Symbols block (or the Letterlike Symbols that
// Unicode placed elsewhere).
#include "engine/math/MathTypesetter.h"

namespace lumard {
namespace {

// First code point of each run. Zero means the variant has no such run, and those characters stay
// as they are.
struct Bases {
  char32_t capitals, small, digits, greekCapitals, greekSmall;
};

constexpr Bases basesOf(uint8_t variant, bool italic) {
  switch (variant) {
    case 0:
      // Only letters and small Greek slant here; digits and Greek capitals keep a zero base and
      // stay upright. With italic set, 'x' becomes 0x1D44E + 23 = 0x1D465.
      return italic ? Bases{0x1D434, 0x1D44E, 0, 0, 0x1D6FC} : Bases{};
    case 1:
      return {0x1D434, 0x1D44E, 0, 0x1D6E2, 0x1D6FC};
    case 3:
      return {0x1D400, 0x1D41A, 0x1D7CE, 0x1D6A8, 0x1D6C2};
    case 4:
      return {0x1D468, 0x1D482, 0x1D7CE, 0x1D71C, 0x1D736};
    case 5:
      return {0x1D5A0, 0x1D5BA, 0x1D7E2, 0, 0};
    case 6:
      return {0x1D608, 0x1D622, 0x1D7E2, 0, 0};
    case 7:
      return {0x1D5D4, 0x1D5EE, 0x1D7EC, 0x1D756, 0x1D770};
    case 8:
      return {0x1D670, 0x1D68A, 0x1D7F6, 0, 0};
    case 9:
      return {0x1D538, 0x1D552, 0x1D7D8, 0, 0};
    case 10:
    case 11:
      return {0x1D49C, 0x1D4B6, 0, 0, 0};
    case 12:
      return {0x1D504, 0x1D51E, 0, 0, 0};
    case 13:
      return {0x1D56C, 0x1D586, 0x1D7CE, 0, 0};
    case 14:
      // Borrows a whole table from case 4 or 3. Neither of those recurses, so this goes one level
      // deep.
      return italic ? basesOf(4, true) : basesOf(3, false);
    default:
      return {};
  }
}

// Letters Unicode holds in the Letterlike Symbols block.
char32_t letterlike(char32_t c, uint8_t variant) {
  struct Pair {
    char32_t from, to;
  };
  static constexpr Pair script[] = {{'B', 0x212C}, {'E', 0x2130}, {'F', 0x2131}, {'H', 0x210B},
                                    {'I', 0x2110}, {'L', 0x2112}, {'M', 0x2133}, {'R', 0x211B},
                                    {'e', 0x212F}, {'g', 0x210A}, {'o', 0x2134}};
  static constexpr Pair fraktur[] = {{'C', 0x212D}, {'H', 0x210C}, {'I', 0x2111}, {'R', 0x211C}, {'Z', 0x2128}};
  static constexpr Pair doubleStruck[] = {{'C', 0x2102}, {'H', 0x210D}, {'N', 0x2115}, {'P', 0x2119},
                                          {'Q', 0x211A}, {'R', 0x211D}, {'Z', 0x2124}};
  // Returns 0 for a letter not listed, which tells the caller to go on to the base arithmetic.
  auto find = [c](auto &table) -> char32_t {
    for (const Pair &p : table)
      if (p.from == c) return p.to;
    return 0;
  };
  switch (variant) {
    case 10:
    case 11:
      return find(script);
    case 12:
      return find(fraktur);
    case 9:
      return find(doubleStruck);
    default:
      return 0;
  }
}

// Surrogates and values past 0x10FFFF are not characters and must not reach the output.
bool isScalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

}  // namespace

char32_t MathTypesetter::alphabet(char32_t c, uint8_t variant, bool italic) {
  // 0x1D44E + 7 would give 0x1D455, which Unicode leaves unassigned because the italic h already
  // existed as the Planck constant.
  if (c == U'h' && (variant == 1 || (variant == 0 && italic))) return U'\u210E';
  // Must come before the arithmetic, which would land in holes of the block: 'B' in variant 10
  // would give 0x1D49C + 1 = 0x1D49D, an unassigned code point.
  if (char32_t special = letterlike(c, variant)) return special;
  const Bases b = basesOf(variant, italic);
  char32_t mapped = 0;
  // A character in range whose base is zero fails its test, matches no later range and leaves
  // mapped at 0. The Greek capitals skip 0x3A2, which is unassigned, yet still count it in the
  // offset, as the math block keeps a slot there.
  if (c >= 'A' && c <= 'Z' && b.capitals)
    mapped = b.capitals + (c - 'A');
  else if (c >= 'a' && c <= 'z' && b.small)
    mapped = b.small + (c - 'a');
  else if (c >= '0' && c <= '9' && b.digits)
    mapped = b.digits + (c - '0');
  else if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2 && b.greekCapitals)
    mapped = b.greekCapitals + (c - 0x391);
  else if (c >= 0x3B1 && c <= 0x3C9 && b.greekSmall)
    mapped = b.greekSmall + (c - 0x3B1);
  // Whatever has no mapping, punctuation for instance, comes back unchanged.
  return mapped == 0 || !isScalar(mapped) ? c : mapped;
}

// Maps single characters only; an empty or longer string is returned as it came.
std::u32string MathTypesetter::alphabet(std::u32string_view text, uint8_t variant, bool italic) {
  if (text.size() != 1) return std::u32string(text);
  return std::u32string(1, alphabet(text[0], variant, italic));
}

}  // namespace lumard
