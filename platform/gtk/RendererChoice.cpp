#include "platform/gtk/RendererChoice.h"

#include <sys/stat.h>

#include <cstdlib>

#ifdef LUMARD_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace lumard::gtk {

namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// GTK tries Wayland first and takes it whenever the compositor's socket is
// there (WAYLAND_DISPLAY, or "wayland-0" in the runtime folder).
bool waylandSocketExists() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  std::string path = name && *name ? name : "wayland-0";
  if (path[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    path = std::string(runtime) + "/" + path;
  }
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Whether GTK will open an X display.
bool gtkWillUseX11() {
  if (const char* backend = std::getenv("GDK_BACKEND"); backend && *backend)
    return std::string(backend).rfind("x11", 0) == 0;
  return isSet("DISPLAY") && !waylandSocketExists();
}

#ifdef LUMARD_HAVE_X11
bool hasExtension(Display* display, const char* name) {
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(display, name, &opcode, &event, &error);
}

XDisplayTraits traitsOf(Display* display) {
  XDisplayTraits traits;
  traits.local = isLocalDisplayName(DisplayString(display));
  traits.directRendering =
      hasExtension(display, "DRI3") || hasExtension(display, "DRI2") || hasExtension(display, "NV-GLX");
  return traits;
}
#endif

}  // namespace

bool rendersInSoftware(const XDisplayTraits& display) { return !display.local || !display.directRendering; }

bool isLocalDisplayName(const std::string& name) {
  std::string rest = name;
  if (rest.rfind("unix:", 0) == 0) rest = rest.substr(4);
  if (rest.size() < 2) return false;  // no display number
  return rest[0] == ':' || rest[0] == '/';
}

ProbeConnection::~ProbeConnection() {
#ifdef LUMARD_HAVE_X11
  XCloseDisplay(static_cast<Display*>(display_));
#endif
}

std::unique_ptr<ProbeConnection> chooseRenderer() {
  static bool chosen = false;
  if (chosen) return nullptr;
  chosen = true;
  // A renderer or GDK debugging the user asked for stands as asked.
  if (isSet("GSK_RENDERER") || isSet("GDK_DEBUG") || !gtkWillUseX11()) return nullptr;
#ifdef LUMARD_HAVE_X11
  // A short connection of its own: GTK's is not open yet.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  auto connection = std::make_unique<ProbeConnection>(display);
  if (rendersInSoftware(traitsOf(display))) {
    // Read by GTK when it opens the display and makes the window's
    // renderer; both, or GTK complains that it cannot use OpenGL. Child
    // processes would inherit them; the preview starts none.
    ::setenv("GSK_RENDERER", "cairo", 0);
    ::setenv("GDK_DEBUG", "gl-disable", 0);
  }
  return connection;
#else
  return nullptr;
#endif
}

}  // namespace lumard::gtk
