// The small button shown at the top-right corner of the code, formula or
// diagram block under the pointer. Pressing it asks its owner to copy the
// block; when something was copied it shows a tick (and reads "Copied")
// for 1.4 seconds. The page view owns one and moves it between blocks.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "engine/style/PageColors.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Button.h"

namespace lumard {

class CodeCopyButton final : public ui::Button {
 public:
  static constexpr double width = 28;
  static constexpr double height = 26;
  static constexpr std::chrono::milliseconds tickDuration{1400};

  // Keeps the frame's origin; the size is always 28 x 26.
  explicit CodeCopyButton(ui::Rect frame = {});
  ~CodeCopyButton() override;

  // Copies the current block; answers whether anything was copied.
  std::function<bool()> onCopy;
  // The pointer left the button.
  std::function<void()> onExit;

  // None leaves the button uncoloured (symbol only).
  void setColors(std::optional<PageColors> colors);
  const std::optional<PageColors> &colors() const { return colors_; }
  bool isCopied() const { return copied_; }
  // Drops a tick still shown (the button moved to another block).
  void clearTick();
  void updateAppearance();

  void mouseEntered(const ui::Event &event) override;
  void mouseExited(const ui::Event &event) override;

 private:
  void copyCode();
  void cancelReset();

  std::optional<PageColors> colors_;
  bool copied_ = false;
  std::optional<dispatch::MainQueue::TaskId> resetWork_;
};

}  // namespace lumard
