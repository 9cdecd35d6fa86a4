#include "platform/gtk/Application.h"

#include <gtk/gtk.h>

#include <cstring>
#include <future>

#include "platform/gtk/ClipboardPasteboard.h"
#include "platform/gtk/DocumentWidget.h"
#include "platform/gtk/MainContext.h"
#include "platform/gtk/RendererChoice.h"
#include "platform/log/Signposter.h"
#include "platform/ui/ScrollView.h"

namespace lumard::gtk {

namespace {

// The window's start-up phases, for the start-up benchmark.
const log::Signposter& windowPosts() {
  static const log::Signposter posts("org.lumard.preview", "startup");
  return posts;
}

bool containsDark(const char* text) {
  if (!text) return false;
  std::string lower(text);
  for (char& c : lower) c = char(g_ascii_tolower(c));
  return lower.find("dark") != std::string::npos;
}

// The desktop's colour scheme, when GNOME's settings schema is installed
// (looked up first: GSettings aborts on a missing schema or key).
bool desktopPrefersDark() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return false;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
  if (!schema) return false;
  bool dark = false;
  if (g_settings_schema_has_key(schema, "color-scheme")) {
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    gchar* scheme = g_settings_get_string(settings, "color-scheme");
    dark = scheme && std::strcmp(scheme, "prefer-dark") == 0;
    g_free(scheme);
    g_object_unref(settings);
  }
  g_settings_schema_unref(schema);
  return dark;
}

struct Session {
  std::shared_ptr<ui::Window> window;
  WindowOptions options;
  GMainLoop* loop = nullptr;
  GtkWidget* gtkWindow = nullptr;
  GtkWidget* scrolled = nullptr;
  GtkWidget* document = nullptr;
  guint closeTimer = 0;
};

void followPreference(GtkSettings*, GParamSpec*, gpointer data) {
  auto* session = static_cast<Session*>(data);
  if (!session->options.appearance) session->window->setAppearance(preferredAppearance());
}

// Keys go to the document view from the start, as after a click.
void focusDocument(Session& session) {
  gtk_widget_grab_focus(session.document);
  ui::View* content = session.window->contentView().get();
  if (auto* scroll = dynamic_cast<ui::ScrollView*>(content); scroll && scroll->documentView())
    session.window->makeFirstResponder(scroll->documentView());
  else if (content)
    session.window->makeFirstResponder(content);
}

// GTK's own parts of the window: everything but the document widget, so it
// can be made while the document is still being prepared.
void buildFrame(Session& session, ui::Appearance appearance) {
  if (session.options.appearance) {
    // GTK's own parts (scrollbars, menus) match the forced appearance. Set
    // only when it differs: every set reloads GTK's theme.
    GtkSettings* settings = gtk_settings_get_default();
    const gboolean dark = appearance == ui::Appearance::dark;
    gboolean current = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
    if (current != dark) g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
  }

  session.gtkWindow = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(session.gtkWindow), session.options.title.c_str());
  gtk_window_set_decorated(GTK_WINDOW(session.gtkWindow), session.options.decorated);
  session.scrolled = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(session.scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(session.scrolled), TRUE);
  gtk_window_set_child(GTK_WINDOW(session.gtkWindow), session.scrolled);

  // The loop ends here and finish() destroys the window, once.
  g_signal_connect(session.gtkWindow, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) {
                     g_main_loop_quit(static_cast<Session*>(data)->loop);
                     return gboolean(TRUE);
                   }),
                   &session);
}

// The view-layer window into the frame: from here on its views are drawn
// and driven by GTK, on the main thread.
void attachDocument(Session& session, ui::Appearance appearance) {
  session.window->setAppearance(appearance);
  if (!session.options.appearance) {
    GtkSettings* settings = gtk_settings_get_default();
    g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(followPreference),
                     &session);
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(followPreference), &session);
  }
  const ui::Size size = session.window->size();
  gtk_window_set_default_size(GTK_WINDOW(session.gtkWindow), int(size.width), int(size.height));
  session.document = documentWidgetNew(session.window);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(session.scrolled), session.document);
  g_signal_connect(session.document, "map", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<Session*>(data)->window->show();
                   }),
                   &session);
  if (session.options.onFirstDraw) documentWidgetOnFirstDraw(session.document, session.options.onFirstDraw);
  if (session.options.closeAfterSeconds > 0) {
    session.closeTimer = g_timeout_add(guint(session.options.closeAfterSeconds * 1000), +[](gpointer data) -> gboolean {
      auto* s = static_cast<Session*>(data);
      s->closeTimer = 0;
      gtk_window_close(GTK_WINDOW(s->gtkWindow));
      return G_SOURCE_REMOVE;
    }, &session);
  }
}

void present(Session& session) {
  auto presenting = windowPosts().beginInterval("window.present");
  gtk_window_present(GTK_WINDOW(session.gtkWindow));
  presenting.end();
  focusDocument(session);
}

void finish(Session& session) {
  if (session.closeTimer) g_source_remove(session.closeTimer);
  g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), &session);
  if (session.gtkWindow) gtk_window_destroy(GTK_WINDOW(session.gtkWindow));
  // Let GTK finish the destruction before the session goes.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_main_loop_unref(session.loop);
}

}  // namespace

bool initialize() {
  static int state = 0;  // 0 not tried, 1 ready, 2 no display
  if (state == 0) {
    auto starting = windowPosts().beginInterval("window.toolkit");
    const auto probe = chooseRenderer();
    state = gtk_init_check() ? 1 : 2;
    if (state == 1) {
      GdkDisplay* display = gdk_display_get_default();
      ui::Pasteboard::setGeneral(std::make_shared<ClipboardPasteboard>(gdk_display_get_clipboard(display)));
    }
  }
  return state == 1;
}

ui::Appearance preferredAppearance() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean preferDark = FALSE;
  gchar* theme = nullptr;
  if (settings)
    g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &theme, nullptr);
  bool dark = preferDark || containsDark(theme) || desktopPrefersDark();
  g_free(theme);
  return dark ? ui::Appearance::dark : ui::Appearance::light;
}

int runWindow(std::shared_ptr<ui::Window> window, const WindowOptions& options) {
  if (!window || !initialize()) return 1;
  Session session{std::move(window), options};
  session.loop = g_main_loop_new(nullptr, FALSE);
  const ui::Appearance appearance = options.appearance ? *options.appearance : preferredAppearance();
  buildFrame(session, appearance);
  attachDocument(session, appearance);
  runMainQueueOnGlib();
  present(session);
  g_main_loop_run(session.loop);
  finish(session);
  return 0;
}

int runPreview(std::shared_ptr<ui::Window> window, std::future<std::shared_ptr<ui::PreviewingController>> prepared,
               const WindowOptions& options, std::function<void(std::exception_ptr)> onFailure) {
  if (!initialize()) return 1;
  Session session{std::move(window), options};
  session.loop = g_main_loop_new(nullptr, FALSE);
  // GTK builds its part of the window while the page is still being
  // prepared; the views get their peer only in attachDocument. A page
  // prepared in light colours takes GTK's preference when shown.
  auto setup = windowPosts().beginInterval("window.setup");
  const ui::Appearance appearance = options.appearance ? *options.appearance : preferredAppearance();
  buildFrame(session, appearance);
  setup.end();
  std::shared_ptr<ui::PreviewingController> controller;
  std::exception_ptr error;
  {
    auto waiting = windowPosts().beginInterval("window.wait-document");
    try {
      controller = prepared.get();
    } catch (...) {
      error = std::current_exception();
    }
  }
  if (!controller || error) {
    if (error && onFailure) onFailure(error);
    finish(session);
    return 1;
  }
  attachDocument(session, appearance);
  // Only now may the loop run the main queue: the views are the main
  // thread's.
  runMainQueueOnGlib();
  present(session);
  g_main_loop_run(session.loop);
  finish(session);
  return 0;
}

}  // namespace lumard::gtk
