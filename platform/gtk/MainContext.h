// Runs the process's main queue on GLib's default main context, so tasks
// posted from any thread (and delayed ones) run inside the GTK main loop.
#pragma once

namespace lumard::gtk {

// Idempotent; call once on the main thread before running the loop.
void runMainQueueOnGlib();

}  // namespace lumard::gtk
