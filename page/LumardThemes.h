// Theme families, light/dark modes and the ids that name one theme.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumard::page {

class LumardThemeDefinition;

// A colour-theme family: a light and a dark definition under one name.
// `id` (the raw value) is what hosts store.
class LumardThemeFamily {
 public:
  enum Value : uint8_t {
    lumard, sixteenbit, candy, cartridge, catppuccin, dotmatrix, dracula, vortle,
    gruvbox, marshmallow, periwinkle, signal, terminal, quorl, videotape,
  };
  static constexpr std::size_t count = 15;

  constexpr LumardThemeFamily(Value value) : value_(value) {}
  constexpr Value value() const { return value_; }

  std::string_view id() const;
  std::string_view rawValue() const { return id(); }
  std::string_view displayName() const;

  // Exactly one of the fifteen ids, case included.
  static std::optional<LumardThemeFamily> fromRawValue(std::string_view text);
  // Also accepts the names older settings may still hold ("gameboy", ...).
  static std::optional<LumardThemeFamily> fromStoredValue(std::string_view text);
  static const std::array<LumardThemeFamily, count> &allCases();
  static constexpr LumardThemeFamily defaultFamily() { return lumard; }

  LumardThemeDefinition definition(bool isDark) const;

  friend constexpr bool operator==(LumardThemeFamily, LumardThemeFamily) = default;

 private:
  Value value_;
};

class LumardThemeMode {
 public:
  enum Value : uint8_t { light, dark, system };
  static constexpr std::size_t count = 3;

  constexpr LumardThemeMode(Value value) : value_(value) {}
  constexpr Value value() const { return value_; }

  std::string_view id() const;
  std::string_view rawValue() const { return id(); }
  std::string_view displayName() const;

  static std::optional<LumardThemeMode> fromRawValue(std::string_view text);
  static const std::array<LumardThemeMode, count> &allCases();

  constexpr bool resolvesDark(bool systemIsDark) const {
    return value_ == system ? systemIsDark : value_ == dark;
  }

  friend constexpr bool operator==(LumardThemeMode, LumardThemeMode) = default;

 private:
  Value value_;
};

// Names one theme definition: a family in light or dark.
struct LumardThemeID {
  LumardThemeFamily family;
  bool isDark;

  constexpr LumardThemeID(LumardThemeFamily family, bool isDark) : family(family), isDark(isDark) {}

  // "newsprint" / "slate" for the default family, else "<family>-light|dark".
  std::string rawValue() const;
  std::string id() const { return rawValue(); }
  std::string displayName() const;

  // Parses a stored id text; legacy family names are accepted.
  static std::optional<LumardThemeID> fromRawValue(std::string_view text);
  static const std::array<LumardThemeID, 2 * LumardThemeFamily::count> &allCases();
  static constexpr LumardThemeID systemDefault(bool isDark) {
    return {LumardThemeFamily::defaultFamily(), isDark};
  }

  static const LumardThemeID newsprint;
  static const LumardThemeID slate;
  static const LumardThemeID quorlLight;
  static const LumardThemeID quorlDark;
  static const LumardThemeID vortleDark;

  friend constexpr bool operator==(const LumardThemeID &, const LumardThemeID &) = default;
};

inline constexpr LumardThemeID LumardThemeID::newsprint{LumardThemeFamily::lumard, false};
inline constexpr LumardThemeID LumardThemeID::slate{LumardThemeFamily::lumard, true};
inline constexpr LumardThemeID LumardThemeID::quorlLight{LumardThemeFamily::quorl, false};
inline constexpr LumardThemeID LumardThemeID::quorlDark{LumardThemeFamily::quorl, true};
inline constexpr LumardThemeID LumardThemeID::vortleDark{LumardThemeFamily::vortle, true};

}  // namespace lumard::page

template <>
struct std::hash<lumard::page::LumardThemeFamily> {
  std::size_t operator()(lumard::page::LumardThemeFamily family) const noexcept {
    return std::hash<std::string_view>{}(family.id());
  }
};

template <>
struct std::hash<lumard::page::LumardThemeMode> {
  std::size_t operator()(lumard::page::LumardThemeMode mode) const noexcept {
    return std::hash<std::string_view>{}(mode.id());
  }
};

template <>
struct std::hash<lumard::page::LumardThemeID> {
  std::size_t operator()(const lumard::page::LumardThemeID &id) const noexcept {
    std::size_t h = std::hash<std::string_view>{}(id.family.id());
    return h ^ (std::hash<bool>{}(id.isDark) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};
