#pragma once
// Tells a later launch that this copy is still starting (see
// launcher/running_copy_found.h): until its main loop runs, the copy answers nothing
// else on the bus, and a launch would take it for a frozen copy and run a second one
// beside it. Answered on a thread of its own, on the session bus connection that the
// application then registers with (GLib's shared one), and exported before the
// application owns its name, so that the answer is there as soon as the copy can be
// found. The copy drops the marker once it has started: a launch then asks it again.

#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <gio/gio.h>

#include "platform/gtk/glib/gobject_ptr.h"

namespace corvan::gtk {

class StartupMarker {
 public:
  // Exports the marker for application_id on connection; does nothing without one.
  StartupMarker(GDBusConnection* connection, std::string_view application_id);
  StartupMarker(const StartupMarker&) = delete;
  StartupMarker& operator=(const StartupMarker&) = delete;
  ~StartupMarker();

 private:
  static void on_method_call(GDBusConnection* connection, const gchar* sender,
                             const gchar* object_path, const gchar* interface_name,
                             const gchar* method_name, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);

  struct ContextUnref {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
  };
  struct LoopUnref {
    void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
  };

  GObjectPtr<GDBusConnection> connection_;
  std::unique_ptr<GMainContext, ContextUnref> context_;  // the answering thread's
  std::unique_ptr<GMainLoop, LoopUnref> loop_;
  guint registration_ = 0;
  std::thread thread_;  // joined before the loop and context go
};

}  // namespace corvan::gtk
