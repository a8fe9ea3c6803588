#include "platform/gtk/windows/windows.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <gdk/gdkx.h>

#include "host_rules/window_cascade.h"
#include "platform/gtk/view/first_frame.h"
#include "platform/gtk/view/rendering.h"
#include "platform/gtk/navigation/navigation_queue.h"
#include "platform/gtk/keys/reload_keys.h"
#include "platform/gtk/keys/standard_keys.h"
#include "platform/gtk/view/web_view.h"
#include "platform/gtk/keys/zoom_keys.h"
#include "platform/gtk/windows/window_title.h"

namespace corvan::gtk {
namespace {

// Logical pixels as GTK's whole numbers.
int to_pixels(double logical) {
  if (!std::isfinite(logical)) return 0;
  const double clamped = std::clamp(logical, -1.0e6, 1.0e6);
  return static_cast<int>(std::lround(clamped));
}

bool on_x11(GtkWindow* window) {
  return GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)));
}

bool is_iconified(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk_window != nullptr &&
         (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

// A timestamp the window manager accepts as "now" for focus requests; X11 window
// managers that prevent focus stealing refuse the zero time stamp.
guint32 present_time(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
    return gdk_x11_get_server_time(gdk_window);
  }
  return GDK_CURRENT_TIME;
}

// How long after the last configure event the geometry is read once more. While
// the window manager frames and places a new window, the frame position read at
// one event can be a passing value, and the window may settle without another
// event to correct it.
constexpr guint kSettleMs = 250;

}  // namespace

struct WindowRegistry::Window {
  WindowRegistry* owner = nullptr;
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::unique_ptr<DrawingAfterFirstFrame> first_frame;  // a pop-out's in software; idle once drawn
  std::unique_ptr<PageBridge> bridge;
  std::unique_ptr<NavigationQueue> navigation;
  std::optional<std::pair<int, int>> position;  // last reported, logical
  std::optional<std::pair<int, int>> requested;  // where the program placed it
  std::optional<std::pair<int, int>> size;
  bool deiconify_requested = false;
  guint settle_check = 0;  // timer source, 0 when none is pending
  std::vector<SignalConnection> signals;  // declared last: disconnected first

  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() {
    if (settle_check != 0) g_source_remove(settle_check);
  }

  // Reports a move and a resize since the last report; false when a handler
  // destroyed the window meanwhile.
  bool report_geometry();
};

bool WindowRegistry::Window::report_geometry() {
  // Full screen is no place of the window's own: its record keeps the normal place
  // and size, which the window takes again when it leaves full screen.
  if (is_full_screen(window)) return true;
  // Copied: a handler may destroy this window while the events are delivered.
  WindowRegistry* registry = owner;
  const std::string name = label;
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  bool moved = false;
  // Before it is mapped, a window's position is only the program's own request.
  if (on_x11(window) && gtk_widget_get_mapped(GTK_WIDGET(window))) {
    int x = 0;
    int y = 0;
    gtk_window_get_position(window, &x, &y);
    moved = position != std::pair{x, y};
    position = std::pair{x, y};
  }
  const bool resized = size != std::pair{width, height};
  size = std::pair{width, height};
  // After each event, this window is gone unless its label still finds it.
  if (moved) registry->emit(name, host::WindowEventKind::moved);
  if (registry->find(name) != this) return false;
  if (resized) registry->emit(name, host::WindowEventKind::resized);
  return registry->find(name) == this;
}

WindowRegistry::WindowRegistry(GtkApplication* application, WebKitWebContext* context,
                               bool gpu_rendering, const BridgeEnvironment& bridge,
                               std::string related_label, EventSink events,
                               std::shared_ptr<DesktopNotifications> notifications)
    : application_(application),
      context_(context),
      gpu_rendering_(gpu_rendering),
      bridge_(bridge),
      related_label_(std::move(related_label)),
      events_(std::move(events)),
      notifications_(std::move(notifications), [this](const std::string& label) {
        unminimize(label);
        focus(label);
      }) {}

WindowRegistry::~WindowRegistry() {
  events_ = nullptr;
  auto remaining = std::exchange(windows_, {});
  for (auto& [label, window] : remaining) gtk_widget_destroy(GTK_WIDGET(window->window));
}

WindowRegistry::Window* WindowRegistry::find(std::string_view label) const {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

bool WindowRegistry::has(std::string_view label) const { return find(label) != nullptr; }

std::vector<GtkWindow*> WindowRegistry::windows() const {
  std::vector<GtkWindow*> all;
  all.reserve(windows_.size());
  for (const auto& [label, window] : windows_) all.push_back(window->window);
  return all;
}

std::optional<std::string> WindowRegistry::create(const host::WindowOptions& options) {
  if (has(options.label)) return "a window labelled " + options.label + " already exists";
  auto record = std::make_unique<Window>();
  record->owner = this;
  record->label = options.label;

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* window = GTK_WINDOW(widget);
  record->window = window;
  const int width = std::max(1, to_pixels(options.width));
  const int height = std::max(1, to_pixels(options.height));
  gtk_window_set_default_size(window, width, height);
  if (options.min_width > 0 || options.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = std::max(0, to_pixels(options.min_width));
    geometry.min_height = std::max(0, to_pixels(options.min_height));
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window, options.resizable ? TRUE : FALSE);
  gtk_window_set_keep_above(window, options.always_on_top ? TRUE : FALSE);
  add_window_actions(window);
  if (options.position) {
    gtk_window_set_position(window, GTK_WIN_POS_NONE);
    gtk_window_move(window, to_pixels(options.position->x), to_pixels(options.position->y));
    record->requested = std::pair{to_pixels(options.position->x), to_pixels(options.position->y)};
  } else {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  // Un-maximizing then gives the size and place above.
  if (options.maximized) gtk_window_maximize(window);

  record->bridge = std::make_unique<PageBridge>(bridge_, options.label);
  Window* related = options.label == related_label_ || !windows_share_web_process(gpu_rendering_)
                        ? nullptr
                        : find(related_label_);
  WebKitWebView* view =
      make_web_view({context_, related ? related->view : nullptr, record->bridge->content_manager(),
                     options.user_agent, gpu_rendering_, bridge_.config->site_origin});
  record->view = view;
  record->navigation = std::make_unique<NavigationQueue>(view);
  // A window that cannot be resized takes its content's requested size.
  if (!options.resizable) gtk_widget_set_size_request(GTK_WIDGET(view), width, height);
  // A pop-out's view shares the main window's web process: painting in software, drawn
  // before its page has painted there, it would stall every window. On the GPU path the
  // page's frames wait for the view's drawing instead (first_frame.h).
  if (related != nullptr && !gpu_rendering_) {
    record->first_frame = std::make_unique<DrawingAfterFirstFrame>(view);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  if (!options.position) place_new_window(*record);
  attach_window_title(window, view, options.title, bridge_.config->site_origin);
  record->bridge->attach(view);
  attach_reload_keys(view);
  // The registry outlives its views: it destroys the windows left when it goes.
  attach_zoom_keys(view, [this, label = options.label] { emit(label, host::WindowEventKind::zoomed); });
  webkit_web_view_set_zoom_level(view, host_rules::usable_zoom(options.zoom));
  notifications_.attach(view, options.label);

  Window* raw = record.get();
  record->signals.emplace_back(
      window, g_signal_connect(window, "delete-event", G_CALLBACK(&WindowRegistry::on_delete), raw));
  record->signals.emplace_back(
      window, g_signal_connect(window, "configure-event",
                                     G_CALLBACK(&WindowRegistry::on_configure), raw));
  // Mapping places the window: the first position worth reporting.
  record->signals.emplace_back(
      window, g_signal_connect(window, "map-event", G_CALLBACK(&WindowRegistry::on_configure), raw));
  record->signals.emplace_back(
      window, g_signal_connect(window, "window-state-event",
                               G_CALLBACK(&WindowRegistry::on_window_state), raw));
  record->signals.emplace_back(
      window, g_signal_connect(window, "destroy", G_CALLBACK(&WindowRegistry::on_destroy), raw));
  windows_.emplace(options.label, std::move(record));

  // The application lives as long as it has windows.
  gtk_window_set_application(window, application_);
  webkit_web_view_load_uri(view, options.url.c_str());
  gtk_widget_show_all(widget);
  return std::nullopt;
}

void WindowRegistry::place_new_window(Window& placed) {
  GtkWindow* window = placed.window;
  if (!on_x11(window)) return;  // elsewhere no client knows where its windows are
  // Not mapped yet, the window's position is the one GTK will ask for: centred.
  int x = 0;
  int y = 0;
  gtk_window_get_position(window, &x, &y);
  placed.requested = std::pair{x, y};
  std::vector<host::LogicalPoint> standing;
  for (const auto& [label, other] : windows_) {
    // A window not mapped yet stands where it was asked to go.
    if (auto at = other->position ? other->position : other->requested) {
      standing.push_back({static_cast<double>(at->first), static_cast<double>(at->second)});
    }
  }
  if (standing.empty()) return;
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(window, &width, &height);
  std::optional<host::LogicalRect> work_area;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x + width / 2, y + height / 2)) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    work_area = host::LogicalRect{static_cast<double>(area.x), static_cast<double>(area.y),
                                  static_cast<double>(area.width), static_cast<double>(area.height)};
  }
  const host::LogicalPoint place = host_rules::cascaded_position(
      {static_cast<double>(x), static_cast<double>(y)},
      {0, 0, static_cast<double>(width), static_cast<double>(height)}, standing, work_area);
  const std::pair cascaded{to_pixels(place.x), to_pixels(place.y)};
  if (cascaded == std::pair{x, y}) return;
  gtk_window_set_position(window, GTK_WIN_POS_NONE);
  gtk_window_move(window, cascaded.first, cascaded.second);
  placed.requested = cascaded;
}

void WindowRegistry::emit(const std::string& label, host::WindowEventKind kind) {
  if (events_) events_(host::WindowEvent{label, kind});
}

void WindowRegistry::forget(const std::string& label) {
  const auto found = windows_.find(label);
  if (found != windows_.end()) windows_.erase(found);
}

gboolean WindowRegistry::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  window->owner->emit(window->label, host::WindowEventKind::close_requested);
  return FALSE;  // never prevented: the window closes as usual
}

gboolean WindowRegistry::on_configure(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  if (!window->report_geometry()) return FALSE;
  if (window->settle_check != 0) g_source_remove(window->settle_check);
  window->settle_check = g_timeout_add(kSettleMs, &WindowRegistry::on_settled, window);
  return FALSE;
}

gboolean WindowRegistry::on_settled(gpointer data) {
  auto* window = static_cast<Window*>(data);
  window->settle_check = 0;
  window->report_geometry();
  return G_SOURCE_REMOVE;
}

gboolean WindowRegistry::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* window = static_cast<Window*>(data);
  if ((event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) == 0) {
    window->deiconify_requested = false;
  }
  // Leaving full screen can be told after the configure event of the window's return
  // to its normal place, which full screen kept from being reported.
  if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) != 0 &&
      (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) == 0) {
    if (!window->report_geometry()) return FALSE;
  }
  // Measured under openbox: the new size comes after the state, both ways, but a move
  // to the work area's corner can come before it (prefs/main_window.h keeps the place).
  if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) != 0) {
    window->owner->emit(window->label, host::WindowEventKind::maximize_changed);
  }
  return FALSE;
}

void WindowRegistry::on_destroy(GtkWidget*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  WindowRegistry* owner = window->owner;
  const std::string label = window->label;
  // Forgotten first, so that the handler already finds no window by this label.
  owner->forget(label);
  owner->emit(label, host::WindowEventKind::destroyed);
}

bool WindowRegistry::navigate(std::string_view label, std::string_view url) {
  Window* window = find(label);
  if (window == nullptr || url.empty()) return false;
  window->navigation->load(std::string(url));
  return true;
}

bool WindowRegistry::unminimize(std::string_view label) {
  Window* window = find(label);
  if (window == nullptr) return false;
  if (is_iconified(window->window)) {
    window->deiconify_requested = true;
    gtk_window_deiconify(window->window);
  }
  return true;
}

bool WindowRegistry::focus(std::string_view label) {
  Window* window = find(label);
  if (window == nullptr || !gtk_widget_get_visible(GTK_WIDGET(window->window))) return false;
  // A minimised window is left alone, unless it is being restored right now: the
  // window manager reports the restore only after this call.
  if (is_iconified(window->window) && !window->deiconify_requested) return false;
  gtk_window_present_with_time(window->window, present_time(window->window));
  return true;
}

bool WindowRegistry::destroy(std::string_view label) {
  Window* window = find(label);
  if (window == nullptr) return false;
  // No close request: destruction goes straight to "destroy".
  gtk_widget_destroy(GTK_WIDGET(window->window));
  return true;
}

std::optional<std::string> WindowRegistry::set_always_on_top(std::string_view label, bool on_top) {
  Window* window = find(label);
  if (window == nullptr) return "no window labelled " + std::string(label);
  gtk_window_set_keep_above(window->window, on_top ? TRUE : FALSE);
  return std::nullopt;
}

std::optional<double> WindowRegistry::scale_factor(std::string_view label) {
  Window* window = find(label);
  if (window == nullptr) return std::nullopt;
  return gtk_widget_get_scale_factor(GTK_WIDGET(window->window));
}

std::optional<host::PhysicalPosition> WindowRegistry::outer_position(std::string_view label) {
  Window* window = find(label);
  // Only X11 lets a client read where its window is.
  if (window == nullptr || !on_x11(window->window)) return std::nullopt;
  int x = 0;
  int y = 0;
  gtk_window_get_position(window->window, &x, &y);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window->window));
  return host::PhysicalPosition{x * scale, y * scale};
}

std::optional<host::PhysicalSize> WindowRegistry::inner_size(std::string_view label) {
  Window* window = find(label);
  if (window == nullptr) return std::nullopt;
  int width = 0;
  int height = 0;
  gtk_window_get_size(window->window, &width, &height);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window->window));
  return host::PhysicalSize{static_cast<std::uint32_t>(std::max(0, width * scale)),
                            static_cast<std::uint32_t>(std::max(0, height * scale))};
}

std::optional<bool> WindowRegistry::maximized(std::string_view label) {
  Window* window = find(label);
  if (window == nullptr) return std::nullopt;
  return gtk_window_is_maximized(window->window) != FALSE;
}

std::optional<double> WindowRegistry::zoom(std::string_view label) {
  Window* window = find(label);
  if (window == nullptr) return std::nullopt;
  return webkit_web_view_get_zoom_level(window->view);
}

bool WindowRegistry::set_zoom(std::string_view label, double factor) {
  Window* window = find(label);
  if (window == nullptr) return false;
  webkit_web_view_set_zoom_level(window->view, host_rules::usable_zoom(factor));
  return true;
}

}  // namespace corvan::gtk
