#include "platform/gtk/keys/standard_keys.h"

#include <array>
#include <string>

#include "platform/gtk/glib/gobject_ptr.h"

namespace corvan::gtk {

namespace {

struct Accelerator {
  std::string action;
  const char* keys;
};

void on_close(GSimpleAction*, GVariant*, gpointer window) {
  // A close request, as from the window manager's close button: the window's
  // delete-event runs (a pop-out forgets its record there), then it is destroyed.
  gtk_window_close(GTK_WINDOW(window));
}

void on_toggle_fullscreen(GSimpleAction*, GVariant*, gpointer window) {
  if (is_full_screen(GTK_WINDOW(window))) {
    gtk_window_unfullscreen(GTK_WINDOW(window));
  } else {
    gtk_window_fullscreen(GTK_WINDOW(window));
  }
}

}  // namespace

void set_standard_accelerators(GtkApplication* application) {
  const std::array<Accelerator, 3> accelerators{{
      {std::string("app.") + kQuitAction, "<Primary>q"},
      {"win.close", "<Primary>w"},
      {"win.toggle-fullscreen", "F11"},
  }};
  for (const Accelerator& accelerator : accelerators) {
    const char* const keys[] = {accelerator.keys, nullptr};
    gtk_application_set_accels_for_action(application, accelerator.action.c_str(), keys);
  }
}

void add_window_actions(GtkWindow* window) {
  const GActionEntry entries[] = {
      {"close", &on_close, nullptr, nullptr, nullptr, {}},
      {"toggle-fullscreen", &on_toggle_fullscreen, nullptr, nullptr, nullptr, {}},
  };
  const auto group = adopt(g_simple_action_group_new());
  g_action_map_add_action_entries(G_ACTION_MAP(group.get()), entries, G_N_ELEMENTS(entries), window);
  // The window takes a reference of its own: the actions live as long as it does.
  gtk_widget_insert_action_group(GTK_WIDGET(window), "win", G_ACTION_GROUP(group.get()));
}

bool is_full_screen(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk_window != nullptr &&
         (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

}  // namespace corvan::gtk
