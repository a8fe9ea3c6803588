#include "platform/gtk/appearance/desktop_style.h"

#include <utility>

namespace corvan::gtk {
namespace {

constexpr const char* kDarkSetting = "gtk-application-prefer-dark-theme";

}  // namespace

DesktopStyle::DesktopStyle(GDBusConnection* connection, GtkSettings* settings)
    : settings_(retain(settings)),
      portal_(settings != nullptr ? connection : nullptr, [this](std::optional<bool> dark) { apply(dark); }) {}

void DesktopStyle::apply(std::optional<bool> dark) {
  if (dark) {
    // Set by the application: GTK's settings file and XSETTINGS no longer change it.
    g_object_set(settings_.get(), kDarkSetting, *dark ? TRUE : FALSE, nullptr);
    overridden_ = true;
  } else if (std::exchange(overridden_, false)) {
    // Back to what GTK's settings file and XSETTINGS say.
    gtk_settings_reset_property(settings_.get(), kDarkSetting);
  }
}

}  // namespace corvan::gtk
