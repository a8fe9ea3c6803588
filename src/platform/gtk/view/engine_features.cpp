/*
 * Finds a WebKit feature by walking the engine's full feature list and switches it in a given
 * settings object; the switch relies on the lookup, whose null result becomes its false.
 */
#include "platform/gtk/view/engine_features.h"

namespace corvan::gtk {

FeaturePtr engine_feature(std::string_view identifier) {
  const std::unique_ptr<WebKitFeatureList, decltype(&webkit_feature_list_unref)> features(
      webkit_settings_get_all_features(), &webkit_feature_list_unref);
  const gsize count = webkit_feature_list_get_length(features.get());
  for (gsize i = 0; i < count; ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    // The list owns its entries and is freed on return, so the match needs a reference of its own,
    // which FeaturePtr later drops.
    if (identifier == webkit_feature_get_identifier(feature)) return FeaturePtr(webkit_feature_ref(feature));
  }
  return nullptr;
}

bool set_engine_feature(WebKitSettings* settings, std::string_view identifier, bool enabled) {
  const FeaturePtr feature = engine_feature(identifier);
  if (!feature) return false;
  webkit_settings_set_feature_enabled(settings, feature.get(), enabled ? TRUE : FALSE);
  return true;
}

}  // namespace corvan::gtk
