#pragma once
// The program as a GtkApplication: its application id is the bundle identifier, it
// handles command lines (its own first, then those of later launches handed over
// by the single-instance guard), it lives while it has windows, and it ends when
// the last window is gone or the user quits (Ctrl+Q, or SIGTERM and SIGINT from the
// session): every quit takes the one path of quit().

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/app/single_instance.h"

namespace corvan::gtk {

class Application {
 public:
  struct Launches {
    std::function<void()> own;                    // this process's launch: the ready event
    std::function<void(Handover)> later;          // a later launch, handed over
    // The main loop has ended, before GLib dispatches what is still pending.
    std::function<void()> ended;
  };

  explicit Application(std::string_view application_id);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  ~Application();

  GApplication* gapplication() const { return G_APPLICATION(application_.get()); }
  GtkApplication* gtk_application() const { return application_.get(); }

  // Runs the event loop until the application ends; gives the exit status.
  int run(std::span<char*> argv, Launches launches);
  // Ends the event loop the normal way: no window gets a close request.
  void quit();

 private:
  static int on_command_line(GApplication* application, GApplicationCommandLine* command_line,
                             gpointer self);
  static gboolean on_quit_signal(gpointer self);
  static void on_quit_action(GSimpleAction* action, GVariant* parameter, gpointer self);
  static void on_shutdown(GApplication* application, gpointer self);

  GObjectPtr<GtkApplication> application_;
  Launches launches_;
  bool own_launch_seen_ = false;
};

}  // namespace corvan::gtk
