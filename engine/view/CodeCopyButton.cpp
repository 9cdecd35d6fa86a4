/*
 * Switches the copy button between its plain and ticked states. A press runs copyCode, which sets
 * copied_ and posts a delayed task to undo it; resetWork_ keeps that task's id so that another
 * press, clearTick or the destructor can cancel it. updateAppearance works out symbol and colours
 * from copied_, the hover state and colors_, so it has to run after a change to one of them.
 */
#include "engine/view/CodeCopyButton.h"

namespace lumard {

namespace {
constexpr const char *copyLabel = "Copy code";
constexpr const char *copiedLabel = "Copied";
}  // namespace

CodeCopyButton::CodeCopyButton(ui::Rect frame) : ui::Button({frame.origin, {width, height}}) {
  setCornerRadius(6);
  setBorderWidth(1);
  setSymbolInset(7, 6);
  setAccessibilityLabel(copyLabel);
  setToolTip(copyLabel);
  setAction([this] { copyCode(); });
  updateAppearance();
}

CodeCopyButton::~CodeCopyButton() { cancelReset(); }

// Only stores the colours; they show once the caller runs updateAppearance, as PageView does.
void CodeCopyButton::setColors(std::optional<PageColors> colors) { colors_ = std::move(colors); }

void CodeCopyButton::updateAppearance() {
  setSymbolName(copied_ ? "checkmark" : "doc.on.doc");
  if (!colors_) {
    setBackgroundColor(std::nullopt);
    setBorderColor(std::nullopt);
    setTintColor(std::nullopt);
    return;
  }
  setBackgroundColor(colors_->paper);
  setBorderColor(colors_->rule);
  setTintColor(isHovering() || copied_ ? colors_->text : colors_->muted);
}

void CodeCopyButton::mouseEntered(const ui::Event &event) {
  ui::Button::mouseEntered(event);
  updateAppearance();
}

void CodeCopyButton::mouseExited(const ui::Event &event) {
  ui::Button::mouseExited(event);
  updateAppearance();
  if (onExit) onExit();
}

void CodeCopyButton::cancelReset() {
  if (resetWork_) dispatch::MainQueue::shared().cancel(*resetWork_);
  resetWork_.reset();
}

void CodeCopyButton::clearTick() {
  cancelReset();
  copied_ = false;
  setAccessibilityLabel(copyLabel);
  updateAppearance();
}

void CodeCopyButton::copyCode() {
  // The tick says that something is on the pasteboard: a block with
  // nothing to copy leaves the button as it was.
  if (!onCopy || !onCopy()) return;
  copied_ = true;
  updateAppearance();
  setAccessibilityLabel(copiedLabel);
  // A second press while the tick shows drops the older task, so the tick lasts its full time from
  // the latest press.
  cancelReset();
  std::weak_ptr<ui::View> weak = weak_from_this();
  resetWork_ = dispatch::MainQueue::shared().postAfter(tickDuration, [weak] {
    auto view = weak.lock();
    if (!view) return;
    auto &button = static_cast<CodeCopyButton &>(*view);
    button.resetWork_.reset();
    button.copied_ = false;
    button.updateAppearance();
    button.setAccessibilityLabel(copyLabel);
  });
}

}  // namespace lumard
