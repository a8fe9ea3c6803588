#include "platform/gtk/keys/reload_keys.h"

namespace corvan::gtk {

namespace {

gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
  const auto reload = reload_for_key(shortcut_key(*event));
  if (!reload) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(widget);
  if (*reload == Reload::bypassing_cache) {
    webkit_web_view_reload_bypass_cache(view);
  } else {
    webkit_web_view_reload(view);
  }
  return TRUE;
}

}  // namespace

std::optional<Reload> reload_for_key(const ShortcutKey& key) {
  const auto modifiers = key.modifiers;
  // Alt, Super and the like make another shortcut, never a reload.
  if ((modifiers & ~(GDK_SHIFT_MASK | GDK_CONTROL_MASK)) != 0) return std::nullopt;
  const bool control = (modifiers & GDK_CONTROL_MASK) != 0;
  const bool shift = (modifiers & GDK_SHIFT_MASK) != 0;
  switch (key.keyval) {
    case GDK_KEY_F5:
      return control || shift ? Reload::bypassing_cache : Reload::normal;
    case GDK_KEY_Reload:  // a keyboard's own reload key
      return shift ? Reload::bypassing_cache : Reload::normal;
    case GDK_KEY_r:
    case GDK_KEY_R:
      if (!control) return std::nullopt;
      return shift ? Reload::bypassing_cache : Reload::normal;
    default:
      return std::nullopt;
  }
}

void attach_reload_keys(WebKitWebView* view) {
  // After the view's own handler: only keys that the page did not keep get here.
  g_signal_connect_after(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
}

}  // namespace corvan::gtk
