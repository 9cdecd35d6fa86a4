// Picks GTK's renderer before GTK opens the display. On an X display that
// cannot render in hardware (a virtual frame buffer, a machine without a
// GPU, a remote display) OpenGL runs in software: setting it up and
// compiling its shaders costs most of a second before the first frame,
// while GTK's Cairo renderer draws that frame in milliseconds. There, and
// only when the user chose no renderer, GTK is told to skip OpenGL.
#pragma once

#include <memory>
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

// The connection the choice was made on. Closing a bare X server's (Xvfb's)
// only connection makes it reset, and GTK's connection would wait for
// that: drop it once GTK has opened the display.
class ProbeConnection {
 public:
  explicit ProbeConnection(void* display) : display_(display) {}
  ProbeConnection(const ProbeConnection&) = delete;
  ProbeConnection& operator=(const ProbeConnection&) = delete;
  ~ProbeConnection();

 private:
  void* display_;
};

// Call on the main thread before gtk_init and before starting any thread:
// it may set GTK's environment (GSK_RENDERER, GDK_DEBUG). Null when it
// looked at no X display.
std::unique_ptr<ProbeConnection> chooseRenderer();

}  // namespace lumard::gtk
