// What the first reading pass collects for the second, and the numbering
// of citations that runs between the passes.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "latex/bib.h"

namespace lumard::latex {

// A `\bibitem`: its key and the optional label as rendered.
struct BibItem {
  std::string_view key;
  std::string_view label;
};

// What a `\label` recorded: the number as printed, what is numbered, the
// title for \nameref and the owner whose block carries its anchor.
struct Label {
  std::string_view number;
  std::string_view kind;
  std::string_view title;
  uint32_t owner = 0;
};

struct Facts {
  explicit Facts(std::pmr::memory_resource *arena)
      : labels(arena), ownerLabels(arena), citedKeys(arena), citedSet(arena), bibItems(arena), bibEntries(arena),
        bibFiles(arena), numbers(arena), printList(arena) {}

  // Labels by name; the first definition wins.
  std::pmr::unordered_map<std::string_view, Label> labels;
  // Label names attached to each owner, by owner number, in order.
  std::pmr::unordered_map<uint32_t, std::pmr::vector<std::string_view>> ownerLabels;
  // Cited keys in order of first citation (each once).
  std::pmr::vector<std::string_view> citedKeys;
  std::pmr::unordered_set<std::string_view> citedSet;
  std::pmr::vector<BibItem> bibItems;
  // The bibliography files' entries, in file order, and the files read.
  bib::Entries bibEntries;
  std::pmr::unordered_set<std::string_view> bibFiles;
  bool nociteAll = false;

  // Filled between the passes, read by the second.
  std::pmr::unordered_map<std::string_view, std::string_view> numbers;
  std::pmr::vector<std::string_view> printList;

  void attachLabel(uint32_t owner, std::string_view name);
  void cite(std::string_view key);
};

// Numbers the citations of `first` into `second`'s number map and print list.
void numberCitations(const Facts &first, Facts &second);

}  // namespace lumard::latex
