#pragma once
// What a later launch tells the running copy besides its arguments, as GLib's own
// launcher does: the working directory, and the tokens of the desktop's launch
// feedback (the "starting" cursor or icon). The running copy's GtkApplication keeps
// the startup id for its display, and presenting the main window after the hand-over
// ends that feedback.

#include <optional>
#include <string>
#include <string_view>

namespace corvan::launcher {

struct PlatformData {
  std::optional<std::string> cwd;                 // "cwd", a byte string
  std::optional<std::string> desktop_startup_id;  // "desktop-startup-id", a string (X11)
  std::optional<std::string> activation_token;    // "activation-token", a string (Wayland)
};

// From the working directory (empty: unknown) and the values of DESKTOP_STARTUP_ID
// and XDG_ACTIVATION_TOKEN (null: unset). Empty values are left out, and so are
// tokens that are not UTF-8, which a D-Bus string cannot carry.
PlatformData platform_data(std::string_view working_directory, const char* desktop_startup_id,
                           const char* activation_token);

}  // namespace corvan::launcher
