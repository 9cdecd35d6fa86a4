#include "platform/ui/Menu.h"

namespace lumard::ui {

MenuItem& Menu::add(MenuItem item) {
  items_.push_back(std::move(item));
  return items_.back();
}

const MenuItem* Menu::itemWithAction(const std::string& action) const {
  for (const MenuItem& item : items_)
    if (item.action == action) return &item;
  return nullptr;
}

bool Menu::performItem(size_t index) const {
  if (index >= items_.size()) return false;
  // A copy: performing may replace or drop the menu that holds the item.
  MenuItem item = items_[index];
  if (!item.isEnabled()) return false;
  item.perform();
  return true;
}

}  // namespace lumard::ui
