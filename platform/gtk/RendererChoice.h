// Picks GTK's renderer before GTK opens the display. On an X display that
// cannot render in hardware (a virtual frame buffer, a machine without a
// GPU, a remote display) OpenGL runs in software: setting it up and
// compiling its shaders costs most of a second before the first frame,
// while GTK's Cairo renderer draws that frame in milliseconds. There, and
// only when the user chose no renderer, GTK is told to skip OpenGL.
#pragma once

#include <string>

namespace lumard::gtk {

// What an X server offers for drawing in hardware.
struct XDisplayTraits {
  bool local = false;              // reached through a local socket
  bool directRendering = false;    // DRI2, DRI3 or NVIDIA's GLX
};

// True when OpenGL on such a display could only run in software.
bool rendersInSoftware(const XDisplayTraits& display);

// Whether `name` (a DISPLAY value) is reached through a local socket:
// ":0", "unix:0", "/tmp/.X11-unix/X0"; "localhost:10.0" (a forwarded
// display) is not.
bool isLocalDisplayName(const std::string& name);

// Call on the main thread before gtk_init and before starting any thread:
// it may set GTK's environment (GSK_RENDERER, GDK_DEBUG).
void chooseRenderer();

}  // namespace lumard::gtk
