#pragma once
// The program's windows: one top-level GtkWindow with one web view per label. The
// registry builds them from window options, finds them by label, carries out the
// window operations, and reports moves, resizes, close requests, destruction and
// changes of page zoom (the user's zoom keys; reload_keys.h and zoom_keys.h are
// attached to every view).
//
// A window given no place opens centred, or cascaded from a window of ours standing
// there. Geometry: a configure-event is only the trigger. The outer position is read with
// gtk_window_get_position (the frame's top-left under X11, which gtk_window_move
// restores exactly) and the inner size with gtk_window_get_size; the event's own
// coordinates are the client area's and would creep by the frame at every start.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "host/host.h"
#include "platform/gtk/bridge/page_bridge.h"
#include "platform/gtk/notifications/site_notifications.h"

namespace corvan::gtk {

class WindowRegistry {
 public:
  using EventSink = std::function<void(const host::WindowEvent&)>;

  // related_label names the window whose web view new views are related to.
  // gpu_rendering: whether web views may composite with the GPU (see rendering.h).
  // notifications: where the pages' notifications go.
  WindowRegistry(GtkApplication* application, WebKitWebContext* context, bool gpu_rendering,
                 const BridgeEnvironment& bridge, std::string related_label, EventSink events,
                 std::shared_ptr<DesktopNotifications> notifications);
  WindowRegistry(const WindowRegistry&) = delete;
  WindowRegistry& operator=(const WindowRegistry&) = delete;
  // Destroys the remaining windows without reporting anything.
  ~WindowRegistry();

  // nullopt on success, else the host's error text.
  std::optional<std::string> create(const host::WindowOptions& options);
  bool has(std::string_view label) const;
  std::vector<GtkWindow*> windows() const;

  bool navigate(std::string_view label, std::string_view url);
  bool unminimize(std::string_view label);
  bool focus(std::string_view label);
  bool destroy(std::string_view label);
  std::optional<std::string> set_always_on_top(std::string_view label, bool on_top);
  std::optional<double> scale_factor(std::string_view label);
  std::optional<host::PhysicalPosition> outer_position(std::string_view label);
  std::optional<host::PhysicalSize> inner_size(std::string_view label);
  std::optional<bool> maximized(std::string_view label);
  std::optional<double> zoom(std::string_view label);
  bool set_zoom(std::string_view label, double factor);

 private:
  struct Window;
  Window* find(std::string_view label) const;
  // Where a new window without a saved place goes: GTK's centre for it, unless one of
  // ours stands there (host_rules/window_cascade.h).
  void place_new_window(Window& window);
  void emit(const std::string& label, host::WindowEventKind kind);
  void forget(const std::string& label);

  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer window);
  static gboolean on_configure(GtkWidget* widget, GdkEvent* event, gpointer window);
  static gboolean on_settled(gpointer window);
  static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer window);
  static void on_destroy(GtkWidget* widget, gpointer window);

  GtkApplication* application_;
  WebKitWebContext* context_;
  bool gpu_rendering_;
  const BridgeEnvironment& bridge_;
  std::string related_label_;
  EventSink events_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  SiteNotifications notifications_;  // after windows_: outlives every view it serves
};

}  // namespace corvan::gtk
