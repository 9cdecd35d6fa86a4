// The OpenType MATH table of the math font, read into plain values in font
// design units. The reader never fails part-way: a missing table, another
// major version or a cut-short constants table give no table at all; any
// other record out of range reads as empty or 0, so a damaged table is safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lumard::text {
class Font;
}

namespace lumard {

struct MathTable {
  // Indexes into `constants`, in the table's order.
  enum Constant : int {
    scriptPercentScaleDown,
    scriptScriptPercentScaleDown,
    delimitedSubFormulaMinHeight,
    displayOperatorMinHeight,
    mathLeading,
    axisHeight,
    accentBaseHeight,
    flattenedAccentBaseHeight,
    subscriptShiftDown,
    subscriptTopMax,
    subscriptBaselineDropMin,
    superscriptShiftUp,
    superscriptShiftUpCramped,
    superscriptBottomMin,
    superscriptBaselineDropMax,
    subSuperscriptGapMin,
    superscriptBottomMaxWithSubscript,
    spaceAfterScript,
    upperLimitGapMin,
    upperLimitBaselineRiseMin,
    lowerLimitGapMin,
    lowerLimitBaselineDropMin,
    stackTopShiftUp,
    stackTopDisplayStyleShiftUp,
    stackBottomShiftDown,
    stackBottomDisplayStyleShiftDown,
    stackGapMin,
    stackDisplayStyleGapMin,
    stretchStackTopShiftUp,
    stretchStackBottomShiftDown,
    stretchStackGapAboveMin,
    stretchStackGapBelowMin,
    fractionNumeratorShiftUp,
    fractionNumeratorDisplayStyleShiftUp,
    fractionDenominatorShiftDown,
    fractionDenominatorDisplayStyleShiftDown,
    fractionNumeratorGapMin,
    fractionNumDisplayStyleGapMin,
    fractionRuleThickness,
    fractionDenominatorGapMin,
    fractionDenomDisplayStyleGapMin,
    skewedFractionHorizontalGap,
    skewedFractionVerticalGap,
    overbarVerticalGap,
    overbarRuleThickness,
    overbarExtraAscender,
    underbarVerticalGap,
    underbarRuleThickness,
    underbarExtraDescender,
    radicalVerticalGap,
    radicalDisplayStyleVerticalGap,
    radicalRuleThickness,
    radicalExtraAscender,
    radicalKernBeforeDegree,
    radicalKernAfterDegree,
    radicalDegreeBottomRaisePercent,
  };
  static constexpr int constantCount = 56;

  struct Variant {
    uint16_t glyph = 0;
    int32_t advance = 0;
    friend bool operator==(const Variant &, const Variant &) = default;
  };

  // One glyph of an assembly, bottom to top or left to right.
  struct Part {
    uint16_t glyph = 0;
    int32_t startConnector = 0;
    int32_t endConnector = 0;
    int32_t fullAdvance = 0;
    bool isExtender = false;
    friend bool operator==(const Part &, const Part &) = default;
  };

  struct Construction {
    std::vector<Variant> variants;  // growing sizes, as stored
    std::optional<std::vector<Part>> assembly;
    int32_t assemblyItalic = 0;
  };

  std::vector<int32_t> constants;
  std::unordered_map<uint16_t, int32_t> italicCorrections;
  std::unordered_map<uint16_t, int32_t> topAccentAttachments;
  std::unordered_set<uint16_t> extendedShapes;
  int32_t minConnectorOverlap = 0;
  std::unordered_map<uint16_t, Construction> vertical;
  std::unordered_map<uint16_t, Construction> horizontal;

  int32_t operator[](Constant c) const { return constants[size_t(c)]; }

  // The font's 'MATH' table, or none.
  static std::optional<MathTable> read(const text::Font &font);
  // A table from its bytes (tests build tables byte by byte).
  static std::optional<MathTable> read(std::span<const uint8_t> bytes);
};

}  // namespace lumard
