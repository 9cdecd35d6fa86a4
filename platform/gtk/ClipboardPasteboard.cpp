/*
 * Turns a burst of pasteboard changes into one clipboard offer, built in an idle callback from the
 * contents as they stand then.
 */
#include "platform/gtk/ClipboardPasteboard.h"

#include <vector>

namespace lumard::gtk {

ClipboardPasteboard::ClipboardPasteboard(GdkClipboard* clipboard)
    : clipboard_(GDK_CLIPBOARD(g_object_ref(clipboard))) {}

ClipboardPasteboard::~ClipboardPasteboard() {
  // The idle callback holds a plain pointer to this object, so it must not outlive it.
  if (pending_) g_source_remove(pending_);
  g_object_unref(clipboard_);
}

void ClipboardPasteboard::contentsDidChange() {
  // The publish already queued reads contents() when it runs, so it covers this change too.
  if (pending_) return;
  pending_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE, +[](gpointer self) -> gboolean {
    auto* board = static_cast<ClipboardPasteboard*>(self);
    // Cleared before publish(), so a change arriving from then on queues a new source.
    board->pending_ = 0;
    board->publish();
    return G_SOURCE_REMOVE;
  }, this, nullptr);
}

void ClipboardPasteboard::publish() {
  std::vector<GdkContentProvider*> providers;
  for (const auto& [type, value] : contents()) {
    if (type == plainTextType) {
      providers.push_back(gdk_content_provider_new_typed(G_TYPE_STRING, value.c_str()));
    } else {
      GBytes* bytes = g_bytes_new(value.data(), value.size());
      providers.push_back(gdk_content_provider_new_for_bytes(type.c_str(), bytes));
      g_bytes_unref(bytes);
    }
  }
  if (providers.empty()) {
    gdk_clipboard_set_content(clipboard_, nullptr);
    return;
  }
  // The union takes the providers over.
  GdkContentProvider* all = gdk_content_provider_new_union(providers.data(), providers.size());
  gdk_clipboard_set_content(clipboard_, all);
  g_object_unref(all);
}

}  // namespace lumard::gtk
