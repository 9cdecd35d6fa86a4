// The general pasteboard on the display's clipboard. Changes made together
// (clear, then each type) are published once, when the main loop is next
// idle, as one offer of every type: plain text as a string (GTK serves it
// as text/plain;charset=utf-8 and the usual X11 targets) and the others as
// bytes of their own MIME type. So other programs never see a half-made
// offer or a string of ownership changes.
#pragma once

#include <gdk/gdk.h>

#include "platform/ui/Pasteboard.h"

namespace lumard::gtk {

class ClipboardPasteboard : public ui::Pasteboard {
 public:
  explicit ClipboardPasteboard(GdkClipboard* clipboard);
  ~ClipboardPasteboard() override;

 protected:
  void contentsDidChange() override;

 private:
  void publish();

  GdkClipboard* clipboard_;
  guint pending_ = 0;  // idle source id
};

}  // namespace lumard::gtk
