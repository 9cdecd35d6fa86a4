#include "latex/facts.h"

#include <string>

namespace lumard::latex {

void Facts::attachLabel(uint32_t owner, std::string_view name) {
  ownerLabels[owner].push_back(name);
}

void Facts::cite(std::string_view key) {
  if (citedSet.insert(key).second) citedKeys.push_back(key);
}

namespace {

std::string_view decimal(std::pmr::memory_resource *arena, size_t n) {
  std::string digits = std::to_string(n);
  auto *bytes = static_cast<char *>(arena->allocate(digits.size(), 1));
  digits.copy(bytes, digits.size());
  return {bytes, digits.size()};
}

}  // namespace

void numberCitations(const Facts &first, Facts &second) {
  std::pmr::memory_resource *arena = second.numbers.get_allocator().resource();
  if (!first.bibItems.empty()) {
    // A thebibliography list alone decides, in the order of its items.
    size_t i = 0;
    for (const BibItem &item : first.bibItems) {
      ++i;
      std::string_view number = item.label.empty() ? decimal(arena, i) : item.label;
      second.numbers.insert_or_assign(item.key, number);
    }
    return;
  }
  auto give = [&](std::string_view key) {
    if (second.numbers.count(key)) return;
    second.printList.push_back(key);
    second.numbers.emplace(key, decimal(arena, second.printList.size()));
  };
  for (std::string_view key : first.citedKeys)
    if (first.bibEntries.find(key)) give(key);
  if (first.nociteAll)
    for (const bib::Entry &entry : first.bibEntries.list()) give(entry.key);
}

}  // namespace lumard::latex
