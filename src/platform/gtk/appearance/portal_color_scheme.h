#pragma once
// The desktop's colour scheme as the settings portal publishes it
// (org.freedesktop.portal.Settings on org.freedesktop.portal.Desktop; namespace
// org.freedesktop.appearance, key "color-scheme"; GNOME 42 and later and KDE Plasma
// set it): read once, without waiting for the answer, and followed through the
// portal's SettingChanged signal.

#include <cstdint>
#include <functional>
#include <optional>

#include <gio/gio.h>

#include "platform/gtk/glib/gobject_ptr.h"

namespace corvan::gtk {

// The number in one of the portal's answers for "color-scheme": ReadOne's value, the
// value that old portals' Read wraps in a second variant, a SettingChanged's value.
// Nothing for a value that holds no integer.
std::optional<std::int64_t> color_scheme_in(GVariant* value);

class PortalColorScheme {
 public:
  // The dark style (true), the light one (false), or no choice of the desktop's.
  using StyleChosen = std::function<void(std::optional<bool> dark)>;

  // connection: the session bus, or null (nothing is read then). on_style runs on
  // this thread's main context with the portal's answer, when there is one, and at
  // each change; never after this has gone.
  PortalColorScheme(GDBusConnection* connection, StyleChosen on_style);
  PortalColorScheme(const PortalColorScheme&) = delete;
  PortalColorScheme& operator=(const PortalColorScheme&) = delete;
  ~PortalColorScheme();

 private:
  static void on_read_one(GObject* connection, GAsyncResult* result, gpointer self);
  static void on_read(GObject* connection, GAsyncResult* result, gpointer self);
  static void on_setting_changed(GDBusConnection* connection, const char* sender, const char* path,
                                 const char* interface, const char* signal, GVariant* parameters,
                                 gpointer self);
  void read(const char* method, GAsyncReadyCallback done);
  void answered(GVariant* reply);

  GObjectPtr<GDBusConnection> connection_;
  StyleChosen on_style_;
  GObjectPtr<GCancellable> cancellable_;  // the reads still on their way
  guint subscription_ = 0;
  bool changed_ = false;  // a SettingChanged came: a read's answer tells nothing newer
};

}  // namespace corvan::gtk
