#pragma once
// The keys every window of the program answers itself, before its page sees them,
// as a browser does with its own: Ctrl+Q ends the program the normal way, Ctrl+W
// closes the focused window as its close button does, F11 toggles the focused
// window's full screen. Every other key is the page's.
//
// They are GtkApplication accelerators: a GtkWindow tries the application's
// accelerators on a key press before it hands the key to its focused widget (the web
// view), so a page cannot keep them for itself, and a key that is none of them goes
// on to the page untouched.

#include <gtk/gtk.h>

namespace corvan::gtk {

// The application's own action, "app.quit"; the application adds it (application.h).
inline constexpr const char* kQuitAction = "quit";

// Binds the three keys to their actions: app.quit, win.close, win.toggle-fullscreen.
void set_standard_accelerators(GtkApplication* application);

// Gives one window its actions "win.close" and "win.toggle-fullscreen". Any
// GtkWindow of the application: the accelerators reach its actions through it.
void add_window_actions(GtkWindow* window);

// Whether the window is full screen now (false before it is realised).
bool is_full_screen(GtkWindow* window);

}  // namespace corvan::gtk
