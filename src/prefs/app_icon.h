#pragma once
// The icon variant ("dark" or "light", default "light"), kept in prefs.json as
// {"appIcon":"<variant>"} (beside the main window's zoom, "mainZoom", and its size and
// place, "mainWindow", which a change of icon keeps), and shown as the application's icon.

#include <optional>
#include <string>
#include <string_view>

#include "host/app_config.h"
#include "host/host.h"
#include "prefs/state_writer.h"

namespace corvan::prefs {

inline constexpr std::string_view kPrefsFile = "prefs.json";
inline constexpr std::string_view kDark = "dark";
inline constexpr std::string_view kLight = "light";
inline constexpr std::string_view kBadVariant = "variant must be light or dark";

// The saved variant: "dark" only when prefs.json's "appIcon" is exactly "dark". A
// variant saved but not yet written counts as saved.
std::string_view read_saved_variant(StateWriter& writer, const AppConfig& config);

// Shows the variant's image as the application icon, on the main thread: at once
// when called there, else queued; dropped when the main loop is gone.
void apply_app_icon(host::Host& host, const AppConfig& config, std::string_view variant);

// get_app_icon: the saved variant.
std::string_view get_app_icon(StateWriter& writer, const AppConfig& config);

// set_app_icon: saves the variant (the writer thread writes it) and applies it;
// gives the variant, or an error text when it is neither "dark" nor "light" (then
// nothing is saved or applied).
struct SetIconResult {
  std::optional<std::string_view> variant;
  std::string_view error;
};
SetIconResult set_app_icon(host::Host& host, StateWriter& writer, const AppConfig& config,
                           std::string_view variant);

}  // namespace corvan::prefs
