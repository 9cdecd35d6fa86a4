// A context menu model: items with a title, an action name that validation
// looks at, what to do, an optional validation callback and a key
// equivalent. A toolkit backend shows it; tests inspect and pick items.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Event.h"

namespace lumard::ui {

struct KeyEquivalent {
  std::u16string key;  // empty: none
  Modifiers modifiers;
  friend bool operator==(const KeyEquivalent&, const KeyEquivalent&) = default;
};

struct MenuItem {
  std::string title;
  std::string action;  // identifies the action ("copy", "selectAll")
  std::function<void()> perform;
  // Asked each time the menu is shown or an item is picked; none: enabled.
  std::function<bool(const MenuItem&)> validate;
  KeyEquivalent keyEquivalent;

  bool isEnabled() const { return perform && (!validate || validate(*this)); }
};

class Menu {
 public:
  Menu() = default;
  explicit Menu(std::vector<MenuItem> items) : items_(std::move(items)) {}

  MenuItem& add(MenuItem item);
  const std::vector<MenuItem>& items() const { return items_; }
  size_t size() const { return items_.size(); }
  const MenuItem& item(size_t index) const { return items_.at(index); }
  // The first item with this action, or null.
  const MenuItem* itemWithAction(const std::string& action) const;

  // Validates the item again and performs it when enabled; false when the
  // index is out of range or the item is disabled.
  bool performItem(size_t index) const;

 private:
  std::vector<MenuItem> items_;
};

}  // namespace lumard::ui
