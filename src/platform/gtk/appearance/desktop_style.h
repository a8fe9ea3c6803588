#pragma once
// The desktop's dark or light style for the site's pages. The web engine does not
// read the settings portal's colour scheme: measured on WebKitGTK 2.50 and 2.52, its
// `prefers-color-scheme` follows only GTK's `gtk-application-prefer-dark-theme` (or a
// theme name ending in "-dark"), and each change of that setting, set by the program
// or reset to GTK's own, reaches open pages as a `change` event, without a reload.
//
// So the portal's choice (portal_color_scheme.h) is set as that GTK setting for the
// whole program: every window, those to come too. It is asked for at start without
// waiting (a missing or slow portal never delays a window). Without a preference,
// portal or answer, GTK's own setting (its settings file, the desktop's XSETTINGS)
// decides, as it would without this.

#include <optional>

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "platform/gtk/appearance/portal_color_scheme.h"
#include "platform/gtk/glib/gobject_ptr.h"

namespace corvan::gtk {

class DesktopStyle {
 public:
  // connection: the application's session bus, or null (nothing is read then).
  // settings: where GTK's setting is changed (the default screen's).
  DesktopStyle(GDBusConnection* connection, GtkSettings* settings);

 private:
  void apply(std::optional<bool> dark);

  GObjectPtr<GtkSettings> settings_;
  bool overridden_ = false;  // GTK's setting holds the desktop's choice, not its own
  PortalColorScheme portal_;  // last: goes first, and no answer reaches the rest after it
};

}  // namespace corvan::gtk
