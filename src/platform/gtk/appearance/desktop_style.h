#pragma once
// The desktop's dark or light style for the site's pages. GNOME (42 and later) and KDE
// Plasma publish the user's choice through the settings portal
// (org.freedesktop.portal.Settings on org.freedesktop.portal.Desktop; namespace
// org.freedesktop.appearance, key "color-scheme"), which the web engine does not read:
// measured on WebKitGTK 2.50, its `prefers-color-scheme` follows only GTK's
// `gtk-application-prefer-dark-theme` (or a theme name ending in "-dark"), and a
// change of that setting reaches open pages as a `change` event, without a reload.
//
// So the portal's choice is read once at start, without waiting for it (a missing or
// slow portal never delays a window), followed through its SettingChanged signal,
// and set as that GTK setting for the whole program (every window, those to come
// too). Without a preference, portal or answer, GTK's own setting (its settings file,
// the desktop's XSETTINGS) decides, as it would without this.

#include <cstdint>
#include <optional>

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "platform/gtk/glib/gobject_ptr.h"

namespace corvan::gtk {

// The number in one of the portal's answers for "color-scheme": ReadOne's value, the
// value that old portals' Read wraps in a second variant, a SettingChanged's value.
// Nothing for a value that holds no integer.
std::optional<std::int64_t> color_scheme_in(GVariant* value);

class DesktopStyle {
 public:
  // connection: the application's session bus, or null (nothing is read then).
  // settings: where GTK's setting is changed (the default screen's).
  DesktopStyle(GDBusConnection* connection, GtkSettings* settings);
  DesktopStyle(const DesktopStyle&) = delete;
  DesktopStyle& operator=(const DesktopStyle&) = delete;
  ~DesktopStyle();

 private:
  static void on_read_one(GObject* connection, GAsyncResult* result, gpointer self);
  static void on_read(GObject* connection, GAsyncResult* result, gpointer self);
  static void on_setting_changed(GDBusConnection* connection, const char* sender, const char* path,
                                 const char* interface, const char* signal, GVariant* parameters,
                                 gpointer self);
  void read(const char* method, GAsyncReadyCallback done);
  void answered(GVariant* reply);
  void apply(std::optional<std::int64_t> color_scheme);

  GObjectPtr<GDBusConnection> connection_;
  GObjectPtr<GtkSettings> settings_;
  GObjectPtr<GCancellable> cancellable_;  // the reads still on their way
  guint subscription_ = 0;
  bool changed_ = false;  // a SettingChanged came: a read's answer tells nothing newer
  bool overridden_ = false;  // GTK's setting holds the portal's choice, not its own
};

}  // namespace corvan::gtk
