/*
 * Measures the room a list of drawn items takes and words a drawing's accessibility description,
 * two independent helpers without shared state.
 */
#include "engine/diagram/common/SceneParts.h"

#include "platform/unicode/Utf.h"

namespace lumard::SceneParts {

std::optional<graphics::Rect> extent(const std::vector<DiagramItem> &items) {
  std::optional<graphics::Rect> all;
  for (const DiagramItem &item : items)
    if (const std::optional<graphics::Rect> r = item.bounds()) all = all ? all->unionWith(*r) : *r;
  return all;
}

std::u16string description(std::u16string_view kind, const DiagramSource &source,
                           const std::vector<std::u16string> &entries, std::u16string_view separator) {
  std::u16string out(kind);
  if (const auto accessible = source.accessibilityDescription()) out += u": " + unicode::decodeUtf8(*accessible);
  // The stop and space are added even when there are no entries, so the text then ends in ". ".
  out += u". ";
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += separator;
    out += entries[i];
  }
  return out;
}

}  // namespace lumard::SceneParts
