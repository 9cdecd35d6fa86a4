#include "platform/gtk/MainContext.h"

#include <glib.h>

#include <chrono>

#include "platform/dispatch/MainQueue.h"

namespace lumard::gtk {

namespace {

using dispatch::Clock;
using dispatch::MainQueue;

// A GLib source whose readiness is the queue's earliest due time.
gboolean prepare(GSource*, gint* timeout) {
  auto next = MainQueue::shared().nextDeadline();
  if (!next) {
    *timeout = -1;
    return FALSE;
  }
  auto wait = *next - Clock::now();
  if (wait <= Clock::duration::zero()) {
    *timeout = 0;
    return TRUE;
  }
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  *timeout = ms > G_MAXINT ? G_MAXINT : gint(ms);
  return FALSE;
}

gboolean check(GSource*) {
  auto next = MainQueue::shared().nextDeadline();
  return next && *next <= Clock::now();
}

gboolean dispatchTasks(GSource*, GSourceFunc, gpointer) {
  MainQueue::shared().runDue();
  return G_SOURCE_CONTINUE;
}

GSourceFuncs kFuncs = {prepare, check, dispatchTasks, nullptr, nullptr, nullptr};

}  // namespace

void runMainQueueOnGlib() {
  static bool attached = false;
  if (attached) return;
  attached = true;
  GSource* source = g_source_new(&kFuncs, sizeof(GSource));
  g_source_set_name(source, "lumard main queue");
  g_source_attach(source, nullptr);
  g_source_unref(source);  // the context keeps it
  // Posts from other threads (or new earlier deadlines) wake the loop so
  // it prepares the source again.
  MainQueue::shared().setWakeHandler([] { g_main_context_wakeup(nullptr); });
}

}  // namespace lumard::gtk
