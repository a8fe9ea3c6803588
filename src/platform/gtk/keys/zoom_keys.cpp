#include "platform/gtk/keys/zoom_keys.h"

#include <memory>
#include <utility>

namespace corvan::gtk {

namespace {

// Owned by the view (freed with its signal closures when the view goes away).
struct ZoomState {
  std::function<void()> changed;
  WheelZoom wheel;
};

void change_zoom(WebKitWebView* view, ZoomState& state, ZoomChange change) {
  const double current = webkit_web_view_get_zoom_level(view);
  const double next = host_rules::next_zoom(current, change);
  if (next == current) return;
  webkit_web_view_set_zoom_level(view, next);
  if (state.changed) state.changed();
}

gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  const auto change = zoom_for_key(shortcut_key(*event));
  if (!change) return FALSE;
  change_zoom(WEBKIT_WEB_VIEW(widget), *static_cast<ZoomState*>(data), *change);
  return TRUE;
}

gboolean on_scroll(GtkWidget* widget, GdkEventScroll* event, gpointer data) {
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers != GDK_CONTROL_MASK) return FALSE;
  double delta_y = 0;
  switch (event->direction) {
    case GDK_SCROLL_UP: delta_y = -1; break;
    case GDK_SCROLL_DOWN: delta_y = 1; break;
    case GDK_SCROLL_SMOOTH: delta_y = event->delta_y; break;
    default: break;
  }
  if (delta_y == 0) return FALSE;  // sideways: the page's
  auto& state = *static_cast<ZoomState*>(data);
  if (const auto change = state.wheel.add(delta_y)) change_zoom(WEBKIT_WEB_VIEW(widget), state, *change);
  return TRUE;
}

}  // namespace

std::optional<ZoomChange> zoom_for_key(const ShortcutKey& key) {
  // Ctrl, with or without Shift (plus is a shifted key on many layouts), nothing else.
  if ((key.modifiers & ~GDK_SHIFT_MASK) != GDK_CONTROL_MASK) return std::nullopt;
  switch (key.keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      return ZoomChange::in;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
      return ZoomChange::out;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      return ZoomChange::reset;
    default:
      return std::nullopt;
  }
}

void attach_zoom_keys(WebKitWebView* view, std::function<void()> changed) {
  auto state = std::make_unique<ZoomState>();
  state->changed = std::move(changed);
  auto* raw = state.get();
  // After the view's own handler: only keys that the page did not keep get here.
  g_signal_connect_data(
      view, "key-press-event", G_CALLBACK(on_key_press), state.release(),
      [](gpointer data, GClosure*) { const std::unique_ptr<ZoomState> owned(static_cast<ZoomState*>(data)); },
      G_CONNECT_AFTER);
  // Before the view's own handler: the page never gets Ctrl+wheel (see the header).
  g_signal_connect(view, "scroll-event", G_CALLBACK(on_scroll), raw);
}

}  // namespace corvan::gtk

