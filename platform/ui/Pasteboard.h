// A pasteboard holding one piece of content in several types at once (plain
// text and Markdown), as UTF-8. The general pasteboard is the one copy and
// paste use; it is an in-memory one until a toolkit backend (or a test)
// swaps in its own. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumard::ui {

class Pasteboard {
 public:
  static constexpr std::string_view plainTextType = "text/plain";
  static constexpr std::string_view markdownType = "text/markdown";

  Pasteboard() = default;
  Pasteboard(const Pasteboard&) = delete;
  Pasteboard& operator=(const Pasteboard&) = delete;
  virtual ~Pasteboard() = default;

  // The current general pasteboard; never null.
  static std::shared_ptr<Pasteboard> general();
  // Makes `pasteboard` the general one (null: a fresh in-memory one) and
  // returns the previous.
  static std::shared_ptr<Pasteboard> setGeneral(std::shared_ptr<Pasteboard> pasteboard);

  // Empties the pasteboard; returns the new change count.
  int64_t clearContents();
  // Sets the value of one type, keeping the others (and their order).
  void setString(std::string_view type, std::string value);
  void setString(std::string_view type, std::u16string_view value);
  // None when the type is not on the pasteboard.
  std::optional<std::string> string(std::string_view type) const;
  std::vector<std::string> types() const;
  // Counts every change of content, so a reader can tell a fresh copy.
  int64_t changeCount() const { return changeCount_; }

 protected:
  // Called after every change: a backend publishes the contents here.
  virtual void contentsDidChange() {}
  const std::vector<std::pair<std::string, std::string>>& contents() const { return items_; }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
  int64_t changeCount_ = 0;
};

}  // namespace lumard::ui
