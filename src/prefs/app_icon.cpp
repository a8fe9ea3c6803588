#include "prefs/app_icon.h"

#include <span>

#include "prefs/state_files.h"

namespace corvan::prefs {

std::string_view read_saved_variant(StateWriter& writer, const AppConfig& config) {
  auto prefs = load_state_object(writer, config.bundle_id, kPrefsFile);
  if (!prefs) return kLight;
  auto member = prefs->find("appIcon");
  if (member == prefs->end() || !member->is_string()) return kLight;
  return member->get_ref<const std::string&>() == kDark ? kDark : kLight;
}

void apply_app_icon(host::Host& host, const AppConfig& config, std::string_view variant) {
  // The images are part of the configuration and live as long as the process.
  std::span<const std::uint8_t> image = variant == kDark ? config.dark_icon_png : config.light_icon_png;
  host.run_on_main([&host, image] {
    if (!host.is_main_thread()) return;
    host.set_app_icon(image);
  });
}

std::string_view get_app_icon(StateWriter& writer, const AppConfig& config) {
  return read_saved_variant(writer, config);
}

SetIconResult set_app_icon(host::Host& host, StateWriter& writer, const AppConfig& config,
                           std::string_view variant) {
  if (variant != kDark && variant != kLight) return {std::nullopt, kBadVariant};
  const std::string_view chosen = variant == kDark ? kDark : kLight;
  if (const auto path = state_file_path(config.bundle_id, kPrefsFile)) {
    writer.update(*path, [&](json::Json& prefs) {
      // Only the variant changes: the main window's zoom, and members that another
      // version of the program keeps here (one the user ran before a downgrade, say),
      // stay as they are.
      prefs["appIcon"] = std::string(chosen);
      return true;
    });
  }
  apply_app_icon(host, config, chosen);
  return {chosen, {}};
}

}  // namespace corvan::prefs
