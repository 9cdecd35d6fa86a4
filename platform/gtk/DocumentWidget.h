// A GTK widget that shows a view-layer window: it draws the views with
// Cairo (only the viewport, never a page-sized surface), turns pointer and
// key input into view events, shows their context menus, sets the pointer
// shape and carries the document view's accessibility role, label and
// description. When the window's content view is a scroll view, the widget
// is GtkScrollable: put it in a GtkScrolledWindow, whose adjustments then
// drive the scroll view (and follow it when the views scroll themselves).
// The window's size follows the widget's allocation.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "platform/ui/Window.h"

namespace lumard::gtk {

GtkWidget* documentWidgetNew(std::shared_ptr<ui::Window> window);

// The view-layer window a document widget shows.
std::shared_ptr<ui::Window> documentWidgetWindow(GtkWidget* widget);

// Runs `done` once, after the widget first drew a frame.
void documentWidgetOnFirstDraw(GtkWidget* widget, std::function<void()> done);

}  // namespace lumard::gtk
