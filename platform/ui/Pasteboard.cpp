/*
 * Keeps typed strings in a small list searched in order, and holds the process-wide general
 * pasteboard in one swappable slot. Each clear or set first changes the list, then raises the
 * count, then calls contentsDidChange, so a backend sees the new state there. Clearing and then
 * setting two types therefore notifies three times and adds 3 to the count.
 */
#include "platform/ui/Pasteboard.h"

#include "platform/unicode/Utf.h"

namespace lumard::ui {

namespace {
std::shared_ptr<Pasteboard>& generalSlot() {
  static std::shared_ptr<Pasteboard> slot = std::make_shared<Pasteboard>();
  return slot;
}
}  // namespace

std::shared_ptr<Pasteboard> Pasteboard::general() { return generalSlot(); }

std::shared_ptr<Pasteboard> Pasteboard::setGeneral(std::shared_ptr<Pasteboard> pasteboard) {
  if (!pasteboard) pasteboard = std::make_shared<Pasteboard>();
  // After the swap the parameter holds the previous pasteboard, which the caller can keep and put
  // back later.
  std::swap(generalSlot(), pasteboard);
  return pasteboard;
}

int64_t Pasteboard::clearContents() {
  items_.clear();
  ++changeCount_;
  contentsDidChange();
  return changeCount_;
}

void Pasteboard::setString(std::string_view type, std::string value) {
  bool found = false;
  for (auto& [t, v] : items_) {
    if (t == type) {
      v = std::move(value);
      found = true;
      break;
    }
  }
  if (!found) items_.emplace_back(std::string(type), std::move(value));
  ++changeCount_;
  contentsDidChange();
}

void Pasteboard::setString(std::string_view type, std::u16string_view value) {
  setString(type, unicode::encodeUtf8(value));
}

std::optional<std::string> Pasteboard::string(std::string_view type) const {
  for (const auto& [t, v] : items_)
    if (t == type) return v;
  return std::nullopt;
}

std::vector<std::string> Pasteboard::types() const {
  std::vector<std::string> out;
  for (const auto& item : items_) out.push_back(item.first);
  return out;
}

}  // namespace lumard::ui
