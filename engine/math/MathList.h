// One parsed formula on the typesetting side, copied out of the TeX
// parser's result: its nodes, string pool, root, display flag, error and
// source, with a hash of the parse (`form`) for the layout cache.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumard/tex.h"

namespace lumard {

struct MathList {
  struct Error {
    std::string message;
    size_t offset = 0;
  };

  std::vector<LumardTexNode> nodes;
  std::vector<uint8_t> strings;
  uint32_t root = 0;
  bool display = false;
  std::optional<Error> error;
  std::string source;  // UTF-8
  uint64_t form = 0;

  static constexpr uint32_t none = 0xFFFFFFFFu;

  // Parses with a document's macro context (definitions made here reach
  // later formulas parsed with it).
  static MathList parse(std::string_view source, bool display, LumardTexContext *context);
  // A formula kept unparsed: shown as its source in the error ink.
  static MathList unparsed(std::string source, bool display, std::string message);
  // The hash of a parse: node count and bytes, pool length and bytes.
  static uint64_t formOf(const std::vector<LumardTexNode> &nodes, const std::vector<uint8_t> &strings);

  bool holds(uint32_t node) const { return node < nodes.size(); }
  // Children in order; stops at a link out of range (a sound list, checked
  // before typesetting, has none).
  std::vector<uint32_t> children(uint32_t node) const;
  size_t childCount(uint32_t node) const;
  // Pool text at (offset, length), empty when out of range.
  std::string_view text(uint32_t offset, uint32_t length) const;
};

}  // namespace lumard
