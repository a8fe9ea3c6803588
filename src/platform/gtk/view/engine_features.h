#pragma once
// Switches of the web engine that its settings name only in their feature list
// (WebKitGTK 2.42 and later), by the engine's own identifier.

#include <memory>
#include <string_view>

#include <webkit2/webkit2.h>

namespace corvan::gtk {

struct FeatureUnref {
  void operator()(WebKitFeature* feature) const { webkit_feature_unref(feature); }
};
using FeaturePtr = std::unique_ptr<WebKitFeature, FeatureUnref>;

// The engine's feature of that identifier (exact, case-sensitive); null when this
// engine has none of that name.
FeaturePtr engine_feature(std::string_view identifier);

// Turns the engine's feature `identifier` on or off in settings; false when this
// engine has no feature of that name (settings are then left as they were).
bool set_engine_feature(WebKitSettings* settings, std::string_view identifier, bool enabled);

// The feature that slows the DOM timers of a hidden page (a minimized window) to
// about one run a second; so named, and on by default, on WebKitGTK 2.50 and 2.52.
inline constexpr std::string_view kHiddenPageTimerThrottling = "HiddenPageDOMTimerThrottling";

}  // namespace corvan::gtk
